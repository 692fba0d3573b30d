#pragma once
// A real PDF printer in a temporary folder, the current printer while a test
// runs, and what the printing tests read back.
#include "html/viewer/html_printer.h"

#include <QByteArray>
#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

struct TPdfPrinterFixture : ::testing::Test
{
    // A4 PDF at screen resolution: small pages that render quickly.
    TPdfPrinterFixture() : Pdf(QPrinter::ScreenResolution)
    {
        Pdf.setOutputFormat(QPrinter::PdfFormat);
        Pdf.setPageSize(QPageSize(QPageSize::A4));
        Pdf.setOutputFileName(Dir.filePath(QStringLiteral("out.pdf")));
        SetCurrentPrinter(&Pdf);
    }
    ~TPdfPrinterFixture() override { SetCurrentPrinter(nullptr); }

    QTemporaryDir Dir;
    QPrinter Pdf;
};

inline int PdfPageCount(const QString& Path)
{
    QFile F(Path);
    if (!F.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray Data = F.readAll();
    return int(Data.count("/Type /Page\n") + Data.count("/Type /Page ") + Data.count("/Type /Page/")
               + Data.count("/Type /Page>"));
}

// The message of the TError that Call throws, or "<no error>".
template <class TError>
QString ErrorMessageOf(const std::function<void()>& Call)
{
    try {
        Call();
    } catch (const TError& E) {
        return E.Message();
    }
    return QStringLiteral("<no error>");
}

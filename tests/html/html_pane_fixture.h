#pragma once
// A shown viewer control on a parsed page, for the viewer's tests: offscreen
// widgets, no border, a fixed size, and pages written to a temporary folder.
#include "html/viewer/html_pane.h"

#include <QApplication>
#include <QFile>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class THtmlPaneFixture : public ::testing::Test
{
protected:
    explicit THtmlPaneFixture(QSize Size = QSize(400, 300)) : FSize(Size) {}

    void SetUp() override
    {
        if (!THtmlPane::HasParser())
            GTEST_SKIP() << "the parser's document builders are not linked in";
        THtmlPane::VScrollPrediction = 0;
        Pane = std::make_unique<THtmlPane>();
        Pane->SetBorderStyle(htNone);
        Pane->resize(FSize);
        Pane->show();
        QApplication::processEvents();
    }

    // Writes Bytes to Name in the test's folder and returns the path.
    QString WriteFile(const QByteArray& Bytes, const QString& Name = QStringLiteral("page.htm"))
    {
        const QString Path = Dir.filePath(Name);
        QFile F(Path);
        EXPECT_TRUE(Dir.isValid() && F.open(QIODevice::WriteOnly)) << Path.toStdString();
        F.write(Bytes);
        return Path;
    }

    void LoadFile(const QByteArray& Bytes, const QString& Name = QStringLiteral("page.htm"))
    {
        Pane->LoadFromFile(WriteFile(Bytes, Name));
    }

    QTemporaryDir Dir;
    std::unique_ptr<THtmlPane> Pane;

private:
    QSize FSize;
};

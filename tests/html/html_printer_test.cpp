// Printer classes over real PDF printers: the page-keeping metafile printer
// and the printer that prints on the current printer.
#include "html/viewer/html_printer.h"

#include "pdf_printer_fixture.h"

#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs documents through two page printers, one that keeps pages as pictures and one that prints
// on the current printer, here a PDF printer from the fixture. A document goes from BeginDoc
// through Canvas and NewPage to EndDoc or Abort; the checks then read page numbers, Printing and
// the finished pictures or PDF file. ErrorOf turns the EPrinter a call throws into its message, or
// "<no error>" when nothing is thrown.
QString ErrorOf(const std::function<void()>& Call) { return ErrorMessageOf<EPrinter>(Call); }

using PagePrinter = TPdfPrinterFixture;
using PlatformPrinter = TPdfPrinterFixture;

TEST_F(PagePrinter, GeometryComesFromTheCurrentPrinter)
{
    TMetaFilePrinter P;
    P.BeginDoc();
    const QRectF Paper = Pdf.paperRect(QPrinter::DevicePixel);
    const QRectF Page = Pdf.pageRect(QPrinter::DevicePixel);
    EXPECT_EQ(P.PixelsPerInchX(), Pdf.logicalDpiX());
    EXPECT_EQ(P.PixelsPerInchY(), Pdf.logicalDpiY());
    EXPECT_EQ(P.PaperWidth(), qRound(Paper.width()));
    EXPECT_EQ(P.PaperHeight(), qRound(Paper.height()));
    EXPECT_EQ(P.PageWidth(), qRound(Page.width()));
    EXPECT_EQ(P.PageHeight(), qRound(Page.height()));
    EXPECT_EQ(P.OffsetX(), qRound(Page.left()));
    // The strict checks need a printer with margins: without them page and paper would be equal,
    // and the comparisons above could not tell one from the other.
    EXPECT_GT(P.OffsetX(), 0);
    EXPECT_LT(P.PageWidth(), P.PaperWidth());
    P.EndDoc();

    TvwPrinter Copy;
    // The geometry is read after EndDoc, so it has to outlive the document; the copy gets it
    // without a BeginDoc of its own.
    Copy.Assign(&P);
    EXPECT_EQ(Copy.PaperWidth(), P.PaperWidth());
    EXPECT_EQ(Copy.OffsetY(), P.OffsetY());
    EXPECT_EQ(Copy.PageHeight(), P.PageHeight());
    EXPECT_EQ(Copy.PixelsPerInchY(), P.PixelsPerInchY());
    QObject Other;
    EXPECT_THROW(Copy.Assign(&Other), EVeskError);
    EXPECT_THROW(Copy.Assign(nullptr), EVeskError);
}

TEST_F(PagePrinter, UnusedLastPageIsDroppedAndPagesAreWhiteSheets)
{
    TMetaFilePrinter P;
    std::vector<int> Events;
    P.OnPageEvent = [&](ThtPagePrinter*, int N, bool&) { Events.push_back(N); };
    P.BeginDoc();
    P.Canvas()->fillRect(QRect(10, 10, 20, 20), Qt::black);
    P.NewPage();
    P.Canvas()->fillRect(QRect(40, 50, 20, 20), Qt::red);
    P.NewPage(); // never drawn on
    EXPECT_EQ(P.PageNumber(), 3);
    P.EndDoc();
    // Page 3 counts while the document is open, but EndDoc drops it because nothing was drawn on
    // it. Its page event is sent all the same.
    EXPECT_EQ(P.LastAvailablePage(), 2);
    EXPECT_EQ(Events, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(P.Printing());

    QImage Img(P.PaperWidth(), P.PaperHeight(), QImage::Format_ARGB32);
    // On a transparent image, a white pixel can only come from the recorded picture. MetaFiles
    // counts from 0, so index 1 is page 2.
    Img.fill(Qt::transparent);
    {
        QPainter Render(&Img);
        Render.drawPicture(0, 0, P.MetaFiles(1));
    }
    EXPECT_EQ(P.MetaFiles(1).boundingRect(), QRect(0, 0, P.PaperWidth(), P.PaperHeight()));
    EXPECT_EQ(Img.pixel(P.PaperWidth() - 1, P.PaperHeight() - 1), qRgb(255, 255, 255));
    // The red square spans x 40 to 59 and y 50 to 69, so (45, 55) lies inside it. Page 1's black
    // square spans 10 to 29 both ways and would cover (15, 15).
    EXPECT_EQ(Img.pixel(45, 55), qRgb(255, 0, 0));
    EXPECT_EQ(Img.pixel(15, 15), qRgb(255, 255, 255)); // page 1's drawing stays on page 1

    // A new document starts from no pages; an aborted one keeps none.
    P.BeginDoc();
    EXPECT_EQ(P.PageNumber(), 1);
    P.Canvas();
    P.NewPage();
    P.Abort();
    EXPECT_EQ(P.PageNumber(), 0);
    EXPECT_FALSE(P.Printing());
}

TEST_F(PagePrinter, FirstPageTextIsArialTenAtPreviewResolutionLaterPagesKeepTheFont)
{
    TMetaFilePrinter P;
    P.SetPreviewPixelsPerInch(144);
    P.BeginDoc();
    const QFont First = P.Canvas()->font();
    EXPECT_EQ(First.family(), "Arial");
    // Ten points at 144 pixels per inch: 10 * 144 / 72 = 20 pixels.
    EXPECT_EQ(First.pixelSize(), 20);
    QFont Changed(QStringLiteral("Courier"));
    Changed.setPixelSize(31);
    Changed.setBold(true);
    P.Canvas()->setFont(Changed);
    P.NewPage();
    EXPECT_EQ(P.Canvas()->font().family(), "Courier");
    EXPECT_EQ(P.Canvas()->font().pixelSize(), 31);
    EXPECT_TRUE(P.Canvas()->font().bold());
    P.EndDoc();

    P.SetUnits(ThtPagePrinter::unCentimeters);
    // ConvFac gives the number of units in one inch.
    EXPECT_DOUBLE_EQ(P.ConvFac(), 2.54);
    P.SetUnits(ThtPagePrinter::unInches);
    EXPECT_DOUBLE_EQ(P.ConvFac(), 1.0);
}

TEST_F(PlatformPrinter, NoPrinterRefusesToStart)
{
    QPrinter Nowhere(QPrinter::ScreenResolution); // no system printer here, no file
    Nowhere.setOutputFormat(QPrinter::PdfFormat);
    SetCurrentPrinter(&Nowhere);
    TMetaFilePrinter Preview;
    EXPECT_EQ(ErrorOf([&] { Preview.BeginDoc(); }), "Printer not available");
    EXPECT_FALSE(Preview.Printing());
    TvwPrinter P;
    EXPECT_EQ(ErrorOf([&] { P.BeginDoc(); }), "Ausgewählter Drucker ist ungültig");
    EXPECT_FALSE(P.Printing());

    // A PDF file in a folder that does not exist: the document cannot start.
    Pdf.setOutputFileName(Dir.filePath(QStringLiteral("missing/out.pdf")));
    SetCurrentPrinter(&Pdf);
    EXPECT_EQ(ErrorOf([&] { P.BeginDoc(); }), "Ausgewählter Drucker ist ungültig");
    EXPECT_FALSE(P.Printing());
    // After a failed start the handle leads back to no printer.
    EXPECT_EQ(PrinterOfContext(P.Handle()), nullptr);
}

TEST_F(PlatformPrinter, PrintsPagesIntoADocument)
{
    TvwPrinter P;
    P.SetTitle(QStringLiteral("Hilfe"));
    // Asking for the canvas's context before a document gives an
    // information context; the document replaces it by a device context.
    ThtPrinterContext* IC = P.PrinterCanvas().Handle();
    ASSERT_NE(IC, nullptr);
    EXPECT_TRUE(IC->Information);
    EXPECT_EQ(P.State(), TvwPrinterState::psHandleIC);
    EXPECT_EQ(PrinterOfContext(IC), nullptr);

    P.BeginDoc();
    EXPECT_EQ(P.State(), TvwPrinterState::psHandleDC);
    EXPECT_FALSE(P.Handle()->Information);
    EXPECT_EQ(P.State(), TvwPrinterState::psHandleDC); // the device context also answers metrics
    EXPECT_TRUE(P.Printing());
    EXPECT_EQ(P.PageNumber(), 1);
    // A context maps to its printer only while the document runs. PrinterAbortProc, which is given
    // nothing but the context, answers true during that time and false after EndDoc.
    EXPECT_EQ(PrinterOfContext(P.Handle()), &P);
    EXPECT_TRUE(PrinterAbortProc(P.Handle()));
    EXPECT_EQ(Pdf.docName(), "Hilfe");
    P.Canvas()->drawText(100, 100, QStringLiteral("Seite 1"));
    P.NewPage();
    EXPECT_EQ(P.PageNumber(), 2);
    P.Canvas()->drawText(100, 100, QStringLiteral("Seite 2"));
    ThtPrinterContext* DC = P.Handle();
    P.EndDoc();
    EXPECT_FALSE(P.Printing());
    EXPECT_EQ(P.PageNumber(), 0);
    EXPECT_EQ(PrinterOfContext(DC), nullptr);
    EXPECT_FALSE(PrinterAbortProc(DC));
    // The state stays at psHandleDC after EndDoc, so Printing, not State, tells whether a document
    // is running.
    EXPECT_EQ(P.State(), TvwPrinterState::psHandleDC);
    EXPECT_EQ(PdfPageCount(Pdf.outputFileName()), 2);
}

TEST_F(PlatformPrinter, CommandsOutsideTheirStateAreRefused)
{
    TvwPrinter P;
    for (auto Call : {&TvwPrinter::NewPage, &TvwPrinter::EndDoc, &TvwPrinter::Abort})
        EXPECT_EQ(ErrorOf([&] { (P.*Call)(); }), "Der Drucker druckt aktuell nicht");
    EXPECT_EQ(ErrorOf([&] { P.PrinterCanvas().Changing(); }), "Der Drucker druckt aktuell nicht");
    P.BeginDoc();
    // The refused second BeginDoc leaves the first document running, and EndDoc can still close
    // it.
    EXPECT_EQ(ErrorOf([&] { P.BeginDoc(); }), "Druckvorgang läuft");
    EXPECT_EQ(ErrorOf([&] { P.PrinterCanvas().Changing(); }), "<no error>");
    EXPECT_TRUE(P.Printing());
    P.EndDoc();
}

TEST_F(PlatformPrinter, AbortEndsTheDocumentWithoutOutput)
{
    TvwPrinter P;
    P.BeginDoc();
    P.Canvas()->drawText(100, 100, QStringLiteral("Seite 1"));
    P.NewPage();
    P.Abort();
    // Aborted reads false once Abort has returned; what shows the abort here is the missing output
    // file.
    EXPECT_FALSE(P.Aborted());
    EXPECT_FALSE(P.Printing());
    EXPECT_FALSE(QFile::exists(Pdf.outputFileName()));

    // An abort that arrives while the application handles its events
    // between two pages.
    P.BeginDoc();
    bool SawAborted = false;
    // A zero timer fires only when events are processed, and nothing before NewPage does that. So
    // Abort runs inside NewPage, which must then return normally with no document open.
    QTimer::singleShot(0, [&] {
        P.Abort();
        SawAborted = !P.Printing();
    });
    P.NewPage();
    EXPECT_TRUE(SawAborted);
    EXPECT_FALSE(P.Printing());
    EXPECT_EQ(ErrorOf([&] { P.NewPage(); }), "Der Drucker druckt aktuell nicht");

    // The printer works again afterwards.
    P.BeginDoc();
    P.Canvas()->drawText(100, 100, QStringLiteral("neu"));
    P.EndDoc();
    // One page, not more: nothing of the aborted documents reaches the new file.
    EXPECT_EQ(PdfPageCount(Pdf.outputFileName()), 1);
}

TEST_F(PlatformPrinter, FreeingAPrintingPrinterEndsItsDocument)
{
    ThtPrinterContext* DC = nullptr;
    {
        TvwPrinter P;
        P.BeginDoc();
        DC = P.Handle();
        P.Canvas()->drawText(100, 100, QStringLiteral("Seite 1"));
    }
    // Leaving the scope without EndDoc still finishes the file with its one page, whereas Abort
    // leaves no file.
    EXPECT_EQ(PrinterOfContext(DC), nullptr);
    EXPECT_EQ(PdfPageCount(Pdf.outputFileName()), 1);
}

} // namespace

// Off-screen rendering, paged pictures and printing of the viewer's document,
// with real widgets and PDF printers in a temporary folder.
#include "html/layout/html_document.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/html_printer.h"

#include "pdf_printer_fixture.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

QString Lines(int N, const QString& Prefix = QStringLiteral("line"))
{
    QString S;
    for (int I = 0; I < N; ++I)
        S += QStringLiteral("<p>%1 %2</p>").arg(Prefix).arg(I);
    return S;
}

// Replays a recorded picture onto a white image, because a QPicture holds drawing commands and has
// no pixels to read. Whatever the picture leaves unpainted stays white.
QImage Rendered(const QPicture& P, int W, int H)
{
    QImage Img(W, H, QImage::Format_RGB32);
    // A new QImage of a given size has undefined pixels, so it must be filled before anything is
    // compared.
    Img.fill(Qt::white);
    QPainter Painter(&Img);
    Painter.drawPicture(0, 0, P);
    return Img;
}

// Rows from the top of Img down to MaxY that hold a pixel of colour C.
bool HasColorBetween(const QImage& Img, int Y1, int Y2, QColor C)
{
    // Y1 is included and Y2 is not, and both are clamped to the image, so a band wholly outside it
    // gives false. Only even columns are sampled and the colour must match exactly, which suits
    // filled areas, not thin lines or blended text edges.
    for (int Y = std::max(0, Y1); Y < std::min(Img.height(), Y2); ++Y)
        for (int X = 0; X < Img.width(); X += 2)
            if (QColor(Img.pixel(X, Y)) == C)
                return true;
    return false;
}

// The pane is built at a fixed 400 by 300 and is not shown, so these tests measure and print
// without a visible window. Pdf and Dir come from the base fixture.
struct HtmlPanePrint : TPdfPrinterFixture
{
    HtmlPanePrint()
    {
        Pane = std::make_unique<THtmlPane>();
        Pane->resize(400, 300);
    }
    // The pane goes before the printer stops being the current one.
    ~HtmlPanePrint() override { Pane.reset(); }
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests below need no parser
        // check of their own.
        if (!THtmlPane::HasParser())
            GTEST_SKIP() << "the parser's document builders are not linked in";
    }
    QString ErrorOf(const std::function<void()>& Call) { return ErrorMessageOf<EVeskError>(Call); }

    std::unique_ptr<THtmlPane> Pane;
};

TEST_F(HtmlPanePrint, RenderingWorksOnACopyAndKeepsTheScreen)
{
    Pane->LoadFromString(Lines(80));
    // Scrolled away from the top first, so that a measurement which reset the position would be
    // noticed below.
    Pane->SetPosition(120);
    const int32_t Pos = Pane->Position();
    const int32_t MaxV = Pane->MaxVertical();
    // A width of zero or less gives an empty size and no error.
    EXPECT_EQ(Pane->FullDisplaySize(0), QSize(0, 0));
    EXPECT_EQ(Pane->FullDisplaySize(-5), QSize(0, 0));
    // Short lines may fit even in 60 pixels, so the narrow height is only required not to be
    // smaller than the wide one.
    const QSize Narrow = Pane->FullDisplaySize(60);
    const QSize Wide = Pane->FullDisplaySize(600);
    EXPECT_GT(Wide.height(), 0);
    EXPECT_GE(Narrow.height(), Wide.height()); // wrapped text grows
    EXPECT_EQ(Pane->Position(), Pos);
    EXPECT_EQ(Pane->MaxVertical(), MaxV);
}

TEST_F(HtmlPanePrint, BitmapsAndPicturesHaveTheirGuards)
{
    EXPECT_EQ(Pane->MakeBitmap(0, 300, 300, 200), nullptr); // empty document
    EXPECT_EQ(Pane->MakeMetaFile(0, 300, 300, 200), nullptr);
    EXPECT_TRUE(Pane->MakePagedMetaFiles(300, 200).empty());
    Pane->LoadFromString(QStringLiteral("<body bgcolor=\"#ff0000\"><p>x</p></body>"));
    std::unique_ptr<QImage> Tall;
    // 4000 is the largest height accepted; the two calls with 4001 below must throw.
    EXPECT_NO_THROW(Tall = Pane->MakeBitmap(0, 50, 50, 4000));
    ASSERT_TRUE(Tall);
    EXPECT_EQ(Tall->height(), 4000);
    EXPECT_EQ(ErrorOf([&] { Pane->MakeBitmap(0, 50, 50, 4001); }), QStringLiteral("Vertical Height exceeds 4000"));
    EXPECT_EQ(ErrorOf([&] { Pane->MakeMetaFile(0, 50, 50, 4001); }), QStringLiteral("Vertical Height exceeds 4000"));
    // The page background fills the bitmap; a negative top paints from 0.
    auto Bmp = Pane->MakeBitmap(-40, 200, 200, 100);
    ASSERT_TRUE(Bmp);
    EXPECT_EQ(Bmp->size(), QSize(200, 100));
    // A point near the lower right corner is far from the single letter of text, so it can only
    // show the page background.
    EXPECT_EQ(QColor(Bmp->pixel(190, 90)), QColor(255, 0, 0));
    auto Pic = Pane->MakeMetaFile(0, 200, 200, 100);
    ASSERT_TRUE(Pic);
    EXPECT_EQ(QColor(Rendered(*Pic, 200, 100).pixel(190, 90)), QColor(255, 0, 0));
}

TEST_F(HtmlPanePrint, PagedPicturesCoverTheDocumentOnce)
{
    Pane->LoadFromString(QStringLiteral("<p>short</p>"));
    EXPECT_EQ(Pane->MakePagedMetaFiles(300, 200).size(), 1u);
    Pane->LoadFromString(Lines(60));
    // Measured at the same width as the pages below, since another width could wrap the text
    // differently and make the page bounds meaningless.
    const int32_t Height = Pane->FullDisplaySize(300).height();
    // The lower bound is the height divided by 200, rounded up; the upper one allows pages that
    // are on average about half full. A height of 1001 would give between 6 and 11 pages.
    const auto Pages = Pane->MakePagedMetaFiles(300, 200);
    // Pages end at line breaks, so there may be one more than the bare ratio.
    EXPECT_GE(int(Pages.size()), (Height + 199) / 200);
    EXPECT_LE(int(Pages.size()), Height / 100 + 1);
    // The last page counts too: its picture has the full page size even when the text fills only
    // part of it.
    for (const auto& P : Pages)
        EXPECT_EQ(P->boundingRect(), QRect(0, 0, 300, 200));
}

TEST_F(HtmlPanePrint, PrintsToAPdfWithTheCountedPages)
{
    Pane->LoadFromString(QStringLiteral("<title>Hilfe</title>") + Lines(150));
    // Counted before the handlers are set, so Steps holds only what the real print run reports. At
    // least two pages are needed for the range printed at the end.
    const int32_t Count = Pane->NumPrinterPages();
    ASSERT_GE(Count, 2);
    QStringList Steps;
    Pane->SetOnPrinted([&](QObject*) { Steps << QStringLiteral("printed"); });
    Pane->SetOnPrintHeader([&](QObject*, QPainter* C, int Page, int W, int H, bool&) {
        ASSERT_TRUE(C);
        Steps << QStringLiteral("header %1").arg(Page);
        EXPECT_GT(W, 0);
        EXPECT_GT(H, 0);
    });
    // The upper limit lies far beyond the last page, so printing simply runs to the end of the
    // document.
    Pane->Print(1, 9999);
    EXPECT_EQ(PdfPageCount(Pdf.outputFileName()), Count);
    // One header for each page plus the closing "printed" entry: 3 pages would give 4 steps.
    EXPECT_EQ(Steps.size(), Count + 1);
    EXPECT_EQ(Steps.last(), QStringLiteral("printed"));
    EXPECT_EQ(Pdf.docName(), QStringLiteral("Hilfe"));

    // A range prints only its pages.
    Pdf.setOutputFileName(Dir.filePath(QStringLiteral("range.pdf")));
    Pane->Print(2, 2);
    EXPECT_EQ(PdfPageCount(Pdf.outputFileName()), 1);
}

TEST_F(HtmlPanePrint, CancelledPrintingPrintsNothing)
{
    Pane->LoadFromString(Lines(5));
    bool Printed = false;
    // Setting Stop ends the run before any output: there is no printed event and no PDF file is
    // left behind.
    Pane->SetOnPrinting([](QObject*, bool& Stop) { Stop = true; });
    Pane->SetOnPrinted([&](QObject*) { Printed = true; });
    Pane->Print(1, 9999);
    EXPECT_FALSE(Printed);
    EXPECT_FALSE(QFile::exists(Pdf.outputFileName()));
}

TEST_F(HtmlPanePrint, PassRefusesMissingOrUnfitPrinters)
{
    Pane->LoadFromString(Lines(5));
    EXPECT_EQ(ErrorOf([&] { Pane->Print(nullptr, 1, 1, ThtPrintPreviewMode::ppAuto); }),
              QStringLiteral("No printer to print or preview to."));
    // A TvwPrinter is fit for real printing only. Preview and counting both refuse it, each with
    // its own message.
    TvwPrinter Real;
    EXPECT_EQ(ErrorOf([&] { Pane->Print(&Real, 1, 1, ThtPrintPreviewMode::ppPreview); }),
              QStringLiteral("Previewing a print requires a printer based on TMetaFilePrinter but not a TvwPrinter"));
    EXPECT_EQ(ErrorOf([&] { Pane->Print(&Real, 1, 1, ThtPrintPreviewMode::ppNoOutput); }),
              QStringLiteral("Getting the total number of pages to print requires a printer based on "
                             "TMetaFilePrinter but not a TvwPrinter"));
    // The refusal comes before a print job is started, so the printer is not left in the printing
    // state.
    EXPECT_FALSE(Real.Printing());
}

TEST_F(HtmlPanePrint, CountingKeepsThePageHandlerAndPreviewGivesOneSheetEach)
{
    Pane->LoadFromString(Lines(150));
    int Events = 0;
    Pane->SetOnPageEvent([&](QObject*, int, bool&) { ++Events; });
    double Ratio = 0;
    // Counting runs without raising the page event, yet the handler must still be set afterwards,
    // as the preview below depends on it.
    const int32_t Count = Pane->NumPrinterPages(Ratio);
    EXPECT_EQ(Events, 0);
    ASSERT_TRUE(Pane->OnPageEvent());
    EXPECT_DOUBLE_EQ(Ratio, Pane->WidthRatio());
    TMetaFilePrinter Preview;
    EXPECT_EQ(Pane->PrintPreview(&Preview), Count);
    EXPECT_EQ(Preview.LastAvailablePage(), Count);
    EXPECT_GT(Events, Count); // page 0, after the layout and after every page
    int32_t W = 0, H = 0;
    TMetaFilePrinter Sized;
    // This overload returns the size through W and H, which must agree with what the pane itself
    // reports.
    Pane->NumPrinterPages(&Sized, W, H);
    EXPECT_EQ(QPoint(W, H), Pane->PrintedSize());
    EXPECT_GT(H, 0);
}

TEST_F(HtmlPanePrint, HeaderRaisingTheTopMarginMovesLaterPagesAndIsUndone)
{
    Pane->LoadFromString(Lines(150));
    const int32_t Plain = Pane->NumPrinterPages();
    // Only the header of page 1 raises the margin. The new value lasts for the rest of the run,
    // and afterwards the property reads 2.0 again.
    Pane->SetOnPrintHeader([&](QObject*, QPainter*, int Page, int, int, bool&) {
        if (Page == 1)
            Pane->SetPrintMarginTop(10.0);
    });
    TMetaFilePrinter Preview;
    const int32_t Moved = Pane->PrintPreview(&Preview);
    EXPECT_GT(Moved, Plain); // later pages are shorter
    EXPECT_DOUBLE_EQ(Pane->PrintMarginTop(), 2.0);
}

TEST_F(HtmlPanePrint, WideDocumentUsesSheetsSideBySide)
{
    // The table has a single short row, so the sheets counted here lie beside each other and not
    // below.
    Pane->LoadFromString(QStringLiteral("<table width=\"3000\"><tr><td>wide</td></tr></table>"));
    TMetaFilePrinter Two;
    Pane->PrintPreview(&Two);
    EXPECT_EQ(Two.LastAvailablePage(), 2); // capped by PrintMaxHPages
    Pane->SetPrintMaxHPages(5);
    TMetaFilePrinter More;
    Pane->PrintPreview(&More);
    EXPECT_GE(More.LastAvailablePage(), 3);
    EXPECT_GT(Pane->WidthRatio(), 2.0);
}

TEST_F(HtmlPanePrint, HtmlHeaderIsPrintedAndItsFailuresAreSwallowed)
{
    Pane->LoadFromString(Lines(100));
    QList<bool> Last;
    Pane->SetOnPrintHTMLHeader([&](QObject*, THtmlPane* HF, int, bool LastPage, int&, int&, bool&) {
        ASSERT_TRUE(HF);
        HF->LoadFromString(QStringLiteral("<body bgcolor=\"#00ff00\"><p>Kopf</p></body>"));
        Last << LastPage;
    });
    // The footer handler throws each time it is called; the preview must still finish with all its
    // pages.
    Pane->SetOnPrintHTMLFooter([&](QObject*, THtmlPane*, int, bool, int&, int&, bool&) {
        throw EhtException(QStringLiteral("footer failed"));
    });
    TMetaFilePrinter Preview;
    const int32_t Count = Pane->PrintPreview(&Preview);
    // With two or more pages the first and last header calls are different ones, so the flag can
    // be seen both false and true.
    ASSERT_GE(Count, 2);
    ASSERT_EQ(Last.size(), Count);
    EXPECT_FALSE(Last.first());
    EXPECT_TRUE(Last.last());
    const QImage First = Rendered(Preview.MetaFiles(0), Preview.PaperWidth(), Preview.PaperHeight());
    // The green background of the header's own document must show in the top eighth of the sheet.
    EXPECT_TRUE(HasColorBetween(First, 0, First.height() / 8, QColor(0, 255, 0)));
}

TEST_F(HtmlPanePrint, LongTableRepeatsItsHeadOnEveryPage)
{
    QString Table = QStringLiteral("<table cellspacing=\"0\"><thead><tr><td bgcolor=\"#0000ff\">KOPF KOPF KOPF</td></tr>"
                                   "</thead><tbody>");
    for (int I = 0; I < 60; ++I)
        Table += QStringLiteral("<tr><td>row %1</td></tr>").arg(I);
    Table += QStringLiteral("</tbody></table>");
    Pane->LoadFromString(QStringLiteral("<p>before</p>") + Table);
    // The head is found by its blue cell background, so table backgrounds have to be painted.
    Pane->SectionList()->PrintTableBackground = true;
    const auto Pages = Pane->MakePagedMetaFiles(300, 250);
    // Three pages make sure that at least one is neither the first nor the last.
    ASSERT_GE(Pages.size(), 3u);
    const QColor Blue(0, 0, 255);
    for (size_t I = 0; I < Pages.size(); ++I) {
        const QImage Img = Rendered(*Pages[I], 300, 250);
        // The head must stand near the top of each page, on the first one just below the "before"
        // paragraph. From row 100 down no blue may appear, so the head is not repeated among the
        // rows.
        EXPECT_TRUE(HasColorBetween(Img, 0, 60, Blue)) << "page " << I;
        EXPECT_FALSE(HasColorBetween(Img, 100, 250, Blue)) << "page " << I;
    }
    // The record used while a table is split over pages must be gone once paging is done.
    EXPECT_EQ(Pane->TablePartRec, nullptr);
}

} // namespace

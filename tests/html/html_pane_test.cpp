// The viewer control with real widgets: construction, layout pass and scroll
// bars, painting, loading and the requests the document makes of it.
#include "html/foundation/input_buffer.h"
#include "html/image/ht_bitmap.h"
#include "html/image/ht_image.h"
#include "html/layout/block_box.h"
#include "html/layout/html_document.h"
#include "html/style/style_list.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"
#include "html/viewer/scroll_bars.h"
#include "layout_test_sections.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A box whose height depends on the width it is laid out at, like wrapped
// text: Tall below WideFrom pixels, Short from there on. It records every
// width it was given.
class TFlowBox : public TTestBox
{
public:
    // Equal values for AShort and ATall, with AWideFrom at 0, make a box of fixed height that
    // serves purely as a recorder of layout widths. Many tests below use it that way, for instance
    // TFlowBox(50, 50, 0).
    TFlowBox(TCellBasic* Parent, int32_t AShort, int32_t ATall, int32_t AWideFrom)
        : TTestBox(Parent, AShort), Short(AShort), Tall(ATall), WideFrom(AWideFrom)
    {
    }
    int32_t DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t AWidth,
                       int32_t AHeight, int32_t BlHt, TIndentManager& IMgr, int32_t& MaxWidth,
                       int32_t& Curs) override
    {
        // One entry is added per layout pass, so the size of Widths tells how often the pane laid
        // the page out and the order of the entries tells which width it tried first. Tests clear
        // the vector when earlier passes should not count.
        Widths.push_back(AWidth);
        // The height is chosen before the base class runs, so the base call already works with the
        // height that belongs to this width. With Short 190, Tall 240 and WideFrom 300, a pass at
        // 284 gives 240 and a pass at 300 gives 190.
        Height = AWidth >= WideFrom ? Short : Tall;
        return TTestBox::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MaxWidth, Curs);
    }
    int32_t Short, Tall, WideFrom;
    std::vector<int32_t> Widths;
};

// A box that paints itself in one colour over its whole width.
class TColorBox : public TTestBox
{
public:
    TColorBox(TCellBasic* Parent, int32_t AHeight, QColor AColor) : TTestBox(Parent, AHeight), Color(AColor) {}
    int32_t Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                  int32_t YRef) override
    {
        // YDraw is a position in the document and YOff is the scroll offset, so the difference is
        // the row on the panel. A box at 300 in a document scrolled by 250 is painted from row 50.
        const int32_t Top = YDraw - Document()->YOff;
        // The width of 2000 exceeds the panes used in these tests, so the colour reaches the right
        // edge without the box knowing the panel's width. The painter clips the rest.
        Canvas->fillRect(QRect(X, Top, 2000, Height), Color);
        return TTestBox::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
    }
    QColor Color;
};

// Fixture with a shown, borderless pane of 300 by 200 pixels. Tests fill the pane's document with
// boxes of known height through AddBox and call LayoutDocument themselves, which tests layout,
// scrolling and painting without needing the parser.
class HtmlPaneView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The prediction counter is static and outlives a pane. Without this reset, the pages laid
        // out by earlier tests would decide which width is tried first here, and the expected
        // layout counts would depend on the test order.
        THtmlPane::VScrollPrediction = 0;
        Pane = std::make_unique<THtmlPane>();
        // Without a frame the paint panel and the bars share the whole pane, so expected sizes
        // need no border term. Tests about borders set another style themselves.
        Pane->SetBorderStyle(htNone);
        ResizeTo(300, 200);
        Pane->show();
    }

    // Events are processed before returning so that a resize still waiting in the queue has
    // reached the pane, along with whatever layout it causes, when the caller looks at the result.
    void ResizeTo(int W, int H)
    {
        Pane->resize(W, H);
        QApplication::processEvents();
    }

    // Builds a box with the document as its parent and hands ownership to the document. The
    // returned pointer is for inspection and stays usable until the document drops its sections,
    // as Clear or another load does.
    template <class T, class... A>
    T* AddBox(A&&... Args)
    {
        auto* B = new T(Pane->SectionList(), std::forward<A>(Args)...);
        Pane->SectionList()->Add(std::unique_ptr<TSectionBase>(B), 0);
        return B;
    }

    // Loads that reach the parser; before the parser is linked in, the load
    // stops there with its error and the steps before it have run.
    template <class F>
    void LoadAllowingNoParser(F&& Load)
    {
        // With a parser the load must succeed and an exception fails the test. Without one the
        // exception is itself expected, so a load that silently did nothing would be noticed.
        // Callers may then check just the steps that come before or around the parse.
        if (THtmlPane::HasParser()) {
            Load();
            return;
        }
        EXPECT_THROW(Load(), EhtException);
    }

    // Read this after the layout: the bars take their room from the paint panel, so the value can
    // change when one appears.
    int ViewHeight() const { return Pane->PaintPanel()->height(); }

    std::unique_ptr<THtmlPane> Pane;
};

// An ASSERT in a void helper leaves the helper alone, not the test that called it; the caller goes
// on with the failure recorded. The file is closed when F goes out of scope, so it can be read as
// soon as this returns.
void WriteFile(const QString& Path, const QByteArray& Data)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Data);
}

// Converting to one fixed format lets tests compare whole images and single pixels without the
// screen's native format or an alpha channel playing a part.
QImage Grab(QWidget* W)
{
    return W->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Uses a pane of its own instead of the fixture, because the fixture already changes the border
// and the size. Being pinned here, a changed default shows up as a failure in this test.
TEST(HtmlPaneConstruction, FreshViewerHasTheDocumentedState)
{
    THtmlPane Pane;
    EXPECT_EQ(Pane.size(), QSize(150, 150));
    // The pane is not shown, so isVisible would be false for its children whatever their state.
    // isVisibleTo asks whether the bar would appear if the pane did, which is the state of
    // interest.
    EXPECT_FALSE(Pane.HScrollBar()->isVisibleTo(&Pane));
    EXPECT_FALSE(Pane.VScrollBar()->isVisibleTo(&Pane));
    EXPECT_EQ(Pane.cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(Pane.HtOptions(), THtmlPaneOptions(htPrintTableBackground) | htPrintMonochromeBlack);
    EXPECT_EQ(Pane.ScrollBars(), ssBoth);
    EXPECT_EQ(Pane.BorderStyle(), htFocused);
    EXPECT_TRUE(Pane.Visited().isEmpty());
    EXPECT_FALSE(Pane.HTMLTimer()->isActive());
    EXPECT_EQ(Pane.HTMLTimer()->interval(), 200);
    EXPECT_FALSE(Pane.ImagesInsertedTimer()->isActive());
    EXPECT_EQ(Pane.ImagesInsertedTimer()->interval(), 100);
    EXPECT_EQ(Pane.DefFontName(), QStringLiteral("Serif"));
    EXPECT_EQ(Pane.DefPreFontName(), QStringLiteral("Monospace"));
    EXPECT_EQ(Pane.MarginWidth(), 10);
    EXPECT_EQ(Pane.MarginHeight(), 5);
    EXPECT_FALSE(Pane.ParentColor());
    // The creating flag marks the constructor's run and has to be gone once it returns.
    EXPECT_FALSE(Pane.ViewerState().testFlag(vsCreating));
    EXPECT_EQ(Pane.SectionList()->TheOwner(), &Pane);
    EXPECT_EQ(Pane.SectionList()->PPanel(), Pane.PaintPanel());
    // These two document flags mirror the default print options checked above, so the options must
    // have been passed on to the document and not just stored in the pane.
    EXPECT_TRUE(Pane.SectionList()->PrintTableBackground);
    EXPECT_TRUE(Pane.SectionList()->PrintMonoBlack);
}

TEST(HtmlPaneConstruction, CreateCopyTakesSettingsAndHandlers)
{
    THtmlPane Source;
    int Clicks = 0;
    // The handler captures Clicks by reference, and the copy receives the same handler. Calling it
    // through the copy therefore raises the counter of this test, which shows that the handler
    // came across.
    Source.SetOnHotSpotClick([&](QObject*, const QString&, bool&) { ++Clicks; });
    Source.SetBorderStyle(htSingle);
    Source.SetHtOptions(THtmlPaneOptions(htShowVScroll));
    Source.SetBase(QStringLiteral("/pages/"));
    Source.SetDefFontSize(17);
    // The copy has no parent, so the unique_ptr is its sole owner.
    std::unique_ptr<THtmlPane> Copy(THtmlPane::CreateCopy(nullptr, Source));
    ASSERT_TRUE(Copy->OnHotSpotClick());
    bool Handled = false;
    Copy->OnHotSpotClick()(Copy.get(), QString(), Handled);
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(Copy->BorderStyle(), htSingle);
    // Comparing the stored style would not be enough: the frame panel of the copy must have been
    // given the matching shape as well.
    EXPECT_EQ(Copy->BorderPanel()->frameShape(), QFrame::Box);
    EXPECT_EQ(Copy->HtOptions(), THtmlPaneOptions(htShowVScroll));
    EXPECT_EQ(Copy->Base(), QStringLiteral("/pages/"));
    EXPECT_EQ(Copy->DefFontSize(), 17);
}

TEST(HtmlPaneConstruction, SettersSkipUnchangedAndFollowTheDocument)
{
    THtmlPane Pane;
    Pane.SetDefHotSpotColor(RGBColor(1, 2, 3));
    EXPECT_EQ(Pane.SectionList()->HotSpotColor, RGBColor(1, 2, 3));
    Pane.SetDefPreFontName(QStringLiteral("Courier"));
    EXPECT_EQ(Pane.SectionList()->PreFontName, QStringLiteral("Courier"));
    // Font names are compared without regard to case, so this counts as unchanged and the earlier
    // spelling stays.
    Pane.SetDefPreFontName(QStringLiteral("COURIER"));
    EXPECT_EQ(Pane.DefPreFontName(), QStringLiteral("Courier"));
    Pane.SetDefBackground(RGBColor(10, 20, 30));
    EXPECT_EQ(Pane.PaintPanel()->Color(), RGBColor(10, 20, 30));
    // Ignored while a load runs.
    Pane.SetProcessing(true);
    // The background set before stays in force, as the check after SetProcessing(false) shows: the
    // call is dropped and not kept for later.
    Pane.SetDefBackground(RGBColor(40, 50, 60));
    Pane.SetProcessing(false);
    EXPECT_EQ(Pane.DefBackground(), RGBColor(10, 20, 30));
}

// ---------------------------------------------------------------------------
// Layout pass and scroll bars

TEST_F(HtmlPaneView, ShortDocumentEndsWideWithoutBar)
{
    // The box is 50 pixels high at either width, well below the view, so no bar is needed.
    // Starting at 0, the counter makes the pane try the narrow width first, which costs a second
    // pass at the full width once the page proves short.
    auto* B = AddBox<TFlowBox>(50, 50, 0);
    Pane->LayoutDocument();
    // Asking for the geometry of an empty page gives the view without bars, so G0.Width is the
    // full width and G0.Height the full height. The other layout tests use the same call as their
    // yardstick.
    const TPaintGeometry G0 = Pane->GetPaintGeometry(0, 0);
    ASSERT_EQ(B->Widths.size(), 2u);
    EXPECT_LT(B->Widths[0], B->Widths[1]);  // narrow first, then the full width
    EXPECT_EQ(Pane->PaintPanel()->width(), G0.Width);
    EXPECT_FALSE(Pane->VScrollBar()->isVisibleTo(Pane.get()));
    // A page that ends without a bar lowers the counter by one, and a page that ends with one
    // raises it. Its sign picks the width to try first: negative means the full width, zero or
    // above the narrow one.
    EXPECT_EQ(THtmlPane::VScrollPrediction, -1);
    // With the counter negative the next short page takes one layout.
    B->Widths.clear();
    Pane->LayoutDocument();
    EXPECT_EQ(B->Widths.size(), 1u);
    EXPECT_EQ(THtmlPane::VScrollPrediction, -2);
}

TEST_F(HtmlPaneView, DocumentThatFitsOnlyWideKeepsTheWideLayout)
{
    const TPaintGeometry G0 = Pane->GetPaintGeometry(0, 0);
    // Taller than the view when narrow, shorter when wide.
    auto* B = AddBox<TFlowBox>(G0.Height - 10, G0.Height + 40, G0.Width);
    Pane->LayoutDocument();
    EXPECT_EQ(B->Widths.size(), 2u);
    EXPECT_EQ(Pane->PaintPanel()->width(), G0.Width);
    EXPECT_FALSE(Pane->VScrollBar()->isVisibleTo(Pane.get()));
    EXPECT_EQ(Pane->MaxVertical(), G0.Height - 10);
    EXPECT_EQ(THtmlPane::VScrollPrediction, -1);
}

TEST_F(HtmlPaneView, LongDocumentIsLaidOutOnceNarrow)
{
    const TPaintGeometry G0 = Pane->GetPaintGeometry(0, 0);
    // At three times the view height, the page is so tall after the narrow pass that a trial at
    // the full width is not made. Compare the test above, where an overflow of 40 pixels still
    // leads to one.
    auto* B = AddBox<TFlowBox>(3 * G0.Height, 3 * G0.Height, 0);
    Pane->LayoutDocument();
    ASSERT_EQ(B->Widths.size(), 1u);
    EXPECT_TRUE(Pane->VScrollBar()->isVisibleTo(Pane.get()));
    EXPECT_EQ(Pane->PaintPanel()->width(), G0.Width - Pane->VScrollBar()->width());
    // Max is the whole height of the document, while the range is how far it can scroll. With a
    // view of 200 pixels the page is 600 high and the range 400.
    EXPECT_EQ(Pane->VScrollBar()->Max(), 3 * G0.Height);
    EXPECT_EQ(Pane->VScrollBarRange(), 3 * G0.Height - ViewHeight());
    EXPECT_EQ(THtmlPane::VScrollPrediction, 1);
}

TEST_F(HtmlPaneView, ScrollStylesDecideTheBars)
{
    const TPaintGeometry G0 = Pane->GetPaintGeometry(0, 0);
    auto* Tall = AddBox<TFlowBox>(3 * G0.Height, 3 * G0.Height, 0);
    // The box reports more width than the view has, so a horizontal bar is due wherever the style
    // allows one. The excess of 5000 is there to show the cap on the range.
    Tall->Width = 100000 + 5000;  // wider than the limit
    struct Case
    {
        TScrollStyle Style;
        bool H, V;
        size_t Layouts;
    };
    for (const Case& C : {Case{ssHorizontal, true, false, 1}, Case{ssNone, false, false, 1},
                          Case{ssVertical, false, true, 1}, Case{ssBoth, true, true, 1}}) {
        SCOPED_TRACE(int(C.Style));
        Pane->SetScrollBars(C.Style);
        // The counter changes with the outcome of the previous case, so it goes back to 0 to give
        // the cases the same start.
        THtmlPane::VScrollPrediction = 0;
        Tall->Widths.clear();
        Pane->LayoutDocument();
        // One pass suffices in the four cases: where the style rules the vertical bar out there is
        // just one width to use, and where it allows one, a page three views high settles the
        // matter in the narrow pass.
        EXPECT_EQ(Tall->Widths.size(), C.Layouts);
        EXPECT_EQ(Pane->HScrollBar()->isVisibleTo(Pane.get()), C.H);
        EXPECT_EQ(Pane->VScrollBar()->isVisibleTo(Pane.get()), C.V);
        if (!C.V) {
            // Where the style forbids a vertical bar, no room is set aside for it, even though the
            // page is much taller than the view.
            EXPECT_EQ(Tall->Widths[0], G0.Width);
        }
        // The horizontal range stops at 100000.
        EXPECT_EQ(Pane->HScrollBar()->Max(), 100000);
    }
}

TEST_F(HtmlPaneView, ShowVScrollKeepsTheBarOnShortPages)
{
    Pane->SetHtOptions(Pane->HtOptions() | htShowVScroll);
    auto* B = AddBox<TFlowBox>(20, 20, 0);
    Pane->LayoutDocument();
    EXPECT_TRUE(Pane->VScrollBar()->isVisibleTo(Pane.get()));
    // With the bar fixed in place the width is known beforehand, so even a page of 20 pixels needs
    // no second pass.
    EXPECT_EQ(B->Widths.size(), 1u);
    // The outcome says nothing about how tall pages tend to be, so it must not sway the guess for
    // the next page.
    EXPECT_EQ(THtmlPane::VScrollPrediction, 0);  // not counted
}

TEST_F(HtmlPaneView, ScrollToClampsAndMovesTheDocument)
{
    AddBox<TTestBox>(1000);
    Pane->LayoutDocument();
    // The largest scroll position puts the last row of the document at the bottom of the view. For
    // a view of 200 pixels that is 800.
    const int Range = 1000 - ViewHeight();
    struct Case
    {
        int Asked, Got;
    };
    for (const Case& C : {Case{-20, 0}, Case{120, 120}, Case{5000, Range}}) {
        Pane->ScrollTo(C.Asked);
        EXPECT_EQ(Pane->VScrollBarPosition(), C.Got);
        // The bar and the document hold the offset separately. Painting uses YOff, so a position
        // that moved the bar alone would leave the picture where it was.
        EXPECT_EQ(Pane->SectionList()->YOff, C.Got);
    }
    // The setter clamps by itself too, not just ScrollTo.
    Pane->SetVScrollBarPosition(-3);
    EXPECT_EQ(Pane->VScrollBarPosition(), 0);
}

TEST_F(HtmlPaneView, PositionNamesSectionAndOffsetAndSurvivesRelayout)
{
    for (int I = 0; I < 5; ++I)
        AddBox<TTestBox>(100);
    Pane->LayoutDocument();
    // Position is worked out from this list. If the layout had left it short, the encoded value
    // below could not name the third section.
    ASSERT_GE(Pane->SectionList()->PositionList()->Count(), 3);
    Pane->ScrollTo(240);
    // The upper part of the value is the section number counted from 1, the lower 16 bits the
    // offset inside that section. Row 240 lies past two boxes of 100, so it is 40 pixels into
    // section 3, which gives 196648.
    EXPECT_EQ(Pane->Position(), 3 * 65536 + 40);
    const int32_t P = Pane->Position();
    Pane->ScrollTo(0);
    Pane->SetPosition(P);
    EXPECT_EQ(Pane->VScrollBarPosition(), 240);
    // A plain value is a plain scroll position; an unknown section is ignored.
    Pane->SetPosition(70);
    EXPECT_EQ(Pane->VScrollBarPosition(), 70);
    Pane->SetPosition(99 * 65536 + 5);
    EXPECT_EQ(Pane->VScrollBarPosition(), 70);
}

TEST_F(HtmlPaneView, ResizeRelaysOutUnlessALoadRuns)
{
    auto* B = AddBox<TFlowBox>(50, 50, 0);
    Pane->LayoutDocument();
    B->Widths.clear();
    Pane->SetProcessing(true);
    ResizeTo(400, 300);
    // Makes sure the resize really arrived. Otherwise the empty list of widths below would prove
    // nothing.
    ASSERT_EQ(Pane->width(), 400);
    EXPECT_TRUE(B->Widths.empty());
    // The bars still follow the new size.
    EXPECT_EQ(Pane->PaintPanel()->width(), Pane->GetPaintGeometry(0, 0).Width);
    Pane->SetProcessing(false);
    // The size has to differ from the one set during processing, since Qt sends no resize event
    // for an unchanged size.
    ResizeTo(500, 300);
    EXPECT_FALSE(B->Widths.empty());
    EXPECT_EQ(B->Widths.back(), Pane->GetPaintGeometry(0, 0).Width);
}

TEST_F(HtmlPaneView, AutoSizeAddsBorderAndBars)
{
    Pane->SetBorderStyle(htSingle);
    auto* B = AddBox<TTestBox>(3000);
    // Wider and taller than the view, so both bars appear and both have to be counted in the
    // automatic size.
    B->Width = 5000;
    Pane->LayoutDocument();
    ASSERT_TRUE(Pane->HScrollBar()->isVisibleTo(Pane.get()));
    const TPaintGeometry G = Pane->GetPaintGeometry(Pane->ScrollWidth(), Pane->MaxVertical());
    int W = 0, H = 0;
    EXPECT_TRUE(Pane->CanAutoSize(W, H));
    // Each direction adds the bar that lies across it: the horizontal bar takes height, the
    // vertical bar takes width. The border size is the total for both sides, as it is added once.
    EXPECT_EQ(H, 3000 + G.BorderSize + Pane->HScrollBar()->height());
    EXPECT_EQ(W, 5000 + G.BorderSize + Pane->VScrollBar()->width());
}

// ---------------------------------------------------------------------------
// Painting

TEST_F(HtmlPaneView, PaintShowsBackgroundAndDocumentAtTheScrollOffset)
{
    // Blue differs from both boxes, so a box missing from the picture cannot pass for a painted
    // one.
    Pane->SetDefBackground(RGBColor(0, 0, 255));
    Pane->PrepareDocument();
    AddBox<TColorBox>(300, QColor(Qt::red));
    AddBox<TColorBox>(300, QColor(Qt::green));
    Pane->LayoutDocument();
    // After scrolling by 250, the last 50 rows of the red box fill the panel's top and the green
    // box starts at row 50. The two samples at rows 10 and 60 lie on either side of that edge.
    Pane->ScrollTo(250);
    const QImage Img = Grab(Pane->PaintPanel());
    EXPECT_EQ(QColor(Img.pixel(5, 10)), QColor(Qt::red));
    EXPECT_EQ(QColor(Img.pixel(5, 60)), QColor(Qt::green));
}

TEST_F(HtmlPaneView, EmptyDocumentPaintsThePanelColour)
{
    Pane->SetDefBackground(RGBColor(0, 128, 0));
    // There are no boxes here, so the colour in the middle of the panel can come just from the
    // background.
    Pane->PrepareDocument();
    Pane->LayoutDocument();
    const QImage Img = Grab(Pane->PaintPanel());
    ASSERT_FALSE(Img.isNull());
    EXPECT_EQ(QColor(Img.pixel(Img.width() / 2, Img.height() / 2)), QColor(0, 128, 0));
}

TEST_F(HtmlPaneView, PrintingDocumentIsNeverPaintedOnThePanel)
{
    AddBox<TColorBox>(300, QColor(Qt::red));
    Pane->LayoutDocument();
    Pane->SectionList()->Printing = true;
    QImage Img(100, 100, QImage::Format_RGB32);
    // Magenta is used by neither the red box nor the white brush, so a single painted pixel at the
    // sample point would show.
    Img.fill(Qt::magenta);
    {
        // The inner block ends the painter before the image is read, as QPainter requires for its
        // results to be complete.
        QPainter P(&Img);
        P.setBrush(Qt::white);
        Pane->PaintDocument(P, QRect(0, 0, 100, 100));
    }
    EXPECT_EQ(QColor(Img.pixel(50, 50)), QColor(Qt::magenta));
    Pane->SectionList()->Printing = false;
}

namespace {

// The caller owns the returned image. The document is given a plain pointer to it, so the image
// has to outlive that use, and the tests set BackgroundImage back to nullptr before they end.
std::unique_ptr<ThtImage> MakeImage(const QImage& Source)
{
    auto* B = new ThtBitmap();
    B->AssignImage(Source.convertToFormat(QImage::Format_RGB32));
    return std::make_unique<ThtBitmapImage>(B, ThtImageTransparency::itrNone, true);
}

} // namespace

TEST_F(HtmlPaneView, BackgroundImageScrollsOrStaysFixed)
{
    // Two stripes 20 pixels high, red over green, repeated down the page.
    QImage Tile(20, 40, QImage::Format_RGB32);
    Tile.fill(Qt::green);
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 20; ++X)
            Tile.setPixel(X, Y, qRgb(255, 0, 0));
    std::unique_ptr<ThtImage> Image = MakeImage(Tile);
    // The page must be taller than the view, or ScrollTo(20) would be clamped to 0 and both kinds
    // of background would look alike.
    AddBox<TTestBox>(2000);
    Pane->LayoutDocument();
    ThtDocument* D = Pane->SectionList();
    D->BackgroundImage = Image.get();
    D->BackgroundImagePosition.X.RepeatD = true;
    D->BackgroundImagePosition.Y.RepeatD = true;
    for (bool Fixed : {false, true}) {
        SCOPED_TRACE(Fixed);
        D->BackgroundImagePosition.X.Fixed = Fixed;
        Pane->ScrollTo(20);
        const QImage Img = Grab(Pane->PaintPanel());
        // Scrolled by one stripe: a scrolling background shows green at the
        // top, a fixed one still red.
        EXPECT_EQ(QColor(Img.pixel(5, 5)), Fixed ? QColor(Qt::red) : QColor(Qt::green));
        EXPECT_EQ(Pane->ViewerState().testFlag(vsBGFixed), Fixed);
        // Back to the top, so that the next turn's scroll by 20 is a real move.
        Pane->ScrollTo(0);
    }
    // Image is destroyed at the end of this test, before the fixture's pane, and the document must
    // not be left with a pointer to it.
    D->BackgroundImage = nullptr;
}

TEST_F(HtmlPaneView, OnePixelStripBackgroundCoversTheArea)
{
    // A one-pixel-wide strip: blue rows over yellow rows.
    QImage Strip(1, 40, QImage::Format_RGB32);
    for (int Y = 0; Y < 40; ++Y)
        Strip.setPixel(0, Y, Y < 20 ? qRgb(0, 0, 255) : qRgb(255, 255, 0));
    std::unique_ptr<ThtImage> Image = MakeImage(Strip);
    // At 100 pixels the page is shorter than the view, so no bar narrows the panel and the strip
    // also has to cover the part below the page's end.
    AddBox<TTestBox>(100);
    Pane->LayoutDocument();
    ThtDocument* D = Pane->SectionList();
    D->BackgroundImage = Image.get();
    D->BackgroundImagePosition.X.RepeatD = true;
    D->BackgroundImagePosition.Y.RepeatD = true;
    const QImage Img = Grab(Pane->PaintPanel());
    // Left edge, somewhere inside and right edge: the strip must be repeated across the full width
    // without gaps. Row 5 falls in the blue half of the strip and row 25 in the yellow half.
    for (int X : {0, 37, Img.width() - 1}) {
        EXPECT_EQ(QColor(Img.pixel(X, 5)), QColor(0, 0, 255)) << X;
        EXPECT_EQ(QColor(Img.pixel(X, 25)), QColor(255, 255, 0)) << X;
    }
    // Off-screen and printed areas use the same tiles.
    QImage Off(60, 60, QImage::Format_RGB32);
    {
        QPainter P(&Off);
        Pane->DrawBackgroundArea(P, 0, 60, 60, 100);
    }
    EXPECT_EQ(QColor(Off.pixel(30, 25)), QColor(255, 255, 0));
    QImage Printed(60, 60, QImage::Format_RGB32);
    {
        QPainter P(&Printed);
        Pane->PrintBackground(P, 0, 0, 60, 60, RGBColor(255, 255, 255));
    }
    // Far more than one pixel from the left, so printing has to repeat the strip sideways as the
    // screen does.
    EXPECT_EQ(QColor(Printed.pixel(45, 5)), QColor(0, 0, 255));
    D->BackgroundImage = nullptr;
}

TEST_F(HtmlPaneView, BorderFollowsStyleAndFocus)
{
    Pane->SetBorderStyle(htSingle);
    EXPECT_EQ(Pane->BorderPanel()->frameShape(), QFrame::Box);
    Pane->SetBorderStyle(htNone);
    EXPECT_EQ(Pane->BorderPanel()->frameShape(), QFrame::NoFrame);
    Pane->SetBorderStyle(htFocused);
    // This style draws the frame just while the pane has the focus, and the pane does not have it
    // yet.
    EXPECT_EQ(Pane->BorderPanel()->frameShape(), QFrame::NoFrame);
    Pane->show();
    Pane->activateWindow();
    Pane->setFocus();
    QApplication::processEvents();
    // Whether a window may take the focus depends on the platform the tests run on, so the frame
    // is checked only if the request was granted.
    if (Pane->hasFocus()) {
        EXPECT_EQ(Pane->BorderPanel()->frameShape(), QFrame::Box);
    }
    // The frame takes its room from the paint panel.
    Pane->SetBorderStyle(htSingle);
    // The box frame is one pixel thick, which moves the panel's corner from (0, 0) to (1, 1).
    EXPECT_EQ(Pane->PaintPanel()->geometry().topLeft(), QPoint(1, 1));
}

TEST_F(HtmlPaneView, PaletteOnlyOnEightBitScreens)
{
    // SharedPalette is a global, so it is emptied first and nothing set elsewhere can affect the
    // result.
    SharedPalette.clear();
    EXPECT_TRUE(Pane->Palette().isEmpty());
    Pane->SetPalette(QVector<QRgb>{qRgb(1, 2, 3)});
    // On a screen with more than eight bits per pixel the given colours are ignored. The test
    // takes for granted that it runs on such a screen.
    EXPECT_TRUE(SharedPalette.isEmpty());
}

// ---------------------------------------------------------------------------
// Clearing, image and style-sheet requests

TEST_F(HtmlPaneView, ClearForgetsThePageAndStopsTheSound)
{
    AddBox<TTestBox>(2000);
    Pane->LayoutDocument();
    ASSERT_TRUE(Pane->VScrollBar()->isVisibleTo(Pane.get()));
    Pane->SetBase(QStringLiteral("/x/"));
    Pane->SetDocumentTitle(QStringLiteral("T"));
    // The handler's arguments are kept so that both the number of requests and their content can
    // be checked.
    std::vector<std::tuple<QString, int, bool>> Sounds;
    Pane->SetOnSoundRequest(
        [&](QObject*, const QString& Src, int Loop, bool Terminate) { Sounds.emplace_back(Src, Loop, Terminate); });

    // Ignored while processing.
    Pane->SetProcessing(true);
    // Dropping the page in the middle of a load would pull it from under the running code, so the
    // call has no effect and the base stays as set.
    Pane->Clear();
    EXPECT_EQ(Pane->Base(), QStringLiteral("/x/"));
    Pane->SetProcessing(false);

    Pane->Clear();
    EXPECT_FALSE(Pane->VScrollBar()->isVisibleTo(Pane.get()));
    EXPECT_FALSE(Pane->HScrollBar()->isVisibleTo(Pane.get()));
    EXPECT_TRUE(Pane->Base().isEmpty());
    EXPECT_TRUE(Pane->DocumentTitle().isEmpty());
    EXPECT_TRUE(Pane->CurrentFile().isEmpty());
    EXPECT_EQ(Pane->SectionList()->Count(), 0);
    // One request for two calls to Clear: the one made during processing must not have reached the
    // sound handler either.
    ASSERT_EQ(Sounds.size(), 1u);
    // An empty source with Terminate set is the request to stop whatever is playing.
    EXPECT_EQ(Sounds[0], std::make_tuple(QString(), 0, true));
}

TEST_F(HtmlPaneView, ImageRequestsGoToTheHandler)
{
    // The buffer is not even opened, since the test compares pointers and reads nothing from it.
    QBuffer Given;
    QStringList Asked;
    Pane->SetOnImageRequest([&](QObject*, const QString& Src, QIODevice*& Stream) {
        Asked << Src;
        Stream = &Given;
    });
    QIODevice* Stream = nullptr;
    Pane->GetImageStream(Pane.get(), QStringLiteral("a.png"), Stream);
    EXPECT_EQ(Stream, &Given);
    EXPECT_EQ(Asked, QStringList{QStringLiteral("a.png")});
}

TEST_F(HtmlPaneView, ImageDocumentAnswersEveryImageRequestWithItsStream)
{
    QByteArray Bytes("not really a picture");
    QBuffer Picture(&Bytes);
    ASSERT_TRUE(Picture.open(QIODevice::ReadOnly));
    QIODevice* DuringLoad = nullptr;
    QString PageText;
    // The handler answers with no stream, so a stream received during the load can come just from
    // the pane itself.
    Pane->SetOnImageRequest([](QObject*, const QString&, QIODevice*& Stream) { Stream = nullptr; });
    Pane->SetOnParseBegin([&](QObject*, TBuffer*& Source) {
        // The text is taken from a copy of the buffer, not from the one that goes on to the
        // parser. The request on the next line happens while the load is running, the one time at
        // which the pane answers with the picture's stream.
        PageText = TBuffer(*Source).AsString();
        Pane->GetImageStream(Pane.get(), QStringLiteral("whatever.gif"), DuringLoad);
    });
    LoadAllowingNoParser([&] { Pane->LoadFromStream(&Picture, QStringLiteral("p\"x.gif"), ThtDocType::ImgType); });
    EXPECT_EQ(DuringLoad, &Picture);
    // The name cannot leave the attribute it is written into.
    EXPECT_EQ(PageText, QStringLiteral("<img src=\"p&quot;x.gif\">"));
    // Preset to a stream so that the null found afterwards must have been written by the call. The
    // load has ended, so the request goes to the handler again and the picture's stream is out of
    // play.
    QIODevice* After = &Picture;
    Pane->GetImageStream(Pane.get(), QStringLiteral("whatever.gif"), After);
    EXPECT_EQ(After, nullptr);
    // Holds also where the load ended with an exception: the processing state is reset on both
    // ways out.
    EXPECT_FALSE(Pane->IsProcessing());
}

TEST_F(HtmlPaneView, LinkedSheetResolvesAgainstTheCurrentFileAndLivesUntilClear)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QDir().mkpath(Dir.path() + QStringLiteral("/sub"));
    WriteFile(Dir.path() + QStringLiteral("/sub/page.htm"), "<p>x</p>");
    WriteFile(Dir.path() + QStringLiteral("/sub/style.css"), "p { color: red }");
    LoadAllowingNoParser([&] { Pane->LoadFromFile(Dir.path() + QStringLiteral("/sub/page.htm")); });
    // The current file is already set when the parse begins, so this holds without a parser as
    // well. The lookups below depend on it, because they resolve against its directory.
    ASSERT_EQ(Pane->CurrentFile(), QDir::cleanPath(Dir.path() + QStringLiteral("/sub/page.htm")));

    QString Url = QStringLiteral("style.css");
    QIODevice* Stream = nullptr;
    QString Path;
    Pane->htStreamRequest(Url, Stream, Path);
    ASSERT_NE(Stream, nullptr);
    // Path receives the directory of the sheet with a closing slash, so names found inside the
    // sheet can be resolved by appending them.
    EXPECT_EQ(Path, QDir::cleanPath(Dir.path() + QStringLiteral("/sub")) + u'/');
    EXPECT_EQ(Stream->readAll(), QByteArray("p { color: red }"));
    // The pane keeps a stream that it opened itself and counts it here. The caller just borrows it
    // and must not use the pointer after Clear, which brings the count to 0.
    EXPECT_EQ(Pane->HandedOutStreams(), 1);

    // A missing sheet gives no stream and keeps nothing.
    QString Missing = QStringLiteral("none.css");
    QIODevice* NoStream = nullptr;
    Pane->htStreamRequest(Missing, NoStream, Path);
    EXPECT_EQ(NoStream, nullptr);
    EXPECT_EQ(Pane->HandedOutStreams(), 1);

    Pane->Clear();
    EXPECT_EQ(Pane->HandedOutStreams(), 0);
}

TEST_F(HtmlPaneView, StreamRequestHandlerComesFirst)
{
    QBuffer Mine;
    QStringList Asked;
    Pane->SetOnhtStreamRequest([&](QObject*, const QString& Src, QIODevice*& Stream) {
        Asked << Src;
        // The handler answers web addresses alone and leaves Stream untouched for other names,
        // which is how it passes a request back to the pane.
        if (Src.startsWith(QStringLiteral("http")))
            Stream = &Mine;
    });
    QString Url = QStringLiteral("http://host/a.css");
    QIODevice* Stream = nullptr;
    QString Path;
    Pane->htStreamRequest(Url, Stream, Path);
    EXPECT_EQ(Stream, &Mine);
    EXPECT_EQ(Pane->HandedOutStreams(), 0);  // the handler's stream stays the handler's

    // With the document's name expansion the handler's answer is final.
    Pane->SectionList()->OnExpandName = [](QObject*, const QString& Src, QString& Result) {
        Result = QStringLiteral("http://expanded/") + Src;
    };
    QString Rel = QStringLiteral("b.css");
    Stream = nullptr;
    Pane->htStreamRequest(Rel, Stream, Path);
    EXPECT_EQ(Asked.last(), QStringLiteral("http://expanded/b.css"));
    EXPECT_EQ(Path, QStringLiteral("http://expanded/"));
}

// ---------------------------------------------------------------------------
// Loading

TEST(HtmlPaneLoad, FileTypeFollowsTheExtensionInAnyCase)
{
    struct Case
    {
        const char* Name;
        ThtDocType Type;
    };
    // The extension is what follows the last dot of the last path part, compared without case. So
    // the dot in "dir.htm/noext" does not count, and "x.html#top" has the unknown extension
    // "html#top": a destination has to be split off before asking for the type.
    for (const Case& C : {Case{"page.htm", ThtDocType::HTMLType}, Case{"PAGE.HTML", ThtDocType::HTMLType},
                          Case{"a.Xhtml", ThtDocType::XHtmlType}, Case{"readme.txt", ThtDocType::TextType},
                          Case{"pic.JPEG", ThtDocType::ImgType}, Case{"song.ogg", ThtDocType::AudioType},
                          Case{"clip.mkv", ThtDocType::VideoType}, Case{"doc.pdf", ThtDocType::PdfType},
                          Case{"setup.ini", ThtDocType::OtherType}, Case{"noext", ThtDocType::OtherType},
                          Case{"dir.htm/noext", ThtDocType::OtherType}, Case{"x.html#top", ThtDocType::OtherType}}) {
        EXPECT_EQ(THtmlPane::GetFileType(QString::fromLatin1(C.Name)), C.Type) << C.Name;
    }
}

TEST(HtmlPaneLoad, BadRequestsRaiseClearErrorsAndChangeNothing)
{
    THtmlPane Pane;
    QTemporaryDir Dir;
    const QString Missing = Dir.path() + QStringLiteral("/none.htm");
    try {
        // The destination is removed before the file is looked for, so the message names the file
        // without "#dest".
        Pane.LoadFromFile(Missing + QStringLiteral("#dest"));
        FAIL() << "no error";
    } catch (const EhtLoadError& E) {
        EXPECT_EQ(QString::fromStdString(E.what()), QStringLiteral("Can't locate file '%1'.").arg(Missing));
    }
    try {
        // A picture has no text to load from a string, so this type is refused outright. The
        // stream variant used further up is the one that accepts it.
        Pane.LoadFromString(QStringLiteral("<p>"), QString(), ThtDocType::ImgType);
        FAIL() << "no error";
    } catch (const EhtException& E) {
        EXPECT_STREQ(E.what(), "LoadDocument with DocType = 'ImgType' not supported.");
    }
    try {
        Pane.LoadFromDocument(nullptr, QString());
        FAIL() << "no error";
    } catch (const EhtException& E) {
        EXPECT_STREQ(E.what(), "LoadDocument requires document to load. Parameter 'Document' must not be nil.");
    }
    try {
        Pane.LoadFromResource(QStringLiteral("/no/such/module"), QStringLiteral("page.htm"));
        FAIL() << "no error";
    } catch (const EhtLoadError& E) {
        EXPECT_STREQ(E.what(), "Can't locate resource 'page.htm'.");
    }
    // Checked once after the four failures: none of them may leave a file name, a running load or
    // the drawing stopped, or the pane would refuse later loads or stay blank.
    EXPECT_TRUE(Pane.CurrentFile().isEmpty());
    EXPECT_FALSE(Pane.IsProcessing());
    EXPECT_FALSE(Pane.ViewerState().testFlag(vsDontDraw));
    // Empty names and loads during a load do nothing.
    EXPECT_NO_THROW(Pane.LoadFromFile(QString()));
    Pane.SetProcessing(true);
    // The same two calls threw above. While a load runs they return before looking at their
    // arguments, so the missing file and the unsuitable type go unnoticed.
    EXPECT_NO_THROW(Pane.LoadFromFile(Missing));
    EXPECT_NO_THROW(Pane.LoadFromString(QStringLiteral("<p>"), QString(), ThtDocType::ImgType));
    Pane.SetProcessing(false);
}

TEST_F(HtmlPaneView, LoadRunsTheStepsAroundTheParse)
{
    QStringList Steps;
    QString Source;
    Pane->SetOnProcessing([&](QObject*, bool On) { Steps << (On ? QStringLiteral("on") : QStringLiteral("off")); });
    Pane->SetOnProgress([&](QObject*, TProgressStage S, int P) {
        Steps << QStringLiteral("progress %1 %2").arg(int(S)).arg(P);
    });
    Pane->SetOnParseBegin([&](QObject*, TBuffer*& B) {
        Steps << QStringLiteral("parse");
        Source = TBuffer(*B).AsString();
        // Painting is held back during the parse, since the document is incomplete at that point.
        // The flag has to be clear again after the load, also if the parse failed.
        EXPECT_TRUE(Pane->ViewerState().testFlag(vsDontDraw));
    });
    // "source:" pages are their own text; the slashes after the colon go.
    LoadAllowingNoParser([&] { Pane->Load(QStringLiteral("source://<p>hello</p>")); });
    EXPECT_EQ(Source, QStringLiteral("<p>hello</p>"));
    // Guards the indexing below. The fewest steps are on, progress 0 0, parse, progress 2 100 and
    // off; a parser may report more in between, which is why the last two are counted from the
    // end.
    ASSERT_GE(Steps.size(), 5);
    EXPECT_EQ(Steps.first(), QStringLiteral("on"));
    EXPECT_EQ(Steps[1], QStringLiteral("progress 0 0"));
    EXPECT_EQ(Steps[2], QStringLiteral("parse"));
    // The closing progress report comes before processing is switched off, so a handler that sees
    // "off" can rely on having had the full progress.
    EXPECT_EQ(Steps[Steps.size() - 2], QStringLiteral("progress 2 100"));
    EXPECT_EQ(Steps.last(), QStringLiteral("off"));
    EXPECT_FALSE(Pane->ViewerState().testFlag(vsDontDraw));
    // The viewer keeps the page's source.
    EXPECT_EQ(Pane->Text(), QStringLiteral("<p>hello</p>"));
}

TEST_F(HtmlPaneView, ParsedPageIsLaidOutAndShown)
{
    // These tests examine the parsed page itself, so LoadAllowingNoParser is of no use and they
    // are skipped without a parser.
    if (!THtmlPane::HasParser())
        GTEST_SKIP() << "the parser's document builders are not linked in";
    QString Lines;
    for (int I = 0; I < 80; ++I)
        Lines += QStringLiteral("<p>line %1</p>").arg(I);
    Pane->LoadFromString(Lines);
    EXPECT_GT(Pane->MaxVertical(), ViewHeight());
    EXPECT_TRUE(Pane->VScrollBar()->isVisibleTo(Pane.get()));
    // Loading a short page after a long one also checks that the bar and the height of the first
    // page do not linger.
    Pane->LoadFromString(QStringLiteral("<html><head><title>Hi</title></head><body><p>x</p></body></html>"));
    EXPECT_EQ(Pane->DocumentTitle(), QStringLiteral("Hi"));
    EXPECT_FALSE(Pane->VScrollBar()->isVisibleTo(Pane.get()));
}

TEST_F(HtmlPaneView, BuiltPageFreesWhatOnlyBuildingNeedsAndItsStylesStillApply)
{
    if (!THtmlPane::HasParser())
        GTEST_SKIP() << "the parser's document builders are not linked in";
    const QString Page = QStringLiteral("<style>p.tall { margin-top: 300px } div p.tall { padding-top: 50px }</style>"
                                        "<div><p class=tall>one</p><p class=tall>two</p></div>");
    Pane->LoadFromString(Page);
    const int Height = Pane->MaxVertical();
    // The two paragraphs have 300 pixels of margin and 50 of padding above them, 700 together, and
    // their text adds the rest. A page below that means one of the two rules was lost, and the
    // padding needs the descendant selector to match.
    EXPECT_GT(Height, 700);
    // The pool serves the build alone and is empty once the page stands, whereas the style list
    // stays with the document.
    EXPECT_EQ(Pane->SectionList()->PropertiesPool().Count(), 0);
    EXPECT_GT(Pane->SectionList()->Styles().Count(), 0);
    // The next build works the freed caches out again.
    Pane->LoadFromString(Page);
    // Equal heights show that a build which starts with the caches freed finds the same styles as
    // the first one.
    EXPECT_EQ(Pane->MaxVertical(), Height);
}

TEST_F(HtmlPaneView, ParsedPageBackgroundReachesTheScreen)
{
    if (!THtmlPane::HasParser())
        GTEST_SKIP() << "the parser's document builders are not linked in";
    Pane->LoadFromString(QStringLiteral("<body bgcolor=\"#ff0000\"><p>x</p></body>"));
    const QImage Img = Grab(Pane->PaintPanel());
    // The corner at the bottom right is far from the single line of text, so the body's colour
    // must fill the whole panel and not just the area the content takes.
    EXPECT_EQ(QColor(Img.pixel(Img.width() - 5, Img.height() - 5)), QColor(255, 0, 0));
}

// A layout at the full width that a vertical bar replaces stops once the
// body's content reaches below the view, also from inside a block; where the
// page ends decides, bottom margins and paddings included, and the page ends
// as a whole layout leaves it.
TEST_F(HtmlPaneView, WideTrialLayoutStopsOnlyWhenThePageIsSurelyTaller)
{
    if (!THtmlPane::HasParser())
        GTEST_SKIP() << "the parser's document builders are not linked in";
    const TPaintGeometry G0 = Pane->GetPaintGeometry(0, 0);
    const int32_t H = G0.Height;
    struct Case
    {
        const char* Page;          // the boxes go into the first block, or the body without one
        int32_t Boxes, BoxHeight;  // all of that height
        bool Tall;
        // H is the view's height. Taking H as 200 for the third and fourth case, a box of 220 with
        // a margin of -40 ends the page at 180, which fits, while one of 241 ends it at 201, one
        // pixel too far.
        int32_t Height;            // the page's height as laid out last
        // Counts the boxes reached before the wide pass gives up; those are laid out again in the
        // narrow pass. It has no bearing on a page that fits, because its wide layout is kept.
        int TwiceLaidOut;          // the first boxes, laid out wide and narrow
    };
    for (const Case& C : {
             // The first box alone ends at 2H, so the wide pass stops there and the other two see
             // just the narrow width. In the next case, with H at 200, one box of 101 still fits
             // and the second brings the page to 202, so both are laid out twice.
             Case{"<body style='margin:0'>", 3, 2 * H, true, 6 * H, 1},
             Case{"<body style='margin:0'>", 2, H / 2 + 1, true, 2 * (H / 2 + 1), 2},
             // Content below the view, a page that ends above it.
             Case{"<body style='margin:0 0 -40px 0'>", 1, H + 20, false, H - 20, 1},
             Case{"<body style='margin:0 0 -40px 0'>", 1, H + 41, true, H + 1, 1},
             // Inside a block the watch counts its bottom padding in.
             Case{"<body style='margin:0'><div style='padding-bottom:30px'></div>", 3, H / 2 - 10, true,
                  3 * (H / 2 - 10) + 30, 2},
         }) {
        SCOPED_TRACE(C.Page);
        SCOPED_TRACE(C.BoxHeight);
        Pane->LoadFromString(QLatin1String(C.Page));
        auto* Into = dynamic_cast<TBlock*>((*Pane->SectionList())[0]);
        ASSERT_NE(Into, nullptr);
        // Looks for the first block inside the body and stops there. The break is needed because
        // the loop's condition reads Into, which now points to the inner block. Without such a
        // block Into remains the body.
        for (int I = 0; I < Into->MyCell->Count(); ++I)
            if (auto* B = dynamic_cast<TBlock*>((*Into->MyCell)[I])) {
                Into = B;
                break;
            }
        std::vector<TFlowBox*> Boxes;
        for (int I = 0; I < C.Boxes; ++I) {
            // The boxes join the page after its own load has finished, so their records hold just
            // the passes of the LayoutDocument call below. They belong to the cell and vanish with
            // the next case's load.
            Boxes.push_back(new TFlowBox(Into->MyCell.get(), C.BoxHeight, C.BoxHeight, 0));
            Into->MyCell->Add(std::unique_ptr<TSectionBase>(Boxes.back()), 0);
        }
        THtmlPane::VScrollPrediction = -1;  // the full width first
        Pane->LayoutDocument();
        EXPECT_EQ(Pane->VScrollBar()->isVisibleTo(Pane.get()), C.Tall);
        EXPECT_EQ(Pane->MaxVertical(), C.Height);
        // Whatever was tried before, the last pass must be at the width that fits the final state
        // of the bar.
        const int32_t Last = C.Tall ? G0.Width - Pane->VScrollBar()->width() : G0.Width;
        for (size_t I = 0; I < Boxes.size(); ++I) {
            EXPECT_EQ(Boxes[I]->Widths.back(), Last) << I;
            // A box that appears twice was seen by the wide pass before it stopped. One that
            // appears once on a tall page was spared the wide pass, which is the saving this test
            // is about. With padding 30 and H at 200, two boxes of 90 already make 210.
            EXPECT_EQ(Boxes[I]->Widths.size(), int(I) < C.TwiceLaidOut && C.Tall ? 2u : 1u) << I;
        }
    }
}

TEST_F(HtmlPaneView, FileDestinationScrollsAndReloadKeepsThePlace)
{
    if (!THtmlPane::HasParser())
        GTEST_SKIP() << "the parser's document builders are not linked in";
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QByteArray Page;
    // Lines on both sides of the target let it lie below the first view and still be scrolled up,
    // as the page goes on after it.
    for (int I = 0; I < 60; ++I)
        Page += "<p>line</p>";
    Page += "<p id=\"part\">here</p>";
    for (int I = 0; I < 60; ++I)
        Page += "<p>line</p>";
    QDir().mkpath(Dir.path() + QStringLiteral("/rel"));
    WriteFile(Dir.path() + QStringLiteral("/rel/page.htm"), Page);
    const QString OldCurrent = QDir::currentPath();
    // The current directory belongs to the whole process, so it is changed for the relative load
    // alone and restored right after. The stored file name must be absolute, or the reload further
    // down would look in the wrong place.
    QDir::setCurrent(Dir.path());
    Pane->LoadFromFile(QStringLiteral("rel/page.htm#part"));
    QDir::setCurrent(OldCurrent);
    EXPECT_EQ(Pane->CurrentFile(), QDir(Dir.path()).absoluteFilePath(QStringLiteral("rel/page.htm")));
    const int At = Pane->VScrollBarPosition();
    EXPECT_GT(At, 0);
    // The same file again without a destination stays where it was.
    Pane->LoadFromFile(Pane->CurrentFile());
    EXPECT_EQ(Pane->VScrollBarPosition(), At);
}

// A pane in a window built hidden gets its size from the window's layouts
// when the window shows. With LayoutWhenSized a page loaded before then is
// laid out once, at that size; it looks as a page loaded into the shown pane.
class HtmlPaneInHiddenWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests of this fixture need
        // no check of their own.
        if (!THtmlPane::HasParser())
            GTEST_SKIP() << "the parser's document builders are not linked in";
        THtmlPane::VScrollPrediction = 0;
        Window.resize(420, 330);
        auto* Layout = new QVBoxLayout(&Window);
        // Without margins the pane fills the window, so showing it gives the pane the window's 420
        // by 330 pixels.
        Layout->setContentsMargins(0, 0, 0, 0);
        Pane = new THtmlPane(&Window);
        Pane->SetBorderStyle(htNone);
        Layout->addWidget(Pane);
        ASSERT_TRUE(Dir.isValid());
        QByteArray Page;
        for (int I = 0; I < 60; ++I)
            Page += "<p>line " + QByteArray::number(I) + " with some words that wrap in a narrow pane</p>";
        Page += "<p id=\"part\">here</p>";
        for (int I = 0; I < 20; ++I)
            Page += "<p>line</p>";
        File = Dir.filePath(QStringLiteral("page.htm"));
        WriteFile(File, Page);
    }

    // The page loaded into a shown pane of Pane's size.
    std::unique_ptr<THtmlPane> ShownReference(const QString& Name)
    {
        auto Reference = std::make_unique<THtmlPane>();
        Reference->SetBorderStyle(htNone);
        // Takes the size of the pane under test, so call this after the window was shown; before
        // that, Pane still has its provisional size.
        Reference->resize(Pane->size());
        Reference->show();
        QApplication::processEvents();
        // Showing or loading the other pane may have moved the shared counter. Both pages have to
        // start from the same guess to be comparable.
        THtmlPane::VScrollPrediction = 0;
        Reference->LoadFromFile(Name);
        return Reference;
    }

    // Records the widths the page is laid out at from now on.
    TFlowBox* WatchLayouts()
    {
        auto* Body = dynamic_cast<TBlock*>((*Pane->SectionList())[0]);
        EXPECT_NE(Body, nullptr);
        // EXPECT does not end the function, and ASSERT cannot be used in one that returns a value.
        // The null result lets the caller stop instead.
        if (!Body)
            return nullptr;
        // One pixel high, so the page grows by just that much. The box belongs to the body and is
        // gone after the next load.
        auto* Box = new TFlowBox(Body->MyCell.get(), 1, 1, 0);
        Body->MyCell->Add(std::unique_ptr<TSectionBase>(Box), 0);
        return Box;
    }

    QTemporaryDir Dir;
    QString File;
    QWidget Window;
    THtmlPane* Pane = nullptr;  // Owned by Window.
};

TEST_F(HtmlPaneInHiddenWindow, PageWaitsForThePanesSizeAndIsLaidOutOnceAtIt)
{
    Pane->SetLayoutWhenSized(true);
    // Loaded to show that a page which was waiting itself leaves no height or position behind when
    // another replaces it.
    Pane->LoadFromString(QStringLiteral("<p>an earlier page</p>"));
    Pane->LoadFromFile(File);
    EXPECT_TRUE(Pane->LayoutPending());
    EXPECT_EQ(Pane->CurrentFile(), File);
    EXPECT_EQ(Pane->MaxVertical(), 0);  // nothing left of the earlier page
    EXPECT_EQ(Pane->Position(), 0);
    TFlowBox* Box = WatchLayouts();
    ASSERT_NE(Box, nullptr);
    Window.show();
    QApplication::processEvents();
    EXPECT_FALSE(Pane->LayoutPending());
    // Showing the window may bring several size changes, yet the waiting page must get a single
    // layout, at the final one.
    ASSERT_EQ(Box->Widths.size(), 1u);
    // At the width the shown pane lays out at.
    Pane->ResizeLayout();
    ASSERT_EQ(Box->Widths.size(), 2u);
    EXPECT_EQ(Box->Widths[0], Box->Widths[1]);
    // The same as the page loaded into the shown pane, to the pixel. The
    // watching box is one pixel tall.
    const auto Reference = ShownReference(File);
    EXPECT_EQ(Pane->MaxVertical(), Reference->MaxVertical() + 1);
    EXPECT_EQ(Pane->ScrollWidth(), Reference->ScrollWidth());
    EXPECT_EQ(Pane->VScrollBarPosition(), 0);
    EXPECT_TRUE(Pane->VScrollBar()->isVisibleTo(Pane));
    EXPECT_EQ(Pane->PaintPanel()->size(), Reference->PaintPanel()->size());
    // Once shown, a page is laid out with its load.
    Pane->LoadFromFile(File);
    EXPECT_FALSE(Pane->LayoutPending());
    EXPECT_EQ(Pane->MaxVertical(), Reference->MaxVertical());
    EXPECT_EQ(Grab(Pane->PaintPanel()), Grab(Reference->PaintPanel()));
}

TEST_F(HtmlPaneInHiddenWindow, WithoutTheSettingTheLoadLaysOutAtOnce)
{
    Pane->LoadFromFile(File);
    EXPECT_FALSE(Pane->LayoutPending());
    // The layout was made for the size of the hidden pane. Showing the window resizes the pane,
    // which lays the page out again and brings it to the height of the reference.
    EXPECT_GT(Pane->MaxVertical(), 0);
    Window.show();
    QApplication::processEvents();
    EXPECT_EQ(Pane->MaxVertical(), ShownReference(File)->MaxVertical());
}

TEST_F(HtmlPaneInHiddenWindow, PositionsAndRenderingLayOutAWaitingPageFirst)
{
    Pane->SetLayoutWhenSized(true);
    // A destination is looked up in a layout: the page gets one at once.
    Pane->LoadFromFile(File + QStringLiteral("#part"));
    EXPECT_FALSE(Pane->LayoutPending());
    EXPECT_GT(Pane->VScrollBarPosition(), 0);
    // A position set on a waiting page, too.
    Pane->LoadFromFile(File);
    ASSERT_TRUE(Pane->LayoutPending());
    // A position can be clamped only against a known height, so the call lays the page out first.
    // Being below 65536, 150 means pixels from the top.
    Pane->SetPosition(150);
    EXPECT_FALSE(Pane->LayoutPending());
    EXPECT_EQ(Pane->VScrollBarPosition(), 150);
    // Rendering the hidden pane hands it its size first.
    Pane->LoadFromFile(File);
    ASSERT_TRUE(Pane->LayoutPending());
    // Grabbing a hidden widget makes Qt deliver its pending size first, and that is what ends the
    // waiting.
    const QImage Shot = Grab(Pane);
    EXPECT_FALSE(Pane->LayoutPending());
    EXPECT_GT(Pane->MaxVertical(), Pane->height());
    EXPECT_EQ(Shot.size(), Pane->size());
}

TEST_F(HtmlPaneView, TextStreamIsShownAsPlainText)
{
    if (!THtmlPane::HasParser())
        GTEST_SKIP() << "the parser's document builders are not linked in";
    QByteArray Bytes("<b>not bold</b>\nsecond line\n");
    QBuffer Text(&Bytes);
    ASSERT_TRUE(Text.open(QIODevice::ReadOnly));
    Pane->LoadFromStream(&Text, QStringLiteral("notes.txt"), ThtDocType::TextType);
    // The type given with the stream is remembered, and the text is kept exactly as it came, tags
    // and line ends included.
    EXPECT_EQ(Pane->CurrentFileType(), ThtDocType::TextType);
    EXPECT_GT(Pane->MaxVertical(), 0);
    EXPECT_EQ(Pane->Text(), QString::fromLatin1(Bytes));
}

TEST_F(HtmlPaneView, RelayoutReloadsThePageLaterAndKeepsThePlace)
{
    if (!THtmlPane::HasParser())
        GTEST_SKIP() << "the parser's document builders are not linked in";
    QString Lines;
    for (int I = 0; I < 80; ++I)
        Lines += QStringLiteral("<p>line %1</p>").arg(I);
    Pane->LoadFromString(Lines);
    Pane->ScrollTo(100);
    int Parses = 0;
    // Installed after the first load, so the counter covers the reload alone.
    Pane->SetOnParseBegin([&](QObject*, TBuffer*&) { ++Parses; });
    Pane->Relayout();
    EXPECT_EQ(Parses, 0);  // requested, not run at once
    // The reload runs from the event loop. Until then the old page stays in place, and code that
    // needs the new one has to let events run first.
    QApplication::processEvents();
    EXPECT_EQ(Parses, 1);
    EXPECT_EQ(Pane->Text(), Lines);
    EXPECT_EQ(Pane->VScrollBarPosition(), 100);
}

TEST_F(HtmlPaneView, ScrollBarActionsMoveTheDocumentWithinRange)
{
    AddBox<TTestBox>(1000);
    Pane->LayoutDocument();
    TViewerScrollBar* V = Pane->VScrollBar();
    // triggerAction takes the path of a click on the bar, unlike ScrollTo, which sets the position
    // from the program. One step is 16 pixels.
    V->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(V->Position(), 16);
    EXPECT_EQ(Pane->SectionList()->YOff, 16);
    V->triggerAction(QAbstractSlider::SliderToMaximum);
    // The end of the bar is one view short of the document's height, the same limit that ScrollTo
    // keeps.
    EXPECT_EQ(V->Position(), 1000 - ViewHeight());
    EXPECT_EQ(Pane->SectionList()->YOff, 1000 - ViewHeight());
    V->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(Pane->SectionList()->YOff, 0);
}

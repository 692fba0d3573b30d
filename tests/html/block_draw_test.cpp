// Painting blocks into an image: background, border, clipping, positioning,
// printed-page breaks and the measuring pass.
#include "html/image/ht_image.h"
#include "html/image/image_cache.h"
#include "html/layout/block_box.h"
#include "html/layout/image_objects.h"
#include "html/layout/html_document.h"
#include "html/layout/indent_manager.h"
#include "html/layout/section_cells.h"
#include "html/layout/table_model.h"
#include "html/style/html_fonts.h"
#include "block_style.h"
#include "layout_test_sections.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
constexpr ThtColor cRed = 0x0000FF;
constexpr ThtColor cGreen = 0x00FF00;

QRgb At(const QImage& aImage, int aX, int aY) { return aImage.pixel(aX, aY) | 0xFF000000u; }

// A section of fixed size that paints itself blue: shows where content lands
// and where it is cut.
class TPaintBox : public TTestBox
{
public:
    TPaintBox(TCellBasic* aParent, int32_t aWidth, int32_t aHeight) : TTestBox(aParent, aHeight) { Width = aWidth; }
    int32_t Draw1(QPainter* aCanvas, const QRect&, TIndentManager&, int32_t aX, int32_t, int32_t) override
    {
        ++PaintCount;
        aCanvas->fillRect(QRect(aX, YDraw - Document()->YOff, Width, Height), QColor(kBlue));
        return YDraw + SectionHeight;
    }
    void MinMaxWidth(QPainter*, int32_t& aMin, int32_t& aMax, int32_t, int32_t) override { aMin = aMax = Width; }
};

// A document 100 wide holding one block with one content box.
struct TScene
{
    ThtDocument D{nullptr, nullptr};
    std::unique_ptr<TProperties> Props;
    TBlock* Block = nullptr;
    TPaintBox* Content = nullptr;
    QImage Image{100, 100, QImage::Format_RGB32};

    TScene(const TStyleValues& aStyle, int32_t aContentW = 20,
          int32_t aContentH = 10)
    {
        Props = BlockStyle(aStyle);
        auto B = MakeNode<TBlock>(&D, nullptr, Props.get());
        Block = B.get();
        auto C = std::make_unique<TPaintBox>(Block->MyCell.get(), aContentW, aContentH);
        Content = C.get();
        Block->MyCell->Add(std::move(C), 0);
        D.Add(std::move(B), 0);
        Image.fill(kWhite);
    }
    void Layout()
    {
        int32_t SW = 0, Curs = 0;
        D.DoLogic(nullptr, 0, 100, 100, 0, SW, Curs);
    }
    int32_t Paint(const QRect& aRect = QRect(0, 0, 100, 100))
    {
        QPainter P(&Image);
        return D.Draw(&P, aRect, 100, 0, 0, 0, 0);
    }
};

// Margin 5, border 2 (red, solid), padding 3 on every side, green background,
// width 40: the border box runs from 5 to 55 across.
TStyleValues Boxed(TStyleValues aMore = {})
{
    TStyleValues V = {{BackgroundColor, int(cGreen)}, {piWidth, 40}};
    for (ThtPropIndices I : {MarginTop, MarginRight, MarginBottom, MarginLeft})
        V.push_back({I, 5});
    for (ThtPropIndices I : {PaddingTop, PaddingRight, PaddingBottom, PaddingLeft})
        V.push_back({I, 3});
    for (ThtPropIndices I : {BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth})
        V.push_back({I, 2});
    for (ThtPropIndices I : {BorderTopStyle, BorderRightStyle, BorderBottomStyle, BorderLeftStyle})
        V.push_back({I, int(ThtBorderStyle::bssSolid)});
    for (ThtPropIndices I : {BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor})
        V.push_back({I, int(cRed)});
    for (auto& M : aMore) {
        auto It = std::find_if(V.begin(), V.end(), [&](const auto& E) { return E.first == M.first; });
        if (It != V.end())
            It->second = M.second;
        else
            V.push_back(M);
    }
    return V;
}

TEST(BlockDraw, BackgroundBorderAndContentInTheirBoxes)
{
    TScene S(Boxed());
    S.Layout();
    EXPECT_EQ(S.Paint(), S.Block->YDraw + S.Block->SectionHeight);
    // Row 15 crosses border, padding, content, padding, border.
    EXPECT_EQ(At(S.Image, 4, 15), kWhite);
    EXPECT_EQ(At(S.Image, 5, 15), kRed);
    EXPECT_EQ(At(S.Image, 6, 15), kRed);
    EXPECT_EQ(At(S.Image, 7, 15), kGreen);
    EXPECT_EQ(At(S.Image, 10, 15), kBlue);
    EXPECT_EQ(At(S.Image, 29, 15), kBlue);
    EXPECT_EQ(At(S.Image, 30, 15), kGreen);  // content box beyond the child
    EXPECT_EQ(At(S.Image, 52, 15), kGreen);
    EXPECT_EQ(At(S.Image, 53, 15), kRed);
    EXPECT_EQ(At(S.Image, 54, 15), kRed);
    EXPECT_EQ(At(S.Image, 55, 15), kWhite);
    // Column 30 from the top: margin, border, padding, content.
    EXPECT_EQ(At(S.Image, 30, 4), kWhite);
    EXPECT_EQ(At(S.Image, 30, 5), kRed);
    EXPECT_EQ(At(S.Image, 30, 7), kGreen);
    EXPECT_EQ(At(S.Image, 12, 10), kBlue);
    EXPECT_EQ(At(S.Image, 12, 19), kBlue);
    EXPECT_EQ(At(S.Image, 12, 20), kGreen);
    EXPECT_EQ(At(S.Image, 30, 23), kRed);
    EXPECT_EQ(At(S.Image, 30, 24), kRed);
    EXPECT_EQ(At(S.Image, 30, 25), kWhite);
    EXPECT_EQ(S.Block->MyRect, TSectionBase::EdgeRect(5, 5, 55, 25));
    EXPECT_EQ(S.Block->DrawRect, TSectionBase::EdgeRect(5, 5, 55, 25));
}

TEST(BlockDraw, WithoutColourAndImageOnlyContentAndBorderShow)
{
    TScene S(Boxed({{BackgroundColor, int(clNone)}}));
    S.Layout();
    S.Paint();
    EXPECT_EQ(At(S.Image, 5, 15), kRed);
    EXPECT_EQ(At(S.Image, 7, 15), kWhite);
    EXPECT_EQ(At(S.Image, 10, 15), kBlue);
    EXPECT_EQ(At(S.Image, 40, 15), kWhite);
}

TEST(BlockDraw, ScrolledBlockFillsOnlyTheVisibleBandFromTwoAboveTheArea)
{
    TScene S(Boxed(), 20, 60);  // border box 5..75 down
    S.Layout();
    S.D.YOff = 20;  // the canvas shows document rows 20.. from its row 0
    S.Paint(QRect(0, 30, 100, 40));  // repaint canvas rows 30..69 only
    EXPECT_EQ(At(S.Image, 40, 27), kWhite);
    EXPECT_EQ(At(S.Image, 40, 28), kGreen);
    EXPECT_EQ(At(S.Image, 40, 52), kGreen);
    EXPECT_EQ(At(S.Image, 40, 53), kRed);
    EXPECT_EQ(At(S.Image, 40, 60), kWhite);
    EXPECT_EQ(S.Block->MyRect, TSectionBase::EdgeRect(5, -15, 55, 55));
    EXPECT_EQ(S.Block->DrawRect, TSectionBase::EdgeRect(5, 5, 55, 75));
}

// As in a browser: the padding is inside the clip (a list's markers stand
// there), the border is not.
TEST(BlockDraw, HiddenOverflowCutsTheContentAtThePaddingBox)
{
    TScene S(Boxed({{OverFlow, QStringLiteral("hidden")}}), 80, 10);  // content wider than the block
    S.Layout();
    S.Paint();
    EXPECT_EQ(At(S.Image, 49, 15), kBlue);
    EXPECT_EQ(At(S.Image, 50, 15), kBlue);
    EXPECT_EQ(At(S.Image, 52, 15), kBlue);
    EXPECT_EQ(At(S.Image, 54, 15), kRed);
    EXPECT_EQ(At(S.Image, 60, 15), kWhite);
    // A float likewise.
    TScene Floated(Boxed({{OverFlow, QStringLiteral("hidden")}, {Float, QStringLiteral("left")}}), 80, 10);
    Floated.Layout();
    Floated.Paint();
    EXPECT_EQ(At(Floated.Image, 52, 15), kBlue);
    EXPECT_EQ(At(Floated.Image, 53, 15), kRed);
    EXPECT_EQ(At(Floated.Image, 60, 15), kWhite);
    // Without the clip the child shows beyond the border.
    TScene Open(Boxed(), 80, 10);
    Open.Layout();
    Open.Paint();
    EXPECT_EQ(At(Open.Image, 60, 15), kBlue);
}

TEST(BlockDraw, RelativeBlockPaintsAtItsOffset)
{
    TScene S(Boxed({{Position, QStringLiteral("relative")}, {piLeft, 10}, {piTop, 5}}));
    S.Layout();
    S.Paint();
    EXPECT_EQ(S.Block->MyRect, TSectionBase::EdgeRect(15, 10, 65, 30));
    EXPECT_EQ(At(S.Image, 15, 20), kRed);
    EXPECT_EQ(At(S.Image, 14, 20), kWhite);
    EXPECT_EQ(At(S.Image, 20, 15), kBlue);
    EXPECT_EQ(At(S.Image, 40, 29), kRed);
}

// A hidden block paints no background and no border; its content is still
// asked, as a part of it may be visible again (hidden text hides itself).
TEST(BlockDraw, HiddenBlocksPaintNoBoxAndUndisplayedNothing)
{
    TScene Hidden(Boxed({{Visibility, int(ThtVisibilityStyle::viHidden)}}));
    Hidden.Layout();
    TIndentManager IMgr;
    IMgr.Init(0, 100);
    {
        QPainter P(&Hidden.Image);
        EXPECT_EQ(Hidden.Block->Draw1(&P, QRect(0, 0, 100, 100), IMgr, 0, 0, 0),
                  Hidden.Block->YDraw + Hidden.Block->SectionHeight);
    }
    EXPECT_EQ(At(Hidden.Image, 5, 15), kWhite);   // no border
    EXPECT_EQ(At(Hidden.Image, 7, 15), kWhite);   // no background
    EXPECT_EQ(At(Hidden.Image, 52, 15), kWhite);
    EXPECT_EQ(Hidden.Content->PaintCount, 1);

    TScene None(Boxed({{piDisplay, QStringLiteral("none")}}));
    None.Layout();
    QPainter P(&None.Image);
    EXPECT_EQ(None.Block->Draw1(&P, QRect(0, 0, 100, 100), IMgr, 0, 0, 0), 0);
    EXPECT_EQ(None.Content->PaintCount, 0);
}

TEST(BlockDraw, MeasuringPassPaintsNothingAndReturnsTheSame)
{
    TScene S(Boxed());
    S.Layout();
    const QImage Blank = S.Image;
    S.D.NoOutput = true;
    const int32_t Measured = S.Paint();
    EXPECT_EQ(S.Image, Blank);
    EXPECT_EQ(S.Content->PaintCount, 0);
    S.D.NoOutput = false;
    EXPECT_EQ(S.Paint(), Measured);
    EXPECT_NE(S.Image, Blank);
}

// The block's own clip is undone afterwards, and a positioned block inside a
// table escapes the cell's clip.
TEST(BlockDraw, ClipRegionsAreRestored)
{
    TScene S(Boxed({{OverFlow, QStringLiteral("hidden")}}), 80, 10);
    S.Layout();
    QPainter P(&S.Image);
    P.setClipRect(QRect(0, 0, 100, 100));
    S.D.Draw(&P, QRect(0, 0, 100, 100), 100, 0, 0, 0, 0);
    EXPECT_TRUE(P.hasClipping());
    EXPECT_EQ(P.clipBoundingRect().toRect(), QRect(0, 0, 100, 100));
    P.end();

    TScene Cell(Boxed({{Position, QStringLiteral("relative")}, {piLeft, 10}}));
    Cell.Layout();
    QPainter Q(&Cell.Image);
    Q.setClipRect(QRect(0, 0, 30, 100));  // the table cell
    Cell.D.TableNestLevel = 1;
    TIndentManager IMgr;
    IMgr.Init(0, 100);
    Cell.Block->Draw1(&Q, QRect(0, 0, 100, 100), IMgr, 0, 0, 0);
    EXPECT_EQ(Q.clipBoundingRect().toRect(), QRect(0, 0, 30, 100));
    Q.end();
    EXPECT_EQ(At(Cell.Image, 64, 15), kRed);  // painted beyond the cell
}

// ---- background images -------------------------------------------------------

QString ImagePath(const char* aName) { return QStringLiteral(VESK_TEST_DATA_DIR "/html_images/") + QLatin1String(aName); }

TEST(BlockDraw, BackgroundImageIsTiledOverThePaddingBox)
{
    ThtImageCache Cache;
    const QImage Picture(ImagePath("plain.gif"));
    ASSERT_FALSE(Picture.isNull());
    TScene S(Boxed({{BackgroundImage, QStringLiteral("url(") + ImagePath("plain.gif") + QStringLiteral(")")}}),
             20, 60);
    S.D.ImageCache = &Cache;
    S.Layout();
    ASSERT_NE(S.Block->BGImage, nullptr);
    S.Paint();
    EXPECT_NE(S.Block->TiledImage, nullptr);
    // The padding box starts at (7, 7); the tile repeats from there.
    const int W = Picture.width();
    EXPECT_EQ(At(S.Image, 52, 60), Picture.pixel((52 - 7) % W, (60 - 7) % Picture.height()) | 0xFF000000u);
    EXPECT_EQ(At(S.Image, 7, 7), Picture.pixel(0, 0) | 0xFF000000u);
    EXPECT_EQ(At(S.Image, 10, 15), kBlue);  // the content on top
    EXPECT_EQ(At(S.Image, 5, 15), kRed);    // and the border
    EXPECT_EQ(At(S.Image, 56, 15), kWhite);
    S.D.Clear();
}

TEST(BlockDraw, BackgroundImageThatFailsLeavesTheColour)
{
    ThtImageCache Cache;
    TScene S(Boxed({{BackgroundImage, QStringLiteral("url(") + ImagePath("no-such.gif") + QStringLiteral(")")}}));
    S.D.ImageCache = &Cache;
    S.Layout();
    S.Paint();
    EXPECT_EQ(S.Block->BGImage, nullptr);
    EXPECT_EQ(At(S.Image, 7, 7), kGreen);
    EXPECT_EQ(At(S.Image, 52, 22), kGreen);
    S.D.Clear();
}

// ---- printed pages ------------------------------------------------------------

struct TPrintCase
{
    TStyleValues Style;
    int32_t PageTop;        // first document row of the page
    bool FirstPageItem;
    int32_t PageBottomAfter;
    bool Painted;
    bool SkipAfter;
};

TEST(BlockDraw, PrintedPageBreakRules)
{
    // The block's border box starts at row 5 (margin 5) and is 20 high; the
    // page is 100 high and by default starts at row 0.
    const TPrintCase Cases[] = {
        // break before, not first on the page: the page ends at the top margin
        {Boxed({{PageBreakBefore, QStringLiteral("always")}}), -50, false, 5, false, true},
        // ... first on the page: painted
        {Boxed({{PageBreakBefore, QStringLiteral("always")}}), -50, true, 50, true, false},
        // ... the page starts at the block's top margin: painted
        {Boxed({{PageBreakBefore, QStringLiteral("always")}}), 5, false, 105, true, false},
        // avoid a break inside: a block crossing the page's end moves whole
        {Boxed({{PageBreakInside, QStringLiteral("avoid")}}), -90, false, 5, false, false},
        {Boxed({{PageBreakInside, QStringLiteral("avoid")}}), -50, false, 50, true, false},
        // break after: the page ends below the block
        {Boxed({{PageBreakAfter, QStringLiteral("always")}}), -50, false, 30, true, false},
        {Boxed(), -90, false, 10, true, false},
    };
    for (const TPrintCase& C : Cases) {
        TScene S(C.Style);
        S.Layout();
        S.D.Printing = true;
        S.D.PrintBackground = true;
        S.D.YOff = C.PageTop;
        S.D.PageBottom = C.PageTop + 100;
        S.D.FirstPageItem = C.FirstPageItem;
        S.D.SkipDraw = false;
        TIndentManager IMgr;
        IMgr.Init(0, 100);
        QPainter P(&S.Image);
        EXPECT_EQ(S.Block->Draw1(&P, QRect(0, 0, 100, 100), IMgr, 0, 0, 0), 30);
        P.end();
        SCOPED_TRACE(C.PageTop);
        EXPECT_EQ(S.D.PageBottom, C.PageBottomAfter);
        EXPECT_EQ(S.Content->PaintCount, C.Painted ? 1 : 0);
        EXPECT_EQ(S.D.SkipDraw, C.SkipAfter);
    }
}

TEST(BlockDraw, BlockAfterABreakIsSkippedOnce)
{
    TScene S(Boxed());
    S.Layout();
    S.D.SkipDraw = true;
    TIndentManager IMgr;
    IMgr.Init(0, 100);
    QPainter P(&S.Image);
    EXPECT_EQ(S.Block->Draw1(&P, QRect(0, 0, 100, 100), IMgr, 0, 0, 0), 30);
    EXPECT_FALSE(S.D.SkipDraw);
    EXPECT_EQ(S.Content->PaintCount, 0);
    S.Block->Draw1(&P, QRect(0, 0, 100, 100), IMgr, 0, 0, 0);
    EXPECT_EQ(S.Content->PaintCount, 1);
}

TEST(BlockDraw, PrintingWithoutBackgroundsKeepsContentAndBorder)
{
    TScene S(Boxed());
    S.Layout();
    S.D.Printing = true;
    S.D.PrintBackground = false;
    S.D.PageBottom = 100;
    S.D.FirstPageItem = true;
    TIndentManager IMgr;
    IMgr.Init(0, 100);
    QPainter P(&S.Image);
    S.Block->Draw1(&P, QRect(0, 0, 100, 100), IMgr, 0, 0, 0);
    P.end();
    EXPECT_EQ(At(S.Image, 5, 15), kRed);
    EXPECT_EQ(At(S.Image, 7, 15), kWhite);
    EXPECT_EQ(At(S.Image, 10, 15), kBlue);
}

// A table block as the flow holds it: the table is the only content.
class TTestTableBlock : public TBlock
{
public:
    TTestTableBlock(TCellBasic* aParent, const TProperties* aProp)
        : TBlock(aParent, nullptr, aProp, TBlockKind::bkTable)
    {
    }
};

struct TTablePrint
{
    ThtDocument D{nullptr, nullptr};
    std::unique_ptr<TProperties> Props = BlockStyle({});
    std::unique_ptr<TTestTableBlock> Block;
    THtmlTable* Table = nullptr;

    // The table block starts at document row 0 and is 60 high (margin-top 4);
    // the page is 90 high.
    TTablePrint(bool aHeadOrFoot)
    {
        Block = std::make_unique<TTestTableBlock>(&D, Props.get());
        auto T = std::make_unique<THtmlTable>(Block.get(), Block->MyCell.get(), nullptr, Props.get());
        Table = T.get();
        Block->MyCell->Add(std::move(T), 0);
        Table->HeadOrFoot = aHeadOrFoot;
        Block->YDraw = 0;
        Block->MarginTop() = 4;
        Block->SectionHeight = Block->DrawHeight = 60;
        D.Printing = true;
    }
    // Prints the page that begins at document row PageTop; true when the
    // block painted.
    bool Print(int32_t aPageTop)
    {
        D.YOff = aPageTop;
        D.PageBottom = aPageTop + 90;
        D.PageShortened = false;
        D.FirstPageItem = false;
        Block->MyRect = QRect();
        QImage Image(100, 90, QImage::Format_RGB32);
        QPainter P(&Image);
        TIndentManager IMgr;
        IMgr.Init(0, 100);
        EXPECT_EQ(Block->Draw1(&P, QRect(0, 0, 100, 90), IMgr, 0, 0, 0), Block->SectionHeight);
        return !Block->MyRect.isNull();
    }
};

TEST(BlockDraw, PrintedTableWithoutHeaderMovesFromTheLowerThirdOnly)
{
    TTablePrint T(false);
    EXPECT_FALSE(T.Print(-70));  // starts at page row 70 of 90 and does not fit
    EXPECT_EQ(T.D.PageBottom, 4);
    EXPECT_TRUE(T.Print(-50));   // starts in the upper two thirds: split
    EXPECT_EQ(T.D.PageBottom, 40);
    EXPECT_TRUE(T.Print(-70 + 60));  // fits: painted
    T.Block->SectionHeight = T.Block->DrawHeight = 200;  // taller than a page: split
    EXPECT_TRUE(T.Print(-70));
}

TEST(BlockDraw, PrintedTableWithHeaderNeedsHeaderFooterAndFirstRow)
{
    TTablePrint T(true);
    T.Table->HeaderHeight = 10;
    T.Table->FootHeight = 5;
    T.Table->HeaderRowCount = 1;
    T.Table->Rows.push_back(std::make_unique<TCellList>(nullptr, nullptr));
    T.Table->Rows.push_back(std::make_unique<TCellList>(nullptr, nullptr));
    T.Table->Rows[1]->RowHeight = 20;  // the first body row; 35 are needed
    EXPECT_FALSE(T.Print(-60));        // 30 rows left
    EXPECT_TRUE(T.D.PageShortened);
    EXPECT_EQ(T.D.PageBottom, T.Table->CellSpacingVert() / 2);
    EXPECT_TRUE(T.Print(-50));  // 40 rows left: enough
    EXPECT_FALSE(T.D.PageShortened);
    // While another table prints its header, or inside a table, no move.
    THtmlTable Other(T.Block.get(), T.Block->MyCell.get(), nullptr, T.Props.get());
    T.D.PrintingTable = &Other;
    EXPECT_TRUE(T.Print(-60));
    T.D.PrintingTable = T.Table;
    EXPECT_FALSE(T.Print(-60));
    T.D.PrintingTable = nullptr;
    T.D.TableNestLevel = 1;
    EXPECT_TRUE(T.Print(-60));
}

}  // namespace

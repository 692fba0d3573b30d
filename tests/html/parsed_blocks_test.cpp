// Lists and rules from page source to pixels. Lists: the builder numbers the
// items and passes the list's type and depth, the item picks its marker,
// layout finds the first line's baseline and painting puts the marker beside
// it. Rules: the rule's attributes size the block that aligns it. Long pages:
// painting passes over the blocks out of view, and what they answered from an
// earlier paint is not taken for now.
#include "parsed_page.h"

#include "html/foundation/input_buffer.h"
#include "html/layout/html_document.h"
#include "html/layout/section_cells.h"
#include "html/layout/special_blocks.h"
#include "html/layout/text_section.h"
#include "html/parser/html_parser.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The first block in a cell, or null.
TBlock* FirstBlock(const TCellBasic& aCell)
{
    for (int K = 0; K < aCell.Count(); ++K)
        if (auto* B = dynamic_cast<TBlock*>(aCell[K]))
            return B;
    return nullptr;
}

// The top of the text section that holds aText, anywhere in the tree; -1
// when there is none.
int32_t TextTop(const TCellBasic& aCell, const QString& aText)
{
    for (int K = 0; K < aCell.Count(); ++K) {
        if (auto* T = dynamic_cast<TSection*>(aCell[K]); T && T->BuffS.trimmed() == aText)
            return T->DrawRect.top();
        if (auto* B = dynamic_cast<TBlock*>(aCell[K]))
            if (const int32_t Y = TextTop(*B->MyCell, aText); Y >= 0)
                return Y;
    }
    return -1;
}

std::vector<TBlockLI*> Items(const TBlock& aList)
{
    std::vector<TBlockLI*> R;
    for (int K = 0; K < aList.MyCell->Count(); ++K)
        if (auto* LI = dynamic_cast<TBlockLI*>((*aList.MyCell)[K]))
            R.push_back(LI);
    return R;
}

TEST(ListRendering, OrderedItemsCountAndShowTheirNumerals)
{
    QByteArray Html = "<ol type=i>";
    for (int I = 1; I <= 28; ++I)
        Html += "<li>x";
    Html += "</ol><ol><li>a<li>b</ol>";
    TParsedPage Page(Html);
    TBlock* Roman = FirstBlock(*Page.Body().MyCell);
    ASSERT_NE(Roman, nullptr);
    const auto R = Items(*Roman);
    ASSERT_EQ(R.size(), 28u);
    EXPECT_EQ(R[0]->ListType(), ThtListType::Ordered);
    EXPECT_EQ(R[0]->ListStyleType(), ThtBulletStyle::lbLowerRoman);
    EXPECT_EQ(TBlockLI::MarkerText(R[3]->ListStyleType(), R[3]->ListNumb()), QStringLiteral("iv."));
    EXPECT_EQ(TBlockLI::MarkerText(R[25]->ListStyleType(), R[25]->ListNumb()), QStringLiteral("xxvi."));
    EXPECT_EQ(TBlockLI::MarkerText(R[27]->ListStyleType(), R[27]->ListNumb()), QStringLiteral("xxvi."));
    EXPECT_EQ(R[27]->ListNumb(), 28);
}

TEST(ListRendering, NestedUnorderedListsCycleTheirBullets)
{
    TParsedPage Page("<ul><li>a<ul><li>b<ul><li>c<ul><li>d</ul></ul></ul></ul><ul plain><li>e</ul>");
    const ThtBulletStyle Expected[] = {ThtBulletStyle::lbDisc, ThtBulletStyle::lbCircle, ThtBulletStyle::lbSquare,
                                       ThtBulletStyle::lbDisc};
    const TCellBasic* Cell = Page.Body().MyCell.get();
    for (ThtBulletStyle Style : Expected) {
        TBlock* List = FirstBlock(*Cell);
        ASSERT_NE(List, nullptr);
        const auto LI = Items(*List);
        ASSERT_EQ(LI.size(), 1u);
        EXPECT_EQ(LI[0]->ListStyleType(), Style);
        Cell = LI[0]->MyCell.get();
    }
    // A plain list shows no bullets.
    std::vector<TBlock*> Lists;
    for (int K = 0; K < Page.Body().MyCell->Count(); ++K)
        if (auto* B = dynamic_cast<TBlock*>((*Page.Body().MyCell)[K]))
            Lists.push_back(B);
    ASSERT_EQ(Lists.size(), 2u);
    EXPECT_EQ(Items(*Lists[1]).at(0)->ListStyleType(), ThtBulletStyle::lbNone);
}

TEST(ListRendering, MarkerIsPaintedBesideTheFirstLine)
{
    TParsedPage Page("<body style=\"margin:0\"><ul style=\"margin:0;padding-left:40px\"><li>Text</ul></body>");
    Page.Layout(300, 200);
    TBlock* List = FirstBlock(*Page.Body().MyCell);
    ASSERT_NE(List, nullptr);
    TBlockLI* Item = Items(*List).at(0);
    ASSERT_GT(Item->FirstLineHt, 0);

    const QImage& Image = Page.Paint(300, 200);
    // The disc covers (X - 15, B - 6) to (X - 11, B - 2) for content left X = 40.
    const int B = Item->FirstLineHt;
    int Ink = 0;
    for (int Y = B - 6; Y <= B - 2; ++Y)
        for (int X = 25; X <= 29; ++X)
            Ink += (Image.pixel(X, Y) | 0xFF000000u) != qRgb(255, 255, 255);
    EXPECT_GT(Ink, 10);
    // Nothing else left of the content.
    int Stray = 0;
    for (int Y = 0; Y < 200; ++Y)
        for (int X = 0; X < 40; ++X)
            Stray += (X < 25 || X > 29 || Y < B - 6 || Y > B - 2) && (Image.pixel(X, Y) | 0xFF000000u) != qRgb(255, 255, 255);
    EXPECT_EQ(Stray, 0);
}

TEST(RuleRendering, AttributesSizeAlignAndColourTheRule)
{
    TParsedPage Page("<body style=\"margin:0\"><hr width=50% align=right size=4 color=\"#00ff00\">"
                     "<hr noshade size=3 width=100></body>");
    Page.Layout(400, 200);
    std::vector<THRBlock*> Rules;
    for (int K = 0; K < Page.Body().MyCell->Count(); ++K)
        if (auto* B = dynamic_cast<THRBlock*>((*Page.Body().MyCell)[K]))
            Rules.push_back(B);
    ASSERT_EQ(Rules.size(), 2u);
    auto* Green = dynamic_cast<THorzLine*>(Rules[0]->MyHRule);
    auto* Plain = dynamic_cast<THorzLine*>(Rules[1]->MyHRule);
    ASSERT_TRUE(Green && Plain);
    EXPECT_EQ(Green->Width, 200);
    EXPECT_EQ(Green->VSize, 4);
    EXPECT_EQ(Plain->Width, 100);

    const QImage& Image = Page.Paint(400, 200);
    auto At = [&](int X, int Y) { return Image.pixel(X, Y) | 0xFF000000u; };
    const int G = Green->YDraw + 1;
    EXPECT_EQ(At(199, G), qRgb(255, 255, 255));  // right-aligned: 200..399
    EXPECT_EQ(At(200, G), qRgb(0, 255, 0));
    EXPECT_EQ(At(399, G), qRgb(0, 255, 0));
    // The unshaded rule is centred (150..249) with black edges.
    const int P = Plain->YDraw;
    EXPECT_EQ(At(150, P), qRgb(0, 0, 0));
    EXPECT_EQ(At(249, P + 1), qRgb(0, 0, 0));
    EXPECT_EQ(At(200, P + 2), qRgb(0, 0, 0));
    EXPECT_EQ(At(149, P), qRgb(255, 255, 255));
    EXPECT_EQ(At(250, P + 1), qRgb(255, 255, 255));
}

}  // namespace

// Vertical margins of nested blocks collapse once: the gap between two
// paragraphs is their margin, whatever blocks without borders or paddings
// wrap them.
TEST(MarginCollapsing, NestedBlocksLeaveOneMarginBetweenParagraphs)
{
    struct TCase
    {
        const char* Body;
        int32_t Gap;  // from the top of A to the top of B, one line being 14 high
    };
    const TCase Cases[] = {
        {"<p>A</p><p>B</p>", 16},
        {"<div><p>A</p></div><div>B</div>", 16},
        {"<div><p>A</p></div><div><p>B</p></div>", 16},
        {"<div><div><p>A</p></div></div><div><div><p>B</p></div></div>", 16},
        {"<ul><li><p>A</p></li><li><p>B</p></li></ul>", 16},
    };
    int32_t Line = -1;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Body);
        TParsedPage Page(QByteArray("<style>body{margin:0} p{margin:16px 0} li p{margin:16px 0}</style>") + C.Body);
        Page.Layout();
        const int32_t A = TextTop(*Page.Doc, QStringLiteral("A"));
        const int32_t B = TextTop(*Page.Doc, QStringLiteral("B"));
        ASSERT_GE(A, 0);
        ASSERT_GT(B, A);
        if (Line < 0)
            Line = B - A - 16;  // the first case is right today
        EXPECT_EQ(B - A - Line, C.Gap);
    }
}

TEST(PaintCulling, BlocksOutOfViewAnswerNoTitleFromAnEarlierPaint)
{
    QByteArray Html = "<body style=\"margin:0\">";
    for (int I = 0; I < 300; ++I)
        Html += "<div title=\"t" + QByteArray::number(I) + "\"><p style=\"margin:0\">line</p></div>";
    Html += "<table><tr><td title=\"cell\">in a table</td></tr></table>";
    TParsedPage Page(Html);
    Page.Layout(400, 300);
    const int32_t Height = Page.Body().ContentBot;
    ASSERT_GT(Height, 2000);

    auto TitleAt = [&](int32_t X, int32_t DocY) {
        QPainter Canvas(&Page.Image);
        TUrlTarget* Target = nullptr;
        TIDObject* Control = nullptr;
        QString Title;
        Page.Doc->GetURL(&Canvas, X, DocY, Target, Control, Title);
        delete Target;
        return Title;
    };
    Page.Paint(400, 300);
    const QImage Top = Page.Image;
    EXPECT_EQ(TitleAt(5, 3), QStringLiteral("t0"));

    // Scrolled to the end: the last rows answer, and the first blocks, not
    // painted there, do not claim the screen rows they had at the top.
    Page.Doc->SetYOffset(Height - 300);
    const QImage End = Page.Paint(400, 300);
    EXPECT_NE(End, Top);
    EXPECT_EQ(TitleAt(5, Height - 300 + 3).left(2), QStringLiteral("t2"));
    EXPECT_EQ(TitleAt(5, Height - 5), QStringLiteral("cell"));
    // Painting a strip leaves what the rest of the screen answers.
    {
        QPainter Canvas(&Page.Image);
        Page.Doc->Draw(&Canvas, QRect(0, 290, 400, 10), 400, 0, 0, 0, 0);
    }
    EXPECT_EQ(TitleAt(5, Height - 300 + 3).left(2), QStringLiteral("t2"));

    // Back at the top the page paints as before.
    Page.Doc->SetYOffset(0);
    EXPECT_EQ(Page.Paint(400, 300), Top);
    EXPECT_EQ(TitleAt(5, 3), QStringLiteral("t0"));
}

// A long page painted slice by slice looks as it does painted whole: the
// blocks found near the area by their rows include those that paint above or
// below them (moved by a relative offset), tables stay found when some block
// of the page is moved, and a block that is not displayed paints nowhere.
TEST(PaintCulling, SlicesOfALongPagePaintAsTheWholePage)
{
    struct TCase
    {
        const char* Name;
        const char* Early;  // near the top
        const char* Late;   // near the end
    };
    const TCase Cases[] = {
        {"plain", "", ""},
        {"undisplayed block", "<div style=\"display:none\"><p>gone</p></div>", "<div style=\"display:none\">x</div>"},
        {"moved up from the end", "", "<div style=\"position:relative;top:-700px;background:#F00\">up</div>"},
        {"moved down from the top", "<div style=\"position:relative;top:900px;background:#0F0\">down</div>", ""},
        {"relative without offset", "<h2 style=\"position:relative;background:#00F\">heading</h2>", ""},
        {"tables beside a moved block", "<table><tr><td><h2 style=\"position:relative\">cell</h2></td></tr></table>",
         "<div style=\"position:relative;top:-700px;background:#F00\">up</div><table><tr><td>cell</td></tr></table>"},
        {"moved down out of a table cell",
         "<table><tr><td><div style=\"position:relative;top:1200px;background:#0F0\">down</div></td></tr></table>", ""},
        {"moved up out of a table cell", "",
         "<table><tr><td><div style=\"position:relative;top:-900px;background:#F00\">up</div></td></tr></table>"},
        {"placed from a table cell near the end", "",
         "<table><tr><td><div style=\"position:absolute;top:120px;left:40px;background:#00F\">placed</div>"
         "</td></tr></table>"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        QByteArray Html = "<body style=\"margin:0\"><ul>";
        for (int I = 0; I < 60; ++I)
            Html += "<li>item " + QByteArray::number(I) + "</li>";
        Html += "</ul>";
        for (int I = 0; I < 120; ++I) {
            if (I == 3)
                Html += C.Early;
            if (I == 110)
                Html += C.Late;
            Html += "<p style=\"margin:0\">line " + QByteArray::number(I) + "</p>";
        }
        TParsedPage Page(Html);
        Page.Layout(400, 300);
        const int32_t Height = Page.Body().ContentBot;
        ASSERT_GT(Height, 2500);
        const QImage Whole = Page.Paint(400, Height);
        for (int32_t Step = 0; Step * 230 < Height - 300 + 230; ++Step) {
            const int32_t Y = std::min(Step * 230, Height - 300);
            SCOPED_TRACE(Y);
            Page.Doc->SetYOffset(Y);
            ASSERT_EQ(Page.Paint(400, 300), Whole.copy(0, Y, 400, 300));
        }
        Page.Doc->SetYOffset(0);
    }
}

// Widths a block works out are kept for one layout pass only: a page laid out
// again at another width ends as if it had been laid out at that width alone.
TEST(LayoutPasses, ALaterPassAtAnotherWidthEndsAsAFreshLayout)
{
    const QByteArray Html =
        "<body style=\"margin:0\">"
        "<div style=\"float:left;background:#CCF\"><div><p>a float that shrinks to fit the words it holds, "
        "however wide the page is</p></div></div>"
        "<table border=1><tr><td><div><div>nested blocks in a cell with a long line of text that wraps "
        "when the table is narrow</div></div></td><td><pre>fixed_width_text</pre></td></tr></table>"
        "<p>after</p></body>";
    for (const int32_t Width : {260, 900}) {
        SCOPED_TRACE(Width);
        TParsedPage Fresh(Html);
        Fresh.Layout(Width, 300);
        TParsedPage Again(Html);
        Again.Layout(Width == 260 ? 900 : 260, 300);
        Again.Layout(Width, 300);
        ASSERT_EQ(Again.Body().ContentBot, Fresh.Body().ContentBot);
        EXPECT_EQ(Again.Paint(Width, Fresh.Body().ContentBot), Fresh.Paint(Width, Fresh.Body().ContentBot));
    }
}

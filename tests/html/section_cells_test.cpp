// Section lists: keeping or dropping text sections, default margins at the
// ends of a flow, the layout passes with floats and positioned blocks, and
// the list-wide searches and hit tests.
#include "html/foundation/link_targets.h"
#include "html/layout/block_box.h"
#include "html/layout/html_document.h"
#include "html/layout/section_cells.h"
#include "html/layout/text_section.h"
#include "html/style/html_fonts.h"
#include "layout_test_sections.h"
#include "platform/vesk_error.h"

#include "fixed_text_metrics.h"

#include <gtest/gtest.h>

namespace {

// Builds section lists by hand, runs them through adding, layout, drawing, searching and hit
// testing, and compares the outcome with fixed numbers. The fixture keeps one document, and its
// helpers hand each new section over to a cell while returning a bare pointer for later checks.
// Tests that look at positions run the layout first, because that pass assigns drawing rows and
// cursor starts. Some cells stand alone with no document, while others hang under the document or
// a block whose settings they read.
std::unique_ptr<TProperties> Style(std::initializer_list<std::pair<ThtPropIndices, QVariant>> Values)
{
    auto P = std::make_unique<TProperties>();
    for (const auto& [I, V] : Values)
        P->Props[I] = V;
    return P;
}

struct DocFixture : ::testing::Test
{
    ThtDocument D{nullptr, nullptr};

    TSection* AddText(TCellBasic& Cell, const QString& Text, ThtWhiteSpaceStyle WS = ThtWhiteSpaceStyle::wsNormal,
                      const TProperties* P = nullptr)
    {
        // The text goes in before Add, because Add judges what the section has collected. White
        // space alone may be dropped, and then the returned pointer is null.
        auto S = MakeNode<TSection>(&Cell, nullptr, P, WS);
        S->AddText(Text, 0);
        return Cell.Add(std::move(S), 0);
    }
    TBlock* AddBlock(TCellBasic& Cell, bool TopAuto, bool BottomAuto, const TProperties* P = nullptr)
    {
        auto B = MakeNode<TBlock>(&Cell, nullptr, P);
        B->TopAuto = TopAuto;
        B->BottomAuto = BottomAuto;
        // Both margins start at 14, so a test can tell a removed margin (0) from an untouched one
        // (14), whatever the two auto flags say.
        B->MarginTop() = B->MarginBottom() = 14;
        // The pointer is taken before the move. Afterwards the cell owns the block, and B is
        // empty.
        TBlock* Raw = B.get();
        Cell.Add(std::move(B), 0);
        return Raw;
    }
    TTestBox* AddBox(TCellBasic& Cell, int32_t Height, const QString& Text = QString())
    {
        auto* B = new TTestBox(&Cell, Height, Text);
        Cell.Add(std::unique_ptr<TSectionBase>(B), 0);
        return B;
    }
};

TEST_F(DocFixture, WhiteSpaceOnlyTextIsDroppedUnlessPreAnchorOrClear)
{
    struct Case
    {
        const char* Text;
        ThtWhiteSpaceStyle WS;
        bool Anchor;
        const char* Clear;
        bool Kept;
    } Cases[] = {
        {"  \n\t ", ThtWhiteSpaceStyle::wsNormal, false, nullptr, false},
        {"  \n\t ", ThtWhiteSpaceStyle::wsNoWrap, false, nullptr, false},
        {"  ", ThtWhiteSpaceStyle::wsPre, false, nullptr, true},
        {"  ", ThtWhiteSpaceStyle::wsPreLine, false, nullptr, true},
        {" ", ThtWhiteSpaceStyle::wsNormal, true, nullptr, true},
        {"", ThtWhiteSpaceStyle::wsNormal, false, "both", true},
        {" x ", ThtWhiteSpaceStyle::wsNormal, false, nullptr, true},
    };
    for (const Case& C : Cases) {
        TBlockCell Cell(nullptr);
        // Only the row with a clear value gets a style; the other rows also cover a null style.
        auto P = C.Clear ? Style({{Clear, C.Clear}}) : nullptr;
        auto S = MakeNode<TSection>(&Cell, nullptr, P.get(), C.WS);
        S->AddText(QString::fromLatin1(C.Text), 10);
        // AddText with an empty string collects nothing, and such a section would be appended
        // unchanged whatever its style. The extra XP entry makes it count as collected, so that
        // the clear value alone decides whether it stays.
        if (!*C.Text)
            S->XP.push_back(0);  // collected, but nothing visible
        S->AnchorName = C.Anchor;
        EXPECT_EQ(Cell.Add(std::move(S), 0) != nullptr, C.Kept) << C.Text;
        EXPECT_EQ(Cell.Count(), C.Kept ? 1 : 0) << C.Text;
    }
    // Through the general entry the same decision is made.
    TBlockCell Cell(nullptr);
    auto S = MakeNode<TSection>(&Cell, nullptr, nullptr);
    S->AddText(QStringLiteral("   "), 0);
    // Releasing into a base-class pointer picks the general Add overload instead of the one for
    // text sections.
    Cell.Add(std::unique_ptr<TSectionBase>(S.release()), 0);
    // A null pointer is accepted and adds no entry, so the count below stays 0.
    Cell.Add(std::unique_ptr<TSectionBase>(), 0);
    EXPECT_EQ(Cell.Count(), 0);
    // A section that collected nothing is appended unchanged.
    Cell.Add(std::unique_ptr<TSectionBase>(MakeNode<TSection>(&Cell, nullptr, nullptr).release()), 0);
    EXPECT_EQ(Cell.Count(), 1);
}

TEST_F(DocFixture, DroppedTextSectionGivesUpItsId)
{
    auto P = Style({});
    P->PropID = QStringLiteral("gone");
    auto S = MakeNode<TSection>(&D, nullptr, P.get());
    S->AddText(QStringLiteral(" "), 0);
    // Construction alone registers the id, before the section is in any list. Dropping the section
    // must therefore take the entry out again, or the list would keep a name for a destroyed
    // object.
    ASSERT_EQ(D.IDNameList()->Count(), 1);
    EXPECT_EQ(D.Add(std::move(S), 0), nullptr);
    EXPECT_EQ(D.IDNameList()->Count(), 0);
}

TEST_F(DocFixture, DefaultMarginsAtTheEndsOfAFlowAreRemoved)
{
    {
        TBlockCell Cell(nullptr);
        // Preformatted blanks are kept as sections, yet they do not count as content at the ends
        // of the flow. First still loses its top margin and Last its bottom margin, although blank
        // text stands before and after them.
        AddText(Cell, QStringLiteral("  "), ThtWhiteSpaceStyle::wsPre);
        TBlock* First = AddBlock(Cell, true, true);
        AddText(Cell, QStringLiteral("text"));
        TBlock* Last = AddBlock(Cell, true, true);
        AddText(Cell, QStringLiteral("   "), ThtWhiteSpaceStyle::wsPre);
        EXPECT_TRUE(Cell.CheckLastBottomMargin());
        EXPECT_EQ(First->MarginTop(), 0);
        // The inner margins stay at 14, since real text lies between the two blocks.
        EXPECT_EQ(First->MarginBottom(), 14);
        EXPECT_EQ(Last->MarginTop(), 14);
        EXPECT_EQ(Last->MarginBottom(), 0);
    }
    {
        // The last section is text: no bottom margin changes.
        TBlockCell Cell(nullptr);
        TBlock* B = AddBlock(Cell, false, true);
        AddText(Cell, QStringLiteral("tail"));
        EXPECT_FALSE(Cell.CheckLastBottomMargin());
        EXPECT_EQ(B->MarginBottom(), 14);
    }
    {
        // An absolutely positioned block is skipped; a block without default
        // spacing keeps its margin and answers False.
        TBlockCell Cell(nullptr);
        TBlock* B = AddBlock(Cell, false, false);
        auto AbsP = Style({{Position, "absolute"}});
        // Both auto flags are set here, so only the absolute position keeps this block's margins
        // at 14. The search moves on to the block before it, whose BottomAuto is false, and stops
        // there.
        TBlock* Abs = AddBlock(Cell, true, true, AbsP.get());
        EXPECT_FALSE(Cell.CheckLastBottomMargin());
        EXPECT_EQ(B->MarginBottom(), 14);
        EXPECT_EQ(Abs->MarginBottom(), 14);
        EXPECT_EQ(Abs->MarginTop(), 14);
    }
    {
        TBlockCell Empty(nullptr);
        EXPECT_FALSE(Empty.CheckLastBottomMargin());
    }
}

class TTestListItem : public TBlock
{
public:
    using TBlock::TBlock;
    // Makes an ordinary block answer as a list item, without the marker handling of the real
    // class.
    bool IsListItem() const override { return true; }
};

TEST_F(DocFixture, LastListItemPassesTheQuestionToItsContent)
{
    TBlockCell Cell(nullptr);
    auto Item = MakeNode<TTestListItem>(&Cell, nullptr, nullptr);
    Item->BottomAuto = true;
    Item->MarginBottom() = 14;
    // The paragraph sits in the item's own cell. The item has a default bottom margin as well, but
    // the question passes down, so the paragraph's 14 becomes 0 and the item's 14 stays.
    TBlock* Para = AddBlock(*Item->MyCell, false, true);
    TTestListItem* Raw = Item.get();
    Cell.Add(std::move(Item), 0);
    EXPECT_TRUE(Cell.CheckLastBottomMargin());
    EXPECT_EQ(Para->MarginBottom(), 0);
    EXPECT_EQ(Raw->MarginBottom(), 14);
}

TEST_F(DocFixture, FlowLayoutStacksSectionsAndCountsCursors)
{
    TTestBox* A = AddBox(D, 20, QStringLiteral("abc"));
    TTestBox* B = AddBox(D, 30, QStringLiteral("de"));
    B->Width = 120;
    // SW is purely a result, so its -1 must be overwritten. Curs goes in and out: it enters as the
    // first free cursor position and leaves behind the last section.
    int32_t SW = -1, Curs = 10;
    // The result is a height, not a bottom row: 20 + 30 = 50, although the flow starts at row 5. B
    // begins at 5 + 20 = 25. The cursors run 10, then 10 + 3 = 13, then 13 + 2 = 15, which gives
    // the list a length of 5.
    EXPECT_EQ(D.DoLogic(nullptr, 5, 400, 0, 0, SW, Curs), 50);
    EXPECT_EQ(A->YDraw, 5);
    EXPECT_EQ(B->YDraw, 25);
    EXPECT_EQ(A->StartCurs, 10);
    EXPECT_EQ(B->StartCurs, 13);
    EXPECT_EQ(Curs, 15);
    EXPECT_EQ(D.StartCurs, 10);
    EXPECT_EQ(D.Len, 5);
    // The widest section decides, here B with its 120.
    EXPECT_EQ(SW, 120);

    int32_t Min = -1, Max = -1;
    D.MinMaxWidth(nullptr, Min, Max, 400, 0);
    EXPECT_EQ(Min, 6);
    EXPECT_EQ(Max, 30);
}

TEST_F(DocFixture, FloatsBelowTheLastSectionMakeTheCellTaller)
{
    // This cell type has an indent manager from the start, whereas a block's content cell must be
    // given one before layout.
    TCell Cell(nullptr);
    Cell.Add(std::make_unique<TTestFloat>(&Cell, 300), 0);
    AddBox(Cell, 40, QStringLiteral("x"));
    int32_t SW = 0, Curs = 0;
    // The flow alone ends at row 40, but the float is 300 tall, so the cell grows to hold it.
    EXPECT_EQ(Cell.DoLogic(nullptr, 0, 500, 0, 0, SW, Curs), 300);
    // From a lower Y only what reaches below it counts.
    EXPECT_EQ(Cell.DoLogic(nullptr, 100, 500, 0, 0, SW, Curs), 300);
    // The cell's own edges are gone after the pass.
    EXPECT_EQ(Cell.IMgr->CurrentID, nullptr);
}

TEST_F(DocFixture, EmptyListsLayOutAndPaintToNothing)
{
    TCell Cell(nullptr);
    int32_t SW = 5, Curs = 3;
    EXPECT_EQ(Cell.DoLogic(nullptr, 10, 500, 0, 0, SW, Curs), 0);
    EXPECT_EQ(SW, 0);
    // The starting Y of 77 comes back unchanged, because an empty list adds no height. The null
    // canvas is never needed.
    EXPECT_EQ(Cell.Draw(nullptr, QRect(0, 0, 100, 100), 100, 0, 77, 0, 0), 77);
    int32_t Min = 1, Max = 1;
    Cell.MinMaxWidth(nullptr, Min, Max, 100, 100);
    EXPECT_EQ(Min, 0);
    EXPECT_EQ(Max, 0);

    TBlockCell Content(nullptr);
    TIndentManager IMgr;
    Content.IMgr = &IMgr;
    EXPECT_EQ(Content.LayoutContent(nullptr, 0, 10, 0, 0, 500, 0, 0, SW, Curs), 0);
    // Without sections the top keeps a very large value that any ordinary section row would
    // undercut, while both bottoms stay 0.
    EXPECT_EQ(Content.tcDrawTop, 990000);
    EXPECT_EQ(Content.tcDrawBot, 0);
    EXPECT_EQ(Content.tcContentBot, 0);
}

TEST_F(DocFixture, BlockContentWithoutIndentManagerIsAnError)
{
    TBlockCell Content(nullptr);
    AddBox(Content, 10);
    int32_t SW = 0, Curs = 0;
    // IMgr was never assigned. Both layout entries must refuse with an exception instead of
    // working without the edges.
    EXPECT_THROW(Content.LayoutContent(nullptr, 0, 0, 0, 0, 100, 0, 0, SW, Curs), EVeskError);
    EXPECT_THROW(Content.DoLogic(nullptr, 0, 100, 0, 0, SW, Curs), EVeskError);
}

// A positioned block of fixed height for the block-content pass.
class TSizedBlock : public TBlock
{
public:
    TSizedBlock(TCellBasic* Parent, const TProperties* P, int32_t AHeight) : TBlock(Parent, nullptr, P), H(AHeight) {}
    int32_t DrawLogic1(QPainter*, int32_t, int32_t Y, int32_t, int32_t, int32_t, int32_t, int32_t, TIndentManager&,
                       int32_t& MaxWidth, int32_t&) override
    {
        YDraw = DrawTop = ContentTop = Y;
        ContentBot = DrawBot = Y + H;
        // The width is a fixed 900, more than the room offered in the test below, so it shows up
        // clearly in the reported scroll width.
        MaxWidth = 900;
        // The painted extent above is recorded in either case, but a block outside the flow
        // returns height 0 and so pushes nothing down.
        return IsInFlow() ? H : 0;
    }
    int32_t H;
};

TEST_F(DocFixture, BlockContentExtentLeavesAbsoluteBlocksOutOfTheFlowBottom)
{
    // The fixed character widths apply while this object lives, so it has to stand before the
    // layout calls.
    TFixedTextMetricsScope Metrics;
    auto Owner = MakeNode<TBlock>(&D, nullptr, nullptr);
    TBlockCell& Content = *Owner->MyCell;
    TIndentManager IMgr;
    IMgr.Init(0, 500);
    Content.IMgr = &IMgr;
    auto AbsP = Style({{Position, "absolute"}});
    Content.Add(std::make_unique<TSizedBlock>(&Content, AbsP.get(), 500), 0);
    TSection* Text = nullptr;
    {
        auto S = MakeNode<TSection>(&Content, nullptr, nullptr);
        S->AddText(QStringLiteral("words"), 0);
        Text = Content.Add(std::move(S), 0);
    }
    ASSERT_NE(Text, nullptr);
    AddBox(Content, 20, QStringLiteral("ab"));
    int32_t SW = 0, Curs = 0;
    // The absolute block returns 0, so its 500 rows are missing from the flow height of 20, and
    // the content bottom is 10 + 20 = 30. The drawn bottom does follow it: 10 + 500 = 510.
    EXPECT_EQ(Content.LayoutContent(nullptr, 0, 10, 0, 0, 300, 0, 0, SW, Curs), 20);
    EXPECT_EQ(Content.CellHeight, 20);
    EXPECT_EQ(Content.tcContentBot, 30);
    EXPECT_EQ(Content.tcDrawBot, 510);
    EXPECT_EQ(Content.tcDrawTop, 10);
    EXPECT_EQ(Content.TextWidth, 50);  // "words", five characters of 10 pixels
    EXPECT_EQ(SW, 900);
    // A block that hides its overflow reports just its width.
    Owner->HideOverflow = true;
    Content.LayoutContent(nullptr, 0, 10, 0, 0, 300, 0, 0, SW, Curs);
    EXPECT_EQ(SW, 300);
}

TEST_F(DocFixture, SearchesAskTheSectionsInOrder)
{
    AddBox(D, 10, QStringLiteral("hello"));
    AddBox(D, 10, QStringLiteral("world hello"));
    int32_t SW = 0, Curs = 0;
    // Searches work with document-wide cursor positions, which this pass assigns: "hello" takes 0
    // to 4 and "world hello" 5 to 15.
    D.DoLogic(nullptr, 0, 400, 0, 0, SW, Curs);
    EXPECT_EQ(D.FindString(0, QStringLiteral("hello"), true), 0);
    // Starting at 1 misses the first match at 0. The next one lies six characters into the second
    // section, 5 + 6 = 11.
    EXPECT_EQ(D.FindString(1, QStringLiteral("hello"), true), 11);
    EXPECT_EQ(D.FindString(0, QStringLiteral("HELLO"), true), -1);
    EXPECT_EQ(D.FindString(0, QStringLiteral("WORLD"), false), 5);
    char16_t Ch = 0;
    TSectionBase* Obj = nullptr;
    EXPECT_TRUE(D.GetChAtPos(5, Ch, Obj));
    EXPECT_EQ(Ch, u'w');
    EXPECT_EQ(Obj, D[1]);
    EXPECT_FALSE(D.GetChAtPos(16, Ch, Obj));  // at StartCurs + Len the sections are still asked
    EXPECT_FALSE(D.GetChAtPos(17, Ch, Obj));
    EXPECT_EQ(D.FindDocPos(107, false), 7);
    EXPECT_EQ(D.FindDocPos(107, true), 7);
}

TEST_F(DocFixture, TableCellAnswersWithItsOwnTitleAndLink)
{
    D.YOff = 100;
    auto Owner = MakeNode<TBlock>(&D, nullptr, nullptr);
    TCellObjCell Cell(Owner.get());
    // A QRect made from two points includes the second one, so column 49 and row 29 are still
    // inside while 50 and 30 are outside.
    Cell.MyRect = QRect(QPoint(10, 10), QPoint(49, 29));  // 10..50 x 10..30
    Cell.MyRectAt = {100, D.CycleNumber};                 // painted at this scroll offset for the current layout
    Cell.Title = QStringLiteral("cell title");
    Cell.Url = QStringLiteral("page.htm");
    Cell.Target = QStringLiteral("_blank");
    // The point is in document coordinates, the rectangle on the screen.
    struct Case
    {
        int32_t X, Y;
        ThtguResultType Expected;
    } Cases[] = {{10, 110, guUrl | guTitle}, {49, 129, guUrl | guTitle}, {50, 120, 0}, {20, 130, 0}, {20, 20, 0}};
    // The scroll offset of 100 is taken off Y first: 129 becomes screen row 29, a hit, and 130
    // becomes row 30, a miss. A point at Y 20 ends up above the screen.
    for (const Case& C : Cases) {
        TUrlTarget* U = nullptr;
        TIDObject* FC = nullptr;
        // The old text shows that a miss clears the title instead of leaving it alone.
        QString Title = QStringLiteral("old");
        const ThtguResultType R = Cell.GetURL(nullptr, C.X, C.Y, U, FC, Title);
        // On a hit the caller receives a new target object and must free it, so it is wrapped at
        // once, before any check.
        std::unique_ptr<TUrlTarget> Owned(U);
        EXPECT_EQ(R, C.Expected) << C.X << "," << C.Y;
        if (R & guUrl) {
            EXPECT_EQ(Owned->URL, QStringLiteral("page.htm"));
            EXPECT_EQ(Owned->Target, QStringLiteral("_blank"));
            EXPECT_EQ(Title, QStringLiteral("cell title"));
        } else {
            EXPECT_EQ(Owned, nullptr);
            EXPECT_TRUE(Title.isEmpty());
        }
    }
    // Title, URL and target are not copied: a copy is never hit-tested.
    TCellObjCell Copy(Owner.get(), Cell);
    EXPECT_EQ(Copy.MyRect, Cell.MyRect);
    EXPECT_TRUE(Copy.Url.isEmpty());
}

}  // namespace

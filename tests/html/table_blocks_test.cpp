// Table blocks: default borders from the table attributes, the width the
// table asks for, its position beside floats and in its container, and the
// wrapper that joins a table with its caption.
#include "html/layout/table_blocks.h"
#include "html/layout/text_section.h"
#include "html/style/style_margins.h"
#include "table_test_support.h"

namespace {

using TStyleValues = std::initializer_list<std::pair<ThtPropIndices, QVariant>>;

// The values stand in for CSS declarations on a table element. An index listed twice would keep
// its last value, since each pair is assigned in turn.
std::unique_ptr<TProperties> Style(TStyleValues Values)
{
    auto P = std::make_unique<TProperties>();
    P->PropSym = TElemSymb::TableSy;
    for (const auto& [I, V] : Values)
        P->Props[I] = V;
    return P;
}

// TB follows the table block made last. It does not own the block, which belongs to the document
// or to the parent cell it was added to.
struct TableBlocks : TableFixture
{
    TTableBlock* TB = nullptr;

    // Besides making the block, this points the fixture's T and Block at it, so the rows and cells
    // added next go into this table. A test that makes a second table must set both back before it
    // works on the first one again.
    TTableBlock& MakeBlock(std::initializer_list<TAttrSpec> Specs, TStyleValues Values = {},
                           TCellBasic* Parent = nullptr)
    {
        auto A = MakeAttrs(Specs);
        auto P = Style(Values);
        // The attributes and properties die when this function returns, while the tests go on
        // using the block.
        auto B = MakeNode<TTableBlock>(Parent ? Parent : &D, A.get(), P.get());
        TB = B.get();
        T = TB->Table;
        // The pointers are taken before the move below empties B. The block itself stays where it
        // is, so the returned reference remains good.
        Block = TB;
        (Parent ? Parent : &D)->Add(std::move(B), 0);
        return *TB;
    }
    // One row of cells with the given texts (each 2 .. 10 pixels a character).
    void Fill(std::initializer_list<const char*> Texts)
    {
        TCellList& R = AddRow();
        for (const char* S : Texts)
            AddCell(R, QString::fromLatin1(S), 10);
    }
};

// Each case makes a fresh block in the same document. A side that the frame attribute leaves out
// must lose both its style and its width.
TEST_F(TableBlocks, BorderAttributeGivesDefaultBordersAndFrameChoosesTheSides)
{
    const auto Outset = int32_t(ThtBorderStyle::bssOutset);
    const auto Solid = int32_t(ThtBorderStyle::bssSolid);
    const auto None = int32_t(ThtBorderStyle::bssNone);
    struct Case
    {
        const char* Frame;  // null: no frame attribute
        int32_t Style[4];   // left, top, right, bottom
        int32_t Width[4];
    } Cases[] = {
        {nullptr, {Outset, Outset, Outset, Outset}, {2, 2, 2, 2}},
        {"hsides", {None, Solid, None, Solid}, {0, 2, 0, 2}},
        {"lhs", {Solid, None, None, None}, {2, 0, 0, 0}},
    };
    for (const Case& C : Cases) {
        TTableBlock& B = C.Frame ? MakeBlock({{TAttrSymb::BorderSy, 2, "2"}, {TAttrSymb::FrameAttrSy, 0, C.Frame}})
                                 : MakeBlock({{TAttrSymb::BorderSy, 2, "2"}});
        const ThtMarginIndices Styles[] = {BorderLeftStyle, BorderTopStyle, BorderRightStyle, BorderBottomStyle};
        const ThtMarginIndices Widths[] = {BorderLeftWidth, BorderTopWidth, BorderRightWidth, BorderBottomWidth};
        for (int I = 0; I < 4; ++I) {
            EXPECT_EQ(B.Marg(Styles[I]), C.Style[I]) << (C.Frame ? C.Frame : "border") << " side " << I;
            EXPECT_EQ(B.Marg(Widths[I]), C.Width[I]) << (C.Frame ? C.Frame : "border") << " side " << I;
        }
        // The colour is expected even for "lhs", where the top side has no style and no width.
        EXPECT_EQ(B.Marg(BorderTopColor), ThtColor(0xFF00000Fu));  // the table's default border colour
        // The default width stays 2 whatever the frame says, even for "lhs", where three of the
        // four sides are 0 wide.
        EXPECT_EQ(B.GetDefaultBorderWidth(), 2);
    }
    // CSS wins over the defaults.
    TTableBlock& Css = MakeBlock({{TAttrSymb::BorderSy, 2, "2"}}, {{BorderLeftStyle, QStringLiteral("dotted")}});
    EXPECT_EQ(Css.Marg(BorderLeftStyle), int32_t(ThtBorderStyle::bssDotted));
}

TEST_F(TableBlocks, WidthAttributeAsksForItsShareOfTheContainer)
{
    TTableBlock& Half = MakeBlock({{TAttrSymb::WidthSy, 50, "50%"}, {TAttrSymb::CellSpacingSy, 0, "0"}});
    Fill({"a"});
    EXPECT_TRUE(Half.AsPercent);
    // A percentage is kept in tenths, so 50% is 500, and a container of 600 gives 600 * 500 / 1000
    // = 300.
    EXPECT_EQ(Half.WidthAttr, 500);
    EXPECT_EQ(Half.FindWidth(nullptr, 600, 0, 0), 300);
    // FindWidth also hands the resolved pixels to the inner table, so this has to be read after
    // the call above.
    EXPECT_EQ(Half.Table->tblWidthAttr, 300);

    TTableBlock& TooMuch = MakeBlock({{TAttrSymb::WidthSy, 150, "150%"}});
    EXPECT_TRUE(TooMuch.AsPercent);
    // A share above 100% is not cut down to 1000 but dropped to 0, although the value still counts
    // as a percentage.
    EXPECT_EQ(TooMuch.WidthAttr, 0);
}

TEST_F(TableBlocks, CssWidthIsTheBorderBoxOfTheTable)
{
    // The border styles matter here: in CSS a border without a style has no width, whatever width
    // is declared.
    TTableBlock& B = MakeBlock({}, {{piWidth, QStringLiteral("400px")},
                                    {PaddingLeft, QStringLiteral("5px")},
                                    {PaddingRight, QStringLiteral("5px")},
                                    {BorderLeftWidth, QStringLiteral("2px")},
                                    {BorderRightWidth, QStringLiteral("2px")},
                                    {BorderLeftStyle, QStringLiteral("solid")},
                                    {BorderRightStyle, QStringLiteral("solid")}});
    EXPECT_EQ(B.WidthAttr, 400);
    EXPECT_FALSE(B.AsPercent);
    // The content width is what padding and borders leave: 400 - 2 * 5 - 2 * 2 = 386. WidthAttr
    // above keeps the full 400.
    EXPECT_EQ(MarginAt(B.MargArrayO, piWidth).toInt(), 386);
}

TEST_F(TableBlocks, NarrowTableIsCentredOrFloatsByItsAlignment)
{
    TTableBlock& Centred = MakeBlock({{TAttrSymb::AlignSy, 0, "center"}, {TAttrSymb::CellSpacingSy, 0, "0"},
                                      {TAttrSymb::CellPaddingSy, 0, "0"}});
    Fill({"abcd"});  // 40 pixels at most
    EXPECT_EQ(Centred.FindWidth(nullptr, 101, 0, 0), 40);
    // The free room is 101 - 40 = 61 pixels. Half of it rounded down, 30, goes to the left and the
    // remaining 31 to the right.
    EXPECT_EQ(Centred.Marg(MarginLeft), 30);
    EXPECT_EQ(Centred.Marg(MarginRight), 31);  // the odd pixel on the right

    TTableBlock& Left = MakeBlock({{TAttrSymb::AlignSy, 0, "left"}});
    // No width has been worked out for this block, so its floating state and ZIndex must already
    // be there once it is made.
    EXPECT_EQ(Left.Floating(), ThtAlignmentStyle::aLeft);
    EXPECT_TRUE(Left.Table->Float);
    EXPECT_EQ(Left.ZIndex, 1);
}

TEST_F(TableBlocks, TableStandsBesideALeftFloat)
{
    TTableBlock& B = MakeBlock({{TAttrSymb::CellSpacingSy, 0, "0"}, {TAttrSymb::CellPaddingSy, 0, "0"}});
    Fill({"abcd", "ef"});
    TIndentManager IMgr;
    IMgr.Init(0, 500);
    // The float takes the first 150 pixels, which leaves 350. The table needs at most 40 + 20 =
    // 60, so it fits beside the float and need not move below it.
    IMgr.AddLeft(0, 100, 150);
    int32_t MaxWidth = 0, Curs = 0;
    const int32_t H = B.DrawLogic1(nullptr, 0, 0, 0, 0, 500, 0, 0, IMgr, MaxWidth, Curs);
    EXPECT_EQ(B.TableIndent, 150);
    // The height is that of the table's single row, not of the taller float beside it.
    EXPECT_EQ(H, 10);
    EXPECT_EQ(B.Table->TableWidth, 60);
    // The length counts characters over all cells: 4 + 2.
    EXPECT_EQ(B.Table->Len, 6);
}

TEST_F(TableBlocks, TableSqueezedByItsContainerSharesTheRoomItHas)
{
    TTableBlock& B = MakeBlock({{TAttrSymb::CellSpacingSy, 0, "0"}, {TAttrSymb::CellPaddingSy, 0, "0"}});
    Fill({"abcd", "ef"});  // 12 .. 60
    TIndentManager IMgr;
    IMgr.Init(0, 50);
    int32_t MaxWidth = 0, Curs = 0;
    B.DrawLogic1(nullptr, 0, 0, 0, 0, 50, 0, 0, IMgr, MaxWidth, Curs);
    EXPECT_EQ(B.ContentWidth, 50);
    EXPECT_EQ(B.Table->TableWidth, 50);
    // The minima are 8 and 4, the maxima 40 and 20, so the ranges are 32 and 16. The room left is
    // 50 - 12 = 38, whose shares are 25.33 and 12.67. As whole pixels they must still add up to
    // 38, so that the columns fill exactly 50.
    EXPECT_EQ(B.Table->Widths, std::vector<int32_t>({8 + 25, 4 + 13}));  // the room beyond the minima by ranges
}

TEST_F(TableBlocks, WideCaptionWidensTheWrapperAndTheTableIsCentredInIt)
{
    MakeBlock({{TAttrSymb::CellSpacingSy, 0, "0"}, {TAttrSymb::CellPaddingSy, 0, "0"}});
    Fill({"ab"});  // 20 pixels at most
    TTableBlock* Table = TB;
    // Only plain pointers join the three here: the table stays in the document and the caption is
    // held by this test. Neither is added to the wrapper's cell.
    auto W = MakeNode<TTableAndCaptionBlock>(&D, nullptr, nullptr, Table);
    auto Caption = MakeNode<TBlock>(W->MyCell.get(), nullptr, nullptr);
    Caption->MyCell->Add(std::unique_ptr<TSectionBase>(new TTestBox(Caption->MyCell.get(), 10,
                                                                    QString(50, u'c'))), 0);
    W->SetCaptionBlock(Caption.get());
    EXPECT_TRUE(Table->HasCaption);

    // Fifty characters of at least 2 pixels make 100, more than the table's 20.
    EXPECT_EQ(W->FindWidth(nullptr, 600, 0, 0), 100);  // the caption's minimum
    int32_t Min = 0, Max = 0;
    W->MinMaxWidth(nullptr, Min, Max, 600, 0);
    EXPECT_EQ(Min, 100);
    // The caption could spread to 500 pixels, but the maximum stays at 100: only its minimum
    // widens the wrapper.
    EXPECT_EQ(Max, 100);
    EXPECT_EQ(Table->FindWidth(nullptr, 100, 0, 0), 20);
    // The table has no align attribute of its own, yet the spare 100 - 20 = 80 pixels are split
    // evenly around it.
    EXPECT_EQ(Table->Marg(MarginLeft), 40);
    EXPECT_EQ(Table->Marg(MarginRight), 40);
}

TEST_F(TableBlocks, InnerTableIsPositionedWhenTheOuterTablePlacesItsRows)
{
    THtmlTable& Outer = MakeTable();
    // MakeBlock below redirects T and Block to the inner table, so the outer block is remembered
    // here.
    TBlock* OuterBlock = Block;
    AddCell(AddRow(), "top", 25);
    TCellObj* Holder = AddCell(AddRow(), "", 0);
    TTableBlock& Inner = MakeBlock({{TAttrSymb::CellSpacingSy, 0, "0"}, {TAttrSymb::CellPaddingSy, 0, "0"}}, {},
                                   Holder->Cell());
    // This row goes into the inner table, which T points at by now.
    TCellObj* InnerCell = AddCell(AddRow(), "abc", 15);
    // Layout has to start from the outer table, which then lays out the inner one through its
    // cell.
    T = &Outer;
    Block = OuterBlock;

    // The first row is 25 high and the inner table 15.
    EXPECT_EQ(Layout(500), 40);
    EXPECT_EQ(Outer.Widths, std::vector<int32_t>({30}));  // as wide as the inner table
    EXPECT_EQ(Inner.Table->ContentTop, 25);
    EXPECT_EQ(BoxOf(InnerCell)->YDraw, 25);
    // Character positions run on through the nested table: "top" takes 0 to 2, so "abc" starts at
    // 3 and the outer table holds 6.
    EXPECT_EQ(BoxOf(InnerCell)->StartCurs, 3);
    EXPECT_EQ(Outer.Len, 6);
    // Nested layout must leave the document's level and flag as they were, or later layouts would
    // start from a wrong state.
    EXPECT_EQ(D.TableNestLevel, 0);
    EXPECT_FALSE(D.InLogic2);
}

TEST_F(TableBlocks, CopiesFindTheirTableAndCaptionAgain)
{
    for (const bool TopCaption : {true, false}) {
        auto A = MakeAttrs({{TAttrSymb::WidthSy, 300, "300"}, {TAttrSymb::AlignSy, 0, "center"}});
        auto TableBlock = MakeNode<TTableBlock>(&D, A.get(), nullptr);
        // The wrapper needs the table's address now, while ownership moves into its cell only
        // further down.
        TTableBlock* Raw = TableBlock.get();
        auto W = MakeNode<TTableAndCaptionBlock>(&D, nullptr, nullptr, Raw);
        auto Caption = MakeNode<TBlock>(W->MyCell.get(), nullptr, nullptr);
        W->TopCaption = TopCaption;
        W->SetCaptionBlock(Caption.get());
        // The builder's order: the caption first unless it goes below.
        if (TopCaption)
            W->MyCell->Add(std::move(Caption), 0);
        W->MyCell->Add(std::move(TableBlock), 0);
        if (!TopCaption)
            W->MyCell->Add(std::move(Caption), 0);
        D.Add(std::move(W), 0);

        ThtDocument Copy(D);
        // The wrapper of the first pass is still in the document during the second, so the one
        // just added is the last section of the copy.
        auto* CW = dynamic_cast<TTableAndCaptionBlock*>(Copy[Copy.Count() - 1]);
        ASSERT_NE(CW, nullptr);
        ASSERT_NE(CW->TableBlock, nullptr);
        ASSERT_NE(CW->CaptionBlock(), nullptr);
        // Table and caption are both blocks in the same cell, in either order, so the copy must
        // not take one for the other.
        EXPECT_NE(CW->CaptionBlock(), static_cast<TBlock*>(CW->TableBlock));
        EXPECT_TRUE(CW->TopCaption == TopCaption);
        EXPECT_EQ(CW->TagClass(), QStringLiteral("TableAndCaption."));
        EXPECT_EQ(CW->TableBlock->WidthAttr, 300);
        EXPECT_EQ(CW->TableBlock->Justify, ThtJustify::Centered);
        EXPECT_TRUE(CW->TableBlock->HasCaption);
        ASSERT_NE(CW->TableBlock->Table, nullptr);
        // The copied table has to name the copied block as its owner, not the block in the source
        // document.
        EXPECT_EQ(CW->TableBlock->Table->OwnerTableBlock(), CW->TableBlock);
    }
}

}  // namespace

// Table layout: column widths from cells, spans and column specifications,
// row heights over row spans and requested table heights, vertical
// alignment, and the reuse of a layout within one layout cycle.
#include "table_test_support.h"

namespace {

using W = std::vector<int32_t>;

TEST_F(TableFixture, ColumnsTakeTheirMaximaWhenTheyFitAndMinimaWhenNothingFits)
{
    MakeTable();
    TCellList& R = AddRow();
    AddCell(R, "ab", 10);    // 4 .. 20
    AddCell(R, "abcd", 10);  // 8 .. 40
    EXPECT_EQ(Layout(500), 10);
    EXPECT_EQ(T->Widths, W({20, 40}));  // no stretching without a width
    EXPECT_EQ(T->TableWidth, 60);

    D.CycleNumber++;
    Layout(10);
    EXPECT_EQ(T->Widths, W({4, 8}));
    EXPECT_EQ(T->TableWidth, 12);  // wider than its container
}

TEST_F(TableFixture, SpacingPaddingAndBorderAreIncludedInEveryWidth)
{
    MakeTable({{TAttrSymb::CellSpacingSy, 2, "2"}, {TAttrSymb::CellPaddingSy, 1, "1"}, {TAttrSymb::BorderSy, 1, "1"}});
    TCellList& R = AddRow();
    AddCell(R, "ab", 10);
    int32_t Min = 0, Max = 0;
    T->MinMaxWidth(nullptr, Min, Max, 0, 0);
    EXPECT_EQ(Min, 4 + 2 + 4 + 2);  // content, spacing, padding and border, table spacing
    EXPECT_EQ(Max, 20 + 2 + 4 + 2);
    EXPECT_EQ(Layout(500), 10 + 2 + 4 + 2);

    T->tblWidthAttr = 100;  // asked for by the table block
    T->MinMaxWidth(nullptr, Min, Max, 0, 0);
    EXPECT_EQ(Min, 100);
    EXPECT_EQ(Max, 100);
}

TEST_F(TableFixture, SurplusOfASpecifiedWidthGoesByRanges)
{
    MakeTable();
    T->tblWidthAttr = 200;
    TCellList& R = AddRow();
    AddCell(R, "ab", 10);        // range 16
    AddCell(R, "abcdefgh", 10);  // range 64
    Layout(1000);
    EXPECT_EQ(T->Widths, W({40, 160}));
    EXPECT_EQ(T->TableWidth, 200);
}

TEST_F(TableFixture, PercentColumnIsCappedAtItsShare)
{
    MakeTable();
    T->tblWidthAttr = 400;
    TCellList& R = AddRow();
    AddCell(R, "a", 10, {{TAttrSymb::WidthSy, 25, "25%"}});
    AddCell(R, "b", 10);
    Layout(1000);
    EXPECT_EQ(T->Widths, W({100, 300}));
}

TEST_F(TableFixture, RelativeColumnSpecificationsShareByWeight)
{
    MakeTable();
    T->DoColumns(1, MakeSpecWidth(1, TWidthType::wtRelative), ThtAlignmentStyle::aNone, QString());
    T->DoColumns(1, MakeSpecWidth(3, TWidthType::wtRelative), ThtAlignmentStyle::aNone, QString());
    TCellList& R = AddRow();
    AddCell(R, "a", 10);
    AddCell(R, "b", 10);
    Layout(400);
    EXPECT_EQ(T->Widths, W({10, 30}));
}

TEST_F(TableFixture, SpanningCellWidensOnlyTheColumnWithoutWidth)
{
    MakeTable();
    TCellList& R0 = AddRow();
    AddCell(R0, "", 0, {{TAttrSymb::WidthSy, 50, "50"}});
    AddCell(R0, "ab", 10);
    TCellList& R1 = AddRow();
    AddCell(R1, "abcdefghijklmnopqrst", 10, {{TAttrSymb::ColSpanSy, 2, "2"}});  // 40 .. 200
    int32_t Min = 0, Max = 0;
    T->MinMaxWidth(nullptr, Min, Max, 0, 0);
    // A cell of a given width is never narrower, so the spanning cell's
    // minimum fits already.
    EXPECT_EQ(T->MinWidths, W({50, 4}));
    EXPECT_EQ(T->MaxWidths, W({50, 150}));
    EXPECT_EQ(Min, 54);
    EXPECT_EQ(Max, 200);
    Layout(1000);
    EXPECT_EQ(T->Widths, W({50, 150}));
    // The spanning cell gets the width of both columns.
    EXPECT_EQ(static_cast<TCellObj*>((*T->Rows[1])[0])->FWd, 200);
}

TEST_F(TableFixture, TableWithoutRowsIsAsWideAndHighAsItsSpacing)
{
    MakeTable({{TAttrSymb::CellSpacingSy, 5, "5"}});
    EXPECT_EQ(Layout(300), 5);
    EXPECT_EQ(T->TableWidth, 5);
    int32_t Min = 0, Max = 0;
    T->MinMaxWidth(nullptr, Min, Max, 0, 0);
    EXPECT_EQ(Min, 5);
    EXPECT_EQ(Max, 5);
}

TEST_F(TableFixture, RowSpanExcessIsSharedWithTheRemainderToTheLastRow)
{
    for (const auto& [Tall, Expected] : {std::pair{60, W({30, 30})}, std::pair{61, W({30, 31})}}) {
        MakeTable();
        TCellList& R0 = AddRow();
        TCellObj* Span = AddCell(R0, "a", Tall, {{TAttrSymb::RowSpanSy, 2, "2"}});
        AddCell(R0, "b", 10);
        TCellList& R1 = AddRow();
        AddCell(R1, "c", 10);
        EXPECT_EQ(Layout(500), Tall);
        EXPECT_EQ(T->Heights, Expected);
        EXPECT_EQ(Span->FHt, Tall);
        EXPECT_EQ(R0.RowSpanHeight, Tall);
    }
}

TEST_F(TableFixture, RequestedTableHeightIsSharedOverTheRows)
{
    struct Case
    {
        const char* Name;
        int32_t RowHeightAttr[3];  // 0: none
        int32_t AHeight;
        W Expected;
    } Cases[] = {
        // Free rows get equal shares, the last free one the rest.
        {"free rows", {0, 0, 0}, 100, {23, 33, 44}},
        {"only free rows grow", {15, 0, 0}, 100, {15, 37, 48}},
        // Every row specified: scaled, the last row takes the rounding rest.
        {"all specified", {20, 30, 30}, 123, {31, 46, 46}},
        // Asked for less than the rows need: the rows' minima.
        {"too small", {0, 0, 0}, 20, {10, 20, 30}},
    };
    for (const Case& C : Cases) {
        MakeTable();
        for (int R = 0; R < 3; ++R) {
            const int32_t H = C.RowHeightAttr[R];
            const QByteArray Text = QByteArray::number(H);
            TCellList& Row = H > 0 ? AddRow({{TAttrSymb::HeightSy, double(H), Text.constData()}}) : AddRow();
            AddCell(Row, "x", 10 * (R + 1));
        }
        Layout(500, 0, C.AHeight);
        EXPECT_EQ(T->Heights, C.Expected) << C.Name;
    }
}

TEST_F(TableFixture, VerticalAlignmentPlacesContentInASingleRowTableOfGivenHeight)
{
    struct Case
    {
        ThtAlignmentStyle Align;
        int32_t AHeight;
        int32_t BoxY;
    } Cases[] = {
        {ThtAlignmentStyle::aTop, 51, 0},
        {ThtAlignmentStyle::aMiddle, 51, 20},  // the odd pixel goes below the content
        {ThtAlignmentStyle::aBottom, 51, 41},
        {ThtAlignmentStyle::aBaseline, 50, 40},
    };
    for (const Case& C : Cases) {
        MakeTable();
        TCellList& R = AddRow();
        TCellObj* Cell = AddCell(R, "x", 10, {}, nullptr, C.Align);
        EXPECT_EQ(Layout(500, 0, C.AHeight), C.AHeight);
        EXPECT_EQ(Cell->FHt, C.AHeight);  // the single row takes the table's height
        EXPECT_EQ(BoxOf(Cell)->YDraw, C.BoxY);
    }
}

TEST_F(TableFixture, SecondLayoutInTheSameCycleReusesTheResult)
{
    MakeTable();
    TCellList& R = AddRow();
    TCellObj* A = AddCell(R, "ab", 10);
    AddCell(R, "cde", 20);
    EXPECT_EQ(Layout(500), 20);
    EXPECT_EQ(T->Len, 5);
    EXPECT_EQ(T->StartCurs, 0);

    BoxOf(A)->Height = 90;  // not measured again in this cycle
    EXPECT_EQ(Layout(500), 20);
    EXPECT_EQ(T->TableWidth, 50);
    // Another place in the same cycle lays out again but keeps the row heights.
    EXPECT_EQ(Layout(500, 30), 20);
    EXPECT_EQ(T->ContentTop, 30);
    EXPECT_EQ(BoxOf(A)->YDraw, 30);

    D.CycleNumber++;
    EXPECT_EQ(Layout(500, 30), 90);
}

TEST_F(TableFixture, HeadAndFootRowsAreRecorded)
{
    MakeTable();
    AddCell(AddRow({}, TRowType::THead), "h", 10);
    AddCell(AddRow(), "b", 20);
    AddCell(AddRow({}, TRowType::TFoot), "f", 30);
    Layout(500);
    EXPECT_EQ(T->HeaderRowCount, 1);
    EXPECT_EQ(T->HeaderHeight, 10);
    EXPECT_EQ(T->FootStartRow, 2);
    EXPECT_EQ(T->FootOffset, 30);
    EXPECT_EQ(T->FootHeight, 30);
    EXPECT_TRUE(T->HeadOrFoot);
}

}  // namespace

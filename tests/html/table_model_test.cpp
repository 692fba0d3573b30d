// The table model: settings from attributes, row heights merged into cells,
// the grid with its span placeholders, backgrounds and copies for printing.
#include "html/layout/image_objects.h"
#include "table_test_support.h"

namespace {

// Every entry covered by a span is a placeholder; every row is NumCols wide
// unless a row span of its last cell covers it.
void ExpectGrid(const THtmlTable& T, const std::vector<std::vector<int>>& Expected)
{
    // Expected per row: 1 = real cell, 0 = placeholder.
    ASSERT_EQ(T.Rows.size(), Expected.size());
    // An ASSERT inside a helper returns from the helper only, so the calling test still runs on
    // after a mismatch. The row count above and the entry count below are asserted, not just
    // expected, because the loops use the same indexes for T.Rows and Expected.
    for (size_t R = 0; R < Expected.size(); ++R) {
        const TCellList& Row = *T.Rows[R];
        ASSERT_EQ(Row.Count(), int(Expected[R].size())) << "row " << R;
        for (int C = 0; C < Row.Count(); ++C)
            EXPECT_EQ(Row[C]->Cell() != nullptr, Expected[R][size_t(C)] == 1) << "row " << R << " col " << C;
    }
}

TEST_F(TableFixture, TableAttributesAreClampedAndParsed)
{
    struct Case
    {
        // The lists behind Attrs live as long as Cases, since brace initialization of the
        // aggregate extends their lifetime. A copy of this member kept beyond Cases would dangle.
        std::initializer_list<TAttrSpec> Attrs;
        int32_t Border;
        TTableFrame Frame;
        TTableRules Rules;
        int32_t Padding, Spacing;
    } Cases[] = {
        {{{TAttrSymb::BorderSy, 0, ""}}, 1, TTableFrame::tfBorder, TTableRules::trAll, 1, 2},
        {{{TAttrSymb::BorderSy, 0, "0"}}, 0, TTableFrame::tfVoid, TTableRules::trNone, 1, 2},
        {{{TAttrSymb::BorderSy, 250, "250"}}, 100, TTableFrame::tfBorder, TTableRules::trAll, 1, 2},
        {{{TAttrSymb::CellSpacingSy, -5, "-5"}, {TAttrSymb::CellPaddingSy, 80, "80"}}, 0, TTableFrame::tfVoid,
         TTableRules::trNone, 50, -1},
        {{{TAttrSymb::CellSpacingSy, 60, "60"}}, 0, TTableFrame::tfVoid, TTableRules::trNone, 1, 40},
        // Frame and rules words in any case; unknown words leave what the border set.
        {{{TAttrSymb::BorderSy, 2, "2"}, {TAttrSymb::FrameAttrSy, 0, "hsides"}, {TAttrSymb::RulesSy, 0, "Rows"}}, 2,
         TTableFrame::tfHSides, TTableRules::trRows, 1, 2},
        {{{TAttrSymb::BorderSy, 2, "2"}, {TAttrSymb::FrameAttrSy, 0, "round"}, {TAttrSymb::RulesSy, 0, "some"}}, 2,
         TTableFrame::tfBorder, TTableRules::trAll, 1, 2},
    };
    for (const Case& C : Cases) {
        // The attributes of a case replace the fixture's zero spacing and padding altogether, so a
        // case that names neither gets the table's own defaults, padding 1 and spacing 2. Numbers
        // out of range go to the nearest limit: border 250 to 100, padding 80 to 50, spacing 60 to
        // 40 and -5 to -1.
        THtmlTable& Tb = MakeTable(C.Attrs);
        EXPECT_EQ(Tb.BorderWidth, C.Border);
        EXPECT_EQ(Tb.Frame, C.Frame);
        EXPECT_EQ(Tb.Rules, C.Rules);
        EXPECT_EQ(Tb.CellPadding(), C.Padding);
        EXPECT_EQ(Tb.CellSpacingHorz(), C.Spacing);
        EXPECT_EQ(Tb.CellSpacingVert(), C.Spacing);
    }
    // The first colour has no leading # and must still parse, as red.
    THtmlTable& Colours = MakeTable({{TAttrSymb::BorderColorSy, 0, "ff0000"}, {TAttrSymb::BorderColorDarkSy, 0, "nonsense"}});
    EXPECT_EQ(Colours.BorderColor, RGBColor(255, 0, 0));
    EXPECT_EQ(Colours.BorderColorDark, ThtColor(0xFF000010u));  // unparsable: unchanged
}

TEST_F(TableFixture, RowHeightsAreClampedAndMergedIntoCellsByKind)
{
    MakeTable();
    // A height in pixels stays the row's: it is of the row's box (its
    // cells' padding and borders in it), not of the cells' content.
    TCellList& Tall = AddRow({{TAttrSymb::HeightSy, 150, "150"}});
    // The cell asks for the same 150 as its row, but only the row's value is cut to 100; the cell
    // keeps 150.
    TCellObj* Own = AddCell(Tall, "a", 10, {{TAttrSymb::HeightSy, 150, "150"}});
    TCellObj* Plain = AddCell(Tall, "b", 10);
    TCellObj* Percent = AddCell(Tall, "c", 10, {{TAttrSymb::HeightSy, 50, "50%"}});
    EXPECT_EQ(Tall.SpecRowHeight.Value, 100);
    EXPECT_EQ(Tall.SpecRowHeight.VType, TWidthType::wtAbsolute);
    EXPECT_EQ(Own->FSpecHt.Value, 150);
    EXPECT_EQ(Plain->FSpecHt.VType, TWidthType::wtNone);
    // Percentages are held in tenths of a percent, so 50% is stored as 500. VType has to be read
    // along with Value, or this would pass for 500 pixels.
    EXPECT_EQ(Percent->FSpecHt.Value, 500);
    EXPECT_EQ(Percent->FSpecHt.VType, TWidthType::wtPercent);

    TCellList& Half = AddRow({{TAttrSymb::HeightSy, 50, "50%"}});
    TCellObj* Abs = AddCell(Half, "d", 10, {{TAttrSymb::HeightSy, 20, "20"}});
    EXPECT_EQ(Half.SpecRowHeight.Value, 500);
    EXPECT_EQ(Abs->FSpecHt.Value, 20);  // the cell's stronger kind stays
    EXPECT_EQ(Abs->FSpecHt.VType, TWidthType::wtAbsolute);
}

TEST_F(TableFixture, SpansBecomePlaceholdersAndShortRowsArePadded)
{
    MakeTable();
    // The first row fixes the width of three: one cell and two placeholders. In the second, "b"
    // and "c" fill two columns and a placeholder is added at the end. In the third, the row span
    // of "b" takes column 0, so "d" and "e" move to columns 1 and 2.
    TCellList& R0 = AddRow();
    AddCell(R0, "a", 10, {{TAttrSymb::ColSpanSy, 3, "3"}});
    TCellList& R1 = AddRow();
    AddCell(R1, "b", 10, {{TAttrSymb::RowSpanSy, 9, "9"}});  // cut to the two rows left
    AddCell(R1, "c", 10);
    TCellList& R2 = AddRow();
    AddCell(R2, "d", 10);
    AddCell(R2, "e", 10);
    T->BuildGrid();
    EXPECT_EQ(T->NumCols, 3);
    ExpectGrid(*T, {{1, 0, 0}, {1, 1, 0}, {0, 1, 1}});
    EXPECT_EQ(R1[0]->RowSpan(), 2);
    EXPECT_EQ(R0[0]->ColSpan(), 3);
    EXPECT_EQ(T->Widths.size(), 3u);
    EXPECT_EQ(T->ColumnSpecs.size(), 3u);

    // The grid is made once.
    AddCell(R0, "late", 10);
    // The late cell makes the first row four entries long. A second build that did its work again
    // would raise NumCols to 4 and pad the other rows.
    T->BuildGrid();
    EXPECT_EQ(R0.Count(), 4);
    EXPECT_EQ(T->NumCols, 3);
}

TEST_F(TableFixture, RowAndColumnSpansTogetherLeaveARectangle)
{
    MakeTable();
    TCellList& R0 = AddRow();
    // The cell covers columns 0 and 1 in both rows, which pushes "b" and "c" to column 2. A
    // placeholder reports a row span of 0, as checked at the end, which tells it from a real cell
    // spanning one row.
    AddCell(R0, "a", 10, {{TAttrSymb::ColSpanSy, 2, "2"}, {TAttrSymb::RowSpanSy, 2, "2"}});
    AddCell(R0, "b", 10);
    TCellList& R1 = AddRow();
    AddCell(R1, "c", 10);
    T->BuildGrid();
    ExpectGrid(*T, {{1, 0, 1}, {0, 0, 1}});
    EXPECT_EQ(R1[1]->RowSpan(), 0);
}

TEST_F(TableFixture, CellWithColSpanZeroKeepsItsColumnEmpty)
{
    MakeTable();
    TCellList& R0 = AddRow();
    TCellObj* Zero = AddCell(R0, "a", 10);
    AddCell(R0, "b", 10);
    // This has to be set before BuildGrid, which reads the spans once. The cell still takes one
    // entry of its row, so both rows come out two wide and "b" stays above "d".
    Zero->FColSpan = 0;  // the builder can reduce a span to 0
    TCellList& R1 = AddRow();
    AddCell(R1, "c", 10);
    AddCell(R1, "d", 10);
    T->BuildGrid();
    EXPECT_EQ(T->NumCols, 2);
    ExpectGrid(*T, {{1, 1}, {1, 1}});
    EXPECT_EQ(Zero->ColSpan(), 0);
}

TEST_F(TableFixture, RowBackgroundFillsOnlyCellsWithoutTheirOwnThenTheTables)
{
    MakeTable();
    T->SetBackground(true, RGBColor(0, 0, 255));
    TCellList& R0 = AddRow({{TAttrSymb::BGColorSy, 0, "#00ff00"}});
    TCellObj* Own = AddCell(R0, "a", 10, {{TAttrSymb::BGColorSy, 0, "red"}});
    TCellObj* FromRow = AddCell(R0, "b", 10);
    TCellList& R1 = AddRow();
    TCellObj* FromTable = AddCell(R1, "c", 10);
    // The colours are compared after the build, when each cell carries its final one. The nearest
    // setting wins: red of the cell over green of the row, green over the table's blue, and blue
    // where neither cell nor row has a colour.
    T->BuildGrid();
    EXPECT_EQ(Own->Cell()->BkColor, QColor(255, 0, 0));
    EXPECT_EQ(FromRow->Cell()->BkColor, QColor(0, 255, 0));
    EXPECT_TRUE(FromTable->Cell()->BkGnd);
    EXPECT_EQ(FromTable->Cell()->BkColor, QColor(0, 0, 255));
}

TEST_F(TableFixture, TableDefaultsFillPaddingsBordersAndSpaces)
{
    MakeTable({{TAttrSymb::CellPaddingSy, 4, "4"}, {TAttrSymb::BorderSy, 1, "1"}});
    auto Padded = std::make_unique<TProperties>();
    Padded->Props[PaddingLeft] = QStringLiteral("10%");
    Padded->Props[PaddingTop] = QStringLiteral("3px");
    TCellList& R0 = AddRow({{TAttrSymb::BackgroundSy, 0, "row.png"}});
    TCellObj* C = AddCell(R0, "a", 10, {}, Padded.get());
    TCellObj* Own = AddCell(R0, "b", 10, {{TAttrSymb::BackgroundSy, 0, "cell.png"}});
    T->BuildGrid();
    // A percent padding is replaced by the table's cellpadding.
    EXPECT_EQ(C->FPad.Left, 4);
    EXPECT_EQ(C->FPad.Top, 3);
    EXPECT_EQ(C->FBrd.Left, 1);  // a bordered table gives every side at least 1
    // Left padding, left border, right border, right padding. The right side has no property and
    // so takes the cellpadding of 4; the vertical sum differs only in its top padding of 3px.
    EXPECT_EQ(C->FHzSpace, 4 + 1 + 1 + 4);
    EXPECT_EQ(C->FVrSpace, 3 + 1 + 1 + 4);
    ASSERT_NE(C->BGImage, nullptr);
    EXPECT_EQ(C->BGImage->Source(), QStringLiteral("row.png"));
    ASSERT_NE(Own->BGImage, nullptr);
    EXPECT_EQ(Own->BGImage->Source(), QStringLiteral("cell.png"));
}

TEST_F(TableFixture, CopyForPrintingKeepsGridAndDropsBackgroundsUnlessAsked)
{
    for (const bool PrintBackground : {false, true}) {
        // The flag has to be set before the document is copied below, as the copy's backgrounds
        // depend on it.
        D.PrintTableBackground = PrintBackground;
        MakeTable();
        T->SetBackground(true, RGBColor(1, 2, 3));
        T->DoColumns(2, MakeSpecWidth(30, TWidthType::wtAbsolute), ThtAlignmentStyle::aTop, QStringLiteral("left"));
        TCellList& R0 = AddRow();
        R0.BreakBefore = true;
        AddCell(R0, "abc", 10, {{TAttrSymb::BGColorSy, 0, "red"}, {TAttrSymb::ColSpanSy, 2, "2"}});
        TCellList& R1 = AddRow({}, TRowType::TFoot);
        AddCell(R1, "d", 10);
        AddCell(R1, "e", 10);
        T->BuildGrid();
        // Laying out the source first gives it column widths and a place in a cycle, so the zeros
        // expected in the copy show that neither was carried over.
        Layout(500);

        ThtDocument Copy(D);
        // Each pass of the loop adds another block to the same document, so the table just made is
        // in the last one.
        auto* CopyBlock = dynamic_cast<TBlock*>(Copy[Copy.Count() - 1]);
        ASSERT_NE(CopyBlock, nullptr);
        auto* CT = dynamic_cast<THtmlTable*>((*CopyBlock->MyCell)[0]);
        ASSERT_NE(CT, nullptr);
        // The copied table must point to the block in the copy, not to the one it was copied from.
        EXPECT_EQ(CT->OwnerTableBlock(), CopyBlock);
        EXPECT_EQ(CT->NumCols, 2);
        EXPECT_TRUE(CT->Initialized);
        EXPECT_EQ(CT->Widths, std::vector<int32_t>(2, 0));  // laid out anew
        EXPECT_EQ(CT->CycleNumber, 0);
        ASSERT_NE(CT->ColSpecs(), nullptr);
        EXPECT_EQ(CT->ColSpecs()->size(), 2u);
        ASSERT_EQ(CT->Rows.size(), 2u);
        EXPECT_TRUE(CT->Rows[0]->BreakBefore);
        EXPECT_EQ(CT->Rows[1]->RowType, TRowType::TFoot);
        ASSERT_EQ(CT->Rows[0]->Count(), 2);
        // The column covered by the span is copied as a placeholder, so the grid arrives complete
        // and the row already has its two entries.
        EXPECT_EQ((*CT->Rows[0])[1]->Cell(), nullptr);
        TCellObjCell* Cell = (*CT->Rows[0])[0]->Cell();
        ASSERT_NE(Cell, nullptr);
        EXPECT_EQ(Cell->Count(), 1);
        EXPECT_EQ((*CT->Rows[0])[0]->ColSpan(), 2);
        // Table and cell both had a background in the source, so with the flag off both must have
        // lost it.
        EXPECT_EQ(CT->BkGnd(), PrintBackground);
        EXPECT_EQ(Cell->BkGnd, PrintBackground);
    }
}

TEST_F(TableFixture, HostileSpansAndSizesAreCutBackBeforeTheyCostMemoryOrOverflow)
{
    MakeTable();
    TCellList& R0 = AddRow();
    // The column span is cut to 1000, and "b" adds one more column, hence 1001. The row span is
    // cut to the two rows there are. "c" then lands in the last column below "b", so both huge
    // widths meet there.
    TCellObj* Wide = AddCell(R0, "a", 10, {{TAttrSymb::ColSpanSy, 2e9, "2000000000"},
                                           {TAttrSymb::RowSpanSy, 2e9, "2000000000"}});
    AddCell(R0, "b", 10, {{TAttrSymb::WidthSy, 2e9, "2000000000"}});
    AddCell(AddRow(), "c", 10, {{TAttrSymb::WidthSy, 2e9, "2000000000"}, {TAttrSymb::HeightSy, 2e9, "2000000000"}});
    T->DoColumns(3, MakeSpecWidth(2000000000, TWidthType::wtAbsolute), ThtAlignmentStyle::aNone, QString());
    T->BuildGrid();
    EXPECT_EQ(T->NumCols, 1001);
    EXPECT_EQ(Wide->RowSpan(), 2);
    Layout(500);
    // Two widths of 2000000000 already add up to more than a 32-bit integer holds. A sum that
    // wrapped would show here as a negative width, and below as a total that is not positive.
    for (int32_t W : T->Widths)
        EXPECT_GE(W, 0);
    EXPECT_GT(T->TableWidth, 0);
    EXPECT_GT(T->TableHeight(), 0);
}

TEST(TableMulDiv, RoundsHalvesAwayFromZeroAndReportsFailure)
{
    // 5*1/2 is 2.5 and gives 3, its negative gives -3, and 7*3/4 is 5.25 and gives 5. A zero
    // divisor or a result beyond 32 bits gives -1. In the last case the product of 6000000000 is
    // too large for 32 bits but the quotient fits, so the product must be formed in a wider type.
    struct Case
    {
        int32_t A, B, C, Expected;
    } Cases[] = {{5, 1, 2, 3}, {-5, 1, 2, -3}, {5, -1, 2, -3}, {7, 3, 4, 5}, {10, 1, 0, -1},
                 {2000000000, 2000000000, 1, -1}, {2000000000, 3, 3, 2000000000}};
    for (const Case& C : Cases)
        EXPECT_EQ(TableMulDiv(C.A, C.B, C.C), C.Expected) << C.A << "*" << C.B << "/" << C.C;
}

}  // namespace

// Collapsed borders (CSS 2.1, 17.6.2): the cells of a table with
// border-collapse:collapse share the lines between them. Each line is the
// strongest of the borders that meet on it (the cells' on both sides, the
// rows', row groups', columns' and column groups' where their edges lie on
// it, the table's at its edges): the widest, then by style, then by origin
// (cell, row, row group, column, column group, table), then the one left or
// above. A cell holds half of each of its
// lines (the one right of or below a line the larger half), the table half of
// the widest line on each of its edges; the cells paint their lines in the
// strongest border's style and colour, those on the edge out over the
// table's half.
#include "html/layout/section_cells.h"
#include "html/layout/table_model.h"
#include "html/style/style_margins.h"
#include "html/style/style_types.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

int StyleRank(int32_t Style)
{
    switch (ThtBorderStyle(Style)) {
    case ThtBorderStyle::bssDouble:
        return 8;
    case ThtBorderStyle::bssSolid:
        return 7;
    case ThtBorderStyle::bssDashed:
        return 6;
    case ThtBorderStyle::bssDotted:
        return 5;
    case ThtBorderStyle::bssRidge:
        return 4;
    case ThtBorderStyle::bssOutset:
        return 3;
    case ThtBorderStyle::bssGroove:
        return 2;
    case ThtBorderStyle::bssInset:
        return 1;
    default:
        return 0;
    }
}

// Whether A wins over B, A coming first (a cell before the table, the left
// or upper cell before the other).
bool Beats(const TCollapsedBorder& A, const TCollapsedBorder& B)
{
    if (A.Width != B.Width)
        return A.Width > B.Width;
    return StyleRank(A.Style) >= StyleRank(B.Style);
}

enum TSide { sLeft, sTop, sRight, sBottom };

int32_t TCellSides::*const cSideField[4] = {&TCellSides::Left, &TCellSides::Top, &TCellSides::Right,
                                            &TCellSides::Bottom};
const ThtMarginIndices cSideStyle[4] = {BorderLeftStyle, BorderTopStyle, BorderRightStyle, BorderBottomStyle};
const ThtMarginIndices cSideColor[4] = {BorderLeftColor, BorderTopColor, BorderRightColor, BorderBottomColor};
const ThtMarginIndices cSideWidth[4] = {BorderLeftWidth, BorderTopWidth, BorderRightWidth, BorderBottomWidth};

TCollapsedBorder OwnBorder(const TCellObj& C, int Side)
{
    TCollapsedBorder B;
    B.Width = C.FBrd.*cSideField[Side];
    B.Style = MarginAt(C.MargArray, cSideStyle[Side]);
    B.Color = MarginAt(C.MargArray, cSideColor[Side]);
    if (B.Style == int32_t(ThtBorderStyle::bssNone) || B.Width <= 0)
        B = TCollapsedBorder();
    return B;
}

}  // namespace

TCellSides THtmlTable::CollapseBorders(const TCollapsedBorder (&TableBorders)[4])
{
    BuildGrid();
    TCellSides Share;
    const int RowCount = int(Rows.size());
    const int N = NumCols;
    if (RowCount == 0 || N <= 0)
        return Share;

    // The real cells, and which of them covers each place of the grid.
    struct TPlace
    {
        TCellObj* Cell = nullptr;
        int Row = 0, Col = 0, LastCol = 0, LastRow = 0;
    };
    std::vector<TPlace> Cells;
    std::vector<int> Grid(size_t(RowCount) * size_t(N), -1);
    auto At = [&](int R, int C) {
        return R >= 0 && R < RowCount && C >= 0 && C < N ? Grid[size_t(R) * size_t(N) + size_t(C)] : -1;
    };
    for (int R = 0; R < RowCount; ++R) {
        const TCellList& Row = *Rows[size_t(R)];
        for (int C = 0; C < std::min(Row.Count(), N); ++C) {
            auto* Cell = CellOf(Row[C]);
            if (!Cell || Cell->FColSpan <= 0 || Cell->FRowSpan <= 0)
                continue;
            const TPlace P{Cell, R, C, std::min(N, C + Cell->FColSpan) - 1,
                           std::min(RowCount, R + Cell->FRowSpan) - 1};
            for (int RR = P.Row; RR <= P.LastRow; ++RR)
                for (int CC = P.Col; CC <= P.LastCol; ++CC)
                    Grid[size_t(RR) * size_t(N) + size_t(CC)] = int(Cells.size());
            Cells.push_back(P);
        }
    }

    // Every cell's own borders first: the lines are resolved from these.
    std::vector<std::array<TCollapsedBorder, 4>> Own(Cells.size());
    for (size_t K = 0; K < Cells.size(); ++K)
        for (int S = 0; S < 4; ++S)
            Own[K][size_t(S)] = OwnBorder(*Cells[K].Cell, S);

    // The boxes around the cells: rows and their groups, columns and theirs.
    static const TCollapsedSides cNoBorders{};
    auto RowB = [&](int R) -> const TCollapsedSides& { return Rows[size_t(R)]->Borders; };
    auto RowGroup = [&](int R) { return R >= 0 && R < RowCount ? Rows[size_t(R)]->Group : -1; };
    auto RowGroupB = [&](int G) -> const TCollapsedSides& {
        return G >= 0 && size_t(G) < RowGroupBorders.size() ? RowGroupBorders[size_t(G)] : cNoBorders;
    };
    const int Specs = FColSpecs ? int(FColSpecs->size()) : 0;
    auto ColB = [&](int C) -> const TCollapsedSides& {
        return C >= 0 && C < Specs ? (*FColSpecs)[size_t(C)]->Borders() : cNoBorders;
    };
    auto ColGroup = [&](int C) { return C >= 0 && C < Specs ? (*FColSpecs)[size_t(C)]->Group() : -1; };
    auto ColGroupB = [&](int G) -> const TCollapsedSides& {
        return G >= 0 && size_t(G) < ColGroupBorders.size() ? ColGroupBorders[size_t(G)] : cNoBorders;
    };

    // The outer lines: the table's share is half of the widest on each edge.
    int32_t Widest[4] = {0, 0, 0, 0};
    std::vector<std::array<TCollapsedBorder, 4>> Lines(Cells.size());
    for (size_t K = 0; K < Cells.size(); ++K) {
        const TPlace& P = Cells[K];
        for (int S = 0; S < 4; ++S) {
            TCollapsedBorder Line = Own[K][size_t(S)];
            // The neighbours across this side: the cell comes first when it
            // is left of or above them, after them otherwise.
            const bool CellFirst = S == sRight || S == sBottom;
            auto Meet = [&](int Other, int OtherSide) {
                if (Other < 0 || size_t(Other) == K)
                    return;
                const TCollapsedBorder& B = Own[size_t(Other)][size_t(OtherSide)];
                if (CellFirst ? !Beats(Line, B) : Beats(B, Line))
                    Line = B;
            };
            // The borders of the other boxes come after the cells', each
            // only when it is stronger (the cells win a tie, and so on).
            auto Consider = [&](const TCollapsedBorder& B) {
                if (!Beats(Line, B))
                    Line = B;
            };
            // Where two boxes of a kind meet on the line, the one left of or
            // above it first; Before and After are -1 beyond the table.
            auto Between = [&](int GroupBefore, int GroupAfter, auto Borders, int SideBefore, int SideAfter) {
                if (GroupBefore == GroupAfter)
                    return;
                if (GroupBefore >= 0)
                    Consider(Borders(GroupBefore)[size_t(SideBefore)]);
                if (GroupAfter >= 0)
                    Consider(Borders(GroupAfter)[size_t(SideAfter)]);
            };
            bool Edge = false;
            switch (S) {
            case sLeft:
                Edge = P.Col == 0;
                for (int R = P.Row; R <= P.LastRow; ++R)
                    Meet(At(R, P.Col - 1), sRight);
                if (Edge) {
                    for (int R = P.Row; R <= P.LastRow; ++R)
                        Consider(RowB(R)[sLeft]);
                    for (int R = P.Row; R <= P.LastRow; ++R)
                        Consider(RowGroupB(RowGroup(R))[sLeft]);
                }
                if (P.Col > 0)
                    Consider(ColB(P.Col - 1)[sRight]);
                Consider(ColB(P.Col)[sLeft]);
                Between(P.Col > 0 ? ColGroup(P.Col - 1) : -1, ColGroup(P.Col), ColGroupB, sRight, sLeft);
                break;
            case sRight:
                Edge = P.LastCol == N - 1;
                for (int R = P.Row; R <= P.LastRow; ++R)
                    Meet(At(R, P.LastCol + 1), sLeft);
                if (Edge) {
                    for (int R = P.Row; R <= P.LastRow; ++R)
                        Consider(RowB(R)[sRight]);
                    for (int R = P.Row; R <= P.LastRow; ++R)
                        Consider(RowGroupB(RowGroup(R))[sRight]);
                }
                Consider(ColB(P.LastCol)[sRight]);
                if (!Edge)
                    Consider(ColB(P.LastCol + 1)[sLeft]);
                Between(ColGroup(P.LastCol), Edge ? -1 : ColGroup(P.LastCol + 1), ColGroupB, sRight, sLeft);
                break;
            case sTop:
                Edge = P.Row == 0;
                for (int C = P.Col; C <= P.LastCol; ++C)
                    Meet(At(P.Row - 1, C), sBottom);
                if (P.Row > 0)
                    Consider(RowB(P.Row - 1)[sBottom]);
                Consider(RowB(P.Row)[sTop]);
                Between(RowGroup(P.Row - 1), RowGroup(P.Row), RowGroupB, sBottom, sTop);
                if (Edge) {
                    for (int C = P.Col; C <= P.LastCol; ++C)
                        Consider(ColB(C)[sTop]);
                    for (int C = P.Col; C <= P.LastCol; ++C)
                        Consider(ColGroupB(ColGroup(C))[sTop]);
                }
                break;
            default:
                Edge = P.LastRow == RowCount - 1;
                for (int C = P.Col; C <= P.LastCol; ++C)
                    Meet(At(P.LastRow + 1, C), sTop);
                Consider(RowB(P.LastRow)[sBottom]);
                if (!Edge)
                    Consider(RowB(P.LastRow + 1)[sTop]);
                Between(RowGroup(P.LastRow), RowGroup(P.LastRow + 1), RowGroupB, sBottom, sTop);
                if (Edge) {
                    for (int C = P.Col; C <= P.LastCol; ++C)
                        Consider(ColB(C)[sBottom]);
                    for (int C = P.Col; C <= P.LastCol; ++C)
                        Consider(ColGroupB(ColGroup(C))[sBottom]);
                }
                break;
            }
            if (Edge) {
                if (!Beats(Line, TableBorders[S]))
                    Line = TableBorders[S];
                Widest[S] = std::max(Widest[S], Line.Width);
            }
            Lines[K][size_t(S)] = Line;
        }
    }
    // The part of a line of width W on the side left of or above it.
    auto Before = [](int32_t W) { return W / 2; };
    Share.Left = Before(Widest[sLeft]);
    Share.Top = Before(Widest[sTop]);
    Share.Right = Widest[sRight] - Before(Widest[sRight]);
    Share.Bottom = Widest[sBottom] - Before(Widest[sBottom]);

    for (size_t K = 0; K < Cells.size(); ++K) {
        TCellObj& C = *Cells[K].Cell;
        const TPlace& P = Cells[K];
        const bool Edge[4] = {P.Col == 0, P.Row == 0, P.LastCol == N - 1, P.LastRow == RowCount - 1};
        C.FHasBorderStyle = false;
        C.FCollapsed = true;
        C.FShowEmptyCells = true;  // empty-cells is of separate borders only
        for (int S = 0; S < 4; ++S) {
            const TCollapsedBorder& Line = Lines[K][size_t(S)];
            const bool After = S == sLeft || S == sTop;  // the cell is right of or below the line
            C.FBrd.*cSideField[S] = After ? Line.Width - Before(Line.Width) : Before(Line.Width);
            // On the edge the cell paints the table's part of its line too.
            C.FCollapsedOut.*cSideField[S] = Edge[S] ? Line.Width - C.FBrd.*cSideField[S] : 0;
            MarginAt(C.MargArray, cSideWidth[S]) = Line.Width;
            MarginAt(C.MargArray, cSideStyle[S]) = Line.Width > 0 ? Line.Style : int32_t(ThtBorderStyle::bssNone);
            MarginAt(C.MargArray, cSideColor[S]) = Line.Color;
            C.FHasBorderStyle = C.FHasBorderStyle || Line.Width > 0;
        }
        C.FHzSpace = C.FPad.Left + C.FBrd.Left + C.FBrd.Right + C.FPad.Right;
        C.FVrSpace = C.FPad.Top + C.FBrd.Top + C.FBrd.Bottom + C.FPad.Bottom;
    }
    return Share;
}

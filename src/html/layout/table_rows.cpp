// The table's layout pass: column widths, row heights over row spans, the
// cells' heights and the placing of their content.
#include "html/image/ht_image.h"
#include "html/layout/block_box_images.h"
#include "html/layout/html_document.h"
#include "html/layout/section_cells.h"
#include "html/layout/table_model.h"
#include "html/layout/table_nest_level.h"

#include <algorithm>
#include <cmath>

namespace {

// Runs Step with the document's positioning flag switched on when this is the
// outermost table; Step is told whether cells are to be positioned.
template <class F> void InPositioningStep(ThtDocument* Doc, int32_t Level, F&& Step)
{
    // Without a document there is no flag to consult, so the cells are positioned at once.
    if (!Doc) {
        Step(true);
        return;
    }
    // Only the outermost table switches the flag. A nested table runs Step with the flag as it
    // finds it, so its cells are positioned only while the outermost table is in its own
    // positioning step.
    if (Level == 1)
        Doc->InLogic2 = true;
    try {
        Step(Doc->InLogic2);
    } catch (...) {
        // The flag must not stay on after an exception, or a later measuring pass would position
        // cells.
        if (Level == 1)
            Doc->InLogic2 = false;
        throw;
    }
    if (Level == 1)
        Doc->InLogic2 = false;
}

}  // namespace

// TCellList -------------------------------------------------------------------

int32_t TCellList::DrawLogicA(QPainter* Canvas, const std::vector<int32_t>& Widths, int32_t Span,
                              int32_t CellSpacingHorz, int32_t /*CellSpacingVert*/, int32_t AHeight, int32_t Rows,
                              int32_t& Desired, bool& Spec, bool& More)
{
    // One measuring pass for the cells whose row span is exactly Span. The result R is the least
    // height they need, Desired the height they would like, Spec tells whether a height was given,
    // and More asks the caller for a pass with a longer span. Vertical spacing is in none of
    // these; FindRowHeights adds it.
    int32_t R = 0;
    Desired = 0;
    Spec = false;
    More = false;
    int32_t Curs = 0;  // measuring only
    for (int C = 0; C < Count(); ++C) {
        auto* Cell = CellOf(FItems[size_t(C)].get());
        if (!Cell || Cell->FColSpan <= 0)
            continue;
        Cell->FWd = TableSum(Widths, size_t(C), size_t(C) + size_t(Cell->FColSpan));
        if (Cell->FRowSpan == Span) {
            // The height the cell's box aims at; a height in pixels is of
            // its content, as a width is.
            int32_t T = 0;
            // A height of 100 in pixels with 12 of padding and border gives a T of 112. Percents
            // are in tenths, so 250 of an AHeight of 400 gives 100.
            if (Cell->FSpecHt.VType == TWidthType::wtAbsolute)
                T = Cell->FSpecHt.Value > 0 ? Cell->FSpecHt.Value + Cell->FVrSpace : 0;
            else if (Cell->FSpecHt.VType == TWidthType::wtPercent)
                T = int32_t(std::trunc(double(Cell->FSpecHt.Value) * AHeight / 1000));
            // In a table of one row, a cell without a height of its own is laid out against the
            // whole available height.
            if (T == 0 && Rows == 1)
                T = AHeight;
            int32_t ScrollWidth = 0;
            Cell->FVSize = Cell->Cell()->DoLogic(Canvas, 0, Cell->FWd - Cell->FHzSpace - CellSpacingHorz,
                                                 std::max(0, T - Cell->FVrSpace), 0, ScrollWidth, Curs);
            R = std::max(R, Cell->FVSize + Cell->FVrSpace);
            // A height in pixels is binding and raises the minimum. A percent raises only Desired,
            // so FindRowHeights can give the row less when the table's height does not allow it.
            if (Cell->FSpecHt.VType == TWidthType::wtAbsolute) {
                R = std::max(R, T);
                Spec = true;
            } else if (Cell->FSpecHt.VType == TWidthType::wtPercent) {
                Desired = std::max(Desired, T);
                Spec = true;
            }
        }
        if (Cell->FRowSpan > Span)
            More = true;
    }
    // A height in pixels on the row is of the row's box, the cells' padding
    // and borders in it.
    if (Span == 1 && SpecRowHeight.VType == TWidthType::wtAbsolute && SpecRowHeight.Value > 0) {
        // Counted in the first pass only, as the height belongs to this one row and not to the
        // rows a cell spans.
        R = std::max(R, SpecRowHeight.Value);
        Spec = true;
    }
    Desired = std::max(R, Desired);
    return R;
}

// Positions the row's cells from left to right, with Curs running on from one to the next. Null
// entries and those with a span of 0 are passed over, and placeholders do nothing in their own
// DrawLogicB.
void TCellList::DrawLogicB(QPainter* Canvas, int32_t Y, int32_t CellSpacingHorz, int32_t CellSpacingVert,
                           int32_t& Curs)
{
    for (const auto& E : FItems)
        if (E && E->FColSpan > 0 && E->FRowSpan > 0)
            E->DrawLogicB(Canvas, Y, CellSpacingHorz, CellSpacingVert, Curs);
}

// Lays the content out a second time, now at its final place. It needs FWd and FVSize from
// DrawLogicA and FHt from PlaceRows. Spare is the height left over: FHt 60, content 30, padding
// and border 8 and spacing 2 leave 20, so aMiddle moves the content down by 10 and aBottom by 20.
// An alignment not listed keeps the FYIndent it had.
void TCellObj::DrawLogicB(QPainter* Canvas, int32_t Y, int32_t CellSpacingHorz, int32_t CellSpacingVert,
                          int32_t& Curs)
{
    if (FCell->Count() > 0) {
        const int32_t Spare = FHt - FVSize - (FVrSpace + CellSpacingVert);
        switch (FVAlign) {
        case ThtAlignmentStyle::aTop:
            FYIndent = 0;
            break;
        case ThtAlignmentStyle::aMiddle:
            FYIndent = Spare / 2;
            break;
        case ThtAlignmentStyle::aBaseline:
        case ThtAlignmentStyle::aBottom:
            FYIndent = Spare;
            break;
        default:
            break;
        }
        int32_t ScrollWidth = 0;
        // The width is the same as in DrawLogicA, so the content is laid out to the width its
        // height was measured for.
        FCell->DoLogic(Canvas, Y + FPad.Top + FBrd.Top + CellSpacingVert + FYIndent,
                       FWd - (FHzSpace + CellSpacingHorz), FHt - FVrSpace - CellSpacingVert, 0, ScrollWidth, Curs);
    }
    // Outside the test for content, as an empty cell can have a background picture too.
    const ThtDocument* Doc = FCell->Document();
    if (BGImage && Doc && Doc->ShowImages) {
        BGImage->DrawLogicInline(Canvas, nullptr, 100, 0);
        if (BGImage->Image() == BrokenImage()) {
            // A picture that failed to load is dropped for good.
            BGImage.reset();
        } else {
            // Tiled by the next paint.
            BGImage->ClientSizeKnown = true;
            NeedDoImageStuff = true;
        }
    }
}

// THtmlTable ------------------------------------------------------------------

int32_t THtmlTable::DrawLogic1(QPainter* Canvas, int32_t, int32_t Y, int32_t, int32_t, int32_t, int32_t AHeight,
                               int32_t, TIndentManager& IMgr, int32_t& MaxWidth, int32_t& Curs)
{
    // Raised for the whole pass, so that tables inside the cells see a level above 1 and leave the
    // positioning flag alone.
    TTableNestLevel Nest(FDocument);
    const int32_t DocCycle = FDocument ? FDocument->CycleNumber : 0;
    // The cursor is compared as well as the place, because the cells' document positions count
    // from StartCurs. Heights being empty means that the rows have not been measured yet.
    if (CycleNumber == DocCycle && YDraw == Y && ContentTop == Y && DrawTop == Y && StartCurs == Curs
        && !Heights.empty()) {
        // Laid out already in this cycle at this place: only the positioning
        // step of the outermost table is still to come.
        InPositioningStep(FDocument, Nest.Level(), [&](bool Position) {
            // When nothing is positioned, Curs still has to move past the table, by the length
            // recorded when its rows were placed.
            if (Position)
                RepositionRows(Canvas, Y, Curs);
            else
                Curs = StartCurs + Len;
        });
    } else {
        YDraw = ContentTop = DrawTop = Y;
        StartCurs = Curs;
        int32_t* FirstLine = nullptr;
        // The pointer is taken before the cells are laid out and written after them, so the value
        // that remains is the table's bottom edge.
        if (FDocument && FDocument->FirstLineHtPtr && *FDocument->FirstLineHtPtr == 0)
            FirstLine = FDocument->FirstLineHtPtr;
        // Widths have to be settled first, since measuring the rows adds them up into each cell's
        // FWd.
        TableWidth = DistributeWidths(Canvas, Y, IMgr);
        SectionHeight = PlaceRows(Canvas, Y, AHeight, Curs);
        Len = Curs - StartCurs;
        DrawHeight = SectionHeight;
        ContentBot = DrawBot = Y + SectionHeight;
        if (FirstLine)
            *FirstLine = YDraw + SectionHeight;
        // Set only after PlaceRows, which compares the old number with the document's to decide
        // whether the rows must be measured again.
        CycleNumber = DocCycle;
    }
    MaxWidth = TableWidth;
    return SectionHeight;
}

// Places the rows at Y from the Heights already found, without measuring. The cells' FWd, FHt and
// FVSize must still be those of the earlier pass.
void THtmlTable::RepositionRows(QPainter* Canvas, int32_t Y, int32_t& Curs)
{
    for (size_t R = 0; R < Rows.size() && R < Heights.size(); ++R) {
        Rows[R]->RowHeight = Heights[R];
        Rows[R]->DrawLogicB(Canvas, Y, FCellSpacingHorz, FCellSpacingVert, Curs);
        Y += Heights[R];
    }
}

// Measures the rows when the cycle is new or no heights exist, then walks down them once to set
// row and cell heights, gather the head and foot figures that printing uses, and position the
// cells. In the same cycle the heights are reused, even at another Y.
int32_t THtmlTable::PlaceRows(QPainter* Canvas, int32_t Y, int32_t AHeight, int32_t& Curs)
{
    const int32_t DocCycle = FDocument ? FDocument->CycleNumber : 0;
    if (CycleNumber != DocCycle || Heights.empty())
        FindRowHeights(Canvas, AHeight);
    HeaderHeight = HeaderRowCount = FootHeight = 0;
    FootStartRow = -1;
    bool HasBody = false;
    int32_t H = 0;
    const int RowCount = int(Rows.size());
    const int32_t Level = FDocument ? FDocument->TableNestLevel : 1;
    for (int R = 0; R < RowCount && R < int(Heights.size()); ++R) {
        TCellList& Row = *Rows[size_t(R)];
        Row.RowHeight = Heights[size_t(R)];
        switch (Row.RowType) {
        case TRowType::THead:
            ++HeaderRowCount;
            HeaderHeight += Row.RowHeight;
            break;
        case TRowType::TBody:
            HasBody = true;
            break;
        case TRowType::TFoot:
            // Only the first foot row sets the offset: after rows of 20, 30 and 30 it is 80.
            if (FootStartRow < 0) {
                FootStartRow = R;
                FootOffset = H;
            }
            FootHeight += Row.RowHeight;
            break;
        }
        Row.RowSpanHeight = 0;
        H += Row.RowHeight;
        for (int C = 0; C < Row.Count(); ++C) {
            auto* Cell = CellOf(Row[C]);
            if (!Cell)
                continue;
            // A cell spanning rows of 20 and 30 gets 50. Heights is complete before this loop, so
            // rows further down can be added up already.
            Cell->FHt = TableSum(Heights, size_t(R), size_t(R) + size_t(std::max(Cell->FRowSpan, 0)));
            Row.RowSpanHeight = std::max(Row.RowSpanHeight, Cell->FHt);
        }
        InPositioningStep(FDocument, Level, [&](bool Position) {
            if (Position)
                Row.DrawLogicB(Canvas, Y, FCellSpacingHorz, FCellSpacingVert, Curs);
        });
        Y += Row.RowHeight;
    }
    HeadOrFoot = (HeaderHeight > 0 || FootHeight > 0) && HasBody;
    // Every row's height includes one spacing, so the last one closes the table at the bottom: two
    // rows of 22 with spacing 2 make 46.
    return H + FCellSpacingVert;
}

// Finds a minimum and a desired height for each row, one pass per span length, and then fits them
// to AHeight. Shorter spans go first, so a longer span adds only what its rows still lack.
void THtmlTable::FindRowHeights(QPainter* Canvas, int32_t AHeight)
{
    const int N = int(Rows.size());
    if (N == 0)
        return;
    const int32_t SpV = FCellSpacingVert;
    // The closing spacing that PlaceRows adds again is taken off here. For 200 with spacing 2 and
    // three rows, the rows share 198, and percents are taken of 192.
    AHeight -= SpV;
    Heights.assign(size_t(N), 0);
    std::vector<int32_t> Mins(size_t(N), 0), Desired(size_t(N), 0);
    std::vector<bool> Specified(size_t(N), false);
    const int32_t AvailH = std::max(0, AHeight - SpV * N);

    bool More = true;
    for (int32_t Span = 1; More; ++Span) {
        More = false;
        for (int R = 0; R < N && R + Span <= N; ++R) {
            int32_t D = 0;
            bool Spec = false, M = false;
            int32_t H = Rows[size_t(R)]->DrawLogicA(Canvas, Widths, Span, FCellSpacingHorz, SpV, AvailH, N, D,
                                                    Spec, M);
            H += SpV;
            D += SpV;
            More = More || M;
            if (Span == 1) {
                Mins[size_t(R)] = H;
                Desired[size_t(R)] = D;
                Specified[size_t(R)] = Specified[size_t(R)] || Spec;
                continue;
            }
            // Nothing beyond the spacing means that no cell with this span asks for height in this
            // row.
            if (H <= SpV)
                continue;
            int32_t S = 0, DS = 0;
            for (int K = R; K < R + Span; ++K) {
                S += Mins[size_t(K)];
                DS += Desired[size_t(K)];
                // A height given on a spanning cell counts for all its rows, which then take no
                // part in the sharing among free rows below.
                Specified[size_t(K)] = Specified[size_t(K)] || Spec;
            }
            // The excess of a spanning cell is shared evenly, the remainder
            // going to the last row of its span.
            auto Share = [&](std::vector<int32_t>& A, int32_t Excess) {
                for (int K = R; K < R + Span; ++K)
                    A[size_t(K)] += Excess / Span;
                A[size_t(R + Span - 1)] += Excess % Span;
            };
            // A cell of 100 over three rows of 20 has an excess of 40, which makes them 33, 33 and
            // 34.
            if (H > S)
                Share(Mins, H - S);
            if (D > DS)
                Share(Desired, D - DS);
        }
    }

    int32_t MinSum = 0, DesSum = 0;
    int Free = 0;
    for (int R = 0; R < N; ++R) {
        MinSum += Mins[size_t(R)];
        DesSum += Desired[size_t(R)];
        Free += !Specified[size_t(R)];
    }
    // The minima win whenever they fill the table's height. That covers an AHeight of 0 as well,
    // which is at most 0 after the spacing is taken off.
    if (MinSum >= AHeight) {
        Heights = Mins;
    } else if (DesSum < AHeight) {
        // Rows without a given height take all the extra, the last of them the remainder as well:
        // 11 over two such rows is 5 and 6.
        if (Free > 0) {
            Heights = Desired;
            const int32_t Extra = AHeight - DesSum;
            int Seen = 0;
            for (int R = 0; R < N; ++R)
                if (!Specified[size_t(R)]) {
                    ++Seen;
                    Heights[size_t(R)] += Extra / Free + (Seen == Free ? Extra % Free : 0);
                }
        } else if (DesSum > 0) {
            // With every row specified, all grow in proportion: 30 and 60 in a height of 180
            // become 60 and 120. The last row takes what is left, so rounding cannot change the
            // total.
            const double F = double(AHeight) / DesSum;
            int32_t Given = 0;
            for (int R = 0; R < N - 1; ++R) {
                Heights[size_t(R)] = int32_t(std::nearbyint(F * Desired[size_t(R)]));
                Given += Heights[size_t(R)];
            }
            Heights[size_t(N - 1)] = AHeight - Given;
        }
    } else if (DesSum != MinSum) {
        // The height lies between both sums, so each row gets the same fraction of its way from
        // minimum to desired. Minima 20 and 40, desired 60 and 60 and a height of 90 give F 0.5
        // and rows of 40 and 50.
        const double F = double(AHeight - MinSum) / (DesSum - MinSum);
        int32_t Given = 0;
        for (int R = 0; R < N - 1; ++R) {
            Heights[size_t(R)] =
                Mins[size_t(R)] + int32_t(std::nearbyint(F * (Desired[size_t(R)] - Mins[size_t(R)])));
            Given += Heights[size_t(R)];
        }
        Heights[size_t(N - 1)] = AHeight - Given;
    } else {
        Heights = Mins;
    }
}

// Column widths: what each column needs at least and at most, its percent
// and weight, and how the columns share the width the table gets.
#include "html/layout/block_box.h"
#include "html/layout/indent_manager.h"
#include "html/layout/section_cells.h"
#include "html/layout/table_model.h"
#include "html/style/style_margins.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace {

using TArray = std::vector<int32_t>;
using TKinds = std::vector<TWidthType>;

// The range routines visit the columns of one kind from Last down to Start;
// the leftmost of them (when Count has come down to 1) takes the rest, so
// that totals come out exact.
struct TColumnPass
{
    const TKinds& Kinds;
    const TArray& Percents;
    const TArray& Multis;

    int CountKind(TWidthType K, int Start, int Last) const
    {
        int N = 0;
        for (int I = Start; I <= Last; ++I)
            N += Kinds[size_t(I)] == K;
        return N;
    }

    // The walk the range routines share: of the columns Take picks, Each(I)
    // for every one but the leftmost, Rest(I) for that one.
    template <class TTake, class TEach, class TRest>
    static void WalkColumns(int Start, int Last, int Count, TTake Take, TEach Each, TRest Rest)
    {
        for (int I = Last; I >= Start; --I) {
            if (!Take(I))
                continue;
            if (Count > 1) {
                Each(I);
                --Count;
            } else {
                Rest(I);
                break;
            }
        }
    }

    template <class TEach, class TRest>
    void WalkKind(TWidthType K, int Start, int Last, int Count, TEach Each, TRest Rest) const
    {
        WalkColumns(Start, Last, Count, [&](int I) { return Kinds[size_t(I)] == K; }, Each, Rest);
    }

    // Relative columns with a weight.
    bool Weighted(int I) const { return Kinds[size_t(I)] == TWidthType::wtRelative && Multis[size_t(I)] > 0; }

    void ScaleKindToTotal(TWidthType K, TArray& A, int Start, int Last, int32_t NewTotal, int32_t OldTotal,
                          int Count) const
    {
        // A zero basis gives every column an equal share.
        const int32_t Share = OldTotal == 0 && Count > 0 ? NewTotal / Count : 0;
        int32_t Given = 0;
        WalkKind(
            K, Start, Last, Count,
            [&](int I) {
                A[size_t(I)] = OldTotal == 0 ? Share : TableMulDiv(A[size_t(I)], NewTotal, OldTotal);
                Given += A[size_t(I)];
            },
            [&](int I) { A[size_t(I)] = NewTotal - Given; });
    }

    void AddExtraByPercent(TArray& A, int Start, int Last, int32_t CellWidth, int32_t CurrentSum, int32_t PercentSum,
                           int Count) const
    {
        const int32_t Extra = CellWidth - CurrentSum;
        int32_t P = 0;
        int32_t Added = 0;
        WalkKind(
            TWidthType::wtPercent, Start, Last, Count,
            [&](int I) {
                P += Percents[size_t(I)];
                const int32_t Inc = TableMulDiv(Extra, P, PercentSum) - Added;
                A[size_t(I)] += Inc;
                Added += Inc;
            },
            [&](int I) { A[size_t(I)] += Extra - Added; });
    }

    void AddExtraByRange(TWidthType K, TArray& A, int Start, int Last, int32_t Extra, int32_t RangeSum, int Count,
                         const TArray& Ranges) const
    {
        int32_t R = 0;
        int32_t Added = 0;
        WalkKind(
            K, Start, Last, Count,
            [&](int I) {
                R += Ranges[size_t(I)];
                const int32_t Inc = TableMulDiv(Extra, R, RangeSum) - Added;
                A[size_t(I)] += Inc;
                Added += Inc;
            },
            [&](int I) {
                if (K == TWidthType::wtNone && Extra > RangeSum + Added) {
                    // More than the ranges can take: the surplus goes by size.
                    const int32_t U = Extra - Added - RangeSum;
                    int64_t B = 0;
                    for (int J = Start; J <= Last; ++J)
                        if (Kinds[size_t(J)] == K)
                            B += A[size_t(J)] + Ranges[size_t(J)];
                    if (B > 0)
                        for (int J = Last; J > Start; --J)
                            if (Kinds[size_t(J)] == K) {
                                const int32_t Inc = int32_t(int64_t(A[size_t(J)] + Ranges[size_t(J)]) * U / B);
                                A[size_t(J)] += Inc;
                                Added += Inc;
                            }
                }
                A[size_t(I)] += Extra - Added;
            });
    }

    void DistributeByWeight(TArray& A, int Start, int Last, int32_t Total, int32_t WeightSum, bool UseCurrent) const
    {
        double W = 0;
        int Count = 0;
        for (int I = Start; I <= Last; ++I) {
            if (Kinds[size_t(I)] != TWidthType::wtRelative)
                continue;
            if (Multis[size_t(I)] > 0) {
                ++Count;
                if (UseCurrent)
                    W = std::max(W, double(A[size_t(I)]) / Multis[size_t(I)]);
            } else {
                Total -= A[size_t(I)];
            }
        }
        if (Count == 0 || WeightSum <= 0)
            return;
        W = std::max(W, double(Total) / WeightSum);
        Total = std::max(Total, int32_t(std::trunc(W * WeightSum)));
        int64_t M = 0;
        int32_t Given = 0;
        WalkColumns(
            Start, Last, Count, [&](int I) { return Weighted(I); },
            [&](int I) {
                M += Multis[size_t(I)];
                const int32_t Upto = int32_t(std::trunc(double(M) * W));
                A[size_t(I)] = Upto - Given;
                Given = Upto;
            },
            [&](int I) { A[size_t(I)] = Total - Given; });
    }

    // Widths proportional to the weights, at the largest width per weight
    // unit found and at least one pixel per unit.
    void NormalizeWeights(TArray& A) const
    {
        int32_t U = 100;
        int32_t WS = 0;
        int Count = 0;
        for (size_t I = 0; I < A.size(); ++I)
            if (Weighted(int(I))) {
                U = std::max(U, TableMulDiv(A[I], 100, Multis[I]));
                WS += Multis[I];
                ++Count;
            }
        const int32_t Total = TableMulDiv(U, WS, 100);
        int32_t M = 0;
        int32_t Given = 0;
        WalkColumns(
            0, int(A.size()) - 1, Count, [&](int I) { return Weighted(I); },
            [&](int I) {
                M += Multis[size_t(I)];
                const int32_t Upto = TableMulDiv(M, U, 100);
                A[size_t(I)] = Upto - Given;
                Given = Upto;
            },
            [&](int I) { A[size_t(I)] = Total - Given; });
    }
};

int32_t Sum(const TArray& A, int Start, int Last)
{
    return TableSum(A, size_t(Start), size_t(Last + 1));
}

void PromoteColumnKind(TWidthType& Column, TWidthType Cell)
{
    switch (Cell) {
    case TWidthType::wtAbsolute:
        Column = TWidthType::wtAbsolute;
        break;
    case TWidthType::wtPercent:
        if (Column == TWidthType::wtNone || Column == TWidthType::wtRelative)
            Column = TWidthType::wtPercent;
        break;
    case TWidthType::wtRelative:
        if (Column == TWidthType::wtNone)
            Column = TWidthType::wtRelative;
        break;
    default:
        break;
    }
}

// The percents of the columns as parts of the table's room, each cut so
// that from left to right they add up to the whole at most.
std::vector<double> PercentShares(const TKinds& Kinds, const TArray& Percents)
{
    std::vector<double> P(Kinds.size(), 0);
    double Left = 1;
    for (size_t I = 0; I < Kinds.size(); ++I)
        if (Kinds[I] == TWidthType::wtPercent && Percents[I] > 0 && Left > 0) {
            P[I] = std::min(Percents[I] / 1000.0, Left);
            Left -= P[I];
        }
    return P;
}

// Room a table asks for where percent columns leave the others no room at
// all; it takes all it is given.
constexpr double cAllTheRoom = 1 << 22;

}  // namespace

// The block's min-width and max-width are of the whole table, border and
// padding included; the columns have what is inside them.
int32_t THtmlTable::BlockBorderPadding() const
{
    const TBlock* B = FOwnerTableBlock;
    return B->MargValue(BorderLeftWidth) + B->MargValue(PaddingLeft) + B->MargValue(PaddingRight)
           + B->MargValue(BorderRightWidth);
}

int32_t THtmlTable::BlockMinWidth() const
{
    const int32_t V = FOwnerTableBlock ? FOwnerTableBlock->MargValue(piMinWidth) : 0;
    return V > 0 && V != AutoValue ? std::max(0, V - BlockBorderPadding()) : 0;
}

int32_t THtmlTable::BlockMaxWidth() const
{
    const int32_t V = FOwnerTableBlock ? FOwnerTableBlock->MargValue(piMaxWidth) : 0;
    return V > 0 && V != AutoValue ? std::max(1, V - BlockBorderPadding()) : 0;
}

void THtmlTable::SpreadSpanPercent(int First, int Last, int32_t Percent)
{
    // What a spanning cell's percent asks for beyond its columns' percents
    // goes to its columns without a width, by their maxima (evenly where
    // they have none); they become percent columns.
    double WeightSum = 0;
    int Open = 0;
    for (int I = First; I <= Last; ++I)
        if (ColumnSpecs[size_t(I)] == TWidthType::wtNone) {
            ++Open;
            WeightSum += std::max(0, MaxWidths[size_t(I)]);
        }
    if (Percent <= 0 || Open == 0)
        return;
    double Upto = 0;
    int32_t Given = 0;
    for (int I = First; I <= Last; ++I) {
        if (ColumnSpecs[size_t(I)] != TWidthType::wtNone)
            continue;
        const double Weight = WeightSum > 0 ? std::max(0, MaxWidths[size_t(I)]) / WeightSum : 1.0 / Open;
        Upto += Percent * Weight;
        const int32_t Share = int32_t(std::lround(Upto)) - Given;
        Given += Share;
        Percents[size_t(I)] = Share;
        ColumnSpecs[size_t(I)] = TWidthType::wtPercent;
    }
}

void THtmlTable::AnalyzeColumns(QPainter* Canvas)
{
    const int N = NumCols;
    std::fill(MinWidths.begin(), MinWidths.end(), 0);
    std::fill(MaxWidths.begin(), MaxWidths.end(), 0);
    std::fill(Percents.begin(), Percents.end(), 0);
    std::fill(Multis.begin(), Multis.end(), 0);
    std::fill(ColumnSpecs.begin(), ColumnSpecs.end(), TWidthType::wtNone);
    bool HasWeightSpec = false;
    if (FColSpecs) {
        for (int C = 0; C < std::min(N, int(FColSpecs->size())); ++C) {
            const TSpecWidth& W = (*FColSpecs)[size_t(C)]->ColWidth();
            ColumnSpecs[size_t(C)] = W.VType;
            switch (W.VType) {
            case TWidthType::wtAbsolute:
                // The width of the column's cells, beside the spacing.
                MinWidths[size_t(C)] = MaxWidths[size_t(C)] = W.Value + FCellSpacingHorz;
                break;
            case TWidthType::wtPercent:
                Percents[size_t(C)] = W.Value;
                break;
            case TWidthType::wtRelative:
                Multis[size_t(C)] = W.Value;
                HasWeightSpec = HasWeightSpec || W.Value > 0;
                break;
            default:
                break;
            }
        }
    }
    const TColumnPass Pass{ColumnSpecs, Percents, Multis};
    // Cells of one column first, in row order; then the spanning cells
    // span by span, each span's in row and column order.
    struct TSpanning
    {
        int32_t Span;
        int R, C;
    };
    std::vector<TSpanning> Spanning;
    for (size_t R = 0; R < Rows.size(); ++R) {
        const TCellList& Row = *Rows[R];
        for (int C = 0; C < Row.Count(); ++C)
            if (const TCellObjBase* E = Row[C]; E && E->FColSpan > 1)
                Spanning.push_back({E->FColSpan, int(R), C});
    }
    std::stable_sort(Spanning.begin(), Spanning.end(),
                     [](const TSpanning& A, const TSpanning& B) { return A.Span < B.Span; });
    auto Widen = [&](TCellObjBase* E, int C, int32_t Span) {
        TCellObjCell* Cell = E->Cell();
        if (!Cell)
            return;
        int32_t CellMin = 0, CellMax = 0;
        Cell->MinMaxWidth(Canvas, CellMin, CellMax, 0, 0);
        if (E->FSpecWdMin.VType == TWidthType::wtAbsolute)
            CellMin = std::max(CellMin, E->FSpecWdMin.Value);
        if (E->FSpecWdMax.VType == TWidthType::wtAbsolute)
            CellMax = std::min(CellMax, E->FSpecWdMax.Value);
        int32_t CellPercent = 0, CellWeight = 0;
        switch (E->FSpecWd.VType) {
        case TWidthType::wtAbsolute:
            // A cell never narrower than its width.
            CellMin = std::max(CellMin, E->FSpecWd.Value);
            CellMax = E->FSpecWd.Value;
            break;
        case TWidthType::wtPercent:
            CellPercent = E->FSpecWd.Value;
            break;
        case TWidthType::wtRelative:
            CellWeight = E->FSpecWd.Value;
            break;
        default:
            break;
        }
        CellMax = std::max(CellMax, CellMin);
        CellMin += FCellSpacingHorz + E->FHzSpace;
        CellMax += FCellSpacingHorz + E->FHzSpace;
        if (Span == 1) {
            const size_t I = size_t(C);
            MinWidths[I] = std::max(MinWidths[I], CellMin);
            MaxWidths[I] = std::max(MaxWidths[I], CellMax);
            Percents[I] = std::max(Percents[I], CellPercent);
            Multis[I] = std::max(Multis[I], CellWeight);
            PromoteColumnKind(ColumnSpecs[I], E->FSpecWd.VType);
            return;
        }
        const int L = C + Span - 1;
        auto PercentSum = [&] {
            int32_t PS = 0;
            for (int I = C; I <= L; ++I)
                if (ColumnSpecs[size_t(I)] == TWidthType::wtPercent)
                    PS += Percents[size_t(I)];
            return PS;
        };
        if (CellPercent > 0)
            SpreadSpanPercent(C, L, CellPercent - PercentSum());
        const int32_t MinSum = Sum(MinWidths, C, L);
        const int32_t MaxSum = Sum(MaxWidths, C, L);
        if (CellMin <= MinSum && CellMax <= MaxSum)
            return;
        const int NNone = Pass.CountKind(TWidthType::wtNone, C, L);
        const int NRel = Pass.CountKind(TWidthType::wtRelative, C, L);
        const int NPct = Pass.CountKind(TWidthType::wtPercent, C, L);
        const int NAbs = Pass.CountKind(TWidthType::wtAbsolute, C, L);
        auto RaiseMaxToMin = [&] {
            for (int I = C; I <= L; ++I)
                MaxWidths[size_t(I)] = std::max(MaxWidths[size_t(I)], MinWidths[size_t(I)]);
        };
        auto WidenKind = [&](TWidthType K, int Count) {
            if (CellMin > MinSum) {
                int32_t O = 0;
                for (int I = C; I <= L; ++I)
                    if (ColumnSpecs[size_t(I)] != K)
                        O += MinWidths[size_t(I)];
                Pass.ScaleKindToTotal(K, MinWidths, C, L, CellMin - O, MinSum - O, Count);
            }
            if (CellMax > MaxSum) {
                int32_t O = 0;
                for (int I = C; I <= L; ++I)
                    if (ColumnSpecs[size_t(I)] != K)
                        O += MaxWidths[size_t(I)];
                Pass.ScaleKindToTotal(K, MaxWidths, C, L, CellMax - O, MaxSum - O, Count);
            }
            RaiseMaxToMin();
        };
        auto WidenKindByRange = [&](TWidthType K, int Count) {
            // By column, as the range routines read it.
            TArray Ranges(size_t(N), 0);
            for (int I = C; I <= L; ++I)
                Ranges[size_t(I)] = MaxWidths[size_t(I)] - MinWidths[size_t(I)];
            if (CellMin > MinSum)
                Pass.AddExtraByRange(K, MinWidths, C, L, CellMin - MinSum, MaxSum - MinSum, Count, Ranges);
            if (CellMax > MaxSum)
                Pass.AddExtraByRange(K, MaxWidths, C, L, CellMax - MaxSum, MaxSum - MinSum, Count, Ranges);
            RaiseMaxToMin();
        };
        if (NNone > 0) {
            WidenKind(TWidthType::wtNone, NNone);
        } else if (NRel > 0) {
            int32_t WS = 0;
            for (int I = C; I <= L; ++I)
                if (ColumnSpecs[size_t(I)] == TWidthType::wtRelative)
                    WS += Multis[size_t(I)];
            if (WS > 0) {
                if (CellMin > MinSum)
                    Pass.DistributeByWeight(MinWidths, C, L, CellMin, WS, true);
                if (CellMax > MaxSum)
                    Pass.DistributeByWeight(MaxWidths, C, L, CellMax, WS, true);
            } else if (MaxSum > MinSum) {
                WidenKindByRange(TWidthType::wtRelative, NRel);
            } else {
                WidenKind(TWidthType::wtRelative, NRel);
            }
        } else if (NPct > 0) {
            if (MaxSum > MinSum) {
                WidenKindByRange(TWidthType::wtPercent, NPct);
            } else if (const int32_t PS = PercentSum(); PS > 0) {
                if (CellMin > MinSum)
                    Pass.AddExtraByPercent(MinWidths, C, L, CellMin, MinSum, PS, NPct);
                if (CellMax > MaxSum)
                    Pass.AddExtraByPercent(MaxWidths, C, L, CellMax, MaxSum, PS, NPct);
            } else {
                WidenKind(TWidthType::wtPercent, NPct);
            }
        } else {
            WidenKind(TWidthType::wtAbsolute, NAbs);
        }
    };
    for (size_t R = 0; R < Rows.size(); ++R) {
        const TCellList& Row = *Rows[R];
        for (int C = 0; C < Row.Count(); ++C)
            if (TCellObjBase* E = Row[C]; E && E->FColSpan == 1)
                Widen(E, C, 1);
    }
    for (const TSpanning& S : Spanning) {
        const TCellList& Row = *Rows[size_t(S.R)];
        if (S.C + S.Span <= Row.Count())
            Widen(Row[S.C], S.C, S.Span);
    }
    if (HasWeightSpec) {
        Pass.NormalizeWeights(MinWidths);
        Pass.NormalizeWeights(MaxWidths);
    }
}

void THtmlTable::FixedColumnWidths(int32_t Avail, std::vector<int32_t>& Out) const
{
    const int N = NumCols;
    Out.assign(size_t(N), 0);
    std::vector<bool> Given(size_t(N), false);
    // The first K of Count even parts of Total, so that all Count add up to it.
    auto Part = [](int32_t Total, int K, int Count) { return int32_t(int64_t(Total) * K / Count); };
    // A percent is of the room the cells' boxes share, the spacing not in it.
    const int32_t Room = std::max(0, Avail - N * FCellSpacingHorz);
    auto WidthOf = [&](const TSpecWidth& W, int32_t Extra) -> int32_t {
        if (W.VType == TWidthType::wtAbsolute)
            return std::max(0, W.Value) + Extra;
        if (W.VType == TWidthType::wtPercent && Avail > 0)
            return std::max(0, TableMulDiv(Room, W.Value, 1000)) + FCellSpacingHorz;
        return -1;
    };
    // Column elements first, then the cells of the first row for the rest;
    // a spanning cell's width goes evenly to its columns not given one.
    if (FColSpecs)
        for (int C = 0; C < std::min(N, int(FColSpecs->size())); ++C)
            if (const int32_t W = WidthOf((*FColSpecs)[size_t(C)]->ColWidth(), FCellSpacingHorz); W >= 0) {
                Out[size_t(C)] = W;
                Given[size_t(C)] = true;
            }
    if (!Rows.empty()) {
        const TCellList& Row = *Rows[0];
        for (int C = 0; C < std::min(N, Row.Count()); ++C) {
            const TCellObjBase* E = Row[C];
            if (!E || E->FColSpan <= 0)
                continue;
            const int Last = std::min(C + E->FColSpan, N) - 1;
            const int32_t W = WidthOf(E->FSpecWd, FCellSpacingHorz + E->FHzSpace);
            int Open = 0;
            for (int I = C; I <= Last; ++I)
                Open += !Given[size_t(I)];
            if (W < 0 || Open == 0)
                continue;
            for (int I = C, K = 0; I <= Last; ++I)
                if (!Given[size_t(I)]) {
                    Out[size_t(I)] = Part(W, K + 1, Open) - Part(W, K, Open);
                    Given[size_t(I)] = true;
                    ++K;
                }
        }
    }
    // The rest of the width goes evenly to the columns without a width;
    // when every column has one, to all in proportion to their widths.
    const int32_t Sum = SumOf(Out);
    const int32_t Rest = Avail - Sum;
    if (Rest <= 0 || N == 0)
        return;
    int Open = 0;
    for (int C = 0; C < N; ++C)
        Open += !Given[size_t(C)];
    if (Open > 0) {
        for (int C = 0, K = 0; C < N; ++C)
            if (!Given[size_t(C)]) {
                Out[size_t(C)] = Part(Rest, K + 1, Open) - Part(Rest, K, Open);
                ++K;
            }
        return;
    }
    int32_t Before = 0, Handed = 0;
    for (int C = 0; C < N; ++C) {
        Before += Out[size_t(C)];
        const int32_t Upto = C == N - 1 ? Rest : Sum > 0 ? Part(Rest, Before, Sum) : Part(Rest, C + 1, N);
        Out[size_t(C)] += Upto - Handed;
        Handed = Upto;
    }
}

int32_t THtmlTable::ColumnsMaxWidth() const
{
    const int32_t S = FCellSpacingHorz;
    const std::vector<double> P = PercentShares(ColumnSpecs, Percents);
    double Sum = 0, Others = 0, PercentSum = 0, Most = 0;
    for (size_t I = 0; I < MaxWidths.size(); ++I) {
        const double Box = std::max(0, MaxWidths[I] - S);
        Sum += Box;
        if (P[I] > 0) {
            PercentSum += P[I];
            Most = std::max(Most, Box / P[I]);
        } else {
            Others += Box;
        }
    }
    double M = std::max(Sum, Most);
    if (Others > 0 && PercentSum > 0)
        M = PercentSum >= 1 ? cAllTheRoom : std::max(M, Others / (1 - PercentSum));
    M = std::min(M, cAllTheRoom);
    return int32_t(std::lround(M)) + int32_t(MaxWidths.size()) * S;
}

void THtmlTable::MinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t, int32_t)
{
    BuildGrid();
    if (FixedLayout) {
        // The content does not count: only the widths given in pixels.
        TArray Given;
        FixedColumnWidths(0, Given);
        Min = Max = std::max(SumOf(Given) + FCellSpacingHorz, tblWidthAttr);
        // A percent of the container is had whatever the content: around
        // it, an automatic table takes all the room it can, as in browsers.
        if (PercentWidth)
            Max = std::max(Max, int32_t(cAllTheRoom));
        return;
    }
    AnalyzeColumns(Canvas);
    const int32_t ContentMin = SumOf(MinWidths) + FCellSpacingHorz;
    Min = std::max(ContentMin, tblWidthAttr);
    Max = std::max(ColumnsMaxWidth() + FCellSpacingHorz, tblWidthAttr);
    if (const int32_t BMin = BlockMinWidth(); BMin >= 1) {
        Min = std::max(Min, BMin);
        Max = std::max(Max, BMin);
    }
    // A max-width below what the cells need at least leaves the table as
    // wide as that, its border around them, not through them.
    if (const int32_t BMax = BlockMaxWidth(); BMax >= 1) {
        Min = std::max(ContentMin, std::min(Min, BMax));
        Max = std::max(ContentMin, std::min(Max, BMax));
    }
}

// The columns share the table's room as browsers share it (the automatic
// layout CSS 2.1 sketches in 17.5.2.2): every column gets its minimum; then,
// as far as the room goes, percent columns their percent, columns of a
// given width that width, the others their maximum, each step reached in
// proportion to what it adds; room beyond all maxima goes to the columns
// without a width by their maxima, else to those of a given width, else to
// the percent columns by their percent.
int32_t THtmlTable::DistributeWidths(QPainter* Canvas, int32_t Y, const TIndentManager& IMgr)
{
    const bool Specified = tblWidthAttr > 0;
    int32_t Avail = Specified ? tblWidthAttr : IMgr.RightSide(Y) - IMgr.LeftIndent(Y);
    Avail -= FCellSpacingHorz;
    BuildGrid();
    if (FixedLayout) {
        FixedColumnWidths(std::max(0, Avail), Widths);
        return SumOf(Widths) + FCellSpacingHorz;
    }
    AnalyzeColumns(Canvas);
    const int N = NumCols;
    const int32_t S = FCellSpacingHorz;
    if (N == 0) {
        Widths.clear();
        return S;
    }
    // Each column's width holds one spacing beside its cells' box; the
    // steps below are of the boxes.
    const size_t Count = size_t(N);
    std::vector<double> Min(Count, 0.0), Max(Count, 0.0);
    double MinSum = 0;
    for (size_t I = 0; I < Count; ++I) {
        Min[I] = std::max(0, MinWidths[I] - S);
        Max[I] = std::max(Min[I], double(MaxWidths[I] - S));
        MinSum += Min[I];
    }
    const std::vector<double> P = PercentShares(ColumnSpecs, Percents);
    const double Spacing = double(N) * S;
    double Target = double(Avail) - Spacing;
    if (!Specified) {
        // As wide as the content asks for, as far as there is room.
        double Most = ColumnsMaxWidth() - Spacing;
        if (const int32_t BMax = BlockMaxWidth(); BMax > 0)
            Most = std::min(Most, BMax - S - Spacing);
        const double Least = BlockMinWidth() - S - Spacing;
        Target = std::max(std::min(Target, Most), std::min(Target, Least));
    }
    Target = std::max(Target, MinSum);

    auto Kind = [&](size_t I) { return ColumnSpecs[I]; };
    std::vector<double> Guess[4];
    Guess[0] = Min;
    Guess[1] = Min;
    for (size_t I = 0; I < Count; ++I)
        if (P[I] > 0)
            Guess[1][I] = std::max(Min[I], P[I] * Target);
    Guess[2] = Guess[1];
    Guess[3] = Guess[1];
    for (size_t I = 0; I < Count; ++I) {
        if (Kind(I) == TWidthType::wtAbsolute)
            Guess[2][I] = Max[I];
        if (P[I] <= 0)
            Guess[3][I] = Max[I];
    }
    double Sums[4];
    for (int K = 0; K < 4; ++K) {
        Sums[K] = 0;
        for (double G : Guess[K])
            Sums[K] += G;
    }

    std::vector<double> W;
    if (Target <= Sums[0]) {
        W = Guess[0];
    } else if (Target <= Sums[3]) {
        int K = 1;
        while (Target > Sums[K])
            ++K;
        const double F = (Target - Sums[K - 1]) / (Sums[K] - Sums[K - 1]);
        W.resize(Count);
        for (size_t I = 0; I < Count; ++I)
            W[I] = Guess[K - 1][I] + F * (Guess[K][I] - Guess[K - 1][I]);
    } else {
        W = Guess[3];
        const double Extra = Target - Sums[3];
        // The first group that has members takes it all, by their weights,
        // or evenly when these are all 0.
        using TPick = std::function<bool(size_t)>;
        using TWeight = std::function<double(size_t)>;
        auto Free = [&](size_t I) { return Kind(I) == TWidthType::wtNone; };
        auto Relative = [&](size_t I) { return Kind(I) == TWidthType::wtRelative; };
        const TWeight ByMax = [&](size_t I) { return Max[I]; };
        const TWeight Even = [](size_t) { return 0.0; };
        const std::pair<TPick, TWeight> Groups[] = {
            {[&](size_t I) { return Free(I) && Max[I] > 0; }, ByMax},
            {[&](size_t I) { return Relative(I) && Multis[I] > 0; }, [&](size_t I) { return double(Multis[I]); }},
            {[&](size_t I) { return Free(I) || Relative(I); }, Even},
            {[&](size_t I) { return Kind(I) == TWidthType::wtAbsolute && Max[I] > 0; }, ByMax},
            {[&](size_t I) { return P[I] > 0; }, [&](size_t I) { return P[I]; }},
            {[](size_t) { return true; }, Even},
        };
        for (const auto& [Member, Weight] : Groups) {
            double WeightSum = 0;
            int Members = 0;
            for (size_t I = 0; I < Count; ++I)
                if (Member(I)) {
                    ++Members;
                    WeightSum += Weight(I);
                }
            if (Members == 0)
                continue;
            for (size_t I = 0; I < Count; ++I)
                if (Member(I))
                    W[I] += WeightSum > 0 ? Extra * Weight(I) / WeightSum : Extra / Members;
            break;
        }
    }
    // Whole pixels that add up as the fractions do.
    Widths.assign(Count, 0);
    double Sum = 0;
    int64_t Placed = 0;
    for (size_t I = 0; I < Count; ++I) {
        Sum += W[I];
        const int64_t Upto = std::llround(Sum);
        Widths[I] = int32_t(std::clamp<int64_t>(Upto - Placed, 0, int64_t(cAllTheRoom))) + S;
        Placed = Upto;
    }
    return SumOf(Widths) + S;
}

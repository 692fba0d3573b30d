// Column widths: what each column needs at least and at most, its percent
// and weight, and how the columns share the width the table gets.
#include "html/layout/block_box.h"
#include "html/layout/indent_manager.h"
#include "html/layout/section_cells.h"
#include "html/layout/table_model.h"
#include "html/style/style_margins.h"

#include <algorithm>
#include <cmath>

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

    void ScaleKindCumulative(TWidthType K, TArray& A, int Start, int Last, int32_t NewTotal, int32_t OldTotal,
                             int Count) const
    {
        const int N = Count;
        int Visited = 0;
        int64_t S = 0;
        int32_t Given = 0;
        WalkKind(
            K, Start, Last, Count,
            [&](int I) {
                S += A[size_t(I)];
                ++Visited;
                // A zero basis gives every column an equal share.
                const int32_t Upto = OldTotal == 0 ? int32_t(int64_t(NewTotal) * Visited / N)
                                                   : TableMulDiv(int32_t(S), NewTotal, OldTotal);
                A[size_t(I)] = Upto - Given;
                Given = Upto;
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

}  // namespace

int32_t THtmlTable::BlockMinWidth() const
{
    return FOwnerTableBlock ? FOwnerTableBlock->MargValue(piMinWidth) : 0;
}

int32_t THtmlTable::BlockMaxWidth() const
{
    return FOwnerTableBlock ? FOwnerTableBlock->MargValue(piMaxWidth) : 0;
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
                MinWidths[size_t(C)] = MaxWidths[size_t(C)] = W.Value;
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
    std::vector<int32_t> RowSpanMax(Rows.size(), 1);
    int32_t AllSpanMax = 1;
    for (int32_t Span = 1; Span <= AllSpanMax; ++Span) {
        for (size_t R = 0; R < Rows.size(); ++R) {
            if (RowSpanMax[R] < Span)
                continue;
            const TCellList& Row = *Rows[R];
            for (int C = 0; C <= Row.Count() - Span; ++C) {
                TCellObjBase* E = Row[C];
                if (!E)
                    continue;
                if (E->FColSpan != Span) {
                    if (Span == 1 && E->FColSpan > RowSpanMax[R]) {
                        RowSpanMax[R] = E->FColSpan;
                        AllSpanMax = std::max(AllSpanMax, E->FColSpan);
                    }
                    continue;
                }
                TCellObjCell* Cell = E->Cell();
                if (!Cell)
                    continue;
                int32_t CellMin = 0, CellMax = 0;
                Cell->MinMaxWidth(Canvas, CellMin, CellMax, 0, 0);
                if (E->FSpecWdMin.VType == TWidthType::wtAbsolute)
                    CellMin = std::max(CellMin, E->FSpecWdMin.Value);
                if (E->FSpecWdMax.VType == TWidthType::wtAbsolute)
                    CellMax = std::min(CellMax, E->FSpecWdMax.Value);
                int32_t CellPercent = 0, CellWeight = 0;
                switch (E->FSpecWd.VType) {
                case TWidthType::wtAbsolute:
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
                    continue;
                }
                const int L = C + Span - 1;
                const int32_t MinSum = Sum(MinWidths, C, L);
                const int32_t MaxSum = Sum(MaxWidths, C, L);
                if (CellMin <= MinSum && CellMax <= MaxSum)
                    continue;
                const int NNone = Pass.CountKind(TWidthType::wtNone, C, L);
                const int NRel = Pass.CountKind(TWidthType::wtRelative, C, L);
                const int NPct = Pass.CountKind(TWidthType::wtPercent, C, L);
                const int NAbs = Pass.CountKind(TWidthType::wtAbsolute, C, L);
                auto PercentSum = [&] {
                    int32_t PS = 0;
                    for (int I = C; I <= L; ++I)
                        if (ColumnSpecs[size_t(I)] == TWidthType::wtPercent)
                            PS += Percents[size_t(I)];
                    return PS;
                };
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
                    TArray Ranges(size_t(N), 0);
                    for (int I = C; I <= L; ++I)
                        Ranges[size_t(I)] = MaxWidths[size_t(I)] - MinWidths[size_t(I)];
                    if (CellMin > MinSum)
                        Pass.AddExtraByRange(K, MinWidths, C, L, CellMin - MinSum, MaxSum - MinSum, Count, Ranges);
                    if (CellMax > MaxSum)
                        Pass.AddExtraByRange(K, MaxWidths, C, L, CellMax - MaxSum, MaxSum - MinSum, Count, Ranges);
                    RaiseMaxToMin();
                };
                if (CellPercent > 0) {
                    const int32_t PS = PercentSum();
                    if (PS > CellPercent)
                        continue;
                    if (NNone > 0) {
                        Pass.ScaleKindToTotal(TWidthType::wtNone, Percents, C, L, CellPercent - PS, 0, NNone);
                        for (int I = C; I <= L; ++I)
                            ColumnSpecs[size_t(I)] = TWidthType::wtPercent;
                        continue;
                    }
                }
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
            }
        }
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
    auto WidthOf = [&](const TSpecWidth& W, int32_t Extra) -> int32_t {
        if (W.VType == TWidthType::wtAbsolute)
            return std::max(0, W.Value) + Extra;
        if (W.VType == TWidthType::wtPercent && Avail > 0)
            return std::max(0, TableMulDiv(Avail, W.Value, 1000));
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

void THtmlTable::MinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t, int32_t)
{
    BuildGrid();
    if (FixedLayout) {
        // The content does not count: only the widths given in pixels.
        TArray Given;
        FixedColumnWidths(0, Given);
        Min = Max = std::max(SumOf(Given) + FCellSpacingHorz, tblWidthAttr);
        return;
    }
    AnalyzeColumns(Canvas);
    const int32_t ContentMin = SumOf(MinWidths) + FCellSpacingHorz;
    Min = std::max(ContentMin, tblWidthAttr);
    Max = std::max(SumOf(MaxWidths) + FCellSpacingHorz, tblWidthAttr);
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
    const TColumnPass Pass{ColumnSpecs, Percents, Multis};
    int32_t MinTotal = SumOf(MinWidths);
    if (const int32_t BMin = BlockMinWidth(); BMin > 0)
        MinTotal = std::max(MinTotal, BMin);
    const int32_t MaxSum = SumOf(MaxWidths);
    int32_t MaxTotal = MaxSum;
    if (const int32_t BMax = BlockMaxWidth(); BMax > 0)
        MaxTotal = std::min(MaxTotal, BMax);

    auto SpreadExtra = [&](TWidthType K, int32_t Total) {
        TArray Ranges(size_t(N), 0);
        int32_t RS = 0, KS = 0;
        for (int I = 0; I < N; ++I) {
            Ranges[size_t(I)] = MaxWidths[size_t(I)] - MinWidths[size_t(I)];
            if (ColumnSpecs[size_t(I)] == K) {
                RS += Ranges[size_t(I)];
                KS += Widths[size_t(I)];
            }
        }
        const int Count = Pass.CountKind(K, 0, N - 1);
        if (RS != 0)
            Pass.AddExtraByRange(K, Widths, 0, N - 1, Avail - Total, RS, Count, Ranges);
        else
            Pass.ScaleKindCumulative(K, Widths, 0, N - 1, KS + Avail - Total, KS, Count);
    };

    [&] {
        if (MinTotal > Avail) {
            Widths = MinWidths;
            return;
        }
        for (int I = 0; I < N; ++I)
            Widths[size_t(I)] =
                ColumnSpecs[size_t(I)] == TWidthType::wtAbsolute ? MaxWidths[size_t(I)] : MinWidths[size_t(I)];
        if (const int32_t T = SumOf(Widths); T > Avail) {
            SpreadExtra(TWidthType::wtAbsolute, T);
            return;
        }
        bool AnyPercent = false;
        for (int I = 0; I < N; ++I)
            AnyPercent = AnyPercent || (ColumnSpecs[size_t(I)] == TWidthType::wtPercent && Percents[size_t(I)] > 0);
        if (AnyPercent && Avail > 0) {
            // How far each percent column falls short of its share, in tenths.
            const int32_t PT = std::max(int32_t(1000), SumOf(Percents));
            TArray Deficits(size_t(N), 0);
            int32_t DeficitSum = 0;
            int Positive = 0;
            for (int I = 0; I < N; ++I) {
                if (ColumnSpecs[size_t(I)] != TWidthType::wtPercent)
                    continue;
                const double D = (double(Percents[size_t(I)]) / PT - double(MinWidths[size_t(I)]) / Avail) * 1000;
                Deficits[size_t(I)] = std::max(int32_t(0), int32_t(std::trunc(D)));
                DeficitSum += Deficits[size_t(I)];
                Positive += Deficits[size_t(I)] > 0;
            }
            // The spare width goes to them by deficit, each capped at its share.
            const int32_t Spare = Avail - MinTotal;
            int32_t D = 0, Handed = 0;
            for (int I = N - 1; I >= 0 && Positive > 0; --I) {
                if (ColumnSpecs[size_t(I)] != TWidthType::wtPercent || Deficits[size_t(I)] <= 0)
                    continue;
                int32_t Inc;
                if (Positive > 1) {
                    D += Deficits[size_t(I)];
                    Inc = TableMulDiv(Spare, D, DeficitSum) - Handed;
                } else {
                    Inc = Spare - Handed;
                }
                Widths[size_t(I)] = std::min(Widths[size_t(I)] + Inc, TableMulDiv(Avail, Percents[size_t(I)], PT));
                Handed += Inc;
                --Positive;
            }
        }
        const int32_t Total = SumOf(Widths);
        if (Total > Avail) {
            SpreadExtra(TWidthType::wtPercent, Total);
            return;
        }
        // The maxima are taken only when they fit: a max-width below them
        // (max-width:100% in a narrow window) is room the columns share, as
        // they share a narrower container, rather than one long line each.
        if (!Specified && MaxSum <= std::min(Avail, MaxTotal)) {
            Widths = MaxWidths;
            return;
        }
        if (!Specified && MaxTotal < MaxSum)
            Avail = std::min(Avail, MaxTotal);
        if (Total >= Avail)
            return;
        if (Pass.CountKind(TWidthType::wtNone, 0, N - 1) > 0) {
            SpreadExtra(TWidthType::wtNone, Total);
        } else if (Pass.CountKind(TWidthType::wtRelative, 0, N - 1) > 0) {
            int32_t RelWidths = 0;
            for (int I = 0; I < N; ++I)
                if (ColumnSpecs[size_t(I)] == TWidthType::wtRelative)
                    RelWidths += Widths[size_t(I)];
            Pass.DistributeByWeight(Widths, 0, N - 1, Avail - Total + RelWidths, SumOf(Multis), false);
        } else if (Pass.CountKind(TWidthType::wtPercent, 0, N - 1) > 0) {
            SpreadExtra(TWidthType::wtPercent, Total);
        } else {
            SpreadExtra(TWidthType::wtAbsolute, Total);
        }
    }();
    return SumOf(Widths) + FCellSpacingHorz;
}

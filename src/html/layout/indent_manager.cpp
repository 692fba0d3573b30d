/*
 * Keeps the left and right limits that floats and block indents set on the lines of a layout, and
 * finds places where new boxes fit between them. Each side has a list of records with an X and a
 * vertical range [YT, YB), relative to LfEdge. LeftEdge and RightEdge are the basis: adding a
 * float measures from them, and AlignLeft and AlignRight search with them for room. Records
 * without an ID are treated as floats, while block indents carry CurrentID. Init has to come first
 * for a new layout, as it empties both lists.
 */
#include "html/layout/indent_manager.h"

#include "platform/vesk_error.h"

#include <QString>
#include <algorithm>
#include <limits>

namespace {

// Serves as the bottom of block indents, which hold from their top downwards until their record is
// freed.
constexpr int32_t cIndentBottom = 9999999;

int32_t Narrow(int64_t V)
{
    // Sums are formed in 64 bits and pulled to the 32-bit limits here, so extreme page values
    // stick at the limit instead of wrapping round to the other sign.
    return int32_t(std::clamp<int64_t>(V, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

[[noreturn]] void IndexError(int Index)
{
    throw EVeskError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

}  // namespace

// The list keeps ownership; the pointer is valid until the record is deleted or the list cleared.
TIndentRec* TIndentRecList::Get(int Index) const
{
    if (Index < 0 || Index >= Count())
        IndexError(Index);
    return FItems[size_t(Index)].get();
}

int TIndentRecList::Add(std::unique_ptr<TIndentRec> Rec)
{
    FItems.push_back(std::move(Rec));
    return Count() - 1;
}

void TIndentRecList::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        IndexError(Index);
    // Later records move down by one, so indices that Add returned for them no longer match.
    FItems.erase(FItems.begin() + Index);
}

void TIndentManager::Init(int32_t Lf, int32_t Wd)
{
    LfEdge = Lf;
    Width = Wd;
    R.Clear();
    L.Clear();
    LTopMin = 0;
    RTopMin = 0;
    CurrentID = nullptr;
}

// Unlike Init, this keeps the floats and the minimum tops, so only the edge and the current owner
// change.
void TIndentManager::Reset(int32_t Lf)
{
    LfEdge = Lf;
    CurrentID = nullptr;
}

bool TIndentManager::LastOwnLeftX(int32_t& X) const
{
    // Searches from the end, so the indent set last by the current owner wins.
    for (int I = L.Count() - 1; I >= 0; --I)
        if (IsOwn(*L[I])) {
            X = L[I]->X;
            return true;
        }
    return false;
}

int32_t TIndentManager::LeftEdge(int32_t Y) const
{
    bool Found = false;
    int32_t Result = 0;
    // The largest X among the records covering Y wins. With one float to X 80 for rows 0 to 39 and
    // another to X 50 for rows 0 to 99, row 39 gives 80 and row 40 gives 50.
    for (int I = 0; I < L.Count(); ++I) {
        const TIndentRec& Rec = *L[I];
        if (Counts(Rec) && Rec.YT <= Y && Y < Rec.YB && (!Found || Rec.X > Result)) {
            Result = Rec.X;
            Found = true;
        }
    }
    if (Found)
        return Result;
    int32_t X;
    return LastOwnLeftX(X) ? X : 0;
}

int32_t TIndentManager::RightEdge(int32_t Y) const
{
    bool Found = false;
    int32_t Result = 0;
    // Mirrors LeftEdge: the smallest X covering Y is the limit.
    for (int I = 0; I < R.Count(); ++I) {
        const TIndentRec& Rec = *R[I];
        if (Counts(Rec) && Rec.YT <= Y && Y < Rec.YB && (!Found || Rec.X < Result)) {
            Result = Rec.X;
            Found = true;
        }
    }
    if (Found)
        return Result;
    // The owner's right side is its left indent plus the block's width.
    int32_t X;
    return LastOwnLeftX(X) ? Narrow(int64_t(Width) + X) : Width;
}

int32_t TIndentManager::LeftIndent(int32_t Y) const
{
    return Narrow(int64_t(LeftEdge(Y)) + LfEdge);
}

int32_t TIndentManager::RightSide(int32_t Y) const
{
    return Narrow(int64_t(RightEdge(Y)) + LfEdge);
}

TIndentRec* TIndentManager::AddLeft(int32_t YT, int32_t YB, int32_t W)
{
    auto Rec = std::make_unique<TIndentRec>();
    Rec->YT = YT;
    Rec->YB = YB;
    // Measured before the record joins the list, so floats stack side by side: after one of width
    // 50 at edge 0, a second of width 30 in the same rows ends at 80.
    Rec->X = Narrow(int64_t(LeftEdge(YT)) + W);
    TIndentRec* P = Rec.get();
    L.Add(std::move(Rec));
    // AlignLeft starts no higher than this, which keeps a later left float from being placed above
    // an earlier one.
    LTopMin = YT;
    return P;
}

TIndentRec* TIndentManager::AddRight(int32_t YT, int32_t YB, int32_t W)
{
    auto Rec = std::make_unique<TIndentRec>();
    Rec->YT = YT;
    Rec->YB = YB;
    Rec->X = Narrow(int64_t(RightEdge(YT)) - W);
    TIndentRec* P = Rec.get();
    R.Add(std::move(Rec));
    RTopMin = YT;
    return P;
}

// The returned index is what FreeLeftIndentRec expects when the block ends.
int TIndentManager::SetLeftIndent(int32_t XLeft, int32_t Y)
{
    return L.Add(std::make_unique<TIndentRec>(TIndentRec{XLeft, Y, cIndentBottom, CurrentID}));
}

int TIndentManager::SetRightIndent(int32_t XRight, int32_t Y)
{
    return R.Add(std::make_unique<TIndentRec>(TIndentRec{XRight, Y, cIndentBottom, CurrentID}));
}

void TIndentManager::FreeLeftIndentRec(int I)
{
    L.Delete(I);
}

void TIndentManager::FreeRightIndentRec(int I)
{
    R.Delete(I);
}

namespace {

// The candidate Y and X found on each side while searching below the floats.
struct TCandidates
{
    // Lowest is the deepest float bottom examined, and OwnX the X to use when no candidate on
    // either side had room.
    bool HasL = false, HasR = false;
    int32_t LY = 0, LX = 0, RY = 0, RX = 0;
    int64_t Lowest = 0;
    int32_t OwnX = 0;

    int32_t Choose(int32_t& Y) const
    {
        // The higher place wins and the right side takes a tie: with LY 120 and RY 90 the box goes
        // to 90.
        if (HasR && (!HasL || RY <= LY)) {
            Y = RY;
            return RX;
        }
        if (HasL) {
            Y = LY;
            return LX;
        }
        Y = Narrow(Lowest);
        return OwnX;
    }
};

// Looks through one side's floats, newest first, for the highest bottom below
// Y at which a box of width W fits beside them; the search ends at the owner's
// own indent, which is returned for the caller's fallback X.
template <class TOwnTest>
const TIndentRec* FindRoomBelowFloats(const TIndentManager& M, const TIndentRecList& List, bool LeftSide, int32_t Y,
                                      int32_t W, bool PlaceAtRight, TOwnTest IsOwn, TCandidates& C)
{
    bool& Has = LeftSide ? C.HasL : C.HasR;
    int32_t& CY = LeftSide ? C.LY : C.RY;
    int32_t& CX = LeftSide ? C.LX : C.RX;
    for (int I = List.Count() - 1; I >= 0; --I) {
        const TIndentRec& Rec = *List[I];
        if (IsOwn(Rec))
            return &Rec;
        // Indents of other blocks end with their block and offer no bottom to move below.
        if (Rec.ID != nullptr)
            continue;
        // Only a float that sets the edge in its own last row can free room by ending. One at X 50
        // hidden behind a longer one at X 80 is passed over.
        if (Rec.YB > Y && (!Has || Rec.YB < CY)
            && Rec.X == (LeftSide ? M.LeftEdge(Rec.YB - 1) : M.RightEdge(Rec.YB - 1))) {
            C.Lowest = std::max<int64_t>(C.Lowest, Rec.YB);
            // Both edges are taken at the first row below the float. With edges 0 and 300 there
            // and W 200, a left-aligned box gets X 0 and a right-aligned one X 100.
            const int32_t TX = M.LeftEdge(Rec.YB);
            const int64_t Room = int64_t(M.RightEdge(Rec.YB)) - W;
            const int32_t TR = Narrow(Room);
            if (PlaceAtRight ? TR >= TX : Room >= TX) {
                Has = true;
                CY = Rec.YB;
                CX = PlaceAtRight ? TR : TX;
            }
        }
    }
    return nullptr;
}

}  // namespace

// Y is raised to the row where the box fits and the X returned includes LfEdge. If the box is
// wider than any gap found, it goes below the lowest float examined, at the owner's indent or at
// 0.
int32_t TIndentManager::AlignLeft(int32_t& Y, int32_t W) const
{
    Y = std::max(Y, LTopMin);
    const int32_t X = LeftEdge(Y);
    if (int64_t(X) + W <= RightEdge(Y))
        return Narrow(int64_t(X) + LfEdge);

    TCandidates C;
    C.Lowest = Y;
    C.LY = C.RY = Y;
    C.LX = C.RX = X;
    const auto Own = [this](const TIndentRec& Rec) { return IsOwn(Rec); };
    if (const TIndentRec* OwnRec = FindRoomBelowFloats(*this, L, true, Y, W, false, Own, C))
        C.OwnX = OwnRec->X;
    FindRoomBelowFloats(*this, R, false, Y, W, false, Own, C);
    const int32_t NewX = C.Choose(Y);
    return Narrow(int64_t(NewX) + LfEdge);
}

int32_t TIndentManager::AlignRight(int32_t& Y, int32_t W) const
{
    Y = std::max(Y, RTopMin);
    const int32_t X = Narrow(int64_t(RightEdge(Y)) - W);
    if (X >= LeftEdge(Y))
        return Narrow(int64_t(X) + LfEdge);

    TCandidates C;
    C.Lowest = Y;
    // Fallback for a missing right indent of the owner; one found below replaces it.
    C.OwnX = Narrow(int64_t(Width) - W);
    C.LY = C.RY = Y;
    C.LX = C.RX = X;
    const auto Own = [this](const TIndentRec& Rec) { return IsOwn(Rec); };
    FindRoomBelowFloats(*this, L, true, Y, W, true, Own, C);
    if (const TIndentRec* OwnRec = FindRoomBelowFloats(*this, R, false, Y, W, true, Own, C))
        C.OwnX = Narrow(int64_t(OwnRec->X) - W);
    const int32_t NewX = C.Choose(Y);
    return Narrow(int64_t(NewX) + LfEdge);
}

void TIndentManager::GetClearY(int32_t& CL, int32_t& CR) const
{
    auto Bottom = [](const TIndentRecList& List) {
        // Starting at -1 makes the result 0 for a side without floats. Otherwise it is one past
        // the bottom, 100 giving 101, except at the integer limit, where adding one would
        // overflow.
        int32_t B = -1;
        for (int I = 0; I < List.Count(); ++I)
            if (List[I]->ID == nullptr)
                B = std::max(B, List[I]->YB);
        return B == std::numeric_limits<int32_t>::max() ? B : B + 1;
    };
    CL = Bottom(L);
    CR = Bottom(R);
}

int32_t TIndentManager::GetNextWiderY(int32_t Y) const
{
    auto Next = [Y](const TIndentRecList& List) {
        // Only bottoms below Y are taken, so a result equal to Y means that this side has none. If
        // neither side has one, the caller gets Y back unchanged.
        int32_t N = Y;
        for (int I = 0; I < List.Count(); ++I) {
            const TIndentRec& Rec = *List[I];
            if (Rec.ID == nullptr && Rec.YB > Y && (N == Y || Rec.YB < N))
                N = Rec.YB;
        }
        return N;
    };
    const int32_t NL = Next(L), NR = Next(R);
    if (NL == Y)
        return NR;
    if (NR == Y)
        return NL;
    return std::min(NL, NR);
}

// Gives the lowest float bottom of both sides without the extra one of GetClearY, and 0 when there
// are no floats.
int32_t TIndentManager::ImageBottom() const
{
    int32_t B = 0;
    for (const TIndentRecList* List : {&L, &R})
        for (int I = 0; I < List->Count(); ++I)
            if ((*List)[I]->ID == nullptr)
                B = std::max(B, (*List)[I]->YB);
    return B;
}

void TIndentManager::AdjustY(int FirstLeftIndex, int FirstRightIndex, int32_t Y, int32_t Height)
{
    const int64_t Below = int64_t(Y) + Height;
    auto Adjust = [Y, Below](TIndentRecList& List, int First) {
        // The shift carries over to the records after the one that caused it. With Y 100 and
        // Height 50, a float at 120 to 160 moves by 30 to 150 to 190, and a following one at 200
        // moves by the same 30 to 230. Records starting at or above Y stay, and each side has its
        // own shift.
        int64_t D = 0;
        for (int I = std::max(First, 0); I < List.Count(); ++I) {
            TIndentRec& Rec = *List[I];
            if (Rec.YT <= Y)
                continue;
            if (Rec.YT < Below)
                D = Below - Rec.YT;
            Rec.YT = Narrow(Rec.YT + D);
            Rec.YB = Narrow(Rec.YB + D);
        }
    };
    Adjust(L, FirstLeftIndex);
    Adjust(R, FirstRightIndex);
}

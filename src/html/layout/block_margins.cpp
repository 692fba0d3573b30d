#include "html/layout/block_margins.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

// The shared arrays by value, for all threads: a block may be made on one
// thread and freed on another. An array leaves the pool with its last block.
struct TBlockMarginsPool
{
    using TShared = TBlockMargins::TShared;
    struct THash
    {
        size_t operator()(const TShared* S) const noexcept
        {
            size_t H = 1469598103934665603ull;
            for (int32_t V : S->Values)
                H = (H ^ uint32_t(V)) * 1099511628211ull;
            return H;
        }
    };
    struct TEqual
    {
        bool operator()(const TShared* A, const TShared* B) const noexcept { return A->Values == B->Values; }
    };

    std::mutex Lock;
    std::unordered_set<TShared*, THash, TEqual> Arrays;

    static TBlockMarginsPool& Get()
    {
        // Never freed: blocks may outlive the statics of the program's exit.
        static TBlockMarginsPool* P = new TBlockMarginsPool;
        return *P;
    }

    TShared* Share(const std::array<int32_t, TBlockMargins::cSharedCount>& Values)
    {
        TShared Probe;
        Probe.Values = Values;
        std::lock_guard<std::mutex> G(Lock);
        if (auto It = Arrays.find(&Probe); It != Arrays.end()) {
            (*It)->Refs.fetch_add(1, std::memory_order_relaxed);
            return *It;
        }
        auto* S = new TShared;
        S->Pooled = true;
        S->Values = Values;
        Arrays.insert(S);
        return S;
    }

    void Release(TShared* S)
    {
        std::lock_guard<std::mutex> G(Lock);
        if (S->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            Arrays.erase(S);
            delete S;
        }
    }
};

TBlockMargins::TBlockMargins(const TBlockMargins& Source) : FHot(Source.FHot), FShared(Source.FShared)
{
    // The source holds a reference: the count cannot reach 0 meanwhile.
    if (FShared)
        FShared->Refs.fetch_add(1, std::memory_order_relaxed);
}

TBlockMargins& TBlockMargins::operator=(const TBlockMargins& Source)
{
    if (this != &Source) {
        if (Source.FShared)
            Source.FShared->Refs.fetch_add(1, std::memory_order_relaxed);
        Release(FShared);
        FHot = Source.FHot;
        FShared = Source.FShared;
    }
    return *this;
}

TBlockMargins::~TBlockMargins() { Release(FShared); }

void TBlockMargins::Release(TShared* S)
{
    if (!S)
        return;
    if (S->Pooled)
        TBlockMarginsPool::Get().Release(S);
    else if (S->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete S;
}

std::array<int32_t, TBlockMargins::cSharedCount>& TBlockMargins::OwnShared()
{
    if (FShared && !FShared->Pooled && FShared->Refs.load(std::memory_order_acquire) == 1)
        return FShared->Values;
    auto* Own = new TShared;
    if (FShared)
        Own->Values = FShared->Values;
    Release(FShared);
    FShared = Own;
    return Own->Values;
}

namespace {

// The entries as runs of the array: [First, First + Count) of ThtMarginArray
// at slot At of the block's own values (Hot) or of the shared ones.
struct TRun
{
    int First, Count, At;
    bool Hot;
};
constexpr int cRel(int P) { return P - cMarginFirst; }
constexpr TRun cRuns[] = {
    {cRel(BackgroundColor), cRel(MarginTop) - cRel(BackgroundColor), 0, false},
    {cRel(MarginTop), cRel(BorderLeftWidth) + 1 - cRel(MarginTop), 0, true},
    {cRel(BorderTopColor), cRel(piMaxWidth) + 1 - cRel(BorderTopColor), cRel(MarginTop), false},
    {cRel(piWidth), 2, cRel(BorderLeftWidth) + 1 - cRel(MarginTop), true},
    {cRel(piTop), cRel(BorderSpacingVert) + 1 - cRel(piTop), cRel(MarginTop) + cRel(piMaxWidth) + 1 - cRel(BorderTopColor),
     false},
};

// The runs cover the array in the order the slot table numbers them.
constexpr bool RunsMatchSlots()
{
    int Covered = 0;
    for (const TRun& R : cRuns)
        Covered += R.Count;
    if (Covered != cMarginCount || piHeight != piWidth + 1)
        return false;
    for (const TRun& R : cRuns)
        for (int K = 0; K < R.Count; ++K) {
            const int Slot = R.At + K;
            if (TBlockMargins::SlotOf(R.First + K) != (R.Hot ? Slot : -1 - Slot))
                return false;
        }
    return true;
}
static_assert(RunsMatchSlots());

} // namespace

ThtMarginArray TBlockMargins::Get() const
{
    ThtMarginArray M;
    for (const TRun& R : cRuns) {
        const int32_t* From = R.Hot ? FHot.data() + R.At : FShared ? FShared->Values.data() + R.At : nullptr;
        if (From)
            std::copy_n(From, R.Count, M.begin() + R.First);
        else
            std::fill_n(M.begin() + R.First, R.Count, 0);
    }
    return M;
}

void TBlockMargins::Set(const ThtMarginArray& M)
{
    // Most conversions give a block the shared values it holds already. An
    // array of the block's own goes back to the shared one.
    bool Same = FShared && FShared->Pooled;
    for (const TRun& R : cRuns) {
        if (R.Hot)
            std::copy_n(M.begin() + R.First, R.Count, FHot.data() + R.At);
        else if (Same)
            Same = std::equal(M.begin() + R.First, M.begin() + R.First + R.Count, FShared->Values.data() + R.At);
    }
    if (Same)
        return;
    std::array<int32_t, cSharedCount> Values;
    for (const TRun& R : cRuns)
        if (!R.Hot)
            std::copy_n(M.begin() + R.First, R.Count, Values.data() + R.At);
    const bool Zero = std::all_of(Values.begin(), Values.end(), [](int32_t V) { return V == 0; });
    if (Zero && !FShared)
        return;
    TShared* Old = FShared;
    FShared = Zero ? nullptr : TBlockMarginsPool::Get().Share(Values);
    Release(Old);
}

void TBlockMargins::fill(int32_t V)
{
    ThtMarginArray M;
    M.fill(V);
    Set(M);
}

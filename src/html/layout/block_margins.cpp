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

ThtMarginArray TBlockMargins::Get() const
{
    ThtMarginArray M;
    for (size_t I = 0; I < M.size(); ++I)
        M[I] = (*this)[I];
    return M;
}

void TBlockMargins::Set(const ThtMarginArray& M)
{
    std::array<int32_t, cSharedCount> Values;
    for (size_t I = 0; I < M.size(); ++I) {
        const int S = cSlot[I];
        if (S >= 0)
            FHot[size_t(S)] = M[I];
        else
            Values[size_t(-S - 1)] = M[I];
    }
    const bool Zero = std::all_of(Values.begin(), Values.end(), [](int32_t V) { return V == 0; });
    // Most conversions give a block the values it shares already. An array
    // of the block's own goes back to the shared one.
    if (Zero ? !FShared : FShared && FShared->Pooled && FShared->Values == Values)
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

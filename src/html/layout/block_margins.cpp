#include "html/layout/block_margins.h"

#include "html/foundation/document_caches.h"
#include <algorithm>
#include <cstring>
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

namespace {

// The array this thread shared last, held: blocks in a row mostly have the
// same values, which are then shared without the lock.
struct TLastShared
{
    TBlockMarginsPool::TShared* Array = nullptr;
    ~TLastShared()
    {
        if (Array)
            TBlockMarginsPool::Get().Release(Array);
    }
};
thread_local TLastShared tLastShared;
const bool cLastSharedRegistered = TDocumentCaches::Register([] {
    if (tLastShared.Array)
        TBlockMarginsPool::Get().Release(tLastShared.Array);
    tLastShared.Array = nullptr;
});

TBlockMarginsPool::TShared* ShareValues(const std::array<int32_t, TBlockMargins::cSharedCount>& Values)
{
    TBlockMarginsPool::TShared*& Last = tLastShared.Array;
    if (Last && Last->Values == Values) {
        // The thread's own reference keeps the count above 0.
        Last->Refs.fetch_add(1, std::memory_order_relaxed);
        return Last;
    }
    TBlockMarginsPool::TShared* S = TBlockMarginsPool::Get().Share(Values);
    S->Refs.fetch_add(1, std::memory_order_relaxed);  // the thread's reference
    if (Last)
        TBlockMarginsPool::Get().Release(Last);
    Last = S;
    return S;
}

} // namespace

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

// The array as runs: shared entries, own entries (margins to border widths),
// shared, own (width and height), shared. Each run is copied at once.
constexpr int cRel(int P) { return P - cMarginFirst; }
constexpr int cOwn1 = cRel(MarginTop), cOwn1Count = cRel(BorderLeftWidth) + 1 - cOwn1;
constexpr int cOwn2 = cRel(piWidth), cOwn2Count = 2;
constexpr int cShared2 = cOwn1 + cOwn1Count, cShared2Count = cOwn2 - cShared2;
constexpr int cShared3 = cOwn2 + cOwn2Count, cShared3Count = cMarginCount - cShared3;
// Where the runs sit among the shared values.
constexpr int cAt2 = cOwn1, cAt3 = cAt2 + cShared2Count;

constexpr bool RunsMatchSlots()
{
    for (int I = 0; I < cMarginCount; ++I) {
        const int Expected = I < cOwn1 ? -1 - I
                             : I < cShared2 ? I - cOwn1
                             : I < cOwn2 ? -1 - (cAt2 + I - cShared2)
                             : I < cShared3 ? cOwn1Count + I - cOwn2
                                            : -1 - (cAt3 + I - cShared3);
        if (TBlockMargins::SlotOf(I) != Expected)
            return false;
    }
    return piHeight == piWidth + 1;
}
static_assert(RunsMatchSlots());

constexpr std::array<int32_t, TBlockMargins::cSharedCount> cZeros{};

template <int N> void CopyInts(int32_t* To, const int32_t* From) { std::memcpy(To, From, N * sizeof(int32_t)); }
template <int N> bool SameInts(const int32_t* A, const int32_t* B)
{
    // All compared, no early way out: a few vector operations.
    uint32_t D = 0;
    for (int I = 0; I < N; ++I)
        D |= uint32_t(A[I] ^ B[I]);
    return D == 0;
}

} // namespace

ThtMarginArray TBlockMargins::Get() const
{
    ThtMarginArray M;
    const int32_t* S = FShared ? FShared->Values.data() : cZeros.data();
    CopyInts<cOwn1>(M.data(), S);
    CopyInts<cOwn1Count>(M.data() + cOwn1, FHot.data());
    CopyInts<cShared2Count>(M.data() + cShared2, S + cAt2);
    CopyInts<cOwn2Count>(M.data() + cOwn2, FHot.data() + cOwn1Count);
    CopyInts<cShared3Count>(M.data() + cShared3, S + cAt3);
    return M;
}

void TBlockMargins::SetOwn(const ThtMarginArray& M)
{
    CopyInts<cOwn1Count>(FHot.data(), M.data() + cOwn1);
    CopyInts<cOwn2Count>(FHot.data() + cOwn1Count, M.data() + cOwn2);
}

void TBlockMargins::Set(const ThtMarginArray& M)
{
    SetOwn(M);
    // Most conversions give a block the shared values it holds already. An
    // array of the block's own goes back to the shared one.
    if (FShared && FShared->Pooled) {
        const int32_t* S = FShared->Values.data();
        if (SameInts<cOwn1>(S, M.data()) && SameInts<cShared2Count>(S + cAt2, M.data() + cShared2)
            && SameInts<cShared3Count>(S + cAt3, M.data() + cShared3))
            return;
    }
    std::array<int32_t, cSharedCount> Values;
    CopyInts<cOwn1>(Values.data(), M.data());
    CopyInts<cShared2Count>(Values.data() + cAt2, M.data() + cShared2);
    CopyInts<cShared3Count>(Values.data() + cAt3, M.data() + cShared3);
    const bool Zero = Values == cZeros;
    if (Zero && !FShared)
        return;
    TShared* Old = FShared;
    FShared = Zero ? nullptr : ShareValues(Values);
    Release(Old);
}

void TBlockMargins::fill(int32_t V)
{
    if (V == 0) {
        FHot.fill(0);
        Release(FShared);
        FShared = nullptr;
        return;
    }
    ThtMarginArray M;
    M.fill(V);
    Set(M);
}

#pragma once
// The pixel box values of a block's last conversion, numbered as a
// ThtMarginArray. A large page holds thousands of blocks: the values layout
// works out for each (margins, paddings, border widths, width and height)
// sit in the block; the rest (colours, border styles, min and max sizes,
// offsets, background and spacing values) come out the same in most blocks
// and sit in one array that blocks with equal values share.
#include "html/style/style_properties.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class TBlockMargins
{
public:
    TBlockMargins() = default;
    TBlockMargins(const TBlockMargins& Source);
    TBlockMargins& operator=(const TBlockMargins& Source);
    ~TBlockMargins();

    int32_t operator[](size_t I) const
    {
        const int S = cSlot[I];
        if (S >= 0)
            return FHot[size_t(S)];
        return FShared ? FShared->Values[size_t(-S - 1)] : 0;
    }
    // A shared entry is copied into an array of the block's own first: read
    // through the const access where nothing is written.
    int32_t& operator[](size_t I)
    {
        const int S = cSlot[I];
        if (S >= 0)
            return FHot[size_t(S)];
        return OwnShared()[size_t(-S - 1)];
    }
    ThtMarginArray Get() const;
    // Every entry; the shared ones join an equal array when there is one.
    void Set(const ThtMarginArray& M);
    // The block's own entries only (margins, paddings, border widths, width
    // and height), for a step that changes nothing else.
    void SetOwn(const ThtMarginArray& M);
    void fill(int32_t V);
    // Both hold the same shared array (or none).
    bool SharesWith(const TBlockMargins& O) const { return FShared == O.FShared; }

    static constexpr int cHotCount = 14;
    static constexpr int cSharedCount = cMarginCount - cHotCount;
    // Slot of entry I: a block's own value (>= 0) or -1 - the shared index.
    static constexpr int SlotOf(int I) { return cSlot[size_t(I)]; }

private:
    struct TShared
    {
        std::atomic<int32_t> Refs{1};
        bool Pooled = false;  // found by value in the pool; never written
        std::array<int32_t, cSharedCount> Values{};
    };
    friend struct TBlockMarginsPool;

    static constexpr std::array<int8_t, cMarginCount> cSlot = [] {
        std::array<int8_t, cMarginCount> S{};
        int Hot = 0, Shared = 0;
        for (int I = 0; I < cMarginCount; ++I) {
            const int P = I + cMarginFirst;
            const bool IsHot = (P >= MarginTop && P <= BorderLeftWidth) || P == piWidth || P == piHeight;
            S[size_t(I)] = int8_t(IsHot ? Hot++ : -1 - Shared++);
        }
        return S;
    }();

    std::array<int32_t, cSharedCount>& OwnShared();
    static void Release(TShared* S);

    std::array<int32_t, cHotCount> FHot{};
    TShared* FShared = nullptr;  // null while every shared entry is 0
};

inline int32_t MarginAt(const TBlockMargins& M, int I) { return M[size_t(I - cMarginFirst)]; }
inline int32_t& MarginAt(TBlockMargins& M, int I) { return M[size_t(I - cMarginFirst)]; }

#pragma once
// One shared copy per distinct property set: the nodes of a document keep
// the computed style of the element they came from, and most elements of a
// large page have the same style as many others (every <p>, every <code> of
// the same class), so nodes share one frozen copy instead of cloning a set
// of some kilobytes each.
#include "html/style/style_properties.h"

#include <array>
#include <cstddef>
#include <memory>
#include <unordered_map>

class QVariant;

// Hashing and equality of property values, shared by the caches keyed by them.
inline size_t HashMix(size_t Seed, size_t V) { return Seed ^ (V + 0x9e3779b97f4a7c15ULL + (Seed << 6) + (Seed >> 2)); }
size_t HashOfPropertyValue(const QVariant& V);
bool SamePropertyValue(const QVariant& A, const QVariant& B);
size_t HashOfValues(const TPropValues& V);

// The specified box values of a box (margins, paddings, borders, sizes).
// Boxes of the same style share one array; a write through a non-const
// access first gives the box an array of its own.
class TSharedVMargins
{
public:
    // The values with the last conversion made of them: a box converts its
    // values several times per layout, and boxes of one style mostly in the
    // same room.
    struct TData
    {
        ThtVMarginArray Values;
        struct TConversion
        {
            bool Valid = false;
            int32_t BaseWidth = 0, BaseHeight = 0, EmSize = 0, ExSize = 0, BorderWidth = 0, PixelsPerInch = 0;
            int32_t AutoCount = 0;
            ThtMarginSet Written;
            ThtMarginArray M{};
        } Last;
        // Whether a value is a percentage, the one kind that converts
        // against the base size; -1 until asked.
        int8_t Percentages = -1;
        // The hash of Values for a pool's array (which is never written).
        size_t Hash = 0;
    };

    TSharedVMargins();
    explicit TSharedVMargins(std::shared_ptr<TData> A) : FData(std::move(A)) {}

    const QVariant& operator[](size_t I) const { return FData->Values[I]; }
    QVariant& operator[](size_t I) { return Edit()[I]; }
    operator const ThtVMarginArray&() const { return FData->Values; }
    const ThtVMarginArray& Get() const { return FData->Values; }
    ThtVMarginArray& Edit();
    // ConvertMargins of the values, taken from the last conversion when that
    // had the same inputs.
    void Convert(int32_t BaseWidth, int32_t BaseHeight, int32_t EmSize, int32_t ExSize, int32_t BorderWidth,
                 int32_t& AutoCount, ThtMarginArray& M, int32_t PixelsPerInch) const;
    // Whether Convert gives other pixels for another base size.
    bool DependsOnBase() const;

private:
    std::shared_ptr<TData> FData;  // never null
};

inline const QVariant& MarginAt(const TSharedVMargins& VM, int I) { return VM[size_t(I - cMarginFirst)]; }
inline QVariant& MarginAt(TSharedVMargins& VM, int I) { return VM[size_t(I - cMarginFirst)]; }

// The converted box values of a table cell: cells of the same style and
// font share one array; a write through a non-const access first gives the
// cell an array of its own.
class TSharedMargins
{
public:
    TSharedMargins();
    explicit TSharedMargins(std::shared_ptr<ThtMarginArray> A) : FArray(std::move(A)) {}

    int32_t operator[](size_t I) const { return (*FArray)[I]; }
    int32_t& operator[](size_t I) { return Edit()[I]; }
    operator const ThtMarginArray&() const { return *FArray; }
    const ThtMarginArray& Get() const { return *FArray; }
    ThtMarginArray& Edit();

private:
    std::shared_ptr<ThtMarginArray> FArray;  // never null
};

inline int32_t MarginAt(const TSharedMargins& M, int I) { return M[size_t(I - cMarginFirst)]; }
inline int32_t& MarginAt(TSharedMargins& M, int I) { return M[size_t(I - cMarginFirst)]; }

class TPropertiesPool
{
public:
    // A frozen copy that holds what Source.Clone() would, with its font
    // worked out; the same object for sets that are alike.
    std::shared_ptr<TProperties> Share(const TProperties& Source);
    // The same for the box values of the boxes.
    TSharedVMargins Share(const TSharedVMargins& Source) { return Share(Source.Get()); }
    TSharedVMargins Share(const ThtVMarginArray& Source);
    TSharedMargins Share(const ThtMarginArray& Source);
    // The shared box values of Shared, a set this pool handed out, as
    // GetVMarginArray gives them, or GetVMarginArrayDefBorder with a silver
    // default border. The set is frozen, so they are worked out once for all
    // the boxes made from it.
    TSharedVMargins BoxValuesOf(TProperties& Shared, bool SilverBorders);
    // Where a box of Shared stands (left, top, right, bottom offsets against
    // a 100 x 100 box) at PixelsPerInch, as Make works it out for the first
    // box of the set.
    using TBoxOffsets = std::array<int32_t, 4>;
    template <typename F>
    TBoxOffsets OffsetsOf(const TProperties& Shared, int32_t PixelsPerInch, F&& Make)
    {
        TSetBoxes& B = FBoxes[&Shared];
        if (!B.OffsetsKnown || B.OffsetsPpi != PixelsPerInch) {
            B.Offsets = Make();
            B.OffsetsKnown = true;
            B.OffsetsPpi = PixelsPerInch;
        }
        return B.Offsets;
    }
    // Forgets the sets; nodes keep the ones they hold.
    void Clear()
    {
        FBoxes.clear();
        FSets.clear();
        FValues.clear();
        FMargins.clear();
        FConverted.clear();
        FRecent = {};
        FRecentMargins = {};
    }
    int Count() const { return int(FSets.size()); }

private:
    std::shared_ptr<TProperties> ShareByHash(const TProperties& Source);
    std::shared_ptr<TSharedVMargins::TData> ShareByHash(const ThtVMarginArray& Source, size_t Hash);

    // The last sets handed out, with the values of the set they were asked
    // for; holding those values keeps them unchanged (a write copies them).
    struct TRecent
    {
        TPropValues Values;
        std::shared_ptr<TProperties> Result;
    };
    std::array<TRecent, 16> FRecent;
    size_t FNextRecent = 0;
    std::unordered_multimap<size_t, std::shared_ptr<TProperties>> FSets;
    std::unordered_multimap<size_t, TPropValues> FValues;  // shares the values of FSets
    std::unordered_multimap<size_t, std::shared_ptr<TSharedVMargins::TData>> FMargins;
    std::array<std::shared_ptr<TSharedVMargins::TData>, 4> FRecentMargins;
    size_t FNextRecentMargins = 0;
    std::unordered_multimap<size_t, std::shared_ptr<ThtMarginArray>> FConverted;
    // What the boxes of a set share, by set; the sets live as long as the
    // pool holds them in FSets.
    struct TSetBoxes
    {
        TSharedVMargins Values[2];  // plain, silver default border
        bool ValuesKnown[2] = {false, false};
        bool OffsetsKnown = false;
        int32_t OffsetsPpi = 0;
        TBoxOffsets Offsets{};
    };
    std::unordered_map<const TProperties*, TSetBoxes> FBoxes;
};

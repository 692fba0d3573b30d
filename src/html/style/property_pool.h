#pragma once
// One shared copy per distinct property set: the nodes of a document keep
// the computed style of the element they came from, and most elements of a
// large page have the same style as many others (every <p>, every <code> of
// the same class), so nodes share one frozen copy instead of cloning a set
// of some kilobytes each.
#include "html/style/style_properties.h"

#include <cstddef>
#include <memory>
#include <unordered_map>

class QVariant;

// Hashing and equality of property values, shared by the caches keyed by them.
size_t HashMix(size_t Seed, size_t V);
size_t HashOfPropertyValue(const QVariant& V);
bool SamePropertyValue(const QVariant& A, const QVariant& B);
size_t HashOfValues(const TPropValues& V);

// The specified box values of a box (margins, paddings, borders, sizes).
// Boxes of the same style share one array; a write through a non-const
// access first gives the box an array of its own.
class TSharedVMargins
{
public:
    TSharedVMargins();
    explicit TSharedVMargins(std::shared_ptr<ThtVMarginArray> A) : FArray(std::move(A)) {}

    const QVariant& operator[](size_t I) const { return (*FArray)[I]; }
    QVariant& operator[](size_t I) { return Edit()[I]; }
    operator const ThtVMarginArray&() const { return *FArray; }
    const ThtVMarginArray& Get() const { return *FArray; }
    ThtVMarginArray& Edit();

private:
    std::shared_ptr<ThtVMarginArray> FArray;  // never null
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
    // Forgets the sets; nodes keep the ones they hold.
    void Clear()
    {
        FSets.clear();
        FValues.clear();
        FMargins.clear();
        FConverted.clear();
    }
    int Count() const { return int(FSets.size()); }

private:
    std::unordered_multimap<size_t, std::shared_ptr<TProperties>> FSets;
    std::unordered_multimap<size_t, TPropValues> FValues;  // shares the values of FSets
    std::unordered_multimap<size_t, std::shared_ptr<ThtVMarginArray>> FMargins;
    std::unordered_multimap<size_t, std::shared_ptr<ThtMarginArray>> FConverted;
};

/*
 * Keeps named objects in a vector sorted by name without regard to case, and owns them. Lookups
 * are binary searches, so every insertion has to preserve that order. Two counters decide how long
 * an entry stays: UsageCount above zero protects it from the sweeps, and AccessCount grows with
 * each BumpAndCheck until it passes the limit. ThtImageCache adds typed access, and its GetImage
 * resets the age and marks the image as used.
 */
#include "html/image/image_cache.h"

#include "html/image/ht_image.h"
#include "platform/vesk_error.h"

#include <algorithm>

ThtCachable::~ThtCachable() = default;

ThtCache::ThtCache() = default;

ThtCache::~ThtCache()
{
    ThtCache::Clear();
}

void ThtCache::Clear()
{
    // Take the entries out first: a destructor that looks at the cache sees it empty.
    auto Items = std::move(FItems);
    FItems.clear();
    Items.clear();
}

// Index is set even when nothing is found: it is then the place where S belongs. Among equal names
// it is the first.
bool ThtCache::Find(const QString& S, int& Index) const
{
    const auto It = std::lower_bound(FItems.begin(), FItems.end(), S, [](const auto& E, const QString& K) {
        return QString::compare(E.first, K, Qt::CaseInsensitive) < 0;
    });
    Index = int(It - FItems.begin());
    return It != FItems.end() && QString::compare(It->first, S, Qt::CaseInsensitive) == 0;
}

int ThtCache::IndexOf(const QString& S) const
{
    int I = 0;
    return Find(S, I) ? I : -1;
}

const QString& ThtCache::Strings(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EVeskError(QStringLiteral("ThtCache: List index out of bounds (%1)").arg(Index));
    return FItems[size_t(Index)].first;
}

ThtCachable* ThtCache::GetCachable(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EVeskError(QStringLiteral("ThtCache: List index out of bounds (%1)").arg(Index));
    return FItems[size_t(Index)].second.get();
}

int ThtCache::InsertAt(int Index, const QString& S, ThtCachable* AObject)
{
    // Allows equal neighbours, so duplicate names are accepted.
    const auto Before = [&](int I) { return QString::compare(FItems[size_t(I)].first, S, Qt::CaseInsensitive) <= 0; };
    const auto After = [&](int I) { return QString::compare(S, FItems[size_t(I)].first, Qt::CaseInsensitive) <= 0; };
    const bool Fits = Index >= 0 && Index <= Count() && (Index == 0 || Before(Index - 1)) &&
                      (Index == Count() || After(Index));
    // A position that would break the order is replaced by the right one: "b" asked for at 0 in a,
    // c goes to 1.
    if (!Fits)
        Find(S, Index);
    FItems.emplace(FItems.begin() + Index, S, std::unique_ptr<ThtCachable>(AObject));
    return Index;
}

// A name already present is not replaced. The new entry goes in front of the old one, so later
// lookups find the new object.
int ThtCache::AddObject(const QString& S, ThtCachable* AObject)
{
    int Index = 0;
    Find(S, Index);
    Index = InsertAt(Index, S, AObject);
    if (AObject)
        AObject->BeginUse();
    return Index;
}

void ThtCache::IncUsage(const QString& S)
{
    int I = 0;
    if (Find(S, I) && FItems[size_t(I)].second)
        FItems[size_t(I)].second->BeginUse();
}

void ThtCache::DecUsage(const QString& S)
{
    int I = 0;
    if (Find(S, I) && FItems[size_t(I)].second)
        FItems[size_t(I)].second->EndUse();
}

void ThtCache::Delete(int Index)
{
    // The object is taken out and its entry erased before it is destroyed, so its destructor sees
    // a consistent list. The index is not checked here.
    auto Obj = std::move(FItems[size_t(Index)].second);
    FItems.erase(FItems.begin() + Index);
    Obj.reset();
}

// The sweeps walk from the end so that deleting an entry skips none.
void ThtCache::BumpAndCheck()
{
    for (int I = Count() - 1; I >= 0; --I) {
        ThtCachable* Obj = FItems[size_t(I)].second.get();
        if (!Obj)
            continue;
        ++Obj->AccessCount;
        // With FMaxCache at 4, an unused entry goes in the sweep that raises its count to 5.
        // Entries without an object are skipped here, while PurgeCache and SetCacheCount remove
        // them.
        if (Obj->AccessCount > FMaxCache && Obj->UsageCount <= 0)
            Delete(I);
    }
}

void ThtCache::PurgeCache()
{
    for (int I = Count() - 1; I >= 0; --I) {
        ThtCachable* Obj = FItems[size_t(I)].second.get();
        if (!Obj || Obj->UsageCount <= 0)
            Delete(I);
    }
}

// Applies the new limit at once to the present counts, without ageing the entries.
void ThtCache::SetCacheCount(int N)
{
    for (int I = Count() - 1; I >= 0; --I) {
        ThtCachable* Obj = FItems[size_t(I)].second.get();
        if (!Obj || (Obj->AccessCount > N && Obj->UsageCount <= 0))
            Delete(I);
    }
    FMaxCache = N;
}

int ThtImageCache::AddObject(const QString& S, ThtImage* AObject)
{
    return ThtCache::AddObject(S, AObject);
}

ThtImage* ThtImageCache::GetImage(int I)
{
    // The cast relies on the entries being ThtImage objects, as AddObject and InsertImage of this
    // class take them.
    auto* Result = static_cast<ThtImage*>(GetCachable(I));
    if (Result) {
        Result->AccessCount = 0;
        Result->BeginUse();
    }
    return Result;
}

void ThtImageCache::InsertImage(int Index, const QString& S, ThtImage* AObject)
{
    // Unlike AddObject, this does not call BeginUse, so the insertion itself gives no protection
    // from the sweeps.
    InsertAt(Index, S, AObject);
}

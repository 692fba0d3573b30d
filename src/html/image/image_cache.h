#pragma once
// The viewer's keyed object cache: every image it has loaded, shared by the
// documents that refer to it, counted by use and aged by document loads.

#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ThtImage;

// Base of every object that can live in a cache.
class ThtCachable
{
public:
    ThtCachable() = default;
    virtual ~ThtCachable();
    ThtCachable(const ThtCachable&) = delete;
    ThtCachable& operator=(const ThtCachable&) = delete;

    void BeginUse() { ++UsageCount; }
    // No lower bound: a use returned twice leaves the object below zero, still "not in use".
    void EndUse() { --UsageCount; }

    // Ageing passes since the object was last fetched.
    int32_t AccessCount = 0;
    // Current users; 0 or less means the cache may free it.
    int32_t UsageCount = 0;
};

// Sorted key -> object list; keys compare without regard to letter case.
// The cache owns its objects.
class ThtCache
{
public:
    ThtCache();
    virtual ~ThtCache();
    ThtCache(const ThtCache&) = delete;
    ThtCache& operator=(const ThtCache&) = delete;

    // Frees every object whatever its counters.
    virtual void Clear();

    // Inserts at the sorted place and takes the first use for the caller.
    // A key that is already there gets a second entry beside it, so the cache
    // still owns (and later frees) the object it was handed.
    int AddObject(const QString& S, ThtCachable* AObject);
    void IncUsage(const QString& S);
    void DecUsage(const QString& S);

    // -1 when S is not in the cache.
    int IndexOf(const QString& S) const;
    // True with the index when found, else false with the insertion index.
    bool Find(const QString& S, int& Index) const;
    int Count() const { return int(FItems.size()); }
    const QString& Strings(int Index) const;
    ThtCachable* GetCachable(int Index) const;

    void BumpAndCheck();
    void PurgeCache();
    void SetCacheCount(int N);
    int MaxCache() const { return FMaxCache; }

protected:
    // Inserts without touching the usage count; an index that would break the
    // order is replaced by the sorted one. Returns the index used.
    int InsertAt(int Index, const QString& S, ThtCachable* AObject);

private:
    void Delete(int Index);

    std::vector<std::pair<QString, std::unique_ptr<ThtCachable>>> FItems;
    int32_t FMaxCache = 100;
};

// The same cache typed for images.
class ThtImageCache : public ThtCache
{
public:
    int AddObject(const QString& S, ThtImage* AObject);
    // The image at I; a fetch resets its age and takes a use.
    ThtImage* GetImage(int I);
    // Inserts without touching the usage count.
    void InsertImage(int Index, const QString& S, ThtImage* AObject);
};

// The keyed image cache: use counts, ageing by document loads, sweeps, and
// keys that ignore letter case.
#include "html/image/ht_bitmap.h"
#include "html/image/ht_image.h"
#include "html/image/image_cache.h"

#include <gtest/gtest.h>

namespace {

// Counts destructions so that tests see exactly which objects a sweep freed.
struct TTracked : ThtCachable
{
    // The counter is held by reference and still written when the cache is destroyed, so the tests
    // declare Freed before the cache; the other way round the destructor would write to a dead
    // variable.
    explicit TTracked(int& aFreed) : fFreed(aFreed) {}
    ~TTracked() override { ++fFreed; }
    int& fFreed;
};

TEST(ImageCache, NewCacheAndAgeingByMaxCache)
{
    ThtCache C;
    EXPECT_EQ(C.MaxCache(), 100);
    EXPECT_EQ(C.Count(), 0);

    // An idle object goes once its age exceeds MaxCache. With 0 the first sweep frees it at age 1;
    // with 1 it survives that sweep and goes at age 2.
    for (const int Max : {0, 1}) {
        SCOPED_TRACE(Max);
        int Freed = 0;
        ThtCache Cache;
        Cache.SetCacheCount(Max);
        auto* Obj = new TTracked(Freed);
        Cache.AddObject(QStringLiteral("a.png"), Obj);
        // Adding already counts as one use, so a single DecUsage makes the object idle.
        EXPECT_EQ(Obj->UsageCount, 1);
        Cache.DecUsage(QStringLiteral("a.png"));
        EXPECT_EQ(Obj->UsageCount, 0);
        Cache.BumpAndCheck();
        EXPECT_EQ(Freed, Max == 0 ? 1 : 0);
        Cache.BumpAndCheck();
        EXPECT_EQ(Freed, 1);
        EXPECT_EQ(Cache.Count(), 0);
    }
}

TEST(ImageCache, ObjectInUseSurvivesSweepsUntilClear)
{
    int Freed = 0;
    ThtCache Cache;
    Cache.SetCacheCount(0);
    Cache.AddObject(QStringLiteral("used"), new TTracked(Freed));
    Cache.AddObject(QStringLiteral("idle"), new TTracked(Freed));
    Cache.DecUsage(QStringLiteral("idle"));
    for (int I = 0; I < 5; ++I) {
        Cache.BumpAndCheck();
        // PurgeCache frees idle objects whatever their age, but like the ageing sweep it leaves
        // those in use.
        Cache.PurgeCache();
    }
    EXPECT_EQ(Freed, 1);
    ASSERT_EQ(Cache.Count(), 1);
    EXPECT_EQ(Cache.Strings(0), QStringLiteral("used"));
    // Clear disregards use counts and frees "used" as well.
    Cache.Clear();
    EXPECT_EQ(Freed, 2);
    EXPECT_EQ(Cache.Count(), 0);
}

TEST(ImageCache, SetCacheCountDropsOnlyAgedIdleObjects)
{
    int Freed = 0;
    ThtCache Cache;
    Cache.AddObject(QStringLiteral("aged"), new TTracked(Freed));
    Cache.DecUsage(QStringLiteral("aged"));
    Cache.BumpAndCheck(); // age 1, MaxCache 100 keeps it
    Cache.AddObject(QStringLiteral("fresh"), new TTracked(Freed));
    Cache.DecUsage(QStringLiteral("fresh"));
    Cache.AddObject(QStringLiteral("busy"), new TTracked(Freed));
    Cache.BumpAndCheck(); // busy and fresh age 1, aged 2
    Cache.AddObject(QStringLiteral("new"), new TTracked(Freed));
    Cache.DecUsage(QStringLiteral("new")); // age 0, idle
    // Sweeps at once without ageing. Idle "aged" (2) and "fresh" (1) exceed 0 and go; "busy" is in
    // use, and "new" at age 0 does not exceed the limit.
    Cache.SetCacheCount(0);
    EXPECT_EQ(Freed, 2);
    EXPECT_EQ(Cache.MaxCache(), 0);
    EXPECT_NE(Cache.IndexOf(QStringLiteral("busy")), -1);
    EXPECT_NE(Cache.IndexOf(QStringLiteral("new")), -1);
}

TEST(ImageCache, KeysIgnoreCaseAndStaySorted)
{
    int Freed = 0;
    ThtCache Cache;
    auto* A = new TTracked(Freed);
    Cache.AddObject(QStringLiteral("Images/Logo.PNG"), A);
    Cache.AddObject(QStringLiteral("b.gif"), new TTracked(Freed));
    Cache.AddObject(QStringLiteral("A.gif"), new TTracked(Freed));
    // Ordering by character codes would put "Images" before "b.gif". Strings() returns the
    // spelling the key was added with.
    EXPECT_EQ(Cache.Strings(0), QStringLiteral("A.gif"));
    EXPECT_EQ(Cache.Strings(1), QStringLiteral("b.gif"));
    EXPECT_EQ(Cache.Strings(2), QStringLiteral("Images/Logo.PNG"));
    Cache.DecUsage(QStringLiteral("images/logo.png"));
    EXPECT_EQ(A->UsageCount, 0);
    Cache.DecUsage(QStringLiteral("IMAGES/LOGO.PNG"));
    EXPECT_EQ(A->UsageCount, -1); // returned twice: still simply "not in use"
    // Unknown keys are ignored and add no entry.
    Cache.IncUsage(QStringLiteral("missing"));
    Cache.DecUsage(QStringLiteral("missing"));
    Cache.PurgeCache();
    EXPECT_EQ(Cache.IndexOf(QStringLiteral("images/logo.png")), -1);
    // Only the object with count -1 was idle; the other two still hold the use taken by AddObject.
    EXPECT_EQ(Freed, 1);
    // Two entries are left, so 7 is out of range and must throw.
    EXPECT_THROW(Cache.GetCachable(7), EVeskError);
}

TEST(ImageCache, ImageFetchResetsAgeAndTakesAUse)
{
    ThtImageCache Cache;
    auto* B = new ThtBitmap(false);
    B->AssignImage(QImage(2, 2, QImage::Format_RGB32));
    auto* Img = new ThtBitmapImage(B, ThtImageTransparency::itrNone, true);
    Cache.AddObject(QStringLiteral("x.bmp"), Img);
    // Seven sweeps stay well below the default limit of 100.
    for (int I = 0; I < 7; ++I)
        Cache.BumpAndCheck();
    EXPECT_EQ(Img->AccessCount, 7);
    EXPECT_EQ(Cache.GetImage(Cache.IndexOf(QStringLiteral("X.BMP"))), Img);
    EXPECT_EQ(Img->AccessCount, 0);
    // One use from AddObject and one from GetImage.
    EXPECT_EQ(Img->UsageCount, 2);

    // Inserting leaves the count alone; a wrong index still keeps the order.
    auto* B2 = new ThtBitmap(false);
    auto* Img2 = new ThtBitmapImage(B2, ThtImageTransparency::itrNone, true);
    Cache.InsertImage(0, QStringLiteral("z.bmp"), Img2);
    EXPECT_EQ(Img2->UsageCount, 0);
    // Position 0 was asked for, but "z.bmp" sorts behind "x.bmp" and lands at 1; lookups by key
    // rely on that order.
    EXPECT_EQ(Cache.Strings(1), QStringLiteral("z.bmp"));
}

} // namespace

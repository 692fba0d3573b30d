#include "model/cached_cast.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
struct TBase
{
    virtual ~TBase() = default;
    int fBase = 0;
};
struct TLeft : TBase
{
    int fLeft = 1;
};
struct TOther
{
    virtual ~TOther() = default;
    int fOther = 2;
};
// A second base puts its part away from the start of the object.
struct TBoth : TLeft, TOther
{
    int fBoth = 3;
};
struct TUnrelated : TBase
{
};
} // namespace

// The same answers as dynamic_cast, for every pair of object and target type,
// asked many times over in mixed order, for objects with parts at offsets.
TEST(CachedDynamicCast, AnswersAsDynamicCastDoes)
{
    std::vector<std::unique_ptr<TBase>> objects;
    for (int i = 0; i < 50; ++i) {
        objects.push_back(std::make_unique<TBase>());
        objects.push_back(std::make_unique<TLeft>());
        objects.push_back(std::make_unique<TBoth>());
        objects.push_back(std::make_unique<TUnrelated>());
    }
    for (int round = 0; round < 3; ++round)
        for (const auto& object : objects) {
            TBase* p = object.get();
            EXPECT_EQ(CachedDynamicCast<TLeft>(p), dynamic_cast<TLeft*>(p));
            EXPECT_EQ(CachedDynamicCast<TBoth>(p), dynamic_cast<TBoth*>(p));
            EXPECT_EQ(CachedDynamicCast<TOther>(p), dynamic_cast<TOther*>(p));
            EXPECT_EQ(CachedDynamicCast<TUnrelated>(p), dynamic_cast<TUnrelated*>(p));
            const TBase* c = p;
            EXPECT_EQ(CachedDynamicCast<const TOther>(c), dynamic_cast<const TOther*>(c));
            if (TOther* other = dynamic_cast<TOther*>(p)) {
                EXPECT_NE(static_cast<void*>(other), static_cast<void*>(p)); // a part at an offset
                EXPECT_EQ(CachedDynamicCast<TBase>(other), p);
                EXPECT_EQ(CachedDynamicCast<TBoth>(other)->fBoth, 3);
            }
        }
    EXPECT_EQ(CachedDynamicCast<TLeft>(static_cast<TBase*>(nullptr)), nullptr);
}

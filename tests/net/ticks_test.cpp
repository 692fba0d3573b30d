/*
 * Exercises the tick arithmetic under the sources picked with InitTickCount, and the expected
 * results depend on the source. Source 3 gives values that wrap at 32 bits, while source 1 gives
 * plain 64-bit differences. The choice outlives a test, so tests that depend on it hold a guard
 * for their whole scope.
 */
#include "net/ticks.h"

#include <gtest/gtest.h>

namespace {

// Restores the automatic source whatever a test chose.
struct TickSourceGuard
{
    explicit TickSourceGuard(quint8 aSource) { InitTickCount(aSource); }
    ~TickSourceGuard() { InitTickCount(0); }
};

} // namespace

TEST(Ticks, ElapsedAcrossThe32BitWrap)
{
    TickSourceGuard guard(3);
    struct Case { qint64 start, now, elapsed; };
    // Across the wrap the result is the distance to 4294967295 plus the new value: 295 + 100 =
    // 395, and 0 + 0 = 0 in the fourth row. A sentinel as start gives 0 elapsed.
    const Case cases[] = {
        {4294967000LL, 100, 395},        // wrapped
        {100, 4294967000LL, 4294966900LL},
        {1000, 1000, 0},
        {4294967295LL, 0, 0},
        {TicksNeverDue, 5, 0},
        {TicksAlwaysDue, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElapsedTicks(c.start, c.now), c.elapsed) << c.start << " -> " << c.now;
}

TEST(Ticks, SixtyFourBitSourceIsAPlainDifference)
{
    TickSourceGuard guard(1);
    EXPECT_EQ(TickCountSource(), 1);
    // 60 days later: no wrap correction.
    const qint64 start = 4294967000LL;
    // 60 days are 5184000000 ms, more than one 32-bit range of 4294967296, so any 32-bit step in
    // the calculation would show.
    const qint64 now = start + 60LL * 24 * 3600 * 1000;
    EXPECT_EQ(ElapsedTicks(start, now), now - start);
    // Swapped arguments give a negative result instead of being taken for a wrap.
    EXPECT_EQ(ElapsedTicks(now, start), start - now);
}

TEST(Ticks, DueRulesWithThe32BitSource)
{
    TickSourceGuard guard(3);
    struct Case { qint64 due, now; bool expected; };
    // Two ticks in the same half compare directly. The halves meet at 2147483648, so 1000 seen
    // from 3000000000 counts as still to come.
    const Case cases[] = {
        {1000, 999, false},
        {1000, 1000, true},
        {1000, 5000, true},
        // Upper half: a due tick in the lower half belongs to the next wrap.
        {1000, 3000000000LL, false},
        {3000000000LL, 3000000001LL, true},
        {3000000002LL, 3000000001LL, false},
        {TicksNeverDue, 0, false},
        {TicksAlwaysDue, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TickIsDueAt(c.due, c.now), c.expected) << c.due << " at " << c.now;
}

TEST(Ticks, DueRulesWithThe64BitSource)
{
    TickSourceGuard guard(1);
    // The same pair is not due with the 32-bit source; without a wrap it is simply long past.
    EXPECT_TRUE(TickIsDueAt(1000, 3000000000LL));
    // The never-due sentinel wins even when the current tick is the other sentinel.
    EXPECT_FALSE(TickIsDueAt(TicksNeverDue, TicksAlwaysDue));
    // A negative delay turns into the always-due sentinel, whereas a delay of 0 is due at once by
    // comparison.
    EXPECT_EQ(DueTick(-1), TicksAlwaysDue);
    EXPECT_TRUE(TickIsDue(DueTick(-1)));
    EXPECT_FALSE(TickIsDue(TicksNeverDue));
    EXPECT_FALSE(TickIsDue(DueTick(60000)));
    EXPECT_TRUE(TickIsDue(DueTick(0)));
}

TEST(Ticks, AddTicksOfASentinelIsTheCurrentTick)
{
    const qint64 before = TickCount64();
    // The 5000 must not be added to a sentinel. The upper bound leaves room for time passing
    // between the two calls.
    const qint64 r = AddTicks(TicksNeverDue, 5000);
    EXPECT_GE(r, before);
    EXPECT_LT(r, before + 5000);
    EXPECT_EQ(AddTicks(100, 5000), 5100);
}

TEST(Ticks, CounterSourceTracksTheClock)
{
    TickSourceGuard guard(2);
    EXPECT_EQ(TickCountSource(), 2);
    const qint64 a = TickCount64();
    const qint64 b = TickCount64();
    EXPECT_GE(b, a);
    EXPECT_GE(a, 0);
}

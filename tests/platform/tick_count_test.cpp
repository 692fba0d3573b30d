#include "platform/tick_count.h"

#include <gtest/gtest.h>

TEST(TickCount, DueAcrossTheWrap)
{
    struct Case { quint32 now, due; bool expected; };
    const Case cases[] = {
        { 5, 0xFFFFFFFFu - 15, true },      // due set just before the counter wrapped
        { 0xFFFFFFFFu - 15, 5, false },     // due lies just after the wrap
        { 100, 100, true },
        { 99, 100, false },
        { 12345, 0, false },                // 0 means "none"
        { 0, 0, false },
        { 100 + 0x7FFFFFFFu, 100, true },   // largest distance still counted as past
        { 100 + 0x80000000u, 100, false },  // half the range ahead reads as future
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTickDue(c.now, c.due), c.expected) << c.now << " " << c.due;

    EXPECT_EQ(MinNonZero(0, 0), 0u);
    EXPECT_EQ(MinNonZero(0, 7), 7u);
    EXPECT_EQ(MinNonZero(7, 0), 7u);
    EXPECT_EQ(MinNonZero(9, 7), 7u);
    EXPECT_EQ(MinNonZero(0xFFFFFFFFu, 1), 1u);
}

TEST(TickCount, ReplaceableSource)
{
    quint32 now = 0xFFFFFFF0u;
    SetTickCountSource([&now] { return now; });
    EXPECT_EQ(GetTickCount32(), 0xFFFFFFF0u);
    now += 0x20; // wraps
    EXPECT_EQ(GetTickCount32(), 0x10u);
    SetTickCountSource(nullptr);
    const quint32 a = GetTickCount32();
    const quint32 b = GetTickCount32();
    EXPECT_LT(quint32(b - a), 60000u); // the steady clock again, moving forward
}

#include "net/net_timer.h"
#include "net/ticks.h"

#include "common/event_pump.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

TEST(ThreadTimer, TicksAtItsIntervalWithoutPilingUp)
{
    TNetWndControl owner(nullptr);
    auto* timer = new TNetThreadTimer(&owner);
    owner.Handle();
    std::vector<qint64> stamps;
    timer->SetInterval(200);
    timer->SetOnTimer([&](TNetObject*) {
        stamps.push_back(TickCount64());
        QThread::msleep(150); // the handler's time adds to the period
    });
    ASSERT_TRUE(PumpUntil([&] { return stamps.size() >= 4; }));
    timer->SetEnabled(false);
    for (size_t i = 1; i < stamps.size(); ++i) {
        // The interval counts from the end of the handler, less up to one
        // clock pass (100 ms) of rounding: ticks never pile up. A loaded
        // machine may only make the gaps longer.
        const qint64 gap = stamps[i] - stamps[i - 1];
        EXPECT_GE(gap, 340) << i;
    }
}

TEST(ThreadTimer, StalledOwnerGetsOneTickNotAPile)
{
    TNetWndControl owner(nullptr);
    auto* timer = new TNetThreadTimer(&owner);
    owner.Handle();
    int ticks = 0;
    timer->SetInterval(100);
    timer->SetOnTimer([&](TNetObject*) { ++ticks; });
    QThread::msleep(700); // owner thread busy: the clock posts once and waits
    // All that was posted during the stall arrives in the first pass.
    ASSERT_TRUE(PumpUntil([&] { return ticks > 0; }));
    EXPECT_EQ(ticks, 1);
}

TEST(ThreadTimer, ClockThreadEndsWithItsLastTimer)
{
    TNetWndControl owner(nullptr);
    owner.Handle();
    auto* a = new TNetThreadTimer(&owner);
    auto* b = new TNetThreadTimer(&owner);
    TNetClock* clock = a->Clock();
    EXPECT_EQ(clock, b->Clock()); // up to 1000 timers share a clock
    EXPECT_FALSE(clock->HasThread());
    a->SetOnTimer([](TNetObject*) {});
    b->SetOnTimer([](TNetObject*) {});
    EXPECT_TRUE(clock->HasThread());
    EXPECT_EQ(clock->TimerCount(), 2);
    a->SetInterval(0);
    EXPECT_TRUE(clock->HasThread());
    b->SetOnTimer(nullptr);
    EXPECT_FALSE(clock->HasThread());
    EXPECT_EQ(clock->TimerCount(), 0);
    // Kept alive: the thread sleeps instead of ending.
    a->SetKeepThreadAlive(true);
    a->SetInterval(1000);
    EXPECT_TRUE(clock->HasThread());
    a->SetEnabled(false);
    EXPECT_TRUE(clock->HasThread());
    a->SetKeepThreadAlive(false);
    delete a;
    delete b;
    EXPECT_EQ(TNetClockPool::ClockCount(), 0);
}

TEST(ThreadTimer, TickQueuedForADestroyedTimerReachesNoOne)
{
    TNetWndControl owner(nullptr);
    owner.Handle();
    int ticks = 0;
    auto* timer = new TNetThreadTimer(&owner);
    timer->SetInterval(100);
    timer->SetOnTimer([&](TNetObject*) { ++ticks; });
    QThread::msleep(350); // a tick is now queued, not yet handled
    delete timer;
    PumpFor(50);
    EXPECT_EQ(ticks, 0);
    // A forged tick for a live timer with the wrong identity is dropped too.
    auto* other = new TNetThreadTimer(&owner);
    other->SetEnabled(false);
    other->SetOnTimer([&](TNetObject*) { ++ticks; });
    other->SetEnabled(true);
    NetPostMessage(owner.Handle(), NetThreadTimerMessage(), quintptr(other), qintptr(other->UID() + 1));
    PumpFor(30);
    EXPECT_EQ(ticks, 0);
    delete other;
}

TEST(ThreadTimer, TimerOfAVanishedWindowIsSkipped)
{
    auto* owner = new TNetWndControl(nullptr);
    auto* timer = new TNetThreadTimer(owner);
    owner->Handle();
    timer->SetInterval(100);
    timer->SetOnTimer([](TNetObject*) {});
    TNetClock* clock = timer->Clock();
    owner->ThreadDetach(); // window gone, timer still listed
    QThread::msleep(300);
    EXPECT_EQ(clock->TimerCount(), 1);
    delete owner; // frees the timer, which leaves its clock
    EXPECT_EQ(TNetClockPool::ClockCount(), 0);
}

TEST(ThreadTimer, TimerAlreadyListedIsRefused)
{
    TNetWndControl owner(nullptr);
    owner.Handle();
    auto* timer = new TNetThreadTimer(&owner);
    timer->SetOnTimer([](TNetObject*) {});
    try {
        timer->Clock()->SetTimer(timer);
        FAIL();
    } catch (const ENetTimerException& e) {
        EXPECT_EQ(e.Message(), "Timer already exists");
    }
}

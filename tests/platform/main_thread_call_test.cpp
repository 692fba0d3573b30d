// Calls handed from worker threads to the main thread: they run there, in
// order, the waiting form returns the call's exception, and the worker's
// data arrives without a race for the thread checker (the TSan build runs these).
#include "platform/main_thread_call.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Serves the main thread's events until aDone is set (or 30 s passed).
bool PumpUntil(const std::atomic<bool>& aDone)
{
    QElapsedTimer timer;
    timer.start();
    while (!aDone.load() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return aDone.load();
}

} // namespace

TEST(MainThreadCall, WaitingCallsRunOnTheMainThreadAndHandBackTheirResult)
{
    QThread* const mainThread = QThread::currentThread();
    std::atomic<bool> done{false};
    std::vector<int> seen; // written on the main thread, read by the worker afterwards
    bool ranOnMain = true;
    QString error;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            RunOnMainThread([&, i] {
                ranOnMain = ranOnMain && QThread::currentThread() == mainThread;
                seen.push_back(i);
            });
        try {
            RunOnMainThread([] { throw std::runtime_error("refused"); });
        } catch (const std::runtime_error& e) {
            error = QString::fromUtf8(e.what());
        }
        done = true;
    });
    ASSERT_TRUE(PumpUntil(done));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[size_t(i)], i);
    EXPECT_EQ(error, QStringLiteral("refused"));

    // On the main thread itself the call runs at once.
    bool direct = false;
    RunOnMainThread([&] { direct = true; });
    EXPECT_TRUE(direct);
}

TEST(MainThreadCall, PostedCallsRunLaterInOrderAndAnExceptionStopsNone)
{
    std::vector<int> order;
    std::atomic<bool> posted{false};
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) {
            if (i == 5)
                PostToMainThread([] { throw std::runtime_error("logged"); });
            PostToMainThread([&order, i] { order.push_back(i); });
        }
        posted = true;
    });
    worker.join();
    EXPECT_TRUE(posted);
    EXPECT_TRUE(order.empty()) << "posted calls wait for the event loop";
    std::atomic<bool> all{false};
    PostToMainThread([&] { all = true; });
    ASSERT_TRUE(PumpUntil(all));
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}

// Workers handing over call after call, some waiting and some posted: the main
// thread runs each worker's calls in the order they were handed over, and a
// worker's data written before a call is there when the call runs.
TEST(MainThreadCall, CallsHandedOverBackToBackKeepTheirOrderPerWorker)
{
    QThread* const mainThread = QThread::currentThread();
    constexpr int kCalls = 300;
    std::vector<int> seen[2]; // main thread only while the workers run
    bool ranOnMain = true;
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([&, w] {
            int written = -1; // the worker's own data, read by its calls
            for (int i = 0; i < kCalls; ++i) {
                written = i;
                const auto call = [&, w, i] {
                    ranOnMain = ranOnMain && QThread::currentThread() == mainThread;
                    seen[w].push_back(i);
                };
                if (w == 1 && i % 3 == 0)
                    PostToMainThread(call);
                else
                    RunOnMainThread([&, call] {
                        EXPECT_EQ(written, i);
                        call();
                    });
            }
            // The last posted calls run before this waiting one returns.
            RunOnMainThread([] {});
            ++finished;
        });
    std::atomic<bool> done{false};
    std::thread watch([&] {
        while (finished.load() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        done = true;
    });
    ASSERT_TRUE(PumpUntil(done));
    for (std::thread& worker : workers)
        worker.join();
    watch.join();
    EXPECT_TRUE(ranOnMain);
    for (int w = 0; w < 2; ++w) {
        ASSERT_EQ(seen[w].size(), size_t(kCalls)) << w;
        for (int i = 0; i < kCalls; ++i)
            EXPECT_EQ(seen[w][size_t(i)], i) << w;
    }
}

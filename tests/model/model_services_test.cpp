// The model's services: a log handler replaced on one thread while others log.
#include "model/item.h"
#include "model/model_services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(ModelServices, LogHandlerReplacedWhileAnotherThreadLogs)
{
    const auto saved = ModelServices().LogRow;
    std::atomic<int> rows{0};
    std::atomic<bool> done{false};
    // Items loaded ahead log from their thread while the main window installs
    // its handler; the thread-checking build reports any unguarded access.
    std::thread logger([&] {
        while (!done)
            TItem::Log(QStringLiteral("Loader"), QStringLiteral("damaged entry"), QStringLiteral("Exception"));
    });
    for (int i = 0; i < 2000; ++i) {
        ModelServices().LogRow = [&rows](const QString&, const QString& aFunction, const QString&, const QString&) {
            if (aFunction == QLatin1String("Loader"))
                ++rows;
        };
        ModelServices().LogRow = nullptr;
    }
    ModelServices().LogRow = [&rows](const QString&, const QString&, const QString&, const QString&) { ++rows; };
    while (rows == 0)
        std::this_thread::yield();
    done = true;
    logger.join();
    EXPECT_GT(rows.load(), 0);
    EXPECT_TRUE(ModelServices().LogRow);
    ModelServices().LogRow = nullptr;
    EXPECT_FALSE(ModelServices().LogRow);

    // Copies of the services (tests save and restore them) keep the handler.
    ModelServices().LogRow = [&rows](const QString&, const QString&, const QString&, const QString&) { rows = -1; };
    TModelServices copy = ModelServices();
    ModelServices().LogRow = nullptr;
    copy.LogRow(QString(), QString(), QString(), QString());
    EXPECT_EQ(rows.load(), -1);
    ModelServices().LogRow = saved;
}

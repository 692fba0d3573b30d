// The shortest road: the program starts, a menu opens by mouse and closes by
// key, and the program ends through its menu.
#include "road.h"

#include <QAction>
#include <QMenu>
#include <QTcpServer>

#include "app/main_form.h"

TEST_F(TRoadTest, MenuOpensByMouseClosesByKeyAndTheProgramEndsThroughItsMenu)
{
    const int result = Run({ QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        road.ClickMenu({ QStringLiteral("Projekt") });
        const TW menu = road.WaitFor(ByClass(QStringLiteral("QMenu")).AndText(QStringLiteral("Projekt")));
        EXPECT_FALSE(road.ActionRect(QStringLiteral("Speichern unter...")).isEmpty());
        road.Key(QStringLiteral("Escape"));
        road.WaitUntil([&] { return !menu || !menu->isVisible(); }, QStringLiteral("the menu closes"));

        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        road.WaitProgramEnded();
    });
    EXPECT_EQ(result, 0);
}

// The start's version check asks a server that takes the request and never
// answers: the person quits through the menu, and the program ends at once
// instead of after the check's time-outs.
TEST_F(TRoadTest, QuitWhileTheVersionCheckWaitsForASilentServer)
{
    QTcpServer silent; // never accepts: the kernel takes the connection, nobody answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    fUpdateUrl = QStringLiteral("http://127.0.0.1:%1/Tessaro64.INF").arg(silent.serverPort());
    fWaitForVersionCheck = false;
    const int result = Run({ QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        road.WaitUntil(
            [] {
                auto* check = GetMainForm()->findChild<QAction*>(QStringLiteral("ActionHelpSearchForUpdates"));
                return check && !check->isEnabled();
            },
            QStringLiteral("the version check runs"));
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        // Well inside the transfer's own 60 s time-out.
        road.WaitProgramEnded(30000);
    });
    EXPECT_EQ(result, 0);
}

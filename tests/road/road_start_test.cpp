// The shortest road: the program starts, a menu opens by mouse and closes by
// key, and the program ends through its menu.
#include "road.h"

#include <QMenu>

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

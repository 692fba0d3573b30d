// Roads through the start and the end: the shortest road (a menu opens by
// mouse, closes by key, the program ends through its menu) and the critical
// error of a start without its shared library.
#include "road.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QTcpServer>

#include <chrono>
#include <thread>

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

// Started without a shared library, the program shows its critical error and
// ends with exit code 2. The splash stays above every other window on a
// desktop that keeps windows on top as they ask: the box must open above it,
// so that a person reads it where it shows and presses its button.
TEST_F(TRoadTest, TheCriticalErrorOfTheStartShowsAboveTheSplashAndEndsWithCodeTwo)
{
    ASSERT_TRUE(StartWindowManager()) << "road: openbox did not start (scripts/install-deps.sh installs it)";
    fDriveFromTheStart = true;
    const QString missing = Home() + QStringLiteral("/missing/TessaroRepository.vesklib");
    const int result = Run({ QStringLiteral("-GlobalRepositoryFile"), missing }, [&](TRoad& road) {
        const TW box = road.WaitFor(ByClass(QStringLiteral("QMessageBox")));
        const QString text = road.Gui([&] {
            auto* message = qobject_cast<QMessageBox*>(box.data());
            return message ? message->text() : QString();
        });
        EXPECT_TRUE(text.startsWith(QStringLiteral("Kritischer Fehler: Das globale Repository konnte nicht geladen werden!")))
            << text.toStdString();
        const TW button = road.WaitFor(ByClass(QStringLiteral("QPushButton")).Within(box));
        // What a person sees at the box's middle and at its button is the box
        // (the window manager may take a moment to stack it).
        const QRect rect = road.Rect(box);
        bool onTop = false;
        for (int i = 0; i < 100 && !onTop; ++i) {
            onTop = road.OnTopAt(box, rect.center()) && road.OnTopAt(box, road.Center(button));
            if (!onTop)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!onTop)
            road.Fail(QStringLiteral("the critical error box lies beneath another window"));
        road.Click(button);
        road.WaitProgramEnded();
    });
    EXPECT_EQ(result, 2);
}

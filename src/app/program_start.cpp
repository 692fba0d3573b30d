#include "app/program_start.h"
#include "app/analytics/analytics.h"

#include "app/app_services.h"
#include "app/update/web_update.h"
#include "app/main_form.h"
#include "app/splash.h"
#include "framework/global_managers.h"
#include "framework/help_tools.h"
#include "model/project.h"

#include "framework/item_classes.h"
#include "framework/program_entry.h"
#include "framework/prompt_widgets.h"
#include "framework/qt_sound_output.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "platform/prompt_service.h"

#include <QApplication>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

using namespace vesk::platform;

int RunProgram(QApplication& aApplication, const std::function<std::unique_ptr<QWidget>()>& aStartUp)
{
    // Tests script the prompts of a separate process through the environment.
    if (auto scripted = TScriptedPromptService::FromEnvironment())
        SetPromptService(std::move(scripted));
    else
        SetPromptService(std::make_unique<TWidgetPromptService>());

    if (const int code = AdvToolsInitialize(); code != 0)
        return code;
    // An update that a crash cut short between its renames is put back (or
    // finished, when every file stood new) before anything of it is loaded.
    TWebUpdate::SettleEarlierPlacements();
    TWebUpdate::RemoveLeftUpdateFolder();

    // "Glow" is not among the desktop's styles; Fusion stands in until the
    // program's own style is applied during start-up.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    QApplication::setApplicationDisplayName(QStringLiteral("Vesk Tessaro"));

    // The program-wide managers are made in the first start-up stage and
    // live until the main window is gone.
    RegisterAllItemClasses();
    TQtSoundOutput soundOutput;
    SetSoundOutput(&soundOutput);

    // Usage statistics: the model reports through these hooks.
    InstallAnalyticsServices();
    int result = 0;
    {
        InstallAppServices();
        std::unique_ptr<QWidget> mainWindow = aStartUp ? aStartUp() : nullptr;
        if (mainWindow && !ApplicationTerminateRequested())
            result = aApplication.exec();
        else
            QCoreApplication::processEvents();
        mainWindow.reset();
        FreeSplash();
        // The last event goes before the module ends (bounded by the
        // time-outs), and the thread before the managers that count it.
        FreeAnalyticsThread();
        // What the main window did not free goes before the managers do.
        delete GetProject();
        FreeGlobalManagers();
        RemoveAppServices();
    }
    DoneHelpTools();
    AdvToolsFinalize();
    SetSoundOutput(nullptr);
    return result != 0 ? result : GetProgramExitCode();
}

namespace
{
// Prints the line the start-up benchmark takes the time of, once the window is
// first exposed.
class TFirstExposeLine : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override
    {
        auto* window = qobject_cast<QWindow*>(aWatched);
        if (aEvent->type() == QEvent::Expose && window && window->isExposed() && !fSeen) {
            fSeen = true;
            std::fputs("main window shown\n", stdout);
            std::fflush(stdout);
        }
        return false;
    }

private:
    bool fSeen = false;
};
} // namespace

std::unique_ptr<QWidget> StartProgram()
{
    ExecuteSplash();
    TMainForm* main = GetMainForm();
    if (!main)
        return nullptr;
    if (!ApplicationTerminateRequested()) {
        // Test runs and the start-up benchmark end once the main window shows
        // and the splash has closed (its follow-ups ran); the close waits
        // for a running version check.
        const bool exitWhenShown = qEnvironmentVariableIsSet("VESK_EXIT_WHEN_SHOWN");
        if (exitWhenShown) {
            main->winId();
            main->windowHandle()->installEventFilter(new TFirstExposeLine(main));
        }
        main->show();
        main->raise();
        main->activateWindow();
        if (exitWhenShown) {
            auto* poll = new QTimer(main);
            QObject::connect(poll, &QTimer::timeout, main, [main, poll] {
                if (SplashActive())
                    return;
                if (main->close())
                    poll->stop();
            });
            poll->start(10);
        }
    }
    return std::unique_ptr<QWidget>(main);
}

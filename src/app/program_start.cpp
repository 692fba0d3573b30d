#include "app/program_start.h"
#include "app/analytics/analytics.h"

#include "framework/item_classes.h"
#include "framework/program_entry.h"
#include "framework/prompt_widgets.h"
#include "framework/qt_sound_output.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "platform/prompt_service.h"

#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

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

    // "Glow" is not among the desktop's styles; Fusion stands in until the
    // program's own style is applied during start-up.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    QApplication::setApplicationDisplayName(QStringLiteral("Vesk Tessaro"));

    // The item model reaches undo recording and bound controls through these
    // managers; they live for the whole run, after the main window is gone.
    RegisterAllItemClasses();
    TQtSoundOutput soundOutput;
    SetSoundOutput(&soundOutput);
    TUndoManager undoManager;
    TUIManager uiManager;

    // Usage statistics: the model reports through these hooks.
    InstallAnalyticsServices();
    int result = 0;
    {
        std::unique_ptr<QWidget> mainWindow = aStartUp ? aStartUp() : nullptr;
        // The start-up is over: a pre-release asks for the statistics consent.
        if (mainWindow)
            GetAnalyticsThread()->Startup();
        if (GetProgramExitCode() == 0 || mainWindow)
            result = aApplication.exec();
        mainWindow.reset();
    }
    // The last event goes before the module ends (bounded by the time-outs).
    FreeAnalyticsThread();
    AdvToolsFinalize();
    uiManager.StopSound();
    return result != 0 ? result : GetProgramExitCode();
}

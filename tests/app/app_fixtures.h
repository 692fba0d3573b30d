/*
 * Gives each test derived from the fixture its own start-up state and takes it down again
 * afterwards. SetUp clears the stored form settings, installs a scripted prompt service, creates
 * the managers and then the services, and redirects the update address. TearDown works on the same
 * process-wide state: the main form, splash and project go first, then the hooks are reset, and
 * the managers follow near the end. The static helpers read and plant form values in the registry,
 * so a test can prepare or check what a window stores.
 */
#pragma once
// What a start-up in the test process needs: the program's managers and
// services, scripted prompts, and clean module state afterwards.
#include "app/analytics/analytics.h"
#include "app/app_services.h"
#include "app/changelog.h"
#include "app/main_form.h"
#include "app/splash.h"
#include "framework/global_managers.h"
#include "framework/global_repository_loader.h"
#include "framework/help_tools.h"
#include "framework/program_entry.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/window_services.h"
#include "platform/command_line.h"
#include "platform/prompt_service.h"
#include "platform/registry.h"
#include "platform/program_paths.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

class AppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DeleteFormsKey();
        auto prompts = std::make_unique<vesk::platform::TScriptedPromptService>();
        // The pointer has to be taken before the move. It is only borrowed, and is no longer valid
        // once TearDown replaces the service.
        fPrompts = prompts.get();
        vesk::platform::SetPromptService(std::move(prompts));
        CreateGlobalManagers();
        InstallAppServices();
        SetProgramExitCode(0);
        ResetApplicationTerminateRequest();
        // Version checks go to a closed local port, never out.
        {
            vesk::platform::TRegistry registry(vesk::platform::GetRegistryRootKey());
            ASSERT_TRUE(registry.OpenKey(vesk::platform::GetRegistrySettingsKey() + QStringLiteral("\\Update"), true));
            ASSERT_TRUE(registry.WriteString(QStringLiteral("URL"), QStringLiteral("http://127.0.0.1:9/files/Tessaro/Tessaro64.INF")));
        }
        // The change log would open modally after a version change.
        SetChangelogRunner([this](TChangelogForm&) { ++fChangelogShown; });
    }
    void TearDown() override
    {
        // Deleting null does nothing, so a test that made no main form or project passes here as
        // well.
        delete GetMainForm();
        FreeSplash();
        delete GetProject();
        FreeGlobalRepository();
        DoneHelpTools();
        RemoveAppServices();
        // The runner captured this fixture and must be gone before the object is destroyed.
        SetChangelogRunner(nullptr);
        SetDriveProbe(nullptr);
        SetLibraryEntryRenderer(nullptr);
        SetLibraryBatchObserver(nullptr);
        SetStageObserver(nullptr);
        vesk::platform::SetCommandLineArguments({});
        SetProgramExitCode(0);
        ResetApplicationTerminateRequest();
        // The splash's close started the statistics thread; it goes before the managers.
        FreeAnalyticsThread();
        FreeGlobalManagers();
        vesk::platform::SetPromptService(nullptr);
        // Runs after the forms are gone, so nothing they stored on closing reaches the next test.
        DeleteFormsKey();
    }
    static void DeleteFormsKey()
    {
        vesk::platform::TRegistry registry(vesk::platform::GetRegistryRootKey());
        registry.DeleteKey(vesk::platform::GetRegistryFormsKey());
    }
    // A value of a window's section, empty when it does not exist.
    static QString FormValue(const QString& aForm, const QString& aSection, const QString& aName)
    {
        vesk::platform::TRegistry registry(vesk::platform::GetRegistryRootKey());
        QString value;
        if (registry.OpenKeyReadOnly(vesk::platform::GetRegistryFormsKey() + QLatin1Char('\\') + aForm
                                     + QLatin1Char('\\') + aSection))
            registry.TryReadString(aName, value);
        // A missing key and a stored empty string look the same to the caller.
        return value;
    }
    static void SetFormValue(const QString& aForm, const QString& aSection, const QString& aName, const QString& aValue)
    {
        vesk::platform::TRegistry registry(vesk::platform::GetRegistryRootKey());
        // A failed ASSERT returns only from this helper; the calling test goes on.
        ASSERT_TRUE(registry.OpenKey(vesk::platform::GetRegistryFormsKey() + QLatin1Char('\\') + aForm
                                     + QLatin1Char('\\') + aSection, true));
        ASSERT_TRUE(registry.WriteString(aName, aValue));
    }

    vesk::platform::TScriptedPromptService* fPrompts = nullptr;
    int fChangelogShown = 0;
};

/*
 * Connects the model's service hooks with this program's windows and takes them back again.
 * InstallAppServices fills the hook objects and runs the registrations of the editors;
 * RemoveAppServices clears the hooks that lead into windows.
 */
#include "app/app_services.h"

#include "app/editors/resource_editors.h"
#include "app/font_color_editors.h"
#include "app/splash.h"
#include "app/switch_design_form.h"
#include "app/wait_form.h"
#include "framework/base_form.h"
#include "framework/control_tables.h"
#include "framework/edit_form.h"
#include "framework/program_entry.h"
#include "model/model_services.h"
#include "model/window_services.h"
#include "platform/format_settings.h"
#include "platform/prompt_service.h"

void InstallAppServices()
{
    TWindowServices& services = WindowServices();
    services.IsSplashActive = SplashActive;
    services.ShowWaitForm = [](const QString& aText) -> TWaitForm* { return CreateWaitWindow(aText); };
    InstallEditDialogService();
    RegisterEditorForms();
    RegisterFontColorEditors();
    InstallSwitchDesignFormFactory();
    // The model's warnings (a link left behind by a freed item) as a box.
    ModelServices().Warning = [](const QString& aText) {
        // The box offers just OK, and its result is dropped because the hook returns nothing.
        vesk::platform::TPromptRequest box;
        box.kind = vesk::platform::TPromptKind::pkWarning;
        box.buttons = vesk::platform::TPromptButtons::pbOK;
        box.text = aText;
        vesk::platform::GetPromptService().MessageBox(box);
    };
    // The LED colour names and the number format of the controls.
    InstallControlTables(GetProgramFormatSettings());
    InstallPopupListEx();
}

// Counterpart of InstallAppServices for the callbacks; the editor registrations, the control
// tables and the popup list are not touched here.
void RemoveAppServices()
{
    TWindowServices& services = WindowServices();
    services.IsSplashActive = nullptr;
    services.ShowWaitForm = nullptr;
    RemoveEditDialogService();
    RemoveSwitchDesignFormFactory();
    ModelServices().Warning = nullptr;
}

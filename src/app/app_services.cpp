#include "app/app_services.h"

#include "app/editors/resource_editors.h"
#include "app/font_color_editors.h"
#include "app/splash.h"
#include "app/switch_design_form.h"
#include "app/wait_form.h"
#include "framework/edit_form.h"
#include "model/window_services.h"

void InstallAppServices()
{
    TWindowServices& services = WindowServices();
    services.IsSplashActive = SplashActive;
    services.ShowWaitForm = [](const QString& aText) -> TWaitForm* { return CreateWaitWindow(aText); };
    InstallEditDialogService();
    RegisterEditorForms();
    RegisterFontColorEditors();
    InstallSwitchDesignFormFactory();
}

void RemoveAppServices()
{
    TWindowServices& services = WindowServices();
    services.IsSplashActive = nullptr;
    services.ShowWaitForm = nullptr;
    RemoveEditDialogService();
    RemoveSwitchDesignFormFactory();
}

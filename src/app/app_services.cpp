#include "app/app_services.h"

#include "app/app_hooks.h"
#include "app/splash.h"
#include "app/wait_form.h"
#include "framework/edit_form.h"
#include "model/window_services.h"

TAppHooks& AppHooks()
{
    static TAppHooks hooks;
    return hooks;
}

void InstallAppServices()
{
    TWindowServices& services = WindowServices();
    services.IsSplashActive = SplashActive;
    services.ShowWaitForm = [](const QString& aText) -> TWaitForm* { return CreateWaitWindow(aText); };
    InstallEditDialogService();
}

void RemoveAppServices()
{
    TWindowServices& services = WindowServices();
    services.IsSplashActive = nullptr;
    services.ShowWaitForm = nullptr;
    RemoveEditDialogService();
}

#pragma once
// Hooks the update and statistics parts of the program fill: the main window
// and the splash call them and keep working (doing nothing) while they are empty.
#include <functional>

class TMainForm;

// A running version check as the main window keeps it.
class TVersionCheck
{
public:
    virtual ~TVersionCheck() = default;
    // Asks the check to end early; it still reports its end.
    virtual void Terminate() = 0;
};

struct TAppHooks
{
    // Starts a version check for the main window; the check reports its end
    // through TMainForm::WebUpdateVersionCheckThreadDestroyed. Returns the
    // running check (not owned by the main window) or nullptr.
    std::function<TVersionCheck*(TMainForm& aMainForm)> StartVersionCheck;
    // Shows the update wizard modally.
    std::function<void(TMainForm& aMainForm, bool aAutoStartWizard)> RunUpdateWizard;
    // Starts the usage statistics once the splash has closed.
    std::function<void()> StartAnalytics;
};

TAppHooks& AppHooks();

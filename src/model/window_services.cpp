/*
 * Reaches the windows through one process-wide table of callbacks and answers false or null when
 * the callback asked for is not installed.
 */
#include "model/window_services.h"

TWaitForm::~TWaitForm() = default;

TWindowServices& WindowServices()
{
    // Built on first use, so callbacks can be installed even during static initialisation.
    static TWindowServices services;
    return services;
}

bool IsSplashActive()
{
    const auto& f = WindowServices().IsSplashActive;
    return f && f();
}

TWaitForm* ShowWaitForm(const QString& aText, bool aShow)
{
    if (!aShow || IsSplashActive() || !WindowServices().ShowWaitForm)
        return nullptr;
    return WindowServices().ShowWaitForm(aText);
}

void UpdateWaitForm(TWaitForm* aForm, qint64 aPosition, qint64 aTotal)
{
    if (aForm)
        aForm->SetProgress(aPosition, aTotal);
}

void CloseWaitForm(TWaitForm*& aForm)
{
    delete aForm;
    aForm = nullptr;
}

TTreeView* GetProjectTreeView()
{
    const auto& f = WindowServices().ProjectTreeView;
    return f ? f() : nullptr;
}

/*
 * Keeps one unowned pointer to the installed controls; a dying instance clears it only while it is
 * still the installed one.
 */
#include "framework/main_window_controls.h"

namespace
{
TMainWindowControls* gMainWindowControls = nullptr;
} // namespace

TMainWindowControls::~TMainWindowControls()
{
    if (gMainWindowControls == this)
        gMainWindowControls = nullptr;
}

TMainWindowControls* GetMainWindowControls() { return gMainWindowControls; }
void SetMainWindowControls(TMainWindowControls* aControls) { gMainWindowControls = aControls; }

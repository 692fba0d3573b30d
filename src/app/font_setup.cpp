#include "app/font_setup.h"

#include "app/startup_task.h"

#include <fontconfig/fontconfig.h>

namespace
{
TStartupTask gFontSetup;
} // namespace

void StartFontSetup()
{
    // A second reader meanwhile is no fault: the library keeps the first
    // configuration made and drops the other. The wait before the first
    // text spares that double work.
    gFontSetup.Start([] { FcInit(); });
}

void FinishFontSetup()
{
    gFontSetup.Finish();
}

#include "app/font_setup.h"

#include <fontconfig/fontconfig.h>

#include <system_error>
#include <thread>

namespace
{
// Main thread only.
std::thread gFontSetup;
} // namespace

void StartFontSetup()
{
    if (gFontSetup.joinable())
        return;
    try {
        // A second reader meanwhile is no fault: the library keeps the first
        // configuration made and drops the other. The wait before the first
        // text spares that double work.
        gFontSetup = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread: the first text reads the configuration as always.
    }
}

void FinishFontSetup()
{
    if (gFontSetup.joinable())
        gFontSetup.join();
}

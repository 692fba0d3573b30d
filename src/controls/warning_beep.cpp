/*
 * Sends each warning to one process-wide handler, or to the desktop beep while none is set.
 */
#include "controls/warning_beep.h"

#include <QApplication>

namespace {
std::function<void()>& Handler()
{
    static std::function<void()> handler;
    return handler;
}
} // namespace

void WarningBeep()
{
    if (Handler())
        Handler()();
    else
        QApplication::beep();
}

void SetWarningBeepHandler(std::function<void()> aHandler)
{
    Handler() = std::move(aHandler);
}

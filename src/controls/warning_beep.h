#pragma once
#include <functional>

// The warning beep of refused commands (nothing to copy, an item nobody
// takes, a search without a hit). One place, so tests can count the beeps.
void WarningBeep();
// Replaces the sound (the desktop's beep by default); nullptr restores it.
void SetWarningBeepHandler(std::function<void()> aHandler);

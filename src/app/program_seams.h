#pragma once
// Every seam of the program: those below the windows and the windows' own
// handlers (the main window's drag start, the switch control's events of
// every open layout window).
#include "platform/seams.h"

vesk::platform::TSeamList ProgramSeams();

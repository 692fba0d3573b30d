#pragma once
// Every seam of the program: those below the windows and the windows' own
// handlers (the switch control's events of every open layout window). The
// main window starts drags itself, so its drag start is no seam.
#include "platform/seams.h"

vesk::platform::TSeamList ProgramSeams();

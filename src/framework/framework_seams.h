#pragma once
// Every seam below the windows: those of the platform, the model, the
// variables and the design layer, and the framework's own.
#include "platform/seams.h"

vesk::platform::TSeamList FrameworkSeams();

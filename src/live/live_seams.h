#pragma once
// What the variables layer asks the program to fill (see platform/seams.h).
#include "platform/seams.h"

vesk::platform::TSeamList LiveSeams();

#pragma once
// What the item model asks the program to fill (see platform/seams.h).
#include "platform/seams.h"

#include <initializer_list>

// The editor classes of the named item classes: each must have one.
vesk::platform::TSeamList EditorClassSeams(std::initializer_list<const char*> aClassNames, const QString& aFiller);

vesk::platform::TSeamList ModelSeams();

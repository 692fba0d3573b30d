#pragma once
// Hands the control library what it must not know by itself: the LED colour
// names and colours of the model, the program's number format. Called once at start.
namespace vesk::platform { struct TFormatSettings; }

void InstallControlTables(const vesk::platform::TFormatSettings& aFormatSettings);

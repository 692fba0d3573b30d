#pragma once
// The font configuration (its files and the font cache) is read on a thread of
// its own while the application object is made; the first text measured on
// the main thread would otherwise read it there.

// Starts the reading; main thread only, before the first font is used.
void StartFontSetup();
// Waits until it is done (nothing when it was not started or is waited for).
void FinishFontSetup();

#pragma once
// The program's own bitmap resources, drawn on demand: the sound pictures
// "Small_Sound_Alarm" ... "Large_Sound_Custom" of the preview image lists.
#include <QImage>
#include <QString>

// The bitmap of that resource name (compared without regard to case), 32-bit
// with alpha. Raises EVeskError "Resource %s not found" for an unknown name.
QImage LoadProgramBitmap(const QString& aResourceName);

// Draws every program bitmap on a thread of its own, beside the start-up's
// other work; LoadProgramBitmap then takes each from there once.
void PrepareProgramBitmaps();
// Waits for bitmaps prepared ahead that no one took and drops them.
void DiscardPreparedProgramBitmaps();

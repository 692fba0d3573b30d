#pragma once
// The program's own bitmap resources, drawn on demand: the sound pictures
// "Small_Sound_Alarm" ... "Large_Sound_Custom" of the preview image lists.
#include <QImage>
#include <QString>

// The bitmap of that resource name (compared without regard to case), 32-bit
// with alpha. Raises EVeskError "Resource %s not found" for an unknown name.
QImage LoadProgramBitmap(const QString& aResourceName);

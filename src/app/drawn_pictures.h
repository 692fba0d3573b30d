#pragma once
// Pieces shared by the program's drawn tool pictures: the disabled look and
// one icon out of an enabled and a disabled image list.
#include <QImage>

class QIcon;
class TImageList;

// Grey, lighter and half transparent: the look of a disabled tool.
QImage DisabledPictureLook(QImage aImage);
// Both looks of a picture as one icon (normal and disabled mode); an empty
// icon for an index outside aEnabled.
QIcon ImageListIcon(const TImageList* aEnabled, const TImageList* aDisabled, int aIndex);

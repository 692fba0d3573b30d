#pragma once
// The tool bar pictures of the switch layout window: 46 small drawings by
// index, in an enabled and a disabled look. Indexes without a tool (4, 7-9,
// 14-19, 28, 29, 37-39) are empty pictures.
#include <QPixmap>
#include <QString>

class QIcon;
class QObject;
class TImageList;

constexpr int cSwitchDesignerPictureCount = 46;
constexpr int cSwitchDesignerPictureSize = 16;

// "000_SwitchDesignerShowGrid" ... "045_SwitchDesignerPreviewSizeSmall", "004_Empty" for the empty ones.
QString SwitchDesignerPictureName(int aIndex);
// The picture in its enabled look; a transparent one for an empty index, a
// null pixmap outside 0..45.
QPixmap SwitchDesignerPicture(int aIndex, bool aDisabled = false);
// A filled image list of all 46 pictures in one look, owned by aParent.
TImageList* CreateSwitchDesignerImageList(bool aDisabled, QObject* aParent);
// Both looks of a picture as one icon (normal and disabled mode); an empty icon for -1.
QIcon SwitchDesignerIcon(const TImageList* aEnabled, const TImageList* aDisabled, int aIndex);

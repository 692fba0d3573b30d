#pragma once
// Pieces shared by the program's drawn tool pictures: the disabled look and
// one icon out of an enabled and a disabled image list.
#include <QImage>
#include <QPointF>

#include <functional>

class QColor;
class QIcon;
class QPainter;
class TImageList;

// Grey, lighter and half transparent: the look of a disabled tool.
QImage DisabledPictureLook(QImage aImage);
// Both looks of a picture as one icon (normal and disabled mode); an empty
// icon for an index outside aEnabled.
QIcon ImageListIcon(const TImageList* aEnabled, const TImageList* aDisabled, int aIndex);

// A transparent square picture of aSize pixels, antialiased, drawn by aDraw.
QImage RenderDrawnPicture(int aSize, const std::function<void(QPainter&)>& aDraw);
// An arrow from aFrom to aTo with a head at aTo.
void DrawPictureArrow(QPainter& p, QPointF aFrom, QPointF aTo, const QColor& aColor);

#include "app/drawn_pictures.h"

#include "controls/image_list.h"

#include <QIcon>

QImage DisabledPictureLook(QImage aImage)
{
    aImage = aImage.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < aImage.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(aImage.scanLine(y));
        for (int x = 0; x < aImage.width(); ++x) {
            const QRgb c = line[x];
            const int grey = 128 + qGray(c) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(c) / 2);
        }
    }
    return aImage;
}

QIcon ImageListIcon(const TImageList* aEnabled, const TImageList* aDisabled, int aIndex)
{
    QIcon icon;
    if (aIndex < 0 || !aEnabled || aIndex >= aEnabled->Count())
        return icon;
    icon.addPixmap(aEnabled->Image(aIndex), QIcon::Normal);
    if (aDisabled && aIndex < aDisabled->Count())
        icon.addPixmap(aDisabled->Image(aIndex), QIcon::Disabled);
    return icon;
}

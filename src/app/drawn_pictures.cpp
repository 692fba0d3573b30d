/*
 * Draws and recolours small tool pictures with QPainter and packs them into icons. The functions
 * share no state and can be combined, for instance by drawing an arrow inside the callback of
 * RenderDrawnPicture.
 */
#include "app/drawn_pictures.h"

#include "controls/image_list.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

QImage DisabledPictureLook(QImage aImage)
{
    // Plain ARGB32 has four bytes per pixel and unmultiplied colour, so the lines can be read as
    // QRgb.
    aImage = aImage.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < aImage.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(aImage.scanLine(y));
        for (int x = 0; x < aImage.width(); ++x) {
            const QRgb c = line[x];
            // Maps 0..255 to 128..255: black becomes 128, white 128 + 127 = 255.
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

QImage RenderDrawnPicture(int aSize, const std::function<void(QPainter&)>& aDraw)
{
    QImage image(aSize, aSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    aDraw(p);
    return image;
}

void DrawPictureArrow(QPainter& p, QPointF aFrom, QPointF aTo, const QColor& aColor)
{
    p.setPen(QPen(aColor, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(aFrom, aTo);
    const QPointF d = aTo - aFrom;
    // At least 1, so that two equal points do not divide by zero.
    const double len = std::max(1.0, std::hypot(d.x(), d.y()));
    const QPointF u(d.x() / len, d.y() / len), n(-u.y(), u.x());
    QPainterPath head;
    // For a horizontal arrow ending at (10, 0) the tip lies at (11, 0) and the base corners at (6,
    // 3.5) and (6, -3.5).
    head.moveTo(aTo + u * 1.0);
    head.lineTo(aTo - u * 4.0 + n * 3.5);
    head.lineTo(aTo - u * 4.0 - n * 3.5);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(head, aColor);
}

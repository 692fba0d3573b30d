/*
 * Paints a sound picture on request from its resource name instead of loading stored image data.
 * The name is compared with every size prefix joined to every sound name; the matching row gives
 * the pixel size and the sound's index selects colour and sign. The order of the sound names, the
 * colour table and the switch cases must therefore stay in step.
 */
#include "framework/program_bitmaps.h"

#include "platform/vesk_error.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace
{
struct TBitmapSize
{
    const char* fPrefix;
    int fWidth;
    int fHeight;
};
constexpr TBitmapSize cSizes[] = {{"SMALL", 22, 23}, {"MEDIUM", 44, 46}, {"LARGE", 88, 92}};
const char* const cSounds[] = {"SOUND_ALARM", "SOUND_DOORBELL", "SOUND_KEYCLICK", "SOUND_NOTIFICATION", "SOUND_CUSTOM"};

// A loudspeaker on the left and a sign of the sound's kind on the right,
// drawn on a unit square of 100 x 100 scaled to the bitmap.
QImage DrawSoundPicture(int aSound, int aWidth, int aHeight)
{
    QImage image(aWidth, aHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the background must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale and the rest is split evenly: 22 x 23 gives s = 0.22 and
    // shifts the drawing down by 0.5 pixel.
    const double s = std::min(aWidth, aHeight) / 100.0;
    p.translate((aWidth - 100 * s) / 2, (aHeight - 100 * s) / 2);
    p.scale(s, s);

    static const QColor cKindColors[] = {QColor(0xD0, 0x30, 0x30), QColor(0x30, 0x80, 0xD0), QColor(0x60, 0x60, 0x60),
                                         QColor(0x30, 0xA0, 0x50), QColor(0xB0, 0x70, 0x20)};
    // Unchecked index: aSound must be 0 to 4, which the caller's loop ensures.
    const QColor kind = cKindColors[aSound];

    // The loudspeaker.
    QPainterPath speaker;
    speaker.moveTo(8, 38);
    speaker.lineTo(24, 38);
    speaker.lineTo(44, 18);
    speaker.lineTo(44, 82);
    speaker.lineTo(24, 62);
    speaker.lineTo(8, 62);
    speaker.closeSubpath();
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 4));
    p.setBrush(QColor(0xE8, 0xE8, 0xE8));
    p.drawPath(speaker);

    p.setPen(QPen(kind, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (aSound) {
    case 0: // alarm: three waves and an exclamation mark
        // Qt counts arc angles in sixteenths of a degree, so this runs from -50 to +50 degrees and
        // bulges to the right, away from the loudspeaker.
        p.drawArc(QRectF(40, 30, 24, 40), -50 * 16, 100 * 16);
        p.drawArc(QRectF(36, 18, 40, 64), -50 * 16, 100 * 16);
        p.drawLine(QPointF(88, 16), QPointF(88, 64));
        p.drawPoint(QPointF(88, 82));
        break;
    case 1: { // doorbell: a bell
        QPainterPath bell;
        bell.moveTo(56, 74);
        bell.cubicTo(62, 66, 60, 30, 75, 28);
        bell.cubicTo(90, 30, 88, 66, 94, 74);
        bell.closeSubpath();
        p.setBrush(kind);
        p.drawPath(bell);
        p.drawPoint(QPointF(75, 84));
        break;
    }
    case 2: // key click: a short tick and a key top
        p.drawRect(QRectF(58, 54, 34, 28));
        p.drawLine(QPointF(64, 40), QPointF(58, 24));
        p.drawLine(QPointF(75, 38), QPointF(75, 18));
        p.drawLine(QPointF(86, 40), QPointF(92, 24));
        break;
    case 3: // notification: a note
        p.setBrush(kind);
        p.drawEllipse(QRectF(56, 62, 18, 14));
        p.drawLine(QPointF(73, 68), QPointF(73, 20));
        p.drawLine(QPointF(73, 20), QPointF(92, 30));
        break;
    default: // custom: a star
    {
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            // Ten corners, 36 degrees apart, alternate between radius 22 and 10. Since y grows
            // downwards, -90 degrees is the top: i = 0 gives (75, 28).
            const double r = (i % 2) ? 10 : 22;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(75 + r * std::cos(a), 50 + r * std::sin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.setBrush(kind);
        p.drawPath(star);
        break;
    }
    }
    // Painting must be finished before the image is read; the result then changes from
    // premultiplied to plain alpha.
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}
} // namespace

QImage LoadProgramBitmap(const QString& aResourceName)
{
    // The tables are in upper case, so "Small_Sound_Alarm" matches the first size and sound 0 and
    // yields 22 x 23 pixels.
    const QString name = aResourceName.toUpper();
    for (const TBitmapSize& size : cSizes)
        for (int sound = 0; sound < 5; ++sound)
            if (name == QStringLiteral("%1_%2").arg(QLatin1String(size.fPrefix), QLatin1String(cSounds[sound])))
                return DrawSoundPicture(sound, size.fWidth, size.fHeight);
    throw EVeskError(QStringLiteral("Resource %1 not found").arg(aResourceName));
}

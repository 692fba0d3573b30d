/*
 * Draws the simulated switch with QPainter and hands out the finished pictures by name. The first
 * lookup or removal makes Store() fill its hash under a mutex; later calls only search it. Names
 * are built by the same small name functions when pictures are stored and when they are asked for,
 * so both sides have to keep one pattern. Text is painted with a QFont, so a QGuiApplication must
 * exist before the first call.
 */
#include "design/switch_pictures.h"

#include <QHash>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace
{
// One set of colours per housing colour, shared by DrawHousing and DrawLED so that an LED window
// matches the plate it sits on.
struct TPalette
{
    QColor fBody;      // front plate
    QColor fEdge;      // outline and key gaps
    QColor fHighlight; // light edge at the top
    QColor fLabel;     // imprint
};

// A value outside the enum falls back to white here and in SwitchColorName alike, so the drawn
// colours and the picture's name still agree.
TPalette PaletteOf(TSwitchColor aColor)
{
    switch (aColor) {
    case scAnthracite: return {QColor(0x3C, 0x3F, 0x44), QColor(0x24, 0x26, 0x29), QColor(0x5A, 0x5E, 0x64), QColor(0x8A, 0x8E, 0x94)};
    case scBlack: return {QColor(0x1C, 0x1C, 0x1E), QColor(0x0A, 0x0A, 0x0A), QColor(0x38, 0x38, 0x3A), QColor(0x70, 0x70, 0x74)};
    case scWhite:
    default: return {QColor(0xF4, 0xF4, 0xF1), QColor(0xC4, 0xC4, 0xC0), QColor(0xFF, 0xFF, 0xFF), QColor(0xA8, 0xA8, 0xA4)};
    }
}

// The grey for vkcOff and unknown values is not seen on an unlit LED, because DrawLED takes the
// palette's colours when the LED is off.
QColor LEDLight(TVeskLEDColor aColor)
{
    switch (aColor) {
    case vkcRed: return QColor(0xFF, 0x20, 0x20);
    case vkcGreen: return QColor(0x20, 0xF0, 0x40);
    case vkcYellow: return QColor(0xFF, 0xE0, 0x20);
    case vkcBlue: return QColor(0x30, 0x60, 0xFF);
    case vkcMagenta: return QColor(0xF0, 0x30, 0xF0);
    case vkcCyan: return QColor(0x30, 0xF0, 0xF0);
    case vkcWhite: return QColor(0xFF, 0xFF, 0xFF);
    case vkcOff:
    default: return QColor(0x70, 0x70, 0x70);
    }
}

// The housing seen from the front, mounted from 145 cm (imprint at the bottom).
QImage DrawHousing(TSwitchColor aColor)
{
    const TPalette pal = PaletteOf(aColor);
    QImage image(cSwitchWidth, cSwitchHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xE8, 0xE8, 0xE6)); // the wall around the plate
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Front plate with a soft light edge.
    const QRectF plate(0.5, 0.5, cSwitchWidth - 1.0, cSwitchHeight - 1.0);
    // The highlight fades into the body colour over the top 8 percent, about 25 of 309 pixels;
    // below that the plate darkens slowly towards the bottom.
    QLinearGradient shade(0, 0, 0, cSwitchHeight);
    shade.setColorAt(0, pal.fHighlight);
    shade.setColorAt(0.08, pal.fBody);
    shade.setColorAt(1, pal.fBody.darker(108));
    p.setPen(QPen(pal.fEdge, 1));
    p.setBrush(shade);
    p.drawRoundedRect(plate, 14, 14);

    // Glass around the display.
    p.setPen(QPen(pal.fEdge, 1));
    p.setBrush(QColor(0x12, 0x12, 0x14));
    // The glass must be painted before the keys: it reaches from x 58.5 to 249.5, and the key
    // faces drawn later cover its left and right margins.
    p.drawRoundedRect(QRectF(58.5, 54.5, 191, 202), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // The display itself is 176 x 184 pixels, placed at (66, 63).
    p.drawRect(QRect(66, 63, 176, 184));

    // The four keys: gaps around each key face.
    p.setRenderHint(QPainter::Antialiasing, false);
    // The rectangles include the gap; the face is the rectangle shrunk by adjusted() below. The
    // top left key spans x 1 to 66 and y 62 to 153, its face x 3 to 64 and y 63 to 151, which
    // leaves the display free.
    const QRect keys[] = {QRect(1, 62, 66, 92), QRect(245, 62, 62, 92), QRect(1, 156, 66, 92), QRect(245, 156, 62, 92)};
    for (const QRect& k : keys) {
        p.setPen(QPen(pal.fEdge, 1));
        p.setBrush(pal.fBody);
        p.drawRoundedRect(k.adjusted(2, 1, -2, -2), 5, 5);
        p.setPen(QPen(pal.fHighlight, 1));
        p.drawLine(k.left() + 6, k.top() + 3, k.right() - 6, k.top() + 3);
    }

    // Imprint below the display.
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(11);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(font);
    p.setPen(pal.fLabel);
    p.drawText(QRect(66, 266, 176, 20), Qt::AlignCenter, QStringLiteral("VESK"));
    p.end();
    return image;
}

// One LED behind the key's light window, on a transparent ground.
QImage DrawLED(TSwitchColor aColor, TButtonPosition aPosition, TVeskLEDColor aLEDColor)
{
    const TPalette pal = PaletteOf(aColor);
    QImage image(cLEDPictureSize, cLEDPictureSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(cLEDPictureSize / 2.0, cLEDPictureSize / 2.0);
    const QColor light = LEDLight(aLEDColor);
    if (aLEDColor != vkcOff) {
        // The gradient is fully transparent at radius 13, just inside the ellipse of 13.5, so the
        // glow ends without a visible rim. The ellipse fits the 28 pixel picture, whose centre is
        // at 14.
        QRadialGradient glow(c, 13);
        QColor halo = light;
        halo.setAlpha(150);
        glow.setColorAt(0, halo);
        halo.setAlpha(0);
        glow.setColorAt(1, halo);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, 13.5, 13.5);
    }
    // The light window; the highlight faces the display.
    const bool leftKey = aPosition == bpTopLeft || aPosition == bpBottomLeft;
    // Only the sideways shift of the bright spot depends on the key: 1.5 pixels to the right for
    // left keys, to the left for right keys. Upper and lower keys of one side therefore look the
    // same.
    QRadialGradient lens(c + QPointF(leftKey ? 1.5 : -1.5, -1.5), 6);
    lens.setColorAt(0, aLEDColor == vkcOff ? pal.fBody.lighter(110) : QColor(Qt::white));
    lens.setColorAt(0.45, aLEDColor == vkcOff ? pal.fBody.darker(115) : light);
    lens.setColorAt(1, aLEDColor == vkcOff ? pal.fEdge : light.darker(140));
    p.setPen(QPen(pal.fEdge, 1));
    p.setBrush(lens);
    p.drawEllipse(c, 5.5, 5.5);
    p.end();
    return image;
}

// The one set of pictures, with its lock. Whoever reads or changes fPictures or calls Load() must
// hold fMutex, since Load() does not lock by itself.
struct TPictureStore
{
    QMutex fMutex;
    QHash<QString, QImage> fPictures;
    bool fLoaded = false;

    // Clears first and draws everything anew, so it serves both the first use and a reset, and
    // pictures taken away before come back.
    void Load()
    {
        fPictures.clear();
        for (TSwitchColor color : {scWhite, scAnthracite, scBlack}) {
            const QImage housing = DrawHousing(color);
            fPictures.insert(QStringLiteral("SWITCH_BACKGROUND_%1_%2").arg(SwitchColorName(color), AssemblyModeName(samFrom145cm)), housing);
            // Mirroring both ways equals a turn by 180 degrees. The imprint box at y 266 to 285
            // lands at y 23 to 42, above the display.
            fPictures.insert(QStringLiteral("SWITCH_BACKGROUND_%1_%2").arg(SwitchColorName(color), AssemblyModeName(samUpTo145cm)),
                             housing.mirrored(true, true));
            for (TButtonPosition key : {bpTopLeft, bpTopRight, bpBottomLeft, bpBottomRight})
                for (int led = vkcOff; led <= vkcWhite; ++led)
                    fPictures.insert(QStringLiteral("SWITCH_LED_%1_%2_%3")
                                         .arg(SwitchColorName(color), ButtonPositionName(key), LEDColorName(TVeskLEDColor(led))),
                                     DrawLED(color, key, TVeskLEDColor(led)));
        }
        fLoaded = true;
    }
};

// The static inside the function is built on the first call, which C++ guarantees to happen once
// even with several threads.
TPictureStore& Store()
{
    static TPictureStore store;
    return store;
}
} // namespace

QString SwitchColorName(TSwitchColor aColor)
{
    switch (aColor) {
    case scAnthracite: return QStringLiteral("ANTHRACITE");
    case scBlack: return QStringLiteral("BLACK");
    case scWhite:
    default: return QStringLiteral("WHITE");
    }
}

QString AssemblyModeName(TSwitchAssemblyMode aMode)
{
    // The name is the angle by which the housing is turned; a mode other than samUpTo145cm counts
    // as unturned.
    return aMode == samUpTo145cm ? QStringLiteral("180") : QStringLiteral("0");
}

QString ButtonPositionName(TButtonPosition aPosition)
{
    switch (aPosition) {
    case bpTopLeft: return QStringLiteral("TL");
    case bpTopRight: return QStringLiteral("TR");
    case bpBottomLeft: return QStringLiteral("BL");
    case bpBottomRight: return QStringLiteral("BR");
    case bpNone:
    default: return QString();
    }
}

// The enum value is the index into the table, so the order of the names must follow TVeskLEDColor.
// A value outside 0 to 7 gives an empty name, and GetLEDBitmap then finds no picture.
QString LEDColorName(TVeskLEDColor aColor)
{
    static const char* const names[] = {"OFF", "RED", "GREEN", "YELLOW", "BLUE", "MAGENTA", "CYAN", "WHITE"};
    const int i = int(aColor);
    return i >= 0 && i < 8 ? QString::fromLatin1(names[i]) : QString();
}

// The pointer leads into the store's hash and outlives the lock, so do not keep it across
// RemoveSwitchPicture or ResetSwitchPictures.
const QImage* FindSwitchPicture(const QString& aName)
{
    TPictureStore& s = Store();
    QMutexLocker lock(&s.fMutex);
    if (!s.fLoaded)
        s.Load();
    auto it = s.fPictures.constFind(aName);
    return it == s.fPictures.constEnd() ? nullptr : &it.value();
}

const QImage* GetSwitchBitmap(TSwitchAssemblyMode aMode, TSwitchColor aColor)
{
    return FindSwitchPicture(QStringLiteral("SWITCH_BACKGROUND_%1_%2").arg(SwitchColorName(aColor), AssemblyModeName(aMode)));
}

const QImage* GetLEDBitmap(TSwitchColor aColor, TButtonPosition aPosition, TVeskLEDColor aLEDColor)
{
    if (aPosition == bpNone)
        return nullptr;
    return FindSwitchPicture(QStringLiteral("SWITCH_LED_%1_%2_%3").arg(SwitchColorName(aColor), ButtonPositionName(aPosition), LEDColorName(aLEDColor)));
}

void RemoveSwitchPicture(const QString& aName)
{
    TPictureStore& s = Store();
    QMutexLocker lock(&s.fMutex);
    // Loads before removing; otherwise the first lookup afterwards would draw the full set and
    // bring the removed picture back.
    if (!s.fLoaded)
        s.Load();
    s.fPictures.remove(aName);
}

void ResetSwitchPictures()
{
    TPictureStore& s = Store();
    QMutexLocker lock(&s.fMutex);
    s.Load();
}

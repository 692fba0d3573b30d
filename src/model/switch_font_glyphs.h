#pragma once
// The switch's bitmap font format: 224 cells for the codes 32 to 255, each an
// advance byte followed by the pixel rows (top first, XBytes per row, pixel k
// of a row is bit k mod 8 of byte k div 8). Rendering from a desktop font and
// drawing a text from the cells.
#include <QByteArray>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

class QFont;
class QImage;

constexpr int cSwitchFontFirstChar = 32;
constexpr int cSwitchFontLastChar = 255;
constexpr int cSwitchFontCellCount = cSwitchFontLastChar - cSwitchFontFirstChar + 1; // 224

struct TSwitchFontGlyphs
{
    quint8 XPixels = 0;
    quint8 YPixels = 0;
    QByteArray Data;

    quint16 XBytes() const { return quint16(XPixels / 8 + (XPixels % 8 ? 1 : 0)); }
    quint16 YBytes() const { return YPixels; }
    quint16 BytesPerChar() const { return quint16(XBytes() * YBytes() + 1); }
    // Cell sizes and data length fit together.
    bool IsUsable() const;
    bool IsEmpty() const { return Data.isEmpty(); }

    // Renders all 224 cells; False (and no data) when the characters render to
    // nothing or a cell would be wider or taller than 255 pixels.
    bool Render(const QFont& aFont);
    // Width (sum of advances of the codes 32..255) and YPixels; (0, 0) without data.
    QSize TextExtent(const QString& aText) const;
    // Sets the ink pixels of the text in one colour, clipped; no data draws nothing.
    void DrawText(QImage& aCanvas, QRgb aColor, const QRect& aClip, const QPoint& aPosition,
                  const QString& aText) const;
};

// The largest text width and height of the 224 characters (not limited to 255).
QSize SwitchFontMaxCharSize(const QFont& aFont);
// A desktop font of the given name, size in points (96 dpi) and style flags.
QFont SwitchFontMakeFont(const QString& aName, int aPointSize, bool aBold, bool aItalic, bool aUnderline,
                         bool aStrikeOut);

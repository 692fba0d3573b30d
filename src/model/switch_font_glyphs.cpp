#include "model/switch_font_glyphs.h"

#include "model/counted_objects.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <bit>

namespace
{
// Points to pixels at 96 dpi, rounded as the desktop does.
int pointsToPixels(int aPoints)
{
    return int((qint64(aPoints) * 96 * 2 + 72) / (72 * 2));
}
} // namespace

QFont SwitchFontMakeFont(const QString& aName, int aPointSize, bool aBold, bool aItalic, bool aUnderline,
                         bool aStrikeOut)
{
    QFont font(aName);
    const int pixels = pointsToPixels(aPointSize);
    if (pixels > 0)
        font.setPixelSize(pixels);
    else
        font.setPixelSize(1);
    font.setBold(aBold);
    font.setItalic(aItalic);
    font.setUnderline(aUnderline);
    font.setStrikeOut(aStrikeOut);
    font.setKerning(false);
    return font;
}

QSize SwitchFontMaxCharSize(const QFont& aFont)
{
    const QFontMetrics metrics(aFont);
    int width = 0;
    const int height = metrics.ascent() + metrics.descent();
    for (int code = cSwitchFontFirstChar; code <= cSwitchFontLastChar; ++code)
        width = std::max(width, metrics.horizontalAdvance(QChar(code)));
    return QSize(width, std::max(height, 0));
}

bool TSwitchFontGlyphs::IsUsable() const
{
    return XPixels != 0 && YPixels != 0 && Data.size() == qsizetype(cSwitchFontCellCount) * BytesPerChar();
}

bool TSwitchFontGlyphs::Render(const QFont& aFont)
{
    XPixels = 0;
    YPixels = 0;
    Data.clear();
    const QSize size = SwitchFontMaxCharSize(aFont);
    // A cell must fit the byte-sized width and height of the format.
    if (size.width() <= 0 || size.height() <= 0 || size.width() > 255 || size.height() > 255)
        return false;
    XPixels = quint8(size.width());
    YPixels = quint8(size.height());
    const int xBytes = XBytes();
    const int bytesPerChar = BytesPerChar();
    Data = QByteArray(qsizetype(cSwitchFontCellCount) * bytesPerChar, '\0');

    // The glyph cell is a counted bitmap like every other one of the program.
    TCountedObjects* counter = GetCountedObjects();
    QImage* cellBitmap = counter->CreateBitmap(QImage::Format_Grayscale8, XPixels, YPixels);
    if (!cellBitmap) {
        XPixels = 0;
        YPixels = 0;
        Data.clear();
        return false;
    }
    struct TFree
    {
        TCountedObjects* fCounter;
        QImage*& fBitmap;
        ~TFree() { fCounter->FreeBitmap(fBitmap); }
    } freeCell{counter, cellBitmap};
    QImage& cell = *cellBitmap;
    const QFontMetrics metrics(aFont);
    const int ascent = metrics.ascent();
    char* data = Data.data();
    for (int code = cSwitchFontFirstChar; code <= cSwitchFontLastChar; ++code)
    {
        char* out = data + qsizetype(code - cSwitchFontFirstChar) * bytesPerChar;
        const QString text{QChar(char16_t(code))};
        out[0] = char(quint8(metrics.horizontalAdvance(text)));
        cell.fill(0xFF);
        {
            QPainter painter(&cell);
            painter.setFont(aFont);
            painter.setPen(Qt::black);
            painter.drawText(0, ascent, text);
        }
        for (int row = 0; row < YPixels; ++row)
        {
            const uchar* line = cell.constScanLine(row);
            char* rowOut = out + 1 + row * xBytes;
            for (int k = 0; k < XPixels; ++k)
                if (line[k] != 0xFF) // anti-aliased grey counts as ink
                    rowOut[k / 8] = char(quint8(rowOut[k / 8]) | (1u << (k % 8)));
        }
    }
    return true;
}

QSize TSwitchFontGlyphs::TextExtent(const QString& aText) const
{
    if (!IsUsable())
        return QSize(0, 0);
    const int bytesPerChar = BytesPerChar();
    int width = 0;
    for (const QChar c : aText)
    {
        const int code = c.unicode();
        if (code < cSwitchFontFirstChar || code > cSwitchFontLastChar)
            continue;
        width += quint8(Data.at(qsizetype(code - cSwitchFontFirstChar) * bytesPerChar));
    }
    return QSize(width, YPixels);
}

void TSwitchFontGlyphs::DrawText(QImage& aCanvas, QRgb aColor, const QRect& aClip, const QPoint& aPosition,
                                 const QString& aText) const
{
    if (!IsUsable() || aCanvas.isNull())
        return;
    // Clip rectangle as [left, right) x [top, bottom), also limited to the canvas.
    const int clipLeft = std::max(aClip.left(), 0);
    const int clipTop = std::max(aClip.top(), 0);
    const int clipRight = std::min(aClip.left() + aClip.width(), aCanvas.width());
    const int clipBottom = std::min(aClip.top() + aClip.height(), aCanvas.height());
    const int xBytes = XBytes();
    const int bytesPerChar = BytesPerChar();
    const uchar* data = reinterpret_cast<const uchar*>(Data.constData());
    // Rows of the cells inside the clip: [firstRow, endRow).
    const int firstRow = std::max(0, clipTop - aPosition.y());
    const int endRow = std::min(int(YPixels), clipBottom - aPosition.y());
    // 32-bit canvases are written directly: detached once, not per line.
    const bool direct = aCanvas.depth() == 32;
    // Cells up to 64 pixels wide read a row as one word: the library previews
    // draw thousands of these texts, most of each cell blank.
    const bool wordRows = direct && XPixels <= 64;
    uchar* bits = nullptr;
    const qsizetype stride = aCanvas.bytesPerLine();
    int offset = 0;
    for (const QChar c : aText)
    {
        const int code = c.unicode();
        // Codes below 32 and above 255 have no cell: skipped without advance.
        if (code < cSwitchFontFirstChar || code > cSwitchFontLastChar)
            continue;
        const int left = aPosition.x() + offset;
        // Advances never go back: no later cell reaches into the clip.
        if (left >= clipRight)
            break;
        const uchar* cell = data + qsizetype(code - cSwitchFontFirstChar) * bytesPerChar;
        const int firstColumn = std::max(0, clipLeft - left);
        const int endColumn = std::min(int(XPixels), clipRight - left);
        if (direct && !bits && firstRow < endRow)
            bits = aCanvas.bits();
        if (wordRows)
        {
            // Pixel k of a row is bit k of the row's bytes read little-endian.
            const quint64 columns = firstColumn >= endColumn ? 0
                                    : (endColumn >= 64 ? ~quint64(0) : (quint64(1) << endColumn) - 1) &
                                          ~((quint64(1) << firstColumn) - 1);
            for (int r = firstRow; columns && r < endRow; ++r)
            {
                const uchar* row = cell + 1 + r * xBytes;
                quint64 set = row[0];
                if (xBytes == 2)
                    set |= quint64(row[1]) << 8;
                else
                    for (int b = 1; b < xBytes; ++b)
                        set |= quint64(row[b]) << (8 * b);
                set &= columns;
                if (!set)
                    continue;
                QRgb* line = reinterpret_cast<QRgb*>(bits + qsizetype(aPosition.y() + r) * stride);
                do
                {
                    line[left + std::countr_zero(set)] = aColor;
                    set &= set - 1;
                } while (set);
            }
            offset += cell[0];
            continue;
        }
        for (int r = firstRow; r < endRow; ++r)
        {
            const int y = aPosition.y() + r;
            const uchar* row = cell + 1 + r * xBytes;
            QRgb* line = bits ? reinterpret_cast<QRgb*>(bits + qsizetype(y) * stride) : nullptr;
            // A byte at a time, its set pixels only.
            for (int b = firstColumn / 8; b * 8 < endColumn; ++b)
            {
                unsigned set = row[b];
                while (set)
                {
                    const int k = b * 8 + std::countr_zero(set);
                    set &= set - 1;
                    if (k < firstColumn || k >= endColumn)
                        continue;
                    if (line)
                        line[left + k] = aColor;
                    else
                        aCanvas.setPixel(left + k, y, aColor);
                }
            }
        }
        offset += cell[0];
    }
}

#include "model/switch_font_glyphs.h"

#include "model/counted_objects.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace
{
// Points to pixels at 96 dpi, rounded as the desktop does.
int pointsToPixels(int aPoints)
{
    return int((qint64(aPoints) * 96 * 2 + 72) / (72 * 2));
}
// The set pixels of every cell as offsets from the cell's top-left pixel on a
// 32-bit canvas of one line length, for cells drawn whole: the library
// previews draw thousands of texts in a few fonts. Kept per thread for the
// last few glyph sets and line lengths; the shared copy of the glyph data
// keeps its bytes from changing (a change detaches) or being freed and reused.
struct TCellPixels
{
    QByteArray data;
    quint8 xPixels = 0, yPixels = 0;
    qsizetype linePixels = 0;
    quint64 lastUse = 0;
    std::vector<quint32> first; // per cell, and the end
    std::vector<qint32> offsets;
};

const TCellPixels* CellPixels(const TSwitchFontGlyphs& aGlyphs, qsizetype aLinePixels)
{
    // Data that does not own its bytes (no capacity) could change under a cached copy.
    if (aGlyphs.Data.capacity() < aGlyphs.Data.size() || aGlyphs.Data.isEmpty())
        return nullptr;
    thread_local std::array<TCellPixels, 8> cache;
    thread_local quint64 uses = 0;
    TCellPixels* oldest = &cache[0];
    for (TCellPixels& c : cache) {
        if (c.linePixels == aLinePixels && c.xPixels == aGlyphs.XPixels && c.yPixels == aGlyphs.YPixels &&
            !c.first.empty() && c.data.constData() == aGlyphs.Data.constData() && c.data.size() == aGlyphs.Data.size()) {
            c.lastUse = ++uses;
            return &c;
        }
        if (c.lastUse < oldest->lastUse)
            oldest = &c;
    }
    TCellPixels& c = *oldest;
    c.data = aGlyphs.Data;
    c.xPixels = aGlyphs.XPixels;
    c.yPixels = aGlyphs.YPixels;
    c.linePixels = aLinePixels;
    c.lastUse = ++uses;
    c.first.clear();
    c.offsets.clear();
    const int xBytes = aGlyphs.XBytes();
    const uchar* cell = reinterpret_cast<const uchar*>(c.data.constData());
    for (int n = 0; n < cSwitchFontCellCount; ++n, cell += aGlyphs.BytesPerChar()) {
        c.first.push_back(quint32(c.offsets.size()));
        for (int r = 0; r < c.yPixels; ++r)
            for (int b = 0; b < xBytes; ++b)
                for (unsigned set = cell[1 + r * xBytes + b]; set; set &= set - 1) {
                    const int k = b * 8 + std::countr_zero(set);
                    if (k < c.xPixels)
                        c.offsets.push_back(qint32(r * aLinePixels + k));
                }
    }
    c.first.push_back(quint32(c.offsets.size()));
    return &c;
}

// Sets the pixels of a cell's rows that lie in aColumns; a row is read as
// one little-endian word of kBytes bytes (0: aXBytes, known at run time only).
template<int kBytes>
void DrawCellRows(const uchar* aRow, int aXBytes, int aRows, uchar* aLine, qsizetype aStride, int aLeft,
                  quint64 aColumns, QRgb aColor)
{
    const int xBytes = kBytes ? kBytes : aXBytes;
    for (; aRows > 0; --aRows, aRow += xBytes, aLine += aStride) {
        quint64 set = aRow[0];
        if constexpr (kBytes == 2)
            set |= quint64(aRow[1]) << 8;
        else if constexpr (kBytes == 0)
            for (int b = 1; b < xBytes; ++b)
                set |= quint64(aRow[b]) << (8 * b);
        set &= aColumns;
        if (!set)
            continue;
        QRgb* line = reinterpret_cast<QRgb*>(aLine);
        do {
            line[aLeft + std::countr_zero(set)] = aColor;
            set &= set - 1;
        } while (set);
    }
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
    const TCellPixels* whole = direct && firstRow == 0 && endRow == YPixels ? CellPixels(*this, stride / 4) : nullptr;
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
        if (whole && firstColumn == 0 && endColumn == XPixels)
        {
            QRgb* origin = reinterpret_cast<QRgb*>(bits + qsizetype(aPosition.y()) * stride) + left;
            const qsizetype n = code - cSwitchFontFirstChar;
            const qint32* at = whole->offsets.data() + whole->first[size_t(n)];
            const qint32* end = whole->offsets.data() + whole->first[size_t(n) + 1];
            for (; end - at >= 4; at += 4) {
                origin[at[0]] = aColor;
                origin[at[1]] = aColor;
                origin[at[2]] = aColor;
                origin[at[3]] = aColor;
            }
            for (; at != end; ++at)
                origin[*at] = aColor;
            offset += cell[0];
            continue;
        }
        if (wordRows)
        {
            // Pixel k of a row is bit k of the row's bytes read little-endian.
            const quint64 columns = firstColumn >= endColumn ? 0
                                    : (endColumn >= 64 ? ~quint64(0) : (quint64(1) << endColumn) - 1) &
                                          ~((quint64(1) << firstColumn) - 1);
            if (columns && firstRow < endRow) {
                const uchar* row = cell + 1 + firstRow * xBytes;
                uchar* line = bits + qsizetype(aPosition.y() + firstRow) * stride;
                const int rows = endRow - firstRow;
                if (xBytes == 1)
                    DrawCellRows<1>(row, xBytes, rows, line, stride, left, columns, aColor);
                else if (xBytes == 2)
                    DrawCellRows<2>(row, xBytes, rows, line, stride, left, columns, aColor);
                else
                    DrawCellRows<0>(row, xBytes, rows, line, stride, left, columns, aColor);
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

// Rendering desktop fonts into the switch's glyph cells and drawing from them.
#include "model/switch_font_glyphs.h"

#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace
{
TSwitchFontGlyphs rendered(const QString& aName, int aSize, bool aBold = false)
{
    TSwitchFontGlyphs g;
    g.Render(SwitchFontMakeFont(aName, aSize, aBold, false, false, false));
    return g;
}

// The image with the ink bits of the text's cells set in aColor where aArea
// holds them, the cells placed from aAt by their advances.
QImage withCellBits(const TSwitchFontGlyphs& aGlyphs, QImage aImage, const QString& aText, const QPoint& aAt,
                    const QRect& aArea, QRgb aColor)
{
    int x0 = aAt.x();
    for (const QChar c : aText) {
        const uchar* cell = reinterpret_cast<const uchar*>(aGlyphs.Data.constData()) +
                            qsizetype(c.unicode() - cSwitchFontFirstChar) * aGlyphs.BytesPerChar();
        for (int r = 0; r < aGlyphs.YPixels; ++r)
            for (int k = 0; k < aGlyphs.XPixels; ++k)
                if (cell[1 + r * aGlyphs.XBytes() + k / 8] & (1 << (k % 8)) && aArea.contains(x0 + k, aAt.y() + r))
                    aImage.setPixel(x0 + k, aAt.y() + r, aColor);
        x0 += cell[0];
    }
    return aImage;
}

int inkPixels(const TSwitchFontGlyphs& aGlyphs, int aCode)
{
    const char* cell = aGlyphs.Data.constData() + (aCode - 32) * aGlyphs.BytesPerChar();
    int n = 0;
    for (int i = 1; i < aGlyphs.BytesPerChar(); ++i)
        n += __builtin_popcount(quint8(cell[i]));
    return n;
}
} // namespace

TEST(SwitchFontGlyphs, ArialFallsBackToAMetricCompatibleFont)
{
    const QFont font = SwitchFontMakeFont(QStringLiteral("Arial"), 10, false, false, false, false);
    EXPECT_EQ(font.family(), QStringLiteral("Arial")); // the requested name is kept
    EXPECT_EQ(font.pixelSize(), 13);                   // 10 pt at 96 dpi
    EXPECT_FALSE(QFontInfo(font).family().isEmpty());
}

TEST(SwitchFontGlyphs, LayoutOfTheCells)
{
    const TSwitchFontGlyphs g = rendered(QStringLiteral("Arial"), 10);
    ASSERT_TRUE(g.IsUsable());
    EXPECT_GT(g.XPixels, 5);
    EXPECT_GT(g.YPixels, 10);
    EXPECT_EQ(g.XBytes(), (g.XPixels + 7) / 8);
    EXPECT_EQ(g.Data.size(), 224 * g.BytesPerChar());
    // The space is all zero bits after its advance.
    EXPECT_GT(quint8(g.Data.at(0)), 0);
    EXPECT_EQ(inkPixels(g, ' '), 0);
    EXPECT_GT(inkPixels(g, 'W'), inkPixels(g, '.'));
    // Bits beyond the cell width stay clear in every row.
    const int spare = g.XBytes() * 8 - g.XPixels;
    if (spare > 0)
        for (int c = 0; c < 224; ++c)
            for (int r = 0; r < g.YPixels; ++r)
            {
                const quint8 last = quint8(g.Data.at(c * g.BytesPerChar() + 1 + r * g.XBytes() + g.XBytes() - 1));
                EXPECT_EQ(last >> (8 - spare), 0) << c << " " << r;
            }
}

TEST(SwitchFontGlyphs, RenderingIsRepeatable)
{
    const TSwitchFontGlyphs a = rendered(QStringLiteral("Arial"), 12, true);
    const TSwitchFontGlyphs b = rendered(QStringLiteral("Arial"), 12, true);
    EXPECT_EQ(a.XPixels, b.XPixels);
    EXPECT_EQ(a.YPixels, b.YPixels);
    EXPECT_EQ(a.Data, b.Data);
    EXPECT_NE(a.Data, rendered(QStringLiteral("Arial"), 12, false).Data);
}

TEST(SwitchFontGlyphs, SizesAndRefusedFonts)
{
    TSwitchFontGlyphs g;
    g.XPixels = 9;
    g.YPixels = 11;
    EXPECT_EQ(g.XBytes(), 2);
    EXPECT_EQ(g.BytesPerChar(), 2 * 11 + 1);
    g.XPixels = 0;
    EXPECT_EQ(g.XBytes(), 0);
    g.XPixels = 255;
    g.YPixels = 255;
    EXPECT_EQ(g.BytesPerChar(), 32 * 255 + 1);
    // A cell above 255 pixels cannot be stored: no glyph data.
    TSwitchFontGlyphs huge = rendered(QStringLiteral("Arial"), 300);
    EXPECT_TRUE(huge.Data.isEmpty());
    EXPECT_FALSE(huge.IsUsable());
    EXPECT_EQ(huge.TextExtent(QStringLiteral("abc")), QSize(0, 0));
    // Data of the wrong length is not used.
    TSwitchFontGlyphs bad = rendered(QStringLiteral("Arial"), 10);
    bad.Data.chop(1);
    EXPECT_FALSE(bad.IsUsable());
}

TEST(SwitchFontGlyphs, ExtentAndDrawing)
{
    const TSwitchFontGlyphs g = rendered(QStringLiteral("Arial"), 10);
    ASSERT_TRUE(g.IsUsable());
    const QSize ab = g.TextExtent(QStringLiteral("AB"));
    EXPECT_EQ(ab.height(), g.YPixels);
    EXPECT_EQ(ab.width(), quint8(g.Data.at(('A' - 32) * g.BytesPerChar())) +
                              quint8(g.Data.at(('B' - 32) * g.BytesPerChar())));
    // A line break neither measures nor draws; characters above 255 are skipped.
    EXPECT_EQ(g.TextExtent(QStringLiteral("A\r\nB")), ab);
    EXPECT_EQ(g.TextExtent(QStringLiteral("A€B")), ab);

    QImage plain(60, 30, QImage::Format_ARGB32);
    plain.fill(Qt::white);
    QImage broken = plain;
    const QRect all(0, 0, 60, 30);
    g.DrawText(plain, qRgb(255, 0, 0), all, QPoint(2, 3), QStringLiteral("AB"));
    g.DrawText(broken, qRgb(255, 0, 0), all, QPoint(2, 3), QStringLiteral("A\nB"));
    EXPECT_EQ(plain, broken);
    int red = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
        {
            const QRgb p = plain.pixel(x, y);
            EXPECT_TRUE(p == qRgb(255, 0, 0) || p == qRgb(255, 255, 255));
            red += p == qRgb(255, 0, 0);
        }
    EXPECT_EQ(red, inkPixels(g, 'A') + inkPixels(g, 'B'));

    // Clipping: nothing outside the clip rectangle, and off-canvas positions are safe.
    QImage clipped(60, 30, QImage::Format_ARGB32);
    clipped.fill(Qt::white);
    g.DrawText(clipped, qRgb(0, 0, 255), QRect(0, 0, 6, 30), QPoint(2, 3), QStringLiteral("AB"));
    for (int y = 0; y < 30; ++y)
        for (int x = 6; x < 60; ++x)
            ASSERT_EQ(clipped.pixel(x, y), qRgb(255, 255, 255));
    g.DrawText(clipped, qRgb(0, 0, 255), QRect(-100, -100, 500, 500), QPoint(-30, 25), QStringLiteral("WWWWW"));
}

// A clip cuts the drawn text and changes nothing else: every clip, partly off
// the canvas or past the text's end included, gives the unclipped drawing
// inside it and the background outside, on 32-bit and other canvases alike.
TEST(SwitchFontGlyphs, ClippedTextIsTheUnclippedTextCutToTheClip)
{
    const TSwitchFontGlyphs g = rendered(QStringLiteral("Arial"), 10);
    ASSERT_TRUE(g.IsUsable());
    const QString text = QStringLiteral("Wg|AB .x");
    const QRect clips[] = {QRect(0, 0, 60, 30),  QRect(5, 4, 9, 7),     QRect(-10, -10, 25, 18),
                           QRect(30, 0, 100, 30), QRect(13, 0, 1, 30), QRect(0, 9, 60, 1),
                           QRect(70, 0, 10, 10),  QRect(10, 10, 0, 0)};
    const QPoint positions[] = {QPoint(2, 3), QPoint(-7, -4), QPoint(40, 20)};
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB16})
        for (const QPoint& at : positions) {
            QImage whole(60, 30, format);
            whole.fill(Qt::white);
            const QRgb background = whole.pixel(0, 0);
            g.DrawText(whole, qRgb(0, 0, 255), QRect(0, 0, 60, 30), at, text);
            for (const QRect& clip : clips) {
                QImage cut(60, 30, format);
                cut.fill(Qt::white);
                g.DrawText(cut, qRgb(0, 0, 255), clip, at, text);
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 60; ++x)
                        ASSERT_EQ(cut.pixel(x, y), clip.contains(x, y) ? whole.pixel(x, y) : background)
                            << "clip " << clip.x() << "," << clip.y() << " " << clip.width() << "x" << clip.height()
                            << " at " << at.x() << "," << at.y() << " pixel " << x << "," << y;
            }
        }
}

// Cells of every width class (one byte a row, two, up to eight, and wider than
// 64 pixels) draw exactly the pixels the cells hold, clipped: each pixel checked
// against the cell bits it comes from.
TEST(SwitchFontGlyphs, DrawnPixelsAreTheCellBitsOfEveryCellWidth)
{
    const QString text = QStringLiteral("Wg|AB .xM@");
    for (const int size : {6, 14, 30, 60}) {
        const TSwitchFontGlyphs g = rendered(QStringLiteral("Arial"), size);
        ASSERT_TRUE(g.IsUsable()) << size;
        const QSize canvas(g.XPixels * 6, g.YPixels + 10);
        const QRect clips[] = {QRect(QPoint(0, 0), canvas), QRect(3, 2, canvas.width() / 2 + 1, g.YPixels / 2 + 1),
                               QRect(g.XPixels + 5, 0, 17, canvas.height()), QRect(-4, 5, 9, 200)};
        const QPoint positions[] = {QPoint(1, 4), QPoint(-g.XPixels / 2 - 3, -2)};
        for (const QRect& clip : clips)
            for (const QPoint& at : positions) {
                QImage drawn(canvas, QImage::Format_ARGB32_Premultiplied);
                drawn.fill(Qt::black);
                const QImage expected =
                    withCellBits(g, drawn.copy(), text, at, clip.intersected(drawn.rect()), qRgb(255, 255, 0));
                g.DrawText(drawn, qRgb(255, 255, 0), clip, at, text);
                ASSERT_EQ(drawn, expected) << "size " << size << " (cells " << int(g.XPixels) << " wide) clip " << clip.x()
                                           << "," << clip.y() << " " << clip.width() << "x" << clip.height() << " at "
                                           << at.x() << "," << at.y();
            }
    }
}

// Texts drawn again after the glyph data changed in place, into canvases of
// other line lengths, and from a copy of the glyphs show exactly the cells'
// bits of that moment: nothing learnt from an earlier drawing outlives the
// data it came from.
TEST(SwitchFontGlyphs, RedrawingFollowsChangedGlyphDataAndCanvasWidths)
{
    TSwitchFontGlyphs g = rendered(QStringLiteral("Arial"), 10);
    ASSERT_TRUE(g.IsUsable());
    const QString text = QStringLiteral("Wg|AB");
    const auto check = [&](int aWidth, const char* aStep) {
        QImage canvas(aWidth, g.YPixels + 4, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        const QImage expected = withCellBits(g, canvas.copy(), text, QPoint(2, 1), canvas.rect(), qRgb(255, 0, 0));
        g.DrawText(canvas, qRgb(255, 0, 0), canvas.rect(), QPoint(2, 1), text);
        EXPECT_EQ(canvas, expected) << aStep << " width " << aWidth;
    };
    for (const int width : {90, 131, 90})
        check(width, "first data");
    // Every ink bit of 'W' cleared and the blank bits of 'A' set, in place.
    const qsizetype w = qsizetype('W' - cSwitchFontFirstChar) * g.BytesPerChar();
    const qsizetype a = qsizetype('A' - cSwitchFontFirstChar) * g.BytesPerChar();
    for (int i = 1; i < g.BytesPerChar(); ++i) {
        g.Data[w + i] = 0;
        g.Data[a + i] = char(~quint8(g.Data[a + i]));
    }
    for (const int width : {131, 90})
        check(width, "changed data");
    TSwitchFontGlyphs copy = g;
    copy.Data[a + 1] = char(~quint8(copy.Data[a + 1]));
    std::swap(g, copy);
    check(90, "changed copy");
    std::swap(g, copy);
    check(90, "first copy");
}

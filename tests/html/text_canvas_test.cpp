// Measuring text on the canvas: with fixed widths, and with a real font.
#include "html/layout/text_canvas.h"
#include "html/style/html_fonts.h"

#include "fixed_text_metrics.h"

#include <QImage>
#include <QFontMetricsF>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

namespace {

ThtFont TestFont(int32_t Height = -16)
{
    ThtFont F;
    F.Name = QStringLiteral("Liberation Sans");
    F.Height = Height;
    return F;
}

const char16_t* U(const std::u16string& S) { return S.c_str(); }

} // namespace

TEST(TextCanvas, FixedWidthsSizeAndFit)
{
    TFixedTextMetricsScope Scope;
    Scope.Metrics->Widths[u' '] = 4;
    ThtFont F = TestFont();
    const std::u16string Text = u"ab cd";
    EXPECT_EQ(GetTextSize(nullptr, F, U(Text), 5), QSize(44, 16));
    EXPECT_EQ(GetTextSize(nullptr, F, U(Text), 0), QSize(0, 16));

    struct Case { int32_t Max, Width, Fit, ExtentW; } Cases[] = {
        {5, 0, 0, 0},    // no room
        {0, 100, 0, 0},  // nothing asked
        {5, 9, 0, 0},    // not even one
        {5, 10, 1, 10},  // exactly one
        {5, 24, 3, 24},  // the space fits exactly
        {5, 43, 4, 34},  // one pixel short of the whole
        {5, 500, 5, 44}, // all
        {2, 500, 2, 20}, // never beyond Max
    };
    for (const Case& C : Cases) {
        QSize Extent(-1, -1);
        EXPECT_EQ(CountCharsThatFit(nullptr, F, U(Text), C.Max, C.Width, Extent), C.Fit) << C.Width;
        EXPECT_EQ(Extent.width(), C.ExtentW) << C.Width;
    }

    // Extra character spacing widens every character.
    F.CharExtra = 2;
    EXPECT_EQ(GetTextSize(nullptr, F, U(Text), 5).width(), 54);
    int32_t Ext[5];
    GetCharExtents(nullptr, F, U(Text), 5, Ext);
    EXPECT_EQ(Ext[0], 12);
    EXPECT_EQ(Ext[2], 30);
    EXPECT_EQ(Ext[4], 54);
}

TEST(TextCanvas, SurrogatePairIsNeverSplit)
{
    TFixedTextMetricsScope Scope;
    const ThtFont F = TestFont();
    const std::u16string Text = u"a\U0001F600b";  // a, high, low, b
    QSize Extent;
    EXPECT_EQ(CountCharsThatFit(nullptr, F, U(Text), 4, 25, Extent), 1);
    EXPECT_EQ(Extent.width(), 10);
    EXPECT_EQ(CountCharsThatFit(nullptr, F, U(Text), 4, 30, Extent), 3);
}

TEST(TextCanvas, RealFontFitAgreesWithWidth)
{
    QImage Img(200, 50, QImage::Format_ARGB32);
    QPainter P(&Img);
    const ThtFont F = TestFont();
    // The fit is searched from the words' widths: short and long texts,
    // runs of spaces, a word longer than any line, every width in steps.
    const std::u16string Texts[] = {
        u"The quick brown fox jumps over the lazy dog",
        u"fs.createReadStream(path[, options])  returns a new ReadStream;  unlike the 16 KiB default "
        u"highWaterMark for a readable stream, the stream returned by this method has a default of 64 KiB. ",
        u"aVeryLongIdentifierWithoutAnySpaceThatRunsOnAndOnPastTheEndOfEveryLineItCouldBePlacedOn_0123456789 x",
    };
    for (const std::u16string& Text : Texts) {
        const int32_t N = int32_t(Text.size());
        const int32_t Whole = GetTextSize(&P, F, U(Text), N).width();
        ASSERT_GT(Whole, 100);
        for (int32_t Width = 1; Width <= Whole + 7; Width += 7) {
            QSize Extent;
            const int32_t Fit = CountCharsThatFit(&P, F, U(Text), N, Width, Extent);
            EXPECT_LE(Extent.width(), Width);
            EXPECT_EQ(Extent.width(), GetTextSize(&P, F, U(Text), Fit).width());
            if (Fit < N) {
                EXPECT_GT(GetTextSize(&P, F, U(Text), Fit + 1).width(), Width) << Width;
            }
        }
    }
    ThtTextMetrics Tm;
    GetFontTextMetrics(F, Tm);
    EXPECT_GT(Tm.tmAscent, Tm.tmDescent);
    EXPECT_EQ(Tm.tmHeight, Tm.tmAscent + Tm.tmDescent);
}

TEST(TextCanvas, AlternatingFontsKeepTheirOwnWidths)
{
    QImage Img(200, 50, QImage::Format_ARGB32);
    QPainter P(&Img);
    // More sizes than the measuring keeps at hand, asked for in turns and
    // out of order: each answer is that font's own, as measured alone.
    const std::u16string Text = u"Measure me";
    const int32_t N = int32_t(Text.size());
    const int32_t Heights[] = {-10, -12, -14, -16, -18, -20};
    std::vector<int32_t> Alone;
    for (int32_t H : Heights)
        Alone.push_back(QFontMetricsF(MakeQFont(TestFont(H)), &Img).horizontalAdvance(
                            QString::fromStdU16String(Text)) + 0.5);
    ASSERT_LT(Alone.front(), Alone.back());
    const int Order[] = {0, 1, 0, 2, 3, 4, 5, 1, 5, 0, 3, 3, 2, 4, 0};
    for (int I : Order)
        EXPECT_EQ(GetTextSize(&P, TestFont(Heights[I]), U(Text), N).width(), Alone[size_t(I)]) << I;
}

TEST(TextCanvas, AMeasuringCanvasGivesEachFontAndCanvasTheirOwnWidths)
{
    // A layout pass's canvas and one of twice its resolution, whose widths
    // are kept apart (pixel-sized fonts measure alike on both); a font that
    // changes in place stands for a new font at a freed one's address.
    QImage Img(200, 50, QImage::Format_ARGB32), Fine(200, 50, QImage::Format_ARGB32);
    Fine.setDotsPerMeterX(Img.dotsPerMeterX() * 2);
    Fine.setDotsPerMeterY(Img.dotsPerMeterY() * 2);
    QPainter P(&Img), PFine(&Fine);
    const std::u16string Text = u"Measure me";
    const int32_t N = int32_t(Text.size());
    const auto Alone = [&](int32_t Height) {
        return int32_t(QFontMetricsF(MakeQFont(TestFont(Height)), &Img).horizontalAdvance(
                           QString::fromStdU16String(Text)) + 0.5);
    };
    ASSERT_NE(Alone(-12), Alone(-20));
    ForgetTextWidths();

    ThtFont F = TestFont(-12);
    const TMeasuringCanvas Pass(&P);
    EXPECT_EQ(GetTextSize(&P, F, U(Text), N).width(), Alone(-12));
    F.Height = -20;
    EXPECT_EQ(GetTextSize(&P, F, U(Text), N).width(), Alone(-20));
    EXPECT_EQ(CachedTextWidths(), 2);
    EXPECT_EQ(GetTextSize(&PFine, F, U(Text), N).width(), Alone(-20));
    EXPECT_EQ(CachedTextWidths(), 3);
    {
        const TMeasuringCanvas Inner(&PFine);
        EXPECT_EQ(GetTextSize(&PFine, F, U(Text), N).width(), Alone(-20));
        EXPECT_EQ(GetTextSize(&P, F, U(Text), N).width(), Alone(-20));
        EXPECT_EQ(CachedTextWidths(), 3);
    }
    // The widths forgotten in the middle of a pass are measured again.
    ForgetTextWidths();
    EXPECT_EQ(GetTextSize(&P, F, U(Text), N).width(), Alone(-20));
    F.Height = -12;
    EXPECT_EQ(GetTextSize(&P, F, U(Text), N).width(), Alone(-12));
    EXPECT_EQ(CachedTextWidths(), 2);
    QSize Extent;
    EXPECT_EQ(CountCharsThatFit(&P, F, U(Text), N, 1000, Extent), N);
    EXPECT_EQ(Extent.width(), Alone(-12));
}

namespace {

// Text written by TextOutAt, and the same text written straight with
// QPainter::drawText at the same baseline, in the canvas's pen and direction.
QImage Written(bool Direct, const ThtFont& Font, const std::u16string& Text, QColor Pen, Qt::LayoutDirection Dir)
{
    QImage Img(900, 40, QImage::Format_RGB32);
    Img.fill(Qt::white);
    QPainter P(&Img);
    P.setPen(Pen);
    P.setLayoutDirection(Dir);
    if (Direct) {
        ThtTextMetrics Tm;
        GetFontTextMetrics(Font, Tm);
        P.setFont(MakeQFont(Font));
        P.drawText(QPoint(5, 8 + Tm.tmAscent), QString::fromStdU16String(Text));
    } else
        TextOutAt(&P, Font, 5, 8, U(Text), int32_t(Text.size()));
    return Img;
}

} // namespace

// Writing keeps the shaped text for the next paint: the pixels stay those
// of drawText, for every style, direction and pen, the first time, again,
// and after the kept texts are forgotten.
TEST(TextCanvas, WritingAgainWritesWhatDrawTextWrites)
{
    const std::u16string Texts[] = {
        u"Plain words ",
        u"A longer run of prose, past the length of a word, with code() spans",
        u"mixed \u05E9\u05DC\u05D5\u05DD text 123",
        u"tab\tstop",
    };
    const ThtFontStyles Styles[] = {0, fsUnderline, ThtFontStyles(fsBold | fsItalic), fsStrikeOut};
    for (const Qt::LayoutDirection Dir : {Qt::LeftToRight, Qt::RightToLeft})
        for (const ThtFontStyles Style : Styles)
            for (const std::u16string& Text : Texts) {
                ThtFont Font = TestFont();
                Font.Style = Style;
                Font.CharExtra = Style == fsStrikeOut ? 1 : 0;
                for (int Pass = 0; Pass < 3; ++Pass) {
                    if (Pass == 2)
                        ForgetTextWidths();
                    const QColor Pen = Pass == 1 ? QColor(Qt::red) : QColor(Qt::black);
                    EXPECT_EQ(Written(false, Font, Text, Pen, Dir), Written(true, Font, Text, Pen, Dir))
                        << "style " << int(Style) << " pass " << Pass << " dir " << int(Dir) << " text "
                        << QString::fromStdU16String(Text).toStdString();
                }
            }
}

// Painting's widths are layout's, kept or not.
TEST(TextCanvas, PaintedWidthIsTheMeasuredWidth)
{
    QImage Img(200, 50, QImage::Format_ARGB32);
    QPainter P(&Img);
    const std::u16string Texts[] = {u"word", u"A run of text longer than any word that the width cache keeps"};
    for (const std::u16string& Text : Texts) {
        const int32_t N = int32_t(Text.size());
        const int32_t Measured = GetTextSize(&P, TestFont(), U(Text), N).width();
        EXPECT_EQ(GetPaintedTextWidth(&P, TestFont(), U(Text), N), Measured);
        EXPECT_EQ(GetPaintedTextWidth(&P, TestFont(), U(Text), N), Measured);
        // A shorter font: the kept width is the font's own.
        EXPECT_LT(GetPaintedTextWidth(&P, TestFont(-10), U(Text), N), Measured);
        ForgetTextWidths();
        EXPECT_EQ(GetPaintedTextWidth(&P, TestFont(), U(Text), N), Measured);
    }
    TFixedTextMetricsScope Scope;
    const std::u16string Long(60, u'x');
    EXPECT_EQ(GetPaintedTextWidth(&P, TestFont(), U(Long), 60), GetTextSize(&P, TestFont(), U(Long), 60).width());
}

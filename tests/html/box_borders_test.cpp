// Box borders painted into an image: styles, per-side colours and widths.
#include "html/layout/box_borders.h"
#include "html/layout/section_base.h"
#include "html/style/style_types.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using BS = ThtBorderStyle;

const QRgb kWhite = qRgb(255, 255, 255);

// The top byte is forced to FF so that a pixel compares equal to a qRgb value, which is opaque.
QRgb At(const QImage& aImage, int aX, int aY) { return aImage.pixel(aX, aY) | 0xFF000000u; }

// ThtColor keeps red in its lowest byte, QRgb keeps blue there, so the components are taken out
// and packed again instead of comparing the raw numbers.
QRgb Rgb(ThtColor aC) { return qRgb(GetRValue(aC), GetGValue(aC), GetBValue(aC)); }

// Each case draws on a fresh canvas, so a pixel that is still white was not painted.
struct TBorderCanvas
{
    QImage Image{60, 60, QImage::Format_RGB32};
    // A new QImage has undefined pixels; without the fill the checks for white would mean nothing.
    TBorderCanvas() { Image.fill(kWhite); }

    // Outer box 10..50 both ways; side widths left, top, right, bottom.
    void Draw(const ThtBorderStyles& aStyles, const ThtBorderColors& aColors, std::array<int, 4> aW,
              ThtColor aBGround = clNone, const ThtThemedColorFunc& aThemed = {})
    {
        // The painter ends with this function, so the tests read Image with no painter active on
        // it.
        QPainter P(&Image);
        // The inner rectangle is the outer one moved in by each side's width. Widths 2, 6, 5, 1
        // give the edges 12, 16, 45, 49, so the right side covers x 45 to 49 and x 50 is already
        // outside.
        DrawBoxBorder(P, TSectionBase::EdgeRect(10, 10, 50, 50),
                      TSectionBase::EdgeRect(10 + aW[0], 10 + aW[1], 50 - aW[2], 50 - aW[3]), aColors, aStyles,
                      aBGround, false, aThemed);
    }
    // The pixels of row 30 from the outer left edge inwards.
    std::vector<QRgb> LeftRow(int aCount) const
    {
        std::vector<QRgb> R;
        // Row 30 is halfway down the box, away from the corners where the top and bottom sides
        // meet the left one.
        for (int X = 10; X < 10 + aCount; ++X)
            R.push_back(At(Image, X, 30));
        return R;
    }
};

constexpr ThtColor kGrey = 0x808080;
constexpr ThtColor kRedC = 0x0000FF;
// The two shades expected of kGrey: its component 128 becomes 80 when darkened and 192 when
// lightened, as ShadesMapEachComponent also checks.
const QRgb kDark = qRgb(80, 80, 80);
const QRgb kLight = qRgb(192, 192, 192);

TEST(BoxBorders, ShadedStylesPaintEachSideInItsShade)
{
    struct TCase
    {
        BS Style;
        // Colours at the outer and inner pixel of the left side, then of the right side.
        QRgb LeftOuter, LeftInner, RightOuter, RightInner;
    };
    const QRgb G = qRgb(128, 128, 128);
    // Groove has the shades of inset in its outer half and those of outset in its inner half;
    // ridge is the reverse.
    const TCase Cases[] = {
        {BS::bssSolid, G, G, G, G},
        {BS::bssInset, kDark, kDark, kLight, kLight},
        {BS::bssOutset, kLight, kLight, kDark, kDark},
        {BS::bssGroove, kDark, kLight, kLight, kDark},
        {BS::bssRidge, kLight, kDark, kDark, kLight},
    };
    for (const TCase& C : Cases) {
        TBorderCanvas Canvas;
        Canvas.Draw({C.Style, C.Style, C.Style, C.Style}, {kGrey, kGrey, kGrey, kGrey}, {4, 4, 4, 4});
        SCOPED_TRACE(int(C.Style));
        // With a width of 4 the left side covers x 10 to 13 and the right one 46 to 49, so these
        // four checks read the outermost and innermost pixel of each.
        EXPECT_EQ(At(Canvas.Image, 10, 30), C.LeftOuter);
        EXPECT_EQ(At(Canvas.Image, 13, 30), C.LeftInner);
        EXPECT_EQ(At(Canvas.Image, 49, 30), C.RightOuter);
        EXPECT_EQ(At(Canvas.Image, 46, 30), C.RightInner);
        // Top follows left, bottom follows right.
        EXPECT_EQ(At(Canvas.Image, 30, 10), C.LeftOuter);
        EXPECT_EQ(At(Canvas.Image, 30, 49), C.RightOuter);
        // Nothing outside the band.
        EXPECT_EQ(At(Canvas.Image, 9, 30), kWhite);
        EXPECT_EQ(At(Canvas.Image, 14, 30), kWhite);
        EXPECT_EQ(At(Canvas.Image, 50, 30), kWhite);
        EXPECT_EQ(At(Canvas.Image, 30, 14), kWhite);
    }
}

TEST(BoxBorders, SidesKeepTheirOwnColourWidthAndStyle)
{
    TBorderCanvas Canvas;
    // Colours are in the order left, top, right, bottom with red in the low byte, so 0xFF0000 on
    // the right side is blue.
    Canvas.Draw({BS::bssSolid, BS::bssNone, BS::bssSolid, BS::bssSolid}, {kRedC, 0x00FF00, 0xFF0000, 0x000000},
                {2, 6, 5, 1});
    EXPECT_EQ(At(Canvas.Image, 11, 30), qRgb(255, 0, 0));
    EXPECT_EQ(At(Canvas.Image, 12, 30), kWhite);
    EXPECT_EQ(At(Canvas.Image, 30, 12), kWhite);  // style none: left out whatever its width
    EXPECT_EQ(At(Canvas.Image, 45, 30), qRgb(0, 0, 255));
    EXPECT_EQ(At(Canvas.Image, 44, 30), kWhite);
    EXPECT_EQ(At(Canvas.Image, 30, 49), qRgb(0, 0, 0));
    EXPECT_EQ(At(Canvas.Image, 30, 48), kWhite);
}

TEST(BoxBorders, DoubleBordersSplitTheWidthIntoTwoLinesAndAGap)
{
    const QRgb R = qRgb(255, 0, 0);
    const QRgb W = kWhite;
    struct TCase
    {
        int Width;
        std::vector<QRgb> Row;  // the left side plus one pixel inside
    };
    // Width 2 leaves no room for a gap, 5 splits into 2 + 1 + 2 and 6 into 2 + 2 + 2. The closing
    // white pixel shows that the second line ends at the given width.
    const TCase Cases[] = {
        {2, {R, R, W}},
        {3, {R, W, R, W}},
        {5, {R, R, W, R, R, W}},
        {6, {R, R, W, W, R, R, W}},
    };
    for (const TCase& C : Cases) {
        TBorderCanvas Canvas;
        Canvas.Draw({BS::bssDouble, BS::bssDouble, BS::bssDouble, BS::bssDouble}, {kRedC, kRedC, kRedC, kRedC},
                    {C.Width, C.Width, C.Width, C.Width});
        EXPECT_EQ(Canvas.LeftRow(C.Width + 1), C.Row) << "width " << C.Width;
    }
}

TEST(BoxBorders, BackgroundFillsTheGapsOfBrokenBordersOnlyWhenGiven)
{
    const ThtBorderStyles Dashed = {BS::bssDashed, BS::bssDashed, BS::bssDashed, BS::bssDashed};
    const ThtBorderColors Red = {kRedC, kRedC, kRedC, kRedC};
    // Row 11 is the middle of the 3 px top side. Pixels are counted because the test does not
    // depend on where each dash starts.
    auto CountOnTop = [](const QImage& I, QRgb C) {
        int N = 0;
        for (int X = 10; X < 50; ++X)
            N += At(I, X, 11) == C;
        return N;
    };
    TBorderCanvas NoBack;
    NoBack.Draw(Dashed, Red, {3, 3, 3, 3});
    const int Dashes = CountOnTop(NoBack.Image, qRgb(255, 0, 0));
    EXPECT_GT(Dashes, 5);
    EXPECT_GT(CountOnTop(NoBack.Image, kWhite), 5);  // gaps stay unpainted

    TBorderCanvas WithBack;
    WithBack.Draw(Dashed, Red, {3, 3, 3, 3}, 0xFF0000);
    // The same number of red pixels as without a background shows that the fill does not cover the
    // dashes.
    EXPECT_EQ(CountOnTop(WithBack.Image, qRgb(255, 0, 0)), Dashes);
    // All 40 pixels of the row must be either dash or background, so no white gap and no blended
    // colour may remain.
    EXPECT_EQ(CountOnTop(WithBack.Image, qRgb(0, 0, 255)), 40 - Dashes);
    EXPECT_EQ(At(WithBack.Image, 30, 30), kWhite);  // the content is not filled

    // A solid border never fills a background.
    TBorderCanvas Solid;
    // The background is passed here too, and the top side has a width but style none, so a fill of
    // the whole band would show at row 11.
    Solid.Draw({BS::bssSolid, BS::bssNone, BS::bssNone, BS::bssNone}, Red, {3, 3, 3, 3}, 0xFF0000);
    EXPECT_EQ(At(Solid.Image, 30, 11), kWhite);
}

TEST(BoxBorders, DottedAndDashedSidesPaintOnEverySideWithTheirOwnColour)
{
    for (BS Style : {BS::bssDotted, BS::bssDashed}) {
        TBorderCanvas Canvas;
        // Bottom differs in colour: left to right is one line, bottom another.
        Canvas.Draw({Style, Style, Style, Style}, {kRedC, kRedC, kRedC, 0xFF0000}, {4, 4, 4, 4});
        int Left = 0, Top = 0, Right = 0, Bottom = 0;
        // The range 14 to 45 leaves out the 4 px corners, where pixels of a neighbouring side
        // would be counted as well.
        for (int I = 14; I < 46; ++I) {
            Left += At(Canvas.Image, 12, I) == qRgb(255, 0, 0);
            Top += At(Canvas.Image, I, 12) == qRgb(255, 0, 0);
            Right += At(Canvas.Image, 47, I) == qRgb(255, 0, 0);
            Bottom += At(Canvas.Image, I, 47) == qRgb(0, 0, 255);
        }
        SCOPED_TRACE(int(Style));
        EXPECT_GT(Left, 0);
        EXPECT_GT(Top, 0);
        EXPECT_GT(Right, 0);
        EXPECT_GT(Bottom, 0);
        EXPECT_EQ(At(Canvas.Image, 30, 30), kWhite);
    }
}

TEST(BoxBorders, EqualRectanglesAndZeroWidthsDrawNothing)
{
    TBorderCanvas Canvas;
    // QImage shares its data until one copy is written to, so Before keeps the white pixels when
    // painting changes Canvas.Image.
    const QImage Before = Canvas.Image;
    // Zero widths make the inner rectangle equal to the outer one. The background is given so that
    // a stray fill would also be noticed.
    Canvas.Draw({BS::bssDouble, BS::bssDashed, BS::bssSolid, BS::bssDotted}, {kRedC, kRedC, kRedC, kRedC},
                {0, 0, 0, 0}, 0xFF0000);
    EXPECT_EQ(Canvas.Image, Before);
}

TEST(BoxBorders, HugeOffscreenCoordinatesAreLimitedVertically)
{
    QImage Image(40, 40, QImage::Format_RGB32);
    Image.fill(kWhite);
    QPainter P(&Image);
    // A block whose top lies a million pixels above the canvas still paints
    // its left side where it crosses the canvas.
    DrawBoxBorder(P, TSectionBase::EdgeRect(5, -1000000, 35, 1000000),
                  TSectionBase::EdgeRect(9, -999996, 31, 999996), {kRedC, kRedC, kRedC, kRedC},
                  {BS::bssSolid, BS::bssSolid, BS::bssSolid, BS::bssSolid}, clNone, false);
    // The painter lives in the same scope as the checks, so it is ended by hand before the image
    // is read.
    P.end();
    EXPECT_EQ(At(Image, 5, 20), qRgb(255, 0, 0));
    EXPECT_EQ(At(Image, 8, 20), qRgb(255, 0, 0));
    EXPECT_EQ(At(Image, 34, 20), qRgb(255, 0, 0));
    EXPECT_EQ(At(Image, 20, 20), kWhite);
}

TEST(BoxBorders, ColoursPassThroughTheThemedConversion)
{
    TBorderCanvas Canvas;
    // Starts with a value other than the expected one, so the check below fails if the conversion
    // is never called.
    ThtStyleElement Asked = ThtStyleElement::htseFont;
    Canvas.Draw({BS::bssSolid, BS::bssSolid, BS::bssSolid, BS::bssSolid}, {kRedC, kRedC, kRedC, kRedC},
                {2, 2, 2, 2}, clNone, [&](ThtColor, ThtStyleElement E) {
                    Asked = E;
                    // Green comes back whatever colour was passed in, so a green pixel proves that
                    // the converted colour is painted and not the red one given.
                    return ThtColor(0x00FF00);
                });
    EXPECT_EQ(Asked, ThtStyleElement::htseClient);
    EXPECT_EQ(At(Canvas.Image, 10, 30), qRgb(0, 255, 0));
}

TEST(BoxBorders, ShadesMapEachComponent)
{
    // Darkening takes 255 to 160, 128 to 80 and leaves 0 alone; lightening keeps 255 and takes 128
    // to 192 and 0 to 128. Three different components also reveal a swap of red and blue.
    EXPECT_EQ(Rgb(DarkerColor(RGBColor(255, 128, 0))), qRgb(160, 80, 0));
    EXPECT_EQ(Rgb(LighterColor(RGBColor(255, 128, 0))), qRgb(255, 192, 128));
}

}  // namespace

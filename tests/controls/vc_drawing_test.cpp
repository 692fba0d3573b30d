/*
 * Draws edges, borders, gradients and text onto small in-memory canvases and compares single
 * pixels or whole pictures. Drawn supplies a canvas in the background colour and returns it once
 * painting has ended, and ExpectPixels checks chosen points, with clNone meaning the background
 * must still show. The edge functions return the rectangle left inside what they drew, which the
 * tests check along with the pixels. Rectangles are half-open: the right and bottom values lie one
 * past the last painted pixel. The edge tests use a palette with distinct system colours, so that
 * swapped colours show up.
 */
#include "controls/vc_drawing.h"
#include "vc_test_support.h"

#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <set>

using namespace Vc;
using VcTest::cBackground;
using VcTest::Rgb;

namespace {

// Runs aDraw on a fresh canvas and returns the picture.
template <typename TDraw>
QImage Drawn(int aWidth, int aHeight, TDraw aDraw)
{
    // The painter is ended explicitly before the image is returned, so no painting is pending on
    // it when its pixels are read.
    QImage image = VcTest::Canvas(aWidth, aHeight);
    QPainter p(&image);
    aDraw(p);
    p.end();
    return image;
}

struct Pixel
{
    int x, y;
    TColor color; // clNone: left unpainted
};

// Rgb turns system colours into the palette's values, so a table may name clBtnShadow as well as a
// plain RGB. The text in aWhat and the point identify the failing entry.
void ExpectPixels(const QImage& aImage, std::initializer_list<Pixel> aPixels, const char* aWhat)
{
    for (const Pixel& px : aPixels) {
        const QRgb want = px.color == clNone ? cBackground : Rgb(px.color);
        EXPECT_EQ(aImage.pixel(px.x, px.y), want) << aWhat << " at (" << px.x << ", " << px.y << ")";
    }
}

} // namespace

using VcEdges = VcTest::DistinctPalette;

TEST_F(VcEdges, EdgeLinesSidesAndNoColour)
{
    // The rectangle keeps one pixel clear of the canvas border, so painting outside it would be
    // seen at (0, 0) or (7, 5).
    const TRect r {1, 1, 7, 5};
    TRect out;
    QImage image = Drawn(8, 6, [&](QPainter& p) { out = DrawEdgeLines(p, r, clRed, clBlue, {}); });
    EXPECT_EQ(out, r);
    EXPECT_EQ(image, VcTest::Canvas(8, 6)); // nothing drawn

    image = Drawn(8, 6, [&](QPainter& p) { out = DrawEdgeLines(p, r, clNone, clBlue, sdAllSides); });
    EXPECT_EQ(out, (TRect {2, 2, 6, 4})); // moved in on the clNone sides too
    ExpectPixels(image, {{1, 2, clNone}, {3, 1, clNone}, {6, 2, clBlue}, {3, 4, clBlue}, {1, 4, clBlue}}, "clNone");

    image = Drawn(8, 6, [&](QPainter& p) { out = DrawEdgeLines(p, r, clRed, clBlue, sdAllSides); });
    // Lines end before their end point; the lower-right lines come last.
    ExpectPixels(image, {{1, 1, clRed}, {1, 3, clRed}, {5, 1, clRed}, {6, 1, clBlue}, {6, 4, clBlue}, {1, 4, clBlue},
                         {0, 0, clNone}, {7, 5, clNone}},
                 "both");
    // Only the chosen sides move: the left from 1 to 3 and the bottom from 5 to 3, while top and
    // right stay. Below the left band the blue bottom band takes rows 3 and 4.
    image = Drawn(8, 6, [&](QPainter& p) { out = DrawEdgeBands(p, r, clRed, clBlue, 2, sdLeft | sdBottom); });
    EXPECT_EQ(out, (TRect {3, 1, 7, 3}));
    ExpectPixels(image, {{1, 1, clRed}, {2, 1, clRed}, {3, 1, clNone}, {4, 4, clBlue}, {4, 3, clBlue}, {6, 1, clNone}},
                 "bands");
}

TEST_F(VcEdges, StyledEdgeColoursPerFrameStyle)
{
    SetStyleServicesEnabled(true);
    struct Case
    {
        TFrameStyleEx style;
        int width; // pixels moved in on every side
        TColor outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
    };
    // Each row gives the frame's width and its colours, outer line before inner. Styles one pixel
    // wide have no inner line and carry clNone there.
    const Case cases[] = {
        {fsNone, 0, clNone, clNone, clNone, clNone},
        {fsFlat, 1, cl3DDkShadow, cl3DDkShadow, clNone, clNone},
        {fsFlatBold, 2, clBtnShadow, clBtnShadow, clBtnShadow, clBtnShadow},
        {fsStatus, 1, clBtnShadow, clBtnHighlight, clNone, clNone},
        {fsPopup, 1, clBtnHighlight, clBtnShadow, clNone, clNone},
        {fsLowered, 2, clBtnShadow, clBtnHighlight, cl3DDkShadow, cl3DLight},
        {fsRaised, 2, cl3DLight, cl3DDkShadow, clBtnHighlight, clBtnShadow},
        {fsButtonUp, 2, clBtnHighlight, cl3DDkShadow, cl3DLight, clBtnShadow},
        {fsButtonDown, 2, cl3DDkShadow, cl3DDkShadow, clBtnShadow, clBtnShadow},
        {fsGroove, 2, clBtnShadow, clBtnHighlight, clBtnHighlight, clBtnShadow},
        {fsBump, 2, clBtnHighlight, clBtnShadow, clBtnShadow, clBtnHighlight},
    };
    const TRect r {0, 0, 8, 7};
    for (const Case& c : cases) {
        TRect out;
        const QImage image = Drawn(8, 7, [&](QPainter& p) { out = DrawStyledEdge(nullptr, p, r, c.style, sdAllSides); });
        const QString name = QString::number(int(c.style));
        EXPECT_EQ(out, (TRect {c.width, c.width, 8 - c.width, 7 - c.width})) << name.toStdString();
        // The points lie in the middle of the sides, away from the corners, where two lines meet
        // and the drawing order matters. The centre has to stay unpainted for each style.
        ExpectPixels(image,
                     {{0, 3, c.outerTopLeft}, {3, 0, c.outerTopLeft}, {7, 3, c.outerBottomRight},
                      {3, 6, c.outerBottomRight}, {3, 3, clNone}},
                     name.toLatin1().constData());
        // The inner line lies one pixel further in and exists just for frames two pixels wide.
        if (c.width == 2)
            ExpectPixels(image,
                         {{1, 3, c.innerTopLeft}, {3, 1, c.innerTopLeft}, {6, 3, c.innerBottomRight},
                          {3, 5, c.innerBottomRight}},
                         name.toLatin1().constData());
    }
}

TEST_F(VcEdges, GrooveAndBumpCornerPixels)
{
    SetStyleServicesEnabled(true);
    const TColor a = clBtnShadow, b = clBtnHighlight; // groove: shadow outside, highlight inside
    const TRect r {0, 0, 8, 7};
    QImage image = Drawn(8, 7, [&](QPainter& p) { DrawStyledEdge(nullptr, p, r, fsGroove, sdAllSides); });
    // The lower-right colour wins where lines meet, so three of the outer corners are highlight
    // and the upper left one alone is shadow. The inner line has the colours exchanged: (1, 1) is
    // highlight, its other three corners shadow.
    ExpectPixels(image, {{0, 0, a}, {1, 1, b}, {7, 0, b}, {0, 6, b}, {7, 6, b}, {6, 5, a}, {6, 1, a}, {1, 5, a}},
                 "groove, all sides");
    image = Drawn(8, 7, [&](QPainter& p) { DrawStyledEdge(nullptr, p, r, fsBump, sdAllSides); });
    // A bump is the groove with both colours exchanged, so the same points show the opposite
    // colour.
    ExpectPixels(image, {{0, 0, b}, {1, 1, a}, {7, 0, a}, {0, 6, a}}, "bump, all sides");

    // Only the top: the line's ends close with single pixels.
    TRect out;
    image = Drawn(8, 7, [&](QPainter& p) { out = DrawStyledEdge(nullptr, p, r, fsGroove, sdTop); });
    // Just the top edge moves in, by the two rows of the groove. Without side lines both rows run
    // across the full width.
    EXPECT_EQ(out, (TRect {0, 2, 8, 7}));
    ExpectPixels(image, {{0, 0, a}, {6, 0, a}, {7, 0, a}, {0, 1, b}, {1, 1, b}, {7, 1, b}, {0, 2, clNone}, {0, 6, clNone}},
                 "groove, top only");
    // Only the left: its bottom end in the outer colour, the top end open inside.
    image = Drawn(8, 7, [&](QPainter& p) { out = DrawStyledEdge(nullptr, p, r, fsGroove, sdLeft); });
    EXPECT_EQ(out, (TRect {2, 0, 8, 7}));
    ExpectPixels(image, {{0, 0, a}, {0, 6, a}, {1, 0, b}, {1, 6, b}, {2, 0, clNone}}, "groove, left only");
}

TEST_F(VcEdges, RoundedOutlineAndBoxes)
{
    TRect out;
    // Three pixels at each corner stay free and the diagonal one, such as (1, 1), joins the sides.
    // The returned rectangle moves in by 2 although the line is one pixel wide, because the corner
    // pixels lie in the second ring.
    QImage image = Drawn(8, 6, [&](QPainter& p) { out = DrawRoundedOutline(p, {0, 0, 8, 6}, clRed, sdAllSides); });
    EXPECT_EQ(out, (TRect {2, 2, 6, 4}));
    ExpectPixels(image,
                 {{0, 0, clNone}, {1, 0, clNone}, {0, 1, clNone}, {1, 1, clRed}, {2, 0, clRed}, {5, 0, clRed},
                  {6, 0, clNone}, {6, 1, clRed}, {7, 2, clRed}, {7, 4, clNone}, {6, 4, clRed}, {1, 4, clRed},
                  {2, 2, clNone}},
                 "rounded");
    // With two sides only their common corner is rounded. The top line runs on to the right edge
    // and the left line to the bottom, and the rectangle moves in on those two sides alone.
    image = Drawn(8, 6, [&](QPainter& p) { out = DrawRoundedOutline(p, {0, 0, 8, 6}, clRed, sdTop | sdLeft); });
    EXPECT_EQ(out, (TRect {2, 2, 8, 6}));
    ExpectPixels(image, {{1, 1, clRed}, {7, 0, clRed}, {0, 5, clRed}, {6, 1, clNone}}, "rounded top-left");

    // Unlike the outlines, this one also paints the inside. The rectangle it returns is the filled
    // area within the one-pixel border.
    image = Drawn(6, 5, [&](QPainter& p) { out = DrawFilledBox(p, {0, 0, 6, 5}, clRed, clBlue); });
    EXPECT_EQ(out, (TRect {1, 1, 5, 4}));
    ExpectPixels(image, {{0, 0, clRed}, {5, 4, clRed}, {1, 1, clBlue}, {4, 3, clBlue}}, "filled box");
}

TEST_F(VcEdges, PanelBorderLayersAndFlatAdjustment)
{
    SetStyleServicesEnabled(true);
    TPanelBorderLook look;
    // Outer frame 1, band 2 and inner frame 1 take 4 pixels from each side, so 10 by 10 leaves the
    // square from 4 to 6.
    look.OuterStyle = fsFlat;
    look.InnerStyle = fsFlat;
    look.BorderWidth = 2;
    look.FlatColor = RGB(100, 100, 100);
    look.FlatAdjustment = -20;
    look.BandColor = clRed;
    TRect out;
    QImage image = Drawn(10, 10, [&](QPainter& p) { out = DrawPanelBorder(nullptr, p, {0, 0, 10, 10}, look); });
    EXPECT_EQ(out, (TRect {4, 4, 6, 6}));
    // A negative adjustment darkens the flat colour by that amount, and both the outer and the
    // inner frame use the result.
    const TColor flat = DarkenColor(RGB(100, 100, 100), 20);
    ExpectPixels(image, {{0, 5, flat}, {1, 5, clRed}, {2, 5, clRed}, {3, 5, flat}, {4, 5, clNone}}, "flat, band, flat");

    // A rounded outer frame: parent colour in the cut corners, the band under the outline.
    look = {};
    look.OuterStyle = fsFlatRounded;
    look.BorderWidth = 1;
    look.FlatColor = clBlue;
    look.BandColor = clRed;
    look.ParentColor = RGB(0, 200, 0);
    look.ClientColor = RGB(0, 0, 90);
    image = Drawn(10, 10, [&](QPainter& p) { out = DrawPanelBorder(nullptr, p, {0, 0, 10, 10}, look); });
    // The rounded frame takes 2 pixels and the band 1, so the inside begins at 3.
    EXPECT_EQ(out, (TRect {3, 3, 7, 7}));
    ExpectPixels(image, {{0, 0, RGB(0, 200, 0)}, {1, 0, RGB(0, 200, 0)}, {1, 1, clBlue}, {2, 0, clBlue},
                         {2, 1, clRed}, {1, 2, clRed}, {2, 2, clRed}, {3, 3, clNone}},
                 "rounded");
    // Without a band or inner frame the ring under the outline takes the client colour.
    look.BorderWidth = 0;
    // The same look with no border width: the pixel at (2, 1), red before, now has the client
    // colour, and the outline is unchanged.
    image = Drawn(10, 10, [&](QPainter& p) { DrawPanelBorder(nullptr, p, {0, 0, 10, 10}, look); });
    ExpectPixels(image, {{2, 1, RGB(0, 0, 90)}, {1, 1, clBlue}}, "rounded, no band");

    // Status and popup frames use the bevel width and the look's own colours.
    look = {};
    look.OuterStyle = fsStatus;
    // The bevel width sets how thick this frame is, 2 pixels here instead of the single one
    // DrawStyledEdge gives fsStatus. The near-black colours differ from the palette, so a fallback
    // to system colours would be noticed.
    look.BevelWidth = 2;
    look.Highlight = RGB(1, 1, 1);
    look.Shadow = RGB(2, 2, 2);
    image = Drawn(10, 10, [&](QPainter& p) { out = DrawPanelBorder(nullptr, p, {0, 0, 10, 10}, look); });
    EXPECT_EQ(out, (TRect {2, 2, 8, 8}));
    ExpectPixels(image, {{0, 5, RGB(2, 2, 2)}, {1, 5, RGB(2, 2, 2)}, {9, 5, RGB(1, 1, 1)}, {8, 5, RGB(1, 1, 1)}},
                 "status");
}

namespace {

// Fills the whole canvas with the gradient. With the default of one step, each colour change may
// start a new band.
QImage Gradient(int aWidth, int aHeight, TGradientDirection aDirection, TColor aStart, TColor aStop, int aSteps = 1)
{
    return Drawn(aWidth, aHeight,
                 [&](QPainter& p) { PaintGradient(p, {0, 0, aWidth, aHeight}, aDirection, aStart, aStop, aSteps); });
}

// Compares each pixel with its counterpart in the opposite column and in the opposite row. Middle
// lines of odd sizes are compared with themselves.
bool MirroredBothWays(const QImage& aImage)
{
    for (int y = 0; y < aImage.height(); ++y)
        for (int x = 0; x < aImage.width(); ++x)
            if (aImage.pixel(x, y) != aImage.pixel(aImage.width() - 1 - x, y)
                || aImage.pixel(x, y) != aImage.pixel(x, aImage.height() - 1 - y))
                return false;
    return true;
}

} // namespace

TEST(VcGradient, EndAndCentreShapes)
{
    const TColor start = RGB(0, 0, 0), stop = RGB(200, 100, 50);
    // Despite the name the colour changes from top to bottom and each row has one colour. Row 5 of
    // 0 to 10 is halfway, which gives half of (200, 100, 50).
    QImage g = Gradient(9, 11, gdHorizontalEnd, start, stop);
    EXPECT_EQ(g.pixel(0, 0), Rgb(start));
    EXPECT_EQ(g.pixel(8, 10), Rgb(stop));
    EXPECT_EQ(g.pixel(4, 5), Rgb(RGB(100, 50, 25)));
    EXPECT_EQ(g.pixel(0, 5), g.pixel(8, 5));

    // Here the columns change from left to right and each column has one colour.
    g = Gradient(11, 9, gdVerticalEnd, start, stop);
    EXPECT_EQ(g.pixel(0, 8), Rgb(start));
    EXPECT_EQ(g.pixel(10, 0), Rgb(stop));
    EXPECT_EQ(g.pixel(5, 0), g.pixel(5, 8));

    // The centre shapes run from the start colour at the edge to the stop colour in the middle and
    // back: row 11 / 2 = 5 here, column 5 in the vertical case.
    g = Gradient(6, 11, gdHorizontalCenter, start, stop);
    EXPECT_EQ(g.pixel(0, 0), Rgb(start));
    EXPECT_EQ(g.pixel(5, 5), Rgb(stop)); // row H div 2
    EXPECT_EQ(g.pixel(3, 10), Rgb(start));
    EXPECT_TRUE(MirroredBothWays(g));

    g = Gradient(11, 4, gdVerticalCenter, start, stop);
    EXPECT_EQ(g.pixel(0, 0), Rgb(start));
    EXPECT_EQ(g.pixel(5, 3), Rgb(stop));
    EXPECT_EQ(g.pixel(10, 2), Rgb(start));
    EXPECT_TRUE(MirroredBothWays(g));
}

TEST(VcGradient, DiagonalsRunCornerToCorner)
{
    const TColor start = RGB(255, 0, 0), stop = RGB(0, 0, 255);
    const QImage up = Gradient(20, 12, gdDiagonalUp, start, stop);
    EXPECT_EQ(up.pixel(0, 11), Rgb(start));
    EXPECT_EQ(up.pixel(19, 0), Rgb(stop));
    // Along the bottom row the colour moves from the start towards the stop colour.
    for (int x = 1; x < 20; ++x)
        EXPECT_LE(qRed(up.pixel(x, 11)), qRed(up.pixel(x - 1, 11)));
    // The lower right corner is only part of the way along the diagonal, so some of the red start
    // colour must be left there.
    EXPECT_GT(qRed(up.pixel(19, 11)), 0);
    const QImage down = Gradient(20, 12, gdDiagonalDown, start, stop);
    EXPECT_EQ(down.pixel(0, 0), Rgb(start));
    EXPECT_EQ(down.pixel(19, 11), Rgb(stop));
    // The down variant is the up variant mirrored with the colours exchanged.
    const QImage upSwapped = Gradient(20, 12, gdDiagonalUp, stop, start);
    EXPECT_EQ(down, upSwapped.mirrored(true, false));
    // With equal colours the shape no longer matters and two different directions give the same
    // picture.
    EXPECT_EQ(Gradient(7, 5, gdDiagonalUp, stop, stop), Gradient(7, 5, gdSquareBox, stop, stop));
}

TEST(VcGradient, BoxShapesAreMirroredQuadrants)
{
    const TColor start = RGB(0, 0, 0), stop = RGB(255, 255, 255);
    // Odd and even sizes are both used because an even side has two middle lines, which the
    // mirrored quadrants must fill alike. The smallest size, 5 by 5, still gets a gradient.
    for (const TGradientDirection d : {gdHorizontalBox, gdVerticalBox, gdSquareBox, gdBigSquareBox})
        for (const QSize size : {QSize(21, 15), QSize(20, 14), QSize(5, 5)}) {
            const QImage g = Gradient(size.width(), size.height(), d, start, stop);
            const std::string what = std::to_string(int(d)) + " " + std::to_string(size.width());
            EXPECT_TRUE(MirroredBothWays(g)) << what;
            // Rounding down picks the left and upper one of two middle pixels: for a width of 20
            // that is column 9.
            EXPECT_EQ(g.pixel((size.width() - 1) / 2, (size.height() - 1) / 2), Rgb(stop)) << what;
            EXPECT_EQ(g.pixel(0, 0), Rgb(start)) << what;
            EXPECT_EQ(g.pixel(size.width() - 1, size.height() - 1), Rgb(start)) << what;
        }
    // The horizontal box reaches the start colour a quarter of the width in;
    // the square box only at the edge.
    const QImage horizontal = Gradient(40, 21, gdHorizontalBox, start, stop);
    // A quarter of 40 is 10, so column 9 still has the start colour and column 11 has left it. Row
    // 10 is the middle of 21, where the upper and lower edges do not interfere.
    EXPECT_EQ(horizontal.pixel(9, 10), Rgb(start));
    EXPECT_NE(horizontal.pixel(11, 10), Rgb(start));
    const QImage square = Gradient(40, 21, gdSquareBox, start, stop);
    EXPECT_NE(square.pixel(9, 10), Rgb(start));

    // Too small or one colour: one fill.
    QImage one = VcTest::Canvas(4, 9);
    one.fill(Rgb(stop));
    // A width of 4 is too small for a box, so the start colour fills it all. The arguments are
    // exchanged here, which makes that colour white.
    EXPECT_EQ(Gradient(4, 9, gdBigSquareBox, stop, start), one);
    one = VcTest::Canvas(9, 7);
    one.fill(Rgb(RGB(10, 20, 30)));
    EXPECT_EQ(Gradient(9, 7, gdSquareBox, RGB(10, 20, 30), RGB(10, 20, 30)), one);
}

TEST(VcGradient, NothingWithoutWidthAndBandsByColourSteps)
{
    // Runs through the directions by their numbers, from the first to the last. Left and right are
    // both 2, so the rectangle has height but no width and the canvas must stay as it was.
    for (int d = gdDiagonalUp; d <= gdBigSquareBox; ++d) {
        const QImage flat = Drawn(6, 6, [&](QPainter& p) {
            PaintGradient(p, {2, 2, 2, 6}, TGradientDirection(d), clBlack, clWhite, 1);
        });
        EXPECT_EQ(flat, VcTest::Canvas(6, 6)) << d;
    }
    // Counts the different colours in the first column, which equals the number of bands as long
    // as no colour comes back further down.
    auto distinctRows = [](const QImage& aImage) {
        std::set<QRgb> colors;
        for (int y = 0; y < aImage.height(); ++y)
            colors.insert(aImage.pixel(0, y));
        return colors.size();
    };
    // One step per row: every change starts a band; four: bands of at least four rows.
    EXPECT_EQ(distinctRows(Gradient(1, 256, gdHorizontalEnd, RGB(0, 0, 0), RGB(255, 0, 0), 1)), 256u);
    // 256 rows in bands of four make 64 colours.
    EXPECT_EQ(distinctRows(Gradient(1, 256, gdHorizontalEnd, RGB(0, 0, 0), RGB(255, 0, 0), 4)), 64u);
    // Going from 4 to 64 leaves the number of bands at 64, so their height does not grow in step
    // with aSteps.
    EXPECT_EQ(distinctRows(Gradient(1, 256, gdHorizontalEnd, RGB(0, 0, 0), RGB(255, 0, 0), 64)), 64u);
}

TEST(VcDrawing, TextAndTransparentChildren)
{
    QImage image = VcTest::Canvas(200, 60);
    QPainter p(&image);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    // With dtCalcRect the text is measured and its height returned. Four words in a width of 40
    // need at least two lines, so that result must be at least twice the single one.
    const int one = DrawTextInRect(p, QStringLiteral("Eins"), {0, 0, 200, 60}, dtCalcRect);
    const int wrapped =
        DrawTextInRect(p, QStringLiteral("Eins zwei drei vier"), {0, 0, 40, 60}, dtWordBreak | dtCalcRect);
    EXPECT_GT(one, 0);
    EXPECT_GE(wrapped, 2 * one);
    // The painter has to let go of the image before it is compared with an untouched canvas.
    p.end();
    EXPECT_EQ(image, VcTest::Canvas(200, 60)); // measuring draws nothing

    const TAngledFont angled = CreateAngledFont(QFont(QStringLiteral("DejaVu Sans"), 8), 90);
    // The angle is given in degrees and stored in tenths of a degree, as Windows fonts do, so 90
    // becomes 900.
    EXPECT_EQ(angled.Escapement, 900);
}

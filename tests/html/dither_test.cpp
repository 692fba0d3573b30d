// Colour lookups, error diffusion, the octree quantizer, palette mapping and
// the screen preparation of loaded bitmaps.
#include "html/image/color_reduction.h"
#include "html/image/dither.h"
#include "html/image/ht_bitmap.h"
#include "html/style/ht_globals.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Checks colour reduction from single lookups up to whole bitmaps. Lookups turn a colour into a
// palette index, error diffusion asks a lookup for each pixel, the quantizer builds a palette from
// the colours fed to it, and the mapping and screen calls combine these for images. Small palettes
// and flat images keep the expected indices computable by hand. The screen tests set a simulated
// depth through InitHtmlGlobals, which is global state, so they run in a fixture that goes back to
// 24 bits afterwards.
struct Rgb
{
    int R, G, B;
};

// Restores the deep screen whatever a test simulated.
class ScreenDepth : public ::testing::Test
{
protected:
    void TearDown() override { InitHtmlGlobals(24); }
};

QImage Flat(int W, int H, QRgb C)
{
    QImage I(W, H, QImage::Format_RGB32);
    I.fill(C);
    return I;
}

TEST(Dither, FloydSteinbergCarriesTheErrorAlongTheRow)
{
    TFastColorLookup L({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    TFloydSteinbergEngine E(2, &L);
    uint8_t R, G, B;
    // 128 is nearer white (381 against 384); the next pixel becomes 73: black.
    EXPECT_EQ(E.Dither(128, 128, 128, R, G, B), 1);
    EXPECT_EQ(R, 255);
    EXPECT_EQ(E.Column(), 1);
    // White left an error of 128 - 255 = -127, and 7/16 of it, about -55, reaches this pixel: 128
    // - 55 = 73.
    EXPECT_EQ(E.Dither(128, 128, 128, R, G, B), 0);
    EXPECT_EQ(E.Column(), 2);
    // Column 2 is one past the row. NextLine reverses the direction, so the second row starts at
    // its right pixel and runs down to column 0. Waiting there is about 5/16 of 73 from the black
    // above and 1/16 of -127 from the white on the diagonal, roughly 22 - 7 = 15, which lifts 128
    // to 143.
    E.NextLine();
    EXPECT_EQ(E.Direction(), -1);
    EXPECT_EQ(E.Column(), 1);
    // The row below receives the errors: after white then black above, the
    // right pixel of 128 leans to white again.
    EXPECT_EQ(E.Dither(128, 128, 128, R, G, B), 1);
    EXPECT_EQ(E.Column(), 0);
}

TEST(Dither, FastLookupCachesItsCells)
{
    uint8_t R, G, B;
    // The first of two blacks answers.
    TFastColorLookup Twice({qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(0, 0, 0)});
    EXPECT_EQ(Twice.Lookup(0, 0, 0, R, G, B), 1);
    EXPECT_EQ(Twice.Colors(), 3);

    // (15,0,0) finds entry 1 and fixes its cell: (8,0,0) then gets entry 1
    // although entry 0 is nearer.
    TFastColorLookup Cached({qRgb(0, 0, 0), qRgb(20, 0, 0)});
    EXPECT_EQ(Cached.Lookup(15, 0, 0, R, G, B), 1);
    // Measured afresh, this colour is 8 away from entry 0 and 12 from entry 1, so the answer
    // depends on which colour of the cell was asked first. The cells belong to the lookup object,
    // hence the fresh one below.
    EXPECT_EQ(Cached.Lookup(8, 0, 0, R, G, B), 1);
    EXPECT_EQ(R, 20);
    TFastColorLookup Fresh({qRgb(0, 0, 0), qRgb(20, 0, 0)});
    EXPECT_EQ(Fresh.Lookup(8, 0, 0, R, G, B), 0);
}

TEST(Dither, NetscapeCube)
{
    TNetscapeColorLookup L({});
    EXPECT_EQ(L.Colors(), 216);
    // The index is 36 * R + 6 * G + B with steps 0 to 5, each worth 51. The inputs probe the edges
    // between steps: 47 stays at 0 while 48 is 1, 98 is 1 while 99 is 2, and 251 is still 4, which
    // agrees with (value + 3) / 51 rounded down. So (47, 48, 251) gives 6 * 1 + 4 = 10.
    struct Case
    {
        Rgb In;
        int Index;
        Rgb Out;
    } Cases[] = {
        {{255, 255, 255}, 215, {255, 255, 255}},
        {{47, 48, 251}, 10, {0, 51, 204}},
        {{255, 0, 0}, 180, {255, 0, 0}},
        {{98, 99, 149}, 6 * 2 + 36 * 1 + 2, {51, 102, 102}},
    };
    for (const Case& C : Cases) {
        uint8_t R, G, B;
        EXPECT_EQ(L.Lookup(uint8_t(C.In.R), uint8_t(C.In.G), uint8_t(C.In.B), R, G, B), C.Index);
        EXPECT_EQ(qRgb(R, G, B), qRgb(C.Out.R, C.Out.G, C.Out.B)) << C.Index;
    }
    const QVector<QRgb> P = BuildNetscapePalette();
    ASSERT_EQ(P.size(), 216);
    EXPECT_EQ(P[43], qRgb(51, 51, 51));
    EXPECT_EQ(P[10], qRgb(0, 51, 204));
}

TEST(Dither, OctreeMergesDeepestNodesFirst)
{
    TColorQuantizer Q(2, 2);
    Q.AddColor(255, 0, 0);
    Q.AddColor(0, 255, 0);
    EXPECT_EQ(Q.ColorCount(), 2);
    // The third colour exceeds the limit of two. The three primaries part at the root of the tree,
    // so no merge below it lowers the count, and folding the root leaves one entry, not two: the
    // average, 255 / 3 = 85 per channel.
    Q.AddColor(0, 0, 255);
    EXPECT_EQ(Q.ColorCount(), 1);
    QVector<TRGBQuad> T;
    Q.GetColorTable(T);
    ASSERT_EQ(T.size(), 1);
    EXPECT_EQ(qRgb(T[0].rgbRed, T[0].rgbGreen, T[0].rgbBlue), qRgb(85, 85, 85));

    // Fewer colours than allowed come back exactly.
    TColorQuantizer Exact(8, 8);
    // Fifty times each of (10, 30, 250) and (200, 30, 7). Repeats must join their entry without
    // raising the count, and the average of equal values is the exact colour.
    for (int I = 0; I < 100; ++I)
        Exact.AddColor(uint8_t(I % 2 ? 200 : 10), 30, uint8_t(I % 2 ? 7 : 250));
    QVector<TRGBQuad> E;
    Exact.GetColorTable(E);
    ASSERT_EQ(E.size(), 2);
    EXPECT_EQ(E[0].rgbRed, 10);
    EXPECT_EQ(E[1].rgbBlue, 7);
}

TEST(Dither, MapBitmapToPaletteChoices)
{
    QImage Source = Flat(5, 3, qRgb(10, 200, 30));
    auto Copy = MapBitmapToPalette(Source, pcNone, dcFloydSteinberg);
    EXPECT_EQ(GetPixelFormat(Copy->Image()), TPixelFormat::pf24bit);
    EXPECT_EQ(Copy->Image().pixel(4, 2), qRgb(10, 200, 30));

    // No palette for choice 2: sized and 8-bit, nothing written.
    auto None = MapBitmapToPalette(Source, 2, dcFloydSteinberg);
    EXPECT_EQ(None->Image().size(), QSize(5, 3));
    EXPECT_EQ(None->Image().format(), QImage::Format_Indexed8);
    EXPECT_EQ(None->Image().pixelIndex(2, 1), 0);
    EXPECT_EQ(GetPixelFormat(Source), TPixelFormat::pf24bit); // converted in place

    // Nearest colour in the cube: every pixel the same index.
    auto Cube = MapBitmapToPalette(Source, pcNetscape, dcNearest);
    EXPECT_EQ(Cube->Image().pixelIndex(3, 2), 36 * 0 + 6 * 3 + 0);
    EXPECT_EQ(Cube->Image().pixel(3, 2), qRgb(0, 153, 0));

    // An unknown dither choice writes nothing.
    auto Undithered = MapBitmapToPalette(Source, pcNetscape, 7);
    EXPECT_EQ(Undithered->Image().pixelIndex(3, 2), 0);
}

TEST(Dither, ErrorDiffusionKeepsTheMeanColour)
{
    const QRgb Colour = qRgb(100, 150, 200);
    QImage Source = Flat(40, 30, Colour);
    auto Result = MapBitmapToPalette(Source, pcWindows20, dcFloydSteinberg);
    const QImage& I = Result->Image();
    ASSERT_EQ(I.format(), QImage::Format_Indexed8);
    for (int K = 0; K < 20; ++K)
        EXPECT_EQ(I.color(K), DefaultStockPalette()[K]) << K;
    // Diffusion accepts a wrong colour at a pixel and passes the difference to its neighbours, so
    // only the average can be compared with the source. The tolerance leaves room for the error
    // that the last row has nowhere to pass on.
    double R = 0, G = 0, B = 0;
    std::set<int> Used;
    for (int Y = 0; Y < I.height(); ++Y)
        for (int X = 0; X < I.width(); ++X) {
            const QRgb C = I.pixel(X, Y);
            R += qRed(C);
            G += qGreen(C);
            B += qBlue(C);
            Used.insert(I.pixelIndex(X, Y));
        }
    const double N = I.width() * I.height();
    EXPECT_NEAR(R / N, 100, 6);
    EXPECT_NEAR(G / N, 150, 6);
    EXPECT_NEAR(B / N, 200, 6);
    EXPECT_GT(Used.size(), 2u);

    // Mapping converts its source in place, so Source gets a new flat image first.
    auto Nearest = MapBitmapToPalette(Source = Flat(40, 30, Colour), pcWindows20, dcNearest);
    std::set<int> One;
    for (int Y = 0; Y < 30; ++Y)
        for (int X = 0; X < 40; ++X)
            One.insert(Nearest->Image().pixelIndex(X, Y));
    EXPECT_EQ(One.size(), 1u);
}

TEST(Dither, OptimizedPaletteHoldsTheImageColours)
{
    QImage Source(6, 4, QImage::Format_RGB32);
    const QRgb Colours[4] = {qRgb(12, 34, 56), qRgb(250, 1, 2), qRgb(3, 240, 99), qRgb(77, 77, 200)};
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 6; ++X)
            Source.setPixel(X, Y, Colours[(X + Y) % 4]);
    const QImage Original = Source;
    // The four colours all get palette entries, so every lookup is exact, no error arises and
    // dithering changes nothing.
    auto Result = MapBitmapToPalette(Source, pcOptimizedWindows, dcFloydSteinberg);
    const QImage& I = Result->Image();
    EXPECT_EQ(I.color(0), qRgb(0, 0, 0));
    EXPECT_EQ(I.color(255), qRgb(255, 255, 255));
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 6; ++X)
            EXPECT_EQ(I.pixel(X, Y), Original.pixel(X, Y)) << X << "," << Y;
}

TEST_F(ScreenDepth, ReduceBitmapForScreen)
{
    EXPECT_EQ(ReduceBitmapForScreen(nullptr), nullptr);
    ThtBitmap Empty;
    EXPECT_EQ(ReduceBitmapForScreen(&Empty), nullptr);

    ThtBitmap Masked(true);
    Masked.AssignImage(Flat(4, 4, qRgb(90, 90, 90)));
    QImage M(4, 4, QImage::Format_Mono);
    M.fill(1);
    Masked.BitmapMask()->AssignImage(M);

    // Four bits select the stock colours, eight bits the shared palette. The call borrows Masked,
    // so the same bitmap serves both depths.
    InitHtmlGlobals(4);
    auto Low = ReduceBitmapForScreen(&Masked);
    ASSERT_NE(Low, nullptr);
    EXPECT_EQ(Low->Image().color(19), DefaultStockPalette()[19]);
    EXPECT_TRUE(Low->WithTransparentMask());
    EXPECT_EQ(Low->BitmapMask()->Image(), M);

    InitHtmlGlobals(8);
    auto Shared = ReduceBitmapForScreen(&Masked);
    EXPECT_EQ(Shared->Image().colorTable(), SharedPalette);
}

TEST_F(ScreenDepth, PrepareBitmapForScreen)
{
    EXPECT_EQ(PrepareBitmapForScreen(nullptr), nullptr);

    auto Deep = std::make_unique<ThtBitmap>();
    Deep->AssignImage(Flat(3, 3, qRgb(1, 2, 3)).convertToFormat(QImage::Format_BGR888));
    // PrepareBitmapForScreen takes ownership and leaves Deep empty, so the address is noted before
    // the move. It shows that a 24-bit bitmap comes back as the same object on a deep screen.
    ThtBitmap* Same = Deep.get();
    EXPECT_EQ(PrepareBitmapForScreen(std::move(Deep)).get(), Same);

    auto Palette = std::make_unique<ThtBitmap>(true);
    QImage P(2, 1, QImage::Format_Indexed8);
    P.setColorTable({qRgb(200, 0, 0), qRgb(0, 0, 200)});
    P.setPixel(0, 0, 0);
    P.setPixel(1, 0, 1);
    Palette->AssignImage(P);
    auto Screen = PrepareBitmapForScreen(std::move(Palette));
    ASSERT_NE(Screen, nullptr);
    EXPECT_EQ(GetPixelFormat(Screen->Image()), TPixelFormat::pfDevice);
    EXPECT_EQ(Screen->Image().pixel(1, 0), qRgb(0, 0, 200));
    EXPECT_TRUE(Screen->WithTransparentMask());

    InitHtmlGlobals(8);
    auto Dib = std::make_unique<ThtBitmap>();
    Dib->AssignImage(Flat(3, 2, qRgb(255, 255, 255)));
    auto Reduced = PrepareBitmapForScreen(std::move(Dib));
    ASSERT_NE(Reduced, nullptr);
    EXPECT_EQ(Reduced->Image().format(), QImage::Format_Indexed8);
    // The shared palette's (255, 255, 254) comes first in white's cell.
    EXPECT_EQ(Reduced->Image().pixel(2, 1), qRgb(255, 255, 254));
    EXPECT_EQ(Reduced->Image().pixelIndex(2, 1), 245);
    auto Empty = std::make_unique<ThtBitmap>();
    EXPECT_EQ(PrepareBitmapForScreen(std::move(Empty)), nullptr);
}

} // namespace

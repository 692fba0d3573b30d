// Tiling background images, masked drawing and printing, opaque regions.
#include "html/image/ht_bitmap.h"
#include "html/image/ht_image.h"
#include "html/image/image_draw.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// Forces the alpha byte to 255, so the result compares equal to the qRgb constants, which carry
// alpha 255, whatever the image keeps in that byte.
QRgb At(const QImage& aImage, int aX, int aY)
{
    return aImage.pixel(aX, aY) | 0xFF000000u;
}

// A W x H red bitmap with a green top-left pixel; owned by the image.
std::unique_ptr<ThtBitmapImage> MarkedImage(int aW, int aH, ThtBitmap* aMask = nullptr,
                                            ThtImageTransparency aTr = ThtImageTransparency::itrNone)
{
    // The green pixel marks where each copy of the picture begins, so tests can tell a tile's
    // origin from the rest of it.
    QImage I(aW, aH, QImage::Format_RGB32);
    I.fill(kRed);
    I.setPixel(0, 0, kGreen);
    auto* B = new ThtBitmap(false);
    B->AssignImage(I);
    // The last flag hands the mask over together with the bitmap. Callers create masks with new
    // and do not delete them; with no mask the flag is false.
    return std::make_unique<ThtBitmapImage>(B, aMask, aTr, true, aMask != nullptr);
}

PtPositionRec Placed(ThtBackgroundPosition aX, ThtBackgroundPosition aY, bool aRepeatX, bool aRepeatY)
{
    PtPositionRec P;
    P.X.PosType = aX;
    P.Y.PosType = aY;
    P.X.RepeatD = aRepeatX;
    P.Y.RepeatD = aRepeatY;
    return P;
}

// Replaces the painting by a count, so a test can see how many tiles DrawTiled asks for without
// looking at pixels.
struct TDrawCounter : ThtBitmapImage
{
    using ThtBitmapImage::ThtBitmapImage;
    void Draw(QPainter&, int, int, int, int) override { ++fDraws; }
    int fDraws = 0;
};

TEST(ImageTiling, EmptyAreaGivesNoImage)
{
    auto Img = MarkedImage(20, 20);
    std::unique_ptr<ThtImage> Tiled = MarkedImage(5, 5);
    bool NoMask = false;
    // Both outputs start with the opposite of the expected result: an old 5 x 5 image and false. A
    // width of 0 must clear the first and set the second, not merely leave them alone.
    Img->TileImage(Placed(ThtBackgroundPosition::bpLeft, ThtBackgroundPosition::bpTop, true, true), 0, 50, Tiled,
                   NoMask);
    EXPECT_EQ(Tiled, nullptr);
    EXPECT_TRUE(NoMask);
}

TEST(ImageTiling, OpaqueRepeatedImageCoversTheAreaWithoutMask)
{
    auto Img = MarkedImage(20, 20);
    std::unique_ptr<ThtImage> Tiled;
    bool NoMask = false;
    Img->TileImage(Placed(ThtBackgroundPosition::bpLeft, ThtBackgroundPosition::bpTop, true, true), 100, 50, Tiled,
                   NoMask);
    ASSERT_NE(Tiled, nullptr);
    EXPECT_TRUE(NoMask);
    EXPECT_EQ(Tiled->Mask(), nullptr);
    EXPECT_EQ(Tiled->Width(), 100);
    EXPECT_EQ(Tiled->Height(), 50);
    const QImage& T = Tiled->Bitmap()->Image();
    // Five columns of 20 fill the width, while the height of 50 holds two and a half rows, so the
    // last row of tiles is cut. Green is expected at X 0, 20, 40, 60, 80 and Y 0, 20, 40.
    for (int Y = 0; Y < 50; ++Y)
        for (int X = 0; X < 100; ++X)
            ASSERT_EQ(At(T, X, Y), (X % 20 == 0 && Y % 20 == 0) ? kGreen : kRed) << X << "," << Y;
}

TEST(ImageTiling, SingleCentredImageGetsAMaskOverItsSquare)
{
    auto Img = MarkedImage(40, 40);
    std::unique_ptr<ThtImage> Tiled;
    bool NoMask = true;
    // The free room is 100 - 40 = 60 on each axis, half of it on either side, so the picture
    // covers 30 to 69.
    Img->TileImage(Placed(ThtBackgroundPosition::bpCenter, ThtBackgroundPosition::bpCenter, false, false), 100, 100,
                   Tiled, NoMask);
    ASSERT_NE(Tiled, nullptr);
    EXPECT_FALSE(NoMask);
    ASSERT_NE(Tiled->Mask(), nullptr);
    const QImage& T = Tiled->Bitmap()->Image();
    const QImage& M = Tiled->Mask()->Image();
    EXPECT_EQ(At(T, 30, 30), kGreen);
    // One pixel left of the square: the colour bitmap is black where no tile was placed.
    EXPECT_EQ(At(T, 29, 30), kBlack);
    for (int Y = 0; Y < 100; ++Y)
        for (int X = 0; X < 100; ++X) {
            // White in a mask means transparent, so the mask must be white exactly where the
            // square is not.
            const bool Inside = X >= 30 && X < 70 && Y >= 30 && Y < 70;
            ASSERT_EQ(MaskPixelIsWhite(M, X, Y), !Inside) << X << "," << Y;
        }

    // Drawn unstretched over a blue ground: blue outside the square.
    QImage Canvas(100, 100, QImage::Format_RGB32);
    Canvas.fill(kBlue);
    {
        QPainter P(&Canvas);
        Tiled->DrawUnstretched(P, 0, 0, 100, 100, 0, 0, false);
    }
    EXPECT_EQ(At(Canvas, 10, 10), kBlue);
    EXPECT_EQ(At(Canvas, 30, 30), kGreen);
    EXPECT_EQ(At(Canvas, 50, 50), kRed);
    // With FillBackground the painter's brush is the ground.
    {
        // The canvas still holds the first drawing. Pixel 10, 10 turning from blue to green
        // therefore comes from the brush, while 50, 50 stays red because the picture lies over the
        // ground.
        QPainter P(&Canvas);
        P.setBrush(QColor(kGreen));
        Tiled->DrawUnstretched(P, 0, 0, 100, 100, 0, 0, true);
    }
    EXPECT_EQ(At(Canvas, 10, 10), kGreen);
    EXPECT_EQ(At(Canvas, 50, 50), kRed);
}

TEST(ImageTiling, MaskedImageKeepsItsHolesAndThinImagesAreWidened)
{
    // A 2 x 2 image whose right column is transparent, repeated on x over 8 x 2.
    QImage MI = NewMaskImage(2, 2, false);
    // The new mask starts black, which is opaque. Colour index 1 makes the two pixels of the right
    // column white.
    MI.setPixel(1, 0, 1);
    MI.setPixel(1, 1, 1);
    auto* M = new ThtBitmap(false);
    M->AssignImage(MI);
    auto Img = MarkedImage(2, 2, M, ThtImageTransparency::itrIntrinsic);
    std::unique_ptr<ThtImage> Tiled;
    bool NoMask = true;
    Img->TileImage(Placed(ThtBackgroundPosition::bpLeft, ThtBackgroundPosition::bpTop, true, true), 8, 2, Tiled,
                   NoMask);
    ASSERT_NE(Tiled, nullptr);
    EXPECT_FALSE(NoMask);
    // The tile of width 2 repeats four times over 8 pixels, so the holes fall on X 1, 3, 5 and 7.
    for (int X = 0; X < 8; ++X)
        EXPECT_EQ(MaskPixelIsWhite(Tiled->Mask()->Image(), X, 1), X % 2 == 1) << X;

    auto Thin = MarkedImage(1, 16);
    // The one-pixel width grows to 100 although 301 is asked for, while the height of 16 is not
    // thin and stays. Below, a width of 40 is given as asked.
    std::unique_ptr<ThtImage> Wide = Thin->EnlargeImage(301, 17);
    EXPECT_EQ(Wide->Width(), 100);
    EXPECT_EQ(Wide->Height(), 16);
    Tiled.reset();
    Thin->TileImage(Placed(ThtBackgroundPosition::bpLeft, ThtBackgroundPosition::bpTop, true, false), 300, 16,
                    Tiled, NoMask);
    ASSERT_NE(Tiled, nullptr);
    ASSERT_NE(Tiled->Mask(), nullptr);
    // The probes are the two end columns, a point inside, and 99 and 100, which lie on either side
    // of the seam between two copies 100 wide.
    for (const int X : {0, 99, 100, 250, 299})
        EXPECT_FALSE(MaskPixelIsWhite(Tiled->Mask()->Image(), X, 8)) << X;

    const std::unique_ptr<ThtBitmap> E = EnlargeThinBitmap(Thin->Bitmap(), 40, 500);
    EXPECT_EQ(E->Width(), 40);
    EXPECT_EQ(E->Height(), 16);
    EXPECT_EQ(EnlargeThinBitmap(nullptr, 5, 5), nullptr);
}

TEST(ImageDrawing, TiledDrawingStopsAtTheEnds)
{
    auto* B = new ThtBitmap(false);
    B->AssignImage(QImage(10, 10, QImage::Format_RGB32));
    TDrawCounter Img(B, ThtImageTransparency::itrNone, true);
    QImage Canvas(50, 50, QImage::Format_RGB32);
    QPainter P(&Canvas);
    // Left and right end are both 5, so there is no room for even one tile.
    Img.DrawTiled(P, 5, 0, 5, 50, 10, 10);
    EXPECT_EQ(Img.fDraws, 0);
    Img.DrawTiled(P, 0, 0, 50, 50, 0, 10); // a zero step would never end
    EXPECT_EQ(Img.fDraws, 0);
    // Tiles start at X -5, 5, 15, 25 and 35, the next one at 45 being past the end of 41. On Y
    // they start at 0 and 10; the end of 20 is not included.
    Img.DrawTiled(P, -5, 0, 41, 20, 10, 10);
    EXPECT_EQ(Img.fDraws, 5 * 2);
}

TEST(ImageDrawing, PaintBackgroundFillsThenTiles)
{
    auto Img = MarkedImage(4, 4);
    QImage Canvas(20, 20, QImage::Format_RGB32);
    Canvas.fill(kBlack);
    {
        QPainter P(&Canvas);
        // The first tile begins at 2, 2 and the next one diagonally at 6, 6, so both show green.
        // Pixel 9, 9 is the last one of that second tile, and 12, 12 lies outside the tiled area
        // and keeps the fill.
        PaintBackground(P, QRect(0, 0, 20, 20), 2, 2, 10, 10, Img.get(), 4, 4, RGBColor(0, 0, 255));
        EXPECT_EQ(P.brush().style(), Qt::NoBrush); // restored
    }
    EXPECT_EQ(At(Canvas, 0, 0), kBlue);
    EXPECT_EQ(At(Canvas, 2, 2), kGreen);
    EXPECT_EQ(At(Canvas, 6, 6), kGreen);
    EXPECT_EQ(At(Canvas, 9, 9), kRed);
    EXPECT_EQ(At(Canvas, 12, 12), kBlue);
    // A painter without a device: the test passes if the call simply returns, so there is nothing
    // to expect afterwards.
    QPainter Inactive;
    PaintBackground(Inactive, QRect(0, 0, 5, 5), 0, 0, 5, 5, Img.get(), 4, 4, 0);
}

TEST(ImagePrinting, MaskedPrintingClipsToOpaquePixelsAndKeepsTheBitmap)
{
    QImage MI = NewMaskImage(4, 4, true);
    // One black pixel makes one opaque spot. It is not the green pixel at 0, 0, so only red may
    // reach the canvas.
    MI.setPixel(1, 1, 0);
    auto* M = new ThtBitmap(false);
    M->AssignImage(MI);
    auto Img = MarkedImage(4, 4, M, ThtImageTransparency::itrIntrinsic);
    QImage Canvas(8, 8, QImage::Format_RGB32);
    Canvas.fill(kBlue);
    {
        QPainter P(&Canvas);
        // Each source pixel covers 2 x 2 canvas pixels, so mask pixel 1, 1 opens the canvas at 2
        // and 3 on both axes.
        Img->Print(P, 0, 0, 8, 8, 0); // stretched twice
    }
    for (int Y = 0; Y < 8; ++Y)
        for (int X = 0; X < 8; ++X)
            ASSERT_EQ(At(Canvas, X, Y), (X / 2 == 1 && Y / 2 == 1) ? kRed : kBlue) << X << "," << Y;
    // The image's own pixels under the mask are untouched by printing.
    EXPECT_EQ(At(Img->Bitmap()->Image(), 3, 3), kRed);

    // A mask that is white everywhere prints nothing.
    QImage Before = Canvas;
    ThtBitmap AllWhite(false);
    AllWhite.AssignImage(NewMaskImage(4, 4, true));
    {
        QPainter P(&Canvas);
        // The last two arguments are the first source row and the number of rows, here all four.
        PrintMaskedBitmap(P, 0, 0, 8, 8, Img->Bitmap(), &AllWhite, 0, 4);
    }
    // Before shares its pixels with Canvas until something paints on Canvas, which then gets its
    // own copy. So it still holds the earlier picture.
    EXPECT_EQ(Canvas, Before);

    // Only the rows asked for: rows 2 and 3 into a 4 x 2 rectangle.
    QImage Rows(4, 2, QImage::Format_RGB32);
    Rows.fill(kBlue);
    ThtBitmap AllBlack(false);
    AllBlack.AssignImage(NewMaskImage(4, 4, false));
    QImage Striped(4, 4, QImage::Format_RGB32);
    // The upper two rows are red and the lower two green, so any red in the result would mean that
    // the wrong rows were taken.
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 4; ++X)
            Striped.setPixel(X, Y, Y < 2 ? kRed : kGreen);
    ThtBitmap StripedBmp(false);
    StripedBmp.AssignImage(Striped);
    {
        QPainter P(&Rows);
        PrintMaskedBitmap(P, 0, 0, 4, 2, &StripedBmp, &AllBlack, 2, 2);
    }
    EXPECT_EQ(At(Rows, 0, 0), kGreen);
    EXPECT_EQ(At(Rows, 3, 1), kGreen);
}

TEST(ImagePrinting, TransparentImageWithoutMaskPrintsWhole)
{
    auto Img = MarkedImage(2, 2, nullptr, ThtImageTransparency::itrLLCorner);
    QImage Canvas(4, 4, QImage::Format_RGB32);
    Canvas.fill(kBlue);
    {
        QPainter P(&Canvas);
        Img->Print(P, 0, 0, 4, 4, 0);
        // The stretched print left red at 2, 2, which belongs to source pixel 1, 1. The second
        // print puts the green corner there at its natural size, so both calls are visible on one
        // canvas.
        Img->PrintUnstretched(P, 2, 2, 2, 2, 0, 0, false);
    }
    EXPECT_EQ(At(Canvas, 0, 0), kGreen);
    EXPECT_EQ(At(Canvas, 1, 1), kGreen);
    EXPECT_EQ(At(Canvas, 3, 0), kRed);
    EXPECT_EQ(At(Canvas, 2, 2), kGreen);
    EXPECT_EQ(At(Canvas, 3, 3), kRed);
}

TEST(ImageRegions, OpaqueRunsBecomeOneRegion)
{
    QImage Three(3, 1, QImage::Format_RGB32);
    Three.setPixel(0, 0, kBlack);
    Three.setPixel(1, 0, qRgb(255, 255, 255));
    Three.setPixel(2, 0, kBlack);
    // White is the transparent colour here, so the two black pixels become two separate rectangles
    // of width 1.
    const QRegion R = BuildOpaqueRegion(Three, QTransform(), RGBColor(255, 255, 255));
    const QList<QRect> Rects(R.begin(), R.end());
    EXPECT_EQ(Rects, QList<QRect>({QRect(0, 0, 1, 1), QRect(2, 0, 1, 1)}));

    // 2 rows of 2001 single-pixel runs: more than one batch of rectangles.
    QImage Many(4001, 2, QImage::Format_RGB32);
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 4001; ++X)
            Many.setPixel(X, Y, X % 2 ? qRgb(255, 255, 255) : kBlack);
    // The transform shifts the region by 10: the run at X 0 is found at 10 and the last one, at
    // 4000, at 4010. The bounding box is therefore 4001 wide and starts at 10.
    const QRegion Big = BuildOpaqueRegion(Many, QTransform::fromTranslate(10, 0), RGBColor(255, 255, 255));
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 4001; ++X)
            ASSERT_EQ(Big.contains(QPoint(X + 10, Y)), X % 2 == 0) << X << "," << Y;
    EXPECT_EQ(Big.boundingRect(), QRect(10, 0, 4001, 2));
    EXPECT_TRUE(BuildOpaqueRegion(NewMaskImage(5, 5, true), QTransform(), RGBColor(255, 255, 255)).isEmpty());
}

} // namespace

/*
 * Paints images on screen and in print, tiles backgrounds and turns masks into clip regions. A
 * masked image takes one of two ways: MaskedPart writes the mask into an alpha channel, while
 * PrintMaskedBitmap turns it into a clip through BuildOpaqueRegion. DrawBitmapAsDIB and
 * PrintMaskedBitmap both end in DrawImageAsDIB, which applies the shared palette. Throughout, a
 * white mask pixel is transparent and a black one opaque.
 */
#include "html/image/image_draw.h"

#include "html/image/ht_bitmap.h"
#include "html/image/ht_image.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

// Red sits in the lowest byte and blue in the third: 0x00FF8000 gives red 0, green 128, blue 255.
QColor ColorOf(ThtColor aColor)
{
    const uint32_t C = uint32_t(aColor) & ~uint32_t(0x02000000); // palette-relative flag
    return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF));
}

// The image in the shared palette when the screen uses one, else as it is.
QImage InDibPalette(const QImage& Image)
{
    if (SharedPalette.isEmpty() || Image.isNull())
        return Image;
    return Image.convertToFormat(QImage::Format_Indexed8, SharedPalette, Qt::ThresholdDither);
}

void DrawImageAsDIB(QPainter& Canvas, const QRect& Dest, const QImage& Image)
{
    if (Image.isNull() || !Canvas.isActive())
        return;
    const QImage Dib = InDibPalette(Image);
    if (Dib.isNull())
        return;
    Canvas.save();
    Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Canvas.drawImage(Dest, Dib);
    Canvas.restore();
}

// The W x H part at (SrcX, SrcY) of Bitmap through Mask: transparent where the
// mask is white, the bitmap's pixel where it is black.
QImage MaskedPart(const QImage& Bitmap, const QImage& Mask, int SrcX, int SrcY, int W, int H)
{
    // QImage::copy fills what lies outside the picture with zero pixels, so the part is W x H
    // wherever SrcX and SrcY point. ARGB32 is not premultiplied, which lets the loop raise alpha
    // without changing the colour.
    QImage Part = Bitmap.copy(SrcX, SrcY, W, H).convertToFormat(QImage::Format_ARGB32);
    if (Part.isNull())
        return Part;
    for (int Y = 0; Y < H; ++Y) {
        QRgb* Line = reinterpret_cast<QRgb*>(Part.scanLine(Y));
        for (int X = 0; X < W; ++X) {
            const int MX = SrcX + X;
            const int MY = SrcY + Y;
            // The mask is read at source coordinates: with SrcX 10, column 0 of the part tests
            // mask column 10. Positions outside the mask count as white, and the bounds come first
            // so that no missing pixel is read.
            const bool White = MX < 0 || MY < 0 || MX >= Mask.width() || MY >= Mask.height() ||
                               MaskPixelIsWhite(Mask, MX, MY);
            if (White)
                Line[X] = 0;
            else
                Line[X] |= 0xFF000000u;
        }
    }
    return Part;
}

} // namespace

// ------------------------------------------------------- ThtImage drawing

void ThtImage::Draw(QPainter& Canvas, int X, int Y, int W, int H)
{
    if (TGraphic* G = Graphic())
        G->Draw(Canvas, QRect(X, Y, W, H));
}

// The class-qualified call runs this class's Draw even if a derived class has its own. The
// background colour is not used.
void ThtImage::Print(QPainter& Canvas, int X, int Y, int W, int H, ThtColor)
{
    ThtImage::Draw(Canvas, X, Y, W, H);
}

// Steps of 0 or less would never end: nothing is drawn then.
void ThtImage::DrawTiled(QPainter& Canvas, int XStart, int YStart, int XEnd, int YEnd, int W, int H)
{
    if (W <= 0 || H <= 0)
        return;
    // The 64-bit counters keep Y += H from overflowing when the end lies near the int limit. The
    // end is exclusive, but the last tile may reach past it: from 0 to 250 in steps of 100, tiles
    // start at 0, 100 and 200, and the last ends at 300.
    for (int64_t Y = YStart; Y < YEnd; Y += H)
        for (int64_t X = XStart; X < XEnd; X += W)
            Draw(Canvas, int(X), int(Y), W, H);
}

void ThtImage::PrintTiled(QPainter& Canvas, int XStart, int YStart, int XEnd, int YEnd, int W, int H,
                          ThtColor BgColor)
{
    if (W <= 0 || H <= 0)
        return;
    for (int64_t Y = YStart; Y < YEnd; Y += H)
        for (int64_t X = XStart; X < XEnd; X += W)
            Print(Canvas, int(X), int(Y), W, H, BgColor);
}

void ThtImage::DrawUnstretched(QPainter&, int, int, int, int, int, int, bool) {}

// The size and the source offset are ignored: the whole graphic goes to (X, Y) at its own width
// and height.
void ThtImage::PrintUnstretched(QPainter& Canvas, int X, int Y, int, int, int, int, bool)
{
    if (TGraphic* G = Graphic())
        G->Draw(Canvas, QRect(X, Y, G->Width(), G->Height()));
}

std::unique_ptr<ThtBitmap> ThtImage::EnlargeBitmap(const ThtBitmap* Bitmap, int W, int H)
{
    return EnlargeThinBitmap(Bitmap, W, H);
}

std::unique_ptr<ThtImage> ThtImage::EnlargeImage(int W, int H)
{
    std::unique_ptr<ThtBitmap> B = EnlargeBitmap(Bitmap(), W, H);
    std::unique_ptr<ThtBitmap> M = EnlargeBitmap(Mask(), W, H);
    // The unique pointers let go only after the image exists, so they still free both bitmaps when
    // its allocation throws.
    auto Result = std::make_unique<ThtBitmapImage>(B.get(), M.get(), Transp, true, M != nullptr);
    B.release();
    M.release();
    return Result;
}

// Builds an image of DstW x DstH with this image placed and repeated over it as PRec says.
// TiledImage is input and output: null asks for a new tile, an existing one is drawn on again.
// NoMask tells that the tile needs no mask; it is also true when no tile could be made.
void ThtImage::TileImage(const PtPositionRec& PRec, int DstW, int DstH, std::unique_ptr<ThtImage>& TiledImage,
                         bool& NoMask)
{
    const int W = Width();
    const int H = Height();
    ThtBitmap* Bmp = Bitmap();
    if (DstW <= 0 || DstH <= 0 || !Bmp || Bmp->Image().isNull()) {
        TiledImage.reset();
        NoMask = true;
        return;
    }
    if (W == 1 || H == 1) {
        // The extra pixel makes the recursion end: with DstW 1, a 1-pixel width becomes min(100,
        // 2) = 2, so the enlarged image no longer meets the test above.
        std::unique_ptr<ThtImage> E = EnlargeImage(DstW + 1, DstH + 1);
        E->TileImage(PRec, DstW, DstH, TiledImage, NoMask);
        return;
    }
    int XStart = BackgroundPositionOffset(PRec.X.PosType, PRec.X.Value, DstW - W);
    int XLast = 0;
    CalcTileRange(PRec.X.RepeatD, 0, DstW, W, XStart, XLast);
    int YStart = BackgroundPositionOffset(PRec.Y.PosType, PRec.Y.Value, DstH - H);
    int YLast = 0;
    CalcTileRange(PRec.Y.RepeatD, 0, DstH, H, YStart, YLast);

    ThtBitmap* ImgMask = Mask();
    // No mask is needed only when the image has none and repeats both ways; otherwise parts of the
    // area may stay uncovered.
    NoMask = !ImgMask && PRec.X.RepeatD && PRec.Y.RepeatD;

    if (!TiledImage) {
        QImage TI(DstW, DstH, QImage::Format_RGB32);
        if (TI.isNull()) { // too large to hold
            NoMask = true;
            return;
        }
        TI.fill(qRgb(0, 0, 0));
        auto TB = std::make_unique<ThtBitmap>(false);
        TB->AssignImage(TI);
        std::unique_ptr<ThtBitmap> TM;
        if (!NoMask) {
            // The loop below writes mask pixels only where a copy of the image falls, so this
            // first fill decides how the uncovered parts look.
            QImage MI = NewMaskImage(DstW, DstH, true);
            if (MI.isNull()) {
                NoMask = true;
                return;
            }
            TM = std::make_unique<ThtBitmap>(false);
            TM->AssignImage(MI);
        }
        // A tile with uncovered parts is transparent there, even for an opaque
        // image: otherwise its black ground would be painted over the block.
        const ThtImageTransparency TileTr =
            TM && Transp == ThtImageTransparency::itrNone ? ThtImageTransparency::itrIntrinsic : Transp;
        TiledImage = std::make_unique<ThtBitmapImage>(TB.get(), TM.get(), TileTr, true, TM != nullptr);
        TB.release();
        TM.release();
    }

    ThtBitmap* DstBmp = TiledImage->Bitmap();
    ThtBitmap* DstMask = TiledImage->Mask();
    const int BW = Bmp->Width();
    const int BH = Bmp->Height();
    QImage& DstMaskImage = DstMask ? DstMask->Image() : DstBmp->Image(); // only used with a mask
    QImage SrcMask;
    if (ImgMask && DstMask)
        SrcMask = ImgMask->Image();
    {
        QPainter P(&DstBmp->Image());
        int64_t Y = YStart;
        // Testing at the end paints one copy even when the start is not below the last position.
        // The tests on BW and BH keep a size of 0 from looping for ever.
        do {
            int64_t X = XStart;
            do {
                Bmp->Draw(P, QRect(int(X), int(Y), BW, BH));
                // With X -10, BW 30 and DstW 100, columns 0 to 19 are written, and column 0 takes
                // its value from source column 10.
                if (DstMask) {
                    // Only the part of the tile that lies on the area.
                    const int X0 = int(std::max<int64_t>(X, 0));
                    const int Y0 = int(std::max<int64_t>(Y, 0));
                    // A reused tile may be smaller than the area.
                    const int X1 = int(std::min<int64_t>({X + BW, DstW, DstMaskImage.width()}));
                    const int Y1 = int(std::min<int64_t>({Y + BH, DstH, DstMaskImage.height()}));
                    for (int MY = Y0; MY < Y1; ++MY)
                        for (int MX = X0; MX < X1; ++MX) {
                            bool White = false;
                            if (!SrcMask.isNull()) {
                                const int SX = int(MX - X);
                                const int SY = int(MY - Y);
                                White = SX >= SrcMask.width() || SY >= SrcMask.height() ||
                                        MaskPixelIsWhite(SrcMask, SX, SY);
                            }
                            // Index 1 is white and so transparent, 0 is opaque. Both are written,
                            // so a reused tile loses its old mask values wherever a copy falls.
                            DstMaskImage.setPixel(MX, MY, White ? 1 : 0);
                        }
                }
                X += BW;
            } while (BW > 0 && X < XLast);
            Y += BH;
        } while (BH > 0 && Y < YLast);
    }
}

// --------------------------------------------------- ThtBitmapImage drawing

void ThtBitmapImage::Print(QPainter& Canvas, int X, int Y, int W, int H, ThtColor BgColor)
{
    // An opaque image takes the base way and ignores any mask; a transparent one without a mask is
    // printed whole. With a mask, the row count equals the bitmap's height, so PrintMaskedBitmap
    // uses all rows without cutting.
    if (Transp == ThtImageTransparency::itrNone)
        ThtImage::Print(Canvas, X, Y, W, H, BgColor);
    else if (!Mask())
        DrawBitmapAsDIB(Canvas, X, Y, W, H, Bitmap());
    else
        PrintMaskedBitmap(Canvas, X, Y, W, H, Bitmap(), Mask(), 0, Bitmap()->Height());
}

void ThtBitmapImage::DrawUnstretched(QPainter& Canvas, int X, int Y, int W, int H, int SrcX, int SrcY,
                                     bool FillBackground)
{
    ThtBitmap* B = Bitmap();
    if (!B || B->Image().isNull() || W <= 0 || H <= 0 || !Canvas.isActive())
        return;
    Canvas.save();
    Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (Mask() && Transp != ThtImageTransparency::itrNone) {
        // The background is whatever brush the painter holds, so the caller sets it first. Without
        // the fill, the old pixels show through the transparent parts.
        if (FillBackground)
            Canvas.fillRect(QRect(X, Y, W, H), Canvas.brush());
        Canvas.drawImage(QPoint(X, Y), MaskedPart(B->Image(), Mask()->Image(), SrcX, SrcY, W, H));
    } else {
        Canvas.drawImage(QPoint(X, Y), B->Image(), QRect(SrcX, SrcY, W, H));
    }
    Canvas.restore();
}

void ThtBitmapImage::PrintUnstretched(QPainter& Canvas, int X, int Y, int W, int H, int SrcX, int SrcY,
                                      bool FillBackground)
{
    ThtBitmap* B = Bitmap();
    if (!B || B->Image().isNull() || W <= 0 || H <= 0)
        return;
    if (!Mask() || Transp == ThtImageTransparency::itrNone) {
        DrawImageAsDIB(Canvas, QRect(X, Y, W, H), B->Image().copy(SrcX, SrcY, W, H));
    } else if (FillBackground) {
        QImage Temp(std::max(W, 2), std::max(H, 2), QImage::Format_RGB32);
        if (Temp.isNull())
            return;
        Temp.fill(Qt::white);
        {
            // Background and picture are merged off screen into one opaque image, so no clip
            // region is needed. The block ends the painter before Temp is handed on.
            QPainter P(&Temp);
            P.fillRect(QRect(0, 0, W, H), Canvas.brush());
            P.drawImage(QPoint(0, 0), MaskedPart(B->Image(), Mask()->Image(), SrcX, SrcY, W, H));
        }
        ThtBitmap TB(false);
        TB.AssignImage(Temp);
        DrawBitmapAsDIB(Canvas, X, Y, W, H, &TB);
    } else {
        PrintMaskedBitmap(Canvas, X, Y, W, H, B, Mask(), SrcY, H);
    }
}

// ---------------------------------------------------------------- routines

void PaintBackground(QPainter& Canvas, const QRect& ARect, int XStart, int YStart, int XLast, int YLast,
                     ThtImage* Image, int W, int H, ThtColor BGColor)
{
    if (!Canvas.isActive())
        return;
    Canvas.save();
    Canvas.setBrush(ColorOf(BGColor));
    Canvas.setBackground(Qt::white);
    Canvas.setPen(Qt::black);
    Canvas.fillRect(ARect, Canvas.brush());
    if (Image)
        Image->DrawTiled(Canvas, XStart, YStart, XLast, YLast, W, H);
    Canvas.restore();
}

std::unique_ptr<ThtBitmap> EnlargeThinBitmap(const ThtBitmap* Bitmap, int W, int H)
{
    if (!Bitmap)
        return nullptr;
    const QImage& Src = Bitmap->Image();
    int NW = Src.width();
    int NH = Src.height();
    // At least one pixel: an area of width 0 keeps the source's width.
    if (NW == 1)
        NW = std::max(1, std::min(100, W));
    // A 1 x 40 source with W 600 becomes 100 x 40, and with W 30 it becomes 30 x 40.
    if (NH == 1)
        NH = std::max(1, std::min(100, H));
    auto Result = std::make_unique<ThtBitmap>(false);
    // The fast transformation repeats pixels without blending them, which keeps an enlarged mask
    // purely black and white. An empty source gives an empty bitmap, not nil.
    if (!Src.isNull())
        Result->AssignImage(Src.scaled(NW, NH, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return Result;
}

void DrawBitmapAsDIB(QPainter& Canvas, int X, int Y, int W, int H, const ThtBitmap* Bitmap)
{
    if (!Bitmap || Bitmap->Image().isNull())
        return;
    DrawImageAsDIB(Canvas, QRect(X, Y, W, H), Bitmap->Image());
}

void PrintMaskedBitmap(QPainter& Canvas, int X, int Y, int NewW, int NewH, const ThtBitmap* Bitmap,
                       const ThtBitmap* Mask, int YI, int HI)
{
    if (!Bitmap || Bitmap->Image().isNull() || HI <= 0 || Bitmap->Width() < 1 || !Mask || Mask->Image().isNull() ||
        !Canvas.isActive())
        return;
    // Work on copies: the caller's bitmap keeps its pixels under the mask.
    QImage B = Bitmap->Image();
    QImage M = Mask->Image();
    // YI counts only when HI differs from the bitmap's height. Bitmap and mask are cut alike, so
    // from here on row 0 of both is source row YI.
    if (Bitmap->Height() != HI) {
        B = B.copy(0, YI, B.width(), HI);
        M = M.copy(0, YI, M.width(), HI);
    }
    if (B.isNull() || M.isNull())
        return;
    // White wherever the mask is white, as the printed picture expects.
    B = B.convertToFormat(QImage::Format_RGB32);
    for (int Py = 0; Py < std::min(B.height(), M.height()); ++Py) {
        QRgb* Line = reinterpret_cast<QRgb*>(B.scanLine(Py));
        for (int Px = 0; Px < std::min(B.width(), M.width()); ++Px)
            if (MaskPixelIsWhite(M, Px, Py))
                Line[Px] = qRgb(255, 255, 255);
    }
    // Mask pixels to the target rectangle in the painter's own coordinates;
    // the painter applies its window and viewport scale itself.
    QTransform XForm(double(NewW) / Bitmap->Width(), 0, 0, double(NewH) / HI, X, Y);
    // For a bitmap 50 wide printed 100 wide at X 20 the scale is 2, so mask column 10 lands at 10
    // * 2 + 20 = 40. White is the colour left out, so the region holds the black, opaque pixels.
    const QRegion R = BuildOpaqueRegion(M, XForm, RGBColor(255, 255, 255));
    if (R.isEmpty())
        return;
    Canvas.save();
    // A clip the caller has set is narrowed, not replaced, so printing stays inside it.
    Canvas.setClipRegion(R, Canvas.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    DrawImageAsDIB(Canvas, QRect(X, Y, NewW, NewH), B);
    Canvas.restore();
}

QRegion BuildOpaqueRegion(const ThtBitmap* Bitmap, const QTransform& XForm, ThtColor TransparentColor)
{
    if (!Bitmap)
        return QRegion();
    return BuildOpaqueRegion(Bitmap->Image(), XForm, TransparentColor);
}

QRegion BuildOpaqueRegion(const QImage& Image, const QTransform& XForm, ThtColor TransparentColor)
{
    if (Image.isNull())
        return QRegion();
    const QImage Src = Image.convertToFormat(QImage::Format_RGB32);
    // The top byte is dropped here and in the scan, so only red, green and blue are compared.
    const QRgb Key = qRgb(GetRValue(TransparentColor), GetGValue(TransparentColor), GetBValue(TransparentColor)) &
                     0xFFFFFF;
    QRegion Result;
    std::vector<QRect> Rects;
    Rects.reserve(100);
    // Runs are collected per row; every 2000 rectangles become one region part.
    const auto Flush = [&] {
        if (Rects.empty())
            return;
        QRegion Part;
        // QRegion::setRects demands rectangles sorted by row and column that neither overlap nor
        // touch sideways. The scan ensures this: it runs top to bottom and left to right, and a
        // transparent pixel separates two runs of a row. Another scan order would break it.
        Part.setRects(Rects.data(), int(Rects.size()));
        Result += XForm.isIdentity() ? Part : XForm.map(Part);
        Rects.clear();
    };
    const int W = Src.width();
    for (int Y = 0; Y < Src.height(); ++Y) {
        const QRgb* Line = reinterpret_cast<const QRgb*>(Src.constScanLine(Y));
        int X = 0;
        while (X < W) {
            const int X0 = X;
            while (X < W && (Line[X] & 0xFFFFFF) != Key)
                ++X;
            if (X > X0) {
                // A QRect made from two points includes both corners, hence X - 1. A row of
                // opaque, opaque, transparent, opaque gives the runs 0 to 1 and 3 to 3.
                Rects.emplace_back(QPoint(X0, Y), QPoint(X - 1, Y));
                if (Rects.size() >= 2000)
                    Flush();
            }
            ++X; // skip the transparent pixel
        }
    }
    // Fewer than 2000 rectangles may still be waiting; without this call a small image would give
    // an empty region.
    Flush();
    return Result;
}

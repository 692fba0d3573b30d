/*
 * Implements the image classes that hand out a bitmap and a mask, along with mask creation, the
 * placeholder pictures and the scrolling cursors. ThtBitmapImage wraps bitmaps it may or may not
 * own, as its flags say. ThtGraphicImage keeps a graphic and derives a bitmap and mask from it
 * when first asked, by drawing it on two backgrounds and passing one result to
 * CreateMaskFromBitmap. Placeholders and cursors are built once and then reused.
 */
#include "html/image/ht_image.h"

#include "html/image/ht_bitmap.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include <exception>
#include <map>

namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);

[[noreturn]] void RaiseRequiresImage()
{
    throw EInvalidImage(QStringLiteral("ThtBitmapImage requires an image"));
}

} // namespace

QImage NewMaskImage(int W, int H, bool White)
{
    QImage M(W, H, QImage::Format_Mono);
    // QImage is null when the size is invalid or memory runs out; callers get that null image and
    // have to test for it.
    if (M.isNull())
        return M;
    // Fixes the meaning of the bits: index 0 is black and opaque, index 1 white and transparent.
    // Code that calls setPixel on a mask passes these indexes, not colours.
    M.setColorTable({kBlack, kWhite});
    M.fill(White ? 1 : 0);
    return M;
}

bool MaskPixelIsWhite(const QImage& Mask, int X, int Y)
{
    // pixel() resolves the colour table, so this works for one-bit and colour masks alike. Grey
    // 128 and above counts as white.
    return qGray(Mask.pixel(X, Y)) >= 128;
}

// ---------------------------------------------------------------- ThtImage

ThtImage::ThtImage(ThtImageTransparency Tr) : Transp(Tr) {}

ThtImage::~ThtImage() = default;

TGraphic* ThtImage::GetGraphic()
{
    return GetBitmap();
}

bool ThtImage::GetAnimate()
{
    return false;
}

void ThtImage::SetAnimate(bool) {}

std::unique_ptr<ThtImage> ThtImage::Clone()
{
    return nullptr;
}

bool ThtImage::IsAnimated()
{
    return false;
}

// ---------------------------------------------------------- ThtBitmapImage

ThtBitmapImage::ThtBitmapImage(ThtBitmap* AImage, ThtImageTransparency Tr, bool AOwnsBitmap) : ThtImage(Tr)
{
    if (!AImage)
        RaiseRequiresImage();
    FBitmap = AImage;
    // Borrowed from the bitmap and null when its transparency is off. Switching the bitmap's mask
    // off later would leave this pointer dangling.
    FMask = AImage->BitmapMask();
    OwnsBitmap = AOwnsBitmap;
    OwnsMask = false;
}

ThtBitmapImage::ThtBitmapImage(ThtBitmap* AImage, ThtBitmap* AMask, ThtImageTransparency Tr, bool AOwnsBitmap,
                               bool AOwnsMask)
    : ThtImage(Tr)
{
    if (!AImage) {
        // The mask handed over would otherwise be lost with the failed construction.
        if (AOwnsMask)
            delete AMask;
        RaiseRequiresImage();
    }
    FBitmap = AImage;
    FMask = AMask;
    OwnsBitmap = AOwnsBitmap;
    // A null mask is never marked as owned, so the flag also tells that a mask exists to be freed.
    OwnsMask = AOwnsMask && AMask;
}

ThtBitmapImage::ThtBitmapImage(ThtBitmap* AImage, ThtImageTransparency Tr, ThtColor Color, bool AOwnsBitmap)
    : ThtImage(Tr)
{
    if (!AImage)
        RaiseRequiresImage();
    FBitmap = AImage;
    OwnsBitmap = AOwnsBitmap;
    // Stays null for itrNone, which gives an image without a mask. The mask made here belongs to
    // this object even when the bitmap does not.
    std::unique_ptr<ThtBitmap> M;
    if (Tr == ThtImageTransparency::itrIntrinsic)
        M = CreateMaskFromBitmap(AImage, true, Color);
    else if (Tr == ThtImageTransparency::itrLLCorner)
        M = CreateMaskFromBitmap(AImage, false, 0);
    FMask = M.release();
    OwnsMask = FMask != nullptr;
}

ThtBitmapImage::~ThtBitmapImage()
{
    if (OwnsMask)
        delete FMask;
    if (OwnsBitmap)
        delete FBitmap;
}

int ThtBitmapImage::GetHeight()
{
    return FBitmap ? FBitmap->Height() : 0;
}

int ThtBitmapImage::GetWidth()
{
    return FBitmap ? FBitmap->Width() : 0;
}

// --------------------------------------------------------- ThtGraphicImage

ThtGraphicImage::ThtGraphicImage(TGraphic* AGraphic) : ThtImage(ThtImageTransparency::itrNone), FGraphic(AGraphic) {}

ThtGraphicImage::~ThtGraphicImage()
{
    FImage.reset();
    FGraphic.reset();
}

int ThtGraphicImage::GetHeight()
{
    return FGraphic ? FGraphic->Height() : 0;
}

int ThtGraphicImage::GetWidth()
{
    return FGraphic ? FGraphic->Width() : 0;
}

// The pointer stays owned by FImage. Once built, FImage is not replaced, so the pointer holds
// until this object is destroyed.
ThtBitmap* ThtGraphicImage::GetBitmap()
{
    return EnsureImage() ? FImage->Bitmap() : nullptr;
}

ThtBitmap* ThtGraphicImage::GetMask()
{
    return EnsureImage() ? FImage->Mask() : nullptr;
}

// The graphic drawn on black gives the bitmap; drawn again on a key colour
// it rarely uses, the pixels it leaves at that colour make the mask. (Keying
// on the lower-left pixel instead would punch holes in every picture whose
// corner is opaque.) A failure leaves FImage nil and the next request retries.
bool ThtGraphicImage::EnsureImage()
{
    if (FImage)
        return true;
    if (!FGraphic)
        return false;
    try {
        return BuildImage();
    } catch (const std::exception&) {
        return false; // no memory for the bitmaps: tried again on the next request
    }
}

bool ThtGraphicImage::BuildImage()
{
    const int W = FGraphic->Width();
    const int H = FGraphic->Height();
    if (W <= 0 || H <= 0)
        return false;
    auto Bmp = std::make_unique<ThtBitmap>(false);
    // Both canvases have no alpha channel, so each pixel ends up as the graphic mixed with a known
    // background.
    QImage Black(W, H, QImage::Format_RGB32);
    QImage Keyed(W, H, QImage::Format_RGB32);
    if (Black.isNull() || Keyed.isNull())
        return false;
    // The key colour: an odd violet-grey that pictures seldom contain.
    const QRgb Key = qRgb(0x7B, 0x3D, 0x8F);
    Black.fill(kBlack);
    Keyed.fill(Key);
    {
        // The braces end the painter before the image is used further; a QImage should not be
        // copied or handed on while a painter is still active on it.
        QPainter P(&Black);
        FGraphic->Draw(P, QRect(0, 0, W, H));
    }
    {
        QPainter P(&Keyed);
        FGraphic->Draw(P, QRect(0, 0, W, H));
    }
    Bmp->AssignImage(Black);
    ThtBitmap KeyedBmp(false);
    KeyedBmp.AssignImage(Keyed);
    // A pixel the graphic leaves untouched still has the key colour and becomes white in the mask.
    // A half-transparent pixel is mixed with the key, so it counts as opaque, and in the bitmap it
    // appears darkened by the black background.
    std::unique_ptr<ThtBitmap> M =
        CreateMaskFromBitmap(&KeyedBmp, true, RGBColor(qRed(Key), qGreen(Key), qBlue(Key)));
    // The new image takes over both bitmaps, hence the two true flags.
    FImage = std::make_unique<ThtBitmapImage>(Bmp.release(), M.release(), ThtImageTransparency::itrLLCorner, true,
                                              true);
    return true;
}

// ------------------------------------------------------- ThtBitmapToInsert

ThtBitmapToInsert::ThtBitmapToInsert(ThtBitmap* AImage, ThtImageTransparency ATransp, ThtColor AColor,
                                     bool AOwnsBitmap)
    : Bitmap(AImage), Color(AColor), Transp(ATransp), OwnsBitmap(AOwnsBitmap)
{
}

ThtBitmapToInsert::~ThtBitmapToInsert()
{
    if (OwnsBitmap)
        delete Bitmap;
}

// ------------------------------------------------------------------- masks

std::unique_ptr<ThtBitmap> CreateMaskFromBitmap(const ThtBitmap* Bitmap, bool UseColor, ThtColor Color)
{
    if (!Bitmap || Bitmap->Image().isNull())
        return nullptr;
    // RGB32 gives one QRgb per pixel, which the scan line cast below depends on.
    const QImage Src = Bitmap->Image().convertToFormat(QImage::Format_RGB32);
    const int W = Src.width();
    const int H = Src.height();
    QImage M = NewMaskImage(W, H, false);
    // Has to come before the corner pixel is read, because a null image has no pixel to read.
    if (Src.isNull() || M.isNull())
        return nullptr;
    QRgb Key;
    if (UseColor)
        Key = qRgb(GetRValue(Color), GetGValue(Color), GetBValue(Color));
    else
        Key = Src.pixel(0, H - 1);
    // Drops the alpha byte, as the loop does for each pixel, so that only red, green and blue are
    // compared: 0xFF7B3D8F and 0x007B3D8F both match 0x7B3D8F.
    Key &= 0xFFFFFF;
    for (int Y = 0; Y < H; ++Y) {
        const QRgb* Line = reinterpret_cast<const QRgb*>(Src.constScanLine(Y));
        for (int X = 0; X < W; ++X)
            if ((Line[X] & 0xFFFFFF) == Key)
                M.setPixel(X, Y, 1);
    }
    auto Result = std::make_unique<ThtBitmap>(false);
    Result->AssignImage(M);
    return Result;
}

// ------------------------------------------------------------ placeholders

namespace {

// A 16 x 16 picture in the 16 standard colours: a sheet with a small landscape.
ThtBitmap* MakePendingBitmap()
{
    QImage I(16, 16, QImage::Format_RGB32);
    I.fill(qRgb(192, 192, 192));
    QPainter P(&I);
    P.setPen(QColor(128, 128, 128));
    P.setBrush(Qt::white);
    P.drawRect(1, 1, 13, 13);
    P.fillRect(3, 3, 10, 6, QColor(0, 255, 255));
    P.fillRect(3, 9, 10, 3, QColor(0, 128, 0));
    P.fillRect(9, 4, 2, 2, QColor(255, 255, 0));
    // The painter has to finish before the image is shared with the new bitmap.
    P.end();
    auto* B = new ThtBitmap(false);
    B->AssignImage(I);
    return B;
}

// Rounded yellow square with a grey frame and a black exclamation sign, and
// its mask: white at the rounded corners (the picture is black there).
void MakeBrokenBitmaps(ThtBitmap*& ABitmap, ThtBitmap*& AMask)
{
    QImage I(16, 16, QImage::Format_RGB32);
    I.fill(qRgb(128, 128, 128));
    for (int Y = 1; Y < 15; ++Y)
        for (int X = 1; X < 15; ++X)
            I.setPixel(X, Y, qRgb(255, 255, 0));
    // Rows 3 to 9 form the stroke, row 10 stays yellow as the gap, and rows 11 and 12 are the dot.
    for (int Y : {3, 4, 5, 6, 7, 8, 9, 11, 12}) {
        I.setPixel(7, Y, kBlack);
        I.setPixel(8, Y, kBlack);
    }
    QImage M = NewMaskImage(16, 16, false);
    // Three pixels of the top left corner, mirrored into the other three: {1, 0} also gives (14,
    // 0), (1, 15) and (14, 15).
    const int Corner[][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (const auto& C : Corner)
        for (const bool FlipX : {false, true})
            for (const bool FlipY : {false, true}) {
                const int X = FlipX ? 15 - C[0] : C[0];
                const int Y = FlipY ? 15 - C[1] : C[1];
                M.setPixel(X, Y, 1);
                // Black under the transparent pixels matches the bitmaps made by BuildImage, where
                // untouched pixels are black too.
                I.setPixel(X, Y, kBlack);
            }
    ABitmap = new ThtBitmap(false);
    ABitmap->AssignImage(I);
    AMask = new ThtBitmap(false);
    AMask->AssignImage(M);
}

} // namespace

ThtBitmapImage* PendingImage()
{
    static const std::unique_ptr<ThtBitmapImage> Image =
        std::make_unique<ThtBitmapImage>(MakePendingBitmap(), nullptr, ThtImageTransparency::itrNone, true, false);
    return Image.get();
}

ThtBitmapImage* BrokenImage()
{
    // The lambda makes the picture and its mask together inside the one-time initialisation of the
    // static. The image owns both.
    static const std::unique_ptr<ThtBitmapImage> Image = [] {
        ThtBitmap* B = nullptr;
        ThtBitmap* M = nullptr;
        MakeBrokenBitmaps(B, M);
        return std::make_unique<ThtBitmapImage>(B, M, ThtImageTransparency::itrLLCorner, true, true);
    }();
    return Image.get();
}

// ------------------------------------------------------------------ cursors

namespace {

// A 32 x 32 cursor: a small circle with an arrow head above, below or both,
// black with a white outline, the hot spot in the middle.
QCursor MakeScrollCursor(bool Up, bool Down)
{
    QPixmap Pix(32, 32);
    Pix.fill(Qt::transparent);
    QPainter P(&Pix);
    P.setRenderHint(QPainter::Antialiasing, false);
    // The white pen outlines the black shapes, which keeps the cursor visible on dark and light
    // pages.
    P.setPen(QPen(Qt::white, 1));
    P.setBrush(Qt::black);
    P.drawEllipse(QPoint(16, 16), 3, 3);
    if (Up)
        P.drawPolygon(QPolygon({QPoint(16, 3), QPoint(23, 10), QPoint(9, 10)}));
    if (Down)
        P.drawPolygon(QPolygon({QPoint(16, 29), QPoint(23, 22), QPoint(9, 22)}));
    P.end();
    // The hot spot is the centre of the circle drawn at (16, 16).
    return QCursor(Pix, 16, 16);
}

} // namespace

QCursor HtScrollCursor(int ACursor)
{
    // Kept for the process: pixmaps must not be freed after the application.
    static auto& Cursors = *new std::map<int, QCursor>;
    // Tested before the lookup, so other numbers add no entry to the map.
    if (ACursor != crUpDownCursor && ACursor != crUpOnlyCursor && ACursor != crDownOnlyCursor)
        return QCursor(Qt::ArrowCursor);
    auto It = Cursors.find(ACursor);
    if (It == Cursors.end())
        It = Cursors.emplace(ACursor, MakeScrollCursor(ACursor != crDownOnlyCursor, ACursor != crUpOnlyCursor)).first;
    return It->second;
}

#pragma once
// Every picture the viewer shows is a ThtImage: a bitmap with an optional
// mask, an animated GIF, or a graphic that draws itself. The drawing side of
// these classes lives in image_draw.cpp, the loader in image_loader.h.

#include "html/image/image_cache.h"
#include "html/style/ht_globals.h"
#include "html/style/style_types.h"
#include "platform/vesk_error.h"

#include <QCursor>
#include <QImage>
#include <memory>
#include <vector>

class QPainter;
class ThtBitmap;
class TGIFImage;

// The platform's graphic: here every graphic is a bitmap (a TGIFImage is one too).
using TGraphic = ThtBitmap;

class EInvalidImage : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

enum class ThtImageTransparency : uint8_t { itrNone, itrIntrinsic, itrLLCorner };

class ThtImage : public ThtCachable
{
public:
    explicit ThtImage(ThtImageTransparency Tr);
    ~ThtImage() override;

    ThtImageTransparency Transp;

    ThtBitmap* Bitmap() { return GetBitmap(); }
    ThtBitmap* Mask() { return GetMask(); }
    TGraphic* Graphic() { return GetGraphic(); }
    int Height() { return GetHeight(); }
    int Width() { return GetWidth(); }
    bool Animate() { return GetAnimate(); }

    virtual ThtBitmap* GetBitmap() = 0;
    virtual TGraphic* GetGraphic();
    virtual int GetHeight() = 0;
    virtual int GetWidth() = 0;
    // Monochrome, white where transparent; nil when the image has none.
    virtual ThtBitmap* GetMask() = 0;
    virtual bool GetAnimate();
    virtual void SetAnimate(bool Value);
    // A new bitmap (no mask) in which a width or height of 1 is widened to
    // Min(100, W) or Min(100, H); nil for nil.
    virtual std::unique_ptr<ThtBitmap> EnlargeBitmap(const ThtBitmap* Bitmap, int W, int H);
    virtual std::unique_ptr<ThtImage> EnlargeImage(int W, int H);
    // An independent copy for images that animate; nil for the others.
    virtual std::unique_ptr<ThtImage> Clone();
    // Makes TiledImage a DstW x DstH image holding this image placed and
    // repeated as PRec says; NoMask tells that the result is fully opaque.
    virtual void TileImage(const PtPositionRec& PRec, int DstW, int DstH, std::unique_ptr<ThtImage>& TiledImage,
                           bool& NoMask);
    virtual void Draw(QPainter& Canvas, int X, int Y, int W, int H);
    virtual void Print(QPainter& Canvas, int X, int Y, int W, int H, ThtColor BgColor);
    virtual void DrawTiled(QPainter& Canvas, int XStart, int YStart, int XEnd, int YEnd, int W, int H);
    virtual void PrintTiled(QPainter& Canvas, int XStart, int YStart, int XEnd, int YEnd, int W, int H,
                            ThtColor BgColor);
    virtual void DrawUnstretched(QPainter& Canvas, int X, int Y, int W, int H, int SrcX, int SrcY,
                                 bool FillBackground);
    virtual void PrintUnstretched(QPainter& Canvas, int X, int Y, int W, int H, int SrcX, int SrcY,
                                  bool FillBackground);
    virtual bool IsAnimated();
};

class ThtBitmapImage : public ThtImage
{
public:
    // Mask := AImage's BitmapMask, which the bitmap keeps owning.
    ThtBitmapImage(ThtBitmap* AImage, ThtImageTransparency Tr, bool AOwnsBitmap);
    ThtBitmapImage(ThtBitmap* AImage, ThtBitmap* AMask, ThtImageTransparency Tr, bool AOwnsBitmap,
                   bool AOwnsMask);
    // Builds the mask: Color is transparent for itrIntrinsic, the lower-left
    // pixel's colour for itrLLCorner, none for itrNone.
    ThtBitmapImage(ThtBitmap* AImage, ThtImageTransparency Tr, ThtColor Color, bool AOwnsBitmap);
    ~ThtBitmapImage() override;

    ThtBitmap* GetBitmap() override { return FBitmap; }
    int GetHeight() override;
    int GetWidth() override;
    ThtBitmap* GetMask() override { return FMask; }
    void Print(QPainter& Canvas, int X, int Y, int W, int H, ThtColor BgColor) override;
    void DrawUnstretched(QPainter& Canvas, int X, int Y, int W, int H, int SrcX, int SrcY,
                         bool FillBackground) override;
    void PrintUnstretched(QPainter& Canvas, int X, int Y, int W, int H, int SrcX, int SrcY,
                          bool FillBackground) override;

    bool OwnsBitmap = false;
    bool OwnsMask = false;

private:
    ThtBitmap* FBitmap = nullptr;
    ThtBitmap* FMask = nullptr;
};

// An animated GIF; each use in a document draws a Clone, so it animates on its own.
class ThtGifImage : public ThtImage
{
public:
    // Takes ownership of AImage.
    explicit ThtGifImage(TGIFImage* AImage);
    ~ThtGifImage() override;

    TGIFImage* Gif() const { return FGif.get(); }

    ThtBitmap* GetBitmap() override;
    int GetHeight() override;
    int GetWidth() override;
    ThtBitmap* GetMask() override;
    bool GetAnimate() override;
    void SetAnimate(bool Value) override;
    std::unique_ptr<ThtImage> Clone() override;
    void Draw(QPainter& Canvas, int X, int Y, int W, int H) override;
    bool IsAnimated() override;

private:
    std::unique_ptr<TGIFImage> FGif;
};

// A graphic that draws itself (a PNG picture); its bitmap and mask are made
// on first need for tiling and printing.
class ThtGraphicImage : public ThtImage
{
public:
    // Takes ownership of AGraphic.
    explicit ThtGraphicImage(TGraphic* AGraphic);
    ~ThtGraphicImage() override;

    ThtBitmap* GetBitmap() override;
    ThtBitmap* GetMask() override;
    TGraphic* GetGraphic() override { return FGraphic.get(); }
    int GetHeight() override;
    int GetWidth() override;

private:
    bool EnsureImage();
    bool BuildImage();

    std::unique_ptr<TGraphic> FGraphic;
    std::unique_ptr<ThtBitmapImage> FImage;
};

// Not owning: the document keeps its animated images here.
using ThtImageList = std::vector<ThtImage*>;

// A bitmap the viewer inserts into the document later, under a name.
class ThtBitmapToInsert
{
public:
    ThtBitmapToInsert(ThtBitmap* AImage, ThtImageTransparency ATransp, ThtColor AColor, bool AOwnsBitmap);
    ~ThtBitmapToInsert();
    ThtBitmapToInsert(const ThtBitmapToInsert&) = delete;
    ThtBitmapToInsert& operator=(const ThtBitmapToInsert&) = delete;

    ThtBitmap* Bitmap = nullptr;
    ThtColor Color = 0;
    ThtImageTransparency Transp = ThtImageTransparency::itrNone;
    bool OwnsBitmap = false;
};

// A new mask of the bitmap's size: white where the pixel's colour is Color
// (UseColor) or the lower-left pixel's colour, black elsewhere. Nil on failure.
std::unique_ptr<ThtBitmap> CreateMaskFromBitmap(const ThtBitmap* Bitmap, bool UseColor, ThtColor Color);

// A monochrome mask image of the given size, all white (transparent) or all black.
QImage NewMaskImage(int W, int H, bool White);
// Whether a mask pixel is white (transparent), whatever the mask's format.
bool MaskPixelIsWhite(const QImage& Mask, int X, int Y);

// The two built-in placeholders, made on first use and kept for the process:
// the picture shown while an image is awaited, and the one for an image that
// could not be loaded. Neither is ever cached or freed by a document.
ThtBitmapImage* PendingImage();
inline ThtBitmapImage* WaitingImage() { return PendingImage(); }
ThtBitmapImage* BrokenImage();

// The viewer's scrolling cursors ("UPDOWNCURSOR", "UPONLYCURSOR",
// "DOWNONLYCURSOR"), drawn on first use; needs the GUI application. Any other
// number gives the arrow.
constexpr int crUpDownCursor = 10103;
constexpr int crUpOnlyCursor = 10104;
constexpr int crDownOnlyCursor = 10105;
QCursor HtScrollCursor(int ACursor);

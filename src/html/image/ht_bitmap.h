/*
 * Declares the bitmap that the image classes draw and pass around, with its pixels in a QImage and
 * its mask in a nested bitmap. The two are set separately, so whoever replaces the image has to
 * keep the mask's size in step.
 */
#pragma once
// A bitmap with an optional monochrome transparency mask (white transparent,
// black opaque) that it draws through.

#include <QImage>
#include <QRect>
#include <memory>

class QPainter;

enum class ThtTransparentMode : uint8_t { tmAuto, tmFixed };

class ThtBitmap
{
public:
    explicit ThtBitmap(bool WithTransparentMask = false);
    virtual ~ThtBitmap();
    // A copy has to go through Assign, which derived classes can override.
    ThtBitmap(const ThtBitmap&) = delete;
    ThtBitmap& operator=(const ThtBitmap&) = delete;

    virtual void Assign(const ThtBitmap& Source);
    void AssignImage(const QImage& Image) { FImage = Image; }

    virtual void Draw(QPainter& ACanvas, const QRect& DestRect);
    void StretchDraw(QPainter& ACanvas, const QRect& DestRect, const QRect& SrcRect);

    bool WithTransparentMask() const { return FTransparent; }
    void SetWithTransparentMask(bool Value);
    // The mask while WithTransparentMask is on, else null.
    ThtBitmap* BitmapMask() const { return FTransparent ? FMask.get() : nullptr; }
    void SetBitmapMask(const ThtBitmap* Value);

    // Changes made through this reference do not reach the mask.
    QImage& Image() { return FImage; }
    const QImage& Image() const { return FImage; }
    int Width() const { return FImage.width(); }
    int Height() const { return FImage.height(); }
    bool Monochrome() const { return FImage.depth() == 1; }
    ThtTransparentMode TransparentMode = ThtTransparentMode::tmAuto;

private:
    void EnsureMask();

    QImage FImage;
    std::unique_ptr<ThtBitmap> FMask;
    bool FTransparent = false;
};

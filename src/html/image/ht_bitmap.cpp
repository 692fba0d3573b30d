/*
 * Stores an image and, if wanted, a second ThtBitmap as its mask, and draws the one through the
 * other. The mask takes part in drawing when transparency is on and the mask holds an image;
 * otherwise the image is drawn by QPainter alone. Both drawing methods do nothing for a null image
 * and restore the painter's state afterwards.
 */
#include "html/image/ht_bitmap.h"

#include "html/image/draw_helpers.h"

#include <QPainter>

ThtBitmap::ThtBitmap(bool WithTransparentMask)
{
    SetWithTransparentMask(WithTransparentMask);
}

ThtBitmap::~ThtBitmap() = default;

void ThtBitmap::EnsureMask()
{
    if (!FMask) {
        // Made without a mask of its own, which ends the nesting after one level.
        FMask = std::make_unique<ThtBitmap>(false);
        FMask->TransparentMode = ThtTransparentMode::tmFixed;
    }
}

// Switching on creates a mask without an image, which the drawing code treats as no mask until
// SetBitmapMask fills it. Switching off discards the mask.
void ThtBitmap::SetWithTransparentMask(bool Value)
{
    if (Value == FTransparent)
        return;
    FTransparent = Value;
    if (Value)
        EnsureMask();
    else
        FMask.reset();
}

// Leaves FTransparent as it is, so a mask set while transparency is off has no effect on drawing.
void ThtBitmap::SetBitmapMask(const ThtBitmap* Value)
{
    if (!Value) {
        FMask.reset();
        return;
    }
    EnsureMask();
    FMask->FImage = Value->FImage;
}

void ThtBitmap::Assign(const ThtBitmap& Source)
{
    FImage = Source.FImage;
    TransparentMode = Source.TransparentMode;
    FTransparent = Source.FTransparent;
    if (Source.FMask) {
        EnsureMask();
        FMask->FImage = Source.FMask->FImage;
    } else {
        FMask.reset();
    }
}

void ThtBitmap::Draw(QPainter& ACanvas, const QRect& DestRect)
{
    if (FImage.isNull())
        return;
    ACanvas.save();
    ACanvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (FTransparent && FMask && !FMask->FImage.isNull()) {
        // In tmFixed mode the mask is passed over and the whole image drawn; StretchDraw makes no
        // such distinction.
        if (TransparentMode == ThtTransparentMode::tmFixed)
            ACanvas.drawImage(DestRect, FImage);
        else
            MaskedStretchBlt(ACanvas, DestRect.x(), DestRect.y(), DestRect.width(), DestRect.height(), FImage, 0, 0,
                             FImage.width(), FImage.height(), FMask->FImage, 0, 0);
    } else {
        ACanvas.drawImage(DestRect, FImage);
    }
    ACanvas.restore();
}

void ThtBitmap::StretchDraw(QPainter& ACanvas, const QRect& DestRect, const QRect& SrcRect)
{
    if (FImage.isNull())
        return;
    ACanvas.save();
    ACanvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (FTransparent && FMask && !FMask->FImage.isNull())
        MaskedStretchBlt(ACanvas, DestRect.x(), DestRect.y(), DestRect.width(), DestRect.height(), FImage,
                         SrcRect.x(), SrcRect.y(), SrcRect.width(), SrcRect.height(), FMask->FImage, SrcRect.x(),
                         SrcRect.y());
    else
        // Premultiplied images are drawn too: QPainter composes their alpha.
        ACanvas.drawImage(DestRect, FImage, SrcRect);
    ACanvas.restore();
}

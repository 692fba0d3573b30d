/*
 * Wraps a TGIFImage as a ThtImage by passing size, mask and animation calls on to it. The GIF is
 * itself a bitmap, so GetBitmap returns the object whose overridden Draw shows the current frame.
 * With no GIF held, sizes are 0 and pointers null.
 */
#include "html/image/ht_image.h"

#include "html/image/gif_image.h"

ThtGifImage::ThtGifImage(TGIFImage* AImage) : ThtImage(ThtImageTransparency::itrIntrinsic), FGif(AImage) {}

ThtGifImage::~ThtGifImage() = default;

ThtBitmap* ThtGifImage::GetBitmap()
{
    return FGif.get();
}

int ThtGifImage::GetHeight()
{
    return FGif ? FGif->Height() : 0;
}

int ThtGifImage::GetWidth()
{
    return FGif ? FGif->Width() : 0;
}

ThtBitmap* ThtGifImage::GetMask()
{
    return FGif ? FGif->BitmapMask() : nullptr;
}

bool ThtGifImage::GetAnimate()
{
    return FGif && FGif->Animate();
}

void ThtGifImage::SetAnimate(bool Value)
{
    if (FGif)
        FGif->SetAnimate(Value);
}

std::unique_ptr<ThtImage> ThtGifImage::Clone()
{
    if (!FGif)
        return nullptr;
    // The new wrapper takes over the released copy, so its frame position and timing are separate
    // from this one's.
    return std::make_unique<ThtGifImage>(TGIFImage::CreateCopy(*FGif).release());
}

void ThtGifImage::Draw(QPainter& Canvas, int X, int Y, int W, int H)
{
    if (FGif)
        FGif->ShowIt = true;
    ThtImage::Draw(Canvas, X, Y, W, H);
}

bool ThtGifImage::IsAnimated()
{
    return FGif && FGif->IsAnimated();
}


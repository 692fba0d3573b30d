#include "html/image/image_loader_gif.h"

#include "html/image/ht_bitmap.h"

#include "html/image/gif_image.h"

namespace {

std::unique_ptr<TGIFImage> DecodeGif(const QByteArray& Data)
{
    auto Gif = std::make_unique<TGIFImage>();
    Gif->LoadFromBytes(Data);
    if (Gif->Width() <= 0 || Gif->Height() <= 0)
        return nullptr;
    return Gif;
}

} // namespace

// An animated GIF keeps its frames; a still one is a plain bitmap image,
// transparent when any pixel is. Screen preparation is not applied to either.
std::unique_ptr<ThtImage> LoadGifImage(const QByteArray& Data, ThtImageTransparency Tr)
{
    std::unique_ptr<TGIFImage> Gif = DecodeGif(Data);
    if (!Gif)
        return nullptr;
    if (Gif->IsAnimated())
        return std::make_unique<ThtGifImage>(Gif.release());
    if (Gif->IsTransparent())
        Tr = ThtImageTransparency::itrIntrinsic;
    auto Result = std::make_unique<ThtBitmapImage>(Gif.get(), Tr, true);
    Gif.release();
    return Result;
}

std::unique_ptr<TGraphic> LoadGifGraphic(const QByteArray& Data)
{
    return DecodeGif(Data);
}

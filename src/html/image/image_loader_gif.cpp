#include "html/image/image_loader_gif.h"

#include "html/image/ht_bitmap.h"

// Until the GIF decoder is in the tree, GIF data yields no picture.
std::unique_ptr<ThtImage> LoadGifImage(const QByteArray&)
{
    return nullptr;
}

std::unique_ptr<TGraphic> LoadGifGraphic(const QByteArray&)
{
    return nullptr;
}

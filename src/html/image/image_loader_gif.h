#pragma once
// The loader's GIF branch: a GIF becomes a ThtGifImage when it is animated,
// else a ThtBitmapImage over the decoded picture. Nil for damaged data.

#include "html/image/ht_image.h"

#include <QByteArray>
#include <memory>

std::unique_ptr<ThtImage> LoadGifImage(const QByteArray& Data, ThtImageTransparency Tr);
std::unique_ptr<TGraphic> LoadGifGraphic(const QByteArray& Data);

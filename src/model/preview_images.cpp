/*
 * Keeps the installed preview images in one pointer without owning them; the destructor clears it
 * when still installed.
 */
#include "model/preview_images.h"

namespace
{
TPreviewImages* gPreviewImages = nullptr;
} // namespace

TPreviewImages::~TPreviewImages()
{
    if (gPreviewImages == this)
        gPreviewImages = nullptr;
}

TPreviewImages* GetPreviewImages() { return gPreviewImages; }
void SetPreviewImages(TPreviewImages* aPreviewImages) { gPreviewImages = aPreviewImages; }

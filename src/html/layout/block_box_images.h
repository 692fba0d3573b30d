#pragma once
// The background image object of a block, for the block's own sources.
// Until the image objects are part of the library, a block has none.
#if __has_include("html/layout/image_objects.h")
#include "html/image/ht_image.h"  // the shared broken and waiting images
#include "html/layout/image_objects.h"
#define VESK_BLOCK_BACKGROUND_IMAGES 1
#else
class TImageObj
{
public:
    virtual ~TImageObj() = default;
};
#define VESK_BLOCK_BACKGROUND_IMAGES 0
#endif

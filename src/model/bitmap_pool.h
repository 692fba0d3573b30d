#pragma once
// Pixel memory for the many small, long-lived bitmaps of library previews:
// taken from large huge-page slabs instead of one heap block each, so that a
// few thousand previews drawn at start-up cost a few dozen page faults, not
// tens of thousands. Freed blocks are reused by the next bitmap of that size.
#include <QImage>

// An image of aWidth x aHeight on pooled memory; it frees its block when its
// last copy goes (on any thread). Larger images and a pool that cannot grow
// give an ordinary image; a null image only when that fails as well.
QImage CreatePooledImage(int aWidth, int aHeight, QImage::Format aFormat);

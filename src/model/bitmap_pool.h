#pragma once
// Pixel memory for the many small, long-lived bitmaps of library previews:
// carved from a few large blocks instead of one heap block each. Freed
// blocks are reused by the next bitmap of that size.
#include <QImage>
#include <cstddef>

// An image of aWidth x aHeight on pooled memory; it frees its block when its
// last copy goes (on any thread). Larger images and a pool that cannot grow
// give an ordinary image; a null image only when that fails as well.
QImage CreatePooledImage(int aWidth, int aHeight, QImage::Format aFormat);
// The pool memory such an image takes; 0 for an image the heap serves.
std::size_t PooledImageBytes(int aWidth, int aHeight, QImage::Format aFormat);
// Before many images are made: room for aBytes more of them in one block.
// The pool keeps what goes unused.
void ReservePooledImageMemory(std::size_t aBytes);
// Copies aBytes into memory nothing reads soon (a new image's pixels): written
// past the caches, which spares reading in what the copy overwrites.
void CopyToFreshMemory(void* aTarget, const void* aSource, std::size_t aBytes);

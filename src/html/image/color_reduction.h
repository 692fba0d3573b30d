#pragma once
// Prepares loaded bitmaps for the screen: on deep screens palette bitmaps
// become screen bitmaps; on screens of 8 bits per pixel or fewer bitmaps are
// reduced to the 20-colour or the shared palette with error diffusion.

#include <memory>

class ThtBitmap;

// Null for a missing or empty bitmap. The graphic's own bitmap becomes 24-bit
// on the way; the result keeps its transparency mask.
std::unique_ptr<ThtBitmap> ReduceBitmapForScreen(ThtBitmap* Graphic);
// A screen bitmap with Bitmap's mask; Bitmap is freed.
std::unique_ptr<ThtBitmap> ConvertToScreenBitmap(std::unique_ptr<ThtBitmap> Bitmap);
// Bitmap itself when it needs nothing, else its screen form (Bitmap is then
// freed); null for null or an empty bitmap on a palette screen.
std::unique_ptr<ThtBitmap> PrepareBitmapForScreen(std::unique_ptr<ThtBitmap> Bitmap);

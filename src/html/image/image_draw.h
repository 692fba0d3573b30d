#pragma once
// Painting backgrounds and printing bitmaps: the loose drawing routines of
// the image code. The ThtImage drawing operations are implemented beside them.

#include "html/style/ht_globals.h"

#include <QRect>
#include <QRegion>
#include <QTransform>
#include <memory>

class QImage;
class QPainter;
class ThtBitmap;
class ThtImage;

// Fills ARect with BGColor, then tiles Image (when given) from XStart, YStart
// below XLast, YLast in W x H steps. The painter's state is restored.
void PaintBackground(QPainter& Canvas, const QRect& ARect, int XStart, int YStart, int XLast, int YLast,
                     ThtImage* Image, int W, int H, ThtColor BGColor);

// A new bitmap in which a width or height of 1 pixel becomes Min(100, W) or
// Min(100, H), the source stretched over it. Nil for nil.
std::unique_ptr<ThtBitmap> EnlargeThinBitmap(const ThtBitmap* Bitmap, int W, int H);

// The bitmap stretched into (X, Y, W, H), in the shared palette when there is
// one. Nothing for nil or an empty bitmap.
void DrawBitmapAsDIB(QPainter& Canvas, int X, int Y, int W, int H, const ThtBitmap* Bitmap);

// Rows YI .. YI + HI - 1 of a masked bitmap into (X, Y, NewW, NewH), clipped to
// the mask's opaque pixels. The bitmap and the mask are left as they are.
void PrintMaskedBitmap(QPainter& Canvas, int X, int Y, int NewW, int NewH, const ThtBitmap* Bitmap,
                       const ThtBitmap* Mask, int YI, int HI);

// The region of all pixels whose colour differs from TransparentColor, in the
// bitmap's coordinates mapped through XForm. Empty when every pixel matches.
QRegion BuildOpaqueRegion(const ThtBitmap* Bitmap, const QTransform& XForm, ThtColor TransparentColor);
QRegion BuildOpaqueRegion(const QImage& Image, const QTransform& XForm, ThtColor TransparentColor);

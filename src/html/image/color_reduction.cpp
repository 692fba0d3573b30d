/*
 * Picks and builds the form in which a bitmap is drawn, from its pixel format and
 * ScreenColorDepth. PrepareBitmapForScreen makes the choice; the two routines it calls each build
 * a new bitmap and pass the source's mask on through TakeMask.
 */
#include "html/image/color_reduction.h"

#include "html/image/dib_capture.h"
#include "html/image/dither.h"
#include "html/image/ht_bitmap.h"
#include "html/style/ht_globals.h"

namespace
{
void TakeMask(ThtBitmap& Result, const ThtBitmap& Source)
{
    Result.SetWithTransparentMask(Source.WithTransparentMask());
    if (Source.BitmapMask())
        Result.SetBitmapMask(Source.BitmapMask());
}
} // namespace

std::unique_ptr<ThtBitmap> ReduceBitmapForScreen(ThtBitmap* Graphic)
{
    if (!Graphic || Graphic->Image().isNull())
        return nullptr;
    std::unique_ptr<ThtBitmap> Result;
    // A bitmap already in screen format skips the palette mapping and is taken as it is.
    if (GetPixelFormat(Graphic->Image()) != TPixelFormat::pfDevice) {
        Result = MapBitmapToPalette(Graphic->Image(), ScreenColorDepth < 8 ? pcWindows20 : pcSharedPalette,
                                    dcFloydSteinberg);
    } else {
        Result = std::make_unique<ThtBitmap>(false);
        Result->AssignImage(Graphic->Image());
    }
    TakeMask(*Result, *Graphic);
    return Result;
}

std::unique_ptr<ThtBitmap> ConvertToScreenBitmap(std::unique_ptr<ThtBitmap> Bitmap)
{
    if (!Bitmap)
        return nullptr;
    QImage Screen;
    {
        const TDib Dib(Bitmap->Image());
        Screen = Dib.CreateDIBmp();
    }
    // Qt draws screen bitmaps in true colour: they carry no palette.
    auto Result = std::make_unique<ThtBitmap>(false);
    TakeMask(*Result, *Bitmap);
    Result->TransparentMode = Bitmap->TransparentMode;
    // Bitmap may go no earlier than this, after its mask and transparency mode have been read.
    Bitmap.reset();
    Result->AssignImage(Screen);
    return Result;
}

std::unique_ptr<ThtBitmap> PrepareBitmapForScreen(std::unique_ptr<ThtBitmap> Bitmap)
{
    if (!Bitmap)
        return nullptr;
    const TPixelFormat Format = GetPixelFormat(Bitmap->Image());
    if (ScreenColorDepth > 8) {
        if (Format > TPixelFormat::pf8bit)
            return Bitmap;
        return ConvertToScreenBitmap(std::move(Bitmap));
    }
    // An empty image has the format pfCustom and so comes here too, where ReduceBitmapForScreen
    // answers null. Bitmap stays owned by this function and is freed on return.
    if (Format != TPixelFormat::pfDevice)
        return ReduceBitmapForScreen(Bitmap.get());
    return ConvertToScreenBitmap(std::move(Bitmap));
}

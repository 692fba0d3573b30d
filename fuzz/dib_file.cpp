// links: vesk_html Qt6::Core Qt6::Gui
// Bitmap files from any bytes: the header checks, colour tables and rows of
// every bit count never crash or allocate beyond what the data holds; what
// loads survives a capture, a writer round trip and colour reduction.
#include "html/image/dib.h"
#include "html/image/dib_capture.h"
#include "html/image/dither.h"
#include "html/image/ht_bitmap.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const QByteArray Bytes(reinterpret_cast<const char*>(aData), qsizetype(aSize));
    QImage Image;
    try {
        Image = ReadDIBFile(Bytes);
    } catch (const EVeskError&) {
        return 0;
    }
    try {
        TDib Captured(Image);
        (void)Captured.CreateDIBmp();
        const TPixelFormat Format = GetPixelFormat(Image);
        if (Format == TPixelFormat::pf1bit || Format == TPixelFormat::pf4bit || Format == TPixelFormat::pf8bit ||
            Format == TPixelFormat::pf24bit) {
            TDIBWriter Writer(Image, Format);
            Writer.GetScanline(Image.height() - 1)[0] ^= 1;
        }
        if (int64_t(Image.width()) * Image.height() <= 65536) {
            QImage Copy = Image;
            (void)MapBitmapToPalette(Copy, pcOptimizedWindows, dcFloydSteinberg);
            (void)MapBitmapToPalette(Copy, pcNetscape, dcNearest);
        }
    } catch (const EVeskError&) {
    }
    return 0;
}

// links: vesk_html Qt6::Core Qt6::Gui
// GIF files from any bytes: the block walk, LZW decoding, the per-image
// bitmaps and the strip composition never crash, hang or overrun.
#include "fuzz_gif_pixels.h"
#include "html/image/gif_decoder.h"
#include "html/image/ht_bitmap.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    // Images of millions of pixels that the data could fill are legal but
    // only slow the runs, as their code is that of small ones; those beyond
    // what the decoder takes from so many bytes still go in, to be refused.
    const int64_t Declared = GifDeclaredPixels(aData, aSize);
    if (Declared > 1000000 && Declared <= std::min(TGif::MaxTotalPixels, TGif::PixelBudget(int64_t(aSize))))
        return 0;
    const QByteArray Bytes(reinterpret_cast<const char*>(aData), qsizetype(aSize));
    TGif G;
    try {
        G.LoadFromBytes(Bytes);
    } catch (const EVeskError&) {
        return 0;
    }
    for (int I = 0; I < G.ImageCount(); ++I) {
        (void)G.ImageDelay(I);
        (void)G.ImageDisposal(I);
        (void)G.TransparentIndex(I);
        (void)G.ImageDepth(I);
    }
    // Large strips are legal but slow to fuzz (their code is that of small
    // ones); their size check runs anyway.
    const int64_t Pixels = int64_t(G.Width()) * G.Height() * G.ImageCount();
    try {
        if (Pixels <= 1000000) {
            std::unique_ptr<ThtBitmap> Strip(G.GetStripBitmap());
            if (G.ImageCount() > 0)
                (void)G.Bitmap(0);
        }
    } catch (const EVeskError&) {
    }
    return 0;
}

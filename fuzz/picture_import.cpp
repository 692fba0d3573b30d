// links: vesk_design Qt6::Core Qt6::Gui
// Pictures from any bytes, as an animation image imports them: the GIF block
// walk, decoding with the size limit, every frame, and the display bitmap
// turned and mirrored as the last byte chooses never crash.
#include "design/design_classes.h"
#include "design/resource_animation_image.h"
#include "model/picture.h"
#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QImage>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
// Decoding and every stage after it copy or turn the whole picture, and a few
// bytes may declare millions of pixels: such pictures only slow the runs, as
// their code is that of small ones. Pictures above the loader's own limit
// still go in, to be refused.
constexpr qint64 cPixelBudget = 256 * 256;

bool DecodableButLarge(const QByteArray& aBytes, const TGIFHeaderInfo& aGIF)
{
    // The reader's size; for a GIF the logical screen too, which a frame may
    // be drawn larger than.
    QBuffer buf;
    buf.setData(aBytes);
    buf.open(QIODevice::ReadOnly);
    const QSize read = QImageReader(&buf).size();
    const QSize size(std::max(read.width(), aGIF.Width), std::max(read.height(), aGIF.Height));
    const qint64 pixels = qint64(size.width()) * size.height();
    return pixels > cPixelBudget && size.width() <= 65535 && size.height() <= 65535 &&
           pixels * 4 <= qint64(TPicture::cAllocationLimitMB) * 1024 * 1024;
}
// A later GIF frame is decoded on its own, the header with its blocks, and
// may declare a larger picture than the first.
bool FrameDecodableButLarge(const QByteArray& aBytes, const TGIFHeaderInfo& aGIF, int aIndex)
{
    const auto [start, length] = aGIF.FrameRanges[aIndex];
    return DecodableButLarge(aBytes.left(aGIF.HeaderSize) + aBytes.mid(start, length) + char(0x3B), aGIF);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    static int argc = 1;
    static char name[] = "fuzz_picture_import";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    static const bool registered = (RegisterDesignClasses(), true);
    (void)app;
    (void)registered;
    const QByteArray bytes(reinterpret_cast<const char*>(aData), qsizetype(aSize));
    TGIFHeaderInfo info;
    ReadGIFHeaderInfo(bytes, info);
    for (const auto& [start, length] : info.FrameRanges)
        if (start < 0 || length < 0 || start + length > bytes.size())
            std::abort();
    if (DecodableButLarge(bytes, info))
        return 0;
    TPicture picture;
    if (picture.LoadFromData(bytes))
        for (int i = 0; i < picture.FrameCount() && i < 8; ++i)
            if (i == 0 || !FrameDecodableButLarge(bytes, info, i))
                picture.Frame(i);
    // Each setter rebuilds the display bitmap: the turns come first, so the
    // picture is decoded once. The last byte chooses them.
    const uint8_t turns = aSize ? aData[aSize - 1] : 0;
    TResourceAnimationImage image;
    image.SetRotated(turns & 1);
    image.SetHorizontalMirrored(turns & 2);
    image.SetVerticalMirrored(turns & 4);
    image.SetFileData(bytes);
    const QImage* bitmap = image.GetImageBitmap();
    if (!bitmap || (picture.HasGraphic() && bitmap->width() != ((turns & 1) ? picture.Height() : picture.Width())))
        std::abort();
    image.GetImageInfo();
    return 0;
}

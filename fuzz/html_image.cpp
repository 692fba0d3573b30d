// links: vesk_html Qt6::Core Qt6::Gui
// Pictures of the help viewer from any bytes: every format branch of the
// loader with each transparency, then what the document does with an image:
// sizes, masks, tiling, stretched and unstretched drawing, printing, clones.
//   byte 0: the loader; 0 to 2 a picture with no, intrinsic or lower-left
//           transparency, 3 the plain graphic of a background
//   then the picture's bytes
#include "fuzz_gif_pixels.h"
#include "html/image/gif_decoder.h"
#include "html/image/ht_bitmap.h"
#include "html/image/ht_image.h"
#include "html/image/image_loader.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

void Exercise(ThtImage& aImage)
{
    const int w = aImage.Width();
    const int h = aImage.Height();
    if (w < 0 || h < 0)
        __builtin_trap();
    // Drawing is linear in the picture's size; large ones only slow the runs.
    // A picture one pixel thin is first enlarged to up to 100 pixels across,
    // so its long side counts too.
    if (qint64(w) * h > 256 * 256 || std::max(w, h) > 1024)
        return;
    if (ThtBitmap* mask = aImage.Mask())
        (void)mask->Image().size();
    QImage canvas(24, 24, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    aImage.Draw(p, 1, 1, 10, 7);
    aImage.Print(p, 2, 2, 9, 9, 0);
    aImage.DrawTiled(p, 0, 0, 24, 24, 7, 5);
    PtPositionRec rec;
    rec.X.RepeatD = true;
    rec.Y.PosType = ThtBackgroundPosition::bpCenter;
    std::unique_ptr<ThtImage> tiled;
    bool noMask = false;
    aImage.TileImage(rec, 23, 17, tiled, noMask);
    if (tiled) {
        if (tiled->Width() != 23 || tiled->Height() != 17)
            __builtin_trap();
        tiled->DrawUnstretched(p, 0, 0, 23, 17, 0, 0, false);
        tiled->PrintUnstretched(p, 0, 0, 23, 17, 0, 3, true);
        tiled->PrintUnstretched(p, 0, 0, 23, 17, 0, 3, false);
    }
    if (std::unique_ptr<ThtImage> copy = aImage.Clone()) {
        copy->SetAnimate(true);
        copy->Draw(p, 0, 0, 5, 5);
    }
}

// Pictures that the loader would decode although they are large: a few bytes
// may declare millions of pixels, which only slow the runs, as their code is
// that of small ones. Pictures above the loader's limits still go in, to be
// refused.
bool DecodableButLarge(QBuffer& aBuffer)
{
    const QByteArray& data = aBuffer.data();
    qint64 pixels = 0;
    qint64 limit = ThtImageLoader::MaxImagePixels;
    if (data.startsWith("GIF") && data.size() >= 10) {
        // The images' own pixels, and the logical screen, which each frame
        // of the strip fills.
        const auto* b = reinterpret_cast<const uint8_t*>(data.constData());
        const qint64 screen = qint64(b[6] | b[7] << 8) * (b[8] | b[9] << 8);
        pixels = std::max(qint64(GifDeclaredPixels(b, size_t(data.size()))), screen);
        // A screen beyond what the data can fill is cut or refused at once.
        limit = std::min(TGif::MaxTotalPixels, TGif::PixelBudget(data.size()));
    } else {
        const QSize size = QImageReader(&aBuffer).size();
        aBuffer.seek(0);
        pixels = qint64(size.width()) * size.height();
    }
    return pixels > 512 * 512 && pixels <= limit;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    static int argc = 1;
    static char name[] = "fuzz_html_image";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Decoder warnings about damaged data would only slow the runs.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    if (aSize < 1 || aSize > 65536)
        return 0;
    // One load per input: decoding is what each input pays for.
    const uint8_t mode = aData[0] % 4;
    QBuffer buf;
    buf.setData(reinterpret_cast<const char*>(aData + 1), qsizetype(aSize - 1));
    buf.open(QIODevice::ReadOnly);
    if (DecodableButLarge(buf))
        return 0;
    if (mode < 3) {
        static constexpr ThtImageTransparency kinds[] = {
            ThtImageTransparency::itrNone, ThtImageTransparency::itrIntrinsic, ThtImageTransparency::itrLLCorner};
        if (std::unique_ptr<ThtImage> image = LoadHtImage(&buf, kinds[mode]))
            Exercise(*image);
    } else if (std::unique_ptr<TGraphic> g =
                   SharedImageLoader()->LoadGraphicFromStream(&buf, ThtImageTransparency::itrNone)) {
        ThtGraphicImage image(g.release());
        Exercise(image);
    }
    return 0;
}

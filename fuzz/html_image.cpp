// links: vesk_html Qt6::Core Qt6::Gui
// Pictures of the help viewer from any bytes: every format branch of the
// loader with each transparency, then what the document does with an image:
// sizes, masks, tiling, stretched and unstretched drawing, printing, clones.
#include "html/image/ht_bitmap.h"
#include "html/image/ht_image.h"
#include "html/image/image_loader.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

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
    if (qint64(w) * h > 256 * 256)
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
    if (aSize > 65536)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(aData), qsizetype(aSize));
    for (const ThtImageTransparency tr :
         {ThtImageTransparency::itrNone, ThtImageTransparency::itrIntrinsic, ThtImageTransparency::itrLLCorner}) {
        QBuffer buf;
        buf.setData(bytes);
        buf.open(QIODevice::ReadOnly);
        if (std::unique_ptr<ThtImage> image = LoadHtImage(&buf, tr))
            Exercise(*image);
    }
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    if (std::unique_ptr<TGraphic> g = SharedImageLoader()->LoadGraphicFromStream(&buf, ThtImageTransparency::itrNone)) {
        ThtGraphicImage image(g.release());
        Exercise(image);
    }
    return 0;
}

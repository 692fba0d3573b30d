// links: vesk_design Qt6::Widgets
// Frames per second of the simulated switch drawn off-screen: a page of 100
// filled graphics, the grid on and ten items selected. Prints the full render
// (housing, keys, display) and the display alone, each beside a plain QPainter
// fill of the same 308 x 309 area in the same run; then the full render of a
// page of 100 animations showing a PNG with alpha; best of three runs each.
#include "design/resource_graphic_animation.h"
#include "design/resource_graphic_base.h"
#include "design/resource_page.h"
#include "design/vesk_switch.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <functional>

#include "bench_targets.h"

namespace
{
constexpr int cFrames = 500;

// A leaf that fills its extent (until texts and animations bring their own).
class TBenchGraphic : public TResourceGraphicBase
{
public:
    QRgb fColor = 0xFF2080F0;
    void DoDraw(const QPoint& aOffset, QPainter& aCanvas, TZLayer, TResourcePage*, TDrawParamData*) override
    {
        aCanvas.fillRect(GetExtent(gstAll).translated(aOffset), QColor::fromRgb(fColor));
    }
};

// Frames per second of aFrame, best of three runs.
double FramesPerSecond(const std::function<void()>& aFrame)
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < cFrames; ++i)
            aFrame();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        best = std::max(best, cFrames / seconds);
    }
    return best;
}
// The switch draws the page's background and items as the layout window does.
void ShowPage(TVeskSwitch& aSwitch, TResourcePage& aPage)
{
    TResourceGraphic* root = aPage.ResourceGraphics();
    aSwitch.OnDrawBackground = [&aPage](TVeskSwitch*, QPainter& aCanvas, TZLayer aLayer) {
        aPage.DoDrawBackground(QPoint(0, 0), aCanvas, aLayer, &aPage, nullptr);
    };
    aSwitch.OnDrawResource = [&aPage, root](TVeskSwitch*, QPainter& aCanvas, TZLayer aLayer, int aIndex, QRect& aExtent,
                                            bool& aSelected, bool& aCanMove, bool& aCanSizeX, bool& aCanSizeY, void*& aObj) {
        TResourceGraphic* item = root->GetZItem(aIndex, aLayer);
        aObj = item;
        if (!item)
            return;
        item->DoDraw(QPoint(0, 0), aCanvas, aLayer, &aPage, nullptr);
        aExtent = item->GetExtent(gstAll);
        aSelected = item->IsSelected();
        aCanMove = true;
        aCanSizeX = aCanSizeY = item->CanSizeManual(gstAll);
    };
}

// A 32 x 32 PNG with a soft-edged disc (partial alpha).
QByteArray DiscPNG()
{
    QImage disc(32, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const double d = std::hypot(x - 15.5, y - 15.5);
            disc.setPixel(x, y, qRgba(200, 60 + 4 * x, 40 + 5 * y, d > 15 ? 0 : d > 12 ? int(255 * (15 - d) / 3) : 255));
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    disc.save(&buffer, "PNG");
    return bytes;
}
} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TResourcePage page;
    TResourceGraphic* root = page.ResourceGraphics();
    for (int i = 0; i < 100; ++i) {
        auto* g = new TBenchGraphic();
        g->SetPosAndSize(QRect((i * 37) % 150, (i * 53) % 160, 16 + (i * 7) % 40, 16 + (i * 11) % 40));
        g->SetStayOnTop(i % 4 == 0);
        g->fColor = qRgb(40 + (i * 13) % 200, 40 + (i * 29) % 200, 40 + (i * 47) % 200);
        root->AddToEnd(g);
    }
    for (int i = 0; i < 100; i += 10)
        root->Get(i)->DoSelect(true, false);

    TVeskSwitch sw;
    ShowPage(sw, page);
    sw.SetShowGrid(true);
    sw.SetShowKEYCaptions(true);
    sw.SetKEYCaption(bpTopLeft, QStringLiteral("Licht"));
    sw.SetLEDColor(bpTopRight, vkcGreen);

    QImage plain(308, 309, QImage::Format_ARGB32_Premultiplied);
    const double fill = FramesPerSecond([&] {
        QPainter p(&plain);
        p.fillRect(plain.rect(), QColor(0x20, 0x30, 0x40));
    });
    const double full = FramesPerSecond([&] { sw.Changed(sufAllButSnapPoints); });
    const double display = FramesPerSecond([&] { sw.Changed(sufDisplay); });

    std::printf("plain fill of 308 x 309:           %10.0f frames/s\n", fill);
    std::printf("switch, full render:               %10.0f frames/s  (%.1f%% of the fill rate, %.0fx its time)\n", full,
                100.0 * full / fill, fill / full);
    std::printf("switch, display only:              %10.0f frames/s  (%.1f%% of the fill rate, %.0fx its time)\n", display,
                100.0 * display / fill, fill / display);
    // A page of 100 animations, each showing a PNG with alpha.
    TResourcePage animations;
    const QByteArray png = DiscPNG();
    for (int i = 0; i < 100; ++i) {
        auto* a = new TResourceGraphicAnimation();
        a->SetPosAndSize(QRect((i * 37) % 150, (i * 53) % 160, 24 + (i * 7) % 24, 24 + (i * 11) % 24));
        auto* image = new TResourceAnimationImage();
        image->SetFileData(png);
        image->SetRotated(i % 3 == 0);
        a->Images()->AddToEnd(image);
        animations.ResourceGraphics()->AddToEnd(a);
    }
    TVeskSwitch animated;
    ShowPage(animated, animations);
    const double withAnimations = FramesPerSecond([&] { animated.Changed(sufAllButSnapPoints); });
    std::printf("switch, 100 animations (PNG alpha): %9.0f frames/s\n", withAnimations);

    TBenchTargets targets;
    targets.AtLeast("full render", full, 200, " frames/s");
    targets.AtLeast("100 animations", withAnimations, 200, " frames/s");
    return targets.Finish();
}

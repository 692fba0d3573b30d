// links: vesk_html Qt6::Widgets
// Lays random pages out and paints them as the viewer does: blocks, floats,
// boxes positioned by any edge and nested any way, tables, lists, forms and
// text runs. The page is laid out at one width, then again at the width the
// first byte picks (a resize), painted at its top and half way down, and
// its text copied after selecting all. A
// page must lay out in time linear in its size and never crash: runs with a
// small -timeout catch an input whose layout is not.
//   byte 0: the width (bits 0-3) and the code page (bits 4-6)
//   then the page's bytes
#include "fuzz_app.h"
#include "fuzz_font_metrics.h"
#include "html/foundation/input_buffer.h"
#include "html/style/html_fonts.h"
#include "html/viewer/html_pane.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

// The system's font configuration keeps its caches for the process; that is
// not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

constexpr int kHeight = 300;

THtmlPane& Pane()
{
    static THtmlPane* Pane = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        FuzzApplication<QApplication>("fuzz_html_layout");
        auto* P = new THtmlPane;
        P->SetBorderStyle(htNone);
        P->resize(400, kHeight);
        P->show();
        return P;
    }();
    return *Pane;
}

void Paint(THtmlPane& aPane, QImage& aImage, int32_t aY)
{
    aPane.ScrollTo(aY);
    QPainter Canvas(&aImage);
    Canvas.setBrush(Qt::white);
    Canvas.setPen(Qt::black);
    aPane.PaintDocument(Canvas, QRect(0, 0, aImage.width(), aImage.height()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    THtmlPane& P = Pane();
    InstallFuzzMetrics();
    // Each input leaves an empty page and font cache, so that a finding
    // replays alone as it ran, and what an input leaves allocated would make
    // libFuzzer look for leaks after it, which costs more than the run.
    struct TInputScope
    {
        THtmlPane& Pane;
        ~TInputScope()
        {
            Pane.Clear();
            Pane.ClearHistory();
            GetFontCache().Clear();
        }
    } InputScope{P};
    if (aSize < 1)
        return 0;
    // Layout is what each input pays for: larger pages only slow the runs.
    aSize = std::min<size_t>(aSize, 8192);
    const uint8_t Mode = aData[0];
    const int32_t CodePages[] = {65001, 1252, 1200, 932, 28591, 65001, 65001, 1252};
    P.resize(400, kHeight);
    P.LoadFromDocument(std::make_unique<TBuffer>(aData + 1, int32_t(aSize - 1), CodePages[(Mode >> 4) & 7],
                                                 QStringLiteral("fuzz.htm")),
                       QStringLiteral("fuzz.htm"));
    const int Width = 120 + (Mode & 0x0F) * 60;
    P.resize(Width, kHeight);
    QImage Image(Width, kHeight, QImage::Format_RGB32);
    Image.fill(Qt::white);
    Paint(P, Image, 0);
    Paint(P, Image, std::max(0, P.MaxVertical() / 2));
    // Copying walks the text's runs for what is hidden.
    P.SelectAll();
    (void)P.SelText();
    return 0;
}

// links: vesk_html Qt6::Widgets
// Builds documents from random pages: both passes of the builder, every
// handler, the search for the page's charset declaration, META and FONT
// charsets, XML declarations, the quirks and encoding prescans, and the
// frameset reader. A page must
// give a document (possibly partial) and never crash or hang.
#include "fuzz_font_metrics.h"
#include "html/foundation/input_buffer.h"
#include "html/layout/html_document.h"
#include "html/parser/html_parser.h"
#include "html/style/html_fonts.h"
#include "html/viewer/viewer_base.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <memory>

// The system's font configuration keeps its caches for the process; that is
// not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

// A frame viewer that accepts everything; one object serves as every frame set.
class TFuzzFramePane final : public TFramePaneBase
{
public:
    QObject* CreateSubFrameSet(QObject* FrameSet) override { return FrameSet; }
    void AddFrame(QObject*, TAttributeList*, const QString&) override {}
    void DoAttributes(QObject*, TAttributeList*) override {}
    void FrameSetComplete(QObject*, const QString&, const QString&, const QString&) override {}
    void Relayout() override {}
    void RescaleLayout() override {}
    bool GetUseQuirksMode() const override { return false; }
    void Load(const QString&) override {}
    QString HtmlExpandFilename(const QString& Filename, const QString&) override { return Filename; }
};

TFuzzFramePane* FramePane()
{
    // Frame viewers are widgets: they need the application object.
    static int Argc = 1;
    static char Name[] = "fuzz";
    static char* Argv[] = {Name, nullptr};
    static QApplication* App = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return new QApplication(Argc, Argv);
    }();
    (void)App;
    static TFuzzFramePane* Pane = [] {
        auto* P = new TFuzzFramePane;
        P->SetOnScript([](QObject*, const QString&, const QString&, const QString&, const QString&) {});
        P->SetOnSoundRequest([](QObject*, const QString&, int, bool) {});
        return P;
    }();
    return Pane;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    // The application object comes first: form controls such as a text
    // <input> ask the font database while the document is built.
    TFuzzFramePane* pane = FramePane();
    InstallFuzzMetrics();
    // The viewer empties the font cache for each page it loads: every input
    // starts from an empty one too, so that a finding replays alone as it
    // ran, and fonts of earlier inputs neither pile up nor make an input end
    // with more allocations than it freed (which libFuzzer runs again).
    struct TFontCacheScope
    {
        ~TFontCacheScope() { GetFontCache().Clear(); }
    } fontCacheScope;
    if (aSize > 16384)
        aSize = 16384;
    const int n = static_cast<int>(aSize);
    // The first byte picks the code page and whether the page is XHTML.
    const uint8_t mode = aSize ? aData[0] : 0;
    const int32_t codePages[] = {1252, 65001, 1200, 932, 28591};
    const int32_t cp = codePages[mode % 5];

    // A frame viewer reads a frameset page with the frame reader and any
    // other page with the page builder, never both: one build per input.
    TBuffer doc(aData, n, cp, QStringLiteral("fuzz.htm"));
    {
        THtmlParser probe(&doc);
        if (probe.IsFrame(pane)) {
            THtmlParser frameParser(&doc);
            frameParser.ParseFrame(pane, pane, QStringLiteral("f"),
                                   [](QObject*, const QString&, const QString&, const QString&) {});
            return 0;
        }
    }

    // The viewer builds the page in the mode its prescan picks, from the
    // buffer the prescan read.
    bool quirks = false;
    try {
        THtmlParser scan(&doc);
        quirks = scan.ShouldUseQuirksMode();
    } catch (const std::exception&) {
        // An open comment in the head: the viewer treats it as a failed load.
    }

    ThtDocument document(nullptr, nullptr);
    document.SetUseQuirksMode(quirks);
    document.Clear();
    document.SetFonts(QStringLiteral("Serif"), QStringLiteral("Mono"), 12, 0, 0xFF0000, 0x800080, 0x0000FF, 0xFFFFFF,
                      true, true, cp, 1, 5, 10);
    THtmlParser parser(&doc);
    parser.SetIsXHTML((mode & 0x08) != 0);
    int includes = 0;
    parser.ParseHtml(
        &document,
        [&](QObject*, const QString&, const QStringList&, std::unique_ptr<TBuffer>& aDoc) {
            if (++includes <= 2)
                aDoc = std::make_unique<TBuffer>(aData, n, cp, QStringLiteral("inc.htm"));
        },
        nullptr, nullptr, nullptr, nullptr);
    (void)parser.Title();
    return 0;
}

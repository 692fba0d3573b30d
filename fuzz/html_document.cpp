// links: vesk_html Qt6::Widgets
// Builds documents from random pages: both passes of the builder, every
// handler, charset switches through META and FONT, XML declarations, and
// the quirks and encoding prescans. A page must give a document (possibly
// partial) and never crash or hang.
#include "html/foundation/input_buffer.h"
#include "html/layout/html_document.h"
#include "html/parser/html_parser.h"
#include "html/style/font_metrics.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

class TFuzzMetrics : public ThtFontMetricsProvider
{
public:
    bool GetTextMetrics(const QString&, int32_t Height, ThtFontStyles, uint8_t CharSet, ThtTextMetrics& M) override
    {
        M.tmHeight = (Height < 0 ? -Height : Height) + 4;
        M.tmDescent = 3;
        M.tmCharSet = CharSet;
        return true;
    }
    bool IsFontInstalled(const QString&) override { return true; }
    uint8_t RealCharSet(uint8_t CS) override { return CS; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    static const bool metrics = [] {
        SetFontMetricsProvider(std::make_shared<TFuzzMetrics>());
        return true;
    }();
    (void)metrics;
    if (aSize > 16384)
        aSize = 16384;
    const int n = static_cast<int>(aSize);
    // The first byte picks the code page and whether the page is XHTML.
    const uint8_t mode = aSize ? aData[0] : 0;
    const int32_t codePages[] = {1252, 65001, 1200, 932, 28591};
    const int32_t cp = codePages[mode % 5];

    {
        TBuffer doc(aData, n, cp, QStringLiteral("fuzz.htm"));
        try {
            THtmlParser scan(&doc);
            (void)scan.ShouldUseQuirksMode();
        } catch (const std::exception&) {
            // An open comment in the head: the viewer treats it as a failed load.
        }
    }

    TBuffer doc(aData, n, cp, QStringLiteral("fuzz.htm"));
    ThtDocument document(nullptr, nullptr);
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

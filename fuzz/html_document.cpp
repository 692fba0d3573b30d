// links: vesk_html Qt6::Widgets
// Builds documents from random pages: both passes of the builder, every
// handler, charset switches through META and FONT, XML declarations, and
// the quirks and encoding prescans. A page must give a document (possibly
// partial) and never crash or hang.
#include "fuzz_font_metrics.h"
#include "html/foundation/input_buffer.h"
#include "html/layout/html_document.h"
#include "html/parser/html_parser.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    InstallFuzzMetrics();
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

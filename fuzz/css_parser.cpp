// links: vesk_html Qt6::Gui
// Random style sheets and style attributes: the readers must never crash;
// the only error they may raise is the unterminated-comment parse error.
#include "html/foundation/input_buffer.h"
#include "html/style/style_attributes.h"
#include "html/style/style_list.h"
#include "html/style/style_parser.h"
#include "html/style/style_properties.h"

#include <cstddef>
#include <cstdint>

namespace {
class TFuzzStyleList : public TStyleList
{
public:
    void SetLinksActive(bool) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size > 64 * 1024)
        return 0;
    const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(Data), int(Size));
    const bool Quirks = Size > 0 && (Data[0] & 1);
    for (bool FromLink : {true, false}) {
        TFuzzStyleList Styles;
        Styles.SetUseQuirksMode(Quirks);
        TBuffer Doc(Text, QStringLiteral("fuzz.css"), 1200);
        THtmlStyleTagParser P(Quirks);
        QChar C;
        try {
            P.DoStyle(&Styles, C, &Doc, FromLink ? QStringLiteral("C:\\help") : QStringLiteral("http://h/css/"),
                      Size > 1 && (Data[1] & 1) ? QStringLiteral("screen and (min-width: 1px)") : QString(), FromLink);
        } catch (const EParseError&) {
        }
    }
    TProperties Props(Quirks, 96);
    try {
        ParseStyleAttribute(Text, &Props);
    } catch (const EParseError&) {
    }
    return 0;
}

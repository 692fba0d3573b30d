// links: vesk_html Qt6::Gui
// Random style sheets and style attributes: the readers must never crash;
// the only error they may raise is the unterminated-comment parse error.
// The sheet then styles a few nested elements through the cascade.
//   byte 0: bit 0 quirks mode, bit 1 a linked sheet (else one in the page)
//   byte 1: bit 0 a media query that holds
#include "html/foundation/attributes.h"
#include "html/foundation/html_symbols.h"
#include "html/foundation/input_buffer.h"
#include "html/layout/html_prop_stack.h"
#include "html/style/style_attributes.h"
#include "html/style/style_list.h"
#include "html/style/style_parser.h"
#include "html/style/style_properties.h"

#include <cstddef>
#include <cstdint>

namespace {
class TFuzzDocument : public ThtStyleDocument
{
public:
    explicit TFuzzDocument(bool AQuirks) : Quirks(AQuirks), StyleList(this) {}
    TStyleList& Styles() override { return StyleList; }
    bool UseQuirksMode() const override { return Quirks; }
    int32_t PixelsPerInch() const override { return 96; }
    void SetLinksActive(bool) override {}
    void ProcessInlines(int32_t, TProperties*, bool) override {}
    bool Quirks;
    THtmlStyleList StyleList;
};

// A style attribute's properties as the builder makes them: one set for each element that carries it.
std::unique_ptr<TProperties> StyleAttribute(const QString& Text, bool Quirks)
{
    auto Props = std::make_unique<TProperties>(Quirks, 96);
    try {
        ParseStyleAttribute(Text, Props.get());
    } catch (const EParseError&) {
    }
    return Props;
}

// One sheet per input, read the way the first bytes choose, then the cascade.
void Cascade(const QString& Text, bool Quirks, bool FromLink, bool Media)
{
    TFuzzDocument Doc(Quirks);
    Doc.StyleList.Initialize(QStringLiteral("Serif"), QStringLiteral("Mono"), 12, 0, 0xFF0000, 0x800080, 0xFF,
                             true, 1252, 1, 5, 10);
    TBuffer Buf(Text, QStringLiteral("fuzz.css"), 1200);
    THtmlStyleTagParser P(Quirks);
    QChar C;
    try {
        P.DoStyle(&Doc.StyleList, C, &Buf, FromLink ? QStringLiteral("C:\\help") : QStringLiteral("http://h/css/"),
                  Media ? QStringLiteral("screen and (min-width: 1px)") : QString(), FromLink);
    } catch (const EParseError&) {
    }
    THtmlPropStack Stack(&Doc);
    auto Root = std::make_unique<TProperties>(&Stack, Quirks, 96);
    Root->CopyDefault(*Doc.StyleList.DefProp());
    Stack.Add(std::move(Root));
    TAttributeList A1, A2, A3, A4;
    A1.Add(TAttrSymb::ClassSy, 0, QStringLiteral("class"), QStringLiteral("a b"));
    A1.Add(TAttrSymb::IDSy, 0, QStringLiteral("id"), QStringLiteral("m"));
    A2.Add(TAttrSymb::AlignSy, 0, QStringLiteral("align"), QStringLiteral("char"));
    // Attributes as the tokenizer names them, for ":not([...])" and "hidden".
    A2.Add(TAttrSymb::OtherAttribute, 0, QStringLiteral("DATA-X"), QStringLiteral("ab c"));
    A2.Add(TAttrSymb::OtherAttribute, 0, QStringLiteral("HIDDEN"), QString());
    // Punctuation in class names ("md:hidden", "w-1/2"), as escaped selectors name them.
    A3.Add(TAttrSymb::ClassSy, 0, QStringLiteral("class"), QStringLiteral("b md:hidden w-1/2"));
    // Three classes: compound rules match within the list; in standards
    // mode a class of capitals matches only rules that write it so.
    A4.Add(TAttrSymb::ClassSy, 0, QStringLiteral("class"), QStringLiteral("c B a"));
    Stack.PushNewProp(TElemSymb::DivSy, nullptr, &A1, QString());
    Stack.PushNewProp(TElemSymb::PSy, StyleAttribute(Text, Quirks), &A2, QString());
    Stack.PushNewProp(TElemSymb::ASy, StyleAttribute(Text, Quirks), &A3, QStringLiteral("link"));
    Stack.PushNewProp(TElemSymb::SpanSy, nullptr, &A4, QString());
    Stack.PopAProp(TElemSymb::PSy);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size > 64 * 1024)
        return 0;
    const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(Data), int(Size));
    const bool Quirks = Size > 0 && (Data[0] & 1);
    const bool FromLink = Size > 0 && (Data[0] & 2);
    const bool Media = Size > 1 && (Data[1] & 1);
    Cascade(Text, Quirks, FromLink, Media);
    return 0;
}

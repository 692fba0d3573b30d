// links: vesk_html Qt6::Widgets
// Random page text fed into a text section the way the document builder
// does: characters (spaces, soft hyphens, object and break markers among
// them), optional breaks, font changes and link starts and ends, in any
// mode, then the white-space clean-up. The section's buffer, break classes,
// runs, link list and source index must stay consistent.
#include "fuzz_font_metrics.h"
#include "html/layout/html_document.h"
#include "html/layout/html_prop_stack.h"
#include "html/layout/text_section.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool Ok)
{
    if (!Ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    InstallFuzzMetrics();
    if (aSize > 4096)
        aSize = 4096;
    if (aSize == 0)
        return 0;

    ThtDocument D(nullptr, nullptr);
    auto Root = std::make_unique<TProperties>(D.PropStack(), false, 96);
    Root->Props[FontSize] = 12.0;
    D.PropStack()->Add(std::move(Root));
    D.SetNoBreak((aData[0] & 0x08) != 0);
    D.StopTab = (aData[0] & 0x10) != 0;

    TUrlTarget Url;
    Url.Assign(QStringLiteral("x.htm"), QString(), nullptr, 0);
    auto S = MakeNode<TSection>(&D, nullptr, D.PropStack()->Last(), (aData[0] & 0x20) ? &Url : nullptr, true);
    S->WhiteSpaceStyle = ThtWhiteSpaceStyle(aData[0] % 5);
    static const char16_t Chars[] = {u' ', u'a', u'B', 0xAD, 4, 2, 8, 0xA0, u'1', 0xDF};
    for (size_t I = 1; I < aSize; ++I) {
        const uint8_t B = aData[I];
        switch (B % 8) {
        case 3:
            S->AddOpBrk();
            break;
        case 4:
            S->ChangeFont(D.PropStack()->Last());
            break;
        case 5:
            Url.Assign(QStringLiteral("y.htm"), QString(), nullptr, int32_t(I));
            S->HRef(true, &Url, D.PropStack()->Last());
            break;
        case 6:
            S->HRef(false, nullptr, D.PropStack()->Last());
            break;
        default:
            S->AddChar(Chars[(B / 8) % 10], int32_t(I));
            break;
        }
    }
    S->ProcessText(0);

    Check(S->Len == S->BuffS.size());
    if (S->Len > 0) {
        Check(S->Brk.size() == size_t(S->Len) || S->Brk.size() == size_t(S->Len) + 1);
        Check(!S->SIndexList.empty() && S->SIndexList[0].Pos == 0);
        for (size_t I = 1; I < S->SIndexList.size(); ++I)
            Check(S->SIndexList[I].Pos > S->SIndexList[I - 1].Pos && S->SIndexList[I].Pos < S->Len);
    }
    Check(S->Fonts.Count() >= 1 && S->Fonts.GetFont(0)->Pos == 0);
    for (int I = 1; I < S->Fonts.Count(); ++I)
        Check(S->Fonts.GetFont(I)->Pos > S->Fonts.GetFont(I - 1)->Pos);
    // Every listed link run belongs to the section.
    TLinkList& Links = D.Links.LinkList();
    for (int I = 0; I < Links.Count(); ++I)
        Check(S->Fonts.IndexOf(Links[I]) >= 0);
    S.reset();
    Check(Links.Count() == 0);
    return 0;
}

/*
 * Keeps the inline box records and converts them all from source to cursor positions in one pass
 * at the first valid query, so records must be added before it or NeedsConverting set again.
 */
#include "html/layout/inline_records.h"

#include "html/layout/html_document.h"

namespace {
constexpr int32_t cNoInlineBox = 99999999;
}

ThtInlineRec* TInlineList::Add(std::unique_ptr<ThtInlineRec> Rec)
{
    FItems.push_back(std::move(Rec));
    return FItems.back().get();
}

int32_t TInlineList::GetStartB(int I)
{
    if (I < 0 || I >= Count())
        return cNoInlineBox;
    if (NeedsConverting && Owner) {
        const TDocPosFinder Finder(*Owner);
        for (auto& Rec : FItems) {
            Rec->StartB = Finder.Find(Rec->StartBDoc);
            Rec->EndB = Finder.Find(Rec->EndBDoc);
            // An empty box still covers one position.
            if (Rec->StartB == Rec->EndB)
                --Rec->StartB;
        }
        NeedsConverting = false;
    }
    return FItems[size_t(I)]->StartB;
}

int32_t TInlineList::GetEndB(int I)
{
    if (I < 0 || I >= Count())
        return cNoInlineBox;
    // Called for its side effect: the conversion fills EndB as well as StartB.
    GetStartB(I);
    return FItems[size_t(I)]->EndB;
}

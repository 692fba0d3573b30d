#include "html/layout/inline_records.h"

ThtInlineRec* TInlineList::Add(std::unique_ptr<ThtInlineRec> Rec)
{
    FItems.push_back(std::move(Rec));
    return FItems.back().get();
}

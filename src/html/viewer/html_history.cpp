/*
 * Keeps the viewer's page list in index order; inserting and deleting leave FIndex as it is, so a
 * caller that shifts entries must correct it with SetIndex.
 */
#include "html/viewer/html_history.h"

#include <algorithm>

void THistory::Clear()
{
    FHistory.clear();
    FIndex = 0;
}

void THistory::Delete(int Index)
{
    if (Index >= 0 && Index < Count())
        FHistory.erase(FHistory.begin() + Index);
}

void THistory::Insert(int Index, std::unique_ptr<THistoryItem> Item)
{
    if (!Item)
        return;
    Index = std::clamp(Index, 0, Count());
    FHistory.insert(FHistory.begin() + Index, std::move(Item));
}

THistoryItem* THistory::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FHistory[size_t(Index)].get();
}

int THistory::FirstOfSameUrl(const QString& Url, int Index) const
{
    if (Index < 0 || Index >= Count())
        return Index;
    // With entries A, A, B and Index 1, entry 0 matches too, giving 0.
    while (Index > 0 && FHistory[size_t(Index - 1)]->Url() == Url)
        --Index;
    return Index;
}

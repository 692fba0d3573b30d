/*
 * Numbers links, keeps each link's address and extent, and lets text runs hold that data by
 * counted sharing with a copy on write. A link starts in a TUrlTarget, whose Assign draws the next
 * number; a run then takes it by TRunUrlTarget::Assign (a copy) or Share (one more holder). The
 * number ties the runs of a link together, and TUrlTarget::SetLast relies on it when it walks a
 * list backwards. The run list at the end either owns its runs or refers to them through an index
 * that must change in step with the items.
 */
#include "html/foundation/link_targets.h"

#include "html/foundation/attributes.h"
#include "platform/vesk_error.h"

#include <algorithm>

namespace {
// Main thread only, like the rest of the document code.
uint32_t GLinkCounter = 10;
}  // namespace

int32_t NextUrlTargetID()
{
    // Unsigned so that an endless stream of links wraps instead of overflowing.
    return int32_t(GLinkCounter++);
}

void TUrlTarget::Assign(const QString& AnUrl, const QString& ATarget, const TAttributeList* L, int32_t AStart)
{
    URL = AnUrl;
    Target = ATarget;
    ID = NextUrlTargetID();
    utText.Start = AStart;
    // Lines "NAME=value" as CreateStringList gives them, joined at their
    // full size at once: the runs of the link keep this text for the page's
    // lifetime.
    Attr.clear();
    // The first pass adds 2 per attribute for "=" and the line break: "href" with "a.htm" needs 4
    // + 5 + 2 = 11 characters. A null L leaves Attr empty.
    if (L) {
        qsizetype Size = 0;
        for (int I = 0; I < L->Count(); ++I)
            Size += (*L)[I]->WhichName.size() + (*L)[I]->Name.size() + 2;
        Attr.reserve(Size);
        for (int I = 0; I < L->Count(); ++I) {
            const TAttribute& A = *(*L)[I];
            Attr += A.WhichName;
            Attr += u'=';
            Attr += A.Name;
            Attr += u'\n';
        }
    }
    Attr.squeeze();
}

// The number is copied too, so the copy counts as the same link and the counter does not move.
void TUrlTarget::Assign(const TUrlTarget& UT)
{
    URL = UT.URL;
    Target = UT.Target;
    ID = UT.ID;
    TabIndex = UT.TabIndex;
    Attr = UT.Attr;
    utText = UT.utText;
}

void TUrlTarget::Clear()
{
    URL.clear();
    Target.clear();
    ID = 0;
    TabIndex = 0;
    utText = TutText();
}

void TUrlTarget::SetLast(const TFontObjBaseList& List, int32_t ALast)
{
    utText.Last = ALast;
    for (int I = List.Count() - 1; I >= 0; --I) {
        // Link() reads without making a target. With runs numbered 10, 11, 11 and ID 11, the last
        // two are updated and the walk stops at 10.
        if (List[I]->Link().ID != ID)
            break;
        List[I]->UrlTarget.SetLast(ALast);
    }
}

struct TRunUrlTarget::TShared : TUrlTarget
{
    // Copies the link data only; the new target starts with one holder whatever the source had.
    explicit TShared(const TUrlTarget& T) : TUrlTarget(T) {}
    int Runs = 1;
};

TRunUrlTarget::~TRunUrlTarget()
{
    Release();
}

void TRunUrlTarget::Release()
{
    if (FTarget && --FTarget->Runs == 0)
        delete FTarget;
    FTarget = nullptr;
}

const TUrlTarget& TRunUrlTarget::Empty()
{
    static const TUrlTarget cEmpty;
    return cEmpty;
}

const TUrlTarget* TRunUrlTarget::get() const
{
    return FTarget ? static_cast<const TUrlTarget*>(FTarget) : &Empty();
}

void TRunUrlTarget::DropIfEmpty()
{
    const TUrlTarget& E = Empty();
    const TUrlTarget& T = *FTarget;
    if (T.URL.isEmpty() && T.Target.isEmpty() && T.ID == E.ID && T.Attr.isEmpty() && T.TabIndex == E.TabIndex
        && T.utText.Start == E.utText.Start && T.utText.Last == E.utText.Last)
        Release();
}

void TRunUrlTarget::Assign(const TUrlTarget& UT)
{
    // Own() comes first, so runs that shared the old target keep their data.
    Own().Assign(UT);
    DropIfEmpty();
}

void TRunUrlTarget::Share(const TRunUrlTarget& Source)
{
    // Also covers sharing with itself, where Release could delete the very target about to be
    // taken.
    if (Source.FTarget == FTarget)
        return;
    Release();
    FTarget = Source.FTarget;
    if (FTarget)
        ++FTarget->Runs;
}

void TRunUrlTarget::Clear()
{
    if (!FTarget)
        return;
    Own().Clear();
    // Attr survives the clearing, so a target with attributes is kept here and one without is
    // released.
    DropIfEmpty();
}

TUrlTarget& TRunUrlTarget::Own()
{
    if (!FTarget) {
        FTarget = new TShared(Empty());
    } else if (FTarget->Runs > 1) {
        // Copied before Release, which here only lowers the count: with 3 runs, 2 keep the old
        // target and the copy starts at 1.
        TShared* Copy = new TShared(static_cast<const TUrlTarget&>(*FTarget));
        Release();
        FTarget = Copy;
    }
    return *FTarget;
}

void TRunUrlTarget::SetLast(int32_t ALast)
{
    if (FTarget)
        FTarget->utText.Last = ALast;
    else
        Own().utText.Last = ALast;
}

TFontObjBase::TFontObjBase() = default;

TFontObjBase::~TFontObjBase() = default;

TFontObjBaseList::TFontObjBaseList(bool AOwnsObjects)
    : FIndex(AOwnsObjects ? nullptr : std::make_unique<TPlaceIndex>())
{
}

TFontObjBaseList::~TFontObjBaseList()
{
    Clear();
}

int TFontObjBaseList::Add(std::unique_ptr<TFontObjBase> Item)
{
    if (!OwnsObjects())
        throw EVeskError("TFontObjBaseList: a list that does not own its runs cannot take one over");
    // The slot is made while Item still owns the run, so a failed allocation does not leak it.
    FItems.push_back(nullptr);
    FItems.back() = Item.release();
    return Count() - 1;
}

int TFontObjBaseList::Add(TFontObjBase* Item)
{
    if (Indexed()) {
        if (FIndex->NumberOf.emplace(Item, FIndex->NextNumber).second) {
            FIndex->AddedAs.push_back(FIndex->NextNumber++);
        } else {
            *FIndex = TPlaceIndex();
            // Stays off until Clear, even if the duplicate is removed.
            FIndex->Off = true;
        }
    }
    FItems.push_back(Item);
    return Count() - 1;
}

int TFontObjBaseList::IndexOf(const TFontObjBase* Item) const
{
    if (Indexed()) {
        const auto It = FIndex->NumberOf.find(Item);
        if (It == FIndex->NumberOf.end())
            return -1;
        // Numbers keep their gaps: after the middle of 0, 1, 2 is deleted, AddedAs is 0, 2 and
        // number 2 is found at place 1.
        return int(std::lower_bound(FIndex->AddedAs.begin(), FIndex->AddedAs.end(), It->second) -
                   FIndex->AddedAs.begin());
    }
    for (size_t I = 0; I < FItems.size(); ++I)
        if (FItems[I] == Item)
            return int(I);
    return -1;
}

void TFontObjBaseList::Delete(int Index)
{
    TFontObjBase* Item = FItems[size_t(Index)];
    FItems.erase(size_t(Index));
    if (Indexed()) {
        FIndex->NumberOf.erase(Item);
        // AddedAs runs parallel to FItems, so both lose the same place.
        FIndex->AddedAs.erase(FIndex->AddedAs.begin() + Index);
    }
    if (OwnsObjects())
        delete Item;
}

int TFontObjBaseList::Remove(const TFontObjBase* Item)
{
    const int I = IndexOf(Item);
    if (I >= 0) {
        FItems.erase(size_t(I));
        if (Indexed()) {
            FIndex->NumberOf.erase(Item);
            FIndex->AddedAs.erase(FIndex->AddedAs.begin() + I);
        }
    }
    return I;
}

void TFontObjBaseList::Clear()
{
    // Taken out first so that a run's destructor never sees a half-freed list.
    TShortList<TFontObjBase> Items;
    Items.swap(FItems);
    // Restarts the numbering at 0 and turns the index on again.
    if (FIndex)
        *FIndex = TPlaceIndex();
    if (OwnsObjects())
        for (TFontObjBase* Item : Items)
            delete Item;
}

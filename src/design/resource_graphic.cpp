/*
 * Carries out operations on a tree of graphic items below a page: a list or group stores no
 * geometry or flags, so queries combine the children's answers and changes are handed down to
 * overrides that do the work. The select type picks children at the first level; layout changes
 * then pass gstAll, so a selected group is treated as a whole. Inserting, removing, grouping and
 * layout changes hold the owning page's thread lock, and ModifiedEx passes notifications on to
 * that page. Layer and list position give one draw order, which painting follows forwards and hit
 * tests backwards.
 */
#include "design/resource_graphic.h"

#include "design/resource_graphic_base.h"
#include "design/resource_page.h"
#include "model/binding_refresher.h"
#include "model/undo_recorder.h"
#include "platform/tick_count.h"

#include <QPainter>
#include <algorithm>

namespace
{
// Identities of the operations whose repeated calls make one undo step.
const char cMoveRelativeId = 0;
// Only the addresses of these constants are handed to TUndoSectionGuard, so their equal values do
// not matter. Each operation needs an object of its own: sharing one would give different
// operations the same identity.
const char cSizeRelativeId = 0;
const char cSetSizeId = 0;
const char cGroupId = 0;
const char cUngroupId = 0;

// The edge here is exclusive, unlike QRect::right(), which is one less: x 10 with width 20 gives
// 30, not 29. The bounds tests and the union below count on this, so the two must not be mixed.
int Right(const QRect& aRect) { return aRect.x() + aRect.width(); }
int Bottom(const QRect& aRect) { return aRect.y() + aRect.height(); }

// Union that ignores empty rectangles; empty when both are.
QRect UnionExtent(const QRect& aA, const QRect& aB)
{
    // Without these two exits an empty rectangle at (0, 0) would pull the union to the origin;
    // GetExtent starts from exactly such a rectangle.
    if (aB.isEmpty())
        return aA;
    if (aA.isEmpty())
        return aB;
    const int l = std::min(aA.x(), aB.x()), t = std::min(aA.y(), aB.y());
    // (10, 10, 20, 20) and (25, 5, 10, 10) give left 10, top 5, right edge 35 and bottom edge 30,
    // hence (10, 5, 25, 25).
    return QRect(l, t, std::max(Right(aA), Right(aB)) - l, std::max(Bottom(aA), Bottom(aB)) - t);
}
} // namespace

TResourceGraphic::TResourceGraphic(TItem* aOwner) : TResourceItemList(aOwner) {}

const QMetaObject* TResourceGraphic::GetChildItemClass() const
{
    return &TResourceGraphic::staticMetaObject;
}

bool TResourceGraphic::AcceptsLoadedChild(const TResourceItem* aItem) const
{
    // Typed access to the children relies on it.
    return aItem->InheritsClass(&TResourceGraphic::staticMetaObject);
}

// Virtual operations -----------------------------------------------------------------

QPoint TResourceGraphic::GetContentOrigin(const QPoint&, const QSize&) const
{
    return QPoint(0, 0);
}

// Adds to aModes and never clears it, so the caller must supply the start value;
// ValidResourceModes starts from 0.
void TResourceGraphic::AddValidResourceModes(TResourceDataset* aDataset, TResourceModes& aModes)
{
    for (int i = 0; i < Count(); ++i)
        Get(i)->AddValidResourceModes(aDataset, aModes);
}

quint32 TResourceGraphic::UpdateAnimation(quint32 aTick, TResourceDatasetList* aDatasetList, TResourcePage* aPage,
                                          TGraphicUpdateFlags& aUpdateFlags)
{
    quint32 due = 0;
    // A child without a due tick answers 0, which must not win as the smallest value: answers of
    // 0, 500 and 300 give 300. Every child is called, since the call also advances its animation
    // and collects its flags in aUpdateFlags.
    for (int i = 0; i < Count(); ++i)
        due = MinNonZero(due, Get(i)->UpdateAnimation(aTick, aDatasetList, aPage, aUpdateFlags));
    return due;
}

bool TResourceGraphic::CenterOrigin() const
{
    return false;
}

QRect TResourceGraphic::GetExtent(TGraphicSelectType aSelectedType) const
{
    QRect result(0, 0, 0, 0);
    // The select type filters the direct children only; a chosen child then reports its whole
    // extent. With no affected child the result stays empty.
    for (int i = 0; i < Count(); ++i)
        if (IsAffected(Get(i), aSelectedType))
            result = UnionExtent(result, Get(i)->GetExtent(gstAll));
    return result;
}

void TResourceGraphic::DoDraw(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage* aDrawingPage,
                              TDrawParamData* aDrawParamData)
{
    // The same layer goes down the tree, so a group with children in both layers is visited in the
    // bottom and in the top pass, and each pass reaches only the children that belong to it.
    const int count = ZItemCount(aZLayer);
    for (int i = 0; i < count; ++i)
        if (TResourceGraphic* item = GetZItem(i, aZLayer))
            item->DoDraw(aOffset, aCanvas, aZLayer, aDrawingPage, aDrawParamData);
}

bool TResourceGraphic::IsSelected() const
{
    // Without this an empty group would count as selected, because the loop below finds nothing
    // that contradicts it.
    if (Count() == 0)
        return false;
    for (int i = 0; i < Count(); ++i)
        if (!Get(i)->IsSelected())
            return false;
    return true;
}

void TResourceGraphic::DoSelect(bool aSelect, bool aLockButtonUpdate)
{
    // The guards stay open across the whole recursion, so a group and its children change
    // selection inside one outer section. Nested calls open their own guards within it.
    TUIManagerLockGuard lock;
    TUndoSectionGuard section(this, nullptr, usfSkipStepOnUndoRedo);
    // Selecting graphics drops the page's button selection, unless the caller asks to leave it
    // alone. The flag is passed on unchanged, so nested groups behave the same way.
    if (!aLockButtonUpdate)
        if (TResourcePage* page = OwningPage())
            page->DeselectButton();
    for (int i = 0; i < Count(); ++i)
        Get(i)->DoSelect(aSelect, aLockButtonUpdate);
}

namespace
{
// The common answer of the affected children; aNone when there is none or they differ.
template<class T, class F> T Common(const TResourceGraphic& aList, TGraphicSelectType aSelectedType, T aNone, F aAsk)
{
    // A separate flag is needed because a child may really answer aNone; comparing value with
    // aNone could not tell that from having asked nobody yet.
    bool any = false;
    T value = aNone;
    for (int i = 0; i < aList.Count(); ++i) {
        const TResourceGraphic* child = aList.Get(i);
        if (aSelectedType == gstSelectedOnly && !child->IsSelected())
            continue;
        const T v = aAsk(child);
        if (!any) {
            value = v;
            any = true;
        } else if (v != value) {
            // The first difference decides. With aNone = false the bool queries are therefore True
            // only when at least one child is affected and all affected ones say True; True, False
            // gives False.
            return aNone;
        }
    }
    return any ? value : aNone;
}

// True when every affected child answers True.
template<class F> bool Every(const TResourceGraphic& aList, TGraphicSelectType aSelectedType, F aAsk)
{
    for (int i = 0; i < aList.Count(); ++i) {
        const TResourceGraphic* child = aList.Get(i);
        if (aSelectedType == gstSelectedOnly && !child->IsSelected())
            continue;
        if (!aAsk(child))
            return false;
    }
    // Reached also when no child is affected, so an empty set answers True here, whereas Common
    // gives aNone for it.
    return true;
}
} // namespace

bool TResourceGraphic::IsOnTop(TGraphicSelectType aSelectedType) const
{
    // The filter applies at this level; the child is asked with gstAll because a selected group
    // answers for everything in it. The stretch and alignment queries below follow the same
    // pattern.
    return Common(*this, aSelectedType, false, [](const TResourceGraphic* c) { return c->IsOnTop(gstAll); });
}

bool TResourceGraphic::IsStretchedHorizontal(TGraphicSelectType aSelectedType) const
{
    return Common(*this, aSelectedType, false, [](const TResourceGraphic* c) { return c->IsStretchedHorizontal(gstAll); });
}

bool TResourceGraphic::IsStretchedVertical(TGraphicSelectType aSelectedType) const
{
    return Common(*this, aSelectedType, false, [](const TResourceGraphic* c) { return c->IsStretchedVertical(gstAll); });
}

int TResourceGraphic::IsAlignedHorizontal(TGraphicSelectType aSelectedType) const
{
    return Common(*this, aSelectedType, cNoCommonAlignment, [](const TResourceGraphic* c) { return c->IsAlignedHorizontal(gstAll); });
}

int TResourceGraphic::IsAlignedVertical(TGraphicSelectType aSelectedType) const
{
    return Common(*this, aSelectedType, cNoCommonAlignment, [](const TResourceGraphic* c) { return c->IsAlignedVertical(gstAll); });
}

namespace
{
// Runs aDo on every affected child (a snapshot) with the page lock held.
template<class F> void ForAffected(TResourceGraphic& aList, TGraphicSelectType aSelectedType, F aDo)
{
    // The children are collected before the first call, so a change of selection or list order
    // made by aDo cannot make the loop skip a child or meet it twice.
    QList<TResourceGraphic*> affected;
    for (int i = 0; i < aList.Count(); ++i)
        if (aSelectedType == gstAll || aList.Get(i)->IsSelected())
            affected.append(aList.Get(i));
    if (affected.isEmpty())
        return;
    // Taken only when there is work to do. The page is looked up once, through the list and not
    // through each child.
    TPageUpdateLockGuard lock(&aList);
    for (TResourceGraphic* child : affected)
        aDo(child);
}
} // namespace

void TResourceGraphic::DoStayOnTop(bool aValue, TGraphicSelectType aSelectedType)
{
    ForAffected(*this, aSelectedType, [&](TResourceGraphic* c) { c->DoStayOnTop(aValue, gstAll); });
}

void TResourceGraphic::DoStretchHorizontal(bool aValue, TGraphicSelectType aSelectedType)
{
    ForAffected(*this, aSelectedType, [&](TResourceGraphic* c) { c->DoStretchHorizontal(aValue, gstAll); });
}

void TResourceGraphic::DoStretchVertical(bool aValue, TGraphicSelectType aSelectedType)
{
    ForAffected(*this, aSelectedType, [&](TResourceGraphic* c) { c->DoStretchVertical(aValue, gstAll); });
}

void TResourceGraphic::DoAlignHorizontal(THorizontalAlign aValue, TGraphicSelectType aSelectedType)
{
    ForAffected(*this, aSelectedType, [&](TResourceGraphic* c) { c->DoAlignHorizontal(aValue, gstAll); });
}

void TResourceGraphic::DoAlignVertical(TVerticalAlign aValue, TGraphicSelectType aSelectedType)
{
    ForAffected(*this, aSelectedType, [&](TResourceGraphic* c) { c->DoAlignVertical(aValue, gstAll); });
}

bool TResourceGraphic::CanStayOnTop(TGraphicSelectType) const
{
    return true;
}

bool TResourceGraphic::CanStretchHorizontal(TGraphicSelectType aSelectedType) const
{
    return Every(*this, aSelectedType, [&](const TResourceGraphic* c) { return c->CanStretchHorizontal(aSelectedType); });
}

bool TResourceGraphic::CanStretchVertical(TGraphicSelectType aSelectedType) const
{
    return Every(*this, aSelectedType, [&](const TResourceGraphic* c) { return c->CanStretchVertical(aSelectedType); });
}

bool TResourceGraphic::CanAlignHorizontal(TGraphicSelectType aSelectedType) const
{
    return Every(*this, aSelectedType, [&](const TResourceGraphic* c) { return c->CanAlignHorizontal(aSelectedType); });
}

bool TResourceGraphic::CanAlignVertical(TGraphicSelectType aSelectedType) const
{
    return Every(*this, aSelectedType, [&](const TResourceGraphic* c) { return c->CanAlignVertical(aSelectedType); });
}

// An item without children can be grouped when its owner is a graphic. A list needs two affected
// children that agree, so a selection of one answers False.
bool TResourceGraphic::CanGroup(TGraphicSelectType aSelectedType) const
{
    if (Count() == 0)
        return dynamic_cast<TResourceGraphic*>(Owner()) != nullptr;
    int answered = 0;
    for (int i = 0; i < Count(); ++i) {
        const TResourceGraphic* child = Get(i);
        if (!IsAffected(child, aSelectedType))
            continue;
        if (!child->CanGroup(gstSelectedOnly))
            return false;
        if (++answered >= 2)
            return true;
    }
    return false;
}

// One affected child that has children of its own is enough; selected leaves beside it do not
// prevent ungrouping, and DoUngroup passes over them.
bool TResourceGraphic::CanUngroup(TGraphicSelectType aSelectedType) const
{
    for (int i = 0; i < Count(); ++i)
        if (IsAffected(Get(i), aSelectedType) && Get(i)->Count() > 0)
            return true;
    return false;
}

bool TResourceGraphic::CanMoveManual(TGraphicSelectType) const
{
    return true;
}

bool TResourceGraphic::CanSizeManual(TGraphicSelectType) const
{
    // A group's extent is only the union of its children, so there is no size of its own to drag.
    return Count() == 0;
}

void TResourceGraphic::DoMoveRelative(int aDeltaX, int aDeltaY, TGraphicSelectType aSelectedType)
{
    // The section opens before ForAffected, so the changes of all affected children fall into it.
    // The identity lets a series of small moves, as in a drag, end up as one undo step; sizing
    // works the same way.
    TUndoSectionGuard section(this, nullptr, 0, &cMoveRelativeId);
    ForAffected(*this, aSelectedType, [&](TResourceGraphic* c) { c->DoMoveRelative(aDeltaX, aDeltaY, gstAll); });
}

void TResourceGraphic::DoSizeRelative(int aDeltaX, int aDeltaY, TGraphicSelectType aSelectedType)
{
    TUndoSectionGuard section(this, nullptr, 0, &cSizeRelativeId);
    ForAffected(*this, aSelectedType, [&](TResourceGraphic* c) { c->DoSizeRelative(aDeltaX, aDeltaY, gstAll); });
}

void TResourceGraphic::DoSetSize(int aXPosition, int aYPosition, TSizeMoveMode aSizeMoveMode, TGraphicSelectType aSelectedType)
{
    TUndoSectionGuard section(this, nullptr, 0, &cSetSizeId);
    ForAffected(*this, aSelectedType, [&](TResourceGraphic* c) { c->DoSetSize(aXPosition, aYPosition, aSizeMoveMode, gstAll); });
}

TResourceGraphic* TResourceGraphic::FindByDynamicDataAssignment(TResourceDataAssignment aDynamicDataAssignment,
                                                                const QMetaObject* aResourceGraphicClass)
{
    // Depth first in list order, ending at the first hit. This base never reports itself; a match
    // has to come from an override further down.
    for (int i = 0; i < Count(); ++i)
        if (TResourceGraphic* found = Get(i)->FindByDynamicDataAssignment(aDynamicDataAssignment, aResourceGraphicClass))
            return found;
    return nullptr;
}

void TResourceGraphic::FindByAssignmentMode(TResourceAssignmentMode aAssignmentMode, TResourceGraphic*& aGroupedResource,
                                            TResourceItemCollection*& aEditableGraphicCollection)
{
    // All children share the two reference parameters and the loop has no early end, so an
    // override sees what earlier siblings have already put there.
    for (int i = 0; i < Count(); ++i)
        Get(i)->FindByAssignmentMode(aAssignmentMode, aGroupedResource, aEditableGraphicCollection);
}

TResourceDataAssignments TResourceGraphic::GetValidDataAssignments() const
{
    return 0;
}

TResourcePage* TResourceGraphic::ShownLibraryPage() const
{
    return nullptr;
}

// Overrides --------------------------------------------------------------------------

void TResourceGraphic::ModifiedEx(TGraphicUpdateFlags aFlags, bool aModified)
{
    // The inherited handling runs first, then the owning page is told directly. Outside a page
    // only the inherited part happens.
    TResourceItemList::ModifiedEx(aFlags, aModified);
    if (TResourcePage* page = OwningPage())
        page->ModifiedEx(aFlags, aModified);
}

int TResourceGraphic::Insert(TResourceItem* aItem, int aPosition)
{
    int position = 0;
    {
        // The inner scope ends the guard before ModifiedEx, so this method's page lock is released
        // when the notification goes out. Remove is built the same way.
        TPageUpdateLockGuard lock(this);
        position = TResourceItemList::Insert(aItem, aPosition);
    }
    // Only an insertion asks for an animation restart; Remove reports the content change alone.
    ModifiedEx(gufContentChange | gufRestartAnimation, false);
    return position;
}

void TResourceGraphic::Remove(TResourceItem* aItem)
{
    {
        TPageUpdateLockGuard lock(this);
        TResourceItemList::Remove(aItem);
    }
    ModifiedEx(gufContentChange, false);
}

bool TResourceGraphic::UserAddItemAllowed(TResourceItem* aItem) const
{
    if (!TResourceItemList::UserAddItemAllowed(aItem))
        return false;
    // Icon links belong to switch layouts, never to libraries.
    if (aItem && aItem->InheritsClassName("TResourceGraphicSymbolLink")) {
        // The search goes up from the owner through all levels, so a link is accepted at any depth
        // of groups within a switch layout.
        for (TItem* o = Owner(); o; o = o->Owner())
            if (o->InheritsClassName("TSwitchDesign"))
                return true;
        return false;
    }
    return true;
}

// Layers -----------------------------------------------------------------------------

TResourceModes TResourceGraphic::ValidResourceModes(TResourceDataset* aDataset)
{
    TResourceModes modes = 0;
    AddValidResourceModes(aDataset, modes);
    return modes;
}

bool TResourceGraphic::HasLayer(TZLayer aZLayer) const
{
    if (Count() == 0)
        return (aZLayer == zlTop) == IsOnTop(gstAll);
    for (int i = 0; i < Count(); ++i)
        if (Get(i)->HasLayer(aZLayer))
            return true;
    return false;
}

bool TResourceGraphic::IsZLayer(TZLayer aZLayer) const
{
    // zlIgnore is answered here because HasLayer would treat it like the bottom layer for a leaf.
    return aZLayer == zlIgnore || HasLayer(aZLayer);
}

// Must agree with GetZItem, whose valid indexes run from 0 to this count less one. For zlIgnore
// Count() is right because GetZItem yields each child once.
int TResourceGraphic::ZItemCount(TZLayer aZLayer) const
{
    if (aZLayer == zlIgnore)
        return Count();
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        if (Get(i)->IsZLayer(aZLayer))
            ++n;
    return n;
}

TResourceGraphic* TResourceGraphic::GetZItem(int aZIndex, TZLayer aZLayer) const
{
    if (aZIndex < 0)
        return nullptr;
    // n counts on across both loops, which puts all top children behind the bottom ones. With A
    // bottom, B top and C bottom, zlIgnore gives A, C, B: index 2 leaves the first loop with n = 2
    // and finds B in the second.
    int n = 0;
    if (aZLayer != zlTop) {
        // The increment stands behind &&, so only children of the layer are counted. Reversing the
        // operands would count every child and shift the indexes.
        for (int i = 0; i < Count(); ++i)
            if (Get(i)->IsZLayer(zlBottom) && n++ == aZIndex)
                return Get(i);
        if (aZLayer == zlBottom)
            return nullptr;
    }
    // With zlIgnore a child with children in both layers came with the bottom ones.
    for (int i = 0; i < Count(); ++i) {
        const TResourceGraphic* child = Get(i);
        if (child->IsZLayer(zlTop) && (aZLayer == zlTop || !child->IsZLayer(zlBottom)) && n++ == aZIndex)
            return Get(i);
    }
    return nullptr;
}

// Selection --------------------------------------------------------------------------

bool TResourceGraphic::AllSelected() const
{
    if (!IsSelected())
        return false;
    // In this class IsSelected has already covered the children; the loop matters where an
    // override answers from a state of its own.
    for (int i = 0; i < Count(); ++i)
        if (!Get(i)->IsSelected())
            return false;
    return true;
}

bool TResourceGraphic::AnySelected() const
{
    if (IsSelected())
        return true;
    for (int i = 0; i < Count(); ++i)
        if (Get(i)->IsSelected())
            return true;
    return false;
}

// Counts direct children only. A group counts as one when all its children are selected and as
// none when only some are.
int TResourceGraphic::SelectedCount() const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        if (Get(i)->IsSelected())
            ++n;
    return n;
}

TResourceGraphic* TResourceGraphic::SelectedTopItem() const
{
    // Runs through the draw order from its end, so the result is the selected child painted last,
    // not the one last in the list.
    for (int i = ZItemCount(zlIgnore) - 1; i >= 0; --i)
        if (TResourceGraphic* child = GetZItem(i, zlIgnore); child && child->IsSelected())
            return child;
    return nullptr;
}

TResourceGraphic* TResourceGraphic::SelectedSingleItem() const
{
    TResourceGraphic* found = nullptr;
    for (int i = 0; i < Count(); ++i)
        if (Get(i)->IsSelected()) {
            // A second selected child makes the answer nil, the same as for no selection; callers
            // who must tell these apart can use SelectedCount.
            if (found)
                return nullptr;
            found = Get(i);
        }
    return found;
}

void TResourceGraphic::SetSelectedSingleItem(TResourceGraphic* aItem)
{
    TPageUpdateLockGuard pageLock(this);
    TUIManagerLockGuard lock;
    TUndoSectionGuard section(this, nullptr, usfSkipStepOnUndoRedo);
    // Each child is set explicitly, so the previous selection goes in the same pass. Nil, or an
    // item that is not a direct child, leaves nothing selected.
    for (int i = 0; i < Count(); ++i)
        Get(i)->DoSelect(Get(i) == aItem, false);
}

TResourceGraphic* TResourceGraphic::NextResource(TResourceGraphic* aItem) const
{
    return static_cast<TResourceGraphic*>(NextItem(aItem, true));
}

TResourceGraphic* TResourceGraphic::PrevResource(TResourceGraphic* aItem) const
{
    return static_cast<TResourceGraphic*>(PrevItem(aItem, true));
}

// Hit tests --------------------------------------------------------------------------

TResourceGraphic* TResourceGraphic::FindByPosition(const QPoint& aPoint) const
{
    // The child painted last is tried first, so the visible one wins where items overlap. A group
    // is hit anywhere in its union extent, even in a gap between its children, and is returned
    // itself rather than the child under the point.
    for (int i = ZItemCount(zlIgnore) - 1; i >= 0; --i)
        if (TResourceGraphic* child = GetZItem(i, zlIgnore); child && child->GetExtent(gstAll).contains(aPoint))
            return child;
    return nullptr;
}

// Reports only graphics; Type stays frtNone when nothing lies under the point.
TFocusedResource TResourceGraphic::FindByPositionEx(const QPoint& aPoint) const
{
    TFocusedResource result;
    if (TResourceGraphic* found = FindByPosition(aPoint)) {
        result.Type = frtResourceGraphic;
        result.ResourceGraphic = found;
    }
    return result;
}

// Grouping ---------------------------------------------------------------------------

void TResourceGraphic::DoGroup(TGraphicSelectType aSelectedType)
{
    // Collected first, because each move below takes a child out of this list and shifts the
    // indexes.
    QList<TResourceGraphic*> affected;
    for (int i = 0; i < Count(); ++i)
        if (IsAffected(Get(i), aSelectedType))
            affected.append(Get(i));
    if (affected.isEmpty())
        return;
    // Guards end in reverse order: the undo section closes first, then the interface lock, and the
    // page lock is released last. DoUngroup relies on the same order.
    TPageUpdateLockGuard pageLock(this);
    TUIManagerLockGuard lock;
    TUndoSectionGuard section(this, nullptr, usfLockItemMoving, &cGroupId);
    auto* group = TItem::CreateManual<TResourceGraphic>();
    // The group takes the place of the first affected child, and appending keeps the children's
    // order. With B and D selected in A, B, C, D the result is A, group(B, D), C.
    Insert(group, IndexOf(affected.first()));
    for (TResourceGraphic* child : affected)
        MoveToNewList(child, group, group->Count());
    // Has to follow the moves: DoSelect only reaches children, so selecting the group while still
    // empty would have no effect.
    if (aSelectedType == gstSelectedOnly)
        group->DoSelect(true, false);
}

void TResourceGraphic::DoUngroup(TGraphicSelectType aSelectedType)
{
    if (!CanUngroup(aSelectedType))
        return;
    // The groups affected at the start, each dissolved completely.
    QList<TResourceGraphic*> groups;
    // The list is fixed before anything moves. Freed children are appended to this list and may be
    // groups themselves; a loop over the live list would reach and dissolve those too.
    for (int i = 0; i < Count(); ++i)
        if (IsAffected(Get(i), aSelectedType) && Get(i)->Count() > 0)
            groups.append(Get(i));
    TPageUpdateLockGuard pageLock(this);
    TUIManagerLockGuard lock;
    TUndoSectionGuard section(this, nullptr, usfLockItemMoving, &cUngroupId);
    for (TResourceGraphic* group : groups) {
        // Taking index 0 each time and appending keeps the children's order, but puts them behind
        // all others in this list rather than at the group's old position.
        while (group->Count() > 0) {
            TResourceGraphic* child = group->Get(0);
            group->MoveToNewList(child, this, Count());
            if (aSelectedType == gstSelectedOnly)
                child->DoSelect(true, false);
        }
        // The group is discarded only after its last child has left it, so no child goes with it.
        Discard(group);
    }
}

// Moving and sizing ------------------------------------------------------------------

bool TResourceGraphic::CanMoveRelative(int aDeltaX, int aDeltaY, TGraphicSelectType aSelectedType) const
{
    if (!CanMoveManual(aSelectedType))
        return false;
    // Each selected child is tested with its own extent, not the union, and one refusal stops the
    // whole move.
    if (aSelectedType == gstSelectedOnly)
        return Every(*this, aSelectedType, [&](const TResourceGraphic* c) { return c->CanMoveRelative(aDeltaX, aDeltaY, gstAll); });
    const QRect ext = GetExtent(gstAll);
    const QRect area = GetUsableDrawArea();
    if (aDeltaX != 0) {
        if (IsStretchedHorizontal(gstAll))
            return false;
        // Only the edge that leads the movement is tested, so an item beyond one border can still
        // be moved back. With an area ending at 400 and an item ending at 390, a delta of 10 is
        // allowed and 11 is not.
        if (aDeltaX > 0 ? Right(ext) + aDeltaX > Right(area) : ext.x() + aDeltaX < area.x())
            return false;
    }
    if (aDeltaY != 0) {
        if (IsStretchedVertical(gstAll))
            return false;
        if (aDeltaY > 0 ? Bottom(ext) + aDeltaY > Bottom(area) : ext.y() + aDeltaY < area.y())
            return false;
    }
    return true;
}

bool TResourceGraphic::CanSizeRelative(int aDeltaX, int aDeltaY, TGraphicSelectType aSelectedType) const
{
    // Stands before the CanSizeManual test, unlike in CanMoveRelative: a list with children
    // answers False there, which would refuse every selection.
    if (aSelectedType == gstSelectedOnly)
        return Every(*this, aSelectedType, [&](const TResourceGraphic* c) { return c->CanSizeRelative(aDeltaX, aDeltaY, gstAll); });
    if (!CanSizeManual(gstAll))
        return false;
    const QRect ext = GetExtent(gstAll);
    const QRect area = GetUsableDrawArea();
    if (aDeltaX != 0) {
        if (IsStretchedHorizontal(gstAll))
            return false;
        // Shrinking is limited by the minimum width, which itself is still allowed; growing is
        // limited by the right border. The left edge stays put, so it needs no test.
        if (aDeltaX < 0 ? ext.width() + aDeltaX < cMinItemWidth : Right(ext) + aDeltaX > Right(area))
            return false;
    }
    if (aDeltaY != 0) {
        if (IsStretchedVertical(gstAll))
            return false;
        if (aDeltaY < 0 ? ext.height() + aDeltaY < cMinItemHeight : Bottom(ext) + aDeltaY > Bottom(area))
            return false;
    }
    return true;
}

void TResourceGraphic::DoSetLocation(int aXPosition, int aYPosition, TGraphicSelectType aSelectedType)
{
    const QRect ext = GetExtent(aSelectedType);
    const QPoint origin = ext.topLeft();
    const QRect area = GetUsableDrawArea();
    // p is the wanted top-left corner. For a centred item of 40 x 20 the target (100, 50) gives
    // (80, 40).
    QPoint p = CenterOrigin() ? QPoint(aXPosition - ext.width() / 2, aYPosition - ext.height() / 2) : QPoint(aXPosition, aYPosition);
    if (p.x() < area.x())
        p.setX(area.x());
    else if (p.x() + ext.width() > Right(area))
        p.setX(Right(area) - ext.width());
    if (p.y() < area.y())
        p.setY(area.y());
    else if (p.y() + ext.height() > Bottom(area))
        p.setY(Bottom(area) - ext.height());
    // The position is reached by a relative move, so all affected children keep their distances.
    // From (30, 40) to (80, 40) the move is (50, 0); when nothing changes, no undo section is
    // opened.
    if (p != origin)
        DoMoveRelative(p.x() - origin.x(), p.y() - origin.y(), aSelectedType);
}

// Z order ----------------------------------------------------------------------------

bool TResourceGraphic::CanBringToBack(TGraphicSelectType aSelectedType) const
{
    if (aSelectedType != gstSelectedOnly)
        return false;
    // The first selected child decides: index 0 is the back, so when it is already there the
    // answer is False, even if others are selected further up.
    for (int i = 0; i < Count(); ++i)
        if (Get(i)->IsSelected())
            return i != 0;
    return false;
}

bool TResourceGraphic::CanBringToFront(TGraphicSelectType aSelectedType) const
{
    if (aSelectedType != gstSelectedOnly)
        return false;
    // Mirror of CanBringToBack: the last selected child decides, and the front is index Count() -
    // 1.
    for (int i = Count() - 1; i >= 0; --i)
        if (Get(i)->IsSelected())
            return i != Count() - 1;
    return false;
}

void TResourceGraphic::BringToBack(bool aFullBack, TGraphicSelectType aSelectedType)
{
    {
        TUndoSectionGuard section(this);
        // Works upwards from the back, so a child sent towards index 0 lands where the loop has
        // already been and is not handled twice. BringToFront runs downwards for the same reason.
        for (int i = 0; i < Count(); ++i) {
            TResourceGraphic* child = Get(i);
            if (!IsAffected(child, aSelectedType))
                continue;
            if (aFullBack)
                MoveEx(child, 0);
            else
                Move(child, true);
        }
    }
    // Sent once after the undo section has closed, not for each child.
    ModifiedEx(gufContentChange, false);
}

void TResourceGraphic::BringToFront(bool aFullFront, TGraphicSelectType aSelectedType)
{
    {
        TUndoSectionGuard section(this);
        for (int i = Count() - 1; i >= 0; --i) {
            TResourceGraphic* child = Get(i);
            if (!IsAffected(child, aSelectedType))
                continue;
            if (aFullFront)
                MoveEx(child, Count() - 1);
            else
                Move(child, false);
        }
    }
    ModifiedEx(gufContentChange, false);
}

// The owning page --------------------------------------------------------------------

TResourcePage* TResourceGraphic::OwningPage() const
{
    // The class chain of the meta-objects answers as a dynamic_cast would,
    // without its type-name comparisons: every drawn text asks several times.
    for (TItem* owner = Owner(); owner; owner = owner->Owner())
        if (owner->InheritsClass(&TResourcePage::staticMetaObject))
            return static_cast<TResourcePage*>(owner);
    // An item outside any page is a normal case: locking then does nothing and the usable area is
    // empty.
    return nullptr;
}

// Calls must be paired, and the item must stay under the same page in between, since
// PageUpdateUnLock searches for the page anew. TPageUpdateLockGuard remembers its page and suits
// operations that move items.
void TResourceGraphic::PageUpdateLock()
{
    if (TResourcePage* page = OwningPage())
        page->ThreadLock();
}

void TResourceGraphic::PageUpdateUnLock()
{
    if (TResourcePage* page = OwningPage())
        page->ThreadUnLock();
}

QRect TResourceGraphic::GetUsableDrawArea() const
{
    if (TResourcePage* page = OwningPage())
        return page->GetUsableDrawArea();
    return QRect(0, 0, 0, 0);
}

// TPageUpdateLockGuard ----------------------------------------------------------------

TPageUpdateLockGuard::TPageUpdateLockGuard(TResourceGraphic* aGraphic) : fPage(aGraphic->OwningPage())
{
    // aGraphic must not be nil, as the search for the page starts from it. The page itself may be
    // missing.
    if (fPage)
        fPage->ThreadLock();
}

// Uses the stored pointer, so the page must outlive the guard, while the graphic may have changed
// its owner meanwhile.
TPageUpdateLockGuard::~TPageUpdateLockGuard()
{
    if (fPage)
        fPage->ThreadUnLock();
}

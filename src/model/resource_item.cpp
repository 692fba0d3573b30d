/*
 * Gives resource items their shared behaviour: tracking the items that refer to them, answering
 * notifications, running user edits, moves and removals in undo sections, and refreshing bound
 * controls. A reference has two sides, a field in the referring item and an entry in the target's
 * fCrossLinks, and LinkTo and UnlinkFrom keep the second in step with the first. That list drives
 * destruction, the question before a removal and the update of affected pages. Property setters
 * run BeginPropertyChange, the assignment, then EndPropertyChange, in that order. Menu, viewer and
 * binding updates are skipped when there is no binding refresher.
 */
#include "model/resource_item.h"
#include "model/clipboard_repository.h"
#include "model/model_services.h"
#include "model/page_update_target.h"
#include "model/property_table.h"
#include "model/reference_loader.h"
#include "model/resource_item_collection.h"
#include "model/binding_refresher.h"
#include "model/rtti_property.h"
#include "model/undo_recorder.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "platform/vesk_error.h"
#include <QPoint>

TResourceItem::TResourceItem(TItem* aOwner) : TItem(aOwner) {}

TResourceItem::~TResourceItem()
{
    // Set before the first notification goes out, because the items told below may ask
    // Destroying() while they let go.
    fDestroying = true;
    try {
        // Everyone that still refers to this item lets go of it. The list is
        // looked at once per round: packing it after each single unlink made
        // the end of an item that thousands refer to (a colour of the store)
        // take quadratic time.
        while (fCrossLinks && fCrossLinks->Count() > 0) {
            // A copy is walked because the handlers shorten fCrossLinks while they run. With A and
            // B in the copy, A's handler may also release B; the Contains test then skips B
            // without touching its pointer.
            QList<TResourceItem*> referringItems;
            referringItems.reserve(fCrossLinks->Count());
            for (int i = 0; i < fCrossLinks->Count(); ++i)
                referringItems.append(fCrossLinks->Get(i));
            for (TResourceItem* referring : std::as_const(referringItems)) {
                if (!fCrossLinks->Contains(referring))
                    continue; // let go while another one did
                referring->Notification(NotificationCode::ReferenceRemoved, this, nullptr, nullptr);
                if (!fCrossLinks->Contains(referring))
                    continue; // it unlinked itself
                if (ModelServices().Warning)
                    ModelServices().Warning(QStringLiteral("%1.Destroy: Either %2.Notification missing or no handler for Items of class %1 (%3)!")
                                                .arg(ClassName(), referring->ClassName(), referring->GetCaption(ctNameAndHintSingleLine)));
                referring->Notification(NotificationCode::ReferenceRemoved, this, nullptr, nullptr);
                // Taken out by force, so that a class without a handler cannot keep the outer loop
                // running for ever.
                fCrossLinks->Remove(referring);
            }
        }
    } catch (const std::exception& e) {
        // A destructor is implicitly noexcept, so an exception leaving it would end the program.
        // It is logged instead, and the cleanup below still runs.
        TItem::LogFailure(QStringLiteral("TResourceItem.Destroy"), e);
    }
    delete fCrossLinks;
    // The refresher still receives this item below; a null list counts as zero links, where the
    // old pointer would lead to freed memory.
    fCrossLinks = nullptr;
    if (TBindingRefresher* m = GetBindingRefresher()) {
        m->ItemFreed(this);
        if (m->RemoveLibraryMenuEntry(this))
            m->UpdateLibraryViewer(vcufData);
    }
}

TCrossLinkCollection* TResourceItem::CrossLinks() const
{
    // Creation inside a const method is why fCrossLinks is mutable. Code that only counts or walks
    // the links uses LinkCount instead, which allocates nothing.
    if (!fCrossLinks)
        fCrossLinks = new TCrossLinkCollection(const_cast<TResourceItem*>(this));
    return fCrossLinks;
}

namespace
{
int LinkCount(const TCrossLinkCollection* aLinks) { return aLinks ? aLinks->Count() : 0; }
} // namespace

int TResourceItem::CrossLinkCount() const { return LinkCount(fCrossLinks); }

// The same table serves Load, Save, Assign and Set, so a property entered here takes part in all
// four. It is a function-local static, built once at the first call.
const TPropertyTable<TResourceItem>& TResourceItem::Properties()
{
    using C = TResourceItem;
    using P = TPropertyTable<C>;
    static const P table{
        P::String("EditName", &C::fEditName).Flags(spfRefreshByResource),
    };
    return table;
}

void TResourceItem::SetEditName(const QString& aValue)
{
    // Set tells whether the value differed. An equal name therefore does not reach the owner
    // nodes, the menu entry or the library viewer.
    if (Properties().Set(*this, &TResourceItem::fEditName, aValue))
        Changed();
}

// Writes the field directly rather than through the property table, so there is neither an undo
// record nor a call of Modified; only the menu entry and the viewer follow.
void TResourceItem::SetDisabledInLibraryManager(bool aValue)
{
    if (fDisabledInLibraryManager == aValue)
        return;
    fDisabledInLibraryManager = aValue;
    UpdatePopupMenuItem();
    if (TBindingRefresher* m = GetBindingRefresher())
        m->UpdateLibraryViewer(vcufData);
}

int TResourceItem::GetIndex() const
{
    // An item without an owner, or with an owner that is no list, ends at -1, since dynamic_cast
    // of either gives null.
    if (auto* list = dynamic_cast<TResourceItemList*>(Owner()))
        return list->IndexOf(this);
    return -1;
}

void TResourceItem::OwnerChanged() { Modified(); }

bool TResourceItem::BelongsToGlobalRepository() const
{
    TBaseRepository* r = GetRepository();
    // The test of r matters: without it a detached item would count as global whenever the global
    // repository is null too.
    return r && r == GetGlobalRepository();
}

// ReferenceRemoved has no case of its own here. A class with reference fields has to clear them in
// its override, or the destructor of the target logs a warning and cuts the link itself.
void TResourceItem::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TItem::Notification(aCode, aSender, aItem, aCollection);
    switch (aCode) {
    case NotificationCode::RefreshBindings:
        if (TBindingRefresher* m = GetBindingRefresher())
            m->UpdateByResource(this, vcufSelection | vcufData);
        break;
    case NotificationCode::CollectCrossLinks:
        // The notification reaches everything inside the removed item (a tree
        // node passes it to its resource, a list to its children): each adds
        // its users that stay behind when the removed item goes.
        if (aCollection) {
            // Without aItem this item is itself the one being removed.
            const TItem* removed = aItem ? aItem : this;
            for (int i = 0; i < LinkCount(fCrossLinks); ++i) {
                TResourceItem* link = fCrossLinks->Get(i);
                // Example: node N is removed and holds resource R. A user of R inside N goes along
                // and is skipped, a user under another node is added once, and a user with no
                // repository above it is skipped.
                if (aCollection->IndexOf(link) < 0 && link != Owner() && link != removed && !link->IsOwnedBy(this) &&
                    !link->IsOwnedBy(removed) && link->FindOwnerOfClass<TBaseRepository>())
                    aCollection->AddToEnd(link);
            }
        }
        break;
    case NotificationCode::RemovedFromList:
        // The index moves on only if the link is still in its place. With A, B, C, when A unlinks
        // itself B slides to 0 and i stays 0; when A ignores the message i becomes 1, so the loop
        // ends even if nobody lets go.
        for (int i = 0; i < LinkCount(fCrossLinks);) {
            TResourceItem* link = fCrossLinks->Get(i);
            link->Notification(NotificationCode::ReferenceRemoved, this, nullptr, nullptr);
            if (fCrossLinks->IndexOf(link) == i)
                ++i;
        }
        break;
    case NotificationCode::AttachUserInterface:
        UpdatePopupMenuItem();
        if (TBindingRefresher* m = GetBindingRefresher())
            m->UpdateLibraryViewer(vcufData);
        break;
    case NotificationCode::DetachUserInterface:
        if (TBindingRefresher* m = GetBindingRefresher()) {
            m->RemoveLibraryMenuEntry(this);
            m->UpdateLibraryViewer(vcufData);
        }
        break;
    default:
        break;
    }
}

void TResourceItem::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    // Entries kept for the earlier content go first; cleared any later, this would also wipe what
    // the load itself keeps.
    fKeptReferences.reset();
    TItem::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceItem::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TItem::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TResourceItem::CollectLibraryItems(const QStringList& aWords, TResourceItemCollection* aCollection, int& aCounter)
{
    if (!IsLibraryItem())
        return;
    // Counts each library item, also a disabled or filtered one and even without a collection. Of
    // five items with two matches, aCounter grows by five and the collection by two.
    ++aCounter;
    if (!fDisabledInLibraryManager && MatchesFilter(aWords) && aCollection)
        aCollection->AddToEnd(this);
}

void TResourceItem::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // A source that is no resource item, or null, skips the table; only the base part is then
    // handed on.
    if (auto* source = dynamic_cast<TResourceItem*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TItem::Assign(aSource, aFlags, aCloneList);
}

// Null means that the item has no menu entry: UpdatePopupMenuItem then returns without doing
// anything.
QObject* TResourceItem::GetLibraryMenuParent() const { return nullptr; }
void TResourceItem::CrossLinksChanged() {}

void TResourceItem::Changed()
{
    // A direct owner that is a tree node is told first, and this version of the method passes the
    // call on to that node's own owner in turn, so a change climbs through adjoining nodes.
    if (auto* node = dynamic_cast<TResourceItem*>(Owner()); node && node->InheritsClassName("TBaseNode"))
        node->Changed();
    UpdatePopupMenuItem();
    if (IsLibraryItem())
        if (TBindingRefresher* m = GetBindingRefresher())
            m->UpdateLibraryViewer(vcufData);
}

void TResourceItem::PlaceAtDropPoint() {}

void TResourceItem::AddAffectedPage(TResourceItemCollection* aCollection)
{
    if (!aCollection)
        return;
    // The item itself if it is a page, otherwise the nearest page among its owners. Several links
    // on one page add that page once.
    TResourceItem* page = nullptr;
    if (InheritsClassName("TResourcePage"))
        page = this;
    else
        for (TItem* o = Owner(); o && !page; o = o->Owner())
            if (o->InheritsClassName("TResourcePage"))
                page = dynamic_cast<TResourceItem*>(o);
    if (page && aCollection->IndexOf(page) < 0)
        aCollection->AddToEnd(page);
}

// This version ignores the flags and does nothing when aNotify is false. UpdateAffectedPages
// passes false, so a page's reaction to the flags has to come from an override.
void TResourceItem::ModifiedEx(TGraphicUpdateFlags, bool aNotify)
{
    if (aNotify)
        Modified();
}

void TResourceItem::SetIsHot(bool) {}
int TResourceItem::GetImageIndex() const { return -1; }
// An override that answers true makes DoUserRemove ask the list for a replacement before the
// removal is confirmed.
bool TResourceItem::NeedsReplacement() const { return false; }
QString TResourceItem::GetCategory() const { return QString(); }
QString TResourceItem::GetDetailText() const { return QString(); }
QString TResourceItem::GetHint() const { return QString(); }

// GetCaption and MatchesFilter both take their texts from here, so an override changes what is
// shown and what is found together.
void TResourceItem::GetNameAndHint(QString& aName, QString& aHint) const
{
    aName = fEditName;
    aHint = GetHint();
}

const QMetaObject* TResourceItem::GetEditFormClass() const { return nullptr; }

bool TResourceItem::GetColumnText(int aViewKind, int aColumn, QString& aText) const
{
    // For other view kinds or columns aText stays untouched. After this test the default branch
    // below can only mean column 2.
    if (aViewKind != 2 || aColumn < 0 || aColumn > 2)
        return false;
    switch (aColumn) {
    case 0: aText = GetCaption(ctNameAndHintSingleLine); break;
    case 1: aText = GetCategory(); break;
    default: aText = GetDetailText(); break;
    }
    return true;
}

bool TResourceItem::DragOverDrop(bool aDrop, TResourceItem* aDragged, void*, void* aDestinationBinding, int aModifierMode,
                                 const QPoint&, const QPoint&, int& aAccept)
{
    // While hovering aDrop is false and DoApply is only asked; on the drop it is true. A refusal
    // leaves aAccept as the caller set it, and the result is true either way.
    if (aDestinationBinding && aDragged && aModifierMode == 0)
        if (DoApply(aDrop, aDragged->GetReference(), nullptr))
            aAccept = 3;
    return true;
}

bool TResourceItem::MatchesFilter(const QStringList& aWords) const
{
    if (aWords.isEmpty())
        return true;
    QString name, hint;
    GetNameAndHint(name, hint);
    const QString category = GetCategory();
    // One matching word is enough. For an item named "Dark Red", the words "blue" and "red" match.
    // The empty word has to be skipped because QString::contains finds it in any text, which would
    // let every item through.
    for (const QString& w : aWords)
        if (w.isEmpty())
            continue; // two separators in a row: an empty word matches nothing
        else if (fEditName.contains(w, Qt::CaseInsensitive) || category.contains(w, Qt::CaseInsensitive) ||
            name.contains(w, Qt::CaseInsensitive) || hint.contains(w, Qt::CaseInsensitive))
            return true;
    return false;
}

QImage* TResourceItem::GetDragImage() const { return nullptr; }
TResourceItem* TResourceItem::GetReference() { return this; }
QString TResourceItem::GetDefaultName() const { return QString(); }

QString TResourceItem::GetPlaceCaption(int) const { return GetCaption(ctCaption); }

QString TResourceItem::GetCaption(TCaptionType aCaptionType, bool aFullPath) const
{
    QString name, hint;
    GetNameAndHint(name, hint);
    QString result;
    // Only the caption, popup and single-line forms fall back to GetDefaultName. Name "Red" with
    // hint "warm" gives "Red (warm)" on a single line; with no name and no default name the hint
    // stands alone, without brackets.
    switch (aCaptionType) {
    case ctNameOnly: result = name; break;
    case ctHintOnly: result = hint; break;
    case ctCaption:
    case ctPopupMenu: result = name.isEmpty() ? GetDefaultName() : name; break;
    case ctNameAndHintSingleLine: {
        const QString n = name.isEmpty() ? GetDefaultName() : name;
        if (n.isEmpty())
            result = hint;
        else if (hint.isEmpty())
            result = n;
        else
            result = n + QStringLiteral(" (") + hint + QLatin1Char(')');
        break;
    }
    case ctNameOrHintMultiline:
        if (!name.isEmpty() && !hint.isEmpty())
            result = name + QStringLiteral("\r\n") + hint;
        else
            result = name.isEmpty() ? hint : name;
        break;
    }
    if (aFullPath) {
        // Tree nodes above the nearest one, nearest first, each put its text in front.
        TItem* nearest = nullptr;
        // The nearest node is left out of the path. For "Red" in node C, inside B, inside A, the
        // text grows from "Red" to "B\Red" to "A\B\Red".
        for (TItem* o = Owner(); o; o = o->Owner())
            if (o->InheritsClassName("TBaseNode")) {
                nearest = o;
                break;
            }
        if (nearest)
            for (TItem* o = nearest->Owner(); o; o = o->Owner())
                if (o->InheritsClassName("TBaseNode"))
                    if (auto* node = dynamic_cast<TResourceItem*>(o))
                        result = node->GetCaption(ctCaption) + QLatin1Char('\\') + result;
    }
    return result;
}

void TResourceItem::UpdatePopupMenuItem()
{
    QObject* parent = GetLibraryMenuParent();
    if (!parent)
        return;
    if (TBindingRefresher* m = GetBindingRefresher())
        m->UpdateLibraryMenuEntry(this, parent);
}

bool TResourceItem::EditDialog(QObject* aControl, bool aCanCancel, TDefaultResourceType aDefaultResourceType)
{
    const QMetaObject* formClass = GetEditFormClass();
    if (!formClass)
        throw EVeskError(QStringLiteral("%1.EditDialog: Internal Error (EditFormCLass=nil)!").arg(ClassName()));
    // Opened after the form class test, so the error above leaves no section behind. DoUserEdit
    // calls this inside its own section, so sections have to nest.
    TUndoSectionGuard section(this, aControl);
    if (!ModelServices().EditDialog)
        return false;
    return ModelServices().EditDialog(formClass, this, aCanCancel, aDefaultResourceType);
}

bool TResourceItem::DoUserEdit(QObject* aControl, bool aCanCancel)
{
    TDefaultResourceType type = drtNone;
    TResourceItem* propertyOwner = nullptr;
    // Only an item in a list looks up the control's binding, which supplies the default resource
    // type for the dialog and the property owner for the permission test. Others go on with
    // drtNone and null.
    if (dynamic_cast<TResourceItemList*>(Owner()))
        if (TBindingRefresher* m = GetBindingRefresher())
            if (TControlBindingInfo binding; m->FindControlBinding(aControl, binding)) {
                type = binding.DefaultResourceType;
                propertyOwner = binding.PropertyOwner;
            }
    TUndoSectionGuard section(this, aControl);
    if (!UserOperationAllowed(uoEdit, propertyOwner))
        return false;
    return EditDialog(aControl, aCanCancel, type);
}

// Does not test whether the move is possible; uoMoveUp and uoMoveDown in UserOperationAllowed
// answer that. True only means that the item lies in a list.
bool TResourceItem::DoUserMove(QObject* aControl, bool aMoveUp)
{
    auto* list = dynamic_cast<TResourceItemList*>(Owner());
    if (!list)
        return false;
    // Only the address counts: it is the same at each call, in both directions, and no other
    // object shares it, so it identifies a move to the undo section.
    static const char moveIdentity = 0;
    TUndoSectionGuard section(this, aControl, 0, &moveIdentity);
    list->Move(this, aMoveUp);
    if (TBindingRefresher* m = GetBindingRefresher())
        m->UpdateControl(aControl, vcufSelection | vcufData);
    return true;
}

bool TResourceItem::DoUserRemove(QObject* aControl)
{
    auto* list = dynamic_cast<TResourceItemList*>(Owner());
    if (!list)
        return false;
    TControlBindingInfo binding;
    if (TBindingRefresher* m = GetBindingRefresher())
        m->FindControlBinding(aControl, binding);
    TResourceItem* propertyOwner = binding.PropertyOwner;
    // Permission, replacement and confirmation all come before the undo section opens, so a
    // refused or cancelled removal leaves no section behind.
    if (!UserOperationAllowed(uoRemove, propertyOwner))
        return false;
    TResourceItem* replacement = nullptr;
    if (NeedsReplacement())
        replacement = list->GetReplacement(this, binding.UIControlFlags);
    if (!ConfirmRemoval(propertyOwner, replacement))
        return false;
    // Declared before the section so that it is released after it: guards are destroyed in reverse
    // order, and the section closes while the lock is still held.
    TUIManagerLockGuard lock;
    TUndoSectionGuard section(this, aControl);
    // Sent while the item is still in its list, so that users can switch to the replacement first.
    // The destructor and RemovedFromList pass null in that place, which offers no substitute.
    if (replacement)
        if (TVeskIoTProject* project = GetProject())
            project->Notification(NotificationCode::ReferenceRemoved, this, replacement, nullptr);
    list->Remove(this);
    if (TBindingRefresher* m = GetBindingRefresher())
        m->UpdateBySourceItemCollection(list, vcufSelection | vcufData);
    return true;
}

bool TResourceItem::UserOperationAllowed(TUserOperation aOperation, TResourceItem*) const
{
    // A repository that is not editable refuses every operation except uoEdit on an item without
    // an owner.
    if (TBaseRepository* r = GetRepository(); r && !r->GetEditable())
        if (!(aOperation == uoEdit && !Owner()))
            return false;
    auto* list = dynamic_cast<TResourceItemList*>(Owner());
    switch (aOperation) {
    case uoRemove:
        // A negative MinCount sets no lower limit. With MinCount 1, removal is refused at Count 1
        // and allowed at Count 2.
        return !(list && list->MinCount() >= 0 && list->Count() <= list->MinCount());
    case uoMoveUp:
        // In a list of three, index 0 cannot move up and index 2 cannot move down, as 2 < 2 is
        // false. Outside a list neither move is allowed.
        return list && GetIndex() > 0;
    case uoMoveDown:
        return list && GetIndex() < list->Count() - 1;
    default:
        return true;
    }
}

bool TResourceItem::DoApply(bool, TResourceItem*, const QMetaObject*) { return false; }

bool TResourceItem::ConfirmRemoval(TResourceItem* aIgnoreLinksOf, TResourceItem* aReplacement)
{
    TResourceItemCollection referring;
    // The item asks itself for the users that would stay behind. The owner of the property it is
    // removed from is then taken out, so that this link alone raises no question. Without users,
    // or without a ConfirmRemoval service, the answer is true.
    Notification(NotificationCode::CollectCrossLinks, nullptr, this, &referring);
    if (aIgnoreLinksOf)
        referring.Remove(aIgnoreLinksOf);
    if (referring.Count() == 0)
        return true;
    bool result = true;
    if (ModelServices().ConfirmRemoval)
        result = ModelServices().ConfirmRemoval(&referring, this, aReplacement);
    referring.Clear();
    return result;
}

void TResourceItem::UpdateAffectedPages(TResourceItem* aResource, TResourceItem* aSender, TGraphicUpdateFlags aFlags)
{
    // Nothing refers to it: no page shows it (the common case of a variable
    // fed by a broker, once per message).
    if (!aResource || LinkCount(aResource->fCrossLinks) == 0)
        return;
    TResourceItemCollection pages;
    for (int i = 0; i < LinkCount(aResource->fCrossLinks); ++i) {
        TResourceItem* link = aResource->fCrossLinks->Get(i);
        if (link->FindOwnerOfClass<TBaseRepository>())
            link->Notification(NotificationCode::CollectAffectedPages, aSender, nullptr, &pages);
    }
    // Every page list wakes its update thread once, after all its pages are flagged.
    QList<TPageUpdateTarget*> locked;
    try {
        for (TResourceItem* page : pages.Items()) {
            // A copy for each page: the LED flag set for one page must not carry over to the next.
            TGraphicUpdateFlags flags = aFlags;
            if (auto* target = dynamic_cast<TPageUpdateTarget*>(page)) {
                target->PageListThreadLock();
                // Noted right after locking and before ModifiedEx can throw. If the second of
                // three pages fails, the first two are unlocked and the third, never locked, is
                // left alone.
                locked.append(target);
                if (target->UsesLEDVariable(aSender))
                    flags |= gufLEDColorChange;
            }
            page->ModifiedEx(flags, false);
        }
    } catch (...) {
        for (TPageUpdateTarget* target : locked)
            target->PageListThreadUnLock();
        pages.Clear();
        throw;
    }
    for (TPageUpdateTarget* target : locked)
        target->PageListThreadUnLock();
    pages.Clear();
}

void TResourceItem::UndoSectionEnter(QObject* aControl, TUndoSectionFlags aFlags)
{
    UndoSectionEnterEx(aControl, aFlags, nullptr);
}

void TResourceItem::UndoSectionEnterEx(QObject* aControl, TUndoSectionFlags aFlags, const void* aMethodAddr)
{
    // Without an undo recorder Enter and Leave both do nothing, so callers need not test for one.
    if (TUndoRecorder* m = GetUndoRecorder())
        m->SectionEnter(this, aControl, aFlags, aMethodAddr);
}

void TResourceItem::UndoSectionLeave()
{
    if (TUndoRecorder* m = GetUndoRecorder())
        m->SectionLeave();
}

// References -----------------------------------------------------------------------

void TResourceItem::LinkTo(TResourceItem* aTarget)
{
    // Null is allowed here and in UnlinkFrom, so SetReference can change a field from or to nil
    // without cases of its own.
    if (!aTarget)
        return;
    TCrossLinkCollection* links = aTarget->CrossLinks();
    links->Insert(this, links->Count());
    aTarget->CrossLinksChanged();
}

void TResourceItem::UnlinkFrom(TResourceItem* aTarget)
{
    if (!aTarget)
        return;
    // Reads the field rather than CrossLinks(), which would create a list only to remove nothing
    // from it.
    if (aTarget->fCrossLinks)
        aTarget->fCrossLinks->Remove(this);
    aTarget->CrossLinksChanged();
}

void TResourceItem::CollectReference(TItem* aSender, TResourceItemCollection* aCollection, TResourceItem* aReferenced)
{
    if (!aReferenced || !aCollection || aReferenced->BelongsToGlobalRepository())
        return;
    // What is, or lies inside, this item or the sender is no outside reference and is not
    // collected.
    if (aReferenced == this || aReferenced->IsOwnedBy(this) || (aSender && (aReferenced == aSender || aReferenced->IsOwnedBy(aSender))))
        return;
    if (aCollection->IndexOf(aReferenced) >= 0)
        return;
    // Must be added before it is notified. If A refers to B and B back to A, the second visit
    // finds the entry and stops; in the other order the calls would never end.
    aCollection->AddToEnd(aReferenced);
    aReferenced->Notification(NotificationCode::CollectReferences, aSender, nullptr, aCollection);
}

// Kept references ----------------------------------------------------------------

// Changed under the structure lock: a page update thread asks HoldsKeptReference
// through the fallback getters of the graphics it draws.
void TResourceItem::KeepReference(const TKeptReference& aReference)
{
    TStructureLockGuard structure(this);
    if (!fKeptReferences)
        fKeptReferences = std::make_unique<std::vector<TKeptReference>>();
    // A match on either the key or the field replaces the entry, so a new reference for the same
    // key does not stand beside the old one.
    for (TKeptReference& kept : *fKeptReferences)
        if (kept.Key == aReference.Key || kept.Field == aReference.Field) {
            kept = aReference;
            return;
        }
    fKeptReferences->push_back(aReference);
}

const TKeptReference* TResourceItem::KeptReference(std::string_view aKey) const
{
    // The result points into the vector. KeepReference and DropKeptReference can move or erase
    // entries, so it must not be used after either of them.
    if (fKeptReferences)
        for (const TKeptReference& kept : *fKeptReferences)
            if (std::string_view(kept.Key.constData(), size_t(kept.Key.size())) == aKey)
                return &kept;
    return nullptr;
}

bool TResourceItem::HoldsKeptReference(const void* aField) const
{
    if (fKeptReferences)
        for (const TKeptReference& kept : *fKeptReferences)
            if (kept.Field == aField)
                return true;
    return false;
}

void TResourceItem::DropKeptReference(const void* aField)
{
    if (!fKeptReferences)
        return;
    TStructureLockGuard structure(this);
    std::erase_if(*fKeptReferences, [aField](const TKeptReference& aKept) { return aKept.Field == aField; });
    // An empty vector is given up so that null again means nothing is kept, which is the quick
    // test SetReference makes before it drops anything.
    if (fKeptReferences->empty())
        fKeptReferences.reset();
}

void TResourceItem::RestoreKeptReference(std::string_view aKey, const std::optional<TKeptReference>& aReference)
{
    if (aReference) {
        KeepReference(*aReference);
        return;
    }
    // No reference to restore means that none was kept then, so a present entry for the key has to
    // go. It is found by key but dropped by its field.
    if (const TKeptReference* kept = KeptReference(aKey))
        DropKeptReference(kept->Field);
}

void TResourceItem::AssignKeptReferenceOf(const TResourceItem& aSource, std::string_view aKey, const void* aSourceField, bool aSourceNil,
                                          const void* aField)
{
    const TKeptReference* kept = aSource.KeptReference(aKey);
    // The entry counts only if it belongs to this very source field and that field is still nil.
    // In any other case this item's own entry for aField is out of date and is dropped.
    if (kept && kept->Field == aSourceField && aSourceNil) {
        TKeptReference copy = *kept;
        // Field is an address inside the source item; the copy must point at this item's field, or
        // later lookups by field would miss it.
        copy.Field = aField;
        KeepReference(copy);
    } else {
        DropKeptReference(aField);
    }
}

bool TResourceItem::IsActiveLink(TItem* aReferring, TItem* aItem)
{
    // A link is active when its item lies under a repository and not inside aItem. With a null
    // aItem only the repository counts.
    return aReferring && aReferring->FindOwnerOfClass<TBaseRepository>() && !(aItem && aReferring->IsOwnedBy(aItem));
}

bool TResourceItem::HasActiveLinks(TItem* aItem) const
{
    for (int i = 0; i < LinkCount(fCrossLinks); ++i) {
        TResourceItem* link = fCrossLinks->Get(i);
        // aItem itself is excluded here, its contents by IsActiveLink, so only users outside it
        // make the answer true.
        if (link != aItem && IsActiveLink(link, aItem))
            return true;
    }
    return false;
}

// Generic setters -------------------------------------------------------------------

QMetaProperty TResourceItem::FindProperty(const char* aPropertyName) const
{
    return GetRttiProperty(this, aPropertyName, false);
}

void TResourceItem::BeginPropertyChange(const QMetaProperty& aProperty, bool aRecordUndo)
{
    // Has to run before the assignment, because the record takes the old value from the property,
    // which would otherwise already answer the new one.
    if (aRecordUndo)
        if (TUndoRecorder* m = GetUndoRecorder())
            m->AddPropertyUndo(this, aProperty, QString::fromLatin1(aProperty.name()));
}

void TResourceItem::EndPropertyChange(const QMetaProperty& aProperty, TSetPropertyFlags aFlags)
{
    // spfNoModified holds back only Modified; bound controls are refreshed in either case.
    if (!(aFlags & spfNoModified))
        Modified();
    if (TBindingRefresher* m = GetBindingRefresher()) {
        if (aFlags & spfRefreshByResource)
            m->UpdateByResourceAndProperty(this, aProperty, vcufSelection | vcufData);
        else
            m->UpdateByProperty(this, aProperty, vcufSelection | vcufData);
    }
}

// Does not call Modified: SetReference has already run ModifiedEx with the caller's choice, and a
// call here would override a false.
void TResourceItem::EndReferenceChange(const QMetaProperty& aProperty)
{
    if (TBindingRefresher* m = GetBindingRefresher())
        m->UpdateByProperty(this, aProperty, vcufSelection | vcufData);
}

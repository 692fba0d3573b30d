/*
 * Implements the nodes of the project tree and keeps one tree view entry in step with each shown
 * node. A node owns a TNodeList of sub-nodes, and the list owns the way back up, so parent,
 * position and visibility are found by walking owners. Inserting into or removing from the list of
 * a shown node sends an attach or detach notification, which runs down the subtree and creates or
 * deletes entries. Edits in the view come back through the callbacks set in
 * ConnectProjectTreeView. Reference nodes pass most questions on to the one resource they own, and
 * the date and time group runs a timer while it is attached.
 */
#include "model/project_nodes.h"
#include "platform/ui_text.h"
#include "controls/tree_view.h"
#include "model/binding_refresher.h"
#include "model/class_registry.h"
#include "model/counted_objects.h"
#include "model/document_reader.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/property_table.h"
#include "model/system_variables.h"
#include "model/undo_recorder.h"
#include "model/window_services.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <cmath>

namespace
{

// One handler is shared by all reference nodes. Being a function-local static, it is constructed
// on first use and does not depend on the initialization order of other source files.
std::function<void(TResourceItem*)>& DetachedResourceHandler()
{
    static std::function<void(TResourceItem*)> handler;
    return handler;
}

void NodesChanged()
{
    if (TBindingRefresher* m = GetBindingRefresher())
        m->NodesChanged();
}

// Tests the item itself and then its owners, so a variable deep inside a group counts as well as
// the group node.
bool InSystemVariableGroup(const TItem* aItem)
{
    return dynamic_cast<const TSystemVariableNode*>(aItem) || aItem->FindOwnerOfClass<TSystemVariableNode>();
}

// The data pointer is the TBaseNode that CreateTreeNode stored. RemoveTreeNode clears it before
// deleting an entry, so callers must expect null for an existing entry too.
TBaseNode* NodeOfEntry(const TTreeNode* aEntry)
{
    return aEntry ? static_cast<TBaseNode*>(aEntry->Data()) : nullptr;
}

// The identity of the rename operation in undo steps.
const char cRenameIdentity = 0;
} // namespace

// TNodeList ---------------------------------------------------------------------------

TNodeList::TNodeList(TItem* aOwner) : TResourceItemList(aOwner) {}

// The cast is unchecked: this accessor is only valid for lists that hold nodes, which is the child
// class GetChildItemClass announces.
TBaseNode* TNodeList::Get(int aIndex) const { return static_cast<TBaseNode*>(TResourceItemList::Get(aIndex)); }

void TNodeList::Put(int aIndex, TBaseNode* aNode) { TResourceItemList::Put(aIndex, aNode); }

TBaseNode* TNodeList::OwnerNode() const { return dynamic_cast<TBaseNode*>(Owner()); }

const QMetaObject* TNodeList::GetChildItemClass() const { return &TBaseNode::staticMetaObject; }

// One child that cannot be exported blocks the whole list; an empty list depends on the base check
// alone.
bool TNodeList::CanExport() const
{
    if (!TResourceItemList::CanExport())
        return false;
    for (TResourceItem* item : fList)
        if (!item->CanExport())
            return false;
    return true;
}

// The base class inserts first, because the attach notification makes CreateTreeNode look up the
// item's owner and its next neighbour in this list.
int TNodeList::Insert(TResourceItem* aItem, int aPosition)
{
    const int position = TResourceItemList::Insert(aItem, aPosition);
    // Under a node that is not shown nothing is attached now; the item gets its entry when that
    // node itself is attached.
    if (TBaseNode* owner = OwnerNode(); owner && owner->TreeNode())
        aItem->Notification(NotificationCode::AttachUserInterface, this, nullptr, nullptr);
    if (dynamic_cast<TBaseNode*>(aItem) && GetProject() && GetGlobalRepository())
        NodesChanged();
    return position;
}

// The item is notified after it has left the list, so it must still exist when the base call
// returns. RemoveTreeNode works from the stored entry and does not need the list.
void TNodeList::Remove(TResourceItem* aItem)
{
    TResourceItemList::Remove(aItem);
    if (TBaseNode* owner = OwnerNode(); owner && owner->TreeNode())
        aItem->Notification(NotificationCode::DetachUserInterface, this, nullptr, nullptr);
    if (dynamic_cast<TBaseNode*>(aItem) && GetProject() && GetGlobalRepository())
        NodesChanged();
}

// aFound is passed by reference through all siblings, so a start node met in one branch switches
// on matching in the branches after it.
TBaseNode* TNodeList::FindNextByText(const QString& aText, TBaseNode* aStart, bool& aFound) const
{
    for (TResourceItem* item : fList)
        if (auto* node = dynamic_cast<TBaseNode*>(item))
            if (TBaseNode* hit = node->FindNextByText(aText, aStart, aFound))
                return hit;
    return nullptr;
}

// TBaseNode ---------------------------------------------------------------------------

TBaseNode::TBaseNode(TItem* aOwner) : TResourceItem(aOwner), fSubNodes(new TNodeList(this)) {}

TBaseNode::~TBaseNode()
{
    // Clearing fSubNodes after the delete matters: RemoveTreeNode below tests it and would
    // otherwise walk a list that is gone.
    if (fSubNodes) {
        fSubNodes->SetOwner(nullptr);
        delete fSubNodes;
        fSubNodes = nullptr;
    }
    RemoveTreeNode();
}

// A root is recognized by its owner: a repository holds it directly, while other nodes sit in a
// TNodeList. GetParentNode therefore returns null for a root.
bool TBaseNode::IsRoot() const { return dynamic_cast<TRepository*>(Owner()) != nullptr; }
bool TBaseNode::IsGlobalRoot() const { return dynamic_cast<TGlobalRepository*>(Owner()) != nullptr; }
bool TBaseNode::IsProjectRoot() const { return IsRoot() && !IsGlobalRoot(); }

QString TBaseNode::GetText() const
{
    if (IsGlobalRoot())
        return TUiText::tr("Vesk Bibliothek");
    if (IsProjectRoot()) {
        // The owner is known to be a repository here, but the repository's own owner may be null
        // or something other than a project; the cast then gives null and the generic title is
        // used.
        auto* project = dynamic_cast<TVeskIoTProject*>(Owner()->Owner());
        if (project && !project->EditName().isEmpty())
            return project->EditName();
        return TUiText::tr("Projekt");
    }
    return QString();
}

// Only a project root can be renamed at this level, and the name is stored in the project rather
// than in the node, so the entry is refreshed explicitly. Other nodes ignore the call unless they
// override it.
void TBaseNode::SetText(const QString& aValue)
{
    if (!IsProjectRoot())
        return;
    if (auto* project = dynamic_cast<TVeskIoTProject*>(Owner()->Owner())) {
        project->SetEditName(aValue);
        UpdateTreeNodeText();
    }
}

QString TBaseNode::GetTreeNodeText() const { return GetText(); }

bool TBaseNode::DoUserPlay() { return false; }

// A plain node contributes nothing itself and only recurses; TReferenceNode is where resources are
// added.
void TBaseNode::BuildCollection(TResourceItemCollection* aCollection, const QMetaObject* aClass)
{
    for (TResourceItem* item : fSubNodes->Items())
        if (auto* node = dynamic_cast<TBaseNode*>(item))
            node->BuildCollection(aCollection, aClass);
}

TResourceItemCollection* TBaseNode::GetCollection(const QMetaObject* aClass)
{
    auto* collection = new TResourceItemCollection();
    BuildCollection(collection, aClass);
    return collection;
}

TBaseNode* TBaseNode::GetParentNode(const TItem* aItem)
{
    auto* list = aItem ? dynamic_cast<TNodeList*>(aItem->Owner()) : nullptr;
    return list ? list->OwnerNode() : nullptr;
}

// The match is tested before the start check, so the start node switches the search on without
// being returned itself. Searching "lamp" from "Lamp 1" with aFound false skips "Lamp 1", sets
// aFound, and returns a following "Lamp 2". The search does not wrap: null with aFound true means
// nothing matched after the start.
TBaseNode* TBaseNode::FindNextByText(const QString& aText, TBaseNode* aStart, bool& aFound)
{
    if (aFound && GetText().contains(aText, Qt::CaseInsensitive))
        return this;
    if (this == aStart)
        aFound = true;
    return fSubNodes->FindNextByText(aText, aStart, aFound);
}

TItem* TBaseNode::FindByParams(const TFindParams& aParams)
{
    if (TItem* found = TResourceItem::FindByParams(aParams))
        return found;
    return fSubNodes->FindByParams(aParams);
}

void TBaseNode::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    switch (aCode) {
    case NotificationCode::AttachUserInterface:
        // The entry must exist before the sub-nodes are notified, because CreateTreeNode gives no
        // entry to a node whose parent has none.
        CreateTreeNode();
        TResourceItem::Notification(aCode, aSender, aItem, aCollection);
        fSubNodes->Notification(aCode, aSender, aItem, aCollection);
        // Expansion waits until the sub-nodes have been notified. The flag is used up here, since
        // from now on the live entry holds the state; if no entry was created, the flag stays for
        // a later attach.
        if ((ItemFlags & ifExpandTreeNode) && fTreeNode) {
            ItemFlags &= ~ifExpandTreeNode;
            fTreeNode->SetExpanded(true);
        }
        break;
    case NotificationCode::DetachUserInterface:
        // Detaching runs in the opposite order, so the levels below are told while this node still
        // has its entry.
        TResourceItem::Notification(aCode, aSender, aItem, aCollection);
        fSubNodes->Notification(aCode, aSender, aItem, aCollection);
        RemoveTreeNode();
        break;
    default:
        TResourceItem::Notification(aCode, aSender, aItem, aCollection);
        fSubNodes->Notification(aCode, aSender, aItem, aCollection);
        break;
    }
}

void TBaseNode::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    bool expand = false;
    // A missing or false value leaves the flag alone, which matches saving, where only an expanded
    // node writes the key.
    if (ReadBooleanFromJSON(aJSON, "ExpandTreeNode", expand) && expand)
        ItemFlags |= ifExpandTreeNode;
    TItem* child = nullptr;
    // The loaded list replaces the empty one made by the constructor. Without "SubNodes" that
    // empty list stays, so fSubNodes is not null after loading either way.
    if (LoadClass(this, aJSON, aLoader, "SubNodes", child, &TNodeList::staticMetaObject)) {
        fSubNodes->SetOwner(nullptr);
        delete fSubNodes;
        fSubNodes = static_cast<TNodeList*>(child);
    }
}

void TBaseNode::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    // A node that is not shown keeps the state it was loaded with, so that a
    // headless save loses nothing.
    const bool expanded = fTreeNode ? fTreeNode->Expanded() : (ItemFlags & ifExpandTreeNode) != 0;
    if (expanded)
        WriteBooleanToJSON(aJSON, "ExpandTreeNode", true);
    // An empty list is left out; loading then keeps the constructor's empty list, with the same
    // result.
    if (fSubNodes->Count() > 0)
        WriteObjectToJSON(aJSON, "SubNodes", fSubNodes, aParams);
}

void TBaseNode::CollectLibraryItems(const QStringList& aWords, TResourceItemCollection* aCollection, int& aCounter)
{
    TResourceItem::CollectLibraryItems(aWords, aCollection, aCounter);
    fSubNodes->CollectLibraryItems(aWords, aCollection, aCounter);
}

bool TBaseNode::CanExport() const { return TResourceItem::CanExport() && fSubNodes->CanExport(); }

// With cfNoSubNodes the copy gets the node's own data but no children. A source that is not a node
// hands over no sub-nodes either.
void TBaseNode::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TBaseNode*>(aSource); source && !(aFlags & cfNoSubNodes))
        fSubNodes->Assign(source->fSubNodes, aFlags, aCloneList);
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}

// The text is refreshed on every change, because what the entry shows may derive from any
// property, not just from the name.
void TBaseNode::Changed()
{
    TResourceItem::Changed();
    NodesChanged();
    UpdateTreeNodeText();
}

int TBaseNode::GetImageIndex() const
{
    if (IsGlobalRoot())
        return 112;
    if (IsProjectRoot())
        return 105;
    return -1;
}

bool TBaseNode::UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const
{
    if (!TResourceItem::UserOperationAllowed(aOperation, aIgnoreLinksOf))
        return false;
    // A root refuses everything except renaming, and only a project root allows that; the shared
    // library's root allows nothing.
    if (IsRoot())
        return aOperation == uoRename && IsProjectRoot();
    // Removal takes the whole subtree along, so each child is asked, and through this same method
    // its children too. One refusal deep inside keeps the outer folder in place.
    if (aOperation == uoRemove)
        for (TResourceItem* item : fSubNodes->Items())
            if (!item->UserOperationAllowed(uoRemove, aIgnoreLinksOf))
                return false;
    return true;
}

bool TBaseNode::DoUserEdit(QObject*, bool) { return false; }

// Needs a visible entry, because the name is typed directly into the tree. The result true says
// that editing was started, not that a name was changed.
bool TBaseNode::DoUserRename(QObject* aControl)
{
    if (!UserOperationAllowed(uoRename, nullptr) || !fTreeNode)
        return false;
    UndoSectionEnterEx(aControl, 0, &cRenameIdentity);
    // The editor starts from the bare GetText, not from the displayed text: an unnamed folder
    // starts empty instead of with its default name. The OnEdited callback puts the display text
    // back afterwards.
    fTreeNode->SetText(GetText());
    fTreeNode->EditText();
    UndoSectionLeave();
    return true;
}

void TBaseNode::CreateTreeNode()
{
    // Repeated attach notifications are harmless to the tree, since a node that has an entry keeps
    // it and gets no second one.
    if (fTreeNode)
        return;
    TTreeView* view = GetProjectTreeView();
    if (!view)
        return;
    TTreeNode* entry = nullptr;
    if (IsRoot()) {
        // The library root is appended at the end while a project root goes to position 0, so
        // projects stand above the library whichever is attached first.
        if (IsGlobalRoot())
            entry = view->Items().AddChildObject(nullptr, GetTreeNodeText(), this);
        else
            entry = view->Items().InsertObject(nullptr, 0, GetTreeNodeText(), this);
    } else {
        // Nodes of a store that is not editable get no entry, and neither do nodes without a
        // store.
        TBaseRepository* store = GetRepository();
        if (!store || !store->GetEditable())
            return;
        TBaseNode* parent = FindOwnerOfClass<TBaseNode>();
        // A parent that is not shown has no place for the entry.
        if (parent && !parent->fTreeNode)
            return;
        TTreeNode* parentEntry = parent ? parent->fTreeNode : nullptr;
        TBaseNode* next = nullptr;
        // Looks for the sibling that follows in the model, so that the view keeps the list's
        // order. For the last node the index is one past the end, and this relies on Get returning
        // null there.
        if (auto* list = dynamic_cast<TNodeList*>(Owner()))
            next = list->Get(list->IndexOf(this) + 1);
        // With A and C shown at 0 and 1 and B inserted between them in the model, C is the next
        // node, so B's entry goes to 1 and C's moves to 2. When a whole list is attached front to
        // back, the next node has no entry yet and each entry is appended.
        if (next && next->fTreeNode && next->fTreeNode->Parent() == parentEntry)
            entry = view->Items().InsertObject(parentEntry, next->fTreeNode->Index(), GetTreeNodeText(), this);
        else
            entry = view->Items().AddChildObject(parentEntry, GetTreeNodeText(), this);
    }
    fTreeNode = entry;
    fTreeNode->SetImageIndex(GetImageIndex());
    fTreeNode->SetSelectedIndex(GetImageIndex());
}

void TBaseNode::RemoveTreeNode()
{
    if (!fTreeNode)
        return;
    // The entries below go first, so that no node keeps a deleted entry even
    // when the view's deletion report is not connected.
    if (fSubNodes)
        for (TResourceItem* item : fSubNodes->Items())
            if (auto* node = dynamic_cast<TBaseNode*>(item))
                node->RemoveTreeNode();
    // The member is cleared before the entry is deleted, so nothing called during the deletion can
    // reach the dying entry through this node.
    TTreeNode* entry = fTreeNode;
    fTreeNode = nullptr;
    // An entry that no longer belongs to a tree widget is only forgotten, not deleted.
    if (entry->treeWidget()) {
        // Remembers the open state for the next attach and for a save made while the node is not
        // shown.
        if (entry->Expanded())
            ItemFlags |= ifExpandTreeNode;
        // With the data cleared, the view's deletion callback finds no node and does nothing.
        entry->SetData(nullptr);
        delete entry;
    }
}

void TBaseNode::UpdateTreeNodeText()
{
    if (fTreeNode)
        fTreeNode->SetText(GetTreeNodeText());
}

// Serves both hovering (aDrop false) and dropping. The verdict is aAccept: 0 refuses, 1 copies, 2
// moves. Past the hand-over to the base class the return value is false in every case, even after
// a completed drop, so callers must read aAccept.
bool TBaseNode::DragOverDrop(bool aDrop, TResourceItem* aDragged, void* aSourceBinding, void* aDestinationBinding,
                             int aModifierMode, const QPoint& aPoint, const QPoint& aHotSpot, int& aAccept)
{
    auto* dragged = dynamic_cast<TBaseNode*>(aDragged);
    TBindingRefresher* refresher = GetBindingRefresher();
    QObject* control = refresher ? refresher->GetBindingControl(aDestinationBinding) : nullptr;
    auto* tree = qobject_cast<QTreeWidget*>(control);
    if (!dragged || !tree)
        return TResourceItem::DragOverDrop(aDrop, aDragged, aSourceBinding, aDestinationBinding, aModifierMode, aPoint, aHotSpot,
                                           aAccept);
    aAccept = 0;
    TBaseRepository* targetStore = GetRepository();
    TBaseRepository* draggedStore = dragged->GetRepository();
    if ((targetStore && !targetStore->GetEditable()) || !draggedStore || !draggedStore->GetEditable())
        return false;
    // IsOwnedBy keeps a node from being dropped into its own subtree, which would cut that subtree
    // off from the root in a cycle.
    if (InSystemVariableGroup(this) || InSystemVariableGroup(dragged) || IsOwnedBy(dragged))
        return false;
    // A store's root stays where it is.
    if (dragged->IsRoot() || !dragged->CanExport())
        return false;
    TBaseNode* parent = GetParentNode(dragged);
    if (aModifierMode == 2) {
        if (fSubNodes->UserAddItemAllowed(dragged))
            aAccept = 1;
    } else if (aModifierMode == 0) {
        // Mode 0 moves into the target, so the present parent is refused: the node already lies
        // there.
        if (this != dragged && this != parent)
            aAccept = 2;
    } else if (aModifierMode == 1) {
        // Beside the target: beside its own parent takes it out of that folder.
        if (this != dragged)
            aAccept = 2;
    }
    // Hovering ends here with the verdict set; nothing below runs until the real drop.
    if (!aDrop || aAccept == 0)
        return false;
    // A root sits in no node list, so "beside the root" is taken as inside it.
    TNodeList* list = dynamic_cast<TNodeList*>(Owner());
    if (!list && IsRoot())
        list = fSubNodes;
    auto* from = dynamic_cast<TResourceItemList*>(dragged->Owner());
    if (!list || !from)
        return false;
    const int targetIndex = GetIndex();
    const bool before = targetIndex < dragged->GetIndex();
    auto* view = qobject_cast<TTreeView*>(tree);
    if (view)
        view->Items().BeginUpdate();
    TBaseNode* result = dragged;
    // The undo section closes at the end of this block, before the view is released. BeginUpdate
    // must be matched by EndUpdate on the failure path as well, hence the catch that rethrows.
    try {
        TUndoSectionGuard section(dragged, control);
        if (aAccept == 1) {
            TBaseNode* copy = dragged->CloneViaClipboard<TBaseNode>();
            if (copy) {
                list->Insert(copy, before ? targetIndex : targetIndex + 1);
                result = copy;
            }
        } else if (aModifierMode == 0) {
            from->MoveToNewList(dragged, fSubNodes, fSubNodes->Count());
        } else {
            // The condition reads as (before || from == list). In one list, dragging A (0) onto C
            // (2) passes 2, which is the place behind C once A has been taken out. From another
            // list, index 0 dropped on target 2 passes 3, behind the target, while index 5 passes
            // 2, in front of it.
            from->MoveToNewList(dragged, list, before || from == list ? targetIndex : targetIndex + 1);
        }
    } catch (...) {
        if (view)
            view->Items().EndUpdate();
        throw;
    }
    if (view)
        view->Items().EndUpdate();
    // The refresher cannot be null here, because the tree control tested at the top was obtained
    // from it. The moved node or the new copy becomes the selection.
    refresher->SetControlValue(control, QVariant::fromValue<TResourceItem*>(result), vcufSelection | vcufData);
    return false;
}

// TFolderNode -------------------------------------------------------------------------

TFolderNode::TFolderNode(TItem* aOwner) : TBaseNode(aOwner) {}

TFolderNode* TFolderNode::CreateManual(const QString& aText)
{
    // The lock is held until the return, so it covers the naming as well as the creation.
    TUndoLockGuard lock;
    auto* node = TItem::CreateManual<TFolderNode>();
    node->SetEditName(aText);
    return node;
}

QString TFolderNode::GetText() const { return fEditName; }
void TFolderNode::SetText(const QString& aValue) { SetEditName(aValue); }

// An unnamed folder shows the default name while its stored name stays empty, so the shown default
// can follow the interface language.
QString TFolderNode::GetTreeNodeText() const
{
    const QString text = GetText();
    return text.isEmpty() ? GetDefaultName() : text;
}

QString TFolderNode::GetDefaultName() const { return TUiText::tr("Neuer Ordner"); }
int TFolderNode::GetImageIndex() const { return 104; }

void TFolderNode::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TBaseNode::LoadFromJSON(aJSON, aLoader);
    QString older;
    // When present, "FolderName" wins over the name the base class has just loaded, so this must
    // come after the base call.
    if (ReadStringFromJSON(aJSON, "FolderName", older))
        fEditName = older;
}

void TFolderNode::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TFolderNode*>(aSource))
        SetText(source->GetText());
    TBaseNode::Assign(aSource, aFlags, aCloneList);
}

bool TFolderNode::DoUserEdit(QObject* aControl, bool)
{
    TUndoSectionGuard section(this, aControl);
    return DoUserRename(aControl);
}

// Although uoEdit is refused, DoUserEdit still works when called, because DoUserRename asks for
// uoRename instead.
bool TFolderNode::UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const
{
    return aOperation != uoEdit && TBaseNode::UserOperationAllowed(aOperation, aIgnoreLinksOf);
}

// TSystemVariableNode -----------------------------------------------------------------

TSystemVariableNode::TSystemVariableNode(TItem* aOwner) : TBaseNode(aOwner) {}

// The timer's callback holds a bare pointer to this node, so the timer must not outlive it.
TSystemVariableNode::~TSystemVariableNode() { FreeTimer(); }

TSystemVariableNode* TSystemVariableNode::CreateManual(TSystemVariableNodeType aType)
{
    TUndoLockGuard lock;
    auto* node = TItem::CreateManual<TSystemVariableNode>();
    node->fType = aType;
    return node;
}

void TSystemVariableNode::FreeTimer()
{
    if (fTimer)
        GetCountedObjects()->FreeTimer(fTimer);
}

// Refreshes the variables directly below this node; those nested in deeper nodes are not visited.
// The timer is stopped for the duration, so a slow refresh cannot overlap with the next tick.
void TSystemVariableNode::TimerTick()
{
    if (!fTimer)
        return;
    fTimer->stop();
    try {
        for (TResourceItem* item : fSubNodes->Items())
            if (auto* node = dynamic_cast<TReferenceNode*>(item))
                if (TSystemVariableAccess* variable = AsSystemVariable(node->Reference()))
                    variable->RefreshIfDue();
    } catch (const std::exception& e) {
        TItem::Log(QStringLiteral("TSystemVariableNode.Timer"), QString::fromUtf8(e.what()), QString());
    }
    // Rearmed also after a failure: about 10 ms after the next whole second.
    const auto& clock = GetSystemVariableClass().Now;
    // Both sources give local time as a count of days whose fraction is the time of day; 86400000
    // is the number of milliseconds in a day.
    const double now = clock ? clock() : 25569.0 + double(QDateTime::currentDateTime().toMSecsSinceEpoch() +
                                                          qint64(QDateTime::currentDateTime().offsetFromUtc()) * 1000) / 86400000.0;
    // Adding 0.5 before floor rounds to the nearest millisecond, since the day fraction is rarely
    // exact in binary.
    const qint64 msecs = qint64(std::floor(now * 86400000.0 + 0.5));
    // The second modulo brings a negative remainder into 0..999. At 250 ms into a second the
    // interval becomes 1010 - 250 = 760 ms, which ends 10 ms after the next second; the possible
    // intervals run from 11 to 1010 ms.
    const int inSecond = int(((msecs % 1000) + 1000) % 1000);
    // Tested again because the refresh ran other code in between, and the timer may have been
    // freed by a detach.
    if (fTimer) {
        fTimer->setInterval(1010 - inSecond);
        fTimer->start();
    }
}

QString TSystemVariableNode::GetText() const { return GetDefaultName(); }

QString TSystemVariableNode::GetDefaultName() const
{
    switch (fType) {
    case svntDateTime: return TUiText::tr("Datum & Zeit");
    case svntVeskSwitch: return TUiText::tr("Vesk Switch");
    case svntveskAddOn: return TUiText::tr("Vesk AddOn");
    default: return TUiText::tr("Systemvariablen");
    }
}

int TSystemVariableNode::GetImageIndex() const { return 104; }

// Sub-nodes are searched before the group itself, so a match below wins over this node. Only in
// mode 3 is the group itself found by its type.
TItem* TSystemVariableNode::FindByParams(const TFindParams& aParams)
{
    if (TItem* found = TBaseNode::FindByParams(aParams))
        return found;
    if (aParams.Mode == 3 && aParams.NodeType == int(fType))
        return this;
    return nullptr;
}

void TSystemVariableNode::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TBaseNode::Notification(aCode, aSender, aItem, aCollection);
    if (fType != svntDateTime)
        return;
    // The check on fTimer keeps a repeated attach from creating a second timer. The first tick
    // comes after a plain 1000 ms; from then on TimerTick aligns itself to the clock. Whether the
    // node got a tree entry plays no part here.
    if (aCode == NotificationCode::AttachUserInterface && !fTimer) {
        fTimer = GetCountedObjects()->CreateTimer([this] { TimerTick(); });
        if (fTimer) {
            fTimer->setInterval(1000);
            fTimer->start();
        }
    } else if (aCode == NotificationCode::DetachUserInterface) {
        FreeTimer();
    }
}

// Loading, saving and assigning all go through this one table, built on first use, so a property
// added here takes part in all three.
const TPropertyTable<TSystemVariableNode>& TSystemVariableNode::Properties()
{
    using C = TSystemVariableNode;
    using P = TPropertyTable<C>;
    static const P table{
        P::Enum("Type", &C::fType).Unpublished(),
    };
    return table;
}

void TSystemVariableNode::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TBaseNode::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TSystemVariableNode::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TBaseNode::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TSystemVariableNode::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TSystemVariableNode*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TBaseNode::Assign(aSource, aFlags, aCloneList);
}

bool TSystemVariableNode::DoUserEdit(QObject* aControl, bool)
{
    TUndoSectionGuard section(this, aControl);
    return DoUserRename(aControl);
}

// Refusing everything has effects elsewhere: DoUserRename returns early for such a group, and a
// node containing one cannot be removed, since removal asks every sub-node.
bool TSystemVariableNode::UserOperationAllowed(TUserOperation, TResourceItem*) const { return false; }

// TReferenceNode ----------------------------------------------------------------------

TReferenceNode::TReferenceNode(TItem* aOwner) : TBaseNode(aOwner) {}

TReferenceNode::~TReferenceNode()
{
    // The member is cleared first, so code that calls back into the node during the deletion sees
    // a node without a resource.
    if (TResourceItem* resource = fReference) {
        fReference = nullptr;
        resource->SetOwner(nullptr);
        delete resource;
    }
}

TReferenceNode* TReferenceNode::CreateManual(TResourceItem* aResource)
{
    TUndoLockGuard lock;
    auto* node = TItem::CreateManual<TReferenceNode>();
    node->SetReferenceItem(aResource);
    return node;
}

void TReferenceNode::SetDetachedResourceHandler(std::function<void(TResourceItem*)> aHandler)
{
    DetachedResourceHandler() = std::move(aHandler);
}

bool TReferenceNode::HasDetachedResourceHandler()
{
    return bool(DetachedResourceHandler());
}

// Takes ownership of the new resource and deletes the previous one; null just empties the node.
// Without the early return, setting the same resource again would delete the object about to be
// stored.
void TReferenceNode::SetReferenceItem(TResourceItem* aResource)
{
    if (fReference == aResource)
        return;
    if (TResourceItem* old = fReference) {
        fReference = nullptr;
        old->SetOwner(nullptr);
        delete old;
    }
    fReference = aResource;
    if (fReference)
        fReference->SetOwner(this);
}

QString TReferenceNode::GetText() const { return fReference ? fReference->EditName() : QString(); }

void TReferenceNode::SetText(const QString& aValue)
{
    if (!fReference)
        return;
    // The undo section is opened on the resource, because the name being changed is stored there
    // and not in the node.
    TUndoSectionGuard section(fReference, GetProjectTreeView(), usfDontShowMDIForm);
    // The default name handed back (a rename in place starts with the name
    // shown) is no name of the user's: stored, "Neues Schalterlayout" would
    // show in German in the English program.
    fReference->SetEditName(aValue == fReference->GetDefaultName() ? QString() : aValue);
}

QString TReferenceNode::GetTreeNodeText() const
{
    return fReference ? fReference->GetCaption(ctNameAndHintSingleLine) : QString();
}

bool TReferenceNode::DoUserPlay()
{
    // UserOperationAllowed applies the same class test for uoPlay; the two must stay in step.
    if (!fReference || !fReference->InheritsClassName("TResourceSound"))
        return false;
    if (TBindingRefresher* m = GetBindingRefresher())
        m->PlaySound(fReference, 1, 0);
    return true;
}

// The node's own resource is added before those below it, so the collection follows the tree from
// top to bottom.
void TReferenceNode::BuildCollection(TResourceItemCollection* aCollection, const QMetaObject* aClass)
{
    if (fReference && aCollection && aClass && fReference->InheritsClass(aClass))
        aCollection->AddToEnd(fReference);
    TBaseNode::BuildCollection(aCollection, aClass);
}

TItem* TReferenceNode::FindByParams(const TFindParams& aParams)
{
    if (TItem* found = TBaseNode::FindByParams(aParams))
        return found;
    return fReference ? fReference->FindByParams(aParams) : nullptr;
}

void TReferenceNode::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TBaseNode::Notification(aCode, aSender, aItem, aCollection);
    // The resource sits in no list that would forward notifications, so the node has to hand them
    // on itself.
    if (fReference)
        fReference->Notification(aCode, aSender, aItem, aCollection);
}

void TReferenceNode::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TBaseNode::LoadFromJSON(aJSON, aLoader);
    TItem* child = nullptr;
    // The two failures differ: a "Reference" value that is present but cannot be loaded throws
    // ELeftOutWithContent, a missing one throws EVeskError.
    if (LoadClass(this, aJSON, aLoader, "Reference", child, &TResourceItem::staticMetaObject))
        fReference = static_cast<TResourceItem*>(child);
    // A node without its resource would be an empty row that nothing can edit.
    else if (aJSON.Get("Reference").IsValid())
        throw ELeftOutWithContent();
    else
        throw EVeskError(QStringLiteral("TReferenceNode.LoadFromJSON: No reference!"));
    // Reached only with a loaded resource, since both failures throw first; an incomplete node is
    // never registered.
    if (aLoader)
        aLoader->RegisterSearchItem(this);
}

void TReferenceNode::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TBaseNode::SaveToJSON(aJSON, aParams);
    if (fReference)
        WriteObjectToJSON(aJSON, "Reference", fReference, aParams);
}

void TReferenceNode::CollectLibraryItems(const QStringList& aWords, TResourceItemCollection* aCollection, int& aCounter)
{
    TBaseNode::CollectLibraryItems(aWords, aCollection, aCounter);
    if (fReference)
        fReference->CollectLibraryItems(aWords, aCollection, aCounter);
}

// With a resource, its answer alone counts: neither the base check nor the sub-nodes are
// consulted.
bool TReferenceNode::CanExport() const { return fReference ? fReference->CanExport() : TBaseNode::CanExport(); }

void TReferenceNode::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TReferenceNode*>(aSource)) {
        // The resource is cloned, not shared, because each node owns and deletes its own. A source
        // without a resource leaves this node empty as well.
        TResourceItem* copy = source->fReference ? source->fReference->CloneItem(aFlags, aCloneList) : nullptr;
        SetReferenceItem(copy);
    }
    TBaseNode::Assign(aSource, aFlags, aCloneList);
}

void TReferenceNode::Changed()
{
    TBaseNode::Changed();
    // Controls can be bound to the resource rather than to the node, so a change of the node
    // refreshes those too.
    if (fReference)
        if (TBindingRefresher* m = GetBindingRefresher())
            m->UpdateByResource(fReference, vcufSelection | vcufData);
}

void TReferenceNode::OwnerChanged()
{
    TBaseNode::OwnerChanged();
    // Only the loss of the owner matters, not a change to another one. The handler receives a
    // resource that still exists and still belongs to this node.
    if (Owner() || !fReference || !DetachedResourceHandler())
        return;
    // While the undo recorder has item moving locked, losing the owner does not count as leaving
    // the tree and the handler is not called.
    if (TUndoRecorder* undo = GetUndoRecorder(); undo && undo->IsItemMovingLocked())
        return;
    DetachedResourceHandler()(fReference);
}

bool TReferenceNode::BelongsToGlobalRepository() const
{
    return TBaseNode::BelongsToGlobalRepository() || (fReference && fReference->BelongsToGlobalRepository());
}

int TReferenceNode::GetImageIndex() const { return fReference ? fReference->GetImageIndex() : -1; }

void TReferenceNode::GetNameAndHint(QString& aName, QString& aHint) const
{
    if (fReference)
        fReference->GetNameAndHint(aName, aHint);
    else
        TBaseNode::GetNameAndHint(aName, aHint);
}

QString TReferenceNode::GetDefaultName() const { return fReference ? fReference->GetDefaultName() : QString(); }

TResourceItem* TReferenceNode::GetReference() { return fReference ? fReference : TBaseNode::GetReference(); }

bool TReferenceNode::DoUserEdit(QObject* aControl, bool aCanCancel)
{
    if (!fReference)
        return false;
    TUndoSectionGuard section(this, aControl);
    return fReference->DoUserEdit(aControl, aCanCancel);
}

bool TReferenceNode::UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const
{
    // Playing depends on the resource being a sound and skips the node's own rules. Apart from
    // moving, an operation then needs the resource's consent as well, so either side can refuse.
    const bool allowed = aOperation == uoPlay ? fReference && fReference->InheritsClassName("TResourceSound")
                                              : TBaseNode::UserOperationAllowed(aOperation, aIgnoreLinksOf);
    // Moving is the node's business: the resource, owned by the node, sits in no list.
    if (!allowed || !fReference || aOperation == uoMoveUp || aOperation == uoMoveDown)
        return allowed;
    return fReference->UserOperationAllowed(aOperation, aIgnoreLinksOf);
}

// Tree view and registration -----------------------------------------------------------

void ConnectProjectTreeView(TTreeView* aTreeView)
{
    if (!aTreeView)
        return;
    // Covers entries that the view deletes on its own: the node drops its pointer and can be given
    // a new entry later.
    aTreeView->OnDeletion = [](TTreeNode* aEntry) {
        if (TBaseNode* node = NodeOfEntry(aEntry))
            node->TreeNodeDestroyed();
    };
    // aText goes both ways: the typed text is handed to the node, then replaced by what the entry
    // should display. A folder whose name is cleared thus shows its default name again, and a
    // reference node shows its caption with the hint.
    aTreeView->OnEdited = [](TTreeNode* aEntry, QString& aText) {
        if (TBaseNode* node = NodeOfEntry(aEntry)) {
            node->SetText(aText);
            aText = node->GetTreeNodeText();
        }
    };
}

void RegisterNodeClasses()
{
    RegisterItemClass<TNodeList>();
    RegisterItemClass<TBaseNode>();
    RegisterItemClass<TFolderNode>();
    RegisterItemClass<TSystemVariableNode>();
    RegisterItemClass<TReferenceNode>();
}

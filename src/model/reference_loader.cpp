/*
 * Links between items are written as GUID pairs, the target's and its owner's, and turned back
 * into pointers once a document is loaded. While loading, LoadReferenceEx queues each pair with a
 * setter, and RegisterSearchItem announces the items that may serve as owners. Process must run
 * after both: for each queued pair it looks up the target, applies the clipboard rule and calls
 * the setter. A pair the setter turns down is kept on the referring item, and StoreReference
 * writes it out again, so the link survives a save. A list of links that tolerates bulk removal
 * stands alongside.
 */
#include "model/reference_loader.h"
#include "model/cached_cast.h"
#include "model/clipboard_repository.h"
#include "model/resource_item.h"
#include "model/resource_item_collection.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "platform/vesk_error.h"

// TReferenceLoader ------------------------------------------------------------

TReferenceLoader::TReferenceLoader() = default;
TReferenceLoader::~TReferenceLoader() = default;

// Finds or creates the one list for an owner GUID, so a reference and its owner may be registered
// in either order. fListIndex stores positions in fLists, which hold because lists are only
// appended until Process clears both together.
TReferenceLoader::TLoaderList& TReferenceLoader::ListFor(const QUuid& aGUID)
{
    auto it = fListIndex.constFind(aGUID);
    if (it != fListIndex.constEnd())
        return *fLists[it.value()];
    fLists.push_back(std::make_unique<TLoaderList>());
    fLists.back()->fGUID = aGUID;
    fListIndex.insert(aGUID, fLists.size() - 1);
    return *fLists.back();
}

// Only queues the reference; the setter is first called in Process. The sequence number comes from
// the counter shared with search items, so that DiscardSince can roll both back to one point.
void TReferenceLoader::RegisterReference(const QUuid& aOwnerGUID, const QUuid& aItemGUID, TReferenceSetter aSetter, TItem* aReferenceOwner,
                                         const TKeptReference& aWritten)
{
    ListFor(aOwnerGUID).fItems.push_back(
        {aItemGUID, std::move(aSetter), aReferenceOwner, ++fSequence, aWritten.Key, aWritten.Field, aWritten.Node});
}

// A later item with the same GUID takes the place of the earlier one.
void TReferenceLoader::RegisterSearchItem(TItem* aItem)
{
    if (!aItem)
        return;
    TLoaderList& list = ListFor(aItem->GUID());
    list.fSearchItem = aItem;
    list.fSearchSequence = ++fSequence;
}

// Clears the entry only if it still names this item, as another item with the same GUID may have
// taken it over. References queued in the list stay, and are then looked up as if their owner were
// outside the document.
void TReferenceLoader::UnRegisterSearchItem(TItem* aItem)
{
    if (!aItem)
        return;
    auto it = fListIndex.constFind(aItem->GUID());
    if (it != fListIndex.constEnd() && fLists[it.value()]->fSearchItem == aItem)
        fLists[it.value()]->fSearchItem = nullptr;
}

void TReferenceLoader::DiscardSince(quint64 aSequence)
{
    for (auto& list : fLists) {
        if (list->fSearchItem && list->fSearchSequence > aSequence)
            list->fSearchItem = nullptr;
        // Sequence numbers rise towards the back of each list, so popping can stop at the first
        // older one: with aSequence 5 and entries 4, 6, 7, the entries 7 and 6 go and 4 stays.
        auto& items = list->fItems;
        while (!items.empty() && items.back().fSequence > aSequence)
            items.pop_back();
    }
}

namespace
{
// Indexes a tree by GUID in the order a depth-first search meets the items,
// so the first item of a GUID wins as with FindByGUID.
void BuildIndex(TItem* aTree, QHash<QUuid, TItem*>& aIndex)
{
    std::function<void(TItem*)> visit = [&aIndex](TItem* aItem) { if (!aIndex.contains(aItem->GUID())) aIndex.insert(aItem->GUID(), aItem); };
    TFindParams p;
    p.Mode = fpmVisitAll;
    p.Visitor = &visit;
    aTree->FindByParams(p);
}
} // namespace

// Builds the index at the first query and reuses it afterwards. A GUID missing from the index
// gives null without a search of the tree, so whoever adds an item to an indexed tree during the
// run must also add it to the index.
TItem* TReferenceLoader::LookupIn(TItem* aTree, QHash<QUuid, TItem*>& aIndex, bool& aBuilt, const QUuid& aGUID)
{
    if (!aTree)
        return nullptr;
    if (!aBuilt) {
        BuildIndex(aTree, aIndex);
        aBuilt = true;
    }
    TItem* found = aIndex.value(aGUID, nullptr);
    if (found && (found == aTree || found->IsOwnedBy(aTree)))
        return found;
    // Moved since the index was built, or a GUID that occurs twice: search plainly.
    return found ? aTree->FindByGUID(aGUID) : nullptr;
}

// The kind of the registered owner decides the search: none means project, then shared library; a
// reference node answers with the resource it holds; a list is searched below itself; any other
// owner gives null.
TItem* TReferenceLoader::FindTarget(TLoaderList& aList, const QUuid& aGUID)
{
    TItem* search = aList.fSearchItem;
    TVeskIoTProject* project = GetProject();
    if (!search) {
        // The owner is not part of this document: the project, then the shared library.
        TItem* found = LookupIn(project, fProjectIndex, fProjectIndexBuilt, aGUID);
        if (!found)
            found = LookupIn(GetGlobalRepository(), fGlobalIndex, fGlobalIndexBuilt, aGUID);
        return found;
    }
    // Asked once per reference, answered by the class alone: the last
    // class's answer is kept.
    thread_local const QMetaObject* lastClass = nullptr;
    thread_local bool lastIsNode = false;
    if (search->GetMetaObject() != lastClass) {
        lastClass = search->GetMetaObject();
        lastIsNode = search->InheritsClassName("TReferenceNode");
    }
    if (lastIsNode) {
        auto* node = CachedDynamicCast<TResourceItem>(search);
        TResourceItem* resource = node ? node->GetReference() : nullptr;
        // A node answers only if its resource has the wanted GUID; a node that returns itself
        // counts as holding nothing.
        return resource && resource != node && resource->GUID() == aGUID ? resource : nullptr;
    }
    if (CachedDynamicCast<TResourceItemList>(search) || CachedDynamicCast<TItemList>(search)) {
        TItem* found = nullptr;
        // One index over the whole document serves all lists inside it, which spares a tree walk
        // per reference.
        if (fDocumentRoot && (search == fDocumentRoot || search->IsOwnedBy(fDocumentRoot))) {
            if (!fDocumentIndexBuilt) {
                BuildIndex(fDocumentRoot, fDocumentIndex);
                fDocumentIndexBuilt = true;
            }
            TItem* hit = fDocumentIndex.value(aGUID, nullptr);
            // The index spans the document, so a hit must also lie below this list. A hit
            // elsewhere may hide a second item with the same GUID, hence the plain search; no hit
            // at all needs none.
            if (hit && (hit == search || hit->IsOwnedBy(search)))
                found = hit;
            else if (hit)
                found = search->FindByGUID(aGUID);
        } else {
            found = search->FindByGUID(aGUID);
        }
        // In a clipboard load, a resource list that lacks the target falls back to the project's
        // own repository.
        if (!found && dynamic_cast<TResourceItemList*>(search) && project && dynamic_cast<TClipboardRepository*>(fRepository))
            if (TBaseRepository* repository = project->GetRepository())
                found = LookupIn(repository, fProjectRepositoryIndex, fProjectRepositoryIndexBuilt, aGUID);
        return found;
    }
    return nullptr;
}

// Applies only to clipboard targets that lie below ExternalReferences. An equivalent in the
// project is preferred and replaces aTarget; otherwise the target itself, or the node that holds
// it, is brought into the project and the pointer stays the same.
void TReferenceLoader::ApplyClipboardRule(TItem*& aTarget)
{
    auto* store = CachedDynamicCast<TClipboardRepository>(fRepository);
    TVeskIoTProject* project = GetProject();
    if (!store || !project || !aTarget || !aTarget->IsOwnedBy(store->ExternalReferences()))
        return;
    if (TItem* equivalent = project->FindEquivalent(aTarget)) {
        aTarget = equivalent;
        return;
    }
    auto* target = dynamic_cast<TResourceItem*>(aTarget);
    if (!target)
        return;
    if (TBaseRepository* repository = project->GetRepository()) {
        if (TResourceItemList* list = repository->GetListForClass(target->GetMetaObject())) {
            // Only a direct child is moved; a deeper target stays where it is.
            if (target->Owner() == store->ExternalReferences()) {
                store->ExternalReferences()->Remove(target);
                list->Insert(target, list->GetInsertPosition(nullptr));
                // An index built before the move does not know the target, and LookupIn would
                // answer null for it. An index not yet built needs no entry.
                if (fProjectIndexBuilt)
                    if (!fProjectIndex.contains(target->GUID())) fProjectIndex.insert(target->GUID(), target);
            }
            return;
        }
        // Reached only when the repository has no list for the target's class; the whole node is
        // then imported, not the target alone.
        auto* node = dynamic_cast<TResourceItem*>(target->Owner());
        if (node && node->InheritsClassName("TBaseNode") && node->Owner() == store->ExternalReferences())
            repository->ImportIntoReferencesFolder(node);
    }
}

// The setter is called even when the target is null or no resource item, and its answer alone
// decides whether the reference is kept as unresolved.
void TReferenceLoader::ResolveOne(TLoaderList& aList, TLoaderItem& aItem)
{
    if (!aItem.fSetter)
        throw EVeskError(QStringLiteral("%1.Process: ReferencePtr is nil for GUID %2!")
                             .arg(QStringLiteral("TReferenceLoaderItem"), GUIDToString(aItem.fGUID)));
    TItem* target = FindTarget(aList, aItem.fGUID);
    ApplyClipboardRule(target);
    if (!aItem.fSetter(CachedDynamicCast<TResourceItem>(target)))
        KeepUnresolved(aList, aItem);
}

namespace
{
// Where an item lies, as the names of the items above it below the document
// (a layout by its name, a page by its number).
QString PlaceOf(const TItem* aItem, const TItem* aDocumentRoot)
{
    QStringList names;
    const TItem* child = aItem;
    // Starts at the item's owner and prepends, so the outermost name comes first: an item in B,
    // which lies in A below the document Doc, gives Doc\A\B.
    for (const TItem* o = aItem ? aItem->Owner() : nullptr; o && o != aDocumentRoot; child = o, o = o->Owner()) {
        auto* resource = dynamic_cast<const TResourceItem*>(o);
        // A tree node that holds a resource shows as that resource.
        if (resource && const_cast<TResourceItem*>(resource)->GetReference() != child)
            names.prepend(resource->GetPlaceCaption(resource->GetIndex()));
    }
    if (auto* root = dynamic_cast<const TResourceItem*>(aDocumentRoot))
        names.prepend(root->GetCaption(ctCaption));
    // Empty captions would leave doubled separators.
    names.removeAll(QString());
    return names.join(QLatin1Char('\\'));
}
} // namespace

// Needs a resource item as owner, a field and a key; a reference read without a key is not kept.
// The reference is kept before the check for left-out items, which suppresses only the report.
void TReferenceLoader::KeepUnresolved(const TLoaderList& aList, const TLoaderItem& aItem)
{
    auto* owner = CachedDynamicCast<TResourceItem>(aItem.fReferenceOwner);
    if (!owner || !aItem.fField || aItem.fKey.isEmpty())
        return;
    owner->KeepReference({aItem.fKey, aItem.fField, aList.fGUID, aItem.fGUID, aItem.fNode});
    // A link to an item the load left out is told with that item.
    for (const TLoadProblem& leftOut : std::as_const(fLoadProblems))
        if (leftOut.ItemLeftOut && leftOut.GUID == aItem.fGUID)
            return;
    TLoadProblem problem;
    problem.ClassName = owner->ClassName();
    problem.GUID = aItem.fGUID;
    problem.Key = QString::fromUtf8(aItem.fKey);
    problem.Name = owner->GetPlaceCaption(owner->GetIndex());
    problem.Where = PlaceOf(owner, fDocumentRoot);
    problem.Reason = QStringLiteral("nothing loaded answers the reference");
    TItem::Log(QStringLiteral("TReferenceLoader.Process"),
               QStringLiteral("%1 %2 keeps %3 to %4 unresolved").arg(problem.ClassName, GUIDToString(owner->GUID()), problem.Key,
                                                                     GUIDToString(problem.GUID)),
               QString());
    AddLoadProblem(problem);
}

void TReferenceLoader::Process(TBaseRepository* aRepository)
{
    fRepository = aRepository;
    struct TClear
    {
        // Resets fRepository on every way out, since it is valid for this call only.
        TReferenceLoader* fLoader;
        ~TClear() { fLoader->fRepository = nullptr; }
    } clear{this};
    for (auto& list : fLists) {
        // Caught per list, so that one failing reference costs only the remainder of its own list.
        try {
            for (TLoaderItem& item : list->fItems)
                ResolveOne(*list, item);
        } catch (const std::exception& e) {
            // The rest of this list stays unresolved; the next list goes on.
            TItem::Log(QStringLiteral("TReferenceLoader.Process"),
                       QStringLiteral("References into %1 left unresolved: %2").arg(GUIDToString(list->fGUID), QString::fromUtf8(e.what())),
                       QString());
        }
        list->fItems.clear();
        list->fItems.shrink_to_fit();
    }
    fLists.clear();
    fListIndex.clear();
}

// TCrossLinkCollection -------------------------------------------------------------

TCrossLinkCollection::TCrossLinkCollection(TItem* aOwner) : TItemCollection(aOwner) {}

TCrossLinkCollection::~TCrossLinkCollection()
{
    fList.clear();
    fIndex.clear();
    fHoles = 0;
}

// The cast is unchecked: callers must insert resource items only.
TResourceItem* TCrossLinkCollection::Get(int aIndex) const
{
    return static_cast<TResourceItem*>(TItemCollection::Get(aIndex));
}

// Answers -1 for null or an item already listed, so each item occurs once. A negative or too large
// position appends.
int TCrossLinkCollection::Insert(TItem* aItem, int aPosition)
{
    if (!aItem || fIndex.contains(aItem))
        return -1;
    // Positions count live items, so holes have to go before aPosition is compared or used.
    Pack();
    if (aPosition >= fList.size() || aPosition < 0) {
        fIndex.insert(aItem, fList.size());
        fList.append(aItem);
        return int(fList.size() - 1);
    }
    fList.insert(aPosition, aItem);
    DoPack(); // positions moved
    return aPosition;
}

void TCrossLinkCollection::Remove(TItem* aItem)
{
    auto it = fIndex.find(aItem);
    if (it == fIndex.end())
        return;
    // Leave a hole: links are dropped in bulk when many referring items go at once.
    fList[it.value()] = nullptr;
    // The other entries keep their positions: removing b from a, b, c leaves c at 2 and one hole.
    fIndex.erase(it);
    ++fHoles;
    if (fIndex.isEmpty()) {
        fList.clear();
        fHoles = 0;
    }
}

void TCrossLinkCollection::Clear()
{
    fList.clear();
    fIndex.clear();
    fHoles = 0;
}

// Closes the holes and renumbers: a, null, c becomes a, c, and the index entry of c changes from 2
// to 1. Any change of positions must be followed by this, or Remove would blank the wrong slot.
void TCrossLinkCollection::DoPack() const
{
    fList.removeAll(nullptr);
    fHoles = 0;
    fIndex.clear();
    for (qsizetype i = 0; i < fList.size(); ++i)
        fIndex.insert(fList.at(i), i);
}

// StoreReference / LoadReference --------------------------------------------------

namespace
{
void WriteReference(TJSONWriter& aJSON, std::string_view aKey, const char* aOwnerKey, const QUuid& aOwnerGUID, const QUuid& aItemGUID)
{
    // Without a key the bare object is written, as for an array element.
    if (!aKey.empty())
        aJSON.Key(aKey);
    aJSON.BeginObject();
    WriteGUIDToJSON(aJSON, aOwnerKey, aOwnerGUID);
    WriteGUIDToJSON(aJSON, "Item", aItemGUID);
    aJSON.EndObject();
}
} // namespace

// With a null target, a reference kept under this key is written back with its original GUIDs.
// Without one, or when the target has no owner to name, neither key nor value is written.
void StoreReference(const TItem* aWriter, TJSONWriter& aJSON, std::string_view aKey, const TResourceItem* aTarget)
{
    if (!aTarget) {
        auto* writer = CachedDynamicCast<const TResourceItem>(aWriter);
        if (const TKeptReference* kept = writer && !aKey.empty() ? writer->KeptReference(aKey) : nullptr)
            WriteReference(aJSON, aKey, kept->Node ? "Node" : "List", kept->OwnerGUID, kept->ItemGUID);
        return;
    }
    if (!aTarget->Owner())
        return;
    TItem* owner = aTarget->Owner();
    const char* ownerKey = nullptr;
    // The key tells the loader what the owner is. Any other kind of owner raises before anything
    // is written.
    if (dynamic_cast<TItemList*>(owner) || dynamic_cast<TResourceItemList*>(owner))
        ownerKey = "List";
    else if (owner->InheritsClassName("TReferenceNode"))
        ownerKey = "Node";
    else
        throw EVeskError(QStringLiteral("%1.StoreReference: Unknown Refernce Owner!").arg(aWriter ? aWriter->ClassName() : QString()));
    WriteReference(aJSON, aKey, ownerKey, owner->GUID(), aTarget->GUID());
}

// True means queued, not found. A missing or incomplete object, or no loader, gives False and the
// setter is dropped uncalled; a malformed GUID raises.
bool LoadReferenceEx(TItem* aOwner, const TJSONValue& aJSON, TReferenceLoader* aLoader, std::string_view aKey, const void* aField,
                     TReferenceSetter aSetter)
{
    const TJSONValue obj = aKey.empty() ? aJSON : aJSON.Get(aKey);
    if (!obj.IsObject() || !aLoader)
        return false;
    std::string_view itemText, ownerText;
    if (!obj.Get("Item").GetString(itemText))
        return false;
    // "Node" wins when both keys are present.
    const bool node = obj.Get("Node").GetString(ownerText);
    if (!node && !obj.Get("List").GetString(ownerText))
        return false;
    QUuid itemGUID, ownerGUID;
    if (!StringToGUID(itemText, itemGUID))
        throw EVeskError(QStringLiteral("'%1' is not a valid GUID value").arg(QString::fromUtf8(itemText.data(), qsizetype(itemText.size()))));
    if (!StringToGUID(ownerText, ownerGUID))
        throw EVeskError(QStringLiteral("'%1' is not a valid GUID value").arg(QString::fromUtf8(ownerText.data(), qsizetype(ownerText.size()))));
    // The key is copied because the entry outlives the view. The two empty GUIDs are not read:
    // KeepUnresolved takes them from the list and its entry.
    aLoader->RegisterReference(ownerGUID, itemGUID, std::move(aSetter), aOwner,
                               {QByteArray(aKey.data(), qsizetype(aKey.size())), aField, QUuid(), QUuid(), node});
    return true;
}

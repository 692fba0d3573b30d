#include "model/clipboard_repository.h"
#include "model/class_registry.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/reference_loader.h"
#include "model/model_services.h"
#include "model/binding_refresher.h"
#include "model/undo_recorder.h"
#include "platform/vesk_error.h"
#include <QThread>
#include <memory>

// TCloneList ----------------------------------------------------------------------

TCloneList::~TCloneList() { qDeleteAll(fItems); }

void TCloneList::Add(TResourceItem* aSource, TResourceItem* aClone) { fItems.append(new TCLoneItem(aSource, aClone)); }

void TCloneList::ReplaceReferences(TItem* aStore)
{
    // Only the items of the store that refer to a source are told, found
    // through the source's cross links: a walk of the whole store for each
    // pair made copying thousands of items take quadratic time.
    QList<TResourceItem*> users;
    while (!fItems.isEmpty()) {
        std::unique_ptr<TCLoneItem> pair(fItems.takeFirst());
        TResourceItem* source = pair->fSourceItem;
        if (!aStore || !source || source->CrossLinkCount() == 0)
            continue;
        const TCrossLinkCollection* links = source->CrossLinks();
        users.clear();
        for (int i = 0; i < links->Count(); ++i)
            if (TResourceItem* user = links->Get(i); user == aStore || user->IsOwnedBy(aStore))
                users.append(user);
        for (TResourceItem* user : std::as_const(users))
            if (links->Contains(user)) // not let go while an earlier one was told
                user->Notification(NotificationCode::ReferenceRemoved, source, pair->fClonedItem, nullptr);
    }
}

// TBaseRepository -------------------------------------------------------------------

TBaseRepository::TBaseRepository(TItem* aOwner) : TResourceItem(aOwner) {}

void TBaseRepository::Assign(TItem*, TCloneFlags, TCloneList*)
{
    throw EVeskError(QStringLiteral("%1.Assign is forbidden!").arg(ClassName()));
}

TResourceItemList* TBaseRepository::GetListForClass(const QMetaObject*) { return nullptr; }
bool TBaseRepository::ImportIntoReferencesFolder(TResourceItem*) { return false; }
bool TBaseRepository::GetEditable() const { return true; }

// TClipboardRepository ----------------------------------------------------------------

TClipboardRepository::TClipboardRepository(TItem* aOwner)
    : TBaseRepository(aOwner), fObjects(new TResourceItemList(this)), fExternalReferences(new TResourceItemList(this))
{
}

TClipboardRepository::~TClipboardRepository()
{
    TUnseenCopiesGuard unseen;
    for (TResourceItemList** list : {&fObjects, &fExternalReferences}) {
        if (*list) {
            (*list)->SetOwner(nullptr);
            delete *list;
            *list = nullptr;
        }
    }
}

void TClipboardRepository::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TBaseRepository::LoadFromJSON(aJSON, aLoader);
    for (auto [key, list] : {std::pair{"Objects", &fObjects}, std::pair{"ExternalReferences", &fExternalReferences}}) {
        TItem* child = nullptr;
        TResourceItemList* loaded = nullptr;
        if (LoadClass(this, aJSON, aLoader, key, child, &TResourceItemList::staticMetaObject))
            loaded = static_cast<TResourceItemList*>(child);
        if (!loaded)
            loaded = new TResourceItemList(this);
        (*list)->SetOwner(nullptr);
        delete *list;
        *list = loaded;
    }
}

void TClipboardRepository::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TBaseRepository::SaveToJSON(aJSON, aParams);
    if (fObjects->Count() > 0)
        WriteObjectToJSON(aJSON, "Objects", fObjects, aParams);
    if (fExternalReferences->Count() > 0)
        WriteObjectToJSON(aJSON, "ExternalReferences", fExternalReferences, aParams);
}

void TClipboardRepository::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TBaseRepository::Notification(aCode, aSender, aItem, aCollection);
    fObjects->Notification(aCode, aSender, aItem, aCollection);
    fExternalReferences->Notification(aCode, aSender, aItem, aCollection);
}

TItem* TClipboardRepository::FindByParams(const TFindParams& aParams)
{
    if (TItem* found = TBaseRepository::FindByParams(aParams))
        return found;
    if (TItem* found = fObjects->FindByParams(aParams))
        return found;
    return fExternalReferences->FindByParams(aParams);
}

// Cloning and clipboard transfer ----------------------------------------------------------

TResourceItem* TResourceItem::CloneItem(TCloneFlags aFlags, TCloneList* aCloneList)
{
    TResourceItem* copy = nullptr;
    {
        TUIManagerLockGuard uiLock;
        TUndoLockGuard undoLock;
        TItem* created = CreateItemOfClass(GetMetaObject());
        copy = dynamic_cast<TResourceItem*>(created);
        if (!copy) {
            delete created;
            return nullptr;
        }
        TUnseenCopiesGuard unseen;
        try {
            copy->InitManual();
            if (!(aFlags & cfNoContent)) {
                if (aCloneList)
                    aCloneList->Add(this, copy);
                copy->Assign(this, aFlags, aCloneList);
            }
        } catch (...) {
            delete copy;
            throw;
        }
    }
    return copy;
}

namespace
{
// Copies the items and the resources they refer to into a store, points the
// copies at each other and renews the copies' GUIDs.
void FillClipboardStore(TItem* aSender, const QList<TResourceItem*>& aItems, TClipboardRepository* aStore)
{
    TResourceItemCollection referenced;
    TCloneList clones;
    for (TResourceItem* item : aItems) {
        item->Notification(NotificationCode::CollectReferences, aSender, nullptr, &referenced);
        if (TResourceItem* copy = item->CloneItem(cfNoNewGUID, &clones))
            aStore->Objects()->AddToEnd(copy);
    }
    while (referenced.Count() > 0) {
        TResourceItem* entry = referenced.Get(0);
        TResourceItem* copy = nullptr;
        auto* node = dynamic_cast<TResourceItem*>(entry->Owner());
        if (node && node->InheritsClassName("TReferenceNode"))
            copy = node->CloneItem(cfNoNewGUID | cfNoSubNodes, &clones);
        else
            copy = entry->CloneItem(cfNoNewGUID, &clones);
        if (copy)
            aStore->ExternalReferences()->AddToEnd(copy);
        referenced.Remove(entry);
    }
    clones.ReplaceReferences(aStore);
    aStore->Objects()->Notification(NotificationCode::NewGUIDsExceptGlobal, nullptr, nullptr, nullptr);
}
} // namespace

void TResourceItem::ExportToClipboard(TResourceItemCollection* aItems)
{
    TUIManagerLockGuard uiLock;
    TUndoLockGuard undoLock;
    std::unique_ptr<TClipboardRepository> store(TItem::CreateManual<TClipboardRepository>());
    FillClipboardStore(this, aItems ? aItems->Items() : QList<TResourceItem*>(), store.get());
    QString text;
    if (!TDocumentWriter::SaveToJSONString(*store, text, jspFormatted))
        return;
    for (int attempt = 1;; ++attempt) {
        try {
            if (ModelServices().SetClipboardText)
                ModelServices().SetClipboardText(text);
            break;
        } catch (const EClipboardBusy&) {
            if (attempt >= 3)
                throw;
            QThread::msleep(100);
        }
    }
}

TClipboardRepository* TResourceItem::ImportFromClipboard()
{
    TUIManagerLockGuard uiLock;
    TUndoLockGuard undoLock;
    // Converted once: the text of thousands of items is many megabytes.
    const QByteArray utf8 = (ModelServices().GetClipboardText ? ModelServices().GetClipboardText() : QString()).toUtf8();
    const std::string_view text(utf8.constData(), size_t(utf8.size()));
    {
        TJSONDocument probe;
        if (!probe.Parse(text) || !probe.Root().IsObject())
            return nullptr;
    }
    auto store = std::make_unique<TClipboardRepository>();
    {
        TUnseenCopiesGuard unseen;
        TDocumentReader().LoadFromJSONUtf8(*store, text);
        store->Objects()->Notification(NotificationCode::NewGUIDs, nullptr, nullptr, nullptr);
    }
    return store.release();
}

TResourceItem* TResourceItem::CloneViaClipboardItem()
{
    TUIManagerLockGuard uiLock;
    TUndoLockGuard undoLock;
    std::string text;
    {
        std::unique_ptr<TClipboardRepository> store(new TClipboardRepository());
        try {
            FillClipboardStore(this, {this}, store.get());
            text = TDocumentWriter::SaveToJSONUtf8(*store, 0);
        } catch (const std::exception& e) {
            TItem::Log(QStringLiteral("CloneViaClipboard"), QString::fromUtf8(e.what()), QString());
            text.clear();
        }
    }
    if (text.empty())
        return nullptr;
    std::unique_ptr<TClipboardRepository> loaded(new TClipboardRepository());
    try {
        TUnseenCopiesGuard unseen;
        TDocumentReader().LoadFromJSONUtf8(*loaded, text);
    } catch (const std::exception& e) {
        TItem::Log(QStringLiteral("CloneViaClipboard"), QString::fromUtf8(e.what()), QString());
        return nullptr;
    }
    TResourceItem* first = loaded->Objects()->FirstItem();
    if (!first)
        return nullptr;
    first->Notification(NotificationCode::NewGUIDs, nullptr, nullptr, nullptr);
    loaded->Objects()->Remove(first);
    return first;
}

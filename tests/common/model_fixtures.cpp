/*
 * Two item classes for tests of the document model: a resource with plain values, one link and a
 * list of children, and a repository with two resource lists. Notifications and searches enter at
 * the store or a resource, go through the base class first and are then handed down to the lists.
 * Saving and loading use the same keys on both sides, and a loaded list takes the place of the one
 * the constructor made. Both classes delete their lists themselves, after taking the owner away.
 */
#include "model_fixtures.h"
#include "model/class_registry.h"
#include "platform/vesk_error.h"

// Runs up over all objects and is not reset here, so a test compares the count before and after.
int TTestResource::sDestroyed = 0;

TTestResource::TTestResource(TItem* aOwner) : TResourceItem(aOwner), fChildren(new TResourceItemList(this)) {}

TTestResource::~TTestResource()
{
    ClearReference(fLink);
    fChildren->SetOwner(nullptr);
    delete fChildren;
    ++sDestroyed;
}

void TTestResource::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceItem::Notification(aCode, aSender, aItem, aCollection);
    if (aCode == NotificationCode::CollectReferences)
        CollectReference(aSender, aCollection, fLink);
    // The check for a null aSender keeps an empty link from matching it. The cast gives null when
    // aItem is null or of another class, and that null is then passed on as the new target.
    if (aCode == NotificationCode::ReferenceRemoved && aSender && aSender == fLink)
        ChangeReference("Link", fLink, dynamic_cast<TTestResource*>(aItem), 0, true);
    fChildren->Notification(aCode, aSender, aItem, aCollection);
}

TItem* TTestResource::FindByParams(const TFindParams& aParams)
{
    if (TItem* found = TResourceItem::FindByParams(aParams))
        return found;
    return fChildren->FindByParams(aParams);
}

void TTestResource::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    // Read through a local that starts at 0: if the reader leaves it alone, fValue becomes 0 and
    // does not keep its old value.
    qint32 v = 0;
    ReadIntegerFromJSON(aJSON, "Value", v);
    fValue = v;
    ReadFloatFromJSON(aJSON, "Ratio", fRatio);
    ReadStringFromJSON(aJSON, "Text", fText);
    ReadEnumFromJSON(aJSON, "LED", fLED);
    ReadBytesFromJSON(aJSON, "Bytes", fBytes);
    ReadDateTimeFromJSON(aJSON, "When", fWhen);
    ReadColorFromJSON(aJSON, "Color", fColor);
    ReadGUIDArrayFromJSON(aJSON, "GUIDs", fGUIDs);
    LoadReference(this, aJSON, aLoader, "Link", fLink);
    TItem* child = nullptr;
    // When LoadClass hands back nothing, the present list stays. An object that is not a list is
    // deleted here, because nothing else takes it over.
    if (LoadClass(this, aJSON, aLoader, "Children", child)) {
        if (auto* list = dynamic_cast<TResourceItemList*>(child)) {
            fChildren->SetOwner(nullptr);
            delete fChildren;
            fChildren = list;
        } else {
            child->SetOwner(nullptr);
            delete child;
        }
    }
}

void TTestResource::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    // Thrown before the base class writes, so a refusing object adds none of its keys.
    if (fFailOnSave)
        throw EVeskError(QStringLiteral("TTestResource.SaveToJSON: refused"));
    TResourceItem::SaveToJSON(aJSON, aParams);
    WriteIntegerToJSON(aJSON, "Value", fValue);
    WriteFloatToJSON(aJSON, "Ratio", fRatio);
    WriteStringToJSON(aJSON, "Text", fText);
    WriteEnumToJSON(aJSON, "LED", fLED);
    WriteBytesToJSON(aJSON, "Bytes", fBytes);
    WriteDateTimeToJSON(aJSON, "When", fWhen);
    WriteColorToJSON(aJSON, "Color", fColor);
    WriteGUIDArrayToJSON(aJSON, "GUIDs", fGUIDs);
    StoreReference(this, aJSON, "Link", fLink);
    if (fChildren->Count() > 0)
        WriteObjectToJSON(aJSON, "Children", fChildren, aParams);
}

void TTestResource::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // A source of another class, or null, skips this block and only reaches the base class.
    // fFailOnSave is not copied: the target keeps its own.
    if (auto* s = dynamic_cast<TTestResource*>(aSource)) {
        fValue = s->fValue;
        fRatio = s->fRatio;
        fText = s->fText;
        fLED = s->fLED;
        fBytes = s->fBytes;
        fArea = s->fArea;
        fWhen = s->fWhen;
        fColor = s->fColor;
        fGUIDs = s->fGUIDs;
        SetReference(fLink, s->fLink, 0, false);
        fChildren->Assign(s->fChildren, aFlags, aCloneList);
    }
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}

TTestStore::TTestStore(TItem* aOwner)
    : TBaseRepository(aOwner), fThings(new TResourceItemList(this)), fOthers(new TResourceItemList(this))
{
}

TTestStore::~TTestStore()
{
    for (TResourceItemList* l : {fThings, fOthers}) {
        l->SetOwner(nullptr);
        delete l;
    }
}

TResourceItemList* TTestStore::GetListForClass(const QMetaObject* aClass)
{
    // Compares the exact class: a class derived from TTestResource has its own meta-object and
    // gets nullptr. fThings is never the answer.
    return aClass == &TTestResource::staticMetaObject ? fOthers : nullptr;
}

void TTestStore::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TBaseRepository::Notification(aCode, aSender, aItem, aCollection);
    fThings->Notification(aCode, aSender, aItem, aCollection);
    fOthers->Notification(aCode, aSender, aItem, aCollection);
}

TItem* TTestStore::FindByParams(const TFindParams& aParams)
{
    if (TItem* f = TBaseRepository::FindByParams(aParams))
        return f;
    if (TItem* f = fThings->FindByParams(aParams))
        return f;
    return fOthers->FindByParams(aParams);
}

void TTestStore::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TBaseRepository::LoadFromJSON(aJSON, aLoader);
    // The pairs hold the addresses of the members, so that the assignment below replaces fThings
    // or fOthers itself and not a copy of the pointer.
    for (auto [key, list] : {std::pair{"Things", &fThings}, std::pair{"Others", &fOthers}}) {
        TItem* child = nullptr;
        if (LoadClass(this, aJSON, aLoader, key, child)) {
            if (auto* l = dynamic_cast<TResourceItemList*>(child)) {
                (*list)->SetOwner(nullptr);
                delete *list;
                *list = l;
            } else {
                child->SetOwner(nullptr);
                delete child;
            }
        }
    }
}

void TTestStore::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TBaseRepository::SaveToJSON(aJSON, aParams);
    // Both lists are written even when empty, unlike the children of a TTestResource.
    WriteObjectToJSON(aJSON, "Things", fThings, aParams);
    WriteObjectToJSON(aJSON, "Others", fOthers, aParams);
}

void RegisterTestClasses()
{
    RegisterItemClass<TTestResource>();
    RegisterItemClass<TTestStore>();
}

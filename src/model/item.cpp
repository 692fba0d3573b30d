/*
 * Gives model objects an owner link and a GUID, and answers many questions by walking that link.
 * Modified, GetRepository, GetMDIForm and GetStructureLock climb from owner to owner until an
 * override answers or the root is reached. FindByGUID, FindEquivalent and FindSystemVariableNode
 * fill a TFindParams and go through the virtual FindByParams, which here tests just the item
 * itself. Enumeration values are read by name through a per-thread table that is built on first
 * use.
 */
#include "model/item.h"
#include "model/clipboard_repository.h"
#include "model/item_collection.h"
#include "model/model_services.h"
#include "model/project.h"
#include "model/reference_loader.h"
#include "model/resource_item.h"
#include "model/undo_recorder.h"
#include "platform/vesk_error.h"
#include <QTime>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

TItem::TItem(TItem* aOwner) : fGUID(CreateGUID())
{
    // During construction the virtual OwnerChanged resolves to the empty version here, so a
    // derived class's override does not run for the first owner.
    SetOwner(aOwner);
}

TItem::~TItem() = default;

bool TItem::InheritsClassName(const char* aClassName) const
{
    for (const QMetaObject* m = GetMetaObject(); m; m = m->superClass())
        if (std::strcmp(m->className(), aClassName) == 0)
            return true;
    return false;
}

void TItem::Free(TItem* aItem)
{
    if (!aItem)
        return;
    // Deleting now would leave the list with a dangling pointer, so an item must lose its list
    // owner before it is freed. Owners of other kinds do not block this.
    if (dynamic_cast<TItemList*>(aItem->fOwner))
        throw EVeskError(QStringLiteral("%1:Destroy: Item has still an ItemList Owner!").arg(aItem->ClassName()));
    delete aItem;
}

int TItem::GetIndex() const
{
    if (auto* list = dynamic_cast<TItemList*>(fOwner))
        return list->IndexOf(this);
    return -1;
}

void TItem::Modified()
{
    // Without an open project the change goes no further. Otherwise it climbs until an override
    // handles it or an item has no owner.
    if (GetProject() && fOwner)
        fOwner->Modified();
}

void TItem::OwnerChanged() {}
bool TItem::IsSelectable(TUIControlFlags) const { return true; }

// Tests this item alone; a class with children has to override it to search them. Mode 3 ends in
// the default branch, as a plain item has no node type to compare.
TItem* TItem::FindByParams(const TFindParams& aParams)
{
    switch (aParams.Mode) {
    case 0:
    case 1:
        return fGUID == aParams.GUID ? this : nullptr;
    case 2:
        return aParams.ItemClass && InheritsClass(aParams.ItemClass) ? this : nullptr;
    case fpmVisitAll:
        if (aParams.Visitor)
            (*aParams.Visitor)(this);
        // Nil even after a visit, so that being visited never looks like a match.
        return nullptr;
    default:
        return nullptr;
    }
}

void TItem::Notification(TNotificationCode aCode, TItem*, TItem*, TResourceItemCollection*)
{
    // The second code spares items of the shared library, whose GUIDs stay as they are.
    if (aCode == NotificationCode::NewGUIDs || (aCode == NotificationCode::NewGUIDsExceptGlobal && !BelongsToGlobalRepository()))
        fGUID = CreateGUID();
}

bool TItem::BelongsToGlobalRepository() const { return false; }

void TItem::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader*)
{
    ReadGUIDFromJSON(aJSON, "GUID", fGUID);
}

void TItem::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas) const
{
    aJSON.Key("Classname");
    aJSON.StringUtf8(GetMetaObject()->className());
    WriteGUIDToJSON(aJSON, "GUID", fGUID);
}

void TItem::CollectLibraryItems(const QStringList&, TResourceItemCollection*, int&) {}
bool TItem::IsLibraryItem() const { return false; }
bool TItem::CheckJSON(const TJSONValue&) { return true; }
void TItem::InitDefaults(TBaseRepository*) {}
TDocumentWindow* TItem::GetMDIForm(bool aShow) { return fOwner ? fOwner->GetMDIForm(aShow) : nullptr; }
TBaseRepository* TItem::GetRepository() const { return fOwner ? fOwner->GetRepository() : nullptr; }
bool TItem::IsReferenceActive(TResourceItem*) const { return true; }
bool TItem::CanExport() const { return true; }
std::recursive_mutex* TItem::GetStructureLock() const { return fOwner ? fOwner->GetStructureLock() : nullptr; }

void TItem::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList*)
{
    // Without cfNoNewGUID the copy keeps the GUID it got when it was constructed, so source and
    // copy stay distinct.
    if (aSource && (aFlags & cfNoNewGUID))
        fGUID = aSource->fGUID;
}

void TItem::InitManual()
{
    if (TVeskIoTProject* project = GetProject())
        InitDefaults(project->GetRepository());
}

TItem* TItem::CreateLockedForManual(const std::function<TItem*()>& aCreate)
{
    // Taken before aCreate runs, so construction and defaults both fall under the undo lock.
    TUndoLockGuard lock;
    // Frees the item if InitManual throws. aCreate must not return nil, since the result is used
    // unchecked.
    std::unique_ptr<TItem> item(aCreate());
    item->InitManual();
    return item.release();
}

void TItem::SetOwner(TItem* aOwner)
{
    if (aOwner == fOwner)
        return;
    // Changes just the link: neither the old nor the new owner is told here, so adding to or
    // removing from a list is separate work.
    fOwner = aOwner;
    OwnerChanged();
}

bool TItem::IsOwnedBy(const TItem* aItem) const
{
    if (!aItem)
        return false;
    // Starts at the owner, so an item does not count as owned by itself. The loop relies on the
    // owner chain having no cycle.
    for (TItem* o = fOwner; o; o = o->fOwner)
        if (o == aItem)
            return true;
    return false;
}

TItem* TItem::Root()
{
    TItem* r = this;
    while (r->fOwner)
        r = r->fOwner;
    return r;
}

TItem* TItem::FindByGUID(const QUuid& aGUID)
{
    TFindParams p;
    p.Mode = 0;
    p.GUID = aGUID;
    return FindByParams(p);
}

TItem* TItem::FindEquivalent(TItem* aItem)
{
    if (!aItem)
        return nullptr;
    TFindParams p;
    p.Mode = 1;
    p.GUID = aItem->fGUID;
    // Overrides get the item as well and may match by more than the GUID; the version here
    // compares the GUID alone.
    p.Item = aItem;
    return FindByParams(p);
}

TItem* TItem::FindSystemVariableNode(int aNodeType)
{
    TFindParams p;
    p.Mode = 3;
    p.NodeType = aNodeType;
    return FindByParams(p);
}

QString TItem::GetCrossLinkName() const
{
    QStringList parts;
    // Climbs from the item to its root and prepends each text, so the outermost name comes first:
    // a "Lamp" inside a "Room" gives "Room\Lamp". Items that are not resources, or have neither
    // hint nor caption, leave no gap.
    for (const TItem* i = this; i; i = i->fOwner) {
        if (i->InheritsClassName("TReferenceNode") || i->InheritsClassName("TResourceDataset") || i->InheritsClassName("TNodeList"))
            continue;
        if (auto* r = dynamic_cast<const TResourceItem*>(i)) {
            QString text = r->GetHint();
            if (text.isEmpty())
                text = r->GetCaption(ctCaption);
            if (!text.isEmpty())
                parts.prepend(text);
        }
    }
    return parts.join(QLatin1Char('\\'));
}

void TItem::LogFailure(const QString& aFunction, const std::exception& aError)
{
    const auto* vesk = dynamic_cast<const EVeskError*>(&aError);
    // EVeskError carries its own QString message; what() of other exceptions is taken as UTF-8.
    Log(aFunction, vesk ? vesk->Message() : QString::fromUtf8(aError.what()), QStringLiteral("Exception"));
}

void TItem::Log(const QString& aFunction, const QString& aEvent, const QString& aState)
{
    ModelServices().LogRow(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")), aFunction, aEvent, aState);
}

void TItem::SetLogHandler(std::function<void(const QString&, const QString&, const QString&)> aHandler)
{
    if (!aHandler) {
        ModelServices().LogRow = nullptr;
        return;
    }
    // The handler takes three texts, so the time that Log puts first is dropped here.
    ModelServices().LogRow = [aHandler](const QString&, const QString& f, const QString& e, const QString& s) { aHandler(f, e, s); };
}

// Enumerations --------------------------------------------------------------

namespace
{
char AsciiLower(char aChar)
{
    // Bytes outside A to Z pass unchanged, so UTF-8 sequences stay whole and the locale plays no
    // part.
    return aChar >= 'A' && aChar <= 'Z' ? char(aChar - 'A' + 'a') : aChar;
}

// An enumeration's value names in lower case, each with the value of the
// first name that reads so regardless of case; built once per thread and
// enumeration (documents name thousands of values of enumerations with over
// a hundred names).
struct TEnumNames
{
    const QMetaObject* fClass = nullptr;
    const char* fName = nullptr;
    std::vector<std::string> fLower; // the keys of fValues point here
    std::unordered_map<std::string_view, int> fValues;
};

const TEnumNames& EnumNames(const QMetaEnum& aEnum)
{
    // A document names values of a handful of enumerations, over and over.
    thread_local std::vector<std::unique_ptr<TEnumNames>> all;
    const QMetaObject* owner = aEnum.enclosingMetaObject();
    const char* name = aEnum.name();
    // Compares the name by address, not by text, together with the enclosing meta-object, which
    // keeps a lookup cheap. Both pointers must outlive the table entry.
    for (const auto& names : all)
        if (names->fClass == owner && names->fName == name)
            return *names;
    auto names = std::make_unique<TEnumNames>();
    names->fClass = owner;
    names->fName = name;
    // The map's keys are views into these strings. Short strings hold their characters inside the
    // object, so a reallocation after the map is filled would leave the keys dangling; that is why
    // all names are stored first and the map is filled in a second pass.
    names->fLower.reserve(size_t(aEnum.keyCount()));
    for (int i = 0; i < aEnum.keyCount(); ++i) {
        std::string lower(aEnum.key(i));
        for (char& c : lower)
            c = AsciiLower(c);
        names->fLower.push_back(std::move(lower));
    }
    for (int i = 0; i < aEnum.keyCount(); ++i)
        names->fValues.emplace(names->fLower[size_t(i)], aEnum.value(i)); // the first name stays
    // Entries are held by pointer, so references returned earlier stay valid when the vector
    // grows.
    all.push_back(std::move(names));
    return *all.back();
}
} // namespace

bool TItem::ReadEnumValue(const TJSONValue& aJSON, std::string_view aKey, const QMetaEnum& aEnum, int& aValue)
{
    // Set before any check, so a missing key, a wrong type or an unknown name still leaves the
    // caller with the first declared value, or 0 when there is none.
    aValue = aEnum.isValid() && aEnum.keyCount() > 0 ? aEnum.value(0) : 0;
    std::string_view text;
    // The limit matches the stack buffer below: 255 characters are still looked up, 256 count as
    // no match.
    if (!aJSON.Get(aKey).GetString(text) || text.size() >= 256 || !aEnum.isValid())
        return false;
    // Value names are identifiers: compared without regard to ASCII case.
    char lower[256];
    for (size_t i = 0; i < text.size(); ++i)
        lower[i] = AsciiLower(text[i]);
    const TEnumNames& names = EnumNames(aEnum);
    const auto it = names.fValues.find(std::string_view(lower, text.size()));
    if (it == names.fValues.end())
        return false;
    aValue = it->second;
    return true;
}

void TItem::WriteEnumValue(TJSONWriter& aJSON, std::string_view aKey, const QMetaEnum& aEnum, int aValue)
{
    // A value without a name, such as a combination of flags, gives nil and is written as empty
    // text; its number is not kept.
    const char* key = aEnum.valueToKey(aValue);
    aJSON.Key(aKey);
    aJSON.StringUtf8(key ? key : "");
}

#include "model/class_registry.h"
#include "model/clipboard_repository.h"
#include "model/item.h"
#include "model/item_collection.h"
#include "model/reference_loader.h"
#include "model/resource_item.h"
#include "model/resource_item_collection.h"
#include "model/undo_recorder.h"
#include <QHash>
#include <QMutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace
{
struct TClassEntry
{
    const QMetaObject* fClass;
    TItemFactory fFactory;
};

// Looks names up as string views: a document load asks once per item.
struct TNameHash
{
    using is_transparent = void;
    size_t operator()(std::string_view aName) const noexcept { return std::hash<std::string_view>()(aName); }
};

struct TRegistry
{
    QMutex fMutex;
    std::unordered_map<std::string, TClassEntry, TNameHash, std::equal_to<>> fByName;
    QHash<const QMetaObject*, TItemFactory> fByClass;
    QHash<const QMetaObject*, TItemFactory> fManualByClass;
};

void RegisterLocked(TRegistry& aRegistry, const QMetaObject* aClass, TItemFactory aFactory)
{
    aRegistry.fByName[aClass->className()] = {aClass, aFactory};
    aRegistry.fByClass.insert(aClass, aFactory);
}

TRegistry& Registry()
{
    static TRegistry* registry = [] {
        auto* r = new TRegistry;
        // The base classes; every other class registers through its
        // library's Register...Classes() at start-up.
        auto add = [r](const QMetaObject* c, TItemFactory f) { RegisterLocked(*r, c, f); };
        add(&TItem::staticMetaObject, []() -> TItem* { return new TItem(); });
        add(&TItemCollection::staticMetaObject, []() -> TItem* { return new TItemCollection(); });
        add(&TItemList::staticMetaObject, []() -> TItem* { return new TItemList(); });
        add(&TCrossLinkCollection::staticMetaObject, []() -> TItem* { return new TCrossLinkCollection(); });
        add(&TResourceItem::staticMetaObject, []() -> TItem* { return new TResourceItem(); });
        add(&TResourceItemCollection::staticMetaObject, []() -> TItem* { return new TResourceItemCollection(); });
        add(&TResourceItemList::staticMetaObject, []() -> TItem* { return new TResourceItemList(); });
        add(&TClipboardRepository::staticMetaObject, []() -> TItem* { return new TClipboardRepository(); });
        return r;
    }();
    return *registry;
}
} // namespace

void RegisterItemClass(const QMetaObject* aClass, TItemFactory aFactory)
{
    TRegistry& r = Registry();
    QMutexLocker lock(&r.fMutex);
    RegisterLocked(r, aClass, aFactory);
}

const QMetaObject* FindItemClass(std::string_view aClassName)
{
    TRegistry& r = Registry();
    QMutexLocker lock(&r.fMutex);
    auto it = r.fByName.find(aClassName);
    return it == r.fByName.end() ? nullptr : it->second.fClass;
}

bool FindItemClass(std::string_view aClassName, const QMetaObject*& aClass, TItemFactory& aFactory)
{
    TRegistry& r = Registry();
    QMutexLocker lock(&r.fMutex);
    auto it = r.fByName.find(aClassName);
    if (it == r.fByName.end())
        return false;
    aClass = it->second.fClass;
    aFactory = it->second.fFactory;
    return true;
}

TItem* CreateItemByClassName(std::string_view aClassName)
{
    TItemFactory factory = nullptr;
    {
        TRegistry& r = Registry();
        QMutexLocker lock(&r.fMutex);
        auto it = r.fByName.find(aClassName);
        if (it == r.fByName.end())
            return nullptr;
        factory = it->second.fFactory;
    }
    return factory();
}

TItem* CreateItemOfClass(const QMetaObject* aClass)
{
    TItemFactory factory = nullptr;
    {
        TRegistry& r = Registry();
        QMutexLocker lock(&r.fMutex);
        factory = r.fByClass.value(aClass, nullptr);
    }
    return factory ? factory() : nullptr;
}

void RegisterManualFactory(const QMetaObject* aClass, TItemFactory aFactory)
{
    TRegistry& r = Registry();
    QMutexLocker lock(&r.fMutex);
    r.fManualByClass.insert(aClass, aFactory);
}

TItem* CreateManualOfClass(const QMetaObject* aClass)
{
    TItemFactory manual = nullptr;
    {
        TRegistry& r = Registry();
        QMutexLocker lock(&r.fMutex);
        manual = r.fManualByClass.value(aClass, nullptr);
    }
    TUndoLockGuard undoLock;
    if (manual)
        return manual();
    TItem* item = CreateItemOfClass(aClass);
    if (item)
        item->InitManual();
    return item;
}

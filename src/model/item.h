#pragma once
// Root of every persistent model object: owner, GUID identity, flags,
// notifications down the ownership tree and the JSON constructor and writer.
#include "model/value_encoding.h"
#include "model/vesk_types.h"
#include <QMetaEnum>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <exception>
#include <functional>
#include <mutex>

class TDocumentWindow;
class TItem;
class TResourceItem;
class TResourceItemCollection;
class TBaseRepository;
class TCloneList;
class TReferenceLoader;
template<class C> class TPropertyTable;

// Search record of FindByParams; zero-filled before use.
struct TFindParams
{
    quint8 Mode = 0;                         // 0 by GUID, 1 equivalent item, 2 by class, 3 system-variable node type
    QUuid GUID;                              // modes 0 and 1
    const QMetaObject* ItemClass = nullptr;  // mode 2
    int NodeType = 0;                        // mode 3
    TItem* Item = nullptr;                   // mode 1
    // Internal mode: every item visited reports itself here (GUID index of a tree).
    std::function<void(TItem*)>* Visitor = nullptr;
};
constexpr quint8 fpmVisitAll = 255;

class TItem
{
    Q_GADGET

public:
    explicit TItem(TItem* aOwner = nullptr);
    virtual ~TItem();
    TItem(const TItem&) = delete;
    TItem& operator=(const TItem&) = delete;

    // The meta-object of the item's own class (the gadget's run-time type).
    virtual const QMetaObject* GetMetaObject() const { return &staticMetaObject; }
    QString ClassName() const { return QString::fromLatin1(GetMetaObject()->className()); }
    // True when the item is of the class or derives from it.
    bool InheritsClass(const QMetaObject* aClass) const { return GetMetaObject()->inherits(aClass); }
    // The same test by class name, for classes this layer does not know.
    bool InheritsClassName(const char* aClassName) const;

    // Frees an item. Refused ("%s:Destroy: Item has still an ItemList Owner!")
    // while an owning TItemList still holds it; nil does nothing.
    static void Free(TItem* aItem);

    TItem* Owner() const { return fOwner; }
    const QUuid& GUID() const { return fGUID; }
    void SetGUID(const QUuid& aGUID) { fGUID = aGUID; }
    TItemFlags ItemFlags = 0;

    // Virtual operations in slot order.
    virtual int GetIndex() const;
    virtual void Modified();
    virtual void OwnerChanged();
    virtual bool IsSelectable(TUIControlFlags aFlags) const;
    virtual TItem* FindByParams(const TFindParams& aParams);
    virtual void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection);
    virtual bool BelongsToGlobalRepository() const;
    // Builds the item from its JSON object (the JSON constructor).
    virtual void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader);
    // Writes the item's keys: base class first, "Classname" and "GUID" first of all.
    virtual void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const;
    virtual void CollectLibraryItems(const QStringList& aWords, TResourceItemCollection* aCollection, int& aCounter);
    virtual bool IsLibraryItem() const;
    virtual bool CheckJSON(const TJSONValue& aJSON);
    virtual void InitDefaults(TBaseRepository* aRepository);
    virtual TDocumentWindow* GetMDIForm(bool aShow = false);
    virtual TBaseRepository* GetRepository() const;
    virtual bool IsReferenceActive(TResourceItem* aResource) const;
    virtual bool CanExport() const;
    virtual void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList);
    // The lock that guards the structure of this item's tree (lists gaining,
    // losing or reordering items) against a worker thread that walks it, such
    // as a page list's update thread; nil when no other thread walks it.
    // Asks the owner; a page list answers with its own.
    virtual std::recursive_mutex* GetStructureLock() const;

    // For items made by the user or by code: undo locked, defaults from the project's store.
    void InitManual();
    template<class T, class... A> static T* CreateManual(A&&... aArgs)
    {
        TItem* item = CreateLockedForManual([&]() -> TItem* { return new T(std::forward<A>(aArgs)...); });
        return static_cast<T*>(item);
    }

    void SetOwner(TItem* aOwner);
    bool IsOwnedBy(const TItem* aItem) const;
    TItem* Root();
    template<class T> T* FindOwnerOfClass() const
    {
        for (TItem* o = fOwner; o; o = o->fOwner)
            if (T* t = dynamic_cast<T*>(o))
                return t;
        return nullptr;
    }

    TItem* FindByGUID(const QUuid& aGUID);
    TItem* FindEquivalent(TItem* aItem);
    TItem* FindSystemVariableNode(int aNodeType);
    QString GetCrossLinkName() const;

    // Appends a row to the main window's event list when a handler is installed.
    static void Log(const QString& aFunction, const QString& aEvent, const QString& aState);
    // A failure that cannot be passed on (a destructor, a child left out of a save), with its context.
    static void LogFailure(const QString& aFunction, const std::exception& aError);
    static void SetLogHandler(std::function<void(const QString&, const QString&, const QString&)> aHandler);

    // Enumerations by value name.
    template<class T> static bool ReadEnumFromJSON(const TJSONValue& aJSON, std::string_view aKey, T& aValue)
    {
        // Any value of a fixed underlying type is a valid value: a damaged or newer
        // file cannot make an enumeration hold what its type cannot.
        static_assert(requires { T{0}; }, "an enumeration read from files needs a fixed underlying type");
        int v = 0;
        const bool ok = ReadEnumValue(aJSON, aKey, QMetaEnum::fromType<T>(), v);
        aValue = static_cast<T>(v);
        return ok;
    }
    template<class T> static void WriteEnumToJSON(TJSONWriter& aJSON, std::string_view aKey, T aValue)
    {
        WriteEnumValue(aJSON, aKey, QMetaEnum::fromType<T>(), static_cast<int>(aValue));
    }
    // Names match ignoring ASCII case; no match gives the first value (0) and False.
    static bool ReadEnumValue(const TJSONValue& aJSON, std::string_view aKey, const QMetaEnum& aEnum, int& aValue);
    static void WriteEnumValue(TJSONWriter& aJSON, std::string_view aKey, const QMetaEnum& aEnum, int aValue);

protected:
    static TItem* CreateLockedForManual(const std::function<TItem*()>& aCreate);

private:
    TItem* fOwner = nullptr;
    QUuid fGUID;
};

// Holds the structure lock of an item's tree for a scope (nothing when it has none).
class TStructureLockGuard
{
public:
    explicit TStructureLockGuard(const TItem* aItem) : fLock(aItem ? aItem->GetStructureLock() : nullptr)
    {
        if (fLock)
            fLock->lock();
    }
    ~TStructureLockGuard()
    {
        if (fLock)
            fLock->unlock();
    }
    TStructureLockGuard(const TStructureLockGuard&) = delete;
    TStructureLockGuard& operator=(const TStructureLockGuard&) = delete;

private:
    std::recursive_mutex* fLock;
};

// Declares the virtual meta-object accessor of an item class (after Q_GADGET).
#define VESK_ITEM_CLASS \
public: \
    const QMetaObject* GetMetaObject() const override { return &staticMetaObject; } \
private:

// The current project (project.h) and the loaded shared library
// (global_repository.h); nil while there is none.
class TVeskIoTProject;
class TGlobalRepository;
TVeskIoTProject* GetProject();
TGlobalRepository* GetGlobalRepository();

#pragma once
// References between items: stored as owner GUID plus item GUID, resolved
// after the whole document is built; cross links keep track of who refers to
// a resource.
#include "model/item_collection.h"
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <vector>

class TResourceItem;
class TBaseRepository;

// Writes the resolved target into the reference field; answers whether the
// field now holds a target.
using TReferenceSetter = std::function<bool(TResourceItem* aTarget)>;

// A reference as the file wrote it ({"List"|"Node": owner, "Item": target}),
// kept by the item that holds it while no loaded item answers it (a link
// into another shared library): saved again unchanged, so the file is whole
// again where its own library is loaded. Key is the reference's key, which
// is also the name of the property that sets it; Field the field it fills.
struct TKeptReference
{
    QByteArray Key;
    const void* Field = nullptr;
    QUuid OwnerGUID;
    QUuid ItemGUID;
    bool Node = false;
};

// A child object that a load left out: its class name, GUID and name as the
// text gave them (empty or null when missing) and why; where it was, as the
// names of the items it lay in ("Haus\Ordner"). Problems that leave no item
// out (a reference refused) have ItemLeftOut False. A reference that no
// loaded item answers, and that is kept as written, has Key set: the
// reference's key; then the names are those of the item that holds it and
// GUID is the target's.
struct TLoadProblem
{
    QString ClassName;
    QUuid GUID;
    QString Reason;
    QString Name;
    QString Where;
    bool ItemLeftOut = false;
    QString Key;
};

class TReferenceLoader
{
public:
    TReferenceLoader();
    ~TReferenceLoader();

    // aWritten: the reference as written (its key, field and owner kind);
    // kept by the owner when nothing answers it.
    void RegisterReference(const QUuid& aOwnerGUID, const QUuid& aItemGUID, TReferenceSetter aSetter, TItem* aReferenceOwner,
                           const TKeptReference& aWritten = {});
    void RegisterSearchItem(TItem* aItem);
    void UnRegisterSearchItem(TItem* aItem);
    // Resolves and frees every registered reference.
    void Process(TBaseRepository* aRepository);

    // Registration counter; DiscardSince drops what a failed child registered.
    quint64 Sequence() const { return fSequence; }
    void DiscardSince(quint64 aSequence);
    // The item the document is loaded into (its tree is indexed by GUID once).
    void SetDocumentRoot(TItem* aRoot) { fDocumentRoot = aRoot; }
    TItem* DocumentRoot() const { return fDocumentRoot; }
    // The children being built, outermost first (LoadClass enters and leaves
    // them): where a child left out lay.
    void EnterChild(TItem* aItem) { fBuilding.append(aItem); }
    void LeaveChild() { fBuilding.removeLast(); }
    const QList<TItem*>& Building() const { return fBuilding; }
    TBaseRepository* Repository() const { return fRepository; }
    // The children left out so far, in the order the load met them.
    void AddLoadProblem(const TLoadProblem& aProblem) { fLoadProblems.append(aProblem); }
    const QList<TLoadProblem>& LoadProblems() const { return fLoadProblems; }

private:
    struct TLoaderItem
    {
        QUuid fGUID;
        TReferenceSetter fSetter;
        TItem* fReferenceOwner;
        quint64 fSequence;
        QByteArray fKey;
        const void* fField;
        bool fNode;
    };
    struct TLoaderList
    {
        QUuid fGUID;
        TItem* fSearchItem = nullptr;
        quint64 fSearchSequence = 0;
        std::vector<TLoaderItem> fItems;
    };
    TLoaderList& ListFor(const QUuid& aGUID);
    void ResolveOne(TLoaderList& aList, TLoaderItem& aItem);
    TItem* FindTarget(TLoaderList& aList, const QUuid& aGUID);
    TItem* LookupIn(TItem* aTree, QHash<QUuid, TItem*>& aIndex, bool& aBuilt, const QUuid& aGUID);
    void ApplyClipboardRule(TItem*& aTarget);
    void KeepUnresolved(const TLoaderList& aList, const TLoaderItem& aItem);

    std::vector<std::unique_ptr<TLoaderList>> fLists;
    QHash<QUuid, size_t> fListIndex;
    TBaseRepository* fRepository = nullptr;
    TItem* fDocumentRoot = nullptr;
    quint64 fSequence = 0;
    QList<TLoadProblem> fLoadProblems;
    QList<TItem*> fBuilding; // Not owned.
    QHash<QUuid, TItem*> fDocumentIndex, fProjectIndex, fProjectRepositoryIndex, fGlobalIndex;
    bool fDocumentIndexBuilt = false, fProjectIndexBuilt = false, fProjectRepositoryIndexBuilt = false, fGlobalIndexBuilt = false;
};

// The items that refer to a resource item; each at most once; never saved.
class TCrossLinkCollection : public TItemCollection
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TCrossLinkCollection(TItem* aOwner = nullptr);
    ~TCrossLinkCollection() override;

    TResourceItem* Get(int aIndex) const;
    bool Contains(const TItem* aItem) const { return fIndex.contains(aItem); }
    int Insert(TItem* aItem, int aPosition) override;
    void Remove(TItem* aItem) override;
    void Clear() override;

protected:
    void DoPack() const override;

private:
    mutable QHash<const TItem*, qsizetype> fIndex; // item -> position in fList
};

// Writes {"List"|"Node": owner GUID, "Item": target GUID}; with an empty key
// the object is appended to the current array. For nil, what the writer
// keeps under the key as written; otherwise nothing for nil or an owner-less target.
void StoreReference(const TItem* aWriter, TJSONWriter& aJSON, std::string_view aKey, const TResourceItem* aTarget);
// Registers a reference for resolution after the load; the field is not
// touched now. A reference that nothing answers then is kept by aOwner for
// the field aField (nil: not kept).
bool LoadReferenceEx(TItem* aOwner, const TJSONValue& aJSON, TReferenceLoader* aLoader, std::string_view aKey, const void* aField,
                     TReferenceSetter aSetter);

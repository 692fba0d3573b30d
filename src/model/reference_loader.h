#pragma once
// References between items: stored as owner GUID plus item GUID, resolved
// after the whole document is built; cross links keep track of who refers to
// a resource.
#include "model/item_collection.h"
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <vector>

class TResourceItem;
class TBaseRepository;

// Writes the resolved target into the reference field.
using TReferenceSetter = std::function<void(TResourceItem* aTarget)>;

// A child object that a load left out: its class name, GUID and name as the
// text gave them (empty or null when missing) and why; where it was, as the
// names of the items it lay in ("Haus\Ordner"). Problems that leave no item
// out (a reference refused) have ItemLeftOut False.
struct TLoadProblem
{
    QString ClassName;
    QUuid GUID;
    QString Reason;
    QString Name;
    QString Where;
    bool ItemLeftOut = false;
};

class TReferenceLoader
{
public:
    TReferenceLoader();
    ~TReferenceLoader();

    void RegisterReference(const QUuid& aOwnerGUID, const QUuid& aItemGUID, TReferenceSetter aSetter, TItem* aReferenceOwner);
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
// the object is appended to the current array. Nothing for nil or an owner-less target.
void StoreReference(const TItem* aWriter, TJSONWriter& aJSON, std::string_view aKey, const TResourceItem* aTarget);
// Registers a reference for resolution after the load; the field is not touched now.
bool LoadReferenceEx(TItem* aOwner, const TJSONValue& aJSON, TReferenceLoader* aLoader, std::string_view aKey, TReferenceSetter aSetter);

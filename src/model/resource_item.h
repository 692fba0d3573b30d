#pragma once
// A named resource: name, captions, hint and category, the items that refer to
// it (cross links), user operations inside undo sections, and the generic
// undoable property setters.
#include "model/cached_cast.h"
#include "model/item.h"
#include "model/reference_loader.h"
#include <QMetaProperty>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QImage;
class QPoint;
class TCrossLinkCollection;
class TResourceItemList;
class TResourceItemCollection;

using TEditCallback = std::function<void(TResourceItem* aSender, int aCallbackType)>;
enum TEditCallbackType : int { ectValueChanged, ectConnectedChanged };

class TResourceItem : public TItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(QString EditName READ EditName WRITE SetEditName)
    Q_PROPERTY(QString Hint READ GetHint)
    Q_PROPERTY(QString Category READ GetCategory)

public:
    explicit TResourceItem(TItem* aOwner = nullptr);
    ~TResourceItem() override;
    // The persistent properties (model/property_table.h).
    static const TPropertyTable<TResourceItem>& Properties();

    const QString& EditName() const { return fEditName; }
    void SetEditName(const QString& aValue);
    // Never nil: the collection is created on first use (most items are never referred to).
    TCrossLinkCollection* CrossLinks() const;
    // How many items refer to this one, without making the collection.
    int CrossLinkCount() const;
    // True while the item's destructor tells those that refer to it: only
    // its resource-item part is left, so nobody may call on it any more.
    bool Destroying() const { return fDestroying; }
    bool DisabledInLibraryManager() const { return fDisabledInLibraryManager; }
    void SetDisabledInLibraryManager(bool aValue);
    TEditCallback fEditCallback;

    // Overrides of TItem.
    int GetIndex() const override;
    void OwnerChanged() override;
    bool BelongsToGlobalRepository() const override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void CollectLibraryItems(const QStringList& aWords, TResourceItemCollection* aCollection, int& aCounter) override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

    // Virtual operations of resource items in slot order.
    virtual QObject* GetLibraryMenuParent() const;
    virtual void CrossLinksChanged();
    virtual void Changed();
    virtual void PlaceAtDropPoint();
    virtual void AddAffectedPage(TResourceItemCollection* aCollection);
    virtual void ModifiedEx(TGraphicUpdateFlags aFlags, bool aNotify);
    virtual void SetIsHot(bool aValue);
    virtual int GetImageIndex() const;
    virtual bool NeedsReplacement() const;
    virtual QString GetCategory() const;
    virtual QString GetDetailText() const;
    virtual QString GetHint() const;
    virtual void GetNameAndHint(QString& aName, QString& aHint) const;
    // The item as one step of a path that tells where something lies, as the
    // item at aIndex of its list (-1: no list's item): its caption.
    virtual QString GetPlaceCaption(int aIndex) const;
    virtual const QMetaObject* GetEditFormClass() const;
    virtual bool GetColumnText(int aViewKind, int aColumn, QString& aText) const;
    virtual bool DragOverDrop(bool aDrop, TResourceItem* aDragged, void* aSourceBinding, void* aDestinationBinding,
                              int aModifierMode, const QPoint& aPoint, const QPoint& aHotSpot, int& aAccept);
    virtual bool MatchesFilter(const QStringList& aWords) const;
    virtual QImage* GetDragImage() const;
    virtual TResourceItem* GetReference();
    virtual QString GetDefaultName() const;
    virtual bool DoUserEdit(QObject* aControl, bool aCanCancel);
    virtual bool DoUserRemove(QObject* aControl);
    virtual bool UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const;
    virtual bool DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass);

    QString GetCaption(TCaptionType aCaptionType, bool aFullPath = false) const;
    bool EditDialog(QObject* aControl, bool aCanCancel, TDefaultResourceType aDefaultResourceType);
    bool DoUserMove(QObject* aControl, bool aMoveUp);
    bool ConfirmRemoval(TResourceItem* aIgnoreLinksOf, TResourceItem* aReplacement);
    void UpdatePopupMenuItem();
    static void UpdateAffectedPages(TResourceItem* aResource, TResourceItem* aSender, TGraphicUpdateFlags aFlags);

    // Undo sections of this item; every Enter is paired with a Leave.
    void UndoSectionEnter(QObject* aControl, TUndoSectionFlags aFlags = 0);
    void UndoSectionEnterEx(QObject* aControl, TUndoSectionFlags aFlags, const void* aMethodAddr);
    void UndoSectionLeave();

    // References ------------------------------------------------------------
    // Points a reference field at a new target, keeping both targets' cross links.
    template<class T> bool SetReference(T*& aField, T* aValue, TGraphicUpdateFlags aUpdateFlags, bool aNotify)
    {
        if (aField == aValue)
            return false;
        if (fKeptReferences)
            DropKeptReference(&aField);
        TResourceItem* old = aField;
        UnlinkFrom(old);
        {
            // A page update thread reads the fields of its pages under this lock.
            TStructureLockGuard structure(this);
            aField = aValue;
        }
        LinkTo(aValue);
        ModifiedEx(aUpdateFlags, aNotify);
        return true;
    }
    template<class T> void ClearReference(T*& aField)
    {
        if (!aField)
            return;
        TResourceItem* old = aField;
        {
            TStructureLockGuard structure(this);
            aField = nullptr;
        }
        UnlinkFrom(old);
    }
    // A field's default (a store's fallback colour or font) for a nil field:
    // stored in the field, unless the field keeps a reference as its file
    // wrote it, which the default would replace at the next save; then it is
    // only answered.
    template<class T> T* DefaultReference(T*& aField, T* aDefault, TGraphicUpdateFlags aUpdateFlags, bool aNotify)
    {
        if (aField || !aDefault)
            return aField;
        if (HoldsKeptReference(&aField))
            return aDefault;
        SetReference(aField, aDefault, aUpdateFlags, aNotify);
        return aField;
    }
    // References that no loaded item answered, kept as their file wrote them
    // (TKeptReference); each stands for its nil field until the field is set.
    void KeepReference(const TKeptReference& aReference);
    const TKeptReference* KeptReference(std::string_view aKey) const;
    bool HoldsKeptReference(const void* aField) const;
    void DropKeptReference(const void* aField);
    // The kept reference of aKey, or none, put in place of the present one
    // (undo and redo of the property of that name).
    void RestoreKeptReference(std::string_view aKey, const std::optional<TKeptReference>& aReference);
    // After assigning a reference field from aSource: what aSource keeps for
    // the same key while its own field is nil, this item keeps for aField.
    template<class T> void AssignKeptReference(const TResourceItem& aSource, std::string_view aKey, T* const& aSourceField, T*& aField)
    {
        if (fKeptReferences || aSource.fKeptReferences)
            AssignKeptReferenceOf(aSource, aKey, &aSourceField, aSourceField == nullptr, &aField);
    }
    const std::vector<TKeptReference>* KeptReferences() const { return fKeptReferences.get(); }
    // Notification 0: adds a referenced resource and lets it add its own references.
    void CollectReference(TItem* aSender, TResourceItemCollection* aCollection, TResourceItem* aReferenced);
    static bool IsActiveLink(TItem* aReferring, TItem* aItem);
    bool HasActiveLinks(TItem* aItem) const;

    // Generic undoable setters ------------------------------------------------
    // Equal value: nothing, False. Otherwise undo record (old value through the
    // property), assignment, Modified and binding refresh; True.
    // Classes name their properties in their property table (model/property_table.h),
    // whose setter comes here with the published property.
    template<class T> bool SetPropertyValue(const QMetaProperty& aProperty, T& aField, const T& aValue, TSetPropertyFlags aFlags = 0)
    {
        if (aField == aValue)
            return false;
        BeginPropertyChange(aProperty, (aFlags & spfNoUndo) == 0);
        {
            TStructureLockGuard structure(this);
            aField = aValue;
        }
        EndPropertyChange(aProperty, aFlags);
        return true;
    }
    // The same for a field other threads read (loaded and stored once).
    template<class T> bool SetPropertyValue(const QMetaProperty& aProperty, std::atomic<T>& aField, const T& aValue, TSetPropertyFlags aFlags = 0)
    {
        if (aField.load() == aValue)
            return false;
        BeginPropertyChange(aProperty, (aFlags & spfNoUndo) == 0);
        aField.store(aValue);
        EndPropertyChange(aProperty, aFlags);
        return true;
    }
    template<class T> bool ChangeReference(const QMetaProperty& aProperty, T*& aField, T* aValue, TGraphicUpdateFlags aUpdateFlags, bool aModified)
    {
        if (aField == aValue)
            return false;
        BeginPropertyChange(aProperty, true);
        SetReference(aField, aValue, aUpdateFlags, aModified);
        EndReferenceChange(aProperty);
        return true;
    }
    // The same by property name (found through GetRttiProperty).
    template<class T> bool SetPropertyValue(const char* aPropertyName, T& aField, const T& aValue, TSetPropertyFlags aFlags = 0)
    {
        if (aField == aValue)
            return false;
        return SetPropertyValue(FindProperty(aPropertyName), aField, aValue, aFlags);
    }
    template<class T> bool ChangeReference(const char* aPropertyName, T*& aField, T* aValue, TGraphicUpdateFlags aUpdateFlags, bool aModified)
    {
        if (aField == aValue)
            return false;
        return ChangeReference(FindProperty(aPropertyName), aField, aValue, aUpdateFlags, aModified);
    }

    // Cloning and the clipboard -------------------------------------------------
    TResourceItem* CloneItem(TCloneFlags aFlags, TCloneList* aCloneList);
    void ExportToClipboard(TResourceItemCollection* aItems);
    static class TClipboardRepository* ImportFromClipboard();
    // A detached deep copy made through a clipboard store (nil on failure).
    template<class T> T* CloneViaClipboard()
    {
        TResourceItem* copy = CloneViaClipboardItem();
        T* t = dynamic_cast<T*>(copy);
        if (!t && copy)
            TItem::Free(copy);
        return t;
    }

protected:
    QMetaProperty FindProperty(const char* aPropertyName) const;
    // Records the property's old value for undo (unless told not to).
    void BeginPropertyChange(const QMetaProperty& aProperty, bool aRecordUndo);
    void EndPropertyChange(const QMetaProperty& aProperty, TSetPropertyFlags aFlags);
    void EndReferenceChange(const QMetaProperty& aProperty);
    void LinkTo(TResourceItem* aTarget);
    void UnlinkFrom(TResourceItem* aTarget);
    TResourceItem* CloneViaClipboardItem();
    void AssignKeptReferenceOf(const TResourceItem& aSource, std::string_view aKey, const void* aSourceField, bool aSourceNil, const void* aField);

    bool fDisabledInLibraryManager = false;
    bool fDestroying = false;
    // Nil until the first link or the first CrossLinks() call; nil reads as empty.
    mutable TCrossLinkCollection* fCrossLinks = nullptr;
    QString fEditName;
    // Nil while the item keeps no reference (nearly always).
    std::unique_ptr<std::vector<TKeptReference>> fKeptReferences;
};

// Registers a reference field for resolution after the load.
template<class T> bool LoadReference(TItem* aOwner, const TJSONValue& aJSON, TReferenceLoader* aLoader, std::string_view aKey, T*& aField)
{
    T** field = &aField;
    return LoadReferenceEx(aOwner, aJSON, aLoader, aKey, field, [aOwner, field](TResourceItem* aTarget) {
        T* target = CachedDynamicCast<T>(aTarget);
        if (TResourceItem* owner = CachedDynamicCast<TResourceItem>(aOwner); owner && target)
            owner->SetReference(*field, target, 0, false);
        else
            *field = target;
        return target != nullptr;
    });
}

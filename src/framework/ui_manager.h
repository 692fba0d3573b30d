#pragma once
// The binding manager: the registry of bindings between window controls and
// item properties or collections, and the update lock that coalesces refreshes.
#include "design/play_sound_thread.h"
#include "model/binding_refresher.h"
#include "model/counted_objects.h"
#include "model/vesk_types.h"
#include <QHash>
#include <QPointer>
#include <QList>
#include <QMetaProperty>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QAction;
class QWidget;
class TItem;
class TResourceItem;
class TResourceItemCollection;
class TResourceItemList;
class TUIManager;

// One binding of a window control to an item property or a collection.
// Concrete bindings (edits, combo boxes, list views ...) derive from it and
// implement PutPropertyIntoControl.
class TUIControl
{
public:
    TUIControl(QWidget* aControl, bool aDragable, TResourceItem* aPropertyOwner, const QString& aPropertyName,
               TUIControlFlags aUIControlFlags);
    virtual ~TUIControl();
    TUIControl(const TUIControl&) = delete;
    TUIControl& operator=(const TUIControl&) = delete;

    // Virtual operations.
    virtual int GetViewKind() const;
    virtual TResourceItemCollection* GetSourceItemCollection() const;
    // Shows the value in the control (selection, data, focus as flagged).
    virtual void PutPropertyIntoControl(TValueControlUpdateFlags aUpdateFlags) = 0;
    // Tree-view bindings also follow every "EditName" change.
    virtual bool IsTreeView() const;

    // The refresh entry point of the manager (deferred while it is locked).
    void UpdateControl(TValueControlUpdateFlags aUpdateFlags);
    // Flags collected while the manager was locked; refreshed with them now.
    void FlushPendingUpdate();

    void SetSourceItemCollection(TResourceItemCollection* aCollection);
    void RegisterProperty(const QString& aPropertyName);
    bool HasProperty() const { return fProperty.isValid(); }
    bool IsBoundTo(const TResourceItem* aItem, const QMetaProperty& aProperty) const; // rule P
    bool ShowsItem(const TResourceItem* aItem) const;                                // rule S

    QVariant GetCurrentValue() const;
    TResourceItem* GetCurrentItem() const;
    template<class T> T* GetValueAs() const { return dynamic_cast<T*>(GetCurrentItem()); }
    void StoreValue(const QVariant& aValue);
    void SetValue(const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags);
    const QMetaObject* GetChildItemClass() const;
    QString UniqueControlName() const;

    bool fDragable;
    int fOnChangeLock = 0;
    TValueControlUpdateFlags fUpdateFlags = 0;
    QWidget* fControl;
    TResourceItem* fPropertyOwner;
    QMetaProperty fProperty;
    QVariant fTempPropertyValue;
    TUIControlFlags fUIControlFlags;
    TResourceItemCollection* fSourceItemCollection = nullptr;
    TResourceItem* fDragDropStartResource = nullptr;
    bool fDragDropOriginalResourceState = false;
    TResourceItem* fDragDropOriginalResourceGraphic = nullptr;
    QList<QMetaProperty> fAdditionalProperties;
    TDefaultResourceType fDefaultResourceType = drtNone;

private:
    mutable QString fUniqueControlName;
    mutable bool fUniqueControlNameKnown = false;
};

// The model's binding refresher and the counter of pictures, bitmaps, timers
// and threads; installs itself as both while it exists.
class TUIManager : public TBindingRefresher, public TCountedObjects
{
public:
    TUIManager();
    ~TUIManager() override;
    TUIManager(const TUIManager&) = delete;
    TUIManager& operator=(const TUIManager&) = delete;

    // Registry ------------------------------------------------------------
    // Adds a binding the caller created (the Open... members of later layers use it);
    // an existing binding of the same control is reported and replaced.
    TUIControl* Open(TUIControl* aUIControl);
    void Close(QWidget* aControl);
    void VerifyExistingUIControl(QWidget* aControl);
    // Called by a binding's destructor.
    void Unregister(TUIControl* aUIControl);
    int Count() const { return int(fControls.size()); }
    TUIControl* Get(int aIndex) const { return fControls.at(aIndex); }

    TUIControl* FindByControl(QWidget* aControl, bool aMustBeDragable) const;
    TUIControl* FindByProperty(TResourceItem* aPropertyOwner, const QMetaProperty& aProperty, const QString& aUniqueControlName) const;
    TUIControl* FindBySourceItemCollection(TResourceItemList* aResourceItemList) const;
    TUIControl* FindBySourceAndControlName(TResourceItem* aResourceItem, const QString& aUniqueControlName) const;

    // Update lock -----------------------------------------------------------
    void Lock() override { ++fUpdateLock; }
    void Unlock() override;
    bool IsLocked() const override { return fUpdateLock > 0; }

    // Fan-out of model changes ----------------------------------------------
    void UpdateByControl(QWidget* aControl, TValueControlUpdateFlags aUpdateFlags);
    void UpdateByProperty(TResourceItem* aPropertyOwner, const QMetaProperty& aProperty, TValueControlUpdateFlags aUpdateFlags) override;
    void UpdateByResource(TResourceItem* aResource, TValueControlUpdateFlags aUpdateFlags) override;
    void UpdateByResourceAndProperty(TResourceItem* aResourceAndPropertyOwner, const QMetaProperty& aProperty,
                                     TValueControlUpdateFlags aUpdateFlags) override;
    void UpdateBySourceItemCollection(TResourceItemCollection* aSourceItemCollection, TValueControlUpdateFlags aUpdateFlags) override;
    void SetValue(TResourceItem* aResource, const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags);
    void SetValue(QWidget* aControl, const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags);
    void ReplaceTempPropertyValue(const QVariant& aOldValue, const QVariant& aNewValue) override;
    // The main window's library list (a later layer installs the handler).
    void UpdateLibraryViewer(TValueControlUpdateFlags aUpdateFlags) override;

    // The model's view of the bindings of controls.
    void UpdateControl(QObject* aControl, TValueControlUpdateFlags aUpdateFlags) override;
    void SetControlValue(QObject* aControl, const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags) override;
    bool FindControlBinding(QObject* aControl, TControlBindingInfo& aInfo) const override;
    // Library menu entries, one checkable action per item.
    void UpdateLibraryMenuEntry(TResourceItem* aItem, QObject* aParent) override;
    bool RemoveLibraryMenuEntry(TResourceItem* aItem) override;
    QAction* LibraryMenuEntry(TResourceItem* aItem) const;
    void NodesChanged() override;
    QObject* GetBindingControl(void* aBinding) const override;
    void UpdateNodeClassList();
    void UpdateStatusBar();

    // Sound ---------------------------------------------------------------------
    // Hands the sound to the sound player thread, replacing what plays; 0
    // repeats play it once; returns at once.
    void PlaySound(const TSoundSample& aSound, quint16 aRepeats, double aPause);
    // A sound resource: a copy of its samples goes to the player.
    void PlaySound(TResourceItem* aSound, int aRepeatCount, double aPause) override;
    // Stops the sound player thread's playback; returns at once.
    void StopSound() override;

    // Hooks of later layers: library viewer refresh, node class rebuild, status text.
    std::function<void(TValueControlUpdateFlags)> OnUpdateLibraryViewer;
    std::function<void()> OnUpdateNodeClassList;
    std::function<void()> OnUpdateStatusBar;
    std::function<void()> OnNodesChanged;
    // The already-opened and not-unregistered message boxes.
    std::function<void(const QString&)> OnErrorMessage;

protected:
    void StatisticsChanged() override { UpdateStatusBar(); }

private:
    QList<TUIControl*> fControls;
    // Not owned: the menu the entry was put in owns it.
    QHash<TResourceItem*, QPointer<QAction>> fLibraryMenuEntries;
    int fUpdateLock = 0;
    bool fUpdateNodeClassListRequired = false;
    bool fUpdatestatusBarRequired = false;
    bool fDestroying = false;
    std::unique_ptr<TPlaySoundThread> fPlaySoundThread;
};

// The binding manager singleton; nil before creation and after release.
TUIManager* GetUIManager();

#pragma once
// How the item model refreshes the controls bound to its items. The editing
// framework's binding manager implements it and installs itself; without one
// nothing is refreshed. Controls are passed as plain objects: the model never
// looks into them.
#include "model/vesk_types.h"
#include <QMetaProperty>
#include <QVariant>

class QObject;
class QMetaObject;
class TResourceItem;
class TResourceItemCollection;

// What the model needs to know of the binding of a control.
struct TControlBindingInfo
{
    TResourceItem* PropertyOwner = nullptr;
    TDefaultResourceType DefaultResourceType = drtNone;
    TUIControlFlags UIControlFlags = 0;
    const QMetaObject* ChildItemClass = nullptr;
    TResourceItem* CurrentItem = nullptr;
};

class TBindingRefresher
{
public:
    virtual ~TBindingRefresher();

    // While locked, refreshes are collected and done once at the last unlock.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual bool IsLocked() const = 0;

    virtual void UpdateByProperty(TResourceItem* aPropertyOwner, const QMetaProperty& aProperty, TValueControlUpdateFlags aUpdateFlags) = 0;
    virtual void UpdateByResource(TResourceItem* aResource, TValueControlUpdateFlags aUpdateFlags) = 0;
    virtual void UpdateByResourceAndProperty(TResourceItem* aResourceAndPropertyOwner, const QMetaProperty& aProperty,
                                             TValueControlUpdateFlags aUpdateFlags) = 0;
    virtual void UpdateBySourceItemCollection(TResourceItemCollection* aSourceItemCollection, TValueControlUpdateFlags aUpdateFlags) = 0;
    virtual void ReplaceTempPropertyValue(const QVariant& aOldValue, const QVariant& aNewValue) = 0;
    virtual void UpdateLibraryViewer(TValueControlUpdateFlags aUpdateFlags) = 0;

    // The binding of a control (UpdateByControl, SetValue and FindByControl of the binding manager).
    virtual void UpdateControl(QObject* aControl, TValueControlUpdateFlags aUpdateFlags) = 0;
    virtual void SetControlValue(QObject* aControl, const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags) = 0;
    // False when the control has no binding.
    virtual bool FindControlBinding(QObject* aControl, TControlBindingInfo& aInfo) const = 0;

    // The check entry of a library in the library menu below aParent (made on first
    // use; it toggles the item's "disabled in library manager" state).
    virtual void UpdateLibraryMenuEntry(TResourceItem* aItem, QObject* aParent) = 0;
    // Drops the item's entry; False when it had none.
    virtual bool RemoveLibraryMenuEntry(TResourceItem* aItem) = 0;

    // The project tree's nodes were inserted, removed or changed: the cached
    // node collections are rebuilt (deferred while locked).
    virtual void NodesChanged() {}
    // The control of a binding handed through drag and drop; nil for none.
    virtual QObject* GetBindingControl(void* aBinding) const { return nullptr; }
    // Whether the main window's library list and its binding exist.
    virtual bool HasLibraryViewer() const { return false; }
    // Large, medium or small icons in the main window's library list.
    virtual void UpdateLibraryViewStyle(TLibraryViewStyle aStyle) {}
    // The project is detached and freed right after: the library list stops its
    // thread and clears its search, and it and the watch list drop their rows
    // at once (they are filled again on the next turn of the event loop).
    virtual void ProjectDoneUserInterface() {}
    // Hands a sound to the sound player (repeat count 0: once; pause in
    // seconds); the player gets a copy of its samples. Not a sound: nothing.
    virtual void PlaySound(TResourceItem* aSound, int aRepeatCount, double aPause) {}
    // Stops the sound player's playback.
    virtual void StopSound() {}
    // A drag over the switch remembers, once per drag, the single graphic that
    // was selected before it (the binding's drag-and-drop state).
    virtual bool DragDropOriginalRemembered(void* aBinding) const { return true; }
    virtual void RememberDragDropOriginal(void* aBinding, TResourceItem* aGraphic) {}
    // Stops the sound and drops the cached node collections (the project is freed).
    virtual void Cleanup() {}
    // The item is being freed: no binding may reach it afterwards (a
    // selection it holds, the owner of its property, its list).
    virtual void ItemFreed(TResourceItem* aItem) {}
};

// The refresher in use; nil when none is installed.
TBindingRefresher* GetBindingRefresher();
void SetBindingRefresher(TBindingRefresher* aRefresher);

// Holds the refresher's update lock for a scope (nothing without a refresher).
class TUIManagerLockGuard
{
public:
    TUIManagerLockGuard();
    ~TUIManagerLockGuard();
    TUIManagerLockGuard(const TUIManagerLockGuard&) = delete;
    TUIManagerLockGuard& operator=(const TUIManagerLockGuard&) = delete;

private:
    TBindingRefresher* fRefresher;
};

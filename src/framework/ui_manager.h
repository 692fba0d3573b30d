#pragma once
// The binding manager: the registry of bindings between window controls and
// item properties or collections, the update lock that coalesces refreshes,
// and small program-wide services (resource statistics in the status bar,
// node class collections, the library view, use-as-default boxes, the watch
// list removal and the sound player thread).
#include "design/play_sound_thread.h"
#include "framework/list_ui_controls.h"
#include "framework/ui_control.h"
#include "model/binding_refresher.h"
#include "model/counted_objects.h"
#include "model/vesk_types.h"
#include <QHash>
#include <QList>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <atomic>
#include <memory>

class QAction;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class QWidget;
class TCardPanel;
class TCategoryPanel;
class TComboBox;
class TFrame;
class TItem;
class TListBox;
class TListView;
class TNumberBox;
class TResourceItem;
class TResourceItemCollection;
class TResourceItemList;
class TResourceVariable;
class TTreeView;
namespace Vc { class TVcColorPicker; }
using Vc::TVcColorPicker;
class TVeskJSONComboBox;
class TVeskSwitch;
class TveskLEDColorComboBox;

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
    // Adds a binding made by one of the binding constructors; an existing
    // binding of the same control is reported and replaced.
    TUIControl* Open(TUIControl* aUIControl);
    void Close(QWidget* aControl);
    void VerifyExistingUIControl(QWidget* aControl);
    // Called by a binding's destructor.
    void Unregister(TUIControl* aUIControl);
    int Count() const { return int(fControls.size()); }
    TUIControl* Get(int aIndex) const { return fControls.at(aIndex); }
    bool Contains(const TUIControl* aUIControl) const { return fControls.contains(aUIControl); }

    TUIControl* FindByControl(QWidget* aControl, bool aMustBeDragable) const;
    TUIControl* FindByProperty(TResourceItem* aPropertyOwner, const QMetaProperty& aProperty, const QString& aUniqueControlName) const;
    TUIControl* FindBySourceItemCollection(TResourceItemList* aResourceItemList) const;
    TUIControl* FindBySourceAndControlName(TResourceItem* aResourceItem, const QString& aUniqueControlName) const;

    // The Open... family: each replaces a binding the control had, makes the
    // binding, shows the value (selection and data) and registers it.
    TUIControl* OpenEditProperty(QLineEdit* aEdit, TResourceItem* aPropertyOwner, const QString& aPropertyName);
    TUIControl* OpenEditProperty(QLineEdit* aEdit, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                 TResourceItemCollection* aSourceItemCollection);
    TUIControl* OpenMemoProperty(QPlainTextEdit* aMemo, TResourceItem* aPropertyOwner, const QString& aPropertyName);
    TUIControl* OpenCheckBoxProperty(QCheckBox* aCheckBox, TResourceItem* aPropertyOwner, const QString& aPropertyName);
    TUIControl* OpenTrackBarProperty(QSlider* aTrackBar, TResourceItem* aPropertyOwner, const QString& aPropertyName);
    TUIControl* OpenNumberBoxProperty(TNumberBox* aNumberBox, TResourceItem* aPropertyOwner, const QString& aPropertyName);
    TUIControl* OpenNumberBoxProperty(TNumberBox* aNumberBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                      double aMinValue, double aMaxValue);
    TUIControl* OpenNumberBoxProperty(TNumberBox* aNumberBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                      int aMinValue, int aMaxValue);
    TUIControl* OpenComboBoxProperty(TComboBox* aComboBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                     const QStringList& aNames, TPrepareControlEvent aPrepareControlEvent = nullptr);
    TUIControl* OpenComboBoxProperty(TComboBox* aComboBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                     TCardPanel* aCardPanel, TPrepareControlEvent aPrepareControlEvent = nullptr);
    TUIControl* OpenComboBoxProperty(TComboBox* aComboBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                     TUIControlFlags aUIControlFlags, TResourceItemCollection* aSourceItemCollection);
    TUIControl* OpenListBoxProperty(TListBox* aListBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                    const QStringList& aNames, TPrepareControlEvent aPrepareControlEvent = nullptr);
    TUIControl* OpenListBoxProperty(TListBox* aListBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                    TUIControlFlags aUIControlFlags, TResourceItemCollection* aSourceItemCollection);
    TUIControl* OpenVcColorPickerProperty(TVcColorPicker* aVcColorPicker, TResourceItem* aPropertyOwner, const QString& aPropertyName);
    TUIControl* OpenJSONProperty(TVeskJSONComboBox* aJSONComboBox, TResourceItem* aPropertyOwner, const QString& aPropertyName);
    TUIControl* OpenveskLEDColorProperty(TveskLEDColorComboBox* aveskLEDColorComboBox, TResourceItem* aPropertyOwner,
                                         const QString& aPropertyName);
    TUIControl* OpenVeskSwitch(TVeskSwitch* aVeskSwitch, TResourceItem* aPropertyOwner, TResourceItemCollection* aSourceItemCollection);
    TFilteredUIControl* OpenListViewProperty(TListView* aListView, TResourceItem* aPropertyOwner, TUIControlFlags aUIControlFlags,
                                             TResourceItemCollection* aSourceItemCollection);
    // The last three show nothing yet: their windows fill them later.
    TWatchUIControl* OpenWatchViewer(TListView* aListView);
    TLibraryUIControl* OpenLibraryManager(TListView* aListView);
    TUIControl* OpenProjectTree(TTreeView* aTreeView);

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
    // Minimum and maximum of a number box; other controls are left alone.
    void UpdateMinMax(QWidget* aControl, double aMinValue, double aMaxValue);
    void NodesChanged() override;

    // The model's view of the bindings of controls.
    void UpdateControl(QObject* aControl, TValueControlUpdateFlags aUpdateFlags) override;
    void SetControlValue(QObject* aControl, const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags) override;
    bool FindControlBinding(QObject* aControl, TControlBindingInfo& aInfo) const override;
    QObject* GetBindingControl(void* aBinding) const override;
    bool DragDropOriginalRemembered(void* aBinding) const override;
    void RememberDragDropOriginal(void* aBinding, TResourceItem* aGraphic) override;
    // Library menu entries, one checkable action per item.
    void UpdateLibraryMenuEntry(TResourceItem* aItem, QObject* aParent) override;
    bool RemoveLibraryMenuEntry(TResourceItem* aItem) override;
    QAction* LibraryMenuEntry(TResourceItem* aItem) const;

    // The main window's library list (nothing without it or its binding) ----------
    TLibraryUIControl* LibraryViewer() const;
    bool HasLibraryViewer() const override { return LibraryViewer() != nullptr; }
    void UpdateLibraryViewer(TValueControlUpdateFlags aUpdateFlags) override;
    void UpdateLibraryViewStyle(TLibraryViewStyle aViewStyle) override;
    void UpdateLibraryDisabled(bool aDisabled, const QMetaObject* aResourceItemClass);
    void UpdateLibraryDisabledLibraries(const QList<QUuid>& aDisabledLibraries);
    TLibrariesStates GetLibrariesStates(const QMetaObject* aResourceItemClass) const;
    void ProjectDoneUserInterface() override;

    // Node class collections ----------------------------------------------------
    // The cached collection of every tree node of the class (project and shared library).
    TResourceItemCollection* GetNodeClassCollection(const QMetaObject* aResourceItemClass);
    void UpdateNodeClassList();
    int NodeClassCount() const { return int(fNodeClassList.size()); }

    // Use-as-default check boxes of editor dialogs -------------------------------
    void OpenUseAsDefault(QCheckBox* aCheckBox, TResourceItem* aPropertyOwner, TDefaultResourceType aDefaultResourceType);
    void SetUseAsDefault(QCheckBox* aCheckBox, TResourceItem* aPropertyOwner, TDefaultResourceType aDefaultResourceType);

    // Watch list ------------------------------------------------------------------
    bool CanRemoveAllWatchItems(QWidget* aControl) const;
    void RemoveAllWatchItems(QWidget* aControl);

    // Sound -------------------------------------------------------------------------
    // Hands the sound to the sound player thread, replacing what plays; 0
    // repeats play it once; returns at once.
    void PlaySound(const TSoundSample& aSound, quint16 aRepeats, double aPause);
    // A sound resource: a copy of its samples goes to the player.
    void PlaySound(TResourceItem* aSound, int aRepeatCount, double aPause) override;
    // Stops the sound player thread's playback; returns at once.
    void StopSound() override;
    // Under the update lock: stops the sound and frees the node class collections.
    void Cleanup() override;
    // Every binding lets go of the freed item (main thread only: items freed
    // by the start-up worker were never shown).
    void ItemFreed(TResourceItem* aItem) override;

    // Status text (panel 2 of the main window's status bar) ----------------------
    void UpdateStatusBar();
    QString StatusText() const;

    // Helpers of the windows ----------------------------------------------------------
    // The frame shown in a category panel, or nil.
    static TFrame* GetCategoryPanelChildFrame(TCategoryPanel* aCategoryPanel);
    // The nearest object up the parent chain, aComponent first, that is a T.
    template<class T> static T* FindOwnerComponent(QObject* aComponent)
    {
        for (QObject* o = aComponent; o; o = o->parent())
            if (T* t = dynamic_cast<T*>(o))
                return t;
        return nullptr;
    }
    // The value of the control's binding as an item; nil without one.
    template<class T> T* GetBoundValue(QWidget* aControl) const
    {
        TUIControl* c = FindByControl(aControl, false);
        return c ? c->GetValueAs<T>() : nullptr;
    }

protected:
    void StatisticsChanged() override { UpdateStatusBar(); }

private:
    template<class T> T* Register(T* aUIControl);
    void ShowError(const QString& aText) const;
    void FillNodeClassCollection(TResourceItemCollection* aCollection) const;
    void ClearNodeClassList();

    QList<TUIControl*> fControls;
    // Not owned: the menu the entry was put in owns it.
    QHash<TResourceItem*, QPointer<QAction>> fLibraryMenuEntries;
    // Read by the worker threads that load items, too.
    std::atomic<int> fUpdateLock { 0 };
    bool fUpdateNodeClassListRequired = false;
    // Also noted by the counting of objects made on worker threads while locked.
    std::atomic<bool> fUpdatestatusBarRequired { false };
    QList<TResourceItemCollection*> fNodeClassList; // Owned (the collections, not their items).
    std::unique_ptr<TPlaySoundThread> fPlaySoundThread;
};

// The binding manager singleton; nil before creation and after release.
TUIManager* GetUIManager();

/*
 * Keeps the list of open bindings between window controls and model items, and fans model changes
 * out to those that show the changed property, item or collection. The Open members drop an
 * earlier binding of the same control, create the new one and put it into fControls, which owns it
 * until Close or the destructor deletes it. While the update lock is held, bindings only note what
 * to refresh; the last Unlock shows it and then makes up a postponed node class or status bar
 * update. The same object also holds the collections of nodes by class, the library menu entries
 * and the sound thread, which share the bindings' lifetime.
 */
#include "framework/ui_manager.h"
#include "platform/ui_text.h"
#include "design/resource_sound.h"
#include "framework/general_helpers.h"

#include "controls/card_panel.h"
#include "controls/category_panel.h"
#include "controls/combo_box.h"
#include "controls/json_combo_box.h"
#include "controls/led_color_combo_box.h"
#include "controls/list_box.h"
#include "controls/list_view.h"
#include "controls/tree_view.h"
#include "controls/vc_color_picker.h"
#include "design/library_services.h"
#include "design/resource_sound.h"
#include "design/vesk_switch.h"
#include "controls/frame.h"
#include "controls/number_box.h"
#include "framework/main_window_controls.h"
#include "framework/ui_control.h"
#include "design/resource_graphic.h"
#include "live/resource_variable.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "model/resource_item_collection.h"
#include "model/rtti_property.h"
#include "model/undo_recorder.h"
#include "model/window_services.h"
#include "platform/main_thread_call.h"
#include "platform/prompt_service.h"
#include "platform/vesk_error.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QThread>
#include <QWidget>
#include <algorithm>

namespace
{
// Set by the constructor and cleared by the destructor, so it is nil before the first manager
// exists and after the last one is gone.
TUIManager* gUIManager = nullptr;

// The name of the form or frame a control belongs to.
QString OwnerName(const QWidget* aControl)
{
    // The walk starts at the parent, so a control that is itself a top-level window gives an empty
    // name.
    for (const QWidget* w = aControl ? aControl->parentWidget() : nullptr; w; w = w->parentWidget())
        if (w->isWindow() || qobject_cast<const TFrame*>(w))
            return w->objectName();
    return QString();
}

// Without an application object the caller counts as being on the main thread, so work is done
// directly and not handed to an event loop that does not exist.
bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
} // namespace

TUIManager* GetUIManager() { return gUIManager; }

TUIManager::TUIManager()
{
    gUIManager = this;
    SetBindingRefresher(this);
    SetCountedObjects(this);
    fPlaySoundThread = std::make_unique<TPlaySoundThread>();
    // Library pages wake the library viewer's page update thread.
    LibraryServices().TriggerLibraryUpdateThread = [this] {
        if (TLibraryUIControl* viewer = LibraryViewer())
            viewer->TriggerLibraryUpdateThread();
    };
}

// Takes down in dependency order: first the callback that captures this, then the bindings, then
// the sound thread and the lists. The global pointers are given up last, so code run by the
// earlier steps still finds the manager.
TUIManager::~TUIManager()
{
    LibraryServices().TriggerLibraryUpdateThread = nullptr;
    if (!fControls.isEmpty())
        ShowError(QStringLiteral("TUIManager.DestroyAll: %1 Controls not unregistred!").arg(fControls.size()));
    // The first entry is fetched anew each time because every deletion shortens the list. The loop
    // ends only as long as a binding's destructor calls Unregister.
    while (!fControls.isEmpty())
        delete fControls.first(); // unregisters itself
    Cleanup();
    if (fPlaySoundThread) {
        fPlaySoundThread->Terminate();
        fPlaySoundThread.reset();
    }
    ClearNodeClassList();
    // The entries are guarded pointers: an action already deleted with its parent reads as nil
    // here, and deleting nil does nothing.
    for (const QPointer<QAction>& entry : std::as_const(fLibraryMenuEntries))
        delete entry.data();
    fLibraryMenuEntries.clear();
    // The globals are cleared only while they still point to this manager, so a manager created
    // later keeps its registration.
    if (gUIManager == this)
        gUIManager = nullptr;
    if (GetBindingRefresher() == this)
        SetBindingRefresher(nullptr);
    if (GetCountedObjects() == this)
        SetCountedObjects(nullptr);
}

void TUIManager::ShowError(const QString& aText) const
{
    vesk::platform::TPromptRequest request;
    request.kind = vesk::platform::TPromptKind::pkError;
    request.buttons = vesk::platform::TPromptButtons::pbOK;
    request.text = aText;
    vesk::platform::GetPromptService().MessageBox(request);
}

// Registry ---------------------------------------------------------------------------------

TUIControl* TUIManager::Open(TUIControl* aUIControl)
{
    if (!aUIControl)
        return nullptr;
    // The binding passed in must not be registered yet, since this check would find it as the
    // existing one and delete it.
    VerifyExistingUIControl(aUIControl->fControl);
    // From here on the list owns the binding.
    fControls.append(aUIControl);
    return aUIControl;
}

void TUIManager::Close(QWidget* aControl)
{
    if (TUIControl* c = FindByControl(aControl, false))
        delete c; // unregisters itself
}

// Ensures a control has at most one binding. A second opening is reported to the user but not
// refused: the old binding is deleted and the caller goes on with the new one.
void TUIManager::VerifyExistingUIControl(QWidget* aControl)
{
    TUIControl* existing = FindByControl(aControl, false);
    if (!existing)
        return;
    ShowError(QStringLiteral("TUIManager.VerifyExistingUIControl: Control %1.%2 already opened!")
                  .arg(OwnerName(aControl), aControl ? aControl->objectName() : QString()));
    delete existing;
}

// Only takes the pointer out of the list and deletes nothing. It can run in the middle of a
// fan-out, which is why those loops test fControls.contains before they touch a binding.
void TUIManager::Unregister(TUIControl* aUIControl) { fControls.removeOne(aUIControl); }

TUIControl* TUIManager::FindByControl(QWidget* aControl, bool aMustBeDragable) const
{
    for (TUIControl* c : fControls)
        if (c->fControl == aControl && (!aMustBeDragable || c->fDragable))
            return c;
    return nullptr;
}

// Gives the first match in opening order. An empty control name accepts any control, so a property
// shown in two windows needs the name to pick one of them.
TUIControl* TUIManager::FindByProperty(TResourceItem* aPropertyOwner, const QMetaProperty& aProperty, const QString& aUniqueControlName) const
{
    if (!aProperty.isValid())
        return nullptr;
    for (TUIControl* c : fControls)
        if (c->fPropertyOwner == aPropertyOwner && c->fProperty.isValid() && SameRttiProperty(c->fProperty, aProperty) &&
            (aUniqueControlName.isEmpty() || c->UniqueControlName() == aUniqueControlName))
            return c;
    return nullptr;
}

TUIControl* TUIManager::FindBySourceItemCollection(TResourceItemList* aResourceItemList) const
{
    if (!aResourceItemList)
        return nullptr;
    // Asks the virtual getter and not the field, so a binding class that supplies its list in its
    // own way is found too.
    for (TUIControl* c : fControls)
        if (c->GetSourceItemCollection() == aResourceItemList)
            return c;
    return nullptr;
}

TUIControl* TUIManager::FindBySourceAndControlName(TResourceItem* aResourceItem, const QString& aUniqueControlName) const
{
    if (!aResourceItem)
        return nullptr;
    for (TUIControl* c : fControls) {
        TResourceItemCollection* source = c->GetSourceItemCollection();
        // A binding without a list matches by name alone, whatever item was asked for. The
        // comparison is exact, so an empty name does not act as a wildcard here as it does for
        // bindings with a list.
        if (!source && c->UniqueControlName() == aUniqueControlName)
            return c;
        // A binding with a list must list the collection that owns the item. Both tests sit in one
        // loop, so the binding opened first wins, whichever rule it meets.
        if (source && source == aResourceItem->Owner() && (aUniqueControlName.isEmpty() || c->UniqueControlName() == aUniqueControlName))
            return c;
    }
    return nullptr;
}

// Open... ------------------------------------------------------------------------------------

template<class T> T* TUIManager::Register(T* aUIControl)
{
    // The old binding goes before the new one is made, so the new one's hooks stay.
    std::unique_ptr<T> binding(aUIControl);
    // The value is shown before the binding enters the list. If showing it throws, the unique_ptr
    // frees the binding and no dead pointer stays behind; until then the manager's fan-outs do not
    // reach it either.
    binding->PutPropertyIntoControl(vcufSelection | vcufData);
    fControls.append(binding.get());
    // Ownership passes to fControls only after the append has succeeded.
    return binding.release();
}

TUIControl* TUIManager::OpenEditProperty(QLineEdit* aEdit, TResourceItem* aPropertyOwner, const QString& aPropertyName)
{
    // Must come before the Create call, here and in the other Open members: deleting an old
    // binding later could undo what the new one has set up on the same control.
    VerifyExistingUIControl(static_cast<QWidget*>(aEdit));
    return Register(TUIControl::CreateEdit(aEdit, aPropertyOwner, aPropertyName, 0));
}

TUIControl* TUIManager::OpenEditProperty(QLineEdit* aEdit, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                         TResourceItemCollection* aSourceItemCollection)
{
    VerifyExistingUIControl(static_cast<QWidget*>(aEdit));
    return Register(TUIControl::CreateEdit(aEdit, aPropertyOwner, aPropertyName, 0, aSourceItemCollection));
}

TUIControl* TUIManager::OpenMemoProperty(QPlainTextEdit* aMemo, TResourceItem* aPropertyOwner, const QString& aPropertyName)
{
    VerifyExistingUIControl(static_cast<QWidget*>(aMemo));
    return Register(TUIControl::CreateMemo(aMemo, aPropertyOwner, aPropertyName, 0));
}

TUIControl* TUIManager::OpenCheckBoxProperty(QCheckBox* aCheckBox, TResourceItem* aPropertyOwner, const QString& aPropertyName)
{
    VerifyExistingUIControl(aCheckBox);
    return Register(TUIControl::CreateCheckBox(aCheckBox, aPropertyOwner, aPropertyName, 0));
}

TUIControl* TUIManager::OpenTrackBarProperty(QSlider* aTrackBar, TResourceItem* aPropertyOwner, const QString& aPropertyName)
{
    VerifyExistingUIControl(static_cast<QWidget*>(aTrackBar));
    return Register(TUIControl::CreateTrackBar(aTrackBar, aPropertyOwner, aPropertyName, 0));
}

TUIControl* TUIManager::OpenNumberBoxProperty(TNumberBox* aNumberBox, TResourceItem* aPropertyOwner, const QString& aPropertyName)
{
    return OpenNumberBoxProperty(aNumberBox, aPropertyOwner, aPropertyName, cNoLimit, cNoLimit);
}

TUIControl* TUIManager::OpenNumberBoxProperty(TNumberBox* aNumberBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                              double aMinValue, double aMaxValue)
{
    VerifyExistingUIControl(aNumberBox);
    return Register(TUIControl::CreateNumberBox(aNumberBox, aPropertyOwner, aPropertyName, 0, aMinValue, aMaxValue));
}

TUIControl* TUIManager::OpenNumberBoxProperty(TNumberBox* aNumberBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                              int aMinValue, int aMaxValue)
{
    // The casts select the overload with double limits; with plain int arguments the call would
    // resolve to this function again and never end. Every int is exact as a double.
    return OpenNumberBoxProperty(aNumberBox, aPropertyOwner, aPropertyName, double(aMinValue), double(aMaxValue));
}

TUIControl* TUIManager::OpenComboBoxProperty(TComboBox* aComboBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                             const QStringList& aNames, TPrepareControlEvent aPrepareControlEvent)
{
    VerifyExistingUIControl(static_cast<QWidget*>(aComboBox));
    return Register(TUIControl::CreateComboBox(aComboBox, aPropertyOwner, aPropertyName, 0, aNames, std::move(aPrepareControlEvent)));
}

TUIControl* TUIManager::OpenComboBoxProperty(TComboBox* aComboBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                             TCardPanel* aCardPanel, TPrepareControlEvent aPrepareControlEvent)
{
    VerifyExistingUIControl(static_cast<QWidget*>(aComboBox));
    return Register(TUIControl::CreateComboBox(aComboBox, aPropertyOwner, aPropertyName, 0, aCardPanel, std::move(aPrepareControlEvent)));
}

TUIControl* TUIManager::OpenComboBoxProperty(TComboBox* aComboBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                             TUIControlFlags aUIControlFlags, TResourceItemCollection* aSourceItemCollection)
{
    VerifyExistingUIControl(static_cast<QWidget*>(aComboBox));
    // The caller's flags go through here, as in the other list-based openings, while the bindings
    // made from names or card captions are created with flags 0.
    return Register(TUIControl::CreateComboBox(aComboBox, aPropertyOwner, aPropertyName, aUIControlFlags, aSourceItemCollection));
}

TUIControl* TUIManager::OpenListBoxProperty(TListBox* aListBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                            const QStringList& aNames, TPrepareControlEvent aPrepareControlEvent)
{
    VerifyExistingUIControl(static_cast<QWidget*>(aListBox));
    return Register(TUIControl::CreateListBox(aListBox, aPropertyOwner, aPropertyName, 0, aNames, std::move(aPrepareControlEvent)));
}

TUIControl* TUIManager::OpenListBoxProperty(TListBox* aListBox, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                            TUIControlFlags aUIControlFlags, TResourceItemCollection* aSourceItemCollection)
{
    VerifyExistingUIControl(static_cast<QWidget*>(aListBox));
    return Register(TUIControl::CreateListBox(aListBox, aPropertyOwner, aPropertyName, aUIControlFlags, aSourceItemCollection));
}

TUIControl* TUIManager::OpenVcColorPickerProperty(TVcColorPicker* aVcColorPicker, TResourceItem* aPropertyOwner,
                                                  const QString& aPropertyName)
{
    VerifyExistingUIControl(static_cast<QWidget*>(aVcColorPicker));
    return Register(TUIControl::CreateVcColorPicker(aVcColorPicker, aPropertyOwner, aPropertyName, 0));
}

TUIControl* TUIManager::OpenJSONProperty(TVeskJSONComboBox* aJSONComboBox, TResourceItem* aPropertyOwner, const QString& aPropertyName)
{
    VerifyExistingUIControl(static_cast<QWidget*>(aJSONComboBox));
    return Register(TUIControl::CreateJSONComboBox(aJSONComboBox, aPropertyOwner, aPropertyName, 0));
}

TUIControl* TUIManager::OpenveskLEDColorProperty(TveskLEDColorComboBox* aveskLEDColorComboBox, TResourceItem* aPropertyOwner,
                                                 const QString& aPropertyName)
{
    VerifyExistingUIControl(static_cast<QWidget*>(aveskLEDColorComboBox));
    return Register(TUIControl::CreateveskLEDColorComboBox(aveskLEDColorComboBox, aPropertyOwner, aPropertyName, 0));
}

TUIControl* TUIManager::OpenVeskSwitch(TVeskSwitch* aVeskSwitch, TResourceItem* aPropertyOwner, TResourceItemCollection* aSourceItemCollection)
{
    VerifyExistingUIControl(static_cast<QWidget*>(aVeskSwitch));
    return Register(TUIControl::CreateVeskSwitch(aVeskSwitch, aPropertyOwner, aSourceItemCollection));
}

TFilteredUIControl* TUIManager::OpenListViewProperty(TListView* aListView, TResourceItem* aPropertyOwner, TUIControlFlags aUIControlFlags,
                                                     TResourceItemCollection* aSourceItemCollection)
{
    VerifyExistingUIControl(static_cast<QWidget*>(aListView));
    return Register(TFilteredUIControl::CreateListView(aListView, aPropertyOwner, aUIControlFlags, aSourceItemCollection));
}

// Registers without the first PutPropertyIntoControl that Register makes. NodesChanged later
// refreshes this list together with the node class collections.
TWatchUIControl* TUIManager::OpenWatchViewer(TListView* aListView)
{
    VerifyExistingUIControl(static_cast<QWidget*>(aListView));
    TWatchUIControl* b = TWatchUIControl::CreateListViewWatchViewer(aListView);
    fControls.append(b);
    return b;
}

TLibraryUIControl* TUIManager::OpenLibraryManager(TListView* aListView)
{
    VerifyExistingUIControl(static_cast<QWidget*>(aListView));
    TLibraryUIControl* b = TLibraryUIControl::CreateListViewLibraryManager(aListView);
    // Once in the list, this binding is what LibraryViewer finds, provided the list view is the
    // main window's library list. Before that the library members of the manager do nothing.
    fControls.append(b);
    return b;
}

TUIControl* TUIManager::OpenProjectTree(TTreeView* aTreeView)
{
    VerifyExistingUIControl(aTreeView);
    TUIControl* b = TUIControl::CreateTreeView(aTreeView);
    fControls.append(b);
    return b;
}

// Update lock and fan-out -----------------------------------------------------------------

void TUIManager::Unlock()
{
    // A surplus Unlock is ignored, so the count cannot become negative and a later lock still
    // takes effect.
    if (fUpdateLock <= 0)
        return;
    // Locks nest: with a count of 3, the first two calls leave 2 and 1 and return, and only the
    // third reaches 0 and refreshes. The count is already 0 while the refreshes run, so they are
    // carried out and not collected again.
    if (--fUpdateLock > 0)
        return;
    // Each binding once, with the union of what was asked for meanwhile.
    const QList<TUIControl*> controls = fControls;
    // Showing a value can run change events that open or close bindings. The copy keeps the
    // iteration valid, and contains compares only the pointer, so a binding deleted meanwhile is
    // skipped without being touched.
    for (TUIControl* c : controls)
        if (fControls.contains(c))
            c->FlushPendingUpdate();
    // Requests that came in during the lock left only a flag, so any number of them costs one
    // rebuild here.
    if (fUpdateNodeClassListRequired)
        UpdateNodeClassList();
    if (fUpdatestatusBarRequired)
        UpdateStatusBar();
}

void TUIManager::UpdateByControl(QWidget* aControl, TValueControlUpdateFlags aUpdateFlags)
{
    if (!aControl)
        return;
    // Locked, a binding only notes the flags and changes no list: no copy, no
    // look whether each one is still there (every attached item comes here).
    if (TUIManager* m = GetUIManager(); m && m->IsLocked()) {
        for (TUIControl* c : fControls)
            if (c->fControl == aControl)
                c->UpdateControl(aUpdateFlags);
        return;
    }
    const QList<TUIControl*> controls = fControls;
    // Walks a copy and checks each entry against the live list, for the same reason as in Unlock:
    // a refresh may close bindings that are still to come.
    for (TUIControl* c : controls)
        if (fControls.contains(c) && c->fControl == aControl)
            c->UpdateControl(aUpdateFlags);
}

void TUIManager::UpdateByProperty(TResourceItem* aPropertyOwner, const QMetaProperty& aProperty, TValueControlUpdateFlags aUpdateFlags)
{
    // An item that belongs to no repository refreshes nothing, so changes to an item still outside
    // the model stay silent. The other item-based updates keep the same rule.
    if (!aPropertyOwner || fControls.isEmpty() || !aPropertyOwner->GetRepository())
        return;
    const QList<TUIControl*> controls = fControls;
    for (TUIControl* c : controls)
        if (fControls.contains(c) && c->IsBoundTo(aPropertyOwner, aProperty))
            c->UpdateControl(aUpdateFlags);
}

void TUIManager::UpdateByResource(TResourceItem* aResource, TValueControlUpdateFlags aUpdateFlags)
{
    if (!aResource || fControls.isEmpty() || !aResource->GetRepository())
        return;
    const QList<TUIControl*> controls = fControls;
    for (TUIControl* c : controls)
        if (fControls.contains(c) && c->ShowsItem(aResource))
            c->UpdateControl(aUpdateFlags);
}

// One pass with both conditions, so a binding that is bound to the property and also shows the
// item is refreshed once. Calling UpdateByProperty and UpdateByResource in turn would refresh it
// twice.
void TUIManager::UpdateByResourceAndProperty(TResourceItem* aResourceAndPropertyOwner, const QMetaProperty& aProperty,
                                             TValueControlUpdateFlags aUpdateFlags)
{
    if (!aResourceAndPropertyOwner || fControls.isEmpty() || !aResourceAndPropertyOwner->GetRepository())
        return;
    const QList<TUIControl*> controls = fControls;
    for (TUIControl* c : controls)
        if (fControls.contains(c) && (c->IsBoundTo(aResourceAndPropertyOwner, aProperty) || c->ShowsItem(aResourceAndPropertyOwner)))
            c->UpdateControl(aUpdateFlags);
}

void TUIManager::UpdateBySourceItemCollection(TResourceItemCollection* aSourceItemCollection, TValueControlUpdateFlags aUpdateFlags)
{
    if (!aSourceItemCollection)
        return;
    const QList<TUIControl*> controls = fControls;
    // Compares the stored collection field, not the virtual getter that FindBySourceItemCollection
    // asks.
    for (TUIControl* c : controls)
        if (fControls.contains(c) && c->fSourceItemCollection == aSourceItemCollection)
            c->UpdateControl(aUpdateFlags);
}

// Unlike the Update members this changes data: each binding that shows the item stores the value,
// through its property's setter if it has one, and then displays it.
void TUIManager::SetValue(TResourceItem* aResource, const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags)
{
    if (!aResource || !aResource->GetRepository())
        return;
    const QList<TUIControl*> controls = fControls;
    for (TUIControl* c : controls)
        if (fControls.contains(c) && c->ShowsItem(aResource))
            c->SetValue(aValue, aUpdateFlags);
}

void TUIManager::SetValue(QWidget* aControl, const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags)
{
    if (!aControl)
        return;
    if (TUIControl* c = FindByControl(aControl, false))
        c->SetValue(aValue, aUpdateFlags);
}

// Swaps a value that bindings hold as their temporary value, for example when one item takes the
// place of another. StoreValue does not display anything itself, so a binding without a property
// shows the new value only at its next refresh.
void TUIManager::ReplaceTempPropertyValue(const QVariant& aOldValue, const QVariant& aNewValue)
{
    const QList<TUIControl*> controls = fControls;
    for (TUIControl* c : controls) {
        bool same = false;
        try {
            same = SameValue(c->fTempPropertyValue, aOldValue);
        } catch (const EVeskError&) {
            same = false; // values of a kind SameValue cannot compare are not the same
        }
        if (same)
            c->StoreValue(aNewValue);
    }
}

void TUIManager::UpdateMinMax(QWidget* aControl, double aMinValue, double aMaxValue)
{
    // Works on the number box directly and needs no binding; other kinds of control and nil are
    // ignored.
    if (auto* box = qobject_cast<TNumberBox*>(aControl)) {
        box->SetMinValue(aMinValue);
        box->SetMaxValue(aMaxValue);
    }
}

// The node class collections are rebuilt before the watch list is refreshed. Under the lock both
// are postponed, the first by its flag and the second by the flags its binding notes, and Unlock
// makes up for them.
void TUIManager::NodesChanged()
{
    UpdateNodeClassList();
    if (const TMainWindowControls* w = GetMainWindowControls())
        UpdateByControl(static_cast<QWidget*>(w->ListViewWatch()), vcufSelection | vcufData);
}

void TUIManager::UpdateControl(QObject* aControl, TValueControlUpdateFlags aUpdateFlags)
{
    // An object that is not a widget becomes nil in the cast, and UpdateByControl ignores nil.
    UpdateByControl(qobject_cast<QWidget*>(aControl), aUpdateFlags);
}

void TUIManager::SetControlValue(QObject* aControl, const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags)
{
    SetValue(qobject_cast<QWidget*>(aControl), aValue, aUpdateFlags);
}

QObject* TUIManager::GetBindingControl(void* aBinding) const
{
    // Drag and drop hands the bindings of this manager around.
    auto* binding = static_cast<TUIControl*>(aBinding);
    // The pointer is looked up in the list before it is used, so one whose binding was closed
    // during a drag gives nil. The untyped pointer must have been made from a TUIControl pointer,
    // because the cast back adjusts nothing.
    return binding && fControls.contains(binding) ? binding->fControl : nullptr;
}

bool TUIManager::DragDropOriginalRemembered(void* aBinding) const
{
    auto* binding = static_cast<TUIControl*>(aBinding);
    // An unknown or closed binding answers true, which tells the caller that there is nothing left
    // to remember.
    return !binding || !fControls.contains(binding) || binding->fDragDropOriginalResourceState;
}

void TUIManager::RememberDragDropOriginal(void* aBinding, TResourceItem* aGraphic)
{
    auto* binding = static_cast<TUIControl*>(aBinding);
    if (!binding || !fControls.contains(binding))
        return;
    // The flag is set even when the graphic is nil, so "had no graphic" can be told apart from
    // "not remembered yet".
    binding->fDragDropOriginalResourceState = true;
    binding->fDragDropOriginalResourceGraphic = dynamic_cast<TResourceGraphic*>(aGraphic);
}

bool TUIManager::FindControlBinding(QObject* aControl, TControlBindingInfo& aInfo) const
{
    TUIControl* c = FindByControl(qobject_cast<QWidget*>(aControl), false);
    // Without a binding aInfo is left as the caller passed it, so only the result tells whether
    // its fields mean anything.
    if (!c)
        return false;
    aInfo.PropertyOwner = c->fPropertyOwner;
    aInfo.DefaultResourceType = c->fDefaultResourceType;
    aInfo.UIControlFlags = c->fUIControlFlags;
    aInfo.ChildItemClass = c->GetChildItemClass();
    aInfo.CurrentItem = c->GetCurrentItem();
    return true;
}

void TUIManager::UpdateLibraryMenuEntry(TResourceItem* aItem, QObject* aParent)
{
    if (!aItem || !aParent)
        return;
    // Menu entries are widgets of the main thread: an item loaded on a worker
    // thread has its entry made there, and the worker waits for it.
    if (!OnMainThread()) {
        RunOnMainThread([this, aItem, aParent] { UpdateLibraryMenuEntry(aItem, aParent); });
        return;
    }
    // The lookup inserts an empty entry for a new item. An entry is also empty again after its
    // parent has deleted the action, and both cases create a fresh one below.
    QPointer<QAction>& entry = fLibraryMenuEntries[aItem];
    if (!entry) {
        entry = new QAction(aParent);
        entry->setCheckable(true);
        // The handler keeps the bare item pointer, so RemoveLibraryMenuEntry must run before the
        // item is freed. A click flips both sides: an enabled item is checked, and after the click
        // the action is unchecked and the item disabled.
        QObject::connect(entry.data(), &QAction::triggered,
                         [aItem]() { aItem->SetDisabledInLibraryManager(!aItem->DisabledInLibraryManager()); });
    }
    entry->setText(aItem->GetCaption(ctCaption));
    // setChecked does not emit triggered, so bringing the mark in line with the item does not run
    // the handler and toggle the item back.
    entry->setChecked(!aItem->DisabledInLibraryManager());
}

bool TUIManager::RemoveLibraryMenuEntry(TResourceItem* aItem)
{
    // Items without an entry leave here, which spares a worker thread the wait for the main
    // thread.
    if (!fLibraryMenuEntries.contains(aItem))
        return false;
    const auto remove = [this, aItem] {
        // Searched again on the main thread, because the entry can have gone between the first
        // test and this call.
        const auto it = fLibraryMenuEntries.find(aItem);
        if (it == fLibraryMenuEntries.end())
            return;
        // The action may already have been deleted with its parent; the guarded pointer is then
        // nil and only the entry is removed.
        delete it->data();
        fLibraryMenuEntries.erase(it);
    };
    if (OnMainThread())
        remove();
    else
        RunOnMainThread(remove);
    return true;
}

// value gives an empty pointer for an unknown item and, unlike the index operator, adds no entry.
QAction* TUIManager::LibraryMenuEntry(TResourceItem* aItem) const { return fLibraryMenuEntries.value(aItem).data(); }

// Library view -----------------------------------------------------------------------------------

TLibraryUIControl* TUIManager::LibraryViewer() const
{
    const TMainWindowControls* w = GetMainWindowControls();
    if (!w || !w->ListViewLibrary())
        return nullptr;
    TUIControl* binding = FindByControl(static_cast<QWidget*>(w->ListViewLibrary()), false);
    return binding ? binding->AsLibraryUIControl() : nullptr;
}

void TUIManager::UpdateLibraryViewer(TValueControlUpdateFlags aUpdateFlags)
{
    TLibraryUIControl* viewer = LibraryViewer();
    if (!viewer)
        return;
    // Locked, the list's one binding only notes the flags: every item an
    // attach reaches comes here, and no other binding needs a look.
    if (IsLocked()) {
        viewer->UpdateControl(aUpdateFlags);
        return;
    }
    // Unlocked, the refresh really runs and may close bindings, so it takes the route that walks a
    // copy of the list.
    UpdateByControl(viewer->fControl, aUpdateFlags);
}

void TUIManager::UpdateLibraryViewStyle(TLibraryViewStyle aViewStyle)
{
    // Without an open viewer the style is not kept for later; the two members below behave the
    // same way.
    if (TLibraryUIControl* viewer = LibraryViewer())
        viewer->SetViewStyle(aViewStyle);
}

void TUIManager::UpdateLibraryDisabled(bool aDisabled, const QMetaObject* aResourceItemClass)
{
    if (TLibraryUIControl* viewer = LibraryViewer())
        viewer->SetLibrariesDisabled(aDisabled, aResourceItemClass);
}

void TUIManager::UpdateLibraryDisabledLibraries(const QList<QUuid>& aDisabledLibraries)
{
    if (TLibraryUIControl* viewer = LibraryViewer())
        viewer->SetDisabledLibraries(aDisabledLibraries);
}

TLibrariesStates TUIManager::GetLibrariesStates(const QMetaObject* aResourceItemClass) const
{
    TLibraryUIControl* viewer = LibraryViewer();
    // With no viewer the result is an empty set of states.
    return viewer ? viewer->GetLibrariesStates(aResourceItemClass) : 0;
}

// Makes the library list and the watch list let go of what they show. Each is handled on its own,
// so a missing library viewer does not keep the watch rows from being dropped.
void TUIManager::ProjectDoneUserInterface()
{
    if (TLibraryUIControl* viewer = LibraryViewer())
        viewer->DoneUserInterface();
    if (const TMainWindowControls* w = GetMainWindowControls())
        if (auto* watch = dynamic_cast<TFilteredUIControl*>(FindByControl(static_cast<QWidget*>(w->ListViewWatch()), false)))
            watch->DropRows();
}

// Node class collections ------------------------------------------------------------------------

void TUIManager::FillNodeClassCollection(TResourceItemCollection* aCollection) const
{
    // Collects from the open project first and then from the global library, and either may be
    // missing. Nothing is emptied here, so a collection that is filled again must be cleared by
    // the caller first.
    const QMetaObject* cls = aCollection->GetChildItemClass();
    if (TVeskIoTProject* project = GetProject())
        if (TRepository* store = project->Repository(); store && store->Nodes())
            store->Nodes()->BuildCollection(aCollection, cls);
    if (TGlobalRepository* library = GetGlobalRepository(); library && library->Nodes())
        library->Nodes()->BuildCollection(aCollection, cls);
}

// Returns the cached collection of a class, building it at the first request. The manager owns it,
// so callers must not delete it. The pointer stays the same when the nodes change, since
// UpdateNodeClassList refills it in place, but it is dead after ClearNodeClassList.
TResourceItemCollection* TUIManager::GetNodeClassCollection(const QMetaObject* aResourceItemClass)
{
    if (!aResourceItemClass)
        throw EVeskError(QStringLiteral("TUIManager.GetNodeClassCollection: Invalid ResourceItemClass!"));
    // The class must be exactly the same; a base class and its subclass each get a collection of
    // their own.
    for (TResourceItemCollection* c : std::as_const(fNodeClassList))
        if (c->GetChildItemClass() == aResourceItemClass)
            return c;
    // Held by the unique_ptr until it is in the list, so a failure while filling neither leaks it
    // nor leaves a half-filled collection in the cache.
    std::unique_ptr<TResourceItemCollection> c(TResourceItemCollection::CreateManualEx(aResourceItemClass));
    FillNodeClassCollection(c.get());
    fNodeClassList.append(c.get());
    return c.release();
}

void TUIManager::UpdateNodeClassList()
{
    // Rebuilding for each single change would be wasted while many are under way; Unlock calls
    // this again when the flag is set.
    if (IsLocked()) {
        fUpdateNodeClassListRequired = true;
        return;
    }
    // Resets the request on every way out, exceptions included, so a fill that fails is not
    // started again by each later Unlock.
    struct TClearFlag
    {
        bool& flag;
        ~TClearFlag() { flag = false; }
    } clear{fUpdateNodeClassListRequired};
    for (TResourceItemCollection* c : std::as_const(fNodeClassList)) {
        // Without this the nodes of both sources would be added to the old entries a second time.
        c->Clear();
        FillNodeClassCollection(c);
    }
}

void TUIManager::ClearNodeClassList()
{
    for (TResourceItemCollection* c : std::as_const(fNodeClassList)) {
        c->Clear();
        delete c;
    }
    fNodeClassList.clear();
}

// Tells the bindings to forget an item about to disappear; calls from other threads are left out
// because bindings belong to the main thread. The live list is walked without a copy, so a
// binding's ItemFreed must not open or close bindings.
void TUIManager::ItemFreed(TResourceItem* aItem)
{
    if (!aItem || fControls.isEmpty() || !OnMainThread())
        return;
    for (TUIControl* c : std::as_const(fControls))
        c->ItemFreed(aItem);
}

// Runs under the lock, so nothing is refreshed from half-cleared state. When the guard lets go the
// list is empty, and a postponed node class update finds nothing to fill.
void TUIManager::Cleanup()
{
    TUIManagerLockGuard lock;
    StopSound();
    ClearNodeClassList();
}

// Use-as-default boxes -----------------------------------------------------------------------------

namespace
{
// The store whose defaults apply to an item: its own repository, or the current project's when the
// item is nil, detached or in a repository of another kind. Nil when no project is open either.
TRepository* DefaultStore(TResourceItem* aItem)
{
    if (auto* store = dynamic_cast<TRepository*>(aItem ? aItem->GetRepository() : nullptr))
        return store;
    if (TVeskIoTProject* project = GetProject())
        return project->Repository();
    return nullptr;
}
} // namespace

// Sets the box up once and registers no binding, so later changes of the default do not reach it.
// SetUseAsDefault is the way back from the box to the store.
void TUIManager::OpenUseAsDefault(QCheckBox* aCheckBox, TResourceItem* aPropertyOwner, TDefaultResourceType aDefaultResourceType)
{
    if (!aCheckBox)
        return;
    if (aDefaultResourceType == drtNone) {
        aCheckBox->setEnabled(false);
        return;
    }
    TRepository* store = DefaultStore(aPropertyOwner);
    if (store)
        TRepository::UpdateDefaultResourceLabel(aCheckBox, aDefaultResourceType);
    // The item is tested for nil by itself: with no default set, a nil item would otherwise equal
    // the nil default and the box would appear checked.
    aCheckBox->setChecked(store && aPropertyOwner && store->GetDefaultResource(aDefaultResourceType) == aPropertyOwner);
    aCheckBox->setEnabled(store != nullptr);
}

void TUIManager::SetUseAsDefault(QCheckBox* aCheckBox, TResourceItem* aPropertyOwner, TDefaultResourceType aDefaultResourceType)
{
    if (!aCheckBox || aDefaultResourceType == drtNone)
        return;
    if (TRepository* store = DefaultStore(aPropertyOwner))
        store->SetDefaultResource(aDefaultResourceType, aCheckBox->isChecked() ? aPropertyOwner : nullptr);
}

// Watch list -------------------------------------------------------------------------------------------

bool TUIManager::CanRemoveAllWatchItems(QWidget* aControl) const
{
    TUIControl* c = FindByControl(aControl, false);
    TResourceItemCollection* rows = c ? c->GetSourceItemCollection() : nullptr;
    // An unbound control or one without a list answers false, the same cases in which
    // RemoveAllWatchItems does nothing.
    return rows && rows->Count() > 0;
}

void TUIManager::RemoveAllWatchItems(QWidget* aControl)
{
    TUIControl* c = FindByControl(aControl, false);
    TResourceItemCollection* rows = c ? c->GetSourceItemCollection() : nullptr;
    if (!rows)
        return;
    // Declared before the undo section and therefore released after it: the section is closed
    // while refreshes are still held back, and the list is rebuilt once at the end.
    TUIManagerLockGuard lock;
    TUndoSectionGuard step(rows, aControl);
    // The lock keeps the rows from being rebuilt during the walk.
    const int count = rows->Count();
    for (int i = 0; i < count; ++i)
        if (auto* variable = dynamic_cast<TResourceVariable*>(rows->Get(i)))
            variable->SetWatch(false);
}

// Sound -----------------------------------------------------------------------------------------------------

void TUIManager::PlaySound(const TSoundSample& aSound, quint16 aRepeats, double aPause)
{
    if (fPlaySoundThread)
        fPlaySoundThread->Play(aSound, aRepeats, aPause);
}

void TUIManager::PlaySound(TResourceItem* aSound, int aRepeatCount, double aPause)
{
    if (auto* sound = dynamic_cast<TResourceSound*>(aSound))
        PlaySound(sound->GetSoundSample(), quint16(std::clamp(aRepeatCount, 0, 0xFFFF)), aPause);
}

void TUIManager::StopSound()
{
    // The thread is gone during the last part of the destructor, so both sound members check for
    // it.
    if (fPlaySoundThread)
        fPlaySoundThread->Stop();
}

// Status text ----------------------------------------------------------------------------------------------

QString TUIManager::StatusText() const
{
    // A running progress text takes the place of the statistics until it is empty again.
    if (!ProgressInfo().isEmpty())
        return ProgressInfo();
    // Each arg call fills the lowest placeholder number still left, so the calls must stay in the
    // order %1 to %8. A translation may move the placeholders around freely.
    return TUiText::tr("Ressourcenstatistik: Pictures: %1 (%2 max), Bitmaps: %3 (%4 max), Timers: %5 (%6 max), Threads: %7 (%8 max)")
        .arg(Pictures())
        .arg(MaxPictures())
        .arg(Bitmaps())
        .arg(MaxBitmaps())
        .arg(Timers())
        .arg(MaxTimers())
        .arg(Threads())
        .arg(MaxThreads());
}

void TUIManager::UpdateStatusBar()
{
    if (IsLocked()) {
        fUpdatestatusBarRequired = true;
        return;
    }
    // Cleared even if nothing can be written below, so without a main window the request is not
    // repeated at every Unlock.
    fUpdatestatusBarRequired = false;
    TMainWindowControls* w = GetMainWindowControls();
    // The text goes into the panel with index 2, so at least three panels are needed.
    if (!w || IsSplashActive() || w->StatusPanelCount() <= 2)
        return;
    const QString text = StatusText();
    // Unchanged text is not set again, which avoids needless repaints as this can be called often.
    if (w->StatusPanelText(2) != text)
        w->SetStatusPanelText(2, text);
}

// Helpers ----------------------------------------------------------------------------------------------------

TFrame* TUIManager::GetCategoryPanelChildFrame(TCategoryPanel* aCategoryPanel)
{
    if (!aCategoryPanel)
        return nullptr;
    const QList<QWidget*> children = aCategoryPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Only the plain layout is accepted: the surface is the panel's one direct child and holds
    // exactly one widget. Anything else, such as a second control beside the frame, gives nil, so
    // no frame is picked by chance.
    if (children.size() != 1 || children.first() != aCategoryPanel->Surface())
        return nullptr;
    // Only direct children are counted, as the controls inside the frame would otherwise make the
    // count exceed one.
    const QList<QWidget*> inner = aCategoryPanel->Surface()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return inner.size() == 1 ? qobject_cast<TFrame*>(inner.first()) : nullptr;
}

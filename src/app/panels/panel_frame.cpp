/*
 * Provides the base of the property panels and the helpers they are built with. A frame passes
 * each binding it opens through Bound, which notes the control, and CloseBindings later closes the
 * noted controls through the UI manager. UpdateFrameHeight fits a frame to its layout and reports
 * the height to the draw manager. The free functions make labels, combo boxes and tool actions,
 * control which combo entries can be picked, and let the user edit a new item that is discarded
 * unless confirmed.
 */
#include "app/panels/panel_frame.h"

#include "app/editors/resource_editors.h"

#include "controls/category_panel.h"
#include "controls/combo_box.h"
#include "framework/draw_manager.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "model/resource_item.h"
#include "model/undo_recorder.h"

#include <QAction>
#include <algorithm>
#include <utility>
#include <QBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QStandardItemModel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TPanelFrame::TPanelFrame(QWidget* aOwner, const QString& aName, const QString& aHint, int aMinWidth, int aMinHeight,
                         int aHelpContext)
    : TFrame(aOwner)
{
    setObjectName(aName);
    SetHint(aHint);
    setMinimumSize(aMinWidth, aMinHeight);
    resize(aMinWidth, aMinHeight);
    setProperty("HelpContext", aHelpContext);
}

// Closes no bindings itself. A derived frame has to do that in its own destructor, as the MQTT
// selectors do through CloseResource.
TPanelFrame::~TPanelFrame() = default;

// Returns its argument unchanged, null included, so it can wrap the opening call. A control bound
// more than once is noted once and closed once.
TUIControl* TPanelFrame::Bound(TUIControl* aBinding)
{
    if (aBinding && aBinding->fControl && !fBoundControls.contains(aBinding->fControl))
        fBoundControls.append(aBinding->fControl);
    return aBinding;
}

// An empty aControls closes everything; otherwise only the controls listed there are closed and
// the rest stay noted.
void TPanelFrame::CloseBindings(const QList<QWidget*>& aControls)
{
    TUIManager* manager = GetUIManager();
    // Runs backwards because removeAt shifts the later entries down. With three entries, removing
    // index 1 moves the last one from 2 to 1, and that one has already been visited. It also
    // closes the latest binding first.
    for (qsizetype i = fBoundControls.size() - 1; i >= 0; --i) {
        QWidget* control = fBoundControls[i];
        if (!aControls.isEmpty() && !aControls.contains(control))
            continue;
        if (control && manager)
            manager->Close(control);
        // The entry goes even when there is no manager left to close it with.
        fBoundControls.removeAt(i);
    }
}

void TPanelFrame::UpdateFrameHeight(int aExtraSize)
{
    int height = 0;
    if (layout()) {
        // A panel shown or hidden inside the frame tells the frame's layout
        // only once its own layout has run, which a frame not yet on the
        // screen never had: the frame was measured with the sizes its panels
        // had when they were made (the key panel's function fields then lay
        // under the LED section). Each control is measured anew.
        for (QWidget* child : findChildren<QWidget*>())
            child->updateGeometry();
        // Lays out at once instead of waiting for the posted layout event, so that the size hint
        // on the next line is current.
        layout()->activate();
        height = layout()->sizeHint().height();
    }
    height = std::max(height, 1);
    setMinimumHeight(height);
    // Inside a category panel the frame does not resize itself and only its minimum height is set.
    // Elsewhere a content height of 200 with an extra size of 20 gives a minimum of 200 and an
    // actual height of 220.
    if (!TUIManager::FindOwnerComponent<TCategoryPanel>(this))
        resize(width(), height + aExtraSize);
    // The lower bound must come before the cast: -1 converted directly to quint16 would become
    // 65535.
    TDrawManager::AdjustFrameHeight(this, quint16(std::max(0, aExtraSize)));
}

void TPanelFrame::resizeEvent(QResizeEvent* aEvent)
{
    TFrame::resizeEvent(aEvent);
    if (isVisible())
        TDrawManager::DefaultFrameResize(this);
}

// The destructor gives back the lock taken here, so an early return or an exception in the locked
// scope cannot leave the control locked.
TDrawLock::TDrawLock(QWidget* aControl) : fControl(aControl) { TDrawManager::DirectLock(aControl); }
TDrawLock::~TDrawLock()
{
    if (fControl)
        TDrawManager::DirectUnLock(fControl);
}

QLabel* AddLabel(QBoxLayout* aLayout, QWidget* aParent, const QString& aName, const QString& aText)
{
    auto* label = new QLabel(aText, aParent);
    label->setObjectName(aName);
    // Without a layout the label is merely a child of aParent, and the caller has to place it.
    if (aLayout)
        aLayout->addWidget(label);
    return label;
}

// Installs the layout on aWidget, which must not have one yet, since Qt refuses a second layout on
// the same widget.
QVBoxLayout* Column(QWidget* aWidget)
{
    auto* layout = new QVBoxLayout(aWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    return layout;
}

TComboBox* NewCombo(QWidget* aParent, const QString& aName)
{
    auto* box = new TComboBox(aParent);
    box->setObjectName(aName);
    box->SetStyle(csDropDownList);
    return box;
}

QToolBar* MakeFrameToolBar(QWidget* aParent, const QString& aName)
{
    auto* bar = new QToolBar(aParent);
    bar->setObjectName(aName);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return bar;
}

QString FrameActionPictureName(const QString& aActionName)
{
    static const std::pair<const char*, const char*> cPictures[] = {
        {"ActionDefaultAdd", "050_SelectItemAdd"},
        {"ActionCustomAdd", "050_SelectItemAdd"},
        {"ActionDefaultEdit", "051_SelectItemEdit"},
        {"ActionDefaultRemove", "052_SelectItemRemove"},
        {"ActionCustomClearAssignment", "054_SelectItemClearAssignment"},
        {"ActionReloadAllImages", "055_SelectItemReload"},
        {"ActionCustomReloadAll", "055_SelectItemReload"},
        {"ActionCustomPlaySound", "056_SelectItemAudioPlay"},
        {"ActionCustomApplyToOne", "074_ListItemApplyToOne"},
        {"ActionCustomApplyToAll", "075_ListItemApplyToAll"},
        {"ActionCapturesRemoveAll", "078_ListItemRemoveAll"},
        {"ActionCapturesCreateVariable", "109_Variable"},
        {"ActionDefaultMoveUp", "ListItemMoveUp"},
        {"ActionDefaultMoveDown", "ListItemMoveDown"},
        // The spinning animation's test buttons start a play-through.
        {"ActionRegularSpinningTestModeSlow", "056_SelectItemAudioPlay"},
        {"ActionRegularSpinningTestModeFast", "056_SelectItemAudioPlay"},
    };
    // Names must match exactly, including case. An unknown action yields an empty string, and
    // AddToolAction then sets no icon.
    for (const auto& [action, picture] : cPictures)
        if (aActionName == QLatin1String(action))
            return QString::fromLatin1(picture);
    return {};
}

void SetActionPicture(QAction* aAction, const QString& aPictureName)
{
    aAction->setIcon(EditorPicture(aPictureName));
    aAction->setProperty("ImageName", aPictureName);
}

QAction* AddToolAction(QToolBar* aToolBar, const QString& aName, const QString& aCaption, const QString& aHint)
{
    auto* action = new QAction(aCaption, aToolBar);
    action->setObjectName(aName);
    action->setToolTip(aHint.isEmpty() ? aCaption : aHint);
    const QString picture = FrameActionPictureName(aName);
    if (!picture.isEmpty())
        SetActionPicture(action, picture);
    aToolBar->addAction(action);
    // The toolbar creates the button inside addAction, so it can be looked up only afterwards.
    // Dropping six characters assumes a name that starts with "Action".
    if (QWidget* button = aToolBar->widgetForAction(action))
        button->setObjectName(QStringLiteral("ToolButton") + aName.mid(6)); // "ActionX" -> "ToolButtonX"
    return action;
}

void SetComboEntriesSelectable(TComboBox* aComboBox, const std::function<bool(int aOrdinal)>& aSelectable)
{
    // Entries are disabled through their model items, so this works only with a standard item
    // model; with another model the box is left alone.
    auto* model = qobject_cast<QStandardItemModel*>(aComboBox->model());
    if (!model)
        return;
    for (int i = 0; i < aComboBox->Count(); ++i) {
        const QVariant o = aComboBox->ItemObject(i);
        bool ok = false;
        const int ordinal = o.toInt(&ok);
        // An entry without a numeric object has no ordinal to test and keeps its present state.
        if (!ok)
            continue;
        if (QStandardItem* item = model->item(i))
            item->setEnabled(aSelectable(ordinal));
    }
}

// Returns 1 for an enabled entry, 0 for one that is disabled or has no standard model item, and -1
// when no entry has the ordinal.
int ComboEntrySelectable(TComboBox* aComboBox, int aOrdinal)
{
    auto* model = qobject_cast<QStandardItemModel*>(aComboBox->model());
    for (int i = 0; i < aComboBox->Count(); ++i) {
        bool ok = false;
        // A failed conversion returns 0, so without the ok test a non-numeric entry would pass for
        // ordinal 0.
        if (aComboBox->ItemObject(i).toInt(&ok) == aOrdinal && ok)
            return model && model->item(i) && model->item(i)->isEnabled() ? 1 : 0;
    }
    return -1;
}

TPrepareControlEvent OfferOnly(std::function<bool(int aOrdinal)> aOffered)
{
    // The predicate is moved into the returned closure and lives as long as the handler does. It
    // receives the entry's index as the ordinal.
    return [offered = std::move(aOffered)](QObject*, const QString&, int aIndex, bool& aValid) { aValid = offered(aIndex); };
}

namespace {
void DiscardNewItem(TResourceItem*& aItem)
{
    if (TUndoManager* undo = GetUndoManager())
        undo->DestroyResourceItem(aItem);
    else {
        delete aItem;
        aItem = nullptr;
    }
}
} // namespace

// Returns true only if the user confirmed; the item then belongs to the caller. After false it
// must not be used any more. A null item counts as not confirmed.
bool EditNewItem(TResourceItem*& aItem, QObject* aControl)
{
    if (!aItem)
        return false;
    bool confirmed = false;
    try {
        TUndoLockGuard noUndo;
        confirmed = aItem->DoUserEdit(aControl, true);
    } catch (...) {
        // The undo lock has already ended when this handler runs, because unwinding destroys it
        // first. The item is discarded before the exception travels on, so it does not leak.
        DiscardNewItem(aItem);
        throw;
    }
    if (!confirmed)
        DiscardNewItem(aItem);
    return confirmed;
}

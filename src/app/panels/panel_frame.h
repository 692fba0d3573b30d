#pragma once
// What every property and selector frame of the switch layout window shares:
// the bindings it opened (closed together), a drawing lock for the time it
// rebinds, its help context and the small layout helpers the frames use.
#include "controls/frame.h"
#include "framework/ui_control.h"
#include "model/vesk_types.h"

#include <QList>
#include <QPointer>
#include <functional>

class QAction;
class QBoxLayout;
class QLabel;
class QToolBar;
class QVBoxLayout;
class TComboBox;

// The handler an owner gives a frame for the actions the frame does not run itself.
using TActionEvent = std::function<void(QObject* aSender)>;

class TPanelFrame : public TFrame
{
    Q_OBJECT

public:
    // aOwner becomes the parent until a panel takes the frame.
    explicit TPanelFrame(QWidget* aOwner, const QString& aName, const QString& aHint, int aMinWidth, int aMinHeight,
                         int aHelpContext);
    ~TPanelFrame() override;

    int HelpContext() const { return property("HelpContext").toInt(); }
    // Sets the frame's height (and minimum height) to what its visible
    // controls need and lets its category panel follow, plus aExtraSize.
    void UpdateFrameHeight(int aExtraSize = 0);

protected:
    // Remembers a binding so that CloseBindings drops it.
    TUIControl* Bound(TUIControl* aBinding);
    // Drops the bindings of these controls (all the frame's when empty).
    void CloseBindings(const QList<QWidget*>& aControls = {});
    bool IsBound(QWidget* aControl) const { return fBoundControls.contains(aControl); }
    void resizeEvent(QResizeEvent* aEvent) override;

    QList<QPointer<QWidget>> fBoundControls;
};

// Suspends a widget's drawing for a scope.
class TDrawLock
{
public:
    explicit TDrawLock(QWidget* aControl);
    ~TDrawLock();
    TDrawLock(const TDrawLock&) = delete;
    TDrawLock& operator=(const TDrawLock&) = delete;

private:
    QPointer<QWidget> fControl;
};

// The steps a frame takes to open on aResource: nil closes it (aClose), the
// resource it shows already leaves it as it is; any other closes it and,
// under one draw lock, aCurrent takes aResource and aBind binds the controls.
template <typename T, typename TClose, typename TBind>
void OpenFrameOn(QWidget* aFrame, T* aResource, T*& aCurrent, TClose&& aClose, TBind&& aBind)
{
    if (!aResource) {
        aClose();
        return;
    }
    if (aResource == aCurrent)
        return;
    TDrawLock lock(aFrame);
    aClose();
    aCurrent = aResource;
    aBind();
}

// Opens the editor of a new item with cancelling allowed, nothing recorded
// for undo meanwhile. Confirmed: true. Cancelled, or the editor failing (its
// error is passed on): the item is freed with every undo record about it
// and aItem is nil.
bool EditNewItem(TResourceItem*& aItem, QObject* aControl);

// Layout helpers.
QLabel* AddLabel(QBoxLayout* aLayout, QWidget* aParent, const QString& aName, const QString& aText);
// A column without margins, the panels' usual layout.
QVBoxLayout* Column(QWidget* aWidget);
// A drop-down list that offers only its entries.
TComboBox* NewCombo(QWidget* aParent, const QString& aName);
// A tool button's action; its picture follows its name (the program's shared
// list pictures: add, edit, remove, apply, ...), its caption or hint becomes the tool tip.
QAction* AddToolAction(QToolBar* aToolBar, const QString& aName, const QString& aCaption, const QString& aHint = {});
// Gives an action the named program picture (EditorPicture) and remembers the name.
void SetActionPicture(QAction* aAction, const QString& aPictureName);
// The picture name a frame action of that object name gets; empty when none.
QString FrameActionPictureName(const QString& aActionName);
QToolBar* MakeFrameToolBar(QWidget* aParent, const QString& aName);
// Entries whose ordinal fails aSelectable stay listed but cannot be chosen.
void SetComboEntriesSelectable(TComboBox* aComboBox, const std::function<bool(int aOrdinal)>& aSelectable);
// True when the entry with that ordinal is listed and can be chosen; -1 when not listed.
int ComboEntrySelectable(TComboBox* aComboBox, int aOrdinal);
// A prepare event that offers only the ordinals aOffered accepts.
TPrepareControlEvent OfferOnly(std::function<bool(int aOrdinal)> aOffered);

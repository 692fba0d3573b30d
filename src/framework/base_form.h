#pragma once
// The window base: every window of the program but the wait window stands on
// TBaseForm. It gives the window a registry key of its own under the program
// key, restores placement, state and list-view column widths when the window
// is created and stores them when it goes, counts how often it was used, and
// keeps the window transparent until it has been shown once.
#include "controls/card_panel.h"
#include "platform/program_paths.h"
#include "platform/vesk_error.h"
#include <QMargins>
#include <QMetaEnum>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QShowEvent>
#include <QString>
#include <functional>
#include <memory>

class TListColumn;
class TListView;
namespace vesk::platform { class TRegistry; }

// The program-wide paths and registry keys.
using vesk::platform::GetProgramFileName;
using vesk::platform::GetProgramFolder;
using vesk::platform::GetRepositoryFolder;
using vesk::platform::GetRegistryRootKey;
using vesk::platform::GetRegistryBaseKey;
using vesk::platform::GetRegistryFormsKey;
using vesk::platform::GetRegistrySettingsKey;
using vesk::platform::ResetRegistryBaseKey;
using vesk::platform::RegistryBaseKeyFor;

// What the window base asks of the windows above it: the main window and
// whether its video recording is on (the main window installs both).
QWidget* GetApplicationMainForm();
void SetApplicationMainForm(QWidget* aMainForm);
void SetVideoRecordingHook(std::function<bool()> aHook);
// True while the main window's video recording is on.
bool IsVideoRecording();
bool VideoRecordingHookInstalled();
// The monitors' bounds in the platform's order, primary first. Tests give
// their own through SetMonitorSource (nullptr restores the screens).
QList<QRect> GetMonitorBounds();
void SetMonitorSource(std::function<QList<QRect>()> aSource);
// The work area (the screen less its panels; the monitor's bounds when tests
// give their own) of the monitor that shows most of aRect, else the first.
QRect WorkAreaFor(const QRect& aRect);
// The room the desktop's frame takes around aWindow's client area: its own
// frame once the window shows, else the main window's, else a title bar.
QMargins ExpectedFrameMargins(const QWidget* aWindow);
// A window rectangle (the frame's top-left, the client area's size) moved, and
// where it is too large shrunk, so that it and aFrame around it lie inside the
// work area.
QRect FitIntoWorkArea(const QRect& aRect, const QRect& aWorkArea, const QMargins& aFrame);
// The same within the work area of the monitor that shows most of the window
// with its frame.
QRect FitIntoItsWorkArea(const QRect& aRect, const QMargins& aFrame);
// Before a command acts on what the windows hold (save, open, quit, live
// test, undo ...): the box with the keyboard focus ends its edit, its typed
// text taken or refused. False when it refuses: it keeps the focus and shows
// why, and the command does not run. A command a key or a tool button gives
// leaves the focus where it is, so without this the box's text was not yet
// the item's.
bool FinishFocusedEdit();

enum TFormPosition {
    poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
    poMainFormCenter, poOwnerFormCenter
};
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TDefaultMonitor { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

QString WindowStateName(TWindowState aState);
// The state of a name; aDefault for a name that is none.
TWindowState WindowStateFromName(const QString& aName, TWindowState aDefault);

class TBaseForm
{
public:
    // aForm is the window itself; an MDI child is added to its area before CreateForm.
    explicit TBaseForm(QWidget* aForm, const QString& aSubSectionName = {});
    virtual ~TBaseForm();
    TBaseForm(const TBaseForm&) = delete;
    TBaseForm& operator=(const TBaseForm&) = delete;

    // Called by the window at the end of its constructor, once its controls
    // exist: opens the key, restores placement and list-view columns.
    void CreateForm();
    // Stores placement, columns and usage; runs by itself when the window
    // goes, and only once. A window that overrides SaveRegistryData calls it
    // in its own destructor, where its override still takes part.
    void DestroyForm();

    // Design, set before CreateForm.
    TFormPosition Position = poDesigned;
    TFormBorderStyle BorderStyle = bsSizeable;
    TDefaultMonitor DefaultMonitor = dmActiveForm;

    QWidget* Form() const { return fForm; }
    // The widget that is placed: the MDI sub-window of a child, else the form.
    QWidget* PlacementWidget() const;
    bool IsMDIChild() const;
    QString SubSectionName() const { return fSubSectionName; }
    // The window's section below the "Forms" key.
    QString SectionName() const;
    QString FormKey() const;
    quint16 Usage() const { return fUsage; }

    QString LoadValue(const QString& aSection, const QString& aName, const QString& aDefault) const;
    QString LoadValue(const QString& aSection, const QString& aName, const char* aDefault) const;
    int LoadValue(const QString& aSection, const QString& aName, int aDefault) const;
    bool LoadValue(const QString& aSection, const QString& aName, bool aDefault) const;
    void StoreValue(const QString& aSection, const QString& aName, const QString& aValue);
    void StoreValue(const QString& aSection, const QString& aName, const char* aValue);
    void StoreValue(const QString& aSection, const QString& aName, int aValue);
    void StoreValue(const QString& aSection, const QString& aName, bool aValue);

    // Walk the list views below aBase (into frames and panels, not into other windows).
    void LoadFromRegistry(QObject* aBase);
    void SaveToRegistry(QObject* aBase);
    virtual void LoadRegistryData(TListView* aListView);
    virtual void SaveRegistryData(TListView* aListView);

    // Column-click sort handler for list views: alternates ascending and
    // descending on one column; the state is kept in the list view's Tag.
    static void DoListViewColumnClick(QObject* aSender, TListColumn* aColumn);

    // Checks that a card's place in its card panel is the enumeration value
    // it stands for (its index read as T's value name and back); a mismatch
    // raises, so that a frame with cards out of step never opens. With a
    // caption the card takes it.
    template<class T> static void VerifyCardEnum(const QObject* aForm, TCard* aCard, T aValue, const QString& aCaption = {})
    {
        const QMetaEnum meta = QMetaEnum::fromType<T>();
        const int index = aCard ? aCard->CardIndex() : -1;
        const char* name = meta.valueToKey(index);
        bool ok = false;
        const int value = name ? meta.keyToValue(name, &ok) : -1;
        if (!ok || value != int(aValue)) {
            const char* valueName = meta.valueToKey(int(aValue));
            throw EVeskError(QStringLiteral("VerifyCardEnum Critical Error in %1 on %2:\rThe Cardindex %3 does not match the enumvalue %4!")
                                 .arg(aForm ? aForm->objectName() : QString(), aCard ? aCard->objectName() : QString())
                                 .arg(index)
                                 .arg(valueName ? QString::fromLatin1(valueName) : QString::number(int(aValue))));
        }
        if (!aCaption.isEmpty())
            aCard->SetCaption(aCaption);
    }

    // Moves the window, and shrinks it where it is too large, so that it and
    // its frame lie inside the work area of its screen; every window does so
    // when it shows. Nothing for document windows and maximised, minimised or
    // full-screen ones.
    void KeepInWorkArea();

    // The splash window answers true: it uses the main window's placement and stores nothing.
    virtual bool UsesMainFormPlacement() const { return false; }

    // Popup menus of the program: a selection ended with the menu closed, a
    // menu loop was entered, a menu loop was left. Empty here.
    virtual void MenuSelectEnded() {}
    virtual void MenuLoopEntered() {}
    virtual void MenuLoopLeft() {}

    // Transparency while the window is not yet painted.
    bool AlphaBlend() const { return fAlphaBlend; }
    void SetAlphaBlend(bool aValue);
    int AlphaBlendValue() const { return fAlphaBlendValue; }
    void SetAlphaBlendValue(int aValue);

protected:
    // For the window class: after the platform's show handling.
    void FormShown();
    // For the window class: true when the event was the window base's own.
    bool HandleFormEvent(QEvent* aEvent);

private:
    vesk::platform::TRegistry* OpenSection(const QString& aSection, bool aCanCreate) const;
    void RestorePlacement();
    void StorePlacement();
    bool NormalRect(QRect& aRect) const;
    void ApplyOpacity();

    QString fSubSectionName;
    std::unique_ptr<vesk::platform::TRegistry> fRegIniFile; // Owned.
    quint16 fUsage = 0;
    QWidget* fForm;               // Not owned: the window itself.
    QWidget* fPlacement = nullptr; // Not owned; known from CreateForm on.
    bool fMDIChild = false;
    bool fCreated = false;
    bool fDestroyed = false;
    bool fUsesMainFormPlacement = false;
    bool fAlphaBlend = false;
    int fAlphaBlendValue = 255;
    QPointer<QObject> fTracker; // owned by the placement widget
};

// The window base on a Qt window class: QMainWindow, QDialog, or QWidget
// for MDI children.
template<class TBase> class TBaseFormOf : public TBase, public TBaseForm
{
public:
    explicit TBaseFormOf(QWidget* aParent = nullptr, const QString& aSubSectionName = {})
        : TBase(aParent), TBaseForm(this, aSubSectionName)
    {
    }
    ~TBaseFormOf() override { DestroyForm(); }

protected:
    void showEvent(QShowEvent* aEvent) override
    {
        TBase::showEvent(aEvent);
        if (!aEvent->spontaneous())
            FormShown();
    }
    bool event(QEvent* aEvent) override { return HandleFormEvent(aEvent) || TBase::event(aEvent); }
};

using TBaseMainForm = TBaseFormOf<QMainWindow>;
// Every dialog: accepted (its default button, a click on it, Return), it
// stays open while a number box in it holds text it refused, which then has
// the focus and shows why; a box closed over was taken for the old value.
class TBaseDialogForm : public TBaseFormOf<QDialog>
{
public:
    using TBaseFormOf<QDialog>::TBaseFormOf;
    void done(int aResult) override;
};
using TBaseMDIForm = TBaseFormOf<QWidget>;

// Replaces the popup-menu list: reports the menu loop and the end of a
// selection to the active window's TBaseForm. Installed once at start.
void InstallPopupListEx();
bool PopupListExInstalled();
// Lets pages and graphics keep control settings (list view column widths)
// in the form that holds the control.
void InstallFormValueServices();

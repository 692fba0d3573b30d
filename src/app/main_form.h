#pragma once
// The program's one frame window: tabbed document area, project tree,
// library list, help pane, watch list and event log, menus, tool bars and
// status bar. Its commands live in the actions named below.
#include "controls/vesk_list_view.h"
#include "controls/vesk_tree_view.h"
#include "framework/base_form.h"
#include "framework/main_window_controls.h"
#include <QHash>
#include <QPoint>
#include <QPointer>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class THtmlPane;
class TImageList;
class TResourceItemCollection;
class TMainActions;
class TSearchBox;
class TUpdateCheck;

class TMainForm : public TBaseMainForm, public TMainWindowControls
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget* aParent = nullptr);
    ~TMainForm() override;

    // Start-up, once the shared library and the project exist.
    void InitUserInterface();
    // The project the window kept from the last run ("" for none).
    QString ActiveProjectSetting() const;
    // A project file the start could not open: it stays the one kept for the
    // next run while the project open instead has no file of its own.
    void KeepUnopenedStartProject(const QString& aFileName) { fUnopenedStartProject = aFileName; }
    void UpdateActions();
    void UpdateLibraryActions();
    void UpdateProjectTreeActions();
    // The window-list actions follow whether document windows are open.
    void UpdateWindowActions();

    // Update check: the window's web update component with its check thread and timers.
    void SearchForUpdates(bool aShowUpdateWizard, bool aAutoStartWizard);
    void WebUpdateVersionCheckThreadDestroyed(bool aNewVersionIsAvailable);
    TUpdateCheck* WebUpdate() const { return fWebUpdate; }

    // The close query: refused while a version check runs; two queries within
    // 250 ms get one answer.
    bool FormCloseQuery();

    // Help pane.
    void ShowIntegratedHelp(bool aShow);
    bool HelpPaneVisible() const;
    int ActiveHelpContext() const { return fActiveHelpContext; }
    // The focus moved to aControl: the pane follows its help context.
    void ActiveControlChange(QWidget* aControl);

    // Shared mouse and drag handlers. FormMouseMove returns true when it
    // started a drag.
    void FormMouseDown(QWidget* aSender, Qt::MouseButton aButton, const QPoint& aPoint);
    bool FormMouseMove(QWidget* aSender, const QPoint& aPoint);
    void FormMouseUp(QWidget* aSender, Qt::MouseButton aButton);
    // Starts the drag of aSender's item at the mouse.
    void FormStartDrag(QWidget* aSender);
    // aSender was pressed with the left button and may still start a drag.
    bool DragPendingOn(QWidget* aSender) const { return aSender && aSender == fDragSource; }

    // Event log row (time "hh:nn:ss.zzz", element, action, state).
    void AddEventRow(const QString& aTime, const QString& aFunction, const QString& aEvent, const QString& aState);
    void SetStatusText(int aPanel, const QString& aText);
    QString StatusText(int aPanel) const;
    void SearchProjectTree(bool aBeepWhenNotFound);

    // Start-up stage "Initialisiere Vorschaugrafiken..": the library list's
    // binding rebuilds its list; one entry renders its preview.
    void RebuildLibraryList();
    void RenderLibraryPreview(TResourceItemCollection* aCollection, int aIndex);

    QAction* Action(const QString& aName) const { return fActions.value(aName); }
    // The window's two picture collections (actions, list columns, project
    // tree); the disabled looks are in the second.
    TImageList* ImageListEnabled() const { return fImageListEnabled; }
    TImageList* ImageListDisabled() const { return fImageListDisabled; }
    // Every command of the window: its actions, menus and tool bars.
    TMainActions* MainActions() const { return fMainActions; }
    QMdiArea* MdiArea() const { return fMdiArea; }
    QStatusBar* StatusBar() const { return fStatusBar; }
    QLabel* StatusPanel(int aIndex) const { return fStatusPanels[aIndex]; }
    QWidget* PanelProjectTree() const { return fPanelProjectTree; }
    QWidget* PanelLibrary() const { return fPanelLibrary; }
    QWidget* SplitViewHelp() const { return fSplitViewHelp; }
    QSplitter* MainSplitter() const { return fMainSplitter; }
    QTabWidget* PageControl() const { return fPageControl; }
    // The controls the bindings reach.
    int StatusPanelCount() const override { return 3; }
    QString StatusPanelText(int aIndex) const override { return StatusText(aIndex); }
    void SetStatusPanelText(int aIndex, const QString& aText) override { SetStatusText(aIndex, aText); }
    TVeskTreeView* TreeViewProjectTree() const override { return fTreeViewProjectTree; }
    TVeskListView* ListViewLibrary() const override { return fListViewLibrary; }
    TVeskListView* ListViewWatch() const override { return fListViewWatch; }
    QLabel* LabelLibrary() const override { return fLabelLibrary; }
    TVeskListView* ListViewEvents() const { return fListViewEvents; }
    TSearchBox* SearchBoxProjectTree() const { return fSearchBoxProjectTree; }
    TSearchBox* SearchBoxLibrary() const { return fSearchBoxLibrary; }
    THtmlPane* HTMLPaneHelp() const { return fHTMLPaneHelp; }
    QMenu* PopupMenuDesignLibraries() const { return fPopupMenuDesignLibraries; }
    QMenu* PopupMenuSymbolLibraries() const { return fPopupMenuSymbolLibraries; }
    QMenu* PopupMenuSoundLibraries() const { return fPopupMenuSoundLibraries; }
    QTimer* TimerShowAvailableUpdate() const;
    QTimer* TimerCheckAvailableUpdate() const;


protected:
    void closeEvent(QCloseEvent* aEvent) override;
    void keyPressEvent(QKeyEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    friend class TMainActions;
    void CreateActions();
    void CreateMenus();
    void CreatePanes();
    void FormCreate();
    void FormDestroy();
    void OpenBindings();
    void LibraryMenuPopup(QMenu* aMenu, const QMetaObject* aClass);
    void InstallServices();
    void RemoveServices();
    int PaneWidth(QWidget* aPane) const;

    QHash<QString, QAction*> fActions;
    TImageList* fImageListEnabled = nullptr;  // Owned as child object.
    TImageList* fImageListDisabled = nullptr; // Owned as child object.
    TMainActions* fMainActions = nullptr; // Owned as child object.
    QMetaObject::Connection fFocusChangedConnection;
    QMdiArea* fMdiArea = nullptr;
    QStatusBar* fStatusBar = nullptr;
    QLabel* fStatusPanels[3] = {};
    int fStatusPanel0Width = 75; // as designed; the panel grows to its text
    void FitStatusPanel0();
    QSplitter* fMainSplitter = nullptr;
    QSplitter* fCentreSplitter = nullptr;
    QWidget* fPanelProjectTree = nullptr;
    QWidget* fPanelLibrary = nullptr;
    QWidget* fSplitViewHelp = nullptr;
    QTabWidget* fPageControl = nullptr;
    QWidget* fTabSheetClipboard = nullptr;
    QWidget* fTabSheetWatch = nullptr;
    QWidget* fTabSheetEvents = nullptr;
    QPlainTextEdit* fMemoClipboard = nullptr;
    TVeskTreeView* fTreeViewProjectTree = nullptr;
    TVeskListView* fListViewLibrary = nullptr;
    TVeskListView* fListViewWatch = nullptr;
    TVeskListView* fListViewEvents = nullptr;
    TSearchBox* fSearchBoxProjectTree = nullptr;
    TSearchBox* fSearchBoxLibrary = nullptr;
    QLabel* fLabelLibrary = nullptr;
    THtmlPane* fHTMLPaneHelp = nullptr;
    QMenu* fPopupMenuDesignLibraries = nullptr;
    QMenu* fPopupMenuSymbolLibraries = nullptr;
    QMenu* fPopupMenuSoundLibraries = nullptr;
    TUpdateCheck* fWebUpdate = nullptr; // Owned as child object.
    QString fOpenProjectDialogInitialDir;
    QString fSaveProjectDialogInitialDir;
    QString fUnopenedStartProject;
    int fOpenProjectDialogFilterIndex = 1;
    int fSaveProjectDialogFilterIndex = 1;

    quint32 fCanCloseLastAccess = 0;
    bool fCanClose = false;
    bool fCanCloseAsked = false;
    bool fCloseWhenCheckEnds = false;
    QPoint fDragOrigin;
    QPointer<QWidget> fDragSource; // Not owned.
    int fActiveHelpContext = 0;
};

// The main window; nullptr before start-up stage 3 and after it is gone.
TMainForm* GetMainForm();
// Creates the main window as the application's main form.
TMainForm* CreateMainForm();

/*
 * Builds and runs the main window: its panes, menus, status bar, help pane and update check, and
 * the hooks through which model, library and document code reach it. The constructor creates
 * everything and FormCreate loads the stored layout; the destructor goes the other way, storing
 * settings and freeing the project while the panes still exist. In between, the Update methods
 * recompute which actions are enabled, and one event filter turns mouse presses and moves into
 * drags. The pending drag source, the remembered close answer and the active help context carry
 * state from one event to the next. Calls from worker threads are posted to the main thread before
 * they touch a widget.
 */
#include "app/main_form.h"

#include "app/drawn_pictures.h"
#include "app/main_actions.h"
#include "app/main_pictures.h"

#include "app/update/update_check.h"
#include "app/library_classes.h"
#include "controls/search_box.h"
#include "design/vesk_switch.h"
#include "framework/drag_object.h"
#include "framework/draw_manager.h"
#include "framework/edit_form.h"
#include "framework/help_tools.h"
#include "framework/mdi_form.h"
#include "framework/program_entry.h"
#include "framework/list_ui_controls.h"
#include "framework/ui_control.h"
#include "framework/ui_manager.h"
#include "controls/warning_beep.h"
#include "design/library_services.h"
#include "live/resource_variable.h"
#include "model/global_repository.h"
#include "model/model_services.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/window_services.h"
#include "platform/command_line.h"
#include "platform/main_thread_call.h"
#include "platform/prompt_service.h"
#include "platform/tick_count.h"
#include "platform/ui_text.h"
#include "platform/version_info.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

using namespace vesk::platform;

namespace {

// A QPointer, so it reads as null by itself once the window is deleted. It is assigned only after
// the constructor has returned, so GetMainForm() still gives null to whatever runs during
// construction.
QPointer<TMainForm> gMainForm;

// 2235673 as the program stores colours: red 25, green 29, blue 34.
const QColor kPaneColor(25, 29, 34);
// The minimum widths serve twice: as the panes' widget minimums and as the lower bound for stored
// widths. The tree and the library also start at their minimum; the help pane starts at
// kDefaultHelp instead.
constexpr int kMinProjectTree = 150;
constexpr int kMinLibrary = 168;
constexpr int kMinHelp = 222;
constexpr int kDefaultHelp = 300;
// Milliseconds within which FormCloseQuery repeats its last answer instead of asking again.
constexpr quint32 kCloseQueryRepeat = 250;
// Pixels the mouse must travel, in a straight line from the press, before a pressed row turns into
// a drag.
constexpr int kDragDistance = 20;

const QString kSettings = QStringLiteral("Settings");
const QString kActiveProject = QStringLiteral("ActiveProject");
const QString kDialogs = QStringLiteral("Dialogs");

// The event list keeps this many rows; the oldest go, and a first row says
// how many went.
constexpr int kMaxEventRows = 1000;

// Kept in an event row's data: how often the row was logged, or, in the first
// row that counts the rows that went, minus that number.
qintptr EventRowNumber(const TListItem* aRow)
{
    // The row's data pointer holds a plain integer and is never dereferenced. A positive value is
    // how often the row was logged, a negative one marks the summary row, so -5 means five rows
    // were removed.
    return reinterpret_cast<qintptr>(aRow->Data());
}

// The state column of a row logged aCount times.
QString CountedState(const QString& aState, qintptr aCount)
{
    // With the state "OK", a count of 1 gives "OK" and a count of 3 gives "OK (3×)"; an empty
    // state gives "3×". AddEventRow compares listed rows against this same text, so a change of
    // the format must keep both uses in step.
    if (aCount <= 1)
        return aState;
    return aState.isEmpty() ? QStringLiteral("%1×").arg(aCount) : QStringLiteral("%1 (%2×)").arg(aState).arg(aCount);
}

// The panel owns its vertical layout, to which the callers add their controls. A null parent is
// allowed: the tab pages are made that way and get their parent when they are added to the page
// control.
QWidget* MakePanel(QWidget* aParent, const QString& aName)
{
    auto* panel = new QWidget(aParent);
    panel->setObjectName(aName);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    return panel;
}


} // namespace

TMainForm* GetMainForm()
{
    return gMainForm;
}

// Creates the window on the first call and returns the same one afterwards. Should it have been
// deleted meanwhile, the pointer is null again and the next call creates a new window.
TMainForm* CreateMainForm()
{
    if (!gMainForm) {
        auto* form = new TMainForm();
        gMainForm = form;
        SetApplicationMainForm(form);
    }
    return gMainForm;
}

// The order matters. The image lists come first because the panes take them; the actions come
// before the panes because the help tool bar and the update check are handed actions by name.
// FormCreate is last, since it sizes, fills and binds the panes made before it.
TMainForm::TMainForm(QWidget* aParent)
    : TBaseMainForm(aParent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Vesk Tessaro"));
    resize(1310, 914);
    CreateMainImageLists(fImageListEnabled, fImageListDisabled, this);
    CreateActions();
    CreatePanes();
    CreateMenus();
    CreateForm();
    SetMainWindowControls(this);
    InstallServices();
    FormCreate();
}

// FormDestroy runs while services, commands and panes still exist, because it reads the pane sizes
// and frees the project, which may still report its state through the services. Only then are the
// services removed and the commands deleted, and the global pointers are cleared at the end.
TMainForm::~TMainForm()
{
    // A shown window loses the focus while its base class hides it; by then
    // this window is gone.
    disconnect(fFocusChangedConnection);
    FormDestroy();
    RemoveServices();
    // Nothing reaches the commands while the panes are torn down.
    fTreeViewProjectTree->OnChange = nullptr;
    // Deleted and then set to null, so that the checks in UpdateActions and
    // UpdateProjectTreeActions skip the commands if something still calls them during the rest of
    // the teardown.
    delete fMainActions;
    fMainActions = nullptr;
    if (GetMainWindowControls() == this)
        SetMainWindowControls(nullptr);
    DestroyForm();
    if (gMainForm == this)
        gMainForm = nullptr;
    if (GetApplicationMainForm() == this)
        SetApplicationMainForm(nullptr);
}

void TMainForm::CreateActions()
{
    fMainActions = new TMainActions(this);
    fMainActions->CreateActions();
}

void TMainForm::CreateMenus()
{
    fMainActions->CreateMenus();
    // Builds one "show all / hide all" menu for a library class. The class is captured by value in
    // each handler, so the three menus share this code but each acts on its own kind of library.
    // The UI manager is looked up at the click, and without one the click does nothing.
    auto libraryMenu = [this](const QString& aName, const QMetaObject* aClass) {
        auto* menu = new QMenu(this);
        menu->setObjectName(aName);
        // LibraryMenuPopup finds these two entries by position, "Alle anzeigen" at 0 and "Alle
        // verbergen" at 1, so they must stay first and in this order.
        QAction* showAll = menu->addAction(TUiText::tr("Alle anzeigen"));
        showAll->setObjectName(aName + QStringLiteral("ShowAll"));
        QAction* hideAll = menu->addAction(TUiText::tr("Alle verbergen"));
        hideAll->setObjectName(aName + QStringLiteral("HideAll"));
        menu->addSeparator();
        connect(menu, &QMenu::aboutToShow, this, [this, menu, aClass] { LibraryMenuPopup(menu, aClass); });
        connect(showAll, &QAction::triggered, this, [aClass] {
            if (TUIManager* ui = GetUIManager())
                ui->UpdateLibraryDisabled(false, aClass);
        });
        connect(hideAll, &QAction::triggered, this, [aClass] {
            if (TUIManager* ui = GetUIManager())
                ui->UpdateLibraryDisabled(true, aClass);
        });
        return menu;
    };
    fPopupMenuDesignLibraries = libraryMenu(QStringLiteral("PopupMenuDesignLibraries"), DesignLibraryClass());
    fPopupMenuSymbolLibraries = libraryMenu(QStringLiteral("PopupMenuSymbolLibraries"), SymbolLibraryClass());
    fPopupMenuSoundLibraries = libraryMenu(QStringLiteral("PopupMenuSoundLibraries"), SoundLibraryClass());
}

// The order in which the panes are created under the main splitter fixes their index: tree 0,
// library 1, centre 2, help 3. The stretch factors below, the sizes set in FormCreate and the size
// correction in ShowIntegratedHelp all rely on these positions.
void TMainForm::CreatePanes()
{
    fMainSplitter = new QSplitter(Qt::Horizontal, this);
    fMainSplitter->setObjectName(QStringLiteral("MainSplitter"));
    fMainSplitter->setChildrenCollapsible(false);
    fMainSplitter->setOpaqueResize(false); // line resize
    setCentralWidget(fMainSplitter);

    // Project tree.
    fPanelProjectTree = MakePanel(fMainSplitter, QStringLiteral("PanelProjectTree"));
    fPanelProjectTree->setMinimumWidth(kMinProjectTree);
    fSearchBoxProjectTree = new TSearchBox(fPanelProjectTree);
    fSearchBoxProjectTree->setObjectName(QStringLiteral("SearchBoxProjectTree"));
    fSearchBoxProjectTree->SetTextHint(TUiText::tr("Suche"));
    fTreeViewProjectTree = new TVeskTreeView(fPanelProjectTree);
    fTreeViewProjectTree->setObjectName(QStringLiteral("TreeViewProjectTree"));
    fTreeViewProjectTree->setIndentation(19);
    fTreeViewProjectTree->SetImages(fImageListEnabled);
    fPanelProjectTree->layout()->addWidget(fSearchBoxProjectTree);
    fPanelProjectTree->layout()->addWidget(fTreeViewProjectTree);
    auto* labelTree = new QLabel(fPanelProjectTree);
    labelTree->setObjectName(QStringLiteral("LabelTreeView"));
    fPanelProjectTree->layout()->addWidget(labelTree);
    // The tree actions depend on the selected entry, so each change of selection recomputes them.
    // The destructor takes this handler away before it deletes the commands.
    fTreeViewProjectTree->OnChange = [this](TTreeNode*) { UpdateProjectTreeActions(); };
    // Each tree entry carries its model node in Data(), which may be null. The actions are updated
    // even when nothing was edited, because the edit may have changed what the node or the project
    // allows.
    fTreeViewProjectTree->OnDblClick = [this] {
        if (TTreeNode* selected = fTreeViewProjectTree->Selected())
            if (auto* node = static_cast<TBaseNode*>(selected->Data()))
                node->DoUserEdit(fTreeViewProjectTree, false);
        UpdateProjectTreeActions();
        UpdateActions();
    };
    fTreeViewProjectTree->OnEditing = [this](TTreeNode* aNode, bool& aAllowEdit) {
        // Renaming in place only in the active main window.
        auto* node = aNode ? static_cast<TBaseNode*>(aNode->Data()) : nullptr;
        if (!node || QApplication::activeWindow() != this) {
            aAllowEdit = false;
            return;
        }
        // The entry is selected before the rename begins: the closeEditor handler below finds the
        // renamed entry through Selected(), and the tree actions should match the entry being
        // edited.
        aNode->SetSelected(true);
        UpdateProjectTreeActions();
        aAllowEdit = node->UserOperationAllowed(uoRename, nullptr);
    };
    fTreeViewProjectTree->OnEdited = [](TTreeNode* aNode, QString& aText) {
        if (auto* node = static_cast<TBaseNode*>(aNode->Data())) {
            node->SetText(aText);
            // The node may keep a text other than the typed one.
            aText = node->GetTreeNodeText();
        }
    };
    // A rename starts from the node's bare text; when it ends (a cancel
    // included) the entry shows the node's own text again.
    connect(fTreeViewProjectTree->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        if (TTreeNode* entry = fTreeViewProjectTree->Selected())
            if (auto* node = static_cast<TBaseNode*>(entry->Data())) {
                // Blocks the tree's signals while the text is put back, so that this change by the
                // program is not taken for another edit by the user.
                const QSignalBlocker block(fTreeViewProjectTree);
                entry->SetText(node->GetTreeNodeText());
            }
    });
    // The model node outlives or precedes its tree entry independently, so it is told when the
    // entry goes and can let go of it.
    fTreeViewProjectTree->OnDeletion = [](TTreeNode* aNode) {
        if (auto* node = static_cast<TBaseNode*>(aNode->Data()))
            node->TreeNodeDestroyed();
    };
    // Searching while typing stays silent when nothing is found, as half a word often matches
    // nothing; a search the user starts explicitly beeps.
    connect(fSearchBoxProjectTree, &QLineEdit::textChanged, this, [this] { SearchProjectTree(false); });
    fSearchBoxProjectTree->OnInvokeSearch = [this] { SearchProjectTree(true); };

    // Library.
    fPanelLibrary = MakePanel(fMainSplitter, QStringLiteral("PanelLibrary"));
    fPanelLibrary->setMinimumWidth(kMinLibrary);
    fSearchBoxLibrary = new TSearchBox(fPanelLibrary);
    fSearchBoxLibrary->setObjectName(QStringLiteral("SearchBoxLibrary"));
    fSearchBoxLibrary->SetTextHint(TUiText::tr("Filter"));
    fListViewLibrary = new TVeskListView(fPanelLibrary);
    fListViewLibrary->setObjectName(QStringLiteral("ListViewLibrary"));
    fListViewLibrary->SetReadOnly(true);
    fListViewLibrary->SetColumnClick(false);
    // QT_TRANSLATE_NOOP only marks the literals for the translation tools; tr() looks up the text
    // when the column is made, so the captions follow the language set at that moment.
    for (const char* caption : { QT_TRANSLATE_NOOP("TUiText", "Name"), QT_TRANSLATE_NOOP("TUiText", "Typ"),
                                 QT_TRANSLATE_NOOP("TUiText", "Beschreibung") })
        fListViewLibrary->Columns().Add()->SetCaption(TUiText::tr(caption));
    fLabelLibrary = new QLabel(fPanelLibrary);
    fLabelLibrary->setObjectName(QStringLiteral("LabelLibrary"));
    // The narrow pane shows "Keine Bibliothekseinträge vorhanden" on two lines rather than cut.
    fLabelLibrary->setWordWrap(true);
    fPanelLibrary->layout()->addWidget(fSearchBoxLibrary);
    fPanelLibrary->layout()->addWidget(fListViewLibrary);
    fPanelLibrary->layout()->addWidget(fLabelLibrary);

    // Centre: documents above, the bottom pages below.
    fCentreSplitter = new QSplitter(Qt::Vertical, fMainSplitter);
    fCentreSplitter->setObjectName(QStringLiteral("SplitterBottom"));
    fCentreSplitter->setChildrenCollapsible(false);
    fMdiArea = new QMdiArea(fCentreSplitter);
    fMdiArea->setObjectName(QStringLiteral("MDIClient"));
    fMdiArea->setViewMode(QMdiArea::TabbedView);
    fMdiArea->setTabsClosable(true);
    fMdiArea->setTabsMovable(true);
    fMdiArea->setDocumentMode(true);
    fMdiArea->setBackground(kPaneColor);
    // A layout window larger than the area (its minimum size on a small
    // screen) can be scrolled instead of being cut off.
    fMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    fMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    fPageControl = new QTabWidget(fCentreSplitter);
    fPageControl->setObjectName(QStringLiteral("PageControl"));
    fPageControl->setTabPosition(QTabWidget::South);
    fPageControl->setMinimumHeight(50);
    // Made without a parent; the page control becomes its owner when the page is added below. The
    // order of the addTab calls fixes the page indexes: clipboard 0, watch 1, events 2.
    fTabSheetClipboard = new QWidget;
    fTabSheetClipboard->setObjectName(QStringLiteral("TabSheetClipboard"));
    fMemoClipboard = new QPlainTextEdit(fTabSheetClipboard);
    fMemoClipboard->setObjectName(QStringLiteral("MemoClipboard"));
    fTabSheetWatch = MakePanel(nullptr, QStringLiteral("TabSheetWatch"));
    fListViewWatch = new TVeskListView(fTabSheetWatch);
    fListViewWatch->setObjectName(QStringLiteral("ListViewWatch"));
    fListViewWatch->SetViewStyle(vsReport);
    fListViewWatch->SetReadOnly(true);
    fListViewWatch->SetSmallImages(fImageListEnabled);
    for (const char* caption :
         { QT_TRANSLATE_NOOP("TUiText", "Name"), QT_TRANSLATE_NOOP("TUiText", "Empfangener Wert"),
           QT_TRANSLATE_NOOP("TUiText", "Geparst"), QT_TRANSLATE_NOOP("TUiText", "Status"),
           QT_TRANSLATE_NOOP("TUiText", "Ergebnis Zahlenwert"), QT_TRANSLATE_NOOP("TUiText", "Ergebnis Prozentwert"),
           QT_TRANSLATE_NOOP("TUiText", "Ergebnistext"), QT_TRANSLATE_NOOP("TUiText", "Änderungszeit") })
        fListViewWatch->Columns().Add()->SetCaption(TUiText::tr(caption));
    // Columns count from zero, so 4 to 6 are the numeric value, the percent value and the result
    // text, which are aligned to the right.
    for (int i = 4; i <= 6; ++i)
        fListViewWatch->Columns()[i]->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fListViewWatch->FitColumnsToCaptions();
    fTabSheetWatch->layout()->addWidget(fListViewWatch);
    fTabSheetEvents = MakePanel(nullptr, QStringLiteral("TabSheetEvents"));
    fListViewEvents = new TVeskListView(fTabSheetEvents);
    fListViewEvents->setObjectName(QStringLiteral("ListViewEvents"));
    fListViewEvents->SetViewStyle(vsReport);
    fListViewEvents->SetReadOnly(true);
    for (const char* caption : { QT_TRANSLATE_NOOP("TUiText", "Zeit"), QT_TRANSLATE_NOOP("TUiText", "Element"),
                                 QT_TRANSLATE_NOOP("TUiText", "Aktion"), QT_TRANSLATE_NOOP("TUiText", "Status") })
        fListViewEvents->Columns().Add()->SetCaption(TUiText::tr(caption));
    fListViewEvents->FitColumnsToCaptions();
    // A row's state can be longer than the list is wide (an advice): its
    // tip shows it whole, wrapped.
    fListViewEvents->OnInfoTip = [](TListItem* aItem, QString& aTip) {
        // SubItems leaves out the caption, which holds the time: 0 is the element, 1 the action
        // and 2 the state. Rows without a state get no tip of their own. The texts are escaped
        // because the tip is rich text, and both go into a single arg() call so that a "%2" inside
        // the first text is not replaced by the second.
        const QStringList& texts = aItem->SubItems();
        if (texts.size() < 3 || texts[2].isEmpty())
            return;
        aTip = QStringLiteral("<p><b>%1</b></p><p>%2</p>").arg(texts[1].toHtmlEscaped(), texts[2].toHtmlEscaped());
    };
    fTabSheetEvents->layout()->addWidget(fListViewEvents);
    fPageControl->addTab(fTabSheetClipboard, TUiText::tr("Zwischenablage"));
    fPageControl->addTab(fTabSheetWatch, TUiText::tr("Variablenüberwachung"));
    fPageControl->addTab(fTabSheetEvents, TUiText::tr("Ereignisse"));
    fCentreSplitter->setStretchFactor(0, 1);

    // Help pane at the right.
    fSplitViewHelp = MakePanel(fMainSplitter, QStringLiteral("SplitViewHelp"));
    fSplitViewHelp->setMinimumWidth(kMinHelp);
    auto* helpBar = new QToolBar(fSplitViewHelp);
    helpBar->setObjectName(QStringLiteral("ActionToolBarHelp"));
    helpBar->setLayoutDirection(Qt::RightToLeft);
    helpBar->addAction(Action(QStringLiteral("ActionHelpHideIntegratedHelp")));
    helpBar->addSeparator();
    helpBar->addAction(Action(QStringLiteral("ActionHelpFirstSteps")));
    helpBar->addAction(Action(QStringLiteral("ActionHelpOverview")));
    // No border, no history, no margins, its own dark background, the text
    // in the window's colour.
    THelpPaneSettings help;
    help.BorderStyle = htNone;
    help.Margin = 0;
    help.Background = 2235673;
    const QColor text = palette().color(QPalette::WindowText);
    // Packs the colour with red in the lowest byte, the same order as the background above: 25 +
    // 29 * 256 + 34 * 65536 = 2235673.
    help.FontColor = quint32(text.red()) | (quint32(text.green()) << 8) | (quint32(text.blue()) << 16);
    // The start-up's topic is loaded before the window shows: laid out at
    // the provisional size it would be laid out again at the shown one.
    help.LayoutWhenShown = true;
    fHTMLPaneHelp = CreateHelpPane(fSplitViewHelp, help);
    fSplitViewHelp->layout()->addWidget(helpBar);
    fSplitViewHelp->layout()->addWidget(HelpPaneWidget(fHTMLPaneHelp));
    // Stays hidden until FormCreate knows whether the setting and the help topic allow it to show.
    fSplitViewHelp->hide();

    // Only the centre grows with the window; the tree, the library and the help pane keep their
    // widths.
    fMainSplitter->setStretchFactor(0, 0);
    fMainSplitter->setStretchFactor(1, 0);
    fMainSplitter->setStretchFactor(2, 1);
    fMainSplitter->setStretchFactor(3, 0);

    fStatusBar = statusBar();
    fStatusBar->setObjectName(QStringLiteral("StatusBar"));
    const int widths[3] = { 75, 275, 50 };
    for (int i = 0; i < 3; ++i) {
        fStatusPanels[i] = new QLabel(fStatusBar);
        fStatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        fStatusPanels[i]->setFixedWidth(widths[i]);
        fStatusBar->addWidget(fStatusPanels[i], i == 2 ? 1 : 0);
    }
    // setFixedWidth above set both limits. Lifting the maximum again lets the last panel take the
    // rest of the bar through its stretch factor of 1, while 50 stays its minimum.
    fStatusPanels[2]->setMinimumWidth(widths[2]);
    fStatusPanels[2]->setMaximumWidth(QWIDGETSIZE_MAX);

    // The web update component: version check thread, wizard, the two timers
    // and the blinking install button.
    fWebUpdate = new TUpdateCheck(Action(QStringLiteral("ActionHelpSearchForUpdates")),
                                  Action(QStringLiteral("ActionHelpInstallUpdate")), this);
    fWebUpdate->setObjectName(QStringLiteral("WebUpdate"));
    fWebUpdate->ImageNormal = ImageListIcon(fImageListEnabled, fImageListDisabled, mpHelpInstallUpdateNormal);
    fWebUpdate->ImageInverted = ImageListIcon(fImageListEnabled, fImageListDisabled, mpHelpInstallUpdateInverted);
    // A close asked for while a check ran is carried out once it has ended.
    fWebUpdate->OnCheckEnded = [this] {
        // The flag is cleared first, so one request closes the window once. The close itself waits
        // for the next turn of the event loop, so the window does not go while the update check is
        // still inside this callback.
        if (fCloseWhenCheckEnds) {
            fCloseWhenCheckEnds = false;
            QTimer::singleShot(0, this, [this] { close(); });
        }
    };

    // The shared mouse handlers watch the panes' own controls.
    for (QWidget* control : { static_cast<QWidget*>(fTreeViewProjectTree), static_cast<QWidget*>(fListViewLibrary),
                              static_cast<QWidget*>(fListViewWatch) }) {
        // List and tree views receive their mouse events on inner widgets such as the viewport, so
        // the filter goes on the children as well. Only children that exist now are covered; one
        // created later would need its own filter.
        control->installEventFilter(this);
        for (QWidget* child : control->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
}

// Runs once at the end of the constructor, before the window is shown. The sizes are therefore
// computed from the size given by resize() there and not from a finished layout.
void TMainForm::FormCreate()
{
    // 1. Caption with the version and its build flags.
    setWindowTitle(QStringLiteral("Vesk Tessaro ") + GetProgramVersionText(true, false, false));
    // 2. Help contexts and the overview topic.
    SetHelpContext(fPanelProjectTree, 10);
    SetHelpContext(fPanelLibrary, 5);
    SetHelpContext(fTabSheetWatch, 4);
    fActiveHelpContext = 15;
    LoadHelpTopic(fActiveHelpContext, fHTMLPaneHelp);
    // 3. File dialogs.
    fOpenProjectDialogFilterIndex = LoadValue(kDialogs, QStringLiteral("OpenProjectDialog.FilterIndex"), 1);
    fOpenProjectDialogInitialDir = LoadValue(kDialogs, QStringLiteral("OpenProjectDialog.InitialDir"), QString());
    fSaveProjectDialogFilterIndex = LoadValue(kDialogs, QStringLiteral("SaveProjectDialog.FilterIndex"), 1);
    fSaveProjectDialogInitialDir = LoadValue(kDialogs, QStringLiteral("SaveProjectDialog.InitialDir"), QString());
    // 4. Pane sizes, each at least its minimum.
    const int tree = qMax(kMinProjectTree, LoadValue(kSettings, QStringLiteral("PanelProjectTree.Width"), kMinProjectTree));
    const int library = qMax(kMinLibrary, LoadValue(kSettings, QStringLiteral("PanelLibrary.Width"), kMinLibrary));
    const int help = qMax(kMinHelp, LoadValue(kSettings, QStringLiteral("SplitViewHelp.Width"), kDefaultHelp));
    fPanelProjectTree->resize(tree, fPanelProjectTree->height());
    fPanelLibrary->resize(library, fPanelLibrary->height());
    fSplitViewHelp->resize(help, fSplitViewHelp->height());
    // With the default widths and a window 1310 wide, the centre gets 1310 - 150 - 168 - 300 =
    // 692. It never gets less than 200, even if the four sizes then add up to more than the
    // window; the splitter scales them to fit.
    const int centre = qMax(200, width() - tree - library - help);
    fMainSplitter->setSizes({ tree, library, centre, help });
    // The configured widths are kept as properties because a hidden or not yet laid out pane has
    // no useful width. PaneWidth falls back on them, and ShowIntegratedHelp takes the help pane's
    // width from there.
    fPanelProjectTree->setProperty("ConfiguredWidth", tree);
    fPanelLibrary->setProperty("ConfiguredWidth", library);
    fSplitViewHelp->setProperty("ConfiguredWidth", help);
    const bool helpVisible = LoadValue(kSettings, QStringLiteral("SplitViewHelp.Visible"), true);
    // The help pane shows only if the setting wants it and LoadHelpTopic, called here without a
    // pane, reports success. With the setting off, the topic is not asked for at all.
    ShowIntegratedHelp(helpVisible && LoadHelpTopic(fActiveHelpContext, nullptr));
    const int pageHeight = LoadValue(kSettings, QStringLiteral("PageControl.Height"), 100);
    fCentreSplitter->setSizes({ qMax(100, height() - pageHeight), pageHeight });
    // There are pages 0 to 2; any other stored index, left by a damaged or foreign setting, falls
    // back to 1, the watch list. A stored 0 passes here and is moved to 1 once the clipboard page
    // is hidden below.
    int page = LoadValue(kSettings, QStringLiteral("PageControl.ActivePageIndex"), 1);
    if (page < 0 || page >= fPageControl->count())
        page = 1;
    fPageControl->setCurrentIndex(page);
    // 5. Bindings of the tree, the library list and the watch list.
    OpenBindings();
    // 6. The clipboard page is never shown.
    fPageControl->setTabVisible(0, false);
    if (fPageControl->currentIndex() == 0)
        fPageControl->setCurrentIndex(1);
    // 7. The help pane follows the focus.
    fFocusChangedConnection = connect(qApp, &QApplication::focusChanged, this,
                                      [this](QWidget*, QWidget* aNow) { ActiveControlChange(aNow); });
}

// Gives the width to store for a pane. The property from FormCreate is used whenever the window or
// the pane is hidden, for example the library during a live test, so that a hidden pane does not
// store a width of 0.
int TMainForm::PaneWidth(QWidget* aPane) const
{
    // Before the window was laid out the configured width stands.
    if (!isVisible() || aPane->width() <= 0 || !aPane->isVisible())
        return aPane->property("ConfiguredWidth").toInt();
    return aPane->width();
}

void TMainForm::FormDestroy()
{
    // Settings are written only after a regular end with exit code 0; a failed run leaves the
    // stored ones as they were. They are written first because they read the project's file name
    // and the pane sizes, which the steps below take away.
    if (GetProgramExitCode() == 0) {
        StoreValue(kDialogs, QStringLiteral("OpenProjectDialog.FilterIndex"), fOpenProjectDialogFilterIndex);
        // An empty folder means that none is known, so it does not overwrite one stored earlier.
        if (!fOpenProjectDialogInitialDir.isEmpty())
            StoreValue(kDialogs, QStringLiteral("OpenProjectDialog.InitialDir"), fOpenProjectDialogInitialDir);
        StoreValue(kDialogs, QStringLiteral("SaveProjectDialog.FilterIndex"), fSaveProjectDialogFilterIndex);
        if (!fSaveProjectDialogInitialDir.isEmpty())
            StoreValue(kDialogs, QStringLiteral("SaveProjectDialog.InitialDir"), fSaveProjectDialogInitialDir);
        StoreValue(kSettings, QStringLiteral("PanelProjectTree.Width"), PaneWidth(fPanelProjectTree));
        StoreValue(kSettings, QStringLiteral("PanelLibrary.Width"), PaneWidth(fPanelLibrary));
        StoreValue(kSettings, QStringLiteral("SplitViewHelp.Width"), PaneWidth(fSplitViewHelp));
        StoreValue(kSettings, QStringLiteral("SplitViewHelp.Visible"), HelpPaneVisible());
        // Index 1 is the page control below the documents; 100 is the same default that FormCreate
        // loads.
        const QList<int> sizes = fCentreSplitter->sizes();
        StoreValue(kSettings, QStringLiteral("PageControl.Height"), sizes.size() > 1 ? sizes[1] : 100);
        StoreValue(kSettings, QStringLiteral("PageControl.ActivePageIndex"), fPageControl->currentIndex());
        TVeskIoTProject* project = GetProject();
        // An empty project that stands in for one the start could not open forgets nothing.
        const QString fileName = project ? project->FileName() : QString();
        // Absolute: the next start may run in another folder.
        const QString kept = fileName.isEmpty() ? fUnopenedStartProject : fileName;
        StoreValue(kSettings, kActiveProject, kept.isEmpty() ? kept : QFileInfo(kept).absoluteFilePath());
    }
    // Deleting null does nothing, so a missing project needs no check. The project goes before the
    // library's user interface and the bindings are closed, so that it can still take its items
    // out of the lists.
    delete GetProject();
    if (TGlobalRepository* library = GetGlobalRepository())
        library->DoneUserInterface();
    if (TUIManager* ui = GetUIManager()) {
        ui->Close(fTreeViewProjectTree);
        ui->Close(fListViewLibrary);
        ui->Close(fListViewWatch);
    }
}

// Fills in the callbacks through which lower layers reach the window without knowing its class.
// None of them captures the window; each looks it up at the call and gives null or false, or does
// nothing, when there is none. That also holds while the constructor runs. Each hook set here must
// be cleared in RemoveServices.
void TMainForm::InstallServices()
{
    TWindowServices& services = WindowServices();
    services.ProjectTreeView = [] { return GetMainForm() ? static_cast<TTreeView*>(GetMainForm()->TreeViewProjectTree()) : nullptr; };
    services.SetStatusBar = [](const QString& aPanel0, const QString& aPanel1) {
        TMainForm* main = GetMainForm();
        if (!main)
            return false;
        main->SetStatusText(0, aPanel0);
        main->SetStatusText(1, aPanel1);
        return true;
    };
    services.ExecuteProjectSaveAs = [] {
        TMainForm* main = GetMainForm();
        if (!main)
            return false;
        // Runs the command through the same handler as the menu. The true returned below says only
        // that the command was carried out, not that the user finished the dialog.
        main->MainActions()->ActionExecute(main->Action(QStringLiteral("ActionProjectSaveAs")));
        return true;
    };
    services.LiveTestChanged = [](bool aLiveTest) {
        TMainForm* main = GetMainForm();
        if (!main)
            return;
        // Also called when a project comes, whose live test may be what shows already.
        main->Action(QStringLiteral("ActionToolsLiveTest"))->setChecked(aLiveTest);
        // The library pane shows exactly when no live test runs. If it is already as wanted,
        // nothing is left to do: with aLiveTest true and the pane hidden, false != true returns
        // here. isVisibleTo asks about the pane's own state, so the test also works before the
        // window itself is shown.
        if (main->PanelLibrary()->isVisibleTo(main) != aLiveTest)
            return;
        // Lock and unlock belong together; there must be no return between them.
        TDrawManager::DirectLock(main);
        main->PanelLibrary()->setVisible(!aLiveTest);
        TDrawManager::DirectUnLock(main);
        // Every open document window turns into its simulation surface and back.
        const QList<QMdiSubWindow*> windows = main->MdiArea()->subWindowList();
        for (QMdiSubWindow* window : windows)
            if (auto* form = qobject_cast<TMDIForm*>(window->widget()))
                form->LiveTestChanged();
    };
    ModelServices().LogRow = [](const QString& aTime, const QString& aFunction, const QString& aEvent,
                                const QString& aState) {
        TMainForm* main = GetMainForm();
        if (!main)
            return;
        // Rows logged on worker threads are added on the main thread.
        if (QThread::currentThread() == main->thread())
            main->AddEventRow(aTime, aFunction, aEvent, aState);
        else
            PostToMainThread([=] {
                // The texts were copied into the call, and the window is looked up again, because
                // it may be gone by the time the main thread gets here.
                if (TMainForm* form = GetMainForm())
                    form->AddEventRow(aTime, aFunction, aEvent, aState);
            });
    };
    LibraryServices().DesignLibraryMenu = []() -> QObject* {
        return GetMainForm() ? GetMainForm()->PopupMenuDesignLibraries() : nullptr;
    };
    LibraryServices().SymbolLibraryMenu = []() -> QObject* {
        return GetMainForm() ? GetMainForm()->PopupMenuSymbolLibraries() : nullptr;
    };
    MDIHost().AddDocument = [](QWidget* aForm) {
        TMainForm* main = GetMainForm();
        if (!main)
            return;
        // addSubWindow wraps the form in a frame, and the frame becomes the tab.
        QMdiSubWindow* frame = main->MdiArea()->addSubWindow(aForm);
        // A form its item deletes (its project closed) takes its frame along,
        // once the form is gone: no empty tab stays.
        QObject::connect(aForm, &QObject::destroyed, frame, &QWidget::close, Qt::QueuedConnection);
    };
    MDIHost().DocumentsChanged = [] {
        // Runs once the document area has dropped a closed window.
        if (TMainForm* main = GetMainForm())
            QTimer::singleShot(0, main, [] {
                if (TMainForm* form = GetMainForm())
                    form->UpdateWindowActions();
            });
    };
    // Recording has no state of its own here: the checked state of the action is the answer, and
    // without a main window the answer is no.
    SetVideoRecordingHook([] {
        TMainForm* main = GetMainForm();
        return main && main->Action(QStringLiteral("ActionToolsVideoRecording"))->isChecked();
    });
}

// The counterpart of InstallServices: takes back every hook set there, so that nothing calls into
// a window being destroyed.
void TMainForm::RemoveServices()
{
    TWindowServices& services = WindowServices();
    services.ProjectTreeView = nullptr;
    services.SetStatusBar = nullptr;
    services.ExecuteProjectSaveAs = nullptr;
    services.LiveTestChanged = nullptr;
    ModelServices().LogRow = nullptr;
    MDIHost().AddDocument = nullptr;
    MDIHost().DocumentsChanged = nullptr;
    LibraryServices().DesignLibraryMenu = nullptr;
    LibraryServices().SymbolLibraryMenu = nullptr;
    SetVideoRecordingHook(nullptr);
}

QString TMainForm::ActiveProjectSetting() const
{
    return LoadValue(kSettings, kActiveProject, QString());
}

// Sets what depends on the loaded library, the language and the command line, then recomputes all
// enabling rules. It needs the global library to be in place; without one, the window behaves as
// with a library that cannot be edited.
void TMainForm::InitUserInterface()
{
    TGlobalRepository* library = GetGlobalRepository();
    const bool editable = library && library->GetEditable();
    if (editable) {
        // An editable library has its own change state to report, so the first panel gets 175
        // pixels as its lower bound instead of 75.
        fStatusPanel0Width = 75 + 100;
        FitStatusPanel0();
    }
    QAction* analytics = Action(QStringLiteral("ActionHelpIoTStats"));
    analytics->setEnabled(editable);
    analytics->setVisible(editable);
    QAction* video = Action(QStringLiteral("ActionToolsVideoRecording"));
    video->setChecked(false);
    // Video recording is offered with an editable library or when the command line asks for it;
    // otherwise the action is both disabled and hidden.
    const bool videoAllowed = editable || FindCmdLineSwitch(QStringLiteral("EnableVideoRecording"));
    video->setEnabled(videoAllowed);
    video->setVisible(videoAllowed);
    Action(QStringLiteral("ActionLanguageGerman"))->setChecked(GetLanguage() == 0);
    Action(QStringLiteral("ActionLanguageEnglish"))->setChecked(GetLanguage() == 1);
    Action(QStringLiteral("ActionHelpSearchForUpdates"))->setEnabled(!fWebUpdate->CheckRunning());
    UpdateActions();
    UpdateLibraryActions();
    UpdateProjectTreeActions();
}

// Recomputes the enabling rules from the current project and library, either of which may be null.
// The commands' own rules run after the ones here, so what they set on the same action stands.
void TMainForm::UpdateActions()
{
    TVeskIoTProject* project = GetProject();
    TGlobalRepository* library = GetGlobalRepository();
    for (const char* name : { "ActionProjectNew", "ActionProjectOpen", "ActionProjectExit" })
        Action(QLatin1String(name))->setEnabled(true);
    // Saving everything also makes sense without a project when the library itself can be edited.
    Action(QStringLiteral("ActionProjectSaveAll"))->setEnabled(project || (library && library->GetEditable()));
    Action(QStringLiteral("ActionProjectSaveAs"))->setEnabled(project != nullptr);
    for (const char* name : { "ActionEditCut", "ActionEditCopy", "ActionEditPaste" })
        Action(QLatin1String(name))->setEnabled(project || library);
    QAction* live = Action(QStringLiteral("ActionToolsLiveTest"));
    live->setEnabled(project != nullptr);
    live->setChecked(project && project->LiveTest());
    if (fMainActions)
        fMainActions->UpdateActions();
    UpdateWindowActions();
}

void TMainForm::UpdateLibraryActions()
{
    TVeskIoTProject* project = GetProject();
    // Without a project the style is -1, which stands for no view style, so none of the three
    // entries is meant to be checked.
    const int style = project ? int(project->LibraryViewStyle()) : -1;
    Action(QStringLiteral("ActionLibraryViewStyleLargeIcons"))->setChecked(style == int(lvsLargeIcons));
    Action(QStringLiteral("ActionLibraryViewStyleMediumIcons"))->setChecked(style == int(lvsMediumIcons));
    Action(QStringLiteral("ActionLibraryViewStyleSmallIcons"))->setChecked(style == int(lvsSmallIcons));
}

void TMainForm::UpdateProjectTreeActions()
{
    if (fMainActions)
        fMainActions->UpdateProjectTreeActions();
}

// Kept apart from UpdateActions because documents open and close on their own; the
// DocumentsChanged hook calls it one event loop turn later, when the area's list is up to date.
void TMainForm::UpdateWindowActions()
{
    const bool any = !fMdiArea->subWindowList().isEmpty();
    for (const char* name : { "ActionWindowCascade", "ActionWindowTileHorizontal", "ActionWindowTileVertical",
                              "ActionWindowCloseAll" })
        Action(QLatin1String(name))->setEnabled(any);
}

// Update check ---------------------------------------------------------------------------

void TMainForm::SearchForUpdates(bool aShowUpdateWizard, bool aAutoStartWizard)
{
    fWebUpdate->SearchForUpdates(aShowUpdateWizard, aAutoStartWizard);
}

void TMainForm::WebUpdateVersionCheckThreadDestroyed(bool aNewVersionIsAvailable)
{
    fWebUpdate->WebUpdateVersionCheckThreadDestroyed(aNewVersionIsAvailable);
}

QTimer* TMainForm::TimerShowAvailableUpdate() const
{
    // The timer is a member of the update check, so the pointer is valid only as long as that
    // object lives and must not be deleted.
    return &fWebUpdate->TimerShowAvailableUpdate;
}

QTimer* TMainForm::TimerCheckAvailableUpdate() const
{
    return &fWebUpdate->TimerCheckAvailableUpdate;
}

// Close query -----------------------------------------------------------------------------

bool TMainForm::FormCloseQuery()
{
    // The window cannot go while the check uses it; the check is ended
    // instead of letting the person wait for its time-outs, and the close follows.
    if (fWebUpdate->CheckRunning()) {
        // Set before EndCheck, so that a check ending within that call already finds the request.
        // This close is refused, and OnCheckEnded asks for a new one.
        fCloseWhenCheckEnds = true;
        fWebUpdate->EndCheck();
        return false;
    }
    const quint32 now = GetTickCount32();
    // One closing can ask several times in quick succession, and the user should see the questions
    // once. The unsigned subtraction stays right when the tick counter wraps: with a last access
    // at 4294967200 and now at 100, the difference is 196, below 250, and the old answer is given
    // again.
    if (!fCanCloseAsked || quint32(now - fCanCloseLastAccess) >= kCloseQueryRepeat) {
        TGlobalRepository* library = GetGlobalRepository();
        // The library is asked first and the project only after the library agreed. A refusal by
        // either one keeps the window open, and so does the absence of either.
        fCanClose = library && library->CloseQuery();
        if (fCanClose) {
            TVeskIoTProject* project = GetProject();
            fCanClose = project && project->CloseQuery();
        }
        fCanCloseAsked = true;
    }
    // The time is taken again after the questions, so the seconds a user spends in a dialog do not
    // count. Each repeated query also extends the period.
    fCanCloseLastAccess = GetTickCount32();
    return fCanClose;
}

void TMainForm::closeEvent(QCloseEvent* aEvent)
{
    // Typed into a box and quit at once: the project's question knows it.
    if (!FinishFocusedEdit() || !FormCloseQuery()) {
        aEvent->ignore();
        return;
    }
    aEvent->accept();
    // Ends the event loop explicitly, so the program does not depend on this being the last open
    // window.
    QApplication::quit();
}

// Help pane ------------------------------------------------------------------------------

bool TMainForm::HelpPaneVisible() const
{
    // Asks for the pane's own state, not whether it is on screen. The answer is therefore also
    // right while the main window itself is hidden, as when FormDestroy stores it.
    return !fSplitViewHelp->isHidden();
}

// Shows or hides the help pane and swaps the two menu actions, so that exactly one of "show" and
// "hide" is visible.
void TMainForm::ShowIntegratedHelp(bool aShow)
{
    TDrawManager::DirectLock(this);
    fSplitViewHelp->setVisible(aShow);
    if (aShow) {
        QList<int> sizes = fMainSplitter->sizes();
        const int help = qMax(kMinHelp, fSplitViewHelp->property("ConfiguredWidth").toInt());
        // A pane that was hidden has a size of 0 in the splitter. Its width is then taken from the
        // centre alone: with sizes 150, 168, 992, 0 and a configured width of 300 the result is
        // 150, 168, 692, 300. A pane already wide enough is left as it is.
        if (sizes.size() == 4 && sizes[3] < kMinHelp) {
            sizes[2] = qMax(0, sizes[2] - help);
            sizes[3] = help;
            fMainSplitter->setSizes(sizes);
        }
    }
    TDrawManager::DirectUnLock(this);
    Action(QStringLiteral("ActionHelpShowIntegratedHelp"))->setVisible(!aShow);
    Action(QStringLiteral("ActionHelpHideIntegratedHelp"))->setVisible(aShow);
}

// Makes the help pane follow the focus. A null control, as when the program loses the focus,
// leaves the current topic standing.
void TMainForm::ActiveControlChange(QWidget* aControl)
{
    if (!aControl)
        return;
    if (QApplication::activeModalWidget()) {
        // Editor dialogs follow the focus themselves.
        if (auto* editor = qobject_cast<TEditForm*>(QApplication::activeModalWidget()))
            editor->ActiveControlChanged(aControl);
        return;
    }
    if (aControl->window() != this)
        return;
    int context = 0;
    // Climbs from the focused control to the first parent with a help context other than 0. A
    // control in the project tree panel without one of its own thus ends at the panel's context
    // 10. A switch computes its context instead of having a fixed one.
    for (QWidget* control = aControl; control && !context; control = control->parentWidget()) {
        if (auto* sw = qobject_cast<TVeskSwitch*>(control))
            context = sw->GetDynamicHelpContext();
        else
            context = GetHelpContext(control);
    }
    if (!context || context == fActiveHelpContext)
        return;
    // Remembered even while the pane is hidden, so the topic last focused is known when help is
    // wanted again.
    fActiveHelpContext = context;
    if (HelpPaneVisible())
        LoadHelpTopic(fActiveHelpContext, fHTMLPaneHelp);
}

// Mouse and drag ---------------------------------------------------------------------------

void TMainForm::FormMouseDown(QWidget* aSender, Qt::MouseButton aButton, const QPoint& aPoint)
{
    if (aButton == Qt::LeftButton) {
        fDragSource = aSender;
        fDragOrigin = aPoint;
    }
}

// Returns true if this move started a drag. Moves over any widget other than the pressed one are
// ignored.
bool TMainForm::FormMouseMove(QWidget* aSender, const QPoint& aPoint)
{
    if (!aSender || aSender != fDragSource)
        return false;
    bool start;
    // A switch can be operated with the mouse inside its own area, so its drag starts only when
    // the pointer leaves it. Everywhere else the distance counts: 12 across and 16 down is exactly
    // 20 and does not start yet, 13 and 16 is about 20.6 and does.
    if (qobject_cast<TVeskSwitch*>(aSender)) {
        start = !aSender->rect().contains(aPoint);
    } else {
        const double dx = aPoint.x() - fDragOrigin.x();
        const double dy = aPoint.y() - fDragOrigin.y();
        start = std::sqrt(dx * dx + dy * dy) > kDragDistance;
    }
    if (!start)
        return false;
    // The library list's hot tracking ends where a drag starts.
    if (fListViewLibrary->OnMouseLeave)
        fListViewLibrary->OnMouseLeave();
    // Cleared before the drag starts, so that moves arriving while it runs cannot start a second
    // one.
    fDragSource = nullptr;
    // The switch starts its drags through its own start handler, which lets
    // its window drop a pending move first.
    if (auto* vs = qobject_cast<TVeskSwitch*>(aSender); vs && vs->OnStartDrag)
        vs->OnStartDrag(vs);
    else
        FormStartDrag(aSender);
    return true;
}

// Also called directly, without a move before it, so it clears the pending source itself. The drag
// starts at the pointer's current place on the screen.
void TMainForm::FormStartDrag(QWidget* aSender)
{
    fDragSource = nullptr;
    if (aSender)
        TDragLoop::Start(aSender, QCursor::pos());
}

// A release without a drag ends the pending state, so later moves do not start one from an old
// press.
void TMainForm::FormMouseUp(QWidget* aSender, Qt::MouseButton aButton)
{
    if (aButton == Qt::LeftButton && aSender == fDragSource)
        fDragSource = nullptr;
}

bool TMainForm::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    auto* widget = qobject_cast<QWidget*>(aWatched);
    if (widget) {
        switch (aEvent->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(aEvent);
            FormMouseDown(widget, mouse->button(), mouse->position().toPoint());
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(aEvent);
            // Read before FormMouseMove, which clears the pending source when it starts the drag;
            // read afterwards, the very move that starts a drag would still reach the view and
            // change its selection.
            const bool pending = DragPendingOn(widget) && (mouse->buttons() & Qt::LeftButton);
            FormMouseMove(widget, mouse->position().toPoint());
            // A pressed row stays the one dragged: the tree and the lists do
            // not move their selection with the mouse before the drag starts.
            if (pending)
                return true;
            break;
        }
        case QEvent::MouseButtonRelease:
            FormMouseUp(widget, static_cast<QMouseEvent*>(aEvent)->button());
            break;
        default:
            break;
        }
    }
    // Presses and releases are only noted here and go on to the control, so selecting and clicking
    // work as usual.
    return TBaseMainForm::eventFilter(aWatched, aEvent);
}

void TMainForm::keyPressEvent(QKeyEvent* aEvent)
{
    // F2 without modifiers renames. The focus may sit on an inner widget of a list or tree, so
    // both loops climb the parents to find the control it belongs to.
    if (aEvent->key() == Qt::Key_F2 && aEvent->modifiers() == Qt::NoModifier) {
        QWidget* focused = QApplication::focusWidget();
        TListView* list = nullptr;
        for (QWidget* w = focused; w && !list; w = w->parentWidget())
            list = qobject_cast<TListView*>(w);
        // A read-only list, or one without a focused entry, does not take the key; it goes on to
        // the tree check and then to the base class.
        if (list && !list->ReadOnly() && list->ItemFocused()) {
            list->ItemFocused()->EditCaption();
            return;
        }
        bool inTree = false;
        for (QWidget* w = focused; w && !inTree; w = w->parentWidget())
            inTree = w == fTreeViewProjectTree;
        if (inTree) {
            // The rules are recomputed first, so that the enabled state tested below fits the
            // current entry. Within the tree, F2 counts as handled even when the node may not be
            // renamed.
            UpdateProjectTreeActions();
            QAction* rename = Action(QStringLiteral("ActionProjectTreeRename"));
            if (rename->isEnabled())
                rename->trigger();
            return;
        }
    }
    TBaseMainForm::keyPressEvent(aEvent);
}

// Event log, status bar, search ----------------------------------------------------------

void TMainForm::AddEventRow(const QString& aTime, const QString& aFunction, const QString& aEvent,
                            const QString& aState)
{
    TListItems& rows = fListViewEvents->Items();
    // If the first row is the summary row, recognised by its negative number, the real rows start
    // at 1. The summary then takes no part in the search for equal rows and is not counted towards
    // the limit.
    const int first = rows.Count() > 0 && EventRowNumber(rows[0]) < 0 ? 1 : 0;
    // A row equal to one already listed (element, action, state) is not
    // repeated: that row counts it and moves to the end with the new time.
    qintptr count = 1;
    // Searches from the newest row, where a repetition is most likely. The row's own count is used
    // to build the text it would show, so "OK (3×)" matches a newly logged "OK". The match is
    // deleted and added again below with a count of 4.
    for (int i = rows.Count() - 1; i >= first; --i) {
        const TListItem* row = rows[i];
        const QStringList& texts = row->SubItems();
        if (texts.size() != 3 || texts[0] != aFunction || texts[1] != aEvent)
            continue;
        const qintptr logged = qMax<qintptr>(EventRowNumber(row), 1);
        if (texts[2] != CountedState(aState, logged))
            continue;
        count = logged + 1;
        rows.Delete(i);
        break;
    }
    // Reached only by a new row, since a repeated one has just freed a place. The first row
    // removed gives gone = 1 and a new summary row at the top; for the next, the summary holds -1
    // and gone becomes 1 - (-1) = 2. The list thus holds at most the summary row and 1000 others.
    if (rows.Count() - first >= kMaxEventRows) {
        rows.Delete(first);
        const qintptr gone = first ? 1 - EventRowNumber(rows[0]) : 1;
        TListItem* summary = first ? rows[0] : rows.Insert(0);
        if (!first) {
            summary->AddSubItem(TUiText::tr("Ereignisliste"));
            summary->AddSubItem(QString());
            summary->AddSubItem(QString());
        }
        summary->SetCaption(aTime);
        summary->SetSubItem(1, TUiText::tr("%1 ältere Einträge entfernt").arg(gone));
        summary->SetData(reinterpret_cast<void*>(-gone));
        fListViewEvents->FitColumnsToItem(summary);
    }
    TListItem* item = rows.Add();
    item->SetCaption(aTime);
    item->AddSubItem(aFunction);
    item->AddSubItem(aEvent);
    item->AddSubItem(CountedState(aState, count));
    item->SetData(reinterpret_cast<void*>(count));
    // The columns grow to show every row's texts whole.
    fListViewEvents->FitColumnsToItem(item);
    // Focused, selected and scrolled into view, so the list follows the newest event.
    item->SetFocused(true);
    item->SetSelected(true);
    item->MakeVisible();
}

// Can be called from any thread. Panel numbers outside 0 to 2 are ignored, before anything is
// posted.
void TMainForm::SetStatusText(int aPanel, const QString& aText)
{
    if (aPanel < 0 || aPanel > 2)
        return;
    // The start-up thread loads documents that report their state here.
    if (QThread::currentThread() != thread()) {
        // The QPointer notices if the window is deleted before the posted call runs; the text is
        // then dropped.
        PostToMainThread([form = QPointer<TMainForm>(this), aPanel, aText] {
            if (form)
                form->SetStatusText(aPanel, aText);
        });
        return;
    }
    fStatusPanels[aPanel]->setText(aText);
    if (aPanel == 0)
        FitStatusPanel0();
    // Painted with the next turn of the event loop, never here: a synchronous
    // repaint paints the whole window, and the project reports its state while
    // it is loaded or freed, when the lists may still name its items; the
    // object counts (panel 2) change while lists paint their entries.
    fStatusPanels[aPanel]->update();
}

void TMainForm::FitStatusPanel0()
{
    // The change state is read whole ("Projekt & Vesk Bibliothek geändert!"
    // is wider than the panel's design in every language).
    QLabel* panel = fStatusPanels[0];
    // fStatusPanel0Width is the lower bound; a longer text widens the panel, and a shorter one
    // lets it shrink back to that bound.
    panel->setFixedWidth(qMax(fStatusPanel0Width, panel->sizeHint().width()));
}

QString TMainForm::StatusText(int aPanel) const
{
    return aPanel >= 0 && aPanel <= 2 ? fStatusPanels[aPanel]->text() : QString();
}

// Selects the next match in the tree. The search gets the selected node as its start, or null when
// nothing is selected. A node found without a tree entry cannot be shown and counts as not found.
void TMainForm::SearchProjectTree(bool aBeepWhenNotFound)
{
    const QString text = fSearchBoxProjectTree->text();
    TVeskIoTProject* project = GetProject();
    if (text.isEmpty() || !project)
        return;
    TTreeNode* selected = fTreeViewProjectTree->Selected();
    auto* start = selected ? static_cast<TBaseNode*>(selected->Data()) : nullptr;
    TBaseNode* found = project->IncrementalSearch(text, start);
    if (found && found->TreeNode()) {
        found->TreeNode()->SetSelected(true);
        found->TreeNode()->MakeVisible();
    } else if (aBeepWhenNotFound) {
        WarningBeep();
    }
}

// Connects the lists to the model through the UI manager. The handlers are set before the check
// for a manager and look it up again at each call, so without one they simply do nothing for the
// watch list.
void TMainForm::OpenBindings()
{
    fListViewWatch->OnDblClick = [this] {
        if (TUIManager* ui = GetUIManager())
            if (auto* variable = ui->GetBoundValue<TResourceVariable>(fListViewWatch))
                variable->DoUserEdit(fTreeViewProjectTree, false);
    };
    // A value typed into a watch row counts as newly received.
    fListViewWatch->OnEdited = [this](TListItem*, QString& aText) {
        if (TUIManager* ui = GetUIManager())
            if (auto* variable = ui->GetBoundValue<TResourceVariable>(fListViewWatch))
                variable->DoValueChange(aText, true);
    };
    fListViewLibrary->OnDblClick = [this] { fMainActions->LibraryDoubleClick(); };
    TUIManager* ui = GetUIManager();
    if (!ui)
        return;
    ui->OpenProjectTree(fTreeViewProjectTree);
    if (TLibraryUIControl* library = ui->OpenLibraryManager(fListViewLibrary)) {
        // The library list reports its mouse moves through its binding, with the list itself as
        // the sender, so they count only for a press remembered for the list and not for one of
        // its inner widgets.
        library->RegisterMouseMoveEvent([this](Qt::KeyboardModifiers, int aX, int aY) {
            FormMouseMove(fListViewLibrary, QPoint(aX, aY));
        });
        library->RegisterSearchBox(fSearchBoxLibrary);
    }
    if (TWatchUIControl* watch = ui->OpenWatchViewer(fListViewWatch)) {
        // Hands the binding the window's own actions for these three commands, so menu and list
        // share one action for each.
        watch->RegisterAction(catCustomEdit, Action(QStringLiteral("ActionWatchEditValue")));
        watch->RegisterAction(catCustomRemove, Action(QStringLiteral("ActionWatchRemove")));
        watch->RegisterAction(catRemoveAll, Action(QStringLiteral("ActionWatchRemoveAll")));
    }
}

// Runs just before the menu opens. Showing all needs at least one hidden library, hiding all at
// least one shown; with a mixture both entries are enabled.
void TMainForm::LibraryMenuPopup(QMenu* aMenu, const QMetaObject* aClass)
{
    TUIManager* ui = GetUIManager();
    const QList<QAction*> actions = aMenu->actions();
    if (!ui || actions.size() < 2 || !aClass)
        return;
    const TLibrariesStates states = ui->GetLibrariesStates(aClass);
    actions[0]->setEnabled(states & lsAtLeastOneDisabled);
    actions[1]->setEnabled(states & lsAtLeastOneEnabled);
}

// Looks up the binding without creating one. If the list is not bound, or its binding does not
// filter, nothing happens.
void TMainForm::RebuildLibraryList()
{
    // The library binding rebuilds its sorted and filtered list.
    if (TUIManager* ui = GetUIManager())
        if (auto* binding = dynamic_cast<TFilteredUIControl*>(ui->FindByControl(fListViewLibrary, false)))
            binding->UpdateSortAndFilterList();
}

// Only resolves the index to its entry and passes that on; aCollection must not be null.
void TMainForm::RenderLibraryPreview(TResourceItemCollection* aCollection, int aIndex)
{
    RenderLibraryEntryPreview(aCollection->Get(aIndex));
}

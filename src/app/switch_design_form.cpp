/*
 * Builds the designer window for a page list and keeps the switch control, tool bars, page list
 * box and panels in step with the model. Tool bar clicks and keys run named QActions through
 * ActionExecute; mouse input reaches the model through the callbacks set in HookSwitch. Changes
 * return through the change events of two bindings into Changed, which compares page, key and
 * selection with remembered values and refreshes what differs. fChangeLock stops that refresh from
 * entering itself. The constructor's order matters: pictures before actions, actions before
 * bindings, and the first unlocked Changed at its very end.
 */
#include "app/switch_design_form.h"

#include "app/main_form.h"
#include "app/panels/switch_design_panels.h"
#include "app/switch_design_pictures.h"
#include "controls/image_list.h"
#include "controls/list_box.h"
#include "design/design_library.h"
#include "design/resource_graphic.h"
#include "design/resource_graphic_animation.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_page_list.h"
#include "design/switch_design.h"
#include "design/symbol_library.h"
#include "design/symbol_link.h"
#include "design/vesk_switch.h"
#include "framework/general_helpers.h"
#include "framework/help_tools.h"
#include "framework/ui_manager.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/undo_recorder.h"
#include "platform/key_state.h"
#include "platform/prompt_service.h"
#include "platform/ui_text.h"
#include "platform/vesk_error.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// UpdateLEDColors walks these four. bpNone, which stands for no selected key, must stay out,
// because each entry goes straight to GetResourceLED and the result is used untested.
constexpr TButtonPosition cKeys[] = {bpTopLeft, bpTopRight, bpBottomLeft, bpBottomRight};
// BuildActions keeps the addresses of these three strings in a static table, so they have to be
// objects that live as long as the program. MakeAction also compares with cPage to decide which
// actions it connects.
const QString cDesigner = QStringLiteral("Designer");
const QString cPage = QStringLiteral("Page");
const QString cKeysOnly = QStringLiteral("Desinger (Keys only)");
// One colour for the form, the list box's base and the background of the drawn page entries, so
// that no edge shows between them.
const QColor cFormColor(25, 29, 34);

// Called from the constructor's initialiser list, so a wrong resource throws before the base class
// or a widget is built. A null pointer throws as well, since dynamic_cast of null gives null.
TResourceItem* CheckedResource(TResourceItem* aResource)
{
    if (!dynamic_cast<TResourcePageList*>(aResource))
        throw EVeskError(QStringLiteral("TSwitchDesignMDIForm.Create: Resource must be TResourcePageList!"));
    return aResource;
}

QToolBar* MakeToolBar(QWidget* aParent, const QString& aName)
{
    auto* bar = new QToolBar(aParent);
    bar->setObjectName(aName);
    bar->setFixedHeight(26);
    bar->setIconSize(QSize(cSwitchDesignerPictureSize, cSwitchDesignerPictureSize));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(12);
    bar->setFont(font);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    // Filling the background uses the Window role. The bar inherits the form's palette, where this
    // role is the dark form colour, so it is replaced by the button colour here.
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    bar->setPalette(pal);
    return bar;
}

QWidget* MakePanel(QWidget* aParent, const QString& aName)
{
    auto* panel = new QWidget(aParent);
    panel->setObjectName(aName);
    return panel;
}

// The binding manager's update lock for a scope, so that bound controls refresh once.
class TUIManagerLock
{
public:
    // The manager is fetched once and kept, so Unlock goes to the same object that Lock went to.
    // Without a manager both ends do nothing.
    TUIManagerLock() : fManager(GetUIManager())
    {
        if (fManager)
            fManager->Lock();
    }
    ~TUIManagerLock()
    {
        if (fManager)
            fManager->Unlock();
    }
    // A copy would unlock a second time for a single Lock.
    TUIManagerLock(const TUIManagerLock&) = delete;
    TUIManagerLock& operator=(const TUIManagerLock&) = delete;

private:
    TUIManager* fManager;
};

// The switch control's update bracket for a scope.
class TSwitchUpdate
{
public:
    // aSwitch must not be null and must outlive the scope. Scopes nest: Changed opens one and
    // calls UpdateSwitchSettings, which opens its own. The destructor closes the bracket on early
    // returns and exceptions too.
    explicit TSwitchUpdate(TVeskSwitch* aSwitch) : fSwitch(aSwitch) { fSwitch->BeginUpdate(); }
    ~TSwitchUpdate() { fSwitch->EndUpdate(); }
    TSwitchUpdate(const TSwitchUpdate&) = delete;
    TSwitchUpdate& operator=(const TSwitchUpdate&) = delete;

private:
    TVeskSwitch* fSwitch;
};

// Asks for the keyboard state at the moment of the call, because the switch's OnButtonDown and
// OnButtonUp pass the key position but no modifiers.
bool AltHeld()
{
    return (GetModifierKeys() & vesk::platform::mkAlt) != 0;
}

} // namespace

// Creation -------------------------------------------------------------------------------

TSwitchDesignMDIForm::TSwitchDesignMDIForm(TResourceItem* aResource, QWidget* aParent)
    : TMDIForm(CheckedResource(aResource), aParent)
{
    // Holds Changed back until everything exists. LiveTestChanged, called further down, ends in a
    // call of Changed, which would otherwise run before fOldActiveResourcePage and ChangeFlags
    // have their starting values.
    ++fChangeLock;
    setWindowTitle(QStringLiteral("Designer"));
    resize(681, 798);
    setMinimumSize(324, 426);
    setAutoFillBackground(true);
    // Window colours the form itself; Base colours the list box, which gets this same palette
    // below.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, cFormColor);
    pal.setColor(QPalette::Base, cFormColor);
    setPalette(pal);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    fPanelDesignEditor = MakePanel(this, QStringLiteral("PanelDesignEditor"));
    fPanelDesignEditor->setFixedWidth(308);
    auto* column = new QVBoxLayout(fPanelDesignEditor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    fPanelDesignerToolbars = MakePanel(fPanelDesignEditor, QStringLiteral("PanelDesignerToolbars"));
    // Three bars of 26 pixels, the height MakeToolBar fixes, fill these 78 exactly, because the
    // layout has no margins and no spacing. Another bar or height needs a new value here.
    fPanelDesignerToolbars->setFixedHeight(78);
    auto* bars = new QVBoxLayout(fPanelDesignerToolbars);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(0);
    // Indices 0 to 2 lie above the switch; index 3 is made later in the page panel. The Bar column
    // of the table in BuildActions refers to these indices.
    for (int i = 0; i < 3; ++i) {
        fToolBars[i] = MakeToolBar(fPanelDesignerToolbars, QStringLiteral("ActionToolBarSwitchDesigner%1").arg(i + 1));
        bars->addWidget(fToolBars[i]);
    }
    column->addWidget(fPanelDesignerToolbars);
    fVeskSwitch = new TVeskSwitch(fPanelDesignEditor);
    fVeskSwitch->setObjectName(QStringLiteral("VeskSwitch"));
    // Starting values. UpdateSwitchSettings replaces colour and assembly mode for a switch design
    // alone, so with the other kinds of page list it leaves these two as they are set here.
    fVeskSwitch->SetAssemblyMode(samUpTo145cm);
    fVeskSwitch->SetSwitchColor(scWhite);
    fVeskSwitch->SetShowGrid(false);
    fVeskSwitch->SetSnapToGrid(false);
    fVeskSwitch->setFixedSize(308, 309);
    // Accepts focus by click and by Tab. The arrow, Delete and Escape keys handled in FormKeyDown
    // arrive only while the switch has the focus.
    fVeskSwitch->setFocusPolicy(Qt::StrongFocus);
    fVeskSwitch->Loaded();
    column->addWidget(fVeskSwitch);
    fPanelPages = MakePanel(fPanelDesignEditor, QStringLiteral("PanelPages"));
    auto* pages = new QVBoxLayout(fPanelPages);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);
    fToolBars[3] = MakeToolBar(fPanelPages, QStringLiteral("ActionToolBarPages"));
    fToolBars[3]->setWindowTitle(TUiText::tr("Seiten"));
    pages->addWidget(fToolBars[3]);
    fListBoxPages = new TVeskListBox(fPanelPages);
    fListBoxPages->setObjectName(QStringLiteral("ListBoxPages"));
    fListBoxPages->setFrameShape(QFrame::NoFrame);
    fListBoxPages->setSelectionMode(QAbstractItemView::SingleSelection);
    // The entries are painted by OnDrawItem, set in BindListBox, at the height
    // UpdatePageListItemHeight takes from the page list.
    fListBoxPages->SetStyle(lbOwnerDrawFixed);
    fListBoxPages->setPalette(pal);
    // Two filters are needed: Qt delivers key presses to the list box but mouse events to its
    // viewport. eventFilter tells the two apart by the watched object, and the destructor removes
    // both.
    fListBoxPages->installEventFilter(this);
    fListBoxPages->viewport()->installEventFilter(this);
    pages->addWidget(fListBoxPages, 1);
    // Takes the height left over. At the initial 798 pixels, with all panels shown, that is 798 -
    // 78 - 309 = 411, of which the page tool bar uses 26.
    column->addWidget(fPanelPages, 1);
    outer->addWidget(fPanelDesignEditor);
    fPanelCategoryPanelGroup = MakePanel(this, QStringLiteral("PanelCategoryPanelGroup"));
    outer->addWidget(fPanelCategoryPanelGroup, 1);
    fPanels = std::make_unique<TSwitchDesignPanels>(this, fPanelCategoryPanelGroup);

    // Both lists must exist before BuildActions, since MakeAction calls ApplyPicture, which builds
    // each icon from the enabled and the disabled list.
    fImagesEnabled = CreateSwitchDesignerImageList(false, this);
    fImagesDisabled = CreateSwitchDesignerImageList(true, this);
    BuildActions();
    // The tool bars are reached by Tab (Ctrl+Tab from the switch) and show the
    // focus; Tab goes the way the window reads: tools, switch, page tools, pages.
    QList<QWidget*> tabOrder;
    for (QToolBar* bar : fToolBars) {
        // Bar 3 belongs to the pages, so the switch has to enter the order just before its
        // buttons.
        if (bar == fToolBars[3])
            tabOrder << fVeskSwitch;
        // A separator has a widget in the bar too, but nothing to focus, so it is left out of the
        // order.
        for (QAction* action : bar->actions())
            if (QWidget* button = bar->widgetForAction(action); button && !action->isSeparator()) {
                // Qt creates tool bar buttons without a focus policy, so Tab would skip them.
                button->setFocusPolicy(Qt::TabFocus);
                tabOrder << button;
            }
    }
    tabOrder << fListBoxPages;
    // setTabOrder places its second widget right after its first, so the pairs must be linked from
    // front to back; another order would tear up links already made.
    for (int i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    HookSwitch();

    // The shared library's preview pictures are made only where it is edited.
    TGlobalRepository* library = GetGlobalRepository();
    Action(QStringLiteral("ActionSwitchDesignerExportToClipboard"))->setVisible(library && library->GetEditable());
    {
        TSwitchUpdate update(fVeskSwitch);
        // LiveTestChanged sets this as well, but it returns early without a project. In that case
        // Editing is false and the selections stay hidden.
        fVeskSwitch->SetShowSelections(Editing());
        fVeskSwitch->Changed(sufAllButSnapPoints);
    }
    fPanels->OpenResources();
    BindListBox();
    LiveTestChanged();
    // No remembered page plus both flags make the Changed call below treat the page as new: it
    // binds the switch, sets the LED colours and clears the selection. The flag also covers a list
    // without an active page, where comparing null with null would find no difference.
    fOldActiveResourcePage = nullptr;
    ChangeFlags = cfItemSelection | cfActivePage;
    CreateMDIForm();
    SetHelpContext(fPanelDesignEditor, 2);
    if (SwitchDesign()) {
        SetHelpContext(fPanelPages, 16);
        SetHelpContext(this, 16);
    }
    // Released before the call, or Changed would return at its lock test. This is the first full
    // refresh of the window.
    --fChangeLock;
    Changed(nullptr);
}

TSwitchDesignMDIForm::~TSwitchDesignMDIForm()
{
    // The panels' frames close while the window is whole.
    fPanels.reset();
    // Qt deletes the child widgets in the QWidget destructor, when this class's part of the object
    // is already gone. An event arriving in between would still be sent to this filter, so it is
    // taken off here.
    fListBoxPages->removeEventFilter(this);
    fListBoxPages->viewport()->removeEventFilter(this);
    // The change events given to both bindings capture this form, so the bindings are closed while
    // it can still answer.
    if (TUIManager* ui = GetUIManager(); ui && PageList()) {
        ui->Close(fListBoxPages);
        ui->Close(fVeskSwitch);
    }
    // A repaint during the rest of the destruction would otherwise call lambdas that use a form
    // half taken down.
    fVeskSwitch->OnDrawBackground = nullptr;
    fVeskSwitch->OnDrawResource = nullptr;
}

// Typed views ------------------------------------------------------------------------------

TResourcePageList* TSwitchDesignMDIForm::PageList() const
{
    // Gives null when there is no resource, so the callers here test the result although the
    // constructor admits page lists only.
    return dynamic_cast<TResourcePageList*>(Resource());
}

TResourcePage* TSwitchDesignMDIForm::ActiveResourcePage() const
{
    TResourcePageList* list = PageList();
    return list ? list->ActivePage() : nullptr;
}

// Doubles as a type test: it is null without an active page and also for a page of another kind.
// The code for key selection, LED colours and button events relies on that to skip such pages.
TSwitchDesignPage* TSwitchDesignMDIForm::ActiveSwitchDesignPage() const
{
    return dynamic_cast<TSwitchDesignPage*>(ActiveResourcePage());
}

TDesignLibraryPage* TSwitchDesignMDIForm::ActiveDesignLibraryPage() const
{
    return dynamic_cast<TDesignLibraryPage*>(ActiveResourcePage());
}

// Also a test of the document's kind; BindSwitch and UpdateSwitchSettings handle colour and
// assembly mode only when this is not null.
TSwitchDesign* TSwitchDesignMDIForm::SwitchDesign() const
{
    return dynamic_cast<TSwitchDesign*>(Resource());
}

TDesignLibrary* TSwitchDesignMDIForm::DesignLibrary() const
{
    return dynamic_cast<TDesignLibrary*>(Resource());
}

TSymbolLibrary* TSwitchDesignMDIForm::SymbolLibrary() const
{
    return dynamic_cast<TSymbolLibrary*>(Resource());
}

// The graphic that holds the page's items; selecting, moving, aligning and ordering go through it.
// It is null without an active page. A page itself must have one, since UpdateActions and others
// test the page and then use the group directly.
TResourceGraphic* TSwitchDesignMDIForm::Group() const
{
    TResourcePage* page = ActiveResourcePage();
    return page ? page->ResourceGraphics() : nullptr;
}

// False in the live test and also without a project. Hit testing, selecting, the grid and the add
// and remove actions all depend on it.
bool TSwitchDesignMDIForm::Editing() const
{
    return GetProject() && !GetProject()->LiveTest();
}

// Actions ----------------------------------------------------------------------------------

QAction* TSwitchDesignMDIForm::MakeAction(const QString& aName, const QString& aCategory, const QString& aHint,
                                          const QString& aCaption, int aPicture, bool aAutoCheck)
{
    // The form owns the action. The object name is its key in fActions and is compared with
    // literals in ActionExecute, RunGraphicAction and FormKeyDown, so a renamed action must be
    // changed in all of them.
    auto* action = new QAction(aCaption, this);
    action->setObjectName(aName);
    // The tips show the hint translated; the keys find their action by its name.
    action->setToolTip(TUiText::tr(aHint.toUtf8().constData()));
    action->setStatusTip(action->toolTip());
    // Qt flips a checkable action's check before it emits triggered, so ActionExecute already
    // reads the new state from isChecked.
    action->setCheckable(aAutoCheck);
    action->setProperty("Category", aCategory);
    action->setProperty("ImageIndex", aPicture);
    ApplyPicture(action);
    // The page actions are executed by the page list box binding.
    if (aCategory != cPage || aName == QLatin1String("ActionPagePreviewMode"))
        connect(action, &QAction::triggered, this, [this, action] { ActionExecute(action); });
    // The binding announces a new picture of the preview-size action this way.
    connect(action, &QAction::changed, this, [this, action] {
        // changed is emitted for enabling, checking and new texts as well. The comparison limits
        // the work to a picture that really differs from the one shown.
        if (action->property("ImageIndex").toInt() != action->property("ShownImageIndex").toInt())
            ApplyPicture(action);
    });
    fActions.insert(aName, action);
    return action;
}

void TSwitchDesignMDIForm::ApplyPicture(QAction* aAction)
{
    const int index = aAction->property("ImageIndex").toInt();
    // Must come before setIcon. setIcon emits changed, and the handler in MakeAction compares the
    // two indices; with the old one still stored it would call this method again, and so on
    // without end.
    aAction->setProperty("ShownImageIndex", index);
    aAction->setIcon(SwitchDesignerIcon(fImagesEnabled, fImagesDisabled, index));
}

// Makes every action from one table and puts it on its bar. Rows of the same bar appear in table
// order, so moving a row moves its button.
void TSwitchDesignMDIForm::BuildActions()
{
    struct TDef
    {
        const char* Name;
        // A pointer to one of the category strings at the top, dereferenced when the action is
        // made.
        const QString* Category;
        const char* Hint;
        const char* Caption;
        // Index into the enabled and disabled image lists; -1 for the actions that have no button.
        int Picture;
        bool AutoCheck;
        // Index into fToolBars, or -1 for an action that exists without a button.
        int Bar;
        bool SeparatorBefore;
    };
    // QT_TRANSLATE_NOOP only marks a text for the translation tools and leaves it unchanged. The
    // translation itself happens in the loop and in MakeAction, so a static table does not freeze
    // the language.
    static const TDef defs[] = {
        {"ActionSwitchDesignerShowGrid", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Raster anzeigen"), "", 0, true, 0, false},
        {"ActionSwitchDesignerSnapToGrid", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Am Raster fangen"), "", 1, true, 0, false},
        {"ActionSwitchDesignerAddTextResource", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Text hinzufügen"), QT_TRANSLATE_NOOP("TUiText", "&Text"), 2, false, 0, true},
        {"ActionSwitchDesignerAddAnimationResource", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Eigene Bilder, Icons oder Animation hinzufügen"), QT_TRANSLATE_NOOP("TUiText", "Animation/Grafik"), 3, false, 0, false},
        {"ActionSwitchDesignerRemoveGraphicalResource", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Text/Animation/Icon löschen"), "", 5, false, 0, false},
        {"ActionSwitchDesignerSwitchScreenshot", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Screenshot vom Vesk Schalter"), "", 6, false, 0, true},
        {"ActionSwitchDesignerExportToClipboard", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Vorschaubild in Zwischanblage"), "", 6, false, 0, false},
        {"ActionSwitchDesignerMoveLeft", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Nach links schieben"), "", 10, false, 1, false},
        {"ActionSwitchDesignerMoveRight", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Nach rechts schieben"), "", 11, false, 1, false},
        {"ActionSwitchDesignerMoveUp", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Nach oben schieben"), "", 12, false, 1, false},
        {"ActionSwitchDesignerMoveDown", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Nach unten schieben"), "", 13, false, 1, false},
        {"ActionSwitchDesignerHorizontalStretched", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Volle Breite"), "", 26, false, 1, true},
        {"ActionSwitchDesignerVerticalStretched", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Volle Höhe"), "", 27, false, 1, false},
        {"ActionSwitchDesignerGroup", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Fügt die ausgewählten Elemente zu einer Gruppe zusammen"), "ActionSwitchDesignerGroup", 34, false, 1, true},
        {"ActionSwitchDesignerUnGroup", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Löst die ausgewählte Gruppe auf"), "ActionSwitchDesignerUngroup", 35, false, 1, false},
        {"ActionSwitchDesignerStayOnTop", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Immer im Vordergrund"), "", 36, false, 1, true},
        {"ActionSwitchDesignerToFront", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Ganz nach vorne"), "", 30, false, 2, false},
        {"ActionSwitchDesignerFrontOne", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Nach vorne"), "", 31, false, 2, false},
        {"ActionSwitchDesignerBackOne", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Nach hinten"), "", 32, false, 2, false},
        {"ActionSwitchDesignerToBack", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Ganz nach hinten"), "", 33, false, 2, false},
        {"ActionSwitchDesignerAlignLeft", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Linksbündig"), "", 20, true, 2, true},
        {"ActionSwitchDesignerAlignXCenter", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Mitte"), "", 21, true, 2, false},
        {"ActionSwitchDesignerAlignRight", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Rechtsbündig"), "", 22, true, 2, false},
        {"ActionSwitchDesignerAlignTop", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Oben"), "", 23, true, 2, true},
        {"ActionSwitchDesignerAlignYCenter", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Mitte"), "", 24, true, 2, false},
        {"ActionSwitchDesignerAlignBottom", &cDesigner, QT_TRANSLATE_NOOP("TUiText", "Unten"), "", 25, true, 2, false},
        {"ActionDefaultPageAdd", &cPage, QT_TRANSLATE_NOOP("TUiText", "Seite hinzufügen"), "", 40, false, 3, false},
        {"ActionDefaultPageRemove", &cPage, QT_TRANSLATE_NOOP("TUiText", "Seite löschen"), "", 41, false, 3, false},
        {"ActionDefaultPageMoveUp", &cPage, QT_TRANSLATE_NOOP("TUiText", "Seite nach oben verschieben"), "", 42, false, 3, false},
        {"ActionDefaultPageMoveDown", &cPage, QT_TRANSLATE_NOOP("TUiText", "Seite nach unten verschieben"), "", 43, false, 3, false},
        {"ActionPagePreviewMode", &cPage, QT_TRANSLATE_NOOP("TUiText", "Vorschaugröße"), "", 44, true, 3, true},
        {"ActionSwitchDesignerSizeRight", &cKeysOnly, QT_TRANSLATE_NOOP("TUiText", "Größe X+"), "", -1, false, -1, false},
        {"ActionSwitchDesignerSizeLeft", &cKeysOnly, QT_TRANSLATE_NOOP("TUiText", "Größe X-"), "", -1, false, -1, false},
        {"ActionSwitchDesignerSizeDown", &cKeysOnly, QT_TRANSLATE_NOOP("TUiText", "Größe Y+"), "", -1, false, -1, false},
        {"ActionSwitchDesignerSizeUp", &cKeysOnly, QT_TRANSLATE_NOOP("TUiText", "Größe Y-"), "", -1, false, -1, false},
        {"ActionSwitchDesignerSelectPrev", &cKeysOnly, QT_TRANSLATE_NOOP("TUiText", "Voriges auswählen"), "", -1, false, -1, false},
        {"ActionSwitchDesignerSelectNext", &cKeysOnly, QT_TRANSLATE_NOOP("TUiText", "Nächstes auswählen"), "", -1, false, -1, false},
        {"ActionSwitchDesignerSelectAll", &cKeysOnly, QT_TRANSLATE_NOOP("TUiText", "Alles auswählen"), "", -1, false, -1, false},
        {"ActionSwitchDesignerSelectNone", &cKeysOnly, QT_TRANSLATE_NOOP("TUiText", "Nichts auswählen"), "", -1, false, -1, false},
    };
    for (const TDef& def : defs) {
        // The names are plain ASCII, while hints such as "Größe X+" are decoded as UTF-8 to keep
        // their umlauts.
        QAction* action = MakeAction(QString::fromLatin1(def.Name), *def.Category, QString::fromUtf8(def.Hint),
                                     *def.Caption ? TUiText::tr(def.Caption) : QString(), def.Picture, def.AutoCheck);
        if (def.Bar < 0)
            continue; // reached through the keys only
        if (def.SeparatorBefore)
            fToolBars[def.Bar]->addSeparator();
        fToolBars[def.Bar]->addAction(action);
    }
    // The tool bar shows the add-animation button with its own caption.
    Action(QStringLiteral("ActionSwitchDesignerAddAnimationResource"))->setIconText(TUiText::tr("&Animation/Grafik"));
}

// True means the name is known, not that something happened: a disabled action also gives true.
// For FormKeyDown an arrow key therefore counts as handled even when nothing is selected.
bool TSwitchDesignMDIForm::ExecuteAction(const QString& aName)
{
    QAction* action = Action(aName);
    if (!action)
        return false;
    action->trigger(); // nothing while disabled
    return true;
}

// Derives the enabled state and the check marks from the active page and its selection. The
// questions to the group use the same steps of 1 that RunGraphicAction later carries out, so a
// button is enabled when its own step is possible.
void TSwitchDesignMDIForm::UpdateActions()
{
    TResourcePage* page = ActiveResourcePage();
    TResourceGraphic* group = Group();
    const int n = group ? group->SelectedCount() : 0;
    const bool any = group && group->Count() > 0;
    const bool editing = Editing();
    // With aChecked at -1 the check mark is left alone; 0 or 1 sets it, and a disabled action is
    // always unchecked. For example, true for both gives a checked button, false and 1 an
    // unchecked one. setChecked does not emit triggered, so no action runs from here. The name
    // must exist, as the result of Action is used untested.
    auto set = [this](const char* aName, bool aEnabled, int aChecked = -1) {
        QAction* action = Action(QString::fromLatin1(aName));
        action->setEnabled(aEnabled);
        if (aChecked >= 0)
            action->setChecked(aEnabled && aChecked > 0);
    };
    // n stays 0 without a group, so sel being true also proves that group may be used in the
    // expressions below.
    const bool sel = page && n >= 1;
    set("ActionSwitchDesignerAddTextResource", page && page->CanAddText() && editing);
    set("ActionSwitchDesignerAddAnimationResource", page && page->CanAddAnimation() && editing);
    set("ActionSwitchDesignerRemoveGraphicalResource", n >= 1 && editing);
    set("ActionSwitchDesignerMoveLeft", sel && group->CanMoveRelative(-1, 0, gstSelectedOnly));
    set("ActionSwitchDesignerMoveRight", sel && group->CanMoveRelative(1, 0, gstSelectedOnly));
    set("ActionSwitchDesignerMoveUp", sel && group->CanMoveRelative(0, -1, gstSelectedOnly));
    set("ActionSwitchDesignerMoveDown", sel && group->CanMoveRelative(0, 1, gstSelectedOnly));
    set("ActionSwitchDesignerSizeRight", sel && group->CanSizeRelative(1, 0, gstSelectedOnly));
    set("ActionSwitchDesignerSizeLeft", sel && group->CanSizeRelative(-1, 0, gstSelectedOnly));
    set("ActionSwitchDesignerSizeDown", sel && group->CanSizeRelative(0, 1, gstSelectedOnly));
    set("ActionSwitchDesignerSizeUp", sel && group->CanSizeRelative(0, -1, gstSelectedOnly));
    const bool alignH = sel && group->CanAlignHorizontal(gstSelectedOnly);
    // The group is asked only when aligning is possible. Otherwise the value does not matter,
    // since set unchecks all three buttons once alignH is false.
    const int h = alignH ? group->IsAlignedHorizontal(gstSelectedOnly) : cNoCommonAlignment;
    set("ActionSwitchDesignerAlignLeft", alignH, h == haLeft);
    set("ActionSwitchDesignerAlignXCenter", alignH, h == haXCenter);
    set("ActionSwitchDesignerAlignRight", alignH, h == haRight);
    const bool alignV = sel && group->CanAlignVertical(gstSelectedOnly);
    const int v = alignV ? group->IsAlignedVertical(gstSelectedOnly) : cNoCommonAlignment;
    set("ActionSwitchDesignerAlignTop", alignV, v == vaTop);
    set("ActionSwitchDesignerAlignYCenter", alignV, v == vaYCenter);
    set("ActionSwitchDesignerAlignBottom", alignV, v == vaBottom);
    const bool stretchH = sel && group->CanStretchHorizontal(gstSelectedOnly);
    set("ActionSwitchDesignerHorizontalStretched", stretchH, stretchH && group->IsStretchedHorizontal(gstSelectedOnly));
    const bool stretchV = sel && group->CanStretchVertical(gstSelectedOnly);
    set("ActionSwitchDesignerVerticalStretched", stretchV, stretchV && group->IsStretchedVertical(gstSelectedOnly));
    const bool top = sel && group->CanStayOnTop(gstSelectedOnly);
    set("ActionSwitchDesignerStayOnTop", top, top && group->IsOnTop(gstSelectedOnly));
    // One answer serves two buttons, all the way and one step. No selection count is tested here;
    // the group decides from gstSelectedOnly.
    const bool front = page && group->CanBringToFront(gstSelectedOnly);
    const bool back = page && group->CanBringToBack(gstSelectedOnly);
    set("ActionSwitchDesignerToFront", front);
    set("ActionSwitchDesignerFrontOne", front);
    set("ActionSwitchDesignerBackOne", back);
    set("ActionSwitchDesignerToBack", back);
    set("ActionSwitchDesignerGroup", page && group->CanGroup(gstSelectedOnly));
    set("ActionSwitchDesignerUnGroup", page && group->CanUngroup(gstSelectedOnly));
    set("ActionSwitchDesignerSelectPrev", page && any);
    set("ActionSwitchDesignerSelectNext", page && any);
    set("ActionSwitchDesignerSelectAll", page && any);
    // A selected key is enough to enable SelectNone, even with no item selected, because
    // RunGraphicAction clears the key as well.
    TSwitchDesignPage* sw = ActiveSwitchDesignPage();
    set("ActionSwitchDesignerSelectNone", page && (n > 0 || (sw && sw->SelectedButton() != bpNone)));
    // Screenshot and preview are always on; grid, snap, preview size and the
    // page actions are kept by the bindings (the preview size's picture too).
    if (QAction* preview = Action(QStringLiteral("ActionPagePreviewMode"));
        preview->property("ImageIndex").toInt() != preview->property("ShownImageIndex").toInt())
        ApplyPicture(preview);
}

// Every connected action ends here, whether clicked or triggered by a key through ExecuteAction.
// View settings, pictures, adding and removing are done in place, and the remaining names go to
// RunGraphicAction. The enabled test also stops direct calls with a disabled action.
void TSwitchDesignMDIForm::ActionExecute(QAction* aAction)
{
    if (!aAction || !aAction->isEnabled())
        return;
    const QString name = aAction->objectName();
    // A change of the layout takes what a box holds typed first; a refusal
    // stops it (and the button's check goes back). The view and the pictures
    // change nothing of it.
    const bool viewOnly = name == QLatin1String("ActionSwitchDesignerSwitchScreenshot") ||
                          name == QLatin1String("ActionSwitchDesignerExportToClipboard") ||
                          name == QLatin1String("ActionSwitchDesignerShowGrid") ||
                          name == QLatin1String("ActionSwitchDesignerSnapToGrid") || name == QLatin1String("ActionPagePreviewMode");
    if (!viewOnly && !FinishFocusedEdit()) {
        UpdateActions();
        return;
    }
    TResourcePageList* list = PageList();
    TResourcePage* page = ActiveResourcePage();
    if (name == QLatin1String("ActionSwitchDesignerSwitchScreenshot")) {
        const bool captions = fVeskSwitch->ShowKEYCaptions();
        {
            // This scope has to end before Bitmap is read, so that the hidden captions and grid
            // are in the picture's state and not still held in an open update.
            TSwitchUpdate update(fVeskSwitch);
            fVeskSwitch->SetShowKEYCaptions(false);
            fVeskSwitch->SetShowGrid(false);
        }
        // Without a bitmap the clipboard keeps its content, and the view is restored all the same.
        if (const QImage* bitmap = fVeskSwitch->Bitmap())
            QApplication::clipboard()->setImage(*bitmap);
        TSwitchUpdate update(fVeskSwitch);
        fVeskSwitch->SetShowKEYCaptions(captions);
        // The captions return to the remembered value, while the grid is worked out anew by the
        // same rule as in UpdateSwitchSettings: the list's setting, and only while editing.
        fVeskSwitch->SetShowGrid(list && list->ShowGrid() && Editing());
    } else if (name == QLatin1String("ActionSwitchDesignerExportToClipboard")) {
        if (page)
            page->ExportToClipBoard();
    } else if (name == QLatin1String("ActionSwitchDesignerShowGrid") || name == QLatin1String("ActionSwitchDesignerSnapToGrid")
               || name == QLatin1String("ActionPagePreviewMode")) {
        if (!list)
            return;
        const TUndoLockGuard noUndo; // view settings make no undo step
        if (name == QLatin1String("ActionSwitchDesignerShowGrid"))
            list->SetShowGrid(aAction->isChecked());
        else if (name == QLatin1String("ActionSwitchDesignerSnapToGrid"))
            list->SetSnapToGrid(aAction->isChecked());
        else
            list->SetPagePreviewMode(aAction->isChecked() ? ppmLarge : ppmSmall);
    } else if (name == QLatin1String("ActionSwitchDesignerAddTextResource")
               || name == QLatin1String("ActionSwitchDesignerAddAnimationResource")) {
        if (!page)
            return;
        // Declared before the undo section, so it is released after it: bound controls refresh
        // once, when the item is in place, selected and recorded.
        const TUIManagerLock lock;
        TResourceGraphic* item = nullptr;
        if (name == QLatin1String("ActionSwitchDesignerAddTextResource"))
            item = TResourceGraphicText::CreateManual(nullptr);
        else {
            try {
                item = TResourceGraphicAnimation::CreateManual();
            } catch (const EAbort&) {
                return; // the user cancelled the picture selection
            }
        }
        if (!item)
            return; // the user cancelled the picture selection
        {
            // Opened only when there is an item, so a cancelled choice opens no undo section.
            // Adding and selecting share this one.
            TUndoSectionGuard undo(page, fVeskSwitch);
            page->ResourceGraphics()->AddToEnd(item);
            page->ResourceGraphics()->SetSelectedSingleItem(item);
        }
        // FormKeyDown acts on keys sent by the switch, so with the focus there the arrow keys move
        // the new item at once.
        if (fVeskSwitch->isVisible() && fVeskSwitch->isEnabled())
            fVeskSwitch->setFocus(Qt::OtherFocusReason);
    } else if (name == QLatin1String("ActionSwitchDesignerRemoveGraphicalResource")) {
        if (!page)
            return;
        const TUIManagerLock lock;
        RemoveSelected(page);
    } else {
        RunGraphicAction(aAction);
    }
}

// Removes the selected items inside one undo section through DoUserRemove, which can leave an item
// in place. Afterwards the last item that was not selected becomes the single selection.
void TSwitchDesignMDIForm::RemoveSelected(TResourcePage* aPage)
{
    TResourceGraphic* group = aPage->ResourceGraphics();
    TResourceGraphic* lastKept = nullptr;
    TUndoSectionGuard undo(aPage, fVeskSwitch);
    int i = 0;
    // i moves on only past items that stay. With A, B, C, D and B and C selected: A is kept and i
    // becomes 1, B goes and C takes place 1, C goes and D takes it, D is kept. i is then 2, equal
    // to Count, and D ends up selected.
    while (i < group->Count()) {
        TResourceGraphic* item = group->Get(i);
        if (item->IsSelected()) {
            // The item may no longer exist after this call. The code below compares its address
            // and must not read from it.
            item->DoUserRemove(fVeskSwitch);
            if (i < group->Count() && group->Get(i) != item)
                continue; // removed: the next item moved into this place
            // The item removed was the last one, so nothing moved into its place.
            if (i >= group->Count())
                break;
        } else
            lastKept = item;
        ++i; // unselected, or its removal was refused
    }
    // Null when all items were selected, which leaves the page with no selection.
    group->SetSelectedSingleItem(lastKept);
}

// Runs the actions that work on the page's graphics. Most branches ask the group again whether the
// step is possible, since the enabled state ActionExecute tested dates from the last
// UpdateActions.
void TSwitchDesignMDIForm::RunGraphicAction(QAction* aAction)
{
    TResourceGraphic* group = Group();
    if (!group)
        return;
    // Cuts off the 20 characters all these names share, so "ActionSwitchDesignerMoveLeft" is
    // compared as "MoveLeft".
    const QString name = aAction->objectName().mid(QStringLiteral("ActionSwitchDesigner").size());
    // Stays raised until the block below has ended. The update bracket closes first and the
    // manager's lock second, so refreshes released by either still find the counter raised.
    ++fCategoryPanelLockCounter;
    {
        const TUIManagerLock lock;
        const TSwitchUpdate update(fVeskSwitch);
        TSwitchDesignPage* sw = ActiveSwitchDesignPage();
        const TGraphicSelectType gst = gstSelectedOnly;
        if (name == QLatin1String("Group")) {
            if (group->CanGroup(gst))
                group->DoGroup(gst);
        } else if (name == QLatin1String("UnGroup")) {
            if (group->CanUngroup(gst))
                group->DoUngroup(gst);
        } else if (name == QLatin1String("SelectPrev") || name == QLatin1String("SelectNext")) {
            TResourceGraphic* top = group->SelectedTopItem();
            const bool next = name == QLatin1String("SelectNext");
            TResourceGraphic* target = nullptr;
            // With nothing selected, next starts at the first item and previous at the last: of
            // three items Get(0) or Get(2). UpdateActions enables both actions only when Count is
            // above 0, so these indices exist.
            if (!top)
                target = next ? group->Get(0) : group->Get(group->Count() - 1);
            else
                target = next ? group->NextResource(top) : group->PrevResource(top);
            group->SetSelectedSingleItem(target);
        } else if (name == QLatin1String("SelectAll")) {
            if (!group->AllSelected())
                group->DoSelect(true, false);
        } else if (name == QLatin1String("SelectNone")) {
            // One thing per call: a selected key is cleared first and the items keep their
            // selection; the next call clears the items.
            if (sw && sw->SelectedButton() != bpNone)
                sw->SetSelectedButton(bpNone);
            else if (group->AnySelected())
                group->SetSelectedSingleItem(nullptr);
        } else if (group->SelectedTopItem()) {
            // One row per direction. X and Y are the step handed to the group, and Size chooses
            // between changing the size and moving.
            struct TMove
            {
                const char* Name;
                int X, Y;
                bool Size;
            };
            static const TMove moves[] = {{"MoveLeft", -1, 0, false}, {"MoveRight", 1, 0, false}, {"MoveUp", 0, -1, false},
                                          {"MoveDown", 0, 1, false},  {"SizeRight", 1, 0, true},  {"SizeLeft", -1, 0, true},
                                          {"SizeDown", 0, 1, true},   {"SizeUp", 0, -1, true}};
            bool done = false;
            for (const TMove& m : moves)
                if (name == QLatin1String(m.Name)) {
                    // Set on a matching name even when the group refuses the step, so that the
                    // comparisons below are skipped for it.
                    done = true;
                    if (m.Size && group->CanSizeRelative(m.X, m.Y, gst))
                        group->DoSizeRelative(m.X, m.Y, gst);
                    else if (!m.Size && group->CanMoveRelative(m.X, m.Y, gst))
                        group->DoMoveRelative(m.X, m.Y, gst);
                }
            // Empty on purpose: the loop above has already dealt with the name.
            if (done) {
            } else if (name == QLatin1String("AlignLeft") || name == QLatin1String("AlignXCenter")
                       || name == QLatin1String("AlignRight")) {
                if (group->CanAlignHorizontal(gst))
                    group->DoAlignHorizontal(name == QLatin1String("AlignLeft")    ? haLeft
                                             : name == QLatin1String("AlignRight") ? haRight
                                                                                   : haXCenter,
                                             gst);
            } else if (name == QLatin1String("AlignTop") || name == QLatin1String("AlignYCenter")
                       || name == QLatin1String("AlignBottom")) {
                if (group->CanAlignVertical(gst))
                    group->DoAlignVertical(name == QLatin1String("AlignTop")      ? vaTop
                                           : name == QLatin1String("AlignBottom") ? vaBottom
                                                                                  : vaYCenter,
                                           gst);
            } else if (name == QLatin1String("HorizontalStretched")) {
                // The table makes this action not checkable, so the new state is the opposite of
                // what the group reports instead of the button's check. The vertical stretch and
                // StayOnTop work the same way.
                if (group->CanStretchHorizontal(gst))
                    group->DoStretchHorizontal(!group->IsStretchedHorizontal(gst), gst);
            } else if (name == QLatin1String("VerticalStretched")) {
                if (group->CanStretchVertical(gst))
                    group->DoStretchVertical(!group->IsStretchedVertical(gst), gst);
            } else if (name == QLatin1String("StayOnTop")) {
                if (group->CanStayOnTop(gst))
                    group->DoStayOnTop(!group->IsOnTop(gst), gst);
            } else if (name == QLatin1String("ToFront") || name == QLatin1String("FrontOne")) {
                // The flag separates the two buttons: true for ToFront, all the way, and false for
                // FrontOne, a single step. The branch below does the same towards the back.
                if (group->CanBringToFront(gst))
                    group->BringToFront(name == QLatin1String("ToFront"), gst);
            } else if (name == QLatin1String("ToBack") || name == QLatin1String("BackOne")) {
                if (group->CanBringToBack(gst))
                    group->BringToBack(name == QLatin1String("ToBack"), gst);
            }
        }
    }
    --fCategoryPanelLockCounter;
    // Positions, order or selection may have changed, and with them what is possible next.
    UpdateActions();
}

// Refresh ----------------------------------------------------------------------------------

void TSwitchDesignMDIForm::BindListBox()
{
    TResourcePageList* list = PageList();
    TUIManager* ui = GetUIManager();
    if (!list || !ui)
        return;
    // Ties the list box to the ActivePage property, so choosing an entry changes the page in the
    // model. The result is null when no binding could be opened, and then there is nothing to
    // register with.
    TUIControl* binding = ui->OpenListBoxProperty(fListBoxPages, list, QStringLiteral("ActivePage"), 0, list);
    if (!binding)
        return;
    // MakeAction leaves these page actions unconnected, so this registration is what makes their
    // buttons work.
    binding->RegisterAction(catDefaultAdd, Action(QStringLiteral("ActionDefaultPageAdd")));
    binding->RegisterAction(catDefaultRemove, Action(QStringLiteral("ActionDefaultPageRemove")));
    binding->RegisterAction(catDefaultMoveUp, Action(QStringLiteral("ActionDefaultPageMoveUp")));
    binding->RegisterAction(catDefaultMoveDown, Action(QStringLiteral("ActionDefaultPageMoveDown")));
    binding->RegisterAction(catPagePreviewMode, Action(QStringLiteral("ActionPagePreviewMode")), QStringLiteral("PagePreviewMode"));
    // The lambda captures this form, which is why the destructor closes the binding.
    binding->RegisterChangeEvent([this](QObject* aSender) { Changed(aSender); });
    // Each entry is the page's preview, drawn by the list.
    fListBoxPages->OnDrawItem = [this](QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState aState) {
        // Looked up for each entry drawn instead of being captured, so a paint without a page list
        // simply draws nothing.
        TResourcePageList* pages = PageList();
        if (!pages)
            return;
        TPageListBoxEntry entry;
        entry.Index = aIndex;
        entry.EntryCount = fListBoxPages->Count();
        // An index outside the list gives an entry without an item, so ItemObject is not asked for
        // a row that does not exist.
        entry.Item = aIndex >= 0 && aIndex < fListBoxPages->Count() ? ValueItem(fListBoxPages->ItemObject(aIndex)) : nullptr;
        entry.Rect = aRect;
        entry.Selected = (aState & odSelected) != 0;
        entry.Focused = (aState & odFocused) != 0;
        entry.Styled = true;
        entry.StyleBackground = cFormColor;
        entry.StyleFont = QColor(230, 230, 230);
        pages->DrawPageListEntry(aCanvas, entry);
    };
    UpdatePageListItemHeight();
}

// Binds the switch to aPage, which must not be null. Changed closes the former binding first.
// fSwitchBound is set only on success, so that Changed later knows whether there is one to close.
void TSwitchDesignMDIForm::BindSwitch(TResourcePage* aPage)
{
    TUIManager* ui = GetUIManager();
    TResourcePageList* list = PageList();
    if (!ui || !list)
        return;
    TUIControl* binding = ui->OpenVeskSwitch(fVeskSwitch, list, aPage->ResourceGraphics());
    if (!binding)
        return;
    fSwitchBound = true;
    binding->RegisterAction(catShowGrid, Action(QStringLiteral("ActionSwitchDesignerShowGrid")), QStringLiteral("ShowGrid"));
    binding->RegisterAction(catSnapToGrid, Action(QStringLiteral("ActionSwitchDesignerSnapToGrid")), QStringLiteral("SnapToGrid"));
    // The properties followed depend on the document: colour and assembly mode for a switch
    // design, offsets and background for a design library. For other lists none is registered.
    if (SwitchDesign()) {
        binding->RegisterProperty(QStringLiteral("SwitchColor"));
        binding->RegisterProperty(QStringLiteral("AssemblyMode"));
    } else if (DesignLibrary()) {
        binding->RegisterProperty(QStringLiteral("HorizontalOffset"));
        binding->RegisterProperty(QStringLiteral("VerticalOffset"));
        binding->RegisterProperty(QStringLiteral("BackgroundColor"));
    }
    binding->RegisterChangeEvent([this](QObject* aSender) { Changed(aSender); });
}

// Compares the model with the fOld fields, turns the differences into ChangeFlags and passes these
// to the panels and actions. Calls are dropped while the lock is held or when there is no page
// list. aSender is only handed on to the panels, so null is fine for a general refresh.
void TSwitchDesignMDIForm::Changed(QObject* aSender)
{
    TResourcePageList* list = PageList();
    if (fChangeLock > 0 || !list)
        return;
    // Binding, clearing the selection and changing the key below can trigger change events that
    // lead back here. The lock drops those, since this pass reads the new state itself further
    // down.
    ++fChangeLock;
    {
        const TSwitchUpdate update(fVeskSwitch);
        UpdateSwitchSettings();
        TResourcePage* page = list->ActivePage();
        if ((ChangeFlags & cfActivePage) || page != fOldActiveResourcePage) {
            // Another page means another selection too, so both flags are raised together.
            ChangeFlags |= cfActivePage | cfItemSelection;
            TUIManager* ui = GetUIManager();
            // The old binding has to go before BindSwitch opens the next, because both belong to
            // the same switch control.
            if (fSwitchBound && ui)
                ui->Close(fVeskSwitch);
            fSwitchBound = false;
            fOldActiveResourcePage = page;
            if (page) {
                BindSwitch(page);
                UpdateLEDColors();
                fVeskSwitch->Changed(sufAllButSnapPoints);
                // A newly shown page starts with no item and no key selected, whatever it held
                // when it was last shown.
                page->ResourceGraphics()->DoSelect(false, false);
                if (TSwitchDesignPage* sw = ActiveSwitchDesignPage())
                    sw->SetSelectedButton(bpNone);
            }
        }
        // Read after the page branch, so a key cleared there is seen as a change here and the keys
        // are redrawn.
        TSwitchDesignPage* sw = ActiveSwitchDesignPage();
        if (sw && sw->SelectedButton() != fOldSelectedButton) {
            ChangeFlags |= cfItemSelection;
            fVeskSwitch->Changed(sufAllKeys);
            fOldSelectedButton = sw->SelectedButton();
        }
        TResourceGraphic* single = page ? page->ResourceGraphics()->SelectedSingleItem() : nullptr;
        const quint32 count = page ? quint32(page->ResourceGraphics()->SelectedCount()) : 0;
        // The count catches changes that the single item need not show, such as a third item
        // joining two selected ones.
        if ((ChangeFlags & cfItemSelection) || single != fOldSelectedSingleItem || (page && count != fOldSelectedCount)) {
            ChangeFlags |= cfItemSelection;
            fOldSelectedSingleItem = single;
            fOldSelectedCount = count;
        }
        // The panels add cfPageSettings for their page frame, then follow the flags.
        if (fPanels)
            fPanels->Changed(aSender, ChangeFlags);
        UpdateActions();
        // Cleared last, after the panels have used them. Flags raised before a call, as in the
        // constructor, are kept until a pass gets this far.
        ChangeFlags = 0;
    }
    --fChangeLock;
}

// Copies the document's and the page's settings into the switch. Changed runs it on each pass, so
// it covers a changed setting as well as a changed page.
void TSwitchDesignMDIForm::UpdateSwitchSettings()
{
    TResourcePageList* list = PageList();
    const TSwitchUpdate update(fVeskSwitch);
    if (TSwitchDesign* design = SwitchDesign()) {
        fVeskSwitch->SetSwitchColor(design->SwitchColor());
        fVeskSwitch->SetAssemblyMode(design->AssemblyMode());
    }
    if (TResourcePage* page = ActiveResourcePage()) {
        fVeskSwitch->SetBackgroundColor(page->GetBackgroundColor());
        fVeskSwitch->SetUsableDrawArea(page->GetUsableDrawArea());
    } else
        fVeskSwitch->SetBackgroundColor(0);
    // The live test hides the grid without touching the list's setting, so the user's choice is
    // back when editing resumes.
    fVeskSwitch->SetShowGrid(Editing() && list && list->ShowGrid());
    fVeskSwitch->SetSnapToGrid(list && list->SnapToGrid());
    auto* designPage = ActiveSwitchDesignPage() ? dynamic_cast<TDesignLibraryPage*>(ActiveSwitchDesignPage()->UsedDesignLibraryPage())
                                                : nullptr;
    // These points come from the design library page that the switch design page uses. In all
    // other cases an empty set is passed, so that points of the page shown before do not remain.
    fVeskSwitch->SetExtraSnapPoints(designPage ? designPage->GetSnapPoints() : TSnapPoints::Empty());
    UpdatePageListItemHeight();
}

void TSwitchDesignMDIForm::UpdatePageListItemHeight()
{
    TResourcePageList* list = PageList();
    if (!list)
        return;
    const int height = list->GetDrawHeight();
    // Runs on every pass of Changed, so an unchanged height returns here and spares the list box a
    // new height and a repaint.
    if (height == fListBoxPages->ItemHeight())
        return;
    fListBoxPages->SetItemHeight(height);
    fListBoxPages->viewport()->update();
}

// Colours the four keys from the page's LEDs. Without a switch design page all of them are set to
// vkcOff, which also clears the colours of the page shown before.
void TSwitchDesignMDIForm::UpdateLEDColors()
{
    const TSwitchUpdate update(fVeskSwitch);
    TSwitchDesignPage* page = ActiveSwitchDesignPage();
    for (TButtonPosition key : cKeys)
        fVeskSwitch->SetLEDColor(key, page ? page->GetResourceLED(key)->GetUsedLEDColor() : vkcOff);
}

void TSwitchDesignMDIForm::UpdateCaption()
{
    // Both values go into one arg call, which replaces the markers in a single pass. With two
    // chained calls, a "%2" inside the category would be taken for a marker.
    if (TResourcePageList* list = PageList())
        setWindowTitle(QStringLiteral("%1 - %2").arg(list->GetCategory(), list->GetCaption(ctCaption)));
}

// Moves the window between editing and live test: drops the selection, hides or shows the tools
// and panels, then refreshes. Without a project it changes nothing.
void TSwitchDesignMDIForm::LiveTestChanged()
{
    TVeskIoTProject* project = GetProject();
    if (!project)
        return;
    // Goes through the action, so with something selected the value typed in a box is finished by
    // ActionExecute before the panels disappear.
    ExecuteAction(QStringLiteral("ActionSwitchDesignerSelectNone"));
    const bool live = project->LiveTest();
    {
        // A window opened during the live test shows selections once it ends.
        TSwitchUpdate update(fVeskSwitch);
        fVeskSwitch->SetShowSelections(!live);
        // Nothing is hovered in live test; in editing the next move finds the item again.
        fVeskSwitch->ClearHover();
    }
    fPanelDesignerToolbars->setVisible(!live);
    fPanelCategoryPanelGroup->setVisible(!live);
    fPanelPages->setVisible(PageList() && !live);
    if (fPanels)
        fPanels->LiveTestChanged();
    // Called directly because Changed, below, does nothing while the constructor holds the lock.
    UpdateActions();
    // The grid follows at once, not only at the next change.
    Changed(nullptr);
}

// Repaints what aFlags names without the rebinding and selection work of Changed. The flags
// combine and are tested one by one; mufAnyPage alone just redraws the page previews and leaves
// the switch untouched.
void TSwitchDesignMDIForm::UpdateMDIForm(TMDIUpdateFlags aFlags)
{
    if (aFlags & mufAnyPage)
        fListBoxPages->viewport()->update();
    if (!(aFlags & (mufActivePage | mufLEDColors)))
        return;
    const TSwitchUpdate update(fVeskSwitch);
    if (aFlags & mufLEDColors)
        UpdateLEDColors();
    if (aFlags & mufActivePage) {
        TResourcePage* page = ActiveResourcePage();
        fVeskSwitch->SetBackgroundColor(page ? page->GetBackgroundColor() : 0);
        if (page)
            fVeskSwitch->SetUsableDrawArea(page->GetUsableDrawArea());
        fVeskSwitch->Changed(sufDisplay);
    }
}

// The switch control ------------------------------------------------------------------------

void TSwitchDesignMDIForm::GetResourceState(TResourceGraphic* aItem, QRect& aExtent, bool& aSelected, bool& aCanMove,
                                            bool& aCanSizeX, bool& aCanSizeY) const
{
    // All four flags get a value on every path, while aExtent is written only when there is an
    // item. Callers can therefore pass null and need to reset nothing themselves.
    aSelected = aCanMove = aCanSizeX = aCanSizeY = false;
    if (!aItem)
        return;
    aExtent = aItem->GetExtent(gstAll);
    aSelected = aItem->IsSelected();
    TResourceGraphic* group = Group();
    // Moving and sizing by hand are offered only for a single selected item. With two selected,
    // both are reported as selected but neither as movable.
    if (!aSelected || !group || group->SelectedCount() != 1 || group->SelectedTopItem() != aItem)
        return;
    aCanMove = aItem->CanMoveManual(gstAll);
    // An axis stretched to the full extent cannot be dragged: a horizontally stretched item can
    // still be sized in Y, if the item allows sizing at all.
    aCanSizeX = aItem->CanSizeManual(gstAll) && !aItem->IsStretchedHorizontal(gstAll);
    aCanSizeY = aItem->CanSizeManual(gstAll) && !aItem->IsStretchedVertical(gstAll);
}

// Joins the switch control to the model. The lambdas look up the active page at each call instead
// of capturing it, so a change of page needs no new hooks.
void TSwitchDesignMDIForm::HookSwitch()
{
    fVeskSwitch->OnDrawBackground = [this](TVeskSwitch*, QPainter& aCanvas, TZLayer aLayer) {
        if (TSwitchDesignPage* page = ActiveSwitchDesignPage())
            page->DoDrawBackground(QPoint(0, 0), aCanvas, aLayer, page, nullptr);
    };
    fVeskSwitch->OnDrawResource = [this](TVeskSwitch*, QPainter& aCanvas, TZLayer aLayer, int aIndex, QRect& aExtent,
                                         bool& aSelected, bool& aCanMove, bool& aCanSizeX, bool& aCanSizeY, void*& aObj) {
        aObj = nullptr;
        TResourcePage* page = ActiveResourcePage();
        // An index past the last item leaves aObj null, so the switch gets no object for it.
        if (!page || aIndex >= page->ResourceGraphics()->Count())
            return;
        TResourceGraphic* item = page->ResourceGraphics()->GetZItem(aIndex, aLayer);
        GetResourceState(item, aExtent, aSelected, aCanMove, aCanSizeX, aCanSizeY);
        // Stored as a TResourceGraphic pointer on purpose: OnSelectResource and SizeMoveResource
        // cast it back from void with static_cast, which is valid only for exactly the type
        // stored.
        aObj = item;
        if (!item)
            return;
        // On a snap point the extent reported to the switch is shifted by the link's offset.
        // DoDraw still gets the same origin as for every other item.
        if (auto* link = dynamic_cast<TResourceGraphicSymbolLink*>(item)) {
            QPoint offset;
            if (link->IsOnSnapPoint(offset))
                aExtent.translate(offset);
        }
        item->DoDraw(QPoint(0, 0), aCanvas, aLayer, page, nullptr);
    };
    fVeskSwitch->OnFindResource = [this](TVeskSwitch*, const QPoint& aP, void*& aObj, QRect& aExtent, bool& aSelected,
                                         bool& aCanMove, bool& aCanSizeX, bool& aCanSizeY, bool& aSnapToCenter) {
        aObj = nullptr;
        TResourceGraphic* group = Group();
        // Outside editing nothing is found under the mouse, so items cannot be picked in the live
        // test.
        if (!group || !Editing())
            return;
        TResourceGraphic* item = group->FindByPosition(aP);
        aSnapToCenter = item && item->CenterOrigin();
        GetResourceState(item, aExtent, aSelected, aCanMove, aCanSizeX, aCanSizeY);
        aObj = item;
    };
    fVeskSwitch->OnSelectResource = [this](TVeskSwitch*, void* aObj, Qt::KeyboardModifiers aShift) {
        TResourceGraphic* group = Group();
        if (!group || !Editing())
            return;
        auto* item = static_cast<TResourceGraphic*>(aObj);
        // Shift only adds and is tested before Ctrl, which toggles; a plain click selects just
        // this item. A click on an empty spot passes null: alone it clears the selection, with
        // Shift or Ctrl it leaves it as it is.
        if (aShift & Qt::ShiftModifier) {
            if (item && !item->IsSelected())
                item->DoSelect(true, false);
        } else if (aShift & Qt::ControlModifier) {
            if (item)
                item->DoSelect(!item->IsSelected(), false);
        } else
            group->SetSelectedSingleItem(item);
    };
    fVeskSwitch->OnGetSelectedButton = [this](TVeskSwitch*, TButtonPosition& aKey) {
        TSwitchDesignPage* page = ActiveSwitchDesignPage();
        aKey = page ? page->SelectedButton() : bpNone;
    };
    fVeskSwitch->OnSizeMoveResource = [this](TVeskSwitch*, void* aObj, const QPoint& aP, TMoveAction aMoveAction,
                                             TSizeMoveMode aMode) { SizeMoveResource(aObj, aP, aMoveAction, aMode); };
    fVeskSwitch->OnGetResourceHelpContext = [this](TVeskSwitch*, int& aHelpContext) { aHelpContext = HelpContextOfSwitch(); };
    fVeskSwitch->OnButtonDown = [this](TVeskSwitch*, TButtonPosition aKey) {
        TSwitchDesignPage* page = ActiveSwitchDesignPage();
        if (!page)
            return;
        // In the live test, or with Alt held while editing, the key is operated as on the real
        // switch. Otherwise the click selects it for editing.
        if (AltHeld() || (GetProject() && GetProject()->LiveTest()))
            page->ButtonEvent(aKey, true);
        else
            page->SetSelectedButton(aKey);
    };
    fVeskSwitch->OnButtonUp = [this](TVeskSwitch*, TButtonPosition aKey) {
        TSwitchDesignPage* page = ActiveSwitchDesignPage();
        if (page && (AltHeld() || (GetProject() && GetProject()->LiveTest())))
            page->ButtonEvent(aKey, false);
    };
    fVeskSwitch->OnKeyDown = [this](TVeskSwitch* aSender, int aKey, Qt::KeyboardModifiers aShift) {
        FormKeyDown(aSender, aKey, aShift);
    };
    fVeskSwitch->OnStartDrag = [this](TVeskSwitch* aSender) { FormStartDrag(aSender); };
    fVeskSwitch->OnMouseDown = [this](TVeskSwitch* aSender, Qt::MouseButton aButton, Qt::KeyboardModifiers, int X, int Y) {
        FormMouseDown(aSender, aButton, QPoint(X, Y));
    };
    fVeskSwitch->OnMouseMove = [this](TVeskSwitch* aSender, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
        FormMouseMove(aSender, QPoint(X, Y));
    };
    fVeskSwitch->OnMouseUp = [this](TVeskSwitch* aSender, Qt::MouseButton aButton, Qt::KeyboardModifiers, int, int) {
        FormMouseUp(aSender, aButton);
    };
}

// Carries out a drag reported by the switch. aP is the new location for smmMove and the new size
// for the other modes except smmNone. maEnd changes no position; it looks for an icon already
// lying at the same place.
void TSwitchDesignMDIForm::SizeMoveResource(void* aObj, const QPoint& aP, TMoveAction aMoveAction, TSizeMoveMode aMode)
{
    auto* item = static_cast<TResourceGraphic*>(aObj);
    if (!item)
        return;
    switch (aMoveAction) {
    // Nothing to prepare, since each maChange opens its own undo section.
    case maStart:
        return;
    case maChange:
        // Each call is an undo section of its own; the model merges the
        // sections of one drag into one step.
        if (aMode == smmMove)
            item->DoSetLocation(aP.x(), aP.y(), gstSelectedOnly);
        else if (aMode != smmNone)
            item->DoSetSize(aP.x(), aP.y(), aMode, gstSelectedOnly);
        return;
    case maEnd:
        break;
    }
    TResourcePage* page = ActiveResourcePage();
    auto* link = dynamic_cast<TResourceGraphicSymbolLink*>(item);
    QPoint offset;
    if (link && page && link->IsOnSnapPoint(offset)) {
        // Asked only for a link resting on a snap point. Yes removes the other icon and keeps the
        // one just dropped; any other answer leaves both.
        if (auto* other = page->ResourceGraphics()->FindAtSameCenter<TResourceGraphicSymbolLink>(link)) {
            vesk::platform::TPromptRequest request;
            request.kind = vesk::platform::TPromptKind::pkInformation;
            request.buttons = vesk::platform::TPromptButtons::pbYesNo;
            request.text = TUiText::tr(
                "An dieser Position befindet sich bereits ein Icon! Wollen Sie das darunterliegende Icon entfernen?");
            if (vesk::platform::GetPromptService().MessageBox(request) == vesk::platform::TPromptResult::prYes)
                other->DoUserRemove(fVeskSwitch);
        }
    }
    UpdateActions();
}

// Goes from the special to the general: a selected key comes before a selected item. dynamic_cast
// of null gives null, so without a single selected item every test fails and the general 2 is
// returned.
int TSwitchDesignMDIForm::HelpContextOfSwitch() const
{
    TResourcePage* page = ActiveResourcePage();
    if (!page)
        return 2;
    if (TSwitchDesignPage* sw = ActiveSwitchDesignPage(); sw && sw->SelectedButton() != bpNone)
        return 9;
    TResourceGraphic* single = page->ResourceGraphics()->SelectedSingleItem();
    if (dynamic_cast<TResourceGraphicText*>(single))
        return 17;
    if (dynamic_cast<TResourceGraphicAnimation*>(single))
        return 18;
    if (dynamic_cast<TResourceGraphicSymbolLink*>(single))
        return 1;
    return 2;
}

// Ends a size or move still in progress and sets the item back to the place AbortSizeMove reports.
// When none was running, only the actions are updated.
void TSwitchDesignMDIForm::CancelSizeMove()
{
    QRect extent;
    if (fVeskSwitch->AbortSizeMove(false, &extent)) {
        TResourceGraphic* group = Group();
        if (TResourceGraphic* item = group ? group->SelectedTopItem() : nullptr) {
            const QRect now = item->GetExtent(gstAll);
            // Such an item's location is its centre, not its top left corner. An extent at 40, 60
            // and an item of 20 by 10 give the location 50, 65.
            if (item->CenterOrigin())
                item->DoSetLocation(extent.x() + now.width() / 2, extent.y() + now.height() / 2, gstAll);
            else
                item->DoSetLocation(extent.x(), extent.y(), gstAll);
        }
    }
    UpdateActions();
}

// Keys, mouse and drag ----------------------------------------------------------------------

bool TSwitchDesignMDIForm::FormKeyDown(QObject* aSender, int aKey, Qt::KeyboardModifiers aShift)
{
    // In the page list only Delete is handled here; every other key returns false, and eventFilter
    // lets the list box have it.
    if (aSender == fListBoxPages)
        return aKey == Qt::Key_Delete && ExecuteAction(QStringLiteral("ActionDefaultPageRemove"));
    if (aSender != fVeskSwitch)
        return false;
    const bool shift = aShift & Qt::ShiftModifier;
    const bool keypad = aShift & Qt::KeypadModifier;
    const char* name = nullptr;
    switch (aKey) {
    case Qt::Key_Tab: name = shift ? "ActionSwitchDesignerSelectPrev" : "ActionSwitchDesignerSelectNext"; break;
    // Qt normally reports Shift+Tab as Key_Backtab, so it needs this case beside the Tab case with
    // Shift.
    case Qt::Key_Backtab: name = "ActionSwitchDesignerSelectPrev"; break;
    case Qt::Key_Escape: name = "ActionSwitchDesignerSelectNone"; break;
    // Arrow keys move by one step and with Shift change the size: Shift+Left runs SizeLeft, which
    // passes -1, 0 to the group.
    case Qt::Key_Left: name = shift ? "ActionSwitchDesignerSizeLeft" : "ActionSwitchDesignerMoveLeft"; break;
    case Qt::Key_Up: name = shift ? "ActionSwitchDesignerSizeUp" : "ActionSwitchDesignerMoveUp"; break;
    case Qt::Key_Right: name = shift ? "ActionSwitchDesignerSizeRight" : "ActionSwitchDesignerMoveRight"; break;
    case Qt::Key_Down: name = shift ? "ActionSwitchDesignerSizeDown" : "ActionSwitchDesignerMoveDown"; break;
    case Qt::Key_Delete: name = "ActionSwitchDesignerRemoveGraphicalResource"; break;
    case Qt::Key_A:
        if (aShift & Qt::ControlModifier)
            name = "ActionSwitchDesignerSelectAll";
        break;
    case Qt::Key_Plus:
        // Only the plus key of the number pad changes the order; the one on the main keyboard
        // stays unhandled.
        if (keypad)
            name = "ActionSwitchDesignerFrontOne";
        break;
    case Qt::Key_Minus:
        if (keypad)
            name = "ActionSwitchDesignerBackOne";
        break;
    default: break;
    }
    // A key without a name gives false, so the caller can treat it as not handled.
    return name && ExecuteAction(QLatin1String(name));
}

void TSwitchDesignMDIForm::FormStartDrag(QWidget* aSender)
{
    // The pending move is undone before the main window hears of the drag, so the item does not
    // stay where the mouse had pulled it.
    if (aSender == fVeskSwitch)
        CancelSizeMove();
    if (TMainForm* main = GetMainForm())
        main->FormStartDrag(aSender);
}

void TSwitchDesignMDIForm::FormMouseDown(QWidget* aSender, Qt::MouseButton aButton, const QPoint& aPoint)
{
    // The main window decides whether a press becomes a drag. Here and in the other mouse methods
    // nothing happens while there is none.
    if (TMainForm* main = GetMainForm())
        main->FormMouseDown(aSender, aButton, aPoint);
}

void TSwitchDesignMDIForm::FormMouseMove(QWidget* aSender, const QPoint& aPoint)
{
    // A drag the main window starts from the switch comes back through
    // FormStartDrag, which drops the pending move first.
    if (TMainForm* main = GetMainForm())
        main->FormMouseMove(aSender, aPoint);
}

void TSwitchDesignMDIForm::FormMouseUp(QWidget* aSender, Qt::MouseButton aButton)
{
    if (TMainForm* main = GetMainForm())
        main->FormMouseUp(aSender, aButton);
}

// Returning true keeps the event from the list box. That happens for a handled Delete and for
// moves during a pending page drag; all else goes on to the base class.
bool TSwitchDesignMDIForm::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (aWatched == fListBoxPages && aEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(aEvent);
        if (FormKeyDown(fListBoxPages, key->key(), key->modifiers()))
            return true;
    } else if (fListBoxPages && aWatched == fListBoxPages->viewport()) {
        switch (aEvent->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(aEvent);
            // The list box is named as sender, not its viewport, because DragPendingOn is asked
            // about the list box further down.
            FormMouseDown(fListBoxPages, mouse->button(), mouse->position().toPoint());
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(aEvent);
            TMainForm* main = GetMainForm();
            // Read before FormMouseMove, since that call may start the drag and so end the pending
            // state. Asked afterwards, the move could reach the list box and change the selection.
            const bool pending = main && main->DragPendingOn(fListBoxPages) && (mouse->buttons() & Qt::LeftButton);
            FormMouseMove(fListBoxPages, mouse->position().toPoint());
            // Pressing a page and moving drags it; the selection stays.
            if (pending)
                return true;
            break;
        }
        case QEvent::MouseButtonRelease:
            FormMouseUp(fListBoxPages, static_cast<QMouseEvent*>(aEvent)->button());
            break;
        default: break;
        }
    }
    return TMDIForm::eventFilter(aWatched, aEvent);
}

// Factory -----------------------------------------------------------------------------------

void InstallSwitchDesignFormFactory()
{
    // Lets the page list open its editor window without knowing this class. The list passed in
    // always meets the type test in CheckedResource unless it is null.
    TResourcePageList::SetMDIFormFactory(
        [](TResourcePageList* aList) -> TDocumentWindow* { return new TSwitchDesignMDIForm(aList); });
}

void RemoveSwitchDesignFormFactory()
{
    // Null takes the function out again, so page lists no longer create this window through it.
    TResourcePageList::SetMDIFormFactory(nullptr);
}

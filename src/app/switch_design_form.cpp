#include "app/switch_design_form.h"

#include "app/panels/switch_design_panels.h"

#include "design/resource_graphic.h"
#include "design/resource_graphic_animation.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_page_list.h"
#include "design/switch_design.h"
#include "design/vesk_switch.h"
#include "model/project.h"
#include "model/undo_recorder.h"
#include "platform/vesk_error.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr TButtonPosition cKeys[] = {bpTopLeft, bpTopRight, bpBottomLeft, bpBottomRight};
const QString cDesigner = QStringLiteral("Designer");
const QString cPage = QStringLiteral("Page");
const QString cKeysOnly = QStringLiteral("Desinger (Keys only)");

TResourceItem* CheckedResource(TResourceItem* aResource)
{
    if (!dynamic_cast<TResourcePageList*>(aResource))
        throw EVeskError(QStringLiteral("TSwitchDesignMDIForm.Create: Resource must be TResourcePageList!"));
    return aResource;
}

QToolBar* MakeToolBar(QWidget* aParent)
{
    auto* bar = new QToolBar(aParent);
    bar->setFixedHeight(26);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(12);
    bar->setFont(font);
    return bar;
}

} // namespace

TSwitchDesignMDIForm::TSwitchDesignMDIForm(TResourceItem* aResource, QWidget* aParent)
    : TMDIForm(CheckedResource(aResource), aParent)
{
    ++fChangeLock;
    setWindowTitle(QStringLiteral("Designer"));
    resize(681, 798);
    setMinimumSize(324, 426);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(25, 29, 34));
    setPalette(pal);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* editor = new QWidget(this);
    editor->setObjectName(QStringLiteral("PanelDesignEditor"));
    editor->setFixedWidth(308);
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        fToolBars[i] = MakeToolBar(editor);
        fToolBars[i]->setObjectName(QStringLiteral("ActionToolBarSwitchDesigner%1").arg(i + 1));
        column->addWidget(fToolBars[i]);
    }
    fVeskSwitch = new TVeskSwitch(editor);
    fVeskSwitch->setObjectName(QStringLiteral("VeskSwitch"));
    fVeskSwitch->SetAssemblyMode(samUpTo145cm);
    fVeskSwitch->SetSwitchColor(scWhite);
    fVeskSwitch->SetShowGrid(false);
    fVeskSwitch->setFixedSize(308, 309);
    fVeskSwitch->Loaded();
    column->addWidget(fVeskSwitch);
    fToolBars[3] = MakeToolBar(editor);
    fToolBars[3]->setObjectName(QStringLiteral("ActionToolBarPages"));
    fToolBars[3]->setWindowTitle(QStringLiteral("Seiten"));
    column->addWidget(fToolBars[3]);
    fListBoxPages = new QListWidget(editor);
    fListBoxPages->setObjectName(QStringLiteral("ListBoxPages"));
    fListBoxPages->setFrameShape(QFrame::NoFrame);
    fListBoxPages->setSelectionMode(QAbstractItemView::SingleSelection);
    column->addWidget(fListBoxPages, 1);
    outer->addWidget(editor);
    auto* panels = new QWidget(this);
    panels->setObjectName(QStringLiteral("PanelCategoryPanelGroup"));
    outer->addWidget(panels, 1);
    fPanels = std::make_unique<TSwitchDesignPanels>(this, panels);

    BuildActions();
    BindSwitch();
    editor->setProperty("HelpContext", 2);
    if (SwitchDesign())
        setProperty("HelpContext", 16);

    connect(fListBoxPages, &QListWidget::currentRowChanged, this, [this](int aRow) {
        TResourcePageList* list = PageList();
        if (fChangeLock > 0 || !list || aRow < 0 || aRow >= list->Count() || list->Get(aRow) == list->ActivePage())
            return;
        {
            TUndoSectionGuard undo(list, fListBoxPages);
            list->SetActivePage(list->Get(aRow));
        }
        Changed(fListBoxPages);
    });

    const bool editable = false; // The shared library is not edited in this program build.
    Action(QStringLiteral("ActionSwitchDesignerExportToClipboard"))->setVisible(editable);
    fVeskSwitch->BeginUpdate();
    fVeskSwitch->SetShowSelections(GetProject() && !GetProject()->LiveTest());
    fVeskSwitch->Changed(sufAllButSnapPoints);
    fVeskSwitch->EndUpdate();
    fPanels->OpenResources();
    LiveTestChanged();
    fOldActiveResourcePage = nullptr;
    ChangeFlags = cfItemSelection | cfActivePage;
    CreateMDIForm();
    --fChangeLock;
    Changed(nullptr);
}

TSwitchDesignMDIForm::~TSwitchDesignMDIForm()
{
    // The panels' frames close while the window is whole.
    fPanels.reset();
}

TResourcePageList* TSwitchDesignMDIForm::PageList() const
{
    return dynamic_cast<TResourcePageList*>(Resource());
}

TResourcePage* TSwitchDesignMDIForm::ActiveResourcePage() const
{
    TResourcePageList* list = PageList();
    return list ? list->ActivePage() : nullptr;
}

TSwitchDesignPage* TSwitchDesignMDIForm::ActiveSwitchDesignPage() const
{
    return dynamic_cast<TSwitchDesignPage*>(ActiveResourcePage());
}

TSwitchDesign* TSwitchDesignMDIForm::SwitchDesign() const
{
    return dynamic_cast<TSwitchDesign*>(Resource());
}

TResourceGraphic* TSwitchDesignMDIForm::Group() const
{
    TResourcePage* page = ActiveResourcePage();
    return page ? page->ResourceGraphics() : nullptr;
}

bool TSwitchDesignMDIForm::Editing() const
{
    return GetProject() && !GetProject()->LiveTest();
}

QAction* TSwitchDesignMDIForm::MakeAction(const QString& aName, const QString& aCategory, const QString& aHint,
                                          const QString& aCaption, int aPicture, bool aAutoCheck)
{
    auto* action = new QAction(aCaption.isEmpty() ? aHint : aCaption, this);
    action->setObjectName(aName);
    action->setToolTip(aHint);
    action->setStatusTip(aHint);
    action->setCheckable(aAutoCheck);
    action->setProperty("Category", aCategory);
    action->setProperty("ImageIndex", aPicture);
    connect(action, &QAction::triggered, this, [this, action] { ActionExecute(action); });
    fActions.insert(aName, action);
    return action;
}

void TSwitchDesignMDIForm::BuildActions()
{
    struct TDef { const char* Name; const QString* Category; const char* Hint; const char* Caption; int Picture; bool AutoCheck; int Bar; };
    static const TDef defs[] = {
        {"ActionSwitchDesignerShowGrid", &cDesigner, "Raster anzeigen", "", 0, true, 0},
        {"ActionSwitchDesignerSnapToGrid", &cDesigner, "Am Raster fangen", "", 1, true, 0},
        {"ActionSwitchDesignerAddTextResource", &cDesigner, "Text hinzufügen", "&Text", 2, false, 0},
        {"ActionSwitchDesignerAddAnimationResource", &cDesigner, "Eigene Bilder, Icons oder Animation hinzufügen", "Animation/Grafik", 3, false, 0},
        {"ActionSwitchDesignerRemoveGraphicalResource", &cDesigner, "Text/Animation/Icon löschen", "", 5, false, 0},
        {"ActionSwitchDesignerSwitchScreenshot", &cDesigner, "Screenshot vom Vesk Schalter", "", 6, false, 0},
        {"ActionSwitchDesignerExportToClipboard", &cDesigner, "Vorschaubild in Zwischanblage", "", 6, false, 0},
        {"ActionSwitchDesignerMoveLeft", &cDesigner, "Nach links schieben", "", 10, false, 1},
        {"ActionSwitchDesignerMoveRight", &cDesigner, "Nach rechts schieben", "", 11, false, 1},
        {"ActionSwitchDesignerMoveUp", &cDesigner, "Nach oben schieben", "", 12, false, 1},
        {"ActionSwitchDesignerMoveDown", &cDesigner, "Nach unten schieben", "", 13, false, 1},
        {"ActionSwitchDesignerHorizontalStretched", &cDesigner, "Volle Breite", "", 26, false, 1},
        {"ActionSwitchDesignerVerticalStretched", &cDesigner, "Volle Höhe", "", 27, false, 1},
        {"ActionSwitchDesignerGroup", &cDesigner, "Fügt die ausgewählten Elemente zu einer Gruppe zusammen", "ActionSwitchDesignerGroup", 34, false, 1},
        {"ActionSwitchDesignerUnGroup", &cDesigner, "Löst die ausgewählte Gruppe auf", "ActionSwitchDesignerUngroup", 35, false, 1},
        {"ActionSwitchDesignerStayOnTop", &cDesigner, "Immer im Vordergrund", "", 36, false, 1},
        {"ActionSwitchDesignerToFront", &cDesigner, "Ganz nach vorne", "", 30, false, 2},
        {"ActionSwitchDesignerFrontOne", &cDesigner, "Nach vorne", "", 31, false, 2},
        {"ActionSwitchDesignerBackOne", &cDesigner, "Nach hinten", "", 32, false, 2},
        {"ActionSwitchDesignerToBack", &cDesigner, "Ganz nach hinten", "", 33, false, 2},
        {"ActionSwitchDesignerAlignLeft", &cDesigner, "Linksbündig", "", 20, true, 2},
        {"ActionSwitchDesignerAlignXCenter", &cDesigner, "Mitte", "", 21, true, 2},
        {"ActionSwitchDesignerAlignRight", &cDesigner, "Rechtsbündig", "", 22, true, 2},
        {"ActionSwitchDesignerAlignTop", &cDesigner, "Oben", "", 23, true, 2},
        {"ActionSwitchDesignerAlignYCenter", &cDesigner, "Mitte", "", 24, true, 2},
        {"ActionSwitchDesignerAlignBottom", &cDesigner, "Unten", "", 25, true, 2},
        {"ActionDefaultPageAdd", &cPage, "Seite hinzufügen", "", 40, false, 3},
        {"ActionDefaultPageRemove", &cPage, "Seite löschen", "", 41, false, 3},
        {"ActionDefaultPageMoveUp", &cPage, "Seite nach oben verschieben", "", 42, false, 3},
        {"ActionDefaultPageMoveDown", &cPage, "Seite nach unten verschieben", "", 43, false, 3},
        {"ActionPagePreviewMode", &cPage, "Vorschaugröße", "", 44, true, 3},
        {"ActionSwitchDesignerSizeRight", &cKeysOnly, "Größe X+", "", -1, false, -1},
        {"ActionSwitchDesignerSizeLeft", &cKeysOnly, "Größe X-", "", -1, false, -1},
        {"ActionSwitchDesignerSizeDown", &cKeysOnly, "Größe Y+", "", -1, false, -1},
        {"ActionSwitchDesignerSizeUp", &cKeysOnly, "Größe Y-", "", -1, false, -1},
        {"ActionSwitchDesignerSelectPrev", &cKeysOnly, "Voriges auswählen", "", -1, false, -1},
        {"ActionSwitchDesignerSelectNext", &cKeysOnly, "Nächstes auswählen", "", -1, false, -1},
        {"ActionSwitchDesignerSelectAll", &cKeysOnly, "Alles auswählen", "", -1, false, -1},
        {"ActionSwitchDesignerSelectNone", &cKeysOnly, "Nichts auswählen", "", -1, false, -1},
    };
    for (const TDef& def : defs) {
        QAction* action = MakeAction(QString::fromLatin1(def.Name), *def.Category, QString::fromUtf8(def.Hint),
                                     QString::fromUtf8(def.Caption), def.Picture, def.AutoCheck);
        if (def.Bar >= 0)
            fToolBars[def.Bar]->addAction(action);
        else
            addAction(action); // reached through the keys only
    }
    Action(QStringLiteral("ActionSwitchDesignerSizeRight"))->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Right));
    Action(QStringLiteral("ActionSwitchDesignerSizeLeft"))->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Left));
    Action(QStringLiteral("ActionSwitchDesignerSizeDown"))->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Down));
    Action(QStringLiteral("ActionSwitchDesignerSizeUp"))->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Up));
    Action(QStringLiteral("ActionSwitchDesignerSelectAll"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    Action(QStringLiteral("ActionSwitchDesignerSelectNone"))->setShortcut(QKeySequence(Qt::Key_Escape));
}

void TSwitchDesignMDIForm::BindSwitch()
{
    fVeskSwitch->OnDrawBackground = [this](TVeskSwitch*, QPainter& aCanvas, TZLayer aLayer) {
        if (TResourcePage* page = ActiveResourcePage())
            page->DoDrawBackground(QPoint(0, 0), aCanvas, aLayer, page, nullptr);
    };
    fVeskSwitch->OnDrawResource = [this](TVeskSwitch*, QPainter& aCanvas, TZLayer aLayer, int aIndex, QRect& aExtent,
                                         bool& aSelected, bool& aCanMove, bool& aCanSizeX, bool& aCanSizeY, void*& aObj) {
        TResourcePage* page = ActiveResourcePage();
        TResourceGraphic* item = page ? page->ResourceGraphics()->GetZItem(aIndex, aLayer) : nullptr;
        aObj = item;
        if (!item)
            return;
        item->DoDraw(QPoint(0, 0), aCanvas, aLayer, page, nullptr);
        aExtent = item->GetExtent(gstAll);
        aSelected = item->IsSelected();
        aCanMove = item->CanMoveManual(gstAll);
        aCanSizeX = aCanSizeY = item->CanSizeManual(gstAll);
    };
    fVeskSwitch->OnSelectResource = [this](TVeskSwitch*, void* aObj, Qt::KeyboardModifiers aShift) {
        TResourceGraphic* group = Group();
        if (!group)
            return;
        auto* item = static_cast<TResourceGraphic*>(aObj);
        if (aShift & Qt::ShiftModifier) {
            if (item)
                item->DoSelect(true, false);
        } else if (aShift & Qt::ControlModifier) {
            if (item)
                item->DoSelect(!item->IsSelected(), false);
        } else
            group->SetSelectedSingleItem(item);
        Changed(fVeskSwitch);
    };
    fVeskSwitch->OnGetSelectedButton = [this](TVeskSwitch*, TButtonPosition& aKey) {
        TSwitchDesignPage* page = ActiveSwitchDesignPage();
        aKey = page ? page->SelectedButton() : bpNone;
    };
    fVeskSwitch->OnButtonDown = [this](TVeskSwitch*, TButtonPosition aKey) {
        TSwitchDesignPage* page = ActiveSwitchDesignPage();
        if (!page)
            return;
        if (GetProject() && GetProject()->LiveTest())
            page->ButtonEvent(aKey, true);
        else {
            page->SetSelectedButton(aKey);
            Changed(fVeskSwitch);
        }
    };
    fVeskSwitch->OnButtonUp = [this](TVeskSwitch*, TButtonPosition aKey) {
        if (TSwitchDesignPage* page = ActiveSwitchDesignPage(); page && GetProject() && GetProject()->LiveTest())
            page->ButtonEvent(aKey, false);
    };
}

void TSwitchDesignMDIForm::FillPageList()
{
    TResourcePageList* list = PageList();
    const QSignalBlocker block(fListBoxPages);
    fListBoxPages->clear();
    if (!list)
        return;
    for (int i = 0; i < list->Count(); ++i)
        fListBoxPages->addItem(list->Get(i)->GetCaption(ctCaption));
    fListBoxPages->setCurrentRow(list->IndexOf(list->ActivePage()));
    UpdatePageListItemHeight();
}

void TSwitchDesignMDIForm::UpdatePageListItemHeight()
{
    TResourcePageList* list = PageList();
    const int height = list && list->PagePreviewMode() == ppmSmall ? 94 : 186;
    for (int i = 0; i < fListBoxPages->count(); ++i)
        fListBoxPages->item(i)->setSizeHint(QSize(fListBoxPages->width(), height));
}

void TSwitchDesignMDIForm::Changed(QObject* aSender)
{
    TResourcePageList* list = PageList();
    if (fChangeLock > 0 || !list)
        return;
    ++fChangeLock;
    fVeskSwitch->BeginUpdate();
    if (TSwitchDesign* design = SwitchDesign(); design && ActiveSwitchDesignPage()) {
        fVeskSwitch->SetShowGrid(list->ShowGrid());
    }
    TResourcePage* page = list->ActivePage();
    if ((ChangeFlags & cfActivePage) || page != fOldActiveResourcePage) {
        ChangeFlags |= cfActivePage | cfItemSelection;
        fOldActiveResourcePage = page;
        if (page) {
            UpdateMDIForm(mufLEDColors);
            fVeskSwitch->Changed(sufAllButSnapPoints);
            page->ResourceGraphics()->DoSelect(false, false);
            if (TSwitchDesignPage* sw = ActiveSwitchDesignPage())
                sw->SetSelectedButton(bpNone);
        }
        FillPageList();
    }
    if (TSwitchDesignPage* sw = ActiveSwitchDesignPage(); sw && sw->SelectedButton() != fOldSelectedButton) {
        ChangeFlags |= cfItemSelection;
        fVeskSwitch->Changed(sufAllKeys);
        fOldSelectedButton = sw->SelectedButton();
    }
    TResourceGraphic* single = page ? page->ResourceGraphics()->SelectedSingleItem() : nullptr;
    const quint32 count = page ? quint32(page->ResourceGraphics()->SelectedCount()) : 0;
    if ((ChangeFlags & cfItemSelection) || single != fOldSelectedSingleItem || count != fOldSelectedCount) {
        ChangeFlags |= cfItemSelection;
        fOldSelectedSingleItem = single;
        fOldSelectedCount = count;
        fVeskSwitch->Changed(sufDisplay);
    }
    if (fPanels)
        fPanels->Changed(aSender, ChangeFlags);
    fVeskSwitch->EndUpdate();
    ChangeFlags = 0;
    UpdateActions();
    --fChangeLock;
}

void TSwitchDesignMDIForm::UpdateCaption()
{
    if (TResourcePageList* list = PageList())
        setWindowTitle(QStringLiteral("%1 - %2").arg(list->GetCategory(), list->GetCaption(ctCaption)));
}

void TSwitchDesignMDIForm::LiveTestChanged()
{
    const bool live = GetProject() && GetProject()->LiveTest();
    for (QToolBar* bar : fToolBars)
        bar->setVisible(!live);
    fListBoxPages->setVisible(!live);
    fVeskSwitch->SetShowSelections(!live && GetProject());
    if (fPanels)
        fPanels->LiveTestChanged();
    UpdateActions();
}

void TSwitchDesignMDIForm::UpdateMDIForm(TMDIUpdateFlags aFlags)
{
    TSwitchDesignPage* page = ActiveSwitchDesignPage();
    fVeskSwitch->BeginUpdate();
    if (aFlags & mufLEDColors)
        for (TButtonPosition key : cKeys)
            fVeskSwitch->SetLEDColor(key, page ? page->GetResourceLED(key)->GetUsedLEDColor() : vkcOff);
    if (aFlags & mufActivePage)
        fVeskSwitch->Changed(sufDisplay);
    fVeskSwitch->EndUpdate();
}

void TSwitchDesignMDIForm::UpdateActions()
{
    TResourcePage* page = ActiveResourcePage();
    TResourceGraphic* group = Group();
    const int n = group ? group->SelectedCount() : 0;
    const bool any = group && group->Count() > 0;
    const bool editing = Editing();
    auto set = [this](const char* aName, bool aEnabled, int aChecked = -1) {
        QAction* action = Action(QString::fromLatin1(aName));
        action->setEnabled(aEnabled);
        if (aChecked >= 0)
            action->setChecked(aEnabled && aChecked > 0);
    };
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
    TSwitchDesignPage* sw = ActiveSwitchDesignPage();
    set("ActionSwitchDesignerSelectNone", page && (n > 0 || (sw && sw->SelectedButton() != bpNone)));

    // The bindings of the full program keep these; here they follow the list.
    TResourcePageList* list = PageList();
    Action(QStringLiteral("ActionSwitchDesignerShowGrid"))->setEnabled(list);
    Action(QStringLiteral("ActionSwitchDesignerShowGrid"))->setChecked(list && list->ShowGrid());
    Action(QStringLiteral("ActionSwitchDesignerSnapToGrid"))->setEnabled(list);
    Action(QStringLiteral("ActionSwitchDesignerSnapToGrid"))->setChecked(list && list->SnapToGrid());
    Action(QStringLiteral("ActionPagePreviewMode"))->setEnabled(list);
    Action(QStringLiteral("ActionPagePreviewMode"))->setChecked(list && list->PagePreviewMode() == ppmLarge);
    const int index = list && page ? list->IndexOf(page) : -1;
    set("ActionDefaultPageAdd", list != nullptr);
    set("ActionDefaultPageRemove", index >= 0 && list->Count() > list->MinCount());
    set("ActionDefaultPageMoveUp", index > 0);
    set("ActionDefaultPageMoveDown", index >= 0 && index < list->Count() - 1);
}

void TSwitchDesignMDIForm::ActionExecute(QAction* aAction)
{
    if (!aAction || !aAction->isEnabled())
        return;
    const QString name = aAction->objectName();
    TResourcePageList* list = PageList();
    TResourcePage* page = ActiveResourcePage();
    if (name == QLatin1String("ActionSwitchDesignerSwitchScreenshot")) {
        const bool captions = fVeskSwitch->ShowKEYCaptions();
        fVeskSwitch->BeginUpdate();
        fVeskSwitch->SetShowKEYCaptions(false);
        fVeskSwitch->SetShowGrid(false);
        fVeskSwitch->EndUpdate();
        if (const QImage* bitmap = fVeskSwitch->Bitmap())
            QApplication::clipboard()->setImage(*bitmap);
        fVeskSwitch->BeginUpdate();
        fVeskSwitch->SetShowKEYCaptions(captions);
        fVeskSwitch->SetShowGrid(list && list->ShowGrid());
        fVeskSwitch->EndUpdate();
    } else if (name == QLatin1String("ActionSwitchDesignerExportToClipboard")) {
        if (page)
            page->ExportToClipBoard();
    } else if (name == QLatin1String("ActionSwitchDesignerShowGrid")) {
        if (list)
            list->SetShowGrid(aAction->isChecked());
    } else if (name == QLatin1String("ActionSwitchDesignerSnapToGrid")) {
        if (list)
            list->SetSnapToGrid(aAction->isChecked());
    } else if (name == QLatin1String("ActionPagePreviewMode")) {
        if (list)
            list->SetPagePreviewMode(aAction->isChecked() ? ppmLarge : ppmSmall);
        UpdatePageListItemHeight();
    } else if (name == QLatin1String("ActionSwitchDesignerAddTextResource")
               || name == QLatin1String("ActionSwitchDesignerAddAnimationResource")) {
        if (!page)
            return;
        TResourceGraphic* item = nullptr;
        if (name == QLatin1String("ActionSwitchDesignerAddTextResource"))
            item = TResourceGraphicText::CreateManual(nullptr);
        else
            item = TResourceGraphicAnimation::CreateManual();
        if (!item)
            return; // the user cancelled the picture selection
        {
            TUndoSectionGuard undo(page, fVeskSwitch);
            page->ResourceGraphics()->AddToEnd(item);
            page->ResourceGraphics()->SetSelectedSingleItem(item);
        }
        fVeskSwitch->setFocus();
    } else if (name == QLatin1String("ActionSwitchDesignerRemoveGraphicalResource")) {
        if (!page)
            return;
        TResourceGraphic* group = page->ResourceGraphics();
        TResourceGraphic* lastKept = nullptr;
        {
            TUndoSectionGuard undo(page, fVeskSwitch);
            int i = 0;
            while (i < group->Count()) {
                auto* item = static_cast<TResourceGraphic*>(group->TResourceItemCollection::Get(i));
                if (item->IsSelected() && item->DoUserRemove(fVeskSwitch) && (i >= group->Count() || group->TResourceItemCollection::Get(i) != item))
                    continue; // removed: the next item moved into this place
                if (!item->IsSelected())
                    lastKept = item;
                ++i;
            }
            group->SetSelectedSingleItem(lastKept);
        }
    } else if (name == QLatin1String("ActionDefaultPageAdd") || name == QLatin1String("ActionDefaultPageRemove")
               || name == QLatin1String("ActionDefaultPageMoveUp") || name == QLatin1String("ActionDefaultPageMoveDown")) {
        if (!list)
            return;
        const int index = page ? list->IndexOf(page) : -1;
        TUndoSectionGuard undo(list, fListBoxPages);
        if (name == QLatin1String("ActionDefaultPageAdd")) {
            list->DoUserAdd(fListBoxPages, 0);
        } else if (name == QLatin1String("ActionDefaultPageRemove")) {
            if (page)
                page->DoUserRemove(fListBoxPages);
        } else if (name == QLatin1String("ActionDefaultPageMoveUp")) {
            list->MoveEx(page, index - 1);
        } else {
            list->MoveEx(page, index + 1);
        }
    } else {
        RunGraphicAction(aAction);
        return;
    }
    if (aAction->property("Category").toString() == cPage)
        FillPageList();
    Changed(aAction);
}

void TSwitchDesignMDIForm::RunGraphicAction(QAction* aAction)
{
    TResourceGraphic* group = Group();
    if (!group)
        return;
    const QString name = aAction->objectName().mid(QStringLiteral("ActionSwitchDesigner").size());
    ++fCategoryPanelLockCounter;
    fVeskSwitch->BeginUpdate();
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
        TResourceGraphic* target = nullptr;
        const bool next = name == QLatin1String("SelectNext");
        if (!top)
            target = static_cast<TResourceGraphic*>(next ? group->FirstItem() : group->LastItem());
        else
            target = next ? group->NextResource(top) : group->PrevResource(top);
        group->SetSelectedSingleItem(target);
    } else if (name == QLatin1String("SelectAll")) {
        if (!group->AllSelected())
            group->DoSelect(true, false);
    } else if (name == QLatin1String("SelectNone")) {
        if (sw && sw->SelectedButton() != bpNone)
            sw->SetSelectedButton(bpNone);
        else if (group->AnySelected())
            group->SetSelectedSingleItem(nullptr);
    } else if (group->SelectedTopItem()) {
        struct TMove { const char* Name; int X, Y; bool Size; };
        static const TMove moves[] = {{"MoveLeft", -1, 0, false}, {"MoveRight", 1, 0, false}, {"MoveUp", 0, -1, false},
                                      {"MoveDown", 0, 1, false},  {"SizeRight", 1, 0, true},  {"SizeLeft", -1, 0, true},
                                      {"SizeDown", 0, 1, true},   {"SizeUp", 0, -1, true}};
        bool done = false;
        for (const TMove& m : moves)
            if (name == QLatin1String(m.Name)) {
                done = true;
                if (m.Size ? group->CanSizeRelative(m.X, m.Y, gst) : group->CanMoveRelative(m.X, m.Y, gst))
                    m.Size ? group->DoSizeRelative(m.X, m.Y, gst) : group->DoMoveRelative(m.X, m.Y, gst);
            }
        if (done) {
        } else if (name == QLatin1String("AlignLeft") || name == QLatin1String("AlignXCenter") || name == QLatin1String("AlignRight")) {
            if (group->CanAlignHorizontal(gst))
                group->DoAlignHorizontal(name == QLatin1String("AlignLeft") ? haLeft : name == QLatin1String("AlignRight") ? haRight : haXCenter, gst);
        } else if (name == QLatin1String("AlignTop") || name == QLatin1String("AlignYCenter") || name == QLatin1String("AlignBottom")) {
            if (group->CanAlignVertical(gst))
                group->DoAlignVertical(name == QLatin1String("AlignTop") ? vaTop : name == QLatin1String("AlignBottom") ? vaBottom : vaYCenter, gst);
        } else if (name == QLatin1String("HorizontalStretched")) {
            if (group->CanStretchHorizontal(gst))
                group->DoStretchHorizontal(!group->IsStretchedHorizontal(gst), gst);
        } else if (name == QLatin1String("VerticalStretched")) {
            if (group->CanStretchVertical(gst))
                group->DoStretchVertical(!group->IsStretchedVertical(gst), gst);
        } else if (name == QLatin1String("StayOnTop")) {
            if (group->CanStayOnTop(gst))
                group->DoStayOnTop(!group->IsOnTop(gst), gst);
        } else if (name == QLatin1String("ToFront") || name == QLatin1String("FrontOne")) {
            if (group->CanBringToFront(gst))
                group->BringToFront(name == QLatin1String("ToFront"), gst);
        } else if (name == QLatin1String("ToBack") || name == QLatin1String("BackOne")) {
            if (group->CanBringToBack(gst))
                group->BringToBack(name == QLatin1String("ToBack"), gst);
        }
    }
    fVeskSwitch->Changed(sufDisplay);
    fVeskSwitch->EndUpdate();
    --fCategoryPanelLockCounter;
    Changed(aAction);
}

void InstallSwitchDesignFormFactory()
{
    TResourcePageList::SetMDIFormFactory(
        [](TResourcePageList* aList) -> TDocumentWindow* { return new TSwitchDesignMDIForm(aList); });
}

void RemoveSwitchDesignFormFactory()
{
    TResourcePageList::SetMDIFormFactory(nullptr);
}

/*
 * Builds a column of collapsible property panels beside a design window and keeps it in step with
 * what is selected there. The class of the form's resource settles once, at construction, which
 * panels exist, so later code treats a nil panel as normal. After that, Changed turns change flags
 * into opening, closing, showing and folding, under one drawing lock. Folding by code and folding
 * by hand reach the same two handlers; a lock counter tells them apart, and only the second kind
 * is stored in the panel's tag, which AutoExpandCategoryPanel then respects.
 */
#include "app/panels/switch_design_panels.h"

#include "app/main_form.h"

#include "app/panels/graphic_panels.h"
#include "app/panels/key_panels.h"
#include "app/panels/layout_panels.h"
#include "app/panels/library_panels.h"
#include "controls/category_panel.h"
#include "controls/control_props.h"
#include "design/design_library.h"
#include "design/resource_graphic.h"
#include "design/resource_graphic_animation.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_page_list.h"
#include "design/switch_design.h"
#include "design/symbol_library.h"
#include "design/symbol_link.h"
#include "design/vesk_switch.h"
#include "framework/draw_manager.h"
#include "framework/general_helpers.h"
#include "framework/ui_manager.h"
#include "model/project.h"
#include "platform/ui_text.h"

#include <QApplication>
#include <QLayout>
#include <QVBoxLayout>

namespace {

// Creation states: 3 shown and expanded, 2 hidden and expanded.
constexpr int cShownExpanded = 3;
constexpr int cHiddenExpanded = 2;
// A panel's tag: the user's last choice.
constexpr int cTagExpandedByUser = 1;
// A tag with neither value means no choice by hand yet, and the panel then folds and unfolds
// automatically in both directions.
constexpr int cTagCollapsedByUser = 2;

// False without a project as well as during the live test, so in both cases the selection panels
// stay closed.
bool Editing()
{
    TVeskIoTProject* project = GetProject();
    return project && !project->LiveTest();
}

} // namespace

// A value outside the four corners gives an empty caption, not an error.
QString ButtonPanelCaption(TButtonPosition aButtonPosition)
{
    switch (aButtonPosition) {
    case bpTopLeft: return TUiText::tr("Linke obere Taste");
    case bpTopRight: return TUiText::tr("Rechte obere Taste");
    case bpBottomLeft: return TUiText::tr("Linke untere Taste");
    case bpBottomRight: return TUiText::tr("Rechte untere Taste");
    default: return {};
    }
}

QString LEDPanelCaption(TButtonPosition aButtonPosition)
{
    switch (aButtonPosition) {
    case bpTopLeft: return TUiText::tr("Linke obere LED");
    case bpTopRight: return TUiText::tr("Rechte obere LED");
    case bpBottomLeft: return TUiText::tr("Linke untere LED");
    case bpBottomRight: return TUiText::tr("Rechte untere LED");
    default: return {};
    }
}

// The form must already have its resource, since CreateCategoryPanels reads it here to choose the
// panels. A layout already present on the host is reused, with its margins set to zero.
TSwitchDesignPanels::TSwitchDesignPanels(TSwitchDesignMDIForm* aForm, QWidget* aHost) : fForm(aForm), fHost(aHost)
{
    auto* layout = aHost->layout() ? aHost->layout() : new QVBoxLayout(aHost);
    layout->setContentsMargins(0, 0, 0, 0);
    fGroup = new TCategoryPanelGroup(aHost);
    fGroup->setObjectName(QStringLiteral("CategoryPanelGroup"));
    // Whether the panels need the scroll bar depends on the group's height
    // too: the window is laid out at its shown size only after the panels
    // were filled.
    fGroup->OnResize = [this] { UpdateCategoryPanelGroupScrollBar(fGroup); };
    layout->addWidget(fGroup);
    CreateCategoryPanels();
}

TSwitchDesignPanels::~TSwitchDesignPanels()
{
    // The group is not deleted here, and its handler captures this object. Clearing it first keeps
    // a later resize, including one caused by the teardown below, from calling into a destroyed
    // object.
    fGroup->OnResize = nullptr;
    if (auto* f = Frame<TSwitchDesignCommonSettingsFrame>(fSwitchDesignCommonSettingsCategoryPanel)) f->CloseResource();
    if (auto* f = Frame<TSwitchDesignPageSettingsFrame>(fSwitchDesignPageSettingsCategoryPanel)) f->CloseResource();
    if (auto* f = Frame<TSwitchDesignSymbolSettingsFrame>(fSwitchDesignSymbolSettingsCategoryPanel)) f->CloseResource();
    if (auto* f = Frame<TDesignLibrarySettingsFrame>(fDesignLibrarySettingsCategoryPanel)) f->CloseResource();
    if (auto* f = Frame<TDesignLibraryPageSettingsFrame>(fDesignLibraryPageSettingsCategoryPanel)) f->CloseResource();
    if (auto* f = Frame<TSymbolLibrarySettingsFrame>(fSymbolLibrarySettingsCategoryPanel)) f->CloseResource();
    if (auto* f = Frame<TGraphicTextSettingsFrame>(fGraphicTextSettingsCategoryPanel)) f->CloseResource();
    if (auto* f = Frame<TGraphicAnimationSettingsFrame>(fGraphicAnimationSettingsCategoryPanel)) f->CloseResource();
    if (auto* f = Frame<TButtonSettingsFrame>(fButtonSettingsCategoryPanel)) f->CloseResource();
    if (auto* f = Frame<TLEDSettingsFrame>(fLEDSettingsCategoryPanel)) f->CloseResource();
    // The frames keep settings in the window: they go while it is whole.
    for (TCategoryPanel* panel : Panels())
        delete panel;
}

// Builds a new list on each call and leaves out the panels that were not made, so the destructor
// can delete while it walks the result.
QList<TCategoryPanel*> TSwitchDesignPanels::Panels() const
{
    QList<TCategoryPanel*> panels;
    for (TCategoryPanel* p : {fSymbolLibrarySettingsCategoryPanel, fDesignLibrarySettingsCategoryPanel,
                              fDesignLibraryPageSettingsCategoryPanel, fSwitchDesignCommonSettingsCategoryPanel,
                              fSwitchDesignPageSettingsCategoryPanel, fSwitchDesignSymbolSettingsCategoryPanel,
                              fButtonSettingsCategoryPanel, fLEDSettingsCategoryPanel, fGraphicTextSettingsCategoryPanel,
                              fGraphicAnimationSettingsCategoryPanel})
        if (p)
            panels << p;
    return panels;
}

// The handlers are attached only after the panel has been made in its starting state, so setting
// that state is not recorded as a choice by hand. Nil is passed on when no panel could be made.
template<class T> TCategoryPanel* TSwitchDesignPanels::Create(int aState)
{
    TCategoryPanel* panel = TDrawManager::CreateCategoryPanel<T>(fForm, fGroup, nullptr, nullptr, aState);
    if (panel) {
        panel->OnCollapse = [this, panel] { CategoryPanelCollapse(panel); };
        panel->OnExpand = [this, panel] { CategoryPanelExpand(panel); };
    }
    return panel;
}

void TSwitchDesignPanels::CreateCategoryPanels()
{
    TResourceItem* resource = fForm->Resource();
    const bool symbolLibrary = dynamic_cast<TSymbolLibrary*>(resource) != nullptr;
    const bool designLibrary = dynamic_cast<TDesignLibrary*>(resource) != nullptr;
    const bool switchDesign = dynamic_cast<TSwitchDesign*>(resource) != nullptr;
    if (symbolLibrary)
        fSymbolLibrarySettingsCategoryPanel = Create<TSymbolLibrarySettingsFrame>(cShownExpanded);
    if (designLibrary) {
        fDesignLibrarySettingsCategoryPanel = Create<TDesignLibrarySettingsFrame>(cShownExpanded);
        fDesignLibraryPageSettingsCategoryPanel = Create<TDesignLibraryPageSettingsFrame>(cShownExpanded);
    }
    if (switchDesign) {
        fSwitchDesignCommonSettingsCategoryPanel = Create<TSwitchDesignCommonSettingsFrame>(cShownExpanded);
        fSwitchDesignPageSettingsCategoryPanel = Create<TSwitchDesignPageSettingsFrame>(cShownExpanded);
        // This panel and the others created hidden depend on the selection; they first appear when
        // Changed finds a matching graphic or key.
        fSwitchDesignSymbolSettingsCategoryPanel = Create<TSwitchDesignSymbolSettingsFrame>(cHiddenExpanded);
        fButtonSettingsCategoryPanel = Create<TButtonSettingsFrame>(cHiddenExpanded);
        fLEDSettingsCategoryPanel = Create<TLEDSettingsFrame>(cHiddenExpanded);
    }
    // Made for every class of resource, since these two depend on the selected graphic and not on
    // the kind of page list.
    fGraphicTextSettingsCategoryPanel = Create<TGraphicTextSettingsFrame>(cHiddenExpanded);
    fGraphicAnimationSettingsCategoryPanel = Create<TGraphicAnimationSettingsFrame>(cHiddenExpanded);
}

// Covers only the frames bound to the resource as a whole. Frames that depend on the page or the
// selection are opened by Changed. Since each panel exists only for its own resource class, the
// cast matches whenever the frame is found.
void TSwitchDesignPanels::OpenResources()
{
    TResourceItem* resource = fForm->Resource();
    if (auto* f = Frame<TSwitchDesignCommonSettingsFrame>(fSwitchDesignCommonSettingsCategoryPanel))
        f->OpenResource(dynamic_cast<TSwitchDesign*>(resource));
    if (auto* f = Frame<TDesignLibrarySettingsFrame>(fDesignLibrarySettingsCategoryPanel))
        f->OpenResource(dynamic_cast<TDesignLibrary*>(resource));
    if (auto* f = Frame<TSymbolLibrarySettingsFrame>(fSymbolLibrarySettingsCategoryPanel))
        f->OpenResource(dynamic_cast<TSymbolLibrary*>(resource));
}

// A caller compares this with a sender to recognise a page settings change, the same test Changed
// makes for itself.
QObject* TSwitchDesignPanels::PageSettingsFrame() const
{
    return Frame<TSwitchDesignPageSettingsFrame>(fSwitchDesignPageSettingsCategoryPanel);
}

bool TSwitchDesignPanels::PageIsEmpty() const
{
    TResourcePage* page = fForm->ActiveResourcePage();
    if (!page)
        return true;
    TResourcePageList* list = fForm->PageList();
    // Two pages without graphics do not count as empty, because the list count is then 2. A
    // missing list also gives false.
    return list && list->Count() == 1 && page->ResourceGraphics()->Count() == 0;
}

void TSwitchDesignPanels::LiveTestChanged()
{
    TVeskIoTProject* project = GetProject();
    // Without a project the column keeps its present visibility.
    if (project)
        fHost->setVisible(!project->LiveTest());
}

// The flags are passed by reference, so the caller also sees cfPageSettings when it is added here.
void TSwitchDesignPanels::Changed(QObject* aSender, TChangeFlags& aChangeFlags)
{
    auto* pageFrame = Frame<TSwitchDesignPageSettingsFrame>(fSwitchDesignPageSettingsCategoryPanel);
    // Both pointers can be nil, as UpdatePanels passes no sender and a library has no page frame.
    // Without the first test, nil would equal nil and be taken for a page settings change.
    if (aSender && aSender == pageFrame)
        aChangeFlags |= cfPageSettings;
    if (!aChangeFlags)
        return;
    // Must be paired with the unlock at the end, so no return may be added between the two.
    TDrawManager::DirectLock(fGroup);
    TResourcePage* page = fForm->ActiveResourcePage();
    TSwitchDesignPage* switchPage = fForm->ActiveSwitchDesignPage();
    if (aChangeFlags & (cfActivePage | cfPageSettings)) {
        if (pageFrame) {
            // Changed settings close the frame before it is opened again, even on the same page. A
            // mere page change goes straight to opening.
            if (aChangeFlags & cfPageSettings)
                pageFrame->CloseResource();
            if (switchPage) {
                // The callback captures the window and not this object, so page changes go through
                // the window's own Changed.
                TSwitchDesignMDIForm* form = fForm;
                pageFrame->OpenResourceEx(switchPage, [form](QObject* aSender) { form->Changed(aSender); });
                fSwitchDesignPageSettingsCategoryPanel->show();
            } else {
                fSwitchDesignPageSettingsCategoryPanel->hide();
            }
        }
    }
    // The cast gives nil when there is no active page or it is of another class, and the frame is
    // then opened on nil.
    if (aChangeFlags & cfActivePage)
        if (auto* f = Frame<TDesignLibraryPageSettingsFrame>(fDesignLibraryPageSettingsCategoryPanel))
            f->OpenResource(dynamic_cast<TDesignLibraryPage*>(page));
    if (aChangeFlags & cfItemSelection) {
        // While the counter is above zero, folding done below leaves the tags alone. The matching
        // decrement must be reached on every path, or choices by hand would no longer be recorded.
        ++fCategoryPanelLockCounter;
        TResourceGraphic* single = page ? page->ResourceGraphics()->SelectedSingleItem() : nullptr;
        const TButtonPosition key = switchPage ? switchPage->SelectedButton() : bpNone;
        // Relies on the four corners lying together in the enumeration with bpNone outside them. A
        // selected key therefore implies a switch page, which is why the key and LED callbacks use
        // switchPage without a test.
        const bool keySelected = key >= bpTopLeft && key <= bpBottomRight;
        const bool nothing = !single && !keySelected;
        const bool editing = Editing();
        AutoExpandCategoryPanel(fSwitchDesignPageSettingsCategoryPanel, nothing);
        AutoExpandCategoryPanel(fDesignLibraryPageSettingsCategoryPanel, nothing);
        // With one page, no graphics and nothing selected, the common or library panel unfolds
        // too. Once a second page exists, the next selection pass passes false and folds it again,
        // unless it was opened by hand.
        const bool empty = nothing && PageIsEmpty();
        AutoExpandCategoryPanel(fSwitchDesignCommonSettingsCategoryPanel, empty);
        AutoExpandCategoryPanel(fDesignLibrarySettingsCategoryPanel, empty);
        AutoExpandCategoryPanel(fSymbolLibrarySettingsCategoryPanel, empty);
        // Opens again on each pass, since the selection may have moved to another item of the same
        // class. A hidden panel is filled before it is shown, and on the way out it is hidden
        // before its frame closes. A panel already hidden is skipped, so its frame is not closed
        // twice.
        auto follow = [](TCategoryPanel* aPanel, bool aShow, const std::function<void(bool)>& aOpen) {
            if (!aPanel)
                return;
            if (aShow) {
                aPanel->Expand();
                aOpen(true);
                aPanel->show();
            } else if (!aPanel->isHidden()) {
                aPanel->hide();
                aOpen(false);
                aPanel->Collapse();
            }
        };
        auto* icon = dynamic_cast<TResourceGraphicSymbolLink*>(single);
        follow(fSwitchDesignSymbolSettingsCategoryPanel, icon && editing, [&](bool aOpen) {
            if (auto* f = Frame<TSwitchDesignSymbolSettingsFrame>(fSwitchDesignSymbolSettingsCategoryPanel))
                aOpen ? f->OpenResource(icon) : f->CloseResource();
        });
        auto* text = dynamic_cast<TResourceGraphicText*>(single);
        follow(fGraphicTextSettingsCategoryPanel, text && editing, [&](bool aOpen) {
            if (auto* f = Frame<TGraphicTextSettingsFrame>(fGraphicTextSettingsCategoryPanel))
                aOpen ? f->OpenResource(text) : f->CloseResource();
        });
        auto* animation = dynamic_cast<TResourceGraphicAnimation*>(single);
        follow(fGraphicAnimationSettingsCategoryPanel, animation && editing, [&](bool aOpen) {
            if (auto* f = Frame<TGraphicAnimationSettingsFrame>(fGraphicAnimationSettingsCategoryPanel))
                aOpen ? f->OpenResource(animation) : f->CloseResource();
        });
        follow(fButtonSettingsCategoryPanel, keySelected && editing, [&](bool aOpen) {
            // The one panel serves all four keys, so its caption is renewed on each opening; with
            // bpTopRight it becomes "Rechte obere Taste".
            if (aOpen)
                fButtonSettingsCategoryPanel->SetCaption(ButtonPanelCaption(key));
            if (auto* f = Frame<TButtonSettingsFrame>(fButtonSettingsCategoryPanel))
                aOpen ? f->OpenResource(switchPage->GetResourceButton(key)) : f->CloseResource();
        });
        follow(fLEDSettingsCategoryPanel, keySelected && editing, [&](bool aOpen) {
            if (aOpen)
                fLEDSettingsCategoryPanel->SetCaption(LEDPanelCaption(key));
            if (auto* f = Frame<TLEDSettingsFrame>(fLEDSettingsCategoryPanel))
                aOpen ? f->OpenResource(switchPage->GetResourceLED(key)) : f->CloseResource();
        });
        // Needed here because the fold handlers, which otherwise update the scroll bar, return
        // early while the counter is raised.
        UpdateCategoryPanelGroupScrollBar(fGroup);
        // The main window's help pane follows the switch's new help context.
        if (TMainForm* main = GetMainForm())
            if (QWidget* focus = QApplication::focusWidget(); focus && focus == static_cast<QWidget*>(fForm->VeskSwitch()))
                main->ActiveControlChange(focus);
        --fCategoryPanelLockCounter;
    }
    fGroup->ArrangePanels();
    TDrawManager::DirectUnLock(fGroup);
}

// Tag 2 blocks only unfolding and tag 1 blocks only folding. A panel closed by hand thus stays
// closed when the selection is cleared, and one opened by hand stays open when a graphic is
// selected.
void TSwitchDesignPanels::AutoExpandCategoryPanel(TCategoryPanel* aCategoryPanel, bool aExpand)
{
    if (!aCategoryPanel)
        return;
    if (aExpand) {
        if (aCategoryPanel->Collapsed() && ComponentTag(aCategoryPanel) != cTagCollapsedByUser) {
            aCategoryPanel->Expand();
            QWidget* frame = TUIManager::GetCategoryPanelChildFrame(aCategoryPanel);
            // This is the frame's tag, not the panel's: a positive value is a height still to be
            // applied. With 240, the panel gets height 240 at this unfolding and the tag becomes
            // 0, so later ones leave the height alone.
            if (frame && ComponentTag(frame) > 0) {
                const int height = int(ComponentTag(frame));
                aCategoryPanel->SetPanelHeight(height);
                // The frame's own height is set only for these alignments; with others, only the
                // panel's height is set here.
                const TAlign align = ControlAlign(frame);
                if (align == alNone || align == alTop || align == alBottom || align == alCustom)
                    frame->resize(frame->width(), height);
                SetComponentTag(frame, 0);
            }
        }
    } else if (!aCategoryPanel->Collapsed() && ComponentTag(aCategoryPanel) != cTagExpandedByUser) {
        aCategoryPanel->Collapse();
    }
}

// Reached for folding by hand and by code; a raised counter marks the second. A choice by hand
// replaces the earlier one, so closing a panel and opening it again leaves tag 1.
void TSwitchDesignPanels::CategoryPanelCollapse(TCategoryPanel* aCategoryPanel)
{
    if (fCategoryPanelLockCounter != 0)
        return;
    SetComponentTag(aCategoryPanel, cTagCollapsedByUser);
    UpdateCategoryPanelGroupScrollBar(fGroup);
}

void TSwitchDesignPanels::CategoryPanelExpand(TCategoryPanel* aCategoryPanel)
{
    if (fCategoryPanelLockCounter != 0)
        return;
    SetComponentTag(aCategoryPanel, cTagExpandedByUser);
    UpdateCategoryPanelGroupScrollBar(fGroup);
}

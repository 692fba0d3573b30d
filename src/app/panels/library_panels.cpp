/*
 * Builds and binds the property panels for an icon library, its text colours per design, a design
 * library and a single design page. Each constructor creates the widgets once; OpenResource then
 * ties them to a model object through the UI manager or the selector frames, and CloseResource
 * unties them and clears the frame's pointer, as each destructor also does. In the icon library
 * panel, changes run through Changed, which either opens the nested colour panel for the chosen
 * design or renews the size limits. The design page panel enables its controls by the symbol
 * positions the page has.
 */
#include "app/panels/library_panels.h"

#include "app/panels/selector_frames.h"
#include "controls/combo_box.h"
#include "controls/number_box.h"
#include "design/design_library.h"
#include "design/symbol_library.h"
#include "framework/draw_manager.h"
#include "framework/ui_manager.h"
#include "model/repository.h"
#include "model/undo_recorder.h"
#include "platform/ui_text.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Creates an integer box with the given range. The caller still has to put it into a layout; the
// range can be replaced later, as UpdateLimits does for the icon and text sizes.
TNumberBox* NewNumberBox(QWidget* aParent, const QString& aName, double aMin, double aMax)
{
    auto* box = new TNumberBox(aParent);
    box->setObjectName(aName);
    box->SetMode(nbmInteger);
    box->SetMinValue(aMin);
    box->SetMaxValue(aMax);
    return box;
}

// "Name" with the edit and the reload tool button beside it.
QLineEdit* NameRow(QWidget* aFrame, QVBoxLayout* aColumn, QAction*& aReload)
{
    // Two results leave this function: the edit is returned and the action comes back through
    // aReload. The action is not connected here, so each caller must connect it to its own
    // ActionExecute.
    auto* panel = new QWidget(aFrame);
    panel->setObjectName(QStringLiteral("PanelEditName"));
    QVBoxLayout* column = Column(panel);
    AddLabel(column, panel, QStringLiteral("LabelEditName"), TUiText::tr("Name"));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(panel);
    edit->setObjectName(QStringLiteral("EditEditName"));
    // Stretch 1 gives the edit the spare width of the row, while the tool bar is added without a
    // stretch.
    row->addWidget(edit, 1);
    QToolBar* bar = MakeFrameToolBar(panel, QStringLiteral("ToolBarReload"));
    aReload = AddToolAction(bar, QStringLiteral("ActionReloadAllImages"), TUiText::tr("Alle Bilder neu laden"));
    row->addWidget(bar);
    column->addLayout(row);
    aColumn->addWidget(panel);
    return edit;
}

// Gives null for a null item, and also when the item has no repository or one that is not a
// TRepository. Callers must test the result, and they leave their colour selectors unopened when
// it is null.
TRepository* RepositoryOf(TResourceItem* aItem)
{
    return aItem ? dynamic_cast<TRepository*>(aItem->GetRepository()) : nullptr;
}

// The set of actions handed to each colour selector in these panels: the default add, edit and
// remove, joined as bits.
constexpr TControlActionTypes cAddEditRemove =
    ActionTypeSet(catDefaultAdd) | ActionTypeSet(catDefaultEdit) | ActionTypeSet(catDefaultRemove);

} // namespace

// TSymbolLibraryDesignSettingsFrame -----------------------------------------------------------

TSymbolLibraryDesignSettingsFrame::TSymbolLibraryDesignSettingsFrame(QWidget* aOwner)
    : TPanelFrame(aOwner, QStringLiteral("SymbolLibraryDesignSettingsFrame"), TUiText::tr("Hintergrunddesign"), 201, 120, 0)
{
    // Only the empty selectors are made here. Their captions, properties and colour lists arrive
    // with OpenResource, because those need a settings object and its repository.
    QVBoxLayout* column = Column(this);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("PanelBottom"));
    QVBoxLayout* inner = Column(bottom);
    // Appends to the column on each call, so the order of the three calls below is the order on
    // screen: text colour, text background, disabled text.
    auto selector = [&](const QString& aName) {
        auto* s = new TResourceSelectorFrame(bottom);
        s->setObjectName(aName);
        inner->addWidget(s);
        return s;
    };
    ResourceSelectorTextInfoColor = selector(QStringLiteral("ResourceSelectorTextInfoColor"));
    ResourceSelectorTextInfoBackgroundColor = selector(QStringLiteral("ResourceSelectorTextInfoBackgroundColor"));
    ResourceSelectorTextDisabledColor = selector(QStringLiteral("ResourceSelectorTextDisabledColor"));
    column->addWidget(bottom);
}

// The destructor body runs before Qt deletes the child widgets, so CloseResource can still reach
// the selectors here.
TSymbolLibraryDesignSettingsFrame::~TSymbolLibraryDesignSettingsFrame() { CloseResource(); }

// Binds the three colour properties of one settings entry. The icon library panel calls this again
// whenever another design is chosen, so the frame has to move from one entry to the next without
// being rebuilt.
void TSymbolLibraryDesignSettingsFrame::OpenResource(TSymbolLibraryDesignSettings* aSettings)
{
    OpenFrameOn(this, aSettings, fSymbolLibraryDesignSettings, [this] { CloseResource(); }, [&] {
        if (TRepository* repository = RepositoryOf(aSettings)) {
            // All three colours may be left unset, and unset counts as the default choice.
            const TUIControlFlags nil = uicfNilIsSelectable | uicfNILIsDefault;
            ResourceSelectorTextInfoColor->OpenResource(aSettings, QStringLiteral("TextInfoColor"), drtNone, repository->ResourceColors(),
                                                        TUiText::tr("Textfarbe (Standard)"), cAddEditRemove, nil);
            ResourceSelectorTextDisabledColor->OpenResource(aSettings, QStringLiteral("TextDisabledColor"), drtNone,
                                                            repository->ResourceColors(), TUiText::tr("Textfarbe (ohne Verknüpfung)"),
                                                            cAddEditRemove, nil);
            // Only the background also accepts a transparent colour; the two text colours get the
            // plain nil flags.
            ResourceSelectorTextInfoBackgroundColor->OpenResource(aSettings, QStringLiteral("TextInfoBackgroundColor"), drtNone,
                                                                  repository->ResourceColors(), TUiText::tr("Texthintergrundfarbe"),
                                                                  cAddEditRemove, nil | uicfTransparentColorAllowed);
        }
    });
}

// There is no early return for a frame that has nothing open, so the selectors are closed on each
// call, including the one from the destructor. Their CloseResource must therefore tolerate being
// called when nothing is open or twice in a row.
void TSymbolLibraryDesignSettingsFrame::CloseResource()
{
    ResourceSelectorTextInfoColor->CloseResource();
    ResourceSelectorTextInfoBackgroundColor->CloseResource();
    ResourceSelectorTextDisabledColor->CloseResource();
    fSymbolLibraryDesignSettings = nullptr;
}

// TSymbolLibrarySettingsFrame ---------------------------------------------------------------------

TSymbolLibrarySettingsFrame::TSymbolLibrarySettingsFrame(QWidget* aOwner)
    : TPanelFrame(aOwner, QStringLiteral("SymbolLibrarySettingsFrame"), TUiText::tr("Iconbibliothek"), 201, 212, 0)
{
    // Builds two blocks: the library's own properties on top, and below them the design selector
    // with the nested colour panel that follows its choice.
    QVBoxLayout* column = Column(this);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("PanelTop"));
    QVBoxLayout* topColumn = Column(top);
    EditEditName = NameRow(top, topColumn, ActionReloadAllImages);
    ActionReloadAllImages->setToolTip(TUiText::tr("Alle Bilder neu laden"));
    // The signal does not carry the action itself, so the lambda passes it on as the sender that
    // ActionExecute compares against. Using this as the context ends the connection when the frame
    // is destroyed.
    connect(ActionReloadAllImages, &QAction::triggered, this, [this] { ActionExecute(ActionReloadAllImages); });
    ResourceSelectorPreviewBackgroundColor = new TResourceSelectorFrame(top);
    ResourceSelectorPreviewBackgroundColor->setObjectName(QStringLiteral("ResourceSelectorPreviewBackgroundColor"));
    topColumn->addWidget(ResourceSelectorPreviewBackgroundColor);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    // Each logical cell takes two grid rows, the label above its box. TextHeight, for example, is
    // cell (1, 1): its label lands in grid row 2 and its box in row 3, both in column 1.
    auto cell = [&](int aRow, int aColumn, const QString& aName, const QString& aText, double aMax) {
        auto* label = new QLabel(aText, top);
        label->setObjectName(QStringLiteral("Label") + aName);
        grid->addWidget(label, aRow * 2, aColumn);
        // The minimum of 16 and the passed maximum are only starting values; UpdateLimits replaces
        // them with the library's limits as soon as one is opened.
        TNumberBox* box = NewNumberBox(top, QStringLiteral("NumberBox") + aName, 16, aMax);
        box->SetSmallStep(2);
        grid->addWidget(box, aRow * 2 + 1, aColumn);
        return box;
    };
    NumberBoxSymbolWidth = cell(0, 0, QStringLiteral("SymbolWidth"), TUiText::tr("Iconbreite"), 176);
    NumberBoxSymbolHeight = cell(0, 1, QStringLiteral("SymbolHeight"), TUiText::tr("Iconhöhe"), 184);
    NumberBoxTextWidth = cell(1, 0, QStringLiteral("TextWidth"), TUiText::tr("Textbreite"), 176);
    NumberBoxTextHeight = cell(1, 1, QStringLiteral("TextHeight"), TUiText::tr("Texthöhe"), 184);
    topColumn->addLayout(grid);
    column->addWidget(top);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("PanelBottom"));
    QVBoxLayout* bottomColumn = Column(bottom);
    NodeSelectorDesignSettings = new TNodeSelectorFrame(bottom);
    NodeSelectorDesignSettings->setObjectName(QStringLiteral("NodeSelectorDesignSettings"));
    bottomColumn->addWidget(NodeSelectorDesignSettings);
    SymbolLibraryDesignSettings = new TSymbolLibraryDesignSettingsFrame(bottom);
    SymbolLibraryDesignSettings->setObjectName(QStringLiteral("SymbolLibraryDesignSettings"));
    // Stays hidden until Changed has a settings entry to show in it.
    SymbolLibraryDesignSettings->hide();
    bottomColumn->addWidget(SymbolLibraryDesignSettings);
    column->addWidget(bottom);
    // The stretch takes up spare height, so the panels stay together at the top.
    column->addStretch(1);
}

TSymbolLibrarySettingsFrame::~TSymbolLibrarySettingsFrame() { CloseResource(); }

// Binds the library's name, sizes, preview colour and design choice, then fills the nested panel.
// The body works through UpdateLimits and Changed, which read fSymbolLibrary rather than the
// parameter, so that member must already be set when the body runs.
void TSymbolLibrarySettingsFrame::OpenResource(TSymbolLibrary* aSymbolLibrary)
{
    OpenFrameOn(this, aSymbolLibrary, fSymbolLibrary, [this] { CloseResource(); }, [&] {
        // Runs before the boxes are bound, so that the values meet the library's limits and not
        // the starting ones from the constructor.
        UpdateLimits();
        TUIManager* m = GetUIManager();
        // Shared by the four number boxes and the design selector. Changed tells them apart by the
        // sender, so one callback is enough.
        auto changed = [this](QObject* aSender) { Changed(aSender); };
        Bound(m->OpenEditProperty(EditEditName, aSymbolLibrary, QStringLiteral("EditName")));
        // Pairs each box with the name of the property it edits. These are looked up as text, so
        // renaming a property in the library means changing the string here too; the compiler will
        // not notice a mismatch.
        const std::pair<TNumberBox*, const char*> boxes[] = {{NumberBoxSymbolWidth, "SymbolWidth"},
                                                              {NumberBoxSymbolHeight, "SymbolHeight"},
                                                              {NumberBoxTextWidth, "TextWidth"},
                                                              {NumberBoxTextHeight, "TextHeight"}};
        // Each size box also registers the change callback, because editing one size can move the
        // limits of another. The name edit above needs no callback, as no limit depends on it.
        for (const auto& [box, property] : boxes)
            Bound(m->OpenNumberBoxProperty(box, aSymbolLibrary, QString::fromLatin1(property)))->RegisterChangeEvent(changed);
        if (TRepository* repository = RepositoryOf(aSymbolLibrary)) {
            ResourceSelectorPreviewBackgroundColor->OpenResource(aSymbolLibrary, QStringLiteral("PreviewBackgroundColor"), drtNone,
                                                                 repository->ResourceColors(), TUiText::tr("Vorschau-Hintergrundfarbe"),
                                                                 cAddEditRemove, 0);
            // Selects the design whose text settings are shown below. Nil is a valid choice here
            // and the default, and a new choice comes back through the changed callback.
            NodeSelectorDesignSettings->OpenResourceEx(aSymbolLibrary, QStringLiteral("SettingsDesignLibrary"),
                                                       &TDesignLibrary::staticMetaObject, TUiText::tr("Text-Einstellungen für"),
                                                       [this](QObject* aSender) { ActionExecute(aSender); }, 0,
                                                       uicfNilIsSelectable | uicfNILIsDefault, changed);
        }
        // A null sender takes the same branch as a new design choice, so the nested panel is
        // filled at once instead of waiting for the user to pick something. This also happens when
        // there was no repository and the selector stayed closed.
        Changed(nullptr);
    });
}

// Routes a change by its sender: null or the design selector swaps the nested panel, a size box
// only renews the limits, and other senders are ignored.
void TSymbolLibrarySettingsFrame::Changed(QObject* aSender)
{
    // A call that arrives while no library is open has nothing to act on, and the branches below
    // use the pointer without testing it.
    if (!fSymbolLibrary)
        return;
    if (!aSender || aSender == NodeSelectorDesignSettings) {
        // Held until the end of this block, so it spans showing or hiding the nested panel,
        // filling it and adjusting the height.
        TDrawLock lock(this);
        // None stands for the default design; a missing entry is made without an undo step.
        TSymbolLibraryDesignSettings* settings =
            fSymbolLibrary->SettingsList()->FindByDesignLibrary(fSymbolLibrary->SettingsDesignLibrary(), true);
        // Without a settings entry the nested panel is hidden, and the null is passed on to its
        // OpenResource.
        SymbolLibraryDesignSettings->setVisible(settings != nullptr);
        SymbolLibraryDesignSettings->OpenResource(settings);
        // Needed here mainly for the frame height that UpdateLimits recalculates at its end, since
        // the nested panel may just have appeared or disappeared.
        UpdateLimits();
    } else if (aSender == NumberBoxSymbolWidth || aSender == NumberBoxSymbolHeight || aSender == NumberBoxTextWidth ||
               aSender == NumberBoxTextHeight) {
        UpdateLimits();
    }
}

// Renews the ranges of the four size boxes and then the frame height. It is called once before
// binding and again after each size or design change.
void TSymbolLibrarySettingsFrame::UpdateLimits()
{
    TSymbolLibrary* l = fSymbolLibrary;
    if (l) {
        TUIManager* m = GetUIManager();
        m->UpdateMinMax(NumberBoxSymbolWidth, TSymbolLibrary::MinSymbolWidth(), TSymbolLibrary::MaxSymbolWidth());
        m->UpdateMinMax(NumberBoxSymbolHeight, TSymbolLibrary::MinSymbolHeight(), TSymbolLibrary::MaxSymbolHeight());
        // Six of the limits are fixed for the class, but the minimum text width and the maximum
        // text height are asked of this library object, so they can change with its state. That is
        // why a size change has to lead back here.
        m->UpdateMinMax(NumberBoxTextWidth, l->MinTextWidth(), TSymbolLibrary::MaxTextWidth());
        m->UpdateMinMax(NumberBoxTextHeight, TSymbolLibrary::MinTextHeight(), l->MaxTextHeight());
    }
    // Stands outside the test, so the height is recalculated even if no library is set.
    UpdateFrameHeight();
}

// Receives both the reload action and the actions of the design selector, so it has to check the
// sender. Only the reload action does something here, and only while a library is open.
void TSymbolLibrarySettingsFrame::ActionExecute(QObject* aSender)
{
    if (aSender == ActionReloadAllImages && fSymbolLibrary)
        fSymbolLibrary->ReloadAllImages();
}

// Takes the panel apart from the inside out: nested colour panel, bindings, selectors, then the
// library pointer. The library is still used near the end, so it must be alive when this runs;
// close the panel before deleting the library.
void TSymbolLibrarySettingsFrame::CloseResource()
{
    // Comes before the early return, so the nested panel is closed even if this frame holds no
    // library.
    SymbolLibraryDesignSettings->CloseResource();
    if (!fSymbolLibrary)
        return;
    CloseBindings();
    ResourceSelectorPreviewBackgroundColor->CloseResource();
    // The selector is closed before the choice it edits is set back to none below.
    NodeSelectorDesignSettings->CloseResource();
    // The choice of design is the panel's, not the library's.
    fSymbolLibrary->SetSettingsDesignLibrary(nullptr);
    // Cleared last, because the line above still needs it. From here on, Changed and a second
    // CloseResource return early.
    fSymbolLibrary = nullptr;
}

// TDesignLibrarySettingsFrame ----------------------------------------------------------------------

TDesignLibrarySettingsFrame::TDesignLibrarySettingsFrame(QWidget* aOwner)
    : TPanelFrame(aOwner, QStringLiteral("DesignLibrarySettingsFrame"), TUiText::tr("Hintergrunddesign"), 201, 160, 0)
{
    // Unlike the icon library's size boxes, the two offset boxes keep the range of -32 to 32 given
    // here; nothing in this frame changes it later.
    QVBoxLayout* column = Column(this);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("PanelTop"));
    QVBoxLayout* topColumn = Column(top);
    EditEditName = NameRow(top, topColumn, ActionReloadAllImages);
    connect(ActionReloadAllImages, &QAction::triggered, this, [this] { ActionExecute(ActionReloadAllImages); });
    AddLabel(topColumn, top, QStringLiteral("LabelHorizontalOffset"), TUiText::tr("Horizontale Iconausrichtung"));
    NumberBoxHorizontalOffset = NewNumberBox(top, QStringLiteral("NumberBoxHorizontalOffset"), -32, 32);
    topColumn->addWidget(NumberBoxHorizontalOffset);
    AddLabel(topColumn, top, QStringLiteral("LabelVerticalOffset"), TUiText::tr("Vertikale Iconausrichtung"));
    NumberBoxVerticalOffset = NewNumberBox(top, QStringLiteral("NumberBoxVerticalOffset"), -32, 32);
    topColumn->addWidget(NumberBoxVerticalOffset);
    ResourceSelectorBackgroundColor = new TResourceSelectorFrame(top);
    ResourceSelectorBackgroundColor->setObjectName(QStringLiteral("ResourceSelectorBackgroundColor"));
    topColumn->addWidget(ResourceSelectorBackgroundColor);
    column->addWidget(top);
    column->addStretch(1);
}

TDesignLibrarySettingsFrame::~TDesignLibrarySettingsFrame() { CloseResource(); }

// None of these properties influences another control, so the bindings are made without change
// callbacks. The background colour gets 0 as its flags, so unlike the text colours it is not
// opened with nil as a selectable default.
void TDesignLibrarySettingsFrame::OpenResource(TDesignLibrary* aDesignLibrary)
{
    OpenFrameOn(this, aDesignLibrary, fDesignLibrary, [this] { CloseResource(); }, [&] {
        TUIManager* m = GetUIManager();
        Bound(m->OpenEditProperty(EditEditName, aDesignLibrary, QStringLiteral("EditName")));
        Bound(m->OpenNumberBoxProperty(NumberBoxHorizontalOffset, aDesignLibrary, QStringLiteral("HorizontalOffset")));
        Bound(m->OpenNumberBoxProperty(NumberBoxVerticalOffset, aDesignLibrary, QStringLiteral("VerticalOffset")));
        if (TRepository* repository = RepositoryOf(aDesignLibrary))
            ResourceSelectorBackgroundColor->OpenResource(aDesignLibrary, QStringLiteral("BackgroundColor"), drtNone,
                                                          repository->ResourceColors(), TUiText::tr("Hintergrundfarbe"),
                                                          cAddEditRemove, 0);
        // Done once at the end, also when there was no repository and the colour selector stayed
        // unopened.
        UpdateFrameHeight();
    });
}

// The test for an open library matters because the action exists from construction on and can be
// triggered while the frame is empty.
void TDesignLibrarySettingsFrame::ActionExecute(QObject* aSender)
{
    if (aSender == ActionReloadAllImages && fDesignLibrary)
        fDesignLibrary->ReloadAllImages();
}

// The early return makes repeated calls harmless, such as the one from the destructor after the
// frame was already closed.
void TDesignLibrarySettingsFrame::CloseResource()
{
    if (!fDesignLibrary)
        return;
    CloseBindings();
    ResourceSelectorBackgroundColor->CloseResource();
    fDesignLibrary = nullptr;
}

// TDesignLibraryPageSettingsFrame ----------------------------------------------------------------

TDesignLibraryPageSettingsFrame::TDesignLibraryPageSettingsFrame(QWidget* aOwner)
    : TPanelFrame(aOwner, QStringLiteral("DesignLibraryPageSettingsFrame"), TUiText::tr("Seite"), 201, 280, 0)
{
    // Builds four offset boxes and three position lists, each with a label. The order of creation
    // is a contract with UpdateControls, which finds the labels by index.
    QVBoxLayout* column = Column(this);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("PanelTop"));
    QVBoxLayout* topColumn = Column(top);
    auto offset = [&](const QString& aName, const QString& aText) {
        // Labels are collected in the order of the calls. Moving, adding or removing a call below
        // shifts the indices and needs the same change in both arrays of UpdateControls, or the
        // wrong label is greyed out.
        fLabels << AddLabel(topColumn, top, QStringLiteral("Label") + aName, aText);
        TNumberBox* box = NewNumberBox(top, QStringLiteral("NumberBox") + aName, -32, 32);
        topColumn->addWidget(box);
        return box;
    };
    auto info = [&](const QString& aName, const QString& aText) {
        fLabels << AddLabel(topColumn, top, QStringLiteral("Label") + aName, aText);
        auto* box = new TComboBox(top);
        box->setObjectName(QStringLiteral("ComboBox") + aName);
        // A drop-down list lets the user pick an entry but not type one.
        box->SetStyle(csDropDownList);
        topColumn->addWidget(box);
        return box;
    };
    NumberBoxTopSymbolVerticalOffset =
        offset(QStringLiteral("TopSymbolVerticalOffset"), TUiText::tr("Zusätzliche vertikale Iconanpassung (obere Kacheln)"));
    NumberBoxBottomSymbolVerticalOffset =
        offset(QStringLiteral("BottomSymbolVerticalOffset"), TUiText::tr("Zusätzliche vertikale Iconanpassung (untere Kacheln)"));
    NumberBoxLeftSymbolHorizontalOffset =
        offset(QStringLiteral("LeftSymbolHorizontalOffset"), TUiText::tr("Zusätzliche horizontale Iconanpassung (linke Kacheln)"));
    NumberBoxRightSymbolHorizontalOffset =
        offset(QStringLiteral("RightSymbolHorizontalOffset"), TUiText::tr("Zusätzliche horizontale Iconanpassung (rechte Kacheln)"));
    ComboBoxTopAutoSymbolInfo = info(QStringLiteral("TopAutoSymbolInfo"), TUiText::tr("Auto Icon-Textposition oben"));
    ComboBoxCenterAutoSymbolInfo = info(QStringLiteral("CenterAutoSymbolInfo"), TUiText::tr("Auto Icon-Textposition mitte"));
    ComboBoxBottomAutoSymbolInfo = info(QStringLiteral("BottomAutoSymbolInfo"), TUiText::tr("Auto Icon-Textposition unten"));
    column->addWidget(top);
    column->addStretch(1);
    // No page is open yet, so this disables all seven controls and their labels. It must stay
    // after the last offset and info call, since it reads fLabels up to index 6.
    UpdateControls();
}

TDesignLibraryPageSettingsFrame::~TDesignLibraryPageSettingsFrame() { CloseResource(); }

// Binds the four offsets and three automatic text positions of one page, then enables the controls
// that apply to it.
void TDesignLibraryPageSettingsFrame::OpenResource(TDesignLibraryPage* aDesignLibraryPage)
{
    OpenFrameOn(this, aDesignLibraryPage, fDesignLibraryPage, [this] { CloseResource(); }, [&] {
        TUIManager* m = GetUIManager();
        const std::pair<TNumberBox*, const char*> boxes[] = {{NumberBoxTopSymbolVerticalOffset, "TopSymbolVerticalOffset"},
                                                              {NumberBoxBottomSymbolVerticalOffset, "BottomSymbolVerticalOffset"},
                                                              {NumberBoxLeftSymbolHorizontalOffset, "LeftSymbolHorizontalOffset"},
                                                              {NumberBoxRightSymbolHorizontalOffset, "RightSymbolHorizontalOffset"}};
        for (const auto& [box, property] : boxes)
            Bound(m->OpenNumberBoxProperty(box, aDesignLibraryPage, QString::fromLatin1(property)));
        // The list keeps an entry for the automatic value although it is not offered, so the names
        // after it keep their positions; the filter below takes that value out by its ordinal.
        const QStringList names{TUiText::tr("Keiner"), TUiText::tr("Automatisch"), TUiText::tr("Oben"), TUiText::tr("Unten")};
        // An automatic position cannot itself be "Automatisch".
        const TPrepareControlEvent noAuto = OfferOnly([](int aOrdinal) { return aOrdinal != siAuto; });
        const std::pair<TComboBox*, const char*> combos[] = {{ComboBoxTopAutoSymbolInfo, "TopAutoSymbolInfo"},
                                                              {ComboBoxCenterAutoSymbolInfo, "CenterAutoSymbolInfo"},
                                                              {ComboBoxBottomAutoSymbolInfo, "BottomAutoSymbolInfo"}};
        for (const auto& [box, property] : combos)
            Bound(m->OpenComboBoxProperty(box, aDesignLibraryPage, QString::fromLatin1(property), names, noAuto));
        // The controls are enabled only here and in the constructor; the bindings above register
        // no callback that would do it again while the page stays open.
        UpdateControls();
    });
}

// Enables each control together with its label if the page has a symbol in the matching position.
// With no page open, the test of p comes out false first, so the page is not touched and
// everything is disabled.
void TDesignLibraryPageSettingsFrame::UpdateControls()
{
    TDesignLibraryPage* p = fDesignLibraryPage;
    // Runs parallel to the controls array and to fLabels: indices 0 to 3 are the offsets for top,
    // bottom, left and right, 4 to 6 the text positions for top, centre and bottom. A page that
    // has only a top symbol gives true at 0 and 4, so its top offset and top text position are
    // enabled and the other five are not.
    const bool enabled[] = {p && p->HasTopSymbol(),    p && p->HasBottomSymbol(), p && p->HasLeftSymbol(),
                            p && p->HasRightSymbol(),  p && p->HasTopSymbol(),    p && p->HasCenterSymbol(),
                            p && p->HasBottomSymbol()};
    QWidget* controls[] = {NumberBoxTopSymbolVerticalOffset, NumberBoxBottomSymbolVerticalOffset, NumberBoxLeftSymbolHorizontalOffset,
                           NumberBoxRightSymbolHorizontalOffset, ComboBoxTopAutoSymbolInfo, ComboBoxCenterAutoSymbolInfo,
                           ComboBoxBottomAutoSymbolInfo};
    // The 7 must match the length of both arrays and the number of labels collected in the
    // constructor.
    for (int i = 0; i < 7; ++i) {
        controls[i]->setEnabled(enabled[i]);
        fLabels[i]->setEnabled(enabled[i]);
    }
}

// Only bindings need to be released here, as this frame has no selector frames of its own. The
// page itself is not used, just forgotten.
void TDesignLibraryPageSettingsFrame::CloseResource()
{
    if (!fDesignLibraryPage)
        return;
    CloseBindings();
    fDesignLibraryPage = nullptr;
}

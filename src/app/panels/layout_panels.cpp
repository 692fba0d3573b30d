/*
 * Builds three property panels: the general settings of a switch design, the settings of one of
 * its pages and those of a placed icon. Each constructor creates the controls, opening a resource
 * binds them to its properties, and closing it releases them. The page and icon panels also show a
 * stack of dataset frames, which UpdateControls rebuilds from the graphics of the chosen
 * background design or icon. Work that would close or rebind a control while that control is still
 * reporting a change is put off with a zero timer, and a pending flag merges several requests into
 * one.
 */
#include "app/panels/layout_panels.h"

#include "app/editors/resource_editors.h"
#include "controls/image_list.h"

#include "controls/combo_box.h"
#include "design/design_library.h"
#include "design/resource_graphic.h"
#include "design/switch_design.h"
#include "design/symbol_library.h"
#include "design/symbol_link.h"
#include "framework/base_form.h"
#include "framework/ui_manager.h"
#include "model/undo_recorder.h"
#include "platform/ui_text.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Gap in pixels between the "Wertzuweisung" label and the first dataset frame.
constexpr int cDatasetsTop = 8;

// The leading :: calls the shared helper with two arguments; this overload adds the place in the
// layout and lets the drop-down show up to 16 rows before it scrolls.
TComboBox* NewCombo(QWidget* aParent, const QString& aName, QVBoxLayout* aLayout)
{
    TComboBox* box = ::NewCombo(aParent, aName);
    box->setMaxVisibleItems(16);
    aLayout->addWidget(box);
    return box;
}

QLineEdit* NewEdit(QWidget* aParent, const QString& aName, QVBoxLayout* aLayout)
{
    auto* edit = new QLineEdit(aParent);
    edit->setObjectName(aName);
    aLayout->addWidget(edit);
    return edit;
}

// The panel below the settings that holds the stacked dataset frames: a
// line and the aqua label "Wertzuweisung"; the frames are placed by hand.
QWidget* NewDatasetsPanel(QWidget* aParent, QLabel*& aLabel)
{
    auto* panel = new QWidget(aParent);
    panel->setObjectName(QStringLiteral("PanelDatasets"));
    auto* bevel = new QFrame(panel);
    bevel->setObjectName(QStringLiteral("Bevel"));
    bevel->setFrameShape(QFrame::HLine);
    // The panel has no layout that would stretch the line, so it is made far wider than the panel
    // and the panel's edge cuts it off.
    bevel->setGeometry(0, 0, 2000, 2);
    aLabel = new QLabel(TUiText::tr("Wertzuweisung"), panel);
    aLabel->setObjectName(QStringLiteral("LabelDatasets"));
    QPalette pal = aLabel->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 255, 255));
    aLabel->setPalette(pal);
    aLabel->move(0, 4);
    // No layout sizes the label either. It must have its final size here, because
    // DatasetsTopOffset reads its geometry to place the first frame.
    aLabel->adjustSize();
    // Stays out of sight until there are dataset frames to show, so the line and the label never
    // stand above an empty area.
    panel->hide();
    return panel;
}

// QRect::bottom() is the last row inside the rectangle, hence the 1. A label at y 4 with a height
// of 13 has its bottom at 16, so the frames start at 16 + 1 + 8 = 25.
int DatasetsTopOffset(const QLabel* aLabel) { return aLabel->geometry().bottom() + 1 + cDatasetsTop; }

} // namespace

// TSwitchDesignCommonSettingsFrame --------------------------------------------------------------

TSwitchDesignCommonSettingsFrame::TSwitchDesignCommonSettingsFrame(QWidget* aOwner)
    : TPanelFrame(aOwner, QStringLiteral("SwitchDesignCommonSettingsFrame"), TUiText::tr("Allgemeines"), 201, 240, 6)
{
    QVBoxLayout* column = Column(this);
    AddLabel(column, this, QStringLiteral("LabelEditName"), TUiText::tr("Name"));
    EditEditName = NewEdit(this, QStringLiteral("EditEditName"), column);
    AddLabel(column, this, QStringLiteral("LabelSwitchColor"), TUiText::tr("Farbe Vesk Switch"));
    ComboBoxSwitchColor = NewCombo(this, QStringLiteral("ComboBoxSwitchColor"), column);
    AddLabel(column, this, QStringLiteral("LabelAssemblyMode"), TUiText::tr("Montagehöhe"));
    ComboBoxAssemblyMode = NewCombo(this, QStringLiteral("ComboBoxAssemblyMode"), column);
    GroupBoxDisplay = new QGroupBox(TUiText::tr("Display"), this);
    GroupBoxDisplay->setObjectName(QStringLiteral("GroupBoxDisplay"));
    QVBoxLayout* display = Column(GroupBoxDisplay);
    display->setContentsMargins(4, 4, 4, 4);
    // Creates a label and the slider below it, both named after the property. The label is handed
    // back through a reference to the member, because UpdateLabels later writes the current value
    // into its text. The start position only counts until OpenResource binds the slider.
    auto track = [&](const QString& aName, const QString& aLabel, const QString& aHint, int aMax, int aPage, int aPosition,
                     QLabel*& aLabelField) {
        aLabelField = AddLabel(display, GroupBoxDisplay, QStringLiteral("Label") + aName, aLabel);
        aLabelField->setToolTip(aHint);
        auto* bar = new QSlider(Qt::Horizontal, GroupBoxDisplay);
        bar->setObjectName(QStringLiteral("TrackBar") + aName);
        bar->setRange(0, aMax);
        bar->setPageStep(aPage);
        bar->setValue(aPosition);
        bar->setTickPosition(QSlider::NoTicks);
        display->addWidget(bar);
        return bar;
    };
    TrackBarProximitySensorSensibility = track(QStringLiteral("ProximitySensorSensibility"), TUiText::tr("Näherungssensor"),
                                               TUiText::tr("Empfindlichkeit des Näherungssensors"), 100, 10, 52,
                                               LabelProximitySensorSensibility);
    TrackBarOperatingBrightness = track(QStringLiteral("OperatingBrightness"), TUiText::tr("Helligkeit"),
                                        TUiText::tr("Display Helligkeit im Normalbetrieb"), 100, 10, 50, LabelOperatingBrightness);
    TrackBarStandbyBrightness = track(QStringLiteral("StandbyBrightness"), TUiText::tr("Standbyhelligkeit"),
                                      TUiText::tr("Display Helligkeit im Standbymodus"), 100, 10, 50, LabelStandbyBrightness);
    // The unit is minutes, from 0 to 15, with 0 for no standby at all. The page step is 1 here, as
    // the 10 of the percent sliders would cross most of the range at once.
    TrackBarStandbyTime = track(QStringLiteral("StandbyTime"), TUiText::tr("Standby"),
                                TUiText::tr("Zeit bei Inaktivität bis zum Standby"), 15, 1, 5, LabelStandbyTime);
    column->addWidget(GroupBoxDisplay);
    column->addStretch(1);
}

TSwitchDesignCommonSettingsFrame::~TSwitchDesignCommonSettingsFrame() { CloseResource(); }

void TSwitchDesignCommonSettingsFrame::OpenResource(TSwitchDesign* aSwitchDesign)
{
    OpenFrameOn(this, aSwitchDesign, fSwitchDesign, [this] { CloseResource(); }, [&] {
        TUIManager* m = GetUIManager();
        Bound(m->OpenEditProperty(EditEditName, aSwitchDesign, QStringLiteral("EditName")));
        // The captions stand for the values of the property by position, so they have to keep the
        // order of those values; the same goes for the mounting height below.
        Bound(m->OpenComboBoxProperty(ComboBoxSwitchColor, aSwitchDesign, QStringLiteral("SwitchColor"),
                                      {TUiText::tr("Weiß"), TUiText::tr("Anthrazit"), TUiText::tr("Schwarz")}));
        Bound(m->OpenComboBoxProperty(ComboBoxAssemblyMode, aSwitchDesign, QStringLiteral("AssemblyMode"),
                                      {TUiText::tr("Ab 145cm"), TUiText::tr("Unter 145cm")}));
        // Pairs each slider with the name of its property, so all four are bound the same way and
        // share one handler. A slider added here must also be named in Changed, or its label will
        // not follow.
        const std::pair<QSlider*, const char*> bars[] = {{TrackBarProximitySensorSensibility, "ProximitySensorSensibility"},
                                                          {TrackBarOperatingBrightness, "OperatingBrightness"},
                                                          {TrackBarStandbyBrightness, "StandbyBrightness"},
                                                          {TrackBarStandbyTime, "StandbyTime"}};
        for (const auto& [bar, property] : bars)
            Bound(m->OpenTrackBarProperty(bar, aSwitchDesign, QString::fromLatin1(property)))
                ->RegisterChangeEvent([this](QObject* aSender) { Changed(aSender); });
        // The captions from the constructor carry no values, and the handlers run only on later
        // changes, so the texts are filled in once here.
        UpdateLabels();
    });
}

void TSwitchDesignCommonSettingsFrame::Changed(QObject* aSender)
{
    if (aSender == TrackBarProximitySensorSensibility || aSender == TrackBarOperatingBrightness ||
        aSender == TrackBarStandbyBrightness || aSender == TrackBarStandbyTime)
        UpdateLabels();
}

// Writes the current values into the four captions. The second percent sign is plain text that
// remains after arg() has replaced %1: a sensitivity of 52 gives "Näherungssensor (52%)". Zero is
// worded as off for the sensor and the standby time, and a time of 5 gives "Standby (nach 5
// Min.)".
void TSwitchDesignCommonSettingsFrame::UpdateLabels()
{
    TSwitchDesign* d = fSwitchDesign;
    if (!d)
        return;
    LabelProximitySensorSensibility->setText(d->ProximitySensorSensibility() == 0
                                                 ? TUiText::tr("Näherungssensor (aus)")
                                                 : TUiText::tr("Näherungssensor (%1%)").arg(d->ProximitySensorSensibility()));
    LabelOperatingBrightness->setText(TUiText::tr("Helligkeit (%1%)").arg(d->OperatingBrightness()));
    LabelStandbyBrightness->setText(TUiText::tr("Standbyhelligkeit (%1%)").arg(d->StandbyBrightness()));
    LabelStandbyTime->setText(d->StandbyTime() == 0 ? TUiText::tr("Standby (deaktiviert)")
                                                    : TUiText::tr("Standby (nach %1 Min.)").arg(d->StandbyTime()));
}

// The captions keep their last values, since UpdateLabels has nothing to read without a design;
// the next OpenResource overwrites them.
void TSwitchDesignCommonSettingsFrame::CloseResource()
{
    if (!fSwitchDesign)
        return;
    CloseBindings();
    fSwitchDesign = nullptr;
}

// TSwitchDesignPageSettingsFrame ---------------------------------------------------------------

TSwitchDesignPageSettingsFrame::TSwitchDesignPageSettingsFrame(QWidget* aOwner)
    : TPanelFrame(aOwner, QStringLiteral("SwitchDesignPageSettingsFrame"), TUiText::tr("Seite"), 201, 160, 7)
{
    QVBoxLayout* column = Column(this);
    PanelTop = new QWidget(this);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    QVBoxLayout* top = Column(PanelTop);
    AddLabel(top, PanelTop, QStringLiteral("LabelPageEditName"), TUiText::tr("Seitenname"));
    EditPageEditName = NewEdit(PanelTop, QStringLiteral("EditPageEditName"), top);
    NodeSelectorDesignLibrary = new TNodeSelectorFrame(PanelTop);
    NodeSelectorDesignLibrary->setObjectName(QStringLiteral("NodeSelectorDesignLibrary"));
    top->addWidget(NodeSelectorDesignLibrary);
    AddLabel(top, PanelTop, QStringLiteral("LabelTileType"), TUiText::tr("Aufteilung"));
    ComboBoxTileType = NewCombo(PanelTop, QStringLiteral("ComboBoxTileType"), top);
    LabelTileInfo = AddLabel(top, PanelTop, QStringLiteral("LabelTileInfo"), TUiText::tr("Zusatzinfo"));
    ComboBoxTileInfo = NewCombo(PanelTop, QStringLiteral("ComboBoxTileInfo"), top);
    column->addWidget(PanelTop);
    PanelDatasets = NewDatasetsPanel(this, LabelDatasets);
    column->addWidget(PanelDatasets);
    column->addStretch(1);
}

TSwitchDesignPageSettingsFrame::~TSwitchDesignPageSettingsFrame() { CloseResource(); }

void TSwitchDesignPageSettingsFrame::OpenResourceEx(TSwitchDesignPage* aSwitchDesignPage, TNotifyEvent aOnChangeEvent)
{
    OpenFrameOn(this, aSwitchDesignPage, fSwitchDesignPage, [this] { CloseResource(); }, [&] {
        // Stored in the opening step and not before OpenFrameOn, because CloseResource of the
        // former page clears fOnChangeEvent and would wipe out the new handler.
        fOnChangeEvent = std::move(aOnChangeEvent);
        TSwitchDesignPage* page = aSwitchDesignPage;
        TUIManager* m = GetUIManager();
        auto changed = [this](QObject* aSender) { Changed(aSender); };
        Bound(m->OpenEditProperty(EditPageEditName, page, QStringLiteral("EditName")));
        QStringList tileTypes;
        for (int i = 0; i < cTileTypeCount; ++i)
            tileTypes << TileTypeName(TTileType(i));
        Bound(m->OpenComboBoxProperty(ComboBoxTileType, page, QStringLiteral("TileType"), tileTypes))->RegisterChangeEvent(changed);
        QStringList tileInfos;
        for (int i = 0; i < cTileInfoCount; ++i)
            tileInfos << TileInfoName(TTileInfo(i));
        // The entries follow the tile type: only the infos valid for it are offered.
        TPrepareControlEvent validInfo =
            OfferOnly([page](int aOrdinal) { return (TDesignLibrary::GetValidTileInfos(page->TileType()) & (1u << aOrdinal)) != 0; });
        TUIControl* info = Bound(m->OpenComboBoxProperty(ComboBoxTileInfo, page, QStringLiteral("TileInfo"), tileInfos, validInfo));
        // Names and filter are registered a second time as dynamic data, so that the update
        // Changed requests after a new tile type can build the entries again.
        info->RegisterDynamicData(tileInfos, validInfo);
        info->RegisterChangeEvent(changed);
        // "Apply to all" is the one action that ActionExecute of this frame carries out itself.
        // The selector reports its changes to Changed like the combo boxes do.
        NodeSelectorDesignLibrary->OpenResourceEx(
            page, QStringLiteral("DesignLibrary"), &TDesignLibrary::staticMetaObject, TUiText::tr("Hintergrunddesign"),
            [this](QObject* aSender) { ActionExecute(aSender); },
            ActionTypeSet(catDefaultEdit) | ActionTypeSet(catClearAssignment) | ActionTypeSet(catApplyToAll), uicfNilIsSelectable,
            changed, QString(), TUiText::tr("Für alle Seiten übernehmen"));
        UpdateControls();
    });
}

// The tile type affects the rest of the panel, so the datasets and the entries of the info box are
// renewed first. The owner is told about the background, the type and the info, but not about the
// name, which is bound without a handler.
void TSwitchDesignPageSettingsFrame::Changed(QObject* aSender)
{
    if (!fSwitchDesignPage)
        return;
    if (aSender == ComboBoxTileType) {
        UpdateControls();
        // The binding is looked up without insisting that there is one; if the info box is not
        // bound, the refresh is left out.
        if (TUIControl* info = GetUIManager()->FindByControl(ComboBoxTileInfo, false))
            info->UpdateControl(vcufSelection | vcufData);
    }
    if (aSender == NodeSelectorDesignLibrary || aSender == ComboBoxTileType || aSender == ComboBoxTileInfo)
        NotifyOwner();
}

void TSwitchDesignPageSettingsFrame::NotifyOwner()
{
    // The owner closes and reopens this frame: not from inside the binding
    // that is reporting the change.
    if (!fOnChangeEvent || fNotifyPending)
        return;
    // While a notification is waiting, further changes add none: a new tile type that also changes
    // the info reaches the owner once. The timer is tied to this frame, so it does not fire after
    // the frame has been deleted.
    fNotifyPending = true;
    QTimer::singleShot(0, this, [this] {
        fNotifyPending = false;
        // The page may have been closed between the change and this point, so page and handler are
        // both checked again. The flag is cleared before the handler runs, so that changes made by
        // the handler can be reported in turn.
        if (fSwitchDesignPage && fOnChangeEvent) {
            // The handler is called through a copy. It may close this frame, and CloseResource
            // then empties fOnChangeEvent, which would destroy the function object while it is
            // still running.
            TNotifyEvent event = fOnChangeEvent;
            event(this);
        }
    });
}

// Also runs with no page open, from CloseResource. Graphics and datasets are passed on together or
// both as null, so values are not shown without the design they belong to.
void TSwitchDesignPageSettingsFrame::UpdateControls()
{
    TSwitchDesignPage* page = fSwitchDesignPage;
    TResourcePage* design = page ? page->UsedDesignLibraryPage() : nullptr;
    UpdateDatasetFrames(this, PanelDatasets, design ? design->ResourceGraphics() : nullptr,
                        design ? page->BackgroundDatasetList() : nullptr,
                        ActionTypeSet(catDefaultEdit) | ActionTypeSet(catClearAssignment), fDatasetFrames,
                        DatasetsTopOffset(LabelDatasets));
    // For a screensaver the same property selects its type, so the caption changes with the tile
    // type.
    LabelTileInfo->setText(page && page->TileType() == ttScreensaver ? TUiText::tr("Typ") : TUiText::tr("Zusatzinfo"));
}

// Edit and clear are not handled here. For "apply to all" the background of this page is applied
// to the design that owns it, inside one undo section.
void TSwitchDesignPageSettingsFrame::ActionExecute(QObject* aSender)
{
    if (aSender != NodeSelectorDesignLibrary->ActionCustomApplyToAll || !fSwitchDesignPage)
        return;
    if (auto* design = fSwitchDesignPage->FindOwnerOfClass<TSwitchDesign>()) {
        TUndoSectionGuard undo(design, NodeSelectorDesignLibrary->ComboBoxNodeSelector);
        design->DoApply(true, fSwitchDesignPage->DesignLibrary(), &TDesignLibrary::staticMetaObject);
    }
}

void TSwitchDesignPageSettingsFrame::CloseResource()
{
    if (!fSwitchDesignPage)
        return;
    CloseBindings();
    NodeSelectorDesignLibrary->CloseResource();
    // The page and the handler are cleared before UpdateControls, which then finds no design and
    // passes on no graphics, so the dataset frames of the closed page do not stay.
    fSwitchDesignPage = nullptr;
    fOnChangeEvent = nullptr;
    UpdateControls();
}

// TSwitchDesignSymbolSettingsFrame --------------------------------------------------------------

TSwitchDesignSymbolSettingsFrame::TSwitchDesignSymbolSettingsFrame(QWidget* aOwner)
    : TPanelFrame(aOwner, QStringLiteral("SwitchDesignSymbolSettingsFrame"), TUiText::tr("Icon"), 201, 160, 1)
{
    QVBoxLayout* column = Column(this);
    PanelTop = new QWidget(this);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    QVBoxLayout* top = Column(PanelTop);
    NodeSelectorDesignLibrary = new TNodeSelectorFrame(PanelTop);
    NodeSelectorDesignLibrary->setObjectName(QStringLiteral("NodeSelectorDesignLibrary"));
    top->addWidget(NodeSelectorDesignLibrary);
    LabelSymbolType = AddLabel(top, PanelTop, QStringLiteral("LabelSymbolType"), TUiText::tr("Kategorie"));
    ComboBoxSymbolType = NewCombo(PanelTop, QStringLiteral("ComboBoxSymbolType"), top);
    LabelSymbolSubType = AddLabel(top, PanelTop, QStringLiteral("LabelSymbolSubType"), TUiText::tr("Unterkategorie"));
    ComboBoxSymbolSubType = NewCombo(PanelTop, QStringLiteral("ComboBoxSymbolSubType"), top);
    LabelSymbolInfo = AddLabel(top, PanelTop, QStringLiteral("LabelSymbolInfo"), TUiText::tr("Icontitel"));
    ComboBoxSymbolInfo = NewCombo(PanelTop, QStringLiteral("ComboBoxSymbolInfo"), top);
    VirtualImageListSymbolInfo = new TImageList(16, 16, this);
    VirtualImageListSymbolInfo->setObjectName(QStringLiteral("VirtualImageListSymbolInfo"));
    // The pictures are used by index and must keep the order of the captions in OpenResource:
    // none, automatic, top, bottom.
    for (const char* picture : {"SymbolInfoNone", "SymbolInfoAuto", "SymbolInfoTop", "SymbolInfoBottom"})
        VirtualImageListSymbolInfo->Add(EditorPicture(QLatin1String(picture)).pixmap(16, 16));
    column->addWidget(PanelTop);
    PanelDatasets = NewDatasetsPanel(this, LabelDatasets);
    column->addWidget(PanelDatasets);
    column->addStretch(1);
}

TSwitchDesignSymbolSettingsFrame::~TSwitchDesignSymbolSettingsFrame() { CloseResource(); }

// Type and info are bound directly. The subtype box is left to UpdateControls, because its entries
// depend on the type and on whether the icon has a library.
void TSwitchDesignSymbolSettingsFrame::OpenResource(TResourceGraphicSymbolLink* aResourceGraphicSymbolLink)
{
    OpenFrameOn(this, aResourceGraphicSymbolLink, fResourceGraphicSymbolLink, [this] { CloseResource(); }, [&] {
        TUIManager* m = GetUIManager();
        auto changed = [this](QObject* aSender) { Changed(aSender); };
        QStringList types;
        for (int i = 0; i < cSymbolTypeCount; ++i)
            types << SymbolTypeName(TSymbolType(i));
        // "Textinfo" belongs to the library's title icons, never to a placed icon.
        Bound(m->OpenComboBoxProperty(ComboBoxSymbolType, aResourceGraphicSymbolLink, QStringLiteral("SymbolType"), types,
                                      OfferOnly([](int aOrdinal) { return aOrdinal != stTitle; })))
            ->RegisterChangeEvent(changed);
        TUIControl* info =
            Bound(m->OpenComboBoxProperty(ComboBoxSymbolInfo, aResourceGraphicSymbolLink, QStringLiteral("SymbolInfo"),
                                          {TUiText::tr("Keiner"), TUiText::tr("Automatisch"), TUiText::tr("Oben"), TUiText::tr("Unten")}));
        info->RegisterVirtualImageList(VirtualImageListSymbolInfo);
        info->RegisterChangeEvent(changed);
        UpdateControls();
        // The two apply actions end in ActionExecute: the first for the icons of one page, the
        // second for those of the whole design. Unlike the background selector of the page panel,
        // this one is opened without uicfNilIsSelectable and without the clear action.
        NodeSelectorDesignLibrary->OpenResource(
            aResourceGraphicSymbolLink, QStringLiteral("SymbolLibrary"), &TSymbolLibrary::staticMetaObject, TUiText::tr("Iconbibliothek"),
            [this](QObject* aSender) { ActionExecute(aSender); },
            ActionTypeSet(catDefaultEdit) | ActionTypeSet(catApplyToOne) | ActionTypeSet(catApplyToAll), 0,
            TUiText::tr("Für alle Symbole dieser Seite übernehmen"), TUiText::tr("Für alle Symbole auf allen Seiten übernehmen"));
    });
}

void TSwitchDesignSymbolSettingsFrame::Changed(QObject* aSender)
{
    if (aSender != ComboBoxSymbolType && aSender != ComboBoxSymbolSubType && aSender != ComboBoxSymbolInfo)
        return;
    // A new type also sets the subtype, whose box is then refreshing while
    // this runs: the subtype box is rebound once those events are over.
    if (fUpdatePending)
        return;
    // A change of type that also moves the subtype sends two events, but the flag lets only the
    // first one start the timer, so UpdateControls runs once and sees both new values.
    fUpdatePending = true;
    QTimer::singleShot(0, this, [this] {
        fUpdatePending = false;
        // The icon may have been closed before the timer fired; UpdateControls is then skipped, as
        // CloseResource has already called it.
        if (fResourceGraphicSymbolLink)
            UpdateControls();
    });
}

// Keeps the subtype valid for the type and the subtype box bound to fitting entries. It needs an
// open icon, which UpdateControls checks before the call.
void TSwitchDesignSymbolSettingsFrame::UpdateSubTypes()
{
    TResourceGraphicSymbolLink* link = fResourceGraphicSymbolLink;
    const TSymbolSubTypes valid = TSymbolLibrary::GetValidSymbolSubTypes(link->SymbolType());
    // A new type may not know the old subtype; the default of the valid set then replaces it. The
    // undo section names the type box, since that is where such a change starts. This comes before
    // the check for a library, so the subtype is put right even without one.
    if (!valid.test(link->SymbolSubType())) {
        TUndoSectionGuard undo(link, ComboBoxSymbolType);
        link->SetSymbolSubType(TSymbolLibrary::GetDefaultSymbolSubType(valid));
    }
    if (!link->SymbolLibrary()) {
        if (IsBound(ComboBoxSymbolSubType))
            CloseBindings({ComboBoxSymbolSubType});
        // The field holds the type as an ordinal from 0 up, so -1 matches none and the next call
        // with a library binds the box afresh.
        fSubTypesBoundFor = -1;
        return;
    }
    // Rebound when the type changed, so that the entries follow it; the
    // subtype box's own change never rebinds the box that reports it.
    if (IsBound(ComboBoxSymbolSubType) && fSubTypesBoundFor == int(link->SymbolType()))
        return;
    if (IsBound(ComboBoxSymbolSubType))
        CloseBindings({ComboBoxSymbolSubType});
    QStringList names;
    for (int i = 0; i < cSymbolSubTypeCount; ++i)
        names << SymbolSubTypeName(TSymbolSubType(i));
    // The set of valid subtypes is copied into the filter and stays fixed for this binding. That
    // is why the type it was made for is remembered and a new type needs a new binding, unlike the
    // tile infos, whose filter reads the type each time.
    fSubTypesBoundFor = int(link->SymbolType());
    Bound(GetUIManager()->OpenComboBoxProperty(ComboBoxSymbolSubType, link, QStringLiteral("SymbolSubType"), names,
                                               OfferOnly([valid](int aOrdinal) { return valid.test(size_t(aOrdinal)); })))
        ->RegisterChangeEvent([this](QObject* aSender) { Changed(aSender); });
}

// The subtype is settled first, because it may be replaced there, and only then is the library
// page fetched for the icon. Without an icon no graphics are passed on, which empties the stack of
// dataset frames.
void TSwitchDesignSymbolSettingsFrame::UpdateControls()
{
    TResourceGraphicSymbolLink* link = fResourceGraphicSymbolLink;
    if (link)
        UpdateSubTypes();
    TSymbolLibraryPage* page = link ? link->GetSymbolLibraryPage() : nullptr;
    UpdateDatasetFrames(this, PanelDatasets, page ? page->ResourceGraphics() : nullptr, page ? link->SymbolDatasetList() : nullptr,
                        ActionTypeSet(catDefaultEdit) | ActionTypeSet(catClearAssignment) | ActionTypeSet(catApplyToAll),
                        fDatasetFrames, DatasetsTopOffset(LabelDatasets));
    if (link) {
        // Type, subtype and info are chosen from a library, so they are disabled while the icon
        // has none. The library selector itself stays enabled, as it is the way out of that state.
        const bool library = link->SymbolLibrary() != nullptr;
        for (QWidget* w : {static_cast<QWidget*>(LabelSymbolType), static_cast<QWidget*>(ComboBoxSymbolType),
                           static_cast<QWidget*>(LabelSymbolSubType), static_cast<QWidget*>(ComboBoxSymbolSubType),
                           static_cast<QWidget*>(LabelSymbolInfo), static_cast<QWidget*>(ComboBoxSymbolInfo)})
            w->setEnabled(library);
    }
}

// The icon only supplies the library; the target is found through the design that owns it. Without
// an icon or an owning design nothing happens.
void TSwitchDesignSymbolSettingsFrame::ActionExecute(QObject* aSender)
{
    TResourceGraphicSymbolLink* link = fResourceGraphicSymbolLink;
    auto* design = link ? link->FindOwnerOfClass<TSwitchDesign>() : nullptr;
    if (!design)
        return;
    if (aSender == NodeSelectorDesignLibrary->ActionCustomApplyToOne) {
        // The target is the active page of the design. If no page is active, nothing is applied
        // and no undo section is opened.
        if (TResourcePage* page = design->ActivePage()) {
            TUndoSectionGuard undo(page, NodeSelectorDesignLibrary->ComboBoxNodeSelector);
            page->DoApply(true, link->SymbolLibrary(), &TSymbolLibrary::staticMetaObject);
        }
    } else if (aSender == NodeSelectorDesignLibrary->ActionCustomApplyToAll) {
        TUndoSectionGuard undo(design, NodeSelectorDesignLibrary->ComboBoxNodeSelector);
        design->DoApply(true, link->SymbolLibrary(), &TSymbolLibrary::staticMetaObject);
    }
}

void TSwitchDesignSymbolSettingsFrame::CloseResource()
{
    if (fResourceGraphicSymbolLink) {
        CloseBindings();
        // The subtype box has just lost its binding with all the others, so the remembered type is
        // dropped with it. The icon is then set to null before UpdateControls, so that no subtype
        // box is bound again and the datasets are cleared.
        fSubTypesBoundFor = -1;
        fResourceGraphicSymbolLink = nullptr;
        UpdateControls();
    }
    // Stands outside the condition, so the selector is closed on every call, even when no icon is
    // open.
    NodeSelectorDesignLibrary->CloseResource();
}

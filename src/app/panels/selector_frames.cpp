/*
 * Builds the 40-pixel-high rows with which a panel shows and changes one reference, value source
 * or data slot of a resource item. The constructors make the controls once; opening a frame binds
 * them to an object's properties through the UI manager, and closing drops those bindings, which
 * also happens before another object is opened. In the node and dataset frames changes travel
 * upwards: a binding reports its control, Changed filters the sender, and the frame passes itself
 * to its owner's handler. Tool actions that the node frames do not run themselves go to the
 * owner's action handler. The dataset frame nests a node display frame for its variable, and
 * UpdateDatasetFrames stacks a reused pool of dataset frames, one for each slot a graphic uses.
 */
#include "app/panels/selector_frames.h"

#include "controls/card_panel.h"
#include "controls/combo_box.h"
#include "controls/number_box.h"
#include "controls/tree_view.h"
#include "design/design_library.h"
#include "design/resource_dataset.h"
#include "design/resource_graphic.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_library.h"
#include "design/resource_sound.h"
#include "design/switch_design.h"
#include "framework/base_form.h"
#include "framework/main_window_controls.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "live/resource_variable.h"
#include "model/class_registry.h"
#include "model/project_nodes.h"
#include "model/undo_recorder.h"
#include "platform/vesk_error.h"
#include "platform/ui_text.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The label-over-control column on the left and a tool bar on the right.
struct TSelectorRow
{
    QHBoxLayout* outer;
    QWidget* left;
    QVBoxLayout* column;
};

// The caller appends its right part (tool bar, cards or a second column) to outer after the left
// column. An aLeftWidth of 0 leaves the left side free to stretch, a positive one fixes it. Qt
// parenting gives the widgets and layouts to aFrame, so the returned struct owns nothing.
TSelectorRow MakeSelectorRow(QWidget* aFrame, int aLeftWidth = 0)
{
    auto* outer = new QHBoxLayout(aFrame);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    auto* left = new QWidget(aFrame);
    left->setObjectName(QStringLiteral("PanelLeft"));
    if (aLeftWidth > 0)
        left->setFixedWidth(aLeftWidth);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    outer->addWidget(left, 1);
    return {outer, left, column};
}

// aParent may be nil, as for the dataset frame's image type list, which gets its card as parent
// later; until then nothing owns the box.
TComboBox* MakeCombo(QWidget* aParent, const QString& aName)
{
    auto* box = new TComboBox(aParent);
    box->setObjectName(aName);
    box->SetStyle(csDropDownList);
    box->setMaxVisibleItems(16);
    return box;
}

// Equal limits keep a layout from stretching or squeezing the row. They also give
// UpdateDatasetFrames rows of one size: three stacked frames take 3 * 40 = 120 pixels.
void FixHeight40(QWidget* aFrame)
{
    aFrame->setMinimumHeight(40);
    aFrame->setMaximumHeight(40);
}

} // namespace

// BindTitle indexes this list by slot ordinal, so the order has to follow the data assignment
// enum. Two leading names and nine numbered ones give indexes 0 to 10; index 4, for example, is
// "Wert #3". Only the first name depends on aDesignLibrary.
QStringList DataAssignmentNames(bool aDesignLibrary)
{
    QStringList names{aDesignLibrary ? TUiText::tr("Zusatzinfo") : TUiText::tr("Icontitel"), TUiText::tr("Iconzustand")};
    for (int i = 1; i <= 9; ++i)
        names << TUiText::tr("Wert #%1").arg(i);
    return names;
}

// TDataAssignmentFrame --------------------------------------------------------------------

TDataAssignmentFrame::TDataAssignmentFrame(QWidget* aOwner)
    : TPanelFrame(aOwner, QStringLiteral("DataAssignmentFrame"), QString(), 201, 40, 0)
{
    FixHeight40(this);
    TSelectorRow row = MakeSelectorRow(this, 145);
    LabelDataAssignment = AddLabel(row.column, row.left, QStringLiteral("LabelDataAssignment"), TUiText::tr("Wertauswahl"));
    ComboBoxDataAssignment = MakeCombo(row.left, QStringLiteral("ComboBoxDataAssignment"));
    row.column->addWidget(ComboBoxDataAssignment);
    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("PanelRight"));
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(1);
    LabelDataTitle = AddLabel(rightColumn, right, QStringLiteral("LabelDataTitle"), TUiText::tr("Titel"));
    EditDataTitle = new QLineEdit(right);
    EditDataTitle->setObjectName(QStringLiteral("EditDataTitle"));
    rightColumn->addWidget(EditDataTitle);
    row.outer->addWidget(right, 1);
}

// Closing here drops the bindings while the bound controls still exist; Qt deletes the child
// widgets only later, in the base class destructor.
TDataAssignmentFrame::~TDataAssignmentFrame() { CloseResource(); }

// Gives the name of the library page property that holds the slot's title. The digit is the
// distance from rdaValue0, not the ordinal itself: three places after rdaValue0 gives DataValue3.
// A slot outside the known ones throws, so no binding is opened on a made-up name.
QString TDataAssignmentFrame::DataTitlePropertyName(TResourceDataAssignment aSlot)
{
    if (aSlot == rdaTitle)
        return QStringLiteral("DataTitle");
    if (aSlot >= rdaValue0 && aSlot <= rdaValue9)
        return QStringLiteral("DataValue%1").arg(int(aSlot) - int(rdaValue0));
    throw EVeskError(QStringLiteral("TDataAssignmentFrame.OpenResource: Unknown DynamicDataAssignment"));
}

void TDataAssignmentFrame::OpenResource(TResourceGraphicEditable* aResourceGraphicEditable)
{
    // OpenFrameOn sets fResourceGraphicEditable before it runs the second lambda, which BindTitle
    // needs. That lambda runs within this call, so it may capture by reference.
    OpenFrameOn(this, aResourceGraphicEditable, fResourceGraphicEditable, [this] { CloseResource(); }, [&] {
        LabelDataAssignment->setText(TUiText::tr("Wertauswahl"));
        const bool designLibrary = aResourceGraphicEditable->FindOwnerOfClass<TDesignLibraryPage>() != nullptr;
        TUIControl* binding = Bound(GetUIManager()->OpenComboBoxProperty(ComboBoxDataAssignment, aResourceGraphicEditable,
                                                                          QStringLiteral("DynamicDataAssignment"),
                                                                          DataAssignmentNames(designLibrary)));
        const TResourceDataAssignments valid = aResourceGraphicEditable->GetValidDataAssignments();
        // One bit per ordinal: with valid = 5 (binary 101) entries 0 and 2 can be chosen, while
        // entry 1 stays listed but is blocked. The mask is copied into the lambda because the
        // change event below uses it long after this call has returned.
        auto selectable = [valid](int aOrdinal) { return (valid & (1u << aOrdinal)) != 0; };
        SetComboEntriesSelectable(ComboBoxDataAssignment, selectable);
        // The blocked entries are marked again on each reported change, before Changed moves the
        // title edit to the new slot.
        binding->RegisterChangeEvent([this, selectable](QObject* aSender) {
            SetComboEntriesSelectable(ComboBoxDataAssignment, selectable);
            Changed(aSender);
        });
        BindTitle();
    });
}

// Ties the title edit to the property of the slot now chosen. Runs on opening and again after each
// change of the combo box; a title binding from an earlier slot must be closed by then, which
// Changed does.
void TDataAssignmentFrame::BindTitle()
{
    if (!fResourceGraphicEditable)
        return;
    const TResourceDataAssignment slot = fResourceGraphicEditable->DynamicDataAssignment();
    // Resolved before the page is looked up, so an unknown slot throws even for a graphic that
    // lies in no library page.
    const QString property = DataTitlePropertyName(slot);
    // The titles belong to the library page, not to the graphic. Without such a page the edit
    // stays unbound, which is why Changed asks IsBound first.
    if (auto* page = fResourceGraphicEditable->FindOwnerOfClass<TResourceLibraryPage>())
        Bound(GetUIManager()->OpenEditProperty(EditDataTitle, page, property));
    const bool designLibrary = fResourceGraphicEditable->FindOwnerOfClass<TDesignLibraryPage>() != nullptr;
    // The title slot's own name is shown but cannot be edited; the value slots can.
    EditDataTitle->setEnabled(slot != rdaTitle);
    LabelDataTitle->setEnabled(slot != rdaTitle);
    // value() yields an empty string for an index beyond the list, where operator[] would be out
    // of range.
    EditDataTitle->setPlaceholderText(DataAssignmentNames(designLibrary).value(int(slot)));
}

void TDataAssignmentFrame::Changed(QObject* aSender)
{
    if (aSender != ComboBoxDataAssignment || !fResourceGraphicEditable)
        return;
    // The control is named explicitly because an empty list would close all the frame's bindings,
    // among them the combo box binding whose change event is running at this moment.
    if (IsBound(EditDataTitle))
        CloseBindings({EditDataTitle});
    BindTitle();
}

// Does nothing when no graphic is open, so the destructor and OpenFrameOn can call it at any time.
void TDataAssignmentFrame::CloseResource()
{
    if (!fResourceGraphicEditable)
        return;
    CloseBindings();
    fResourceGraphicEditable = nullptr;
}

// TNodeReferenceFrame --------------------------------------------------------------------

TNodeReferenceFrame::TNodeReferenceFrame(QWidget* aOwner, const QString& aName, int aWidth)
    : TPanelFrame(aOwner, aName, QString(), aWidth, 40, 0)
{
    FixHeight40(this);
}

// Shared opening steps of the node frames; aBind adds what differs between them. A nil owner or
// class closes the frame. The class is compared by its meta object pointer, and the same owner
// with the same class leaves the bindings and both handlers as they are.
void TNodeReferenceFrame::OpenNodeReference(TResourceItem* aPropertyOwner, const QMetaObject* aResourceItemClass,
                                            TActionEvent aOnActionExecute, TNotifyEvent aOnChangeEvent,
                                            const std::function<void(TResourceItemCollection* aCollection)>& aBind)
{
    if (!aPropertyOwner || !aResourceItemClass) {
        CloseResource();
        return;
    }
    if (aPropertyOwner == fPropertyOwner && fItemClass == aResourceItemClass)
        return;
    TDrawLock lock(this);
    // Must come before the assignments below, since it clears the very fields they fill, the
    // handlers included.
    CloseResource();
    TResourceItemCollection* collection = GetUIManager()->GetNodeClassCollection(aResourceItemClass);
    fPropertyOwner = aPropertyOwner;
    fItemClass = aResourceItemClass;
    fOnChangeEvent = std::move(aOnChangeEvent);
    fOnActionExecute = std::move(aOnActionExecute);
    // Called last and within this call: the owner, class and handlers are already in place for
    // events that binding may raise, and the callers' lambdas can capture their parameters by
    // reference.
    aBind(collection);
}

// Dropping the handlers also frees what they captured, so nothing of the previous owner is held or
// called after closing. With fPropertyOwner nil, ActionExecute of the derived frames returns at
// once.
void TNodeReferenceFrame::CloseResource()
{
    CloseBindings();
    fPropertyOwner = nullptr;
    fItemClass = nullptr;
    fOnChangeEvent = nullptr;
    fOnActionExecute = nullptr;
}

// TNodeDisplayFrame ----------------------------------------------------------------------

TNodeDisplayFrame::TNodeDisplayFrame(QWidget* aOwner)
    : TNodeReferenceFrame(aOwner, QStringLiteral("NodeDisplay"), 201)
{
    TSelectorRow row = MakeSelectorRow(this);
    LabelNodeDisplay = AddLabel(row.column, row.left, QStringLiteral("LabelNodeDisplay"), QString());
    EditNodeDisplay = new QLineEdit(row.left);
    EditNodeDisplay->setObjectName(QStringLiteral("EditNodeDisplay"));
    EditNodeDisplay->setReadOnly(true);
    row.column->addWidget(EditNodeDisplay);
    ToolBar = MakeFrameToolBar(this, QStringLiteral("ToolBar"));
    ActionDefaultEdit = AddToolAction(ToolBar, QStringLiteral("ActionDefaultEdit"), TUiText::tr("Bearbeiten"));
    ActionCustomPlaySound = AddToolAction(ToolBar, QStringLiteral("ActionCustomPlaySound"), TUiText::tr("Abspielen"),
                                          TUiText::tr("Spielt den ausgewählten Sound ab"));
    ActionCustomClearAssignment =
        AddToolAction(ToolBar, QStringLiteral("ActionCustomClearAssignment"), TUiText::tr("Auflösen"));
    ActionCustomApplyToAll = AddToolAction(ToolBar, QStringLiteral("ActionCustomApplyToAll"), TUiText::tr("Für alle übernehmen"));
    // The action is captured by value, since the loop variable is gone by the time the signal
    // fires. ActionExecute then tells the actions apart by this pointer.
    for (QAction* a : {ActionCustomPlaySound, ActionCustomClearAssignment, ActionCustomApplyToAll}) {
        a->setVisible(false);
        connect(a, &QAction::triggered, this, [this, a] { ActionExecute(a); });
    }
    // Not connected to ActionExecute, unlike the three above; opening registers it with the
    // binding as catDefaultEdit.
    ActionDefaultEdit->setVisible(false);
    row.outer->addWidget(ToolBar);
}

TNodeDisplayFrame::~TNodeDisplayFrame() { CloseResource(); }

void TNodeDisplayFrame::OpenResource(TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                     const QMetaObject* aResourceItemClass, const QString& aCaption,
                                     TActionEvent aOnActionExecute, TControlActionTypes aControlActionTypes)
{
    OpenResourceEx(aPropertyOwner, aPropertyName, aResourceItemClass, aCaption, std::move(aOnActionExecute),
                   aControlActionTypes, nullptr);
}

// Shows the name of the referenced node in a read-only edit, so the reference changes through the
// actions or the binding, not by typing. Nothing is bound when OpenNodeReference finds a nil
// argument or the same owner and class.
void TNodeDisplayFrame::OpenResourceEx(TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                       const QMetaObject* aResourceItemClass, const QString& aCaption,
                                       TActionEvent aOnActionExecute, TControlActionTypes aControlActionTypes,
                                       TNotifyEvent aOnChangeEvent)
{
    OpenNodeReference(aPropertyOwner, aResourceItemClass, std::move(aOnActionExecute), std::move(aOnChangeEvent),
                      [&](TResourceItemCollection* aCollection) {
                          LabelNodeDisplay->setText(aCaption);
                          TUIControl* binding = Bound(GetUIManager()->OpenEditProperty(EditNodeDisplay, aPropertyOwner,
                                                                                       aPropertyName, aCollection));
                          binding->RegisterAction(catDefaultEdit, aControlActionTypes, ActionDefaultEdit);
                          binding->RegisterAction(catClearAssignment, aControlActionTypes, ActionCustomClearAssignment);
                          binding->RegisterAction(catApplyToAll, aControlActionTypes, ActionCustomApplyToAll);
                          binding->RegisterAction(catPlaySound, aControlActionTypes, ActionCustomPlaySound);
                          // Captures only this, because the handler outlives the parameters that
                          // the surrounding lambda holds by reference.
                          binding->RegisterChangeEvent([this](QObject* aSender) { Changed(aSender); });
                      });
}

// Runs clearing and playing here and hands the rest, such as ActionCustomApplyToAll, to the owner
// with the action itself as sender, so that the owner can compare it.
void TNodeDisplayFrame::ActionExecute(QObject* aSender)
{
    if (!fPropertyOwner)
        return;
    if (aSender == ActionCustomClearAssignment) {
        // Clearing goes through the manager and the edit, not through fPropertyOwner, and assigns
        // a nil item.
        GetUIManager()->SetValue(EditNodeDisplay, ItemValue(nullptr), vcufSelection | vcufData);
    } else if (aSender == ActionCustomPlaySound) {
        // Yields nil when the frame shows something other than a sound or nothing at all; the
        // action then has no effect.
        if (auto* sound = GetUIManager()->GetBoundValue<TResourceSound>(EditNodeDisplay))
            GetUIManager()->PlaySound(sound, 1, 0);
    } else if (fOnActionExecute) {
        fOnActionExecute(aSender);
    }
}

// The owner receives this frame as sender, not the line edit. TDatasetFrame::Changed depends on
// that when it compares with NodeDisplayVariable.
void TNodeDisplayFrame::Changed(QObject* aSender)
{
    if (aSender == EditNodeDisplay && fOnChangeEvent)
        fOnChangeEvent(this);
}

// Climbs the parents from aControl, so the label, the tool bar or the frame itself all lead to the
// edit that holds the reference. A control outside this frame reaches the top and gives nil.
QWidget* TNodeDisplayFrame::FindDragDropControl(QWidget* aControl)
{
    for (QWidget* w = aControl; w; w = w->parentWidget())
        if (w == this)
            return EditNodeDisplay;
    return nullptr;
}

// TDatasetFrame ------------------------------------------------------------------------------

TDatasetFrame::TDatasetFrame(QWidget* aOwner)
    : TPanelFrame(aOwner, QStringLiteral("DatasetFrame"), QString(), 301, 40, 0)
{
    FixHeight40(this);
    TSelectorRow row = MakeSelectorRow(this, 120);
    LabelMode = AddLabel(row.column, row.left, QStringLiteral("LabelMode"), QString());
    ComboBoxMode = MakeCombo(row.left, QStringLiteral("ComboBoxMode"));
    row.column->addWidget(ComboBoxMode);
    CardPanel = new TCardPanel(this);
    CardPanel->setObjectName(QStringLiteral("CardPanel"));
    row.outer->addWidget(CardPanel, 2);
    // Every card gets a vertical box layout here; the static_cast in labelled below is valid only
    // because of that.
    auto card = [this](const QString& aName, const QString& aCaption) {
        TCard* c = CardPanel->AddCard(aCaption);
        c->setObjectName(aName);
        auto* column = new QVBoxLayout(c);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(1);
        return c;
    };
    CardVariable = card(QStringLiteral("CardVariable"), QString());
    NodeDisplayVariable = new TNodeDisplayFrame(CardVariable);
    NodeDisplayVariable->setObjectName(QStringLiteral("NodeDisplayVariable"));
    CardVariable->layout()->addWidget(NodeDisplayVariable);
    auto labelled = [](TCard* aCard, const QString& aLabelName, const QString& aText, QWidget* aControl) {
        auto* layout = static_cast<QVBoxLayout*>(aCard->layout());
        QLabel* label = AddLabel(layout, aCard, aLabelName, aText);
        // The controls passed in are made without a parent; from here on the card owns them.
        aControl->setParent(aCard);
        layout->addWidget(aControl);
        return label;
    };
    CardStaticPagename = card(QStringLiteral("CardStaticPagename"), TUiText::tr("Seitenname"));
    EditStaticPagename = new QLineEdit;
    EditStaticPagename->setObjectName(QStringLiteral("EditStaticPagename"));
    LabelStaticPagename = labelled(CardStaticPagename, QStringLiteral("LabelStaticPagename"), TUiText::tr("Seitenname"), EditStaticPagename);
    CardStaticText = card(QStringLiteral("CardStaticText"), TUiText::tr("Text"));
    EditStaticText = new QLineEdit;
    EditStaticText->setObjectName(QStringLiteral("EditStaticText"));
    labelled(CardStaticText, QStringLiteral("LabelStaticText"), TUiText::tr("Text"), EditStaticText);
    CardStaticImageType = card(QStringLiteral("CardStaticImageType"), TUiText::tr("Zustand"));
    ComboBoxStaticImageType = MakeCombo(nullptr, QStringLiteral("ComboBoxStaticImageType"));
    labelled(CardStaticImageType, QStringLiteral("LabelStaticImageType"), TUiText::tr("Zustand"), ComboBoxStaticImageType);
    CardStaticImageIndex = card(QStringLiteral("CardStaticImageIndex"), TUiText::tr("Bildindex"));
    NumberBoxStaticImageIndex = new TNumberBox;
    NumberBoxStaticImageIndex->setObjectName(QStringLiteral("NumberBoxStaticImageIndex"));
    NumberBoxStaticImageIndex->SetMode(nbmInteger);
    NumberBoxStaticImageIndex->SetMinValue(0);
    NumberBoxStaticImageIndex->SetMaxValue(99);
    labelled(CardStaticImageIndex, QStringLiteral("LabelStaticImageIndex"), TUiText::tr("Bildindex"), NumberBoxStaticImageIndex);
    // The variable card stands until a dataset is opened and ShowModeCard picks one by its mode.
    CardPanel->SetActiveCard(CardVariable);
    // Comes after the cards and controls have been built and named. An owner without a TBaseForm
    // above it skips this step.
    if (TBaseForm* form = TUIManager::FindOwnerComponent<TBaseForm>(aOwner))
        form->LoadFromRegistry(this);
}

TDatasetFrame::~TDatasetFrame() { CloseResource(); }

void TDatasetFrame::OpenResource(TResourceGraphic* aResourceGraphics, TResourceDataset* aDataset,
                                 TControlActionTypes aControlActionTypes)
{
    OpenResourceEx(aResourceGraphics, aDataset, aControlActionTypes, nullptr);
}

// Binds the controls of all cards at once, whatever the mode, so a later mode change only has to
// switch the card. A nil graphic or dataset closes the frame.
void TDatasetFrame::OpenResourceEx(TResourceGraphic* aResourceGraphics, TResourceDataset* aDataset,
                                   TControlActionTypes aControlActionTypes, TNotifyEvent aOnChangeEvent)
{
    if (!aResourceGraphics || !aDataset) {
        CloseResource();
        return;
    }
    // The modes depend on the graphic as well as the dataset and may differ between two calls for
    // the same pair. They are therefore part of the comparison below, and a changed mask alone
    // leads to a full rebind.
    const TResourceModes modes = aResourceGraphics->ValidResourceModes(aDataset);
    if (aDataset == fDataset && aResourceGraphics == fResourceGraphics && modes == fValidResourceModes) {
        // The bindings stay, but the caller's new handler replaces the old one.
        fOnChangeEvent = std::move(aOnChangeEvent);
        return;
    }
    TDrawLock lock(this);
    CloseResource();
    fResourceGraphics = aResourceGraphics;
    fDataset = aDataset;
    fValidResourceModes = modes;
    fOnChangeEvent = std::move(aOnChangeEvent);
    TUIManager* m = GetUIManager();
    Bound(m->OpenEditProperty(EditStaticText, aDataset, QStringLiteral("StaticText")))->SetTextHint(TUiText::tr("Fixer Text"));
    // The nested frame keeps its own bindings outside fBoundControls. Its two handlers lead back
    // here: its apply-to-all action arrives in ActionExecute, its changed reference in Changed.
    NodeDisplayVariable->OpenResourceEx(aDataset, QStringLiteral("Variable"), &TResourceVariable::staticMetaObject,
                                        TUiText::tr("Variable"), [this](QObject* aSender) { ActionExecute(aSender); },
                                        aControlActionTypes, [this](QObject* aSender) { Changed(aSender); });
    LabelMode->setText(aDataset->GetDataCaption());
    QStringList imageTypes;
    for (int i = aitStaticImage; i <= aitInvalid; ++i)
        imageTypes << AnimationImageTypeName(TAnimationImageType(i));
    TUIControl* imageType = Bound(m->OpenComboBoxProperty(ComboBoxStaticImageType, aDataset, QStringLiteral("StaticImageType"), imageTypes));
    // The entry is listed so that the names keep their places in the enum's order, but it cannot
    // be chosen as an image type.
    auto notStatic = [](int aOrdinal) { return aOrdinal != aitStaticImage; };
    SetComboEntriesSelectable(ComboBoxStaticImageType, notStatic);
    imageType->RegisterChangeEvent([this, notStatic](QObject*) { SetComboEntriesSelectable(ComboBoxStaticImageType, notStatic); });
    Bound(m->OpenNumberBoxProperty(NumberBoxStaticImageIndex, aDataset, QStringLiteral("StaticImageIndex")));
    // Below a switch design page the edit changes that page's own name. Elsewhere it only displays
    // the caption of the library page in use, unbound and disabled. Both branches set the enabled
    // state because one frame serves datasets of either kind in turn.
    if (auto* page = aDataset->FindOwnerOfClass<TSwitchDesignPage>()) {
        Bound(m->OpenEditProperty(EditStaticPagename, page, QStringLiteral("EditName")))->SetTextHint(page->GetHint());
        EditStaticPagename->setEnabled(true);
        LabelStaticPagename->setEnabled(true);
    } else {
        TResourcePage* used = aDataset->UsedLibraryPage();
        // No binding fills the edit in this branch, so the text is set by hand; without a page it
        // is emptied, or the name from the previous dataset could remain.
        EditStaticPagename->setText(used ? used->GetCaption(ctCaption) : QString());
        EditStaticPagename->setEnabled(false);
        LabelStaticPagename->setEnabled(false);
    }
    QStringList modeNames;
    for (int i = rmVariableValue; i <= rmStaticImageType; ++i)
        modeNames << ResourceModeName(TResourceMode(i));
    TUIControl* mode = Bound(m->OpenComboBoxProperty(ComboBoxMode, aDataset, QStringLiteral("ResourceMode"), modeNames));
    // Reads the mask from the field at the time of the call, not from a copy. With a mask of 9
    // (binary 1001) ordinal 3 tests bit 8 and can be chosen, ordinal 1 tests bit 2 and cannot.
    auto validMode = [this](int aOrdinal) { return (fValidResourceModes & (1u << aOrdinal)) != 0; };
    SetComboEntriesSelectable(ComboBoxMode, validMode);
    mode->RegisterChangeEvent([this, validMode](QObject* aSender) {
        SetComboEntriesSelectable(ComboBoxMode, validMode);
        Changed(aSender);
    });
    // The change event covers later changes of the mode; the card for the mode the dataset already
    // has is chosen here.
    ShowModeCard();
}

// Reads the mode from the dataset, not from the combo box. A mode without a card of its own falls
// back to the variable card.
void TDatasetFrame::ShowModeCard()
{
    if (!fDataset)
        return;
    switch (fDataset->GetResourceMode()) {
    case rmStaticText: CardPanel->SetActiveCard(CardStaticText); break;
    case rmStaticPagename: CardPanel->SetActiveCard(CardStaticPagename); break;
    case rmStaticImageIndex: CardPanel->SetActiveCard(CardStaticImageIndex); break;
    case rmStaticImageType: CardPanel->SetActiveCard(CardStaticImageType); break;
    default: CardPanel->SetActiveCard(CardVariable); break;
    }
}

// Lets through just the mode and the variable; edits of the static text, image type or image index
// are not reported to the owner. The owner is told first, then the card follows, and only a change
// of mode can alter the card.
void TDatasetFrame::Changed(QObject* aSender)
{
    if (aSender != ComboBoxMode && aSender != NodeDisplayVariable)
        return;
    if (fOnChangeEvent)
        fOnChangeEvent(this);
    if (aSender == ComboBoxMode)
        ShowModeCard();
}

// Copies this dataset's variable to its list. The click reaches this method through
// TNodeDisplayFrame::ActionExecute, which passes on the action as sender; other actions are
// ignored.
void TDatasetFrame::ActionExecute(QObject* aSender)
{
    if (aSender != NodeDisplayVariable->ActionCustomApplyToAll || !fDataset)
        return;
    // Only a dataset directly owned by a dataset list has siblings to apply to; for another owner
    // the action does nothing.
    auto* list = dynamic_cast<TResourceDatasetList*>(fDataset->Owner());
    if (!list)
        return;
    // Stands before DoApply and lives to the end of the method, so that the undo section spans the
    // whole change of the list.
    TUndoSectionGuard undo(list, NodeDisplayVariable->EditNodeDisplay);
    list->DoApply(true, fDataset->Variable(), &TResourceVariable::staticMetaObject);
}

// The whole frame counts as a drop area for the variable: even a drop over the mode list is
// directed to the nested edit, whichever card is showing.
QWidget* TDatasetFrame::FindDragDropControl(QWidget* aControl)
{
    for (QWidget* w = aControl; w; w = w->parentWidget())
        if (w == this)
            return NodeDisplayVariable->EditNodeDisplay;
    return nullptr;
}

void TDatasetFrame::CloseResource()
{
    CloseBindings();
    // CloseBindings does not reach the nested frame. If it stayed open, a rebind of the same
    // dataset after a change of modes would find owner and class unchanged there and skip its own
    // binding.
    NodeDisplayVariable->CloseResource();
    fResourceGraphics = nullptr;
    fDataset = nullptr;
    fValidResourceModes = 0;
}

// Shows one dataset frame for each slot that aGraphics uses, stacked without gaps from aTopOffset.
// Frames are made on demand and kept in aDatasetFrames for later calls. A nil list or graphic
// skips every slot, which hides and closes all frames and collapses the panel.
void UpdateDatasetFrames(TPanelFrame* aOwnerFrame, QWidget* aPanel, TResourceGraphic* aGraphics,
                         TResourceDatasetList* aDatasetList, TControlActionTypes aControlActionTypes,
                         TDatasetFrameArray& aDatasetFrames, int aTopOffset)
{
    TDrawLock lock(aOwnerFrame);
    int height = 0;
    // Counts the frames in use, not the slots. If only rdaTitle and rdaValue3 are used, they take
    // frames 0 and 1, with no hole for the slots between.
    int index = 0;
    for (int slot = rdaTitle; slot <= rdaValue9; ++slot) {
        if (!aDatasetList || !aGraphics || !aGraphics->FindByDynamicDataAssignment(TResourceDataAssignment(slot), nullptr))
            continue;
        if (index >= aDatasetFrames.size()) {
            auto* frame = new TDatasetFrame(aPanel);
            frame->setObjectName(QStringLiteral("DatasetFrame_%1").arg(index));
            // Sized at once because the stacking below adds up frame->height().
            frame->resize(frame->minimumWidth(), frame->minimumHeight());
            aDatasetFrames.append(frame);
        }
        TDatasetFrame* frame = aDatasetFrames[index];
        // With aTopOffset 20 and two 40-pixel frames the tops are 20 and 60; height ends at 80 and
        // the panel's minimum height at 100.
        frame->setGeometry(0, aTopOffset + height, aOwnerFrame->width(), frame->height());
        frame->OpenResource(aGraphics, aDatasetList->FindByDataAssignment(TResourceDataAssignment(slot)), aControlActionTypes);
        frame->show();
        height += frame->height();
        ++index;
    }
    // Frames left over from a graphic with more slots stay in the array for reuse. Hiding alone
    // would leave them bound to the earlier datasets, so they are closed too.
    for (int i = index; i < aDatasetFrames.size(); ++i) {
        aDatasetFrames[i]->hide();
        aDatasetFrames[i]->CloseResource();
    }
    aPanel->setVisible(height > 0);
    aPanel->setMinimumHeight(height > 0 ? height + aTopOffset : 0);
    // Has to be last: the frame's height follows its visible controls, so the panel's visibility
    // and minimum height must be settled first.
    aOwnerFrame->UpdateFrameHeight(0);
}

int DatasetFramesHeight(const TDatasetFrameArray& aDatasetFrames)
{
    int height = 0;
    // isHidden() reports an explicit hide, whereas isVisible() would be false for all frames while
    // a parent is not yet shown and the sum would be 0.
    for (const TDatasetFrame* f : aDatasetFrames)
        if (!f->isHidden())
            height += f->height();
    return height;
}

// TResourceSelectorFrame -------------------------------------------------------------------

TResourceSelectorFrame::TResourceSelectorFrame(QWidget* aOwner)
    : TPanelFrame(aOwner, QStringLiteral("ResourceSelector"), QString(), 161, 40, 0)
{
    FixHeight40(this);
    TSelectorRow row = MakeSelectorRow(this);
    LabelResourceSelector = AddLabel(row.column, row.left, QStringLiteral("LabelResourceSelector"), QString());
    ComboBoxResourceSelector = MakeCombo(row.left, QStringLiteral("ComboBoxResourceSelector"));
    row.column->addWidget(ComboBoxResourceSelector);
    ToolBar = MakeFrameToolBar(this, QStringLiteral("ToolBar"));
    ActionDefaultAdd = AddToolAction(ToolBar, QStringLiteral("ActionDefaultAdd"), TUiText::tr("Hinzufügen"));
    ActionDefaultEdit = AddToolAction(ToolBar, QStringLiteral("ActionDefaultEdit"), TUiText::tr("Bearbeiten"));
    ActionDefaultRemove = AddToolAction(ToolBar, QStringLiteral("ActionDefaultRemove"), TUiText::tr("Löschen"));
    row.outer->addWidget(ToolBar);
}

TResourceSelectorFrame::~TResourceSelectorFrame() { CloseResource(); }

// Lets the user pick one entry of aResourceItemList for the property. A nil owner or list closes
// the frame; the same pair leaves it as it is, without looking at the other arguments.
void TResourceSelectorFrame::OpenResource(TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                          TDefaultResourceType aDefaultResourceType, TResourceItemList* aResourceItemList,
                                          const QString& aCaption, TControlActionTypes aControlActionTypes,
                                          TUIControlFlags aControlFlags)
{
    if (!aPropertyOwner || !aResourceItemList) {
        CloseResource();
        return;
    }
    if (aPropertyOwner == fPropertyOwner && aResourceItemList == fResourceItemList)
        return;
    TDrawLock lock(this);
    CloseResource();
    fPropertyOwner = aPropertyOwner;
    fResourceItemList = aResourceItemList;
    LabelResourceSelector->setText(aCaption);
    TUIControl* binding = Bound(GetUIManager()->OpenComboBoxProperty(ComboBoxResourceSelector, aPropertyOwner, aPropertyName,
                                                                      aControlFlags, aResourceItemList));
    // The three actions have no slot in this frame. They are handed to the binding together with
    // the caller's aControlActionTypes, and the default resource type is registered with it below.
    binding->RegisterAction(catDefaultAdd, aControlActionTypes, ActionDefaultAdd);
    binding->RegisterAction(catDefaultEdit, aControlActionTypes, ActionDefaultEdit);
    binding->RegisterAction(catDefaultRemove, aControlActionTypes, ActionDefaultRemove);
    binding->RegisterDefaultResourceType(aDefaultResourceType);
}

void TResourceSelectorFrame::CloseResource()
{
    CloseBindings();
    fPropertyOwner = nullptr;
    fResourceItemList = nullptr;
}

// TNodeSelectorFrame ---------------------------------------------------------------------------

TNodeSelectorFrame::TNodeSelectorFrame(QWidget* aOwner)
    : TNodeReferenceFrame(aOwner, QStringLiteral("NodeSelector"), 161)
{
    TSelectorRow row = MakeSelectorRow(this);
    LabelNodeSelector = AddLabel(row.column, row.left, QStringLiteral("LabelNodeSelector"), QString());
    ComboBoxNodeSelector = MakeCombo(row.left, QStringLiteral("ComboBoxNodeSelector"));
    row.column->addWidget(ComboBoxNodeSelector);
    ToolBar = MakeFrameToolBar(this, QStringLiteral("ToolBar"));
    ActionCustomAdd = AddToolAction(ToolBar, QStringLiteral("ActionCustomAdd"), TUiText::tr("Hinzufügen"));
    ActionDefaultEdit = AddToolAction(ToolBar, QStringLiteral("ActionDefaultEdit"), TUiText::tr("Bearbeiten"));
    ActionCustomClearAssignment =
        AddToolAction(ToolBar, QStringLiteral("ActionCustomClearAssignment"), TUiText::tr("Verknüpfung auflösen"));
    ActionCustomApplyToOne = AddToolAction(ToolBar, QStringLiteral("ActionCustomApplyToOne"), TUiText::tr("Für dieses übernehmen"));
    ActionCustomApplyToAll = AddToolAction(ToolBar, QStringLiteral("ActionCustomApplyToAll"), TUiText::tr("Für alle übernehmen"));
    // Keeps the tool tips that AddToolAction made, so that OpenResourceEx can return to them after
    // an owner has set its own.
    fApplyToOneHint = ActionCustomApplyToOne->toolTip();
    fApplyToAllHint = ActionCustomApplyToAll->toolTip();
    for (QAction* a : {ActionCustomAdd, ActionCustomClearAssignment, ActionCustomApplyToOne, ActionCustomApplyToAll}) {
        a->setVisible(false);
        connect(a, &QAction::triggered, this, [this, a] { ActionExecute(a); });
    }
    ActionDefaultEdit->setVisible(false);
    row.outer->addWidget(ToolBar);
}

TNodeSelectorFrame::~TNodeSelectorFrame() { CloseResource(); }

void TNodeSelectorFrame::OpenResource(TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                      const QMetaObject* aResourceItemClass, const QString& aCaption,
                                      TActionEvent aOnActionExecute, TControlActionTypes aControlActionTypes,
                                      TUIControlFlags aControlFlags, const QString& aApplyToOneHint,
                                      const QString& aApplyToAllHint)
{
    OpenResourceEx(aPropertyOwner, aPropertyName, aResourceItemClass, aCaption, std::move(aOnActionExecute),
                   aControlActionTypes, aControlFlags, nullptr, aApplyToOneHint, aApplyToAllHint);
}

void TNodeSelectorFrame::OpenResourceEx(TResourceItem* aPropertyOwner, const QString& aPropertyName,
                                        const QMetaObject* aResourceItemClass, const QString& aCaption,
                                        TActionEvent aOnActionExecute, TControlActionTypes aControlActionTypes,
                                        TUIControlFlags aControlFlags, TNotifyEvent aOnChangeEvent,
                                        const QString& aApplyToOneHint, const QString& aApplyToAllHint)
{
    OpenNodeReference(
        aPropertyOwner, aResourceItemClass, std::move(aOnActionExecute), std::move(aOnChangeEvent),
        [&](TResourceItemCollection* aCollection) {
            LabelNodeSelector->setText(aCaption);
            // Set on each binding, since the frame is reused: an empty hint restores the built-in
            // tool tip instead of leaving the one from the previous owner.
            ActionCustomApplyToOne->setToolTip(aApplyToOneHint.isEmpty() ? fApplyToOneHint : aApplyToOneHint);
            ActionCustomApplyToAll->setToolTip(aApplyToAllHint.isEmpty() ? fApplyToAllHint : aApplyToAllHint);
            TUIControl* binding = Bound(GetUIManager()->OpenComboBoxProperty(ComboBoxNodeSelector, aPropertyOwner,
                                                                              aPropertyName, aControlFlags, aCollection));
            binding->RegisterAction(catCustomAdd, aControlActionTypes, ActionCustomAdd);
            binding->RegisterAction(catDefaultEdit, aControlActionTypes, ActionDefaultEdit);
            binding->RegisterAction(catClearAssignment, aControlActionTypes, ActionCustomClearAssignment);
            binding->RegisterAction(catApplyToOne, aControlActionTypes, ActionCustomApplyToOne);
            binding->RegisterAction(catApplyToAll, aControlActionTypes, ActionCustomApplyToAll);
            binding->RegisterChangeEvent([this](QObject* aSender) { Changed(aSender); });
        });
}

// Adding creates an item of the frame's class and puts it into the project tree; it does not
// assign the item to the property. Clearing sets the reference to nil, and the apply actions go to
// the owner.
void TNodeSelectorFrame::ActionExecute(QObject* aSender)
{
    if (!fPropertyOwner)
        return;
    if (aSender == ActionCustomAdd) {
        if (!fItemClass)
            return;
        TMainWindowControls* main = GetMainWindowControls();
        QWidget* tree = main ? static_cast<QWidget*>(main->TreeViewProjectTree()) : nullptr;
        // The new item goes below the node bound to the project tree. Without a main window, a
        // tree or such a node the action ends before anything is created.
        auto* target = tree ? GetUIManager()->GetBoundValue<TBaseNode>(tree) : nullptr;
        if (!target)
            return;
        TResourceItem* item = nullptr;
        {
            // The inner block ends the undo lock right after creation, so it no longer holds when
            // the section further down records the insertion.
            TUndoLockGuard noUndo;
            item = dynamic_cast<TResourceItem*>(CreateManualOfClass(fItemClass));
        }
        // EditNewItem has already freed the item and set it to nil when it returns false, so there
        // is nothing left to clean up here.
        if (!item || !EditNewItem(item, tree))
            return;
        // Opened only after the editor was confirmed, so a cancelled item leaves no undo section
        // behind. The item enters the tree wrapped in a reference node.
        TUndoSectionGuard undo(target, tree);
        target->SubNodes()->AddToEnd(TReferenceNode::CreateManual(item));
    } else if (aSender == ActionCustomClearAssignment) {
        GetUIManager()->SetValue(ComboBoxNodeSelector, ItemValue(nullptr), vcufSelection | vcufData);
    } else if (fOnActionExecute) {
        fOnActionExecute(aSender);
    }
}

// Passes the frame, not the combo box, so an owner with several selectors can tell which one
// changed.
void TNodeSelectorFrame::Changed(QObject* aSender)
{
    if (aSender == ComboBoxNodeSelector && fOnChangeEvent)
        fOnChangeEvent(this);
}

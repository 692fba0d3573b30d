/*
 * Builds and drives two property panels: the function list of a key with the settings of the
 * selected function, and the settings of its LED. The constructors create the widgets once;
 * opening a resource binds them to its properties through the UI manager, and closing it releases
 * those bindings while the widgets stay. In the function panel control runs from list to detail: a
 * change in the list reaches Changed, which opens the selected function, and UpdateControls then
 * shows the card for its mode and fits the height. The LED panel works the same way on a smaller
 * scale, with one of two cards chosen by whether a variable is assigned.
 */
#include "app/panels/key_panels.h"

#include "app/panels/mqtt_selector_frames.h"
#include "app/panels/selector_frames.h"
#include "controls/card_panel.h"
#include "controls/combo_box.h"
#include "controls/led_color_combo_box.h"
#include "controls/list_view.h"
#include "controls/number_box.h"
#include "controls/search_box.h"
#include "controls/vesk_list_view.h"
#include "design/key_types.h"
#include "design/resource_button.h"
#include "design/resource_led.h"
#include "design/resource_page_list.h"
#include "design/resource_sound.h"
#include "framework/base_form.h"
#include "framework/list_ui_controls.h"
#include "framework/ui_manager.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_capture.h"
#include "live/mqtt_variable.h"
#include "live/resource_variable.h"
#include "model/undo_recorder.h"
#include "platform/ui_text.h"

#include <QAbstractItemView>
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Column gives the card its vertical layout. The constructors below fetch that layout with
// card->layout() and cast it to QVBoxLayout, so a card made without this step would break them.
TCard* NewCard(TCardPanel* aPanel, const QString& aName)
{
    TCard* card = aPanel->AddCard(QString());
    card->setObjectName(aName);
    Column(card);
    return card;
}

// The limits belong to the box and not to the bound property, so they are set here once and hold
// for each resource opened later.
TNumberBox* NewNumberBox(QWidget* aParent, const QString& aName, double aMin, double aMax)
{
    auto* box = new TNumberBox(aParent);
    box->setObjectName(aName);
    box->SetMinValue(aMin);
    box->SetMaxValue(aMax);
    return box;
}

// A named panel in aLayout with a caption; the caller adds its control to
// the column returned.
QVBoxLayout* AddCaptionedPanel(QBoxLayout* aLayout, QWidget*& aPanel, QWidget* aParent, const QString& aName,
                               const QString& aLabelName, const QString& aCaption)
{
    // aPanel refers to a member of the frame. It is filled here before the caller creates the
    // control, because the caller passes that same member as the control's parent on its next
    // line.
    aPanel = new QWidget(aParent);
    aPanel->setObjectName(aName);
    QVBoxLayout* column = Column(aPanel);
    AddLabel(column, aPanel, aLabelName, aCaption);
    aLayout->addWidget(aPanel);
    return column;
}

// The actions shared by the broker, variable and sound selectors and by the LED variable. The
// sound selector adds catPlaySound to them.
constexpr TControlActionTypes cEditClear = ActionTypeSet(catDefaultEdit) | ActionTypeSet(catClearAssignment);

} // namespace

// TButtonSettingsFrame ---------------------------------------------------------------------------

TButtonSettingsFrame::TButtonSettingsFrame(QWidget* aOwner)
    : TPanelFrame(aOwner, QStringLiteral("ButtonSettingsFrame"), QString(), 201, 341, 9)
{
    // The list panel is added with stretch 1 and the settings panel without, so the list takes the
    // spare height and the settings keep the height that UpdateControls gives them.
    QVBoxLayout* column = Column(this);
    PanelListView = new QWidget(this);
    PanelListView->setObjectName(QStringLiteral("PanelListView"));
    QVBoxLayout* listColumn = Column(PanelListView);
    ToolBarButtons = MakeFrameToolBar(PanelListView, QStringLiteral("ToolBarButtons"));
    ActionDefaultAdd = AddToolAction(ToolBarButtons, QStringLiteral("ActionDefaultAdd"), TUiText::tr("Hinzufügen"));
    ActionDefaultRemove = AddToolAction(ToolBarButtons, QStringLiteral("ActionDefaultRemove"), TUiText::tr("Löschen"));
    ToolBarButtons->addSeparator();
    ActionDefaultMoveUp = AddToolAction(ToolBarButtons, QStringLiteral("ActionDefaultMoveUp"), TUiText::tr("Nach oben"));
    ActionDefaultMoveDown = AddToolAction(ToolBarButtons, QStringLiteral("ActionDefaultMoveDown"), TUiText::tr("Nach unten"));
    listColumn->addWidget(ToolBarButtons);
    ListViewButtons = new TVeskListView(PanelListView);
    ListViewButtons->setObjectName(QStringLiteral("ListViewButtons"));
    ListViewButtons->SetViewStyle(vsReport);
    // Only columns are set up in the constructor, no rows: the content comes through the binding
    // that OpenResource opens on this list.
    ListViewButtons->SetOwnerData(true);
    ListViewButtons->SetOwnerDraw(true);
    ListViewButtons->SetReadOnly(true);
    ListViewButtons->SetColumnClick(false);
    ListViewButtons->setMinimumWidth(116);
    ListViewButtons->setMinimumHeight(120);
    // QT_TRANSLATE_NOOP only marks the titles for the translation tools and leaves the German text
    // as it is; the translation happens in the loop, each time the frame is built.
    for (const char* title : {QT_TRANSLATE_NOOP("TUiText", "Aktion"), QT_TRANSLATE_NOOP("TUiText", "Info"),
                              QT_TRANSLATE_NOOP("TUiText", "Einfachklick"), QT_TRANSLATE_NOOP("TUiText", "Doppelklick"),
                              QT_TRANSLATE_NOOP("TUiText", "Dreifachklick"), QT_TRANSLATE_NOOP("TUiText", "Beim Drücken"),
                              QT_TRANSLATE_NOOP("TUiText", "Beim Loslassen"), QT_TRANSLATE_NOOP("TUiText", "Deaktiviert")}) {
        TListColumn* c = ListViewButtons->Columns().Add();
        c->SetCaption(TUiText::tr(title));
        // The width is chosen by the untranslated title, so it does not depend on the language:
        // "Aktion" gets 90, "Info" 72, and a click column such as "Doppelklick" 60. The QByteArray
        // makes this a comparison of text; two plain char pointers would be compared by address.
        c->SetWidth(QByteArray(title) == "Aktion" ? 90 : QByteArray(title) == "Info" ? 72 : 60);
    }
    // No caption cut, in either language ("Einfachklick", "Deaktiviert"). Aktion and
    // Info are kept narrow enough that the triple-click column still begins inside
    // the panel at the layout window's default width.
    ListViewButtons->FitColumnsToCaptions();
    // The key press goes to whichever widget has the focus, the list or the view inside it, so
    // both get the filter. The view is asked for after SetViewStyle, so that it is the one current
    // in report style.
    ListViewButtons->installEventFilter(this);
    if (QAbstractItemView* view = ListViewButtons->CurrentView())
        view->installEventFilter(this);
    listColumn->addWidget(ListViewButtons, 1);
    column->addWidget(PanelListView, 1);

    PanelButtonSettings = new QWidget(this);
    PanelButtonSettings->setObjectName(QStringLiteral("PanelButtonSettings"));
    QVBoxLayout* settings = Column(PanelButtonSettings);
    QVBoxLayout* modeColumn = AddCaptionedPanel(settings, PanelFunctionMode, PanelButtonSettings, QStringLiteral("PanelFunctionMode"),
                                                QStringLiteral("LabelFunctionMode"), TUiText::tr("Funktion"));
    ComboBoxFunctionMode = NewCombo(PanelFunctionMode, QStringLiteral("ComboBoxFunctionMode"));
    modeColumn->addWidget(ComboBoxFunctionMode);
    CardPanelFunctionMode = new TCardPanel(PanelButtonSettings);
    CardPanelFunctionMode->setObjectName(QStringLiteral("CardPanelFunctionMode"));
    settings->addWidget(CardPanelFunctionMode);
    column->addWidget(PanelButtonSettings);

    // The cards are created in the order of TButtonFunctionMode, because UpdateControls uses
    // int(FunctionMode()) as the card index. A new mode needs its card at the matching place and
    // an entry in the table further down.
    CardDirectMQTTCommand = NewCard(CardPanelFunctionMode, QStringLiteral("CardDirectMQTTCommand"));
    {
        auto* layout = static_cast<QVBoxLayout*>(CardDirectMQTTCommand->layout());
        NodeSelectorReferenceDirectMQTTCommandBroker = new TNodeSelectorFrame(CardDirectMQTTCommand);
        NodeSelectorReferenceDirectMQTTCommandBroker->setObjectName(QStringLiteral("NodeSelectorReferenceDirectMQTTCommandBroker"));
        layout->addWidget(NodeSelectorReferenceDirectMQTTCommandBroker);
        MQTTTopicSelectorFrameDirectMQTTCommandTopic = new TMQTTTopicSelectorFrame(CardDirectMQTTCommand);
        MQTTTopicSelectorFrameDirectMQTTCommandTopic->setObjectName(QStringLiteral("MQTTTopicSelectorFrameDirectMQTTCommandTopic"));
        layout->addWidget(MQTTTopicSelectorFrameDirectMQTTCommandTopic);
        AddLabel(layout, CardDirectMQTTCommand, QStringLiteral("LabelDirectMQTTCommandPayload"), TUiText::tr("Wert"));
        MemoDirectMQTTCommandPayload = new QPlainTextEdit(CardDirectMQTTCommand);
        MemoDirectMQTTCommandPayload->setObjectName(QStringLiteral("MemoDirectMQTTCommandPayload"));
        MemoDirectMQTTCommandPayload->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The card's size hint decides the height of the whole card panel in UpdateControls. The
        // fixed height keeps the memo's share of it constant, and a longer payload scrolls.
        MemoDirectMQTTCommandPayload->setFixedHeight(60);
        // Tab moves on as in every other field: typed into the payload it
        // was sent unseen ("1\t").
        MemoDirectMQTTCommandPayload->setTabChangesFocus(true);
        layout->addWidget(MemoDirectMQTTCommandPayload);
    }
    CardNavigation = NewCard(CardPanelFunctionMode, QStringLiteral("CardNavigation"));
    {
        auto* layout = static_cast<QVBoxLayout*>(CardNavigation->layout());
        AddLabel(layout, CardNavigation, QStringLiteral("LabelNavigationMode"), TUiText::tr("Zielseite"));
        ComboBoxNavigationMode = NewCombo(CardNavigation, QStringLiteral("ComboBoxNavigationMode"));
        layout->addWidget(ComboBoxNavigationMode);
        // Caption and combo box sit in a panel of their own so that UpdateControls can show or
        // hide them together; they are needed only for bnmCustomPage.
        QVBoxLayout* custom = AddCaptionedPanel(layout, PanelNavigationCustomPage, CardNavigation, QStringLiteral("PanelNavigationCustomPage"),
                                                QStringLiteral("LabelNavigationCustomPage"), TUiText::tr("Benutzerdefinierte Seite"));
        ComboBoxNavigationCustomPage = NewCombo(PanelNavigationCustomPage, QStringLiteral("ComboBoxNavigationCustomPage"));
        custom->addWidget(ComboBoxNavigationCustomPage);
    }
    CardPlaySound = NewCard(CardPanelFunctionMode, QStringLiteral("CardPlaySound"));
    {
        auto* layout = static_cast<QVBoxLayout*>(CardPlaySound->layout());
        NodeDisplaySound = new TNodeDisplayFrame(CardPlaySound);
        NodeDisplaySound->setObjectName(QStringLiteral("NodeDisplaySound"));
        layout->addWidget(NodeDisplaySound);
        AddLabel(layout, CardPlaySound, QStringLiteral("LabelPlaySoundVolume"), TUiText::tr("Lautstärke am Vesk Schalter"));
        NumberBoxPlaySoundVolume = NewNumberBox(CardPlaySound, QStringLiteral("NumberBoxPlaySoundVolume"), 0, 100);
        NumberBoxPlaySoundVolume->SetSmallStep(10);
        NumberBoxPlaySoundVolume->SetDisplayFormat(QStringLiteral("0 %"));
        layout->addWidget(NumberBoxPlaySoundVolume);
        AddLabel(layout, CardPlaySound, QStringLiteral("LabelPlaySoundRepeats"), TUiText::tr("Wiederholung"));
        // The value counts how often the sound is played, not the extra rounds, so the lowest is
        // 1. Changed takes anything above 1 as a repetition.
        NumberBoxPlaySoundRepeats = NewNumberBox(CardPlaySound, QStringLiteral("NumberBoxPlaySoundRepeats"), 1, 9999);
        NumberBoxPlaySoundRepeats->SetTextHint(TUiText::tr("(Keine)"));
        // Emptied: no repetition, the sound played once.
        NumberBoxPlaySoundRepeats->SetEmptyValue(1);
        layout->addWidget(NumberBoxPlaySoundRepeats);
        // This label is kept in a member, unlike its neighbours, because Changed enables and
        // disables it together with the number box.
        LabelPlaySoundDelay = AddLabel(layout, CardPlaySound, QStringLiteral("LabelPlaySoundDelay"), TUiText::tr("Pause zwischen Wiederholungen"));
        // The pause is in seconds with two decimals, for example 1.25, and may last up to 3600
        // seconds, which is one hour.
        NumberBoxPlaySoundDelay = NewNumberBox(CardPlaySound, QStringLiteral("NumberBoxPlaySoundDelay"), 0, 3600);
        NumberBoxPlaySoundDelay->SetMode(nbmFloat);
        NumberBoxPlaySoundDelay->SetDecimal(2);
        NumberBoxPlaySoundDelay->SetDisplayFormat(TUiText::tr("0.00 Sek."));
        layout->addWidget(NumberBoxPlaySoundDelay);
    }
    // Stopping a sound has nothing to set, but the mode still needs its card: without it
    // CardVariable would move up one index and be shown for the wrong mode.
    CardStopSound = NewCard(CardPanelFunctionMode, QStringLiteral("CardStopSound"));
    CardVariable = NewCard(CardPanelFunctionMode, QStringLiteral("CardVariable"));
    {
        auto* layout = static_cast<QVBoxLayout*>(CardVariable->layout());
        NodeDisplayVariable = new TNodeDisplayFrame(CardVariable);
        NodeDisplayVariable->setObjectName(QStringLiteral("NodeDisplayVariable"));
        layout->addWidget(NodeDisplayVariable);
        AddLabel(layout, CardVariable, QStringLiteral("LabelVariableMode"), TUiText::tr("Modus"));
        ComboBoxVariableMode = NewCombo(CardVariable, QStringLiteral("ComboBoxVariableMode"));
        layout->addWidget(ComboBoxVariableMode);
        // As with the custom page, the panel groups caption and edit box; UpdateControls shows it
        // only for bvmSetToCustomValue.
        QVBoxLayout* custom = AddCaptionedPanel(layout, PanelVariableCustomValue, CardVariable, QStringLiteral("PanelVariableCustomValue"),
                                                QStringLiteral("LabelVariableCustomValue"), TUiText::tr("Wert"));
        EditVariableCustomValue = new QLineEdit(PanelVariableCustomValue);
        EditVariableCustomValue->setObjectName(QStringLiteral("EditVariableCustomValue"));
        EditVariableCustomValue->setPlaceholderText(TUiText::tr("(keiner)"));
        custom->addWidget(EditVariableCustomValue);
    }
    // The stretch must come after the last control of each card. It keeps the controls together at
    // the top; anything added after it would land below the gap.
    for (QWidget* card : {CardDirectMQTTCommand, CardNavigation, CardPlaySound, CardStopSound, CardVariable})
        static_cast<QVBoxLayout*>(card->layout())->addStretch(1);

    // Ties each card to the mode it stands for, so that the index used in UpdateControls and the
    // order of creation are held against the enum in one place.
    const std::pair<TCard*, TButtonFunctionMode> cards[] = {{CardDirectMQTTCommand, bfmDirectMQTTCommand},
                                                            {CardNavigation, bfmNavigation},
                                                            {CardPlaySound, bfmPlaySound},
                                                            {CardStopSound, bfmStopSound},
                                                            {CardVariable, bfmVariable}};
    for (const auto& [card, mode] : cards)
        TBaseForm::VerifyCardEnum<TButtonFunctionMode>(this, card, mode, ButtonFunctionModeName(mode));
    // Comes after the whole widget tree is built, so the form is handed a frame whose named
    // controls all exist. With no TBaseForm above the owner the step is left out.
    if (TBaseForm* form = TUIManager::FindOwnerComponent<TBaseForm>(aOwner))
        form->LoadFromRegistry(this);
    // No function is open yet, so this call hides the mode selector and the cards until one is.
    UpdateControls();
}

// The child widgets are deleted later, by the QWidget base destructor, so the bindings are
// released here while the controls they refer to still exist.
TButtonSettingsFrame::~TButtonSettingsFrame() { CloseResource(); }

// OpenFrameOn gets the field of the open list, the step that closes it and the step that binds the
// new one. The binding step ends by opening the list's current function, so the settings match the
// selection at once and do not wait for a first change event.
void TButtonSettingsFrame::OpenResource(TResourceButtonList* aResourceButtonList)
{
    OpenFrameOn(this, aResourceButtonList, fResourceButtonList, [this] { CloseResource(); }, [&] {
        TUIControl* list = Bound(GetUIManager()->OpenListViewProperty(ListViewButtons, aResourceButtonList, 0, aResourceButtonList));
        // The frame connects no slot to these actions. Registering them with the list's binding is
        // what gives the buttons, and the Delete key that triggers the remove action, their
        // effect.
        list->RegisterAction(catDefaultAdd, ActionDefaultAdd);
        list->RegisterAction(catDefaultRemove, ActionDefaultRemove);
        list->RegisterAction(catDefaultMoveUp, ActionDefaultMoveUp);
        list->RegisterAction(catDefaultMoveDown, ActionDefaultMoveDown);
        list->RegisterChangeEvent([this](QObject* aSender) { Changed(aSender); });
        OpenResourceButton(list->GetValueAs<TResourceButton>());
        UpdateControls();
    });
}

// Returns at once when no list is open, so it can be called again, as the destructor does. The
// list binding goes first: its change event opens a function, which must not happen once
// CloseResourceButton has run. The final UpdateControls sees no function and hides the settings.
void TButtonSettingsFrame::CloseResource()
{
    if (!fResourceButtonList)
        return;
    CloseBindings({ListViewButtons});
    CloseResourceButton();
    fResourceButtonList = nullptr;
    UpdateControls();
}

// Binds the controls of all cards, not only those of the current mode, so a change of mode merely
// switches cards and needs no rebinding. The controls that others depend on report to Changed; the
// rest are bound without a handler.
void TButtonSettingsFrame::OpenResourceButton(TResourceButton* aResourceButton)
{
    OpenFrameOn(this, aResourceButton, fActiveResourceButton, [this] { CloseResourceButton(); }, [&] {
        TResourceButton* b = aResourceButton;
        TUIManager* m = GetUIManager();
        auto changed = [this](QObject* aSender) { Changed(aSender); };
        auto action = [this](QObject* aSender) { ActionExecute(aSender); };
        // "Variable ändern" has a card (a stored function shows it) but is not offered.
        Bound(m->OpenComboBoxProperty(ComboBoxFunctionMode, b, QStringLiteral("FunctionMode"), CardPanelFunctionMode,
                                      OfferOnly([](int aOrdinal) { return aOrdinal <= bfmStopSound; })))
            ->RegisterChangeEvent(changed);
        // A function may have no broker: besides the clear action, uicfNilIsSelectable lets the
        // empty choice be picked in the box itself. Changed allows for this and opens no topic
        // search without a broker.
        NodeSelectorReferenceDirectMQTTCommandBroker->OpenResource(b, QStringLiteral("DirectMQTTCommandBroker"),
                                                                   &TResourceMQTTBroker::staticMetaObject, TUiText::tr("MQTT-Broker"),
                                                                   action, cEditClear, uicfNilIsSelectable);
        // This frame is bound to the function's topic object and not to the function. It passes
        // itself as sender to Changed, which answers with the topic search dialog.
        MQTTTopicSelectorFrameDirectMQTTCommandTopic->OpenResource(b->DirectMQTTCommandTopic(), TUiText::tr("Topic"), changed);
        Bound(m->OpenMemoProperty(MemoDirectMQTTCommandPayload, b, QStringLiteral("DirectMQTTCommandPayload")));
        NodeDisplayVariable->OpenResource(b, QStringLiteral("Variable"), &TResourceVariable::staticMetaObject, TUiText::tr("Variable"),
                                          action, cEditClear);
        QStringList navigation;
        // Both ends are included. A navigation mode added after bnmCustomPage would not be listed
        // until this bound is moved; the same holds for bvmSendOnly in the variable modes below.
        for (int i = bnmFirstPage; i <= bnmCustomPage; ++i)
            navigation << ButtonNavigationModeName(TButtonNavigationMode(i));
        Bound(m->OpenComboBoxProperty(ComboBoxNavigationMode, b, QStringLiteral("NavigationMode"), navigation))->RegisterChangeEvent(changed);
        Bound(m->OpenComboBoxProperty(ComboBoxNavigationCustomPage, b, QStringLiteral("NavigationCustomPage"), uicfNilIsSelectable,
                                      b->FindOwnerOfClass<TResourcePageList>()))
            ->RegisterChangeEvent(changed);
        NodeDisplaySound->OpenResource(b, QStringLiteral("Sound"), &TResourceSound::staticMetaObject, TUiText::tr("Sound"), action,
                                       cEditClear | ActionTypeSet(catPlaySound));
        Bound(m->OpenNumberBoxProperty(NumberBoxPlaySoundVolume, b, QStringLiteral("SoundVolume")));
        // Of the three sound values only the repeat count has a handler, because the pause
        // controls depend on it.
        Bound(m->OpenNumberBoxProperty(NumberBoxPlaySoundRepeats, b, QStringLiteral("SoundRepeats")))->RegisterChangeEvent(changed);
        Bound(m->OpenNumberBoxProperty(NumberBoxPlaySoundDelay, b, QStringLiteral("SoundDelay")));
        QStringList variableModes;
        for (int i = 0; i <= int(bvmSendOnly); ++i)
            variableModes << ButtonVariableModeName(TButtonVariableMode(i));
        Bound(m->OpenComboBoxProperty(ComboBoxVariableMode, b, QStringLiteral("VariableMode"), variableModes))->RegisterChangeEvent(changed);
        Bound(m->OpenEditProperty(EditVariableCustomValue, b, QStringLiteral("VariableCustomValue")));
        // Bindings report later changes only, so the dependent state is set once by hand: the null
        // sender makes Changed work out the pause controls, and UpdateControls picks the card.
        Changed(nullptr);
        UpdateControls();
    });
}

// Called when another function is selected as well as when the list is closed. It leaves the
// visibility of the panels alone, so the callers run UpdateControls afterwards.
void TButtonSettingsFrame::CloseResourceButton()
{
    if (!fActiveResourceButton)
        return;
    // The controls are named one by one because the list is bound by the same frame and must stay
    // bound while only the function changes. A control newly bound in OpenResourceButton has to be
    // added here too.
    const QList<QWidget*> controls{ComboBoxFunctionMode, MemoDirectMQTTCommandPayload, ComboBoxNavigationMode,
                                   ComboBoxNavigationCustomPage, NumberBoxPlaySoundVolume, NumberBoxPlaySoundRepeats,
                                   NumberBoxPlaySoundDelay, ComboBoxVariableMode, EditVariableCustomValue};
    CloseBindings(controls);
    // The embedded frames were opened through their own OpenResource and hold their own bindings,
    // so each is closed by its own call and does not appear in the list above.
    NodeSelectorReferenceDirectMQTTCommandBroker->CloseResource();
    MQTTTopicSelectorFrameDirectMQTTCommandTopic->CloseResource();
    NodeDisplayVariable->CloseResource();
    NodeDisplaySound->CloseResource();
    fActiveResourceButton = nullptr;
}

void TButtonSettingsFrame::ActionExecute(QObject*) {}

// Receives the change events of the list, the boxes and the topic frame and tells them apart by
// the sender. A null sender stands for the first pass after opening and touches only the pause
// controls.
void TButtonSettingsFrame::Changed(QObject* aSender)
{
    TResourceButton* b = fActiveResourceButton;
    if (aSender == MQTTTopicSelectorFrameDirectMQTTCommandTopic) {
        // The topics on offer are those captured by the function's broker. With no function or no
        // broker there is nothing to search, and the request ends without a dialog.
        TResourceMQTTBroker* broker = b ? b->DirectMQTTCommandBroker() : nullptr;
        if (!broker)
            return;
        TTopicSearchForm form(broker->Captures(), b->DirectMQTTCommandTopic(), window());
        if (form.RunModal() == QDialog::Accepted) {
            TUIManager* m = GetUIManager();
            // The capture is applied while the manager is locked. The inner braces end the undo
            // section before Unlock, and the topic box is refreshed only after that, when the new
            // data is in place.
            m->Lock();
            {
                TUndoSectionGuard undo(b, MQTTTopicSelectorFrameDirectMQTTCommandTopic->SearchBoxTopic);
                b->DoApply(true, form.SelectedCapture(), &TResourceMQTTCapture::staticMetaObject);
            }
            m->Unlock();
            m->UpdateByControl(MQTTTopicSelectorFrameDirectMQTTCommandTopic->SearchBoxTopic, vcufSelection | vcufData);
        }
        return;
    }
    if (aSender == ListViewButtons) {
        if (TUIManager* m = GetUIManager())
            OpenResourceButton(m->GetBoundValue<TResourceButton>(ListViewButtons));
        // Needed even if the selection is now empty: closing a function does not hide its panels,
        // so without this call the settings of the former function would stay visible.
        UpdateControls();
    } else if (aSender == ComboBoxFunctionMode || aSender == ComboBoxNavigationMode || aSender == ComboBoxVariableMode) {
        UpdateControls();
    }
    // A pause only matters between two plays: with SoundRepeats at 1 label and box are disabled,
    // with 3 they are enabled. A change of the list selection needs no case here, because opening
    // a function has already called Changed with a null sender.
    if (!aSender || aSender == NumberBoxPlaySoundRepeats) {
        const bool repeats = fActiveResourceButton && fActiveResourceButton->SoundRepeats() > 1;
        LabelPlaySoundDelay->setEnabled(repeats);
        NumberBoxPlaySoundDelay->setEnabled(repeats);
    }
}

// Brings visibility, card and height in line with the open function, in that order. Hidden widgets
// do not count in a layout's size hint, so the optional panels must be shown or hidden before the
// height is measured.
void TButtonSettingsFrame::UpdateControls()
{
    TResourceButton* b = fActiveResourceButton;
    PanelFunctionMode->setVisible(b != nullptr);
    CardPanelFunctionMode->setVisible(b != nullptr);
    PanelNavigationCustomPage->setVisible(b && b->NavigationMode() == bnmCustomPage);
    PanelVariableCustomValue->setVisible(b && b->VariableMode() == bvmSetToCustomValue);
    // Without a function the last card stays current; this is not seen, because the card panel was
    // hidden above.
    if (b)
        CardPanelFunctionMode->SetActiveCardIndex(int(b->FunctionMode()));
    // The panel is made as high as the current card needs, not as high as the tallest one. With
    // bnmCustomPage, for instance, the navigation card also holds the page selector and the panel
    // grows by it.
    if (QWidget* card = CardPanelFunctionMode->currentWidget(); card && card->layout())
        CardPanelFunctionMode->setFixedHeight(card->layout()->sizeHint().height());
    // Comes last, since the height of the frame follows from the height just given to the card
    // panel.
    UpdateFrameHeight();
}

// Lets the Delete key do what the remove button does, under the same condition, an enabled action,
// and only while a list is open. Returning true keeps the key from the list itself; in all other
// cases the event goes on to the base class.
bool TButtonSettingsFrame::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if ((aWatched == ListViewButtons || aWatched == ListViewButtons->CurrentView()) && aEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(aEvent)->key() == Qt::Key_Delete && ActionDefaultRemove->isEnabled() && fResourceButtonList) {
        ActionDefaultRemove->trigger();
        return true;
    }
    return TPanelFrame::eventFilter(aWatched, aEvent);
}

// TLEDSettingsFrame -------------------------------------------------------------------------------

TLEDSettingsFrame::TLEDSettingsFrame(QWidget* aOwner)
    : TPanelFrame(aOwner, QStringLiteral("LEDSettingsFrame"), QString(), 201, 101, 25)
{
    QVBoxLayout* column = Column(this);
    PanelLEDSettings = new QWidget(this);
    PanelLEDSettings->setObjectName(QStringLiteral("PanelLEDSettings"));
    QVBoxLayout* settings = Column(PanelLEDSettings);
    NodeDisplayLEDVariable = new TNodeDisplayFrame(PanelLEDSettings);
    NodeDisplayLEDVariable->setObjectName(QStringLiteral("NodeDisplayLEDVariable"));
    settings->addWidget(NodeDisplayLEDVariable);
    // One card explains that the variable decides the colour, the other offers a fixed colour.
    // Changed activates them by pointer, so unlike the function cards their order carries no
    // meaning.
    CardPanel = new TCardPanel(PanelLEDSettings);
    CardPanel->setObjectName(QStringLiteral("CardPanel"));
    CardLEDVariableUsed = NewCard(CardPanel, QStringLiteral("CardLEDVariableUsed"));
    auto* text = new QLabel(TUiText::tr("Es wird die LED Farbe der Variable benutzt. Löschen Sie die Variablenzuordnung um eine "
                                        "fixe LED Farbe zu verwenden."),
                            CardLEDVariableUsed);
    text->setObjectName(QStringLiteral("LabelLEDVariableUsed"));
    text->setWordWrap(true);
    CardLEDVariableUsed->layout()->addWidget(text);
    CardLEDVariableUnused = NewCard(CardPanel, QStringLiteral("CardLEDVariableUnused"));
    auto* unused = static_cast<QVBoxLayout*>(CardLEDVariableUnused->layout());
    AddLabel(unused, CardLEDVariableUnused, QStringLiteral("LabelLEDStaticColor"), TUiText::tr("LED-Farbe"));
    ComboBoxLEDStaticColor = new TveskLEDColorComboBox(CardLEDVariableUnused);
    ComboBoxLEDStaticColor->setObjectName(QStringLiteral("ComboBoxLEDStaticColor"));
    unused->addWidget(ComboBoxLEDStaticColor);
    unused->addStretch(1);
    settings->addWidget(CardPanel);
    // One height for both cards, so assigning or clearing the variable does not move the rest of
    // the panel.
    CardPanel->setFixedHeight(48);
    column->addWidget(PanelLEDSettings);
    column->addStretch(1);
}

TLEDSettingsFrame::~TLEDSettingsFrame() { CloseResource(); }

// The fixed colour is bound even if a variable is assigned; only its card is out of view then, so
// clearing the variable needs no new binding. The closing Changed(nullptr) picks the first card.
void TLEDSettingsFrame::OpenResource(TResourceLED* aResourceLED)
{
    OpenFrameOn(this, aResourceLED, fResourceLED, [this] { CloseResource(); }, [&] {
        NodeDisplayLEDVariable->OpenResourceEx(aResourceLED, QStringLiteral("LEDVariable"), &TResourceVariable::staticMetaObject,
                                               TUiText::tr("Variable"), [this](QObject* aSender) { ActionExecute(aSender); },
                                               cEditClear, [this](QObject* aSender) { Changed(aSender); });
        Bound(GetUIManager()->OpenveskLEDColorProperty(ComboBoxLEDStaticColor, aResourceLED, QStringLiteral("LEDStaticColor")));
        Changed(nullptr);
    });
}

void TLEDSettingsFrame::CloseResource()
{
    if (!fResourceLED)
        return;
    // Called without a list of controls: no binding of this frame has to outlive the LED, whereas
    // the function panel keeps its list bound when a function closes.
    CloseBindings();
    NodeDisplayLEDVariable->CloseResource();
    fResourceLED = nullptr;
}

void TLEDSettingsFrame::ActionExecute(QObject*) {}

// Only the variable decides which card is shown, so other senders are ignored. Null is let through
// for the first pass in OpenResource, and nothing happens while no LED is open.
void TLEDSettingsFrame::Changed(QObject* aSender)
{
    if ((aSender && aSender != NodeDisplayLEDVariable) || !fResourceLED)
        return;
    CardPanel->SetActiveCard(fResourceLED->LEDVariable() ? CardLEDVariableUsed : CardLEDVariableUnused);
}

// Climbs from the control to its parents until it meets this frame. A label deep inside a card
// therefore leads to the variable's edit box, while a control of another panel, or null, runs out
// of parents and gives nullptr.
QWidget* TLEDSettingsFrame::FindDragDropControl(QWidget* aControl)
{
    for (QWidget* w = aControl; w; w = w->parentWidget())
        if (w == this)
            return NodeDisplayLEDVariable->EditNodeDisplay;
    return nullptr;
}

/*
 * Builds and runs two editor dialogs, one for an MQTT broker and one for an MQTT variable. Their
 * constructors create the controls in code, bind them to properties by name through TUIManager and
 * call Changed(nullptr) for a full refresh; the destructors take the bindings back. In between,
 * controls and model notifications call Changed with a sender, and it recomputes just the parts
 * that depend on that sender. The variable editor also follows the rule selected in its list,
 * whose controls are bound and unbound as the selection moves.
 */
#include "app/editors/mqtt_editors.h"

#include "app/panels/mqtt_selector_frames.h"
#include "app/panels/panel_frame.h"
#include "app/panels/selector_frames.h"

#include "controls/card_panel.h"
#include "controls/combo_box.h"
#include "controls/json_combo_box.h"
#include "controls/led_color_combo_box.h"
#include "controls/list_view.h"
#include "controls/number_box.h"
#include "controls/search_box.h"
#include "controls/wrapped_label.h"
#include "framework/draw_manager.h"
#include "framework/help_tools.h"
#include "framework/list_ui_controls.h"
#include "framework/ui_control.h"
#include "framework/ui_manager.h"
#include "live/evaluation.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_capture.h"
#include "live/mqtt_client.h"
#include "live/mqtt_variable.h"
#include "live/value_text.h"
#include "model/project.h"
#include "model/repository.h"
#include "platform/prompt_service.h"
#include "platform/vesk_error.h"
#include "platform/ui_text.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The section under which both dialogs keep what they remember between openings: the height of the
// capture panel and the last active page.
const QString kSettings = QStringLiteral("Settings");
const QColor kBackground(25, 29, 34);

// Takes the binding off one control. The manager is looked up at each call and may be missing, in
// which case nothing happens; that lets the destructors run without it.
void CloseBinding(QWidget* aControl)
{
    if (TUIManager* m = GetUIManager())
        m->Close(aControl);
}

// Hands the same pointer back, so that a control can be created, named and assigned in one
// expression. Some of the names are more than labels: the settings key of the capture panel, the
// remembered page and the tool pictures are all derived from object names, so renaming such a
// control changes behaviour.
template<class T> T* Named(T* aControl, const char* aName)
{
    aControl->setObjectName(QLatin1String(aName));
    return aControl;
}

// The buddy makes a mnemonic in the caption work: with "Ver&gleichswert", Alt+G moves the focus to
// the edit beside the label.
QLabel* LabelFor(const QString& aCaption, QWidget* aBuddy, QWidget* aParent)
{
    auto* label = new QLabel(aCaption, aParent);
    label->setBuddy(aBuddy);
    return label;
}

// A label above its control, added to a vertical layout.
QLabel* AddLabeled(QVBoxLayout* aLayout, const QString& aCaption, QWidget* aControl)
{
    // The label joins the control's parent, so the control must already have its final parent when
    // it comes here.
    QLabel* label = LabelFor(aCaption, aControl, aControl->parentWidget());
    aLayout->addWidget(label);
    aLayout->addWidget(aControl);
    return label;
}

// An editable box with three decimals and arrow buttons. The parent passed in can be provisional:
// on the analog page numberGrid moves the boxes into their cards afterwards.
TNumberBox* DecimalBox(QWidget* aParent, const char* aName)
{
    auto* box = Named(new TNumberBox(aParent), aName);
    box->SetMode(nbmFloat);
    box->SetDecimal(3);
    box->SetDisplayFormat(QStringLiteral("0.000"));
    box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    return box;
}

// Negative values of disabled boxes show in red.
void ShowUsedValue(TNumberBox* aBox, double aValue)
{
    aBox->SetValue(aValue);
    QPalette p = aBox->palette();
    // Only the disabled colour group changes, so an enabled box keeps its normal text. A value of
    // zero or more writes the application's colour back, which is why a box that showed -5 in red
    // returns to normal when the next mode gives 3.
    p.setColor(QPalette::Disabled, QPalette::Text, aValue < 0 ? QColor(255, 0, 0) : QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    aBox->setPalette(p);
}

// Asks for the names of 0 to aCount - 1 in ascending order. The position in the list therefore
// equals the number of the enum value, and the combo boxes rely on that wherever an enum is cast
// to an item index.
QStringList Names(int aCount, const std::function<QString(int)>& aName)
{
    QStringList names;
    for (int i = 0; i < aCount; ++i)
        names << aName(i);
    return names;
}

// The counts in this and the following functions are written out and belong to the enums they walk
// through. A value added to one of the enums needs a higher count here, or it gets no entry in its
// combo box.
QStringList DataTypeNames()
{
    return Names(5, [](int i) { return VariableDataTypeName(TVariableDataType(i)); });
}
QStringList ParseModeNames()
{
    return Names(3, [](int i) { return VariableParseModeName(TVariableParseMode(i)); });
}
QStringList CorrectionModeNames()
{
    return Names(4, [](int i) { return AnalogCorrectionModeName(TAnalogCorrectionMode(i)); });
}
QStringList LimitModeNames()
{
    return Names(9, [](int i) { return AnalogLimitModeName(TAnalogLimitMode(i)); });
}
QStringList LimitMinMaxModeNames()
{
    return Names(6, [](int i) { return AnalogLimitMinMaxModeName(TAnalogLimitMinMaxMode(i)); });
}
QStringList DirectionModeNames()
{
    return Names(3, [](int i) { return AnalogDirectionModeName(TAnalogDirectionMode(i)); });
}
// The order matters: index 0 is off and index 1 is on, as Changed assumes when it turns the used
// direction flag into 1 or 0.
QStringList OffOnNames()
{
    return { TUiText::tr("Aus"), TUiText::tr("Ein") };
}
// The list includes the entry of ecmDefault, although a rule's own combo refuses it: the disabled
// combo of the default card selects exactly that index. Leaving the name out would also shift the
// entries behind it.
QStringList CompareModeNames()
{
    return Names(13, [](int i) { return EvaluationCompareModeName(TEvaluationCompareMode(i)); });
}
QStringList ValueStateNames()
{
    return Names(5, [](int i) { return VariableValueStateName(TVariableValueState(i)); });
}
QStringList WeatherNames()
{
    return Names(18, [](int i) { return TargetValueWeatherName(TTargetValueWeather(i)); });
}

// A number of the test group: NaN and infinities as words.
QString TestNumberText(double aValue, int aDecimals)
{
    if (std::isnan(aValue))
        return QStringLiteral("NaN");
    // Both infinities give the same word, without a sign.
    if (std::isinf(aValue))
        return QStringLiteral("InF");
    return VariableFormatFixed(aValue, aDecimals, TVariableFormatSettings::Default());
}

// Translates the key's LED colour into the fill of the test lamp. Any value without a case of its
// own is drawn black.
QColor LEDShapeColor(TVeskLEDColor aColor)
{
    switch (aColor) {
    case vkcRed: return QColor(255, 0, 0);
    case vkcGreen: return QColor(0, 255, 0);
    case vkcYellow: return QColor(255, 255, 0);
    case vkcBlue: return QColor(0, 0, 255);
    case vkcMagenta: return QColor(255, 0, 255);
    case vkcCyan: return QColor(0, 255, 255);
    case vkcWhite: return QColor(255, 255, 255);
    default: return QColor(0, 0, 0);
    }
}

// Finds the repository whose colours a rule may use. The item's own repository comes first; if the
// item is null or its repository is of another type, the open project's is taken. Without a
// project the result is null, and OpenEvaluation then leaves the two colour selectors unopened.
TRepository* ColorStore(TResourceItem* aItem)
{
    if (auto* store = dynamic_cast<TRepository*>(aItem ? aItem->GetRepository() : nullptr))
        return store;
    if (TVeskIoTProject* project = GetProject())
        return project->Repository();
    return nullptr;
}

} // namespace

// TStateShape ------------------------------------------------------------------------

TStateShape::TStateShape(QWidget* aParent) : QWidget(aParent)
{
    setFixedSize(16, 16);
}

void TStateShape::SetBrushColor(const QColor& aColor)
{
    // The refresh methods set the colour again at every run, so an unchanged colour must not cost
    // a repaint.
    if (fColor == aColor)
        return;
    fColor = aColor;
    update();
}

void TStateShape::paintEvent(QPaintEvent* aEvent)
{
    (void)aEvent;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(fColor);
    // The inset of half a pixel keeps the one pixel wide outline inside the widget: in the 16 by
    // 16 area the ellipse runs from 0.5 to 15.5, and its pen covers 0 to 16.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// TMQTTBrokerEditorForm ----------------------------------------------------------------

TMQTTBrokerEditorForm::TMQTTBrokerEditorForm(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType)
    : TSmallEditorForm(aResourceItem, aCanCancel, aDefaultResourceType)
{
    setWindowTitle(TUiText::tr("MQTT-Broker"));
    setObjectName(QStringLiteral("MQTTBrokerEditorForm"));
    // The type is checked once, here; Broker() later relies on it with a static_cast. A throw at
    // this point comes before the first control exists, and the destructor of this class, which
    // uses the controls, does not run for a constructor that threw.
    auto* broker = dynamic_cast<TResourceMQTTBroker*>(aResourceItem);
    if (!broker)
        throw EVeskError(QStringLiteral("TMQTTBrokerEditorForm: Internal Error (no MQTT broker)!"));
    // The base class must have given fContent a vertical box layout; the cast does not check it.
    auto* layout = static_cast<QVBoxLayout*>(fContent->layout());

    EditEditName = Named(new QLineEdit(fContent), "EditEditName");
    AddLabeled(layout, TUiText::tr("Name"), EditEditName);

    // Two equal columns with their labels above.
    auto twoColumns = [&](const char* aPanelName, QWidget*& aLeft, QLabel*& aLeftLabel, const QString& aLeftCaption,
                          QWidget*& aRight, QLabel*& aRightLabel, const QString& aRightCaption) {
        auto* panel = Named(new QWidget(fContent), aPanelName);
        auto* grid = new QGridLayout(panel);
        grid->setContentsMargins(0, 0, 0, 0);
        // The controls arrive without a parent, so the panel becomes their owner here, before the
        // labels are created beside them.
        aLeft->setParent(panel);
        aRight->setParent(panel);
        aLeftLabel = LabelFor(aLeftCaption, aLeft, panel);
        aRightLabel = LabelFor(aRightCaption, aRight, panel);
        grid->addWidget(aLeftLabel, 0, 0);
        grid->addWidget(aRightLabel, 0, 1);
        grid->addWidget(aLeft, 1, 0);
        grid->addWidget(aRight, 1, 1);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        layout->addWidget(panel);
    };
    // Created without a parent, because the panel that will hold them is made inside twoColumns.
    EditAddress = Named(new QLineEdit, "EditAddress");
    NumberBoxPort = Named(new TNumberBox, "NumberBoxPort");
    // Empty, each means what its hint and the help promise.
    NumberBoxPort->SetTextHint(QStringLiteral("1883"));
    NumberBoxPort->SetEmptyValue(1883);
    {
        // The lambda takes references to QWidget pointers, and a QLineEdit* or TNumberBox* member
        // cannot bind to those. The two local pointers bridge that; the labels are the ones the
        // lambda writes back into members.
        QWidget* left = EditAddress;
        QWidget* right = NumberBoxPort;
        twoColumns("PanelAddressAndPort", left, LabelAddress, TUiText::tr("Adresse"), right, LabelPort, TUiText::tr("Port"));
    }
    EditUsername = Named(new QLineEdit, "EditUsername");
    EditPassword = Named(new QLineEdit, "EditPassword");
    // Masked: the password is a secret, not a setting to read over a shoulder.
    EditPassword->setEchoMode(QLineEdit::Password);
    {
        QWidget* left = EditUsername;
        QWidget* right = EditPassword;
        twoColumns("PanelUserNameAndPassword", left, LabelUsername, TUiText::tr("Benutzername"), right, LabelPassword,
                   TUiText::tr("Passwort"));
    }
    EditClientID = Named(new QLineEdit(fContent), "EditClientID");
    LabelClientID = AddLabeled(layout, TUiText::tr("Client-ID"), EditClientID);
    NumberBoxKeepAlive = Named(new TNumberBox(fContent), "NumberBoxKeepAlive");
    NumberBoxKeepAlive->SetDisplayFormat(TUiText::tr("0 \"Sek.\""));
    NumberBoxKeepAlive->SetTextHint(QStringLiteral("30"));
    NumberBoxKeepAlive->SetEmptyValue(30);
    LabelKeepAlive = AddLabeled(layout, TUiText::tr("Keep-Alive"), NumberBoxKeepAlive);
    NumberBoxConnectTimeout = Named(new TNumberBox(fContent), "NumberBoxConnectTimeout");
    NumberBoxConnectTimeout->SetDecimal(0);
    NumberBoxConnectTimeout->SetDisplayFormat(TUiText::tr("0 \"Sek.\""));
    NumberBoxConnectTimeout->SetTextHint(QStringLiteral("60"));
    NumberBoxConnectTimeout->SetEmptyValue(60);
    LabelConnectTimeout = AddLabeled(layout, TUiText::tr("Verbindungs Timeout"), NumberBoxConnectTimeout);
    CheckBoxConnect = Named(new QCheckBox(TUiText::tr("Verbinden"), fContent), "CheckBoxConnect");
    layout->addWidget(CheckBoxConnect);
    CheckBoxCleanSession = Named(new QCheckBox(TUiText::tr("Saubere Sitzung"), fContent), "CheckBoxCleanSession");
    layout->addWidget(CheckBoxCleanSession);
    ButtonNewSession = Named(new QPushButton(NewSessionCommandText(), fContent), "ButtonNewSession");
    ButtonNewSession->setToolTip(TUiText::tr("Verbindet den Broker einmal mit sauberer Sitzung neu: Er vergisst, was er "
                                             "für diesen Client hielt. QoS-2-Nachrichten, die auf seine Bestätigung "
                                             "warten, werden aufgegeben und gezählt; QoS-1-Nachrichten gehen erneut an "
                                             "ihn. Hilft, wenn Nachrichten nicht vorankommen."));
    // Return closes the editor; it never starts a session.
    ButtonNewSession->setAutoDefault(false);
    layout->addWidget(ButtonNewSession, 0, Qt::AlignLeft);
    // The broker is fetched at the time of the click, so a form that has lost its item ignores the
    // button.
    connect(ButtonNewSession, &QPushButton::clicked, this, [this] {
        if (TResourceMQTTBroker* b = Broker())
            b->StartNewSession();
    });
    CheckBoxCapturesShow = Named(new QCheckBox(TUiText::tr("Aufzeichnung anzeigen"), fContent), "CheckBoxCapturesShow");
    layout->addWidget(CheckBoxCapturesShow);
    CheckBoxUseAsDefault = Named(new QCheckBox(TUiText::tr("Als Standard Broker für neue Variablen verwenden"), fContent),
                                 "CheckBoxUseAsDefault");
    layout->addWidget(CheckBoxUseAsDefault);
    // A spacer with factor 0 takes the spare height only while the capture panel is hidden. Once
    // the panel is visible, its factor of 1 claims all of it, so the settings above keep their
    // size when the window is pulled taller.
    layout->addStretch(0);

    PanelCaptures = Named(new QWidget(fContent), "PanelCaptures");
    auto* captureLayout = new QVBoxLayout(PanelCaptures);
    captureLayout->setContentsMargins(0, 0, 0, 0);
    auto* line = new QFrame(PanelCaptures);
    line->setFrameShape(QFrame::HLine);
    captureLayout->addWidget(line);
    MQTTCaptureSelector = new TMQTTCaptureSelectorFrame(PanelCaptures);
    MQTTCaptureSelector->setObjectName(QStringLiteral("MQTTCaptureSelector"));
    captureLayout->addWidget(MQTTCaptureSelector, 1);
    layout->addWidget(PanelCaptures, 1);
    // ShowCaptures tells from isHidden whether it has to open the panel and give it the remembered
    // height. The panel must therefore start explicitly hidden.
    PanelCaptures->hide();

    // The connection state has a row of its own above the buttons: a reason
    // ("Getrennt (Anmeldung abgelehnt: ...)") or a long client ID wraps there
    // and is read whole at the opening width, without widening the window.
    PanelConnectionState = Named(new QWidget(this), "PanelConnectionState");
    auto* stateRow = new QHBoxLayout(PanelConnectionState);
    const QMargins buttonMargins = fButtons->layout()->contentsMargins();
    // Left and right margins are copied from the button row so that lamp and buttons line up; the
    // bottom margin is 0 because the button row brings its own space at the top.
    stateRow->setContentsMargins(buttonMargins.left(), buttonMargins.top(), buttonMargins.right(), 0);
    ShapeConnectionState = Named(new TStateShape(PanelConnectionState), "ShapeConnectionState");
    LabelConnectionState = Named(new TWrappedLabel(TUiText::tr("Getrennt"), PanelConnectionState), "LabelConnectionState");
    // Room for a reason or a client ID from the start: connecting does not
    // move the buttons under the mouse; only a longer text makes the window taller.
    LabelConnectionState->SetMinimumLines(2);
    stateRow->addWidget(ShapeConnectionState, 0, Qt::AlignTop);
    stateRow->addWidget(LabelConnectionState, 1);
    ShapeConnectionState->SetBrushColor(QColor(255, 0, 0));
    fButtonHelp->setToolTip(TUiText::tr("Zeigt die integrierte Hilfe an bzw. bledet diese wieder aus"));

    // Opening needs an existing manager, while closing copes without one. The Open calls can
    // return null, so their result is tested before a hint or a change event is attached.
    TUIManager* m = GetUIManager();
    // An unnamed broker shows its default name as a grey hint in the empty field.
    if (TUIControl* c = m->OpenEditProperty(EditEditName, broker, QStringLiteral("EditName")))
        c->SetTextHint(broker->GetDefaultName());
    m->OpenEditProperty(EditAddress, broker, QStringLiteral("Address"));
    // The limits are the usable TCP ports: 0 is left out and 65535 is the highest 16-bit number.
    m->OpenNumberBoxProperty(NumberBoxPort, broker, QStringLiteral("Port"), 1, 65535);
    m->OpenEditProperty(EditUsername, broker, QStringLiteral("Username"));
    m->OpenEditProperty(EditPassword, broker, QStringLiteral("Password"));
    m->OpenEditProperty(EditClientID, broker, QStringLiteral("ClientID"));
    // 0 is accepted on purpose of the protocol: in MQTT a keep-alive of 0 switches the mechanism
    // off.
    m->OpenNumberBoxProperty(NumberBoxKeepAlive, broker, QStringLiteral("KeepAlive"), 0, 3600);
    m->OpenNumberBoxProperty(NumberBoxConnectTimeout, broker, QStringLiteral("ConnectTimeout"), 0, 3600);
    // Switching the connection locks or frees the settings, so the box reports to Changed, and so
    // does the capture box below. The remaining fields of the broker influence nothing else in the
    // dialog and are bound without a change event.
    if (TUIControl* c = m->OpenCheckBoxProperty(CheckBoxConnect, broker, QStringLiteral("Connect")))
        c->RegisterChangeEvent([this](QObject* aSender) { Changed(aSender); });
    m->OpenCheckBoxProperty(CheckBoxCleanSession, broker, QStringLiteral("CleanSession"));
    // The property belongs to the broker's capture list, not to the broker itself.
    if (TUIControl* c = m->OpenCheckBoxProperty(CheckBoxCapturesShow, broker->Captures(), QStringLiteral("Show")))
        c->RegisterChangeEvent([this](QObject* aSender) { Changed(aSender); });
    MQTTCaptureSelector->OpenResource(broker, broker->Captures());
    m->OpenUseAsDefault(CheckBoxUseAsDefault, broker, drtMQTTBroker);
    // The clicked signal comes from the user and not from setChecked, so a refresh of the box does
    // not set the default broker.
    connect(CheckBoxUseAsDefault, &QCheckBox::clicked, this, [this] { SetUseAsDefault(CheckBoxUseAsDefault); });

    Finish(11, aCanCancel, false);
    // The local variable layout hides the member function of the same name, hence the qualified
    // call.
    auto* outer = static_cast<QVBoxLayout*>(QWidget::layout());
    // The position is looked up, so the state row lands directly above the buttons whatever else
    // the outer layout contains.
    outer->insertWidget(outer->indexOf(fButtons), PanelConnectionState);
    // The width has to be set before Changed runs: the state text wraps at width(), and
    // ShowCaptures, called from Changed(nullptr), derives the window's height limits from the
    // lines it needs.
    resize(300, BaseHeight());
    Changed(nullptr);
    // What is typed at once names the broker.
    EditEditName->setFocus(Qt::OtherFocusReason);
}

// Releases the bindings while the controls still exist; QWidget deletes them later, in its own
// destructor. ShowCaptures comes last because it still needs the panel and its layout for
// measuring.
TMQTTBrokerEditorForm::~TMQTTBrokerEditorForm()
{
    for (QWidget* w : std::initializer_list<QWidget*>{ EditEditName, EditAddress, NumberBoxPort, EditUsername, EditPassword,
                                                       EditClientID, NumberBoxKeepAlive, NumberBoxConnectTimeout, CheckBoxConnect,
                                                       CheckBoxCleanSession, CheckBoxCapturesShow })
        CloseBinding(w);
    MQTTCaptureSelector->CloseResource();
    // Stores the panel's height.
    ShowCaptures(false);
}

// Null when the form has no item any more; callers test for that. The cast is covered by the type
// check in the constructor.
TResourceMQTTBroker* TMQTTBrokerEditorForm::Broker() const
{
    return static_cast<TResourceMQTTBroker*>(ResourceItem());
}

// The central refresh. A null sender means everything, CheckBoxConnect stands for the connection
// part and CheckBoxCapturesShow for the panel. EditCallback uses the same route for a state change
// reported by the broker, passing CheckBoxConnect although nobody clicked it.
void TMQTTBrokerEditorForm::Changed(QObject* aSender)
{
    TResourceMQTTBroker* broker = Broker();
    if (!broker)
        return;
    if (!aSender || aSender == CheckBoxConnect) {
        // The settings cannot change while the broker is meant to be connected.
        const bool editable = !broker->Connect();
        for (QWidget* w : std::initializer_list<QWidget*>{ LabelAddress, EditAddress, LabelPort, NumberBoxPort, LabelUsername,
                                                           EditUsername, LabelPassword, EditPassword, LabelClientID, EditClientID,
                                                           LabelKeepAlive, NumberBoxKeepAlive, LabelConnectTimeout,
                                                           NumberBoxConnectTimeout, CheckBoxCleanSession })
            w->setEnabled(editable);
        // A new session needs the broker switched on.
        ButtonNewSession->setEnabled(broker->CanStartNewSession());
        // Colour and text follow the real connection, whereas the locking above follows the wish
        // to be connected. A broker that is switched on but still trying is therefore locked and
        // red.
        if (broker->GetConnected()) {
            ShapeConnectionState->SetBrushColor(QColor(0, 255, 0));
            LabelConnectionState->setText(TUiText::tr("Verbunden (ClientID %1)").arg(broker->AssignedClient()));
        } else {
            ShapeConnectionState->SetBrushColor(QColor(255, 0, 0));
            // Why the last attempt failed: "Getrennt (Verbindung abgelehnt)".
            const QString fault = broker->ConnectionFault();
            LabelConnectionState->setText(fault.isEmpty() ? TUiText::tr("Getrennt")
                                                          : TUiText::tr("Getrennt (%1)").arg(fault));
        }
        // Opening runs ShowCaptures below, which fits the height anyway.
        if (aSender)
            FitStateRow();
    }
    // Runs after the state text is set, so that the heights are measured with the text the row
    // will show.
    if (!aSender || aSender == CheckBoxCapturesShow)
        ShowCaptures(broker->Captures()->Show());
}

// The window's height without the capture panel. The content's size hint includes a visible panel,
// so its share and one spacing are taken off again. With a content of 700, of which the panel is
// 200 and the spacing 6, a state row of 40 and buttons of 40, the result is 700 + 40 + 40 - 206 =
// 574.
int TMQTTBrokerEditorForm::BaseHeight() const
{
    // Measured from what the settings need, so that the panel gets exactly
    // the height it had (a fixed figure let it grow at every opening).
    QLayout* content = fContent->layout();
    int height = content->sizeHint().height() + StateRowHeight() + fButtons->sizeHint().height();
    // A hidden widget takes no part in the layout's hint, so in that case there is nothing to
    // subtract.
    if (!PanelCaptures->isHidden())
        if (QLayoutItem* panel = content->itemAt(content->indexOf(PanelCaptures)))
            height -= panel->sizeHint().height() + qMax(0, content->spacing());
    return height;
}

// Qt answers -1 when a layout has no height that depends on its width; the lower bound of 0 keeps
// that out of the sums.
int TMQTTBrokerEditorForm::StateRowHeight() const
{
    // As many lines as the state needs at the window's width.
    return qMax(0, PanelConnectionState->layout()->totalHeightForWidth(width()));
}

// Adjusts the window after the state text or the width has changed. It compares the row's present
// height with the one last applied, kept in fStateRowHeight, and does nothing when they agree.
void TMQTTBrokerEditorForm::FitStateRow()
{
    const int row = StateRowHeight();
    if (row == fStateRowHeight)
        return;
    // With the panel hidden the window has a fixed height, so it cannot simply be resized.
    // ShowCaptures(false) measures again, moves both limits and also updates fStateRowHeight.
    if (PanelCaptures->isHidden()) {
        ShowCaptures(false);
        return;
    }
    // The captures keep their height; the window takes the difference.
    const int grow = row - fStateRowHeight;
    // Noted before the resize, because a resize leads through DoResize back into this method; the
    // nested call must find equal heights and return. If the row grows from 40 to 56, the window
    // gets 16 more, and a shorter text gives the space back.
    fStateRowHeight = row;
    // The lower limit contains the state row, so it has to move with it; otherwise the user could
    // squeeze the panel below its minimum, or a shorter row would keep the window needlessly tall.
    setMinimumHeight(BaseHeight() + qMax(0, fContent->layout()->spacing()) + cMinCaptureHeight);
    resize(width(), height() + grow);
    KeepInWorkArea();
}

void TMQTTBrokerEditorForm::DoResize()
{
    // A narrower window may wrap the state into one more line.
    FitStateRow();
}

void TMQTTBrokerEditorForm::ShowCaptures(bool aShow)
{
    // The settings key contains the panel's object name, here "PanelCaptures.Height".
    const QString heightName = QStringLiteral("%1.Height").arg(PanelCaptures->objectName());
    TDrawManager::DirectLock(this);
    // An earlier call may have fixed the height with equal limits. Both are opened first, since a
    // resize outside the limits would be cut back to them.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    // Recorded before the resize below, so that FitStateRow, called on the way, sees no difference
    // and does not start a second adjustment.
    fStateRowHeight = StateRowHeight();
    const int base = BaseHeight();
    // The panel comes below the settings, one layout spacing apart.
    const int spacing = qMax(0, fContent->layout()->spacing());
    if (aShow) {
        // Only a hidden panel gets the stored height. If the panel is already open, the height the
        // user has pulled it to stays, and just the lower limit is renewed.
        if (PanelCaptures->isHidden()) {
            int panel = qMax(cMinCaptureHeight, LoadValue(kSettings, heightName, cDefaultCaptureHeight));
            // A stored height never pushes the buttons below the screen.
            const QRect wanted(pos(), QSize(width(), base + spacing + panel));
            const QMargins frame = ExpectedFrameMargins(this);
            const QRect fitted = FitIntoItsWorkArea(wanted, frame);
            // The panel gives up what does not fit. With a base of 500, a spacing of 6 and a
            // stored 300 the window wants 806; if 700 fit, 106 are missing and the panel opens
            // with 194, unless cMinCaptureHeight is more.
            panel = qMax(cMinCaptureHeight, panel - (wanted.height() - fitted.height()));
            // Fitting can also shift the window, for instance upwards when it sits low on the
            // screen; it is moved before it grows.
            if (fitted.topLeft() != pos())
                move(fitted.topLeft());
            PanelCaptures->show();
            resize(width(), base + spacing + panel);
        }
        // The user may make the panel smaller, down to cMinCaptureHeight, but cannot push it into
        // the settings. There is no upper limit in this state.
        setMinimumHeight(base + spacing + cMinCaptureHeight);
    } else {
        // A panel squeezed below the minimum is not remembered.
        if (!PanelCaptures->isHidden() && PanelCaptures->height() >= cMinCaptureHeight)
            StoreValue(kSettings, heightName, PanelCaptures->height());
        // The height has to be stored above before this resize, which leaves no room for the
        // panel.
        resize(width(), base);
        PanelCaptures->hide();
        // Only the width can change now.
        setMinimumHeight(base);
        setMaximumHeight(base);
    }
    TDrawManager::DirectUnLock(this);
    // Lays the children out now instead of at the next event, so that the window is settled when
    // KeepInWorkArea looks at it.
    if (layout())
        layout()->activate();
    KeepInWorkArea();
}

// Called with notifications of the model. Just a connection change of the edited broker matters;
// it refreshes the state row and the locking without touching the capture panel.
void TMQTTBrokerEditorForm::EditCallback(TResourceItem* aSender, TEditCallbackType aCallbackType)
{
    if (aCallbackType == ectConnectedChanged && aSender == ResourceItem())
        Changed(CheckBoxConnect);
}

void TMQTTBrokerEditorForm::SetUseAsDefault(QObject* aSender)
{
    (void)aSender;
    if (TUIManager* m = GetUIManager())
        m->SetUseAsDefault(CheckBoxUseAsDefault, Broker(), drtMQTTBroker);
}

// TMQTTVariableEditorForm --------------------------------------------------------------

TMQTTVariableEditorForm::TMQTTVariableEditorForm(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType)
    : TSmallEditorForm(aResourceItem, aCanCancel, aDefaultResourceType)
{
    setWindowTitle(TUiText::tr("MQTT-Variable"));
    setObjectName(QStringLiteral("MQTTVariableEditorForm"));
    // The one type check of this dialog; Variable() builds on it. As in the broker form, the throw
    // comes before any control has been created.
    auto* variable = dynamic_cast<TResourceMQTTVariable*>(aResourceItem);
    if (!variable)
        throw EVeskError(QStringLiteral("TMQTTVariableEditorForm: Internal Error (no MQTT variable)!"));
    fContent->setMinimumWidth(400);
    auto* layout = static_cast<QVBoxLayout*>(fContent->layout());
    PageControl = Named(new QTabWidget(fContent), "PageControl");
    layout->addWidget(PageControl, 1);
    // Each page scrolls, so the window keeps its size with every page.
    auto addPage = [&](QWidget*& aSheet, const char* aName, const QString& aCaption) {
        auto* scroll = Named(new QScrollArea(PageControl), aName);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* page = new QWidget(scroll);
        // Two widgets carry related names: the scroll area, which is the tab itself, is
        // "TabSheetAnalog", and the page inside it becomes "PanelAnalog". ShowPage and the
        // remembered page work with the scroll area, the blocks below with the returned inner
        // page.
        page->setObjectName(QString::fromLatin1(aName).replace(QLatin1String("TabSheet"), QLatin1String("Panel")));
        // A layout created with a parent installs itself there. The blocks below fetch it again
        // with a static_cast, so it has to remain a vertical box layout.
        new QVBoxLayout(page);
        scroll->setWidget(page);
        PageControl->addTab(scroll, aCaption);
        aSheet = scroll;
        return page;
    };
    QWidget* pageGeneral = addPage(TabSheetGeneral, "TabSheetGeneral", TUiText::tr("Allgemeines"));
    QWidget* pageSubscription = addPage(TabSheetSubscription, "TabSheetSubscription", TUiText::tr("Subscription"));
    QWidget* pageAnalog = addPage(TabSheetAnalog, "TabSheetAnalog", TUiText::tr("Analog"));
    QWidget* pageEvaluations = addPage(TabSheetEvaluations, "TabSheetEvaluations", TUiText::tr("Auswertetabelle"));
    QWidget* pageCaptures = addPage(TabSheetCaptures, "TabSheetCaptures", TUiText::tr("Aufzeichnung"));

    // "Allgemeines"
    {
        QWidget* page = pageGeneral;
        auto* l = static_cast<QVBoxLayout*>(page->layout());
        EditEditName = Named(new QLineEdit(page), "EditEditName");
        AddLabeled(l, TUiText::tr("Name"), EditEditName);
        MemoDescription = Named(new QPlainTextEdit(page), "MemoDescription");
        AddLabeled(l, TUiText::tr("Beschreibung"), MemoDescription);
        CheckBoxWatch = Named(new QCheckBox(TUiText::tr("Variable im Überwachungsfenster anzeigen"), page), "CheckBoxWatch");
        l->addWidget(CheckBoxWatch);
        CheckBoxCapturesRecordAndShow = Named(new QCheckBox(TUiText::tr("Datenempfang protokollieren und anzeigen"), page),
                                              "CheckBoxCapturesRecordAndShow");
        l->addWidget(CheckBoxCapturesRecordAndShow);
        CheckBoxReceiptionDisabled = Named(new QCheckBox(TUiText::tr("Datenempfang deaktivieren (zu Testzwecken)"), page),
                                           "CheckBoxReceiptionDisabled");
        l->addWidget(CheckBoxReceiptionDisabled);
        l->addStretch(1);
    }

    // "Subscription"
    {
        QWidget* page = pageSubscription;
        auto* l = static_cast<QVBoxLayout*>(page->layout());
        NodeSelectorMQTTBroker = Named(new TNodeSelectorFrame(page), "NodeSelectorMQTTBroker");
        l->addWidget(NodeSelectorMQTTBroker);
        MQTTTopicSelectorSubscription = Named(new TMQTTTopicSelectorFrame(page), "MQTTTopicSelectorSubscription");
        l->addWidget(MQTTTopicSelectorSubscription);

        ComboBoxSubscriptionParseMode = Named(new TComboBox(page), "ComboBoxSubscriptionParseMode");
        ComboBoxSubscriptionParseMode->SetStyle(csDropDownList);
        LabelSubscriptionParseMode = AddLabeled(l, TUiText::tr("Parser"), ComboBoxSubscriptionParseMode);
        // One card for each way of reading the payload; step 2 of Changed picks the visible one.
        // The direct card stays empty because that mode has nothing to set.
        CardPanelParser = Named(new TCardPanel(page), "CardPanelParser");
        CardParserDirect = CardPanelParser->AddCard(VariableParseModeName(vpmDirect));
        CardParserJSONSelector = CardPanelParser->AddCard(VariableParseModeName(vpmJSONSelector));
        CardParserJSONDirect = CardPanelParser->AddCard(VariableParseModeName(vpmJSONDirect));
        {
            auto* cl = new QVBoxLayout(CardParserJSONSelector);
            cl->setContentsMargins(0, 0, 0, 0);
            JSONComboBoxJSONPathSelector = Named(new TVeskJSONComboBox(CardParserJSONSelector), "JSONComboBoxJSONPathSelector");
            AddLabeled(cl, TUiText::tr("JSON Element"), JSONComboBoxJSONPathSelector);
        }
        {
            auto* cl = new QVBoxLayout(CardParserJSONDirect);
            cl->setContentsMargins(0, 0, 0, 0);
            EditSubscribeJSONPathDirect = Named(new QLineEdit(CardParserJSONDirect), "EditSubscribeJSONPathDirect");
            AddLabeled(cl, TUiText::tr("JSON Pfad"), EditSubscribeJSONPathDirect);
        }
        l->addWidget(CardPanelParser);
        ComboBoxDataType = Named(new TComboBox(page), "ComboBoxDataType");
        ComboBoxDataType->SetStyle(csDropDownList);
        LabelDataType = AddLabeled(l, TUiText::tr("Datentyp"), ComboBoxDataType);
        EditTextFormat = Named(new QLineEdit(page), "EditTextFormat");
        SetHelpContext(EditTextFormat, 31);
        LabelTextFormat = AddLabeled(l, TUiText::tr("Text Formatierung"), EditTextFormat);
        CheckBoxEvaluationsActive = Named(new QCheckBox(TUiText::tr("Auswertetabelle verwenden"), page), "CheckBoxEvaluationsActive");
        l->addWidget(CheckBoxEvaluationsActive);
        l->addStretch(1);
    }

    // "Analog"
    {
        QWidget* page = pageAnalog;
        auto* l = static_cast<QVBoxLayout*>(page->layout());
        // Lays cells out in two columns with each label above its control. Cell i goes to column i
        // % 2 and to row (i / 2) * 2, its control one row below: the fourth cell, i = 3, has its
        // label in row 2 and its control in row 3 of column 1. The note follows under the last
        // pair, in row 4 for four cells and row 2 for two.
        auto numberGrid = [](TCard* aCard, const QList<QPair<QString, QWidget*>>& aCells, const QString& aNote = {}) {
            auto* grid = new QGridLayout(aCard);
            grid->setContentsMargins(0, 0, 0, 0);
            for (int i = 0; i < aCells.size(); ++i) {
                // The boxes were created on the page and move into the card here. Without that
                // they would not be switched together with it.
                aCells[i].second->setParent(aCard);
                grid->addWidget(LabelFor(aCells[i].first, aCells[i].second, aCard), (i / 2) * 2, i % 2);
                grid->addWidget(aCells[i].second, (i / 2) * 2 + 1, i % 2);
            }
            if (!aNote.isEmpty()) {
                auto* note = new QLabel(aNote, aCard);
                note->setWordWrap(true);
                grid->addWidget(note, int((aCells.size() + 1) / 2) * 2, 0, 1, 2);
            }
        };
        auto noteCard = [](TCard* aCard, const QString& aText) {
            auto* cl = new QVBoxLayout(aCard);
            cl->setContentsMargins(0, 0, 0, 0);
            auto* note = new QLabel(aText, aCard);
            note->setWordWrap(true);
            cl->addWidget(note);
            // The stretch keeps the text at the top of the card.
            cl->addStretch(1);
        };

        ComboBoxAnalogCorrectionMode = Named(new TComboBox(page), "ComboBoxAnalogCorrectionMode");
        ComboBoxAnalogCorrectionMode->SetStyle(csDropDownList);
        AddLabeled(l, TUiText::tr("Wertkorrektur"), ComboBoxAnalogCorrectionMode);
        CardPanelAnalogCorrection = Named(new TCardPanel(page), "CardPanelAnalogCorrection");
        CardAnalogCorrectionDisabled = CardPanelAnalogCorrection->AddCard(QString());
        CardAnalogCorrectionDefault = CardPanelAnalogCorrection->AddCard(QString());
        CardAnalogCorrectionCustom = CardPanelAnalogCorrection->AddCard(QString());
        noteCard(CardAnalogCorrectionDisabled,
                 TUiText::tr("Es erfolgt keine Wertkorrektur.\nDer empfangene Zahlenwert wird direkt übernommen."));
        // These boxes are bound to the variable's own correction points further down. Two points,
        // each an input with its target, describe the correction.
        NumberBoxAnalogCorrectionCustomInput0 = DecimalBox(page, "NumberBoxAnalogCorrectionCustomInput0");
        NumberBoxAnalogCorrectionCustomDestination0 = DecimalBox(page, "NumberBoxAnalogCorrectionCustomDestination0");
        NumberBoxAnalogCorrectionCustomInput1 = DecimalBox(page, "NumberBoxAnalogCorrectionCustomInput1");
        NumberBoxAnalogCorrectionCustomDestination1 = DecimalBox(page, "NumberBoxAnalogCorrectionCustomDestination1");
        numberGrid(CardAnalogCorrectionCustom, { { TUiText::tr("Eingangswert 1"), NumberBoxAnalogCorrectionCustomInput0 },
                                                 { TUiText::tr("Zielwert 1"), NumberBoxAnalogCorrectionCustomDestination0 },
                                                 { TUiText::tr("Eingangswert 2"), NumberBoxAnalogCorrectionCustomInput1 },
                                                 { TUiText::tr("Zielwert 2"), NumberBoxAnalogCorrectionCustomDestination1 } });
        // The same four fields once more, for the modes with fixed points. They have no binding;
        // step 4 of Changed writes the values in use into them, so that the user sees what the
        // chosen mode does.
        NumberBoxAnalogCorrectionDefaultInput0 = DecimalBox(page, "NumberBoxAnalogCorrectionDefaultInput0");
        NumberBoxAnalogCorrectionDefaultDestination0 = DecimalBox(page, "NumberBoxAnalogCorrectionDefaultDestination0");
        NumberBoxAnalogCorrectionDefaultInput1 = DecimalBox(page, "NumberBoxAnalogCorrectionDefaultInput1");
        NumberBoxAnalogCorrectionDefaultDestination1 = DecimalBox(page, "NumberBoxAnalogCorrectionDefaultDestination1");
        numberGrid(CardAnalogCorrectionDefault, { { TUiText::tr("Eingangswert 1"), NumberBoxAnalogCorrectionDefaultInput0 },
                                                  { TUiText::tr("Zielwert 1"), NumberBoxAnalogCorrectionDefaultDestination0 },
                                                  { TUiText::tr("Eingangswert 2"), NumberBoxAnalogCorrectionDefaultInput1 },
                                                  { TUiText::tr("Zielwert 2"), NumberBoxAnalogCorrectionDefaultDestination1 } });
        // Disabled after numberGrid, because by then the boxes and their labels are children of
        // the card.
        TDrawManager::EnableAll(CardAnalogCorrectionDefault, false);
        l->addWidget(CardPanelAnalogCorrection);

        ComboBoxAnalogLimitMode = Named(new TComboBox(page), "ComboBoxAnalogLimitMode");
        ComboBoxAnalogLimitMode->SetStyle(csDropDownList);
        AddLabeled(l, TUiText::tr("Limit"), ComboBoxAnalogLimitMode);
        CardPanelAnalogLimit = Named(new TCardPanel(page), "CardPanelAnalogLimit");
        // Limits work like the correction: a disabled card shows the values a fixed mode uses, and
        // a card with bound boxes appears for the custom mode.
        CardAnalogLimitDefault = CardPanelAnalogLimit->AddCard(QString());
        CardAnalogLimitCustom = CardPanelAnalogLimit->AddCard(QString());
        // Creates a pick-list without free text. Its items come later, from the binding for the
        // editable cards or from the loops at the end of this block for the display ones.
        auto modeCombo = [&](const char* aName) {
            auto* combo = Named(new TComboBox(page), aName);
            combo->SetStyle(csDropDownList);
            return combo;
        };
        NumberBoxAnalogLimitCustomMinimum = DecimalBox(page, "NumberBoxAnalogLimitCustomMinimum");
        NumberBoxAnalogLimitCustomMaximum = DecimalBox(page, "NumberBoxAnalogLimitCustomMaximum");
        ComboBoxAnalogLimitCustomMinimumMode = modeCombo("ComboBoxAnalogLimitCustomMinimumMode");
        ComboBoxAnalogLimitCustomMaximumMode = modeCombo("ComboBoxAnalogLimitCustomMaximumMode");
        numberGrid(CardAnalogLimitCustom, { { TUiText::tr("Minimaler Wert"), NumberBoxAnalogLimitCustomMinimum },
                                            { TUiText::tr("Maximaler Wert"), NumberBoxAnalogLimitCustomMaximum },
                                            { TUiText::tr("Bei Unterschreitung"), ComboBoxAnalogLimitCustomMinimumMode },
                                            { TUiText::tr("Bei Überschreitung"), ComboBoxAnalogLimitCustomMaximumMode } });
        NumberBoxAnalogLimitDefaultMinimum = DecimalBox(page, "NumberBoxAnalogLimitDefaultMinimum");
        NumberBoxAnalogLimitDefaultMaximum = DecimalBox(page, "NumberBoxAnalogLimitDefaultMaximum");
        ComboBoxAnalogLimitDefaultMinimumMode = modeCombo("ComboBoxAnalogLimitDefaultMinimumMode");
        ComboBoxAnalogLimitDefaultMaximumMode = modeCombo("ComboBoxAnalogLimitDefaultMaximumMode");
        numberGrid(CardAnalogLimitDefault, { { TUiText::tr("Minimaler Wert"), NumberBoxAnalogLimitDefaultMinimum },
                                             { TUiText::tr("Maximaler Wert"), NumberBoxAnalogLimitDefaultMaximum },
                                             { TUiText::tr("Bei Unterschreitung"), ComboBoxAnalogLimitDefaultMinimumMode },
                                             { TUiText::tr("Bei Überschreitung"), ComboBoxAnalogLimitDefaultMaximumMode } });
        TDrawManager::EnableAll(CardAnalogLimitDefault, false);
        l->addWidget(CardPanelAnalogLimit);

        ComboBoxAnalogDirectionMode = modeCombo("ComboBoxAnalogDirectionMode");
        AddLabeled(l, TUiText::tr("Richtungsmodus"), ComboBoxAnalogDirectionMode);
        CardPanelAnalogDirection = Named(new TCardPanel(page), "CardPanelAnalogDirection");
        CardAnalogDirectionDisabled = CardPanelAnalogDirection->AddCard(QString());
        CardAnalogDirectionAutomatic = CardPanelAnalogDirection->AddCard(QString());
        CardAnalogDirectionCustom = CardPanelAnalogDirection->AddCard(QString());
        noteCard(CardAnalogDirectionDisabled, TUiText::tr("Es erfolgt keine Richtungserkennung."));
        const QString signNote = TUiText::tr("Die Richtungserkennung ist vorzeichenabhängig.\nDie Null-Toleranz bezieht sich auf "
                                             "die Differenz zwischen minimalem und maximalem Wert.");
        auto toleranceBox = [&](const char* aName) {
            TNumberBox* box = DecimalBox(page, aName);
            // Replaces the format set by DecimalBox. The percent sign is quoted text, so the box
            // holds the percentage itself: 2.5 is shown as 2.500%.
            box->SetDisplayFormat(QStringLiteral("0.000\"%\""));
            return box;
        };
        ComboBoxAnalogDirectionCustomSignInvertDirection = modeCombo("ComboBoxAnalogDirectionCustomSignInvertDirection");
        NumberBoxAnalogDirectionCustomSignZeroTolerance = toleranceBox("NumberBoxAnalogDirectionCustomSignZeroTolerance");
        numberGrid(CardAnalogDirectionCustom, { { TUiText::tr("Richtung"), ComboBoxAnalogDirectionCustomSignInvertDirection },
                                                { TUiText::tr("Null-Toleranz in Prozent"), NumberBoxAnalogDirectionCustomSignZeroTolerance } },
                   signNote);
        ComboBoxAnalogDirectionAutomaticInvertDirection = modeCombo("ComboBoxAnalogDirectionAutomaticInvertDirection");
        NumberBoxAnalogDirectionAutomaticZeroTolerance = toleranceBox("NumberBoxAnalogDirectionAutomaticZeroTolerance");
        numberGrid(CardAnalogDirectionAutomatic, { { TUiText::tr("Richtung"), ComboBoxAnalogDirectionAutomaticInvertDirection },
                                                   { TUiText::tr("Null-Toleranz in Prozent"), NumberBoxAnalogDirectionAutomaticZeroTolerance } },
                   signNote);
        // The two controls are disabled one by one here, so the labels and the note on this card
        // stay readable in their normal colour.
        ComboBoxAnalogDirectionAutomaticInvertDirection->setEnabled(false);
        NumberBoxAnalogDirectionAutomaticZeroTolerance->setEnabled(false);
        l->addWidget(CardPanelAnalogDirection);
        l->addStretch(1);

        // The unbound combos of the default cards get their names once.
        for (TComboBox* combo : { ComboBoxAnalogLimitDefaultMinimumMode, ComboBoxAnalogLimitDefaultMaximumMode }) {
            for (const QString& name : LimitMinMaxModeNames())
                combo->AddItem(name);
            // Nothing is selected until Changed has asked the variable which modes are in use.
            combo->SetItemIndex(-1);
        }
        for (const QString& name : OffOnNames())
            ComboBoxAnalogDirectionAutomaticInvertDirection->AddItem(name);
        ComboBoxAnalogDirectionAutomaticInvertDirection->SetItemIndex(-1);
    }

    // "Auswertetabelle"
    {
        QWidget* page = pageEvaluations;
        auto* l = static_cast<QVBoxLayout*>(page->layout());
        auto* tools = Named(new QToolBar(page), "ToolBarEvaluations");
        auto action = [&](const char* aName, const QString& aCaption) {
            // The actions belong to the form rather than to the tool bar, so they live as long as
            // the bindings that use them.
            auto* a = new QAction(aCaption, this);
            a->setObjectName(QLatin1String(aName));
            // The same pictures as the panels' list tools; the caption stays the tool tip.
            if (const QString picture = FrameActionPictureName(a->objectName()); !picture.isEmpty())
                SetActionPicture(a, picture);
            tools->addAction(a);
            return a;
        };
        // The object names of these four also choose their pictures through
        // FrameActionPictureName. They get no handler here: the list's binding takes them over
        // with RegisterAction and carries them out.
        ActionEvaluationAdd = action("ActionDefaultAdd", TUiText::tr("Hinzufügen"));
        ActionEvaluationRemove = action("ActionDefaultRemove", TUiText::tr("Löschen"));
        ActionEvaluationMoveUp = action("ActionDefaultMoveUp", TUiText::tr("Nach oben"));
        ActionEvaluationMoveDown = action("ActionDefaultMoveDown", TUiText::tr("Nach unten"));
        ToolButtonPresets = Named(new QToolButton(page), "ToolButtonPresets");
        ToolButtonPresets->setText(TUiText::tr("Vorlagen"));
        // The button has no action of its own, so a plain click opens the menu.
        ToolButtonPresets->setPopupMode(QToolButton::InstantPopup);
        auto* presets = new QMenu(ToolButtonPresets);
        ActionPresetOpenWeatherMap = presets->addAction(QStringLiteral("Open Weather Map"));
        ActionPresetOpenWeatherMap->setObjectName(QStringLiteral("ActionPresetOpenWeatherMap"));
        ActionPresetOpenWeatherMap->setStatusTip(TUiText::tr("Ersetzt alle Einträge durch die Open Weather Map Vorlage"));
        ActionPresetOpenWeatherMap->setToolTip(ActionPresetOpenWeatherMap->statusTip());
        ActionPresetBeaufortscale = presets->addAction(TUiText::tr("Beaufortskala"));
        ActionPresetBeaufortscale->setObjectName(QStringLiteral("ActionPresetBeaufortscale"));
        ActionPresetBeaufortscale->setStatusTip(TUiText::tr("Ersetzt alle Einträge durch die Beaufortskala"));
        ActionPresetBeaufortscale->setToolTip(ActionPresetBeaufortscale->statusTip());
        ToolButtonPresets->setMenu(presets);
        tools->addWidget(ToolButtonPresets);
        // The presets are not commands of the list binding; they go through ActionExecute, which
        // tells them apart by their action.
        connect(ActionPresetOpenWeatherMap, &QAction::triggered, this, [this] { ActionExecute(ActionPresetOpenWeatherMap); });
        connect(ActionPresetBeaufortscale, &QAction::triggered, this, [this] { ActionExecute(ActionPresetBeaufortscale); });
        l->addWidget(tools);

        ListViewEvaluations = Named(new TListView(page), "ListViewEvaluations");
        ListViewEvaluations->SetViewStyle(vsReport);
        // The list keeps no rows itself. Its content comes from the rules through the binding,
        // which is why a changed rule needs nothing more than an Invalidate to show up.
        ListViewEvaluations->SetOwnerData(true);
        ListViewEvaluations->SetOwnerDraw(true);
        ListViewEvaluations->SetReadOnly(true);
        ListViewEvaluations->SetColumnClick(false);
        int column = 0;
        for (const QString& title : { TUiText::tr("Vergleich"), TUiText::tr("Vergleichswert"), TUiText::tr("Wertstatus"),
                                      TUiText::tr("Ergebniswert"), TUiText::tr("Ergebnistext"), TUiText::tr("Textfarbe"),
                                      TUiText::tr("Text Hintergrundfarbe"), TUiText::tr("Tasten LED-Farbe") })
            TDrawManager::SetListViewColumn(ListViewEvaluations, column, title, 0, 90);
        l->addWidget(ListViewEvaluations, 1);

        PanelEvaluation = Named(new QWidget(page), "PanelEvaluation");
        auto* grid = new QGridLayout(PanelEvaluation);
        grid->setContentsMargins(0, 0, 0, 0);
        // Two cards cover the comparison: one with bound controls for ordinary rules and one with
        // fixed, disabled controls for the rule with ecmDefault, which has no condition to edit.
        CardPanelEvaluationCompare = Named(new TCardPanel(PanelEvaluation), "CardPanelEvaluationCompare");
        CardEvaluationCompare = CardPanelEvaluationCompare->AddCard(QString());
        CardEvaluationCompareDefault = CardPanelEvaluationCompare->AddCard(QString());
        // Builds either card with the same geometry, so switching between them does not make the
        // fields jump. The controls are handed back through the reference parameters.
        auto compareCard = [](TCard* aCard, TComboBox*& aCombo, QLineEdit*& aEdit, const char* aComboName, const char* aEditName) {
            auto* cg = new QGridLayout(aCard);
            cg->setContentsMargins(0, 0, 0, 0);
            aCombo = Named(new TComboBox(aCard), aComboName);
            aCombo->SetStyle(csDropDownList);
            aEdit = Named(new QLineEdit(aCard), aEditName);
            cg->addWidget(LabelFor(TUiText::tr("&Vergleich"), aCombo, aCard), 0, 0);
            cg->addWidget(LabelFor(TUiText::tr("Ver&gleichswert"), aEdit, aCard), 0, 1);
            cg->addWidget(aCombo, 1, 0);
            cg->addWidget(aEdit, 1, 1);
        };
        compareCard(CardEvaluationCompare, ComboBoxEvaluationCompareMode, EditEvaluationCompareValue, "ComboBoxEvaluationCompareMode",
                    "EditEvaluationCompareValue");
        compareCard(CardEvaluationCompareDefault, ComboBoxEvaluationCompareModeDefault, EditEvaluationCompareValueDefault,
                    "ComboBoxEvaluationCompareModeDefault", "EditEvaluationCompareValueDefault");
        for (const QString& name : CompareModeNames())
            ComboBoxEvaluationCompareModeDefault->AddItem(name);
        // The cast works because the names were added in the order of the enum.
        ComboBoxEvaluationCompareModeDefault->SetItemIndex(int(ecmDefault));
        ComboBoxEvaluationCompareModeDefault->setEnabled(false);
        EditEvaluationCompareValueDefault->setEnabled(false);
        grid->addWidget(CardPanelEvaluationCompare, 0, 0, 1, 2);

        ComboBoxEvaluationValueState = Named(new TComboBox(PanelEvaluation), "ComboBoxEvaluationValueState");
        ComboBoxEvaluationValueState->SetStyle(csDropDownList);
        LabelEvaluationValueState = LabelFor(TUiText::tr("&Status"), ComboBoxEvaluationValueState, PanelEvaluation);
        grid->addWidget(LabelEvaluationValueState, 1, 0);
        grid->addWidget(ComboBoxEvaluationValueState, 2, 0);

        CardPanelEvaluationTarget = Named(new TCardPanel(PanelEvaluation), "CardPanelEvaluationTarget");
        // A target card that only explains where the result comes from, for data types whose
        // result is not chosen by the user.
        auto textCard = [&](const QString& aText) {
            TCard* card = CardPanelEvaluationTarget->AddCard(QString());
            auto* cl = new QVBoxLayout(card);
            cl->setContentsMargins(0, 0, 0, 0);
            auto* note = new QLabel(aText, card);
            note->setWordWrap(true);
            cl->addWidget(note);
            return card;
        };
        // A target card with a pick-list, used for the two types where the rule itself names the
        // result: digital and weather.
        auto comboCard = [&](TComboBox*& aCombo, QLabel*& aLabel, const char* aName, const QString& aCaption) {
            TCard* card = CardPanelEvaluationTarget->AddCard(QString());
            auto* cl = new QVBoxLayout(card);
            cl->setContentsMargins(0, 0, 0, 0);
            aCombo = Named(new TComboBox(card), aName);
            aCombo->SetStyle(csDropDownList);
            aLabel = AddLabeled(cl, aCaption, aCombo);
            return card;
        };
        CardTargetNotValid = textCard(TUiText::tr("Der Ergebniswert ist nur bei gültigem Status verfügbar!"));
        CardTargetDigital = comboCard(ComboBoxEvaluationTargetValueDigital, LabelEvaluationTargetValueDigital,
                                      "ComboBoxEvaluationTargetValueDigital", TUiText::tr("Ergebnis&wert"));
        CardTargetAnalog = textCard(TUiText::tr("Der Ergebniswert entspricht dem Analogwert (nach Korrektur und Limits)"));
        CardTargetText = textCard(TUiText::tr("Der Ergebniswert ist 0 wenn der Text leer, ansonsten 1."));
        CardTargetDateTime = textCard(TUiText::tr("Der Ergebniswert entspricht dem Empfangswert als Datum bzw. Zeit."));
        CardTargetWeather = comboCard(ComboBoxEvaluationTargetValueWeather, LabelEvaluationTargetValueWeather,
                                      "ComboBoxEvaluationTargetValueWeather", TUiText::tr("&Ergebniswert"));
        // Spans two rows, next to the label and the combo of the value state, so that both columns
        // end at the same height.
        grid->addWidget(CardPanelEvaluationTarget, 1, 1, 2, 1);

        EditEvaluationTargetText = Named(new QLineEdit(PanelEvaluation), "EditEvaluationTargetText");
        SetHelpContext(EditEvaluationTargetText, 31);
        LabelEvaluationTargetText = LabelFor(TUiText::tr("Ergebnis&text"), EditEvaluationTargetText, PanelEvaluation);
        grid->addWidget(LabelEvaluationTargetText, 3, 0, 1, 2);
        grid->addWidget(EditEvaluationTargetText, 4, 0, 1, 2);
        ResourceSelectorFrameEvaluationTextColor =
            Named(new TResourceSelectorFrame(PanelEvaluation), "ResourceSelectorFrameEvaluationTextColor");
        ResourceSelectorFrameEvaluationTextBackgroundColor =
            Named(new TResourceSelectorFrame(PanelEvaluation), "ResourceSelectorFrameEvaluationTextBackgroundColor");
        grid->addWidget(ResourceSelectorFrameEvaluationTextColor, 5, 0);
        grid->addWidget(ResourceSelectorFrameEvaluationTextBackgroundColor, 5, 1);
        // The LED colour has its own binding call with the manager and is released with the other
        // rule controls in CloseEvaluation.
        ComboBoxEvaluationLEDColor = Named(new TveskLEDColorComboBox(PanelEvaluation), "ComboBoxEvaluationLEDColor");
        grid->addWidget(LabelFor(TUiText::tr("Tasten LED-Farbe"), ComboBoxEvaluationLEDColor, PanelEvaluation), 6, 0);
        grid->addWidget(ComboBoxEvaluationLEDColor, 7, 0);
        l->addWidget(PanelEvaluation);
        // Hidden until OpenEvaluation receives a rule.
        PanelEvaluation->hide();
    }

    // "Aufzeichnung"
    MQTTCaptureSelector = new TMQTTCaptureSelectorFrame(pageCaptures);
    MQTTCaptureSelector->setObjectName(QStringLiteral("MQTTCaptureSelector"));
    pageCaptures->layout()->addWidget(MQTTCaptureSelector);

    // "Testen"
    {
        // Placed below the tabs and not on one of them, so the effect of a setting can be watched
        // from whichever page is open.
        GroupBoxTest = Named(new QGroupBox(TUiText::tr("Testen"), fContent), "GroupBoxTest");
        auto* grid = new QGridLayout(GroupBoxTest);
        // The one field of this group that accepts input; what is typed here is tried as the
        // parsed value. The other fields are read-only and filled by UpdateTest.
        EditTestParsedValue = Named(new QLineEdit(GroupBoxTest), "EditTestParsedValue");
        MemoTestSourceData = Named(new QPlainTextEdit(GroupBoxTest), "MemoTestSourceData");
        MemoTestSourceData->setReadOnly(true);
        MemoTestSourceData->setMaximumHeight(48);
        grid->addWidget(LabelFor(TUiText::tr("Testwert"), EditTestParsedValue, GroupBoxTest), 0, 0);
        grid->addWidget(EditTestParsedValue, 1, 0);
        grid->addWidget(LabelFor(TUiText::tr("Empfangener Payload"), MemoTestSourceData, GroupBoxTest), 0, 1);
        grid->addWidget(MemoTestSourceData, 1, 1, 3, 1);
        // Either the numbers or a sentence with the state: a value that is not valid has no number
        // to show.
        CardPanelTestResult = Named(new TCardPanel(GroupBoxTest), "CardPanelTestResult");
        CardTestResultValid = CardPanelTestResult->AddCard(QString());
        CardTestResultNotValid = CardPanelTestResult->AddCard(QString());
        {
            auto* cg = new QGridLayout(CardTestResultValid);
            cg->setContentsMargins(0, 0, 0, 0);
            EditTestResultFloatValue = Named(new QLineEdit(CardTestResultValid), "EditTestResultFloatValue");
            EditTestResultScaleValue = Named(new QLineEdit(CardTestResultValid), "EditTestResultScaleValue");
            EditTestResultFloatValue->setReadOnly(true);
            EditTestResultScaleValue->setReadOnly(true);
            cg->addWidget(LabelFor(TUiText::tr("Ergebnis Zahlenwert"), EditTestResultFloatValue, CardTestResultValid), 0, 0);
            cg->addWidget(LabelFor(TUiText::tr("Ergebnis Prozentwert"), EditTestResultScaleValue, CardTestResultValid), 0, 1);
            cg->addWidget(EditTestResultFloatValue, 1, 0);
            cg->addWidget(EditTestResultScaleValue, 1, 1);
            auto* cl = new QVBoxLayout(CardTestResultNotValid);
            cl->setContentsMargins(0, 0, 0, 0);
            LabelTestResultNotValid = Named(new QLabel(CardTestResultNotValid), "LabelTestResultNotValid");
            LabelTestResultNotValid->setWordWrap(true);
            cl->addWidget(LabelTestResultNotValid);
        }
        grid->addWidget(CardPanelTestResult, 2, 0);
        EditTestResultStrValue = Named(new QLineEdit(GroupBoxTest), "EditTestResultStrValue");
        EditTestResultStrValue->setReadOnly(true);
        ShapeTestResultLEDColor = Named(new TStateShape(GroupBoxTest), "ShapeTestResultLEDColor");
        grid->addWidget(LabelFor(TUiText::tr("Ergebnis Text"), EditTestResultStrValue, GroupBoxTest), 3, 0);
        grid->addWidget(EditTestResultStrValue, 4, 0);
        auto* led = new QHBoxLayout;
        led->addWidget(new QLabel(TUiText::tr("LED"), GroupBoxTest));
        led->addWidget(ShapeTestResultLEDColor);
        led->addStretch(1);
        grid->addLayout(led, 4, 1);
        layout->addWidget(GroupBoxTest);
    }

    // Bindings ------------------------------------------------------------------------------
    TUIManager* m = GetUIManager();
    // Connects a binding with Changed. It accepts null, so the result of an Open call can be
    // passed in directly. The sender handed on is what Changed compares with its lists.
    auto changeEvent = [this](TUIControl* aBinding) {
        if (aBinding)
            aBinding->RegisterChangeEvent([this](QObject* aSender) { Changed(aSender); });
    };
    // "Allgemeines"
    if (TUIControl* c = m->OpenEditProperty(EditEditName, variable, QStringLiteral("EditName"))) {
        // The hint shows the name the variable goes by while this field is empty. A change also
        // reaches step 13 of Changed, which shows the caption as a hint in the description.
        c->SetTextHint(variable->GetDefaultName());
        changeEvent(c);
    }
    m->OpenMemoProperty(MemoDescription, variable, QStringLiteral("Description"));
    m->OpenCheckBoxProperty(CheckBoxWatch, variable, QStringLiteral("Watch"));
    changeEvent(m->OpenCheckBoxProperty(CheckBoxCapturesRecordAndShow, variable->Captures(), QStringLiteral("Record")));
    // Only the user's click shows what is recorded; a refresh (undo) must not write.
    connect(CheckBoxCapturesRecordAndShow, &QCheckBox::clicked, this, [this] {
        // The page of the captures depends on Show, not on Record. The change event of Record may
        // have run Changed with the old Show, so Changed is called once more after Show has been
        // brought in line.
        Variable()->Captures()->SetShow(Variable()->Captures()->Record());
        Changed(CheckBoxCapturesRecordAndShow);
    });
    m->OpenCheckBoxProperty(CheckBoxReceiptionDisabled, variable, QStringLiteral("ReceiptionDisabled"));

    // "Subscription"
    NodeSelectorMQTTBroker->OpenResourceEx(variable, QStringLiteral("Connection"), &TResourceMQTTBroker::staticMetaObject,
                                           TUiText::tr("MQTT-Broker"), [this](QObject* aSender) { ActionExecute(aSender); },
                                           ActionTypeSet(catDefaultEdit), uicfNilIsSelectable,
                                           [this](QObject* aSender) { Changed(aSender); });
    // A variable's topic offers no Retain; the frame hides it by itself.
    MQTTTopicSelectorSubscription->OpenResource(variable->MQTTSubscribeTopic(), TUiText::tr("Subscribe-Topic"),
                                                [this](QObject* aSender) { Changed(aSender); });
    changeEvent(m->OpenComboBoxProperty(ComboBoxSubscriptionParseMode, variable, QStringLiteral("SubscribeParseMode"), ParseModeNames()));
    if (TUIControl* c = m->OpenJSONProperty(JSONComboBoxJSONPathSelector, variable, QStringLiteral("SubscribeJSONPath")))
        c->SetTextHint(TUiText::tr("(JSON Element auswählen!)"));
    // Bound to the same property as the JSON selector above: one card picks the path from received
    // data, the other takes it as typed text. They are two views of one value.
    m->OpenEditProperty(EditSubscribeJSONPathDirect, variable, QStringLiteral("SubscribeJSONPath"));
    changeEvent(m->OpenComboBoxProperty(ComboBoxDataType, variable, QStringLiteral("DataType"), DataTypeNames()));
    if (TUIControl* c = m->OpenEditProperty(EditTextFormat, variable, QStringLiteral("TextFormat"))) {
        // An empty format stands for the default of the current data type. Changed renews this
        // hint when the type changes.
        c->SetTextHint(variable->DefaultTextFormat());
        changeEvent(c);
    }
    changeEvent(m->OpenCheckBoxProperty(CheckBoxEvaluationsActive, variable, QStringLiteral("EvaluationsActive")));

    // "Analog"
    changeEvent(m->OpenComboBoxProperty(ComboBoxAnalogCorrectionMode, variable, QStringLiteral("AnalogCorrectionMode"), CorrectionModeNames()));
    // The correction values are bound without a change event, since no step of Changed depends on
    // them. The mode above does report, because it decides which card is visible.
    m->OpenNumberBoxProperty(NumberBoxAnalogCorrectionCustomInput0, variable, QStringLiteral("AnalogCorrectionCustomInput0"));
    m->OpenNumberBoxProperty(NumberBoxAnalogCorrectionCustomDestination0, variable, QStringLiteral("AnalogCorrectionCustomDestination0"));
    m->OpenNumberBoxProperty(NumberBoxAnalogCorrectionCustomInput1, variable, QStringLiteral("AnalogCorrectionCustomInput1"));
    m->OpenNumberBoxProperty(NumberBoxAnalogCorrectionCustomDestination1, variable, QStringLiteral("AnalogCorrectionCustomDestination1"));
    changeEvent(m->OpenComboBoxProperty(ComboBoxAnalogLimitMode, variable, QStringLiteral("AnalogLimitMode"), LimitModeNames()));
    // Minimum and maximum accept each other's range while typing; they are put in order when a box
    // is left, by the connections at the end of this block.
    m->OpenNumberBoxProperty(NumberBoxAnalogLimitCustomMinimum, variable, QStringLiteral("AnalogLimitCustomMinimum"));
    m->OpenNumberBoxProperty(NumberBoxAnalogLimitCustomMaximum, variable, QStringLiteral("AnalogLimitCustomMaximum"));
    m->OpenComboBoxProperty(ComboBoxAnalogLimitCustomMinimumMode, variable, QStringLiteral("AnalogLimitCustomMinimumMode"), LimitMinMaxModeNames());
    m->OpenComboBoxProperty(ComboBoxAnalogLimitCustomMaximumMode, variable, QStringLiteral("AnalogLimitCustomMaximumMode"), LimitMinMaxModeNames());
    changeEvent(m->OpenComboBoxProperty(ComboBoxAnalogDirectionMode, variable, QStringLiteral("AnalogDirectionMode"), DirectionModeNames()));
    m->OpenComboBoxProperty(ComboBoxAnalogDirectionCustomSignInvertDirection, variable,
                            QStringLiteral("AnalogDirectionCustomSignInvertDirection"), OffOnNames());
    // The tolerance is a percentage, so the binding keeps it between 0 and 100.
    m->OpenNumberBoxProperty(NumberBoxAnalogDirectionCustomSignZeroTolerance, variable,
                             QStringLiteral("AnalogDirectionCustomSignZeroTolerance"), 0.0, 100.0);
    // Leaving a limit box keeps minimum and maximum in order (after the box took its text).
    connect(NumberBoxAnalogLimitCustomMinimum, &QAbstractSpinBox::editingFinished, this,
            [this] { ControlExit(NumberBoxAnalogLimitCustomMinimum); });
    connect(NumberBoxAnalogLimitCustomMaximum, &QAbstractSpinBox::editingFinished, this,
            [this] { ControlExit(NumberBoxAnalogLimitCustomMaximum); });

    // "Auswertetabelle"
    if (TFilteredUIControl* c = m->OpenListViewProperty(ListViewEvaluations, variable, 0, variable->Evaluations())) {
        // From here the binding carries out the four tools on the variable's rule list; the dialog
        // has no code of its own for them.
        c->RegisterAction(catDefaultAdd, ActionEvaluationAdd);
        c->RegisterAction(catDefaultRemove, ActionEvaluationRemove);
        c->RegisterAction(catDefaultMoveUp, ActionEvaluationMoveUp);
        c->RegisterAction(catDefaultMoveDown, ActionEvaluationMoveDown);
        // A selection in the list arrives in Changed as this sender and makes step 9 bind the
        // panel to the new rule.
        changeEvent(c);
    }

    // "Aufzeichnung": the variable is no connection, so no variable is made from a capture.
    MQTTCaptureSelector->OpenResource(variable, variable->Captures());

    // "Testen"
    connect(EditTestParsedValue, &QLineEdit::textEdited, this, [this] { Changed(EditTestParsedValue); });
    // QLineEdit has no signal for gaining the focus. The filter watches it and runs ControlEnter
    // and ControlExit, which hold reception back while a value is being tried.
    EditTestParsedValue->installEventFilter(this);

    // Binds the rule that is already selected, if there is one. With null nothing happens, as no
    // rule is open yet, and the panel remains hidden.
    OpenEvaluation(m->GetBoundValue<TResourceEvaluation>(ListViewEvaluations));
    Finish(30, aCanCancel, false);
    // A first size; showEvent enlarges it once when the first two pages need more room.
    resize(515, 546);
    Changed(nullptr);
    // Has to follow Changed, which decides on the visible tabs: a remembered page that is hidden
    // for this variable must not be chosen.
    ChoosePage(aCanCancel);
}

// Takes everything down in order: pending edits are settled first, then signals and the event
// filter are cut, then the bindings go, and the active page is stored at the end while the tabs
// still exist.
TMQTTVariableEditorForm::~TMQTTVariableEditorForm()
{
    // After a normal close, done() has already run this, and the second run finds nothing left to
    // do. It matters when the form is destroyed without having been closed: a reception held back
    // for a test would stay off.
    LeaveFocusedControl();
    // Hiding the dialog in the base destructors takes the focus and would finish the boxes' editing.
    for (QObject* o : std::initializer_list<QObject*>{ NumberBoxAnalogLimitCustomMinimum, NumberBoxAnalogLimitCustomMaximum,
                                                       EditTestParsedValue, CheckBoxCapturesRecordAndShow })
        o->disconnect(this);
    EditTestParsedValue->removeEventFilter(this);
    NodeSelectorMQTTBroker->CloseResource();
    MQTTTopicSelectorSubscription->CloseResource();
    // The rule's controls are released before the list whose selection they follow.
    CloseEvaluation();
    for (QWidget* w : std::initializer_list<QWidget*>{
             EditEditName, MemoDescription, CheckBoxWatch, CheckBoxCapturesRecordAndShow, CheckBoxReceiptionDisabled,
             ComboBoxSubscriptionParseMode, JSONComboBoxJSONPathSelector,
             EditSubscribeJSONPathDirect, ComboBoxDataType, EditTextFormat, CheckBoxEvaluationsActive, ComboBoxAnalogCorrectionMode,
             NumberBoxAnalogCorrectionCustomInput0, NumberBoxAnalogCorrectionCustomDestination0, NumberBoxAnalogCorrectionCustomInput1,
             NumberBoxAnalogCorrectionCustomDestination1, ComboBoxAnalogLimitMode, NumberBoxAnalogLimitCustomMinimum,
             NumberBoxAnalogLimitCustomMaximum, ComboBoxAnalogLimitCustomMinimumMode, ComboBoxAnalogLimitCustomMaximumMode,
             ComboBoxAnalogDirectionMode, ComboBoxAnalogDirectionCustomSignInvertDirection,
             NumberBoxAnalogDirectionCustomSignZeroTolerance, ListViewEvaluations })
        CloseBinding(w);
    MQTTCaptureSelector->CloseResource();
    // The tab widget's page is the scroll area, so a name such as "TabSheetAnalog" is stored.
    // "nil" matches no page, and ChoosePage then falls back to the general one.
    QWidget* page = PageControl->currentWidget();
    StoreValue(kSettings, QStringLiteral("ActivePage"), page ? page->objectName() : QStringLiteral("nil"));
}

// Null when the form has no item; otherwise of the type checked in the constructor.
TResourceMQTTVariable* TMQTTVariableEditorForm::Variable() const
{
    return static_cast<TResourceMQTTVariable*>(ResourceItem());
}

// Shows or hides a tab without removing it, so the indexes of the other tabs stay the same. A page
// that is not in the control is ignored, and an unchanged state causes no new layout.
void TMQTTVariableEditorForm::ShowPage(QWidget* aPage, bool aShow)
{
    const int index = PageControl->indexOf(aPage);
    if (index >= 0 && PageControl->isTabVisible(index) != aShow)
        PageControl->setTabVisible(index, aShow);
}

// Selects the page to start with. When the dialog can be cancelled this is the page stored last
// time; without cancel it is the general page. A stored name that is unknown or belongs to a
// hidden tab also leads to the general page.
void TMQTTVariableEditorForm::ChoosePage(bool aCanCancel)
{
    QWidget* page = TabSheetGeneral;
    if (aCanCancel) {
        const QString name = LoadValue(kSettings, QStringLiteral("ActivePage"), QStringLiteral("TabSheetGeneral"));
        for (int i = 0; i < PageControl->count(); ++i)
            if (PageControl->widget(i)->objectName() == name && PageControl->isTabVisible(i))
                page = PageControl->widget(i);
    }
    PageControl->setCurrentWidget(page);
}

// The central refresh. The numbered steps name the senders they depend on, and a null sender runs
// all of them. Steps later in the list use what earlier ones have set, above all the rule opened
// in step 9, so their order has to be kept.
void TMQTTVariableEditorForm::Changed(QObject* aSender)
{
    TResourceMQTTVariable* variable = Variable();
    if (!variable)
        return;
    if (aSender && aSender == EditTestParsedValue) {
        // Only text the user is typing is tried. The result is not shown from here; UpdateTest
        // does that when the model reports a changed value through EditCallback.
        if (EditTestParsedValue->hasFocus())
            variable->DoTest(EditTestParsedValue->text());
        return;
    }
    // Here the topic selector's event asks for the topic search. It is handled before the lock
    // below, because the search runs a modal dialog and the form should not be locked meanwhile.
    if (aSender && aSender == MQTTTopicSelectorSubscription) {
        SearchTopic();
        return;
    }
    // True when a step has to run. For the data type combo this holds in steps 3, 7, 11 and 12;
    // steps that do not list it are skipped. Without a sender it is true for all.
    auto from = [aSender](std::initializer_list<const QObject*> aSenders) {
        if (!aSender)
            return true;
        for (const QObject* o : aSenders)
            if (o == aSender)
                return true;
        return false;
    };
    // Paired with the unlock at the end. No step in between returns from the method, and a new one
    // must not either, or the form would stay locked.
    TDrawManager::DirectLock(this);
    // 1. Without a broker nothing of the subscription can be set.
    if (from({ NodeSelectorMQTTBroker })) {
        const bool connected = variable->Connection() != nullptr;
        for (QWidget* w : std::initializer_list<QWidget*>{ MQTTTopicSelectorSubscription, LabelSubscriptionParseMode,
                                                           ComboBoxSubscriptionParseMode, LabelDataType, ComboBoxDataType })
            w->setEnabled(connected);
        TDrawManager::EnableAll(MQTTTopicSelectorSubscription, connected);
        TDrawManager::EnableAll(CardPanelParser, connected);
    }
    // 2. Parser card.
    if (from({ ComboBoxSubscriptionParseMode })) {
        // An unlisted mode falls to the direct card, the one without settings.
        switch (variable->SubscribeParseMode()) {
        case vpmJSONSelector: CardPanelParser->SetActiveCard(CardParserJSONSelector); break;
        case vpmJSONDirect: CardPanelParser->SetActiveCard(CardParserJSONDirect); break;
        default: CardPanelParser->SetActiveCard(CardParserDirect); break;
        }
    }
    // 3. Data type.
    if (from({ ComboBoxDataType, NodeSelectorMQTTBroker })) {
        // The analog settings have a meaning for analog values only, so their tab disappears for
        // the other types.
        ShowPage(TabSheetAnalog, variable->DataType() == vdtAnalog);
        CheckBoxEvaluationsActive->setEnabled(variable->GetEvaluationsActiveEditable());
        // Weather is the one type without a text format to edit.
        const bool textFormat = variable->DataType() != vdtWeather;
        LabelTextFormat->setEnabled(textFormat);
        EditTextFormat->setEnabled(textFormat);
        // While the field is bound, the hint has to go through its binding; the placeholder is set
        // directly only if no binding is found.
        if (TUIControl* c = GetUIManager()->FindByControl(EditTextFormat, false))
            c->SetTextHint(variable->DefaultTextFormat());
        else
            EditTextFormat->setPlaceholderText(variable->DefaultTextFormat());
    }
    // 4. Correction card.
    if (from({ ComboBoxAnalogCorrectionMode })) {
        switch (variable->AnalogCorrectionMode()) {
        case acmDisabled: CardPanelAnalogCorrection->SetActiveCard(CardAnalogCorrectionDisabled); break;
        case acmCustom: CardPanelAnalogCorrection->SetActiveCard(CardAnalogCorrectionCustom); break;
        // Any mode other than disabled and custom has fixed points. Which ones is asked of the
        // variable, so a new mode needs no case here.
        default:
            CardPanelAnalogCorrection->SetActiveCard(CardAnalogCorrectionDefault);
            ShowUsedValue(NumberBoxAnalogCorrectionDefaultInput0, variable->UsedAnalogCorrectionInput0());
            ShowUsedValue(NumberBoxAnalogCorrectionDefaultDestination0, variable->UsedAnalogCorrectionDestination0());
            ShowUsedValue(NumberBoxAnalogCorrectionDefaultInput1, variable->UsedAnalogCorrectionInput1());
            ShowUsedValue(NumberBoxAnalogCorrectionDefaultDestination1, variable->UsedAnalogCorrectionDestination1());
            break;
        }
    }
    // 5. Limit card.
    if (from({ ComboBoxAnalogLimitMode })) {
        if (variable->AnalogLimitMode() == almCustom)
            CardPanelAnalogLimit->SetActiveCard(CardAnalogLimitCustom);
        else {
            CardPanelAnalogLimit->SetActiveCard(CardAnalogLimitDefault);
            ShowUsedValue(NumberBoxAnalogLimitDefaultMinimum, variable->UsedAnalogLimitMinimum());
            ShowUsedValue(NumberBoxAnalogLimitDefaultMaximum, variable->UsedAnalogLimitMaximum());
            // The combo was filled in the order of the enum, so the number of the mode is its
            // index.
            ComboBoxAnalogLimitDefaultMinimumMode->SetItemIndex(int(variable->UsedAnalogLimitMinimumMode()));
            ComboBoxAnalogLimitDefaultMaximumMode->SetItemIndex(int(variable->UsedAnalogLimitMaximumMode()));
        }
    }
    // 6. Direction card.
    if (from({ ComboBoxAnalogDirectionMode })) {
        // The automatic card displays values in use and is filled here; the custom card needs
        // nothing, since its controls are bound.
        switch (variable->AnalogDirectionMode()) {
        case admAutomaticSign:
            CardPanelAnalogDirection->SetActiveCard(CardAnalogDirectionAutomatic);
            ShowUsedValue(NumberBoxAnalogDirectionAutomaticZeroTolerance, variable->UsedAnalogDirectionZeroTolerance());
            ComboBoxAnalogDirectionAutomaticInvertDirection->SetItemIndex(variable->UsedAnalogDirectionInvertDirection() ? 1 : 0);
            break;
        case admCustomSign: CardPanelAnalogDirection->SetActiveCard(CardAnalogDirectionCustom); break;
        default: CardPanelAnalogDirection->SetActiveCard(CardAnalogDirectionDisabled); break;
        }
    }
    // 7. Rules page.
    if (from({ CheckBoxEvaluationsActive, ComboBoxDataType }))
        ShowPage(TabSheetEvaluations, variable->UsedEvaluationsActive());
    // 8. Captures page.
    if (from({ CheckBoxCapturesRecordAndShow }))
        ShowPage(TabSheetCaptures, variable->Captures()->Show());
    // 9. The rule panel follows the selected rule.
    if (from({ ListViewEvaluations })) {
        // Null when no rule is selected; OpenEvaluation then hides the panel, and no compare card
        // is chosen.
        OpenEvaluation(GetUIManager()->GetBoundValue<TResourceEvaluation>(ListViewEvaluations));
        if (fActiveResourceEvaluation)
            CardPanelEvaluationCompare->SetActiveCard(fActiveResourceEvaluation->GetCompareMode() == ecmDefault
                                                          ? CardEvaluationCompareDefault
                                                          : CardEvaluationCompare);
    }
    // Read after step 9, which may just have opened another rule or none. The remaining steps must
    // not work with the old one.
    TResourceEvaluation* rule = fActiveResourceEvaluation;
    // 10. Target enabling.
    if (from({ ListViewEvaluations, ComboBoxEvaluationValueState })) {
        // Three degrees: a valid state allows the result value, text and colours; an invisible one
        // allows none of them; the states in between keep text and colours but no value. Without a
        // rule both flags are false.
        const bool valid = rule && rule->ValueState() == vvsValid;
        for (QWidget* w : std::initializer_list<QWidget*>{ LabelEvaluationTargetValueDigital, ComboBoxEvaluationTargetValueDigital,
                                                           LabelEvaluationTargetValueWeather, ComboBoxEvaluationTargetValueWeather })
            w->setEnabled(valid);
        const bool visible = rule && rule->ValueState() != vvsInvisible;
        LabelEvaluationTargetText->setEnabled(visible);
        EditEvaluationTargetText->setEnabled(visible);
        ResourceSelectorFrameEvaluationTextColor->setEnabled(visible);
        ResourceSelectorFrameEvaluationTextBackgroundColor->setEnabled(visible);
        TDrawManager::EnableAll(ResourceSelectorFrameEvaluationTextColor, visible);
        TDrawManager::EnableAll(ResourceSelectorFrameEvaluationTextBackgroundColor, visible);
    }
    // 11. Target card.
    if (from({ ListViewEvaluations, ComboBoxDataType, ComboBoxEvaluationValueState })) {
        // Starts from the explanation that no result is available and replaces it only for a valid
        // rule. A data type without a case keeps that explanation as well.
        TCard* card = CardTargetNotValid;
        if (rule && rule->ValueState() == vvsValid) {
            switch (variable->DataType()) {
            case vdtDigital: card = CardTargetDigital; break;
            case vdtAnalog: card = CardTargetAnalog; break;
            case vdtText: card = CardTargetText; break;
            case vdtDateTimeISO8601: card = CardTargetDateTime; break;
            case vdtWeather: card = CardTargetWeather; break;
            }
        }
        CardPanelEvaluationTarget->SetActiveCard(card);
    }
    // 12. Target text hint.
    if (from({ EditTextFormat, ComboBoxDataType })) {
        // The target text is bound only while a rule is open, so the manager is not asked without
        // one. In both branches the variable's format is the hint, because it applies when the
        // rule has no text of its own.
        if (TUIControl* c = rule ? GetUIManager()->FindByControl(EditEvaluationTargetText, false) : nullptr)
            c->SetTextHint(variable->TextFormat());
        else
            EditEvaluationTargetText->setPlaceholderText(variable->TextFormat());
    }
    // 13. Description hint.
    if (from({ EditEditName }))
        MemoDescription->setPlaceholderText(variable->GetCaption(ctCaption));
    // 14.
    if (!aSender)
        UpdateTest();
    TDrawManager::DirectUnLock(this);
}

// Binds the rule panel to another rule, or to none with null. It is called at opening, from step 9
// of Changed and, with null, before the rules are replaced by a preset.
void TMQTTVariableEditorForm::OpenEvaluation(TResourceEvaluation* aEvaluation)
{
    // Rules are compared by address. A refresh with the same rule thus leaves the bindings and the
    // text cursor alone, but it also means that a rule about to be freed has to be let go with
    // null first.
    if (aEvaluation == fActiveResourceEvaluation)
        return;
    TDrawManager::DirectLock(this);
    // The same controls serve one rule after the other, so the old bindings must be gone before
    // new ones are made.
    CloseEvaluation();
    EditEvaluationCompareValueDefault->setText(TUiText::tr("Kein Vergleichwert notwendig, der Vergleich trifft immer zu!"));
    // Set after CloseEvaluation, which clears the field, and before the bindings, whose change
    // events lead into Changed, where it is read.
    fActiveResourceEvaluation = aEvaluation;
    if (aEvaluation) {
        TUIManager* m = GetUIManager();
        // Every change of the rule shows in its row of the list at once.
        auto changeEvent = [this](TUIControl* aBinding) {
            if (aBinding)
                aBinding->RegisterChangeEvent([this](QObject* aSender) {
                    Changed(aSender);
                    ListViewEvaluations->Invalidate();
                });
        };
        // "ansonsten" belongs to the last rule only; it cannot be chosen.
        changeEvent(m->OpenComboBoxProperty(ComboBoxEvaluationCompareMode, aEvaluation, QStringLiteral("CompareMode"), CompareModeNames(),
                                            [](QObject*, const QString&, int aIndex, bool& aValid) { aValid = aIndex != int(ecmDefault); }));
        // The change events of these controls serve two purposes: steps 10 and 11 react to the
        // value state, and the other senders just cause the row to be drawn again.
        changeEvent(m->OpenEditProperty(EditEvaluationCompareValue, aEvaluation, QStringLiteral("CompareValue")));
        changeEvent(m->OpenComboBoxProperty(ComboBoxEvaluationValueState, aEvaluation, QStringLiteral("ValueState"), ValueStateNames()));
        changeEvent(m->OpenComboBoxProperty(ComboBoxEvaluationTargetValueDigital, aEvaluation, QStringLiteral("TargetValueDigital"), OffOnNames()));
        changeEvent(m->OpenComboBoxProperty(ComboBoxEvaluationTargetValueWeather, aEvaluation, QStringLiteral("TargetValueWeather"), WeatherNames()));
        if (TUIControl* c = m->OpenEditProperty(EditEvaluationTargetText, aEvaluation, QStringLiteral("TargetText"))) {
            // Shows what applies while the target text is empty.
            c->SetTextHint(Variable()->TextFormat());
            changeEvent(c);
        }
        // Without a repository there are no colours to offer, and the two selectors stay closed
        // while the rest of the panel works.
        if (TRepository* store = ColorStore(Variable())) {
            const TControlActionTypes actions = ActionTypeSet(catDefaultAdd) | ActionTypeSet(catDefaultEdit) | ActionTypeSet(catDefaultRemove);
            ResourceSelectorFrameEvaluationTextColor->OpenResource(aEvaluation, QStringLiteral("TextColor"), drtTextColor,
                                                                   store->ResourceColors(), TUiText::tr("Textfarbe"), actions,
                                                                   uicfNilIsSelectable | uicfNILIsDefault);
            // Same colours and same actions as for the text, but the background may also be
            // transparent.
            ResourceSelectorFrameEvaluationTextBackgroundColor->OpenResource(
                aEvaluation, QStringLiteral("TextBackgroundColor"), drtTextBackgroundColor, store->ResourceColors(),
                TUiText::tr("Hintergrundfarbe"), actions, uicfNilIsSelectable | uicfNILIsDefault | uicfTransparentColorAllowed);
        }
        changeEvent(m->OpenveskLEDColorProperty(ComboBoxEvaluationLEDColor, aEvaluation, QStringLiteral("LEDColor")));
    }
    PanelEvaluation->setVisible(aEvaluation != nullptr);
    TDrawManager::DirectUnLock(this);
}

// Releases every control of the rule panel and forgets the rule. It also runs when no rule is
// open, at the first OpenEvaluation and in the destructor, so it must not depend on one.
void TMQTTVariableEditorForm::CloseEvaluation()
{
    for (QWidget* w : std::initializer_list<QWidget*>{ ComboBoxEvaluationCompareMode, EditEvaluationCompareValue,
                                                       ComboBoxEvaluationValueState, ComboBoxEvaluationTargetValueDigital,
                                                       ComboBoxEvaluationTargetValueWeather, EditEvaluationTargetText,
                                                       ComboBoxEvaluationLEDColor })
        CloseBinding(w);
    ResourceSelectorFrameEvaluationTextColor->CloseResource();
    ResourceSelectorFrameEvaluationTextBackgroundColor->CloseResource();
    fActiveResourceEvaluation = nullptr;
}

// Copies the variable's present value into the test group. It runs at the full refresh and at each
// reported value change, whether the value came from the broker or from the test field.
void TMQTTVariableEditorForm::UpdateTest()
{
    TResourceMQTTVariable* variable = Variable();
    if (!variable)
        return;
    TDrawManager::DirectLock(GroupBoxTest);
    const TVariableValue& value = variable->Value();
    // Text is written only if it differs, because setting it again would reset the cursor, the
    // selection and the scroll position while the user reads or copies it.
    if (MemoTestSourceData->toPlainText() != variable->SourceData())
        MemoTestSourceData->setPlainText(variable->SourceData());
    // While the user is typing, the field is the source of the value and is not written to.
    if (!EditTestParsedValue->hasFocus() && EditTestParsedValue->text() != value.Parsed)
        EditTestParsedValue->setText(value.Parsed);
    // The state decides between the two result cards; the numbers are written just for a valid
    // value.
    if (value.State != vvsValid) {
        LabelTestResultNotValid->setText(
            TUiText::tr("Status \"%1\". Ein Ergebniswert ist daher nicht verfügbar.").arg(VariableValueStateName(value.State)));
        CardPanelTestResult->SetActiveCard(CardTestResultNotValid);
    } else {
        EditTestResultFloatValue->setText(TestNumberText(value.FloatValue, 3));
        // The scale value is a fraction: 0.25 becomes 25 and is shown as "25 %". For NaN and
        // infinity the word stands alone, without the percent sign.
        const double percent = value.ScaleValue * 100;
        EditTestResultScaleValue->setText(std::isfinite(percent) ? TestNumberText(percent, 0) + QStringLiteral(" %")
                                                                 : TestNumberText(percent, 0));
        CardPanelTestResult->SetActiveCard(CardTestResultValid);
    }
    // Without a test value there is no result to read: an empty number
    // formats as "NaN" or as its state's name, which reads like a result.
    const bool noTestValue = value.Parsed.isEmpty() && value.State != vvsValid;
    EditTestResultStrValue->setText(noTestValue ? QString() : value.StrValue);
    // Gives the result field the look that the rules produce for this value, so colours can be
    // judged along with the text.
    variable->UpdateTestFont(EditTestResultStrValue);
    ShapeTestResultLEDColor->SetBrushColor(LEDShapeColor(value.LEDColor));
    // The selectable JSON elements come from the received data, so a new payload can change the
    // list as well as the selection.
    if (TUIManager* m = GetUIManager())
        m->UpdateByControl(JSONComboBoxJSONPathSelector, vcufSelection | vcufData);
    TDrawManager::DirectUnLock(GroupBoxTest);
}

// Values can arrive at any time while the dialog is open; this refreshes the test group and leaves
// the settings pages alone.
void TMQTTVariableEditorForm::EditCallback(TResourceItem* aSender, TEditCallbackType aCallbackType)
{
    if (aCallbackType == ectValueChanged && aSender == ResourceItem())
        UpdateTest();
}

// Lets the user pick from what the broker has recorded and takes the settings over from the chosen
// capture. It does nothing without a broker, after a cancel or without a selection.
void TMQTTVariableEditorForm::SearchTopic()
{
    TResourceMQTTVariable* variable = Variable();
    auto* broker = dynamic_cast<TResourceMQTTBroker*>(variable->Connection());
    if (!broker)
        return;
    TResourceMQTTCapture* capture = nullptr;
    {
        // Freed in every case before anything is applied.
        TTopicSearchForm search(broker->Captures(), variable->MQTTSubscribeTopic(), this);
        if (search.RunModal() != QDialog::Accepted)
            return;
        // Fetched while the dialog still exists; the block ends right after it.
        capture = search.SelectedCapture();
    }
    if (!capture)
        return;
    TUIManager* m = GetUIManager();
    // Held until the method returns, so applying the capture and refreshing the three controls
    // count as one update of the bindings.
    TUIManagerLockGuard lock;
    variable->DoApply(true, capture, &TResourceMQTTCapture::staticMetaObject);
    // Topic, parse mode and JSON path are refreshed explicitly after the change to the variable.
    // The topic also gets the focus, so the user continues where the search began.
    m->UpdateByControl(MQTTTopicSelectorSubscription->SearchBoxTopic, vcufSelection | vcufData | vcufFocusControl);
    m->UpdateByControl(ComboBoxSubscriptionParseMode, vcufSelection | vcufData);
    m->UpdateByControl(JSONComboBoxJSONPathSelector, vcufSelection | vcufData);
}

// Carries out the two presets. The broker selector reports its actions here too; senders other
// than the presets fall through without effect.
void TMQTTVariableEditorForm::ActionExecute(QObject* aSender)
{
    TResourceMQTTVariable* variable = Variable();
    if (!variable)
        return;
    if (aSender == ActionPresetOpenWeatherMap) {
        // Yes changes the type and goes on, No goes on with the type as it is, and Cancel or
        // closing the box leaves rules and type untouched.
        if (variable->DataType() != vdtWeather) {
            vesk::platform::TPromptRequest request;
            request.kind = vesk::platform::TPromptKind::pkWarning;
            request.buttons = vesk::platform::TPromptButtons::pbYesNoCancel;
            request.text = TUiText::tr("Damit die OpenWeatherMap Vorlage funktioniert muss der Datentyp auf Wetter eingestellt "
                                       "sein!\rSoll der Datentyp auf Wetter geändert werden?");
            const auto answer = vesk::platform::GetPromptService().MessageBox(request);
            if (answer == vesk::platform::TPromptResult::prYes)
                variable->SetDataType(vdtWeather);
            else if (answer != vesk::platform::TPromptResult::prNo)
                return;
        }
        // The rules are replaced: the panel lets go of the old one first.
        OpenEvaluation(nullptr);
        variable->Evaluations()->BuildOpenWeatherMap(ListViewEvaluations);
        // Counts as a new selection: step 9 of Changed binds the panel to the rule now selected in
        // the list.
        Changed(ListViewEvaluations);
    } else if (aSender == ActionPresetBeaufortscale) {
        // The thresholds have to be in the unit of the values. The limit mode tells which one that
        // is: with almWindSpeedKnots the scale is built in knots, and without a wind speed limit
        // the values are taken as Beaufort numbers.
        TWindspeedUnits unit = wsuBeaufort;
        switch (variable->AnalogLimitMode()) {
        case almWindSpeedKnots: unit = wsuKnots; break;
        case almWindSpeedMeterPerSecond: unit = wsuMeterPerSecond; break;
        case almWindSpeedKilometerPerHour: unit = wsuKilometerPerHour; break;
        default: break;
        }
        // The panel must give up its rule before the list is rebuilt here as well.
        OpenEvaluation(nullptr);
        variable->Evaluations()->BuildBeaufortscala(ListViewEvaluations, unit);
        Changed(ListViewEvaluations);
    }
}

// Runs when the test field gets the focus: remembers whether reception was switched off and then
// switches it off. ControlExit is the counterpart.
void TMQTTVariableEditorForm::ControlEnter(QObject* aSender)
{
    // A second entry without an exit would remember the value set here instead of the user's, and
    // reception would stay off afterwards.
    if (aSender != EditTestParsedValue || fTestFieldEntered)
        return;
    // Received messages would overwrite the value being tried.
    fTestFieldEntered = true;
    fReceiptionDisabled = Variable()->ReceiptionDisabled();
    Variable()->SetReceiptionDisabled(true);
}

// The steps for leaving a field, called by the event filter, by the editingFinished signals and,
// when closing, by LeaveFocusedControl.
void TMQTTVariableEditorForm::ControlExit(QObject* aSender)
{
    TResourceMQTTVariable* variable = Variable();
    if (!variable)
        return;
    if (aSender == EditTestParsedValue) {
        if (!fTestFieldEntered)
            return;
        fTestFieldEntered = false;
        // If the focus goes to the reception box itself, the setting is left alone, so that the
        // user's click acts on the state the box shows. When the dialog closes there is no such
        // click to wait for, and the remembered value is restored in any case.
        if (QApplication::focusWidget() != CheckBoxReceiptionDisabled || fClosing)
            variable->SetReceiptionDisabled(fReceiptionDisabled);
    } else if (aSender == NumberBoxAnalogLimitCustomMinimum) {
        // The box just left wins and pulls the other along. With a minimum of 50 and a maximum of
        // 20, leaving the minimum sets the maximum to 50; leaving the maximum sets the minimum to
        // 20.
        if (variable->AnalogLimitCustomMinimum() > variable->AnalogLimitCustomMaximum())
            variable->SetAnalogLimitCustomMaximum(variable->AnalogLimitCustomMinimum());
    } else if (aSender == NumberBoxAnalogLimitCustomMaximum) {
        if (variable->AnalogLimitCustomMinimum() > variable->AnalogLimitCustomMaximum())
            variable->SetAnalogLimitCustomMinimum(variable->AnalogLimitCustomMaximum());
    }
}

// Observes the focus of the test field without consuming the event, which the field needs for its
// own cursor handling.
bool TMQTTVariableEditorForm::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (aWatched == EditTestParsedValue) {
        if (aEvent->type() == QEvent::FocusIn)
            ControlEnter(aWatched);
        else if (aEvent->type() == QEvent::FocusOut)
            ControlExit(aWatched);
    }
    return TSmallEditorForm::eventFilter(aWatched, aEvent);
}

void TMQTTVariableEditorForm::LeaveFocusedControl()
{
    // Closing runs the exit step of the focused control.
    fClosing = true;
    // Has no effect if the test field was not entered.
    ControlExit(EditTestParsedValue);
    // Only the box that has the focus can hold an order not yet checked; leaving the other one has
    // already run this step.
    if (QWidget* w = QApplication::focusWidget(); w == NumberBoxAnalogLimitCustomMinimum || w == NumberBoxAnalogLimitCustomMaximum)
        ControlExit(w);
    fClosing = false;
}

void TMQTTVariableEditorForm::showEvent(QShowEvent* aEvent)
{
    TSmallEditorForm::showEvent(aEvent);
    // Later shows keep the size the user has given the window.
    if (fShownOnce)
        return;
    fShownOnce = true;
    // The window opens tall enough to show its General and Subscription pages
    // whole (the fonts here need more than the first size), as far as the screen allows.
    // The pages share one size; only the shown one is laid out yet.
    auto* shown = qobject_cast<QScrollArea*>(PageControl->currentWidget());
    if (!shown)
        return;
    int missing = 0;
    // The larger shortfall of the two pages counts. With a viewport of 300 and pages that need 420
    // and 380, 120 are missing. The viewport of the visible page stands for both.
    for (QWidget* sheet : { TabSheetGeneral, TabSheetSubscription })
        if (auto* scroll = qobject_cast<QScrollArea*>(sheet); scroll && scroll->widget())
            missing = qMax(missing, scroll->widget()->minimumSizeHint().height() - shown->viewport()->height());
    if (missing <= 0)
        return;
    const QMargins frame = ExpectedFrameMargins(this);
    const QRect area = WorkAreaFor(QRect(pos(), size().grownBy(frame)));
    // The window's own height excludes the frame, so the frame is taken off the screen area.
    // Without a known area the full wish is granted.
    const int room = area.isEmpty() ? height() + missing : area.height() - frame.top() - frame.bottom();
    // The window grows as far as the room allows and does not shrink. At 546 with 250 missing it
    // wants 796; if the room is 762, it gets 762.
    resize(width(), qMin(height() + missing, qMax(height(), room)));
    KeepInWorkArea();
}

void TMQTTVariableEditorForm::done(int aResult)
{
    // The boxes take their text first: the limits are put in order on what
    // they hold, and a refusal keeps the dialog open.
    if (aResult == QDialog::Accepted && !TNumberBox::FinishEdits(this))
        return;
    // Runs for accept and for cancel, while the form still has its focus and its item: reception
    // is restored and the limits are put in order before the base class closes the dialog.
    LeaveFocusedControl();
    TSmallEditorForm::done(aResult);
}

// Tells the two resource classes which dialog edits them. They receive meta objects, not functions
// or instances, so the model side does not have to know the form classes.
void RegisterMQTTEditorForms()
{
    TResourceMQTTBroker::SetEditFormClass(&TMQTTBrokerEditorForm::staticMetaObject);
    TResourceMQTTVariable::SetEditFormClass(&TMQTTVariableEditorForm::staticMetaObject);
}

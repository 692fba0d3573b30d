/*
 * Declares the dialogs that edit an MQTT broker and an MQTT variable, and the small painted circle
 * both use to show a colour. Both dialogs derive from TSmallEditorForm, which supplies the content
 * panel, the button row and the resize hook. Their controls are public raw pointers without
 * initialisers, so the constructor has to set each one before Changed, EditCallback or an event
 * handler can touch it. The private state does carry initial values. RegisterEditorForms calls
 * RegisterMQTTEditorForms along with the registrations of the other editors.
 */
#pragma once
// The editor dialogs of MQTT brokers and MQTT variables. Every control is
// bound to a property through the binding manager, so each edit is immediate
// and undoable; the dialogs arrange enabling, pages and cards, show the
// connection state and run the test field, the topic search and the rule
// presets.
#include "app/editors/resource_editors.h"

#include <QColor>

// Forward declarations suffice because these types are used at most through pointers below. Code
// that calls into one of the controls must include that control's header itself.
class QGroupBox;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class TCard;
class TCardPanel;
class TListView;
class TMQTTCaptureSelectorFrame;
class TMQTTTopicSelectorFrame;
class TNodeSelectorFrame;
class TResourceSelectorFrame;
class TNumberBox;
class TResourceEvaluation;
class TResourceMQTTBroker;
class TResourceMQTTVariable;
class TVeskJSONComboBox;
class TWrappedLabel;
class TveskLEDColorComboBox;

// A filled circle: the connection state and the LED colour of a test value.
class TStateShape : public QWidget
{
    Q_OBJECT

public:
    explicit TStateShape(QWidget* aParent = nullptr);
    QColor BrushColor() const { return fColor; }
    void SetBrushColor(const QColor& aColor);
    // A plain QWidget without a layout reports an invalid size hint, so without this override a
    // layout could shrink the circle to nothing.
    QSize sizeHint() const override { return QSize(16, 16); }

protected:
    void paintEvent(QPaintEvent* aEvent) override;

private:
    // A default QColor would be invalid; black gives the first paint event a defined colour before
    // SetBrushColor is called.
    QColor fColor = Qt::black;
};

class TMQTTBrokerEditorForm : public TSmallEditorForm
{
    Q_OBJECT

public:
    // Q_INVOKABLE exposes the constructor to the meta object, so QMetaObject::newInstance can
    // build the dialog from its class alone. newInstance finds a constructor by its argument
    // types, so keep this parameter list the same as that of the other editors.
    Q_INVOKABLE TMQTTBrokerEditorForm(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType);
    ~TMQTTBrokerEditorForm() override;

    static constexpr int cMinCaptureHeight = 200;
    // Keep this at or above cMinCaptureHeight: 300 leaves 100 pixels to give up before the minimum
    // of 200 is reached.
    static constexpr int cDefaultCaptureHeight = 300;

    TResourceMQTTBroker* Broker() const;
    // The client height with the captures hidden: the settings and the buttons.
    int BaseHeight() const;
    void Changed(QObject* aSender);
    void EditCallback(TResourceItem* aSender, TEditCallbackType aCallbackType) override;
    void SetUseAsDefault(QObject* aSender);
    // TSmallEditorForm calls this at the end of each resizeEvent. A height change made from here
    // raises another resize event and so another call, so any adjustment has to come to rest once
    // the height fits.
    void DoResize() override;

    QLineEdit* EditEditName;
    QLabel* LabelAddress;
    QLineEdit* EditAddress;
    QLabel* LabelPort;
    TNumberBox* NumberBoxPort;
    QLabel* LabelUsername;
    QLineEdit* EditUsername;
    QLabel* LabelPassword;
    QLineEdit* EditPassword;
    QLabel* LabelClientID;
    QLineEdit* EditClientID;
    QLabel* LabelKeepAlive;
    TNumberBox* NumberBoxKeepAlive;
    QLabel* LabelConnectTimeout;
    TNumberBox* NumberBoxConnectTimeout;
    QCheckBox* CheckBoxConnect;
    QCheckBox* CheckBoxCleanSession;
    // Starts a new session with the broker (what helps a queue that makes no progress).
    QPushButton* ButtonNewSession;
    QCheckBox* CheckBoxCapturesShow;
    QCheckBox* CheckBoxUseAsDefault;
    QWidget* PanelCaptures;
    TMQTTCaptureSelectorFrame* MQTTCaptureSelector;
    QWidget* PanelConnectionState;
    TStateShape* ShapeConnectionState;
    TWrappedLabel* LabelConnectionState;

private:
    void ShowCaptures(bool aShow);
    // The height of the state row at the window's width, and the window's
    // height brought to it when it changed.
    int StateRowHeight() const;
    void FitStateRow();

    // Zero until a row height has been stored. A remembered height lets a fit that finds nothing
    // changed leave the window alone, which keeps resizing from feeding itself.
    int fStateRowHeight = 0;
};

class TMQTTVariableEditorForm : public TSmallEditorForm
{
    Q_OBJECT

public:
    Q_INVOKABLE TMQTTVariableEditorForm(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType);
    ~TMQTTVariableEditorForm() override;

    TResourceMQTTVariable* Variable() const;
    // Null while no evaluation is open, as it is at the start, so callers test the result before
    // using it.
    TResourceEvaluation* ActiveResourceEvaluation() const { return fActiveResourceEvaluation; }
    void Changed(QObject* aSender);
    void EditCallback(TResourceItem* aSender, TEditCallbackType aCallbackType) override;
    void ActionExecute(QObject* aSender);
    void ControlEnter(QObject* aSender);
    void ControlExit(QObject* aSender);
    // The test group from the variable's value.
    void UpdateTest();

    QTabWidget* PageControl;
    QWidget* TabSheetGeneral;
    QWidget* TabSheetSubscription;
    QWidget* TabSheetAnalog;
    QWidget* TabSheetEvaluations;
    QWidget* TabSheetCaptures;

    // "Allgemeines"
    QLineEdit* EditEditName;
    QPlainTextEdit* MemoDescription;
    QCheckBox* CheckBoxWatch;
    QCheckBox* CheckBoxCapturesRecordAndShow;
    QCheckBox* CheckBoxReceiptionDisabled;

    // "Subscription"
    TNodeSelectorFrame* NodeSelectorMQTTBroker;
    TMQTTTopicSelectorFrame* MQTTTopicSelectorSubscription;
    QLabel* LabelSubscriptionParseMode;
    TComboBox* ComboBoxSubscriptionParseMode;
    // The two JSON cards have separate path controls, JSONComboBoxJSONPathSelector for picking and
    // EditSubscribeJSONPathDirect for typing; the direct card has none.
    TCardPanel* CardPanelParser;
    TCard* CardParserDirect;
    TCard* CardParserJSONSelector;
    TCard* CardParserJSONDirect;
    TVeskJSONComboBox* JSONComboBoxJSONPathSelector;
    QLineEdit* EditSubscribeJSONPathDirect;
    QLabel* LabelDataType;
    TComboBox* ComboBoxDataType;
    QLabel* LabelTextFormat;
    QLineEdit* EditTextFormat;
    QCheckBox* CheckBoxEvaluationsActive;

    // "Analog"
    TComboBox* ComboBoxAnalogCorrectionMode;
    // Default and custom each have their own four number boxes for two pairs of input and
    // destination. A widget has only one parent, so one set could not sit on both cards.
    TCardPanel* CardPanelAnalogCorrection;
    TCard* CardAnalogCorrectionDisabled;
    TCard* CardAnalogCorrectionDefault;
    TCard* CardAnalogCorrectionCustom;
    TNumberBox* NumberBoxAnalogCorrectionCustomInput0;
    TNumberBox* NumberBoxAnalogCorrectionCustomDestination0;
    TNumberBox* NumberBoxAnalogCorrectionCustomInput1;
    TNumberBox* NumberBoxAnalogCorrectionCustomDestination1;
    TNumberBox* NumberBoxAnalogCorrectionDefaultInput0;
    TNumberBox* NumberBoxAnalogCorrectionDefaultDestination0;
    TNumberBox* NumberBoxAnalogCorrectionDefaultInput1;
    TNumberBox* NumberBoxAnalogCorrectionDefaultDestination1;
    TComboBox* ComboBoxAnalogLimitMode;
    // Limiting has no card for a disabled state, unlike correction and direction. Minimum and
    // maximum each have a mode box beside the number.
    TCardPanel* CardPanelAnalogLimit;
    TCard* CardAnalogLimitDefault;
    TCard* CardAnalogLimitCustom;
    TNumberBox* NumberBoxAnalogLimitCustomMinimum;
    TNumberBox* NumberBoxAnalogLimitCustomMaximum;
    TComboBox* ComboBoxAnalogLimitCustomMinimumMode;
    TComboBox* ComboBoxAnalogLimitCustomMaximumMode;
    TNumberBox* NumberBoxAnalogLimitDefaultMinimum;
    TNumberBox* NumberBoxAnalogLimitDefaultMaximum;
    TComboBox* ComboBoxAnalogLimitDefaultMinimumMode;
    TComboBox* ComboBoxAnalogLimitDefaultMaximumMode;
    TComboBox* ComboBoxAnalogDirectionMode;
    TCardPanel* CardPanelAnalogDirection;
    TCard* CardAnalogDirectionDisabled;
    TCard* CardAnalogDirectionAutomatic;
    TCard* CardAnalogDirectionCustom;
    TComboBox* ComboBoxAnalogDirectionCustomSignInvertDirection;
    TNumberBox* NumberBoxAnalogDirectionCustomSignZeroTolerance;
    TComboBox* ComboBoxAnalogDirectionAutomaticInvertDirection;
    TNumberBox* NumberBoxAnalogDirectionAutomaticZeroTolerance;

    // "Auswertetabelle"
    TListView* ListViewEvaluations;
    QAction* ActionEvaluationAdd;
    QAction* ActionEvaluationRemove;
    QAction* ActionEvaluationMoveUp;
    QAction* ActionEvaluationMoveDown;
    QToolButton* ToolButtonPresets;
    QAction* ActionPresetOpenWeatherMap;
    QAction* ActionPresetBeaufortscale;
    QWidget* PanelEvaluation;
    // The default comparison has its own mode and value controls, again because a control cannot
    // belong to two cards at once.
    TCardPanel* CardPanelEvaluationCompare;
    TCard* CardEvaluationCompare;
    TCard* CardEvaluationCompareDefault;
    TComboBox* ComboBoxEvaluationCompareMode;
    QLineEdit* EditEvaluationCompareValue;
    TComboBox* ComboBoxEvaluationCompareModeDefault;
    QLineEdit* EditEvaluationCompareValueDefault;
    QLabel* LabelEvaluationValueState;
    TComboBox* ComboBoxEvaluationValueState;
    TCardPanel* CardPanelEvaluationTarget;
    TCard* CardTargetNotValid;
    TCard* CardTargetDigital;
    TCard* CardTargetAnalog;
    TCard* CardTargetText;
    TCard* CardTargetDateTime;
    TCard* CardTargetWeather;
    QLabel* LabelEvaluationTargetValueDigital;
    TComboBox* ComboBoxEvaluationTargetValueDigital;
    QLabel* LabelEvaluationTargetValueWeather;
    TComboBox* ComboBoxEvaluationTargetValueWeather;
    QLabel* LabelEvaluationTargetText;
    QLineEdit* EditEvaluationTargetText;
    TResourceSelectorFrame* ResourceSelectorFrameEvaluationTextColor;
    TResourceSelectorFrame* ResourceSelectorFrameEvaluationTextBackgroundColor;
    TveskLEDColorComboBox* ComboBoxEvaluationLEDColor;

    // "Aufzeichnung"
    TMQTTCaptureSelectorFrame* MQTTCaptureSelector;

    // "Testen"
    QGroupBox* GroupBoxTest;
    QLineEdit* EditTestParsedValue;
    QPlainTextEdit* MemoTestSourceData;
    TCardPanel* CardPanelTestResult;
    TCard* CardTestResultValid;
    TCard* CardTestResultNotValid;
    QLineEdit* EditTestResultFloatValue;
    QLineEdit* EditTestResultScaleValue;
    QLabel* LabelTestResultNotValid;
    QLineEdit* EditTestResultStrValue;
    TStateShape* ShapeTestResultLEDColor;

protected:
    // Qt calls this for each event of an object the filter is installed on, before the object
    // itself sees the event. Returning true stops the event there, so events that are only
    // observed must be passed on.
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
    // QDialog's accept and reject both end in done, so work placed here covers both ways out.
    // QDialog::done still has to be reached, or the dialog stays open.
    void done(int aResult) override;
    // A show event also arrives when a hidden or minimised window comes back; fShownOnce can tell
    // the first one from the rest.
    void showEvent(QShowEvent* aEvent) override;

private:
    void OpenEvaluation(TResourceEvaluation* aEvaluation);
    void CloseEvaluation();
    void SearchTopic();
    void ShowPage(QWidget* aPage, bool aShow);
    void ChoosePage(bool aCanCancel);
    void LeaveFocusedControl();

    // A raw pointer that keeps nothing alive. It must be null again before its evaluation is
    // deleted, or ActiveResourceEvaluation would hand out a dangling pointer.
    TResourceEvaluation* fActiveResourceEvaluation = nullptr;
    bool fReceiptionDisabled = false;
    bool fTestFieldEntered = false;
    bool fClosing = false;
    bool fShownOnce = false;
};

// Has to run before the first MQTT editor is requested; RegisterEditorForms takes care of that at
// the end of its own list.
void RegisterMQTTEditorForms();

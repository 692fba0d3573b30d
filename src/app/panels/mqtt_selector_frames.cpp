/*
 * Builds the controls for editing an MQTT topic and for listing captured messages, and ties them
 * to model objects through the UI manager. Both frames drop their bindings before they forget the
 * model object, and they do so again in their destructors. The search dialog embeds the capture
 * frame: a double click in the list goes through Changed to the select event, which arrives at
 * ButtonClick with the frame as sender and so acts like the OK button. ButtonClick then stores the
 * current capture and ends the dialog, and the caller reads the result from SelectedCapture.
 */
#include "app/panels/mqtt_selector_frames.h"

#include "controls/combo_box.h"
#include "controls/list_view.h"
#include "controls/search_box.h"
#include "controls/tree_view.h"
#include "controls/vesk_list_view.h"
#include "framework/list_ui_controls.h"
#include "framework/main_window_controls.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_capture.h"
#include "live/mqtt_variable.h"
#include "model/project_nodes.h"
#include "model/undo_recorder.h"
#include "platform/ui_text.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <iterator>

namespace {

// Returns a reference so that SetModalRunner can assign through it and RunModal can test it. The
// function-local static is constructed on first use, so it is ready even for a caller that runs
// during static initialisation.
std::function<int(TTopicSearchForm&)>& ModalRunner()
{
    static std::function<int(TTopicSearchForm&)> runner;
    return runner;
}

// Translated where a column is made: the language module comes after static objects.
const char* const cCaptureColumns[] = {QT_TRANSLATE_NOOP("TUiText", "Änderungszeit"), QT_TRANSLATE_NOOP("TUiText", "Topic"),
                                       QT_TRANSLATE_NOOP("TUiText", "Payload"), QT_TRANSLATE_NOOP("TUiText", "Geparst"),
                                       QT_TRANSLATE_NOOP("TUiText", "Ausgewertet")};
// Five at present. ResetColumns indexes the caption table by column position, so this is the
// largest count it may be given.
constexpr int cCaptureColumnCount = int(std::size(cCaptureColumns));

// Stacks a new label above aControl in a panel of its own and returns the panel, so that a caller
// can size or hide both together. The label comes back through aLabel.
QWidget* LabelledColumn(QWidget* aParent, const QString& aName, QLabel*& aLabel, const QString& aLabelName,
                        const QString& aText, QWidget* aControl)
{
    auto* panel = new QWidget(aParent);
    panel->setObjectName(aName);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    aLabel = AddLabel(column, panel, aLabelName, aText);
    // The controls are created without a parent. From here on the panel is the parent and deletes
    // the control along with itself.
    aControl->setParent(panel);
    column->addWidget(aControl);
    return panel;
}

} // namespace

// TMQTTTopicSelectorFrame --------------------------------------------------------------------

TMQTTTopicSelectorFrame::TMQTTTopicSelectorFrame(QWidget* aOwner)
    : TPanelFrame(aOwner, QStringLiteral("MQTTTopicSelector"), QString(), 201, 40, 0)
{
    // Equal minimum and maximum pin the height at 40, so a surrounding layout can only change the
    // width.
    setMinimumHeight(40);
    setMaximumHeight(40);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    SearchBoxTopic = new TveskTopicSearchBox;
    SearchBoxTopic->setObjectName(QStringLiteral("SearchBoxTopic"));
    SearchBoxTopic->OnInvokeSearch = [this] { InvokeSearch(); };
    // Stretch 1 gives the topic column all the width the other two leave. At the minimum width of
    // 201 that is 201 - 48 - 56 - 2 * 2 = 93 pixels, or 151 when the Retain panel is hidden and
    // its spacing goes too.
    row->addWidget(LabelledColumn(this, QStringLiteral("PanelLeft"), LabelTopic, QStringLiteral("LabelTopic"), QString(), SearchBoxTopic), 1);
    ComboBoxQoS = new TComboBox;
    ComboBoxQoS->setObjectName(QStringLiteral("ComboBoxQoS"));
    ComboBoxQoS->SetStyle(csDropDownList);
    // Only receives the two labels that are not needed later. The second call overwrites it, while
    // both labels live on as children of their panels.
    QLabel* label = nullptr;
    PanelQoS = LabelledColumn(this, QStringLiteral("PanelQoS"), label, QStringLiteral("LabelQoS"), TUiText::tr("QoS"), ComboBoxQoS);
    PanelQoS->setFixedWidth(48);
    row->addWidget(PanelQoS);
    ComboBoxRetain = new TComboBox;
    ComboBoxRetain->setObjectName(QStringLiteral("ComboBoxRetain"));
    ComboBoxRetain->SetStyle(csDropDownList);
    PanelRetain = LabelledColumn(this, QStringLiteral("PanelRetain"), label, QStringLiteral("LabelRetain"), TUiText::tr("Retain"), ComboBoxRetain);
    PanelRetain->setFixedWidth(56);
    row->addWidget(PanelRetain);
}

// Runs while the child controls still exist, since Qt deletes them later in the base class
// destructor. Bindings therefore never outlast the controls they refer to.
TMQTTTopicSelectorFrame::~TMQTTTopicSelectorFrame() { CloseResource(); }

void TMQTTTopicSelectorFrame::OpenResource(TResourceMQTTTopic* aResource, const QString& aCaption, TNotifyEvent aInvokeSearchEvent)
{
    // The opening step captures the parameters by reference and moves the event out of one of
    // them, so it may run only before this method returns, and only once.
    OpenFrameOn(this, aResource, fResource, [this] { CloseResource(); }, [&] {
        fInvokeSearchEvent = std::move(aInvokeSearchEvent);
        LabelTopic->setText(aCaption);
        PanelRetain->setVisible(aResource->RetainAvailable());
        SearchBoxTopic->SetWildcardsPossible(aResource->WildcardsPossible());
        TUIManager* m = GetUIManager();
        Bound(m->OpenEditProperty(SearchBoxTopic, aResource, QStringLiteral("EditName")));
        TUIControl* qos = Bound(m->OpenComboBoxProperty(ComboBoxQoS, aResource, QStringLiteral("QoS"),
                                                        {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        // The reserved level is listed (a stored 3 shows) but never chosen.
        auto selectable = [](int aOrdinal) { return aOrdinal <= 2; };
        SetComboEntriesSelectable(ComboBoxQoS, selectable);
        // The handler outlives this scope, so it holds its own copy of the predicate. Each change
        // reported by the binding sets the enabled state of the entries afresh.
        qos->RegisterChangeEvent([this, selectable](QObject*) { SetComboEntriesSelectable(ComboBoxQoS, selectable); });
        Bound(m->OpenComboBoxProperty(ComboBoxRetain, aResource, QStringLiteral("Retain"), {TUiText::tr("Aus"), TUiText::tr("Ein")}));
    });
}

// May be called with nothing open: the list of bound controls is then empty and the assignments
// change nothing. Clearing the event also releases whatever its closure had captured.
void TMQTTTopicSelectorFrame::CloseResource()
{
    CloseBindings();
    fResource = nullptr;
    fInvokeSearchEvent = nullptr;
}

void TMQTTTopicSelectorFrame::InvokeSearch()
{
    // A frame opened without a search event, or closed since, ignores the request.
    if (fInvokeSearchEvent)
        fInvokeSearchEvent(this);
}

// TMQTTCaptureSelectorFrame ---------------------------------------------------------------------

TMQTTCaptureSelectorFrame::TMQTTCaptureSelectorFrame(QWidget* aOwner)
    : TPanelFrame(aOwner, QStringLiteral("MQTTCaptureSelector"), QString(), 201, 120, 0)
{
    // A child widget does not paint its own window colour by default. Without this call the dark
    // palette colour set below would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(25, 29, 34));
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("PanelCatpureToolbar"));
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    ToolBar = MakeFrameToolBar(top, QStringLiteral("ToolBar"));
    ActionCapturesCreateVariable = AddToolAction(ToolBar, QStringLiteral("ActionCapturesCreateVariable"), TUiText::tr("Variable erstellen..."),
                                                 TUiText::tr("Erstellt eine Variable auf Basis des ausgewählten Topics"));
    ActionCapturesRemoveAll = AddToolAction(ToolBar, QStringLiteral("ActionCapturesRemoveAll"), TUiText::tr("Alle Einträge löschen"),
                                            TUiText::tr("Löscht alle aufgezeichneten Einträge"));
    // Both actions share one handler. The lambda passes the action itself as sender, because the
    // triggered signal carries only a checked flag and ActionExecute decides by comparing
    // pointers.
    for (QAction* a : {ActionCapturesCreateVariable, ActionCapturesRemoveAll}) {
        a->setProperty("Category", QStringLiteral("Captures"));
        connect(a, &QAction::triggered, this, [this, a] { ActionExecute(a); });
    }
    topRow->addWidget(ToolBar);
    SearchBoxCapturesFilter = new TSearchBox(top);
    SearchBoxCapturesFilter->setObjectName(QStringLiteral("SearchBoxCapturesFilter"));
    SearchBoxCapturesFilter->SetTextHint(TUiText::tr("Filter"));
    topRow->addWidget(SearchBoxCapturesFilter, 1);
    column->addWidget(top);
    ListViewCaptures = new TVeskListView(this);
    ListViewCaptures->setObjectName(QStringLiteral("ListViewCaptures"));
    ListViewCaptures->SetViewStyle(vsReport);
    ListViewCaptures->SetOwnerData(true);
    ListViewCaptures->SetReadOnly(true);
    // The toolbar and the context menu use the same QAction objects. Hiding
    // ActionCapturesCreateVariable in OpenResourceEx thus removes it from both places at once.
    ListViewCaptures->addAction(ActionCapturesCreateVariable);
    ListViewCaptures->addAction(ActionCapturesRemoveAll);
    ListViewCaptures->setContextMenuPolicy(Qt::ActionsContextMenu);
    ListViewCaptures->OnDblClick = [this] { Changed(ListViewCaptures); };
    ResetColumns(cCaptureColumnCount);
    column->addWidget(ListViewCaptures, 1);
}

TMQTTCaptureSelectorFrame::~TMQTTCaptureSelectorFrame() { CloseResource(); }

// Adds or removes columns at the end only, so those that stay are not recreated. Going from 5 to 3
// deletes index 4 and then 3, which leaves time, topic and payload; going back to 5 appends the
// two missing ones. aCount must not exceed cCaptureColumnCount.
void TMQTTCaptureSelectorFrame::ResetColumns(int aCount)
{
    TListColumns& columns = ListViewCaptures->Columns();
    columns.BeginUpdate();
    while (columns.Count() > aCount)
        columns.Delete(columns.Count() - 1);
    while (columns.Count() < aCount) {
        TListColumn* c = columns.Add();
        // The new column is already counted, hence the minus one: adding a fourth column makes
        // Count() 4 and picks caption index 3, "Geparst".
        c->SetCaption(TUiText::tr(cCaptureColumns[columns.Count() - 1]));
        c->SetWidth(columns.Count() == 1 ? 120 : 100);
    }
    columns.EndUpdate();
}

void TMQTTCaptureSelectorFrame::OpenResource(TResourceItem* aCaptureOwner, TResourceMQTTCaptureList* aMQTTCaptures)
{
    // Without a select event a double click only updates SelectedCapture.
    OpenResourceEx(aCaptureOwner, aMQTTCaptures, nullptr, 0);
}

void TMQTTCaptureSelectorFrame::OpenResourceEx(TResourceItem* aCaptureOwner, TResourceMQTTCaptureList* aMQTTCaptures,
                                               TNotifyEvent aSelectCaptureEvent, TUIControlFlags aUIControlFlags)
{
    // Opening a null list is the same as closing, so callers need no test of their own.
    if (!aMQTTCaptures) {
        CloseResource();
        return;
    }
    // Opening the same pair again changes nothing: the select event and the flags of the earlier
    // call stay in force. To replace them, call CloseResource first.
    if (aCaptureOwner == fCaptureOwner && aMQTTCaptures == fMQTTCaptures)
        return;
    // Taken before the old bindings are closed, so that unbinding, the change of columns and the
    // new bindings all happen under one lock, which ends with the scope.
    TDrawLock lock(this);
    CloseResource();
    fCaptureOwner = aCaptureOwner;
    fMQTTCaptures = aMQTTCaptures;
    fSelectCaptureEvent = std::move(aSelectCaptureEvent);
    TUIManager* m = GetUIManager();
    Bound(m->OpenEditProperty(SearchBoxCapturesFilter, aMQTTCaptures, QStringLiteral("Filter")));
    // A broker's list has no parsed data: its last two columns go.
    ResetColumns(aMQTTCaptures->ParsedDataAvailable() ? cCaptureColumnCount : 3);
    TUIControl* list = Bound(m->OpenListViewProperty(ListViewCaptures, nullptr, aUIControlFlags, aMQTTCaptures));
    list->RegisterAction(catUse, ActionCapturesCreateVariable);
    list->RegisterAction(catRemoveAll, ActionCapturesRemoveAll);
    // Creating a variable needs a connection to attach it to. A null owner, as the search dialog
    // passes, also fails the cast and hides the action.
    ActionCapturesCreateVariable->setVisible(dynamic_cast<TResourceConnection*>(aCaptureOwner) != nullptr);
}

// A null fMQTTCaptures is the mark of a closed frame, which ActionExecute, Changed and
// CurrentCapture all test. The select event goes as well, since its closure may refer to an object
// that is about to be destroyed.
void TMQTTCaptureSelectorFrame::CloseResource()
{
    CloseBindings();
    fCaptureOwner = nullptr;
    fMQTTCaptures = nullptr;
    fSelectedCapture = nullptr;
    fSelectCaptureEvent = nullptr;
}

TResourceMQTTCapture* TMQTTCaptureSelectorFrame::CurrentCapture() const
{
    TUIManager* m = GetUIManager();
    // Reads the live selection through the binding. SelectedCapture() differs: it returns what was
    // current at the last double click.
    return m && fMQTTCaptures ? m->GetBoundValue<TResourceMQTTCapture>(ListViewCaptures) : nullptr;
}

void TMQTTCaptureSelectorFrame::ActionExecute(QObject* aSender)
{
    if (!fMQTTCaptures)
        return;
    if (aSender == ActionCapturesCreateVariable) {
        auto* connection = dynamic_cast<TResourceConnection*>(fCaptureOwner);
        // The new variable goes below the tree node that owns the connection. If the node or the
        // selected capture is missing, the method returns before anything has been created.
        auto* node = connection ? dynamic_cast<TReferenceNode*>(connection->Owner()) : nullptr;
        TResourceMQTTCapture* capture = CurrentCapture();
        if (!node || !capture)
            return;
        TMainWindowControls* main = GetMainWindowControls();
        QWidget* tree = main ? static_cast<QWidget*>(main->TreeViewProjectTree()) : nullptr;
        TResourceItem* variable = nullptr;
        {
            // Nothing about the new variable is recorded until it is in the tree.
            TUndoLockGuard noUndo;
            variable = TResourceMQTTVariable::CreateManual(connection, capture);
        }
        // On false EditNewItem has already discarded the variable, so there is nothing left to
        // free here.
        if (!EditNewItem(variable, tree))
            return;
        // Opened only after the user has confirmed, so a cancelled edit leaves no undo section
        // behind. The lock above ended with its inner block and no longer suppresses recording
        // when the node is added.
        TUndoSectionGuard undo(node, tree);
        node->SubNodes()->AddToEnd(TReferenceNode::CreateManual(variable));
    } else if (aSender == ActionCapturesRemoveAll) {
        fMQTTCaptures->RemoveAll(ListViewCaptures, true);
        // The remembered capture may be one that has just been removed, so the pointer is dropped.
        fSelectedCapture = nullptr;
    }
}

void TMQTTCaptureSelectorFrame::Changed(QObject* aSender)
{
    if (aSender != ListViewCaptures || !fMQTTCaptures)
        return;
    // Stored before the event runs, so that the handler can already read it through
    // SelectedCapture().
    fSelectedCapture = CurrentCapture();
    if (fSelectCaptureEvent)
        fSelectCaptureEvent(this);
}

// TTopicSearchForm -------------------------------------------------------------------------------

TTopicSearchForm::TTopicSearchForm(TResourceMQTTCaptureList* aMQTTCaptureList, TResourceMQTTTopic* aTopicToSelect, QWidget* aParent)
    : TBaseDialogForm(aParent), fMQTTCaptureList(aMQTTCaptureList)
{
    setObjectName(QStringLiteral("TopicSearchForm"));
    setWindowTitle(TUiText::tr("Topicsuche"));
    setWindowFlag(Qt::Tool, true);
    setMinimumSize(300, 300);
    // Qt keeps a widget within its minimum size, so asking for 284 by 261 results in 300 by 300
    // here.
    resize(284, 261);
    BorderStyle = bsSizeToolWin;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    MQTTCaptureSelector = new TMQTTCaptureSelectorFrame(this);
    column->addWidget(MQTTCaptureSelector, 1);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("PanelBottom"));
    bottom->setFixedHeight(32);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(4, 2, 4, 2);
    ButtonCancel = new QPushButton(TUiText::tr("Abbrechen"), bottom);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonOK = new QPushButton(TUiText::tr("&Übernehmen"), bottom);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    // Pressing Enter in the dialog triggers this button.
    ButtonOK->setDefault(true);
    row->addWidget(ButtonCancel);
    row->addStretch(1);
    row->addWidget(ButtonOK);
    column->addWidget(bottom);
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonClick(ButtonOK); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonClick(ButtonCancel); });
    CreateForm();
    // The event passes the selector frame on as sender, which ButtonClick accepts as confirmation.
    MQTTCaptureSelector->OpenResourceEx(nullptr, aMQTTCaptureList, [this](QObject* aSender) { ButtonClick(aSender); },
                                        uicfNilIsSelectable);
    // Comes after opening because the value is set on the list's binding. Without a topic, a list
    // or a matching capture this code preselects nothing.
    if (aTopicToSelect && aMQTTCaptureList)
        if (TResourceMQTTCapture* capture = aMQTTCaptureList->FindByTopic(aTopicToSelect->EditName()))
            GetUIManager()->SetValue(MQTTCaptureSelector->ListViewCaptures, ItemValue(capture), vcufSelection);
    MQTTCaptureSelector->ListViewCaptures->setFocus();
}

// The select event holds a pointer to this form, so it is dropped before the form goes. The
// selector's own destructor closes once more and then finds nothing bound.
TTopicSearchForm::~TTopicSearchForm() { MQTTCaptureSelector->CloseResource(); }

void TTopicSearchForm::ButtonClick(QObject* aSender)
{
    if (aSender == ButtonOK || aSender == MQTTCaptureSelector) {
        // Copied into the form before it ends, so the result can be read after RunModal returns.
        // It may be null although the dialog was accepted, so callers have to check the pointer as
        // well as the return code.
        fSelectedCapture = MQTTCaptureSelector->CurrentCapture();
        done(QDialog::Accepted);
    } else if (aSender == ButtonCancel) {
        done(QDialog::Rejected);
    }
}

int TTopicSearchForm::RunModal()
{
    // A runner replaces exec() entirely, and its return value stands for the dialog result. It
    // receives the form and can call ButtonClick itself.
    if (ModalRunner())
        return ModalRunner()(*this);
    return exec();
}

// The runner is shared by all forms and stays until it is replaced. Setting an empty function
// brings exec() back.
void TTopicSearchForm::SetModalRunner(std::function<int(TTopicSearchForm& aForm)> aRunner) { ModalRunner() = std::move(aRunner); }

// The MQTT broker and MQTT variable editors on real items, real widgets, the
// real undo manager and, for the connection state, a real mosquitto.
#include "app/editors/mqtt_editors.h"
#include "app/panels/mqtt_selector_frames.h"
#include "app/panels/selector_frames.h"
#include "controls/card_panel.h"
#include "controls/combo_box.h"
#include "controls/list_view.h"
#include "controls/vesk_list_view.h"
#include "controls/wrapped_label.h"
#include "controls/number_box.h"
#include "controls/search_box.h"
#include "framework/edit_form.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "live/evaluation.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_test_support.h"
#include "live/mqtt_variable.h"
#include "live/value_text.h"
#include "model/model_services.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "platform/prompt_service.h"
#include "platform/registry.h"
#include "edit_dialog_script.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace {

using vesk::platform::TScriptedPromptService;

// Fixture for these editor tests. SetUp builds a fresh undo manager, UI manager and project behind
// a scripted prompt service. A test then adds brokers or variables to the project's repository and
// opens the item's real editor through Edit. The script lambda passed to Edit works on the shown
// form and returns the dialog result, so most expectations sit inside the lambda. Those after it
// check what outlives the form: the model, the registry and the undo steps.
struct MQTTEditors : ::testing::Test
{
    // gtest runs this before each test. The forms key is deleted first, because window heights and
    // the last active page are kept in the registry between openings, and leftovers would change
    // the sizes and pages the tests expect.
    void SetUp() override
    {
        DeleteFormsKey();
        auto prompts = std::make_unique<TScriptedPromptService>();
        // The raw pointer has to be taken before the move, which leaves the local unique_ptr
        // empty. The prompt service holder owns the object from then on, so fPrompts is valid only
        // until TearDown replaces the service.
        fPrompts = prompts.get();
        vesk::platform::SetPromptService(std::move(prompts));
        undo = std::make_unique<TUndoManager>();
        ui = std::make_unique<TUIManager>();
        project = TVeskIoTProject::New();
        InstallEditDialogService();
        RegisterEditorForms();
    }
    // Undoes SetUp in roughly reverse order. The project is deleted while the UI manager and the
    // undo manager still exist, so the items can still reach both while they are destroyed.
    void TearDown() override
    {
        SetEditDialogRunner(nullptr);
        // The runner is static and outlives the test, while the lambdas installed by the tests
        // capture locals by reference. Left in place, it would point into a finished stack frame
        // when a later test opens the search.
        TTopicSearchForm::SetModalRunner(nullptr);
        RemoveEditDialogService();
        ModelServices().ConfirmRemoval = nullptr;
        delete GetProject();
        ui.reset();
        undo.reset();
        vesk::platform::SetPromptService(nullptr);
        DeleteFormsKey();
    }
    // Removes the stored settings of the forms. It is called at both ends of a test, so a test
    // starts without remembered sizes and leaves none behind. The capture panel test relies on
    // this when it expects -1 for a height not yet stored.
    static void DeleteFormsKey()
    {
        vesk::platform::TRegistry registry(vesk::platform::GetRegistryRootKey());
        registry.DeleteKey(vesk::platform::GetRegistryFormsKey());
    }
    TRepository* Store() const { return project->Repository(); }
    // Wraps the item in a reference node at the end of the repository's node list and returns the
    // same pointer. T is deduced from the argument, so a caller keeps the concrete type and can
    // create and add in one expression.
    template<class T> T* AddNode(T* aItem)
    {
        Store()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(aItem));
        return aItem;
    }
    // Each broker gets the same name, so a test with two of them has to tell them apart by
    // pointer. Captures are switched off because a shown capture panel makes the editor taller,
    // and the tests compare its height with BaseHeight.
    TResourceMQTTBroker* AddBroker()
    {
        auto* broker = AddNode(new TResourceMQTTBroker());
        broker->SetEditName(QStringLiteral("Haus"));
        broker->Captures()->SetShow(false);
        return broker;
    }
    // aBroker may be null, which gives a variable whose subscription settings the editor keeps
    // disabled. The class list of the UI manager is refreshed after the node has been added, so
    // the refresh already covers the new item.
    TResourceMQTTVariable* AddVariable(TResourceMQTTBroker* aBroker)
    {
        auto* variable = AddNode(TResourceMQTTVariable::CreateManual(aBroker, nullptr));
        ui->UpdateNodeClassList();
        return variable;
    }
    // Opens the item's own editor through the model and hands the shown form.
    template<class TForm> bool Edit(TResourceItem* aItem, const std::function<int(TForm&)>& aScript, bool aCanCancel = false)
    {
        // The script runs while the form is open, and its return value is the dialog result.
        // aCanCancel is false unless a test asks for it; the active page test shows that the
        // editor restores its last page only when it is true.
        return EditWithScript<TForm>(aItem, aScript, aCanCancel);
    }
    // Keyboard focus needs an active window, so tests call this before the first Focus. The ASSERT
    // returns from this helper only: a failure marks the test as failed, but the script goes on.
    // Fatal assertions also require a void function, hence no result.
    static void Activate(QWidget& aForm)
    {
        aForm.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&aForm));
    }
    // Waits until the control really has the focus, because the change may arrive through the
    // event loop. Tests also use it to leave a control: focusing another one triggers whatever the
    // form does when the first loses focus, such as restoring reception or reordering limits.
    static void Focus(QWidget* aControl)
    {
        aControl->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return aControl->hasFocus(); }));
    }
    // Chooses an entry as the user does.
    static void Choose(TComboBox* aCombo, const QString& aText)
    {
        // A text that is not in the list gives a negative index, and the assertion then returns
        // before the selection is touched. The text is streamed into the message so the failure
        // tells which entry was wanted.
        const int index = aCombo->IndexOf(aText);
        ASSERT_GE(index, 0) << aText.toStdString();
        aCombo->setCurrentIndex(index);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex. Without
        // emitting it here, a form that listens to activated would not notice the new entry.
        emit aCombo->activated(index);
    }
    // Collects the entries in display order, so one comparison with a string list checks their
    // number, order and spelling together.
    static QStringList Entries(const TCustomComboBox* aCombo)
    {
        QStringList entries;
        for (int i = 0; i < aCombo->Count(); ++i)
            entries << aCombo->ItemText(i);
        return entries;
    }
    // Tells whether the page's tab is visible, not whether the page is the current one. A page
    // that is not in the tab widget has index -1 and counts as not shown.
    static bool PageShown(const QTabWidget* aPages, const QWidget* aPage) { return aPages->isTabVisible(aPages->indexOf(aPage)); }
    // Reads a value a form has stored under its own Settings key. The result is aDefault when
    // either the key or the value does not exist, so a test passing -1 can tell "nothing stored"
    // from a stored height. Values are kept as text, hence the toInt.
    static int FormHeightSetting(const QString& aForm, const QString& aName, int aDefault)
    {
        vesk::platform::TRegistry registry(vesk::platform::GetRegistryRootKey());
        QString value;
        if (!registry.OpenKeyReadOnly(vesk::platform::GetRegistryFormsKey() + QStringLiteral("\\") + aForm + QStringLiteral("\\Settings")) ||
            !registry.TryReadString(aName, value))
            return aDefault;
        return value.toInt();
    }

    // Not owned, see SetUp. Tests queue answers through it and read back the prompts that were
    // shown.
    TScriptedPromptService* fPrompts = nullptr;
    std::unique_ptr<TUndoManager> undo;
    std::unique_ptr<TUIManager> ui;
    // A plain pointer: TearDown deletes the project through GetProject(), before ui and undo are
    // reset.
    TVeskIoTProject* project = nullptr;
};

// The connection test of the broker editor against mosquitto and against
// aedes, which refuses packets with wrong reserved bits.
struct MQTTEditorsOnBrokers : MQTTEditors, ::testing::WithParamInterface<mqtt_test::TBrokerKind>
{
};

QColor ShapeColor(const TStateShape* aShape)
{
    return aShape->BrushColor();
}

} // namespace

// Runs each TEST_P of the suite once per broker kind. The last argument supplies the name suffix,
// so a failure names the broker instead of an index.
INSTANTIATE_TEST_SUITE_P(Brokers, MQTTEditorsOnBrokers,
                         ::testing::Values(mqtt_test::TBrokerKind::Mosquitto, mqtt_test::TBrokerKind::Aedes),
                         [](const ::testing::TestParamInfo<mqtt_test::TBrokerKind>& aInfo) {
                             // gtest accepts only letters, digits and underscores here, and the
                             // names must differ from each other, so BrokerKindName has to keep to
                             // that.
                             return std::string(mqtt_test::BrokerKindName(aInfo.param));
                         });

// Two things are checked separately: the label and the coloured shape follow the real link, while
// the lock on the settings follows the "Verbinden" switch. Stopping the peer with the switch still
// on is the case that tells them apart.
TEST_P(MQTTEditorsOnBrokers, BrokerStateFollowsARealConnectionAndLocksTheSettings)
{
    mqtt_test::TAnyBroker peer(GetParam());
    TResourceMQTTBroker* broker = AddBroker();
    broker->SetAddress(QStringLiteral("127.0.0.1"));
    // The port comes from the running peer, so the test does not depend on a fixed one. Address
    // and port have to be set before the form opens, because the connection later uses what the
    // broker item holds.
    broker->SetPort(quint16(peer.Port()));
    broker->SetClientID(QStringLiteral("tessaro-editor"));
    undo->Cleanup();
    Edit<TMQTTBrokerEditorForm>(broker, [&](TMQTTBrokerEditorForm& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("MQTT-Broker"));
        EXPECT_EQ(f.height(), f.BaseHeight());
        EXPECT_EQ(f.EditPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(f.LabelConnectionState->text(), QStringLiteral("Getrennt"));
        EXPECT_EQ(ShapeColor(f.ShapeConnectionState), QColor(255, 0, 0));
        // The list holds labels as well as input controls, since the labels are greyed with their
        // fields. The same list is checked before connecting, while locked and after unlocking, so
        // a setting added here is covered in all three states.
        const QList<QWidget*> settings{ f.EditAddress, f.NumberBoxPort, f.EditUsername, f.EditPassword, f.EditClientID,
                                        f.NumberBoxKeepAlive, f.NumberBoxConnectTimeout, f.CheckBoxCleanSession,
                                        f.LabelAddress, f.LabelPassword };
        for (QWidget* w : settings)
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        // A new session needs the broker switched on.
        EXPECT_FALSE(f.ButtonNewSession->isEnabled());
        // Buttons in a QDialog are autoDefault unless told otherwise, and Enter in a field could
        // then press this one and start a new session by accident.
        EXPECT_FALSE(f.ButtonNewSession->autoDefault());
        // A password goes with a user name; the anonymous broker takes both.
        QTest::keyClicks(f.EditUsername, QStringLiteral("tessaro"));
        QTest::keyClicks(f.EditPassword, QStringLiteral("geheim"));
        // Read while the text has just been typed and no other control has been entered: the field
        // writes to the broker as it changes, not when it is left.
        EXPECT_EQ(broker->Password(), QStringLiteral("geheim"));

        // "Verbinden" locks the settings at once, before the broker answers.
        f.CheckBoxConnect->click();
        // Connect() is the wish, not the state of the link. The checks from here to the next wait
        // run without waiting for events, so they show that the lock does not depend on an answer
        // from the peer.
        EXPECT_TRUE(broker->Connect());
        for (QWidget* w : settings)
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_TRUE(f.ButtonNewSession->isEnabled());
        // qWaitFor keeps the event loop running, which lets the network answers and the label
        // update arrive. It waits for the prefix only, as the client ID that follows is known once
        // the connection stands; the next line then compares the whole text.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.LabelConnectionState->text().startsWith(QStringLiteral("Verbunden")); }, 20000));
        EXPECT_EQ(f.LabelConnectionState->text(), QStringLiteral("Verbunden (ClientID %1)").arg(broker->AssignedClient()));
        EXPECT_FALSE(broker->AssignedClient().isEmpty());
        EXPECT_EQ(ShapeColor(f.ShapeConnectionState), QColor(0, 255, 0));
        EXPECT_EQ(peer.Refusals(), QStringList());

        // The broker goes away: red again, the settings stay locked while "Verbinden" is on.
        peer.Stop();
        // The loss of the link is noticed through the event loop as well, so the label needs a
        // wait, while the colour can be read directly afterwards.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.LabelConnectionState->text() == QStringLiteral("Getrennt"); }, 20000));
        EXPECT_EQ(ShapeColor(f.ShapeConnectionState), QColor(255, 0, 0));
        EXPECT_FALSE(f.EditAddress->isEnabled());
        EXPECT_TRUE(f.ButtonNewSession->isEnabled());
        // The second click switches "Verbinden" off, and that is what unlocks the settings again;
        // the lost link alone did not.
        f.CheckBoxConnect->click();
        for (QWidget* w : settings)
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_FALSE(f.ButtonNewSession->isEnabled());
        return int(QDialog::Accepted);
    });
    // Every edit was one step of the dialog's undo section.
    EXPECT_FALSE(broker->Connect());
    // The form is gone by now. A callback still set on the broker would call into a destroyed form
    // at its next change.
    EXPECT_FALSE(broker->fEditCallback);
}

// The check box edits the repository's default broker rather than a property of the broker itself.
// Unchecking it on the current default leaves no default at all (nullptr) instead of picking the
// other broker, which is why the second editor then opens unchecked.
TEST_F(MQTTEditors, BrokerUseAsDefaultFollowsTheRepository)
{
    TResourceMQTTBroker* first = AddBroker();
    TResourceMQTTBroker* second = AddBroker();
    Store()->SetDefaultBroker(first);
    Edit<TMQTTBrokerEditorForm>(first, [&](TMQTTBrokerEditorForm& f) {
        EXPECT_TRUE(f.CheckBoxUseAsDefault->isChecked());
        EXPECT_TRUE(f.CheckBoxUseAsDefault->isEnabled());
        f.CheckBoxUseAsDefault->click();
        EXPECT_EQ(Store()->DefaultBroker(), nullptr);
        return int(QDialog::Accepted);
    });
    Edit<TMQTTBrokerEditorForm>(second, [&](TMQTTBrokerEditorForm& f) {
        EXPECT_FALSE(f.CheckBoxUseAsDefault->isChecked());
        f.CheckBoxUseAsDefault->click();
        EXPECT_EQ(Store()->DefaultBroker(), second);
        return int(QDialog::Accepted);
    });
}

// Follows the capture panel through hiding, showing, resizing, closing and reopening. The form has
// a fixed height while the panel is hidden; while it is shown, the panel takes up all of a change
// in window height. The height is stored per form and read back at the next opening.
TEST_F(MQTTEditors, BrokerCapturePanelGrowsTheWindowAndRemembersItsHeightFrom200)
{
    TResourceMQTTBroker* broker = AddBroker();
    const QString form = QStringLiteral("MQTTBrokerEditorForm");
    const QString name = QStringLiteral("PanelCaptures.Height");
    // A screen tall enough for the panel's default height.
    SetMonitorSource([] { return QList<QRect>{ QRect(0, 0, 1920, 1200) }; });
    // TearDown does not reset the monitor source, so this guard does it when the test body ends. A
    // plain call at the end would be skipped when one of the ASSERT lines further down returns
    // early.
    struct TRestore
    {
        ~TRestore() { SetMonitorSource(nullptr); }
    } restore;
    // The layout settles through the event loop after a resize, so the panel reaches its height a
    // little later than the window. The lambda waits up to 5 seconds for exactly aHeight.
    auto panelHeight = [](TMQTTBrokerEditorForm& f, int aHeight) {
        return QTest::qWaitFor([&] { return f.PanelCaptures->height() == aHeight; }, 5000);
    };
    int base = 0;
    // Set in the first script and reused by the later openings, which must bring back the same
    // total height less the 50 taken off before closing.
    int shownHeight = 0;
    Edit<TMQTTBrokerEditorForm>(broker, [&](TMQTTBrokerEditorForm& f) {
        base = f.BaseHeight();
        // Hidden captures fix the height.
        EXPECT_TRUE(f.PanelCaptures->isHidden());
        EXPECT_EQ(f.height(), base);
        EXPECT_EQ(f.minimumHeight(), base);
        EXPECT_EQ(f.maximumHeight(), base);
        f.CheckBoxCapturesShow->click();
        EXPECT_TRUE(broker->Captures()->Show());
        EXPECT_FALSE(f.PanelCaptures->isHidden());
        // First time: the default height, and the window grew by it.
        EXPECT_TRUE(panelHeight(f, 300)) << f.PanelCaptures->height();
        shownHeight = f.height();
        // At least 300 more and not exactly, because the panel may bring further space of its own
        // into the window.
        EXPECT_GE(shownHeight, base + 300);
        // The window may shrink by 100 from here: the panel's 300 less 100 leaves 200, the
        // smallest height that is remembered.
        EXPECT_EQ(f.minimumHeight(), shownHeight - 100);
        EXPECT_EQ(f.maximumHeight(), QWIDGETSIZE_MAX);
        // A panel squeezed to 150 is not remembered.
        f.PanelCaptures->resize(f.PanelCaptures->width(), 150);
        // Hiding is a moment at which a height could be stored. 150 lies below 200, so nothing may
        // be written, and the setting still reads as the default -1.
        f.CheckBoxCapturesShow->click();
        EXPECT_TRUE(f.PanelCaptures->isHidden());
        EXPECT_EQ(f.height(), base);
        EXPECT_EQ(FormHeightSetting(form, name, -1), -1);
        // Shown again, sized to 250 and closed while shown: 250 is kept.
        f.CheckBoxCapturesShow->click();
        // Hiding and showing again must return to the same total height. A difference here would
        // add up with each click.
        EXPECT_EQ(f.height(), shownHeight);
        EXPECT_TRUE(panelHeight(f, 300));
        // Taking 50 off the window takes 50 off the panel, 300 - 50 = 250, as the controls above
        // it keep their height. 250 is above the limit and is therefore stored on closing.
        f.resize(f.width(), shownHeight - 50);
        EXPECT_TRUE(panelHeight(f, 250)) << f.PanelCaptures->height();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(FormHeightSetting(form, name, -1), 250);
    // Every later opening shows the same panel in the same window: nothing grows.
    for (int opening = 0; opening < 3; ++opening) {
        Edit<TMQTTBrokerEditorForm>(broker, [&](TMQTTBrokerEditorForm& f) {
            EXPECT_FALSE(f.PanelCaptures->isHidden());
            EXPECT_EQ(f.height(), shownHeight - 50) << opening;
            EXPECT_TRUE(panelHeight(f, 250)) << opening << ": " << f.PanelCaptures->height();
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(FormHeightSetting(form, name, -1), 250) << opening;
    }
    // A stored height taller than the screen leaves the buttons on it.
    SetMonitorSource([] { return QList<QRect>{ QRect(0, 0, 1280, 1000) }; });
    {
        // The inner block ends the life of the registry object, and so closes the key, before the
        // editor opens and reads the value.
        vesk::platform::TRegistry registry(vesk::platform::GetRegistryRootKey());
        ASSERT_TRUE(registry.OpenKey(vesk::platform::GetRegistryFormsKey() + QStringLiteral("\\MQTTBrokerEditorForm\\Settings"), true));
        ASSERT_TRUE(registry.WriteString(name, QStringLiteral("5000")));
    }
    Edit<TMQTTBrokerEditorForm>(broker, [&](TMQTTBrokerEditorForm& f) {
        // The form has to cut the stored 5000 down so that its lower edge stays on the 1000 pixel
        // screen, yet leave the panel its minimum height.
        EXPECT_LE(f.y() + f.height(), 1000);
        EXPECT_GE(f.PanelCaptures->height(), TMQTTBrokerEditorForm::cMinCaptureHeight);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // Maps the lower edge of the close button into the form's coordinates. A value above
            // the form's height would mean that the button is cut off, even if the window itself
            // fits the screen.
            return f.ButtonClose()->mapTo(&f, QPoint(0, f.ButtonClose()->height())).y() <= f.height();
        }));
        return int(QDialog::Accepted);
    });
}

TEST_F(MQTTEditors, VariableListsAndTheEnablingWithoutABroker)
{
    TResourceMQTTVariable* variable = AddVariable(nullptr);
    Edit<TMQTTVariableEditorForm>(variable, [&](TMQTTVariableEditorForm& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("MQTT-Variable"));
        // At least its first size; taller where its pages need it and the screen allows.
        EXPECT_EQ(f.width(), 515);
        EXPECT_GE(f.height(), 546);
        struct TList
        {
            TCustomComboBox* combo;
            QStringList names;
        };
        // The lists are compared whole, so an entry that is added, renamed or moved in a combo box
        // has to be changed here too.
        const TList lists[] = {
            { f.ComboBoxDataType, { "Digital", "Analog", "Text", "Datum/Zeit (ISO-8601)", "Wetter" } },
            { f.ComboBoxSubscriptionParseMode, { "Direkt", "JSON (automatische Auswahlliste)", "JSON (manuelle Direkteingabe)" } },
            { f.ComboBoxAnalogCorrectionMode, { "Deaktiviert", "m/s in km/h", "km/h in m/s", "Benutzerdefiniert" } },
            { f.ComboBoxAnalogLimitMode,
              { "Prozent (0-100)", "Promille (0-1000)", QString::fromUtf8("Innentemperatur (°C)"), QString::fromUtf8("Außentemperatur (°C)"),
                "Windgeschwindigkeit (Knoten)", "Windgeschwindigkeit (m/s)", "Windgeschwindigkeit (km/h)", "Windrichtung (Grad)",
                "Benutzerdefiniert" } },
            { f.ComboBoxAnalogLimitCustomMinimumMode,
              { "Wert nicht begrenzen", "Wert begrenzen", "Status Deaktiviert", "Status Fehler", QString::fromUtf8("Status Ungültig"),
                "Status Ausgeblendet" } },
            { f.ComboBoxAnalogDirectionMode,
              { "Deaktiviert", QString::fromUtf8("Automatisch (abhängig vom Vorzeichen)"),
                QString::fromUtf8("Benutzerdefiniert (abhängig vom Vorzeichen)") } },
            { f.ComboBoxAnalogDirectionCustomSignInvertDirection, { "Aus", "Ein" } },
            { f.ComboBoxEvaluationValueState, { QString::fromUtf8("Gültig"), "Fehler", "Deaktiviert", QString::fromUtf8("Ungültig"), "Ausgeblendet" } },
            { f.ComboBoxEvaluationTargetValueDigital, { "Aus", "Ein" } },
            // "ansonsten" is the last rule's alone.
            { f.ComboBoxEvaluationCompareMode,
              { "Text ist gleich", "Text ist nicht gleich", "Zahlenwert ist kleiner", "Zahlenwert ist kleiner gleich",
                QString::fromUtf8("Zahlenwert ist größer"), QString::fromUtf8("Zahlenwert ist größer gleich"), "Text ist leer",
                "Text ist nicht leer", QString::fromUtf8("Text enthält"), QString::fromUtf8("Text enthält nicht"),
                "Text beginnt mit", "Text beginnt nicht mit" } },
        };
        for (const TList& l : lists)
            EXPECT_EQ(Entries(l.combo), l.names) << l.combo->objectName().toStdString();
        // Eighteen entries have the indexes 0 to 17, so checking index 17 pins the last one
        // without listing them all.
        EXPECT_EQ(f.ComboBoxEvaluationTargetValueWeather->Count(), 18);
        EXPECT_EQ(f.ComboBoxEvaluationTargetValueWeather->ItemText(17), QStringLiteral("Nacht - Nebel"));
        EXPECT_EQ(f.ComboBoxEvaluationCompareModeDefault->Text(), QStringLiteral("ansonsten"));

        // No broker: topic, parser and data type cannot be set.
        for (QWidget* w : std::initializer_list<QWidget*>{ f.MQTTTopicSelectorSubscription->SearchBoxTopic, f.MQTTTopicSelectorSubscription->ComboBoxQoS, f.ComboBoxSubscriptionParseMode,
                                                           f.ComboBoxDataType, f.EditSubscribeJSONPathDirect })
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // The search does nothing without a broker.
        bool searched = false;
        // Stands in for the modal search window, which would otherwise wait for a user. If the
        // runner is called at all, the search did open, and the flag records that.
        TTopicSearchForm::SetModalRunner([&](TTopicSearchForm&) {
            searched = true;
            return int(QDialog::Rejected);
        });
        f.MQTTTopicSelectorSubscription->SearchBoxTopic->InvokeSearch();
        EXPECT_FALSE(searched);
        return int(QDialog::Accepted);
    });
}

// Walks one variable through several data types and modes in a single dialog and checks which
// pages and cards are visible after each choice. The order matters: each step starts from the
// state the previous choice left behind.
TEST_F(MQTTEditors, VariableDataTypePagesAndCards)
{
    TResourceMQTTBroker* broker = AddBroker();
    TResourceMQTTVariable* variable = AddVariable(broker);
    variable->SetDataType(vdtText);
    variable->SetEvaluationsActive(false);
    variable->Captures()->SetRecord(false);
    variable->Captures()->SetShow(false);
    // The undo at the end goes back by StepCount(). The setup above must not be among those steps,
    // or undoing would also take back the text type that the last line expects.
    undo->Cleanup();
    Edit<TMQTTVariableEditorForm>(variable, [&](TMQTTVariableEditorForm& f) {
        EXPECT_TRUE(f.ComboBoxDataType->isEnabled());
        EXPECT_FALSE(PageShown(f.PageControl, f.TabSheetAnalog));
        EXPECT_FALSE(PageShown(f.PageControl, f.TabSheetEvaluations));
        EXPECT_TRUE(f.EditTextFormat->isEnabled());

        Choose(f.ComboBoxDataType, QStringLiteral("Wetter"));
        EXPECT_EQ(variable->DataType(), vdtWeather);
        EXPECT_FALSE(f.EditTextFormat->isEnabled());
        EXPECT_FALSE(f.CheckBoxEvaluationsActive->isEnabled());
        // The page is visible although evaluations were switched off in the setup: weather needs
        // its rules, so the check box is disabled and the page stays. With Analog the switch
        // counts again, and the page is hidden below.
        EXPECT_TRUE(PageShown(f.PageControl, f.TabSheetEvaluations));
        // The expected card depends on the active rule: the weather card for a rule whose state is
        // valid, the "not valid" card for another state or when there is no active rule. The null
        // check comes first so that ValueState() is not called without a rule.
        EXPECT_EQ(f.CardPanelEvaluationTarget->ActiveCard(), f.ActiveResourceEvaluation() &&
                                                                     f.ActiveResourceEvaluation()->ValueState() == vvsValid
                                                                 ? f.CardTargetWeather
                                                                 : f.CardTargetNotValid);

        Choose(f.ComboBoxDataType, QStringLiteral("Analog"));
        EXPECT_TRUE(PageShown(f.PageControl, f.TabSheetAnalog));
        EXPECT_TRUE(f.EditTextFormat->isEnabled());
        EXPECT_FALSE(PageShown(f.PageControl, f.TabSheetEvaluations));
        EXPECT_EQ(f.EditTextFormat->placeholderText(), variable->DefaultTextFormat());

        // Correction, limit and direction cards follow their modes.
        Choose(f.ComboBoxAnalogCorrectionMode, QStringLiteral("m/s in km/h"));
        EXPECT_EQ(f.CardPanelAnalogCorrection->ActiveCard(), f.CardAnalogCorrectionDefault);
        // 1 m/s is 3600 m in an hour, which is 3.6 km/h, so the fixed correction shows 3.6 as the
        // target value for 1.
        EXPECT_DOUBLE_EQ(f.NumberBoxAnalogCorrectionDefaultDestination1->Value(), 3.6);
        Choose(f.ComboBoxAnalogCorrectionMode, QStringLiteral("Benutzerdefiniert"));
        EXPECT_EQ(f.CardPanelAnalogCorrection->ActiveCard(), f.CardAnalogCorrectionCustom);
        Choose(f.ComboBoxAnalogLimitMode, QStringLiteral("Benutzerdefiniert"));
        EXPECT_EQ(f.CardPanelAnalogLimit->ActiveCard(), f.CardAnalogLimitCustom);
        Choose(f.ComboBoxAnalogDirectionMode, QString::fromUtf8("Automatisch (abhängig vom Vorzeichen)"));
        EXPECT_EQ(f.CardPanelAnalogDirection->ActiveCard(), f.CardAnalogDirectionAutomatic);

        // Recording shows the captures page.
        EXPECT_FALSE(PageShown(f.PageControl, f.TabSheetCaptures));
        // One box drives two flags of the captures, recording and showing, and both were switched
        // off in the setup.
        f.CheckBoxCapturesRecordAndShow->click();
        EXPECT_TRUE(variable->Captures()->Record());
        EXPECT_TRUE(variable->Captures()->Show());
        EXPECT_TRUE(PageShown(f.PageControl, f.TabSheetCaptures));

        // A parse mode shows its card.
        Choose(f.ComboBoxSubscriptionParseMode, QStringLiteral("JSON (manuelle Direkteingabe)"));
        EXPECT_EQ(f.CardPanelParser->ActiveCard(), f.CardParserJSONDirect);
        return int(QDialog::Accepted);
    });
    // Undoing the dialog restores the type.
    undo->Undo(undo->StepCount());
    EXPECT_EQ(variable->DataType(), vdtText);
}

TEST_F(MQTTEditors, VariableRulePanelFollowsStateAndDefaultRule)
{
    TResourceMQTTVariable* variable = AddVariable(AddBroker());
    variable->SetDataType(vdtText);
    variable->SetEvaluationsActive(true);
    // Inserted at index 0, so the default rule, which has to stay last, moves to index 1. The rest
    // of the test counts on these two rules.
    variable->Evaluations()->Insert(TResourceEvaluation::CreateManual(ecmStrEqual, QStringLiteral("an"), vvsValid, QStringLiteral("An")), 0);
    Edit<TMQTTVariableEditorForm>(variable, [&](TMQTTVariableEditorForm& f) {
        TResourceEvaluation* first = variable->Evaluations()->Get(0);
        EXPECT_EQ(f.ActiveResourceEvaluation(), first);
        EXPECT_FALSE(f.PanelEvaluation->isHidden());
        EXPECT_EQ(f.CardPanelEvaluationCompare->ActiveCard(), f.CardEvaluationCompare);
        EXPECT_EQ(f.CardPanelEvaluationTarget->ActiveCard(), f.CardTargetText);
        EXPECT_TRUE(f.EditEvaluationTargetText->isEnabled());

        // "Ausgeblendet" and "Fehler" both replace the target value with the "not valid" card, but
        // they differ in the text: a hidden variable shows nothing, so text and colours are
        // locked, while an error can still have a text of its own.
        Choose(f.ComboBoxEvaluationValueState, QStringLiteral("Ausgeblendet"));
        EXPECT_EQ(first->ValueState(), vvsInvisible);
        EXPECT_FALSE(f.EditEvaluationTargetText->isEnabled());
        EXPECT_FALSE(f.ResourceSelectorFrameEvaluationTextColor->ComboBoxResourceSelector->isEnabled());
        EXPECT_FALSE(f.ResourceSelectorFrameEvaluationTextBackgroundColor->ComboBoxResourceSelector->isEnabled());
        EXPECT_EQ(f.CardPanelEvaluationTarget->ActiveCard(), f.CardTargetNotValid);
        Choose(f.ComboBoxEvaluationValueState, QStringLiteral("Fehler"));
        EXPECT_TRUE(f.EditEvaluationTargetText->isEnabled());
        EXPECT_EQ(f.CardPanelEvaluationTarget->ActiveCard(), f.CardTargetNotValid);

        // The last rule is the default one: fixed text, disabled combo.
        f.ListViewEvaluations->SetItemIndex(1);
        EXPECT_EQ(f.ActiveResourceEvaluation(), variable->Evaluations()->Get(1));
        EXPECT_EQ(f.CardPanelEvaluationCompare->ActiveCard(), f.CardEvaluationCompareDefault);
        EXPECT_FALSE(f.ComboBoxEvaluationCompareModeDefault->isEnabled());
        EXPECT_EQ(f.EditEvaluationCompareValueDefault->text(),
                  QStringLiteral("Kein Vergleichwert notwendig, der Vergleich trifft immer zu!"));

        // The rule tools show pictures, their captions as tool tips.
        for (QAction* a : {f.ActionEvaluationAdd, f.ActionEvaluationRemove, f.ActionEvaluationMoveUp, f.ActionEvaluationMoveDown}) {
            EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
            // Tool buttons with a picture no longer show the caption, so the tool tip has to carry
            // the same text.
            EXPECT_EQ(a->toolTip(), a->text()) << a->objectName().toStdString();
        }

        // Removing the shown rule moves the panel to the rule selected next.
        f.ListViewEvaluations->SetItemIndex(0);
        EXPECT_EQ(f.ActiveResourceEvaluation(), first);
        f.ActionEvaluationRemove->trigger();
        EXPECT_EQ(variable->Evaluations()->Count(), 1);
        // The panel must always show the rule the list has selected, so the active rule is
        // compared with the list's bound value, not with an assumed index. After the removal,
        // first is compared only as an address and no longer dereferenced.
        EXPECT_EQ(f.ActiveResourceEvaluation(), ui->GetBoundValue<TResourceEvaluation>(f.ListViewEvaluations));
        EXPECT_NE(f.ActiveResourceEvaluation(), first);
        f.ActionEvaluationAdd->trigger();
        EXPECT_EQ(variable->Evaluations()->Count(), 2);
        EXPECT_EQ(f.ActiveResourceEvaluation(), ui->GetBoundValue<TResourceEvaluation>(f.ListViewEvaluations));
        EXPECT_FALSE(f.PanelEvaluation->isHidden());
        return int(QDialog::Accepted);
    });
}

// The test field and real messages write to the same value. While the field has the focus,
// reception is held so that a message cannot overwrite what is being typed; the test follows how
// it is given back on each way out of the field.
TEST_F(MQTTEditors, VariableTestFieldShowsResultsAndHoldsReception)
{
    TResourceMQTTVariable* variable = AddVariable(AddBroker());
    variable->SetDataType(vdtAnalog);
    variable->SetAnalogLimitMode(almPercent);
    // Taken from the variable itself, so the payloads below arrive on exactly the topic it
    // subscribes to, and a payload that is ignored is ignored because of the focus.
    const QString topic = variable->MQTTSubscribeTopic()->EditName();
    Edit<TMQTTVariableEditorForm>(variable, [&](TMQTTVariableEditorForm& f) {
        Activate(f);
        Focus(f.EditTestParsedValue);
        // Entering the field is enough to hold reception; nothing has been typed yet.
        EXPECT_TRUE(variable->ReceiptionDisabled());
        QTest::keyClicks(f.EditTestParsedValue, QStringLiteral("21.5"));
        EXPECT_EQ(f.CardPanelTestResult->ActiveCard(), f.CardTestResultValid);
        EXPECT_EQ(f.EditTestResultFloatValue->text(), QStringLiteral("21,500"));
        // Percent mode maps 0 to 100, so 21.5 is a scale value of 0.215, shown without decimals
        // and rounded up to 22 %. The number field above shows three decimals with a comma,
        // although the input used a point.
        EXPECT_EQ(f.EditTestResultScaleValue->text(), QStringLiteral("22 %"));
        // A message while the field has the focus is not taken.
        variable->ReceivePayload(topic, QStringLiteral("80"));
        EXPECT_EQ(f.EditTestResultFloatValue->text(), QStringLiteral("21,500"));

        // Leaving the field restores reception; then messages arrive again.
        Focus(f.EditEditName);
        EXPECT_FALSE(variable->ReceiptionDisabled());
        variable->ReceivePayload(topic, QStringLiteral("80"));
        EXPECT_EQ(f.EditTestResultFloatValue->text(), QStringLiteral("80,000"));
        EXPECT_EQ(f.EditTestParsedValue->text(), QStringLiteral("80"));
        EXPECT_EQ(f.MemoTestSourceData->toPlainText(), QStringLiteral("80"));

        // Moving on to "Datenempfang deaktivieren" keeps reception off, to be switched there.
        Focus(f.EditTestParsedValue);
        // The exception to restoring on leaving: the click that follows toggles the box. If
        // reception had come back when the focus moved, the same click would switch it off instead
        // of on.
        Focus(f.CheckBoxReceiptionDisabled);
        EXPECT_TRUE(variable->ReceiptionDisabled());
        f.CheckBoxReceiptionDisabled->click();
        EXPECT_FALSE(variable->ReceiptionDisabled());

        // Not a number: the state's name instead of numbers.
        Focus(f.EditTestParsedValue);
        // The field still holds the earlier text; selecting it makes the typed letters replace it.
        f.EditTestParsedValue->selectAll();
        QTest::keyClicks(f.EditTestParsedValue, QStringLiteral("abc"));
        EXPECT_NE(variable->Value().State, vvsValid);
        EXPECT_EQ(f.CardPanelTestResult->ActiveCard(), f.CardTestResultNotValid);
        EXPECT_EQ(f.LabelTestResultNotValid->text(), QString::fromUtf8("Status \"%1\". Ein Ergebniswert ist daher nicht verfügbar.")
                                                         .arg(VariableValueStateName(variable->Value().State)));
        return int(QDialog::Accepted);
    });
    // Closing with the focus in the field gives reception back too.
    EXPECT_FALSE(variable->ReceiptionDisabled());
}

TEST_F(MQTTEditors, VariableResultTextIsEmptyWhileThereIsNoTestValue)
{
    // Nothing received and nothing typed: no result, whatever the type makes
    // of an empty text ("NaN" for a number, the state's name for a switch).
    for (TVariableDataType type : { vdtAnalog, vdtDigital, vdtDateTimeISO8601 }) {
        // Adds the type to the failure messages, since all three types run through the same lines.
        SCOPED_TRACE(int(type));
        TResourceMQTTVariable* variable = AddVariable(AddBroker());
        variable->SetDataType(type);
        variable->DoTest(QString()); // the value as an empty text makes it
        ASSERT_TRUE(variable->Value().Parsed.isEmpty());
        // These two assertions are the precondition of the test: the input is empty, yet the value
        // has a text. Only then does the empty result field show that the form held the text back,
        // rather than that there was none.
        ASSERT_FALSE(variable->Value().StrValue.isEmpty()) << "the value formats as a text of its own";
        Edit<TMQTTVariableEditorForm>(variable, [&](TMQTTVariableEditorForm& f) {
            Activate(f);
            EXPECT_EQ(f.EditTestParsedValue->text(), QString());
            EXPECT_EQ(f.EditTestResultStrValue->text(), QString());
            // A typed value that is not one gives its result as before.
            Focus(f.EditTestParsedValue);
            QTest::keyClicks(f.EditTestParsedValue, QStringLiteral("abc"));
            EXPECT_NE(variable->Value().State, vvsValid);
            // What decides is whether a test text is there, not whether it is valid. "abc" is
            // invalid for all three types, but its result text is shown.
            EXPECT_EQ(f.EditTestResultStrValue->text(), variable->Value().StrValue);
            EXPECT_FALSE(f.EditTestResultStrValue->text().isEmpty());
            // Emptied again: no result again.
            f.EditTestParsedValue->selectAll();
            QTest::keyClick(f.EditTestParsedValue, Qt::Key_Delete);
            EXPECT_EQ(f.EditTestResultStrValue->text(), QString());
            return int(QDialog::Accepted);
        });
    }
    // A text is valid empty: its rules still answer for it.
    TResourceMQTTVariable* text = AddVariable(AddBroker());
    text->SetDataType(vdtText);
    // The format is a fixed text, so the value's text is "leer" even for an empty input. For the
    // text type the form has to show it, unlike for the three types above.
    text->SetTextFormat(QStringLiteral("leer"));
    text->DoTest(QString());
    Edit<TMQTTVariableEditorForm>(text, [&](TMQTTVariableEditorForm& f) {
        EXPECT_EQ(f.EditTestResultStrValue->text(), text->Value().StrValue);
        EXPECT_EQ(f.EditTestResultStrValue->text(), QStringLiteral("leer"));
        return int(QDialog::Accepted);
    });
}

// Overflowing numbers must reach the result fields as readable words. The value stays valid
// throughout, so the page with numbers remains visible and has to cope with NaN and infinity.
TEST_F(MQTTEditors, VariableTestNumbersThatAreNoNumbers)
{
    TResourceMQTTVariable* variable = AddVariable(AddBroker());
    variable->SetDataType(vdtAnalog);
    // A correction whose slope overflows: 0 gives 0 * inf, 1 gives inf.
    variable->SetAnalogCorrectionMode(acmCustom);
    variable->SetAnalogCorrectionCustomInput0(0);
    variable->SetAnalogCorrectionCustomInput1(1);
    variable->SetAnalogCorrectionCustomDestination0(-1e308);
    // The slope is (1e308 - -1e308) / (1 - 0) = 2e308, above the largest double of about 1.8e308,
    // and becomes infinity. Input 0 then gives 0 * inf, which is NaN; input 1 gives infinity, and
    // adding -1e308 does not change that.
    variable->SetAnalogCorrectionCustomDestination1(1e308);
    variable->SetAnalogLimitMode(almCustom);
    // With both limits open, the infinite value is passed on. A limit would replace it with a
    // finite bound and the case would be lost.
    variable->SetAnalogLimitCustomMinimumMode(almmmNoLimit);
    variable->SetAnalogLimitCustomMaximumMode(almmmNoLimit);
    Edit<TMQTTVariableEditorForm>(variable, [&](TMQTTVariableEditorForm& f) {
        Activate(f);
        Focus(f.EditTestParsedValue);
        const struct
        {
            const char* typed;
            const char* shown;
        } cases[] = { { "0", "NaN" }, { "1", "InF" } };
        for (const auto& c : cases) {
            f.EditTestParsedValue->selectAll();
            QTest::keyClicks(f.EditTestParsedValue, QString::fromLatin1(c.typed));
            EXPECT_EQ(variable->Value().State, vvsValid) << c.typed;
            EXPECT_EQ(f.EditTestResultFloatValue->text(), QString::fromLatin1(c.shown)) << c.typed;
            const double percent = variable->Value().ScaleValue * 100;
            // Depending on the scaling, the percentage may still be finite; its text is then not
            // checked. If it is not finite, the field has to use the same words as the number
            // field.
            if (!std::isfinite(percent)) {
                EXPECT_EQ(f.EditTestResultScaleValue->text(), std::isnan(percent) ? QStringLiteral("NaN") : QStringLiteral("InF"));
            }
        }
        return int(QDialog::Accepted);
    });
}

// The box edited last wins, and the other limit is pulled along, so minimum <= maximum holds after
// each box is left. Starting from 0 to 20, a minimum of 50 moves the maximum to 50; a maximum of
// 10 then moves the minimum down to 10.
TEST_F(MQTTEditors, VariableCustomLimitsStayInOrderWhenABoxIsLeft)
{
    TResourceMQTTVariable* variable = AddVariable(AddBroker());
    variable->SetDataType(vdtAnalog);
    variable->SetAnalogLimitMode(almCustom);
    variable->SetAnalogLimitCustomMinimum(0);
    variable->SetAnalogLimitCustomMaximum(20);
    Edit<TMQTTVariableEditorForm>(variable, [&](TMQTTVariableEditorForm& f) {
        Activate(f);
        // A control on a tab page that is not current is hidden and cannot take the focus, so
        // Focus would run into its timeout without this line.
        f.PageControl->setCurrentWidget(f.TabSheetAnalog);
        Focus(f.NumberBoxAnalogLimitCustomMinimum);
        f.NumberBoxAnalogLimitCustomMinimum->selectAll();
        QTest::keyClicks(f.NumberBoxAnalogLimitCustomMinimum, QStringLiteral("50"));
        // Moving the focus leaves the minimum box, which is the moment the limits are put in
        // order.
        Focus(f.NumberBoxAnalogLimitCustomMaximum);
        EXPECT_DOUBLE_EQ(variable->AnalogLimitCustomMinimum(), 50);
        EXPECT_DOUBLE_EQ(variable->AnalogLimitCustomMaximum(), 50);
        f.NumberBoxAnalogLimitCustomMaximum->selectAll();
        QTest::keyClicks(f.NumberBoxAnalogLimitCustomMaximum, QStringLiteral("10"));
        Focus(f.NumberBoxAnalogLimitCustomMinimum);
        EXPECT_DOUBLE_EQ(variable->AnalogLimitCustomMaximum(), 10);
        EXPECT_DOUBLE_EQ(variable->AnalogLimitCustomMinimum(), 10);
        EXPECT_DOUBLE_EQ(f.NumberBoxAnalogLimitCustomMinimum->Value(), 10);
        return int(QDialog::Accepted);
    });
}

TEST_F(MQTTEditors, VariableOpenWeatherMapAsksAndBeaufortTakesTheUnitFromTheLimit)
{
    TResourceMQTTVariable* variable = AddVariable(AddBroker());
    variable->SetDataType(vdtText);
    // Reduces a rule list to its compare values. For the Beaufort preset these thresholds are what
    // depends on the wind unit, so comparing them is enough to tell the units apart.
    auto compareValues = [](TResourceEvaluationList* aList) {
        QStringList values;
        for (int i = 0; i < aList->Count(); ++i)
            values << aList->Get(i)->CompareValue();
        return values;
    };
    Edit<TMQTTVariableEditorForm>(variable, [&](TMQTTVariableEditorForm& f) {
        const int before = variable->Evaluations()->Count();
        // The answer is queued before the action, because the prompt is asked and answered within
        // trigger(). Cancel leaves the rules alone, "No" loads them but keeps the data type, and
        // "Yes" also switches to weather.
        fPrompts->AddAnswer(QStringLiteral("Cancel"));
        f.ActionPresetOpenWeatherMap->trigger();
        EXPECT_EQ(fPrompts->Records().size(), 1);
        EXPECT_EQ(fPrompts->Records()[0].kind, vesk::platform::TPromptKind::pkWarning);
        EXPECT_TRUE(fPrompts->Records()[0].text.startsWith(QStringLiteral("Damit die OpenWeatherMap Vorlage funktioniert")));
        EXPECT_EQ(variable->Evaluations()->Count(), before);

        fPrompts->AddAnswer(QStringLiteral("No"));
        f.ActionPresetOpenWeatherMap->trigger();
        EXPECT_EQ(variable->DataType(), vdtText);
        EXPECT_GT(variable->Evaluations()->Count(), before);
        // The panel shows a rule of the new list.
        EXPECT_EQ(f.ActiveResourceEvaluation(), ui->GetBoundValue<TResourceEvaluation>(f.ListViewEvaluations));

        fPrompts->AddAnswer(QStringLiteral("Yes"));
        f.ActionPresetOpenWeatherMap->trigger();
        EXPECT_EQ(variable->DataType(), vdtWeather);
        // Already weather: no question.
        f.ActionPresetOpenWeatherMap->trigger();
        // Four runs of the preset but three prompts: Cancel, No and Yes. The fourth found the type
        // already set to weather.
        EXPECT_EQ(fPrompts->Records().size(), 3);

        const struct
        {
            TAnalogLimitMode limit;
            TWindspeedUnits unit;
        } cases[] = { { almWindSpeedKnots, wsuKnots },
                      { almWindSpeedMeterPerSecond, wsuMeterPerSecond },
                      { almWindSpeedKilometerPerHour, wsuKilometerPerHour },
                      { almPercent, wsuBeaufort } };
        for (const auto& c : cases) {
            variable->SetAnalogLimitMode(c.limit);
            f.ActionPresetBeaufortscale->trigger();
            // A fresh variable per round receives the scale directly in the expected unit and
            // serves as the reference. Percent is no wind unit, so there the action has to fall
            // back to plain Beaufort numbers.
            auto* reference = TResourceMQTTVariable::CreateManual(nullptr, nullptr);
            AddNode(reference);
            reference->Evaluations()->BuildBeaufortscala(nullptr, c.unit);
            EXPECT_EQ(compareValues(variable->Evaluations()), compareValues(reference->Evaluations())) << int(c.limit);
        }
        EXPECT_EQ(fPrompts->Records().size(), 3);
        return int(QDialog::Accepted);
    });
}

TEST_F(MQTTEditors, VariableActivePageRestoredOnlyWhenCancellingIsAllowed)
{
    TResourceMQTTVariable* variable = AddVariable(AddBroker());
    variable->SetDataType(vdtText);
    // Opens the editor once, reports the page it started on in aShown, then switches to aPage,
    // given as a pointer to a member of the form. Null leaves the page as it is. The page is read
    // before the switch, so aShown tells what the opening restored, not what the script chose.
    auto pick = [&](bool aCanCancel, QWidget* TMQTTVariableEditorForm::*aPage, QString& aShown) {
        Edit<TMQTTVariableEditorForm>(
            variable,
            [&](TMQTTVariableEditorForm& f) {
                aShown = f.PageControl->currentWidget()->objectName();
                if (aPage)
                    f.PageControl->setCurrentWidget(f.*aPage);
                return int(QDialog::Accepted);
            },
            aCanCancel);
    };
    QString shown;
    pick(true, &TMQTTVariableEditorForm::TabSheetSubscription, shown);
    EXPECT_EQ(shown, QStringLiteral("TabSheetGeneral"));
    pick(false, nullptr, shown);
    EXPECT_EQ(shown, QStringLiteral("TabSheetGeneral")); // not cancellable: always the first page
    // The first run chose the subscription page, but the run in between could not be cancelled,
    // opened on the first page and stored that one. This run therefore starts on the general page
    // and stores the subscription page for the next.
    pick(true, &TMQTTVariableEditorForm::TabSheetSubscription, shown);
    EXPECT_EQ(shown, QStringLiteral("TabSheetGeneral")); // the page stored by the previous run
    pick(true, nullptr, shown);
    EXPECT_EQ(shown, QStringLiteral("TabSheetSubscription"));
    // A stored page that is hidden now falls back to the first page.
    variable->SetDataType(vdtAnalog);
    pick(true, &TMQTTVariableEditorForm::TabSheetAnalog, shown);
    pick(true, nullptr, shown);
    EXPECT_EQ(shown, QStringLiteral("TabSheetAnalog"));
    // The text type hides the analog page that the previous run stored, so the stored name can no
    // longer be used.
    variable->SetDataType(vdtText);
    pick(true, nullptr, shown);
    EXPECT_EQ(shown, QStringLiteral("TabSheetGeneral"));
}

// The search window is replaced by a runner that selects a capture and presses a button. Three
// searches run in one dialog: cancelled, confirmed without a selection and confirmed with one.
// Only the last may change the variable.
TEST_F(MQTTEditors, VariableTopicSearchAppliesTheChosenCapture)
{
    TResourceMQTTBroker* broker = AddBroker();
    TResourceMQTTVariable* variable = AddVariable(broker);
    broker->Captures()->AddCapture(QStringLiteral("haus/wetter"), QStringLiteral("{\"temp\":21.5}"), QString(), QString());
    broker->Captures()->AddCapture(QStringLiteral("haus/licht"), QStringLiteral("an"), QString(), QString());
    variable->MQTTSubscribeTopic()->SetEditName(QStringLiteral("haus/licht"));
    // answer and confirm steer the runner, preselected reports back from it. The runner captures
    // them by reference and runs inside InvokeSearch(), so each has to be set before the call.
    TResourceMQTTCapture* answer = nullptr;
    bool confirm = false;
    TResourceMQTTCapture* preselected = nullptr;
    // The search window as the user answers it: a row chosen, then a button.
    TTopicSearchForm::SetModalRunner([&](TTopicSearchForm& aForm) {
        EXPECT_EQ(aForm.MQTTCaptureSelector->Captures(), broker->Captures());
        // Has to be read before the next line changes the selection. It shows that the window
        // opens on the capture whose topic the variable already uses.
        preselected = aForm.MQTTCaptureSelector->CurrentCapture();
        // A null answer clears the selection, which gives the case of OK without a chosen row.
        ui->SetValue(aForm.MQTTCaptureSelector->ListViewCaptures, ItemValue(answer), vcufSelection);
        aForm.ButtonClick(confirm ? aForm.ButtonOK : aForm.ButtonCancel);
        return aForm.result();
    });
    Edit<TMQTTVariableEditorForm>(variable, [&](TMQTTVariableEditorForm& f) {
        // Cancelled, or confirmed without a selection: nothing is applied.
        answer = broker->Captures()->FindByTopic(QStringLiteral("haus/wetter"));
        f.MQTTTopicSelectorSubscription->SearchBoxTopic->InvokeSearch();
        EXPECT_EQ(preselected, broker->Captures()->FindByTopic(QStringLiteral("haus/licht")));
        confirm = true;
        answer = nullptr;
        f.MQTTTopicSelectorSubscription->SearchBoxTopic->InvokeSearch();
        // Checks both attempts at once: neither Cancel with a row selected nor OK without one has
        // touched the topic.
        EXPECT_EQ(variable->MQTTSubscribeTopic()->EditName(), QStringLiteral("haus/licht"));

        answer = broker->Captures()->FindByTopic(QStringLiteral("haus/wetter"));
        f.MQTTTopicSelectorSubscription->SearchBoxTopic->InvokeSearch();
        EXPECT_EQ(variable->MQTTSubscribeTopic()->EditName(), QStringLiteral("haus/wetter"));
        EXPECT_EQ(f.MQTTTopicSelectorSubscription->SearchBoxTopic->text(), QStringLiteral("haus/wetter"));
        // The chosen capture holds a JSON object, so applying it also switches the parse mode to
        // the JSON list. Its payload becomes the source data, so the variable has something to
        // parse before a new message arrives.
        EXPECT_EQ(variable->SubscribeParseMode(), vpmJSONSelector);
        EXPECT_EQ(f.ComboBoxSubscriptionParseMode->Text(), QStringLiteral("JSON (automatische Auswahlliste)"));
        EXPECT_EQ(f.CardPanelParser->ActiveCard(), f.CardParserJSONSelector);
        EXPECT_EQ(variable->SourceData(), QStringLiteral("{\"temp\":21.5}"));
        EXPECT_EQ(f.MemoTestSourceData->toPlainText(), variable->SourceData());
        return int(QDialog::Accepted);
    });
}


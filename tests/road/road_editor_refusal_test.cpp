// Roads of the editors' number boxes closed with the mouse: text a box refuses
// and a click on the editor's accept button ("Übernehmen", "Schließen") keep
// the editor open at that box, with the refusal shown under it and the old
// value kept; once the box holds a number the same click closes the editor
// with it. The broker editor (port and keep-alive) and the variable editor
// (a custom limit), in German and English. An emptied box means what its
// hint promises, or is refused; a tab left over a refused box comes back;
// the window's own close is the dialog's way out for every field at once.
#include "road_steps.h"

#include "controls/number_box.h"
#include "framework/edit_form.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "model/project_nodes.h"
#include "model/repository.h"

#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>

using namespace road_steps;

namespace {

const QString kVariable = QStringLiteral("Road level");
const QString kBroker = QStringLiteral("Road broker");

struct TTexts
{
    QString project, addBroker, exit, no, noWholeNumber, noNumber, enterNumber, brokerTitle, variableTitle, general, analog, seconds;
    // A grouped number a decimal box reads both ways, and its two readings.
    QString grouped, ambiguous;
};
const TTexts kGerman{ QStringLiteral("Projekt"), QStringLiteral("MQTT Broker..."),
                      QStringLiteral("Beenden"), QStringLiteral("Nein"), QString::fromUtf8("„%1“ ist keine ganze Zahl."),
                      QString::fromUtf8("„%1“ ist keine Zahl."), QStringLiteral("Bitte geben Sie eine Zahl ein."),
                      QStringLiteral("MQTT-Broker"), QStringLiteral("MQTT-Variable"), QStringLiteral("Allgemeines"),
                      QStringLiteral("Analog"), QStringLiteral("%1 Sek."), QStringLiteral("1.883"),
                      QString::fromUtf8("„1.883“ ist nicht eindeutig: geben Sie 1883 oder 1,883 ein.") };
const TTexts kEnglish{ QStringLiteral("Project"), QStringLiteral("MQTT broker..."),
                       QStringLiteral("Exit"), QStringLiteral("No"), QString::fromUtf8("“%1” is not a whole number."),
                       QString::fromUtf8("“%1” is not a number."), QStringLiteral("Please enter a number."),
                       QStringLiteral("MQTT broker"), QStringLiteral("MQTT variable"), QStringLiteral("General"),
                       QStringLiteral("Analog"), QStringLiteral("%1 sec."), QStringLiteral("1,883"),
                       QString::fromUtf8("“1,883” is ambiguous: type 1883 or 1.883.") };

// A text a box refuses, and what its property holds all along.
struct TRefused
{
    QString box, typed, refusal;
    std::function<double()> property;
};

class EditorRefusalRoad : public TRoadTest
{
protected:
    void ChooseEnglish() { ASSERT_TRUE(road_steps::ChooseEnglish(Home())) << "the language module is not built"; }

    // An analog variable with limits of its own, which its editor shows as
    // number boxes on its "Analog" page, and a broker whose numbers are not
    // those its editor's hints promise for an empty box.
    QString Project()
    {
        const QString file = Home() + QStringLiteral("/road.veskiot");
        const bool saved = WriteProjectFile(file, [&](TVeskIoTProject& aProject) {
            auto* tree = aProject.Repository()->Nodes()->SubNodes();
            auto* broker = new TResourceMQTTBroker();
            broker->SetEditName(kBroker);
            broker->SetAddress(QStringLiteral("127.0.0.1"));
            broker->SetPort(18897);
            broker->SetKeepAlive(45);
            broker->SetConnectTimeout(20);
            tree->AddToEnd(TReferenceNode::CreateManual(broker));
            TResourceMQTTVariable* variable = TResourceMQTTVariable::CreateManual(nullptr, nullptr);
            variable->SetEditName(kVariable);
            variable->SetDataType(vdtAnalog);
            variable->SetAnalogLimitMode(almCustom);
            variable->SetAnalogLimitCustomMinimum(5);
            variable->SetAnalogLimitCustomMaximum(50);
            tree->AddToEnd(TReferenceNode::CreateManual(variable));
        });
        EXPECT_TRUE(saved) << file.toStdString();
        return file;
    }

    // Types each refused text into its box and clicks the accept button: the
    // editor stays open, the box has the focus and still the typed text, its
    // refusal shows under it, and the property keeps its value. Escape then
    // puts the box's value back.
    static void RefuseOnClick(TRoad& aRoad, const TW& aEditor, const QList<TRefused>& aRefused)
    {
        const TW accept = aRoad.WaitFor(ByName(QStringLiteral("ButtonClose")).Within(aEditor));
        for (const TRefused& r : aRefused) {
            aRoad.Note(r.box + QStringLiteral(": ") + r.typed);
            const TW box = aRoad.WaitFor(ByName(r.box).Within(aEditor));
            const double before = aRoad.Gui([&] { return r.property(); });
            aRoad.Click(box);
            aRoad.Key(QStringLiteral("Ctrl+A"));
            aRoad.Type(r.typed);
            aRoad.Click(accept);
            const bool shown = aRoad.TryWaitUntil([&] {
                return !aEditor || !aEditor->isVisible() ||
                       (box->hasFocus() && QToolTip::isVisible() && QToolTip::text() == r.refusal);
            });
            aRoad.Note(aRoad.Screenshot(QStringLiteral("refused-on-click")));
            if (!aRoad.Gui([&] { return aEditor && aEditor->isVisible(); }))
                aRoad.Fail(QStringLiteral("the click on the accept button closed the editor over \"%1\" in %2").arg(r.typed, r.box));
            EXPECT_TRUE(shown) << "no refusal at the box after " << r.typed.toStdString() << ", the tip: "
                               << aRoad.Gui([&] { return QToolTip::isVisible() ? QToolTip::text() : QStringLiteral("(none)"); }).toStdString()
                               << ", the box's refusal: "
                               << aRoad.Gui([&] { return qobject_cast<TNumberBox*>(box.data())->LastRefusal(); }).toStdString();
            aRoad.Gui([&] {
                EXPECT_TRUE(box->hasFocus()) << r.box.toStdString();
                EXPECT_EQ(qobject_cast<TNumberBox*>(box.data())->Text(), r.typed) << r.box.toStdString();
                EXPECT_EQ(r.property(), before) << r.box.toStdString();
            });
            // The tip is where a person looks: under the box.
            const TW tip = aRoad.WaitFor(ByClass(QStringLiteral("QTipLabel")));
            const QRect tipRect = aRoad.Rect(tip), boxRect = aRoad.Rect(box);
            EXPECT_GE(tipRect.top(), boxRect.center().y()) << r.typed.toStdString();
            EXPECT_LT(std::abs(tipRect.left() - boxRect.left()), boxRect.width()) << r.typed.toStdString();
            aRoad.Key(QStringLiteral("Escape"));
            aRoad.WaitUntil([&] { return !qobject_cast<TNumberBox*>(box.data())->HoldsRefusedText(); },
                            QStringLiteral("Escape puts the value back"));
        }
    }

    // The broker editor of a new broker: the port and the keep-alive refuse
    // what aPort and aKeepAlive name; a good port then closes it.
    void BrokerEditor(TRoad& aRoad, const TTexts& aTexts, const QStringList& aPorts, const QString& aKeepAlive)
    {
        AddToProject(aRoad, aTexts.addBroker);
        const TW editor = aRoad.WaitFor(ByClass(QStringLiteral("TMQTTBrokerEditorForm")));
        auto* broker = aRoad.Gui([&] { return static_cast<TResourceMQTTBroker*>(qobject_cast<TEditForm*>(editor.data())->ResourceItem()); });
        QList<TRefused> refused;
        for (const QString& port : aPorts)
            refused.append({ QStringLiteral("NumberBoxPort"), port, aTexts.noWholeNumber.arg(port), [broker] { return double(broker->Port()); } });
        refused.append({ QStringLiteral("NumberBoxKeepAlive"), aKeepAlive, aTexts.noWholeNumber.arg(aKeepAlive),
                         [broker] { return double(broker->KeepAlive()); } });
        RefuseOnClick(aRoad, editor, refused);

        const TW port = aRoad.WaitFor(ByName(QStringLiteral("NumberBoxPort")).Within(editor));
        aRoad.Click(port);
        aRoad.Key(QStringLiteral("Ctrl+A"));
        aRoad.Type(QStringLiteral("18897"));
        aRoad.Click(aRoad.WaitFor(ByName(QStringLiteral("ButtonClose")).Within(editor)));
        aRoad.WaitUntil([&] { return !editor || !editor->isVisible(); }, QStringLiteral("a good port closes the editor"));
        EXPECT_EQ(aRoad.Gui([&] { return int(broker->Port()); }), 18897);
    }

    // The editor of the analog variable: its custom minimum refuses a text
    // that is no number and a thousands grouping that reads as a fraction
    // too; the maximum stays as it was.
    void VariableEditor(TRoad& aRoad, const TTexts& aTexts, const QString& aTitle)
    {
        const TW tree = ProjectTree(aRoad);
        aRoad.WaitUntil([&] { return !aRoad.ItemRect(tree, kVariable).isEmpty(); }, QStringLiteral("the variable shows in the tree"));
        aRoad.Click(aRoad.ItemRect(tree, kVariable).center());
        aRoad.ClickAction(QStringLiteral("ActionProjectTreeEdit"));
        const TW editor = aRoad.WaitForWindow(aTitle);
        auto* variable = aRoad.Gui([&] { return static_cast<TResourceMQTTVariable*>(qobject_cast<TEditForm*>(editor.data())->ResourceItem()); });
        aRoad.Click(TabOf(aRoad, QStringLiteral("NumberBoxAnalogLimitCustomMinimum")));
        aRoad.WaitFor(ByName(QStringLiteral("NumberBoxAnalogLimitCustomMinimum")).Within(editor));
        const auto minimumValue = [variable] { return variable->AnalogLimitCustomMinimum(); };
        const QString minimumBox = QStringLiteral("NumberBoxAnalogLimitCustomMinimum");
        RefuseOnClick(aRoad, editor, { { minimumBox, QStringLiteral("12x"), aTexts.noNumber.arg(QStringLiteral("12x")), minimumValue },
                                       { minimumBox, aTexts.grouped, aTexts.ambiguous, minimumValue } });
        EXPECT_EQ(aRoad.Gui([&] { return variable->AnalogLimitCustomMaximum(); }), 50) << "the maximum moved";
        const TW minimum = aRoad.WaitFor(ByName(QStringLiteral("NumberBoxAnalogLimitCustomMinimum")).Within(editor));
        aRoad.Click(minimum);
        aRoad.Key(QStringLiteral("Ctrl+A"));
        aRoad.Type(QStringLiteral("12"));
        aRoad.Click(aRoad.WaitFor(ByName(QStringLiteral("ButtonClose")).Within(editor)));
        aRoad.WaitUntil([&] { return !editor || !editor->isVisible(); }, QStringLiteral("a number closes the editor"));
        EXPECT_EQ(aRoad.Gui([&] { return variable->AnalogLimitCustomMinimum(); }), 12);
    }

    // The editor of a project tree row, opened by its tool bar's edit action.
    static TW OpenEditor(TRoad& aRoad, const QString& aRow, const QString& aTitle)
    {
        const TW tree = ProjectTree(aRoad);
        aRoad.WaitUntil([&] { return !aRoad.ItemRect(tree, aRow).isEmpty(); }, QStringLiteral("the row shows in the tree"));
        aRoad.Click(aRoad.ItemRect(tree, aRow).center());
        aRoad.ClickAction(QStringLiteral("ActionProjectTreeEdit"));
        return aRoad.WaitForWindow(aTitle);
    }
    template<class T> static T* Edited(TRoad& aRoad, const TW& aEditor)
    {
        return aRoad.Gui([&] { return static_cast<T*>(qobject_cast<TEditForm*>(aEditor.data())->ResourceItem()); });
    }
    // Replaces a box's text by typing (empty: the text deleted).
    static TW Retype(TRoad& aRoad, const TW& aEditor, const QString& aBox, const QString& aText)
    {
        const TW box = aRoad.WaitFor(ByName(aBox).Within(aEditor));
        aRoad.Click(box);
        aRoad.Key(QStringLiteral("Ctrl+A"));
        if (aText.isEmpty())
            aRoad.Key(QStringLiteral("Delete"));
        else
            aRoad.Type(aText);
        return box;
    }
    static QString BoxText(TRoad& aRoad, const TW& aBox)
    {
        return aRoad.Gui([&] { return qobject_cast<TNumberBox*>(aBox.data())->Text(); });
    }
    static void ClickClose(TRoad& aRoad, const TW& aEditor)
    {
        aRoad.Click(aRoad.WaitFor(ByName(QStringLiteral("ButtonClose")).Within(aEditor)));
    }
    static void WaitClosed(TRoad& aRoad, const TW& aEditor, const QString& aWhy)
    {
        aRoad.WaitUntil([&] { return !aEditor || !aEditor->isVisible(); }, aWhy);
    }
    // The editor stays open at aBox, which has the focus, still aTyped and
    // aRefusal shown under it.
    static void ExpectRefusedAt(TRoad& aRoad, const TW& aEditor, const TW& aBox, const QString& aTyped, const QString& aRefusal,
                                const QString& aStep)
    {
        const bool shown = aRoad.TryWaitUntil([&] {
            return !aEditor || !aEditor->isVisible() ||
                   (aBox->isVisible() && aBox->hasFocus() && QToolTip::isVisible() && QToolTip::text() == aRefusal);
        });
        aRoad.Note(aRoad.Screenshot(QStringLiteral("refused")));
        if (!aRoad.Gui([&] { return aEditor && aEditor->isVisible(); }))
            aRoad.Fail(aStep + QStringLiteral(": the editor closed over \"%1\"").arg(aTyped));
        EXPECT_TRUE(shown) << aStep.toStdString() << ": no refusal at the box, the tip: "
                           << aRoad.Gui([&] { return QToolTip::isVisible() ? QToolTip::text() : QStringLiteral("(none)"); }).toStdString()
                           << ", the box visible " << aRoad.Visible(aBox) << ", focused " << aRoad.Focused(aBox);
        EXPECT_EQ(BoxText(aRoad, aBox), aTyped) << aStep.toStdString();
    }
    // Clicks the tab with this caption in the editor's page control.
    static void ClickTab(TRoad& aRoad, const TW& aEditor, const QString& aCaption)
    {
        const TW pages = aRoad.WaitFor(ByName(QStringLiteral("PageControl")).Within(aEditor));
        aRoad.WaitPlaced(aEditor);
        const QPoint tab = aRoad.Gui([&] {
            auto* control = qobject_cast<QTabWidget*>(pages.data());
            for (int i = 0; i < control->count(); ++i)
                if (control->isTabVisible(i) && control->tabText(i).remove(QLatin1Char('&')) == aCaption)
                    return control->tabBar()->mapToGlobal(control->tabBar()->tabRect(i).center());
            return QPoint();
        });
        if (tab.isNull())
            aRoad.Fail(QStringLiteral("no tab \"%1\"").arg(aCaption));
        aRoad.Click(tab);
    }
    static QString CurrentTab(TRoad& aRoad, const TW& aEditor)
    {
        const TW pages = aRoad.WaitFor(ByName(QStringLiteral("PageControl")).Within(aEditor));
        return aRoad.Gui([&] {
            auto* control = qobject_cast<QTabWidget*>(pages.data());
            return control->tabText(control->currentIndex()).remove(QLatin1Char('&'));
        });
    }

    // Emptied, the broker's port, keep-alive and time-out take what their
    // hints and the help promise (1883, 30, 60), whether the editor is left
    // by Return, by its button or after Tab. The variable's own minimum
    // promises nothing: emptied, it is refused with a tip, and the editor
    // stays open. A refused minimum keeps its "Analog" tab when another tab
    // is clicked.
    void EmptyBoxesAndLeftTab(TRoad& aRoad, const TTexts& aTexts)
    {
        TW editor = OpenEditor(aRoad, kBroker, aTexts.brokerTitle);
        auto* broker = Edited<TResourceMQTTBroker>(aRoad, editor);
        Retype(aRoad, editor, QStringLiteral("NumberBoxPort"), QString());
        aRoad.Key(QStringLiteral("Return"));
        WaitClosed(aRoad, editor, QStringLiteral("Return closes the broker editor over the emptied port"));
        EXPECT_EQ(aRoad.Gui([&] { return int(broker->Port()); }), 1883);

        editor = OpenEditor(aRoad, kBroker, aTexts.brokerTitle);
        Retype(aRoad, editor, QStringLiteral("NumberBoxKeepAlive"), QString());
        ClickClose(aRoad, editor);
        WaitClosed(aRoad, editor, QStringLiteral("the close button closes the broker editor over the emptied keep-alive"));
        EXPECT_EQ(aRoad.Gui([&] { return int(broker->KeepAlive()); }), 30);

        editor = OpenEditor(aRoad, kBroker, aTexts.brokerTitle);
        const TW timeout = Retype(aRoad, editor, QStringLiteral("NumberBoxConnectTimeout"), QString());
        aRoad.Key(QStringLiteral("Tab"));
        // What the box means shows as soon as it is left.
        aRoad.WaitUntil([&] { return qobject_cast<TNumberBox*>(timeout.data())->Text() == aTexts.seconds.arg(60); },
                        QStringLiteral("the emptied time-out shows 60 seconds"));
        EXPECT_EQ(aRoad.Gui([&] { return int(broker->ConnectTimeout()); }), 60);
        ClickClose(aRoad, editor);
        WaitClosed(aRoad, editor, QStringLiteral("the broker editor closes"));

        editor = OpenEditor(aRoad, kVariable, aTexts.variableTitle);
        auto* variable = Edited<TResourceMQTTVariable>(aRoad, editor);
        ClickTab(aRoad, editor, aTexts.analog);
        const QString minimum = QStringLiteral("NumberBoxAnalogLimitCustomMinimum");
        TW box = Retype(aRoad, editor, minimum, QString());
        ClickClose(aRoad, editor);
        ExpectRefusedAt(aRoad, editor, box, QString(), aTexts.enterNumber, QStringLiteral("emptied minimum"));
        EXPECT_EQ(aRoad.Gui([&] { return variable->AnalogLimitCustomMinimum(); }), 5);
        aRoad.Key(QStringLiteral("Escape"));
        aRoad.WaitUntil([&] { return !BoxText(aRoad, box).isEmpty(); }, QStringLiteral("Escape puts the minimum back"));

        // Another tab clicked over a refused minimum: the tab stays, the box
        // keeps the focus and shows why; a number then lets the tab go.
        box = Retype(aRoad, editor, minimum, QStringLiteral("abc"));
        ClickTab(aRoad, editor, aTexts.general);
        ExpectRefusedAt(aRoad, editor, box, QStringLiteral("abc"), aTexts.noNumber.arg(QStringLiteral("abc")), QStringLiteral("tab left"));
        EXPECT_EQ(CurrentTab(aRoad, editor), aTexts.analog);
        EXPECT_EQ(aRoad.Gui([&] { return variable->AnalogLimitCustomMinimum(); }), 5);
        // Clicked again over the refusal shown: the same.
        ClickTab(aRoad, editor, aTexts.general);
        ExpectRefusedAt(aRoad, editor, box, QStringLiteral("abc"), aTexts.noNumber.arg(QStringLiteral("abc")),
                        QStringLiteral("tab left again"));
        EXPECT_EQ(CurrentTab(aRoad, editor), aTexts.analog);
        aRoad.Key(QStringLiteral("Ctrl+A"));
        aRoad.Type(QStringLiteral("7"));
        ClickTab(aRoad, editor, aTexts.general);
        aRoad.WaitUntil([&] { return CurrentTab(aRoad, editor) == aTexts.general; }, QStringLiteral("a number lets the tab go"));
        EXPECT_EQ(aRoad.Gui([&] { return variable->AnalogLimitCustomMinimum(); }), 7);
        ClickClose(aRoad, editor);
        WaitClosed(aRoad, editor, QStringLiteral("the variable editor closes"));
    }

    // The window's own close over a refused number is the close button's:
    // the editor of an existing broker or variable stays open at the box,
    // with everything else as typed, and closes once the box holds a number.
    // A new broker's editor may be cancelled: closed, nothing of it stays.
    // aClose closes the editor as the desktop lets a person (Alt+F4, or a
    // click on the title bar's close button).
    void WindowClose(TRoad& aRoad, const TTexts& aTexts, const std::function<void(const TW&)>& aClose)
    {
        TW editor = OpenEditor(aRoad, kBroker, aTexts.brokerTitle);
        auto* broker = Edited<TResourceMQTTBroker>(aRoad, editor);
        const TW address = aRoad.WaitFor(ByName(QStringLiteral("EditAddress")).Within(editor));
        aRoad.Click(address);
        aRoad.Key(QStringLiteral("Ctrl+A"));
        aRoad.Type(QStringLiteral("127.0.0.2"));
        TW port = Retype(aRoad, editor, QStringLiteral("NumberBoxPort"), QStringLiteral("abc"));
        aClose(editor);
        ExpectRefusedAt(aRoad, editor, port, QStringLiteral("abc"), aTexts.noNumber.arg(QStringLiteral("abc")), QStringLiteral("broker closed"));
        EXPECT_EQ(aRoad.Gui([&] { return int(broker->Port()); }), 18897);
        aRoad.Key(QStringLiteral("Ctrl+A"));
        aRoad.Type(QStringLiteral("1884"));
        aClose(editor);
        WaitClosed(aRoad, editor, QStringLiteral("the window's close closes the broker editor over a good port"));
        aRoad.Gui([&] {
            EXPECT_EQ(broker->Address(), QStringLiteral("127.0.0.2"));
            EXPECT_EQ(int(broker->Port()), 1884);
        });

        // A new broker, closed over its refused port: discarded whole.
        AddToProject(aRoad, aTexts.addBroker);
        editor = aRoad.WaitFor(ByClass(QStringLiteral("TMQTTBrokerEditorForm")));
        const TW name = aRoad.WaitFor(ByName(QStringLiteral("EditEditName")).Within(editor));
        aRoad.Click(name);
        aRoad.Type(QStringLiteral("Road new"));
        Retype(aRoad, editor, QStringLiteral("NumberBoxPort"), QStringLiteral("abc"));
        aClose(editor);
        WaitClosed(aRoad, editor, QStringLiteral("the window's close discards the new broker"));
        EXPECT_FALSE(aRoad.ItemTexts(ProjectTree(aRoad)).contains(QStringLiteral("Road new")));

        editor = OpenEditor(aRoad, kVariable, aTexts.variableTitle);
        auto* variable = Edited<TResourceMQTTVariable>(aRoad, editor);
        ClickTab(aRoad, editor, aTexts.analog);
        const TW minimum = Retype(aRoad, editor, QStringLiteral("NumberBoxAnalogLimitCustomMinimum"), QStringLiteral("abc"));
        aClose(editor);
        ExpectRefusedAt(aRoad, editor, minimum, QStringLiteral("abc"), aTexts.noNumber.arg(QStringLiteral("abc")),
                        QStringLiteral("variable closed"));
        EXPECT_EQ(aRoad.Gui([&] { return variable->AnalogLimitCustomMinimum(); }), 5);
        aRoad.Key(QStringLiteral("Ctrl+A"));
        aRoad.Type(QStringLiteral("8"));
        aClose(editor);
        WaitClosed(aRoad, editor, QStringLiteral("the window's close closes the variable editor over a number"));
        EXPECT_EQ(aRoad.Gui([&] { return variable->AnalogLimitCustomMinimum(); }), 8);
    }

    static void Quit(TRoad& aRoad, const TTexts& aTexts)
    {
        aRoad.ClickMenu({ aTexts.project, aTexts.exit });
        aRoad.Click(aRoad.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(aTexts.no)));
        aRoad.WaitProgramEnded();
    }
};

} // namespace

TEST_F(EditorRefusalRoad, AcceptButtonClickedOverRefusedNumbersKeepsTheEditorOpenAtTheBox)
{
    const int result = Run({ Project(), QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        VariableEditor(road, kGerman, QStringLiteral("MQTT-Variable"));
        BrokerEditor(road, kGerman, { QStringLiteral("1.8897") }, QStringLiteral("1,5"));
        Quit(road, kGerman);
    });
    EXPECT_EQ(result, 0);
}

// In English "." is the decimal point: "1.883" is a fraction, not port 1883.
TEST_F(EditorRefusalRoad, EnglishAcceptButtonClickedOverRefusedNumbersKeepsTheEditorOpenAtTheBox)
{
    ChooseEnglish();
    const int result = Run({ Project(), QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        VariableEditor(road, kEnglish, QStringLiteral("MQTT variable"));
        BrokerEditor(road, kEnglish, { QStringLiteral("1.8897"), QStringLiteral("1.883") }, QStringLiteral("1.5"));
        Quit(road, kEnglish);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(EditorRefusalRoad, EmptiedBoxTakesWhatItsHintPromisesOrIsRefusedAndARefusedTabStays)
{
    const int result = Run({ Project(), QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        EmptyBoxesAndLeftTab(road, kGerman);
        Quit(road, kGerman);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(EditorRefusalRoad, EnglishEmptiedBoxTakesWhatItsHintPromisesOrIsRefusedAndARefusedTabStays)
{
    ChooseEnglish();
    const int result = Run({ Project(), QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        EmptyBoxesAndLeftTab(road, kEnglish);
        Quit(road, kEnglish);
    });
    EXPECT_EQ(result, 0);
}

// Alt+F4 as the desktop (openbox) hands it to the editor.
TEST_F(EditorRefusalRoad, AltF4IsTheEditorsOwnWayOutForEveryField)
{
    ASSERT_TRUE(StartWindowManager()) << "road: openbox did not start (scripts/install-deps.sh installs it)";
    const int result = Run({ Project(), QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        WindowClose(road, kGerman, [&](const TW& aEditor) {
            // openbox takes the keys: the editor's answer tells they arrived.
            road.Key(QStringLiteral("Alt+F4"), [&] { return road.Gui([&] { return !aEditor || !aEditor->isVisible() || QToolTip::isVisible(); }); });
        });
        Quit(road, kGerman);
    });
    EXPECT_EQ(result, 0);
}

// The close button of the title bar openbox draws, clicked.
TEST_F(EditorRefusalRoad, EnglishTitleBarCloseIsTheEditorsOwnWayOutForEveryField)
{
    ChooseEnglish();
    ASSERT_TRUE(StartWindowManager()) << "road: openbox did not start (scripts/install-deps.sh installs it)";
    const int result = Run({ Project(), QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        WindowClose(road, kEnglish, [&](const TW& aEditor) {
            road.WaitUntil([&] { return aEditor->frameGeometry() != aEditor->geometry(); }, QStringLiteral("the desktop frames the editor"));
            road.WaitPlaced(aEditor);
            // The title bar's last button, at its right end.
            const QPoint at = road.Gui([&] {
                const QRect frame = aEditor->frameGeometry(), client = aEditor->geometry();
                const int title = client.top() - frame.top();
                return QPoint(frame.right() - (frame.right() - client.right()) - title / 2, frame.top() + title / 2);
            });
            road.Note(road.Screenshot(QStringLiteral("title-bar")));
            road.ClickOnTheDesktop(at, [&] { return road.Gui([&] { return !aEditor || !aEditor->isVisible() || QToolTip::isVisible(); }); });
        });
        Quit(road, kEnglish);
    });
    EXPECT_EQ(result, 0);
}

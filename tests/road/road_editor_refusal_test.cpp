// Roads of the editors' number boxes closed with the mouse: text a box refuses
// and a click on the editor's accept button ("Übernehmen", "Schließen") keep
// the editor open at that box, with the refusal shown under it and the old
// value kept; once the box holds a number the same click closes the editor
// with it. The broker editor (port and keep-alive) and the variable editor
// (a custom limit), in German and English.
#include "road_steps.h"

#include "controls/number_box.h"
#include "framework/edit_form.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "model/project_nodes.h"
#include "model/repository.h"

#include <QToolTip>

using namespace road_steps;

namespace {

const QString kVariable = QStringLiteral("Road level");

struct TTexts
{
    QString project, addBroker, exit, no, noWholeNumber, noNumber;
};
const TTexts kGerman{ QStringLiteral("Projekt"), QStringLiteral("MQTT Broker..."),
                      QStringLiteral("Beenden"), QStringLiteral("Nein"), QString::fromUtf8("„%1“ ist keine ganze Zahl."),
                      QString::fromUtf8("„%1“ ist keine Zahl.") };
const TTexts kEnglish{ QStringLiteral("Project"), QStringLiteral("MQTT broker..."),
                       QStringLiteral("Exit"), QStringLiteral("No"), QString::fromUtf8("“%1” is not a whole number."),
                       QString::fromUtf8("“%1” is not a number.") };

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
    // number boxes on its "Analog" page.
    QString Project()
    {
        const QString file = Home() + QStringLiteral("/road.veskiot");
        const bool saved = WriteProjectFile(file, [&](TVeskIoTProject& aProject) {
            auto* tree = aProject.Repository()->Nodes()->SubNodes();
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
    // that is no number.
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
        RefuseOnClick(aRoad, editor, { { QStringLiteral("NumberBoxAnalogLimitCustomMinimum"), QStringLiteral("12x"),
                                         aTexts.noNumber.arg(QStringLiteral("12x")),
                                         [variable] { return variable->AnalogLimitCustomMinimum(); } } });
        const TW minimum = aRoad.WaitFor(ByName(QStringLiteral("NumberBoxAnalogLimitCustomMinimum")).Within(editor));
        aRoad.Click(minimum);
        aRoad.Key(QStringLiteral("Ctrl+A"));
        aRoad.Type(QStringLiteral("12"));
        aRoad.Click(aRoad.WaitFor(ByName(QStringLiteral("ButtonClose")).Within(editor)));
        aRoad.WaitUntil([&] { return !editor || !editor->isVisible(); }, QStringLiteral("a number closes the editor"));
        EXPECT_EQ(aRoad.Gui([&] { return variable->AnalogLimitCustomMinimum(); }), 12);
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

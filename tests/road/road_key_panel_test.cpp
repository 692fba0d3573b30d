// Roads of the key panel: a key with a function, clicked for the first time,
// shows the function's fields whole (broker, topic with QoS and retain, the
// value) with the LED section below them and nothing covered, in German and
// English; a Tab typed in the value moves on and never becomes part of what
// the key sends.
#include "road_steps.h"

#include "app/switch_design_form.h"
#include "design/resource_button.h"
#include "design/switch_design.h"
#include "design/vesk_switch.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "model/project_nodes.h"
#include "model/repository.h"

#include <QApplication>
#include <QPlainTextEdit>

using namespace road_steps;

namespace {

const QString kLayout = QStringLiteral("Road layout");

// A layout whose top left key publishes a command.
QString WriteProject(const QString& aFileName)
{
    const bool saved = WriteProjectFile(aFileName, [&](TVeskIoTProject& aProject) {
        auto* tree = aProject.Repository()->Nodes()->SubNodes();
        auto* broker = new TResourceMQTTBroker();
        broker->SetEditName(QStringLiteral("Road broker"));
        broker->SetAddress(QStringLiteral("127.0.0.1"));
        tree->AddToEnd(TReferenceNode::CreateManual(broker));
        TSwitchDesign* design = TSwitchDesign::CreateManual();
        design->SetEditName(kLayout);
        tree->AddToEnd(TReferenceNode::CreateManual(design));
        TResourceButton* function = TResourceButton::CreateManual();
        design->Get(0)->GetResourceButton(bpTopLeft)->AddToEnd(function);
        function->SetDirectMQTTCommandBroker(broker);
        function->DirectMQTTCommandTopic()->SetEditName(QStringLiteral("tessaro/road/key"));
        function->SetDirectMQTTCommandPayload(QStringLiteral("1"));
    });
    EXPECT_TRUE(saved) << aFileName.toStdString();
    return aFileName;
}

// Why a person does not see aWidget whole, or empty: hidden, cut by a panel
// it lies in, or covered by another widget at its middle or near a corner.
// On the GUI thread.
QString NotWhole(QWidget* aWidget)
{
    if (!aWidget)
        return QStringLiteral("missing");
    if (!aWidget->isVisible())
        return QStringLiteral("hidden");
    QWidget* window = aWidget->window();
    const QRect rect(aWidget->mapTo(window, QPoint(0, 0)), aWidget->size());
    for (QWidget* p = aWidget->parentWidget(); p && p != window; p = p->parentWidget())
        if (!QRect(p->mapTo(window, QPoint(0, 0)), p->size()).contains(rect))
            return QStringLiteral("cut by %1 (%2)").arg(p->objectName(), QString::fromLatin1(p->metaObject()->className()));
    const int inset = qMin(3, qMin(rect.width(), rect.height()) / 2);
    for (const QPoint& point : { rect.center(), rect.topLeft() + QPoint(inset, inset), rect.topRight() + QPoint(-inset, inset),
                                 rect.bottomLeft() + QPoint(inset, -inset), rect.bottomRight() + QPoint(-inset, -inset) }) {
        QWidget* at = window->childAt(point);
        if (at != aWidget && !aWidget->isAncestorOf(at))
            return QStringLiteral("covered by %1 (%2)")
                .arg(at ? at->objectName() : QString(), at ? QString::fromLatin1(at->metaObject()->className()) : QString());
    }
    return {};
}

class KeyPanelRoad : public TRoadTest
{
protected:
    // Opens the layout and clicks the top left key, the first key selected
    // since the start; returns the key panel.
    static TW SelectTopLeftKey(TRoad& aRoad)
    {
        OpenLayoutFromTree(aRoad, kLayout);
        const TW vsw = aRoad.WaitFor(ByName(QStringLiteral("VeskSwitch")));
        aRoad.Click(aRoad.Gui([&] { return vsw->mapToGlobal(TVeskSwitch::GetButtonRect(bpTopLeft).center()); }));
        const TW frame = aRoad.WaitFor(ByName(QStringLiteral("ButtonSettingsFrame")));
        aRoad.WaitFor(ByName(QStringLiteral("MemoDirectMQTTCommandPayload")).Hidden());
        return frame;
    }

    // The fields of the function and the LED section, at the first sight:
    // each whole, and the LED section below the value.
    static void ExpectWhole(TRoad& aRoad, const TW& aFrame, const QString& aLanguage)
    {
        // The panels settle once the key's click has been handled; what
        // shows then is what the person sees, without any value changed.
        const QStringList fields = { QStringLiteral("NodeSelectorReferenceDirectMQTTCommandBroker"), QStringLiteral("SearchBoxTopic"),
                                     QStringLiteral("LabelQoS"), QStringLiteral("ComboBoxQoS"), QStringLiteral("LabelRetain"),
                                     QStringLiteral("ComboBoxRetain"), QStringLiteral("LabelDirectMQTTCommandPayload"),
                                     QStringLiteral("MemoDirectMQTTCommandPayload") };
        QStringList faults;
        aRoad.TryWaitUntil([&] {
            faults.clear();
            for (const QString& name : fields) {
                QWidget* field = aFrame->findChild<QWidget*>(name);
                const QString why = NotWhole(field);
                if (!why.isEmpty())
                    faults << name + QStringLiteral(": ") + why;
            }
            QWidget* led = aFrame->window()->findChild<QWidget*>(QStringLiteral("LEDSettingsFrame"));
            QWidget* memo = aFrame->findChild<QWidget*>(QStringLiteral("MemoDirectMQTTCommandPayload"));
            if (!led || !led->isVisible())
                faults << QStringLiteral("no LED section");
            else if (memo && led->mapToGlobal(QPoint(0, 0)).y() < memo->mapToGlobal(QPoint(0, memo->height())).y())
                faults << QStringLiteral("the LED section begins above the end of the value");
            return faults.isEmpty();
        }, 10000);
        aRoad.Note(aRoad.Screenshot(QStringLiteral("key-panel-") + aLanguage));
        EXPECT_TRUE(faults.isEmpty()) << aLanguage.toStdString() << ": " << faults.join(QStringLiteral("; ")).toStdString();
    }
};

} // namespace

TEST_F(KeyPanelRoad, FirstSelectedKeyShowsItsFunctionWhole)
{
    const QString project = WriteProject(Home() + QStringLiteral("/road.veskiot"));
    const int result = Run({ project, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        const TW frame = SelectTopLeftKey(road);
        ExpectWhole(road, frame, QStringLiteral("de"));

        // A Tab in the value moves on; the key sends what was typed.
        const TW memo = road.WaitFor(ByName(QStringLiteral("MemoDirectMQTTCommandPayload")).Within(frame));
        TResourceButton* function = road.Gui([&] {
            auto* form = qobject_cast<TSwitchDesignMDIForm*>(road.Find(ByClass(QStringLiteral("TSwitchDesignMDIForm"))).data());
            return form ? form->ActiveSwitchDesignPage()->GetResourceButton(bpTopLeft)->Get(0) : nullptr;
        });
        ASSERT_NE(function, nullptr);
        road.Click(memo);
        road.Key(QStringLiteral("Ctrl+A"));
        road.Type(QStringLiteral("2"));
        road.Key(QStringLiteral("Tab"));
        road.WaitUntil([&] { return !memo->hasFocus(); }, QStringLiteral("Tab moves on from the value"));
        road.Gui([&] {
            EXPECT_EQ(qobject_cast<QPlainTextEdit*>(memo.data())->toPlainText(), QStringLiteral("2"));
            EXPECT_EQ(function->DirectMQTTCommandPayload(), QStringLiteral("2"));
        });
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        road.Click(road.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(QStringLiteral("Nein"))));
        road.WaitProgramEnded();
    });
    EXPECT_EQ(result, 0);
}

TEST_F(KeyPanelRoad, EnglishFirstSelectedKeyShowsItsFunctionWhole)
{
    ASSERT_TRUE(ChooseEnglish(Home())) << "the language module is not built";
    const QString project = WriteProject(Home() + QStringLiteral("/road.veskiot"));
    const int result = Run({ project, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        const TW frame = SelectTopLeftKey(road);
        ExpectWhole(road, frame, QStringLiteral("en"));
        road.ClickMenu({ QStringLiteral("Project"), QStringLiteral("Exit") });
        road.WaitProgramEnded();
    });
    EXPECT_EQ(result, 0);
}

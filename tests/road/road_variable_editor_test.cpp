// Roads of the variable editor as a person opens it again and again under a
// desktop that frames its windows: it opens where it was left, its title bar
// on the screen; Return in its topic box finishes the topic (and runs the
// search) without closing the editor.
#include "road_steps.h"

#include "framework/edit_form.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"

#include "platform/program_paths.h"
#include "platform/registry.h"

#include <QGuiApplication>
#include <QScreen>
#include <tuple>

using namespace road_steps;

namespace {

const QString kVariable = QStringLiteral("Road level");
const QString kBroker = QStringLiteral("Road broker");

class VariableEditorRoad : public TRoadTest
{
protected:
    // A broker (not connected) and a variable on it.
    QString Project()
    {
        const QString file = Home() + QStringLiteral("/road.veskiot");
        const bool saved = WriteProjectFile(file, [&](TVeskIoTProject& aProject) {
            auto* tree = aProject.Repository()->Nodes()->SubNodes();
            auto* broker = new TResourceMQTTBroker();
            broker->SetEditName(kBroker);
            broker->SetAddress(QStringLiteral("127.0.0.1"));
            tree->AddToEnd(TReferenceNode::CreateManual(broker));
            aProject.Repository()->SetDefaultBroker(broker);
            TResourceMQTTVariable* variable = TResourceMQTTVariable::CreateManual(broker, nullptr);
            variable->SetEditName(kVariable);
            variable->MQTTSubscribeTopic()->SetEditName(QStringLiteral("haus/alt"));
            tree->AddToEnd(TReferenceNode::CreateManual(variable));
        });
        EXPECT_TRUE(saved) << file.toStdString();
        return file;
    }

    static TW OpenEditor(TRoad& aRoad, const QString& aRow, const QString& aTitle)
    {
        const TW tree = ProjectTree(aRoad);
        aRoad.WaitUntil([&] { return !aRoad.ItemRect(tree, aRow).isEmpty(); }, QStringLiteral("the row shows in the tree"));
        aRoad.Click(aRoad.ItemRect(tree, aRow).center());
        aRoad.ClickAction(QStringLiteral("ActionProjectTreeEdit"));
        const TW editor = aRoad.WaitForWindow(aTitle);
        // Where it opens is settled once the desktop has framed it.
        aRoad.WaitUntil([&] { return editor && editor->frameGeometry() != editor->geometry(); },
                        QStringLiteral("the desktop frames the editor"));
        return editor;
    }
    // Projekt > Beenden; a question whether to save is answered "Nein".
    static void Quit(TRoad& aRoad)
    {
        const bool asks = aRoad.Gui([] { return GetProject() && GetProject()->IsModified(); });
        aRoad.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        if (asks)
            aRoad.Click(aRoad.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(QStringLiteral("Nein"))));
        aRoad.WaitProgramEnded();
    }
    static void Close(TRoad& aRoad, const TW& aEditor)
    {
        aRoad.Click(aRoad.WaitFor(ByName(QStringLiteral("ButtonClose")).Within(aEditor)));
        aRoad.WaitUntil([&] { return !aEditor || !aEditor->isVisible(); }, QStringLiteral("the editor closes"));
    }
};

} // namespace

// Opened five times, each editor keeps its place (the frame's, as stored
// when it closes), with its title bar inside the screen's work area.
TEST_F(VariableEditorRoad, EditorsOpenWhereTheyWereLeft)
{
    ASSERT_TRUE(StartWindowManager()) << "road: openbox did not start (scripts/install-deps.sh installs it)";
    const int result = Run({ Project(), QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        for (const auto& [row, title, section] :
             { std::tuple{ kVariable, QStringLiteral("MQTT-Variable"), QStringLiteral("MQTTVariableEditorForm") },
               std::tuple{ kBroker, QStringLiteral("MQTT-Broker"), QStringLiteral("MQTTBrokerEditorForm") } }) {
            // Where the frame was left, as the editor stored it.
            const auto stored = [&, section = section] {
                return road.Gui([&] {
                    using namespace vesk::platform;
                    TRegistry registry(GetRegistryRootKey());
                    QString left, top;
                    if (registry.OpenKeyReadOnly(GetRegistryFormsKey() + QLatin1Char('\\') + section + QStringLiteral("\\Settings"))) {
                        registry.TryReadString(QStringLiteral("Left"), left);
                        registry.TryReadString(QStringLiteral("Top"), top);
                    }
                    return QPoint(left.toInt(), top.toInt());
                });
            };
            QList<QPoint> left;
            for (int opening = 0; opening < 5; ++opening) {
                const TW editor = OpenEditor(road, row, title);
                if (opening > 0) {
                    const bool there = road.TryWaitUntil([&] { return editor->frameGeometry().topLeft() == left.last(); });
                    EXPECT_TRUE(there) << title.toStdString() << " opening " << opening + 1 << " at "
                                       << road.Gui([&] { return editor->frameGeometry().y(); }) << ", not at " << left.last().y();
                }
                Close(road, editor);
                left << stored();
                const QRect area = road.Gui([] { return QGuiApplication::primaryScreen()->availableGeometry(); });
                EXPECT_GE(left.last().y(), area.top()) << title.toStdString() << " opening " << opening + 1 << ": its title bar left the screen";
            }
            for (int opening = 1; opening < left.size(); ++opening)
                EXPECT_EQ(left[opening], left[0]) << title.toStdString() << " opening " << opening + 1 << " moved";
        }
        Quit(road);
    });
    EXPECT_EQ(result, 0);
}

// Return in the topic box of a new variable finishes the topic and opens the
// search; the editor stays open (before, its default button took the Return
// too and the new variable was accepted at once).
TEST_F(VariableEditorRoad, ReturnInTheTopicBoxSearchesAndTheEditorStays)
{
    const int result = Run({ Project(), QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        AddToProject(road, QStringLiteral("MQTT Variable..."));
        const TW editor = road.WaitForWindow(QStringLiteral("MQTT-Variable"));
        auto* variable = road.Gui([&] { return static_cast<TResourceMQTTVariable*>(qobject_cast<TEditForm*>(editor.data())->ResourceItem()); });
        road.Click(TabOf(road, QStringLiteral("MQTTTopicSelectorSubscription")));
        road.Click(road.WaitFor(ByName(QStringLiteral("SearchBoxTopic")).Within(editor)));
        road.Type(QStringLiteral("haus/neu"));
        road.Key(QStringLiteral("Return"));
        const TW search = road.WaitFor(ByClass(QStringLiteral("TTopicSearchForm")));
        EXPECT_EQ(road.Gui([&] { return variable->MQTTSubscribeTopic()->EditName(); }), QStringLiteral("haus/neu"));
        road.Key(QStringLiteral("Escape"));
        road.WaitUntil([&] { return !search || !search->isVisible(); }, QStringLiteral("the search closes"));
        EXPECT_TRUE(road.Visible(editor)) << "Return closed the editor of the new variable";
        EXPECT_FALSE(road.ItemTexts(ProjectTree(road)).contains(QStringLiteral("haus/neu")));
        // Its own button accepts it.
        Close(road, editor);
        road.WaitUntil([&] { return variable->Owner() != nullptr; }, QStringLiteral("the new variable is added"));
        Quit(road);
    });
    EXPECT_EQ(result, 0);
}

// Removing an item that others use: the removal dialog names its users, and
// "Abbrechen" keeps everything.
#include "road.h"

#include "design/resource_button.h"
#include "design/switch_design.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"

namespace {

// A broker used by three variables and a key function: the project a person
// has built before deciding to remove the broker.
struct TUsedBroker
{
    // These pointers are only borrowed: the struct frees nothing, and Build must have run before
    // Intact may follow them.
    TResourceMQTTBroker* broker = nullptr;
    QList<TResourceMQTTVariable*> variables;
    TResourceButton* function = nullptr;
    TNodeList* nodes = nullptr;
    int nodeCount = 0;

    // Fills the open project through the model, not by mouse. The broker comes first because the
    // variables and the key function are then tied to it.
    void Build()
    {
        nodes = GetProject()->Repository()->Nodes()->SubNodes();
        broker = new TResourceMQTTBroker();
        broker->SetEditName(QStringLiteral("Heim"));
        nodes->AddToEnd(TReferenceNode::CreateManual(broker));
        for (const char* name : { "Temperatur", "Feuchte", "Licht" }) {
            TResourceMQTTVariable* variable = TResourceMQTTVariable::CreateManual(broker, nullptr);
            variable->SetEditName(QString::fromLatin1(name));
            nodes->AddToEnd(TReferenceNode::CreateManual(variable));
            variables << variable;
        }
        TSwitchDesign* design = TSwitchDesign::CreateManual();
        nodes->AddToEnd(TReferenceNode::CreateManual(design));
        function = TResourceButton::CreateManual();
        // The function goes into the list of the layout's top left button, not into nodes, so
        // nodeCount does not include it.
        design->Get(0)->GetResourceButton(bpTopLeft)->AddToEnd(function);
        function->SetDirectMQTTCommandBroker(broker);
        // Taken after the five additions to nodes (broker, three variables, layout), so Intact
        // compares with the finished project.
        nodeCount = nodes->Count();
    }
    // True while the node count is unchanged and the function and all variables still point to the
    // same broker object. The count is compared first, so after a removal the function and the
    // variables are not followed at all.
    bool Intact() const
    {
        if (nodes->Count() != nodeCount || function->DirectMQTTCommandBroker() != broker)
            return false;
        for (TResourceMQTTVariable* variable : variables)
            if (variable->Connection() != broker)
                return false;
        return true;
    }
};

} // namespace

TEST_F(TRoadTest, RemovingAUsedBrokerShowsItsUsersAndCancelKeepsEverything)
{
    const int result = Run({ QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        TUsedBroker project;
        road.Gui([&] { project.Build(); });
        const TW tree = road.WaitFor(ByName(QStringLiteral("TreeViewProjectTree")));
        // An empty rectangle means the row is not there yet; its centre would be no place to
        // click.
        road.WaitUntil([&] { return !road.ItemRect(tree, QStringLiteral("Heim")).isEmpty(); },
                       QStringLiteral("the broker shows in the project tree"));
        // The broker's row, then the tree's remove button.
        road.Click(road.ItemRect(tree, QStringLiteral("Heim")).center());
        road.ClickAction(QStringLiteral("ActionProjectTreeRemove"));

        // The title carries the broker's name, so this wait also shows that the click selected the
        // right row.
        const TW dialog = road.WaitForWindow(QString::fromUtf8("Löschen von Heim"));
        const TW list = road.WaitFor(ByClass(QStringLiteral("QTreeView")).Within(dialog));
        const QStringList rows = road.ItemTexts(list);
        road.Note(QStringLiteral("users listed: ") + rows.join(QStringLiteral(" | ")));
        // Exactly one row may contain each name: a missing user fails, and so does one listed
        // twice.
        for (const char* user : { "Temperatur", "Feuchte", "Licht" })
            EXPECT_TRUE(rows.filter(QString::fromLatin1(user)).size() == 1) << user << " in " << rows.join(QLatin1Char('|')).toStdString();
        // Three variables and at least one more row make 4; further rows do not fail the test.
        EXPECT_GE(rows.size(), 4) << "the key function is listed too";
        EXPECT_TRUE(road.Text(road.WaitFor(ByName(QStringLiteral("LabelInfo")).Within(dialog)))
                        .contains(QStringLiteral("automatisch aufgelöst")));

        road.ClickButton(QString::fromUtf8("Löschen von Heim"), QStringLiteral("Abbrechen"));
        road.WaitUntil([&] { return !dialog || !dialog->isVisible(); }, QStringLiteral("the removal dialog closes"));
        road.WaitUntil([&] { return project.Intact(); }, QStringLiteral("the broker and its users are all kept"));
        // Intact reads the model; this checks that the tree still shows the broker too.
        EXPECT_FALSE(road.ItemRect(tree, QStringLiteral("Heim")).isEmpty());

        // Closing without saving the fixture.
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        // Build changed the project, so quitting asks whether to save; the program ends only after
        // the answer.
        const TW no = road.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(QStringLiteral("Nein")));
        road.Click(no);
        road.WaitProgramEnded();
    });
    EXPECT_EQ(result, 0);
}

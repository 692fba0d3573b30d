// Copy, paste and cut by keys in the project tree: a folder holding a broker
// and a variable on it, pasted into itself, keeps the pasted variable on the
// pasted broker; cut and put back by undo, and saved so.
#include "road_steps.h"

#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>

#include <utility>

namespace {

using namespace road_steps;

// The resource of the folder's node at aIndex.
template <class T>
T* In(TFolderNode* aFolder, int aIndex)
{
    // A missing folder, a short one, a node that is no reference and a resource of another class
    // all give null. The caller can therefore pass a failed cast straight in and test a single
    // pointer. Only the upper bound is checked, so aIndex must not be negative.
    if (!aFolder || aIndex >= aFolder->SubNodes()->Count())
        return nullptr;
    auto* node = dynamic_cast<TReferenceNode*>(aFolder->SubNodes()->Get(aIndex));
    return node ? dynamic_cast<T*>(node->Reference()) : nullptr;
}

} // namespace

// The steps run inside Run's lambda against the live program. Once Run returns, the check of the
// saved file has only the two strings declared ahead of it.
TEST_F(TRoadTest, FolderCopiedPastedAndCutByKeysKeepsItsVariableOnItsOwnBroker)
{
    const QString file = Home() + QStringLiteral("/Garten.veskiot");
    QString pastedBrokerGUID;
    const int result = Run(kNoLibrary, [&](TRoad& road) {
        TFolderNode* folder = nullptr;
        TResourceMQTTBroker* broker = nullptr;
        TResourceMQTTVariable* variable = nullptr;
        road.Gui([&] {
            folder = TFolderNode::CreateManual(QStringLiteral("Garten"));
            // The folder joins the project before it is filled. The broker then becomes its node 0
            // and the variable node 1, the positions by which the lookups below find their copies.
            GetProject()->Repository()->Nodes()->SubNodes()->AddToEnd(folder);
            broker = new TResourceMQTTBroker();
            broker->SetEditName(QStringLiteral("Gartenbroker"));
            folder->SubNodes()->AddToEnd(TReferenceNode::CreateManual(broker));
            // The variable is created on this broker, and that is the link the paste has to carry
            // over to the copy.
            variable = TResourceMQTTVariable::CreateManual(broker, nullptr);
            variable->SetEditName(QStringLiteral("Regen"));
            folder->SubNodes()->AddToEnd(TReferenceNode::CreateManual(variable));
        });
        const TW tree = ProjectTree(road);
        road.WaitUntil([&] { return !road.ItemRect(tree, QStringLiteral("Garten")).isEmpty(); },
                       QStringLiteral("the folder shows in the project tree"));
        road.Click(road.ItemRect(tree, QStringLiteral("Garten")).center());
        // A text that does not begin with a brace replaces whatever the clipboard held, so the
        // wait after Ctrl+C can end only on newly copied content.
        road.Gui([] { QApplication::clipboard()->setText(QStringLiteral("leer")); });
        road.Key(QStringLiteral("Ctrl+C"));
        road.WaitUntil([] { return QApplication::clipboard()->text().startsWith(QLatin1Char('{')); },
                       QStringLiteral("the folder is on the clipboard"));

        // Pasted into the selected folder: a second "Garten" inside it.
        road.Key(QStringLiteral("Ctrl+V"));
        // The folder held two nodes, so the pasted one is the third and sits at index 2, where the
        // checks look for it.
        road.WaitUntil([&] { return folder->SubNodes()->Count() == 3; }, QStringLiteral("the folder is pasted into itself"));
        road.WaitUntil([&] { return road.ItemTexts(tree).count(QStringLiteral("Regen")) == 2; },
                       QStringLiteral("the pasted variable shows in the tree"));
        // Read on the GUI thread, checked here.
        const auto links = [&] {
            // The pasted nodes are looked up afresh on every call, while folder, variable and
            // broker stay the pointers from the start. After the undo the checks thus expect these
            // same objects to be in use.
            return road.Gui([&] {
                auto* pasted = dynamic_cast<TFolderNode*>(folder->SubNodes()->Get(2));
                auto* pastedBroker = In<TResourceMQTTBroker>(pasted, 0);
                auto* pastedVariable = In<TResourceMQTTVariable>(pasted, 1);
                // Comparing with the first broker rules out a pasted node that merely refers to
                // the original. A failed lookup makes the first value false instead of crashing.
                const bool pastedLink = pastedBroker && pastedBroker != broker && pastedVariable
                                        && pastedVariable->Connection() == pastedBroker;
                return std::pair{ pastedLink, variable->Connection() == broker };
            });
        };
        EXPECT_TRUE(links().first) << "the pasted variable is on the pasted broker";
        EXPECT_TRUE(links().second) << "the copied variable stays on its broker";
        // The GUID is fetched while the project is still loaded, because the file is searched
        // after the program has ended.
        pastedBrokerGUID = road.Gui([&] {
            auto* pastedBroker = In<TResourceMQTTBroker>(dynamic_cast<TFolderNode*>(folder->SubNodes()->Get(2)), 0);
            return pastedBroker ? pastedBroker->GUID().toString(QUuid::WithBraces) : QString();
        });

        // Cut takes the folder with everything in it; undo puts it back whole.
        road.Click(road.ItemRect(tree, QStringLiteral("Garten")).center());
        road.Key(QStringLiteral("Ctrl+X"));
        // Both folders are named "Garten", but only cutting the outer one removes both "Regen"
        // rows. Cutting the inner one would leave one row and the wait would fail.
        road.WaitUntil([&] { return !road.ItemTexts(tree).contains(QStringLiteral("Regen")); },
                       QStringLiteral("the cut folder leaves the tree"));
        road.Key(QStringLiteral("Ctrl+Z"));
        road.WaitUntil([&] { return road.ItemTexts(tree).count(QStringLiteral("Regen")) == 2; },
                       QStringLiteral("undo puts the folder back"));
        EXPECT_TRUE(links().first) << "after undo of the cut";
        EXPECT_TRUE(links().second) << "after undo of the cut";

        road.Key(QStringLiteral("Ctrl+S"));
        road.AnswerFileDialog(file);
        // The name and the cleared modified flag are both awaited before the program is told to
        // quit, as no later step answers a question about saving.
        road.WaitUntil([&] { return GetProject() && GetProject()->FileName() == file && !GetProject()->IsModified(); },
                       QStringLiteral("the project is saved"));
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        road.WaitProgramEnded();
    });
    EXPECT_EQ(result, 0);
    // The saved file names the pasted broker as the pasted variable's broker.
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    ASSERT_FALSE(pastedBrokerGUID.isEmpty());
    // The GUID is sought in braces behind the key "Item", and without regard to case, since QUuid
    // writes its hex digits in lower case and the file may not.
    EXPECT_TRUE(text.contains(QStringLiteral("\"Item\": \"%1\"").arg(pastedBrokerGUID), Qt::CaseInsensitive))
        << "no reference to the pasted broker " << pastedBrokerGUID.toStdString();
}

// Copy and cut through the clipboard of a folder whose brokers, variables and
// layout refer to each other and to items outside it: what lands on the
// clipboard, what the pasted items refer to, and the links left behind.
#include "design/resource_button.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_led.h"
#include "design/switch_design.h"
#include "framework/undo_manager.h"
#include "live/evaluation.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "model/binding_refresher.h"
#include "model/clipboard_repository.h"
#include "model/colors.h"
#include "model/model_services.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/reference_loader.h"
#include "model/repository.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// The items that refer to aItem.
QSet<TResourceItem*> Links(const TResourceItem* aItem)
{
    QSet<TResourceItem*> found;
    const TCrossLinkCollection* links = aItem->CrossLinks();
    for (int i = 0; i < links->Count(); ++i)
        found.insert(links->Get(i));
    return found;
}

// The clipboard text with each GUID replaced by the number of its first
// appearance: copies get new GUIDs each time, the rest is compared as is.
QString NumberedGUIDs(const QString& aText)
{
    static const QRegularExpression guid(QStringLiteral("\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}"));
    QHash<QString, int> numbers;
    QString out;
    qsizetype at = 0;
    for (auto it = guid.globalMatch(aText); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += aText.mid(at, m.capturedStart() - at);
        const QString g = m.captured().toUpper();
        if (!numbers.contains(g))
            numbers.insert(g, int(numbers.size()) + 1);
        out += QStringLiteral("{GUID-%1}").arg(numbers.value(g));
        at = m.capturedEnd();
    }
    return out + aText.mid(at);
}

struct ClipboardLinks : ::testing::Test
{
    void SetUp() override
    {
        undo = std::make_unique<TUndoManager>();
        saved = ModelServices();
        ModelServices().SetClipboardText = [this](const QString& aText) { clipboard = aText; };
        ModelServices().GetClipboardText = [this] { return clipboard; };
        ModelServices().ConfirmRemoval = [this](TResourceItemCollection* aReferring, TResourceItem*, TResourceItem*) {
            for (TResourceItem* item : aReferring->Items())
                asked.insert(item);
            return true;
        };
        project = TVeskIoTProject::New();
        Build();
    }
    void TearDown() override
    {
        undo->Cleanup();
        delete GetProject();
        ModelServices() = saved;
        undo.reset();
    }

    // The project: a colour, broker "Außen" and variable "Außen 2" beside the
    // folder "Auswahl"; in the folder broker "Innen", variable "Innen 1" on
    // it with a rule in the project's colour, variable "Innen 2" on "Außen",
    // and layout "Wohnen" whose key function shows "Innen 1", whose LED shows
    // "Außen 2" and whose text, in the colour, shows "Innen 2". "Außen 2" is
    // on broker "Innen".
    void Build()
    {
        TUndoLockGuard quiet;
        TRepository* store = project->Repository();
        TNodeList* top = store->Nodes()->SubNodes();
        colour = TResourceColor::CreateManual(0x00336699);
        colour->SetEditName(QStringLiteral("Blau"));
        store->ResourceColors()->AddToEnd(colour);
        outerBroker = Broker(top, QStringLiteral("Außen"));
        folder = TFolderNode::CreateManual(QStringLiteral("Auswahl"));
        top->AddToEnd(folder);
        outerVariable = Variable(top, QStringLiteral("Außen 2"), QStringLiteral("haus/aussen"));
        TNodeList* inside = folder->SubNodes();
        innerBroker = Broker(inside, QStringLiteral("Innen"));
        innerVariable = Variable(inside, QStringLiteral("Innen 1"), QStringLiteral("haus/innen/1"));
        innerVariable->SetConnection(innerBroker);
        TResourceEvaluation* rule =
            TResourceEvaluation::CreateManual(ecmStrEqual, QStringLiteral("an"), vvsValid, QStringLiteral("An"));
        innerVariable->Evaluations()->Insert(rule, 0);
        rule->SetTextColor(colour);
        secondVariable = Variable(inside, QStringLiteral("Innen 2"), QStringLiteral("haus/innen/2"));
        secondVariable->SetConnection(outerBroker);
        outerVariable->SetConnection(innerBroker);
        layout = TSwitchDesign::CreateManual();
        layout->SetEditName(QStringLiteral("Wohnen"));
        inside->AddToEnd(TReferenceNode::CreateManual(layout));
        TSwitchDesignPage* page = layout->Get(0);
        function = TResourceButton::CreateManual();
        page->GetResourceButton(bpTopLeft)->AddToEnd(function);
        function->SetVariable(innerVariable);
        page->GetResourceLED(bpTopRight)->SetLEDVariable(outerVariable);
        text = TResourceGraphicText::CreateManual(secondVariable);
        page->ResourceGraphics()->AddToEnd(text);
        text->SetColor(colour);
    }
    static TResourceMQTTBroker* Broker(TNodeList* aList, const QString& aName)
    {
        auto* broker = new TResourceMQTTBroker();
        broker->SetEditName(aName);
        broker->SetAddress("127.0.0.1");
        broker->SetClientID(aName.toUtf8());
        aList->AddToEnd(TReferenceNode::CreateManual(broker));
        return broker;
    }
    static TResourceMQTTVariable* Variable(TNodeList* aList, const QString& aName, const QString& aTopic)
    {
        auto* variable = TResourceMQTTVariable::CreateManual(nullptr, nullptr);
        variable->SetEditName(aName);
        variable->MQTTSubscribeTopic()->SetEditName(aTopic);
        aList->AddToEnd(TReferenceNode::CreateManual(variable));
        return variable;
    }
    // Every item that refers to another, with what it refers to.
    QHash<TResourceItem*, QSet<TResourceItem*>> AllLinks() const
    {
        QHash<TResourceItem*, QSet<TResourceItem*>> all;
        for (TResourceItem* target : std::initializer_list<TResourceItem*>{colour, outerBroker, innerBroker, outerVariable,
                                                                            innerVariable, secondVariable})
            all.insert(target, Links(target));
        return all;
    }
    void Copy() { folder->ExportToClipboard(Chosen().get()); }
    std::unique_ptr<TResourceItemCollection> Chosen()
    {
        auto chosen = std::make_unique<TResourceItemCollection>();
        chosen->AddToEnd(folder);
        return chosen;
    }
    // The pasted folder's resource at aIndex.
    template<class T> static T* In(TFolderNode* aFolder, int aIndex)
    {
        auto* node = dynamic_cast<TReferenceNode*>(aFolder->SubNodes()->Get(aIndex));
        return node ? dynamic_cast<T*>(node->Reference()) : nullptr;
    }

    std::unique_ptr<TUndoManager> undo;
    TModelServices saved;
    QString clipboard;
    QSet<TResourceItem*> asked;
    TVeskIoTProject* project = nullptr;
    TResourceColor* colour = nullptr;
    TResourceMQTTBroker* outerBroker = nullptr;
    TResourceMQTTBroker* innerBroker = nullptr;
    TFolderNode* folder = nullptr;
    TResourceMQTTVariable* outerVariable = nullptr;
    TResourceMQTTVariable* innerVariable = nullptr;
    TResourceMQTTVariable* secondVariable = nullptr;
    TSwitchDesign* layout = nullptr;
    TResourceButton* function = nullptr;
    TResourceGraphicText* text = nullptr;
};
} // namespace

// The text on the clipboard is the one the program always wrote for this
// folder, GUIDs aside (copies get new ones each time).
TEST_F(ClipboardLinks, CopiedTextIsTheKnownOne)
{
    Copy();
    QFile known(QStringLiteral(VESK_TEST_DATA_DIR "/clipboard/folder_with_links.json"));
    ASSERT_TRUE(known.open(QIODevice::ReadOnly)) << qPrintable(known.fileName());
    EXPECT_EQ(NumberedGUIDs(clipboard).toStdString(), QString::fromUtf8(known.readAll()).toStdString());
}

// Copying leaves every link of the project as it was; the paste refers to
// the pasted items for what was copied and to the project's own items for
// the rest, and each item it refers to knows its new user.
TEST_F(ClipboardLinks, PasteRefersToThePastedItemsInsideAndToTheProjectOutside)
{
    const auto before = AllLinks();
    Copy();
    EXPECT_EQ(AllLinks(), before);
    for (int paste = 0; paste < 2; ++paste) {
        // Taken out of the store as a paste does; the store goes with the
        // copies of the items outside the folder.
        TFolderNode* pasted = nullptr;
        {
            std::unique_ptr<TClipboardRepository> store(TResourceItem::ImportFromClipboard());
            ASSERT_TRUE(store);
            ASSERT_EQ(store->Objects()->Count(), 1);
            pasted = dynamic_cast<TFolderNode*>(store->Objects()->Get(0));
            ASSERT_TRUE(pasted);
            TUndoLockGuard quiet;
            store->Objects()->Remove(pasted);
            project->Repository()->Nodes()->SubNodes()->AddToEnd(pasted);
        }
        auto* broker = In<TResourceMQTTBroker>(pasted, 0);
        auto* first = In<TResourceMQTTVariable>(pasted, 1);
        auto* second = In<TResourceMQTTVariable>(pasted, 2);
        auto* design = In<TSwitchDesign>(pasted, 3);
        ASSERT_TRUE(broker && first && second && design);
        EXPECT_NE(broker, innerBroker);
        EXPECT_EQ(first->Connection(), broker);         // broker copied with it
        EXPECT_EQ(second->Connection(), outerBroker);   // broker left in the project
        EXPECT_EQ(first->Evaluations()->Get(0)->TextColor(), colour);
        TSwitchDesignPage* page = design->Get(0);
        TResourceButton* key = page->GetResourceButton(bpTopLeft)->Get(0);
        EXPECT_EQ(key->Variable(), first);
        EXPECT_EQ(page->GetResourceLED(bpTopRight)->LEDVariable(), outerVariable);
        auto* label = dynamic_cast<TResourceGraphicText*>(page->ResourceGraphics()->Get(0));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->LocalDataset()->Variable(), second);
        EXPECT_EQ(label->Color(), colour);
        // Each pasted link is known to its target; the pasted items are
        // referred to by pasted items only.
        EXPECT_EQ(Links(broker), QSet<TResourceItem*>({first}));
        EXPECT_EQ(Links(first), QSet<TResourceItem*>({key}));
        EXPECT_EQ(Links(second), QSet<TResourceItem*>({label->LocalDataset()}));
        EXPECT_TRUE(Links(outerBroker).contains(second));
        EXPECT_TRUE(Links(outerVariable).contains(page->GetResourceLED(bpTopRight)));
        EXPECT_TRUE(Links(colour).contains(label));
        EXPECT_TRUE(Links(colour).contains(first->Evaluations()->Get(0)));
    }
    // The project's own items keep their links, with the pasted users added.
    EXPECT_EQ(Links(innerBroker), before.value(innerBroker));
    EXPECT_EQ(Links(innerVariable), before.value(innerVariable));
    EXPECT_EQ(Links(secondVariable), before.value(secondVariable));
    EXPECT_EQ(Links(outerBroker).size(), before.value(outerBroker).size() + 2);
    EXPECT_EQ(Links(outerVariable).size(), before.value(outerVariable).size() + 2);
    EXPECT_EQ(Links(colour).size(), before.value(colour).size() + 4);
}

// A cut puts the same text on the clipboard, asks about the user outside the
// folder, dissolves its link, and one undo gives back every link.
TEST_F(ClipboardLinks, CutIsTheCopyAndItsRemovalAndUndoGivesBackEveryLink)
{
    // The first copy makes the layout's text take the project's default
    // colour and font; from then on each copy writes the same.
    Copy();
    Copy();
    const QString copied = NumberedGUIDs(clipboard);
    const auto before = AllLinks();
    const int steps = undo->StepCount();
    {
        TUIManagerLockGuard lock;
        TUndoSectionGuard step(folder, nullptr);
        folder->ExportToClipboard(Chosen().get());
        ASSERT_TRUE(folder->DoUserRemove(nullptr));
    }
    EXPECT_EQ(NumberedGUIDs(clipboard), copied);
    EXPECT_EQ(asked, QSet<TResourceItem*>({outerVariable}));
    EXPECT_EQ(folder->Owner(), nullptr);
    EXPECT_EQ(outerVariable->Connection(), nullptr);
    EXPECT_FALSE(Links(innerBroker).contains(outerVariable));
    EXPECT_EQ(undo->StepCount(), steps + 1);
    undo->Undo(1);
    EXPECT_NE(folder->Owner(), nullptr);
    EXPECT_EQ(outerVariable->Connection(), innerBroker);
    EXPECT_EQ(AllLinks(), before);
}

// The saved form of a project tree: every node class, the store's defaults,
// a page list with its pages, texts and datasets, a system variable and a
// broker. The exact text (GUIDs numbered in order of appearance) and
// byte-identical round trips guard the key order of every one of these classes.
#include "design/resource_graphic_editable.h"
#include "design/resource_page_list.h"
#include "live/mqtt_broker.h"
#include "live/system_variable.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace
{
QString Saved(const TItem& aItem, TJSONSaveParmas aParams)
{
    QString text;
    TDocumentWriter::SaveToJSONString(aItem, text, aParams);
    return text;
}

// The version record names the program, the system and the time of saving.
QString WithoutVersion(QString aText)
{
    static const QRegularExpression version(QStringLiteral(R"("Version": ?\{[^}]*\},?\s*)"));
    return aText.remove(version);
}

// GUIDs become {G1}, {G2} ... by first appearance; the version record goes.
QString Normalised(const QString& aText)
{
    static const QRegularExpression guid(QStringLiteral(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})"));
    const QString text = WithoutVersion(aText);
    QHash<QString, int> numbers;
    QString out;
    qsizetype at = 0;
    for (auto it = guid.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int n = numbers.value(m.captured(), int(numbers.size()) + 1);
        numbers.insert(m.captured(), n);
        out += text.mid(at, m.capturedStart() - at) + QStringLiteral("{G%1}").arg(n);
        at = m.capturedEnd();
    }
    out += text.mid(at);
    return out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// A project with a folder (expanded) holding a page list and a broker, and a
// date-and-time group with one system variable. The first page shows the
// variable's description in its own colours, the second a fixed text on a
// data slot; the store's defaults point at a colour, a font and the broker.
TVeskIoTProject* BuildProject()
{
    auto* project = new TVeskIoTProject();
    project->SetEditName(QStringLiteral("Haus"));
    project->fAnimationFilterIndex = 2;
    project->fAnimationInitialDir = QStringLiteral("/daten/animationen");
    project->fSoundFilterIndex = 1;
    project->fSoundInitialDir = QStringLiteral("/daten/töne");
    project->SetLiveTest(true);
    project->SetLibraryViewStyle(lvsSmallIcons);
    TRepository* store = project->Repository();
    TResourceColorList* colors = store->ResourceColors();
    TResourceFontList* fonts = store->ResourceFonts();

    TFolderNode* folder = TFolderNode::CreateManual(QStringLiteral("Ordner"));
    folder->ItemFlags |= ifExpandTreeNode;
    store->Nodes()->SubNodes()->AddToEnd(folder);
    TSystemVariableNode* group = TSystemVariableNode::CreateManual(svntDateTime);
    store->Nodes()->SubNodes()->AddToEnd(group);
    TResourceSystemVariable* time = TResourceSystemVariable::CreateManual(rsvtTime);
    time->SetFormat(1);
    group->SubNodes()->AddToEnd(TReferenceNode::CreateManual(time));

    auto* broker = new TResourceMQTTBroker();
    broker->SetEditName(QStringLiteral("Broker"));
    folder->SubNodes()->AddToEnd(TReferenceNode::CreateManual(broker));
    auto* list = new TResourcePageList();
    list->SetEditName(QStringLiteral("Seiten"));
    auto* first = new TResourcePage();
    first->SetEditName(QStringLiteral("Eins"));
    auto* second = new TResourcePage();
    list->AddToEnd(first);
    list->AddToEnd(second);
    folder->SubNodes()->AddToEnd(TReferenceNode::CreateManual(list));
    list->SetActivePage(second);
    list->SetShowGrid(false);
    list->SetPagePreviewMode(ppmSmall);

    TResourceGraphicText* shown = TResourceGraphicText::CreateManual(time);
    first->ResourceGraphics()->AddToEnd(shown);
    shown->SetPosAndSize(QRect(3, 4, 50, 12));
    shown->SetColor(colors->Get(2));
    shown->SetBackgroundColor(colors->Get(1));
    shown->SetFont(fonts->Get(0));
    shown->LocalDataset()->SetResourceMode(rmVariableDescription);
    auto* slot = new TResourceGraphicText();
    second->ResourceGraphics()->AddToEnd(slot);
    slot->SetDynamicDataAssignment(rdaValue1);
    slot->SetStayOnTop(true);
    slot->LocalDataset()->SetResourceMode(rmStaticText);
    slot->LocalDataset()->SetStaticText(QStringLiteral("Fester \"Text\""));
    slot->LocalDataset()->SetStaticImageIndex(3);

    store->SetDefaultBroker(broker);
    store->SetDefaultTextColor(colors->Get(2));
    store->SetDefaultTextBackgroundColor(colors->Get(0));
    store->SetDefaultTextFont(fonts->Get(0));
    store->SetDefaultGraphicBackgroundColor(colors->Get(1));
    return project;
}

// The system variable's value and its time come from a fixed clock.
struct ProjectDocument : ::testing::Test
{
    void SetUp() override { TResourceVariable::SetClock([] { return 45366.75; }); }
    void TearDown() override { TResourceVariable::SetClock(nullptr); }
};

QString Golden()
{
    QFile file(QStringLiteral(VESK_TEST_DATA_DIR "/documents/project_tree.json"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

TEST_F(ProjectDocument, SavedTextOfEveryClassOfTheTree)
{
    std::unique_ptr<TVeskIoTProject> project(BuildProject());
    const QString saved = Normalised(Saved(*project, jspFormatted));
    const QString golden = Golden();
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(saved.toStdString(), golden.toStdString());
}

TEST_F(ProjectDocument, LoadAndSaveGiveTheSameBytes)
{
    std::unique_ptr<TVeskIoTProject> project(BuildProject());
    for (const TJSONSaveParmas params : {TJSONSaveParmas(0), TJSONSaveParmas(jspFormatted)}) {
        const QString first = Saved(*project, params);
        TVeskIoTProject loaded;
        TDocumentReader reader;
        reader.LoadFromJSONString(loaded, first);
        EXPECT_TRUE(reader.LoadProblems().isEmpty());
        const QString second = Saved(loaded, params);
        EXPECT_EQ(WithoutVersion(second).toStdString(), WithoutVersion(first).toStdString());
        // A loaded tree holds its references, not only their text.
        auto* folder = dynamic_cast<TFolderNode*>(loaded.Repository()->Nodes()->SubNodes()->Get(0));
        ASSERT_NE(folder, nullptr);
        auto* list = dynamic_cast<TResourcePageList*>(folder->SubNodes()->Get(1)->GetReference());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->ActivePage(), list->Get(1));
        auto* text = dynamic_cast<TResourceGraphicText*>(list->Get(0)->ResourceGraphics()->Get(0));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->Color(), loaded.Repository()->DefaultTextColor());
        ASSERT_NE(text->LocalDataset()->Variable(), nullptr);
        EXPECT_EQ(text->LocalDataset()->Variable()->GetCaption(ctNameOnly),
                  project->Repository()->Nodes()->SubNodes()->Get(1)->SubNodes()->Get(0)->GetReference()->GetCaption(ctNameOnly));
        EXPECT_EQ(loaded.Repository()->DefaultBroker(), folder->SubNodes()->Get(0)->GetReference());
    }
}

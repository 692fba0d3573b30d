// A new layout's name follows the language of whoever reads the project.
#include "panels/panel_fixtures.h"
#include "english_texts.h"

#include "model/project_nodes.h"
#include "model/resource_item_collection.h"

#include <QTemporaryDir>

// The project tree hands a rename back as typed, and an in-place rename
// starts with the name shown: a layout renamed to its default name keeps no
// name of its own, so the project saved by the German program shows the
// English default name in the English program.
TEST_F(PanelTest, LayoutRenamedToItsDefaultNameShowsTheDefaultNameOfTheReadersLanguage)
{
    auto* node = dynamic_cast<TReferenceNode*>(fDesign->Owner());
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(fDesign->GetCaption(ctCaption), QStringLiteral("Neues Schalterlayout"));
    node->SetText(QStringLiteral("Küche"));
    EXPECT_EQ(fDesign->EditName(), QStringLiteral("Küche"));
    node->SetText(QStringLiteral("Neues Schalterlayout"));
    EXPECT_EQ(fDesign->EditName(), QString());
    EXPECT_EQ(fDesign->GetCaption(ctCaption), QStringLiteral("Neues Schalterlayout"));

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Neu.veskiot"));
    ASSERT_TRUE(fProject->SaveAsToFile(file));
    TEnglishTexts english;
    ASSERT_TRUE(english.Loaded()) << "the language module is not built";
    TVeskIoTProject* loaded = TVeskIoTProject::LoadFromFile(file);
    ASSERT_NE(loaded, nullptr);
    fProject = loaded;
    TResourceItemCollection layouts;
    loaded->Repository()->Nodes()->BuildCollection(&layouts, &TSwitchDesign::staticMetaObject);
    ASSERT_EQ(layouts.Count(), 1);
    EXPECT_EQ(layouts.Get(0)->GetCaption(ctCaption), QStringLiteral("New switch layout"));
    layouts.Clear();
}

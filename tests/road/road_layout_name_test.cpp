// A new layout's name in the language of the one who reads the project: made
// and saved in the German program, renamed in place and left as it was, the
// layout carries no German name into the English program, which shows its
// own default name for it.
#include "road_steps.h"

#include <QFile>

using namespace road_steps;

TEST_F(TRoadTest, NewLayoutOfAGermanProjectShowsItsEnglishNameInTheEnglishProgram)
{
    const QString file = Home() + QStringLiteral("/Neu.veskiot");
    int result = Run(kNoLibrary, [&](TRoad& road) {
        AddToProject(road, QStringLiteral("Schalterlayout"));
        road.WaitFor(ByClass(QStringLiteral("TSwitchDesignMDIForm")));
        const TW tree = ProjectTree(road);
        road.WaitUntil([&] { return !road.ItemRect(tree, QStringLiteral("Neues Schalterlayout")).isEmpty(); },
                       QStringLiteral("the layout shows in the tree by its default name"));
        // A click on the selected row starts renaming it in place; Return
        // leaves the name as it was.
        const QPoint row = road.ItemRect(tree, QStringLiteral("Neues Schalterlayout")).center();
        road.Click(row);
        road.Click(row);
        const TW editor = road.WaitFor(ByClass(QStringLiteral("QLineEdit")).Within(tree));
        road.Note(QStringLiteral("rename starts with \"%1\"").arg(road.Text(editor)));
        road.Key(QStringLiteral("Return"));
        road.WaitUntil([&] { return !editor || !editor->isVisible(); }, QStringLiteral("the name editor closes"));
        road.WaitUntil([&] { return !road.ItemRect(tree, QStringLiteral("Neues Schalterlayout")).isEmpty(); },
                       QStringLiteral("the layout keeps its default name"));
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Speichern unter...") });
        road.AnswerFileDialog(file);
        road.WaitUntil([&] { return GetProject() && !GetProject()->IsModified() && QFile::exists(file); },
                       QStringLiteral("the project is saved"));
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        road.WaitProgramEnded();
    });
    ASSERT_EQ(result, 0);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_FALSE(saved.readAll().contains("Neues Schalterlayout")) << "the German default name is stored";

    ASSERT_TRUE(ChooseEnglish(Home())) << "the language module is not built";
    result = Run({ file, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        const TW tree = ProjectTree(road);
        road.WaitUntil([&] { return !road.ItemRect(tree, QStringLiteral("New switch layout")).isEmpty(); },
                       QStringLiteral("the layout shows in the tree as \"New switch layout\""));
        EXPECT_FALSE(road.ItemTexts(tree).contains(QStringLiteral("Neues Schalterlayout")));
        const TW window = OpenLayoutFromTree(road, QStringLiteral("New switch layout"));
        EXPECT_FALSE(road.Gui([&] { return window->windowTitle(); }).contains(QStringLiteral("Neues")));
        road.ClickMenu({ QStringLiteral("Project"), QStringLiteral("Exit") });
        road.WaitProgramEnded();
    });
    EXPECT_EQ(result, 0);
}

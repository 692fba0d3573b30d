// The project file roads: a new project saved under a name typed into the
// save dialog, and a project that is there again after the program restarts.
#include "road_steps.h"

#include "model/project.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

using namespace road_steps;

bool ProjectSavedAs(const QString& aFile)
{
    TVeskIoTProject* project = GetProject();
    return project && QFileInfo(project->FileName()) == QFileInfo(aFile) && !project->IsModified()
        && QFileInfo(aFile).size() > 0;
}

// Projekt > Speichern unter..., the name typed into the save dialog.
void SaveAs(TRoad& aRoad, const QString& aTyped)
{
    aRoad.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Speichern unter...") });
    const TW dialog = aRoad.WaitFor(ByClass(QStringLiteral("QFileDialog")));
    EXPECT_EQ(aRoad.Text(dialog), QStringLiteral("Projekt speichern"));
    aRoad.AnswerFileDialog(aTyped);
}

} // namespace

TEST_F(TRoadTest, NewProjectSavedUnderATypedNameReopensEqual)
{
    const QString typed = Home() + QStringLiteral("/Haus");
    const QString file = typed + QStringLiteral(".veskiot"); // the plain filter is chosen for a new project
    QStringList rowsSaved;
    const int result = Run(kNoLibrary, [&](TRoad& road) {
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Neu") });
        AddFolder(road, QStringLiteral("Räume"));
        rowsSaved = road.ItemTexts(ProjectTree(road));

        SaveAs(road, typed);
        road.WaitUntil([&] { return ProjectSavedAs(file); }, QStringLiteral("the project is saved as ") + file);

        // The same name again: the dialog asks before it replaces the file, in German.
        const QDateTime firstWritten = QFileInfo(file).fileTime(QFileDevice::FileModificationTime);
        SaveAs(road, file);
        const TW yes = road.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(QStringLiteral("Ja")));
        road.WaitFor(ByClass(QStringLiteral("QMessageBox")));
        road.Click(yes);
        road.WaitGone(ByClass(QStringLiteral("QFileDialog")));
        road.WaitUntil(
            [&] { return ProjectSavedAs(file) && QFileInfo(file).fileTime(QFileDevice::FileModificationTime) > firstWritten; },
            QStringLiteral("the project is saved again"));

        // Opened again from the file: the same rows, the same file.
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Neu") });
        road.WaitUntil([&] { return GetProject() && GetProject()->FileName().isEmpty(); },
                       QStringLiteral("a new project replaces the saved one"));
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Öffnen...") });
        road.AnswerFileDialog(file);
        road.WaitUntil([&] { return ProjectSavedAs(file); }, QStringLiteral("the saved project is open again"));
        EXPECT_EQ(road.ItemTexts(ProjectTree(road)), rowsSaved);
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        road.WaitProgramEnded();
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(typed)) << "the typed name got the default extension";
}

TEST_F(TRoadTest, SavedProjectIsThereAfterTheProgramStartsAgain)
{
    const QString file = Home() + QStringLiteral("/Wohnung.veskiot");
    QStringList rowsSaved;
    int result = Run(kNoLibrary, [&](TRoad& road) {
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Neu") });
        AddFolder(road, QStringLiteral("Küche"));
        AddFolder(road, QStringLiteral("Flur"));
        rowsSaved = road.ItemTexts(ProjectTree(road));
        // Save on a project without a file asks for the name.
        road.Key(QStringLiteral("Ctrl+S"));
        road.AnswerFileDialog(file);
        road.WaitUntil([&] { return ProjectSavedAs(file); }, QStringLiteral("the project is saved"));
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        road.WaitProgramEnded();
    });
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(QFile::exists(file));

    result = Run(kNoLibrary, [&](TRoad& road) {
        road.WaitUntil([&] { return ProjectSavedAs(file); }, QStringLiteral("the last project opens at the start"));
        EXPECT_EQ(road.ItemTexts(ProjectTree(road)), rowsSaved);
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        road.WaitProgramEnded();
    });
    EXPECT_EQ(result, 0);
}

// Projects opened one after another: each open frees the project before it
// while its entries still show in the library list, the watch list and a
// layout window, and nothing may paint them once their project goes.
#include "road_steps.h"

#include "app/main_form.h"
#include "framework/edit_form.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMessageBox>
#include <QTabBar>

namespace {

using namespace road_steps;

QString DataFile(const QString& aRelative)
{
    return QStringLiteral(VESK_TEST_DATA_DIR "/") + aRelative;
}

QString ProjectFile(TRoad& aRoad)
{
    return aRoad.Gui([] { return GetProject() ? GetProject()->FileName() : QString(); });
}

// Projekt > Öffnen...; a question whether to save the open project first is answered "Nein".
void OpenProject(TRoad& aRoad, const QString& aFile)
{
    aRoad.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Öffnen...") });
    aRoad.WaitUntil([&] { return aRoad.Find(ByClass(QStringLiteral("QFileDialog"))) || aRoad.Find(ByClass(QStringLiteral("QMessageBox"))); },
                    QStringLiteral("the file dialog or a question shows"));
    if (const TW question = aRoad.Find(ByClass(QStringLiteral("QMessageBox")))) {
        aRoad.Click(aRoad.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(QStringLiteral("Nein")).Within(question)));
        aRoad.WaitUntil([&] { return !question || !question->isVisible(); }, QStringLiteral("the question closes"));
    }
    aRoad.AnswerFileDialog(aFile);
    aRoad.WaitUntil([&] { return ProjectFile(aRoad) == aFile; }, QStringLiteral("the project %1 is open").arg(aFile));
}

int DocumentTabs(TRoad& aRoad)
{
    return aRoad.Gui([] {
        TMainForm* main = GetMainForm();
        QTabBar* tabs = main ? main->MdiArea()->findChild<QTabBar*>() : nullptr;
        return tabs ? tabs->count() : 0;
    });
}

int LibraryRows(TRoad& aRoad)
{
    return int(RowTexts(InnerView(aRoad, QStringLiteral("ListViewLibrary"))).size());
}

// The message box on top: its text once it shows.
QString ShownBoxText(TRoad& aRoad, TW& aBox)
{
    aBox = aRoad.WaitFor(ByClass(QStringLiteral("QMessageBox")));
    return aRoad.Gui([&] {
        auto* box = qobject_cast<QMessageBox*>(aBox.data());
        return box ? box->text() : QString();
    });
}

void CloseBoxByOK(TRoad& aRoad, const TW& aBox)
{
    aRoad.Click(aRoad.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(QStringLiteral("OK")).Within(aBox)));
    aRoad.WaitUntil([&] { return !aBox || !aBox->isVisible(); }, QStringLiteral("the message box closes"));
}

// What the main window shows of the live test: the library pane hidden and
// the tool's check mark set while it runs.
bool ShowsLiveTest(TRoad& aRoad, bool aLive)
{
    const TW pane = aRoad.Find(ByName(QStringLiteral("PanelLibrary")).Hidden());
    return aRoad.Gui([&] {
        TMainForm* main = GetMainForm();
        return main && pane && pane->isVisible() == !aLive &&
               main->Action(QStringLiteral("ActionToolsLiveTest"))->isChecked() == aLive;
    });
}

bool WriteEmptyProject(const QString& aFileName)
{
    const bool written = WriteProjectFile(aFileName, [](TVeskIoTProject&) {});
    QFile::setPermissions(aFileName, QFile::ReadOwner | QFile::WriteOwner);
    return written;
}

// The process's folder for one run of the program, as a person starts it from a shell.
struct TWorkingFolder
{
    explicit TWorkingFolder(const QString& aFolder) : fBefore(QDir::currentPath()) { QDir::setCurrent(aFolder); }
    ~TWorkingFolder() { QDir::setCurrent(fBefore); }
    QString fBefore;
};

} // namespace

// The program starts with its last project, whose sound shows in the library
// list, with its watch list filled and its layout open as a tab; Ctrl+O of
// another project, then the first again, three rounds; then a new project.
TEST_F(TRoadTest, ProjectsOpenedOneAfterAnotherEndNothing)
{
    const QString withSound = Home() + QStringLiteral("/Klang.veskiot");
    const QString layout = Home() + QStringLiteral("/Layout.veskiot");
    {
        // A sound of 4 MB makes the file large enough for the wait window,
        // which lets the event loop run while the project before it is freed.
        QFile source(DataFile(QStringLiteral("road/project_with_sound.veskiot")));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray text = source.readAll();
        QByteArray samples(4 * 1024 * 1024, '\0');
        for (int i = 0; i < samples.size(); i += 2)
            samples[i] = char(i / 2 % 64);
        ASSERT_EQ(text.count("\"FileData\": \"\""), 1);
        text.replace("\"FileData\": \"\"", "\"FileData\": \"" + samples.toBase64() + '"');
        text.replace("\"SampleRate\": 0", "\"SampleRate\": 22050");
        QFile copy(withSound);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly) && copy.write(text) == text.size());
    }
    ASSERT_TRUE(QFile::copy(DataFile(QStringLiteral("fuzz/project_file/switch_layout.veskiot")), layout));
    QFile::setPermissions(withSound, QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(layout, QFile::ReadOwner | QFile::WriteOwner);
    // Under a window manager, as a person's desktop: the wait window hands the
    // keyboard back to the main window when it closes.
    ASSERT_TRUE(StartWindowManager()) << "road: openbox did not start (scripts/install-deps.sh installs it)";

    // Made as a person makes it: two more variables on the watch list, the
    // layout open as a tab, saved.
    QStringList watched;
    int result = Run(kNoLibrary, [&](TRoad& road) {
        OpenProject(road, withSound);
        road.WaitUntil([&] { return LibraryRows(road) > 0; }, QStringLiteral("the project's sound shows in the library list"));
        road.Click(TabOf(road, QStringLiteral("ListViewWatch")));
        const TW watch = InnerView(road, QStringLiteral("ListViewWatch"));
        for (const QString& variable : { QStringLiteral("Neue Variable"), QStringLiteral("Uhrzeit") }) {
            road.Drag(road.ItemRect(ProjectTree(road), variable).center(), road.Center(watch));
            road.WaitUntil([&] { return RowTexts(watch).contains(variable); }, QStringLiteral("the watch list shows ") + variable);
        }
        watched = road.Gui([&] { return RowTexts(watch); });
        watched.sort();
        OpenLayoutFromTree(road, QStringLiteral("Neues Schalterlayout"));
        road.Click(road.ItemRect(ProjectTree(road), ProjectRow(road)).center());
        road.Key(QStringLiteral("Ctrl+S"));
        road.WaitUntil([&] { return GetProject() && !GetProject()->IsModified(); }, QStringLiteral("the project is saved"));
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        road.WaitProgramEnded();
    });
    ASSERT_EQ(result, 0);

    // Each round shows the library list otherwise: large icons as saved, then
    // the list with details, then medium icons.
    const QStringList styles = { QString(), QStringLiteral("ActionLibraryViewStyleSmallIcons"),
                                 QStringLiteral("ActionLibraryViewStyleMediumIcons") };
    result = Run(kNoLibrary, [&](TRoad& road) {
        const auto everythingShows = [&](const QString& aWhen) {
            road.WaitUntil([&] { return ProjectFile(road) == withSound && LibraryRows(road) > 0; },
                           QStringLiteral("the sound shows in the library list ") + aWhen);
            const TW watch = InnerView(road, QStringLiteral("ListViewWatch"));
            const auto shown = [&] {
                QStringList rows = RowTexts(watch);
                rows.sort();
                return rows;
            };
            if (!road.TryWaitUntil([&] { return shown() == watched; }))
                road.Fail(QStringLiteral("the watch list shows %1 %2, not: %3")
                              .arg(watched.join(QLatin1Char('|')), aWhen, road.Gui([&] { return shown().join(QLatin1Char('|')); })));
            road.WaitUntil([&] { return DocumentTabs(road) == 1; }, QStringLiteral("the layout window shows as a tab ") + aWhen);
            // The view style the project was saved with, checked in the library's tool bar.
            EXPECT_TRUE(road.Gui([] { return GetMainForm()->Action(QStringLiteral("ActionLibraryViewStyleLargeIcons"))->isChecked(); }))
                << aWhen.toStdString();
        };
        everythingShows(QStringLiteral("at the start"));
        for (int round = 0; round < 3; ++round) {
            road.Note(QStringLiteral("round %1").arg(round + 1));
            if (!styles[round].isEmpty()) {
                road.ClickAction(styles[round]);
                road.WaitUntil([&] { return LibraryRows(road) > 0; }, QStringLiteral("the library list shows again"));
            }
            OpenProject(road, layout);
            road.WaitUntil([&] { return RowTexts(InnerView(road, QStringLiteral("ListViewWatch"))).isEmpty(); },
                           QStringLiteral("the watch list of the first project is gone"));
            OpenProject(road, withSound);
            everythingShows(QStringLiteral("after it is opened again"));
        }
        // The rest of the main road: live test on and off, a save, a new project.
        road.Key(QStringLiteral("F12"));
        road.WaitUntil([] { return GetProject() && GetProject()->LiveTest(); }, QStringLiteral("the live test runs"));
        road.Key(QStringLiteral("F12"));
        road.WaitUntil([] { return GetProject() && !GetProject()->LiveTest(); }, QStringLiteral("the live test ends"));
        road.Click(road.ItemRect(ProjectTree(road), ProjectRow(road)).center());
        road.Key(QStringLiteral("Ctrl+S"));
        road.WaitUntil([&] { return GetProject() && !GetProject()->IsModified() && ProjectFile(road) == withSound; },
                       QStringLiteral("the project is saved"));
        road.Key(QStringLiteral("Ctrl+N"));
        road.WaitUntil([&] { return GetProject() && GetProject()->FileName().isEmpty() && DocumentTabs(road) == 0; },
                       QStringLiteral("a new project"));
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        road.WaitProgramEnded();
    });
    EXPECT_EQ(result, 0);
}

// The live test belongs to the project: the project opened during it, or a
// new one, starts without it, and the window shows the library pane again.
TEST_F(TRoadTest, ProjectOpenedOrNewDuringTheLiveTestShowsTheLibraryPaneAgain)
{
    const QString first = Home() + QStringLiteral("/Erstes.veskiot");
    const QString second = Home() + QStringLiteral("/Zweites.veskiot");
    ASSERT_TRUE(WriteEmptyProject(first));
    ASSERT_TRUE(WriteEmptyProject(second));
    // Under a window manager, which gives the keyboard back to the main window
    // when the file dialog closes.
    ASSERT_TRUE(StartWindowManager()) << "road: openbox did not start (scripts/install-deps.sh installs it)";
    const int result = Run({ first, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        road.WaitUntil([&] { return ProjectFile(road) == first; }, QStringLiteral("the project opens at the start"));
        road.Key(QStringLiteral("F12"));
        road.WaitUntil([&] { return ShowsLiveTest(road, true); }, QStringLiteral("the live test hides the library pane"));
        OpenProject(road, second);
        road.WaitUntil([&] { return ShowsLiveTest(road, false); },
                       QStringLiteral("the project opened during the live test shows the library pane, F12 unchecked"));
        EXPECT_FALSE(road.Gui([] { return GetProject()->LiveTest(); }));

        road.Key(QStringLiteral("F12"));
        road.WaitUntil([&] { return ShowsLiveTest(road, true); }, QStringLiteral("the live test hides the library pane again"));
        road.Key(QStringLiteral("Ctrl+N"));
        road.WaitUntil([&] { return GetProject() && GetProject()->FileName().isEmpty(); }, QStringLiteral("a new project"));
        road.WaitUntil([&] { return ShowsLiveTest(road, false); },
                       QStringLiteral("the new project shows the library pane, F12 unchecked"));
        road.Key(QStringLiteral("F12"));
        road.WaitUntil([&] { return ShowsLiveTest(road, true); }, QStringLiteral("F12 starts the live test of the new project"));
        road.Key(QStringLiteral("F12"));
        road.WaitUntil([&] { return ShowsLiveTest(road, false); }, QStringLiteral("F12 ends it"));
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        road.WaitProgramEnded();
    });
    EXPECT_EQ(result, 0);
}

// Two files whose names differ only in case are two projects; the file of
// the open project, under its own name or a link's, is not opened again and
// the user is told so.
TEST_F(TRoadTest, NamesThatDifferInCaseAreTwoProjectsAndTheOpenOneIsTold)
{
    const QString upper = Home() + QStringLiteral("/Projekt.veskiot");
    const QString lower = Home() + QStringLiteral("/projekt.veskiot");
    const QString link = Home() + QStringLiteral("/Verweis.veskiot");
    ASSERT_TRUE(WriteEmptyProject(upper));
    ASSERT_TRUE(WriteEmptyProject(lower));
    ASSERT_TRUE(QFile::link(upper, link));
    const int result = Run({ upper, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        road.WaitUntil([&] { return ProjectFile(road) == upper; }, QStringLiteral("the project opens at the start"));
        OpenProject(road, lower);
        OpenProject(road, upper);
        for (const QString& same : { upper, link }) {
            road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Öffnen...") });
            road.AnswerFileDialog(same);
            TW box;
            const QString told = ShownBoxText(road, box);
            EXPECT_TRUE(told.contains(QStringLiteral("bereits geöffnet")) && told.contains(same)) << told.toStdString();
            CloseBoxByOK(road, box);
            EXPECT_EQ(ProjectFile(road), upper);
        }
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        road.WaitProgramEnded();
    });
    EXPECT_EQ(result, 0);
}

// A project given by a relative path opens at the next start from another
// folder; a last project that is gone is told by name, and an empty project
// shows instead.
TEST_F(TRoadTest, LastProjectGivenRelativeOpensFromAnotherFolderAndAMissingOneIsTold)
{
    const QString folder = Home() + QStringLiteral("/Projekte");
    const QString file = folder + QStringLiteral("/Start.veskiot");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteEmptyProject(file));
    int result = 0;
    {
        const TWorkingFolder from(folder);
        result = Run({ QStringLiteral("Start.veskiot"), QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
            road.WaitUntil([&] { return GetProject() && QFileInfo(ProjectFile(road)) == QFileInfo(file); },
                           QStringLiteral("the project named on the command line opens"));
            road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
            road.WaitProgramEnded();
        });
    }
    ASSERT_EQ(result, 0);
    {
        const TWorkingFolder from(Home());
        result = Run({ QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
            road.WaitUntil([&] { return ProjectFile(road) == file; }, QStringLiteral("the last project opens from another folder"));
            road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
            road.WaitProgramEnded();
        });
    }
    ASSERT_EQ(result, 0);

    ASSERT_TRUE(QFile::rename(file, folder + QStringLiteral("/Verschoben.veskiot")));
    result = Run({ QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        TW box;
        const QString told = ShownBoxText(road, box);
        EXPECT_TRUE(told.contains(file) && told.contains(QStringLiteral("nicht gefunden"))) << told.toStdString();
        CloseBoxByOK(road, box);
        EXPECT_TRUE(road.Gui([] { return GetProject() && GetProject()->FileName().isEmpty(); }));
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        road.WaitProgramEnded();
    });
    EXPECT_EQ(result, 0);
}

// A folder added to one project, then another project opened by Ctrl+O with
// its changes given up: nothing of the first project stays where an edit of
// the second reaches. The variable's topic retyped in its editor and left by
// Tab renames an item, which every project tree binding hears of.
TEST_F(TRoadTest, FolderThenOpenThenTopicEditReachesNothingOfTheClosedProject)
{
    const QString first = Home() + QStringLiteral("/Erstes.veskiot");
    const QString second = Home() + QStringLiteral("/Zweites.veskiot");
    ASSERT_TRUE(WriteEmptyProject(first));
    ASSERT_TRUE(WriteProjectFile(second, [](TVeskIoTProject& aProject) {
        auto* broker = new TResourceMQTTBroker();
        broker->SetEditName(QStringLiteral("Road broker"));
        aProject.Repository()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(broker));
        auto* variable = TResourceMQTTVariable::CreateManual(broker, nullptr);
        variable->SetEditName(QStringLiteral("Road level"));
        variable->MQTTSubscribeTopic()->SetEditName(QStringLiteral("haus/alt"));
        aProject.Repository()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(variable));
    }));
    ASSERT_TRUE(StartWindowManager()) << "road: openbox did not start (scripts/install-deps.sh installs it)";
    const int result = Run({ first, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        road.WaitUntil([&] { return ProjectFile(road) == first; }, QStringLiteral("the project opens at the start"));
        AddFolder(road, QStringLiteral("Road folder"));
        // Ctrl+O in the tree, the changes given up.
        road.Click(road.ItemRect(ProjectTree(road), QStringLiteral("Road folder")).center());
        road.Key(QStringLiteral("Ctrl+O"));
        const TW question = road.WaitFor(ByClass(QStringLiteral("QMessageBox")));
        road.Click(road.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(QStringLiteral("Nein")).Within(question)));
        road.AnswerFileDialog(second);
        road.WaitUntil([&] { return ProjectFile(road) == second; }, QStringLiteral("the second project is open"));

        const TW tree = ProjectTree(road);
        road.WaitUntil([&] { return !road.ItemRect(tree, QStringLiteral("Road level")).isEmpty(); },
                       QStringLiteral("the variable shows in the tree"));
        road.Click(road.ItemRect(tree, QStringLiteral("Road level")).center());
        road.ClickAction(QStringLiteral("ActionProjectTreeEdit"));
        const TW editor = road.WaitForWindow(QStringLiteral("MQTT-Variable"));
        auto* variable = road.Gui([&] {
            return static_cast<TResourceMQTTVariable*>(qobject_cast<TEditForm*>(editor.data())->ResourceItem());
        });
        road.Click(TabOf(road, QStringLiteral("MQTTTopicSelectorSubscription")));
        road.Click(road.WaitFor(ByName(QStringLiteral("SearchBoxTopic")).Within(editor)));
        road.Key(QStringLiteral("Ctrl+A"));
        road.Type(QStringLiteral("haus/neu"));
        road.Key(QStringLiteral("Tab"));
        road.WaitUntil([&] { return variable->MQTTSubscribeTopic()->EditName() == QStringLiteral("haus/neu"); },
                       QStringLiteral("the variable takes the topic"));
        road.Click(road.WaitFor(ByName(QStringLiteral("ButtonClose")).Within(editor)));
        road.WaitUntil([&] { return !editor || !editor->isVisible(); }, QStringLiteral("the editor closes"));
        // The tree still answers: its selection is an item of this project.
        road.Click(road.ItemRect(tree, QStringLiteral("Road level")).center());
        road.Key(QStringLiteral("Ctrl+Z"));
        road.WaitUntil([&] { return variable->MQTTSubscribeTopic()->EditName() == QStringLiteral("haus/alt"); },
                       QStringLiteral("undo gives the old topic back"));
        QuitWithoutSaving(road);
    });
    EXPECT_EQ(result, 0);
}

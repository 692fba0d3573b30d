// The roads of project files that go wrong: a file with an item this program
// cannot read, a save as that cannot be written, and the layout windows of a
// project that another one replaces.
#include "road_steps.h"

#include "app/main_form.h"
#include "common/document_edits.h"
#include "common/library_links.h"
#include "common/file_permissions.h"
#include "design/switch_design.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "platform/file_replacement.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

#include <optional>

namespace {

using namespace road_steps;

const QString kLayout = QStringLiteral("Road layout");

QByteArray Read(const QString& aPath)
{
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A project with a broker in the folder "Technik", a variable on it and a
// layout; the broker's GUID is handed back.
QUuid WriteProject(const QString& aFileName)
{
    QUuid broker;
    const bool saved = WriteProjectFile(aFileName, [&](TVeskIoTProject& aProject) {
        aProject.SetEditName(QStringLiteral("Haus"));
        auto* tree = aProject.Repository()->Nodes()->SubNodes();
        TFolderNode* folder = TFolderNode::CreateManual(QStringLiteral("Technik"));
        tree->AddToEnd(folder);
        auto* mqtt = new TResourceMQTTBroker();
        mqtt->SetEditName(QStringLiteral("Road broker"));
        mqtt->SetAddress(QStringLiteral("127.0.0.1"));
        mqtt->SetConnect(false);
        folder->SubNodes()->AddToEnd(TReferenceNode::CreateManual(mqtt));
        broker = mqtt->GUID();
        TResourceMQTTVariable* variable = TResourceMQTTVariable::CreateManual(mqtt, nullptr);
        variable->SetEditName(QStringLiteral("Road value"));
        tree->AddToEnd(TReferenceNode::CreateManual(variable));
        TSwitchDesign* design = TSwitchDesign::CreateManual();
        design->SetEditName(kLayout);
        tree->AddToEnd(TReferenceNode::CreateManual(design));
    });
    EXPECT_TRUE(saved) << aFileName.toStdString();
    return broker;
}

// The same project written by a newer program: its broker is of a class this one does not know.
QByteArray WriteProjectWithUnknownBroker(const QString& aFileName)
{
    const QUuid broker = WriteProject(aFileName);
    const QByteArray text = ChangeClassOf(Read(aFileName), broker, "TResourceMQTTBrokerX");
    QFile file(aFileName);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size());
    return text;
}

// The message box on top with its text, or null.
TW MessageBox(TRoad& aRoad)
{
    return aRoad.WaitFor(ByClass(QStringLiteral("QMessageBox")));
}

QString BoxText(TRoad& aRoad, const TW& aBox)
{
    return aRoad.Gui([&] {
        auto* box = qobject_cast<QMessageBox*>(aBox.data());
        return box ? box->text() : QString();
    });
}

void ClickInBox(TRoad& aRoad, const TW& aBox, const QString& aButton)
{
    aRoad.Click(aRoad.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(aButton).Within(aBox)));
    aRoad.WaitUntil([&] { return !aBox || !aBox->isVisible(); }, QStringLiteral("the message box closes"));
}

// Closes a message box by its one button, whichever it is ("OK", "Abbrechen").
void CloseBox(TRoad& aRoad, const TW& aBox)
{
    aRoad.Click(aRoad.WaitFor(ByClass(QStringLiteral("QAbstractButton")).Within(aBox)));
    aRoad.WaitUntil([&] { return !aBox || !aBox->isVisible(); }, QStringLiteral("the message box closes"));
}

// Projekt > Öffnen...; a question whether to save the open project first is answered "Nein".
void OpenProject(TRoad& aRoad, const QString& aFile)
{
    aRoad.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Öffnen...") });
    aRoad.WaitUntil([&] { return aRoad.Find(ByClass(QStringLiteral("QFileDialog"))) || aRoad.Find(ByClass(QStringLiteral("QMessageBox"))); },
                    QStringLiteral("the file dialog or a question shows"));
    if (const TW question = aRoad.Find(ByClass(QStringLiteral("QMessageBox"))))
        ClickInBox(aRoad, question, QStringLiteral("Nein"));
    aRoad.AnswerFileDialog(aFile);
}

QString ProjectFile(TRoad& aRoad)
{
    return aRoad.Gui([] { return GetProject() ? GetProject()->FileName() : QString(); });
}

// Whether another program could take the file's lock now.
bool Lockable(const QString& aPath)
{
    QProcess probe;
    probe.start(QStringLiteral("flock"), { QStringLiteral("-n"), QStringLiteral("-s"), aPath, QStringLiteral("true") });
    return probe.waitForFinished(10000) && probe.exitCode() == 0;
}

int DocumentWindows(TRoad& aRoad)
{
    return aRoad.Gui([] {
        TMainForm* main = GetMainForm();
        return main ? int(main->MdiArea()->subWindowList().size()) : -1;
    });
}

int DocumentTabs(TRoad& aRoad)
{
    return aRoad.Gui([] {
        TMainForm* main = GetMainForm();
        QTabBar* tabs = main ? main->MdiArea()->findChild<QTabBar*>() : nullptr;
        return tabs ? tabs->count() : 0;
    });
}

// Ctrl+S in the main window, after a click on the project's row (the
// message box before it took the focus along).
void SaveByKey(TRoad& aRoad)
{
    const TW tree = ProjectTree(aRoad);
    aRoad.Click(aRoad.ItemRect(tree, ProjectRow(aRoad)).center());
    aRoad.Key(QStringLiteral("Ctrl+S"));
}

void Quit(TRoad& aRoad)
{
    aRoad.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
    aRoad.WaitProgramEnded();
}

} // namespace

TEST_F(TRoadTest, ItemOfAnUnknownClassIsToldLeavesNoRowAndSavingOverItsFileAsks)
{
    const QString file = Home() + QStringLiteral("/Neuer.veskiot");
    const QByteArray original = WriteProjectWithUnknownBroker(file);
    int result = Run(kNoLibrary, [&](TRoad& road) {
        OpenProject(road, file);
        // Told what was left out: its name, class and place.
        const TW told = MessageBox(road);
        const QString text = BoxText(road, told);
        EXPECT_TRUE(text.contains(file)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("„Road broker“, Klasse TResourceMQTTBrokerX, in Haus\\Technik"))) << text.toStdString();
        ClickInBox(road, told, QStringLiteral("OK"));
        road.WaitUntil([&] { return GetProject() && GetProject()->FileName() == file; }, QStringLiteral("the project is open"));
        // No empty row stands where the broker was.
        const QStringList rows = road.ItemTexts(ProjectTree(road));
        EXPECT_TRUE(rows.contains(QStringLiteral("Technik")));
        EXPECT_FALSE(rows.contains(QString())) << rows.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(rows.join(QLatin1Char('|')).contains(QStringLiteral("Road broker")));

        // Saving over the file asks first; "Nein" leaves the file as it was.
        SaveByKey(road);
        TW question = MessageBox(road);
        EXPECT_TRUE(BoxText(road, question).contains(file + QStringLiteral(".bak"))) << BoxText(road, question).toStdString();
        ClickInBox(road, question, QStringLiteral("Nein"));
        EXPECT_EQ(Read(file), original);
        // "Ja" writes it; the backup keeps what the newer program wrote.
        SaveByKey(road);
        question = MessageBox(road);
        ClickInBox(road, question, QStringLiteral("Ja"));
        road.WaitUntil([&] { return Read(file) != original && Read(file + QStringLiteral(".bak")) == original; },
                       QStringLiteral("the file is written and its backup keeps the original"));
        Quit(road);
    });
    EXPECT_EQ(result, 0);

    // Opened at the start, it is told once the main window shows.
    const QString named = Home() + QStringLiteral("/Start.veskiot");
    WriteProjectWithUnknownBroker(named);
    result = Run({ named, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        const TW told = MessageBox(road);
        EXPECT_TRUE(BoxText(road, told).contains(QStringLiteral("TResourceMQTTBrokerX"))) << BoxText(road, told).toStdString();
        ClickInBox(road, told, QStringLiteral("OK"));
        EXPECT_EQ(ProjectFile(road).toStdString(), named.toStdString());
        Quit(road);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(TRoadTest, FailedSaveAsLeavesTheProjectOnItsFile)
{
    const QString file = Home() + QStringLiteral("/Haus.veskiot");
    WriteProject(file);
    const QString closed = Home() + QStringLiteral("/closed");
    ASSERT_TRUE(QDir(Home()).mkdir(QStringLiteral("closed")));
    ASSERT_TRUE(QFile::setPermissions(closed, QFile::ReadOwner | QFile::ExeOwner));
    const QString full = Home() + QStringLiteral("/Voll.veskiot");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
    const int result = Run({ file, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        road.WaitUntil([&] { return GetProject() && GetProject()->FileName() == file; }, QStringLiteral("the project opens at the start"));
        const TW fileName = road.WaitFor(ByName(QStringLiteral("StatusPanel1")));
        const auto stays = [&](const QString& aWhere) {
            road.Note(QStringLiteral("after the failed save as %1").arg(aWhere));
            EXPECT_EQ(ProjectFile(road).toStdString(), file.toStdString()) << aWhere.toStdString();
            EXPECT_EQ(road.Text(fileName).toStdString(), "Haus.veskiot") << aWhere.toStdString();
            EXPECT_FALSE(Lockable(file)) << "the project holds its file still: " << aWhere.toStdString();
        };
        // Into a folder nobody may write into (also when the tests run as root).
        std::optional<TFilePermissionsApply> permissions;
        if (road.Gui([&] { return permissions.emplace().Applies(); })) {
            road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Speichern unter...") });
            road.AnswerFileDialog(closed + QStringLiteral("/Neu.veskiot"));
            const TW error = MessageBox(road);
            EXPECT_TRUE(BoxText(road, error).startsWith(QStringLiteral("Fehler beim Speichern des Projektes!"))) << BoxText(road, error).toStdString();
            CloseBox(road, error);
            stays(QStringLiteral("into a closed folder"));
            EXPECT_FALSE(QFile::exists(closed + QStringLiteral("/Neu.veskiot")));
        }
        road.Gui([&] { permissions.reset(); });
        // Onto a full disk (a name that leads to the device that is always
        // full): the replace question of the dialog, then the error.
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Speichern unter...") });
        road.AnswerFileDialog(full);
        TW box = MessageBox(road);
        if (!BoxText(road, box).startsWith(QStringLiteral("Fehler beim Speichern"))) {
            ClickInBox(road, box, QStringLiteral("Ja"));
            box = MessageBox(road);
        }
        EXPECT_TRUE(BoxText(road, box).startsWith(QStringLiteral("Fehler beim Speichern des Projektes!"))) << BoxText(road, box).toStdString();
        CloseBox(road, box);
        stays(QStringLiteral("onto a full disk"));

        // The next Ctrl+S writes the project's own file, without asking for a name.
        AddFolder(road, QStringLiteral("Keller"));
        SaveByKey(road);
        road.WaitUntil([&] { return Read(file).contains("\"EditName\": \"Keller\""); }, QStringLiteral("Ctrl+S writes the project's file"));
        EXPECT_FALSE(road.Find(ByClass(QStringLiteral("QFileDialog"))));
        Quit(road);
    });
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(result, 0);
}

TEST_F(TRoadTest, LayoutWindowsOfAReplacedProjectLeaveNoTab)
{
    const QString first = Home() + QStringLiteral("/Erstes.veskiot");
    const QString second = Home() + QStringLiteral("/Zweites.veskiot");
    const QString damaged = Home() + QStringLiteral("/Kaputt.veskiot");
    WriteProject(first);
    WriteProject(second);
    {
        const QByteArray text = Read(first);
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.left(text.size() / 2));
    }
    const int result = Run({ first, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        road.WaitUntil([&] { return GetProject() && GetProject()->FileName() == first; }, QStringLiteral("the first project opens"));
        OpenLayoutFromTree(road, kLayout);
        EXPECT_EQ(DocumentWindows(road), 1);
        EXPECT_EQ(DocumentTabs(road), 1);
        // Another project replaces it: its window goes, tab and all.
        OpenProject(road, second);
        road.WaitUntil([&] { return GetProject() && GetProject()->FileName() == second; }, QStringLiteral("the second project opens"));
        road.WaitUntil([&] { return DocumentWindows(road) == 0 && DocumentTabs(road) == 0; },
                       QStringLiteral("no window or tab of the first project stays"));
        // A failed open closes the project too, and its windows with it.
        OpenLayoutFromTree(road, kLayout);
        EXPECT_EQ(DocumentWindows(road), 1);
        OpenProject(road, damaged);
        const TW error = MessageBox(road);
        EXPECT_TRUE(BoxText(road, error).contains(QStringLiteral("beschädigt"))) << BoxText(road, error).toStdString();
        CloseBox(road, error);
        road.WaitUntil([&] { return DocumentWindows(road) == 0 && DocumentTabs(road) == 0; },
                       QStringLiteral("no window or tab stays after the failed open"));
        Quit(road);
    });
    EXPECT_EQ(result, 0);
}

// What a person sees of the document area: the current window fills it below
// the tab bar, without a frame, a title bar or scroll bars of the area; its
// property panels scroll only when they do not fit.
void ExpectTheCurrentWindowFillsTheArea(TRoad& aRoad, const QString& aWhen)
{
    aRoad.Gui([&] {
        QMdiArea* area = GetMainForm()->MdiArea();
        QMdiSubWindow* current = area->currentSubWindow();
        ASSERT_TRUE(current) << aWhen.toStdString();
        EXPECT_TRUE(current->isMaximized()) << "a framed window inside the area: " << aWhen.toStdString();
        const QWidget* form = current->widget();
        const QWidget* viewport = area->viewport();
        EXPECT_EQ(QRect(form->mapToGlobal(QPoint(0, 0)), form->size()), QRect(viewport->mapToGlobal(QPoint(0, 0)), viewport->size()))
            << aWhen.toStdString();
        EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << aWhen.toStdString();
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << aWhen.toStdString();
        auto* panels = form->findChild<QScrollArea*>(QStringLiteral("CategoryPanelGroup"));
        ASSERT_TRUE(panels);
        EXPECT_EQ(panels->verticalScrollBar()->isVisible(), panels->widget()->height() > panels->viewport()->height())
            << "panels " << panels->widget()->height() << " high in " << panels->viewport()->height() << ": " << aWhen.toStdString();
    });
}

// The project was saved with its layout window open; a second layout, added
// after that and not kept, put the first window's tab behind its own. Then the
// file comes back from a newer program with an item this one cannot read. The
// start tells what was left out once the splash has gone, and the layout
// window is a tab of the main window that fills its document area, never a
// framed window inside it; another project takes it along.
TEST_F(TRoadTest, LayoutWindowOfAStartThatTellsOfLeftOutItemsIsATabAndGoesWithItsProject)
{
    const QString file = Home() + QStringLiteral("/Start.veskiot");
    const QString other = Home() + QStringLiteral("/Anderes.veskiot");
    const QUuid broker = WriteProject(file);
    WriteProject(other);
    int result = Run({ file, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        road.WaitUntil([&] { return GetProject() && GetProject()->FileName() == file; }, QStringLiteral("the project opens at the start"));
        OpenLayoutFromTree(road, kLayout);
        SaveByKey(road);
        road.WaitUntil([&] { return Read(file).contains("\"ShowMDIForm\": true"); }, QStringLiteral("the project is saved with its window open"));
        AddToProject(road, QStringLiteral("Schalterlayout"));
        road.WaitUntil([&] { return DocumentWindows(road) == 2; }, QStringLiteral("the new layout opens in a second tab"));
        QuitWithoutSaving(road);
    });
    ASSERT_EQ(result, 0);
    {
        const QByteArray text = ChangeClassOf(Read(file), broker, "TResourceMQTTBrokerX");
        QFile out(file);
        ASSERT_TRUE(!text.isEmpty() && out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text) == text.size());
    }

    result = Run({ file, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        const TW told = MessageBox(road);
        EXPECT_TRUE(BoxText(road, told).contains(QStringLiteral("TResourceMQTTBrokerX"))) << BoxText(road, told).toStdString();
        // Answered by key, once the box has the keyboard.
        const TW ok = road.WaitFor(ByClass(QStringLiteral("QPushButton")).Within(told));
        road.WaitUntil([&] { return road.Focused(ok); }, QStringLiteral("the box's button has the keyboard focus"));
        road.Key(QStringLiteral("Return"));
        road.WaitUntil([&] { return !told || !told->isVisible(); }, QStringLiteral("the message box closes"));
        road.WaitUntil([&] { return DocumentWindows(road) == 1 && DocumentTabs(road) == 1; },
                       QStringLiteral("the layout window opens as a tab"));
        road.Note(road.Screenshot(QStringLiteral("after-the-report")));
        ExpectTheCurrentWindowFillsTheArea(road, QStringLiteral("after the report"));

        // Another project: no window, tab or empty frame stays.
        OpenProject(road, other);
        road.WaitUntil([&] { return GetProject() && GetProject()->FileName() == other; }, QStringLiteral("the other project opens"));
        road.WaitUntil([&] { return DocumentWindows(road) == 0 && DocumentTabs(road) == 0; },
                       QStringLiteral("no window or tab of the first project stays"));
        road.WaitGone(ByClass(QStringLiteral("QMdiSubWindow")));
        Quit(road);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(TRoadTest, WriteProtectedProjectOpensForReadingAndSaveAsksForAName)
{
    const QString file = Home() + QStringLiteral("/Vorlage.veskiot");
    WriteProject(file);
    const QByteArray original = Read(file);
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString copy = Home() + QStringLiteral("/Kopie.veskiot");
    const int result = Run(kNoLibrary, [&](TRoad& road) {
        // The file's protection holds for the program also when the tests run as root.
        std::optional<TFilePermissionsApply> permissions;
        if (!road.Gui([&] { return permissions.emplace().Applies(); })) {
            road.Note(QStringLiteral("file permissions cannot be made to hold: nothing to try"));
            Quit(road);
            return;
        }
        OpenProject(road, file);
        const TW told = MessageBox(road);
        EXPECT_TRUE(BoxText(road, told).contains(QStringLiteral("schreibgeschützt"))) << BoxText(road, told).toStdString();
        ClickInBox(road, told, QStringLiteral("OK"));
        road.WaitUntil([&] { return GetProject() && GetProject()->FileName() == file; }, QStringLiteral("the project is open"));
        // A change, then Ctrl+S: the name is asked for, the protected file stays as it was.
        AddFolder(road, QStringLiteral("Neu"));
        SaveByKey(road);
        road.AnswerFileDialog(copy);
        road.WaitUntil([&] { return GetProject() && GetProject()->FileName() == copy && !GetProject()->IsModified(); },
                       QStringLiteral("the project is saved under the new name"));
        EXPECT_EQ(Read(file), original);
        EXPECT_TRUE(Read(copy).contains("\"EditName\": \"Neu\""));
        road.Gui([&] { permissions.reset(); });
        Quit(road);
    });
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(result, 0);
}

// A project whose icons, page background and a colour come from its own
// shared library, started while no library is loaded: the user is told once
// which links stay unresolved; Ctrl+S writes every one again as it was
// written. Started with its own library, the project is whole and nothing is told.
TEST_F(TRoadTest, LinksIntoTheProjectsOwnLibraryOutliveASaveWithoutIt)
{
    const QString file = Home() + QStringLiteral("/Haus.veskiot");
    const QString libraryFile = Home() + QStringLiteral("/Eigene.vesklib");
    QByteArray written;
    // The library and the project are made by the program's own classes, in a run of its own.
    Run(kNoLibrary, [&](TRoad& road) {
        road.Gui([&] {
            TOwnLibrary own;
            written = QByteArray::fromStdString(ProjectWithLibraryLinks(own));
            vesk::platform::TFileReplacement library(libraryFile);
            QString error;
            EXPECT_TRUE(TDocumentWriter::SaveToFile(*own.store, library, QString(), false, error)) << error.toStdString();
        });
        Quit(road);
    });
    const QStringList references = ReferencesIn(written);
    // Besides the project's own: three icons, a background and a colour of the library.
    ASSERT_EQ(references.filter(QStringLiteral("\"SymbolLibrary\"")).size(), 3) << written.left(2000).toStdString();
    ASSERT_EQ(references.filter(QStringLiteral("\"DesignLibrary\"")).size(), 1);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(written) == written.size());
    }

    int result = Run({ file, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        const TW told = MessageBox(road);
        const QString text = BoxText(road, told);
        EXPECT_TRUE(text.contains(file)) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral(", Klasse TResourceGraphicSymbolLink, in Haus\\Wohnen")), 3) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(": DesignLibrary"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("bleiben beim Speichern unverändert erhalten"))) << text.toStdString();
        ClickInBox(road, told, QStringLiteral("OK"));
        road.WaitUntil([&] { return GetProject() && GetProject()->FileName() == file; }, QStringLiteral("the project is open"));

        SaveByKey(road);
        road.WaitUntil([&] { return QFile::exists(file + QStringLiteral(".bak")) && Read(file) != written; },
                       QStringLiteral("the project is saved"));
        EXPECT_EQ(ReferencesIn(Read(file)), references);
        EXPECT_FALSE(road.Find(ByClass(QStringLiteral("QMessageBox")))) << "told once only";
        Quit(road);
    });
    EXPECT_EQ(result, 0);

    result = Run({ file, QStringLiteral("-GlobalRepositoryFile"), libraryFile }, [&](TRoad& road) {
        road.WaitUntil([&] { return GetProject() && GetProject()->FileName() == file; }, QStringLiteral("the project opens at the start"));
        const QStringList linked = road.Gui([] {
            QStringList names;
            auto* node = dynamic_cast<TReferenceNode*>(GetProject()->Repository()->Nodes()->SubNodes()->Get(0));
            auto* design = node ? dynamic_cast<TSwitchDesign*>(node->GetReference()) : nullptr;
            if (!design || design->Count() == 0)
                return names;
            TSwitchDesignPage* page = design->Get(0);
            names << (page->DesignLibrary() ? page->DesignLibrary()->EditName() : QString());
            for (int i = 0; i < page->ResourceGraphics()->Count(); ++i)
                if (auto* link = dynamic_cast<TResourceGraphicSymbolLink*>(page->ResourceGraphics()->Get(i)))
                    names << (link->SymbolLibrary() ? link->SymbolLibrary()->EditName() : QString());
            return names;
        });
        EXPECT_EQ(linked, QStringList({ QStringLiteral("Eigene Hintergründe"), QStringLiteral("Eigene Icons"), QStringLiteral("Eigene Icons"),
                                        QStringLiteral("Eigene Icons") }));
        // The notes of the start come once the splash has gone.
        road.WaitGone(ByClass(QStringLiteral("TSplashForm")).Hidden());
        road.Gui([] {});
        EXPECT_FALSE(road.Find(ByClass(QStringLiteral("QMessageBox")))) << "nothing to tell";
        Quit(road);
    });
    EXPECT_EQ(result, 0);
}

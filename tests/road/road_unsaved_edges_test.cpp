// The edges of the project files where nothing may be lost or falsely
// reported: a last project the start cannot open is told once the splash has
// gone and stays the last project; a save as that cannot be written says
// which file and why, in the program's language, and changes nothing; a file
// another program removed or replaced is told before a save; a shared library
// without a file of its own asks where it goes.
#include "road_steps.h"

#include "app/splash.h"
#include "common/file_permissions.h"
#include "common/file_snapshot.h"
#include "common/held_read.h"
#include "common/immutable_file.h"
#include "common/small_disk.h"
#include "framework/program_entry.h"
#include "model/project_nodes.h"
#include "platform/folders.h"
#include "platform/program_paths.h"
#include "platform/registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>

#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace {

using namespace road_steps;

QByteArray Read(const QString& aPath)
{
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Write(const QString& aPath, const QByteArray& aBytes)
{
    QFile file(aPath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(aBytes) == aBytes.size();
}

// The box's text with its line breaks as the program gives them ("\r").
QString BoxText(TRoad& aRoad, const TW& aBox)
{
    return aRoad.Gui([&] {
        auto* box = qobject_cast<QMessageBox*>(aBox.data());
        return box ? box->text().replace(QLatin1Char('\n'), QLatin1Char('\r')) : QString();
    });
}

// Closes a message box by its one button.
void CloseBox(TRoad& aRoad, const TW& aBox)
{
    aRoad.Click(aRoad.WaitFor(ByClass(QStringLiteral("QAbstractButton")).Within(aBox)));
    aRoad.WaitUntil([&] { return !aBox || !aBox->isVisible(); }, QStringLiteral("the message box closes"));
}

QString ProjectFile(TRoad& aRoad)
{
    return aRoad.Gui([] { return GetProject() ? GetProject()->FileName() : QString(); });
}

void Quit(TRoad& aRoad)
{
    aRoad.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
    aRoad.WaitProgramEnded();
}

// A program that holds the file locked until it is killed.
std::unique_ptr<QProcess> HoldLocked(const QString& aPath)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("flock"), { QStringLiteral("-o"), aPath, QStringLiteral("-c"), QStringLiteral("echo locked; sleep 120") });
    EXPECT_TRUE(process->waitForReadyRead(10000));
    return process;
}

} // namespace

// The last project is damaged, then held by another program: each start
// opens an empty project, tells which file and why once the splash has gone,
// and keeps the file as the last project, so that the start after that opens
// it again.
TEST_F(TRoadTest, ALastProjectTheStartCannotOpenIsToldAfterTheSplashAndStaysTheLastProject)
{
    const QString file = Home() + QStringLiteral("/Haus.veskiot");
    ASSERT_TRUE(WriteProjectFile(file, [](TVeskIoTProject& aProject) { aProject.SetEditName(QStringLiteral("Haus")); }));
    const QByteArray good = Read(file);
    // Opened once: it is the last project.
    int result = Run({ file, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        road.WaitUntil([&] { return ProjectFile(road) == file; }, QStringLiteral("the project opens"));
        Quit(road);
    });
    ASSERT_EQ(result, 0);

    const auto toldAtTheStart = [&](TRoad& aRoad, const QString& aReason, const QByteArray& aContent) {
        const TW box = aRoad.WaitFor(ByClass(QStringLiteral("QMessageBox")));
        EXPECT_TRUE(aRoad.Gui([] { return !SplashActive() && !GetSplashForm(); })) << "the box shows after the splash has gone";
        const QString text = BoxText(aRoad, box);
        EXPECT_TRUE(text.contains(file)) << text.toStdString();
        EXPECT_TRUE(text.contains(aReason)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Stattdessen ist ein neues, leeres Projekt geöffnet"))) << text.toStdString();
        CloseBox(aRoad, box);
        EXPECT_TRUE(ProjectFile(aRoad).isEmpty()) << "an empty project stands in";
        EXPECT_FALSE(aRoad.Find(ByClass(QStringLiteral("QMessageBox")))) << "told once";
        EXPECT_EQ(Read(file), aContent) << "the file stays as it was";
        Quit(aRoad);
    };
    // Damaged: the same words as Projekt > Öffnen gives.
    const QByteArray damaged = good.left(good.size() / 2);
    ASSERT_TRUE(Write(file, damaged));
    result = Run(kNoLibrary, [&](TRoad& road) {
        toldAtTheStart(road, QStringLiteral("kann nicht geöffnet werden, da die Datei beschädigt ist!"), damaged);
    });
    EXPECT_EQ(result, 0);

    // Whole again but held by another program: still the last project, and told.
    ASSERT_TRUE(Write(file, good));
    {
        const auto holder = HoldLocked(file);
        result = Run(kNoLibrary, [&](TRoad& road) {
            toldAtTheStart(road, QStringLiteral("ist nicht möglich da dieses bereits in einem anderen Programm geöffnet ist!"), good);
        });
        EXPECT_EQ(result, 0);
        holder->kill();
        holder->waitForFinished();
    }

    // Free again: the start opens it.
    result = Run(kNoLibrary, [&](TRoad& road) {
        road.WaitUntil([&] { return ProjectFile(road) == file; }, QStringLiteral("the kept last project opens at the start"));
        EXPECT_FALSE(road.Find(ByClass(QStringLiteral("QMessageBox"))));
        Quit(road);
    });
    EXPECT_EQ(result, 0);
}

namespace {

// The unchanged project open from aFile: its name, its status bar without
// "geändert!", its file still held.
void Unchanged(TRoad& aRoad, const QString& aFile, const QString& aWhere)
{
    aRoad.Note(QStringLiteral("after the failed save as %1").arg(aWhere));
    EXPECT_EQ(ProjectFile(aRoad).toStdString(), aFile.toStdString()) << aWhere.toStdString();
    EXPECT_FALSE(aRoad.Gui([] { return GetProject() && GetProject()->IsModified(); })) << aWhere.toStdString();
    EXPECT_EQ(aRoad.Text(aRoad.WaitFor(ByName(QStringLiteral("StatusPanel0")))).toStdString(), "") << aWhere.toStdString();
    EXPECT_EQ(aRoad.Text(aRoad.WaitFor(ByName(QStringLiteral("StatusPanel1")))).toStdString(), QFileInfo(aFile).fileName().toStdString())
        << aWhere.toStdString();
}

// Projekt > Speichern unter... onto aTarget; an existing name is replaced
// after the dialog asked ("Ja"/"Yes"). The error box that follows is read and closed.
QString FailedSaveAs(TRoad& aRoad, const QString& aTarget, const QString& aMenu, const QString& aSaveAs, const QString& aYes)
{
    aRoad.ClickMenu({ aMenu, aSaveAs });
    aRoad.AnswerFileDialog(aTarget);
    TW box = aRoad.WaitFor(ByClass(QStringLiteral("QMessageBox")));
    if (aRoad.Find(ByClass(QStringLiteral("QFileDialog")))) {
        // The dialog's question whether to replace what is there.
        aRoad.Click(aRoad.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(aYes).Within(box)));
        aRoad.WaitGone(ByClass(QStringLiteral("QFileDialog")));
        box = aRoad.WaitFor(ByClass(QStringLiteral("QMessageBox")));
    }
    const QString text = BoxText(aRoad, box);
    CloseBox(aRoad, box);
    return text;
}

} // namespace

// Save as onto what cannot take a project: a folder nobody may write into,
// a name that leads to the device that is always full, a pipe in the file's
// place. Each says which file and why; the project stays on its file, not
// marked changed.
TEST_F(TRoadTest, FailedSaveAsSaysWhichFileAndWhyAndMarksNothingChanged)
{
    const QString file = Home() + QStringLiteral("/Haus.veskiot");
    ASSERT_TRUE(WriteProjectFile(file, [](TVeskIoTProject& aProject) { aProject.SetEditName(QStringLiteral("Haus")); }));
    const QString closed = Home() + QStringLiteral("/closed");
    ASSERT_TRUE(QDir(Home()).mkdir(QStringLiteral("closed")));
    ASSERT_TRUE(QFile::setPermissions(closed, QFile::ReadOwner | QFile::ExeOwner));
    const QString full = Home() + QStringLiteral("/Voll.veskiot");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
    const QString pipe = Home() + QStringLiteral("/Rohr.veskiot");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString head = QStringLiteral("Fehler beim Speichern des Projektes!\rDie Datei\r%1\rkonnte nicht erstellt werden!\r%2");
    const QString notRegular = QStringLiteral("Unter diesem Namen liegt keine gewöhnliche Datei, sondern ein Ordner oder ein Gerät.");
    const int result = Run({ file, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        road.WaitUntil([&] { return ProjectFile(road) == file; }, QStringLiteral("the project opens at the start"));
        const QString menu = QStringLiteral("Projekt"), saveAs = QStringLiteral("Speichern unter..."), yes = QStringLiteral("Ja");
        // The folder's permissions hold for the program also when the tests run as root.
        std::optional<TFilePermissionsApply> permissions;
        if (road.Gui([&] { return permissions.emplace().Applies(); })) {
            const QString target = closed + QStringLiteral("/Neu.veskiot");
            EXPECT_EQ(FailedSaveAs(road, target, menu, saveAs, yes).toStdString(),
                      head.arg(target, QStringLiteral("Im Ordner\r%1\rdürfen Sie keine Dateien anlegen. Die neue Fassung einer Datei wird neben der "
                                                        "bisherigen geschrieben und ersetzt sie erst, wenn sie vollständig ist.\r"
                                                        "An einer anderen Stelle speichern Sie das Projekt danach im Menü „Projekt“ mit "
                                                        "„Speichern unter...“.").arg(closed))
                          .toStdString());
            Unchanged(road, file, QStringLiteral("into a closed folder"));
            EXPECT_FALSE(QFile::exists(target));
        } else {
            road.Note(QStringLiteral("file permissions cannot be made to hold: the closed folder is not tried"));
        }
        road.Gui([&] { permissions.reset(); });
        EXPECT_EQ(FailedSaveAs(road, full, menu, saveAs, yes).toStdString(), head.arg(full, notRegular).toStdString());
        Unchanged(road, file, QStringLiteral("onto a link to /dev/full"));
        EXPECT_EQ(QFileInfo(full).symLinkTarget(), QStringLiteral("/dev/full"));
        EXPECT_EQ(FailedSaveAs(road, pipe, menu, saveAs, yes).toStdString(), head.arg(pipe, notRegular).toStdString());
        Unchanged(road, file, QStringLiteral("onto a pipe"));

        // The next Ctrl+S writes the project's own file, without asking for a name.
        AddFolder(road, QStringLiteral("Keller"));
        road.Click(road.ItemRect(ProjectTree(road), ProjectRow(road)).center());
        road.Key(QStringLiteral("Ctrl+S"));
        road.WaitUntil([&] { return Read(file).contains("\"EditName\": \"Keller\""); }, QStringLiteral("Ctrl+S writes the project's file"));
        EXPECT_FALSE(road.Find(ByClass(QStringLiteral("QFileDialog"))));
        Quit(road);
    });
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(result, 0);
}

// The same in an English run: the reason in English, no German and no
// system text left in it.
TEST_F(TRoadTest, FailedSaveAsInTheEnglishProgramSaysWhyInEnglish)
{
    using namespace vesk::platform;
    qputenv("VESK_HOME", QFile::encodeName(Home()));
    SetProgramFilePath(QStringLiteral(VESK_PROGRAM_FILE));
    ASSERT_TRUE(QFileInfo::exists(GetLanguageFileName(1))) << "the language module is not built: " << GetLanguageFileName(1).toStdString();
    {
        TRegistry registry(GetRegistryRootKey());
        ASSERT_TRUE(registry.OpenKey(LanguageRegistryKey(), true));
        ASSERT_TRUE(registry.WriteString(ProgramFilePath(), QStringLiteral("EN")));
    }
    const QString file = Home() + QStringLiteral("/House.veskiot");
    ASSERT_TRUE(WriteProjectFile(file, [](TVeskIoTProject& aProject) { aProject.SetEditName(QStringLiteral("House")); }));
    const QString full = Home() + QStringLiteral("/Full.veskiot");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
    const QString closed = Home() + QStringLiteral("/closed");
    ASSERT_TRUE(QDir(Home()).mkdir(QStringLiteral("closed")));
    ASSERT_TRUE(QFile::setPermissions(closed, QFile::ReadOwner | QFile::ExeOwner));
    const QString head = QStringLiteral("Error while saving the project!\rThe file\r%1\rcould not be created!\r%2");
    const int result = Run({ file, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        road.WaitUntil([&] { return ProjectFile(road) == file; }, QStringLiteral("the project opens at the start"));
        const QString menu = QStringLiteral("Project"), saveAs = QStringLiteral("Save as..."), yes = QStringLiteral("Yes");
        std::optional<TFilePermissionsApply> permissions;
        if (road.Gui([&] { return permissions.emplace().Applies(); })) {
            const QString target = closed + QStringLiteral("/New.veskiot");
            EXPECT_EQ(FailedSaveAs(road, target, menu, saveAs, yes).toStdString(),
                      head.arg(target, QStringLiteral("You may not create files in the folder\r%1\rA file's new version is written beside the old one and "
                                                        "replaces it only once it is complete.\rTo save the project in another place, choose “Save as...” in the "
                                                        "“Project” menu afterwards.").arg(closed)).toStdString());
        }
        road.Gui([&] { permissions.reset(); });
        EXPECT_EQ(FailedSaveAs(road, full, menu, saveAs, yes).toStdString(),
                  head.arg(full, QStringLiteral("There is no ordinary file under this name but a folder or a device.")).toStdString());
        EXPECT_FALSE(road.Gui([] { return GetProject() && GetProject()->IsModified(); }));
        road.ClickMenu({ menu, QStringLiteral("Exit") });
        road.WaitProgramEnded();
    });
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(result, 0);
}

namespace {

// On the GUI thread: the shown file dialog titled aTitle, or null.
QFileDialog* ShownFileDialog(const QString& aTitle)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible() && dialog->windowTitle() == aTitle)
            return dialog;
    return nullptr;
}

// Waits for the file dialog titled aTitle to show and to have the keyboard.
void WaitForFileDialog(TRoad& aRoad, const QString& aTitle)
{
    aRoad.WaitUntil([&] {
        QFileDialog* dialog = ShownFileDialog(aTitle);
        return dialog && dialog->isActiveWindow();
    }, QStringLiteral("the file dialog \"%1\" shows").arg(aTitle));
}

// Cancels the file dialog titled aTitle with Escape, as a person does.
void CancelFileDialog(TRoad& aRoad, const QString& aTitle)
{
    WaitForFileDialog(aRoad, aTitle);
    aRoad.Key(QStringLiteral("Escape"));
    aRoad.WaitUntil([&] { return !ShownFileDialog(aTitle); }, QStringLiteral("the file dialog \"%1\" closes").arg(aTitle));
}

QString StatusText(TRoad& aRoad)
{
    return aRoad.Text(aRoad.WaitFor(ByName(QStringLiteral("StatusPanel0"))));
}

mode_t ModeOf(const QString& aPath)
{
    struct stat info;
    return ::stat(QFile::encodeName(aPath).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Ctrl+S in the main window, as a person presses it after a click into the project tree.
void PressCtrlS(TRoad& aRoad)
{
    aRoad.Click(aRoad.ItemRect(ProjectTree(aRoad), ProjectRow(aRoad)).center());
    aRoad.Key(QStringLiteral("Ctrl+S"));
}

} // namespace

// Another program removes the open project's file, then moves another file
// over it. Ctrl+S says so before it writes: a removed file is saved again
// where the user sees it, as private as it was; a replaced one is written
// over only on "Ja", and then kept as ".bak". No work is lost and no success
// is shown falsely.
TEST_F(TRoadTest, CtrlSAfterAnotherProgramRemovedOrReplacedTheFileTellsBeforeItWrites)
{
    const QString file = Home() + QStringLiteral("/Haus.veskiot");
    ASSERT_TRUE(WriteProjectFile(file, [](TVeskIoTProject& aProject) { aProject.SetEditName(QStringLiteral("Haus")); }));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
    const QString removed = QStringLiteral("Die Projektdatei\r%1\rist nicht mehr vorhanden; ein anderes Programm hat sie gelöscht oder "
                                           "umbenannt.\rDas Projekt wird jetzt wieder unter diesem Namen gespeichert.")
                                .arg(file);
    const QString changed = QStringLiteral("Die Projektdatei\r%1\rwurde seit dem Öffnen oder letzten Speichern von einem anderen Programm "
                                           "geändert oder ersetzt.\rWollen Sie die Datei mit dem Projekt überschreiben?")
                                .arg(file);
    const QByteArray other = "another program's file";
    const int result = Run({ file, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        road.WaitUntil([&] { return ProjectFile(road) == file; }, QStringLiteral("the project opens at the start"));
        const QByteArray loaded = Read(file);

        // Removed: told, then saved under its name.
        ASSERT_TRUE(QFile::remove(file));
        AddFolder(road, QStringLiteral("Keller"));
        PressCtrlS(road);
        TW box = road.WaitFor(ByClass(QStringLiteral("QMessageBox")));
        EXPECT_EQ(BoxText(road, box).toStdString(), removed.toStdString());
        CloseBox(road, box);
        road.WaitUntil([&] { return Read(file).contains("\"EditName\": \"Keller\""); }, QStringLiteral("the project is saved under its name"));
        EXPECT_EQ(Read(file + QStringLiteral(".bak")), loaded);
        EXPECT_EQ(ModeOf(file), mode_t(0600));
        road.WaitUntil([&] { return StatusText(road).isEmpty(); }, QStringLiteral("the status bar shows no change"));

        // Replaced: asked; "Nein" keeps the other file and the changes.
        ASSERT_TRUE(Write(Home() + QStringLiteral("/fremd"), other));
        ASSERT_EQ(::rename(QFile::encodeName(Home() + QStringLiteral("/fremd")).constData(), QFile::encodeName(file).constData()), 0);
        AddFolder(road, QStringLiteral("Dachboden"));
        PressCtrlS(road);
        box = road.WaitFor(ByClass(QStringLiteral("QMessageBox")));
        EXPECT_EQ(BoxText(road, box).toStdString(), changed.toStdString());
        road.Click(road.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(QStringLiteral("Nein")).Within(box)));
        road.WaitUntil([&] { return !box || !box->isVisible(); }, QStringLiteral("the question closes"));
        EXPECT_EQ(Read(file), other);
        EXPECT_EQ(StatusText(road).toStdString(), "geändert!");

        // "Ja": written over, and the other file is the backup.
        PressCtrlS(road);
        box = road.WaitFor(ByClass(QStringLiteral("QMessageBox")));
        EXPECT_EQ(BoxText(road, box).toStdString(), changed.toStdString());
        road.Click(road.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(QStringLiteral("Ja")).Within(box)));
        road.WaitUntil([&] { return Read(file).contains("\"EditName\": \"Dachboden\""); }, QStringLiteral("the project is saved over it"));
        EXPECT_EQ(Read(file + QStringLiteral(".bak")), other);
        road.WaitUntil([&] { return StatusText(road).isEmpty(); }, QStringLiteral("the status bar shows no change"));
        // Nothing left to ask when quitting.
        Quit(road);
    });
    EXPECT_EQ(result, 0);
}

namespace {

// What the program asks when another program changed the file during a
// save, in a language.
struct TMeanwhileTexts
{
    QString meanwhile; // %1 the file, %2 what happened
    QString replaced, contentChanged;
    QString changedBefore; // %1 the file: asked before the next save
    QString no, yes, folderEntry, changed, menu, exit;
};

class SaveMeanwhileRoad : public TRoadTest
{
protected:
    // Ctrl+S while another program acts (held once the new content is
    // written and synced, at the read of the file for its ".bak"): another
    // version moved over the name, then one copied over it in place, is
    // never written over unasked. The box names what happened; "Nein" keeps
    // that version and the ".bak" as they are, with nothing beside them,
    // and the project stays changed (the next Ctrl+S asks again, as for any
    // change found before a save). chmod 600 and an ACL entry taken away
    // during a save are what the saved file and its ".bak" have, without a
    // box.
    void KeptOrAsked(const TMeanwhileTexts& aTexts)
    {
        const QString file = Home() + QStringLiteral("/Haus.veskiot"), backup = file + QStringLiteral(".bak");
        ASSERT_TRUE(WriteProjectFile(file, [](TVeskIoTProject& aProject) { aProject.SetEditName(QStringLiteral("Haus")); }));
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        ASSERT_TRUE(Write(backup, "die ältere Sicherung"));
        {
            TFirstReadHeld probe(file);
            if (!probe.Available())
                GTEST_SKIP() << probe.Why().toStdString();
        }
        const QByteArray moved = "{\"die Fassung eines anderen Programms\": 1}\n", copied = "{\"eine zweite Fassung\": 2}\n";
        const int result = Run({ file, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
            road.WaitUntil([&] { return ProjectFile(road) == file; }, QStringLiteral("the project opens at the start"));
            // Ctrl+S with another program's step at the held read.
            const auto saveWhile = [&](const std::function<bool()>& aStep) {
                TFirstReadHeld reads(file);
                bool held = false, done = false;
                std::thread other([&] { held = reads.Meanwhile([&] { done = aStep(); }); });
                PressCtrlS(road);
                other.join();
                EXPECT_TRUE(held && done) << "the step came at the save's read";
            };
            const auto answer = [&](const QString& aText, const QString& aButton) {
                const TW box = road.WaitFor(ByClass(QStringLiteral("QMessageBox")));
                EXPECT_EQ(BoxText(road, box).toStdString(), aText.toStdString());
                road.Note(road.Screenshot(QStringLiteral("save-meanwhile")));
                road.Click(road.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(aButton).Within(box)));
                road.WaitUntil([&] { return !box || !box->isVisible(); }, QStringLiteral("the question closes"));
            };
            const auto keptAs = [&](const QByteArray& aOther, const QByteArray& aBackup) {
                EXPECT_EQ(Read(file), aOther);
                EXPECT_EQ(Read(backup), aBackup);
                EXPECT_EQ(QDir(Home()).entryList({ QStringLiteral(".Haus*") }, QDir::Hidden | QDir::Files), QStringList());
                EXPECT_EQ(StatusText(road), aTexts.changed);
            };
            const auto savedWith = [&](const QString& aFolder) {
                road.WaitUntil([&] { return Read(file).contains("\"EditName\": \"" + aFolder.toUtf8() + '"'); },
                               QStringLiteral("the project is saved"));
                road.WaitUntil([&] { return StatusText(road).isEmpty(); }, QStringLiteral("the status bar shows no change"));
            };

            // Another version moved over the name.
            const QByteArray older = Read(backup);
            AddFolder(road, QStringLiteral("Keller"), QString(), aTexts.folderEntry);
            saveWhile([&] {
                return Write(Home() + QStringLiteral("/fremd"), moved) &&
                       ::rename(QFile::encodeName(Home() + QStringLiteral("/fremd")).constData(), QFile::encodeName(file).constData()) == 0;
            });
            answer(aTexts.meanwhile.arg(file, aTexts.replaced), aTexts.no);
            keptAs(moved, older);
            PressCtrlS(road);
            answer(aTexts.changedBefore.arg(file), aTexts.yes);
            savedWith(QStringLiteral("Keller"));
            EXPECT_EQ(Read(backup), moved);

            // Another version copied over it in place.
            AddFolder(road, QStringLiteral("Dachboden"), QString(), aTexts.folderEntry);
            saveWhile([&] {
                QFile over(file);
                return over.open(QIODevice::WriteOnly | QIODevice::Truncate) && over.write(copied) == copied.size();
            });
            answer(aTexts.meanwhile.arg(file, aTexts.contentChanged), aTexts.no);
            keptAs(copied, moved);
            PressCtrlS(road);
            answer(aTexts.changedBefore.arg(file), aTexts.yes);
            savedWith(QStringLiteral("Dachboden"));

            // chmod 600 during the save: no box, the rights stay.
            AddFolder(road, QStringLiteral("Garage"), QString(), aTexts.folderEntry);
            TFileSnapshot given;
            saveWhile([&] {
                const bool done = ::chmod(QFile::encodeName(file).constData(), 0600) == 0;
                given = TFileSnapshot::Of(file, false);
                return done;
            });
            savedWith(QStringLiteral("Garage"));
            EXPECT_EQ(ModeOf(file), mode_t(0600));
            EXPECT_EQ(ModeOf(backup), mode_t(0600));

            // An ACL entry taken away during the save: the saved file and
            // its ".bak" have none.
            QString why;
            if (SetAcl(file, QStringLiteral("u:2003:r"), &why)) {
                AddFolder(road, QStringLiteral("Schuppen"), QString(), aTexts.folderEntry);
                saveWhile([&] {
                    const bool done = RunFileTool(QStringLiteral("setfacl"), { QStringLiteral("-x"), QStringLiteral("u:2003"), file });
                    given = TFileSnapshot::Of(file, false);
                    return done;
                });
                savedWith(QStringLiteral("Schuppen"));
                EXPECT_TRUE(TFileSnapshot::Of(file).SameRights(given)) << ::testing::PrintToString(TFileSnapshot::Of(file));
                EXPECT_TRUE(TFileSnapshot::Of(backup).SameRights(given)) << ::testing::PrintToString(TFileSnapshot::Of(backup));
            } else {
                road.Note(QStringLiteral("left out: the ACL entry: ") + why);
            }
            EXPECT_EQ(QDir(Home()).entryList({ QStringLiteral(".Haus*") }, QDir::Hidden | QDir::Files), QStringList());
            road.ClickMenu({ aTexts.menu, aTexts.exit });
            road.WaitProgramEnded();
        });
        EXPECT_EQ(result, 0);
    }
};

} // namespace

TEST_F(SaveMeanwhileRoad, AnotherProgramsVersionDuringCtrlSIsKeptAndItsRightsStay)
{
    KeptOrAsked({ QStringLiteral("Die Projektdatei\r%1\rist noch nicht überschrieben: %2\rWollen Sie die Datei jetzt mit dem Projekt "
                                 "überschreiben?\rMit „Nein“ bleibt sie, wie das andere Programm sie hinterlassen hat, und das Projekt "
                                 "ungespeichert."),
                  QStringLiteral("Ein anderes Programm hat die Datei während des Speicherns durch eine andere ersetzt."),
                  QStringLiteral("Ein anderes Programm hat den Inhalt der Datei während des Speicherns geändert."),
                  QStringLiteral("Die Projektdatei\r%1\rwurde seit dem Öffnen oder letzten Speichern von einem anderen Programm geändert "
                                 "oder ersetzt.\rWollen Sie die Datei mit dem Projekt überschreiben?"),
                  QStringLiteral("Nein"), QStringLiteral("Ja"), QStringLiteral("Ordner"), QStringLiteral("geändert!"),
                  QStringLiteral("Projekt"), QStringLiteral("Beenden") });
}

// Ctrl+S on a disk with room for the new content but not for the ".bak"
// copy of the old file: without it the version before would be in neither
// file, so the program asks first, while file and older ".bak" are as they
// were. "Nein" leaves both byte for byte with nothing beside them and the
// project changed; "Ja" saves, the older ".bak" staying.
TEST_F(SaveMeanwhileRoad, CtrlSOnADiskWithoutRoomForTheBackupAsksFirst)
{
    TSmallDisk disk(4 << 20);
    if (!disk.Available())
        GTEST_SKIP() << disk.Why().toStdString();
    const QString file = disk.Path(QStringLiteral("Haus.veskiot")), backup = file + QStringLiteral(".bak");
    ASSERT_TRUE(WriteProjectFile(file, [](TVeskIoTProject& aProject) {
        aProject.SetEditName(QStringLiteral("Haus"));
        for (int i = 0; i < 5000; ++i)
            aProject.Repository()->Nodes()->SubNodes()->AddToEnd(
                TFolderNode::CreateManual(QStringLiteral("Raum %1 mit einem Namen, der etwas Platz braucht").arg(i)));
    }));
    ASSERT_TRUE(Write(backup, "die ältere Sicherung"));
    const TFileSnapshot old = TFileSnapshot::Of(file), older = TFileSnapshot::Of(backup);
    // Room for the new content (about as large as the old) and half a copy.
    ASSERT_TRUE(Write(disk.Path(QStringLiteral("room")), QByteArray(old.Content.size() * 3 / 2, 'r')));
    ASSERT_TRUE(disk.Fill());
    ASSERT_TRUE(QFile::remove(disk.Path(QStringLiteral("room"))));
    const QString question =
        QStringLiteral("Die bisherige Datei kann nicht als\r%1\rgesichert werden!\rAuf dem Datenträger ist nicht genügend Platz frei.\r"
                       "Wird das Projekt trotzdem gespeichert, ist die bisherige Fassung danach weder in der Datei noch in einer "
                       "Sicherung erhalten.\rWollen Sie das Projekt trotzdem speichern?\rMit „Nein“ bleiben die Datei und ihre Sicherung "
                       "unverändert.")
            .arg(backup);
    const int result = Run({ file, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        road.WaitUntil([&] { return ProjectFile(road) == file; }, QStringLiteral("the project opens at the start"));
        const auto ask = [&](const QString& aButton) {
            PressCtrlS(road);
            const TW box = road.WaitFor(ByClass(QStringLiteral("QMessageBox")));
            EXPECT_EQ(BoxText(road, box).toStdString(), question.toStdString());
            // Asked first: nothing has changed yet.
            EXPECT_EQ(TFileSnapshot::Of(file), old);
            EXPECT_EQ(TFileSnapshot::Of(backup), older);
            road.Note(road.Screenshot(QStringLiteral("no-room-for-the-backup")));
            road.Click(road.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(aButton).Within(box)));
            road.WaitUntil([&] { return !box || !box->isVisible(); }, QStringLiteral("the question closes"));
        };
        AddFolder(road, QStringLiteral("Keller"));
        ask(QStringLiteral("Nein"));
        EXPECT_EQ(TFileSnapshot::Of(file), old);
        EXPECT_EQ(TFileSnapshot::Of(backup), older);
        EXPECT_EQ(QDir(disk.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  QStringList({ QStringLiteral("Haus.veskiot"), QStringLiteral("Haus.veskiot.bak"), QStringLiteral("filler") }));
        EXPECT_EQ(StatusText(road).toStdString(), "geändert!");
        ask(QStringLiteral("Ja"));
        road.WaitUntil([&] { return Read(file).contains("\"EditName\": \"Keller\""); }, QStringLiteral("the project is saved"));
        road.WaitUntil([&] { return StatusText(road).isEmpty(); }, QStringLiteral("the status bar shows no change"));
        EXPECT_EQ(TFileSnapshot::Of(backup), older);
        Quit(road);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(SaveMeanwhileRoad, EnglishAnotherProgramsVersionDuringCtrlSIsKeptAndItsRightsStay)
{
    ASSERT_TRUE(ChooseEnglish(Home())) << "the language module is not built";
    KeptOrAsked({ QStringLiteral("The project file\r%1\rhas not been overwritten yet: %2\rDo you want to overwrite the file with the "
                                 "project now?\rWith “No” it stays as the other program left it, and the project stays unsaved."),
                  QStringLiteral("Another program replaced the file with another one while it was being saved."),
                  QStringLiteral("Another program changed the file's content while it was being saved."),
                  QStringLiteral("The project file\r%1\rwas changed or replaced by another program since it was opened or last saved.\r"
                                 "Do you want to overwrite the file with the project?"),
                  QStringLiteral("No"), QStringLiteral("Yes"), QStringLiteral("Folder"), QStringLiteral("changed!"),
                  QStringLiteral("Project"), QStringLiteral("Exit") });
}

namespace {

// What the refusal of an immutable file says and offers, in a language.
struct TImmutableTexts
{
    QString refused; // %1 the file
    QString ok, menu, saveAs, exit, changed, folderEntry;
};

class ImmutableFileRoad : public TRoadTest
{
protected:
    // A project marked immutable (chattr +i) while it is open: Ctrl+S is
    // refused before anything is written, and the box says where to save
    // it instead (the menu's "Speichern unter...") and offers only what it
    // shows, OK; the older ".bak" stays as it was and the project stays
    // changed. Following the box, the project goes to another file.
    void RefusedAndSavedElsewhere(const TImmutableTexts& aTexts)
    {
        const QString file = Home() + QStringLiteral("/Haus.veskiot");
        const QString elsewhere = Home() + QStringLiteral("/Haus2.veskiot");
        ASSERT_TRUE(WriteProjectFile(file, [](TVeskIoTProject& aProject) { aProject.SetEditName(QStringLiteral("Haus")); }));
        const QByteArray olderBackup = "an older backup";
        ASSERT_TRUE(Write(file + QStringLiteral(".bak"), olderBackup));
        {
            TImmutable probe(file);
            if (!probe.Available())
                GTEST_SKIP() << probe.Why().toStdString();
        }
        std::unique_ptr<TImmutable> marked;
        const int result = Run({ file, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
            road.WaitUntil([&] { return ProjectFile(road) == file; }, QStringLiteral("the project opens at the start"));
            const QByteArray loaded = Read(file);
            marked = std::make_unique<TImmutable>(file);
            ASSERT_TRUE(marked->Available()) << marked->Why().toStdString();
            AddFolder(road, QStringLiteral("Keller"), QString(), aTexts.folderEntry);
            PressCtrlS(road);
            TW box = road.WaitFor(ByClass(QStringLiteral("QMessageBox")));
            EXPECT_EQ(BoxText(road, box).toStdString(), aTexts.refused.arg(file).toStdString());
            // What the text names is no button of the box: it offers OK alone.
            const QStringList buttons = road.Gui([&] {
                QStringList texts;
                for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
                    if (b->isVisible())
                        texts << b->text().remove(QLatin1Char('&'));
                return texts;
            });
            EXPECT_EQ(buttons, QStringList{ aTexts.ok });
            road.Note(road.Screenshot(QStringLiteral("immutable-refused")));
            CloseBox(road, box);
            EXPECT_EQ(Read(file), loaded);
            EXPECT_EQ(Read(file + QStringLiteral(".bak")), olderBackup);
            EXPECT_EQ(QDir(Home()).entryList({ QStringLiteral(".Haus*") }, QDir::Hidden | QDir::Files), QStringList());
            EXPECT_EQ(StatusText(road), aTexts.changed);

            // Where the box points: the project menu's save as.
            road.ClickMenu({ aTexts.menu, aTexts.saveAs });
            road.AnswerFileDialog(elsewhere);
            road.WaitUntil([&] { return Read(elsewhere).contains("\"EditName\": \"Keller\""); },
                           QStringLiteral("the project is saved elsewhere"));
            road.WaitUntil([&] { return StatusText(road).isEmpty(); }, QStringLiteral("the status bar shows no change"));
            EXPECT_EQ(Read(file), loaded);
            road.ClickMenu({ aTexts.menu, aTexts.exit });
            road.WaitProgramEnded();
        });
        marked.reset();
        EXPECT_EQ(result, 0);
    }
};

} // namespace

TEST_F(ImmutableFileRoad, CtrlSOfAFileMarkedImmutableIsRefusedBeforeItsBackupIsTouchedAndSaysWhereToSaveIt)
{
    RefusedAndSavedElsewhere({ QStringLiteral("Fehler beim Speichern des Projektes!\rDie Datei\r%1\rkonnte nicht geschrieben werden!\r"
                                              "Die Datei ist als unveränderlich gekennzeichnet (chattr +i): sie kann weder ersetzt noch "
                                              "gelöscht werden.\rAn einer anderen Stelle speichern Sie das Projekt danach im Menü "
                                              "„Projekt“ mit „Speichern unter...“."),
                               QStringLiteral("OK"), QStringLiteral("Projekt"), QStringLiteral("Speichern unter..."),
                               QStringLiteral("Beenden"), QStringLiteral("geändert!"), QStringLiteral("Ordner") });
}

TEST_F(ImmutableFileRoad, EnglishCtrlSOfAFileMarkedImmutableSaysWhereToSaveIt)
{
    ASSERT_TRUE(ChooseEnglish(Home())) << "the language module is not built";
    RefusedAndSavedElsewhere({ QStringLiteral("Error while saving the project!\rThe file\r%1\rcould not be written!\r"
                                              "The file is marked immutable (chattr +i): it can be neither replaced nor deleted.\r"
                                              "To save the project in another place, choose “Save as...” in the “Project” menu "
                                              "afterwards."),
                               QStringLiteral("OK"), QStringLiteral("Project"), QStringLiteral("Save as..."), QStringLiteral("Exit"),
                               QStringLiteral("changed!"), QStringLiteral("Folder") });
}

namespace {

// What the question before a save that cannot keep the file's owner says.
struct TRightsTexts
{
    QString reasonEnd, question, both, no, folderEntry, menu, exit;
};

// Users and groups of a shared folder that the system knows by number only:
// the owner of the file, the member of the group who saves it, the group of
// the folder and another group.
constexpr uid_t cOwner = 2002, cSaver = 2001;
constexpr gid_t cShared = 3000, cOther = 3001;

class RightsQuestionRoad : public TRoadTest
{
protected:
    // A project in a shared folder on a file system without ACLs, another
    // user's and another group's, saved by a member of the folder's group:
    // where only the owner and the group may run it (0776), Ctrl+S asks
    // first and names both; "Nein" keeps the file. For a file everyone may
    // write (0666) nobody loses a right: Ctrl+S saves without a question.
    void NamesOnlyWhoLoses(const TRightsTexts& aTexts)
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "acting as another user needs root";
        TRamDisk disk;
        if (!disk.Available())
            GTEST_SKIP() << disk.Why().toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(disk.Path()).path()).constData(), 0711), 0);
        const QString folder = disk.Path(QStringLiteral("gruppe"));
        ASSERT_TRUE(QDir().mkdir(folder));
        const auto own = [](const QString& aPath, uid_t aUser, gid_t aGroup, mode_t aMode) {
            const QByteArray path = QFile::encodeName(aPath);
            return ::chown(path.constData(), aUser, aGroup) == 0 && ::chmod(path.constData(), aMode) == 0;
        };
        ASSERT_TRUE(own(folder, cOwner, cShared, 0770));
        const QString file = folder + QStringLiteral("/Haus.veskiot");
        ASSERT_TRUE(WriteProjectFile(file, [](TVeskIoTProject& aProject) { aProject.SetEditName(QStringLiteral("Haus")); }));
        ASSERT_TRUE(own(file, cOwner, cOther, 0666));
        const QByteArray loaded = Read(file);
        std::optional<TActAsUser> saver;
        const int result = Run({ file, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
            road.WaitUntil([&] { return ProjectFile(road) == file; }, QStringLiteral("the project opens at the start"));
            AddFolder(road, QStringLiteral("Keller"), QString(), aTexts.folderEntry);
            // The program saves as the member of the group.
            ASSERT_TRUE(road.Gui([&] { return saver.emplace(cSaver, cSaver, std::vector<gid_t>{ cSaver, cShared }).Acts(); }));
            const auto ask = [&](mode_t aMode) {
                EXPECT_EQ(::chmod(QFile::encodeName(file).constData(), aMode), 0);
                PressCtrlS(road);
                const TW box = road.WaitFor(ByClass(QStringLiteral("QMessageBox")));
                const QString text = BoxText(road, box);
                road.Note(road.Screenshot(QStringLiteral("rights-question")));
                road.Click(road.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(aTexts.no).Within(box)));
                road.WaitUntil([&] { return !box || !box->isVisible(); }, QStringLiteral("the question closes"));
                return text;
            };
            const QString text = ask(0776);
            EXPECT_TRUE(text.contains(aTexts.reasonEnd + QLatin1Char('\r') + aTexts.both.arg(cOwner).arg(cOther) + QLatin1Char('\r') +
                                      aTexts.question))
                << text.toStdString();
            EXPECT_EQ(Read(file), loaded);
            EXPECT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
            PressCtrlS(road);
            road.WaitUntil([&] { return !GetProject()->IsModified(); }, QStringLiteral("Ctrl+S saves the file everyone may write"));
            EXPECT_FALSE(road.Find(ByClass(QStringLiteral("QMessageBox"))));
            road.Gui([&] { saver.reset(); });
            EXPECT_TRUE(Read(file).contains("Keller"));
            struct stat saved;
            EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &saved), 0);
            EXPECT_EQ(saved.st_mode & 07777, mode_t(0666));
            road.ClickMenu({ aTexts.menu, aTexts.exit });
            road.WaitProgramEnded();
        });
        EXPECT_EQ(result, 0);
    }
};

} // namespace

TEST_F(RightsQuestionRoad, SaveQuestionNamesOnlyWhoLosesARight)
{
    NamesOnlyWhoLoses({ QStringLiteral("könnte es nicht mehr."), QStringLiteral("Wollen Sie die Datei trotzdem überschreiben?"),
                        QStringLiteral("Der Besitzer „%1“ und die Gruppe „%2“ verlören ihre Rechte an der Datei."), QStringLiteral("Nein"),
                        QStringLiteral("Ordner"), QStringLiteral("Projekt"), QStringLiteral("Beenden") });
}

TEST_F(RightsQuestionRoad, EnglishSaveQuestionNamesOnlyWhoLosesARight)
{
    ASSERT_TRUE(ChooseEnglish(Home())) << "the language module is not built";
    NamesOnlyWhoLoses({ QStringLiteral("might no longer be able to."), QStringLiteral("Do you want to overwrite the file anyway?"),
                        QStringLiteral("The owner “%1” and the group “%2” would lose their rights to the file."), QStringLiteral("No"),
                        QStringLiteral("Folder"), QStringLiteral("Project"), QStringLiteral("Exit") });
}

// A changed shared library that has no file of its own (started empty and
// editable): Ctrl+S asks where it goes, and cancelling shows no error; closing
// asks again, saves it where the person says and then offers the project.
TEST_F(TRoadTest, ChangedSharedLibraryWithoutAFileAsksWhereItGoesAndTheProjectIsStillOffered)
{
    const QString library = Home() + QStringLiteral("/Bibliothek.vesklib");
    const QString project = Home() + QStringLiteral("/Haus.veskiot");
    const int result = Run({ QStringLiteral("-GlobalRepositoryEmpty"), QStringLiteral("-GlobalRepositoryEditable") }, [&](TRoad& road) {
        AddFolder(road, QStringLiteral("Icons"), QStringLiteral("Vesk Bibliothek"));
        AddFolder(road, QStringLiteral("Keller"));
        EXPECT_TRUE(StatusText(road).contains(QStringLiteral("Vesk Bibliothek geändert!"))) << StatusText(road).toStdString();

        // Ctrl+S: where the library goes, then where the project goes; both cancelled, nothing is told.
        PressCtrlS(road);
        CancelFileDialog(road, QStringLiteral("Vesk Bibliothek speichern"));
        CancelFileDialog(road, QStringLiteral("Projekt speichern"));
        EXPECT_FALSE(road.Find(ByClass(QStringLiteral("QMessageBox")))) << "a cancelled dialog tells nothing";
        EXPECT_TRUE(StatusText(road).contains(QStringLiteral("Vesk Bibliothek geändert!"))) << StatusText(road).toStdString();

        // Closing: the library first, saved where the person says, then the
        // project is offered ("Abbrechen" keeps the program open).
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        TW box = road.WaitFor(ByClass(QStringLiteral("QMessageBox")));
        EXPECT_EQ(BoxText(road, box).toStdString(), "Die Vesk Bibliothek wurde geändert!\rWollen Sie die Vesk Bibliothek speichern?");
        road.Click(road.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(QStringLiteral("Ja")).Within(box)));
        WaitForFileDialog(road, QStringLiteral("Vesk Bibliothek speichern"));
        road.AnswerFileDialog(library);
        box = road.WaitFor(ByClass(QStringLiteral("QMessageBox")));
        EXPECT_EQ(BoxText(road, box).toStdString(), "Das Projekt wurde geändert!\rWollen Sie das Projekt speichern?");
        EXPECT_TRUE(QFile::exists(library));
        road.Click(road.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(QStringLiteral("Abbrechen")).Within(box)));
        road.WaitUntil([&] { return !box || !box->isVisible(); }, QStringLiteral("the question closes"));
        EXPECT_EQ(StatusText(road).toStdString(), "geändert!");

        // Ctrl+S now asks only for the project's name; then nothing is left to ask.
        PressCtrlS(road);
        WaitForFileDialog(road, QStringLiteral("Projekt speichern"));
        road.AnswerFileDialog(project);
        road.WaitUntil([&] { return StatusText(road).isEmpty(); }, QStringLiteral("the project is saved"));
        Quit(road);
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(Read(library).isEmpty());
    EXPECT_TRUE(Read(project).contains("\"EditName\": \"Keller\""));
    // The library reads back with its folder.
    RegisterAllItemClasses();
    std::unique_ptr<TGlobalRepository> loaded(TGlobalRepository::LoadFromFile(library));
    ASSERT_EQ(loaded->Nodes()->SubNodes()->Count(), 1);
    EXPECT_EQ(loaded->Nodes()->SubNodes()->Get(0)->GetText().toStdString(), "Icons");
}

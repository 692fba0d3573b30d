// The edges of the project files where nothing may be lost or falsely
// reported: a last project the start cannot open is told once the splash has
// gone and stays the last project; a save as that cannot be written says
// which file and why, in the program's language, and changes nothing.
#include "road_steps.h"

#include "app/splash.h"
#include "common/file_permissions.h"
#include "framework/program_entry.h"
#include "platform/folders.h"
#include "platform/program_paths.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>

#include <optional>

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
                      head.arg(target, QStringLiteral("Ihnen fehlt die Berechtigung, in diesen Ordner oder in diese Datei zu schreiben."))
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
                      head.arg(target, QStringLiteral("You lack the permission to write into this folder or file.")).toStdString());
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

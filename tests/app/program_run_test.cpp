// The built program's exit codes and what each run leaves in its settings.
#include "app/updater_core/file_placement.h"
#include "app/updater_core/updater_ini.h"
#include "common/immutable_file.h"
#include "loopback_services.h"
#include "platform/prompt_service.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using vesk::platform::TScriptedPromptService;

namespace {

// Both paths are fixed when the tests are compiled. The programs run as separate processes, so
// they must have been built before these tests start.
const QString kProgram = QStringLiteral(VESK_BINARY_DIR "/src/tessaro");
const QString kUpdater = QStringLiteral(VESK_BINARY_DIR "/src/TessaroUpdater");

// What a test can see of a finished run: how it ended, which prompts it would have shown and what
// it wrote to stderr.
struct TRun
{
    // Stays at -1 when the program hung or crashed. No test expects that value, so neither case
    // can pass for a regular end.
    int exitCode = -1;
    QList<TScriptedPromptService::TRecord> prompts;
    QString stderrText;
};

// Runs the program once in aHome without a screen or a user and waits for it. Settings and files
// stay in aHome, so a second call with the same folder acts as the next start of the same
// installation.
TRun RunProgram(const QString& aHome, const QStringList& aArguments)
{
    // A copy of the test's own environment; the entries added below reach the started program
    // only.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESK_HOME"), aHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString log = aHome + QStringLiteral("/prompts.log");
    // Several tests run twice in one home. Without this, a second run that writes no log would
    // return the prompts of the first.
    QFile::remove(log);
    env.insert(QStringLiteral("VESK_PROMPT_LOG"), log);
    // Lets a run that gets as far as its window end by itself, as nobody is there to close it.
    env.insert(QStringLiteral("VESK_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    EXPECT_TRUE(PointServicesAtLoopback(aHome, QStringLiteral("tessaro")));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(kProgram, aArguments);
    TRun run;
    // Two minutes at most. After that the program is killed, the second wait collects it, and the
    // untouched TRun goes back with -1 and no prompts.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // Qt gives a meaningful exit code only after a normal exit, so a crash is turned into -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Read after the process has ended, when no more prompts can be added.
    run.prompts = TScriptedPromptService::ReadLog(log);
    run.stderrText = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Every value name of the stored settings, as "Key\\Name".
QStringList StoredNames(const QString& aHome)
{
    // A missing file gives an empty list. To the callers that means the same as nothing stored, so
    // a run that never wrote settings passes the checks for absent names.
    QFile file(aHome + QStringLiteral("/config/registry.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    // Held in a std::function so that the lambda can call itself. Each key object may have
    // "Values" and "Keys"; missing or wrongly typed ones read as empty arrays and end the descent.
    std::function<void(const QJsonObject&, const QString&)> walk = [&](const QJsonObject& aKey, const QString& aPath) {
        for (const auto& value : aKey.value(QStringLiteral("Values")).toArray())
            names << aPath + QLatin1Char('\\') + value.toObject().value(QStringLiteral("Name")).toString();
        for (const auto& child : aKey.value(QStringLiteral("Keys")).toArray())
            walk(child.toObject(), aPath + QLatin1Char('\\') + child.toObject().value(QStringLiteral("Name")).toString());
    };
    // The root starts with an empty path and its own name is not used. A value B in a key A below
    // it comes out as "\\A\\B", with a leading backslash.
    walk(QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("Root")).toObject(), QString());
    return names;
}

// Compares the end of the path, so callers need not know the keys above. A backslash at the start
// of the suffix makes the value name match in full: "\\ActiveVersion" does not find
// "\\LastActiveVersion".
bool HasName(const QStringList& aNames, const QString& aSuffix)
{
    for (const QString& name : aNames)
        if (name.endsWith(aSuffix))
            return true;
    return false;
}

// An update of documents/notes.txt in aHome cut off between its renames
// (the updating process killed): the new notes stand and the record in
// aHome/tmp still says the placement is under way.
void CutUpdateOfNotes(const QString& aHome, QString& aRecord, QString& aNotes)
{
    // The results come back through the reference parameters because ASSERT_ macros need a
    // function that returns void.
    const QString tmp = aHome + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    ::chmod(QFile::encodeName(tmp).constData(), 0700);
    aRecord = tmp + QStringLiteral("/tessaroUpdate.placing");
    aNotes = WriteFile(aHome + QStringLiteral("/documents/notes.txt"), "old notes");
    // Empties the stdio buffers before the fork, so the child does not start with a copy of
    // unwritten output.
    std::fflush(nullptr);
    // The update runs in a child process because it has to die in the middle. Killed by SIGKILL,
    // the child runs no destructor that could tidy up the record or the replaced file.
    const pid_t child = ::fork();
    if (child == 0) {
        TPlacementSet set;
        set.SetRecord(aRecord, {aHome});
        vesk::platform::TFileReplacement* file = set.Begin(aNotes);
        // The kill is reached only if every step succeeded. Otherwise the child leaves with code
        // 1, through _exit so that it does not run the exit handlers inherited from the test
        // program.
        if (file && file->Write("new notes") && set.Finish({}) && set.CommitAll(true))
            ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Death by signal proves that the files were placed; the exit with code 1 fails here.
    ASSERT_TRUE(WIFSIGNALED(status));
}

} // namespace

TEST(ProgramRun, MissingLibraryEndsWithCodeTwoAndStoresNothing)
{
    ASSERT_TRUE(QFile::exists(kProgram));
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The switch names no library. It is passed so that the error text can be checked for
    // repeating the command line.
    const TRun run = RunProgram(home.path(), { QStringLiteral("-SomeSwitch") });
    ASSERT_EQ(run.exitCode, 2) << run.stderrText.toStdString();
    // An ASSERT, because the lines below read prompts[0].
    ASSERT_EQ(run.prompts.size(), 1);
    EXPECT_EQ(run.prompts[0].kind, vesk::platform::TPromptKind::pkError);
    EXPECT_EQ(run.prompts[0].answer, QStringLiteral("Abort"));
    const QString text = run.prompts[0].text;
    // The version and the repository path are not fixed here, so the text is checked from the
    // front up to the version, for one line in the middle and from the back.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Kritischer Fehler: Das globale Repository konnte nicht geladen werden!\r"
                                               "Programmdatei: ") + kProgram + QStringLiteral("\rProgrammversion: ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\rGlobales Repository: ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\rKommandozeile: ") + kProgram +
                              QStringLiteral(" -SomeSwitch\r\rDie Datei der Vesk Bibliothek wurde nicht gefunden.")))
        << text.toStdString();
    const QStringList names = StoredNames(home.path());
    // The three names that a successful start stores, see the test with the empty library. A start
    // that fails this early must not write them.
    EXPECT_FALSE(HasName(names, QStringLiteral("\\ActiveProject")));
    EXPECT_FALSE(HasName(names, QStringLiteral("\\PanelProjectTree.Width")));
    EXPECT_FALSE(HasName(names, QStringLiteral("\\ActiveVersion")));
}

TEST(ProgramRun, UnreadableLibraryTellsWhyInTheCriticalError)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    struct TCase
    {
        QByteArray fBytes;
        const char* fWhy;
    };
    // The beginning of a real library file up to the opening quote of the GUID.
    const QByteArray start = "{\r\n    \"Object\": {\r\n        \"Classname\": \"TGlobalRepository\",\r\n        \"GUID\": \"";
    // The first file starts like a library but breaks off inside the GUID and is filled up with
    // spaces to 200 bytes, so it counts as damaged. The second, 300 times "x", has nothing of a
    // library and gets the other message.
    for (const TCase& c : { TCase { (start + "{00000000-0000-0000-0000-").leftJustified(200, ' '), "Die Datei der Vesk Bibliothek ist beschädigt." },
                            TCase { QByteArray(300, 'x'), "Die Datei ist keine Vesk Bibliothek." } }) {
        SCOPED_TRACE(c.fWhy);
        const QString library = home.filePath(QStringLiteral("Kaputt.vesklib"));
        QFile file(library);
        // Both cases use the same path, so the second has to replace the content of the first
        // completely.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.fBytes);
        // Closed before the program starts, so that all bytes are on file when it reads them.
        file.close();
        const TRun run = RunProgram(home.path(), { QStringLiteral("-GlobalRepositoryFile"), library });
        ASSERT_EQ(run.exitCode, 2) << run.stderrText.toStdString();
        ASSERT_EQ(run.prompts.size(), 1);
        EXPECT_TRUE(run.prompts[0].text.contains(QStringLiteral("\rGlobales Repository: ") + library)) << run.prompts[0].text.toStdString();
        // The reason follows an empty line at the very end. It contains an umlaut in one case,
        // hence the conversion from UTF-8.
        EXPECT_TRUE(run.prompts[0].text.endsWith(QStringLiteral("\r\r") + QString::fromUtf8(c.fWhy))) << run.prompts[0].text.toStdString();
    }
}

TEST(ProgramRun, EmptyLibraryRunsIntoTheMainWindowAndEndsWithZero)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The switch stands in for a library file, so the start gets past the error that the tests
    // above provoke.
    const TRun run = RunProgram(home.path(), { QStringLiteral("-GlobalRepositoryEmpty") });
    ASSERT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    EXPECT_TRUE(run.prompts.isEmpty());
    const QStringList names = StoredNames(home.path());
    // Main window and changelog form each store their own settings; finding both shows that the
    // run went through the regular end.
    EXPECT_TRUE(HasName(names, QStringLiteral("MainForm\\Settings\\ActiveProject")));
    EXPECT_TRUE(HasName(names, QStringLiteral("MainForm\\Settings\\PanelProjectTree.Width")));
    EXPECT_TRUE(HasName(names, QStringLiteral("ChangelogForm\\Settings\\ActiveVersion")));
    // The unpacked help went with the program.
    EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/tmp/tessaro/Help")));
}

// An update cut off between its renames whose replaced file cannot be put
// back at the next start (it was made immutable meanwhile): before anything
// else the user is told which file is mixed and what to do, and the record
// stays for a later start.
TEST(ProgramRun, UpdateThatCannotBePutBackIsNamedAtTheStart)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QString record, notes;
    // An ASSERT inside the helper only leaves the helper. The wrapper ends this test too, which
    // would otherwise go on with empty paths.
    ASSERT_NO_FATAL_FAILURE(CutUpdateOfNotes(home.path(), record, notes));
    // Confirms the starting point: the update's content is in place when the program starts.
    ASSERT_EQ(ReadFile(notes), "new notes");
    // An immutable file can be neither changed nor renamed, which makes putting it back fail. Not
    // every system or user may set this, and the test is then skipped with the reason.
    TImmutable locked(notes);
    if (!locked.Available())
        GTEST_SKIP() << locked.Why().toStdString();
    const TRun run = RunProgram(home.path(), {QStringLiteral("-SomeSwitch")});
    // Lifted before the first check that could leave the test, and needed for the second run,
    // which has to replace the file.
    locked.Lift();
    ASSERT_EQ(run.exitCode, 2) << run.stderrText.toStdString();
    // First the warning about the update, then the error about the missing library. The latter
    // causes code 2; the failed recovery does not stop the start.
    ASSERT_EQ(run.prompts.size(), 2);
    EXPECT_EQ(run.prompts[0].kind, vesk::platform::TPromptKind::pkWarning);
    const QString text = run.prompts[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Ein abgebrochenes Update konnte beim Start nicht zurückgenommen werden."))) << text.toStdString();
    // The name of the kept file has a varying end, so it is compared only up to ".old-".
    EXPECT_TRUE(text.contains(QStringLiteral("„%1“ (die bisherige Fassung liegt daneben als „.notes.txt.old-").arg(notes))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Führen Sie das Update erneut aus oder installieren Sie Tessaro neu."))) << text.toStdString();
    EXPECT_EQ(run.prompts[1].kind, vesk::platform::TPromptKind::pkError);
    // The record is what allows another attempt; without it the next start would know nothing of
    // the cut update.
    EXPECT_TRUE(QFileInfo::exists(record));
    // Once the file may change again, the next start puts it back in silence.
    const TRun again = RunProgram(home.path(), {QStringLiteral("-SomeSwitch")});
    // Only the library error is left, so the recovery itself said nothing.
    ASSERT_EQ(again.prompts.size(), 1);
    EXPECT_EQ(ReadFile(notes), "old notes");
    EXPECT_FALSE(QFileInfo::exists(record));
}

// An update cut off between its renames, then the file it placed written
// over in place by another program (as cp does: the same file): the next
// start leaves that file as it is, keeps the file the update replaced
// beside it and names both; the next start after says nothing more.
TEST(ProgramRun, FileChangedAfterACutUpdateIsNamedAtTheStart)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QString record, notes;
    ASSERT_NO_FATAL_FAILURE(CutUpdateOfNotes(home.path(), record, notes));
    {
        // Truncating and writing keeps the same file, whereas replacing it by a rename would not.
        // The inner block closes it before the program looks at it.
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("notes installed again");
    }
    const TRun run = RunProgram(home.path(), {QStringLiteral("-SomeSwitch")});
    ASSERT_EQ(run.exitCode, 2) << run.stderrText.toStdString();
    ASSERT_EQ(run.prompts.size(), 2);
    EXPECT_EQ(run.prompts[0].kind, vesk::platform::TPromptKind::pkWarning);
    const QString text = run.prompts[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Ein abgebrochenes Update wurde beim Start zurückgenommen. Diese Dateien wurden "
                                               "inzwischen geändert und bleiben, wie sie sind")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("„%1“ (die bisherige Fassung liegt daneben als „.notes.txt.old-").arg(notes))) << text.toStdString();
    EXPECT_EQ(ReadFile(notes), "notes installed again");
    // The kept file's name starts with a dot, so QDir lists it only with the Hidden filter.
    const QStringList kept = QDir(QFileInfo(notes).absolutePath()).entryList({QStringLiteral(".notes.txt.old-*")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(ReadFile(QFileInfo(notes).absolutePath() + QLatin1Char('/') + kept.front()), "old notes");
    // Unlike the immutable file above, this case is settled: the changed file stays and its
    // predecessor is kept, so no later attempt is needed and the record goes.
    EXPECT_FALSE(QFileInfo::exists(record));
    const TRun again = RunProgram(home.path(), {QStringLiteral("-SomeSwitch")});
    // The one prompt is again the missing library.
    EXPECT_EQ(again.prompts.size(), 1);
}

// An updater killed while it waited for the program to end leaves its update
// folder with the downloads: the next start removes it, but not while an
// updater holds the folder's lock (it restarts the program before it removes
// the folder itself).
TEST(ProgramRun, UpdateFolderOfAKilledUpdaterGoesAtTheNextStart)
{
    ASSERT_TRUE(QFile::exists(kUpdater));
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString tmp = home.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(tmp));
    ::chmod(QFile::encodeName(tmp).constData(), 0700);
    const QString update = tmp + QStringLiteral("/tessaroUpdate");
    const QString app = home.filePath(QStringLiteral("app"));
    // Compared again at the very end: neither the waiting updater nor the program's starts may
    // touch the installed file.
    WriteFile(app + QStringLiteral("/tessaro"), "#!/bin/sh\n");
    WriteFile(update + QStringLiteral("/Downloads/big.bin"), QByteArray(1 << 20, 'd'));
    // A program that does not end: the updater waits for it, holding the folder.
    QProcess program;
    // Runs for two minutes unless killed, far longer than the updater is needed here.
    program.start(QStringLiteral("sleep"), {QStringLiteral("120")});
    ASSERT_TRUE(program.waitForStarted());
    // The updater is told which process to wait for, which file to put where and which folder to
    // remove when done. The test stops it while it waits, so it gets to none of the later steps.
    TUpdaterSettings s;
    s.processID = program.processId();
    s.applicationName = QStringLiteral("tessaro");
    s.applicationFolder = app;
    s.removeFolder = update;
    s.files << TUpdaterFile{update + QStringLiteral("/Downloads/big.bin"), app, QString(), QString()};
    const QString ini = WriteFile(update + QStringLiteral("/TessaroUpdater.ini"), s.ToIniText());
    QProcess updater;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    updater.setProcessEnvironment(env);
    updater.start(kUpdater, {ini});
    ASSERT_TRUE(updater.waitForStarted());
    const QByteArray lock = QFile::encodeName(update + QStringLiteral("/.TessaroUpdater.lock"));
    // Asks whether somebody else holds the lock. A shared lock is tried without waiting and
    // refused while another process has an exclusive one. If it is granted, closing the descriptor
    // gives it back at once. A lock file that does not exist yet counts as not held.
    const auto held = [&lock] {
        const int fd = ::open(lock.constData(), O_RDONLY | O_CLOEXEC);
        const bool taken = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0;
        if (fd >= 0)
            ::close(fd);
        return taken;
    };
    // Up to 600 tries 50 ms apart, about 30 seconds. The updater needs a moment to take the lock,
    // and a start of the program before that would test the wrong case.
    for (int i = 0; i < 600 && !held(); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(held());

    // A start while the folder is locked: it runs into the usual library error and leaves settings
    // and download where they are.
    const TRun during = RunProgram(home.path(), {QStringLiteral("-SomeSwitch")});
    EXPECT_EQ(during.exitCode, 2) << during.stderrText.toStdString();
    EXPECT_TRUE(QFileInfo::exists(ini));
    EXPECT_TRUE(QFileInfo::exists(update + QStringLiteral("/Downloads/big.bin")));

    // The updater has to die before the process it waits for. The other way round it would see the
    // program end and carry on with the update. Its lock goes with it, as the system releases the
    // lock when the process ends.
    updater.kill();
    ASSERT_TRUE(updater.waitForFinished());
    program.kill();
    program.waitForFinished();
    // The folder has survived the updater, so its absence below is the work of the next start.
    ASSERT_TRUE(QFileInfo::exists(update + QStringLiteral("/Downloads/big.bin")));
    const TRun after = RunProgram(home.path(), {QStringLiteral("-SomeSwitch")});
    EXPECT_EQ(after.exitCode, 2) << after.stderrText.toStdString();
    EXPECT_FALSE(QFileInfo::exists(update));
    EXPECT_EQ(ReadFile(app + QStringLiteral("/tessaro")), "#!/bin/sh\n");
}

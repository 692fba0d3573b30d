// The built updater program: it waits for the program, places the files,
// starts the program again and removes the update folder, under the path rules.
#include "app/update/web_update.h"
#include "app/updater_core/file_placement.h"
#include "app/updater_core/updater_ini.h"
#include "cab_writer.h"
#include "platform/folders.h"
#include "platform/prompt_service.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "common/immutable_file.h"
#include "common/small_disk.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kUpdater = QStringLiteral(VESK_BINARY_DIR "/src/TessaroUpdater");

// A process id that is certainly gone.
qint64 EndedProcessID()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForFinished();
    return p.processId() ? p.processId() : 999999;
}

// aChild runs in the updater's process before it starts (limits, umask);
// aPath goes before the search path.
int RunUpdater(const QStringList& aArgs, const QString& aHome, const std::function<void()>& aChild = {},
               const QString& aPath = QString(), QString* aReport = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), aHome);
    if (!aPath.isEmpty())
        env.insert(QStringLiteral("PATH"), aPath + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    p.setProcessEnvironment(env);
    if (aChild)
        p.setChildProcessModifier(aChild);
    p.start(kUpdater, aArgs);
    if (!p.waitForFinished(90000))
        return -1;
    if (aReport)
        *aReport = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitCode();
}

mode_t ModeOf(const QString& aPath)
{
    struct stat info;
    return ::stat(QFile::encodeName(aPath).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Waits for the restarted program's note (it makes the file before it writes).
QByteArray Note(const QString& aMarker, const QByteArray& aExpected)
{
    for (int i = 0; i < 400 && ReadFile(aMarker) != aExpected; ++i)
        QThread::msleep(50);
    return ReadFile(aMarker);
}

} // namespace

TEST(UpdaterProgram, PlacesFilesRestartsAndCleansUp)
{
    ASSERT_TRUE(QFile::exists(kUpdater));
    QTemporaryDir home;
    const QString app = home.filePath("app");
    const QString update = home.filePath("tmp/tessaroUpdate");
    const QString marker = home.filePath("restarted");
    // The "program": a script that notes its arguments.
    WriteFile(app + "/tessaro", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + marker.toUtf8() + "\n");
    QFile::setPermissions(app + "/tessaro", QFile::permissions(app + "/tessaro") | QFileDevice::ExeOwner);
    WriteFile(app + "/old.bin", "old");
    WriteFile(update + "/Downloads/data.cab", MakeCabinet({{"lib\\x.txt", "x"}, {"new.bin", "renamed"}}));
    // The program itself comes new in a cabinet and must stay executable.
    WriteFile(update + "/Downloads/program.cab",
              MakeCabinet({{"tessaro", "#!/bin/sh\nprintf '%s\\n' new \"$@\" > " + marker.toUtf8() + "\n"}}));
    WriteFile(update + "/Downloads/plain.txt", "plain");
    TUpdaterSettings s;
    s.processID = EndedProcessID();
    s.applicationName = QStringLiteral("tessaro");
    s.applicationFolder = app;
    s.extractionFolder = update + "/temp";
    s.applicationParameters = JoinApplicationParameters({"-x", "my project.veskiot"});
    s.removeFolder = update;
    s.files << TUpdaterFile{update + "/Downloads/data.cab", app, "new.bin", app + "/old.bin"}
            << TUpdaterFile{update + "/Downloads/plain.txt", app + "/docs", "", ""}
            << TUpdaterFile{update + "/Downloads/program.cab", app, "", ""};
    const QString ini = WriteFile(update + "/TessaroUpdater.ini", s.ToIniText());
    ::chmod(QFile::encodeName(app + "/old.bin").constData(), 0600);
    EXPECT_EQ(RunUpdater({ini}, home.path(), [] { ::umask(027); }), 0);
    EXPECT_EQ(ReadFile(app + "/lib/x.txt"), "x");
    // New files get the user's mode for new files, a replaced one keeps its own.
    EXPECT_EQ(ModeOf(app + "/lib/x.txt"), mode_t(0640));
    EXPECT_EQ(ModeOf(app + "/docs/plain.txt"), mode_t(0640));
    EXPECT_EQ(ModeOf(app + "/old.bin"), mode_t(0600));
    EXPECT_EQ(ReadFile(app + "/old.bin"), "renamed");
    EXPECT_FALSE(QFileInfo::exists(app + "/new.bin"));
    EXPECT_EQ(ReadFile(app + "/docs/plain.txt"), "plain");
    EXPECT_FALSE(QFileInfo::exists(update));
    // The restarted script creates the marker before it writes to it: wait for the whole text.
    EXPECT_EQ(Note(marker, "new\n-x\nmy project.veskiot\n"), "new\n-x\nmy project.veskiot\n");
}

TEST(UpdaterProgram, RefusesFilesOutsideItsFoldersAndForeignUpdateFolders)
{
    ASSERT_TRUE(QFile::exists(kUpdater));
    QTemporaryDir home, outside;
    const QString app = home.filePath("app");
    const QString update = home.filePath("tmp/tessaroUpdate");
    WriteFile(app + "/tessaro", "#!/bin/sh\n");
    QFile::setPermissions(app + "/tessaro", QFile::permissions(app + "/tessaro") | QFileDevice::ExeOwner);
    WriteFile(update + "/Downloads/evil.txt", "evil");
    TUpdaterSettings s;
    s.processID = EndedProcessID();
    s.applicationName = QStringLiteral("tessaro");
    s.applicationFolder = app;
    s.removeFolder = update;
    s.files << TUpdaterFile{update + "/Downloads/evil.txt", outside.path(), "", ""}
            << TUpdaterFile{update + "/Downloads/../../../evil.txt", app, "", ""}
            << TUpdaterFile{update + "/Downloads/evil.txt", app + "/../x", "", ""};
    const QString ini = WriteFile(update + "/TessaroUpdater.ini", s.ToIniText());
    EXPECT_EQ(RunUpdater({ini}, home.path()), 3);
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home.filePath("x")));

    // An updater file that does not lie in the folder it would remove is refused whole.
    WriteFile(update + "/TessaroUpdater.ini", "");
    s.removeFolder = outside.path();
    s.files.clear();
    const QString foreign = WriteFile(update + "/TessaroUpdater.ini", s.ToIniText());
    EXPECT_EQ(RunUpdater({foreign}, home.path()), 1);
    EXPECT_TRUE(QFileInfo::exists(outside.path()));
    EXPECT_EQ(RunUpdater({}, home.path()), 1);
    EXPECT_EQ(RunUpdater({home.filePath("missing.ini")}, home.path()), 1);
}

// The program folder fills in the middle of the update (a file size limit,
// a small tmpfs, an ext2 image), or the cabinet is cut at its end: no file
// is placed, each keeps its bytes and mode, and the old program starts again.
TEST(UpdaterProgram, UpdateThatCannotBePlacedWhollyChangesNoFile)
{
    ASSERT_TRUE(QFile::exists(kUpdater));
    const QByteArray oldProgram = "#!/bin/sh\nprintf old > \"$(dirname \"$0\")/../restarted\"\n";
    QByteArray newProgram = "#!/bin/sh\nprintf new > \"$(dirname \"$0\")/../restarted\"\n#";
    newProgram += QByteArray(31060 - newProgram.size() - 1, 'n') + "\n";
    enum TRoom { rmLimit, rmTmpfs, rmExt2, rmCut };
    QStringList skipped;
    for (const TRoom room : {rmLimit, rmTmpfs, rmExt2, rmCut}) {
        SCOPED_TRACE(int(room));
        QTemporaryDir home;
        std::unique_ptr<TTestDisk> disk;
        QString app = home.filePath("disk/app");
        if (room == rmTmpfs || room == rmExt2) {
            if (room == rmExt2)
                disk = std::make_unique<TLoopDisk>(QStringLiteral("ext2"), 1 << 20);
            else
                disk = std::make_unique<TSmallDisk>(1 << 20);
            if (!disk->Available()) {
                skipped << disk->Why();
                continue;
            }
            app = disk->Path(QStringLiteral("app"));
        }
        const QString update = home.filePath("tmp/tessaroUpdate");
        WriteFile(app + "/tessaro", oldProgram);
        ::chmod(QFile::encodeName(app + "/tessaro").constData(), 0755);
        WriteFile(app + "/data.txt", "old data");
        ::chmod(QFile::encodeName(app + "/data.txt").constData(), 0640);
        // Cut in its last data block: the data file before it is whole.
        const QByteArray cabinet =
            MakeCabinet({{"data.txt", room == rmCut ? QByteArray(40000, 'd') : QByteArray("new data")}, {"tessaro", newProgram}});
        WriteFile(update + "/Downloads/program.cab", room == rmCut ? cabinet.left(cabinet.size() - 100) : cabinet);
        TUpdaterSettings s;
        s.processID = EndedProcessID();
        s.applicationName = QStringLiteral("tessaro");
        s.applicationFolder = app;
        s.removeFolder = update;
        s.files << TUpdaterFile{update + "/Downloads/program.cab", app, "", ""};
        const QString ini = WriteFile(update + "/TessaroUpdater.ini", s.ToIniText());
        // Seven pages free: the data file fits, the program does not.
        if (disk) {
            ASSERT_TRUE(disk->Fill(QStringLiteral("filler"), 7 * 4096));
        }
        const int code = RunUpdater({ini}, home.path(), [room] {
            if (room != rmLimit)
                return;
            ::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
            const rlimit limit{20000, 20000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        EXPECT_EQ(code, 3);
        EXPECT_EQ(ReadFile(app + "/tessaro"), oldProgram);
        EXPECT_EQ(ModeOf(app + "/tessaro"), mode_t(0755));
        EXPECT_EQ(ReadFile(app + "/data.txt"), "old data");
        EXPECT_EQ(ModeOf(app + "/data.txt"), mode_t(0640));
        EXPECT_EQ(FilesBelow(app), (QStringList{"data.txt", "tessaro"}));
        EXPECT_EQ(Note(QFileInfo(app).absolutePath() + "/restarted", "old"), "old");
    }
    if (!skipped.isEmpty())
        std::printf("not tried: %s\n", skipped.join(QStringLiteral("; ")).toLocal8Bit().constData());
}

namespace {

// What a file holds and its mode; an empty text and 0 when there is none.
std::pair<std::string, mode_t> StateOf(const QString& aPath)
{
    return {ReadFile(aPath).toStdString(), ModeOf(aPath)};
}

// The update of the tests: the program, a file beside it, a file in data/,
// a new file, and a file below the user's documents; each of them is new.
struct TUpdateLayout
{
    explicit TUpdateLayout(const QString& aHome)
        : home(aHome), app(aHome + "/app"), update(aHome + "/tmp/tessaroUpdate"), docs(aHome + "/docs")
    {
        // Each start adds its note: a second start shows.
        WriteFile(app + "/tessaro", "#!/bin/sh\nprintf old >> \"$(dirname \"$0\")/../restarted\"\n");
        ::chmod(QFile::encodeName(app + "/tessaro").constData(), 0755);
        WriteFile(app + "/x.dat", "old x");
        ::chmod(QFile::encodeName(app + "/x.dat").constData(), 0640);
        WriteFile(app + "/data/y.txt", "old y");
        ::chmod(QFile::encodeName(app + "/data/y.txt").constData(), 0604);
        WriteFile(docs + "/h1.txt", "old h1");
        WriteFile(docs + "/h2.txt", "old h2");
        WriteFile(update + "/Downloads/program.cab",
                  MakeCabinet({{"tessaro", "#!/bin/sh\nprintf new >> \"$(dirname \"$0\")/../restarted\"\n"},
                               {"x.dat", "new x"},
                               {"z.txt", "new z"},
                               {"data\\y.txt", "new y"}}));
        WriteFile(update + "/Downloads/docs.cab", MakeCabinet({{"h1.txt", "new h1"}, {"h2.txt", "new h2"}}));
        TUpdaterSettings s;
        s.processID = EndedProcessID();
        s.applicationName = QStringLiteral("tessaro");
        s.applicationFolder = app;
        s.removeFolder = update;
        s.files << TUpdaterFile{update + "/Downloads/docs.cab", docs, "", ""}
                << TUpdaterFile{update + "/Downloads/program.cab", app, "", ""};
        ini = WriteFile(update + "/TessaroUpdater.ini", s.ToIniText());
        before = Snapshot();
    }

    // Every file of both folders, hidden ones too, by its path below home.
    std::map<std::string, std::pair<std::string, mode_t>> Snapshot() const
    {
        std::map<std::string, std::pair<std::string, mode_t>> files;
        for (const QString& folder : {app, docs})
            for (const QString& name : FilesBelow(folder))
                files[QDir(home).relativeFilePath(folder + '/' + name).toStdString()] = StateOf(folder + '/' + name);
        return files;
    }
    QByteArray Restarted() const { return Note(home + "/restarted", "old"); }

    QString home, app, update, docs, ini;
    std::map<std::string, std::pair<std::string, mode_t>> before;
};

} // namespace

// data/y.txt cannot be replaced (immutable, or a mount point) once the files
// before it took their places: the updater puts every one back, says so, and
// starts the old program; so does the updater with administrator rights,
// which starts none.
TEST(UpdaterProgram, FileThatCannotBeReplacedPlacesNoneAndStartsTheOldProgram)
{
    ASSERT_TRUE(QFile::exists(kUpdater));
    enum TBlock { bkImmutable, bkMountPoint, bkImmutableElevated };
    QStringList skipped;
    for (const TBlock block : {bkImmutable, bkMountPoint, bkImmutableElevated}) {
        SCOPED_TRACE(int(block));
        QTemporaryDir home;
        TUpdateLayout u(home.path());
        const QString y = u.app + "/data/y.txt";
        std::unique_ptr<TImmutable> immutable;
        QTemporaryDir mountSource;
        std::unique_ptr<TBindMount> mount;
        if (block == bkMountPoint) {
            const QString source = WriteFile(mountSource.filePath("y.txt"), "old y");
            ::chmod(QFile::encodeName(source).constData(), 0604);
            mount = std::make_unique<TBindMount>(source, y);
            if (!mount->Mounted()) {
                skipped << mount->Why();
                continue;
            }
        } else {
            immutable = std::make_unique<TImmutable>(y);
            if (!immutable->Available()) {
                skipped << immutable->Why();
                continue;
            }
        }
        QString report;
        const int code = RunUpdater(block == bkImmutableElevated ? QStringList{"--elevated", u.ini} : QStringList{u.ini},
                                    home.path(), {}, {}, &report);
        mount.reset();
        if (immutable)
            immutable->Lift();
        EXPECT_EQ(code, 3) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("cannot be replaced"))) << report.toStdString();
        // Byte for byte and with their modes, the new files gone, no record.
        EXPECT_EQ(u.Snapshot(), u.before);
        EXPECT_FALSE(QFileInfo::exists(u.update + ".placing"));
        EXPECT_FALSE(QFileInfo::exists(u.app + "/.TessaroUpdater.placing"));
        if (block != bkImmutableElevated) {
            EXPECT_TRUE(report.contains(QStringLiteral("no file was changed; the old program is started")))
                << report.toStdString();
            EXPECT_EQ(u.Restarted(), "old");
        }
    }
    if (!skipped.isEmpty())
        std::printf("not tried: %s\n", skipped.join(QStringLiteral("; ")).toLocal8Bit().constData());
}

// A program folder the user cannot write: the files below the user's folders
// are placed first and held, the program folder's are placed with the rights
// asked for (a stand-in for pkexec that lifts the folder's immutable flag).
// Either failing puts both back and the old program starts; both placing
// starts the new one.
TEST(UpdaterProgram, FilesOutsideTheProgramFolderStayOnlyWithTheProgramFolders)
{
    ASSERT_TRUE(QFile::exists(kUpdater));
    if (QStandardPaths::findExecutable(QStringLiteral("chattr")).isEmpty())
        GTEST_SKIP() << "chattr is not installed (e2fsprogs)";
    QTemporaryDir tools;
    const QString pkexec = WriteFile(tools.filePath("pkexec"), "#!/bin/sh\nchattr -i \"$VESK_TEST_FOLDER\" && exec \"$@\"\n");
    ::chmod(QFile::encodeName(pkexec).constData(), 0755);
    enum TCase { csUserFileBlocked, csProgramFileBlocked, csNothingBlocked };
    for (const TCase c : {csUserFileBlocked, csProgramFileBlocked, csNothingBlocked}) {
        SCOPED_TRACE(int(c));
        QTemporaryDir home;
        TUpdateLayout u(home.path());
        std::unique_ptr<TImmutable> blocked;
        if (c != csNothingBlocked) {
            blocked = std::make_unique<TImmutable>(c == csUserFileBlocked ? u.docs + "/h2.txt" : u.app + "/data/y.txt");
            if (!blocked->Available())
                GTEST_SKIP() << blocked->Why().toStdString();
        }
        TImmutable programFolder(u.app);
        ASSERT_TRUE(programFolder.Available());
        qputenv("VESK_TEST_FOLDER", QFile::encodeName(u.app));
        QString report;
        const int code = RunUpdater({u.ini}, home.path(), {}, tools.path(), &report);
        qunsetenv("VESK_TEST_FOLDER");
        programFolder.Lift();
        if (blocked)
            blocked->Lift();
        if (c == csNothingBlocked) {
            EXPECT_EQ(code, 0) << report.toStdString();
            EXPECT_EQ(ReadFile(u.docs + "/h1.txt"), "new h1");
            EXPECT_EQ(ReadFile(u.app + "/x.dat"), "new x");
            EXPECT_EQ(ModeOf(u.app + "/x.dat"), mode_t(0640));
            EXPECT_EQ(Note(home.filePath("restarted"), "new"), "new");
        } else {
            EXPECT_EQ(code, 3) << report.toStdString();
            EXPECT_EQ(u.Snapshot(), u.before);
            EXPECT_EQ(u.Restarted(), "old");
        }
        EXPECT_TRUE(FilesBelow(u.docs).filter(QLatin1String(".old-")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(u.update + ".placing"));
        EXPECT_FALSE(QFileInfo::exists(u.app + "/.TessaroUpdater.placing"));
    }
}

// The updater with administrator rights places the program folder and ends;
// the power fails before the user's updater keeps its held files (the
// stand-in for pkexec kills it right then). The next start finishes the
// user's part as well: the whole update is new, nothing is left beside.
TEST(UpdaterProgram, CrashOnceTheProgramFolderStandsLeavesTheWholeUpdateNew)
{
    ASSERT_TRUE(QFile::exists(kUpdater));
    if (QStandardPaths::findExecutable(QStringLiteral("chattr")).isEmpty())
        GTEST_SKIP() << "chattr is not installed (e2fsprogs)";
    QTemporaryDir tools;
    const QString pkexec = WriteFile(tools.filePath("pkexec"), "#!/bin/sh\nchattr -i \"$VESK_TEST_FOLDER\" || exit 1\n"
                                                               "\"$@\"\ncode=$?\nkill -KILL $PPID\nexit $code\n");
    ::chmod(QFile::encodeName(pkexec).constData(), 0755);
    QTemporaryDir home;
    TUpdateLayout u(home.path());
    TImmutable programFolder(u.app);
    if (!programFolder.Available())
        GTEST_SKIP() << programFolder.Why().toStdString();
    qputenv("VESK_TEST_FOLDER", QFile::encodeName(u.app));
    QString report;
    RunUpdater({u.ini}, home.path(), {}, tools.path(), &report);
    qunsetenv("VESK_TEST_FOLDER");
    programFolder.Lift();
    // As the crash left it: the program folder placed, the user's files held.
    const QString record = u.update + ".placing";
    ASSERT_EQ(ReadFile(u.app + "/x.dat"), "new x") << report.toStdString();
    ASSERT_FALSE(QFileInfo::exists(u.app + "/.TessaroUpdater.placing"));
    ASSERT_TRUE(QFileInfo::exists(record)) << report.toStdString();
    ASSERT_EQ(FilesBelow(u.docs).filter(QLatin1String(".old-")).size(), 2);
    EXPECT_EQ(TPlacementSet::Settle(record, UserPlacementRoots(u.app, record, {u.docs})), TPlacementSet::stCompleted);
    EXPECT_EQ(ReadFile(u.docs + "/h1.txt"), "new h1");
    EXPECT_EQ(ReadFile(u.docs + "/h2.txt"), "new h2");
    EXPECT_EQ(ReadFile(u.app + "/data/y.txt"), "new y");
    EXPECT_EQ(ModeOf(u.app + "/data/y.txt"), mode_t(0604));
    EXPECT_TRUE(FilesBelow(u.docs).filter(QLatin1String(".old-")).isEmpty());
    EXPECT_TRUE(FilesBelow(u.app).filter(QLatin1String(".old-")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(record));
}

namespace {

// A stand-in for pkexec: the rights it grants lift the program folder's
// immutable flag for the run and set it again after, as a folder the user
// may not change stays so. The placing run goes under strace, which kills it
// on entering the VESK_TEST_WHEN-th call of VESK_TEST_KILL; without one it
// only writes those of VESK_TEST_CALLS to VESK_TEST_TRACE. The settle with
// the rights asked for again is refused (pkexec's code for a dismissed
// dialog) while VESK_TEST_REFUSE_SETTLE is set.
const QByteArray kTracingPkexec = R"(#!/bin/sh
# LeakSanitizer (a sanitizer build) stops the threads of a process through
# ptrace at its end, which a traced process cannot: leaks are looked for in
# the untraced runs.
traced="$ASAN_OPTIONS detect_leaks=0"
if [ "$2" = --settle ]; then
  [ -n "$VESK_TEST_REFUSE_SETTLE" ] && exit 126
  chattr -i "$VESK_TEST_FOLDER" || exit 127
  "$@"
elif [ -n "$VESK_TEST_KILL" ]; then
  chattr -i "$VESK_TEST_FOLDER" || exit 127
  ASAN_OPTIONS="$traced" strace -f -qq -o /dev/null -e trace="$VESK_TEST_KILL" -e inject="$VESK_TEST_KILL:signal=KILL:when=$VESK_TEST_WHEN" "$@"
else
  chattr -i "$VESK_TEST_FOLDER" || exit 127
  ASAN_OPTIONS="$traced" strace -f -qq -o "$VESK_TEST_TRACE" -e trace="$VESK_TEST_CALLS" "$@"
fi
code=$?
chattr +i "$VESK_TEST_FOLDER"
# Ended by a signal: so does the stand-in, as pkexec ends with its child.
[ $code -gt 128 ] && kill -KILL $$
exit $code
)";

// Every call that changes a file, a name or what the parent hears.
const char* const kChangingCalls = "write,rename,renameat,renameat2,link,linkat,unlink,unlinkat,mkdir,mkdirat,rmdir";

// How often each call of a strace log was entered.
std::map<QString, int> CallsIn(const QString& aTrace)
{
    std::map<QString, int> calls;
    static const QRegularExpression cEntered(QStringLiteral("^\\d+\\s+([a-z0-9_]+)\\("));
    for (const QByteArray& line : ReadFile(aTrace).split('\n'))
        if (const QRegularExpressionMatch m = cEntered.match(QString::fromLatin1(line)); m.hasMatch())
            ++calls[m.captured(1)];
    return calls;
}

// Environment for the stand-ins of one run; gone with the object.
class TTestEnvironment
{
public:
    ~TTestEnvironment()
    {
        for (const QByteArray& name : fNames)
            qunsetenv(name.constData());
    }
    void Set(const char* aName, const QString& aValue)
    {
        qputenv(aName, QFile::encodeName(aValue));
        fNames << aName;
    }

private:
    QList<QByteArray> fNames;
};

// The program's next start, in this process: what it settles of the update
// in aLayout, with aTools (the stand-in for pkexec) before the search path.
// The boxes it showed.
QList<vesk::platform::TScriptedPromptService::TRecord> NextStart(const TUpdateLayout& aLayout, const QString& aTools)
{
    const QByteArray home = qgetenv("VESK_HOME"), path = qgetenv("PATH");
    qputenv("VESK_HOME", QFile::encodeName(aLayout.home));
    qputenv("PATH", QFile::encodeName(aTools) + ':' + path);
    qputenv("VESK_TEST_FOLDER", QFile::encodeName(aLayout.app));
    vesk::platform::SetProgramFilePath(aLayout.app + "/tessaro");
    auto prompts = std::make_unique<vesk::platform::TScriptedPromptService>();
    vesk::platform::TScriptedPromptService* shown = prompts.get();
    vesk::platform::SetPromptService(std::move(prompts));
    TWebUpdate::SettleEarlierPlacements();
    const auto records = shown->Records();
    vesk::platform::SetPromptService(nullptr);
    vesk::platform::SetProgramFilePath(QString());
    qunsetenv("VESK_TEST_FOLDER");
    qputenv("PATH", path);
    qputenv("VESK_HOME", home);
    return records;
}

} // namespace

// The updater with administrator rights killed on entering each call that
// changes a file or a name, or tells the user's updater something: before it
// says its record, while it prepares, waiting to be told to place, between
// any two renames of the placement, after it. The user's updater goes by
// what the killed part's record says (once it is gone, by what the program
// folder's files hold), not by how it ended: every file of the update is old
// or every one is new. Nothing hidden stays, and nobody says a replaced file
// could not be put back but where one stands so.
class ElevatedPartKilled : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(kUpdater));
        for (const char* tool : {"chattr", "strace"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        if (QProcess::execute(QStringLiteral("strace"), {"-qq", "-o", "/dev/null", "true"}) != 0)
            GTEST_SKIP() << "strace cannot trace here (ptrace is not allowed)";
        const QString pkexec = WriteFile(fTools.filePath("pkexec"), kTracingPkexec);
        ::chmod(QFile::encodeName(pkexec).constData(), 0755);
        // Once unkilled and traced: the update placed whole, and the calls made.
        QTemporaryDir home;
        TUpdateLayout u(home.path());
        TImmutable programFolder(u.app);
        if (!programFolder.Available())
            GTEST_SKIP() << programFolder.Why().toStdString();
        TTestEnvironment env;
        env.Set("VESK_TEST_FOLDER", u.app);
        env.Set("VESK_TEST_TRACE", home.filePath("trace"));
        env.Set("VESK_TEST_CALLS", QString::fromLatin1(kChangingCalls));
        QString report;
        ASSERT_EQ(RunUpdater({u.ini}, home.path(), {}, fTools.path(), &report), 0) << report.toStdString();
        programFolder.Lift();
        ASSERT_EQ(u.Restarted(), "new");
        fAfter = u.Snapshot();
        fCalls = CallsIn(home.filePath("trace"));
        ASSERT_FALSE(fCalls.empty()) << "strace traced nothing";
    }

    // Runs the update once for each call and kill point, the settle with
    // the rights asked for again refused or not; aCheck looks at the layout
    // afterwards with the updater's exit code and report.
    void KillAtEveryCall(bool aRefuseSettle, const std::function<void(TUpdateLayout&, int, const QString&)>& aCheck)
    {
        int runs = 0;
        for (const auto& [call, count] : fCalls) {
            for (int when = 1; when <= count; ++when) {
                SCOPED_TRACE(QStringLiteral("%1 #%2").arg(call).arg(when).toStdString());
                QTemporaryDir home;
                TUpdateLayout u(home.path());
                TImmutable programFolder(u.app);
                ASSERT_TRUE(programFolder.Available());
                QString report;
                int code = -1;
                {
                    TTestEnvironment env;
                    env.Set("VESK_TEST_FOLDER", u.app);
                    env.Set("VESK_TEST_KILL", call);
                    env.Set("VESK_TEST_WHEN", QString::number(when));
                    if (aRefuseSettle)
                        env.Set("VESK_TEST_REFUSE_SETTLE", QStringLiteral("1"));
                    code = RunUpdater({u.ini}, home.path(), {}, fTools.path(), &report);
                }
                ++runs;
                const std::string said = report.toStdString();
                ASSERT_TRUE(report.contains(QStringLiteral("the updater with administrator rights ended before it was done")))
                    << said;
                EXPECT_EQ(report.contains(QStringLiteral("not every replaced file could be put back")), code == 4) << said;
                EXPECT_FALSE(QFileInfo::exists(u.update)) << said;
                // The program that stands whole starts; none while the files are mixed.
                if (code == 0 || code == 3) {
                    EXPECT_EQ(Note(u.home + "/restarted", code == 0 ? "new" : "old"), code == 0 ? "new" : "old");
                }
                if (code == 3) {
                    EXPECT_TRUE(report.contains(QStringLiteral("no file was changed; the old program is started"))) << said;
                }
                aCheck(u, code, report);
                programFolder.Lift();
                EXPECT_FALSE(QFileInfo::exists(u.update + ".placing")) << said;
                EXPECT_FALSE(QFileInfo::exists(u.app + "/.TessaroUpdater.placing")) << said;
            }
        }
        QStringList counted;
        for (const auto& [call, count] : fCalls)
            counted << QStringLiteral("%1 %2").arg(call).arg(count);
        std::printf("%d kills, at each of: %s\n", runs, counted.join(QStringLiteral(", ")).toLocal8Bit().constData());
    }

    QTemporaryDir fTools;
    std::map<std::string, std::pair<std::string, mode_t>> fAfter;
    std::map<QString, int> fCalls;
};

// What the killed part left in the program folder is settled with the
// rights asked for again at once: all old or all new, and that program starts.
TEST_F(ElevatedPartKilled, AtAnyStepTheUpdateEndsAllOldOrAllNew)
{
    KillAtEveryCall(false, [this](TUpdateLayout& u, int aCode, const QString& aReport) {
        ASSERT_TRUE(aCode == 0 || aCode == 3) << aCode << " " << aReport.toStdString();
        EXPECT_EQ(u.Snapshot(), aCode == 0 ? fAfter : u.before) << aReport.toStdString();
    });
}

// The rights refused to settle what the killed part left: it stays as it
// stands (all old or all new, or the program folder mixed, which is said),
// and the next start asks for the rights and, granted them, ends the update
// all old or all new in silence.
TEST_F(ElevatedPartKilled, AtAnyStepWithTheRightsRefusedTheNextStartEndsItAllOldOrAllNew)
{
    KillAtEveryCall(true, [this](TUpdateLayout& u, int aCode, const QString& aReport) {
        ASSERT_TRUE(aCode == 0 || aCode == 3 || aCode == 4) << aCode << " " << aReport.toStdString();
        EXPECT_TRUE(NextStart(u, fTools.path()).isEmpty());
        const auto now = u.Snapshot();
        EXPECT_TRUE(now == fAfter || now == u.before) << aReport.toStdString();
        if (aCode != 4) {
            EXPECT_EQ(now, aCode == 0 ? fAfter : u.before) << aReport.toStdString();
        }
    });
}

// Two updaters on the same update (started twice): the second, finding the
// first at work, changes nothing, removes nothing and starts nothing, and
// says why; started together, one installs the update and starts the
// program once, the other ends without a word of failure.
TEST(UpdaterProgram, SecondUpdaterOnTheSameUpdateLeavesItToTheFirst)
{
    ASSERT_TRUE(QFile::exists(kUpdater));
    {
        QTemporaryDir home;
        TUpdateLayout u(home.path());
        // The first updater's hold on the update folder.
        const int first = ::open(QFile::encodeName(u.update + "/.TessaroUpdater.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(first, 0);
        ASSERT_EQ(::flock(first, LOCK_EX | LOCK_NB), 0);
        QString report;
        const int code = RunUpdater({u.ini}, home.path(), {}, {}, &report);
        ::close(first);
        EXPECT_EQ(code, 5) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("another updater is installing this update; this one changes nothing")))
            << report.toStdString();
        EXPECT_EQ(u.Snapshot(), u.before);
        EXPECT_TRUE(QFileInfo::exists(u.update + "/Downloads/program.cab"));
        EXPECT_TRUE(QFileInfo::exists(u.ini));
    }
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir home;
        TUpdateLayout u(home.path());
        QProcess updaters[2];
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        for (QProcess& p : updaters) {
            p.setProcessEnvironment(env);
            p.start(kUpdater, {u.ini});
        }
        QList<int> codes;
        QString reports;
        for (QProcess& p : updaters) {
            ASSERT_TRUE(p.waitForFinished(90000));
            codes << p.exitCode();
            reports += QString::fromLocal8Bit(p.readAllStandardError());
        }
        std::sort(codes.begin(), codes.end());
        // The other came while the first worked (5), or after it was done
        // and its updater file gone (1).
        EXPECT_EQ(codes.front(), 0) << reports.toStdString();
        EXPECT_TRUE(codes.back() == 5 || codes.back() == 1) << codes.back() << " " << reports.toStdString();
        EXPECT_FALSE(reports.contains(QStringLiteral("no file was changed"))) << reports.toStdString();
        EXPECT_EQ(ReadFile(u.app + "/x.dat"), "new x");
        EXPECT_EQ(ReadFile(u.docs + "/h2.txt"), "new h2");
        EXPECT_EQ(Note(home.filePath("restarted"), "new"), "new");
        EXPECT_FALSE(QFileInfo::exists(u.update + "/Downloads"));
    }
}

// The built updater program: it waits for the program, places the files,
// starts the program again and removes the update folder, under the path rules.
#include "app/updater_core/updater_ini.h"
#include "cab_writer.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "common/small_disk.h"

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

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

// aChild runs in the updater's process before it starts (limits, umask).
int RunUpdater(const QStringList& aArgs, const QString& aHome, const std::function<void()>& aChild = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), aHome);
    p.setProcessEnvironment(env);
    if (aChild)
        p.setChildProcessModifier(aChild);
    p.start(kUpdater, aArgs);
    if (!p.waitForFinished(90000))
        return -1;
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

// A file's new content is written beside it and put in place whole: any
// failure on the way leaves the old file byte for byte and no stray file.
#include "common/small_disk.h"
#include "platform/file_replacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesk::platform;

namespace
{
QByteArray Read(const QString& aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& aPath, const QByteArray& aBytes)
{
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(aBytes), aBytes.size());
}

mode_t ModeOf(const QString& aPath)
{
    struct stat info;
    return ::stat(QFile::encodeName(aPath).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

QStringList Entries(const QString& aFolder)
{
    return QDir(aFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray Pattern(qint64 aSize, char aSeed)
{
    QByteArray bytes(aSize, Qt::Uninitialized);
    for (qint64 i = 0; i < aSize; ++i)
        bytes[i] = char(aSeed + i % 251);
    return bytes;
}
} // namespace

TEST(FileReplacement, NewContentTakesThePlaceWholeAndKeepsTheMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tool"));
    Write(path, "old content");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0751), 0);

    TFileReplacement file(path);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write(QByteArray("new content, longer than the old")));
    // Until the commit the target is the old file and the new one lies beside it.
    EXPECT_EQ(Read(path), QByteArray("old content"));
    EXPECT_EQ(Entries(dir.path()).size(), 2);
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read(path), QByteArray("new content, longer than the old"));
    EXPECT_EQ(ModeOf(path), mode_t(0751));
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("tool")});
}

// A written program starts at once (a handle still open for writing would
// make the system refuse it), and replacing files leaves no handle open.
TEST(FileReplacement, CommittedFileKeepsNoHandleOpen)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("tool.sh"));
    Write(program, "#!/bin/sh\nexit 3\n");
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);
    const auto handles = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(); };
    const qsizetype before = handles();
    ASSERT_TRUE(ReplaceFileContent(program, "#!/bin/sh\nexit 7\n"));
    ASSERT_TRUE(ReplaceFileWithCopy(dir.filePath(QStringLiteral("copy.sh")), program));
    ASSERT_TRUE(KeepBackupCopy(program, program + QStringLiteral(".bak")));
    {
        TFileReplacement file(dir.filePath(QStringLiteral("prepared")));
        ASSERT_TRUE(file.Open() && file.Write(QByteArray("p")) && file.Commit());
    }
    EXPECT_EQ(handles(), before);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const QByteArray path = QFile::encodeName(program);
        ::execl(path.constData(), path.constData(), static_cast<char*>(nullptr));
        ::_exit(errno == ETXTBSY ? 40 : 41);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7) << "40: the program was still open for writing";
}

TEST(FileReplacement, NewTargetGetsTheModeOfTheUsersNewFiles)
{
    QTemporaryDir dir;
    const mode_t old = ::umask(027);
    const QString path = dir.filePath(QStringLiteral("new.txt"));
    const bool done = ReplaceFileContent(path, "abc");
    ::umask(old);
    ASSERT_TRUE(done);
    EXPECT_EQ(ModeOf(path), mode_t(0640)); // 0666 less the umask, not 0600
    EXPECT_EQ(Read(path), QByteArray("abc"));
}

// A disk that fills in the middle: the file size limit makes the write fail
// with EFBIG after a given number of bytes, on whatever file system the test runs.
TEST(FileReplacement, WriteThatRunsOutOfRoomLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("project.veskiot"));
    const QByteArray old = Pattern(30000, 'a');
    Write(path, old);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit{20480, 20480};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TFileReplacement file(path);
        const bool written = file.Open() && file.Write(Pattern(100000, 'x'));
        const bool committed = written && file.Commit();
        ::_exit(committed ? 0 : file.ErrorCode() == EFBIG ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(Read(path), old);
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("project.veskiot")});
    EXPECT_EQ(FileWriteReasonText(EFBIG), FileWriteReasonText(ENOSPC));
}

TEST(FileReplacement, FullDiskLeavesTheOldFile)
{
    TSmallDisk disk(256 * 1024);
    if (!disk.Available())
        GTEST_SKIP() << disk.Why().toStdString();
    const QString path = disk.Path(QStringLiteral("library.vesklib"));
    const QByteArray old = Pattern(64 * 1024, 'k');
    Write(path, old);
    ASSERT_TRUE(disk.Fill());
    int code = 0;
    EXPECT_FALSE(ReplaceFileContent(path, Pattern(80 * 1024, 'n'), &code));
    EXPECT_EQ(code, ENOSPC);
    EXPECT_EQ(Read(path), old);
    EXPECT_EQ(Entries(disk.Path()), (QStringList{QStringLiteral("filler"), QStringLiteral("library.vesklib")}));
}

// Many files made ready first and placed together: a prepared file waits
// beside its target, closed, until its commit; one that is dropped leaves nothing.
TEST(FileReplacement, PreparedFileWaitsBesideItsTarget)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.txt"));
    Write(path, "old");
    {
        TFileReplacement dropped(path, TFileReplacement::roSyncByCaller);
        ASSERT_TRUE(dropped.Open());
        ASSERT_TRUE(dropped.Write(QByteArray("dropped")));
        ASSERT_TRUE(dropped.Prepare());
        EXPECT_EQ(dropped.File(), nullptr);
        EXPECT_EQ(Entries(dir.path()).size(), 2);
    }
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("data.txt")});

    TFileReplacement file(path);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write(QByteArray("12345")));
    EXPECT_FALSE(file.Prepare(6)); // short: refused before it could take the place
    EXPECT_EQ(file.ErrorCode(), ENOSPC);
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("data.txt")});
    TFileReplacement whole(path);
    ASSERT_TRUE(whole.Open());
    ASSERT_TRUE(whole.Write(QByteArray("new")));
    ASSERT_TRUE(whole.Prepare());
    EXPECT_EQ(Read(path), QByteArray("old"));
    ASSERT_TRUE(whole.Commit());
    EXPECT_EQ(Read(path), QByteArray("new"));
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("data.txt")});
}

TEST(FileReplacement, LinkIsReplacedNotFollowed)
{
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other"));
    const QString link = dir.filePath(QStringLiteral("p.veskiot.bak"));
    Write(other, "someone else's file");
    ASSERT_TRUE(QFile::link(other, link));
    ASSERT_TRUE(ReplaceFileContent(link, "backup"));
    EXPECT_EQ(Read(other), QByteArray("someone else's file"));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Read(link), QByteArray("backup"));
}

TEST(FileReplacement, OnlyRegularFilesAreReplaced)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const struct
    {
        QString path;
        int code;
    } cases[] = {
        {fifo, ESPIPE}, // refused at once: opening it would wait for a writer
        {folder, EISDIR},
        {dir.filePath(QStringLiteral("missing/file")), ENOENT},
        {QStringLiteral("/dev/null"), ENODEV},
    };
    for (const auto& c : cases) {
        int code = 0;
        EXPECT_FALSE(ReplaceFileContent(c.path, "x", &code)) << c.path.toStdString();
        EXPECT_EQ(code, c.code) << c.path.toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(Entries(dir.path()), (QStringList{QStringLiteral("fifo"), QStringLiteral("folder")}));
}

TEST(FileReplacement, LocksOfOthersAndOfTheNewFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("held"));
    Write(path, "old");
    {
        const int other = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        TFileReplacement held(path, TFileReplacement::roRefuseHeldTarget);
        EXPECT_FALSE(held.Open());
        EXPECT_EQ(held.ErrorCode(), EWOULDBLOCK);
        ::close(other);
    }
    EXPECT_EQ(Read(path), QByteArray("old"));

    TFileReplacement file(path, TFileReplacement::roLockNew | TFileReplacement::roRefuseHeldTarget);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write(QByteArray("new")));
    ASSERT_TRUE(file.Commit());
    std::unique_ptr<QFile> kept = file.TakeFile();
    ASSERT_NE(kept, nullptr);
    // The name is locked by the kept file from the moment it took it.
    const int probe = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
    ASSERT_TRUE(kept->seek(0));
    EXPECT_EQ(kept->readAll(), QByteArray("new"));
}

TEST(FileReplacement, DroppedOrShortReplacementLeavesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    Write(path, "old");
    {
        TFileReplacement dropped(path);
        ASSERT_TRUE(dropped.Open());
        ASSERT_TRUE(dropped.Write(QByteArray("never placed")));
    }
    TFileReplacement shortFile(path);
    ASSERT_TRUE(shortFile.Open());
    ASSERT_TRUE(shortFile.Write(QByteArray("12345")));
    EXPECT_FALSE(shortFile.Commit(6)); // an entry that promised six bytes
    EXPECT_EQ(Read(path), QByteArray("old"));
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("a.txt")});

    // A copy across file systems is checked against its source's size.
    const QString source = dir.filePath(QStringLiteral("download"));
    Write(source, Pattern(3 << 20, 'd'));
    ASSERT_TRUE(ReplaceFileWithCopy(path, source));
    EXPECT_EQ(Read(path), Pattern(3 << 20, 'd'));
}

// A file kept through a link: the file the link leads to takes the new
// content beside it, the link stays; refusals behind a link stay refusals.
TEST(FileReplacement, FollowedLinkReplacesTheFileItLeadsTo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString real = dir.filePath(QStringLiteral("real/project.veskiot"));
    const QString link = dir.filePath(QStringLiteral("project.veskiot"));
    Write(real, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0604), 0);
    ASSERT_TRUE(QFile::link(real, link));
    TFileReplacement file(link, TFileReplacement::roFollowLink);
    ASSERT_TRUE(file.Open());
    EXPECT_TRUE(file.NewPath().startsWith(dir.filePath(QStringLiteral("real/."))));
    ASSERT_TRUE(file.Write(QByteArray("new")));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), real);
    EXPECT_EQ(Read(real), QByteArray("new"));
    EXPECT_EQ(ModeOf(real), mode_t(0604));
    EXPECT_EQ(Entries(dir.filePath(QStringLiteral("real"))), QStringList{QStringLiteral("project.veskiot")});

    const QString device = dir.filePath(QStringLiteral("device"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), device));
    TFileReplacement toDevice(device, TFileReplacement::roFollowLink);
    EXPECT_FALSE(toDevice.Open());
    EXPECT_EQ(toDevice.ErrorCode(), ENODEV);
    EXPECT_TRUE(QFileInfo(device).isSymLink());
}

// The ".bak" copy of what a file holds before it is replaced: from the file
// the name leads to, else from the file the caller holds; nothing to keep is
// no failure; what stands in the copy's place is treated as any target.
TEST(FileReplacement, BackupCopyKeepsWhatTheFileHolds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.veskiot"));
    const QString backup = path + QStringLiteral(".bak");
    int code = -1;
    // Nothing there, or nothing in it: nothing to keep.
    EXPECT_TRUE(KeepBackupCopy(path, backup, nullptr, &code));
    Write(path, "");
    EXPECT_TRUE(KeepBackupCopy(path, backup, nullptr, &code));
    EXPECT_FALSE(QFileInfo::exists(backup));

    Write(path, "on the disk");
    QFile held(dir.filePath(QStringLiteral("held")));
    Write(held.fileName(), "what the program holds");
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    ASSERT_TRUE(KeepBackupCopy(path, backup, &held, &code));
    EXPECT_EQ(Read(backup), QByteArray("on the disk"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(KeepBackupCopy(path, backup, &held, &code));
    EXPECT_EQ(Read(backup), QByteArray("what the program holds"));

    // In the copy's place: a pipe is refused at once, a copy another program holds is left alone.
    Write(path, "new");
    ASSERT_TRUE(QFile::remove(backup));
    ASSERT_EQ(::mkfifo(QFile::encodeName(backup).constData(), 0600), 0);
    EXPECT_FALSE(KeepBackupCopy(path, backup, nullptr, &code));
    EXPECT_EQ(code, ESPIPE);
    ASSERT_TRUE(QFile::remove(backup));
    Write(backup, "older copy");
    const int other = ::open(QFile::encodeName(backup).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(KeepBackupCopy(path, backup, nullptr, &code));
    EXPECT_EQ(code, EWOULDBLOCK);
    ::close(other);
    EXPECT_EQ(Read(backup), QByteArray("older copy"));
    // A pipe where the file is: not read (it would wait for a writer).
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(KeepBackupCopy(pipe, pipe + QStringLiteral(".bak"), nullptr, &code));
    EXPECT_EQ(code, ENODEV);
}

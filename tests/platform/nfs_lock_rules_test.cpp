// Locks and syncs as file systems that are not the machine's own treat
// them. NFS emulates a whole-file lock with a byte-range lock, which needs a
// handle that may write for an exclusive lock and one that may read for a
// shared one (EBADF otherwise); and a folder's sync can fail after a
// rename. This test program takes the C library's flock and fsync for its
// own, so that a test can switch these rules on; switched off they are the
// system's.
#include "platform/file_replacement.h"
#include "platform/locked_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
std::atomic<bool> gNfsLockRules {false};
std::atomic<int> gFolderSyncError {0};
} // namespace

extern "C" int flock(int aHandle, int aOperation) noexcept
{
    if (gNfsLockRules && !(aOperation & LOCK_UN)) {
        const int access = ::fcntl(aHandle, F_GETFL) & O_ACCMODE;
        if (((aOperation & LOCK_EX) && access == O_RDONLY) || ((aOperation & LOCK_SH) && access == O_WRONLY)) {
            errno = EBADF;
            return -1;
        }
    }
    return int(::syscall(SYS_flock, aHandle, aOperation));
}

extern "C" int fsync(int aHandle)
{
    struct stat info;
    if (const int code = gFolderSyncError.load(); code != 0 && ::fstat(aHandle, &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = code;
        return -1;
    }
    return int(::syscall(SYS_fsync, aHandle));
}

using namespace vesk::platform;

namespace
{
struct TRulesOn
{
    explicit TRulesOn(std::atomic<bool>& aRule) : rule(aRule) { rule = true; }
    ~TRulesOn() { rule = false; }
    std::atomic<bool>& rule;
};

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

QStringList Entries(const QString& aFolder)
{
    return QDir(aFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Another program's exclusive lock, taken as these rules allow it.
struct THeld
{
    explicit THeld(const QString& aPath) : fd(::open(QFile::encodeName(aPath).constData(), O_RDWR | O_CLOEXEC))
    {
        held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~THeld()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
    bool held = false;
};
} // namespace

// Under these rules the leftover of a cut-off save goes with the next save,
// a target another program holds is not replaced, a record asked for
// exclusively but only read is locked, and a file that is only read is held
// shared.
TEST(NfsLockRules, LeftoversGoHeldTargetsStayRecordsAreLocked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Haus.veskiot"));
    Write(path, "old");
    const QString leftover = dir.filePath(QStringLiteral(".Haus.veskiot.new-c0td0wn0"));
    Write(leftover, "cut off");
    TRulesOn rules(gNfsLockRules);

    ASSERT_TRUE(ReplaceFileContent(path, "new"));
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("Haus.veskiot")});

    {
        THeld other(path);
        ASSERT_TRUE(other.held);
        TFileReplacement file(path, TFileReplacement::roRefuseHeldTarget);
        EXPECT_FALSE(file.Open());
        EXPECT_EQ(file.ErrorCode(), EWOULDBLOCK);
        EXPECT_EQ(Read(path), QByteArray("new"));
    }

    const QString record = dir.filePath(QStringLiteral(".record"));
    Write(record, "record");
    int code = 0;
    std::unique_ptr<QFile> locked = OpenLockedFile(record, QIODevice::ReadOnly, true, nullptr, &code);
    ASSERT_NE(locked, nullptr) << code;
    EXPECT_NE(::fcntl(locked->handle(), F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_EQ(locked->readAll(), QByteArray("record"));
    EXPECT_FALSE(THeld(record).held);
    locked.reset();
    std::unique_ptr<QFile> reader = OpenLockedFile(record, QIODevice::ReadOnly, false, nullptr, &code);
    ASSERT_NE(reader, nullptr) << code;
    EXPECT_FALSE(THeld(record).held);
}

// A read-only leftover (the new file of a read-only file: a program an
// update places) opens only for reading for anyone but root, and these rules
// refuse an exclusive lock on such a handle; it goes all the same, while one
// its writer still holds stays.
TEST(NfsLockRules, ReadOnlyLeftoversGoToo)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString left = folder + QStringLiteral("/.tessaro.new-c0td0wn0");
    const QString written = folder + QStringLiteral("/.helper.new-wr1t1ng0");
    Write(left, "cut off");
    Write(written, "being written");
    // The writer made its file and holds it from the first byte on.
    THeld writer(written);
    ASSERT_TRUE(writer.held);
    for (const QString& path : {left, written})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0555), 0);
    // Root may open any file for writing: the sweep runs as another user,
    // to whom the folder and the files belong.
    constexpr uid_t cUser = 65534;
    const bool asOther = ::geteuid() == 0;
    if (asOther) {
        for (const QString& path : {dir.path(), folder, left, written})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), cUser, cUser), 0);
    }
    TRulesOn rules(gNfsLockRules);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (asOther && (::setgroups(0, nullptr) != 0 || ::setresgid(cUser, cUser, cUser) != 0 || ::setresuid(cUser, cUser, cUser) != 0))
            ::_exit(3);
        if (::open(QFile::encodeName(left).constData(), O_RDWR | O_CLOEXEC) >= 0)
            ::_exit(4); // the file is not read-only to this user
        ::_exit(RemoveNewFileLeftovers(folder) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 0: one is held, and said so.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Entries(folder), QStringList{QStringLiteral(".helper.new-wr1t1ng0")});
}

// A folder that cannot be synced after the rename: the replacement has
// failed and says why; its file stands under the name and can be taken.
TEST(NfsLockRules, FolderThatCannotBeSyncedIsAFailedReplacement)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Haus.veskiot"));
    Write(path, "old");
    gFolderSyncError = EIO;
    TFileReplacement file(path, TFileReplacement::roLockNew);
    const bool opened = file.Open() && file.Write(QByteArray("new"));
    const bool committed = opened && file.Commit();
    gFolderSyncError = 0;
    ASSERT_TRUE(opened);
    EXPECT_FALSE(committed);
    EXPECT_EQ(file.ErrorCode(), EIO);
    EXPECT_TRUE(file.Committed());
    EXPECT_EQ(Read(path), QByteArray("new"));
    EXPECT_NE(file.TakeFile(), nullptr);
    // A file system that cannot sync folders at all (EINVAL): the save stands.
    gFolderSyncError = EINVAL;
    int code = 0;
    EXPECT_TRUE(ReplaceFileContent(path, "newer", &code));
    gFolderSyncError = 0;
    EXPECT_EQ(Read(path), QByteArray("newer"));
}

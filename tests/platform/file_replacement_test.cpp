// A file's new content is written beside it and put in place whole: any
// failure on the way leaves the old file byte for byte and no stray file.
#include "common/file_permissions.h"
#include "common/file_snapshot.h"
#include "common/small_disk.h"
#include "platform/file_replacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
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

namespace
{
// Users and a group of a shared folder: the owner of the files, a member
// of the group who saves them, and a user the ACL names.
constexpr uid_t cOwner = 2002, cSaver = 2001, cNamed = 2003;
constexpr gid_t cShared = 3000;

QString TakeOwnership(const QString& aPath, uid_t aUser, gid_t aGroup, mode_t aMode)
{
    const QByteArray path = QFile::encodeName(aPath);
    if (::chown(path.constData(), aUser, aGroup) != 0 || ::chmod(path.constData(), aMode) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}
} // namespace

// A file of a shared group folder saved by a member of its group who does
// not own it: the new file keeps the group (the owner is the saver's, the
// only owner he may give, and an ACL entry keeps the old owner's rights),
// its ACL and its attributes, then its mode, so that the owner and the user
// the ACL names still reach it; on tmpfs and,
// where they can be mounted, ext4 and btrfs. A save that fails leaves the
// old file as it was, rights and all.
TEST(FileReplacement, NewFileTakesTheGroupAclAndAttributesOfTheOldOne)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as other users needs root";
    std::vector<TNamedDisk> disks = SaveTestDisks();
    int tried = 0;
    for (TNamedDisk& d : disks) {
        SCOPED_TRACE(d.name);
        if (!UsableOrSkipped(d))
            continue;
        // Other users reach the disk's folder, and the shared folder through their group.
        ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(d.disk->Path()).path()).constData(), 0711), 0);
        const QString folder = d.disk->Path(QStringLiteral("gruppe"));
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_EQ(TakeOwnership(folder, cOwner, cShared, 0770), QString());
        ASSERT_TRUE(SetAcl(folder, QStringLiteral("u:%1:x").arg(cNamed)));
        const QString path = folder + QStringLiteral("/Haus.veskiot");
        Write(path, "the owner's content");
        QString why;
        // The group may write as the owner may (the ACL's group entry).
        if (!SetAcl(path, QStringLiteral("u:%1:rw,g::rw").arg(cNamed), &why) ||
            !SetAttribute(path, QStringLiteral("user.comment"), QStringLiteral("Haus"), &why))
            GTEST_SKIP() << why.toStdString();
        ASSERT_EQ(TakeOwnership(path, cOwner, cShared, 0660), QString());
        const TFileSnapshot old = TFileSnapshot::Of(path);
        ASSERT_EQ(old.Attributes.count("system.posix_acl_access"), 1u);
        ASSERT_EQ(old.Attributes.count("user.comment"), 1u);
        ++tried;
        {
            TActAsUser saver(cSaver, cSaver, {cSaver, cShared});
            ASSERT_TRUE(saver.Acts());
            {
                TFileReplacement dropped(path);
                ASSERT_TRUE(dropped.Open());
                ASSERT_TRUE(dropped.Write(QByteArray("never placed")));
            }
            EXPECT_EQ(TFileSnapshot::Of(path), old);
            EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("Haus.veskiot")});
            int code = 0;
            ASSERT_TRUE(ReplaceFileContent(path, "the saver's content", &code)) << code;
        }
        const TFileSnapshot saved = TFileSnapshot::Of(path);
        EXPECT_EQ(saved.Content, QByteArray("the saver's content"));
        EXPECT_EQ(saved.Owner, cSaver);
        EXPECT_EQ(saved.Group, cShared);
        EXPECT_EQ(saved.Mode, mode_t(0660));
        // The attribute as it was; the ACL names the owner the saver could not keep.
        EXPECT_EQ(saved.Attributes.at("user.comment"), old.Attributes.at("user.comment"));
        EXPECT_EQ(saved.Attributes.count("system.posix_acl_access"), 1u);
        for (uid_t user : {cOwner, cNamed}) {
            TActAsUser other(user, user, {user, user == cOwner ? cShared : user});
            ASSERT_TRUE(other.Acts());
            QFile reached(path);
            EXPECT_TRUE(reached.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) << user;
        }
        // As root: the owner goes back too.
        ASSERT_EQ(TakeOwnership(path, cOwner, cShared, 0660), QString());
        const TFileSnapshot given = TFileSnapshot::Of(path);
        ASSERT_TRUE(ReplaceFileContent(path, "root's content"));
        EXPECT_TRUE(TFileSnapshot::Of(path).SameRights(given));
        EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("Haus.veskiot")});
    }
    if (tried == 0)
        GTEST_SKIP() << "no file system could be mounted here";
}

// The ".bak" copy may be read by whom the copied file may be read: its mode,
// group, ACL and attributes, not the user's defaults for new files nor the
// wider rights of an older copy; also when the copy comes from the file the
// program holds.
TEST(FileReplacement, BackupCopyTakesTheRightsOfTheFileItCopies)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("privat.veskiot"));
    const QString backup = path + QStringLiteral(".bak");
    Write(path, "passwords of the brokers");
    QString why;
    if (!SetAcl(path, QStringLiteral("u:%1:r").arg(cNamed), &why) || !SetAttribute(path, QStringLiteral("user.comment"), QStringLiteral("privat"), &why))
        GTEST_SKIP() << why.toStdString();
    ASSERT_EQ(TakeOwnership(path, ::geteuid(), ::geteuid() == 0 ? cShared : ::getegid(), 0600), QString());
    const TFileSnapshot original = TFileSnapshot::Of(path);
    const mode_t oldMask = ::umask(022);
    const auto keptAsPrivate = [&] {
        const TFileSnapshot copy = TFileSnapshot::Of(backup);
        EXPECT_EQ(copy.Content, original.Content);
        EXPECT_TRUE(copy.SameRights(original)) << ::testing::PrintToString(copy) << " against " << ::testing::PrintToString(original);
    };
    {
        SCOPED_TRACE("the first copy");
        ASSERT_TRUE(KeepBackupCopy(path, backup));
        keptAsPrivate();
    }
    {
        SCOPED_TRACE("an older copy open to all");
        Write(backup, "older copy");
        ASSERT_EQ(::chmod(QFile::encodeName(backup).constData(), 0644), 0);
        ASSERT_TRUE(SetAttribute(backup, QStringLiteral("user.other"), QStringLiteral("x")));
        ASSERT_TRUE(KeepBackupCopy(path, backup));
        keptAsPrivate();
    }
    {
        SCOPED_TRACE("from the file the program holds");
        QFile held(path);
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        const QString moved = dir.filePath(QStringLiteral("moved"));
        ASSERT_TRUE(QFile::rename(path, moved));
        ASSERT_EQ(::chmod(QFile::encodeName(backup).constData(), 0666), 0);
        ASSERT_TRUE(KeepBackupCopy(path, backup, &held));
        keptAsPrivate();
    }
    ::umask(oldMask);
}

// The ".bak" copy, written whole beside its place, takes that place only
// with the new content: where the new content cannot take the file's place
// at the last step (another program put a folder there), the older ".bak"
// stays, or no ".bak" where there was none, and nothing is left beside
// them; where it can, the older ".bak" goes and nothing else is left. In
// the test's folder (the copy and the older one swapped in one step) and on
// FAT (in the kernel or through FUSE), where they cannot be (the older one
// is renamed aside first).
TEST(FileReplacement, BackupTakesItsPlaceOnlyWithTheNewContent)
{
    QTemporaryDir own;
    struct TDisk
    {
        const char* name;
        QString folder;
        std::unique_ptr<TTestDisk> disk;
    };
    std::vector<TDisk> disks;
    disks.push_back({"test folder", own.path(), nullptr});
    disks.push_back({"vfat", QString(), std::make_unique<TLoopDisk>(QStringLiteral("vfat"), 4 << 20)});
    disks.push_back({"FAT through FUSE", QString(), std::make_unique<TReattachedDisk>(QStringLiteral("fusefat"), 4 << 20)});
    for (TDisk& d : disks) {
        SCOPED_TRACE(d.name);
        if (d.disk && !d.disk->Available()) {
            std::cout << "left out: " << d.name << ": " << d.disk->Why().toStdString() << std::endl;
            continue;
        }
        const QString folder = d.disk ? d.disk->Path() : d.folder;
        const QString path = folder + QStringLiteral("/Haus.veskiot"), backup = path + QStringLiteral(".bak"),
                      moved = folder + QStringLiteral("/weg.veskiot");
        for (const bool older : {true, false}) {
            SCOPED_TRACE(older ? "with an older .bak" : "without a .bak");
            Write(path, "old");
            if (older)
                Write(backup, "older");
            TFileReplacement file(path), copy(backup);
            ASSERT_TRUE(file.Open());
            ASSERT_TRUE(file.Write(QByteArray("new")));
            ASSERT_TRUE(file.Ready());
            ASSERT_TRUE(PrepareBackupCopy(path, copy));
            ASSERT_NE(copy.File(), nullptr);
            ASSERT_TRUE(QFile::rename(path, moved));
            ASSERT_TRUE(QDir().mkdir(path));
            EXPECT_FALSE(file.Commit(-1, &copy));
            EXPECT_EQ(file.ErrorCode(), EISDIR);
            EXPECT_EQ(Read(backup), older ? QByteArray("older") : QByteArray());
            EXPECT_EQ(QFileInfo::exists(backup), older);
            EXPECT_EQ(Read(moved), QByteArray("old"));
            const QStringList left = older ? QStringList{QStringLiteral("Haus.veskiot"), QStringLiteral("Haus.veskiot.bak"), QStringLiteral("weg.veskiot")}
                                           : QStringList{QStringLiteral("Haus.veskiot"), QStringLiteral("weg.veskiot")};
            EXPECT_EQ(Entries(folder), left);
            ASSERT_TRUE(QDir().rmdir(path));
            ASSERT_TRUE(QFile::rename(moved, path));

            TFileReplacement again(path), againCopy(backup);
            ASSERT_TRUE(again.Open());
            ASSERT_TRUE(again.Write(QByteArray("new")));
            ASSERT_TRUE(again.Ready());
            ASSERT_TRUE(PrepareBackupCopy(path, againCopy));
            ASSERT_TRUE(again.Commit(-1, &againCopy));
            EXPECT_EQ(Read(path), QByteArray("new"));
            EXPECT_EQ(Read(backup), QByteArray("old"));
            EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("Haus.veskiot"), QStringLiteral("Haus.veskiot.bak")}));
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_TRUE(QFile::remove(backup));
        }
    }
}

// On file systems that keep no attributes (ramfs; FAT where it can be
// mounted) a file is replaced and copied all the same.
TEST(FileReplacement, FileSystemWithoutAttributesTakesTheNewContent)
{
    struct TDisk
    {
        const char* name;
        std::unique_ptr<TTestDisk> disk;
    };
    std::vector<TDisk> disks;
    disks.push_back({"ramfs", std::make_unique<TRamDisk>()});
    disks.push_back({"vfat", std::make_unique<TLoopDisk>(QStringLiteral("vfat"), 4 << 20)});
    int tried = 0;
    for (TDisk& d : disks) {
        SCOPED_TRACE(d.name);
        if (!d.disk->Available()) {
            std::cout << "left out: " << d.name << ": " << d.disk->Why().toStdString() << std::endl;
            continue;
        }
        ++tried;
        const QString path = d.disk->Path(QStringLiteral("haus.veskiot"));
        Write(path, "old");
        ::chmod(QFile::encodeName(path).constData(), 0640);
        const TFileSnapshot old = TFileSnapshot::Of(path);
        EXPECT_TRUE(old.Attributes.empty());
        ASSERT_TRUE(KeepBackupCopy(path, path + QStringLiteral(".bak")));
        ASSERT_TRUE(ReplaceFileContent(path, "new"));
        EXPECT_EQ(Read(path), QByteArray("new"));
        EXPECT_TRUE(TFileSnapshot::Of(path).SameRights(old));
        EXPECT_TRUE(TFileSnapshot::Of(path + QStringLiteral(".bak")).SameRights(old));
        EXPECT_EQ(Read(path + QStringLiteral(".bak")), QByteArray("old"));
    }
    if (tried == 0)
        GTEST_SKIP() << "no such file system could be mounted here";
}

// A save cut off (the program killed) leaves its new file beside the
// target; the next replacement of that target removes it, but not one that
// a save still writes (locked while written), nor anything of another name,
// a folder, a pipe or a link.
TEST(FileReplacement, LeftoversOfCutOffSavesGoOnesBeingWrittenStay)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    Write(path, "old");
    const QStringList others = {QStringLiteral(".doc.txt.new-abc"), QStringLiteral(".doc.txt.new-ABCDEFGH"), QStringLiteral(".other.txt.new-abcdefgh"),
                                QStringLiteral("doc.txt.new-abcdefgh")};
    for (const QString& name : others)
        Write(dir.filePath(name), "not a leftover of doc.txt");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".doc.txt.new-folder12")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral(".doc.txt.new-pipe1234"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral(".other.txt.new-abcdefgh")), dir.filePath(QStringLiteral(".doc.txt.new-link1234"))));
    const QStringList lasting = QStringList(others) << QStringLiteral(".doc.txt.new-folder12") << QStringLiteral(".doc.txt.new-link1234")
                                                    << QStringLiteral(".doc.txt.new-pipe1234") << QStringLiteral("doc.txt");

    // Another program writes its new content and stops before the commit.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        TFileReplacement file(path);
        const bool written = file.Open() && file.Write(Pattern(8192, 'w'));
        (void)!::write(ready[1], written ? "1" : "0", 1);
        ::pause();
        ::_exit(0);
    }
    // A writer that dies early closes its end: no wait for ever.
    ::close(ready[1]);
    char written = 0;
    const ssize_t got = ::read(ready[0], &written, 1);
    ::close(ready[0]);
    if (got != 1 || written != '1') {
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        FAIL() << "the writer did not write";
    }
    QStringList beingWritten = Entries(dir.path());
    for (const QString& name : lasting)
        beingWritten.removeAll(name);
    ASSERT_EQ(beingWritten.size(), 1);
    const QString inWork = dir.filePath(beingWritten.first());
    // And one of a save that was cut off before.
    const QString unheld = dir.filePath(QStringLiteral(".doc.txt.new-00000000"));
    Write(unheld, Pattern(4096, 'l'));

    ASSERT_TRUE(ReplaceFileContent(path, "second"));
    EXPECT_FALSE(QFileInfo::exists(unheld));
    EXPECT_EQ(Read(inWork), Pattern(8192, 'w'));
    QStringList expected = QStringList(lasting) << beingWritten.first();
    expected.sort();
    EXPECT_EQ(Entries(dir.path()), expected);

    // Killed: its new file is held by nobody now and goes with the next save.
    ::kill(writer, SIGKILL);
    ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
    ASSERT_TRUE(ReplaceFileContent(path, "third"));
    EXPECT_EQ(Read(path), QByteArray("third"));
    expected.removeAll(beingWritten.first());
    EXPECT_EQ(Entries(dir.path()), expected);
    EXPECT_EQ(Read(dir.filePath(QStringLiteral(".other.txt.new-abcdefgh"))), QByteArray("not a leftover of doc.txt"));
}

// A file mounted on its name cannot be replaced there: refused before
// anything is written, with the reason in words.
TEST(FileReplacement, FileMountedOnItsNameIsRefusedBeforeAnythingIsWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("quelle"));
    const QString path = dir.filePath(QStringLiteral("Haus.veskiot"));
    Write(source, "mounted content");
    Write(path, "hidden below");
    TBindMount mount(source, path);
    if (!mount.Mounted())
        GTEST_SKIP() << mount.Why().toStdString();
    TFileReplacement file(path, TFileReplacement::roFollowLink);
    EXPECT_FALSE(file.Open());
    EXPECT_EQ(file.ErrorCode(), EBUSY);
    EXPECT_FALSE(file.ErrorText().contains(QStringLiteral("EBUSY")));
    EXPECT_EQ(Entries(dir.path()), (QStringList{QStringLiteral("Haus.veskiot"), QStringLiteral("quelle")}));
    EXPECT_EQ(Read(path), QByteArray("mounted content"));
    // Its ".bak" copy is an ordinary file and is made.
    EXPECT_TRUE(KeepBackupCopy(path, path + QStringLiteral(".bak")));
    EXPECT_EQ(Read(path + QStringLiteral(".bak")), QByteArray("mounted content"));
}

namespace
{
// Another user who opens every hidden file the moment it appears in a
// folder and keeps it open, to read later whatever it comes to hold: a
// process of its own, changed to that user, woken by inotify.
class TPeekingUser
{
public:
    TPeekingUser(const QString& aFolder, uid_t aUser)
    {
        int ready[2];
        if (::pipe(fStop) != 0 || ::pipe(fResult) != 0 || ::pipe(ready) != 0)
            return;
        const QByteArray folder = QFile::encodeName(aFolder);
        fChild = ::fork();
        if (fChild == 0) {
            ::close(ready[0]);
            ::close(fStop[1]);
            ::close(fResult[0]);
            Peek(folder.constData(), aUser, ready[1]);
        }
        ::close(ready[1]);
        ::close(fStop[0]);
        ::close(fResult[1]);
        char c = 0;
        fWatching = fChild > 0 && ::read(ready[0], &c, 1) == 1 && c == '1';
        ::close(ready[0]);
    }
    ~TPeekingUser()
    {
        if (fChild > 0) {
            ::kill(fChild, SIGKILL);
            ::waitpid(fChild, nullptr, 0);
        }
    }
    bool Watching() const { return fWatching; }
    // Stops, reads what every opened file holds now; the files opened and the bytes read.
    std::pair<long, long> Finish()
    {
        (void)!::write(fStop[1], "x", 1);
        long result[2] = {-1, -1};
        if (::read(fResult[0], result, sizeof result) != sizeof result)
            result[0] = result[1] = -1;
        ::waitpid(fChild, nullptr, 0);
        fChild = -1;
        return {result[0], result[1]};
    }

private:
    // The child: raw system calls only.
    [[noreturn]] void Peek(const char* aFolder, uid_t aUser, int aReady)
    {
        const bool changed = ::setgroups(0, nullptr) == 0 && ::setresgid(aUser, aUser, aUser) == 0 && ::setresuid(aUser, aUser, aUser) == 0;
        const int watch = ::inotify_init1(IN_CLOEXEC);
        const bool watching = changed && watch >= 0 && ::inotify_add_watch(watch, aFolder, IN_CREATE) >= 0;
        (void)!::write(aReady, watching ? "1" : "0", 1);
        if (!watching)
            ::_exit(1);
        static int opened[8192];
        long count = 0;
        static char events[65536];
        char path[4096];
        const size_t folderLength = std::strlen(aFolder);
        std::memcpy(path, aFolder, folderLength);
        path[folderLength] = '/';
        for (;;) {
            struct pollfd polled[2] = {{watch, POLLIN, 0}, {fStop[0], POLLIN, 0}};
            if (::poll(polled, 2, -1) < 0)
                continue;
            if (polled[0].revents & POLLIN) {
                const ssize_t n = ::read(watch, events, sizeof events);
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
                    at += ssize_t(sizeof(struct inotify_event) + event->len);
                    if (event->len == 0 || event->name[0] != '.' || folderLength + 2 + std::strlen(event->name) > sizeof path)
                        continue;
                    std::strcpy(path + folderLength + 1, event->name);
                    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0 && count < long(sizeof opened / sizeof *opened))
                        opened[count++] = fd;
                }
            } else if (polled[1].revents) {
                break;
            }
        }
        long bytes = 0;
        static char block[65536];
        for (long i = 0; i < count; ++i)
            for (ssize_t n; (n = ::read(opened[i], block, sizeof block)) > 0;)
                bytes += n;
        const long result[2] = {count, bytes};
        (void)!::write(fResult[1], result, sizeof result);
        ::_exit(0);
    }

    pid_t fChild = -1;
    int fStop[2] = {-1, -1};
    int fResult[2] = {-1, -1};
    bool fWatching = false;
};
} // namespace

// A private file (0600) saved again and again, and its ".bak" copied, while
// another user opens each new hidden file the moment it appears: he never
// gets one open, so he reads nothing of what they come to hold, even with a
// umask that gives new files to everyone to read; on the machine's own file
// system and on tmpfs.
TEST(FileReplacement, NewFileIsTheUsersAloneUntilItHasTheOldFilesRights)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's look needs root";
    constexpr uid_t cPeeker = 2201;
    QTemporaryDir local;
    TSmallDisk memory(64 << 20);
    std::vector<std::pair<const char*, QString>> folders = {{"local", local.filePath(QStringLiteral("privat"))}};
    if (memory.Available()) {
        ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(memory.Path()).path()).constData(), 0711), 0);
        folders.push_back({"tmpfs", memory.Path(QStringLiteral("privat"))});
    } else {
        std::cout << "left out: tmpfs: " << memory.Why().toStdString() << std::endl;
    }
    ASSERT_EQ(::chmod(QFile::encodeName(local.path()).constData(), 0711), 0);
    const mode_t oldMask = ::umask(022);
    const QByteArray content = Pattern(256 << 10, 'p');
    for (const auto& [kind, folder] : folders) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        const QString path = folder + QStringLiteral("/Haus.veskiot");
        Write(path, content);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        TPeekingUser peeker(folder, cPeeker);
        ASSERT_TRUE(peeker.Watching());
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(KeepBackupCopy(path, path + QStringLiteral(".bak")));
            ASSERT_TRUE(ReplaceFileContent(path, content));
        }
        const auto [opened, read] = peeker.Finish();
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(read, 0);
        EXPECT_EQ(ModeOf(path), mode_t(0600));
        EXPECT_EQ(ModeOf(path + QStringLiteral(".bak")), mode_t(0600));
    }
    ::umask(oldMask);
}

namespace
{
// Who may use a file: the old owner (also in the file's second group), the
// saver (in the folder's group only), a member of each group, a stranger.
constexpr uid_t cA = 2301, cB = 2302, cMemberG = 2303, cMemberG2 = 2304, cStranger = 2305;
constexpr gid_t cG = 3301, cG2 = 3302;
struct TProbe
{
    const char* name;
    uid_t user;
    std::vector<gid_t> groups;
};
const std::vector<TProbe> cProbes = {{"A", cA, {cA, cG2}},
                                     {"member of G", cMemberG, {cMemberG, cG}},
                                     {"member of G2", cMemberG2, {cMemberG2, cG2}},
                                     {"stranger", cStranger, {cStranger}}};

std::map<std::string, TFileAccessOf> AccessOfAll(const QString& aPath)
{
    std::map<std::string, TFileAccessOf> all;
    const QByteArray path = QFile::encodeName(aPath);
    for (const TProbe& p : cProbes)
        all[p.name] = AccessAs(path.constData(), p.user, p.user, p.groups);
    return all;
}

std::string Describe(const std::map<std::string, TFileAccessOf>& aAccess)
{
    std::string text;
    for (const auto& [name, access] : aAccess)
        text += name + ":" + (access.Read ? "r" : "-") + (access.Write ? "w" : "-") + " ";
    return text;
}
} // namespace

// A file saved by a user who can keep neither its owner nor (in two cases)
// its group: (a) A's file of group G2 in a setgid folder of group G, saved by
// B of G; (b) A's file of group G with an ACL entry for B, who is not in G;
// (c) the same where G may only read. Afterwards everyone who could read or
// write it still can and nobody else can (an ACL gives the old owner and
// group their rights); on tmpfs and an ext4 disk. Where the file system has
// no ACL (ramfs), nothing is written and the replacement says why; agreed
// to, the file is the saver's and his group gains nothing.
TEST(FileReplacement, SaveByAUserWhoCannotKeepOwnerOrGroupKeepsWhoMayUseTheFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as other users needs root";
    struct TCase
    {
        const char* name;
        gid_t group;
        const char* acl; // nullptr: none
        bool setgidFolder;
    };
    const TCase cases[] = {{"(a) setgid folder", cG2, nullptr, true},
                           {"(b) named entry for the saver", cG, "u:2302:rw", false},
                           {"(c) the group may only read", cG, "u:2302:rw,g::r", false}};
    struct TDisk
    {
        const char* name;
        std::unique_ptr<TTestDisk> disk;
    };
    std::vector<TDisk> disks;
    disks.push_back({"tmpfs", std::make_unique<TSmallDisk>(4 << 20)});
    disks.push_back({"ext4", std::make_unique<TLoopDisk>(QStringLiteral("ext4"), 8 << 20)});
    int tried = 0;
    for (TDisk& d : disks) {
        SCOPED_TRACE(d.name);
        if (!d.disk->Available()) {
            std::cout << "left out: " << d.name << ": " << d.disk->Why().toStdString() << std::endl;
            continue;
        }
        ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(d.disk->Path()).path()).constData(), 0711), 0);
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.name);
            const QString folder = d.disk->Path(QString::fromLatin1(c.name).left(3).remove(QLatin1Char('(')).remove(QLatin1Char(')')));
            ASSERT_TRUE(QDir().mkdir(folder));
            ASSERT_EQ(TakeOwnership(folder, 0, c.setgidFolder ? cG : 0, c.setgidFolder ? 02775 : 0777), QString());
            const QString path = folder + QStringLiteral("/Haus.veskiot");
            Write(path, "A's content");
            ASSERT_EQ(TakeOwnership(path, cA, c.group, 0660), QString());
            QString why;
            if (c.acl && !SetAcl(path, QString::fromLatin1(c.acl), &why))
                GTEST_SKIP() << why.toStdString();
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0660), 0);
            const auto before = AccessOfAll(path);
            ++tried;
            {
                TActAsUser saver(cB, cB, {cB, cG});
                ASSERT_TRUE(saver.Acts());
                int code = 0;
                ASSERT_TRUE(ReplaceFileContent(path, "B's content", &code)) << SystemErrorName(code).toStdString();
                ASSERT_TRUE(KeepBackupCopy(path, path + QStringLiteral(".bak")));
            }
            EXPECT_EQ(Read(path), QByteArray("B's content"));
            for (const QString& file : {path, path + QStringLiteral(".bak")}) {
                const auto after = AccessOfAll(file);
                EXPECT_EQ(after, before) << file.toStdString() << ": before " << Describe(before) << ", after " << Describe(after);
                EXPECT_EQ(AccessAs(QFile::encodeName(file).constData(), cB, cB, {cB, cG}), (TFileAccessOf{true, true}));
            }
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "no file system with ACLs could be mounted here";

    TRamDisk ram;
    if (!ram.Available()) {
        std::cout << "left out: ramfs: " << ram.Why().toStdString() << std::endl;
        return;
    }
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(ram.Path()).path()).constData(), 0711), 0);
    const QString folder = ram.Path(QStringLiteral("a"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(TakeOwnership(folder, 0, cG, 02775), QString());
    const QString path = folder + QStringLiteral("/Haus.veskiot");
    Write(path, "A's content");
    ASSERT_EQ(TakeOwnership(path, cA, cG2, 0660), QString());
    const TFileSnapshot old = TFileSnapshot::Of(path);
    {
        TActAsUser saver(cB, cB, {cB, cG});
        ASSERT_TRUE(saver.Acts());
        TFileReplacement file(path);
        EXPECT_FALSE(file.Open());
        EXPECT_TRUE(file.RightsNotKept());
        EXPECT_TRUE(file.ErrorText().contains(QStringLiteral("ACL"))) << file.ErrorText().toStdString();
    }
    EXPECT_EQ(TFileSnapshot::Of(path), old);
    EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("Haus.veskiot")});
    {
        TActAsUser saver(cB, cB, {cB, cG});
        ASSERT_TRUE(saver.Acts());
        TFileReplacement file(path, TFileReplacement::roHandOverRights);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write(QByteArray("B's content")));
        ASSERT_TRUE(file.Commit());
    }
    const TFileSnapshot handed = TFileSnapshot::Of(path);
    EXPECT_EQ(handed.Owner, cB);
    EXPECT_EQ(handed.Group, cG);
    // The folder's group had no right to the file and gains none.
    EXPECT_EQ(handed.Mode, mode_t(0600));
}

// The inode flags a user gave his file (no dump, no access time; no
// copy-on-write on btrfs) stay with its new content and its ".bak".
TEST(FileReplacement, InodeFlagsOfTheFileAreKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    struct TDisk
    {
        const char* name;
        std::unique_ptr<TTestDisk> disk;
        int flags;
    };
    std::vector<TDisk> disks;
    disks.push_back({"ext4", std::make_unique<TLoopDisk>(QStringLiteral("ext4"), 8 << 20), FS_NODUMP_FL | FS_NOATIME_FL});
    disks.push_back({"btrfs", std::make_unique<TLoopDisk>(QStringLiteral("btrfs"), 16 << 20), FS_NODUMP_FL | FS_NOATIME_FL | FS_NOCOW_FL});
    const auto flagsOf = [](const QString& aPath) {
        const int fd = ::open(QFile::encodeName(aPath).constData(), O_RDONLY | O_CLOEXEC);
        int flags = -1;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
            flags = -1;
        if (fd >= 0)
            ::close(fd);
        return flags;
    };
    int tried = 0;
    for (TDisk& d : disks) {
        SCOPED_TRACE(d.name);
        if (!d.disk->Available()) {
            std::cout << "left out: " << d.name << ": " << d.disk->Why().toStdString() << std::endl;
            continue;
        }
        const QString path = d.disk->Path(QStringLiteral("Haus.veskiot"));
        // Set while empty (no copy-on-write takes only then), then written.
        Write(path, QByteArray());
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int flags = 0;
        ASSERT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
        flags |= d.flags;
        ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << std::strerror(errno);
        ASSERT_EQ(::write(fd, "old", 3), 3);
        ::close(fd);
        ASSERT_EQ(flagsOf(path) & d.flags, d.flags);
        ++tried;
        ASSERT_TRUE(KeepBackupCopy(path, path + QStringLiteral(".bak")));
        ASSERT_TRUE(ReplaceFileContent(path, "new"));
        EXPECT_EQ(Read(path), QByteArray("new"));
        EXPECT_EQ(flagsOf(path) & d.flags, d.flags);
        EXPECT_EQ(flagsOf(path + QStringLiteral(".bak")) & d.flags, d.flags);
    }
    if (tried == 0)
        GTEST_SKIP() << "no file system with inode flags could be mounted here";
}

namespace
{
// A file's owner A, the saver C (whose only group is CG, so he keeps neither
// owner nor group), and who may look: Y in the file's group G and in CG, V in
// the named group T and in CG, W in CG alone, a stranger.
constexpr uid_t cOwnerA = 2311, cSaverC = 2312, cInGAndCG = 2313, cInTAndCG = 2314, cInCG = 2315, cNobodyOfThem = 2316;
constexpr gid_t cFileGroupG = 3311, cSaversGroupCG = 3312, cNamedGroupT = 3313;
QString GroupNameOf(gid_t aGroup)
{
    const group* found = ::getgrgid(aGroup);
    return found ? QString::fromLocal8Bit(found->gr_name) : QString::number(aGroup);
}
const std::vector<TProbe> cGroupProbes = {{"Y (G and CG)", cInGAndCG, {cFileGroupG, cSaversGroupCG}},
                                          {"V (T and CG)", cInTAndCG, {cNamedGroupT, cSaversGroupCG}},
                                          {"W (CG)", cInCG, {cSaversGroupCG}},
                                          {"stranger", cNobodyOfThem, {cNobodyOfThem}}};
} // namespace

// Group entries of an ACL add up: a user in two of the file's groups may do
// what either may. A file of A and G that G may not read (others may), saved
// by C who can give it neither to A nor to G: the new file would belong to
// C's group CG, and nobody may do more with it or its ".bak" than before; Y
// (in G and CG) and V (in a named group that is denied, and CG) read
// nothing. Who is in CG and in no group of the file (W; V where T is not
// named) would lose the others' right to read: the save is refused, naming
// CG and that right, until it is agreed to. Where the
// saver's group was named by the ACL its entry moves and everyone keeps
// exactly what he had. On tmpfs and ext4.
TEST(FileReplacement, NewGroupGivesNoMemberMoreThanHeHad)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as other users needs root";
    struct TCase
    {
        const char* name;
        mode_t mode;
        const char* acl; // nullptr: none
        bool exact;      // everyone keeps what he had
        std::vector<std::string> deniedBefore;
        std::vector<std::string> losing; // in CG and in no group of the file: had the others' rights
    };
    const TCase cases[] = {
        {"0604: the group may not read, others may", 0604, nullptr, false, {"Y (G and CG)"}, {"V (T and CG)", "W (CG)"}},
        {"a named group may not read, others may", 0644, "g:3313:-", false, {"V (T and CG)"}, {"W (CG)"}},
        {"the saver's group is named", 0640, "g:3312:r,g:3313:-", true, {"stranger"}, {}},
    };
    struct TDisk
    {
        const char* name;
        std::unique_ptr<TTestDisk> disk;
    };
    std::vector<TDisk> disks;
    disks.push_back({"tmpfs", std::make_unique<TSmallDisk>(4 << 20)});
    disks.push_back({"ext4", std::make_unique<TLoopDisk>(QStringLiteral("ext4"), 8 << 20)});
    int tried = 0;
    for (TDisk& d : disks) {
        SCOPED_TRACE(d.name);
        if (!d.disk->Available()) {
            std::cout << "left out: " << d.name << ": " << d.disk->Why().toStdString() << std::endl;
            continue;
        }
        ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(d.disk->Path()).path()).constData(), 0711), 0);
        int number = 0;
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.name);
            const QString folder = d.disk->Path(QString::number(++number));
            ASSERT_TRUE(QDir().mkdir(folder));
            ASSERT_EQ(TakeOwnership(folder, 0, 0, 0777), QString());
            const QString path = folder + QStringLiteral("/Haus.veskiot");
            Write(path, "A's content");
            ASSERT_EQ(TakeOwnership(path, cOwnerA, cFileGroupG, c.mode), QString());
            QString why;
            if (c.acl && !SetAcl(path, QString::fromLatin1(c.acl), &why))
                GTEST_SKIP() << why.toStdString();
            std::map<std::string, TFileAccessOf> before;
            for (const TProbe& p : cGroupProbes)
                before[p.name] = AccessAs(QFile::encodeName(path).constData(), p.user, p.user, p.groups);
            for (const std::string& denied : c.deniedBefore)
                ASSERT_FALSE(before[denied].Read) << denied << ": the case does not show the fault";
            ++tried;
            {
                TActAsUser saver(cSaverC, cSaversGroupCG, {cSaversGroupCG});
                ASSERT_TRUE(saver.Acts());
                // Who is in CG and in no group of the file had the others'
                // right to read, which CG's entry cannot give him without
                // giving Y (or V) more: refused, with who loses what, before
                // anything is written.
                if (!c.exact) {
                    TFileReplacement refused(path);
                    EXPECT_FALSE(refused.Open());
                    EXPECT_TRUE(refused.RightsNotKept());
                    EXPECT_EQ(refused.LostRights(), 4);
                    EXPECT_EQ(refused.ErrorText(),
                              QStringLiteral("Die Datei gehört der Gruppe „%1“, der Sie nicht angehören: nach dem Speichern gehörte sie "
                                             "Ihrer Gruppe „%2“. Deren Mitglieder, die die Datei bisher wie alle übrigen Benutzer lesen "
                                             "durften, könnten das nicht mehr; alle anderen behielten ihre Rechte.")
                                  .arg(GroupNameOf(cFileGroupG), GroupNameOf(cSaversGroupCG)));
                    EXPECT_FALSE(KeepBackupCopy(path, path + QStringLiteral(".bak")));
                    EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("Haus.veskiot")});
                }
                // Agreed to (or exact): nobody gains.
                const int agreed = c.exact ? TFileReplacement::roNone : TFileReplacement::roHandOverRights;
                ASSERT_TRUE(KeepBackupCopy(path, path + QStringLiteral(".bak"), nullptr, nullptr, agreed));
                TFileReplacement file(path, agreed);
                ASSERT_TRUE(file.Open()) << SystemErrorName(file.ErrorCode()).toStdString();
                ASSERT_TRUE(file.Write(QByteArray("C's content")));
                ASSERT_TRUE(file.Commit());
            }
            ASSERT_EQ(TFileSnapshot::Of(path).Group, cSaversGroupCG);
            for (const QString& file : {path, path + QStringLiteral(".bak")}) {
                SCOPED_TRACE(file.toStdString());
                for (const TProbe& p : cGroupProbes) {
                    const TFileAccessOf now = AccessAs(QFile::encodeName(file).constData(), p.user, p.user, p.groups);
                    const TFileAccessOf& had = before[p.name];
                    EXPECT_FALSE((now.Read && !had.Read) || (now.Write && !had.Write)) << p.name << " gained";
                    if (std::find(c.losing.begin(), c.losing.end(), p.name) == c.losing.end()) {
                        EXPECT_EQ(now, had) << p.name;
                    }
                }
                EXPECT_EQ(AccessAs(QFile::encodeName(file).constData(), cOwnerA, cOwnerA, {cOwnerA}), (TFileAccessOf{true, true}));
            }
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "no file system with ACLs could be mounted here";
}

// The digest a replacement takes of what it writes, however the bytes come
// (one by one, in odd pieces, in blocks, in one piece; across the digest's
// block size too), is the one read back from the file, and a change of one
// byte changes it.
TEST(FileReplacement, DigestTakenWhileWritingIsTheOneReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Haus.veskiot"));
    const qint64 cBlock = 1 << 20;
    const struct
    {
        qint64 size, piece;
    } cases[] = {{0, 1}, {1, 1}, {5000, 1}, {cBlock, cBlock}, {cBlock + 1, 4095}, {3 * cBlock + cBlock / 2, cBlock - 7},
                 {3 * cBlock + cBlock / 2, cBlock}, {3 * cBlock + cBlock / 2, 3 * cBlock + cBlock / 2}, {2 * cBlock, 3 * cBlock / 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " in pieces of " + std::to_string(c.piece));
        const QByteArray content = Pattern(c.size, 'd');
        TFileReplacement file(path, TFileReplacement::roDigest);
        ASSERT_TRUE(file.Open());
        for (qint64 at = 0; at < c.size; at += c.piece)
            ASSERT_TRUE(file.Write(content.constData() + at, std::min(c.piece, c.size - at)));
        ASSERT_TRUE(file.Commit());
        const QByteArray written = file.Digest();
        QFile back(path);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(written, TFileStamp::OfFile(back, true).Digest);
        if (c.size > 0) {
            QByteArray changed = content;
            changed[c.size / 2] = char(changed[c.size / 2] ^ 1);
            TContentDigest other;
            other.Add(changed.constData(), changed.size());
            EXPECT_NE(other.Result(), written);
        }
    }
}

// Where the caller says what the name leads to, another program's step
// between the new file's writing and its commit is never overwritten: a
// file removed, moved over the name, written over in place or put where
// none was stops the commit with what happened, leaves that file as it is
// and the new file waiting beside it, for a commit once the caller has
// decided; new rights given meanwhile are taken.
TEST(FileReplacement, TargetChangedMeanwhileIsNeverReplacedAndTheNewFileWaits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt")), other = dir.filePath(QStringLiteral("anders.txt"));
    const struct
    {
        const char* name;
        bool exists; // a file stands there when the save looks
        std::function<void()> act;
        TFileReplacement::TTargetChange change;
        QByteArray left; // what the name holds then
    } cases[] = {
        {"removed", true, [&] { QFile::remove(path); }, TFileReplacement::tcRemoved, {}},
        {"moved over", true, [&] { Write(other, "other"); ::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()); },
         TFileReplacement::tcReplaced, "other"},
        {"written over in place", true, [&] { Write(path, "other"); }, TFileReplacement::tcChanged, "other"},
        {"made where none was", false, [&] { Write(path, "other"); }, TFileReplacement::tcAppeared, "other"},
        {"given other rights", true, [&] { ::chmod(QFile::encodeName(path).constData(), 0600); }, TFileReplacement::tcNone, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.exists) {
            Write(path, "old");
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        }
        // Held open as a document holds its file: its content tells a
        // change of the rights alone from one of the content.
        QFile held(path);
        ASSERT_EQ(held.open(QIODevice::ReadOnly), c.exists);
        TFileReplacement file(path);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write(QByteArray("new")));
        ASSERT_TRUE(file.Ready());
        file.ExpectTarget(c.exists ? TFileStamp::OfFile(held, true) : TFileStamp(), c.exists ? &held : nullptr);
        c.act();
        if (c.change == TFileReplacement::tcNone) {
            EXPECT_TRUE(file.Commit());
            EXPECT_EQ(ModeOf(path), mode_t(0600));
        } else {
            EXPECT_FALSE(file.Commit());
            EXPECT_EQ(file.TargetChange(), c.change);
            EXPECT_FALSE(file.Committed());
            EXPECT_EQ(Read(path), c.left);
            EXPECT_EQ(QFileInfo::exists(path), !c.left.isEmpty());
            EXPECT_EQ(Entries(dir.path()).size(), c.left.isEmpty() ? 1 : 2);
            // Decided: written over what is there now.
            file.ExpectTarget(TFileStamp::OfPath(path));
            EXPECT_TRUE(file.Commit());
        }
        EXPECT_EQ(Read(path), QByteArray("new"));
        EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("doc.txt")});
        QFile::remove(path);
    }
}

// A save cut off after it set the older ".bak" aside (under a hidden name
// of its own, a whole file) costs no backup generation: the next look
// through the folder puts it back where the ".bak"'s place is empty or
// holds a copy of the file as it still is (the new content did not take
// its place), lets it go where the file holds other content (it did), and
// leaves it where it cannot tell or another save holds it.
TEST(FileReplacement, OlderBackupSetAsideByACutOffSaveIsPutBackOrLetGo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt")), backup = path + QStringLiteral(".bak"),
                  aside = dir.filePath(QStringLiteral(".doc.txt.bak.old-abcd1234"));
    const struct
    {
        const char* name;
        QByteArray file, copy; // empty: none
        bool held;
        QByteArray backupAfter;
        bool asideStays;
    } cases[] = {
        {"cut off before its copy took the place", "old", {}, false, "older", false},
        {"cut off before the new content took the place", "old", "old", false, "older", false},
        {"cut off once the new content stood", "new", "old", false, "old", false},
        {"the file it backs up gone", {}, "old", false, "old", true},
        {"held by a save that runs", "old", "old", true, "old", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : Entries(dir.path()))
            QFile::remove(dir.filePath(name));
        if (!c.file.isEmpty())
            Write(path, c.file);
        if (!c.copy.isEmpty())
            Write(backup, c.copy);
        Write(aside, "older");
        int lock = -1;
        if (c.held) {
            lock = ::open(QFile::encodeName(aside).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        }
        RemoveNewFileLeftovers(dir.path(), {QStringLiteral("doc.txt"), QStringLiteral("doc.txt.bak")});
        if (lock >= 0)
            ::close(lock);
        EXPECT_EQ(Read(backup), c.backupAfter);
        EXPECT_EQ(QFileInfo::exists(aside), c.asideStays);
        EXPECT_EQ(Read(path), c.file);
    }
}

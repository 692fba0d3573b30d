// Files kept open and locked: another holder's file loses nothing, and a copy
// either arrives whole or leaves nothing that looks like one.
#include "common/small_disk.h"
#include "platform/locked_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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

// A lock as another program takes it: its own open file, locked exclusively.
struct THeldLock
{
    explicit THeldLock(const QString& aPath) : fd(::open(QFile::encodeName(aPath).constData(), O_RDONLY | O_CLOEXEC))
    {
        held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~THeldLock()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
    bool held = false;
};
} // namespace

TEST(LockedFile, EmptiesAFileOnlyOnceItsLockIsTaken)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("held.bak"));
    Write(path, "what another program keeps");
    {
        THeldLock other(path);
        ASSERT_TRUE(other.held);
        // Emptying asked for outright, and as QFile implies it for writing only.
        for (QIODevice::OpenMode mode : {QIODevice::WriteOnly | QIODevice::Truncate, QIODevice::OpenMode(QIODevice::WriteOnly),
                                         QIODevice::ReadWrite | QIODevice::Truncate}) {
            QString error;
            int code = 0;
            EXPECT_EQ(OpenLockedFile(path, mode, true, &error, &code), nullptr);
            EXPECT_EQ(code, EWOULDBLOCK);
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(Read(path), QByteArray("what another program keeps"));
        }
        // A copy into it is refused and leaves it whole.
        QBuffer source;
        source.setData("new");
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        EXPECT_FALSE(CopyToNewFile(source, path));
        EXPECT_EQ(Read(path), QByteArray("what another program keeps"));
    }
    // Free again: emptied, held, and written.
    std::unique_ptr<QFile> file = OpenLockedFile(path, QIODevice::WriteOnly, true);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_FALSE(THeldLock(path).held);
    EXPECT_EQ(file->write("mine"), 4);
    file.reset();
    EXPECT_EQ(Read(path), QByteArray("mine"));
    // A file that is not there is made; one that must not exist is refused.
    EXPECT_NE(OpenLockedFile(dir.filePath(QStringLiteral("new")), QIODevice::WriteOnly | QIODevice::Truncate, true), nullptr);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("new"))));
    int code = 0;
    EXPECT_EQ(OpenLockedFile(dir.filePath(QStringLiteral("missing")), QIODevice::WriteOnly | QIODevice::ExistingOnly, true, nullptr, &code),
              nullptr);
    EXPECT_EQ(code, ENOENT);
}

TEST(LockedFile, CopyArrivesWholeOrLeavesNoCopy)
{
    QTemporaryDir dir;
    QByteArray bytes;
    for (int i = 0; i < (3 << 20) / 7; ++i)
        bytes += "abcdefg";
    QBuffer source;
    source.setData(bytes);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));

    // Over an older, longer copy: exactly the source.
    const QString target = dir.filePath(QStringLiteral("copy.bak"));
    Write(target, QByteArray(5 << 20, 'o'));
    ASSERT_TRUE(CopyToNewFile(source, target));
    EXPECT_EQ(Read(target), bytes);

    // A folder in its place stays a folder.
    const QString folder = dir.filePath(QStringLiteral("folder.bak"));
    ASSERT_TRUE(QDir().mkdir(folder));
    QString error;
    EXPECT_FALSE(CopyToNewFile(source, folder, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // A device that takes nothing: refused, and the device stays.
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        const QString link = dir.filePath(QStringLiteral("full.bak"));
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), link));
        EXPECT_FALSE(CopyToNewFile(source, link, &error));
        EXPECT_EQ(error, QStringLiteral("No space left on device"));
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/dev/full")));
    }

    // A full disk: a new copy leaves no file behind, an older one stays whole.
    TSmallDisk disk(1 << 20);
    if (!disk.Available())
        GTEST_SKIP() << "the full disk: " << disk.Why().toStdString();
    Write(disk.Path(QStringLiteral("older.bak")), "older copy");
    ASSERT_TRUE(disk.Fill());
    EXPECT_FALSE(CopyToNewFile(source, disk.Path(QStringLiteral("new.bak")), &error));
    EXPECT_EQ(error, QStringLiteral("No space left on device"));
    EXPECT_FALSE(QFileInfo::exists(disk.Path(QStringLiteral("new.bak"))));
    EXPECT_FALSE(CopyToNewFile(source, disk.Path(QStringLiteral("older.bak")), &error));
    EXPECT_EQ(Read(disk.Path(QStringLiteral("older.bak"))), QByteArray("older copy"));
}

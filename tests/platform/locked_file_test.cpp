// Files kept open and locked: another holder's file loses nothing, a kept
// file is never emptied, and its stamp tells what happened to its name.
#include "common/file_snapshot.h"
#include "platform/locked_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

TEST(LockedFile, HoldsAFileWithoutEverEmptyingIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("held.veskiot"));
    Write(path, "what another program keeps");
    {
        THeldLock other(path);
        ASSERT_TRUE(other.held);
        int code = 0;
        EXPECT_EQ(OpenLockedFile(path, QIODevice::ReadWrite | QIODevice::ExistingOnly, true, nullptr, &code), nullptr);
        EXPECT_EQ(code, EWOULDBLOCK);
    }
    // A mode that would empty the file is refused, whoever holds it: a new
    // content takes a file's place whole instead.
    for (QIODevice::OpenMode mode : {QIODevice::WriteOnly | QIODevice::Truncate, QIODevice::OpenMode(QIODevice::WriteOnly),
                                     QIODevice::ReadWrite | QIODevice::Truncate}) {
        QString error;
        int code = 0;
        EXPECT_EQ(OpenLockedFile(path, mode, true, &error, &code), nullptr);
        EXPECT_EQ(code, EINVAL);
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(Read(path), QByteArray("what another program keeps"));
    // Free: held exclusively, or shared by readers.
    std::unique_ptr<QFile> file = OpenLockedFile(path, QIODevice::ReadWrite | QIODevice::ExistingOnly, true);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(THeldLock(path).held);
    file.reset();
    std::unique_ptr<QFile> reader = OpenLockedFile(path, QIODevice::ReadOnly, false);
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(THeldLock(path).held);
    int code = 0;
    EXPECT_EQ(OpenLockedFile(dir.filePath(QStringLiteral("missing")), QIODevice::ReadWrite | QIODevice::ExistingOnly, true, nullptr, &code),
              nullptr);
    EXPECT_EQ(code, ENOENT);
}

// Whether the name still leads to the held file, and whether that file was
// changed since: removed, replaced by a move, or written into by another program.
TEST(LockedFile, StampTellsRemovedReplacedAndChangedFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.veskiot"));
    Write(path, "loaded");
    std::unique_ptr<QFile> held = OpenLockedFile(path, QIODevice::ReadWrite | QIODevice::ExistingOnly, true);
    ASSERT_NE(held, nullptr);
    const TFileStamp loaded = TFileStamp::OfFile(*held);
    EXPECT_TRUE(loaded.Exists());
    EXPECT_EQ(loaded.Size, 6);
    EXPECT_EQ(TFileStamp::OfPath(path), loaded);

    {
        QFile other(path);
        ASSERT_TRUE(other.open(QIODevice::Append));
        other.write("+");
    }
    EXPECT_TRUE(TFileStamp::OfPath(path).SameFile(loaded));
    EXPECT_NE(TFileStamp::OfPath(path), loaded);

    // Written over at the same size, with the content's time put back: the
    // file's own change time, which no program can set back, tells it.
    const TFileStamp appended = TFileStamp::OfPath(path);
    WaitForClockPast(appended.StatusChanged);
    {
        QFile other(path);
        ASSERT_TRUE(other.open(QIODevice::ReadWrite));
        other.write("L");
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(appended.Changed / 1000000000), long(appended.Changed % 1000000000)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    const TFileStamp putBack = TFileStamp::OfPath(path);
    EXPECT_EQ(putBack.Size, appended.Size);
    EXPECT_EQ(putBack.Changed, appended.Changed);
    EXPECT_NE(putBack, appended);

    Write(dir.filePath(QStringLiteral("other")), "loaded");
    ASSERT_EQ(::rename(QFile::encodeName(dir.filePath(QStringLiteral("other"))).constData(), QFile::encodeName(path).constData()), 0);
    EXPECT_FALSE(TFileStamp::OfPath(path).SameFile(loaded));

    ASSERT_TRUE(QFile::remove(path));
    int code = 0;
    const TFileStamp gone = TFileStamp::OfPath(path, &code);
    EXPECT_FALSE(gone.Exists());
    EXPECT_FALSE(gone.SameFile(gone));
    EXPECT_EQ(code, ENOENT);
    // The held file is still there for its holder.
    EXPECT_TRUE(TFileStamp::OfFile(*held).Exists());
}

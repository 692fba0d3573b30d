#include "platform/locked_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::platform {

namespace {
// Why opening an existing file failed, asked of the system again with the
// same access (QFile keeps only a text); nothing is created or truncated.
int OpenErrorCode(const QString& aPath, QIODevice::OpenMode aMode)
{
    const bool read = aMode.testFlag(QIODevice::ReadOnly);
    const bool write = aMode.testFlag(QIODevice::WriteOnly) || aMode.testFlag(QIODevice::Append);
    const QByteArray path = QFile::encodeName(aPath);
    int fd;
    // A file to be made: what making it gives (a folder nobody may write into
    // says so, where opening the missing file would only say it is missing).
    if (write && !aMode.testFlag(QIODevice::ExistingOnly)) {
        do
            fd = ::open(path.constData(), O_CLOEXEC | O_WRONLY | O_CREAT | O_EXCL, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            // Made by this probe alone: it goes again.
            ::close(fd);
            ::unlink(path.constData());
            return EIO;
        }
        if (errno != EEXIST)
            return errno;
    }
    do
        fd = ::open(path.constData(), O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY));
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    ::close(fd);
    return EIO; // it opens now: changed meanwhile
}

// Whether opening with aMode empties the file (QFile's rule: WriteOnly
// implies Truncate unless ReadOnly, Append or NewOnly come with it).
bool Truncates(QIODevice::OpenMode aMode)
{
    if (aMode.testFlag(QIODevice::Truncate))
        return true;
    return aMode.testFlag(QIODevice::WriteOnly) &&
           !(aMode & (QIODevice::ReadOnly | QIODevice::Append | QIODevice::NewOnly));
}

bool Lock(int aHandle, bool aExclusive)
{
    int rc;
    do
        rc = ::flock(aHandle, (aExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void Fail(int aCode, QString* aError, int* aErrorCode)
{
    if (aError)
        *aError = QString::fromLocal8Bit(std::strerror(aCode));
    if (aErrorCode)
        *aErrorCode = aCode;
}

} // namespace

std::unique_ptr<QFile> OpenLockedFile(const QString& aPath, QIODevice::OpenMode aMode, bool aExclusive, QString* aError,
                                      int* aErrorCode)
{
    if (Truncates(aMode)) {
        Fail(EINVAL, aError, aErrorCode);
        return nullptr;
    }
    auto file = std::make_unique<QFile>(aPath);
    if (!file->open(aMode)) {
        if (aError)
            *aError = file->errorString();
        if (aErrorCode)
            *aErrorCode = OpenErrorCode(aPath, aMode);
        return nullptr;
    }
    if (!Lock(file->handle(), aExclusive)) {
        Fail(errno, aError, aErrorCode);
        return nullptr;
    }
    return file;
}

namespace {
TFileStamp StampOf(const struct stat& aInfo)
{
    TFileStamp stamp;
    stamp.Device = quint64(aInfo.st_dev);
    stamp.Inode = quint64(aInfo.st_ino);
    stamp.Size = qint64(aInfo.st_size);
    stamp.Changed = qint64(aInfo.st_mtim.tv_sec) * 1000000000 + aInfo.st_mtim.tv_nsec;
    stamp.StatusChanged = qint64(aInfo.st_ctim.tv_sec) * 1000000000 + aInfo.st_ctim.tv_nsec;
    return stamp;
}
} // namespace

TFileStamp TFileStamp::OfFile(const QFileDevice& aFile)
{
    struct stat info;
    if (aFile.handle() < 0 || ::fstat(aFile.handle(), &info) != 0)
        return TFileStamp();
    return StampOf(info);
}

TFileStamp TFileStamp::OfPath(const QString& aPath, int* aErrorCode)
{
    struct stat info;
    const bool found = ::stat(QFile::encodeName(aPath).constData(), &info) == 0;
    if (aErrorCode)
        *aErrorCode = found ? 0 : errno;
    return found ? StampOf(info) : TFileStamp();
}

} // namespace vesk::platform

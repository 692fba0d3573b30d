#include "platform/locked_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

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
} // namespace

std::unique_ptr<QFile> OpenLockedFile(const QString& aPath, QIODevice::OpenMode aMode, bool aExclusive, QString* aError,
                                      int* aErrorCode)
{
    auto file = std::make_unique<QFile>(aPath);
    if (!file->open(aMode)) {
        if (aError)
            *aError = file->errorString();
        if (aErrorCode)
            *aErrorCode = OpenErrorCode(aPath, aMode);
        return nullptr;
    }
    int rc;
    do
        rc = ::flock(file->handle(), (aExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int code = errno;
        if (aError)
            *aError = QString::fromLocal8Bit(std::strerror(code));
        if (aErrorCode)
            *aErrorCode = code;
        return nullptr;
    }
    return file;
}

bool CopyToNewFile(QIODevice& aSource, const QString& aTarget, QString* aError)
{
    std::unique_ptr<QFile> target =
        OpenLockedFile(aTarget, QIODevice::WriteOnly | QIODevice::Truncate, true, aError);
    if (!target)
        return false;
    if (!aSource.seek(0)) {
        if (aError)
            *aError = aSource.errorString();
        return false;
    }
    constexpr qint64 cBlock = 1 << 20;
    std::vector<char> block(static_cast<size_t>(cBlock));
    const qint64 size = aSource.size();
    qint64 copied = 0;
    for (;;) {
        const qint64 n = aSource.read(block.data(), cBlock);
        if (n < 0) {
            if (aError)
                *aError = aSource.errorString();
            return false;
        }
        if (n == 0)
            break;
        if (target->write(block.data(), n) != n) {
            if (aError)
                *aError = target->errorString();
            return false;
        }
        copied += n;
    }
    if (!target->flush()) {
        if (aError)
            *aError = target->errorString();
        return false;
    }
    return copied == size;
}

bool ReserveFileSpace(QFileDevice& aFile, qint64 aSize, QString* aError, int* aErrorCode)
{
    const int fd = aFile.handle();
    if (fd < 0 || aSize <= 0)
        return true;
    int rc;
    do
        rc = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, aSize);
    while (rc != 0 && errno == EINTR);
    if (rc == 0 || (errno != ENOSPC && errno != EDQUOT && errno != EFBIG))
        return true;
    const int code = errno;
    if (aError)
        *aError = QString::fromLocal8Bit(std::strerror(code));
    if (aErrorCode)
        *aErrorCode = code;
    return false;
}

} // namespace vesk::platform

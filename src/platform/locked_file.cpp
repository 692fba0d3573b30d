#include "platform/locked_file.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// A file to be emptied: opened without emptying, locked, then emptied, so
// that a file another holder keeps locked loses nothing.
std::unique_ptr<QFile> OpenLockedAndTruncate(const QString& aPath, QIODevice::OpenMode aMode, bool aExclusive, QString* aError,
                                             int* aErrorCode)
{
    const bool read = aMode.testFlag(QIODevice::ReadOnly);
    int flags = O_CLOEXEC | (read ? O_RDWR : O_WRONLY);
    if (aMode.testFlag(QIODevice::NewOnly))
        flags |= O_CREAT | O_EXCL;
    else if (!aMode.testFlag(QIODevice::ExistingOnly))
        flags |= O_CREAT;
    const QByteArray path = QFile::encodeName(aPath);
    int fd;
    do
        fd = ::open(path.constData(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Fail(errno, aError, aErrorCode);
        return nullptr;
    }
    struct stat info;
    if (!Lock(fd, aExclusive) || ::fstat(fd, &info) != 0 || (info.st_size > 0 && ::ftruncate(fd, 0) != 0)) {
        const int code = errno;
        ::close(fd);
        Fail(code, aError, aErrorCode);
        return nullptr;
    }
    auto file = std::make_unique<QFile>(aPath);
    if (!file->open(fd, aMode & ~QIODevice::OpenMode(QIODevice::Truncate), QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        Fail(EIO, aError, aErrorCode);
        return nullptr;
    }
    return file;
}
} // namespace

std::unique_ptr<QFile> OpenLockedFile(const QString& aPath, QIODevice::OpenMode aMode, bool aExclusive, QString* aError,
                                      int* aErrorCode)
{
    if (Truncates(aMode))
        return OpenLockedAndTruncate(aPath, aMode, aExclusive, aError, aErrorCode);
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

bool CopyToNewFile(QIODevice& aSource, const QString& aTarget, QString* aError, int* aErrorCode)
{
    const QFileInfo before(aTarget);
    const bool existed = before.exists() || before.isSymLink();
    // Not emptied on opening: an older copy stays whole until room for the
    // new one is reserved.
    int openCode = 0;
    std::unique_ptr<QFile> target = OpenLockedFile(aTarget, QIODevice::ReadWrite, true, aError, &openCode);
    if (!target) {
        if (aErrorCode)
            *aErrorCode = openCode ? openCode : EIO;
        return false;
    }
    bool touched = false;
    const auto fail = [&](const QString& aWhy, int aCode = 0) {
        if (aError)
            *aError = aWhy;
        if (aErrorCode)
            *aErrorCode = aCode ? aCode : EIO;
        // Half a copy is no copy: it goes, and so does a file made for it.
        const bool regular = QFileInfo(aTarget).isFile();
        target->close();
        if (regular && (touched || !existed))
            QFile::remove(aTarget);
        return false;
    };
    if (!aSource.seek(0))
        return fail(aSource.errorString());
    const qint64 size = aSource.size();
    QString why;
    int code = 0;
    if (!ReserveFileSpace(*target, size, &why, &code))
        return fail(why, code);
    touched = true;
    constexpr qint64 cBlock = 1 << 20;
    std::vector<char> block(static_cast<size_t>(cBlock));
    qint64 copied = 0;
    for (;;) {
        const qint64 n = aSource.read(block.data(), cBlock);
        if (n < 0)
            return fail(aSource.errorString());
        if (n == 0)
            break;
        errno = 0;
        if (target->write(block.data(), n) != n)
            return fail(target->errorString(), errno);
        copied += n;
    }
    errno = 0;
    if (!target->flush())
        return fail(target->errorString(), errno);
    // What an older, longer copy has beyond the new end goes; a device has no size to cut.
    if (target->size() > copied && !target->resize(copied))
        return fail(target->errorString());
    if (copied != size)
        return fail(QStringLiteral("%1 of %2 bytes copied").arg(copied).arg(size));
    return true;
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

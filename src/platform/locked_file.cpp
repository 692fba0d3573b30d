/*
 * Opens regular files under a lock and tells later whether a file still holds the same content.
 * OpenLockedFile turns a Qt open mode into system flags, OpenLockedHandle opens, checks and locks,
 * and a QFile then takes over the descriptor. Stamps are built from the file's status; where only
 * the status change time moved, a digest read through the open descriptor decides.
 */
#include "platform/locked_file.h"

#include <QByteArrayView>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk::platform {

namespace {
// A signal may interrupt the call, which is then repeated. The mode 0666 counts only when O_CREAT
// makes a new file, less the process's umask.
int OpenNoInterrupt(int aFolder, const char* aName, int aFlags)
{
    int fd;
    do
        fd = ::openat(aFolder, aName, aFlags, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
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

void Fail(int aCode, QString* aError, int* aErrorCode)
{
    if (aError)
        *aError = QString::fromLocal8Bit(std::strerror(aCode));
    if (aErrorCode)
        *aErrorCode = aCode;
}

} // namespace

int OpenLockedHandle(int aFolder, const QByteArray& aName, int aAccess, bool aExclusive, int* aErrorCode)
{
    const int asked = aAccess & O_ACCMODE;
    // O_NONBLOCK keeps the open from waiting on a pipe, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    const int extra = (aAccess & ~O_ACCMODE) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // The lock's kind needs its access: writing for an exclusive lock,
    // reading for a shared one.
    const bool widen = aExclusive ? asked == O_RDONLY : asked == O_WRONLY;
    int fd = OpenNoInterrupt(aFolder, aName.constData(), (widen ? O_RDWR : asked) | extra);
    // Only a refusal of the wider access is worth a second try with the access asked for; a
    // missing file, for one, would fail the same way again.
    if (fd < 0 && widen && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY))
        fd = OpenNoInterrupt(aFolder, aName.constData(), asked | extra);
    // The code comes by value, so errno is read before close can change it.
    const auto failed = [&](int aCode) {
        if (fd >= 0)
            ::close(fd);
        if (aErrorCode)
            *aErrorCode = aCode;
        return -1;
    };
    if (fd < 0)
        return failed(errno);
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return failed(errno);
    // The type is taken from the open descriptor, not from the name, which could lead elsewhere by
    // now.
    if (!S_ISREG(info.st_mode))
        return failed(S_ISDIR(info.st_mode) ? EISDIR : S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) ? ESPIPE : ENODEV);
    // Reads and writes of a regular file wait as usual.
    if ((aAccess & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        return failed(errno);
    // The lock belongs to the open file, so it lasts until the descriptor and its duplicates are
    // closed.
    int rc;
    do
        rc = ::flock(fd, (aExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return failed(errno);
    if (aErrorCode)
        *aErrorCode = 0;
    return fd;
}

std::unique_ptr<QFile> OpenLockedFile(const QString& aPath, QIODevice::OpenMode aMode, bool aExclusive, QString* aError,
                                      int* aErrorCode)
{
    // Refused before anything is opened, since emptying would come ahead of the lock. Plain
    // WriteOnly counts too: a writer has to add ReadOnly, Append or NewOnly.
    if (Truncates(aMode)) {
        Fail(EINVAL, aError, aErrorCode);
        return nullptr;
    }
    const bool read = aMode.testFlag(QIODevice::ReadOnly);
    const bool write = aMode.testFlag(QIODevice::WriteOnly) || aMode.testFlag(QIODevice::Append);
    int access = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    if (write && !aMode.testFlag(QIODevice::ExistingOnly))
        access |= O_CREAT;
    if (aMode.testFlag(QIODevice::NewOnly))
        access |= O_CREAT | O_EXCL;
    if (aMode.testFlag(QIODevice::Append))
        access |= O_APPEND;
    int code = 0;
    const int fd = OpenLockedHandle(AT_FDCWD, QFile::encodeName(aPath), access, aExclusive, &code);
    if (fd < 0) {
        Fail(code, aError, aErrorCode);
        return nullptr;
    }
    auto file = std::make_unique<QFile>(aPath);
    // With AutoCloseHandle the QFile closes the descriptor, and thereby drops the lock, when it
    // goes. Until the open succeeds, closing it is up to this function.
    if (!file->open(fd, aMode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        Fail(EIO, aError, aErrorCode);
        return nullptr;
    }
    if (aErrorCode)
        *aErrorCode = 0;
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

// The content is taken in blocks of a fixed size at fixed places, so that
// how the bytes are cut when they come changes nothing.
constexpr qint64 cDigestBlock = 1 << 20;
} // namespace

// Each whole block's hash seeds the next, so order counts. Adding 1.5 MiB hashes one block and
// keeps 0.5 MiB pending; 1 MiB more fills that block, hashes it and again leaves 0.5 MiB.
void TContentDigest::Add(const char* aData, qint64 aSize)
{
    fSize += aSize;
    while (aSize > 0) {
        // Hashing straight from the input is right only with nothing pending, else the block
        // borders would shift.
        if (fPending.empty() && aSize >= cDigestBlock) {
            fDigest = qHash(QByteArrayView(aData, cDigestBlock), fDigest);
            aData += cDigestBlock;
            aSize -= cDigestBlock;
            continue;
        }
        const qint64 part = std::min(aSize, cDigestBlock - qint64(fPending.size()));
        fPending.insert(fPending.end(), aData, aData + part);
        aData += part;
        aSize -= part;
        if (qint64(fPending.size()) == cDigestBlock) {
            fDigest = qHash(QByteArrayView(fPending.data(), cDigestBlock), fDigest);
            fPending.clear();
        }
    }
}

// The pending rest is hashed into a local value, so adding can go on afterwards. The size is
// appended, so even empty content gives a result that is not empty, unlike a failed read.
QByteArray TContentDigest::Result() const
{
    const size_t digest = fPending.empty() ? fDigest : qHash(QByteArrayView(fPending.data(), qsizetype(fPending.size())), fDigest);
    QByteArray bytes(sizeof digest + sizeof fSize, Qt::Uninitialized);
    std::memcpy(bytes.data(), &digest, sizeof digest);
    std::memcpy(bytes.data() + sizeof digest, &fSize, sizeof fSize);
    return bytes;
}

QByteArray TContentDigest::OfHandle(int aHandle)
{
    std::vector<char> block(static_cast<size_t>(cDigestBlock));
    TContentDigest digest;
    off_t at = 0;
    for (;;) {
        // May return less than a block; Add cuts the bytes anew, so short reads do not alter the
        // digest.
        const ssize_t n = ::pread(aHandle, block.data(), block.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return QByteArray();
        if (n == 0)
            break;
        digest.Add(block.data(), n);
        at += n;
    }
    return digest.Result();
}

// The cheap comparison comes first, and two stamps of no file count as equal. The whole file is
// read only when file, size and content time agree.
bool TFileStamp::SameContent(const TFileStamp& aNow, const QFileDevice& aFile) const
{
    if (*this == aNow)
        return true;
    if (!SameFile(aNow) || Size != aNow.Size || Changed != aNow.Changed || Digest.isEmpty() || aFile.handle() < 0)
        return false;
    // Digest is not empty here, so a failed read, which gives an empty one, cannot match.
    return TContentDigest::OfHandle(aFile.handle()) == Digest;
}

TFileStamp TFileStamp::OfFile(const QFileDevice& aFile, bool aWithDigest)
{
    struct stat info;
    if (aFile.handle() < 0 || ::fstat(aFile.handle(), &info) != 0)
        return TFileStamp();
    // The status is taken before the content is read, so the stamp's times are never later than
    // the state the digest saw.
    TFileStamp stamp = StampOf(info);
    if (aWithDigest)
        stamp.Digest = TContentDigest::OfHandle(aFile.handle());
    return stamp;
}

TFileStamp TFileStamp::OfStatus(const struct stat& aInfo) { return StampOf(aInfo); }

// Any failure gives the stamp of no file, so only aErrorCode tells a missing name from, say, a
// folder that may not be searched.
TFileStamp TFileStamp::OfPath(const QString& aPath, int* aErrorCode)
{
    struct stat info;
    const bool found = ::stat(QFile::encodeName(aPath).constData(), &info) == 0;
    if (aErrorCode)
        *aErrorCode = found ? 0 : errno;
    return found ? StampOf(info) : TFileStamp();
}

} // namespace vesk::platform

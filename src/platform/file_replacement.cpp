#include "platform/file_replacement.h"
#include "platform/ui_text.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk::platform {

QString SystemErrorName(int aCode)
{
    const char* name = aCode > 0 ? strerrorname_np(aCode) : nullptr;
    return name ? QString::fromLatin1(name) : QString::number(aCode);
}

QString FileWriteReasonText(int aCode)
{
    switch (aCode) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return TUiText::tr("Auf dem Datenträger ist nicht genügend Platz frei.");
    case EACCES:
    case EPERM:
        return TUiText::tr("Ihnen fehlt die Berechtigung, in diesen Ordner oder in diese Datei zu schreiben.");
    case EROFS:
        return TUiText::tr("Der Datenträger ist schreibgeschützt.");
    case EISDIR:
    case ENXIO:
    case ENODEV:
    case ESPIPE:
        return TUiText::tr("Unter diesem Namen liegt keine gewöhnliche Datei, sondern ein Ordner oder ein Gerät.");
    case EWOULDBLOCK:
        return TUiText::tr("Die Datei ist bereits in einem anderen Programm geöffnet.");
    case ENOENT:
    case ENOTDIR:
        return TUiText::tr("Der Ordner existiert nicht.");
    default: {
        // The error's short name ("EIO"), not the system's English sentence.
        return TUiText::tr("Das System meldet den Fehler %1.").arg(SystemErrorName(aCode));
    }
    }
}

namespace {
template <typename F> auto NoInterrupt(F aCall)
{
    decltype(aCall()) rc;
    do
        rc = aCall();
    while (rc < 0 && errno == EINTR);
    return rc;
}

// The folder part and the name part of a path, as bytes.
void SplitPath(const QByteArray& aPath, QByteArray& aFolder, QByteArray& aName)
{
    const int slash = aPath.lastIndexOf('/');
    aFolder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : aPath.left(slash);
    aName = aPath.mid(slash + 1);
}

// A hidden name beside aName that no other file has yet; long names are cut
// at a character's start so that the new name stays within the system's limit.
QByteArray NewFileName(const QByteArray& aName)
{
    QByteArray base = aName;
    if (base.size() > 200) {
        int cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
            --cut;
        base.truncate(cut);
    }
    static const char cDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QByteArray tag(8, '0');
    for (char& c : tag)
        c = cDigits[QRandomGenerator::global()->bounded(36)];
    return '.' + base + ".new-" + tag;
}

void SyncFolder(const QByteArray& aFolder)
{
    const int fd = NoInterrupt([&] { return ::open(aFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return;
    // Some file systems cannot sync a folder (EINVAL); the rename stands.
    ::fsync(fd);
    ::close(fd);
}
} // namespace

TFileReplacement::TFileReplacement(const QString& aTarget, int aOptions) : fTarget(aTarget), fOptions(aOptions) {}

// A committed file keeps its name; its handle closes here unless taken.
TFileReplacement::~TFileReplacement() { Discard(); }

QString TFileReplacement::NewPath() const { return fCommitted ? fTarget : QFile::decodeName(fNewPath); }

bool TFileReplacement::Fail(int aCode)
{
    fErrorCode = aCode ? aCode : EIO;
    Discard();
    return false;
}

bool TFileReplacement::Open()
{
    if (fFile || fPrepared)
        return true;
    QByteArray target = QFile::encodeName(fTarget);
    if (target.isEmpty())
        return Fail(ENOENT);

    struct stat old;
    bool replaces = false;
    if (::lstat(target.constData(), &old) == 0) {
        if (S_ISLNK(old.st_mode) && (fOptions & roFollowLink)) {
            // A link that leads nowhere is replaced itself.
            if (char* real = ::realpath(target.constData(), nullptr)) {
                target = real;
                ::free(real);
                if (::lstat(target.constData(), &old) != 0)
                    return Fail(errno);
            }
        }
        if (S_ISDIR(old.st_mode))
            return Fail(EISDIR);
        // Opening a pipe would wait for a writer, a device would take the
        // bytes: only a regular file or a link is replaced.
        if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))
            return Fail(S_ISFIFO(old.st_mode) || S_ISSOCK(old.st_mode) ? ESPIPE : ENODEV);
        replaces = S_ISREG(old.st_mode);
        if (replaces && (fOptions & roRefuseHeldTarget)) {
            const int fd = NoInterrupt([&] { return ::open(target.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
            if (fd >= 0) {
                const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
                ::close(fd);
                if (held)
                    return Fail(EWOULDBLOCK);
            }
        }
    } else if (errno != ENOENT)
        return Fail(errno);
    QByteArray folder, name;
    SplitPath(target, folder, name);
    if (name.isEmpty())
        return Fail(EISDIR);
    fPlace = target;

    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        fNewPath = (folder == "/" ? folder : folder + '/') + NewFileName(name);
        // 0666: the system takes the user's umask off, as for any new file.
        fd = NoInterrupt([&] { return ::open(fNewPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); });
        if (fd < 0 && errno != EEXIST) {
            const int code = errno;
            fNewPath.clear();
            return Fail(code);
        }
    }
    if (fd < 0) {
        fNewPath.clear();
        return Fail(EEXIST);
    }
    fHandle = fd;
    if (replaces) {
        // The owner first: changing it may clear the mode's special bits.
        struct stat made;
        if (::fstat(fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid))
            (void)::fchown(fd, old.st_uid, old.st_gid); // only what the user may give
        ::fchmod(fd, old.st_mode & 07777);
    }
    if ((fOptions & roLockNew) && NoInterrupt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0)
        return Fail(errno);
    fFile = std::make_unique<QFile>(fTarget);
    // Unbuffered: what Write puts into the handle and what the file reads back agree.
    if (!fFile->open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        return Fail(EIO);
    fWritten = 0;
    fErrorCode = 0;
    return true;
}

bool TFileReplacement::Write(const char* aData, qint64 aSize)
{
    if (fHandle < 0)
        return fErrorCode ? false : Fail(EBADF);
    while (aSize > 0) {
        const ssize_t n = NoInterrupt([&] { return ::pwrite(fHandle, aData, size_t(aSize), off_t(fWritten)); });
        if (n <= 0)
            return Fail(n < 0 ? errno : ENOSPC);
        aData += n;
        aSize -= n;
        fWritten += n;
    }
    return true;
}

bool TFileReplacement::CopyFrom(QIODevice& aSource)
{
    if (!aSource.isSequential() && !aSource.seek(0))
        return Fail(EIO);
    constexpr qint64 cBlock = 1 << 20;
    std::vector<char> block(static_cast<size_t>(cBlock));
    for (;;) {
        errno = 0;
        const qint64 n = aSource.read(block.data(), cBlock);
        if (n < 0)
            return Fail(errno ? errno : EIO);
        if (n == 0)
            return true;
        if (!Write(block.data(), n))
            return false;
    }
}

bool TFileReplacement::SyncAndCheck(qint64 aExpectedSize)
{
    if (fHandle < 0)
        return fErrorCode ? false : Fail(EBADF);
    // Delayed allocation and copy-on-write file systems tell a full disk only here.
    if (!(fOptions & roSyncByCaller) && NoInterrupt([&] { return ::fsync(fHandle); }) != 0)
        return Fail(errno);
    struct stat made;
    if (::fstat(fHandle, &made) != 0)
        return Fail(errno);
    const qint64 expected = aExpectedSize >= 0 ? aExpectedSize : fWritten;
    if (made.st_size != expected)
        return Fail(made.st_size < expected ? ENOSPC : EIO);
    return true;
}

bool TFileReplacement::Prepare(qint64 aExpectedSize)
{
    if (fPrepared)
        return true;
    if (!SyncAndCheck(aExpectedSize))
        return false;
    fFile.reset();
    ::close(fHandle);
    fHandle = -1;
    fPrepared = true;
    return true;
}

bool TFileReplacement::Commit(qint64 aExpectedSize)
{
    if (!fPrepared && !SyncAndCheck(aExpectedSize))
        return false;
    if (::rename(fNewPath.constData(), fPlace.constData()) != 0)
        return Fail(errno);
    fCommitted = true;
    if (!(fOptions & roSyncByCaller)) {
        QByteArray folder, name;
        SplitPath(fPlace, folder, name);
        SyncFolder(folder);
    }
    return true;
}

std::unique_ptr<QFile> TFileReplacement::TakeFile()
{
    if (!fCommitted || !fFile)
        return nullptr;
    // The taken file closes its handle itself.
    auto file = std::make_unique<QFile>(fTarget);
    const int fd = std::exchange(fHandle, -1);
    fFile.reset();
    if (!file->open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

void TFileReplacement::Discard()
{
    fFile.reset();
    if (fHandle >= 0) {
        ::close(fHandle);
        fHandle = -1;
    }
    if (!fCommitted && !fNewPath.isEmpty())
        ::unlink(fNewPath.constData());
    fNewPath.clear();
    fPrepared = false;
}

bool ReplaceFileContent(const QString& aTarget, const QByteArray& aContent, int* aErrorCode)
{
    TFileReplacement file(aTarget);
    const bool done = file.Open() && file.Write(aContent) && file.Commit();
    if (aErrorCode)
        *aErrorCode = done ? 0 : file.ErrorCode();
    return done;
}

bool ReplaceFileWithCopy(const QString& aTarget, const QString& aSource, int* aErrorCode)
{
    QFile source(aSource);
    if (!source.open(QIODevice::ReadOnly)) {
        if (aErrorCode)
            *aErrorCode = QFileInfo::exists(aSource) ? EACCES : ENOENT;
        return false;
    }
    return ReplaceFileWithCopy(aTarget, source, aErrorCode, TFileReplacement::roNone);
}

bool ReplaceFileWithCopy(const QString& aTarget, QIODevice& aSource, int* aErrorCode, int aOptions)
{
    TFileReplacement file(aTarget, aOptions);
    const bool done = file.Open() && file.CopyFrom(aSource) && file.Commit(aSource.size());
    if (aErrorCode)
        *aErrorCode = done ? 0 : file.ErrorCode();
    return done;
}

bool KeepBackupCopy(const QString& aTarget, const QString& aBackup, QIODevice* aHeld, int* aErrorCode)
{
    if (aErrorCode)
        *aErrorCode = 0;
    QFile named(aTarget);
    QIODevice* source = aHeld;
    struct stat info;
    if (::stat(QFile::encodeName(aTarget).constData(), &info) == 0) {
        // Only a regular file is read: a pipe would wait for a writer.
        const int code = S_ISREG(info.st_mode) ? (named.open(QIODevice::ReadOnly) ? 0 : EACCES)
                         : S_ISDIR(info.st_mode) ? EISDIR
                                                 : ENODEV;
        if (code != 0) {
            if (aErrorCode)
                *aErrorCode = code;
            return false;
        }
        source = &named;
    }
    if (!source || source->size() <= 0)
        return true;
    return ReplaceFileWithCopy(aBackup, *source, aErrorCode, TFileReplacement::roRefuseHeldTarget);
}

} // namespace vesk::platform

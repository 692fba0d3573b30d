#include "platform/file_replacement.h"
#include "platform/ui_text.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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
    case EBUSY:
        // A name the system mounts a file on (a single-file bind mount): the
        // file there can be written into, but no other file can take its place.
        return TUiText::tr("Die Datei ist an ihrer Stelle vom System eingehängt und kann dort nicht durch eine neue ersetzt werden.");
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

constexpr char cTagDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int cTagLength = 8;

QByteArray NewFilePrefix(const QByteArray& aName) { return HiddenSiblingStem(aName) + ".new-"; }

// A hidden name beside aName that no other file has yet.
QByteArray NewFileName(const QByteArray& aName) { return NewFilePrefix(aName) + RandomFileTag(cTagLength); }

// Whether aEntry is a name NewFileName gives for the prefix.
bool IsNewFileName(const char* aEntry, const QByteArray& aPrefix)
{
    const size_t length = std::strlen(aEntry);
    if (length != size_t(aPrefix.size()) + cTagLength || std::memcmp(aEntry, aPrefix.constData(), size_t(aPrefix.size())) != 0)
        return false;
    for (const char* c = aEntry + aPrefix.size(); *c; ++c)
        if (!std::strchr(cTagDigits, *c))
            return false;
    return true;
}

// Removes the new files of earlier saves of aName in aFolder that were cut
// off (a killed program, a lost power): every new file is locked while it is
// written, so one that nobody holds is left over. One another program is
// writing is left alone, and so is anything that is not a regular file.
void RemoveLeftovers(const QByteArray& aFolder, const QByteArray& aName)
{
    DIR* folder = ::opendir(aFolder.constData());
    if (!folder)
        return;
    const int at = ::dirfd(folder);
    const QByteArray prefix = NewFilePrefix(aName);
    while (const dirent* entry = ::readdir(folder)) {
        if ((entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) || !IsNewFileName(entry->d_name, prefix))
            continue;
        const int fd = NoInterrupt([&] { return ::openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
        if (fd < 0)
            continue;
        struct stat held, named;
        // Locked by us, and the name still leads to that file: nobody writes it.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(at, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(folder);
}

// Whether the file aPath names (not followed) is mounted there on its own.
bool IsMountPoint(const QByteArray& aPath, const QByteArray& aFolder, const struct stat& aInfo)
{
    struct statx info;
    if (::statx(AT_FDCWD, aPath.constData(), AT_SYMLINK_NOFOLLOW, STATX_INO, &info) == 0 &&
        (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // Older systems: a file of another file system than its folder's.
    struct stat folder;
    return ::stat(aFolder.constData(), &folder) == 0 && folder.st_dev != aInfo.st_dev;
}

bool Unsupported(int aCode) { return aCode == ENOTSUP || aCode == EOPNOTSUPP; }

constexpr char cAccessAcl[] = "system.posix_acl_access";

// One attribute's value of the file (aHandle, else aPath not followed);
// False with errno set when it cannot be read.
bool ReadAttribute(int aHandle, const QByteArray& aPath, const char* aName, std::vector<char>& aValue)
{
    for (;;) {
        ssize_t n = aHandle >= 0 ? ::fgetxattr(aHandle, aName, nullptr, 0) : ::lgetxattr(aPath.constData(), aName, nullptr, 0);
        if (n < 0)
            return false;
        aValue.resize(size_t(n));
        if (n == 0)
            return true;
        n = aHandle >= 0 ? ::fgetxattr(aHandle, aName, aValue.data(), aValue.size())
                         : ::lgetxattr(aPath.constData(), aName, aValue.data(), aValue.size());
        if (n >= 0) {
            aValue.resize(size_t(n));
            return true;
        }
        if (errno != ERANGE) // grown meanwhile: asked again
            return false;
    }
}

// The extended attributes of the old file (aHandle, else aPath not followed)
// onto the new file aNew, its access control list among them; 0, or the
// system's error number when one that decides who may read the file (an ACL,
// a user's attribute) cannot be taken over. A file system that keeps none
// has none to give. The security namespace stays the system's: its labels
// are given to each new file by the policy, and a signature or a capability
// of the old content does not belong to the new one. An old file without an
// ACL makes the new one lose what its folder's default gave it.
int CopyAttributes(int aNew, int aHandle, const QByteArray& aPath)
{
    std::vector<char> names;
    for (;;) {
        ssize_t n = aHandle >= 0 ? ::flistxattr(aHandle, nullptr, 0) : ::llistxattr(aPath.constData(), nullptr, 0);
        if (n > 0) {
            names.resize(size_t(n));
            n = aHandle >= 0 ? ::flistxattr(aHandle, names.data(), names.size()) : ::llistxattr(aPath.constData(), names.data(), names.size());
        }
        if (n >= 0) {
            names.resize(size_t(n));
            break;
        }
        if (errno != ERANGE)
            return Unsupported(errno) ? 0 : errno;
    }
    bool acl = false;
    std::vector<char> value;
    for (size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        if (std::strncmp(name, "security.", 9) == 0)
            continue;
        const bool isAcl = std::strcmp(name, cAccessAcl) == 0;
        // Others (trusted, file system flags) go where the user may set them.
        const bool needed = isAcl || std::strncmp(name, "user.", 5) == 0;
        if (!ReadAttribute(aHandle, aPath, name, value)) {
            if (errno == ENODATA || !needed || Unsupported(errno))
                continue;
            return errno;
        }
        if (::fsetxattr(aNew, name, value.data(), value.size(), 0) != 0) {
            if (!needed || Unsupported(errno))
                continue;
            return errno;
        }
        acl = acl || isAcl;
    }
    if (!acl)
        ::fremovexattr(aNew, cAccessAcl);
    return 0;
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

QByteArray HiddenSiblingStem(const QByteArray& aName)
{
    QByteArray base = aName;
    if (base.size() > 200) {
        qsizetype cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
            --cut;
        base.truncate(cut);
    }
    return '.' + base;
}

QByteArray RandomFileTag(int aLength)
{
    QByteArray tag(aLength, '0');
    for (char& c : tag)
        c = cTagDigits[QRandomGenerator::system()->bounded(36)];
    return tag;
}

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
    // A file mounted on its name cannot be replaced there (the rename would
    // fail at the end); it is refused before anything is written.
    if (replaces && IsMountPoint(target, folder, old))
        return Fail(EBUSY);
    fPlace = target;
    RemoveLeftovers(folder, name);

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
        if (fd < 0)
            continue;
        // Locked while it is written, so that the next save of the target does
        // not take it for a leftover. Another save may have taken it for one
        // before the lock: it holds the lock or has removed the name, and
        // this name is given up.
        const int locked = NoInterrupt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
        const int lockError = locked == 0 ? 0 : errno;
        struct stat made, named;
        const bool taken = lockError == EWOULDBLOCK ||
                           (::fstat(fd, &made) == 0 &&
                            (::lstat(fNewPath.constData(), &named) != 0 || named.st_dev != made.st_dev || named.st_ino != made.st_ino));
        if (taken) {
            ::close(fd);
            fd = -1;
            continue;
        }
        // A file system without locks: only a file that is kept must have one.
        if (lockError != 0 && (fOptions & roLockNew)) {
            ::close(fd);
            ::unlink(fNewPath.constData());
            fNewPath.clear();
            return Fail(lockError);
        }
    }
    if (fd < 0) {
        fNewPath.clear();
        return Fail(EEXIST);
    }
    fHandle = fd;
    // Who may read and write the file stays as it was: the old file's (or the
    // given file's) attributes and ACL, then its owner and group, then its mode.
    struct stat model = old;
    const bool hasModel = fRightsHandle >= 0 ? ::fstat(fRightsHandle, &model) == 0 && S_ISREG(model.st_mode) : replaces;
    if (hasModel) {
        if (const int code = CopyAttributes(fd, fRightsHandle, fRightsHandle >= 0 ? QByteArray() : target))
            return Fail(code);
        struct stat made;
        if (::fstat(fd, &made) == 0 && (made.st_uid != model.st_uid || made.st_gid != model.st_gid)) {
            // Only the owner may give a file away; the group the user may give
            // where he is a member of it.
            if (::fchown(fd, model.st_uid, model.st_gid) != 0 && made.st_gid != model.st_gid)
                (void)::fchown(fd, uid_t(-1), model.st_gid);
        }
        // After the owner, whose change may clear the mode's special bits; a
        // file system that keeps no modes (FAT) refuses, and the save goes on.
        (void)::fchmod(fd, model.st_mode & 07777);
    }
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
    // NFS writes back at the close and reports a failure only there (the
    // handle is gone either way).
    if (::close(std::exchange(fHandle, -1)) != 0)
        return Fail(errno);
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
    // The copy may be read by whom the file it copies may be read, whatever
    // an older copy allowed.
    TFileReplacement file(aBackup, TFileReplacement::roRefuseHeldTarget);
    if (const auto* device = qobject_cast<const QFileDevice*>(source); device && device->handle() >= 0)
        file.TakeRightsOf(device->handle());
    const bool done = file.Open() && file.CopyFrom(*source) && file.Commit(source->size());
    if (aErrorCode)
        *aErrorCode = done ? 0 : file.ErrorCode();
    return done;
}

} // namespace vesk::platform

#include "app/updater_core/file_placement.h"
#include "app/updater_core/update_checksum.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using vesk::platform::TFileReplacement;

namespace {

// 0 or the system's error number; the folder and its missing parents, each
// one made added to aMade (parents first).
int MakeFolder(const QString& aFolder, QStringList& aMade)
{
    const QFileInfo info(aFolder);
    if (info.isDir())
        return 0;
    if (info.exists() || info.isSymLink())
        return ENOTDIR;
    const QString parent = info.absolutePath();
    if (parent != aFolder && parent.size() > 1)
        if (const int code = MakeFolder(parent, aMade))
            return code;
    if (::mkdir(QFile::encodeName(aFolder).constData(), 0777) == 0)
        aMade << aFolder;
    else if (errno != EEXIST)
        return errno;
    return QFileInfo(aFolder).isDir() ? 0 : ENOTDIR;
}

struct TIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool exists = false;
};

TIdentity IdentityOf(const QByteArray& aPath)
{
    struct stat info;
    if (::lstat(aPath.constData(), &info) != 0)
        return {};
    return {quint64(info.st_dev), quint64(info.st_ino), true};
}

bool Is(const TIdentity& aIdentity, const TPlacementRecord::TEntry& aEntry)
{
    return aIdentity.exists && aIdentity.device == aEntry.device && aIdentity.inode == aEntry.inode;
}

// What a name holds, measured against a record's new file.
struct THolding
{
    enum TKind {
        hdMissing,    // no file under the name
        hdNew,        // the new file's content
        hdOther,      // something else
        hdUnreadable, // a file that cannot be read (code)
    };
    TKind kind = hdMissing;
    int code = 0;
};

// The SHA-256 of what the open file aHandle holds from its start; empty
// with aCode set when it cannot be read whole.
QByteArray DigestOf(int aHandle, qint64 aSize, int& aCode)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    std::vector<char> block(1 << 20);
    qint64 read = 0;
    for (;;) {
        const ssize_t n = ::pread(aHandle, block.data(), block.size(), off_t(read));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            aCode = errno;
            return {};
        }
        if (n == 0)
            break;
        digest.addData(QByteArrayView(block.data(), n));
        read += n;
    }
    if (read != aSize) {
        aCode = EIO; // changed while it was read
        return {};
    }
    return digest.result();
}

// Whether aPath holds aEntry's new file: the same size and SHA-256 (by the
// older record form: the same device and inode). Only a regular file is
// read, without following a link.
THolding Holding(const QByteArray& aPath, const TPlacementRecord::TEntry& aEntry)
{
    struct stat info;
    if (::lstat(aPath.constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? THolding{} : THolding{THolding::hdUnreadable, errno};
    if (aEntry.digest.isEmpty())
        return {Is({quint64(info.st_dev), quint64(info.st_ino), true}, aEntry) ? THolding::hdNew : THolding::hdOther};
    if (!S_ISREG(info.st_mode) || qint64(info.st_size) != aEntry.size)
        return {THolding::hdOther};
    const int fd = ::open(aPath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? THolding{} : THolding{THolding::hdUnreadable, errno};
    int code = 0;
    QByteArray digest;
    if (::fstat(fd, &info) != 0)
        code = errno;
    else if (S_ISREG(info.st_mode) && qint64(info.st_size) == aEntry.size)
        digest = DigestOf(fd, aEntry.size, code);
    ::close(fd);
    if (code)
        return {THolding::hdUnreadable, code};
    return {digest == aEntry.digest ? THolding::hdNew : THolding::hdOther};
}

// Whether two regular files hold the same bytes.
bool SameContent(const QByteArray& aOne, const QByteArray& aOther)
{
    const int one = ::open(aOne.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int other = ::open(aOther.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat a, b;
    bool same = one >= 0 && other >= 0 && ::fstat(one, &a) == 0 && ::fstat(other, &b) == 0 && S_ISREG(a.st_mode)
                && S_ISREG(b.st_mode) && a.st_size == b.st_size;
    std::vector<char> x(1 << 16), y(1 << 16);
    for (off_t at = 0; same;) {
        const ssize_t n = ::pread(one, x.data(), x.size(), at);
        if (n <= 0) {
            same = n == 0 && at == a.st_size;
            break;
        }
        same = ::pread(other, y.data(), size_t(n), at) == n && std::memcmp(x.data(), y.data(), size_t(n)) == 0;
        at += n;
    }
    if (one >= 0)
        ::close(one);
    if (other >= 0)
        ::close(other);
    return same;
}

// The real path of an existing folder (links resolved); empty when it is gone.
QByteArray RealPath(const QByteArray& aPath)
{
    char* real = ::realpath(aPath.constData(), nullptr);
    if (!real)
        return {};
    const QByteArray path(real);
    ::free(real);
    return path;
}

bool Below(const QByteArray& aPath, const QByteArray& aRoot, bool aRootItself)
{
    if (aPath == aRoot)
        return aRootItself;
    return aPath.startsWith(aRoot == "/" ? aRoot : aRoot + '/');
}

// Whether aFolder is one of aRoots or below one (with aRootItself False:
// strictly below). A folder that stands is judged by its real path, so that
// a link inside a root leads nowhere else; a missing one by its name.
bool InsideRoots(const QByteArray& aFolder, const QStringList& aRoots, bool aRootItself)
{
    const QByteArray real = RealPath(aFolder);
    for (const QString& root : aRoots) {
        // The whole tree is no folder of a placement (a home folder of "/").
        const QByteArray named = QFile::encodeName(QDir::cleanPath(root));
        if (named.size() < 2 || named[0] != '/')
            continue;
        const QByteArray realRoot = RealPath(named);
        if (real.isEmpty() ? Below(aFolder, named, aRootItself) || (!realRoot.isEmpty() && Below(aFolder, realRoot, aRootItself))
                           : !realRoot.isEmpty() && Below(real, realRoot, aRootItself))
            return true;
    }
    return false;
}

// Whether every place a record names lies inside aRoots.
bool RecordInside(const TPlacementRecord& aRecord, const QStringList& aRoots)
{
    if (!aRecord.other.isEmpty() && !InsideRoots(PlacementFolderOf(aRecord.other), aRoots, true))
        return false;
    for (const TPlacementRecord::TOtherFile& f : aRecord.otherFiles)
        if (!InsideRoots(PlacementFolderOf(f.target), aRoots, true))
            return false;
    for (const TPlacementRecord::TEntry& e : aRecord.entries)
        if (!InsideRoots(PlacementFolderOf(e.target), aRoots, true))
            return false;
    for (const QByteArray& folder : aRecord.makingIn)
        if (!InsideRoots(folder, aRoots, true))
            return false;
    for (const QByteArray& folder : aRecord.folders)
        if (!InsideRoots(folder, aRoots, false))
            return false;
    return true;
}

// A record is acted on only when it is a regular file of the running user
// or of root that nobody else may write.
bool Trusted(const struct stat& aInfo)
{
    return S_ISREG(aInfo.st_mode) && (aInfo.st_uid == ::geteuid() || aInfo.st_uid == 0) && (aInfo.st_mode & 022) == 0;
}

// A record that cannot be trusted is kept for a look, under another name
// where it may be renamed.
void SetAside(const QByteArray& aPath)
{
    ::rename(aPath.constData(), (aPath + ".damaged").constData());
}

// The whole content of the open record aHandle, at most 16 MB; False with
// aCode set when it cannot be read, or aTooLarge for more.
bool ReadRecordBytes(int aHandle, QByteArray& aBytes, int& aCode, bool& aTooLarge)
{
    constexpr qsizetype kLimit = 16 << 20;
    aTooLarge = false;
    for (char block[65536];;) {
        const ssize_t n = ::read(aHandle, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            aCode = errno;
            return false;
        }
        if (n == 0)
            return true;
        if (aBytes.size() + n > kLimit) {
            aTooLarge = true;
            return false;
        }
        aBytes.append(block, n);
    }
}

// What became of the other placement a held one waits for.
enum TOtherOutcome {
    ooStood,      // placed: the held one is finished
    ooNotStood,   // not placed, or put back: the held one is put back
    ooBusy,       // still running
    ooUnreadable, // a file that tells cannot be read (aUnreadable): undecided
};

TOtherOutcome OtherOutcome(const TPlacementRecord& aHeld, std::vector<TNotPutBack>& aUnreadable)
{
    // While its record is there, it tells as it tells its own next start:
    // placed for good, or placing with every file standing new.
    struct stat named;
    if (::lstat(aHeld.other.constData(), &named) == 0 && Trusted(named)) {
        const int fd = ::open(aHeld.other.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            const std::unique_ptr<const int, void (*)(const int*)> closer(&fd, [](const int* aFd) { ::close(*aFd); });
            int locked;
            do
                locked = ::flock(fd, LOCK_SH | LOCK_NB);
            while (locked != 0 && errno == EINTR);
            if (locked != 0 && errno == EWOULDBLOCK)
                return ooBusy;
            QByteArray bytes;
            int code = 0;
            bool tooLarge = false;
            TPlacementRecord other;
            struct stat held;
            if (::fstat(fd, &held) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino
                && ReadRecordBytes(fd, bytes, code, tooLarge) && TPlacementRecord::FromBytes(bytes, other) && other.Consistent()) {
                if (other.state == TPlacementRecord::psPlaced)
                    return ooStood;
                if (other.state != TPlacementRecord::psPlacing)
                    return ooNotStood;
                bool allNew = true;
                for (const TPlacementRecord::TEntry& e : other.entries) {
                    const THolding holding = Holding(e.target, e);
                    if (holding.kind == THolding::hdUnreadable)
                        aUnreadable.push_back({QFile::decodeName(e.target), QString(), holding.code, TNotPutBack::nbUnreadable});
                    allNew = allNew && holding.kind == THolding::hdNew;
                }
                if (!aUnreadable.empty())
                    return ooUnreadable;
                return allNew ? ooStood : ooNotStood;
            }
        }
    }
    // Its record gone (it placed every file, or put every one back) or not to
    // be trusted: what its files hold tells. One that differs from what stood
    // before and holds its new content shows it stood.
    for (const TPlacementRecord::TOtherFile& f : aHeld.otherFiles) {
        if (!f.tells)
            continue;
        TPlacementRecord::TEntry entry;
        entry.target = f.target;
        entry.size = f.size;
        entry.digest = f.digest;
        const THolding holding = Holding(f.target, entry);
        if (holding.kind == THolding::hdNew)
            return ooStood;
        if (holding.kind == THolding::hdUnreadable)
            aUnreadable.push_back({QFile::decodeName(f.target), QString(), holding.code, TNotPutBack::nbUnreadable});
    }
    return aUnreadable.empty() ? ooNotStood : ooUnreadable;
}

// A placement's first record, written whole in a file without a name that
// then takes the record's name, open and locked (or nullptr): a crash before
// leaves nothing behind, where a new file beside the record would stay
// unknown to any start (a program folder's record is the first thing its
// placement writes there). aCode: why it cannot be written; 0 where the file
// system has no files without a name, or a record stands there already (it
// is replaced beside its name then).
std::unique_ptr<QFile> FirstRecord(const QByteArray& aPath, const QByteArray& aBytes, int& aCode)
{
    aCode = 0;
    const QByteArray folder = PlacementFolderOf(aPath);
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    // Read by the next start of whoever runs the program, written by no one
    // else (or the next start would not trust it).
    int locked;
    do
        locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (::fchmod(fd, 0644) != 0 || locked != 0) {
        aCode = errno;
        return nullptr;
    }
    for (qsizetype written = 0; written < aBytes.size();) {
        const ssize_t n = ::write(fd, aBytes.constData() + written, size_t(aBytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            aCode = n < 0 ? errno : EIO;
            return nullptr;
        }
        written += n;
    }
    if (::fsync(fd) != 0) {
        aCode = errno;
        return nullptr;
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, aPath.constData(), AT_SYMLINK_FOLLOW) != 0)
        return nullptr; // a record stands there, or no way to name the file: beside its name
    const int at = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = at >= 0 && ::fsync(at) == 0;
    if (!synced)
        aCode = errno;
    if (at >= 0)
        ::close(at);
    if (!synced) {
        ::unlink(aPath.constData());
        return nullptr;
    }
    return file;
}

// Syncs the file system of each folder once, so that renames made there stand.
void SyncFolders(const std::vector<QByteArray>& aFolders)
{
    std::set<quint64> done;
    for (const QByteArray& folder : aFolders) {
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        if (::fstat(fd, &info) == 0 && done.insert(quint64(info.st_dev)).second)
            ::syncfs(fd);
        ::close(fd);
    }
}

} // namespace

QString UpdatePlacementRecord(const QString& aUpdateFolder)
{
    return aUpdateFolder + QStringLiteral(".placing");
}

QString ProgramFolderPlacementRecord(const QString& aProgramFolder)
{
    return aProgramFolder + QStringLiteral("/.TessaroUpdater.placing");
}

QStringList UserPlacementRoots(const QString& aProgramFolder, const QString& aRecord, const QStringList& aOthers)
{
    QStringList roots{aProgramFolder, QDir::homePath()};
    if (const QByteArray home = qgetenv("VESK_HOME"); !home.isEmpty())
        roots << QFileInfo(QFile::decodeName(home)).absoluteFilePath();
    if (!aRecord.isEmpty())
        roots << QFileInfo(aRecord).absolutePath();
    roots << aOthers;
    roots.removeAll(QString());
    roots.removeDuplicates();
    return roots;
}

TPlacementSet::~TPlacementSet()
{
    DiscardAll();
    for (const auto& [device, fd] : fFileSystems)
        ::close(fd);
}

void TPlacementSet::Redirect(const QString& aFrom, const QString& aTo)
{
    fRedirects.insert(aFrom, aTo);
}

bool TPlacementSet::RedirectUsed(const QString& aFrom) const
{
    return fRedirectsUsed.contains(aFrom);
}

void TPlacementSet::SetRecord(const QString& aPath, const QStringList& aRoots)
{
    fRecordPath = aPath;
    fRoots = aRoots;
}

void TPlacementSet::PlaceLast(const QString& aTarget)
{
    fLast << QDir::cleanPath(aTarget);
}

bool TPlacementSet::Fail(TPlacementError::TKind aKind, int aCode, const QString& aFile, const QString& aDetail)
{
    if (fError.kind == TPlacementError::pkNone)
        fError = {aKind, aCode, aFile, aDetail};
    return false;
}

TFileReplacement* TPlacementSet::Begin(const QString& aTarget)
{
    if (fError.kind != TPlacementError::pkNone)
        return nullptr;
    QString target = aTarget;
    if (const auto it = fRedirects.constFind(aTarget); it != fRedirects.constEnd()) {
        target = *it;
        fRedirectsUsed << aTarget;
    }
    // A place named twice (an update list, a redirect onto another file's
    // place): the later content wins, as when files were copied one by one;
    // the earlier new file goes now, or it would be taken for a leftover.
    const QString place = QDir::cleanPath(target);
    fFiles.erase(std::remove_if(fFiles.begin(), fFiles.end(),
                                [&place](const TMade& aMade) { return QDir::cleanPath(aMade.file->Target()) == place; }),
                 fFiles.end());
    const QString folder = QFileInfo(target).absolutePath();
    if (!SettleEarlier())
        return nullptr;
    if (const int code = MakeFolder(folder, fMadeFolders)) {
        Fail(TPlacementError::pkWrite, code, folder, QStringLiteral("The folder \"%1\" cannot be created.").arg(folder));
        return nullptr;
    }
    if (!RecordMaking(folder))
        return nullptr;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && !fFileSystems.count(info.st_dev))
        fFileSystems.emplace(info.st_dev, fd);
    else if (fd >= 0)
        ::close(fd);
    auto file = std::make_unique<TFileReplacement>(target, TFileReplacement::roSyncByCaller);
    if (!file->Open()) {
        // A file mounted on its name is refused before anything is written:
        // it cannot be replaced where it stands.
        if (file->ErrorCode() == EBUSY)
            Fail(TPlacementError::pkReplace, EBUSY, target, QStringLiteral("\"%1\" cannot be replaced.").arg(target));
        else
            Fail(TPlacementError::pkWrite, file->ErrorCode(), target, QStringLiteral("\"%1\" cannot be written.").arg(target));
        return nullptr;
    }
    TMade made;
    made.file = std::move(file);
    fFiles.push_back(std::move(made));
    return fFiles.back().file.get();
}

bool TPlacementSet::Finish(const TContentCheck& aCheck, const QString& aSource)
{
    if (fFiles.empty() || fError.kind != TPlacementError::pkNone)
        return false;
    TMade& made = fFiles.back();
    TFileReplacement& file = *made.file;
    if (!file.File())
        return Fail(TPlacementError::pkWrite, file.ErrorCode(), file.Target(), QStringLiteral("\"%1\" was not written.").arg(file.Target()));
    const QString source = aSource.isEmpty() ? file.Target() : aSource;
    struct stat info;
    const qint64 size = ::fstat(file.File()->handle(), &info) == 0 ? qint64(info.st_size) : -1;
    const qint64 expected = aCheck.size >= 0 ? aCheck.size : file.Written();
    if (size != expected)
        return Fail(TPlacementError::pkDamaged, 0, source,
                    QStringLiteral("\"%1\" is damaged: %2 of %3 bytes").arg(source).arg(size).arg(expected));
    if (!file.Prepare(expected))
        return Fail(TPlacementError::pkWrite, file.ErrorCode(), file.Target(), QStringLiteral("\"%1\" cannot be written.").arg(file.Target()));
    // Read back once it is closed (a FUSE file system may not give back on
    // the writing handle what it was given): the update server's checksum
    // and the content the record knows the file by, from what the file holds.
    QFile written(file.NewPath());
    QCryptographicHash digest(QCryptographicHash::Sha256);
    qint64 read = -1;
    const qint32 checksum = written.open(QIODevice::ReadOnly) ? DeviceChecksum(written, aCheck.crc32, &digest, &read) : 0;
    if (read != size)
        return Fail(TPlacementError::pkWrite, EIO, file.Target(), QStringLiteral("\"%1\" cannot be read back.").arg(file.Target()));
    if (aCheck.checksum != -1 && checksum != aCheck.checksum)
        return Fail(TPlacementError::pkDamaged, 0, source,
                    QStringLiteral("\"%1\" is damaged: checksum %2, expected %3").arg(source).arg(checksum).arg(aCheck.checksum));
    made.size = size;
    made.digest = digest.result();
    return true;
}

bool TPlacementSet::Copy(const QString& aSource, const QString& aTarget, TContentCheck aCheck)
{
    QFile source(aSource);
    if (!source.open(QIODevice::ReadOnly))
        return Fail(TPlacementError::pkDamaged, 0, aSource, QStringLiteral("\"%1\" cannot be read.").arg(aSource));
    if (aCheck.size < 0)
        aCheck.size = source.size();
    TFileReplacement* file = Begin(aTarget);
    if (!file)
        return false;
    if (!file->CopyFrom(source))
        return Fail(TPlacementError::pkWrite, file->ErrorCode(), file->Target(),
                    QStringLiteral("\"%1\" cannot be written.").arg(file->Target()));
    return Finish(aCheck, aSource);
}

bool TPlacementSet::SyncFileSystems(bool aReport)
{
    for (const auto& [device, fd] : fFileSystems)
        if (::syncfs(fd) != 0 && aReport)
            return Fail(TPlacementError::pkWrite, errno, QString(), QStringLiteral("The new files cannot be written to the disk."));
    return true;
}

bool TPlacementSet::SettleEarlier()
{
    if (fSettledEarlier || fRecordPath.isEmpty())
        return true;
    fSettledEarlier = true;
    // A placement a crash left undecided is settled first: its record is the
    // only note of what it replaced and of the new files it left.
    std::vector<TNotPutBack> earlier;
    switch (Settle(fRecordPath, fRoots, &earlier)) {
    case stPutBackChanged:
        fEarlierChanged = earlier;
        break;
    case stBusy:
        return Fail(TPlacementError::pkUnsettled, EWOULDBLOCK, fRecordPath,
                    QStringLiteral("Another placement is running (\"%1\").").arg(fRecordPath));
    case stFailed:
    case stOldFilesLeft:
    case stNewFilesLeft: {
        fEarlierUnsettled = true;
        // The first file that keeps it so (not one that only changed).
        const auto first = std::find_if(earlier.begin(), earlier.end(),
                                        [](const TNotPutBack& f) { return f.kind != TNotPutBack::nbChanged; });
        const TNotPutBack& f = first != earlier.end() ? *first : earlier.front();
        return Fail(TPlacementError::pkUnsettled, f.code, f.target,
                    QStringLiteral("An earlier placement cannot be settled: \"%1\" (kept as \"%2\").").arg(f.target, f.kept));
    }
    default:
        break;
    }
    fRecord = {};
    fRecord.state = TPlacementRecord::psPreparing;
    fRecord.tag = TPlacementRecord::NewTag();
    return true;
}

bool TPlacementSet::RecordMaking(const QString& aFolder)
{
    if (fRecordPath.isEmpty() || fRecord.state != TPlacementRecord::psPreparing)
        return true;
    const QByteArray folder = QFile::encodeName(QDir::cleanPath(aFolder));
    const bool known = std::find(fRecord.makingIn.begin(), fRecord.makingIn.end(), folder) != fRecord.makingIn.end();
    if (known && fRecordFile && fRecord.folders.size() == size_t(fMadeFolders.size()))
        return true;
    if (!known)
        fRecord.makingIn.push_back(folder);
    fRecord.folders.clear();
    for (const QString& made : fMadeFolders)
        fRecord.folders.push_back(QFile::encodeName(made));
    return Record(TPlacementRecord::psPreparing);
}

bool TPlacementSet::Record(TPlacementRecord::TState aState)
{
    TPlacementRecord record = fRecord;
    record.state = aState;
    if (!fRecordFile) {
        int code = 0;
        if (std::unique_ptr<QFile> first = FirstRecord(QFile::encodeName(fRecordPath), record.ToBytes(), code)) {
            fRecord.state = aState;
            fRecordFile = std::move(first);
            return true;
        }
        if (code)
            return Fail(TPlacementError::pkWrite, code, fRecordPath,
                        QStringLiteral("The placement cannot be recorded in \"%1\".").arg(fRecordPath));
    }
    TFileReplacement file(fRecordPath, TFileReplacement::roLockNew);
    // Read by the next start of whoever runs the program, written by no one
    // else (or the next start would not trust it).
    int code = 0;
    if (file.Open() && ::fchmod(file.File()->handle(), 0644) != 0)
        code = errno;
    if (code || !file.File() || !file.Write(record.ToBytes()) || !file.Commit())
        return Fail(TPlacementError::pkWrite, code ? code : file.ErrorCode(), fRecordPath,
                    QStringLiteral("The placement cannot be recorded in \"%1\".").arg(fRecordPath));
    fRecord.state = aState;
    // The new record is locked before it takes the name; the old one's lock
    // goes with it.
    fRecordFile = file.TakeFile();
    return true;
}

void TPlacementSet::RemoveRecord()
{
    if (!fRecordFile)
        return;
    ::unlink(QFile::encodeName(fRecordPath).constData());
    fRecordFile.reset();
}

void TPlacementSet::Step(TStep aStep, const QString& aTarget) const
{
    if (fStepHook)
        fStepHook(aStep, aTarget);
}

// Keeps the file at aSlot's target beside it, under the kept name, without
// the name ever standing empty: a second name of it where the file system
// has one; else (FAT, another user's file) the new file takes the kept name
// and swaps places with the old one in one step, so the old file ends under
// the kept name and the new one in its place (the slot is placed then).
// Where the system cannot swap (FUSE, an older kernel), a copy of the old
// file with its rights is kept; only an old file the user may not even read
// moves aside for the moment of the rename. False with the error set.
bool TPlacementSet::KeepOld(TSlot& aSlot, const QByteArray& aNewPath)
{
    const QByteArray& target = aSlot.target;
    const QByteArray& kept = aSlot.kept;
    const QString name = QFile::decodeName(target);
    if (::link(target.constData(), kept.constData()) == 0) {
        aSlot.keep = kpLinked;
        return true;
    }
    if (::rename(aNewPath.constData(), kept.constData()) != 0)
        return Fail(TPlacementError::pkReplace, errno, name, QStringLiteral("\"%1\" cannot be replaced.").arg(name));
    // A crash here leaves the new file under the kept name: the next start
    // knows it by its content and removes it.
    Step(spOldKept, name);
    if (::renameat2(AT_FDCWD, kept.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
        aSlot.keep = kpExchanged;
        aSlot.placed = true;
        return true;
    }
    int code = errno;
    if (::rename(kept.constData(), aNewPath.constData()) != 0) {
        ::unlink(kept.constData());
        return Fail(TPlacementError::pkReplace, code, name, QStringLiteral("\"%1\" cannot be replaced.").arg(name));
    }
    if (code == EINVAL || code == ENOSYS || code == ENOTTY) {
        QFile old(name);
        if (!old.open(QIODevice::ReadOnly)) {
            if (::rename(target.constData(), kept.constData()) == 0) {
                aSlot.keep = kpMovedAside;
                return true;
            }
            code = errno;
        } else {
            TFileReplacement copy(QFile::decodeName(kept));
            copy.TakeRightsOf(old.handle());
            if (copy.Open() && copy.CopyFrom(old) && copy.Commit(old.size())) {
                aSlot.keep = kpCopied;
                return true;
            }
            code = copy.ErrorCode();
            if (copy.Committed())
                ::unlink(kept.constData());
        }
    }
    return Fail(TPlacementError::pkReplace, code, name, QStringLiteral("\"%1\" cannot be replaced.").arg(name));
}

bool TPlacementSet::PlaceOne(TSlot& aSlot)
{
    const QByteArray& target = aSlot.target;
    const QByteArray& kept = aSlot.kept;
    const QString name = QFile::decodeName(target);
    struct stat info;
    if (::lstat(target.constData(), &info) == 0) {
        if (::lstat(kept.constData(), &info) == 0)
            return Fail(TPlacementError::pkReplace, EEXIST, name, QStringLiteral("\"%1\" is in the way.").arg(QFile::decodeName(kept)));
        if (!KeepOld(aSlot, QFile::encodeName(aSlot.file->NewPath())))
            return false;
        if (aSlot.placed)
            return true;
        Step(spOldKept, name);
    } else if (errno != ENOENT) {
        return Fail(TPlacementError::pkReplace, errno, name, QStringLiteral("\"%1\" cannot be replaced.").arg(name));
    }
    if (!aSlot.file->Commit()) {
        const int code = aSlot.file->ErrorCode();
        if (aSlot.keep != kpMovedAside) {
            // The old file still stands: its second name or copy goes.
            ::unlink(kept.constData());
            aSlot.keep = kpNone;
        } else if (::rename(kept.constData(), target.constData()) == 0) {
            aSlot.keep = kpNone;
        } else {
            fNotPutBack.push_back({name, QFile::decodeName(kept), errno});
        }
        return Fail(TPlacementError::pkReplace, code, name, QStringLiteral("\"%1\" cannot be replaced.").arg(name));
    }
    aSlot.placed = true;
    return true;
}

bool TPlacementSet::CommitAll(bool aHold)
{
    // All new files on the disk before the first takes its place.
    if (fError.kind != TPlacementError::pkNone || !SyncFileSystems(true)) {
        DiscardAll();
        return false;
    }
    // The preparation's record goes on with its tag and folders.
    if (fRecord.tag.isEmpty())
        fRecord.tag = TPlacementRecord::NewTag();
    fRecord.entries.clear();
    fSlots.clear();
    std::vector<TSlot> last;
    for (TMade& made : fFiles) {
        TSlot slot;
        slot.made = &made;
        slot.file = made.file.get();
        slot.target = QFile::encodeName(made.file->Target());
        slot.kept = fRecord.KeptPath(slot.target);
        (fLast.contains(QDir::cleanPath(made.file->Target())) ? last : fSlots).push_back(slot);
    }
    fSlots.insert(fSlots.end(), last.begin(), last.end());

    if (!fRecordPath.isEmpty() && !fSlots.empty()) {
        SettleEarlier();
        for (const TSlot& slot : fSlots) {
            if (fError.kind != TPlacementError::pkNone)
                break;
            const QByteArray newPath = QFile::encodeName(slot.file->NewPath());
            TMade& made = *slot.made;
            if (made.digest.isEmpty()) {
                // Made ready without Finish: read back now.
                int code = ENOENT;
                const int fd = ::open(newPath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                struct stat info;
                if (fd >= 0 && ::fstat(fd, &info) == 0) {
                    code = 0;
                    made.size = qint64(info.st_size);
                    made.digest = DigestOf(fd, made.size, code);
                }
                if (fd >= 0)
                    ::close(fd);
                if (code) {
                    Fail(TPlacementError::pkWrite, code, slot.file->Target(),
                         QStringLiteral("\"%1\" was not written.").arg(slot.file->Target()));
                    break;
                }
            }
            TPlacementRecord::TEntry entry;
            entry.target = slot.target;
            entry.newPath = newPath;
            entry.size = made.size;
            entry.digest = made.digest;
            entry.replaces = IdentityOf(slot.target).exists;
            fRecord.entries.push_back(entry);
        }
        fRecord.folders.clear();
        for (const QString& folder : fMadeFolders)
            fRecord.folders.push_back(QFile::encodeName(folder));
        if (fError.kind != TPlacementError::pkNone || !Record(aHold ? TPlacementRecord::psHeld : TPlacementRecord::psPlacing)) {
            DiscardAll();
            return false;
        }
        if (fBeforePlacing && !fBeforePlacing(fRecord)) {
            Fail(TPlacementError::pkStopped, 0, QString(), QStringLiteral("The placement was stopped before a file took its place."));
            // Nothing placed: the record goes with the new files.
            PutBackPlaced();
            return false;
        }
    }
    fHeld = true;
    for (TSlot& slot : fSlots) {
        if (!PlaceOne(slot)) {
            PutBackPlaced();
            return false;
        }
        Step(spPlaced, slot.file->Target());
    }
    fPlacedWhole = true;
    return aHold || KeepPlaced();
}

bool TPlacementSet::KeepPlaced()
{
    if (!fHeld)
        return false;
    // The new names on the disk before the old files go: where the disk
    // cannot tell they are, the placement fails and every file is put back.
    if (!SyncFileSystems(true)) {
        PutBackPlaced();
        return false;
    }
    return KeepHeld();
}

bool TPlacementSet::KeepHeld()
{
    fHeld = false;
    // Decided now, before the first kept file goes: a crash from here on
    // finishes the placement, whatever happens to a file meanwhile. A
    // placement for good waits for no other.
    fRecord.other.clear();
    fRecord.otherFiles.clear();
    if (fRecordFile && !Record(TPlacementRecord::psPlaced)) {
        // No room for the new record (a full disk, a quota): the one there
        // would have the next start put back the files whose kept copy is
        // left. Removing it needs no room; a crash from here on leaves at
        // most replaced files beside their places.
        fError = {};
        const bool gone = ::unlink(QFile::encodeName(fRecordPath).constData()) == 0 || errno == ENOENT;
        fRecordFile.reset();
        if (!gone)
            return true; // still on the disk: the replaced files stay for the next start
    }
    bool removed = true;
    for (TSlot& slot : fSlots) {
        if (slot.keep == kpNone)
            continue;
        if (::unlink(slot.kept.constData()) == 0 || errno == ENOENT) {
            slot.keep = kpNone;
            Step(spOldRemoved, slot.file->Target());
        } else {
            removed = false;
        }
    }
    // A replaced file that stays is removed by the next start.
    if (removed)
        RemoveRecord();
    fRecordFile.reset();
    return true;
}

bool TPlacementSet::HoldFor(const QString& aOtherRecord, const TPlacementRecord& aOther)
{
    if (!fHeld || !fPlacedWhole)
        return Fail(TPlacementError::pkStopped, 0, QString(), QStringLiteral("No placement is held."));
    TPlacementRecord::TState state = fRecord.state;
    fRecord.other = QFile::encodeName(QDir::cleanPath(aOtherRecord));
    fRecord.otherFiles.clear();
    for (const TPlacementRecord::TEntry& e : aOther.entries) {
        if (e.digest.size() != TPlacementRecord::kDigestSize)
            return Fail(TPlacementError::pkStopped, 0, QFile::decodeName(e.target),
                        QStringLiteral("The other placement does not say what \"%1\" will hold.").arg(QFile::decodeName(e.target)));
        // The other is not placed yet: what stands at the target now is what
        // stands there unless it stood. Only a file that differs from its new
        // content tells afterwards (one that cannot be read tells nothing).
        const THolding::TKind now = Holding(e.target, e).kind;
        fRecord.otherFiles.push_back({e.target, e.size, e.digest, now == THolding::hdMissing || now == THolding::hdOther});
    }
    // Nothing of this one was recorded (no file of its own): nothing to put
    // back after a crash either, but FollowOther still learns from the other.
    if (fRecordFile && !Record(state)) {
        fRecord.other.clear();
        fRecord.otherFiles.clear();
        return false;
    }
    return true;
}

bool TPlacementSet::PutBack()
{
    return fHeld ? PutBackPlaced() : fNotPutBack.empty();
}

TPlacementSet::TFollowed TPlacementSet::FollowOther()
{
    if (!fHeld)
        return fPlacedWhole ? fwKept : fwPutBack;
    // Told nothing it waits for, the other was never told to place.
    std::vector<TNotPutBack> unreadable;
    const TOtherOutcome outcome = fRecord.other.isEmpty() ? ooNotStood : OtherOutcome(fRecord, unreadable);
    if (outcome == ooNotStood) {
        PutBackPlaced();
        return fwPutBack;
    }
    // The other stood: its files are new for good, so these must be too;
    // where their names cannot be told on the disk (or the other is
    // undecided), the record says so to the next start.
    if (outcome == ooStood && SyncFileSystems(true)) {
        KeepHeld();
        return fwKept;
    }
    fHeld = false;
    fRecordFile.reset();
    return fwUndecided;
}

bool TPlacementSet::PutBackPlaced()
{
    fHeld = false;
    std::vector<QByteArray> folders;
    for (auto it = fSlots.rbegin(); it != fSlots.rend(); ++it) {
        TSlot& slot = *it;
        if (!slot.placed)
            continue;
        folders.push_back(PlacementFolderOf(slot.target));
        const QString name = QFile::decodeName(slot.target);
        if (slot.keep != kpNone) {
            if (::rename(slot.kept.constData(), slot.target.constData()) != 0) {
                fNotPutBack.push_back({name, QFile::decodeName(slot.kept), errno});
                continue;
            }
            slot.keep = kpNone;
        } else if (::unlink(slot.target.constData()) != 0 && errno != ENOENT) {
            // A new file where there was none.
            fNotPutBack.push_back({name, QString(), errno});
            continue;
        }
        slot.placed = false;
    }
    fPlacedWhole = false;
    DropUnplaced();
    SyncFolders(folders);
    // What could not be put back or removed stays recorded for the next start.
    if (fNotPutBack.empty() && !fLeftovers)
        RemoveRecord();
    fRecordFile.reset();
    return fNotPutBack.empty();
}

// The new files that did not take their places go, and, unless the set was
// placed, the folders made for them that nothing else came into. A new file
// that cannot be removed keeps the record for the next start to remove it.
void TPlacementSet::DropUnplaced()
{
    for (const TMade& made : fFiles) {
        const QByteArray path = QFile::encodeName(made.file->NewPath());
        if (!path.isEmpty() && made.file->NewPath() != made.file->Target() && ::unlink(path.constData()) != 0 && errno != ENOENT)
            fLeftovers = true;
    }
    fFiles.clear();
    if (fPlacedWhole)
        return;
    for (auto it = fMadeFolders.crbegin(); it != fMadeFolders.crend(); ++it)
        ::rmdir(QFile::encodeName(*it).constData());
    fMadeFolders.clear();
}

void TPlacementSet::DiscardAll()
{
    if (fHeld) {
        PutBackPlaced();
        return;
    }
    DropUnplaced();
    // A preparation's record goes with its new files; one that stays tells
    // the next start to remove them.
    if (fRecordFile && fRecord.state == TPlacementRecord::psPreparing && !fLeftovers)
        RemoveRecord();
    fRecordFile.reset();
}

int TPlacementSet::Placed() const
{
    return int(std::count_if(fSlots.begin(), fSlots.end(), [](const TSlot& aSlot) { return aSlot.placed; }));
}

QStringList TPlacementSet::Targets() const
{
    QStringList targets;
    for (const TMade& made : fFiles)
        targets << made.file->Target();
    return targets;
}

void TPlacementSet::RemoveSource(const QString& aSource) const
{
    const QString source = QDir::cleanPath(QFileInfo(aSource).absoluteFilePath());
    for (const TMade& made : fFiles) {
        if (QDir::cleanPath(QFileInfo(made.file->Target()).absoluteFilePath()) == source)
            return;
    }
    QFile::remove(aSource);
}

TPlacementSet::TSettled TPlacementSet::Settle(const QString& aRecord, const QStringList& aRoots,
                                             std::vector<TNotPutBack>* aFailures, bool* aNewFilesRemoved)
{
    if (aNewFilesRemoved)
        *aNewFilesRemoved = false;
    const QByteArray path = QFile::encodeName(aRecord);
    const auto failed = [&](int aCode) {
        if (aFailures)
            *aFailures = {{aRecord, QString(), aCode}};
        return stFailed;
    };
    // Only a regular file is opened: a pipe would wait for a writer, a
    // device might act on being opened.
    struct stat named;
    if (::lstat(path.constData(), &named) != 0)
        return errno == ENOENT ? stNothing : failed(errno);
    if (!Trusted(named)) {
        SetAside(path);
        return stDamaged;
    }
    // Locked exclusively on a handle that may write, as NFS requires; one who
    // may only read the record (another user's update) shares the lock, which
    // tells a running placement as well.
    bool exclusive = true;
    int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        exclusive = false;
        fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0)
        return errno == ENOENT ? stNothing : failed(errno);
    const std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* aFd) { ::close(*aFd); });
    struct stat held;
    if (::fstat(fd, &held) != 0)
        return failed(errno);
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino)
        return stBusy; // written anew meanwhile
    int locked;
    do
        locked = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0)
        return errno == EWOULDBLOCK ? stBusy : failed(errno);
    // The placement may have ended, or written its record anew, meanwhile.
    if (::lstat(path.constData(), &named) != 0)
        return stNothing;
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino)
        return stBusy;
    QByteArray bytes;
    int readCode = 0;
    bool tooLarge = held.st_size > (16 << 20);
    const bool read = !tooLarge && ReadRecordBytes(fd, bytes, readCode, tooLarge);
    if (tooLarge) {
        SetAside(path);
        return stDamaged;
    }
    if (!read)
        return failed(readCode);
    TPlacementRecord record;
    if (!TPlacementRecord::FromBytes(bytes, record) || !record.Consistent() || !RecordInside(record, aRoots)) {
        // Nothing is done after a record that cannot be trusted; it is kept.
        SetAside(path);
        return stDamaged;
    }
    // New files of the preparation that nobody holds go.
    std::vector<QByteArray> unplaced;
    for (const TPlacementRecord::TEntry& e : record.entries)
        if (IdentityOf(e.newPath).exists)
            unplaced.push_back(e.newPath);
    const auto noteRemoved = [&] {
        if (aNewFilesRemoved)
            *aNewFilesRemoved = std::any_of(unplaced.begin(), unplaced.end(),
                                            [](const QByteArray& aPath) { return !IdentityOf(aPath).exists; });
    };
    for (const QByteArray& folder : record.makingIn)
        vesk::platform::RemoveNewFileLeftovers(QFile::decodeName(folder));
    // And a newer state of the record that a crash cut off before it took the name.
    vesk::platform::RemoveNewFileLeftovers(QFileInfo(aRecord).absolutePath(), {QFileInfo(aRecord).fileName()});
    // What each target holds now decides, not where it lies: a disk mounted
    // again has other device numbers, FAT other inode numbers. A target that
    // cannot be read leaves the placement undecided: nothing is done on a guess.
    std::vector<THolding> holding(record.entries.size());
    bool complete = record.state == TPlacementRecord::psPlaced;
    // A held placement whose files all took their places stands or goes with
    // the other it waits for: together the update is all new or all old.
    if (record.state == TPlacementRecord::psHeld && !record.other.isEmpty()) {
        std::vector<TNotPutBack> unreadable;
        switch (OtherOutcome(record, unreadable)) {
        case ooBusy:
            noteRemoved();
            return stBusy;
        case ooUnreadable:
            if (aFailures)
                *aFailures = unreadable;
            noteRemoved();
            return stFailed;
        case ooStood:
            complete = true;
            break;
        case ooNotStood:
            break;
        }
    }
    if (!complete) {
        std::vector<TNotPutBack> unreadable;
        for (size_t i = 0; i < record.entries.size(); ++i) {
            const TPlacementRecord::TEntry& e = record.entries[i];
            holding[i] = Holding(e.target, e);
            if (holding[i].kind == THolding::hdUnreadable) {
                const QByteArray kept = record.KeptPath(e.target);
                unreadable.push_back({QFile::decodeName(e.target), IdentityOf(kept).exists ? QFile::decodeName(kept) : QString(),
                                      holding[i].code, TNotPutBack::nbUnreadable});
            }
        }
        if (!unreadable.empty()) {
            if (aFailures)
                *aFailures = unreadable;
            noteRemoved();
            return stFailed;
        }
        complete = record.state == TPlacementRecord::psPlacing
                   && std::all_of(holding.begin(), holding.end(), [](const THolding& h) { return h.kind == THolding::hdNew; });
    }
    std::vector<TNotPutBack> failures; // not put back: the files are mixed
    std::vector<TNotPutBack> changed;  // changed since: they stay, the replaced file beside
    std::vector<TNotPutBack> leftOver; // replaced files that stay beside new ones
    std::vector<QByteArray> folders;
    for (size_t i = record.entries.size(); i-- > 0;) {
        const TPlacementRecord::TEntry& e = record.entries[i];
        const QByteArray kept = record.KeptPath(e.target);
        const QString name = QFile::decodeName(e.target);
        const TIdentity target = IdentityOf(e.target);
        const TIdentity old = IdentityOf(kept);
        // Two names of one file: the target was not replaced yet.
        const bool sameFile = old.exists && target.exists && old.device == target.device && old.inode == target.inode;
        folders.push_back(PlacementFolderOf(e.target));
        if (complete) {
            if (old.exists && !sameFile && ::unlink(kept.constData()) != 0 && errno != ENOENT)
                leftOver.push_back({name, QFile::decodeName(kept), errno, TNotPutBack::nbLeftOver});
        } else if (holding[i].kind == THolding::hdNew || holding[i].kind == THolding::hdMissing) {
            // The update's own file, or none: the replaced one goes back.
            if (old.exists) {
                if (::rename(kept.constData(), e.target.constData()) != 0) {
                    failures.push_back({name, QFile::decodeName(kept), errno});
                    continue;
                }
                if (IdentityOf(kept).exists)
                    ::unlink(kept.constData());
            } else if (holding[i].kind == THolding::hdNew && !e.replaces) {
                // A new file where there was none. (Where the replaced file is
                // gone, which only another hand can do, the new one stays
                // rather than none.)
                if (::unlink(e.target.constData()) != 0) {
                    failures.push_back({name, QString(), errno});
                    continue;
                }
            }
        } else if (old.exists) {
            // Something else stands at the target. The old file itself (not
            // replaced yet: the kept name is a second name or a copy of it),
            // or the new file that waited under the kept name to swap places
            // with it: the target is as before the update.
            if (sameFile || Holding(kept, e).kind == THolding::hdNew || SameContent(kept, e.target)) {
                if (::unlink(kept.constData()) != 0 && errno != ENOENT)
                    leftOver.push_back({name, QFile::decodeName(kept), errno, TNotPutBack::nbLeftOver});
            } else {
                changed.push_back({name, QFile::decodeName(kept), 0, TNotPutBack::nbChanged});
            }
        }
        if (IdentityOf(e.newPath).exists && Holding(e.newPath, e).kind == THolding::hdNew && ::unlink(e.newPath.constData()) != 0
            && errno != ENOENT)
            leftOver.push_back({name, QFile::decodeName(e.newPath), errno, TNotPutBack::nbLeftOver});
    }
    if (!complete)
        for (auto it = record.folders.rbegin(); it != record.folders.rend(); ++it)
            ::rmdir(it->constData());
    SyncFolders(folders);
    noteRemoved();
    // The record goes last, once nothing it names is left to do; one that
    // cannot go (a folder the user may not change) is no put-back or
    // finished placement, or every start would say so again.
    if (failures.empty() && leftOver.empty() && ::unlink(path.constData()) != 0 && errno != ENOENT)
        leftOver.push_back({aRecord, aRecord, errno, TNotPutBack::nbLeftOver});
    if (!failures.empty() || !leftOver.empty()) {
        if (aFailures) {
            *aFailures = failures.empty() ? leftOver : failures;
            aFailures->insert(aFailures->end(), changed.begin(), changed.end());
        }
        return !failures.empty() ? stFailed : complete ? stOldFilesLeft : stNewFilesLeft;
    }
    if (!changed.empty()) {
        if (aFailures)
            *aFailures = changed;
        return stPutBackChanged;
    }
    return complete ? stCompleted : stPutBack;
}

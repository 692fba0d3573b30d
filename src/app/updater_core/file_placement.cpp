#include "app/updater_core/file_placement.h"
#include "app/updater_core/update_checksum.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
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
                                [&place](const auto& aFile) { return QDir::cleanPath(aFile->Target()) == place; }),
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
    fFiles.push_back(std::move(file));
    return fFiles.back().get();
}

bool TPlacementSet::Finish(const TContentCheck& aCheck, const QString& aSource)
{
    if (fFiles.empty() || fError.kind != TPlacementError::pkNone)
        return false;
    TFileReplacement& file = *fFiles.back();
    if (!file.File())
        return Fail(TPlacementError::pkWrite, file.ErrorCode(), file.Target(), QStringLiteral("\"%1\" was not written.").arg(file.Target()));
    const QString source = aSource.isEmpty() ? file.Target() : aSource;
    struct stat info;
    const qint64 size = ::fstat(file.File()->handle(), &info) == 0 ? qint64(info.st_size) : -1;
    const qint64 expected = aCheck.size >= 0 ? aCheck.size : file.Written();
    if (size != expected)
        return Fail(TPlacementError::pkDamaged, 0, source,
                    QStringLiteral("\"%1\" is damaged: %2 of %3 bytes").arg(source).arg(size).arg(expected));
    if (aCheck.checksum != -1) {
        const qint32 checksum = DeviceChecksum(*file.File(), aCheck.crc32);
        if (checksum != aCheck.checksum)
            return Fail(TPlacementError::pkDamaged, 0, source,
                        QStringLiteral("\"%1\" is damaged: checksum %2, expected %3").arg(source).arg(checksum).arg(aCheck.checksum));
    }
    if (!file.Prepare(expected))
        return Fail(TPlacementError::pkWrite, file.ErrorCode(), file.Target(), QStringLiteral("\"%1\" cannot be written.").arg(file.Target()));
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
    case stBusy:
        return Fail(TPlacementError::pkUnsettled, EWOULDBLOCK, fRecordPath,
                    QStringLiteral("Another placement is running (\"%1\").").arg(fRecordPath));
    case stFailed:
    case stOldFilesLeft:
        fEarlierUnsettled = true;
        return Fail(TPlacementError::pkUnsettled, earlier.front().code, earlier.front().target,
                    QStringLiteral("An earlier placement cannot be settled: \"%1\" (kept as \"%2\").")
                        .arg(earlier.front().target, earlier.front().kept));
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

bool TPlacementSet::PlaceOne(TSlot& aSlot)
{
    const QByteArray& target = aSlot.target;
    const QByteArray& kept = aSlot.kept;
    const QString name = QFile::decodeName(target);
    struct stat info;
    if (::lstat(target.constData(), &info) == 0) {
        if (::lstat(kept.constData(), &info) == 0)
            return Fail(TPlacementError::pkReplace, EEXIST, name, QStringLiteral("\"%1\" is in the way.").arg(QFile::decodeName(kept)));
        // A second name keeps the old file where it stands; where the file
        // system has none for it (FAT, another user's file), the old file
        // moves aside for the moment of the rename.
        if (::link(target.constData(), kept.constData()) == 0)
            aSlot.keep = kpLinked;
        else if (::rename(target.constData(), kept.constData()) == 0)
            aSlot.keep = kpMovedAside;
        else
            return Fail(TPlacementError::pkReplace, errno, name, QStringLiteral("\"%1\" cannot be replaced.").arg(name));
    } else if (errno != ENOENT) {
        return Fail(TPlacementError::pkReplace, errno, name, QStringLiteral("\"%1\" cannot be replaced.").arg(name));
    }
    if (!aSlot.file->Commit()) {
        const int code = aSlot.file->ErrorCode();
        if (aSlot.keep == kpLinked) {
            ::unlink(kept.constData());
            aSlot.keep = kpNone;
        } else if (aSlot.keep == kpMovedAside) {
            if (::rename(kept.constData(), target.constData()) == 0)
                aSlot.keep = kpNone;
            else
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
    for (const auto& file : fFiles) {
        TSlot slot;
        slot.file = file.get();
        slot.target = QFile::encodeName(file->Target());
        slot.kept = fRecord.KeptPath(slot.target);
        (fLast.contains(QDir::cleanPath(file->Target())) ? last : fSlots).push_back(slot);
    }
    fSlots.insert(fSlots.end(), last.begin(), last.end());

    if (!fRecordPath.isEmpty() && !fSlots.empty()) {
        SettleEarlier();
        for (const TSlot& slot : fSlots) {
            if (fError.kind != TPlacementError::pkNone)
                break;
            const QByteArray newPath = QFile::encodeName(slot.file->NewPath());
            const TIdentity made = IdentityOf(newPath);
            if (!made.exists) {
                Fail(TPlacementError::pkWrite, errno, slot.file->Target(),
                     QStringLiteral("\"%1\" was not written.").arg(slot.file->Target()));
                break;
            }
            fRecord.entries.push_back({slot.target, newPath, made.device, made.inode, IdentityOf(slot.target).exists});
        }
        fRecord.folders.clear();
        for (const QString& folder : fMadeFolders)
            fRecord.folders.push_back(QFile::encodeName(folder));
        if (fError.kind != TPlacementError::pkNone || !Record(aHold ? TPlacementRecord::psHeld : TPlacementRecord::psPlacing)) {
            DiscardAll();
            return false;
        }
    }
    fHeld = true;
    for (TSlot& slot : fSlots) {
        if (!PlaceOne(slot)) {
            PutBackPlaced();
            return false;
        }
        if (fPlacedHook)
            fPlacedHook(slot.file->Target());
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
    fHeld = false;
    // A held placement is decided now: a crash from here on finishes it.
    if (fRecordFile && fRecord.state == TPlacementRecord::psHeld && !Record(TPlacementRecord::psPlaced)) {
        // No room for the new record (a full disk, a quota): the held one
        // would have the next start put half of the files back. Removing it
        // needs no room; a crash from here on leaves at most replaced files
        // beside their places.
        fError = {};
        const bool gone = ::unlink(QFile::encodeName(fRecordPath).constData()) == 0 || errno == ENOENT;
        fRecordFile.reset();
        if (!gone)
            return true; // still held on the disk: the replaced files stay for the next start
    }
    bool removed = true;
    for (TSlot& slot : fSlots) {
        if (slot.keep == kpNone)
            continue;
        if (::unlink(slot.kept.constData()) == 0 || errno == ENOENT)
            slot.keep = kpNone;
        else
            removed = false;
    }
    // A replaced file that stays is removed by the next start.
    if (removed)
        RemoveRecord();
    fRecordFile.reset();
    return true;
}

bool TPlacementSet::PutBack()
{
    return fHeld ? PutBackPlaced() : fNotPutBack.empty();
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
    for (const auto& file : fFiles) {
        const QByteArray path = QFile::encodeName(file->NewPath());
        if (!path.isEmpty() && file->NewPath() != file->Target() && ::unlink(path.constData()) != 0 && errno != ENOENT)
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
    for (const auto& file : fFiles)
        targets << file->Target();
    return targets;
}

void TPlacementSet::RemoveSource(const QString& aSource) const
{
    const QString source = QDir::cleanPath(QFileInfo(aSource).absoluteFilePath());
    for (const auto& file : fFiles) {
        if (QDir::cleanPath(QFileInfo(file->Target()).absoluteFilePath()) == source)
            return;
    }
    QFile::remove(aSource);
}

TPlacementSet::TSettled TPlacementSet::Settle(const QString& aRecord, const QStringList& aRoots,
                                             std::vector<TNotPutBack>* aFailures)
{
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
    if (held.st_size > (16 << 20)) {
        SetAside(path);
        return stDamaged;
    }
    QByteArray bytes;
    for (char block[65536];;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(errno);
        if (n == 0 || bytes.size() + n > (16 << 20))
            break;
        bytes.append(block, n);
    }
    TPlacementRecord record;
    if (!TPlacementRecord::FromBytes(bytes, record) || !record.Consistent() || !RecordInside(record, aRoots)) {
        // Nothing is done after a record that cannot be trusted; it is kept.
        SetAside(path);
        return stDamaged;
    }
    // New files of the preparation that nobody holds go.
    for (const QByteArray& folder : record.makingIn)
        vesk::platform::RemoveNewFileLeftovers(QFile::decodeName(folder));
    bool complete = record.state == TPlacementRecord::psPlaced;
    if (record.state == TPlacementRecord::psPlacing)
        complete = std::all_of(record.entries.begin(), record.entries.end(),
                               [](const TPlacementRecord::TEntry& e) { return Is(IdentityOf(e.target), e); });
    std::vector<TNotPutBack> failures; // not put back: the files are mixed
    std::vector<TNotPutBack> leftOver; // replaced files that stay beside new ones
    std::vector<QByteArray> folders;
    for (auto it = record.entries.rbegin(); it != record.entries.rend(); ++it) {
        const TPlacementRecord::TEntry& e = *it;
        const QByteArray kept = record.KeptPath(e.target);
        const TIdentity target = IdentityOf(e.target);
        const TIdentity old = IdentityOf(kept);
        const bool sameFile = old.exists && target.exists && old.device == target.device && old.inode == target.inode;
        folders.push_back(PlacementFolderOf(e.target));
        // Put back only over the recorded new file or a missing one: a file
        // another program put there since (a reinstall) stays.
        const bool ours = !target.exists || Is(target, e) || sameFile;
        if (complete || (old.exists && !ours)) {
            if (old.exists && !sameFile && ::unlink(kept.constData()) != 0 && errno != ENOENT)
                leftOver.push_back({QFile::decodeName(e.target), QFile::decodeName(kept), errno});
        } else if (old.exists) {
            if (::rename(kept.constData(), e.target.constData()) != 0) {
                failures.push_back({QFile::decodeName(e.target), QFile::decodeName(kept), errno});
                continue;
            }
            // Two names of one file: the rename left both.
            if (IdentityOf(kept).exists)
                ::unlink(kept.constData());
        } else if (Is(target, e) && !e.replaces) {
            // A new file where there was none. (Where the replaced file is
            // gone, which only another hand can do, the new one stays rather
            // than none.)
            if (::unlink(e.target.constData()) != 0) {
                failures.push_back({QFile::decodeName(e.target), QString(), errno});
                continue;
            }
        }
        if (Is(IdentityOf(e.newPath), e))
            ::unlink(e.newPath.constData());
    }
    if (!complete)
        for (auto it = record.folders.rbegin(); it != record.folders.rend(); ++it)
            ::rmdir(it->constData());
    SyncFolders(folders);
    if (!failures.empty() || !leftOver.empty()) {
        if (aFailures)
            *aFailures = failures.empty() ? leftOver : failures;
        return failures.empty() ? stOldFilesLeft : stFailed;
    }
    ::unlink(path.constData());
    return complete ? stCompleted : stPutBack;
}

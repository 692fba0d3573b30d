#include "app/updater_core/file_placement.h"
#include "app/updater_core/update_checksum.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using vesk::platform::TFileReplacement;

namespace {

// 0 or the system's error number; the folder and its missing parents.
int MakeFolder(const QString& aFolder)
{
    const QFileInfo info(aFolder);
    if (info.isDir())
        return 0;
    if (info.exists() || info.isSymLink())
        return ENOTDIR;
    const QString parent = info.absolutePath();
    if (parent != aFolder && parent.size() > 1)
        if (const int code = MakeFolder(parent))
            return code;
    if (::mkdir(QFile::encodeName(aFolder).constData(), 0777) != 0 && errno != EEXIST)
        return errno;
    return QFileInfo(aFolder).isDir() ? 0 : ENOTDIR;
}

} // namespace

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
    const QString folder = QFileInfo(target).absolutePath();
    if (const int code = MakeFolder(folder)) {
        Fail(TPlacementError::pkWrite, code, folder, QStringLiteral("The folder \"%1\" cannot be created.").arg(folder));
        return nullptr;
    }
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && !fFileSystems.count(info.st_dev))
        fFileSystems.emplace(info.st_dev, fd);
    else if (fd >= 0)
        ::close(fd);
    auto file = std::make_unique<TFileReplacement>(target, TFileReplacement::roSyncByCaller);
    if (!file->Open()) {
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

bool TPlacementSet::CommitAll()
{
    // All new files on the disk before the first takes its place.
    if (fError.kind != TPlacementError::pkNone || !SyncFileSystems(true)) {
        DiscardAll();
        return false;
    }
    for (const auto& file : fFiles) {
        if (!file->Commit()) {
            Fail(TPlacementError::pkWrite, file->ErrorCode(), file->Target(),
                 QStringLiteral("\"%1\" cannot be replaced.").arg(file->Target()));
            DiscardAll();
            return false;
        }
        ++fPlaced;
    }
    // The new names; the files stand whole in their places either way.
    SyncFileSystems(false);
    return true;
}

void TPlacementSet::DiscardAll()
{
    fFiles.clear();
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

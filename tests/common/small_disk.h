#pragma once
// Small file systems of their own, mounted on fresh folders, so that a test
// can fill them up: a full disk without touching the machine's own.
//   TSmallDisk: a tmpfs of the given size.
//   TRamDisk:   a ramfs, which keeps no extended attributes.
//   TLoopDisk:  an image of another file system ("ext2", "btrfs", "vfat")
//               made with its mkfs and mounted through a loop device.
//   TReattachedDisk: such an image that can be mounted again through another
//               loop device, so that its files get another device number (a
//               disk attached in another order, a removable disk); "fusefat"
//               mounts a FAT image through FUSE, which numbers its files anew
//               at each mount.
//   TBindMount: a file mounted on another file's name.
// Both need the right to mount (root), the loop disk also the file system's
// mkfs and a free loop device; Available() is False otherwise and Why() says
// why, for the test to skip with. Unmounted and removed with the object.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

class TTestDisk
{
public:
    virtual ~TTestDisk()
    {
        if (fMounted)
            ::umount2(QFile::encodeName(fPath).constData(), MNT_DETACH);
    }
    TTestDisk(const TTestDisk&) = delete;
    TTestDisk& operator=(const TTestDisk&) = delete;

    bool Available() const { return fMounted; }
    QString Why() const { return fWhy; }
    QString Path(const QString& aName = QString()) const { return aName.isEmpty() ? fPath : fPath + QLatin1Char('/') + aName; }

    // Writes aName until the disk is full, then gives aLeaveFree bytes back;
    // True when it filled.
    bool Fill(const QString& aName = QStringLiteral("filler"), qint64 aLeaveFree = 0) const
    {
        const int fd = ::open(QFile::encodeName(Path(aName)).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        std::vector<char> block(4096, 'x');
        bool full = false;
        off_t size = 0;
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), block.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                full = errno == ENOSPC;
                break;
            }
            size += n;
            if (n < ssize_t(block.size()))
                block.resize(block.size() - size_t(n)); // the last blocks, in what room is left
        }
        // What the file system only finds out on the disk counts too.
        full = (::fsync(fd) == 0 || errno == ENOSPC) && full;
        if (full && aLeaveFree > 0)
            full = ::ftruncate(fd, qMax<off_t>(0, size - aLeaveFree)) == 0 && ::fsync(fd) == 0;
        ::close(fd);
        return full;
    }

protected:
    TTestDisk()
    {
        if (!fParent.isValid()) {
            fWhy = QStringLiteral("no temporary folder");
            return;
        }
        fPath = fParent.path() + QStringLiteral("/disk");
        QDir().mkpath(fPath);
    }

    QTemporaryDir fParent;
    QString fPath;
    QString fWhy;
    bool fMounted = false;
};

class TSmallDisk : public TTestDisk
{
public:
    explicit TSmallDisk(qint64 aBytes)
    {
        if (fPath.isEmpty())
            return;
        const QByteArray options = "size=" + QByteArray::number(aBytes) + ",mode=0777";
        if (::mount("tessaro-test", QFile::encodeName(fPath).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            fWhy = QStringLiteral("mounting a small tmpfs is not possible here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        fMounted = true;
    }
};

// A ramfs: a file system that keeps no extended attributes and no ACLs (and
// has no size limit: it is not for filling).
class TRamDisk : public TTestDisk
{
public:
    TRamDisk()
    {
        if (fPath.isEmpty())
            return;
        if (::mount("tessaro-test", QFile::encodeName(fPath).constData(), "ramfs", MS_NOSUID | MS_NODEV, "mode=0777") != 0) {
            fWhy = QStringLiteral("mounting a ramfs is not possible here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        fMounted = true;
    }
};

class TLoopDisk : public TTestDisk
{
public:
    // aType: "ext2", "ext4", "btrfs" or "vfat"; aBytes: the image's size (btrfs needs 16 MiB).
    TLoopDisk(const QString& aType, qint64 aBytes)
    {
        if (fPath.isEmpty())
            return;
        const QString image = fParent.filePath(QStringLiteral("disk.img"));
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(aBytes)) {
            fWhy = QStringLiteral("no room for a disk image of %1 bytes").arg(aBytes);
            return;
        }
        file.close();
        // Small btrfs images keep data and metadata together.
        const QStringList mkfs = aType == QLatin1String("btrfs")  ? QStringList{QStringLiteral("-q"), QStringLiteral("--mixed"), image}
                                 : aType == QLatin1String("vfat") ? QStringList{image}
                                                                  // No blocks kept back for root: the tests fill the disk as root.
                                                                  : QStringList{QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"),
                                                                                QStringLiteral("0"), image};
        if (!Run(QStringLiteral("mkfs.") + aType, mkfs) ||
            !Run(QStringLiteral("mount"), {QStringLiteral("-t"), aType, QStringLiteral("-o"), QStringLiteral("loop"), image, fPath}))
            return;
        fMounted = true;
        QFile::setPermissions(fPath, QFileDevice::Permissions(0x7777));
    }

private:
    bool Run(const QString& aProgram, const QStringList& aArguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(aProgram, aArguments);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            fWhy = QStringLiteral("%1 is not possible here: %2").arg(aProgram, process.errorString() + QLatin1Char(' ') +
                                                                                 QString::fromLocal8Bit(process.readAll()).trimmed());
            return false;
        }
        return true;
    }
};

class TReattachedDisk : public TTestDisk
{
public:
    // aType: "ext4", "vfat" and the like, or "fusefat"; aBytes: the image's size.
    TReattachedDisk(const QString& aType, qint64 aBytes) : fType(aType), fFuse(aType == QLatin1String("fusefat"))
    {
        if (fPath.isEmpty())
            return;
        fImage = fParent.filePath(QStringLiteral("disk.img"));
        QFile file(fImage);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(aBytes)) {
            fWhy = QStringLiteral("no room for a disk image of %1 bytes").arg(aBytes);
            return;
        }
        file.close();
        const bool fat = fFuse || aType == QLatin1String("vfat");
        const QStringList mkfs = fat ? QStringList{fImage} : QStringList{QStringLiteral("-q"), QStringLiteral("-F"), fImage};
        if (!Run(fat ? QStringLiteral("mkfs.vfat") : QStringLiteral("mkfs.") + aType, mkfs))
            return;
        if (!fFuse)
            fLoop = Attach();
        fMounted = (fFuse || !fLoop.isEmpty()) && Mount(fLoop);
    }
    ~TReattachedDisk()
    {
        if (fMounted && ::umount2(QFile::encodeName(fPath).constData(), 0) == 0)
            fMounted = false;
        if (!fLoop.isEmpty())
            Run(QStringLiteral("losetup"), {QStringLiteral("-d"), fLoop});
    }

    // Unmounted, and mounted again through another loop device (the first is
    // let go only once the second holds the image). False with Why() set.
    bool Remount()
    {
        if (!fMounted)
            return false;
        if (::umount2(QFile::encodeName(fPath).constData(), 0) != 0) {
            fWhy = QStringLiteral("the disk cannot be unmounted (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        fMounted = false;
        if (fFuse) {
            // Another mount takes the device number the disk had meanwhile.
            QTemporaryDir placeholder;
            const QByteArray other = QFile::encodeName(placeholder.path());
            const bool taken = ::mount("tessaro-test", other.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4096") == 0;
            fMounted = Mount({});
            if (taken)
                ::umount2(other.constData(), MNT_DETACH);
            return fMounted;
        }
        const QString other = Attach();
        if (other.isEmpty())
            return false;
        Run(QStringLiteral("losetup"), {QStringLiteral("-d"), fLoop});
        fLoop = other;
        fMounted = Mount(fLoop);
        return fMounted;
    }

private:
    QString Attach()
    {
        QString device;
        return Run(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), fImage}, &device) ? device : QString();
    }
    bool Mount(const QString& aDevice)
    {
        if (fFuse ? !Run(QStringLiteral("fusefat"), {QStringLiteral("-o"), QStringLiteral("rw+"), fImage, fPath})
                  : !Run(QStringLiteral("mount"), {QStringLiteral("-t"), fType, aDevice, fPath}))
            return false;
        QFile::setPermissions(fPath, QFileDevice::Permissions(0x7777));
        return true;
    }
    bool Run(const QString& aProgram, const QStringList& aArguments, QString* aOutput = nullptr)
    {
        QProcess process;
        process.start(aProgram, aArguments);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            fWhy = QStringLiteral("%1 is not possible here: %2").arg(aProgram, process.errorString() + QLatin1Char(' ') +
                                                                                 QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
            return false;
        }
        if (aOutput)
            *aOutput = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        return true;
    }

    QString fType;
    bool fFuse;
    QString fImage;
    QString fLoop;
};

// A file mounted on another file's name (a single-file bind mount), taken
// away again with the object.
class TBindMount
{
public:
    TBindMount(const QString& aSource, const QString& aTarget) : fTarget(QFile::encodeName(aTarget))
    {
        fMounted = ::mount(QFile::encodeName(aSource).constData(), fTarget.constData(), nullptr, MS_BIND, nullptr) == 0;
        if (!fMounted)
            fWhy = QStringLiteral("a bind mount is not possible here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~TBindMount()
    {
        if (fMounted)
            ::umount2(fTarget.constData(), MNT_DETACH);
    }
    bool Mounted() const { return fMounted; }
    const QString& Why() const { return fWhy; }

private:
    QByteArray fTarget;
    QString fWhy;
    bool fMounted = false;
};

// A disk a test runs on, by the name it reports.
struct TNamedDisk
{
    const char* name;
    std::unique_ptr<TTestDisk> disk;
};

// The disks the save tests run on: tmpfs and, where they can be mounted,
// ext4 and btrfs, each big enough for a project and its backup.
inline std::vector<TNamedDisk> SaveTestDisks()
{
    std::vector<TNamedDisk> disks;
    disks.push_back({"tmpfs", std::make_unique<TSmallDisk>(4 << 20)});
    disks.push_back({"ext4", std::make_unique<TLoopDisk>(QStringLiteral("ext4"), 8 << 20)});
    disks.push_back({"btrfs", std::make_unique<TLoopDisk>(QStringLiteral("btrfs"), 16 << 20)});
    return disks;
}

// Whether aDisk is there to run on; otherwise the run says why it skips it.
inline bool UsableOrSkipped(const TNamedDisk& aDisk)
{
    if (aDisk.disk->Available())
        return true;
    std::cout << "[  SKIPPED ] " << aDisk.name << ": " << aDisk.disk->Why().toStdString() << std::endl;
    return false;
}

#pragma once
// A small file system of its own mounted on a fresh folder, so that a test
// can fill it up: a full disk without touching the machine's own. A tmpfs, or
// an ext2 image on a loop device (a file system with blocks, inodes and a
// journal-less write-back, as on a USB stick). Needs the right to mount
// (root) and, for ext2, mkfs.ext2; Available() is False otherwise and Why()
// says why, for the test to skip with. Unmounted and removed with the object.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class TSmallDisk
{
public:
    enum TKind { dkTmpfs, dkExt2 };

    explicit TSmallDisk(qint64 aBytes, TKind aKind = dkTmpfs)
    {
        if (!fParent.isValid()) {
            fWhy = QStringLiteral("no temporary folder");
            return;
        }
        fPath = fParent.path() + QStringLiteral("/disk");
        QDir().mkpath(fPath);
        if (aKind == dkExt2) {
            MountImage(aBytes);
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(aBytes) + ",mode=0777";
        if (::mount("tessaro-test", QFile::encodeName(fPath).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            fWhy = QStringLiteral("mounting a small tmpfs is not possible here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        fMounted = true;
    }
    ~TSmallDisk()
    {
        if (fMounted)
            ::umount2(QFile::encodeName(fPath).constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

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
        // Blocks written but not yet allocated count only once on the disk.
        full = full && ::fsync(fd) == 0 && (aLeaveFree <= 0 || ::ftruncate(fd, qMax<off_t>(0, size - aLeaveFree)) == 0);
        ::close(fd);
        return full;
    }

private:
    void MountImage(qint64 aBytes)
    {
        const QString image = fParent.path() + QStringLiteral("/disk.img");
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(aBytes)) {
            fWhy = QStringLiteral("no room for a disk image");
            return;
        }
        file.close();
        // No blocks kept back for root: the tests fill the disk as root.
        if (QProcess::execute(QStringLiteral("mkfs.ext2"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"),
                                                           QStringLiteral("0"), image}) != 0) {
            fWhy = QStringLiteral("mkfs.ext2 is not available here");
            return;
        }
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, fPath}) != 0) {
            fWhy = QStringLiteral("mounting a disk image on a loop device is not possible here");
            return;
        }
        fMounted = true;
        ::chmod(QFile::encodeName(fPath).constData(), 0777);
    }

    QTemporaryDir fParent;
    QString fPath;
    QString fWhy;
    bool fMounted = false;
};

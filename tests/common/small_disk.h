#pragma once
// A small file system of its own (tmpfs) mounted on a fresh folder, so that a
// test can fill it up: a full disk without touching the machine's own. Needs
// the right to mount (root); Available() is False otherwise and Why() says
// why, for the test to skip with. Unmounted and removed with the object.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

class TSmallDisk
{
public:
    explicit TSmallDisk(qint64 aBytes)
    {
        if (!fParent.isValid()) {
            fWhy = QStringLiteral("no temporary folder");
            return;
        }
        fPath = fParent.path() + QStringLiteral("/disk");
        QDir().mkpath(fPath);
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

    // Writes aName until the disk is full; True when it filled.
    bool Fill(const QString& aName = QStringLiteral("filler")) const
    {
        const int fd = ::open(QFile::encodeName(Path(aName)).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        std::vector<char> block(4096, 'x');
        bool full = false;
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), block.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                full = errno == ENOSPC;
                break;
            }
            if (n < ssize_t(block.size()))
                block.resize(block.size() - size_t(n)); // the last blocks, in what room is left
        }
        ::close(fd);
        return full;
    }

private:
    QTemporaryDir fParent;
    QString fPath;
    QString fWhy;
    bool fMounted = false;
};

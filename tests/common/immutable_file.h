#pragma once
// A file or folder made immutable (the flag "chattr +i" sets) for the time of
// a test: it can be neither written, renamed, replaced nor removed, not even
// by root. Needs the right to set the flag (root) and a file system that
// keeps it; Available() says whether it took and Why() why not. The flag goes
// with the object: make it after the temporary folder that holds the path.
// Given FS_APPEND_FL instead ("chattr +a"), the file can only grow: it can be
// neither rewritten, renamed, replaced nor removed either.
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

class TImmutable
{
public:
    explicit TImmutable(const QString& aPath, int aFlag = FS_IMMUTABLE_FL) : fPath(QFile::encodeName(aPath)), fFlag(aFlag)
    {
        fSet = Change(true);
    }
    ~TImmutable() { Lift(); }
    TImmutable(const TImmutable&) = delete;
    TImmutable& operator=(const TImmutable&) = delete;

    bool Available() const { return fSet; }
    QString Why() const { return fWhy; }
    // The file changes again (before the object goes).
    void Lift()
    {
        if (fSet)
            fSet = !Change(false);
    }

private:
    bool Change(bool aImmutable)
    {
        const int fd = ::open(fPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = aImmutable ? flags | fFlag : flags & ~fFlag;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (!done)
            fWhy = QStringLiteral("the flag %1 cannot be set on %2: %3")
                       .arg(fFlag == FS_APPEND_FL ? QStringLiteral("append-only") : QStringLiteral("immutable"), QFile::decodeName(fPath),
                            QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return done;
    }

    QByteArray fPath;
    int fFlag;
    QString fWhy;
    bool fSet = false;
};

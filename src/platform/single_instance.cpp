/*
 * Maps a name to a lock file in the runtime folder and holds an exclusive flock on it for as long
 * as the descriptor stays open. That descriptor is the only state, with -1 meaning nothing is
 * held.
 */
#include "platform/single_instance.h"
#include "platform/folders.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vesk::platform {

TSingleInstanceGuard::~TSingleInstanceGuard()
{
    Release();
}

QString TSingleInstanceGuard::LockFileName(const QString& aName)
{
    const QString folder = RuntimeFolder();
    if (folder.isEmpty())
        return {};
    QString file;
    // "Global\veskTessaro" becomes "Global_veskTessaro.lock"; names that differ only in replaced
    // characters share one lock.
    for (QChar c : aName)
        file += (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.')) ? c : QLatin1Char('_');
    return folder + QLatin1Char('/') + file + QStringLiteral(".lock");
}

TSingleInstanceGuard::TResult TSingleInstanceGuard::Acquire(const QString& aName)
{
    // flock belongs to the open file, so without this a repeated call for the same name would
    // collide with the guard's own lock.
    Release();
    const QString file = LockFileName(aName);
    if (file.isEmpty())
        return irFailed;
    // O_NOFOLLOW: the folder is private, but never follow a planted link anyway.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return irFailed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? irHeldElsewhere : irFailed;
    }
    fHandle = fd;
    return irAcquired;
}

void TSingleInstanceGuard::Release()
{
    if (fHandle >= 0) {
        ::flock(fHandle, LOCK_UN);
        ::close(fHandle);
        // Makes a second release, such as the destructor's, do nothing.
        fHandle = -1;
    }
}

} // namespace vesk::platform

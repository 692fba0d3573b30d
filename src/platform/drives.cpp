/*
 * Tells a failing file system from a merely missing path by calling stat on the path, then on its
 * parents until one decides.
 */
#include "platform/drives.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace vesk::platform {

bool IsPathFileSystemUnavailable(const QString& aPath)
{
    if (!QDir::isAbsolutePath(aPath))
        return false;
    QString p = QDir::cleanPath(aPath);
    for (;;) {
        struct stat st {};
        if (::stat(QFile::encodeName(p).constData(), &st) == 0)
            return false;
        const int err = errno;
        if (err == ENOTCONN || err == ESTALE || err == EIO || err == EHOSTDOWN || err == ETIMEDOUT)
            return true;
        // Only a missing part moves the search up, from "/mnt/a/b" to "/mnt/a"; other errors, such
        // as EACCES, count as available.
        if (err != ENOENT && err != ENOTDIR)
            return false;
        if (p == QLatin1String("/"))
            return false;
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        p = slash <= 0 ? QStringLiteral("/") : p.left(slash);
    }
}

} // namespace vesk::platform

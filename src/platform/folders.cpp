#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::platform {

namespace {

QMutex gProgramPathMutex;
QString gProgramPathOverride;

QString EnvPath(const char* aName)
{
    const QByteArray v = qgetenv(aName);
    if (v.isEmpty())
        return {};
    const QString p = QString::fromLocal8Bit(v);
    // XDG variables must be absolute; a relative one is to be ignored.
    return QDir::isAbsolutePath(p) ? QDir::cleanPath(p) : QString();
}

QString HomeFolder()
{
    QString h = EnvPath("HOME");
    if (h.isEmpty()) {
        if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir)
            h = QString::fromLocal8Bit(pw->pw_dir);
    }
    return h;
}

QString XdgFolder(const char* aVar, const char* aDefaultBelowHome)
{
    QString p = EnvPath(aVar);
    if (p.isEmpty())
        p = HomeFolder() + QLatin1Char('/') + QLatin1String(aDefaultBelowHome);
    return p;
}

} // namespace

QString VeskHome()
{
    const QByteArray v = qgetenv("VESK_HOME");
    return v.isEmpty() ? QString() : QDir::cleanPath(QString::fromLocal8Bit(v));
}

QString RegistryFolder()
{
    const QString home = VeskHome();
    if (!home.isEmpty())
        return home + QStringLiteral("/config");
    return XdgFolder("XDG_CONFIG_HOME", ".config") + QStringLiteral("/vesk");
}

bool EnsurePrivateDirectory(const QString& aPath, QString* aError)
{
    auto fail = [&](const QString& aText) {
        if (aError)
            *aError = aText;
        return false;
    };
    if (aPath.isEmpty())
        return fail(QStringLiteral("no folder given"));
    QFileInfo parent(QFileInfo(aPath).absolutePath());
    if (!parent.exists() && !QDir().mkpath(parent.absoluteFilePath()))
        return fail(QStringLiteral("cannot create %1").arg(parent.absoluteFilePath()));
    const QByteArray native = QFile::encodeName(aPath);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail(QStringLiteral("cannot create %1: %2").arg(aPath, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return fail(QStringLiteral("cannot inspect %1").arg(aPath));
    // A link or a folder of someone else could redirect our files.
    if (!S_ISDIR(st.st_mode))
        return fail(QStringLiteral("%1 is not a directory").arg(aPath));
    if (st.st_uid != geteuid())
        return fail(QStringLiteral("%1 belongs to another user").arg(aPath));
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return fail(QStringLiteral("cannot make %1 private").arg(aPath));
    return true;
}

QString PrivateTempRoot(QString* aError)
{
    const QString home = VeskHome();
    QString root;
    if (!home.isEmpty()) {
        root = home + QStringLiteral("/tmp");
    } else {
        const QString base = XdgFolder("XDG_CACHE_HOME", ".cache") + QStringLiteral("/vesk");
        if (!EnsurePrivateDirectory(base, aError))
            return {};
        root = base + QStringLiteral("/tmp");
    }
    return EnsurePrivateDirectory(root, aError) ? root : QString();
}

QString RuntimeFolder(QString* aError)
{
    const QString home = VeskHome();
    QString dir;
    if (!home.isEmpty()) {
        dir = home + QStringLiteral("/run");
    } else {
        const QString xdg = EnvPath("XDG_RUNTIME_DIR");
        dir = xdg.isEmpty() ? XdgFolder("XDG_CACHE_HOME", ".cache") + QStringLiteral("/vesk/run")
                            : xdg + QStringLiteral("/vesk");
        if (xdg.isEmpty() && !EnsurePrivateDirectory(QFileInfo(dir).absolutePath(), aError))
            return {};
    }
    return EnsurePrivateDirectory(dir, aError) ? dir : QString();
}

QString UserDataFolder()
{
    const QString home = VeskHome();
    if (!home.isEmpty())
        return home + QStringLiteral("/data");
    return XdgFolder("XDG_DATA_HOME", ".local/share") + QStringLiteral("/vesk");
}

QString MachineDataFolder()
{
    return UserDataFolder() + QStringLiteral("/common");
}

QString DocumentsFolder()
{
    const QString home = VeskHome();
    if (!home.isEmpty())
        return home + QStringLiteral("/documents");
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? HomeFolder() : docs;
}

QString ProgramFilePath()
{
    {
        QMutexLocker lock(&gProgramPathMutex);
        if (!gProgramPathOverride.isEmpty())
            return gProgramPathOverride;
    }
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

void SetProgramFilePath(const QString& aPath)
{
    QMutexLocker lock(&gProgramPathMutex);
    gProgramPathOverride = aPath;
}

QString ProgramBaseName()
{
    return QFileInfo(ProgramFilePath()).completeBaseName();
}

QString CurrentUserName()
{
    QString name;
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
        name = QString::fromLocal8Bit(pw->pw_name);
    if (name.isEmpty())
        name = QString::fromLocal8Bit(qgetenv("USER"));
    return name.left(260);
}

} // namespace vesk::platform

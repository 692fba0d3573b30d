/*
 * Works out where the program's files belong on Linux, who runs it, and which rights a file's
 * owner and group would lose if it were replaced. The folder functions look at VESK_HOME first,
 * then fall back to an XDG variable, a default below the home folder or the desktop's setting. The
 * registry, data and documents functions only build a path; the temporary root and the runtime
 * folder are also created and checked through EnsurePrivateDirectory, and come back empty on
 * failure. The program path override, guarded by a mutex, is the only state kept between calls.
 */
#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <linux/capability.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace vesk::platform {

namespace {

QMutex gProgramPathMutex;
QString gProgramPathOverride;

// Unset, empty and relative values all give an empty string, so callers need a single test to
// choose their fallback.
QString EnvPath(const char* aName)
{
    const QByteArray v = qgetenv(aName);
    if (v.isEmpty())
        return {};
    const QString p = QString::fromLocal8Bit(v);
    // XDG variables must be absolute; a relative one is to be ignored.
    return QDir::isAbsolutePath(p) ? QDir::cleanPath(p) : QString();
}

// The password entry of the effective user steps in when HOME is unset, empty or relative.
QString HomeFolder()
{
    QString h = EnvPath("HOME");
    if (h.isEmpty()) {
        if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir)
            h = QString::fromLocal8Bit(pw->pw_dir);
    }
    return h;
}

// With XDG_CONFIG_HOME unset and HOME=/home/u, ".config" gives /home/u/.config; the callers append
// the program's own folder.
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
    // Cleaning drops a trailing slash, so /srv/x/ and /srv/x both lead to /srv/x/config.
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
    // Missing parents get default permissions, since only the last component is made private. A
    // caller that needs a private folder in between must ensure that one first.
    QFileInfo parent(QFileInfo(aPath).absolutePath());
    if (!parent.exists() && !QDir().mkpath(parent.absoluteFilePath()))
        return fail(QStringLiteral("cannot create %1").arg(parent.absoluteFilePath()));
    const QByteArray native = QFile::encodeName(aPath);
    // An existing entry is no failure here; the checks below decide whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail(QStringLiteral("cannot create %1: %2").arg(aPath, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    // lstat looks at the link itself, so a link to a directory fails the S_ISDIR test.
    if (::lstat(native.constData(), &st) != 0)
        return fail(QStringLiteral("cannot inspect %1").arg(aPath));
    // A link or a folder of someone else could redirect our files.
    if (!S_ISDIR(st.st_mode))
        return fail(QStringLiteral("%1 is not a directory").arg(aPath));
    if (st.st_uid != geteuid())
        return fail(QStringLiteral("%1 belongs to another user").arg(aPath));
    // Comes after the type and owner tests because chmod follows links. Mode 0755 has the bits
    // 0055 and is set to 0700, while 0500 stays as it is.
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
        // The "vesk" level is ensured on its own; otherwise it would be made as a mere parent of
        // "tmp", with default permissions.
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
        // Only the cache fallback has a "vesk" level above the result; below XDG_RUNTIME_DIR
        // "vesk" is itself the folder ensured at the end.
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
    // Without an application object, the kernel's link to the running executable supplies the
    // path.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

// An empty path removes the override and brings back detection.
void SetProgramFilePath(const QString& aPath)
{
    QMutexLocker lock(&gProgramPathMutex);
    gProgramPathOverride = aPath;
}

QString ProgramBaseName()
{
    // Only the last extension is cut: "tool.v2.bin" gives "tool.v2".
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

// Compares the rights in the file's mode with those the same owner and group would have on a new
// file made by this process. Nothing on disk is changed, and aOwners is left untouched when stat
// fails.
bool FileOwners(const QString& aPath, TFileOwners& aOwners)
{
    struct stat st;
    if (::stat(QFile::encodeName(aPath).constData(), &st) != 0)
        return false;
    std::vector<char> buffer(16384);
    passwd user;
    passwd* foundUser = nullptr;
    // getpwuid_r returns 0 with a null result when there is no entry, so both are tested; user
    // 1005 without a name is then shown as "1005".
    const bool userKnown = getpwuid_r(st.st_uid, &user, buffer.data(), buffer.size(), &foundUser) == 0 && foundUser && foundUser->pw_name;
    // Kept apart: the group's look-up reuses the buffer.
    const QByteArray userName = userKnown ? QByteArray(foundUser->pw_name) : QByteArray();
    const gid_t userGroup = userKnown ? foundUser->pw_gid : gid_t(-1);
    aOwners.User = userKnown ? QString::fromLocal8Bit(userName) : QString::number(st.st_uid);
    group grp;
    group* foundGroup = nullptr;
    aOwners.Group = getgrgid_r(st.st_gid, &grp, buffer.data(), buffer.size(), &foundGroup) == 0 && foundGroup && foundGroup->gr_name
                        ? QString::fromLocal8Bit(foundGroup->gr_name)
                        : QString::number(st.st_gid);
    // New files take the file system's user and group (which may differ
    // from the effective ones); giving one away takes CAP_CHOWN, giving it a
    // group takes membership.
    const uid_t me = uid_t(::setfsuid(uid_t(-1)));
    // An id of -1 is invalid, so this call and the setfsuid call above change nothing and just
    // return the current ids.
    const gid_t myGroup = gid_t(::setfsgid(gid_t(-1)));
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 spreads the capability bits over several 32-bit words; CAP_TO_INDEX picks the word
    // and CAP_TO_MASK the bit.
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
    const bool mayChown =
        ::syscall(SYS_capget, &header, caps) == 0 && (caps[CAP_TO_INDEX(CAP_CHOWN)].effective & CAP_TO_MASK(CAP_CHOWN)) != 0;
    const bool userGiven = mayChown || st.st_uid == me;
    bool member = mayChown || st.st_gid == myGroup;
    // A folder with the set-group-ID bit gives its new files its own group.
    gid_t newGroup = myGroup;
    struct stat folder;
    // The link is resolved first, as stat above followed it too: what counts is the folder of the
    // target, not that of the link.
    const QByteArray folderPath = QFile::encodeName(QFileInfo(QFileInfo(aPath).canonicalFilePath()).path());
    if (::stat(folderPath.constData(), &folder) == 0 && (folder.st_mode & S_ISGID)) {
        newGroup = folder.st_gid;
        member = member || folder.st_gid == st.st_gid;
    }
    if (!member) {
        // The first call only asks for the number of supplementary groups. A failure in either
        // call leaves nothing to search, so member stays false.
        const int count = ::getgroups(0, nullptr);
        std::vector<gid_t> groups(size_t(std::max(count, 0)));
        const int got = count > 0 ? ::getgroups(count, groups.data()) : 0;
        member = std::find(groups.begin(), groups.begin() + std::max(got, 0), st.st_gid) != groups.begin() + std::max(got, 0);
    }
    if (member)
        newGroup = st.st_gid;
    // What each may do afterwards: the file is the user's, and a group it
    // cannot keep gets no more than the others may; who is in neither class
    // any more may do what the others may. Only who could do more before
    // loses a right (a file everyone may write loses nobody anything).
    const unsigned owner = (st.st_mode >> 6) & 7, grouped = (st.st_mode >> 3) & 7, others = st.st_mode & 7;
    // With mode 0640 and a group that cannot be kept, 4 & 0 leaves 0 and the group loses reading;
    // with 0644, 4 & 4 leaves 4 and nothing is lost.
    const unsigned newGrouped = member ? grouped : grouped & others;
    unsigned ownerAfter = owner;
    if (!userGiven) {
        // Where the system cannot tell whether the old owner is a member of
        // the file's new group, he may do only what both classes may.
        ownerAfter = newGrouped & others;
        if (userKnown) {
            int count = 64;
            std::vector<gid_t> groups(static_cast<size_t>(count));
            // When 64 entries are too few, the call fails and puts the needed number in count,
            // which sizes the second try. A count of -1 then keeps the cautious value set above.
            if (::getgrouplist(userName.constData(), userGroup, groups.data(), &count) < 0) {
                groups.resize(size_t(std::max(count, 0)));
                if (count <= 0 || ::getgrouplist(userName.constData(), userGroup, groups.data(), &count) < 0)
                    count = -1;
            }
            if (count >= 0)
                ownerAfter = std::find(groups.begin(), groups.begin() + count, newGroup) != groups.begin() + count ? newGrouped : others;
        }
    }
    // An owner with 6 who falls under a class with 4 loses 6 & ~4 = 2, the right to write, so
    // UserKept is false.
    aOwners.UserKept = (owner & ~ownerAfter) == 0;
    aOwners.GroupKept = (grouped & ~newGrouped) == 0;
    return true;
}

} // namespace vesk::platform

/*
 * Creates and deletes the updater's folders and turns names from update lists and archives into
 * paths below chosen folders. Such names are first normalised as text, with backslashes turned
 * into slashes and dot components rejected rather than resolved, and only then joined to a folder
 * or compared with the allowed roots. Deleting goes on past entries that cannot be removed and
 * reports nothing back. The update folder is emptied around its lock file, which goes after the
 * other contents.
 */
#include "app/updater_core/update_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/locked_file.h"

#include <cerrno>
#include <fcntl.h>

namespace {

QString WithoutTrailingSeparator(QString aFolder)
{
    // A lone separator stays, so the root "/" does not become an empty text.
    while (aFolder.size() > 1 && (aFolder.endsWith(QLatin1Char('/')) || aFolder.endsWith(QLatin1Char('\\'))))
        aFolder.chop(1);
    return aFolder;
}

bool HasControlCharacter(const QString& aText)
{
    for (const QChar c : aText)
        if (c.unicode() < 32 || c.unicode() == 127)
            return true;
    return false;
}

} // namespace

// Climbs by recursion until it meets a folder that exists, then creates the missing ones on the
// way back: with only "/opt" present, "/opt/a/b" makes "/opt/a" first.
bool ForceFolder(const QString& aFolder)
{
    const QString folder = WithoutTrailingSeparator(aFolder);
    if (folder.size() < 3 || QFileInfo(folder).isDir())
        return true;
    const int slash = folder.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash > 0 ? folder.left(slash) : folder;
    if (parent == folder)
        return true;
    const bool parentMade = ForceFolder(parent);
    // mkdir is tried even after a parent failed, but the result is true only when both worked.
    return QDir().mkdir(folder) && parentMade;
}

void DeleteDirectoryTree(const QString& aFolder)
{
    // The separator must go first: "link/" names the folder a link points to, so the link test
    // below would miss it.
    const QString folder = WithoutTrailingSeparator(aFolder);
    const QFileInfo info(folder);
    // Tested before isDir, which follows links and is true for a link to a folder.
    if (info.isSymLink()) {
        QFile::remove(folder);
        return;
    }
    if (!info.isDir())
        return;
    QDir dir(folder);
    // System also lists links whose target is gone. Left behind, they would make the rmdir at the
    // end fail, since it removes only an empty folder.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            DeleteDirectoryTree(entry.filePath());
        else if (!QFile::remove(entry.filePath())) {
            ClearReadOnlyAndHidden(entry.filePath());
            QFile::remove(entry.filePath());
        }
    }
    QDir().rmdir(folder);
}

QString GetFullPath(const QString& aFileName)
{
    return QDir::cleanPath(QFileInfo(aFileName).absoluteFilePath());
}

void ClearReadOnlyAndHidden(const QString& aFileName)
{
    if (QFileInfo::exists(aFileName))
        QFile::setPermissions(aFileName, QFile::permissions(aFileName) | QFileDevice::WriteOwner);
}

bool SameFileExt(const QString& aFileName, const QString& aOther)
{
    auto ext = [](const QString& aName) {
        // The folder part is cut off first, so the dot in "/a.b/readme" does not count as an
        // extension. Two names without any extension compare as equal.
        const QString name = aName.mid(qMax(aName.lastIndexOf(QLatin1Char('/')), aName.lastIndexOf(QLatin1Char('\\'))) + 1);
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        return dot < 0 ? QString() : name.mid(dot);
    };
    return ext(aFileName).compare(ext(aOther), Qt::CaseInsensitive) == 0;
}

QString GetUniversalName(const QString& aPath)
{
    return aPath;
}

// "data\sub//a.txt" gives "data/sub/a.txt". The backslashes are replaced before the tests, so
// "..\x" is rejected just like "../x".
QString CleanRelativeName(const QString& aName)
{
    QString name = aName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || HasControlCharacter(name))
        return {};
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return {};
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    // Whole components are compared, so "..a" passes while "a/../b" is rejected.
    for (const QString& part : parts)
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
    return parts.join(QLatin1Char('/'));
}

QString SafeJoin(const QString& aFolder, const QString& aName)
{
    const QString name = CleanRelativeName(aName);
    if (name.isEmpty() || aFolder.isEmpty())
        return {};
    return WithoutTrailingSeparator(aFolder) + QLatin1Char('/') + name;
}

bool IsPathInside(const QString& aPath, const QStringList& aRoots)
{
    for (const QString& r : aRoots) {
        const QString root = WithoutTrailingSeparator(QDir::cleanPath(r));
        // A relative or empty root allows nothing.
        if (root.isEmpty() || !root.startsWith(QLatin1Char('/')))
            continue;
        // The slash after the root keeps "/opt/application" from matching the root "/opt/app".
        if (aPath == root || root == QLatin1String("/") || aPath.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString CheckedAbsolutePath(const QString& aPath, const QStringList& aRoots)
{
    QString path = aPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.startsWith(QLatin1Char('/')) || HasControlCharacter(path))
        return {};
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
    // Rebuilding from the parts drops doubled slashes, which IsPathInside needs for its text
    // comparison: "//opt/app/x" would not match the root "/opt/app".
    path = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    return IsPathInside(path, aRoots) ? path : QString();
}

bool IsPlainFileName(const QString& aName)
{
    return !aName.isEmpty() && aName != QLatin1String(".") && aName != QLatin1String("..")
           && !aName.contains(QLatin1Char('/')) && !aName.contains(QLatin1Char('\\'))
           && !HasControlCharacter(aName);
}

QString UpdateFolderLock(const QString& aFolder)
{
    return aFolder + QStringLiteral("/.TessaroUpdater.lock");
}

int LockUpdateFolder(const QString& aFolder, bool* aHeldElsewhere)
{
    int code = 0;
    // O_CREAT makes the lock file but not its folder, so the folder must exist. O_NOFOLLOW makes
    // the open fail when a link stands at the lock's name.
    const int lock = vesk::platform::OpenLockedHandle(AT_FDCWD, QFile::encodeName(UpdateFolderLock(aFolder)),
                                                      O_RDWR | O_CREAT | O_NOFOLLOW, true, &code);
    if (aHeldElsewhere)
        *aHeldElsewhere = lock < 0 && code == EWOULDBLOCK;
    return lock;
}

void RemoveUpdateFolder(const QString& aFolder)
{
    const QString lock = UpdateFolderLock(aFolder);
    const QFileInfoList entries = QDir(aFolder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        // The texts match only when aFolder is absolute and has no trailing separator; otherwise
        // the lock would go in the middle of the loop.
        if (path == lock)
            continue;
        if (entry.isDir() && !entry.isSymLink())
            DeleteDirectoryTree(path);
        else if (!QFile::remove(path)) {
            ClearReadOnlyAndHidden(path);
            QFile::remove(path);
        }
    }
    QFile::remove(lock);
    // Removes the folder itself, along with whatever could not be deleted above.
    DeleteDirectoryTree(aFolder);
}

/*
 * Derives folders and registry key paths from the program file's path. The forms and settings keys
 * extend the base key, which is worked out from the program's base name once an application object
 * exists, then kept under a mutex until it is reset.
 */
#include "platform/program_paths.h"

#include "platform/folders.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>

namespace vesk::platform {

namespace {
// The start-up thread reads the keys while the main thread runs.
QMutex gBaseKeyMutex;
QString gBaseKey;
} // namespace

QString GetProgramFileName()
{
    return ProgramFilePath().left(260);
}

QString GetProgramFolder()
{
    return QFileInfo(GetProgramFileName()).absolutePath();
}

QString GetRepositoryFolder()
{
    return GetProgramFolder() + QStringLiteral("/Repository");
}

TRegistryRoot GetRegistryRootKey()
{
    return TRegistryRoot::CurrentUser;
}

QString RegistryBaseKeyFor(const QString& aProgramBaseName)
{
    QString name = aProgramBaseName;
    // The second search runs on the name already shortened: "6324" loses "32", becomes "64" and
    // ends empty. Later repeats of either number stay.
    for (const QLatin1String bits : {QLatin1String("32"), QLatin1String("64")}) {
        const qsizetype at = name.indexOf(bits);
        if (at >= 0)
            name.remove(at, bits.size());
    }
    return QStringLiteral("\\Software\\vesk\\") + name;
}

QString GetRegistryBaseKey()
{
    // Before the application object the program's path comes another way:
    // the key is not kept from then.
    if (!QCoreApplication::instance())
        return RegistryBaseKeyFor(QFileInfo(GetProgramFileName()).completeBaseName());
    QMutexLocker lock(&gBaseKeyMutex);
    // Empty means not worked out yet; a worked-out key at least holds the fixed prefix.
    if (gBaseKey.isEmpty())
        gBaseKey = RegistryBaseKeyFor(QFileInfo(GetProgramFileName()).completeBaseName());
    return gBaseKey;
}

QString GetRegistryFormsKey()
{
    return GetRegistryBaseKey() + QStringLiteral("\\Forms");
}

QString GetRegistrySettingsKey()
{
    return GetRegistryBaseKey() + QStringLiteral("\\Settings");
}

void ResetRegistryBaseKey()
{
    QMutexLocker lock(&gBaseKeyMutex);
    gBaseKey.clear();
}

} // namespace vesk::platform

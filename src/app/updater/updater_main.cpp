// The updater program: started by the program with the full path of its
// "TessaroUpdater.ini". It waits for the program to end, places the
// downloaded files, starts the program again and removes the update folder.
// It asks for administrator rights (pkexec) only when the program folder is
// not writable, and then only for placing the files inside that folder.
//
// Exit codes: 0 done, 1 bad call or updater file, 2 the program did not end,
// 3 a file could not be placed (the program is started all the same).
#include "app/updater_core/cabinet.h"
#include "app/updater_core/update_files.h"
#include "app/updater_core/updater_ini.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

const QString kElevatedSwitch = QStringLiteral("--elevated");

void Report(const QString& aText)
{
    std::fprintf(stderr, "TessaroUpdater: %s\n", aText.toLocal8Bit().constData());
}

bool ProcessRuns(qint64 aProcessID)
{
    if (aProcessID <= 0)
        return false;
    return ::kill(pid_t(aProcessID), 0) == 0 || errno == EPERM;
}

// Waits up to aSeconds for the program's end.
bool WaitForProcessEnd(qint64 aProcessID, int aSeconds)
{
    for (int i = 0; i < aSeconds * 10; ++i) {
        if (!ProcessRuns(aProcessID))
            return true;
        QThread::msleep(100);
    }
    return !ProcessRuns(aProcessID);
}

// Copies aSource over aTarget in one step, keeping the old file's permissions.
bool ReplaceFile(const QString& aSource, const QString& aTarget, bool aExecutable)
{
    const QString part = aTarget + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(aSource, part))
        return false;
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                           | QFileDevice::ReadOther;
    if (QFileInfo(aTarget).isFile())
        permissions = QFile::permissions(aTarget);
    if (aExecutable)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QFile::setPermissions(part, permissions);
    if (QFileInfo(aTarget).isDir() || (QFileInfo::exists(aTarget) && !QFile::remove(aTarget))
        || !QFile::rename(part, aTarget)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

struct TPlacement
{
    const TUpdaterSettings& settings;
    QStringList roots;       // where files may go
    QString downloadFolder;  // where they must come from
    bool onlyProgramFolder = false;
};

// Places one file; False when it could not be placed or breaks the path rules.
bool PlaceFile(const TPlacement& aPlacement, const TUpdaterFile& aFile)
{
    const QString source = CheckedAbsolutePath(aFile.cabFileName, {aPlacement.downloadFolder});
    const QString folder = CheckedAbsolutePath(aFile.destinationFolder, aPlacement.roots);
    if (source.isEmpty() || folder.isEmpty()) {
        Report(QStringLiteral("refused: %1 -> %2").arg(aFile.cabFileName, aFile.destinationFolder));
        return false;
    }
    if (!QFileInfo(source).isFile() || QFileInfo(source).isSymLink()) {
        Report(QStringLiteral("missing download: %1").arg(source));
        return false;
    }
    if (!ForceFolder(folder))
        return false;
    const QString name = QFileInfo(source).fileName();
    if (name.endsWith(QLatin1String(".cab"), Qt::CaseInsensitive)) {
        QString error;
        if (ExtractCabinet(source, folder, &error) != 0) {
            Report(error);
            return false;
        }
    } else {
        const QString program = aPlacement.settings.applicationName;
        const bool executable = QFileInfo(folder) == QFileInfo(aPlacement.settings.applicationFolder)
                                && name.compare(program, Qt::CaseSensitive) == 0;
        if (!ReplaceFile(source, SafeJoin(folder, name), executable))
            return false;
    }
    if (!aFile.renameSourceName.isEmpty()) {
        const QString from = SafeJoin(folder, aFile.renameSourceName);
        const QString to = CheckedAbsolutePath(aFile.renameDestinationName, aPlacement.roots);
        if (from.isEmpty() || to.isEmpty() || !QFileInfo(from).isFile()) {
            Report(QStringLiteral("refused rename: %1 -> %2").arg(aFile.renameSourceName, aFile.renameDestinationName));
            return false;
        }
        const bool executable = QFileInfo(to).isFile() && QFileInfo(to).isExecutable();
        if (!ReplaceFile(from, to, executable))
            return false;
        QFile::remove(from);
    }
    return true;
}

bool PlaceFiles(const TPlacement& aPlacement, bool aSkipProgramFolder)
{
    bool ok = true;
    const QStringList programRoot{aPlacement.settings.applicationFolder};
    for (const TUpdaterFile& f : aPlacement.settings.files) {
        const bool inProgramFolder = !CheckedAbsolutePath(f.destinationFolder, programRoot).isEmpty();
        if ((aPlacement.onlyProgramFolder && !inProgramFolder) || (aSkipProgramFolder && inProgramFolder))
            continue;
        ok = PlaceFile(aPlacement, f) && ok;
    }
    return ok;
}

bool FolderWritable(const QString& aFolder)
{
    return ::access(QFile::encodeName(aFolder).constData(), W_OK) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool elevated = args.removeAll(kElevatedSwitch) > 0;
    if (args.size() != 1) {
        Report(QStringLiteral("usage: TessaroUpdater <updater file>"));
        return 1;
    }
    const QString iniFile = GetFullPath(args.first());
    QFile file(iniFile);
    if (!file.open(QIODevice::ReadOnly)) {
        Report(QStringLiteral("cannot read %1").arg(iniFile));
        return 1;
    }
    TUpdaterSettings settings;
    QString error;
    if (!TUpdaterSettings::FromIniText(file.readAll(), settings, &error)) {
        Report(error);
        return 1;
    }
    // The update folder is only ever the one that holds this updater file.
    const QString removeFolder = GetFullPath(settings.removeFolder);
    const QString programFolder = GetFullPath(settings.applicationFolder);
    if (settings.removeFolder.isEmpty() || QFileInfo(iniFile).absolutePath() != removeFolder
        || settings.applicationFolder.isEmpty() || !QFileInfo(programFolder).isDir()
        || !IsPlainFileName(settings.applicationName)) {
        Report(QStringLiteral("the updater file does not fit its folder"));
        return 1;
    }
    settings.applicationFolder = programFolder;
    TPlacement placement{settings, {programFolder}, removeFolder + QStringLiteral("/Downloads"), elevated};
    if (elevated)
        return PlaceFiles(placement, false) ? 0 : 3;

    if (!WaitForProcessEnd(settings.processID, 60)) {
        Report(QStringLiteral("the program (process %1) did not end").arg(settings.processID));
        return 2;
    }
    // Files outside the program folder stay below the user's own folders.
    placement.roots << QDir::homePath();
    if (const QByteArray home = qgetenv("VESK_HOME"); !home.isEmpty())
        placement.roots << GetFullPath(QFile::decodeName(home));
    bool ok = true;
    if (FolderWritable(programFolder)) {
        ok = PlaceFiles(placement, false);
    } else {
        const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
        int code = -1;
        if (!pkexec.isEmpty())
            code = QProcess::execute(pkexec, {GetFullPath(QCoreApplication::applicationFilePath()), kElevatedSwitch, iniFile});
        ok = code == 0;
        if (!ok)
            Report(QStringLiteral("the program folder is not writable and no rights were granted"));
        ok = PlaceFiles(placement, true) && ok;
    }
    const QString program = programFolder + QLatin1Char('/') + settings.applicationName;
    // A program that came new out of a cabinet must still be executable.
    if (QFileInfo(program).isFile() && !QFileInfo(program).isExecutable())
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                           | QFileDevice::ExeOther);
    if (!QProcess::startDetached(program, SplitApplicationParameters(settings.applicationParameters), programFolder))
        Report(QStringLiteral("cannot start %1").arg(program));
    DeleteDirectoryTree(removeFolder);
    return ok ? 0 : 3;
}

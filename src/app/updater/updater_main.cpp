// The updater program: started by the program with the full path of its
// "TessaroUpdater.ini". It waits for the program to end, places the
// downloaded files, starts the program again and removes the update folder.
// It asks for administrator rights (pkexec) only when the program folder is
// not writable, and then only for placing the files inside that folder; the
// files outside it are placed before and held, and put back unless those are
// placed too. Before the first file of the program folder takes its place,
// the held placement's record names that placement and what its files will
// hold: a crash at any point leaves the next start to settle both alike.
//
// However the part with administrator rights ends (refused, failed, killed),
// what its record says, or once that is gone what its files hold, decides
// whether the held files stay: the update ends all old or all new. What it
// left in the program folder (its record, files made or replaced) is settled
// with the rights asked for again; "--settle <program folder>" is that run.
//
// Exit codes: 0 done, 1 bad call or updater file, 2 the program did not end,
// 3 the files could not be placed: none was, every file stands as before and
// the old program is started, 4 the files could not be placed and not every
// replaced file could be put back (or whether the program folder's were
// placed cannot be told): it is named, the file it replaced lies beside it,
// the placement's record stays for the next start to settle it, and no
// program is started, 5 another updater is installing the same update (or
// has installed it meanwhile): this one changes nothing and starts nothing.
#include "app/updater_core/cabinet.h"
#include "app/updater_core/file_placement.h"
#include "app/updater_core/program_folder_settle.h"
#include "app/updater_core/update_files.h"
#include "app/updater_core/updater_ini.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "platform/file_replacement.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kElevatedSwitch = QStringLiteral("--elevated");
const QString kConfirmSwitch = QStringLiteral("--confirm");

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

struct TPlacement
{
    const TUpdaterSettings& settings;
    QStringList roots;       // where files may go
    QString downloadFolder;  // where they must come from
    bool onlyProgramFolder = false;
};

// Makes the files of one entry beside their places in aSet; False when they
// cannot be made or break the path rules.
bool PrepareFile(const TPlacement& aPlacement, const TUpdaterFile& aFile, TPlacementSet& aSet)
{
    const QString source = CheckedAbsolutePath(aFile.cabFileName, {aPlacement.downloadFolder});
    const QString folder = CheckedAbsolutePath(aFile.destinationFolder, aPlacement.roots);
    if (source.isEmpty() || folder.isEmpty())
        return aSet.Fail(TPlacementError::pkRefused, 0, aFile.cabFileName,
                         QStringLiteral("refused: %1 -> %2").arg(aFile.cabFileName, aFile.destinationFolder));
    if (!QFileInfo(source).isFile() || QFileInfo(source).isSymLink())
        return aSet.Fail(TPlacementError::pkDamaged, 0, source, QStringLiteral("missing download: %1").arg(source));
    // The file to be renamed is made under its final name at once.
    QString renameFrom;
    if (!aFile.renameSourceName.isEmpty()) {
        renameFrom = SafeJoin(folder, aFile.renameSourceName);
        const QString to = CheckedAbsolutePath(aFile.renameDestinationName, aPlacement.roots);
        if (renameFrom.isEmpty() || to.isEmpty())
            return aSet.Fail(TPlacementError::pkRefused, 0, aFile.renameDestinationName,
                             QStringLiteral("refused rename: %1 -> %2").arg(aFile.renameSourceName, aFile.renameDestinationName));
        aSet.Redirect(renameFrom, to);
    }
    const QString name = QFileInfo(source).fileName();
    const bool made = name.endsWith(QLatin1String(".cab"), Qt::CaseInsensitive) ? PrepareCabinet(source, folder, aSet)
                                                                                : aSet.Copy(source, SafeJoin(folder, name));
    if (!made)
        return false;
    if (!renameFrom.isEmpty() && !aSet.RedirectUsed(renameFrom))
        return aSet.Fail(TPlacementError::pkRefused, 0, renameFrom,
                         QStringLiteral("refused rename: %1 is not part of %2").arg(aFile.renameSourceName, name));
    return true;
}

// Makes the files of every entry ready in aSet; nothing is placed yet.
bool PrepareFiles(const TPlacement& aPlacement, bool aSkipProgramFolder, TPlacementSet& aSet)
{
    const QStringList programRoot{aPlacement.settings.applicationFolder};
    for (const TUpdaterFile& f : aPlacement.settings.files) {
        const bool inProgramFolder = !CheckedAbsolutePath(f.destinationFolder, programRoot).isEmpty();
        if ((aPlacement.onlyProgramFolder && !inProgramFolder) || (aSkipProgramFolder && inProgramFolder))
            continue;
        if (!PrepareFile(aPlacement, f, aSet)) {
            Report(aSet.Error().detail);
            return false;
        }
    }
    return true;
}

void ReportFiles(const std::vector<TNotPutBack>& aFiles)
{
    using vesk::platform::SystemErrorName;
    for (const TNotPutBack& f : aFiles) {
        switch (f.kind) {
        case TNotPutBack::nbChanged:
            Report(QStringLiteral("\"%1\" was changed after an earlier update was cut short and stays; the file that update "
                                  "replaced lies beside it as \"%2\"")
                       .arg(f.target, f.kept));
            break;
        case TNotPutBack::nbUnreadable:
            Report(QStringLiteral("\"%1\" cannot be read (%2)").arg(f.target, SystemErrorName(f.code)));
            break;
        case TNotPutBack::nbLeftOver:
            Report(QStringLiteral("\"%1\" cannot be removed (%2)").arg(f.kept, SystemErrorName(f.code)));
            break;
        case TNotPutBack::nbNotPutBack:
            Report(f.kept.isEmpty() ? QStringLiteral("\"%1\" is new and cannot be removed (%2)").arg(f.target, SystemErrorName(f.code))
                                    : QStringLiteral("\"%1\" cannot be put back (%2): the file it replaced lies beside it as \"%3\"")
                                          .arg(f.target, SystemErrorName(f.code), f.kept));
            break;
        }
    }
}

void ReportNotPutBack(const TPlacementSet& aSet)
{
    ReportFiles(aSet.EarlierChanged());
    ReportFiles(aSet.NotPutBack());
}

// Places every file of aSet, or none; with aHold the files replaced stay
// beside their places until KeepPlaced or PutBack.
bool PlaceAll(TPlacementSet& aSet, bool aHold = false)
{
    if (aSet.CommitAll(aHold)) {
        ReportNotPutBack(aSet);
        return true;
    }
    Report(aSet.Error().detail);
    ReportNotPutBack(aSet);
    return false;
}

// 0 placed, 3 none placed, 4 the files do not stand as before.
int Outcome(bool aPlaced, const TPlacementSet& aSet)
{
    return aPlaced ? 0 : aSet.Unsettled() ? 4 : 3;
}

// The updater with administrator rights, asked to, shows the record of its
// placement on its standard output before the first file takes its place,
// and places only when told "place" on its standard input: the user's held
// placement records first that it stands or goes with this one.
bool ConfirmPlacing(const TPlacementRecord& aRecord)
{
    const QByteArray bytes = aRecord.ToBytes();
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) || std::fflush(stdout) != 0)
        return false;
    char answer[16] = {};
    return std::fgets(answer, sizeof answer, stdin) && std::strcmp(answer, "place\n") == 0;
}

// Runs the updater with administrator rights for the program folder's files
// while aHeld, the user's files, stands placed and held: before it places a
// file, aHeld records what it waits for. The exit code; -2 when it cannot
// be started, -1 when it did not end by itself. aSaid: whether it said a
// record (it says one before its first file, and only then places).
int RunElevated(const QString& aPkexec, const QString& aIniFile, const QString& aProgramFolder, TPlacementSet& aHeld,
                bool& aSaid)
{
    aSaid = false;
    QProcess elevated;
    elevated.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    elevated.start(aPkexec, {GetFullPath(QCoreApplication::applicationFilePath()), kElevatedSwitch, kConfirmSwitch, aIniFile});
    if (!elevated.waitForStarted(-1))
        return -2;
    QByteArray said;
    for (;;) {
        said += elevated.readAllStandardOutput();
        if (said.endsWith("\nend\n") || said.size() > (16 << 20) || !elevated.waitForReadyRead(-1))
            break;
    }
    said += elevated.readAllStandardOutput();
    // Nothing said: the program folder had no file to place, or it failed
    // before its first; its exit code tells.
    aSaid = !said.isEmpty();
    if (!said.isEmpty()) {
        TPlacementRecord other;
        const bool held = TPlacementRecord::FromBytes(said, other) && other.Consistent()
                          && aHeld.HoldFor(ProgramFolderPlacementRecord(aProgramFolder), other);
        if (!held)
            Report(aHeld.Error().kind != TPlacementError::pkNone ? aHeld.Error().detail
                                                                  : QStringLiteral("the updater with administrator rights said no record"));
        elevated.write(held ? "place\n" : "stop\n");
        elevated.waitForBytesWritten(-1);
    }
    elevated.closeWriteChannel();
    elevated.waitForFinished(-1);
    return elevated.exitStatus() == QProcess::NormalExit ? elevated.exitCode() : -1;
}

// How the updater with administrator rights ended (RunElevated's code), as
// it is: what stands is told by what it placed, not by this.
void ReportElevatedEnd(int aCode)
{
    switch (aCode) {
    case 0:
        break;
    case -2:
        Report(QStringLiteral("the program folder is not writable and pkexec cannot be started"));
        break;
    case -1:
        Report(QStringLiteral("the updater with administrator rights ended before it was done"));
        break;
    case 3:
    case 4:
        Report(QStringLiteral("the files of the program folder could not be placed"));
        break;
    case 126:
    case 127:
        Report(QStringLiteral("the program folder is not writable and no rights were granted"));
        break;
    default:
        Report(QStringLiteral("the updater with administrator rights ended with code %1").arg(aCode));
        break;
    }
}

// How the program folder's files stand after its record was settled.
enum TProgramFolderState {
    pfWhole,   // all old or all new (what the placement left may stay beside them)
    pfMixed,   // a file could not be put back
    pfUnknown, // a file cannot be read, or another program settles it now
};

// What settling the program folder's record left (see SettleProgramFolder).
TProgramFolderState ReportProgramFolder(const TProgramFolderSettled& aLeft)
{
    const bool rightsMissing =
        aLeft.rights == TProgramFolderSettled::rtRefused || aLeft.rights == TProgramFolderSettled::rtCannotAsk;
    switch (aLeft.settled) {
    case TPlacementSet::stNothing:
    case TPlacementSet::stPutBack:
    case TPlacementSet::stCompleted:
    case TPlacementSet::stDamaged:
        return pfWhole;
    case TPlacementSet::stPutBackChanged:
        ReportFiles(aLeft.failures);
        return pfWhole;
    case TPlacementSet::stOldFilesLeft:
    case TPlacementSet::stNewFilesLeft:
        ReportFiles(aLeft.failures);
        Report(rightsMissing ? QStringLiteral("what the update left in the program folder stays until a start with "
                                              "administrator rights removes it")
                             : QStringLiteral("what the update left in the program folder stays for the next start"));
        return pfWhole;
    case TPlacementSet::stBusy:
        Report(QStringLiteral("another program is settling the placement in the program folder"));
        return pfUnknown;
    case TPlacementSet::stFailed:
        ReportFiles(aLeft.failures);
        if (rightsMissing)
            Report(QStringLiteral("the program folder is not writable and no rights were granted to put its files back"));
        return std::any_of(aLeft.failures.begin(), aLeft.failures.end(),
                           [](const TNotPutBack& f) { return f.kind == TNotPutBack::nbNotPutBack; })
                   ? pfMixed
                   : pfUnknown;
    }
    return pfUnknown;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args.first() == QLatin1String(kSettleSwitch)) {
        // With administrator rights: what a placement of theirs left in the
        // program folder is settled, inside that folder only, and reported.
        const QString folder = GetFullPath(args.last());
        if (!QFileInfo(args.last()).isAbsolute() || !QFileInfo(folder).isDir()) {
            Report(QStringLiteral("no program folder: %1").arg(args.last()));
            return 1;
        }
        ::signal(SIGPIPE, SIG_IGN);
        TProgramFolderSettled settled;
        settled.settled =
            TPlacementSet::Settle(ProgramFolderPlacementRecord(folder), {folder}, &settled.failures, &settled.newFilesRemoved);
        ReportFiles(settled.failures);
        const QByteArray bytes = settled.ToBytes();
        return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) && std::fflush(stdout) == 0
                   ? 0
                   : 1;
    }
    const bool elevated = args.removeAll(kElevatedSwitch) > 0;
    const bool confirm = args.removeAll(kConfirmSwitch) > 0;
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
    // A second updater on the same update (started twice) leaves it to the
    // first: it would find the record busy, take that for a failure, start
    // the old program and remove the downloads the first places from. One
    // that gets the lock after the first ended finds its updater file gone.
    // (The updater with administrator rights runs under the lock of the one
    // that started it.)
    if (!elevated) {
        // One updater per update folder: it holds the folder's lock from
        // before it reads its updater file until it ends (the handle stays open).
        bool heldElsewhere = false;
        if (LockUpdateFolder(removeFolder, &heldElsewhere) < 0 && heldElsewhere) {
            Report(QStringLiteral("another updater is installing this update; this one changes nothing"));
            return 5;
        }
        struct stat read, named;
        if (::fstat(file.handle(), &read) != 0 || ::stat(QFile::encodeName(iniFile).constData(), &named) != 0
            || read.st_dev != named.st_dev || read.st_ino != named.st_ino) {
            Report(QStringLiteral("another updater installed this update meanwhile; this one changes nothing"));
            return 5;
        }
    }
    settings.applicationFolder = programFolder;
    TPlacement placement{settings, {programFolder}, removeFolder + QStringLiteral("/Downloads"), elevated};
    const QString program = programFolder + QLatin1Char('/') + settings.applicationName;
    if (elevated) {
        TPlacementSet set;
        set.SetRecord(ProgramFolderPlacementRecord(programFolder), {programFolder});
        set.PlaceLast(program);
        if (confirm) {
            // The user's updater dying meanwhile must not end this one half way.
            ::signal(SIGPIPE, SIG_IGN);
            set.SetBeforePlacing(ConfirmPlacing);
        }
        return Outcome(PrepareFiles(placement, false, set) && PlaceAll(set), set);
    }

    if (!WaitForProcessEnd(settings.processID, 60)) {
        Report(QStringLiteral("the program (process %1) did not end").arg(settings.processID));
        return 2;
    }
    // Files outside the program folder stay below the user's own folders.
    placement.roots << QDir::homePath();
    if (const QByteArray home = qgetenv("VESK_HOME"); !home.isEmpty())
        placement.roots << GetFullPath(QFile::decodeName(home));
    // Every file is made whole beside its place before the first is placed:
    // a full disk or a damaged download changes no file. Then all take their
    // places or none: a file that cannot be replaced puts back every other.
    TPlacementSet set;
    const QString record = UpdatePlacementRecord(removeFolder);
    set.SetRecord(record, UserPlacementRoots(programFolder, record));
    // Placed last: once the program stands new, every other file does.
    set.PlaceLast(program);
    bool ok = true;
    bool otherSetUnsettled = false;
    bool undecided = false;
    if (FolderWritable(programFolder)) {
        ok = PrepareFiles(placement, false, set) && PlaceAll(set);
    } else {
        // The files outside the program folder are placed first and held:
        // they stay only when the program folder's, placed with the rights
        // asked for, are placed too.
        ok = PrepareFiles(placement, true, set) && PlaceAll(set, true);
        if (ok) {
            const QString pkexec = FindPkexec();
            bool said = false;
            const int code = pkexec.isEmpty() ? -2 : RunElevated(pkexec, iniFile, programFolder, set, said);
            ReportElevatedEnd(code);
            // How it ended says nothing of what it placed: killed, it may
            // have placed every file. Its record tells, or what its files
            // hold once the record is gone, as at the next start. (One that
            // ended well without a word had no file to place.)
            const TPlacementSet::TFollowed followed =
                code == 0 && !said ? (set.KeepPlaced() ? TPlacementSet::fwKept : TPlacementSet::fwPutBack) : set.FollowOther();
            ReportNotPutBack(set);
            ok = followed == TPlacementSet::fwKept;
            undecided = followed == TPlacementSet::fwUndecided;
            if (undecided)
                Report(QStringLiteral("whether the files of the program folder took their places cannot be told now; "
                                      "the placement stays recorded for the next start"));
            // What it left there (its record, the files it made or replaced)
            // is settled with the rights asked for again.
            if (!pkexec.isEmpty()) {
                const TProgramFolderState state = ReportProgramFolder(SettleProgramFolder(programFolder, [] {
                    return GetFullPath(QCoreApplication::applicationFilePath());
                }));
                otherSetUnsettled = state == pfMixed;
                undecided = undecided || (state == pfUnknown && !ok);
            }
        }
    }
    // What was made ready and not placed goes before the program runs again.
    if (!ok)
        set.DiscardAll();
    if (!ok && (set.Unsettled() || otherSetUnsettled || undecided)) {
        // Neither the old nor the new program stands whole: none is started.
        Report(set.Unsettled() || otherSetUnsettled
                   ? QStringLiteral("not every replaced file could be put back; the program is not started")
                   : QStringLiteral("the program is not started"));
        RemoveUpdateFolder(removeFolder);
        return 4;
    }
    // Only whole files ever stand under the program's name: after a failure
    // it is the old program that starts again.
    if (!ok)
        Report(QStringLiteral("no file was changed; the old program is started"));
    // A program that came new out of a cabinet must still be executable.
    if (QFileInfo(program).isFile() && !QFileInfo(program).isExecutable())
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                           | QFileDevice::ExeOther);
    if (!QProcess::startDetached(program, SplitApplicationParameters(settings.applicationParameters), programFolder))
        Report(QStringLiteral("cannot start %1").arg(program));
    RemoveUpdateFolder(removeFolder);
    return ok ? 0 : 3;
}

/*
 * Finds out whether a newer program version is offered, downloads its files and either places them
 * itself or hands them to a separate updater program. StartConnection comes first, since it makes
 * the temporary folder and the transfer; with FTP, FTPConnect follows. GetControlFile then loads
 * the update description into fControl, from which DoVersionCheck, HandleActions and BuildFileList
 * read. ProcessFileList drops entries that need no update, GetFileUpdates downloads and places the
 * rest, and DoRestart writes the updater's settings and starts it. The steps share fCancelled, the
 * fSecureSource and fSecureFiles marks, and the last error, which callers read after a failing
 * result.
 */
#include "app/update/web_update.h"
#include "app/update/application_end.h"
#include "app/update/http_transfer.h"
#include "app/update/update_wizard.h"
#include "app/updater_core/cabinet.h"
#include "app/updater_core/file_placement.h"
#include "app/updater_core/file_version.h"
#include "app/updater_core/program_folder_settle.h"
#include "app/updater_core/update_checksum.h"
#include "app/updater_core/update_files.h"
#include "app/updater_core/updater_ini.h"
#include "controls/vc_ini_file.h"
#include "net/ftp_client.h"
#include "platform/command_line.h"
#include "platform/file_replacement.h"
#include "platform/folders.h"
#include "platform/log_file.h"
#include "platform/program_paths.h"
#include "platform/prompt_service.h"
#include "platform/registry.h"
#include "platform/ui_text.h"
#include "platform/version_info.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk::platform;

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares an external function and
// Qt does not allow the macro inside a namespace. WriteCarriedUpdater calls it before opening the
// resource; repeated calls do no harm.
static void InitUpdaterResource()
{
    Q_INIT_RESOURCE(vesk_updater);
}

namespace {

// Guards the two hooks below. Users copy the hook under the lock and call the copy after releasing
// it, so a hook that takes long or sets another hook does not block or deadlock.
QMutex gHookLock;
std::function<bool(const QUrl&)> gOpenUrl;
std::function<bool(const QString&, const QStringList&)> gStartProgram;

// Stands for "no date known". ParseDateTime and UpdateDateGet both fall back to it, so a program
// without a stored date compares as older than an update with a present-day date.
const QDate kNoDate(1980, 1, 1);

// Gives "/opt/app" for "/opt/app//". Placeholders and folder comparisons depend on this form, as
// callers add their own slash afterwards.
QString WithoutTrailingSlash(QString aPath)
{
    // The size test keeps the root folder "/" from becoming an empty path.
    while (aPath.size() > 1 && aPath.endsWith(QLatin1Char('/')))
        aPath.chop(1);
    return aPath;
}

// Why a file cannot be read, for the user.
QString FileReadReasonText(int aCode)
{
    // Reading has its own texts because the advice differs from that for a failed write; codes
    // without a text of their own are shown by their system name.
    switch (aCode) {
    case EACCES:
    case EPERM:
        return TUiText::tr("Ihnen fehlt die Berechtigung, diese Datei oder ihren Ordner zu lesen.");
    case EIO:
        return TUiText::tr("Der Datenträger meldet einen Lesefehler.");
    default:
        return TUiText::tr("Das System meldet den Fehler %1.").arg(SystemErrorName(aCode));
    }
}

// The description is an ini file with one line per value, so a break is written there as the two
// characters backslash and n. The prompts take "\r" in its place.
QString LineBreaks(QString aText)
{
    return aText.replace(QLatin1String("\\n"), QLatin1String("\r"));
}

bool IsHttps(const QString& aURL)
{
    return QUrl(aURL).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// The file's path on the FTP server: an ftp URL's path, or the text itself;
// empty for an address of another kind or of another server.
QString FtpPath(const QString& aURL, const QString& aHost)
{
    const QUrl url(aURL);
    // Without a scheme the text already is a server path, such as "updates/a.cab", and is passed
    // on unchanged, without percent decoding.
    if (url.scheme().isEmpty())
        return aURL;
    if (url.scheme().compare(QLatin1String("ftp"), Qt::CaseInsensitive) != 0)
        return {};
    if (!url.host().isEmpty() && url.host().compare(aHost.trimmed(), Qt::CaseInsensitive) != 0)
        return {};
    // FTP commands take the plain path, so "%20" in the address has to become a space here.
    return url.path(QUrl::FullyDecoded);
}

// The number order of a date format ("dd/mm/yyyy" gives day, month, year).
QList<QChar> FieldOrder(const QString& aFormat, const QString& aLetters)
{
    // For "dd/mm/yyyy" each letter counts at its first appearance and the separators are skipped,
    // which leaves d, m, y. A format lacking a letter gives fewer than three, and ParseDateTime
    // then ignores the date.
    QList<QChar> order;
    for (const QChar c : aFormat.toLower())
        if (aLetters.contains(c) && !order.contains(c))
            order << c;
    return order;
}

} // namespace

// ---------------------------------------------------------------------------

QString GetSpecialFolder(TSpecialFolder aFolderId)
{
    switch (aFolderId) {
    case sfDocuments:
        return DocumentsFolder();
    case sfLocalAppData:
        // With VeskHome set, the local data lies below that folder instead of the user's standard
        // place.
        return VeskHome().isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                    : VeskHome() + QStringLiteral("/localdata");
    // These folders have no counterpart on this platform. The empty result makes {WIN}, {SYS} and
    // {PF} expand to nothing.
    case sfWindows:
    case sfSystem:
    case sfProgramFiles:
        break;
    }
    return {};
}

// The list owns the entry. Each entry is allocated by itself, so the returned pointer stays valid
// while the list grows, until that entry is deleted or the list cleared.
TFileDescription* TFileList::Add()
{
    fItems.push_back(std::make_unique<TFileDescription>());
    return fItems.back().get();
}

// An index outside the list is pulled to its nearest end: with 3 entries, -1 inserts at the front
// and 9 appends.
TFileDescription* TFileList::Insert(int aIndex)
{
    auto it = fItems.insert(fItems.begin() + qBound(0, aIndex, Count()), std::make_unique<TFileDescription>());
    return it->get();
}

// The index must lie in 0..Count()-1, as it is not clamped the way Insert does it. Later entries
// move down by one, which ProcessFileList relies on when it stays at the same index after a
// deletion.
void TFileList::Delete(int aIndex)
{
    fItems.erase(fItems.begin() + aIndex);
}

// ActiveItem goes back to 0 with the entries, so that CompletedSize and the log of GetFileUpdates
// do not refer to a position of the former list.
void TFileList::Clear()
{
    fItems.clear();
    ActiveItem = 0;
}

// Adds the sizes the description states, not those on disk; an entry without "filesize" counts as
// 0.
qint64 TFileList::TotalSize() const
{
    qint64 total = 0;
    for (const auto& f : fItems)
        total += f->FileSize;
    return total;
}

// Sums the entries before ActiveItem, leaving out the one in work. With sizes 100, 200, 300 and
// ActiveItem 2 it gives 300; adding the position within the current file gives the total progress.
qint64 TFileList::CompletedSize() const
{
    qint64 total = 0;
    for (int i = 0; i < ActiveItem && i < Count(); ++i)
        total += fItems[size_t(i)]->FileSize;
    return total;
}

// ---------------------------------------------------------------------------

TWebUpdate::TWebUpdate() : fControl(std::make_unique<Vc::TVcMemIniFile>(QString(), Vc::feUTF8)) {}

// Closes an FTP session that is still open before the members go.
TWebUpdate::~TWebUpdate()
{
    StopConnection();
}

// An empty function brings back the default, QDesktopServices. The hook is shared by all
// TWebUpdate objects and stays set until it is replaced.
void TWebUpdate::SetOpenUrlHook(std::function<bool(const QUrl&)> aHook)
{
    QMutexLocker lock(&gHookLock);
    gOpenUrl = std::move(aHook);
}

// Replaces the real process start in both RunAction and DoRestart; its result is then taken as
// whether the program started.
void TWebUpdate::SetStartProgramHook(std::function<bool(const QString&, const QStringList&)> aHook)
{
    QMutexLocker lock(&gHookLock);
    gStartProgram = std::move(aHook);
}

// All four must hold: the description asks for an application update, nobody cancelled, a file
// named in "appcomps" really arrived, and the source allows installing. GetFileUpdates clears
// fAppUpdate on any failure, which turns this false as well.
bool TWebUpdate::AppNeedsRestart() const
{
    return fAppUpdate && !fCancelled && fAppComponentDownloaded && InstallAllowed();
}

// Keeps one error at a time, each call replacing the last. GetFileUpdates therefore saves the
// first failure itself and sets it again at the end.
void TWebUpdate::SetLastError(quint32 aCode, const QString& aText)
{
    fLastError = aCode;
    fLastErrorText = aText;
}

// The folder is named after the program and lies below the private temporary root. Callers that
// need a usable path check first that the root is not empty, as StartConnection does.
QString TWebUpdate::GetTempUpdateFolder(bool aIncludeTrailingBackslash)
{
    const QString folder = PrivateTempRoot() + QLatin1Char('/') + ProgramBaseName() + QStringLiteral("Update");
    return aIncludeTrailingBackslash ? folder + QLatin1Char('/') : folder;
}

QString TWebUpdate::GetTempUpdateDownloadFolder(bool aIncludeTrailingBackslash)
{
    const QString folder = GetTempUpdateFolder(true) + QStringLiteral("Downloads");
    return aIncludeTrailingBackslash ? folder + QLatin1Char('/') : folder;
}

QString TWebUpdate::GetUpdaterINIFilename()
{
    return GetTempUpdateFolder(true) + QStringLiteral("TessaroUpdater.ini");
}

QString TWebUpdate::UpdaterFileName()
{
    return GetTempUpdateFolder(true) + QStringLiteral("TessaroUpdater");
}

// Empty when there is no private temporary root, which SettleEarlierPlacements takes as "no record
// to settle". Every placement set made here uses this same name, so a later start finds the record
// of one cut short.
QString TWebUpdate::PlacementRecordFileName()
{
    return PrivateTempRoot().isEmpty() ? QString() : UpdatePlacementRecord(GetTempUpdateFolder(false));
}

// The folders a placement recorded by this user may touch. Settling and new placements take the
// same list, so whatever was placed under it can also be put back under it.
QStringList TWebUpdate::PlacementRoots()
{
    return UserPlacementRoots(WithoutTrailingSlash(GetProgramFolder()), PlacementRecordFileName(), AllowedRoots());
}

// Brings order after updates that were cut short. Two records are settled in turn, the user's own
// and the one in the program folder; take() logs each outcome and sorts the files concerned into
// lists. At most one message is shown at the end, and only when something is left that the user
// has to know or do.
void TWebUpdate::SettleEarlierPlacements()
{
    const QString programFolder = WithoutTrailingSlash(GetProgramFolder());
    // Three cases with different advice: files still in the new version beside old ones, files
    // that could not be read and so not judged, and files changed since the update.
    std::vector<TNotPutBack> mixed, unreadable, changed;
    // Whether a placement left undecided still lost its new files that had
    // not taken their places (they go in any case).
    bool unreadableNewFilesRemoved = false;
    const auto logChanged = [](const TNotPutBack& f, const QString& aRecord) {
        WriteLog(QStringLiteral("Update: \"%1\" was changed after the update was cut short and stays; the file it replaced "
                                "lies beside it as \"%2\" (%3)")
                     .arg(f.target, f.kept, aRecord));
    };
    // Treats the outcome of one record. The first switch logs the record as a whole, the loop
    // below then its single files, so both records pass through the same rules.
    const auto take = [&](const QString& aRecord, TPlacementSet::TSettled aSettled, const std::vector<TNotPutBack>& aFailures,
                          bool aNewFilesRemoved) {
        switch (aSettled) {
        // No record means nothing to log and no files to look at, which is the usual case.
        case TPlacementSet::stNothing:
            return;
        case TPlacementSet::stPutBack:
        case TPlacementSet::stPutBackChanged:
            WriteLog(QStringLiteral("Update: an update cut short was put back (%1)").arg(aRecord));
            break;
        case TPlacementSet::stCompleted:
            WriteLog(QStringLiteral("Update: an update cut short had placed every file (%1)").arg(aRecord));
            break;
        // Another process is placing files right now, so the record is not a leftover; it is only
        // logged.
        case TPlacementSet::stBusy:
            WriteLog(QStringLiteral("Update: an update is being placed (%1)").arg(aRecord));
            break;
        case TPlacementSet::stOldFilesLeft:
            WriteLog(QStringLiteral("Update: an update cut short had placed every file, but not all it left can be removed (%1)")
                         .arg(aRecord));
            break;
        case TPlacementSet::stNewFilesLeft:
            WriteLog(QStringLiteral("Update: an update cut short was put back, but not all it left can be removed (%1)").arg(aRecord));
            break;
        // No log line here, because the loop below logs each failed file with its reason.
        case TPlacementSet::stFailed:
            break;
        // Returns before the loop: a record that is not to be believed cannot be relied on for
        // file names either, so none reach the message.
        case TPlacementSet::stDamaged:
            WriteLog(QStringLiteral("Update: the record %1 cannot be trusted and was set aside").arg(aRecord));
            return;
        }
        for (const TNotPutBack& f : aFailures) {
            switch (f.kind) {
            case TNotPutBack::nbChanged:
                logChanged(f, aRecord);
                changed.push_back(f);
                break;
            case TNotPutBack::nbUnreadable:
                WriteLog(QStringLiteral("Update: an update cut short cannot be settled: \"%1\" cannot be read (%2, %3)")
                             .arg(f.target, SystemErrorName(f.code), aRecord));
                unreadable.push_back(f);
                // One record that lost its unplaced new files is enough to choose the wording that
                // admits a removal; "nothing was changed" would be untrue then.
                unreadableNewFilesRemoved = unreadableNewFilesRemoved || aNewFilesRemoved;
                break;
            // Leftovers are logged but put in no list. For the program folder the message about
            // them comes from the settled state instead.
            case TNotPutBack::nbLeftOver:
                WriteLog(QStringLiteral("Update: \"%1\", left by an update, cannot be removed (%2, %3)")
                             .arg(f.kept, SystemErrorName(f.code), aRecord));
                break;
            case TNotPutBack::nbNotPutBack:
                WriteLog(QStringLiteral("Update: an update cut short cannot be put back: \"%1\" (%2), kept as \"%3\" (%4)")
                             .arg(f.target, SystemErrorName(f.code), f.kept, aRecord));
                // The record itself unreadable says nothing of the files.
                if (f.target != aRecord)
                    mixed.push_back(f);
                break;
            }
        }
    };
    // The record in the temporary folder is the one written by this program's own placements and
    // is settled with the user's own rights.
    if (const QString record = PlacementRecordFileName(); !record.isEmpty()) {
        std::vector<TNotPutBack> failures;
        bool newFilesRemoved = false;
        const TPlacementSet::TSettled settled = TPlacementSet::Settle(record, PlacementRoots(), &failures, &newFilesRemoved);
        take(record, settled, failures, newFilesRemoved);
    }
    // The updater with administrator rights writes only to the program
    // folder. What it left there is settled with those rights, asked for
    // again where the user lacks them; the program's own updater does it.
    std::unique_ptr<QTemporaryDir> updaterFolder;
    // The callback supplies an updater to run with higher rights: it writes the carried one into a
    // fresh folder of its own and returns an empty path when there is no private root, the folder
    // cannot be made or the program cannot be written.
    const TProgramFolderSettled left = SettleProgramFolder(programFolder, [&updaterFolder]() -> QString {
        const QString root = PrivateTempRoot();
        if (root.isEmpty())
            return {};
        // Kept in a variable outside the callback, since QTemporaryDir deletes its folder when
        // destroyed and the updater must still be there after the callback has returned.
        updaterFolder = std::make_unique<QTemporaryDir>(root + QLatin1Char('/') + ProgramBaseName() + QStringLiteral("Settle-XXXXXX"));
        const QString updater = updaterFolder->filePath(QStringLiteral("TessaroUpdater"));
        return updaterFolder->isValid() && WriteCarriedUpdater(updater) ? updater : QString();
    });
    // The settling is over, so the folder with the updater goes now rather than when the user
    // closes the message below.
    updaterFolder.reset();
    // Both records add to the same list. A larger size after the next line tells that files in the
    // program folder are among those not put back.
    const size_t mixedBefore = mixed.size();
    take(ProgramFolderPlacementRecord(programFolder), left.settled, left.failures, left.newFilesRemoved);
    // Without the rights, what stands in the program folder is told, and
    // what will bring it in order.
    const bool rightsMissing = left.rights == TProgramFolderSettled::rtRefused || left.rights == TProgramFolderSettled::rtCannotAsk;
    // Stays empty unless rights were missing and only leftovers remain. All files then stand in
    // one version, so the text says which and does not warn of a mixed state.
    QString leftBehind;
    if (rightsMissing && left.settled == TPlacementSet::stOldFilesLeft)
        leftBehind = TUiText::tr("Ein abgebrochenes Update ist vollständig installiert. Im Programmordner „%1“ liegen aber "
                                 "noch Dateien, die es zurückgelassen hat.")
                         .arg(programFolder);
    else if (rightsMissing && left.settled == TPlacementSet::stNewFilesLeft)
        leftBehind = TUiText::tr("Ein abgebrochenes Update wurde zurückgenommen; alle Dateien stehen in der bisherigen "
                                 "Fassung. Im Programmordner „%1“ liegen aber noch Dateien, die es zurückgelassen hat.")
                         .arg(programFolder);
    // Missing rights alone are no reason for a message. There must also be leftovers in the
    // program folder or files there that were not put back.
    const bool programFolderLeft = rightsMissing && (!leftBehind.isEmpty() || mixed.size() > mixedBefore);
    // Everything settled, or only things for the log: the start goes on without a prompt.
    if (mixed.empty() && unreadable.empty() && changed.empty() && !programFolderLeft)
        return;
    // Makes one line per file. With a kept copy the line names it too; without one, a file not put
    // back gets the text for a new file, and any other just its name in quotes.
    const auto named = [](const std::vector<TNotPutBack>& aFiles) {
        QStringList lines;
        for (const TNotPutBack& f : aFiles)
            lines << (f.kept.isEmpty() ? (f.kind == TNotPutBack::nbNotPutBack ? TUiText::tr(UpdateWizardTexts::kNotPutBackNew).arg(f.target)
                                                                              : QStringLiteral("„%1“").arg(f.target))
                                       : TUiText::tr(UpdateWizardTexts::kNotPutBackKept).arg(f.target, QFileInfo(f.kept).fileName()));
        return lines.join(QLatin1Char('\r'));
    };
    // Each situation adds a paragraph of its own, so one message can report several. The reason
    // given is that of the first file in its list.
    QStringList parts;
    // Old and new files side by side: the user is told which and what to do.
    if (!mixed.empty())
        parts << TUiText::tr("Ein abgebrochenes Update konnte beim Start nicht zurückgenommen werden. Diese Dateien sind "
                             "bereits ersetzt, alle übrigen stehen in der bisherigen Fassung:\r%1\r\rGrund: %2\r\r"
                             "Führen Sie das Update erneut aus oder installieren Sie Tessaro neu. Bis dahin arbeitet "
                             "Tessaro womöglich nicht richtig.")
                     .arg(named(mixed), FileWriteReasonText(mixed.front().code));
    if (!leftBehind.isEmpty())
        parts << leftBehind;
    // Names the way forward for missing rights: refused ones are asked for again at the next
    // start, a missing pkexec needs an administrator, and in the remaining case the next start
    // tries again.
    if (programFolderLeft)
        parts << (left.rights == TProgramFolderSettled::rtRefused
                      ? TUiText::tr("Den Programmordner „%1“ kann Tessaro nur mit Administratorrechten ändern; beim Start "
                                    "wurden sie nicht erteilt. Der nächste Start fragt erneut danach.")
                      : FindPkexec().isEmpty()
                            ? TUiText::tr("Den Programmordner „%1“ kann Tessaro nur mit Administratorrechten ändern, und "
                                          "pkexec, über das Tessaro danach fragt, ist nicht installiert. Ein Administrator "
                                          "kann Tessaro neu installieren.")
                            : TUiText::tr("Den Programmordner „%1“ kann Tessaro nur mit Administratorrechten ändern; beim "
                                          "Start konnte Tessaro nicht danach fragen. Der nächste Start versucht es erneut."))
                     .arg(programFolder);
    // Whether a file is the update's is not known: every file stays as the
    // cut left it, but for new files that had not taken their places.
    if (!unreadable.empty())
        parts << (unreadableNewFilesRemoved
                      ? TUiText::tr("Ein abgebrochenes Update kann beim Start nicht geprüft werden, denn diese Dateien lassen "
                                    "sich nicht lesen:\r%1\r\rGrund: %2\r\rEntfernt wurden nur die neuen Dateien des Updates, "
                                    "die ihren Platz noch nicht eingenommen hatten; alle anderen Dateien bleiben, wie sie sind. "
                                    "Der nächste Start versucht es erneut. Bis dahin arbeitet Tessaro womöglich nicht richtig.")
                      : TUiText::tr("Ein abgebrochenes Update kann beim Start nicht geprüft werden, denn diese Dateien lassen "
                                    "sich nicht lesen:\r%1\r\rGrund: %2\r\rEs wurde nichts geändert; der nächste Start "
                                    "versucht es erneut. Bis dahin arbeitet Tessaro womöglich nicht richtig."))
                     .arg(named(unreadable), FileReadReasonText(unreadable.front().code));
    // Files changed since (a reinstall) stay; the version the update replaced
    // is not removed on a guess.
    if (!changed.empty())
        parts << TUiText::tr("Ein abgebrochenes Update wurde beim Start zurückgenommen. Diese Dateien wurden inzwischen "
                             "geändert und bleiben, wie sie sind; die Fassung, die das Update ersetzt hatte, liegt jeweils "
                             "daneben:\r%1\r\rBehalten Sie die Fassung, die Sie brauchen, und löschen Sie die andere.")
                     .arg(named(changed));
    Ask(TPromptKind::pkWarning, TPromptButtons::pbOK, parts.join(QStringLiteral("\r\r")), TPromptResult::prNone, true);
}

// Clears away the update folder when no updater uses it. The folder's lock decides that, so a
// leftover can be told from an update still at work.
void TWebUpdate::RemoveLeftUpdateFolder()
{
    // Without a root, GetTempUpdateFolder would give a path that starts at "/", which must not be
    // removed.
    if (PrivateTempRoot().isEmpty())
        return;
    const QString folder = GetTempUpdateFolder(false);
    const QFileInfo info(folder);
    // A symbolic link is left alone, so that removal does not reach a folder somewhere else.
    if (!info.isDir() || info.isSymLink())
        return;
    // An updater at work holds the folder's lock (it restarts the program
    // before it removes the folder); one that ended early left it free.
    bool heldElsewhere = false;
    const int lock = LockUpdateFolder(folder, &heldElsewhere);
    // Without the lock nothing is removed, whatever the reason; only a lock held by somebody else
    // is worth a log line.
    if (lock < 0) {
        if (heldElsewhere)
            WriteLog(QStringLiteral("Update: an updater is at work in %1").arg(folder));
        return;
    }
    // Removal happens while the lock is held, and the lock is closed afterwards. The other order
    // would let an updater take the folder in between and lose its files.
    RemoveUpdateFolder(folder);
    ::close(lock);
    WriteLog(QStringLiteral("Update: the update folder no updater holds was removed (%1)").arg(folder));
}

// The folders a description may name for reading or writing: program, private temporary root,
// documents and local data. A placeholder that expands to nothing adds no root.
QStringList TWebUpdate::AllowedRoots()
{
    QStringList roots;
    for (const char* name : {"APP", "TMP", "DOC", "LAD"}) {
        const QString folder = ExpandPlaceholders(QStringLiteral("{%1}").arg(QLatin1String(name)));
        if (!folder.isEmpty())
            roots << GetFullPath(folder);
    }
    return roots;
}

// Goes through the text once from left to right. With the program in "/opt/app/", "{app}/data"
// gives "/opt/app/data". Names are compared in upper case, an unknown one gives nothing, and
// braces inside an inserted folder are not expanded again.
QString TWebUpdate::ExpandPlaceholders(const QString& aText)
{
    QString result;
    qsizetype pos = 0;
    while (pos < aText.size()) {
        const qsizetype open = aText.indexOf(QLatin1Char('{'), pos);
        if (open < 0) {
            result += aText.mid(pos);
            break;
        }
        // Takes over the plain text before the brace as it is.
        result += aText.mid(pos, open - pos);
        const qsizetype close = aText.indexOf(QLatin1Char('}'), open);
        if (close < 0)
            break; // the rest is dropped
        const QString name = aText.mid(open + 1, close - open - 1).toUpper();
        QString folder;
        if (name == QLatin1String("APP"))
            folder = GetProgramFolder();
        else if (name == QLatin1String("TMP"))
            folder = PrivateTempRoot();
        else if (name == QLatin1String("DOC"))
            folder = GetSpecialFolder(sfDocuments);
        else if (name == QLatin1String("LAD"))
            folder = GetSpecialFolder(sfLocalAppData);
        else if (name == QLatin1String("WIN"))
            folder = GetSpecialFolder(sfWindows);
        else if (name == QLatin1String("SYS"))
            folder = GetSpecialFolder(sfSystem);
        else if (name == QLatin1String("PF"))
            folder = GetSpecialFolder(sfProgramFiles);
        // The text after the placeholder brings its own slash, so the folder goes in without one;
        // "{APP}/x" would otherwise get two.
        result += WithoutTrailingSlash(folder);
        pos = close + 1;
    }
    return result;
}

// An empty result has two meanings: no path was given, or the path lies outside the allowed roots.
// A caller that must tell them apart looks at the original text too, as BuildFileList does.
QString TWebUpdate::CheckedPath(const QString& aText) const
{
    if (aText.isEmpty())
        return {};
    return CheckedAbsolutePath(ExpandPlaceholders(aText), AllowedRoots());
}

// Reads date and time separately, and a bad part falls back by itself: an unreadable date becomes
// kNoDate, an unreadable time midnight. With "dd/mm/yyyy", "05/03/24" and "14:30" give 5 March
// 2024, 14:30.
QDateTime TWebUpdate::ParseDateTime(const QString& aDate, const QString& aTime) const
{
    // A local format record: the process's format settings stay as they are.
    QDate date = kNoDate;
    const QStringList parts = aDate.trimmed().split(DateSeparator);
    // The order of the letters in DateFormat tells which number is day, month or year; how many
    // digits the format shows plays no part.
    const QList<QChar> order = FieldOrder(DateFormat, QStringLiteral("dmy"));
    if (parts.size() == 3 && order.size() == 3) {
        int d = 0, m = 0, y = 0;
        bool allOk = true;
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            const int n = parts.at(i).trimmed().toInt(&ok);
            allOk = allOk && ok;
            (order[i] == QLatin1Char('d') ? d : order[i] == QLatin1Char('m') ? m : y) = n;
        }
        // Two-digit years belong to this century: 24 becomes 2024 and 99 becomes 2099.
        if (allOk && y >= 0 && y < 100)
            y += 2000;
        // QDate rejects days that do not exist, such as 31 April, and the fallback date then
        // stays.
        const QDate parsed(y, m, d);
        if (allOk && parsed.isValid())
            date = parsed;
    }
    QDateTime result(date, QTime(0, 0));
    const QStringList timeParts = aTime.trimmed().split(TimeSeparator);
    // Hours and minutes are required, seconds may be missing; okS therefore starts as true and s
    // as 0.
    if (!aTime.trimmed().isEmpty() && timeParts.size() >= 2 && timeParts.size() <= 3) {
        bool okH = false, okN = false, okS = true;
        const int h = timeParts.at(0).trimmed().toInt(&okH);
        const int n = timeParts.at(1).trimmed().toInt(&okN);
        const int s = timeParts.size() == 3 ? timeParts.at(2).trimmed().toInt(&okS) : 0;
        const QTime time(h, n, s);
        if (okH && okN && okS && time.isValid())
            result.setTime(time);
    }
    return result;
}

QString TWebUpdate::URLtoFile(const QString& aURL)
{
    QString name = aURL;
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
    name = name.mid(name.lastIndexOf(QLatin1Char('?')) + 1);
    return name;
}

QString TWebUpdate::URLToDomain(const QString& aURL)
{
    QString text = aURL;
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        text = text.mid(scheme + 3);
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    const qsizetype back = text.indexOf(QLatin1Char('\\'));
    // With both kinds of slash present the earlier one ends the name; with one kind missing (-1)
    // the other decides, and -1 for both keeps the whole text.
    qsizetype cut = slash < 0 ? back : (back < 0 ? slash : qMin(slash, back));
    return cut < 0 ? text : text.left(cut);
}

bool TWebUpdate::Connected() const
{
    return URL.contains(QLatin1String("127.0.0.1")) || ConnectionType() != -1;
}

int TWebUpdate::ConnectionType() const
{
    return 1; // a LAN connection; the platform has no modem state to report
}

QString TWebUpdate::GetOSVersion()
{
    return GetWindowsVersionText(true);
}

QString TWebUpdate::GetIDEVersion()
{
    return QStringLiteral("Qt %1").arg(QLatin1String(QT_VERSION_STR));
}

// Called after each block from within the download, so the handler runs on the thread that
// downloads and holds the transfer up while it works.
void TWebUpdate::DoFileProgress(const QString& aFileName, qint64 aPos, qint64 aSize)
{
    if (OnFileProgress)
        OnFileProgress(this, aFileName, aPos, aSize);
}

// aCancel goes in with the present state and comes back with the handler's answer. Without a
// handler it keeps the value the caller set.
void TWebUpdate::DoProgressCancel(bool& aCancel)
{
    if (OnProgressCancel)
        OnProgressCancel(this, aCancel);
}

// --- connection -----------------------------------------------------------

int TWebUpdate::StartConnection()
{
    // Ends a session that is still open, so calling this twice starts afresh instead of running
    // two transfers.
    StopConnection();
    QString error;
    // Everything below is built on the private root, so its failure ends the start before any path
    // is used; the reason comes from PrivateTempRoot itself.
    if (PrivateTempRoot(&error).isEmpty()) {
        SetLastError(2, error);
        return 2;
    }
    // The downloads of an earlier run go, but never those an updater is
    // installing from: it holds the folder's lock until it removes the folder.
    const QString folder = GetTempUpdateFolder(false);
    const QFileInfo info(folder);
    if (info.isDir() && !info.isSymLink()) {
        bool heldElsewhere = false;
        const int lock = LockUpdateFolder(folder, &heldElsewhere);
        // Only a lock held by another process stops the start. When the lock cannot be taken for
        // some other reason, the old folder is removed all the same.
        if (lock < 0 && heldElsewhere) {
            SetLastError(kUpdaterAtWork, TUiText::tr(UpdateWizardTexts::kUpdaterAtWork));
            return int(kUpdaterAtWork);
        }
        // Removed with the lock still held, then closed, so no updater can begin with these files
        // between the two steps.
        RemoveUpdateFolder(folder);
        if (lock >= 0)
            ::close(lock);
    } else {
        // Reached when there is no folder of that name or a link stands in its place; the path has
        // to be free for the new folder.
        DeleteDirectoryTree(folder);
    }
    if (!ForceFolder(folder)) {
        SetLastError(2, error);
        return 2;
    }
    fTransfer = std::make_unique<THttpTransfer>();
    // The transfer gets the address of the flag, not its value, so an abort requested later
    // reaches a download already running. The FTP client gets the same one.
    fTransfer->SetAbortFlag(&fAbortRequested);
    fTransfer->SetAgent(QFileInfo(GetProgramFileName()).fileName());
    fTransfer->SetTimeouts(TimeOut, ReceiveTimeOut);
    // Starts as true and is cleared by the first file that did not come over https; no later file
    // can set it back within this connection.
    fSecureFiles = true;
    fAppComponentDownloaded = false;
    return 0;
}

// May be called in any state, also without a connection. Afterwards URLGetFile refuses to work
// until StartConnection has run, but the loaded description and the security marks stay.
int TWebUpdate::StopConnection()
{
    if (fFtp) {
        fFtp->Close();
        fFtp.reset();
    }
    fTransfer.reset();
    return 0;
}

int TWebUpdate::FTPConnect()
{
    if (fFtp) {
        fFtp->Close();
        fFtp.reset();
    }
    // The working directory belongs to the session, so a new connection has to change into the
    // update's folder again; FtpGet does that with its first file.
    fFTPDirectorySet = false;
    auto ftp = std::make_unique<TFtpClient>();
    ftp->SetAbortFlag(&fAbortRequested);
    ftp->SetTimeouts(TimeOut, ReceiveTimeOut);
    // The login only when both parts are given; anonymous otherwise.
    const bool login = !UserID.isEmpty() && !Password.isEmpty();
    if (!ftp->Open(Host, Port, login ? UserID : QString(), login ? Password : QString(), FTPPassive)) {
        SetLastError(quint32(ftp->ErrorCode()), ftp->ErrorText());
        return -1;
    }
    // Stored only once it is open. URLGetFile chooses FTP whenever fFtp is set, so a failed
    // attempt must not leave a client behind.
    fFtp = std::move(ftp);
    return 0;
}

// --- downloads ------------------------------------------------------------

bool TWebUpdate::HttpGet(const QString& aURL, const TBlockSink& aSink)
{
    THttpTransfer::THeaders headers;
    // When a login is required but incomplete, no request is sent at all.
    if (Authenticate == waAlways && (UserID.isEmpty() || Password.isEmpty()))
        return false;
    // Credentials travel only over https.
    if ((!UserID.isEmpty() || !Password.isEmpty()) && IsHttps(aURL))
        headers.append({"Authorization", "Basic " + (UserID + QLatin1Char(':') + Password).toUtf8().toBase64()});
    // On the main thread the transfer's wait serves the window messages between blocks.
    const THttpResult result = fTransfer->Get(QUrl(aURL), headers, aSink);
    // A reply counts only with a status below 300 and no transfer error. The stored code is the
    // HTTP status, such as 404, or 12029 when there was no status.
    if (!result.ok || result.status >= 300 || (result.status == 401 && Authenticate == waAuto)
        || !result.error.isEmpty()) {
        SetLastError(quint32(result.status ? result.status : 12029),
                     result.error.isEmpty() ? QStringLiteral("HTTP %1 %2").arg(result.status).arg(result.statusText)
                                            : result.error);
        return false;
    }
    return true;
}

bool TWebUpdate::FtpGet(const QString& aURL, const TBlockSink& aSink)
{
    const QString path = FtpPath(aURL, Host);
    // Copies the client's error before returning false, so that every way out of this method
    // leaves a reason for the caller.
    auto failed = [this] {
        SetLastError(quint32(fFtp->ErrorCode()), fFtp->ErrorText());
        return false;
    };
    // The first download of a connection starts in the update's folder.
    if (!fFTPDirectorySet) {
        const QString folder = ExpandPlaceholders(FTPDirectory);
        if (!folder.isEmpty() && !fFtp->ChangeDirectory(folder))
            return failed();
        fFTPDirectorySet = true;
    }
    // Asked before the transfer for two uses: the progress display and the check that all bytes
    // came. A negative size is passed to the sink as 0, so the handler does not see a negative
    // length.
    const qint64 size = fFtp->FileSize(path);
    // A server that stopped early may still have closed the transfer cleanly:
    // the size it told, when it told one, shows it.
    const bool ok = fFtp->Retrieve(
        path, [&](const QByteArray& aBlock) { return aSink(aBlock, qMax<qint64>(size, 0)); }, size);
    return ok || failed();
}

bool TWebUpdate::URLGetFile(const QString& aURL, const QString& aTargetFolder, bool aUncompress)
{
    // The FTP connection when one is open, else the internet connection.
    const bool ftp = fFtp != nullptr;
    // Neither connection is open, so StartConnection has not run or the session has been stopped.
    if (!ftp && !fTransfer)
        return false;
    // The name comes from the address and thus from outside. It is joined to the folder and
    // checked as a plain file name below, so that a download cannot land elsewhere.
    const QString target = SafeJoin(aTargetFolder, URLtoFile(aURL));
    const bool addressOk = ftp ? !FtpPath(aURL, Host).isEmpty() : THttpTransfer::IsTransferScheme(QUrl(aURL));
    if (target.isEmpty() || !IsPlainFileName(URLtoFile(aURL)) || !addressOk) {
        SetLastError(87, QStringLiteral("Refused download address: %1").arg(aURL));
        return false;
    }
    // Written beside its name and put there only whole: a failed or
    // cancelled download leaves no part and the file there as it was.
    TFileReplacement out(target);
    if (!out.Open()) {
        SetLastError(5, QStringLiteral("\"%1\" cannot be written: %2").arg(target, SystemErrorName(out.ErrorCode())));
        return false;
    }
    bool any = false, writeFailed = false;
    qint64 received = 0;
    // After each block: write, report the progress, ask whether to cancel.
    const TBlockSink sink = [&](const QByteArray& aBlock, qint64 aLength) {
        // Returning false stops the transfer. The flag tells this case from a network failure,
        // which looks the same from outside.
        if (!out.Write(aBlock)) {
            writeFailed = true;
            return false;
        }
        any = true;
        received += aBlock.size();
        DoFileProgress(target, received, aLength);
        // The handler sees an earlier cancellation as its starting value. Its answer goes into
        // fCancelled, which the later steps check as well.
        bool cancel = fCancelled;
        DoProgressCancel(cancel);
        fCancelled = cancel;
        return !fCancelled;
    };
    const bool ok = ftp ? FtpGet(aURL, sink) : HttpGet(aURL, sink);
    // Returning without Commit gives up the part written so far. A write failure sets its own
    // error here, since the one left by the broken transfer would name the wrong cause.
    if (!ok || writeFailed || fCancelled) {
        if (writeFailed)
            SetLastError(5, QStringLiteral("\"%1\" cannot be written: %2").arg(target, SystemErrorName(out.ErrorCode())));
        return false;
    }
    // Nothing arrived: the file there stays as it is.
    if (!any) {
        SetLastError(TFtpClient::kErrProtocol, QStringLiteral("%1: the download is empty").arg(aURL));
        return false;
    }
    // Passes the number of bytes received along, so the replacement can compare it with what was
    // written before the file takes its name.
    if (!out.Commit(received)) {
        SetLastError(5, QStringLiteral("\"%1\" cannot be written: %2").arg(target, SystemErrorName(out.ErrorCode())));
        return false;
    }
    // Marked after the file is in place and for every kind of file, the description included. One
    // plain http or FTP file is enough to make RunAction refuse for the rest of the connection.
    if (!IsHttps(aURL) || ftp)
        fSecureFiles = false;
    // A packed file that cannot be unpacked is of no use and is removed, so that no later step
    // takes it for a finished download.
    if (aUncompress && !Unpack(target, aTargetFolder)) {
        QFile::remove(target);
        return false;
    }
    return true;
}

bool TWebUpdate::Unpack(const QString& aFile, const QString& aFolder)
{
    // All files of the package are prepared first and take their places together in CommitAll. The
    // record lets an interrupted run be settled at a later start.
    TPlacementSet set;
    set.SetRecord(PlacementRecordFileName(), PlacementRoots());
    if (aFile.endsWith(QLatin1String(".cab"), Qt::CaseInsensitive)) {
        if (!PrepareCabinet(aFile, aFolder, set) || !set.CommitAll()) {
            SetPlacementError(set.Error());
            return false;
        }
        // The package goes only after its contents are in place; on failure it is still there for
        // the caller to deal with.
        set.RemoveSource(aFile);
        return true;
    }
    // A file that is no LZ file at all is taken as it is, as the LZ library
    // reads it.
    if (!IsLZFile(aFile))
        return true;
    if (!PrepareLZFile(aFile, aFolder, set) || !set.CommitAll()) {
        SetPlacementError(set.Error());
        return false;
    }
    set.RemoveSource(aFile);
    return true;
}

// --- control file ---------------------------------------------------------

QString TWebUpdate::ReadControlText(const QString& aSection, const QString& aKey, const QString& aDefault) const
{
    return fControl->ReadString(aSection, aKey, aDefault);
}

qint32 TWebUpdate::ReadControlInteger(const QString& aSection, const QString& aKey, qint32 aDefault) const
{
    return fControl->ReadInteger(aSection, aKey, aDefault);
}

int TWebUpdate::GetControlFile()
{
    // A cancellation of an earlier run is forgotten, but an abort already requested still counts.
    fCancelled = fAbortRequested.load();
    const QString url = ExpandPlaceholders(URL);
    // All that comes from the description is emptied before the first way out, so a failed
    // download cannot leave entries of the previous one in force.
    fControl->SetBytes({});
    fAppUpdate = false;
    fAppName.clear();
    fAppComps.clear();
    fListDefect.clear();
    fListDefectCode = 0;
    if (url.isEmpty())
        return 3;
    // Stays false during the download, so a failure leaves the source marked as not secure. It is
    // set from the expanded address only after the file has arrived.
    fSecureSource = false;
    if (!URLGetFile(url, GetTempUpdateFolder(false), false))
        return 3;
    fSecureSource = IsHttps(url);
    fControlFileName = GetTempUpdateFolder(true) + URLtoFile(url);
    QFile file(fControlFileName);
    // A file that cannot be read counts as an empty one.
    return LoadControlBytes(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

// Takes the description from memory and returns 0, or 4 when the signature text differs. It is
// apart from GetControlFile, which fetches the bytes.
int TWebUpdate::LoadControlBytes(QByteArray aBytes)
{
    // A byte order mark would otherwise become part of the first line, and the first section's
    // name would not be recognised.
    if (aBytes.startsWith("\xEF\xBB\xBF"))
        aBytes.remove(0, 3);
    else if (aBytes.startsWith("\xFF\xFE") || aBytes.startsWith("\xFE\xFF"))
        aBytes.remove(0, 2);
    fControl->SetBytes(aBytes);
    // Compared before the application entries are read, so with a wrong signature they keep the
    // empty values set by GetControlFile.
    if (SignatureCheck && ReadControlText(QStringLiteral("update"), QStringLiteral("signature")) != Signature)
        return 4;
    fAppUpdate = ReadControlInteger(QStringLiteral("application"), QStringLiteral("appupdate"), 0) != 0;
    fAppName = ExpandPlaceholders(ReadControlText(QStringLiteral("application"), QStringLiteral("appname")));
    fAppComps = ExpandPlaceholders(ReadControlText(QStringLiteral("application"), QStringLiteral("appcomps")));
    return 0;
}

// The date of the installed version, from the first source that applies: the registry entry if one
// is configured, else the modification time of fDateCheckFile, else kNoDate. DoVersionCheck must
// set fDateCheckFile before calling this.
QDateTime TWebUpdate::UpdateDateGet()
{
    QDateTime result(kNoDate, QTime(0, 0));
    fLastDateFromRegistry = false;
    if (!LastURLEntry.Key.isEmpty() && !LastURLEntry.Section.isEmpty()) {
        TRegistry registry(LastURLEntry.RegRoot == lurLOCALMACHINE ? TRegistryRoot::LocalMachine
                                                                  : TRegistryRoot::CurrentUser);
        QString key = LastURLEntry.Key;
        // Key may be given with or without a leading backslash. UpdateDatePut completes it in the
        // same way, so both reach the same entry.
        if (!key.startsWith(QLatin1Char('\\')))
            key.prepend(QLatin1Char('\\'));
        if (registry.OpenKeyReadOnly(key + QLatin1Char('\\') + LastURLEntry.Section)) {
            // Date and time are read separately, so a missing time leaves midnight and an
            // unreadable date leaves kNoDate. The formats must match those in UpdateDatePut.
            const QDate date = QDate::fromString(registry.ReadString(QStringLiteral("LastDate")), QStringLiteral("dd/MM/yyyy"));
            if (date.isValid())
                result.setDate(date);
            const QTime time = QTime::fromString(registry.ReadString(QStringLiteral("LastTime")), QStringLiteral("HH:mm"));
            if (time.isValid())
                result.setTime(time);
        }
        // Set even when the entry does not exist yet: it tells that the registry is the configured
        // source, and UpdateActions then writes the first date there.
        fLastDateFromRegistry = true;
    } else if (!fDateCheckFile.isEmpty() && QFileInfo::exists(fDateCheckFile)) {
        result = QFileInfo(fDateCheckFile).lastModified();
    }
    return result;
}

// Stores the date of the update just installed, for the next UpdateDateGet. Nothing happens unless
// the entry is fully configured and Save is set.
void TWebUpdate::UpdateDatePut(const QDateTime& aDateTime)
{
    if (LastURLEntry.Key.isEmpty() || LastURLEntry.Section.isEmpty() || !LastURLEntry.Save)
        return;
    TRegistry registry(LastURLEntry.RegRoot == lurLOCALMACHINE ? TRegistryRoot::LocalMachine : TRegistryRoot::CurrentUser);
    QString key = LastURLEntry.Key;
    if (!key.startsWith(QLatin1Char('\\')))
        key.prepend(QLatin1Char('\\'));
    // The second argument lets the key be created, which the first update needs.
    if (!registry.OpenKey(key + QLatin1Char('\\') + LastURLEntry.Section, true))
        return;
    registry.WriteString(QStringLiteral("LastDate"), aDateTime.date().toString(QStringLiteral("dd/MM/yyyy")));
    if (aDateTime.time() != QTime(0, 0))
        registry.WriteString(QStringLiteral("LastTime"), aDateTime.time().toString(QStringLiteral("HH:mm")));
}

// Tells by what the new version was found: 6 a later date, 8 unconditional, 9 the size, 10 the
// checksum, 11 the version number; 7 means nothing new. The tests run in steps and a later one is
// tried only while the result is still 7, so a date that is not newer does not yet rule out an
// update.
int TWebUpdate::DoVersionCheck()
{
    const QString update = QStringLiteral("update");
    fUpdateDescription = ReadControlText(update, QStringLiteral("descr"));
    int result = 7;
    const QString date = ReadControlText(update, QStringLiteral("date"));
    if (!date.isEmpty()) {
        fNewVersionDate = ParseDateTime(date, ReadControlText(update, QStringLiteral("time")));
        fDateCheckFile = CheckedPath(ReadControlText(update, QStringLiteral("localversion")));
        fCurVersionDate = UpdateDateGet();
        // An equal date is not newer; otherwise the same update would be offered again after its
        // own date had been stored.
        result = fCurVersionDate < fNewVersionDate ? 6 : 7;
    }
    // Any text in this entry counts, even "0".
    if (result == 7 && !ReadControlText(update, QStringLiteral("unconditional")).isEmpty())
        result = 8;
    if (result == 7) {
        QString newVersion = ReadControlText(update, QStringLiteral("newversion"));
        const qint32 newSize = ReadControlInteger(update, QStringLiteral("newsize"), 0);
        const QString localText = ReadControlText(update, QStringLiteral("localversion"));
        QString localFile = CheckedPath(localText);
        const qint32 newChecksum = ReadControlInteger(update, QStringLiteral("newchecksum"), -1);
        // At least one criterion and a permitted local file are needed for the comparison; without
        // them the result stays 7.
        if ((!newVersion.isEmpty() || newSize > 0 || newChecksum != -1) && !localFile.isEmpty()) {
            // The checksum goes before the size and the size before the version, in the same order
            // as in FileNeedsUpdate. With newsize=500 and no checksum the result is 9.
            result = newChecksum != -1 ? 10 : (newSize >= 1 ? 9 : 11);
            if (!FileNeedsUpdate(newVersion, localFile, newSize, newChecksum))
                result = 7;
            // Stored after the call because FileNeedsUpdate may have replaced both texts by tidy
            // version numbers. Where size or checksum decided, fCurVersionInfo holds the file's
            // path.
            fNewVersionInfo = newVersion;
            fCurVersionInfo = localFile;
        }
    }
    return result;
}

// UseCRC32 has to match the method by which the description's numbers were made; with the other
// one every file would seem to differ.
qint32 TWebUpdate::LocalChecksum(const QString& aFileName) const
{
    return UseCRC32 ? FileChecksum(aFileName) : FileByteSum(aFileName);
}

// Compares by one criterion only, the first one given: checksum, then size, then version. The two
// texts are also results: a comparison by version replaces them with both version numbers, so a
// caller that still needs the path must pass a copy.
bool TWebUpdate::FileNeedsUpdate(QString& aNewVersion, QString& aLocalFile, qint32 aNewSize, qint32 aNewCheckSum)
{
    // Nothing to compare by means the file is wanted in any case.
    if (aNewVersion.isEmpty() && aNewSize == 0 && aNewCheckSum == -1)
        return true;
    const bool exists = !aLocalFile.isEmpty() && QFileInfo(aLocalFile).isFile();
    // Without a local path there is nothing to compare with, and in this mode the file is then
    // taken.
    if (aLocalFile.isEmpty() && VersionCheck == vcUpdateOnly)
        return true;
    // A missing file is installed in this mode. In the others it goes through the comparisons
    // below.
    if (!exists && VersionCheck == vcAlways)
        return true;
    if (aNewCheckSum != -1)
        return aNewCheckSum != LocalChecksum(aLocalFile);
    if (aNewSize > 0) {
        // The description gives the size in units of 128 bytes, rounded down: files of 64128 and
        // of 64200 bytes both give 501. An unequal number means an update, whether larger or
        // smaller.
        const qint64 localSize = exists ? QFileInfo(aLocalFile).size() / 128 : 0;
        return localSize != aNewSize && (localSize > 0 || VersionCheck == vcAlways);
    }
    quint32 newMs = 0, newLs = 0;
    // An unreadable new version cannot be shown to be newer, so the file is not updated.
    if (!ParseVersionText(aNewVersion, newMs, newLs))
        return false;
    quint32 localMs = 0, localLs = 0;
    if (!GetFileVersion(aLocalFile, localMs, localLs)) {
        if (VersionCheck == vcUpdateOnly)
            return false;
        localMs = localLs = 0xFFFFFFFFu; // compares as -1
    }
    aNewVersion = VersionText(newMs, newLs);
    aLocalFile = VersionText(localMs, localLs);
    // The upper half decides, and the lower half only when the upper ones are equal. Both are
    // compared as signed numbers, without which the -1 above would be the highest version instead
    // of the lowest.
    return qint32(newMs) > qint32(localMs) || (newMs == localMs && qint32(newLs) > qint32(localLs));
}

// --- actions --------------------------------------------------------------

bool TWebUpdate::RunAction(const QString& aKey, const QString& aParamKey)
{
    const QString text = ReadControlText(QStringLiteral("action"), aKey);
    if (text.isEmpty())
        return false;
    // Only a file this run downloaded, and only when it came over https.
    const QString program = CheckedAbsolutePath(ExpandPlaceholders(text), {GetTempUpdateDownloadFolder(false)});
    // The description, all files so far and the program's place must be in order together. Before
    // any file has been downloaded to that folder, as for "runbefore", the entry can only name one
    // that is already there.
    if (!fSecureSource || !fSecureFiles || program.isEmpty() || !QFileInfo(program).isFile()) {
        WriteLog(QStringLiteral("TWebUpdate.%1: refused \"%2\"").arg(aKey, text));
        return false;
    }
    const QStringList args = SplitApplicationParameters(ReadControlText(QStringLiteral("action"), aParamKey));
    std::function<bool(const QString&, const QStringList&)> hook;
    {
        QMutexLocker lock(&gHookLock);
        hook = gStartProgram;
    }
    // The program runs on by itself, with its own folder as working directory; its end is not
    // awaited. The result tells only whether it started.
    return hook ? hook(program, args) : QProcess::startDetached(program, args, QFileInfo(program).absolutePath());
}

bool TWebUpdate::ShowURL(const QString& aURL)
{
    const QUrl url(aURL);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    std::function<bool(const QUrl&)> hook;
    {
        QMutexLocker lock(&gHookLock);
        hook = gOpenUrl;
    }
    return hook ? hook(url) : QDesktopServices::openUrl(url);
}

// Carries out what the description asks for before the download, in fixed order: message, program,
// web page, question. Returns -1 when the user declines or has cancelled, else 0.
int TWebUpdate::HandleActions()
{
    const QString action = QStringLiteral("action");
    const QString msg = LineBreaks(ReadControlText(action, QStringLiteral("msg")));
    if (!msg.isEmpty()) {
        TPromptRequest request;
        request.kind = TPromptKind::pkInformation;
        request.buttons = TPromptButtons::pbOK;
        request.text = msg;
        GetPromptService().MessageBox(request);
    }
    // The result is not used: a program that is refused or fails to start does not stop the
    // update.
    RunAction(QStringLiteral("runbefore"), QStringLiteral("runbeforeparam"));
    const QString showUrl = ExpandPlaceholders(ReadControlText(action, QStringLiteral("showURL")));
    if (!showUrl.isEmpty())
        ShowURL(showUrl);
    const QString query = LineBreaks(ReadControlText(action, QStringLiteral("query")));
    if (!query.isEmpty()) {
        TPromptRequest request;
        request.kind = TPromptKind::pkInformation;
        request.buttons = TPromptButtons::pbYesNo;
        request.text = query;
        if (GetPromptService().MessageBox(request) != TPromptResult::prYes) {
            // Cleared as well as returning -1, so AppNeedsRestart is false even for a caller that
            // asks it later.
            fAppUpdate = false;
            return -1;
        }
    }
    return fCancelled ? -1 : 0;
}

// Turns the [fileN] sections into entries and returns the count the description states, which can
// exceed the number of entries made. Gaps and forbidden paths are kept in fListDefect, and
// GetFileUpdates refuses the whole list because of it.
int TWebUpdate::BuildFileList()
{
    fFileList.Clear();
    const int count = ReadControlInteger(QStringLiteral("files"), QStringLiteral("count"), 0);
    // Only the "fileN" sections the file really has: a count far beyond them
    // would otherwise fill memory with empty entries.
    QStringList sections;
    fControl->ReadSections(sections);
    std::vector<int> present;
    for (const QString& name : sections) {
        if (!name.startsWith(QLatin1String("file"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int index = name.mid(4).toInt(&ok);
        // Comparing with the number written out again accepts just the plain form: "file1" counts,
        // "file01" and "file+1" do not, since the entries are read back under the plain name.
        if (ok && index >= 1 && index <= count && name.mid(4) == QString::number(index))
            present.push_back(index);
    }
    // Ascending order without duplicates is what the search for gaps below needs, as it expects
    // number i at position i-1.
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    // Looks for the first gap. With count=3 and the sections 1 and 3, position 1 holds 3 instead
    // of 2, so [file2] is reported as missing and the search ends. However large count is, it ends
    // one past the sections present.
    fListDefect.clear();
    fListDefectCode = 0;
    // A list cut short names more files than it describes.
    for (int i = 1; i <= count && fListDefect.isEmpty(); ++i)
        if (size_t(i) > present.size() || present[size_t(i - 1)] != i) {
            fListDefectCode = 13;
            fListDefect = TUiText::tr("Die Update-Beschreibung ist unvollständig: Der Abschnitt [file%1] fehlt.").arg(i);
            WriteLog(QStringLiteral("TWebUpdate.BuildFileList: count=%1, [file%2] missing").arg(count).arg(i));
        }
    for (const int i : present) {
        const QString s = QStringLiteral("file%1").arg(i);
        TFileDescription entry;
        entry.URL = ExpandPlaceholders(ReadControlText(s, QStringLiteral("url")));
        const QString local = ReadControlText(s, QStringLiteral("localversion"));
        entry.LocalVersion = CheckedPath(local);
        entry.NewVersion = ReadControlText(s, QStringLiteral("newversion"));
        entry.NewSize = ReadControlInteger(s, QStringLiteral("newsize"), 0);
        // -1 stands for "no checksum given", as in every comparison that uses it.
        entry.NewCheckSum = ReadControlInteger(s, QStringLiteral("newchecksum"), -1);
        entry.NewCustomVer = ReadControlText(s, QStringLiteral("customversion"));
        entry.NewDate = ReadControlText(s, QStringLiteral("date"));
        entry.NewTime = ReadControlText(s, QStringLiteral("time"));
        entry.Description = ReadControlText(s, QStringLiteral("descr"));
        const QString target = ReadControlText(s, QStringLiteral("targetdir"));
        const QString targetDir = CheckedPath(target);
        // Ends with a slash when set and is empty when no folder was named; an empty folder later
        // means "leave the file among the downloads".
        entry.TargetDir = targetDir.isEmpty() ? QString() : targetDir + QLatin1Char('/');
        entry.Compressed = ReadControlInteger(s, QStringLiteral("compressed"), 0) == 1;
        entry.FileSize = ReadControlInteger(s, QStringLiteral("filesize"), 0);
        entry.Mandatory = ReadControlInteger(s, QStringLiteral("mandatory"), 0) == 1;
        // Entries are selected unless the description says otherwise, unlike the other switches,
        // which are off by default.
        entry.Preselect = ReadControlInteger(s, QStringLiteral("preselect"), 1) == 1;
        entry.Hidden = ReadControlInteger(s, QStringLiteral("hidden"), 0) == 1;
        // A path that leaves the allowed folders drops the entry, and the
        // list is not installed.
        if ((!local.isEmpty() && entry.LocalVersion.isEmpty()) || (!target.isEmpty() && targetDir.isEmpty())) {
            WriteLog(QStringLiteral("TWebUpdate.BuildFileList: [%1] refused (localversion=%2, targetdir=%3)")
                         .arg(s, local, target));
            // The first defect is the one told to the user; further ones are only logged.
            if (fListDefect.isEmpty()) {
                fListDefectCode = 87;
                fListDefect = TUiText::tr("Der Abschnitt [%1] der Update-Beschreibung nennt einen Ort, an den das "
                                          "Update nicht schreiben darf: %2")
                                  .arg(s, !target.isEmpty() && targetDir.isEmpty() ? target : local);
            }
            continue;
        }
        *fFileList.Add() = entry;
    }
    return count;
}

// Keeps the entries whose files need an update and returns -1 when none is left. The index moves
// on only past a kept entry, because a deletion brings the next one to the same place.
int TWebUpdate::ProcessFileList()
{
    for (int i = 0; i < fFileList.Count();) {
        TFileDescription* f = fFileList.GetItem(i);
        bool keep = true;
        // With a local file and a date given, the date alone decides; version, size and checksum
        // are then not looked at.
        if (!f->LocalVersion.isEmpty() && !f->NewDate.isEmpty()) {
            const QDateTime date = ParseDateTime(f->NewDate, f->NewTime);
            const QFileInfo local(f->LocalVersion);
            // A missing file is kept for download. A local file of the same date or later is up to
            // date.
            if (local.exists() && !(local.lastModified() < date))
                keep = false;
        } else {
            // Copies, because FileNeedsUpdate may overwrite both and the entry's path is still
            // needed by DoRestart.
            QString version = f->NewVersion, localFile = f->LocalVersion;
            keep = FileNeedsUpdate(version, localFile, f->NewSize, f->NewCheckSum);
        }
        if (keep)
            ++i;
        else
            fFileList.Delete(i);
    }
    return fFileList.Count() == 0 ? -1 : 0;
}

// Works in two passes: all files are downloaded and checked, then those to install are prepared
// and placed together. A failure in the first pass means nothing is placed at all. Returns 0 or
// -1, with the first failure as the last error.
int TWebUpdate::GetFileUpdates()
{
    int result = 0;
    quint32 firstError = 0;
    QString firstText;
    // What an earlier call reported about placed files is cleared, so the wizard does not mix two
    // runs.
    fInstallErrorText.clear();
    fPlacedFiles = 0;
    fNotPutBack.clear();
    const QString downloads = GetTempUpdateDownloadFolder(false);
    // A file that failed clears the restart; the downloads go on with the
    // next one, but nothing is placed.
    auto failed = [&] {
        WriteLog(QStringLiteral("TWebUpdate.GetFileUpdates: %1: %2 %3")
                     .arg(fFileList.Count() ? fFileList.GetItem(fFileList.ActiveItem)->URL : QString())
                     .arg(fLastError)
                     .arg(fLastErrorText));
        if (result == 0) {
            firstError = fLastError;
            firstText = fLastErrorText;
        }
        // Any failure also takes back the application update, so no restart follows an incomplete
        // download.
        result = -1;
        fAppUpdate = false;
    };
    // A list that lacks entries or names places it may not write to is not
    // installed in part.
    if (!fListDefect.isEmpty()) {
        SetLastError(fListDefectCode, fListDefect);
        fInstallErrorText = fListDefect;
        failed();
        return -1;
    }
    // 1. Every file is downloaded and checked before any is placed.
    std::vector<int> toPlace;
    for (int i = 0; i < fFileList.Count(); ++i) {
        // Marks the file in work for CompletedSize and for the log line in failed().
        fFileList.ActiveItem = i;
        const TFileDescription* f = fFileList.GetItem(i);
        // A server that dropped the connection gets a new one for the next file.
        if (fFtp && !fFtp->Connected() && FTPConnect() != 0) {
            failed();
            break;
        }
        ForceFolder(downloads);
        // Not unpacked here, even when marked as packed: that belongs to the second pass, when
        // every download is known to be whole.
        if (!URLGetFile(f->URL, downloads, false)) {
            failed();
            // Further files are still tried after a failure, but not after the user has cancelled.
            if (fCancelled)
                break;
            continue;
        }
        const QString name = URLtoFile(f->URL);
        const QString file = downloads + QLatin1Char('/') + name;
        const bool isCab = name.endsWith(QLatin1String(".cab"), Qt::CaseInsensitive);
        const bool isPatch = name.endsWith(QLatin1String(".pat"), Qt::CaseInsensitive);
        // A packed file cannot be compared yet, since the checksum is that of its contents; its
        // size is still checked.
        if (!DownloadMatches(*f, file, !f->Compressed && !isCab && !isPatch)) {
            // A file that failed its check must not stay, as DoRestart hands over whatever it
            // finds in this folder.
            QFile::remove(file);
            failed();
            continue;
        }
        // Parts of the running application cannot be placed while it runs. They stay in the
        // download folder, where DoRestart finds them for the updater, and the mark makes
        // AppNeedsRestart possible.
        if (!fAppComps.isEmpty() && fAppComps.toUpper().contains(name.toUpper())) {
            fAppComponentDownloaded = true;
            continue;
        }
        toPlace.push_back(i);
    }
    // 2. Every file to install is made beside its place and checked; only
    // when all are whole do they take their places. Nothing from an
    // unauthenticated source is placed or unpacked.
    if (result == 0 && InstallAllowed()) {
        TPlacementSet set;
        set.SetRecord(PlacementRecordFileName(), PlacementRoots());
        QStringList done;
        bool ready = true;
        // The first entry that cannot be prepared ends the loop, as the set is placed whole or not
        // at all.
        for (const int i : toPlace) {
            fFileList.ActiveItem = i;
            if (!PrepareEntry(*fFileList.GetItem(i), set, done)) {
                ready = false;
                break;
            }
        }
        // CommitAll is not reached unless every entry is ready. Placed() and NotPutBack() are read
        // in either case, so that after a failed commit the wizard can tell whether any file was
        // changed.
        const bool placed = ready && set.CommitAll();
        fPlacedFiles = set.Placed();
        fNotPutBack = set.NotPutBack();
        for (const TNotPutBack& f : set.EarlierChanged())
            WriteLog(QStringLiteral("TWebUpdate.GetFileUpdates: \"%1\" was changed after an earlier update was cut short and "
                                    "stays; the file it replaced lies beside it as \"%2\"")
                         .arg(f.target, f.kept));
        if (!placed) {
            SetPlacementError(set.Error());
            WriteLog(QStringLiteral("TWebUpdate.GetFileUpdates: %1").arg(set.Error().detail));
            for (const TNotPutBack& f : fNotPutBack)
                WriteLog(QStringLiteral("TWebUpdate.GetFileUpdates: \"%1\" cannot be put back (%2), kept as \"%3\"")
                             .arg(f.target, SystemErrorName(f.code), f.kept));
            failed();
        } else {
            // Removed only after all files are in place. DoRestart then no longer finds these
            // downloads and leaves them out of the updater's list.
            for (const QString& download : done)
                set.RemoveSource(download);
        }
    }
    // The first failure is the one to tell: later ones often only follow from it.
    if (firstError != 0 || !firstText.isEmpty())
        SetLastError(firstError, firstText);
    return result;
}

// Adds one download to the set, without placing anything yet, and notes it in aDone for removal
// after the commit. A true result can also mean that there was nothing to add.
bool TWebUpdate::PrepareEntry(const TFileDescription& aEntry, TPlacementSet& aSet, QStringList& aDone)
{
    const QString downloads = GetTempUpdateDownloadFolder(false);
    const QString name = URLtoFile(aEntry.URL);
    const QString file = downloads + QLatin1Char('/') + name;
    const bool isCab = name.endsWith(QLatin1String(".cab"), Qt::CaseInsensitive);
    const bool isPatch = name.endsWith(QLatin1String(".pat"), Qt::CaseInsensitive);
    const QString folder = WithoutTrailingSlash(aEntry.TargetDir);
    // The checksum is the installed file's: the expanded one of a packed file.
    const TContentCheck check{-1, aEntry.NewCheckSum, UseCRC32};
    // A cabinet gets no checksum check here: it can hold several files, while the entry gives a
    // single number. Without a target folder it is unpacked among the downloads.
    if (ExtractCAB && aEntry.Compressed && isCab) {
        aDone << file;
        return PrepareCabinet(file, folder.isEmpty() ? downloads : folder, aSet);
    }
    if (ExtractCAB && aEntry.Compressed && !isPatch && IsLZFile(file)) {
        aDone << file;
        return PrepareLZFile(file, folder.isEmpty() ? downloads : folder, aSet, check);
    }
    // A file marked packed that is no LZ file is taken as it is, with the checksum.
    if (isCab || isPatch || folder.isEmpty())
        return true;
    const QString target = SafeJoin(folder, name);
    if (target.isEmpty())
        return aSet.Fail(TPlacementError::pkRefused, 0, file, QStringLiteral("Refused target: %1").arg(folder));
    aDone << file;
    // With unpacking switched off, the packed file is copied as it is. The checksum describes the
    // expanded content and would not match, so an empty check is used.
    return aSet.Copy(file, target, aEntry.Compressed && !ExtractCAB ? TContentCheck{} : check);
}

// Turns a placement error into a system error code and a text for the user, kept both as the last
// error and in fInstallErrorText. The second tells that installing failed, not downloading.
void TWebUpdate::SetPlacementError(const TPlacementError& aError)
{
    const QString name = QFileInfo(aError.file).fileName();
    QString text;
    quint32 code = 5;
    switch (aError.kind) {
    case TPlacementError::pkWrite: {
        // Disk full, file too large and quota used up share one code, since each means that there
        // is no room for the file.
        const bool full = aError.code == ENOSPC || aError.code == EFBIG || aError.code == EDQUOT;
        code = full ? 112 : 5; // the disk is full; access denied
        text = aError.file.isEmpty()
                   ? TUiText::tr("Die neuen Dateien können nicht auf den Datenträger geschrieben werden: %1")
                         .arg(FileWriteReasonText(aError.code))
                   : TUiText::tr("„%1“ kann nicht geschrieben werden: %2").arg(aError.file, FileWriteReasonText(aError.code));
        break;
    }
    case TPlacementError::pkReplace:
        code = aError.code == ENOSPC || aError.code == EDQUOT ? 112 : 5;
        text = TUiText::tr("„%1“ kann nicht ersetzt werden: %2").arg(aError.file, FileWriteReasonText(aError.code));
        break;
    case TPlacementError::pkUnsettled:
        // The lock is held by another process that is placing files now, so waiting helps. Any
        // other code means an earlier update could not be put back, and the file in the way is
        // named.
        if (aError.code == EWOULDBLOCK) {
            code = 32; // in use by another process
            text = TUiText::tr("Gerade installiert ein anderes Programm ein Update. Versuchen Sie es später erneut.");
        } else {
            code = 5;
            text = TUiText::tr("Ein früher abgebrochenes Update ist noch nicht zurückgenommen: „%1“ kann nicht "
                               "zurückgelegt werden: %2")
                       .arg(aError.file, FileWriteReasonText(aError.code));
        }
        break;
    case TPlacementError::pkStopped:
        code = 1223; // the operation was cancelled
        text = TUiText::tr("Das Update wurde angehalten, bevor eine Datei ersetzt wurde.");
        break;
    case TPlacementError::pkRefused:
        code = 87;
        text = TUiText::tr("Die Datei „%1“ des Updates nennt einen Ort außerhalb ihres Zielordners.").arg(name);
        break;
    // pkNone gets the same text, so a failure without a stated kind still leaves a message.
    case TPlacementError::pkDamaged:
    case TPlacementError::pkNone:
        code = 13;
        text = TUiText::tr("Die Datei „%1“ des Updates ist beschädigt oder unvollständig.").arg(name);
        break;
    }
    SetLastError(code, text);
    fInstallErrorText = text;
}

// Checks a finished download against its entry. The size is compared first because it needs no
// reading of the file.
bool TWebUpdate::DownloadMatches(const TFileDescription& aEntry, const QString& aFile, bool aCompareChecksum)
{
    const qint64 size = QFileInfo(aFile).size();
    // A size of 0 or none in the description switches this check off. With filesize=1000, a file
    // of 999 bytes is refused.
    if (aEntry.FileSize > 0 && size != aEntry.FileSize) {
        SetLastError(TFtpClient::kErrProtocol,
                     QStringLiteral("%1: %2 bytes arrived, %3 expected").arg(aEntry.URL).arg(size).arg(aEntry.FileSize));
        return false;
    }
    // The checksum is the installed file's: only a file placed as it came has it.
    if (aCompareChecksum && aEntry.NewCheckSum != -1 && LocalChecksum(aFile) != aEntry.NewCheckSum) {
        SetLastError(TFtpClient::kErrProtocol, QStringLiteral("%1: the checksum differs").arg(aEntry.URL));
        return false;
    }
    return true;
}

// The last step after a successful update; a cancelled one stores no date and runs nothing.
int TWebUpdate::UpdateActions()
{
    if (fCancelled)
        return -1;
    // Stored only where the registry is the source of the date. With a local file as source, the
    // file's own modification time plays that part.
    if (fLastDateFromRegistry)
        UpdateDatePut(fNewVersionDate);
    RunAction(QStringLiteral("runafter"), QStringLiteral("runafterparam"));
    return 0;
}

// --- the background check -------------------------------------------------

int TWebUpdate::NewVersionAvailable(bool& aNewVersionIsAvailable)
{
    // An abort requested before the check began must still stop it, so the flag is taken over
    // rather than cleared.
    fCancelled = fAbortRequested.load();
    fLastError = 0;
    // Set before the first way out, so the caller finds false after every failure.
    aNewVersionIsAvailable = false;
    int result = StartConnection();
    if (result != 0)
        return result;
    if (UpdateType == FTPUpdate) {
        result = FTPConnect();
        if (result != 0) {
            StopConnection();
            return result;
        }
    }
    result = GetControlFile();
    if (result == 0) {
        const int check = DoVersionCheck();
        // Any result other than 7 means an update, whichever criterion found it.
        aNewVersionIsAvailable = check != 7;
        // An unconditional update was not compared with anything, so the list is built and thinned
        // here; the answer stays true even if no entry remains.
        if (check == 8 && BuildFileList() > 0)
            ProcessFileList();
    }
    // The check leaves no connection open. Its result is that of GetControlFile, so 0 with no new
    // version is a success too.
    StopConnection();
    return result;
}

// --- the updater ----------------------------------------------------------

bool TWebUpdate::WriteUpdater(const QString& aFileName)
{
    return WriteCarriedUpdater(aFileName);
}

// Writes the updater carried in the program's resources to aFileName. It is static in use, needing
// no update session, so that SettleEarlierPlacements can call it at the start.
bool TWebUpdate::WriteCarriedUpdater(const QString& aFileName)
{
    InitUpdaterResource();
    QFile resource(QStringLiteral(":/updater/VESK_UPDATER"));
    if (!resource.open(QIODevice::ReadOnly))
        return false;
    const QByteArray program = resource.readAll();
    TFileReplacement out(aFileName);
    // The rights are set on the open file before it takes its name, so at no time does an updater
    // stand there that others may run or change, or that cannot be started.
    if (!out.Open() || !out.Write(program) || ::fchmod(out.File()->handle(), 0700) != 0)
        return false;
    // Read back: only the program we carry is ever started.
    return out.File()->seek(0) && out.File()->readAll() == program && out.Commit();
}

// Hands the remaining downloads to the updater: writes the program, then its settings, and starts
// it last. Each step that fails returns false before anything is started, and the application ends
// only after a successful start.
bool TWebUpdate::DoRestart(bool aTerminateApplication)
{
    bool cancel = false;
    // The last chance to cancel; past this point the updater works by itself.
    DoProgressCancel(cancel);
    if (cancel)
        return false;
    if (!InstallAllowed()) {
        SetLastError(5, QStringLiteral("The update did not come over a checked https connection."));
        return false;
    }
    const QString folder = GetTempUpdateFolder(false);
    // "temp" lies inside the update folder, so it goes with it when the updater removes that
    // folder.
    if (!ForceFolder(folder) || !ForceFolder(folder + QStringLiteral("/temp")))
        return false;
    const QString updater = UpdaterFileName();
    if (!WriteUpdater(updater))
        return false;
    TUpdaterSettings settings;
    settings.processID = QCoreApplication::applicationPid();
    settings.applicationName = GetUniversalName(QFileInfo(GetProgramFileName()).fileName());
    settings.extractionFolder = GetUniversalName(folder + QStringLiteral("/temp"));
    settings.applicationFolder = GetUniversalName(WithoutTrailingSlash(GetProgramFolder()));
    QStringList parameters;
    // The present command line is passed on in the settings, so that the application can be
    // started again with the same parameters.
    for (const QString& p : CommandLineArguments())
        parameters << GetUniversalName(p);
    settings.applicationParameters = JoinApplicationParameters(parameters);
    settings.removeFolder = GetUniversalName(folder);
    const QString downloads = GetTempUpdateDownloadFolder(false);
    for (int i = 0; i < fFileList.Count(); ++i) {
        const TFileDescription* f = fFileList.GetItem(i);
        const QString name = URLtoFile(f->URL);
        const QString download = downloads + QLatin1Char('/') + name;
        if (!QFileInfo(download).isFile())
            continue; // already placed by the engine, or not downloaded
        TUpdaterFile file;
        file.cabFileName = GetUniversalName(download);
        file.destinationFolder = GetUniversalName(WithoutTrailingSlash(f->TargetDir));
        const QFileInfo local(f->LocalVersion);
        // A rename is needed only when the local file has another base name than the download,
        // upper and lower case being equal. "tool.cab" for "/opt/app/tool.so" needs none.
        if (!f->LocalVersion.isEmpty()
            && local.completeBaseName().compare(QFileInfo(name).completeBaseName(), Qt::CaseInsensitive) != 0) {
            const QString ext = local.suffix().isEmpty() ? QString() : QLatin1Char('.') + local.suffix();
            // The unpacked file is expected under the download's name with the local file's
            // ending. For "tool_v2.cab" and "/opt/app/tool.so" the source is "tool_v2.so", and the
            // destination the full local path.
            file.renameSourceName = QFileInfo(name).completeBaseName() + ext;
            file.renameDestinationName = GetUniversalName(f->LocalVersion);
        }
        settings.files << file;
    }
    const QString ini = GetUpdaterINIFilename();
    // The settings must be complete on disk before the start, since the updater receives nothing
    // but their file name.
    if (!ReplaceFileContent(ini, settings.ToIniText()))
        return false;
    std::function<bool(const QString&, const QStringList&)> hook;
    {
        QMutexLocker lock(&gHookLock);
        hook = gStartProgram;
    }
    const bool started = hook ? hook(updater, {ini}) : QProcess::startDetached(updater, {ini}, folder);
    // If the start failed, the application runs on and the caller can report it; ending it here
    // would leave the user without a running program.
    if (started && aTerminateApplication)
        TerminateApplication();
    return started;
}

/*
 * Settles what a placement left in a program folder, with administrator rights when the user may
 * not write there. SettleProgramFolder looks for the record, then either starts the updater
 * through pkexec and reads its report, or calls TPlacementSet::Settle in its own process. ToBytes
 * and FromBytes are the two ends of that pipe, so their line format has to change together. How
 * the rights were obtained is not part of the report; the asking side fills it in.
 */
#include "app/updater_core/program_folder_settle.h"

#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kHeader = "TessaroSettled 1";

// Names go percent-encoded: any byte a file name may hold, no blank or line
// break inside a field; "-" for none.
QByteArray Encoded(const QString& aName)
{
    return aName.isEmpty() ? QByteArray("-") : QFile::encodeName(aName).toPercentEncoding("/");
}

bool Decoded(const QByteArray& aField, QString& aName)
{
    if (aField.isEmpty())
        return false;
    for (const char c : aField)
        if (c <= ' ' || c > '~')
            return false;
    aName = aField == "-" ? QString() : QFile::decodeName(QByteArray::fromPercentEncoding(aField));
    return aField == "-" || !aName.isEmpty();
}

bool Number(const QByteArray& aField, int aLimit, int& aValue)
{
    // Six digits at most keep toInt from overflowing, as 999999 fits an int; the caller's limit is
    // applied after that.
    if (aField.isEmpty() || aField.size() > 6)
        return false;
    for (const char c : aField)
        if (c < '0' || c > '9')
            return false;
    aValue = aField.toInt();
    return aValue <= aLimit;
}

// Whether a placement holds its record (it is running): a lock the user can
// see without the rights to change the record.
bool RecordBusy(const QString& aRecord)
{
    // Reading rights are enough for flock. O_NOFOLLOW refuses a symbolic link at the record's
    // name, and O_NONBLOCK keeps the open from hanging should a FIFO lie there. A record that
    // cannot be opened counts as not busy.
    const int fd = ::open(QFile::encodeName(aRecord).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int locked;
    do
        locked = ::flock(fd, LOCK_SH | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    // A shared lock is refused this way only while another holder has an exclusive one. errno is
    // read before close can change it; closing also gives up the lock if it was obtained.
    const bool busy = locked != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

} // namespace

bool FolderWritable(const QString& aFolder)
{
    // SettleProgramFolder reads the errno of this call after a False, so nothing that could change
    // it may follow here. For the same reason it tests errno before it calls RecordBusy.
    return ::access(QFile::encodeName(aFolder).constData(), W_OK) == 0;
}

QString FindPkexec()
{
    return QStandardPaths::findExecutable(QStringLiteral("pkexec"));
}

QByteArray TProgramFolderSettled::ToBytes() const
{
    QByteArray text = kHeader + '\n';
    text += "settled " + QByteArray::number(int(settled)) + '\n';
    text += newFilesRemoved ? "removed\n" : "kept\n";
    for (const TNotPutBack& f : failures)
        text += "file " + QByteArray::number(int(f.kind)) + ' ' + QByteArray::number(f.code) + ' ' + Encoded(f.target) + ' '
                + Encoded(f.kept) + '\n';
    text += "end\n";
    return text;
}

bool TProgramFolderSettled::FromBytes(const QByteArray& aBytes, TProgramFolderSettled& aSettled)
{
    // Reported whole or not at all: a report cut short is none.
    if (!aBytes.endsWith("\nend\n"))
        return false;
    const QList<QByteArray> lines = aBytes.chopped(1).split('\n');
    if (lines.size() < 4 || lines[0] != kHeader || !lines[1].startsWith("settled ") || lines.last() != "end")
        return false;
    TProgramFolderSettled settled;
    int value = 0;
    // A TSettled value added beyond stDamaged needs this limit raised, or the whole report is
    // refused.
    if (!Number(lines[1].mid(8), int(TPlacementSet::stDamaged), value))
        return false;
    settled.settled = TPlacementSet::TSettled(value);
    if (lines[2] != "removed" && lines[2] != "kept")
        return false;
    settled.newFilesRemoved = lines[2] == "removed";
    for (qsizetype i = 3; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        TNotPutBack f;
        int kind = 0;
        // A file line has exactly five fields. "-" decodes to an empty name, which is accepted for
        // kept but not for target.
        if (fields.size() != 5 || fields[0] != "file" || !Number(fields[1], int(TNotPutBack::nbLeftOver), kind)
            || !Number(fields[2], 99999, f.code) || !Decoded(fields[3], f.target) || f.target.isEmpty()
            || !Decoded(fields[4], f.kept))
            return false;
        f.kind = TNotPutBack::TKind(kind);
        settled.failures.push_back(f);
    }
    aSettled = std::move(settled);
    return true;
}

TProgramFolderSettled SettleProgramFolder(const QString& aProgramFolder, const std::function<QString()>& aUpdater)
{
    TProgramFolderSettled result;
    const QString record = ProgramFolderPlacementRecord(aProgramFolder);
    struct stat info;
    // lstat lets a dangling link count as present. Only ENOENT means there is nothing to settle;
    // after another error, such as a folder that may not be searched, it is unknown whether a
    // record exists, so the work goes on.
    if (::lstat(QFile::encodeName(record).constData(), &info) != 0 && errno == ENOENT)
        return result;
    // A folder only administrators may change is settled with their rights,
    // asked for as the update asked for them; not while its placement runs.
    if (!FolderWritable(aProgramFolder) && (errno == EACCES || errno == EPERM) && !RecordBusy(record)) {
        const QString pkexec = FindPkexec();
        // aUpdater is not called at all without pkexec, and an empty function is tested for before
        // the call.
        const QString updater = pkexec.isEmpty() || !aUpdater ? QString() : aUpdater();
        // Refused stands until a whole report has arrived, so a failed start, a nonzero exit and
        // an unreadable report all leave the right answer behind.
        result.rights = updater.isEmpty() ? TProgramFolderSettled::rtCannotAsk : TProgramFolderSettled::rtRefused;
        if (!updater.isEmpty()) {
            QProcess elevated;
            // Only the error channel is forwarded; standard output stays separate because it
            // carries the report.
            elevated.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The arguments go as a list with no shell between, so a blank in the folder's name
            // needs no quoting.
            elevated.start(pkexec, {updater, QString::fromLatin1(kSettleSwitch), aProgramFolder});
            // -1 waits without a limit, since the user may take long to answer the request for
            // rights; the calling thread is blocked meanwhile.
            if (elevated.waitForStarted(-1)) {
                elevated.closeWriteChannel();
                elevated.waitForFinished(-1);
                TProgramFolderSettled settled;
                // pkexec ends with 126 or 127 when the rights are not granted.
                if (elevated.exitStatus() == QProcess::NormalExit && elevated.exitCode() == 0
                    && TProgramFolderSettled::FromBytes(elevated.readAllStandardOutput(), settled)) {
                    settled.rights = TProgramFolderSettled::rtGranted;
                    return settled;
                }
            }
        }
    }
    // Without the rights this changes nothing there, but tells what stands.
    const TProgramFolderSettled::TRights rights = result.rights;
    result.settled = TPlacementSet::Settle(record, {aProgramFolder}, &result.failures, &result.newFilesRemoved);
    result.rights = rights;
    return result;
}

// Placing the files of an update all or none: a file that cannot be replaced
// puts every placed file back, a put-back that fails leaves the replaced file
// beside its place for the next start, and a crash between the renames is
// settled from the placement's record.
#include "app/updater_core/file_placement.h"
#include "app/updater_core/placement_record.h"
#include "common/file_permissions.h"
#include "common/file_size_limit.h"
#include "common/immutable_file.h"
#include "common/small_disk.h"
#include "platform/file_replacement.h"
#include "test_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using vesk::platform::SystemErrorName;

namespace {

struct TFileState
{
    QByteArray bytes;
    mode_t mode = 0;
    uid_t owner = 0;
    bool operator==(const TFileState&) const = default;
};

TFileState StateOf(const QString& aPath)
{
    struct stat info;
    if (::lstat(QFile::encodeName(aPath).constData(), &info) != 0)
        return {};
    return {ReadFile(aPath), mode_t(info.st_mode & 07777), info.st_uid};
}

void PrintTo(const TFileState& aState, std::ostream* aOut)
{
    *aOut << '"' << aState.bytes.toStdString() << "\" mode " << std::oct << aState.mode << std::dec << " owner " << aState.owner;
}

// An installation: the program (placed last), a file beside it, one in a
// subfolder, and what the update adds: a file and a file in a new folder.
class TInstallation
{
public:
    // aProgramFolder: where the program folder lies (a disk of the test's
    // own); the record stays in a temporary folder.
    explicit TInstallation(const QString& aProgramFolder = QString())
    {
        fApp = aProgramFolder.isEmpty() ? fDir.filePath(QStringLiteral("app")) : aProgramFolder;
        Install(QStringLiteral("tessaro"), "#!/bin/sh\necho old\n", 0755);
        Install(QStringLiteral("x.dat"), "old x", 0640);
        Install(QStringLiteral("data/y.txt"), "old y", 0644);
        QDir().mkpath(fDir.filePath(QStringLiteral("records")));
        fBefore = Snapshot();
    }

    QString Path(const QString& aName) const { return fApp + QLatin1Char('/') + aName; }
    QString Record() const { return fDir.filePath(QStringLiteral("records/update.placing")); }
    // Where the placement may put files: the program folder.
    QStringList Roots() const { return {fApp}; }
    // What a crash left is settled, inside the program folder.
    TPlacementSet::TSettled Settle(std::vector<TNotPutBack>* aFailures = nullptr) const
    {
        return TPlacementSet::Settle(Record(), Roots(), aFailures);
    }
    // Outside the program folder.
    QString Outside(const QString& aName) const { return fDir.filePath(QStringLiteral("outside/") + aName); }
    // The program folder and the record's folder become aUser's; the files stay root's.
    bool GiveTo(uid_t aUser) const
    {
        return ::chmod(QFile::encodeName(fDir.path()).constData(), 0755) == 0
               && ::chown(QFile::encodeName(fApp).constData(), aUser, aUser) == 0
               && ::chown(QFile::encodeName(fDir.filePath(QStringLiteral("records"))).constData(), aUser, aUser) == 0;
    }
    QString Root() const { return fDir.path(); }

    // The update, made ready in aSet in this order: the program first, so
    // that its place at the end is the set's doing.
    static QStringList Names() { return {"tessaro", "x.dat", "z.txt", "lib/n.txt", "data/y.txt"}; }
    static QByteArray NewBytes(const QString& aName) { return "new " + aName.toUtf8(); }
    bool Prepare(TPlacementSet& aSet, const QByteArray& aMark = "new ") const
    {
        aSet.SetRecord(Record(), Roots());
        aSet.PlaceLast(Path(QStringLiteral("tessaro")));
        for (const QString& name : Names()) {
            vesk::platform::TFileReplacement* file = aSet.Begin(Path(name));
            if (!file || !file->Write(aMark + name.toUtf8()) || !aSet.Finish({}))
                return false;
        }
        return true;
    }

    // Every file below the program folder, hidden ones too, with its state.
    std::map<std::string, TFileState> Snapshot() const
    {
        std::map<std::string, TFileState> files;
        for (const QString& name : FilesBelow(fApp))
            files[name.toStdString()] = StateOf(Path(name));
        return files;
    }
    const std::map<std::string, TFileState>& Before() const { return fBefore; }
    // What every file below the program folder holds (modes aside: a FAT
    // disk has the same for every file).
    std::map<std::string, QByteArray> Contents() const
    {
        std::map<std::string, QByteArray> files;
        for (const QString& name : FilesBelow(fApp))
            files[name.toStdString()] = ReadFile(Path(name));
        return files;
    }
    static std::map<std::string, QByteArray> ContentsOf(const std::map<std::string, TFileState>& aFiles)
    {
        std::map<std::string, QByteArray> files;
        for (const auto& [name, state] : aFiles)
            files[name] = state.bytes;
        return files;
    }
    // The update placed: new contents, the replaced files' modes, nothing else.
    std::map<std::string, TFileState> After() const
    {
        std::map<std::string, TFileState> files;
        const mode_t made = NewFileMode();
        for (const QString& name : Names()) {
            const auto old = fBefore.find(name.toStdString());
            files[name.toStdString()] = {NewBytes(name), old == fBefore.end() ? made : old->second.mode, geteuid()};
        }
        return files;
    }
    bool FolderExists(const QString& aName) const { return QFileInfo(Path(aName)).isDir(); }

private:
    static mode_t NewFileMode()
    {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return 0666 & ~mask;
    }
    void Install(const QString& aName, const QByteArray& aBytes, mode_t aMode)
    {
        WriteFile(Path(aName), aBytes);
        ::chmod(QFile::encodeName(Path(aName)).constData(), aMode);
    }

    QTemporaryDir fDir;
    QString fApp;
    std::map<std::string, TFileState> fBefore;
};

// Two users besides root: the one who places, and another.
constexpr uid_t kPlacer = 65533;
constexpr uid_t kOther = 65534;

// aStep's text, run in a child process as the user aUser (root only).
QString AsUser(uid_t aUser, const std::function<QString()>& aStep)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return QStringLiteral("no pipe");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QByteArray text = "not that user";
        if (::setgroups(0, nullptr) == 0 && ::setresgid(aUser, aUser, aUser) == 0 && ::setresuid(aUser, aUser, aUser) == 0)
            text = aStep().toUtf8();
        (void)!::write(channel[1], text.constData(), size_t(text.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray text;
    char block[512];
    for (ssize_t n; (n = ::read(channel[0], block, sizeof block)) > 0;)
        text.append(block, n);
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return QString::fromUtf8(text);
}

// Runs aStep in a child process that dies by SIGKILL where aStep says; True
// when it died so.
bool KilledIn(const std::function<void()>& aStep)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        aStep();
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Places aApp's update in a child process that is killed the aCount-th time
// the placement reaches aStep; whether it was killed there.
bool PlacementKilledAt(TInstallation& aApp, TPlacementSet::TStep aStep, int aCount = 1)
{
    return KilledIn([&] {
        TPlacementSet set;
        if (!aApp.Prepare(set))
            return;
        int reached = 0;
        set.SetStepHook([&](TPlacementSet::TStep aReached, const QString&) {
            if (aReached == aStep && ++reached == aCount)
                ::kill(::getpid(), SIGKILL);
        });
        set.CommitAll();
    });
}

// Runs aStep in a child process and gives its text, or "hangs" when it has
// not ended after a generous wait (the child is then killed).
QString WithinBound(const std::function<QString()>& aStep)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return QStringLiteral("no pipe");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const QByteArray text = aStep().toUtf8();
        (void)!::write(channel[1], text.constData(), size_t(text.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray text;
    bool ended = false;
    for (int waited = 0; waited < 600 && !ended; ++waited) {
        pollfd ready{channel[0], POLLIN, 0};
        if (::poll(&ready, 1, 100) > 0) {
            char block[512];
            const ssize_t n = ::read(channel[0], block, sizeof block);
            if (n > 0)
                text.append(block, n);
            else
                ended = true;
        }
    }
    ::close(channel[0]);
    if (!ended)
        ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return ended ? QString::fromUtf8(text) : QStringLiteral("hangs");
}

// The hidden new files below aFolder.
QStringList NewFilesBelow(const QString& aFolder)
{
    return FilesBelow(aFolder).filter(QRegularExpression(QStringLiteral("(^|/)\\.[^/]*\\.new-[0-9a-z]{8}$")));
}

// A file another program installs in aPath's place (as a package manager
// does: beside it, then renamed over it).
void InstallByRename(const QString& aPath, const QByteArray& aBytes)
{
    const QString beside = WriteFile(aPath + QStringLiteral(".installing"), aBytes);
    ::rename(QFile::encodeName(beside).constData(), QFile::encodeName(aPath).constData());
}

// A file another program writes over in place (as cp does: the same file,
// a new content).
void WriteInPlace(const QString& aPath, const QByteArray& aBytes)
{
    QFile file(aPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(aBytes);
}

// A record's entry that names the file now at aTarget as the update's own
// (its size and SHA-256).
TPlacementRecord::TEntry EntryFor(const QByteArray& aTarget, const QByteArray& aNewPath, bool aReplaces)
{
    TPlacementRecord::TEntry entry;
    entry.target = aTarget;
    entry.newPath = aNewPath;
    const QByteArray bytes = ReadFile(QFile::decodeName(aTarget));
    entry.size = bytes.size();
    entry.digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    entry.replaces = aReplaces;
    return entry;
}

TPlacementRecord::TEntry Entry(const QByteArray& aTarget, const QByteArray& aNewPath, qint64 aSize, char aDigestByte, bool aReplaces)
{
    TPlacementRecord::TEntry entry;
    entry.target = aTarget;
    entry.newPath = aNewPath;
    entry.size = aSize;
    entry.digest = QByteArray(TPlacementRecord::kDigestSize, aDigestByte);
    entry.replaces = aReplaces;
    return entry;
}

dev_t DeviceOf(const QString& aPath)
{
    struct stat info;
    return ::lstat(QFile::encodeName(aPath).constData(), &info) == 0 ? info.st_dev : 0;
}

} // namespace

TEST(FilePlacement, PlacesEveryFileAndTheProgramLast)
{
    TInstallation app;
    TPlacementSet set;
    ASSERT_TRUE(app.Prepare(set));
    QStringList order;
    set.SetStepHook([&](TPlacementSet::TStep aStep, const QString& aTarget) {
        if (aStep == TPlacementSet::spPlaced)
            order << QDir(app.Path({})).relativeFilePath(aTarget);
    });
    ASSERT_TRUE(set.CommitAll());
    EXPECT_EQ(order, (QStringList{"x.dat", "z.txt", "lib/n.txt", "data/y.txt", "tessaro"}));
    EXPECT_EQ(set.Placed(), 5);
    // No replaced file and no record stays behind.
    EXPECT_EQ(app.Snapshot(), app.After());
    EXPECT_FALSE(QFileInfo::exists(app.Record()));
}

// A place named twice takes the later content, and nothing else stays.
TEST(FilePlacement, PlaceNamedTwiceTakesTheLaterContent)
{
    TInstallation app;
    TPlacementSet set;
    ASSERT_TRUE(app.Prepare(set, "first "));
    for (const QString& name : TInstallation::Names()) {
        vesk::platform::TFileReplacement* file = set.Begin(app.Path(name));
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->Write(TInstallation::NewBytes(name)));
        ASSERT_TRUE(set.Finish({}));
    }
    ASSERT_TRUE(set.CommitAll()) << set.Error().detail.toStdString();
    EXPECT_EQ(set.Placed(), 5);
    EXPECT_EQ(app.Snapshot(), app.After());
}

// The file in data/ cannot take its place after three others took theirs:
// every one is put back and the new ones go, whatever refused the file.
TEST(FilePlacement, FileThatCannotBeReplacedPutsEveryPlacedFileBack)
{
    enum TBlock { bkImmutable, bkMountPoint, bkForeignInStickyFolder, bkFolderMadeReadOnly };
    const struct
    {
        TBlock block;
        const char* name;
        int code;
    } cases[] = {
        {bkImmutable, "immutable file", EPERM},
        {bkMountPoint, "mount point", EBUSY},
        {bkForeignInStickyFolder, "another user's file in a sticky folder", EPERM},
        {bkFolderMadeReadOnly, "folder made read-only after the first file was placed", EACCES},
    };
    QStringList skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TInstallation app;
        const QString y = app.Path(QStringLiteral("data/y.txt"));
        const QString data = app.Path(QStringLiteral("data"));
        std::unique_ptr<TImmutable> immutable;
        QTemporaryDir mountSource;
        std::unique_ptr<TBindMount> mount;
        QString why;
        switch (c.block) {
        case bkImmutable:
            immutable = std::make_unique<TImmutable>(y);
            why = immutable->Why();
            break;
        case bkMountPoint:
            WriteFile(mountSource.filePath(QStringLiteral("y.txt")), "old y");
            mount = std::make_unique<TBindMount>(mountSource.filePath(QStringLiteral("y.txt")), y);
            why = mount->Why();
            break;
        case bkForeignInStickyFolder:
            // Placed by a user who owns neither data/ nor y.txt (the program
            // folder is his, its files are root's).
            if (geteuid() != 0 || !app.GiveTo(kPlacer) || ::chown(QFile::encodeName(y).constData(), kOther, kOther) != 0
                || ::chown(QFile::encodeName(data).constData(), kOther, kOther) != 0
                || ::chmod(QFile::encodeName(data).constData(), 01777) != 0)
                why = QStringLiteral("another user's file needs root");
            break;
        case bkFolderMadeReadOnly:
            break;
        }
        if (!why.isEmpty()) {
            skipped << why;
            continue;
        }
        const auto before = app.Snapshot();

        // What the placement did, as one text: the result, the error, the
        // files placed before it and what another saw while it ran.
        const auto attempt = [&]() -> QString {
            TPlacementSet set;
            if (!app.Prepare(set))
                return QStringLiteral("not prepared: %1").arg(set.Error().detail);
            QStringList order;
            bool busy = true;
            set.SetStepHook([&](TPlacementSet::TStep aStep, const QString& aTarget) {
                if (aStep != TPlacementSet::spPlaced)
                    return;
                order << QFileInfo(aTarget).fileName();
                // A placement that runs is never settled by another.
                busy = busy && app.Settle() == TPlacementSet::stBusy;
                if (c.block == bkFolderMadeReadOnly)
                    ::chmod(QFile::encodeName(data).constData(), 0555);
            });
            const TFilePermissionsApply permissions;
            if (!permissions.Applies())
                return QStringLiteral("permissions do not apply");
            const bool placed = set.CommitAll();
            return QStringLiteral("placed %1, error %2 %3 %4, %5 stand new, %6 not put back, unsettled %7, before it %8, busy %9")
                .arg(placed)
                .arg(set.Error().kind)
                .arg(SystemErrorName(set.Error().code), QDir(app.Path({})).relativeFilePath(set.Error().file))
                .arg(set.Placed())
                .arg(set.NotPutBack().size())
                .arg(set.Unsettled())
                .arg(order.join(QLatin1Char(' ')))
                .arg(busy);
        };
        const QString outcome = c.block == bkForeignInStickyFolder ? AsUser(kPlacer, attempt) : attempt();
        ::chmod(QFile::encodeName(data).constData(), 0755);
        mount.reset();
        if (immutable)
            immutable->Lift();
        // A file mounted on its name is refused before anything is placed.
        if (c.block == bkMountPoint)
            EXPECT_EQ(outcome.toStdString(), QStringLiteral("not prepared: \"%1\" cannot be replaced.").arg(y).toStdString());
        else
            EXPECT_EQ(outcome.toStdString(), QStringLiteral("placed 0, error %1 %2 data/y.txt, 0 stand new, 0 not put back, unsettled 0, "
                                              "before it x.dat z.txt n.txt, busy 1")
                                   .arg(int(TPlacementError::pkReplace))
                                   .arg(SystemErrorName(c.code))
                                   .toStdString());
        // A new file the read-only folder kept is left to the next start.
        EXPECT_EQ(app.Settle(),
                  c.block == bkFolderMadeReadOnly ? TPlacementSet::stPutBack : TPlacementSet::stNothing);
        // Byte for byte, with mode and owner; no new file, folder or record.
        EXPECT_EQ(app.Snapshot(), before);
        EXPECT_FALSE(app.FolderExists(QStringLiteral("lib")));
        EXPECT_FALSE(QFileInfo::exists(app.Record()));
    }
    if (!skipped.isEmpty())
        std::printf("not tried: %s\n", skipped.join(QStringLiteral("; ")).toLocal8Bit().constData());
}

// The folder turns read-only in the middle: the file in data/ cannot be
// placed, and neither can the program folder's files be put back. They are
// named, each replaced file stays beside its place, and the record lets the
// next start put them back once it can.
TEST(FilePlacement, PutBackThatFailsKeepsTheReplacedFileForTheNextStart)
{
    TInstallation app;
    TPlacementSet set;
    ASSERT_TRUE(app.Prepare(set));
    const QByteArray folders[] = {QFile::encodeName(app.Path({})), QFile::encodeName(app.Path(QStringLiteral("data")))};
    set.SetStepHook([&](TPlacementSet::TStep aStep, const QString& aTarget) {
        if (aStep != TPlacementSet::spPlaced)
            return;
        if (aTarget.endsWith(QLatin1String("n.txt")))
            for (const QByteArray& folder : folders)
                ::chmod(folder.constData(), 0555);
    });
    bool placed = true;
    {
        const TFilePermissionsApply permissions;
        ASSERT_TRUE(permissions.Applies());
        placed = set.CommitAll();
        // Not while the folders are read-only either.
        EXPECT_EQ(app.Settle(), TPlacementSet::stFailed);
    }
    for (const QByteArray& folder : folders)
        ::chmod(folder.constData(), 0755);
    EXPECT_FALSE(placed);
    EXPECT_EQ(set.Error().kind, TPlacementError::pkReplace);
    EXPECT_EQ(set.Error().code, EACCES);
    EXPECT_TRUE(set.Unsettled());
    EXPECT_EQ(set.Placed(), 2);
    ASSERT_EQ(set.NotPutBack().size(), 2u);
    const TNotPutBack& z = set.NotPutBack()[0];
    const TNotPutBack& x = set.NotPutBack()[1];
    EXPECT_EQ(z.target, app.Path(QStringLiteral("z.txt")));
    EXPECT_TRUE(z.kept.isEmpty());
    EXPECT_EQ(z.code, EACCES);
    EXPECT_EQ(x.target, app.Path(QStringLiteral("x.dat")));
    EXPECT_EQ(x.code, EACCES);
    EXPECT_EQ(QFileInfo(x.kept).absolutePath(), QFileInfo(x.target).absolutePath());
    EXPECT_TRUE(QFileInfo(x.kept).fileName().startsWith(QLatin1String(".x.dat.old-")));
    // Nothing is lost: the replaced file lies beside the new one.
    EXPECT_EQ(StateOf(x.kept), app.Before().at("x.dat"));
    EXPECT_EQ(ReadFile(x.target), TInstallation::NewBytes(QStringLiteral("x.dat")));
    EXPECT_EQ(StateOf(app.Path(QStringLiteral("data/y.txt"))), app.Before().at("data/y.txt"));
    EXPECT_FALSE(QFileInfo::exists(app.Path(QStringLiteral("lib/n.txt"))));
    EXPECT_TRUE(QFileInfo::exists(app.Record()));

    EXPECT_EQ(app.Settle(), TPlacementSet::stPutBack);
    EXPECT_EQ(app.Snapshot(), app.Before());
    EXPECT_FALSE(app.FolderExists(QStringLiteral("lib")));
    EXPECT_FALSE(QFileInfo::exists(app.Record()));
    EXPECT_EQ(app.Settle(), TPlacementSet::stNothing);
}

// A crash between the renames: the next start puts every file back, or
// finishes the placement when every file stood new; a held placement (one
// that waits for another to succeed) is put back. The next placement
// settles it first on its own.
TEST(FilePlacement, CrashBetweenRenamesIsSettledOnTheNextStart)
{
    const struct
    {
        const char* name;
        int killAfter; // placed files; 0: once CommitAll returned
        bool hold;
        bool nextPlacement;
        TPlacementSet::TSettled settled;
    } cases[] = {
        {"after the first file", 1, false, false, TPlacementSet::stPutBack},
        {"before the program", 4, false, false, TPlacementSet::stPutBack},
        {"after the program", 5, false, false, TPlacementSet::stCompleted},
        {"while held", 0, true, false, TPlacementSet::stPutBack},
        {"then another update", 2, false, true, TPlacementSet::stPutBack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TInstallation app;
        ASSERT_TRUE(KilledIn([&] {
            TPlacementSet set;
            if (!app.Prepare(set))
                return;
            int placed = 0;
            set.SetStepHook([&](TPlacementSet::TStep aStep, const QString&) {
                if (aStep != TPlacementSet::spPlaced)
                    return;
                if (++placed == c.killAfter)
                    ::kill(::getpid(), SIGKILL);
            });
            if (set.CommitAll(c.hold))
                ::kill(::getpid(), SIGKILL);
        }));
        ASSERT_TRUE(QFileInfo::exists(app.Record()));
        EXPECT_NE(app.Snapshot(), app.Before());
        if (c.nextPlacement) {
            TPlacementSet set;
            ASSERT_TRUE(app.Prepare(set, "newer "));
            ASSERT_TRUE(set.CommitAll()) << set.Error().kind << " " << set.Error().code << " " << set.Error().file.toStdString() << " "
                                         << set.Error().detail.toStdString();
            EXPECT_EQ(ReadFile(app.Path(QStringLiteral("x.dat"))), "newer x.dat");
            EXPECT_EQ(FilesBelow(app.Path({})).size(), TInstallation::Names().size());
        } else {
            EXPECT_EQ(app.Settle(), c.settled);
            EXPECT_EQ(app.Snapshot(), c.settled == TPlacementSet::stCompleted ? app.After() : app.Before());
            EXPECT_EQ(app.FolderExists(QStringLiteral("lib")), c.settled == TPlacementSet::stCompleted);
        }
        EXPECT_FALSE(QFileInfo::exists(app.Record()));
    }
}

// A held placement kept when there is no room to rewrite its record: the
// held record goes, or the next start would put half of the update back.
TEST(FilePlacement, KeptPlacementWithoutRoomForItsRecordStaysPlaced)
{
    TInstallation app;
    TPlacementSet set;
    ASSERT_TRUE(app.Prepare(set));
    ASSERT_TRUE(set.CommitAll(true));
    ASSERT_TRUE(QFileInfo::exists(app.Record()));
    {
        TFileSizeLimit noRoom(0);
        ASSERT_TRUE(noRoom.Set());
        EXPECT_TRUE(set.KeepPlaced());
    }
    EXPECT_FALSE(QFileInfo::exists(app.Record()));
    EXPECT_EQ(app.Settle(), TPlacementSet::stNothing);
    EXPECT_EQ(app.Snapshot(), app.After());
}

// Killed between its renames, then another hand changes files the update
// placed: a reinstall made beside and renamed over it (as a package manager
// does), one written in place (as cp does, the same file), or the file
// removed. The next start knows the update's own files by what they hold: a
// changed file stays, and the file it replaced stays beside it and is named;
// the rest is put back.
TEST(FilePlacement, FileChangedAfterACrashStaysAndItsReplacedFileIsNamed)
{
    enum TChange { chInstallByRename, chWriteInPlace, chRemove };
    const struct
    {
        TChange change;
        const char* name;
    } cases[] = {
        {chInstallByRename, "installed again by a rename"},
        {chWriteInPlace, "written over in place"},
        {chRemove, "removed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TInstallation app;
        ASSERT_TRUE(PlacementKilledAt(app, TPlacementSet::spPlaced, 3));
        ASSERT_TRUE(QFileInfo::exists(app.Record()));
        // x.dat (which replaced a file) and z.txt (which did not) change;
        // lib/n.txt stays the update's own.
        const QString x = app.Path(QStringLiteral("x.dat"));
        const QString z = app.Path(QStringLiteral("z.txt"));
        for (const QString& path : {x, z}) {
            const QByteArray bytes = "reinstalled " + QFileInfo(path).fileName().toUtf8();
            switch (c.change) {
            case chInstallByRename:
                InstallByRename(path, bytes);
                break;
            case chWriteInPlace:
                WriteInPlace(path, bytes);
                break;
            case chRemove:
                QFile::remove(path);
                break;
            }
        }
        std::vector<TNotPutBack> named;
        const TPlacementSet::TSettled settled = app.Settle(&named);
        EXPECT_FALSE(QFileInfo::exists(app.Record()));
        EXPECT_FALSE(app.FolderExists(QStringLiteral("lib")));
        if (c.change == chRemove) {
            // Nothing of the update is left: the file x.dat replaced is back.
            EXPECT_EQ(settled, TPlacementSet::stPutBack);
            EXPECT_EQ(app.Snapshot(), app.Before());
            continue;
        }
        EXPECT_EQ(settled, TPlacementSet::stPutBackChanged);
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0].kind, TNotPutBack::nbChanged);
        EXPECT_EQ(named[0].target, x);
        EXPECT_TRUE(QFileInfo(named[0].kept).fileName().startsWith(QLatin1String(".x.dat.old-"))) << named[0].kept.toStdString();
        auto expected = app.Before();
        expected["x.dat"] = StateOf(x);
        expected["z.txt"] = StateOf(z);
        // The file x.dat replaced, whole and with its mode, beside it.
        expected[QDir(app.Path({})).relativeFilePath(named[0].kept).toStdString()] = app.Before().at("x.dat");
        EXPECT_EQ(ReadFile(x), "reinstalled x.dat");
        EXPECT_EQ(ReadFile(z), "reinstalled z.txt");
        EXPECT_EQ(app.Snapshot(), expected);
        EXPECT_EQ(app.Settle(), TPlacementSet::stNothing);
    }
}

// Killed between its renames, then a file the update placed cannot be read:
// whether it is the update's is not known, so the next start does nothing,
// says which file and why, and keeps the record; once the file can be read
// the start after puts every file back.
TEST(FilePlacement, FileThatCannotBeReadLeavesACrashUndecided)
{
    TInstallation app;
    ASSERT_TRUE(PlacementKilledAt(app, TPlacementSet::spPlaced, 3));
    const QByteArray x = QFile::encodeName(app.Path(QStringLiteral("x.dat")));
    ASSERT_EQ(::chmod(x.constData(), 0), 0);
    // As the crash left it, but for the new files that did not take their
    // places: those go in any case.
    auto cut = app.Snapshot();
    for (const QString& made : NewFilesBelow(app.Path({})))
        cut.erase(made.toStdString());
    std::vector<TNotPutBack> named;
    TPlacementSet::TSettled settled = TPlacementSet::stNothing;
    {
        const TFilePermissionsApply permissions;
        if (!permissions.Applies())
            GTEST_SKIP() << "file permissions cannot be made to hold here";
        settled = app.Settle(&named);
    }
    EXPECT_EQ(settled, TPlacementSet::stFailed);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].kind, TNotPutBack::nbUnreadable);
    EXPECT_EQ(named[0].target, app.Path(QStringLiteral("x.dat")));
    EXPECT_EQ(named[0].code, EACCES);
    EXPECT_EQ(app.Snapshot(), cut);
    EXPECT_TRUE(QFileInfo::exists(app.Record()));
    ASSERT_EQ(::chmod(x.constData(), app.Before().at("x.dat").mode), 0);
    EXPECT_EQ(app.Settle(), TPlacementSet::stPutBack);
    EXPECT_EQ(app.Snapshot(), app.Before());
}

// Killed while the replaced files go, once every new file stood: the
// placement was decided, so the next start finishes it whatever another hand
// did to a file meanwhile, and never puts a part of it back (the program old
// beside new files).
TEST(FilePlacement, CrashWhileTheReplacedFilesGoFinishesThePlacement)
{
    for (const bool reinstall : {true, false}) {
        SCOPED_TRACE(reinstall ? "a file installed again meanwhile" : "a file removed meanwhile");
        TInstallation app;
        ASSERT_TRUE(PlacementKilledAt(app, TPlacementSet::spOldRemoved));
        ASSERT_TRUE(QFileInfo::exists(app.Record()));
        // x.dat's replaced file went; those of data/y.txt and the program stay.
        ASSERT_EQ(FilesBelow(app.Path({})).filter(QLatin1String(".old-")).size(), 2);
        const QString y = app.Path(QStringLiteral("data/y.txt"));
        if (reinstall)
            InstallByRename(y, "reinstalled y");
        else
            QFile::remove(y);
        EXPECT_EQ(app.Settle(), TPlacementSet::stCompleted);
        auto expected = app.After();
        if (reinstall)
            expected["data/y.txt"] = StateOf(y);
        else
            expected.erase("data/y.txt");
        EXPECT_EQ(app.Snapshot(), expected);
        EXPECT_FALSE(QFileInfo::exists(app.Record()));
    }
}

// An update in two parts, as the updater places one where the user cannot
// write the program folder: the user's files are placed and held, then the
// program folder's are placed by another set, and the held part is kept only
// after that one stood. A crash anywhere leaves the next start to settle both
// alike, all new or all old, whichever record it settles first: while the
// other's record is there it tells, once it is gone what its files hold.
TEST(FilePlacement, HeldPlacementStandsOrGoesWithTheOneItWaitsFor)
{
    const struct
    {
        const char* name;
        TPlacementSet::TStep step;
        int count;     // 0: the other runs to its end
        bool stop;     // the other is stopped once the held part recorded it
        bool allNew;   // what the next start leaves
    } cases[] = {
        {"the other cut short after three of its files", TPlacementSet::spPlaced, 3, false, false},
        {"the other cut short with every file placed", TPlacementSet::spPlaced, 5, false, true},
        {"the other cut short while its replaced files go", TPlacementSet::spOldRemoved, 1, false, true},
        {"the other finished", TPlacementSet::spPlaced, 0, false, true},
        {"the other stopped before its first file", TPlacementSet::spPlaced, 0, true, false},
    };
    for (const auto& c : cases) {
        for (const bool otherFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (otherFirst ? ", its record settled first" : ""));
            TInstallation user, program;
            ASSERT_TRUE(KilledIn([&] {
                TPlacementSet held;
                if (!user.Prepare(held) || !held.CommitAll(true))
                    return;
                TPlacementSet other;
                if (!program.Prepare(other))
                    return;
                other.SetBeforePlacing([&](const TPlacementRecord& aRecord) {
                    return held.HoldFor(program.Record(), aRecord) && !c.stop;
                });
                int reached = 0;
                other.SetStepHook([&](TPlacementSet::TStep aReached, const QString&) {
                    if (aReached == c.step && ++reached == c.count)
                        ::kill(::getpid(), SIGKILL);
                });
                other.CommitAll();
                // The held part is still held at the crash.
                ::kill(::getpid(), SIGKILL);
            }));
            ASSERT_TRUE(QFileInfo::exists(user.Record()));
            const QStringList roots = user.Roots() + program.Roots() + QStringList{QFileInfo(program.Record()).absolutePath()};
            TPlacementSet::TSettled settled = TPlacementSet::stNothing;
            if (otherFirst)
                program.Settle();
            settled = TPlacementSet::Settle(user.Record(), roots);
            if (!otherFirst)
                program.Settle();
            EXPECT_EQ(settled, c.allNew ? TPlacementSet::stCompleted : TPlacementSet::stPutBack);
            EXPECT_EQ(user.Snapshot(), c.allNew ? user.After() : user.Before());
            EXPECT_EQ(program.Snapshot(), c.allNew ? program.After() : program.Before());
            EXPECT_FALSE(QFileInfo::exists(user.Record()));
            EXPECT_FALSE(QFileInfo::exists(program.Record()));
        }
    }
}

// Killed in the middle of the placement on a disk that is then mounted again
// through another loop device, so its files get another device number (and
// FAT through FUSE numbers its files anew at each mount): the next start still knows the
// update's own files by what they hold, puts every file back or finishes the
// placement, and removes no replaced file on a guess. Where the file system
// has no second name for a file (FAT), the program's name never stands
// empty, not even between keeping the old program and placing the new one.
TEST(FilePlacement, PlacementCutShortOnADiskMountedAgainIsSettledByContent)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a disk image needs root";
    const struct
    {
        const char* name;
        TPlacementSet::TStep step;
        int count; // steps of that kind before the end; 0: at the program
        TPlacementSet::TSettled settled;
    } cases[] = {
        {"after two files", TPlacementSet::spPlaced, 2, TPlacementSet::stPutBack},
        {"with the program's old file kept", TPlacementSet::spOldKept, 0, TPlacementSet::stPutBack},
        {"after every file", TPlacementSet::spPlaced, 5, TPlacementSet::stCompleted},
    };
    QStringList skipped;
    // FAT through the kernel, or through FUSE where the kernel has none.
    const QStringList types{QStringLiteral("ext4"), QStringLiteral("vfat"), QStringLiteral("fusefat")};
    for (const QString& type : types) {
        for (const auto& c : cases) {
            SCOPED_TRACE((type + QStringLiteral(", ") + QLatin1String(c.name)).toStdString());
            TReattachedDisk disk(type, 32 << 20);
            if (!disk.Available()) {
                skipped << type + QStringLiteral(": ") + disk.Why();
                break;
            }
            TInstallation app(disk.Path(QStringLiteral("app")));
            const auto before = TInstallation::ContentsOf(app.Before());
            ASSERT_TRUE(KilledIn([&] {
                TPlacementSet set;
                if (!app.Prepare(set))
                    return;
                int count = 0;
                set.SetStepHook([&](TPlacementSet::TStep aStep, const QString& aTarget) {
                    if (aStep == c.step && (c.count ? ++count == c.count : aTarget.endsWith(QLatin1String("/tessaro"))))
                        ::kill(::getpid(), SIGKILL);
                });
                set.CommitAll();
            }));
            ASSERT_TRUE(QFileInfo::exists(app.Record()));
            // The program stands under its name, old or new.
            const QByteArray program = ReadFile(app.Path(QStringLiteral("tessaro")));
            EXPECT_TRUE(program == before.at("tessaro") || program == TInstallation::NewBytes(QStringLiteral("tessaro")))
                << program.toStdString();
            const dev_t device = DeviceOf(app.Path(QStringLiteral("x.dat")));
            ASSERT_TRUE(disk.Remount()) << disk.Why().toStdString();
            ASSERT_NE(DeviceOf(app.Path(QStringLiteral("x.dat"))), device);
            EXPECT_EQ(app.Settle(), c.settled);
            if (c.settled == TPlacementSet::stCompleted) {
                std::map<std::string, QByteArray> placed;
                for (const QString& name : TInstallation::Names())
                    placed[name.toStdString()] = TInstallation::NewBytes(name);
                EXPECT_EQ(app.Contents(), placed);
            } else {
                EXPECT_EQ(app.Contents(), before);
                EXPECT_FALSE(app.FolderExists(QStringLiteral("lib")));
            }
            EXPECT_FALSE(QFileInfo::exists(app.Record()));
        }
    }
    // A machine without loop devices or FUSE (a container) tries none.
    if (skipped.size() == types.size())
        GTEST_SKIP() << skipped.join(QStringLiteral("; ")).toStdString();
    if (!skipped.isEmpty())
        std::printf("not tried: %s\n", skipped.join(QStringLiteral("; ")).toLocal8Bit().constData());
}

// A record the next start cannot trust is set aside and nothing it names is
// touched: a place outside the folders its placement may write to (by name
// or through a link), a record of another user, one that others may write.
TEST(FilePlacement, RecordThatCannotBeTrustedTouchesNothing)
{
    enum TFault { ftOutside, ftThroughLink, ftFolderOutside, ftOtherUser, ftWritableByOthers };
    const struct
    {
        TFault fault;
        const char* name;
    } cases[] = {
        {ftOutside, "a file outside the program folder"},
        {ftThroughLink, "a file reached through a link in the program folder"},
        {ftFolderOutside, "a folder outside the program folder"},
        {ftOtherUser, "a record of another user"},
        {ftWritableByOthers, "a record others may write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault == ftOtherUser && geteuid() != 0) {
            std::printf("not tried: another user's record needs root\n");
            continue;
        }
        TInstallation app;
        const QString victim = WriteFile(app.Outside(QStringLiteral("victim.txt")), "precious");
        const QString emptyFolder = app.Outside(QStringLiteral("empty"));
        QDir().mkpath(emptyFolder);
        QString target;
        switch (c.fault) {
        case ftOutside:
        case ftFolderOutside:
            target = victim;
            break;
        case ftThroughLink:
            ASSERT_EQ(::symlink(QFile::encodeName(app.Outside({})).constData(), QFile::encodeName(app.Path(QStringLiteral("link"))).constData()), 0);
            target = app.Path(QStringLiteral("link/victim.txt"));
            break;
        case ftOtherUser:
        case ftWritableByOthers:
            target = app.Path(QStringLiteral("x.dat"));
            break;
        }
        ASSERT_TRUE(QFileInfo::exists(target));
        // As a placement records a new file where there was none: the next
        // start would remove it.
        TPlacementRecord record;
        record.state = TPlacementRecord::psHeld;
        record.tag = TPlacementRecord::NewTag();
        const QByteArray name = QFile::encodeName(target);
        if (c.fault == ftFolderOutside) {
            const QByteArray inside = QFile::encodeName(app.Path(QStringLiteral("x.dat")));
            record.folders = {QFile::encodeName(emptyFolder)};
            record.entries = {EntryFor(inside, PlacementFolderOf(inside) + "/.x.dat.new-12345678", true)};
        } else {
            record.entries = {EntryFor(name, PlacementFolderOf(name) + "/.victim.new-12345678", false)};
        }
        const QString path = WriteFile(app.Record(), record.ToBytes());
        ::chmod(QFile::encodeName(path).constData(), c.fault == ftWritableByOthers ? 0666 : 0644);
        if (c.fault == ftOtherUser) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kOther, kOther), 0);
        }
        const auto before = app.Snapshot();
        EXPECT_EQ(app.Settle(), TPlacementSet::stDamaged);
        EXPECT_EQ(ReadFile(victim), "precious");
        EXPECT_TRUE(QFileInfo(emptyFolder).isDir());
        EXPECT_EQ(app.Snapshot(), before);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(ReadFile(path + QStringLiteral(".damaged")), record.ToBytes());
        // Set aside: the next start finds nothing.
        EXPECT_EQ(app.Settle(), TPlacementSet::stNothing);
    }
}

// A pipe where the record lies: neither the start nor the next placement
// waits for a writer; the pipe is set aside and the placement goes on.
TEST(FilePlacement, PipeInTheRecordsPlaceHangsNothing)
{
    for (const bool placement : {false, true}) {
        SCOPED_TRACE(placement ? "placement" : "start");
        TInstallation app;
        ASSERT_EQ(::mkfifo(QFile::encodeName(app.Record()).constData(), 0600), 0);
        const QString outcome = WithinBound([&]() -> QString {
            if (!placement)
                return QStringLiteral("settled %1").arg(app.Settle());
            TPlacementSet set;
            return QStringLiteral("placed %1").arg(app.Prepare(set) && set.CommitAll());
        });
        EXPECT_EQ(outcome.toStdString(),
                  (placement ? QStringLiteral("placed 1") : QStringLiteral("settled %1").arg(TPlacementSet::stDamaged)).toStdString());
        struct stat info;
        EXPECT_EQ(::lstat(QFile::encodeName(app.Record() + QStringLiteral(".damaged")).constData(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        EXPECT_FALSE(QFileInfo::exists(app.Record()));
        EXPECT_EQ(app.Snapshot(), placement ? app.After() : app.Before());
    }
}

// Killed while the files are made ready, before any takes its place: the
// new files go at the next start or with the next placement, and the folder
// made for them too. Those of a preparation that still runs stay.
TEST(FilePlacement, PreparationCutShortLeavesNoNewFiles)
{
    // Killed after aFinished files were made whole, in the middle of the next.
    const auto killedPreparing = [](const TInstallation& aApp, int aFinished) {
        return KilledIn([&] {
            TPlacementSet set;
            set.SetRecord(aApp.Record(), aApp.Roots());
            int finished = 0;
            for (const QString& name : TInstallation::Names()) {
                vesk::platform::TFileReplacement* file = set.Begin(aApp.Path(name));
                if (!file || !file->Write(QByteArray(100000, 'n')))
                    return;
                if (finished == aFinished)
                    ::kill(::getpid(), SIGKILL);
                if (!set.Finish({}))
                    return;
                ++finished;
            }
        });
    };
    for (const int finished : {1, 4}) {
        for (const bool nextPlacement : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 made whole, then %2").arg(finished).arg(nextPlacement ? "a placement" : "a start").toStdString());
            TInstallation app;
            ASSERT_TRUE(killedPreparing(app, finished));
            ASSERT_FALSE(NewFilesBelow(app.Path({})).isEmpty());
            if (nextPlacement) {
                TPlacementSet set;
                ASSERT_TRUE(app.Prepare(set));
                ASSERT_TRUE(set.CommitAll()) << set.Error().detail.toStdString();
                EXPECT_EQ(app.Snapshot(), app.After());
            } else {
                EXPECT_EQ(app.Settle(), TPlacementSet::stPutBack);
                EXPECT_EQ(app.Snapshot(), app.Before());
                EXPECT_FALSE(app.FolderExists(QStringLiteral("lib")));
            }
            EXPECT_FALSE(QFileInfo::exists(app.Record()));
        }
    }

    // A preparation that runs (its process stopped in the middle) is left alone.
    TInstallation app;
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        TPlacementSet set;
        set.SetRecord(app.Record(), app.Roots());
        for (const QString& name : TInstallation::Names()) {
            vesk::platform::TFileReplacement* file = set.Begin(app.Path(name));
            if (!file || !file->Write("made") || !set.Finish({}))
                ::_exit(1);
        }
        (void)!::write(ready[1], "r", 1);
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const QStringList made = NewFilesBelow(app.Path({}));
    EXPECT_EQ(made.size(), TInstallation::Names().size());
    EXPECT_EQ(app.Settle(), TPlacementSet::stBusy);
    {
        TPlacementSet other;
        other.SetRecord(app.Record(), app.Roots());
        EXPECT_EQ(other.Begin(app.Path(QStringLiteral("x.dat"))), nullptr);
        EXPECT_EQ(other.Error().kind, TPlacementError::pkUnsettled);
        EXPECT_EQ(other.Error().code, EWOULDBLOCK);
    }
    EXPECT_EQ(NewFilesBelow(app.Path({})), made);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(app.Settle(), TPlacementSet::stPutBack);
    EXPECT_EQ(app.Snapshot(), app.Before());
    EXPECT_FALSE(app.FolderExists(QStringLiteral("lib")));
}

TEST(PlacementRecord, ReadsWhatItWritesAndRefusesDamagedRecords)
{
    TPlacementRecord record;
    record.state = TPlacementRecord::psHeld;
    record.tag = TPlacementRecord::NewTag();
    record.folders = {"/opt/a b", "/opt/a b/%sub"};
    record.entries = {Entry("/opt/a b/%sub/line\nbreak \xff.txt", "/opt/a b/%sub/.line\nbreak \xff.txt.new-12345678", 66306, '\xab', true),
                      Entry("/opt/a b/x", "/opt/a b/.x.new-abcdefgh", 0, '\x01', false)};
    const QByteArray bytes = record.ToBytes();
    TPlacementRecord back;
    ASSERT_TRUE(TPlacementRecord::FromBytes(bytes, back));
    EXPECT_EQ(back, record);
    EXPECT_TRUE(back.Consistent());
    // Held for another set: its record and what its files will hold.
    TPlacementRecord waiting = record;
    waiting.other = "/opt/a b/.TessaroUpdater.placing";
    waiting.otherFiles = {{"/opt/a b/prog ram", 12, QByteArray(TPlacementRecord::kDigestSize, '\x5c'), true},
                          {"/opt/a b/same", 0, QByteArray(TPlacementRecord::kDigestSize, '\x00'), false}};
    const QByteArray waitingBytes = waiting.ToBytes();
    ASSERT_TRUE(TPlacementRecord::FromBytes(waitingBytes, back));
    EXPECT_EQ(back, waiting);
    EXPECT_TRUE(back.Consistent());
    EXPECT_EQ(record.KeptPath("/opt/a b/x"), "/opt/a b/.x.old-" + record.tag);
    const QByteArray digest = QByteArray(TPlacementRecord::kDigestSize, '\xab').toHex();

    // A record of the older form (new files by device and inode), as an
    // earlier updater left it, is read and written back as it was.
    TPlacementRecord older = record;
    for (TPlacementRecord::TEntry& e : older.entries) {
        e.size = -1;
        e.digest.clear();
        e.device = 66306;
        e.inode = 42;
    }
    const QByteArray olderBytes = older.ToBytes();
    ASSERT_TRUE(olderBytes.startsWith("TessaroPlacement 1\n"));
    ASSERT_TRUE(TPlacementRecord::FromBytes(olderBytes, back));
    EXPECT_EQ(back, older);
    EXPECT_EQ(back.ToBytes(), olderBytes);

    const struct
    {
        const char* name;
        QByteArray bytes;
    } damaged[] = {
        {"empty", ""},
        {"cut", bytes.left(bytes.size() - 4)},
        {"another header", QByteArray(bytes).replace("TessaroPlacement 2", "TessaroPlacement 3")},
        {"the older header", QByteArray(bytes).replace("TessaroPlacement 2", "TessaroPlacement 1")},
        {"unknown state", QByteArray(bytes).replace("state held", "state done")},
        {"short tag", QByteArray(bytes).replace("tag " + record.tag, "tag " + record.tag.left(7))},
        {"no number", QByteArray(bytes).replace(" 66306 ", " 6630x ")},
        {"negative size", QByteArray(bytes).replace(" 66306 ", " -66306 ")},
        {"short digest", QByteArray(bytes).replace(digest, digest.left(62))},
        {"digest in capitals", QByteArray(bytes).replace(digest, digest.toUpper())},
        {"field missing", QByteArray(bytes).replace(" " + digest + " replaces", " replaces")},
        {"blank in a name", QByteArray(bytes).replace("%20b", " b")},
        {"folder after the files", bytes.left(bytes.size() - 4) + "folder /x\nend\n"},
        {"after the end", bytes + "file /a /.a 1 " + digest + " new\n"},
        {"two others", waitingBytes.left(waitingBytes.size() - 4) + "other /x\nend\n"},
        {"another's file without the other", QByteArray(waitingBytes).replace("other /opt/a%20b/.TessaroUpdater.placing\n", "")},
        {"another's file undecided", QByteArray(waitingBytes).replace(" tells\n", " maybe\n")},
    };
    for (const auto& d : damaged) {
        TPlacementRecord r;
        EXPECT_FALSE(TPlacementRecord::FromBytes(d.bytes, r)) << d.name;
    }
    const struct
    {
        const char* name;
        QByteArray target;
        QByteArray newPath;
    } unsafe[] = {
        {"relative", "opt/x", "opt/.x.new-12345678"},
        {"up the tree", "/opt/../etc/x", "/opt/../etc/.x.new-12345678"},
        {"new file elsewhere", "/opt/x", "/tmp/.x.new-12345678"},
        {"new file not hidden", "/opt/x", "/opt/y"},
        {"new file the kept one", "/opt/x", "/opt/.x.old-" + record.tag},
    };
    for (const auto& u : unsafe) {
        TPlacementRecord r = record;
        r.entries = {Entry(u.target, u.newPath, 1, '\x02', true)};
        EXPECT_FALSE(r.Consistent()) << u.name;
    }
    // Only a held set waits for another, and names it plainly.
    TPlacementRecord placing = waiting;
    placing.state = TPlacementRecord::psPlacing;
    EXPECT_FALSE(placing.Consistent());
    TPlacementRecord upward = waiting;
    upward.other = "/opt/../etc/.TessaroUpdater.placing";
    EXPECT_FALSE(upward.Consistent());

    // A damaged record is set aside, and nothing it names is touched.
    QTemporaryDir dir;
    const QString x = WriteFile(dir.filePath(QStringLiteral("x")), "x");
    const QString kept = WriteFile(QFile::decodeName(record.KeptPath(QFile::encodeName(x))), "kept");
    TPlacementRecord named = record;
    named.state = TPlacementRecord::psPlacing;
    named.entries = {EntryFor(QFile::encodeName(x), QFile::encodeName(dir.filePath(QStringLiteral(".x.new-12345678"))), true)};
    const QString path = WriteFile(dir.filePath(QStringLiteral("update.placing")), named.ToBytes().chopped(1));
    EXPECT_EQ(TPlacementSet::Settle(path, {dir.path()}), TPlacementSet::stDamaged);
    EXPECT_EQ(ReadFile(x), "x");
    EXPECT_EQ(ReadFile(kept), "kept");
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(ReadFile(path + QStringLiteral(".damaged")), named.ToBytes().chopped(1));

    // A record of the older form still settles what it names, by identity.
    const QString oldRecord = dir.filePath(QStringLiteral("old.placing"));
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(x).constData(), &info), 0);
    TPlacementRecord::TEntry e;
    e.target = QFile::encodeName(x);
    e.newPath = QFile::encodeName(dir.filePath(QStringLiteral(".x.new-12345678")));
    e.device = info.st_dev;
    e.inode = info.st_ino;
    e.replaces = true;
    named.folders.clear();
    named.state = TPlacementRecord::psHeld;
    named.entries = {e};
    WriteFile(oldRecord, named.ToBytes());
    ::chmod(QFile::encodeName(oldRecord).constData(), 0644);
    EXPECT_EQ(TPlacementSet::Settle(oldRecord, {dir.path()}), TPlacementSet::stPutBack);
    EXPECT_EQ(ReadFile(x), "kept");
    EXPECT_FALSE(QFileInfo::exists(kept));
}

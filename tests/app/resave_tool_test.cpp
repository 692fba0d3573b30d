// The headless re-save tool on a project file: plain to compressed and back;
// in place only with the promised ".bak", whole or not at all.
#include "common/file_permissions.h"
#include "common/file_snapshot.h"
#include "common/library_links.h"
#include "common/small_disk.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const QString kTool = QStringLiteral(VESK_BINARY_DIR "/tools/tessaro_resave");

QString RunTool(const QStringList& aArgs, int& aExitCode)
{
    QProcess p;
    p.start(kTool, aArgs);
    if (!p.waitForFinished(60000))
        return QString();
    aExitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

QByteArray Read(const QString& aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Write(const QString& aPath, const QByteArray& aBytes)
{
    QFile f(aPath);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(aBytes) == aBytes.size();
}

QByteArray Fixture() { return Read(QStringLiteral(VESK_TEST_DATA_DIR "/fuzz/project_file/project.veskiot")); }

// A copy of the tool that aUser can start, in aFolder (a new folder in the
// system's temporary folder, open to all): the build may lie where other
// users cannot enter (a private home, a 0700 temporary folder). Empty, with
// the reason in aWhy, when that user cannot reach it even there.
QString ToolCopyFor(uid_t aUser, gid_t aGroup, const QTemporaryDir& aFolder, QString& aWhy)
{
    const QString copy = aFolder.filePath(QStringLiteral("tessaro_resave"));
    if (!aFolder.isValid() || ::chmod(QFile::encodeName(aFolder.path()).constData(), 0755) != 0 || !QFile::copy(kTool, copy) ||
        ::chmod(QFile::encodeName(copy).constData(), 0755) != 0) {
        aWhy = QStringLiteral("no copy of the tool could be made in %1").arg(aFolder.path());
        return QString();
    }
    if (!AccessAs(QFile::encodeName(copy).constData(), aUser, aGroup, {aGroup}).Read) {
        aWhy = QStringLiteral("user %1 cannot reach %2 (the system's temporary folder is closed to him)").arg(aUser).arg(copy);
        return QString();
    }
    return copy;
}
// Holds the first read of a file by any process until something else has
// happened meanwhile: the read waits for a fanotify permission answer.
class TFirstReadHeld
{
public:
    explicit TFirstReadHeld(const QString& aPath)
    {
        fGroup = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        if (fGroup < 0 || ::fanotify_mark(fGroup, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, QFile::encodeName(aPath).constData()) != 0)
            fWhy = QStringLiteral("a read cannot be held here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~TFirstReadHeld()
    {
        if (fGroup >= 0)
            ::close(fGroup); // lets every read go
    }
    TFirstReadHeld(const TFirstReadHeld&) = delete;
    TFirstReadHeld& operator=(const TFirstReadHeld&) = delete;

    bool Available() const { return fWhy.isEmpty(); }
    const QString& Why() const { return fWhy; }

    // Waits for the first read (a minute at most), runs aMeanwhile and lets
    // the read go, and every later one; whether a read came.
    bool Meanwhile(const std::function<void()>& aMeanwhile)
    {
        pollfd ready{fGroup, POLLIN, 0};
        alignas(fanotify_event_metadata) char events[4096];
        ssize_t n = ::poll(&ready, 1, 60000) == 1 ? ::read(fGroup, events, sizeof events) : -1;
        if (n <= 0)
            return false;
        aMeanwhile();
        for (auto* event = reinterpret_cast<fanotify_event_metadata*>(events); FAN_EVENT_OK(event, n);
             event = FAN_EVENT_NEXT(event, n)) {
            const fanotify_response answer{event->fd, FAN_ALLOW};
            (void)!::write(fGroup, &answer, sizeof answer);
            ::close(event->fd);
        }
        ::close(fGroup);
        fGroup = -1;
        return true;
    }

private:
    int fGroup = -1;
    QString fWhy;
};

// The file systems the save tests use: the test's own folder's, and where
// they can be mounted tmpfs, ext4 and btrfs.
struct TSaveDisk
{
    const char* name;
    std::unique_ptr<TTestDisk> disk; // nullptr: the test's own folder
};
std::vector<TSaveDisk> SaveDisks(bool aOwnFolder)
{
    std::vector<TSaveDisk> disks;
    if (aOwnFolder)
        disks.push_back({"own folder", nullptr});
    disks.push_back({"tmpfs", std::make_unique<TSmallDisk>(4 << 20)});
    disks.push_back({"ext4", std::make_unique<TLoopDisk>(QStringLiteral("ext4"), 8 << 20)});
    disks.push_back({"btrfs", std::make_unique<TLoopDisk>(QStringLiteral("btrfs"), 16 << 20)});
    return disks;
}

QStringList Entries(const QString& aFolder)
{
    QStringList names = QDir(aFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(QStringLiteral("lost+found"));
    return names;
}

QString GroupName(gid_t aGroup)
{
    const group* found = ::getgrgid(aGroup);
    return found ? QString::fromLocal8Bit(found->gr_name) : QString::number(aGroup);
}
} // namespace

TEST(ResaveTool, PlainToCompressedAndBackWithCounts)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("p.veskiot"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VESK_TEST_DATA_DIR "/fuzz/project_file/project.veskiot"), plain));
    int code = -1;
    QString out = RunTool({plain, dir.filePath(QStringLiteral("p.veskiotc"))}, code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("compressed"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("1 TResourceSystemVariable"))) << out.toStdString();
    out = RunTool({QStringLiteral("--plain"), dir.filePath(QStringLiteral("p.veskiotc")), dir.filePath(QStringLiteral("q.veskiot"))}, code);
    EXPECT_EQ(code, 0) << out.toStdString();
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                             QStringLiteral("import json,sys; o=json.load(open(sys.argv[1]))['Object']; "
                                                            "print(o['Repository']['Nodes']['SubNodes']['Items'][0]['EditName'])"),
                                             dir.filePath(QStringLiteral("q.veskiot"))});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("Alt"));
    // In place: the old content goes to ".bak"; a damaged file is refused.
    out = RunTool({dir.filePath(QStringLiteral("q.veskiot"))}, code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("q.veskiot.bak"))));
    QFile damaged(dir.filePath(QStringLiteral("d.veskiot")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(300, '{'));
    damaged.close();
    out = RunTool({damaged.fileName()}, code);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(out.contains(QStringLiteral("TVeskIoTProject.LoadFromStream"))) << out.toStdString();
}

// Written in place, the old file goes to ".bak" first: when that copy cannot
// be made nothing is written (what the load left out would have no other
// copy), the exit is not 0 and the reason is in the program's language; a
// full disk leaves the file whole and says so in the same words.
TEST(ResaveTool, InPlaceWithoutItsBackupOrOnAFullDiskWritesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.veskiot"));
    // An item of a class this program does not know: the load leaves it out.
    const QByteArray text = Fixture().replace("\"TResourceSystemVariable\"", "\"TResourceSystemVariableOfTomorrow\"");
    ASSERT_TRUE(Write(path, text));
    ASSERT_TRUE(QDir().mkdir(path + QStringLiteral(".bak")));
    int code = -1;
    QString out = RunTool({path}, code);
    EXPECT_NE(code, 0) << out.toStdString();
    EXPECT_EQ(Read(path), text);
    EXPECT_TRUE(out.contains(QStringLiteral("ausgelassen: TResourceSystemVariableOfTomorrow"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Die bisherige Datei kann nicht als %1 gesichert werden: Unter diesem Namen liegt keine gewöhnliche "
                                            "Datei, sondern ein Ordner oder ein Gerät. Die Datei %2 wurde daher nicht geschrieben; sie ist "
                                            "unverändert.")
                                 .arg(path + QStringLiteral(".bak"), path)))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("Is a directory"))) << out.toStdString();
    EXPECT_TRUE(QFileInfo(path + QStringLiteral(".bak")).isDir());

    TSmallDisk disk(512 * 1024);
    if (!disk.Available())
        GTEST_SKIP() << "the full disk: " << disk.Why().toStdString();
    const QString onDisk = disk.Path(QStringLiteral("q.veskiot"));
    ASSERT_TRUE(Write(onDisk, Fixture()));
    ASSERT_TRUE(disk.Fill());
    const QString noRoom = QStringLiteral("Auf dem Datenträger ist nicht genügend Platz frei.");
    for (const QStringList& args : {QStringList{onDisk}, QStringList{path, disk.Path(QStringLiteral("neu.veskiot"))}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        out = RunTool(args, code);
        EXPECT_EQ(code, 1) << out.toStdString();
        EXPECT_TRUE(out.contains(noRoom)) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("No space left on device"))) << out.toStdString();
    }
    EXPECT_EQ(Read(onDisk), Fixture());
    EXPECT_EQ(QDir(disk.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({QStringLiteral("filler"), QStringLiteral("q.veskiot")}));
}

// Re-saved by a user who cannot keep the file's owner, on a file system
// without ACLs (ramfs), where nothing else could keep the owner's rights:
// the tool writes nothing and fails with the reason.
TEST(ResaveTool, FileWhoseRightsCannotBeKeptIsNotWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    TRamDisk disk;
    if (!disk.Available())
        GTEST_SKIP() << disk.Why().toStdString();
    constexpr uid_t cOwner = 2402, cSaver = 2401;
    constexpr gid_t cShared = 3401;
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(disk.Path()).path()).constData(), 0711), 0);
    const QString folder = disk.Path(QStringLiteral("gruppe"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), cOwner, cShared), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0775), 0);
    const QString input = folder + QStringLiteral("/quelle.veskiot"), output = folder + QStringLiteral("/Haus.veskiot");
    ASSERT_TRUE(Write(input, Fixture()));
    ASSERT_TRUE(Write(output, "the owner's content"));
    ASSERT_EQ(::chown(QFile::encodeName(output).constData(), cOwner, cShared), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(output).constData(), 0660), 0);
    // Started as the saver, who may not reach the build's folder.
    QTemporaryDir toolFolder;
    QString why;
    const QString tool = ToolCopyFor(cSaver, cSaver, toolFolder, why);
    if (tool.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QProcess p;
    p.setChildProcessModifier([] {
        const gid_t groups[] = {cSaver, cShared};
        if (::setgroups(2, groups) != 0 || ::setresgid(cSaver, cSaver, cSaver) != 0 || ::setresuid(cSaver, cSaver, cSaver) != 0)
            ::_exit(99);
    });
    p.start(tool, {input, output});
    ASSERT_TRUE(p.waitForFinished(60000)) << p.errorString().toStdString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("ACL"))) << out.toStdString();
    EXPECT_EQ(Read(output), QByteArray("the owner's content"));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

// A project's links into its shared library: the tool loads no library, so
// it keeps them as written, says once which they are and ends with 0. Run
// twice in place, the file and its ".bak" still hold every one; through the
// compressed form and back as well.
TEST(ResaveTool, LinksIntoTheSharedLibraryAreKeptAsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Haus.veskiot"));
    TOwnLibrary own;
    const QByteArray written = QByteArray::fromStdString(ProjectWithLibraryLinks(own));
    const QStringList references = ReferencesIn(written);
    // Besides the project's own: three icons, a background and a colour of the library.
    ASSERT_EQ(references.filter(QStringLiteral("\"SymbolLibrary\"")).size(), 3) << written.left(2000).toStdString();
    ASSERT_EQ(references.filter(QStringLiteral("\"DesignLibrary\"")).size(), 1);
    ASSERT_TRUE(Write(path, written));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        int code = -1;
        const QString out = RunTool({path}, code);
        EXPECT_EQ(code, 0) << out.toStdString();
        EXPECT_EQ(out.count(QStringLiteral("bleiben unverändert erhalten")), 1) << out.toStdString();
        EXPECT_EQ(out.count(QStringLiteral(": SymbolLibrary")), 3) << out.toStdString();
        EXPECT_EQ(out.count(QStringLiteral("„1. Seite“, Klasse TSwitchDesignPage, in Haus\\Wohnen: DesignLibrary")), 1) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("ausgelassen"))) << out.toStdString();
        EXPECT_EQ(ReferencesIn(Read(path)), references);
        EXPECT_EQ(ReferencesIn(Read(path + QStringLiteral(".bak"))), references);
    }
    const QString packed = dir.filePath(QStringLiteral("Haus.veskiotc"));
    const QString plain = dir.filePath(QStringLiteral("Wieder.veskiot"));
    int code = -1;
    RunTool({path, packed}, code);
    EXPECT_EQ(code, 0);
    RunTool({packed, plain}, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReferencesIn(Read(plain)), references);
}

// A private project (0600 with an ACL entry) removed, or moved away, by
// another program while the tool reads it: the tool holds it until the
// write, so the file made again under its name has its owner, group, mode
// and ACL, and its ".bak" the content read, as the program's save makes
// them: not what the umask gives every new file, which another user could
// read. The tool says so; the moved file stays as it was.
TEST(ResaveTool, FileRemovedOrMovedAwayWhileReadIsMadeAgainWithItsRights)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "holding another program's read needs root";
    struct TUmask
    {
        mode_t old = ::umask(022);
        ~TUmask() { ::umask(old); }
    } umask;
    QTemporaryDir own;
    int tried = 0;
    for (TSaveDisk& d : SaveDisks(true)) {
        SCOPED_TRACE(d.name);
        if (d.disk && !d.disk->Available()) {
            std::cout << "left out: " << d.name << ": " << d.disk->Why().toStdString() << std::endl;
            continue;
        }
        const QString folder = d.disk ? d.disk->Path() : own.path();
        // Where another user may look.
        ASSERT_EQ(::chmod(QFile::encodeName(d.disk ? QFileInfo(folder).path() : folder).constData(), 0711), 0);
        const QString path = folder + QStringLiteral("/Haus.veskiot"), elsewhere = folder + QStringLiteral("/weg");
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const std::vector<std::pair<const char*, std::function<bool()>>> ways = {
            {"removed", [&] { return QFile::remove(path); }},
            {"moved away", [&] { return QFile::rename(path, elsewhere + QStringLiteral("/Haus.veskiot")); }},
        };
        for (const auto& [how, takeAway] : ways) {
            SCOPED_TRACE(how);
            QFile::remove(path + QStringLiteral(".bak"));
            ASSERT_TRUE(Write(path, Fixture()));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
            QString why;
            if (!SetAcl(path, QStringLiteral("u:2003:r"), &why))
                std::cout << "left out: the ACL entry: " << why.toStdString() << std::endl;
            const TFileSnapshot held = TFileSnapshot::Of(path);
            TFirstReadHeld reads(path);
            if (!reads.Available())
                GTEST_SKIP() << reads.Why().toStdString();
            QProcess tool;
            tool.start(kTool, {path});
            bool takenAway = false;
            ASSERT_TRUE(reads.Meanwhile([&] { takenAway = takeAway(); }));
            ASSERT_TRUE(takenAway);
            ASSERT_TRUE(tool.waitForFinished(60000));
            ++tried;
            const QString out = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
            EXPECT_EQ(tool.exitCode(), 0) << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("Die Datei %1 ist nicht mehr vorhanden; ein anderes Programm hat sie nach dem Lesen "
                                                    "gelöscht oder umbenannt. Sie wird mit den Rechten der gelesenen Datei wieder "
                                                    "geschrieben.")
                                         .arg(path)))
                << out.toStdString();
            const TFileSnapshot saved = TFileSnapshot::Of(path), backup = TFileSnapshot::Of(path + QStringLiteral(".bak"));
            EXPECT_TRUE(saved.Content.contains("\"TVeskIoTProject\""));
            EXPECT_TRUE(saved.SameRights(held)) << ::testing::PrintToString(saved) << " held " << ::testing::PrintToString(held);
            EXPECT_EQ(backup.Content, Fixture());
            EXPECT_TRUE(backup.SameRights(held)) << ::testing::PrintToString(backup);
            EXPECT_EQ(AccessAs(QFile::encodeName(path).constData(), 2005, 2005, {2005}), TFileAccessOf{});
            if (std::string(how) == "moved away")
                EXPECT_EQ(Read(elsewhere + QStringLiteral("/Haus.veskiot")), Fixture());
            EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("Haus.veskiot"), QStringLiteral("Haus.veskiot.bak"), QStringLiteral("weg")}));
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "no read could be held";
}

// Re-saved by its owner, who is not in its group, a project that others may
// read (0604) or read and write (0606) and its group may not: the new file
// would belong to the owner's group, whose members had the others' rights
// and would lose them. The program asks; the tool refuses, naming the group
// and the rights, and writes nothing. On tmpfs, ext4 and btrfs.
TEST(ResaveTool, FileWhoseNewGroupWouldLoseTheOthersRightsIsNotWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    constexpr uid_t cSaver = 2411, cInSaversGroup = 2412;
    constexpr gid_t cFilesGroup = 3411;
    QTemporaryDir toolFolder;
    QString why;
    const QString tool = ToolCopyFor(cSaver, cSaver, toolFolder, why);
    if (tool.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const struct
    {
        mode_t mode;
        const char* rights;
    } cases[] = {{0604, "lesen"}, {0606, "lesen und ändern"}};
    int tried = 0;
    for (TSaveDisk& d : SaveDisks(false)) {
        SCOPED_TRACE(d.name);
        if (!d.disk->Available()) {
            std::cout << "left out: " << d.name << ": " << d.disk->Why().toStdString() << std::endl;
            continue;
        }
        ++tried;
        ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(d.disk->Path()).path()).constData(), 0711), 0);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.rights);
            const QString path = d.disk->Path(QStringLiteral("Haus-%1.veskiot").arg(c.mode, 0, 8));
            ASSERT_TRUE(Write(path, Fixture()));
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), cSaver, cFilesGroup), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
            const TFileSnapshot before = TFileSnapshot::Of(path);
            const QStringList names = Entries(d.disk->Path());
            const TFileAccessOf had = AccessAs(QFile::encodeName(path).constData(), cInSaversGroup, cInSaversGroup, {cInSaversGroup, cSaver});
            ASSERT_TRUE(had.Read);
            QProcess p;
            p.setChildProcessModifier([] {
                const gid_t groups[] = {cSaver};
                if (::setgroups(1, groups) != 0 || ::setresgid(cSaver, cSaver, cSaver) != 0 || ::setresuid(cSaver, cSaver, cSaver) != 0)
                    ::_exit(99);
            });
            p.start(tool, {path});
            ASSERT_TRUE(p.waitForFinished(60000)) << p.errorString().toStdString();
            const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            EXPECT_EQ(p.exitCode(), 1) << out.toStdString();
            EXPECT_TRUE(out.contains(
                QStringLiteral("Die Datei %1 kann nicht so geschrieben werden, dass alle, die sie bisher lesen oder ändern durften, es "
                               "weiter können: Die Datei gehört der Gruppe „%2“, der Sie nicht angehören: nach dem Speichern gehörte sie "
                               "Ihrer Gruppe „%3“. Deren Mitglieder, die die Datei bisher wie alle übrigen Benutzer %4 durften, könnten "
                               "das nicht mehr; alle anderen behielten ihre Rechte. Die Datei %1 wurde daher nicht geschrieben; sie ist "
                               "unverändert.")
                    .arg(path, GroupName(cFilesGroup), GroupName(cSaver), QString::fromUtf8(c.rights))))
                << out.toStdString();
            EXPECT_EQ(TFileSnapshot::Of(path), before);
            EXPECT_EQ(Entries(d.disk->Path()), names);
            EXPECT_EQ(AccessAs(QFile::encodeName(path).constData(), cInSaversGroup, cInSaversGroup, {cInSaversGroup, cSaver}), had);
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "no file system with ACLs could be mounted here";
}

// Written in place onto a disk with room for the ".bak" copy of the old
// (compressed) file but not for the new (plain) content, where an older
// ".bak" stands: the tool fails with the reason, and the file and the older
// ".bak" stay byte for byte, with nothing beside them.
TEST(ResaveTool, FullDiskKeepsTheFileAndTheOlderBackup)
{
    TSmallDisk disk(2 << 20);
    if (!disk.Available())
        GTEST_SKIP() << "the full disk: " << disk.Why().toStdString();
    // Many folders: small compressed, large as text.
    QByteArray folders;
    for (int i = 0; i < 4000; ++i)
        folders += QByteArray(i ? ", " : "") + "{\"Classname\": \"TFolderNode\", \"FolderName\": \"Raum " + QByteArray::number(i) +
                   " mit einem Namen, der etwas Platz braucht\"}";
    QByteArray text = Fixture();
    const QByteArray items = "\"Items\": [";
    ASSERT_GT(text.indexOf(items), 0);
    text.insert(text.indexOf(items) + items.size(), folders + ", ");
    QTemporaryDir dir;
    ASSERT_TRUE(Write(dir.filePath(QStringLiteral("gross.veskiot")), text));
    const QString path = disk.Path(QStringLiteral("Haus.veskiotc"));
    int code = -1;
    QString out = RunTool({dir.filePath(QStringLiteral("gross.veskiot")), path}, code);
    ASSERT_EQ(code, 0) << out.toStdString();
    ASSERT_TRUE(Write(path + QStringLiteral(".bak"), "die ältere Sicherung"));
    const TFileSnapshot file = TFileSnapshot::Of(path), backup = TFileSnapshot::Of(path + QStringLiteral(".bak"));
    ASSERT_LT(file.Content.size() + (64 << 10), text.size());
    ASSERT_TRUE(disk.Fill(QStringLiteral("filler"), file.Content.size() + (64 << 10)));
    out = RunTool({QStringLiteral("--plain"), path}, code);
    EXPECT_EQ(code, 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Auf dem Datenträger ist nicht genügend Platz frei."))) << out.toStdString();
    EXPECT_EQ(TFileSnapshot::Of(path), file);
    EXPECT_EQ(TFileSnapshot::Of(path + QStringLiteral(".bak")), backup);
    EXPECT_EQ(Entries(disk.Path()), QStringList({QStringLiteral("Haus.veskiotc"), QStringLiteral("Haus.veskiotc.bak"), QStringLiteral("filler")}));
}

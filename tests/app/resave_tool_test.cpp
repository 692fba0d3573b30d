// The headless re-save tool on a project file: plain to compressed and back;
// in place only with the promised ".bak", whole or not at all.
#include "common/file_permissions.h"
#include "common/file_snapshot.h"
#include "common/held_read.h"
#include "common/library_links.h"
#include "common/small_disk.h"
#include "common/traced_process.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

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

// The tool held where another program's step comes: at the sync of its
// new file (once the content is written), or at the swap that puts it in
// place of aPath (after its last look at the name).
bool AtTheSyncOfTheNewFile(const TTracedProcess& aTool, const TTracedProcess::TCall& aCall)
{
    return aCall.number == SYS_fsync && aTool.HandlePath(int(aCall.args[0])).contains(".new-");
}
bool AtThePlacing(const TTracedProcess& aTool, const TTracedProcess::TCall& aCall, const QString& aPath)
{
    const QByteArray name = '/' + QFile::encodeName(QFileInfo(aPath).fileName());
    return (aCall.number == SYS_renameat2 && aTool.String(aCall.args[3]).endsWith(name)) ||
           (aCall.number == SYS_rename && aTool.String(aCall.args[1]).endsWith(name));
}

// Whether aBytes is one whole zlib stream (the compressed form) of a project.
bool WholeCompressedProject(const QByteArray& aBytes)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aBytes.constData()));
    z.avail_in = uInt(aBytes.size());
    QByteArray text;
    int rc = Z_OK;
    while (rc == Z_OK) {
        char block[65536];
        z.next_out = reinterpret_cast<Bytef*>(block);
        z.avail_out = sizeof block;
        rc = inflate(&z, Z_NO_FLUSH);
        text.append(block, int(sizeof block - z.avail_out));
    }
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole && text.contains("\"TVeskIoTProject\"") && text.trimmed().endsWith('}');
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

// The fixture with aCount folders of long names before its other items
// (small compressed, large as text); empty when it holds no item list.
static QByteArray WithFolders(int aCount)
{
    QByteArray folders;
    for (int i = 0; i < aCount; ++i)
        folders += QByteArray(i ? ", " : "") + "{\"Classname\": \"TFolderNode\", \"FolderName\": \"Raum " + QByteArray::number(i) +
                   " mit einem Namen, der etwas Platz braucht\"}";
    QByteArray text = Fixture();
    const QByteArray items = "\"Items\": [";
    const qsizetype at = text.indexOf(items);
    if (at <= 0)
        return {};
    text.insert(at + items.size(), folders + ", ");
    return text;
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
    const QByteArray text = WithFolders(4000);
    ASSERT_FALSE(text.isEmpty());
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

// Another program acts while the tool writes a project in place (held at the
// sync of its new file, or at the swap that puts it in place): a version
// moved over the name or copied over it in place is kept, the tool refuses
// with exit 1 naming what happened, and the older ".bak" stays; rights given
// meanwhile (chmod 600, an ACL entry taken away) are the new file's and its
// ".bak"'s; a file removed is made again with the note the tool gives when
// the removal comes first. On the test's folder, tmpfs, ext4 and btrfs.
TEST(ResaveTool, AnotherProgramsStepWhileTheToolWritesIsKept)
{
    struct TUmask
    {
        mode_t old = ::umask(022);
        ~TUmask() { ::umask(old); }
    } umask;
    const QByteArray other = "{\"die Fassung eines anderen Programms\": 1}\n", older = "die ältere Sicherung";
    enum TOutcome { oKept, oSaved, oMadeAgain };
    struct TCase
    {
        const char* name;
        bool atThePlacing;
        std::function<bool(const QString&)> act;
        TOutcome outcome;
        QString told; // %1 the file
    };
    const QString refused = QStringLiteral(" Die Datei %1 wurde daher nicht geschrieben; sie ist unverändert.");
    const QString replaced = QStringLiteral("Die Datei %1 ist noch nicht überschrieben: Ein anderes Programm hat die Datei während des "
                                            "Speicherns durch eine andere ersetzt.") + refused;
    const auto moveOver = [&](const QString& aPath) {
        const QString written = aPath + QStringLiteral(".anders");
        return Write(written, other) && ::rename(QFile::encodeName(written).constData(), QFile::encodeName(aPath).constData()) == 0;
    };
    const std::vector<TCase> cases = {
        {"moved over at the sync", false, moveOver, oKept, replaced},
        {"moved over at the swap", true, moveOver, oKept, replaced},
        {"copied over in place at the sync", false, [&](const QString& aPath) { return Write(aPath, other); }, oKept,
         QStringLiteral("Die Datei %1 ist noch nicht überschrieben: Ein anderes Programm hat den Inhalt der Datei während des Speicherns "
                        "geändert.") + refused},
        {"copied over in place at the swap", true, [&](const QString& aPath) { return Write(aPath, other); }, oKept,
         QStringLiteral("Die Datei %1 ist noch nicht überschrieben: Ein anderes Programm hat den Inhalt der Datei während des Speicherns "
                        "geändert.") + refused},
        {"chmod 600 at the sync", false, [](const QString& aPath) { return ::chmod(QFile::encodeName(aPath).constData(), 0600) == 0; }, oSaved, {}},
        {"chmod 600 at the swap", true, [](const QString& aPath) { return ::chmod(QFile::encodeName(aPath).constData(), 0600) == 0; }, oSaved, {}},
        {"ACL entry taken away at the sync", false,
         [](const QString& aPath) { return RunFileTool(QStringLiteral("setfacl"), {QStringLiteral("-x"), QStringLiteral("u:2003"), aPath}); },
         oSaved, {}},
        {"ACL entry taken away at the swap", true,
         [](const QString& aPath) { return RunFileTool(QStringLiteral("setfacl"), {QStringLiteral("-x"), QStringLiteral("u:2003"), aPath}); },
         oSaved, {}},
        {"removed at the sync", false, [](const QString& aPath) { return QFile::remove(aPath); }, oMadeAgain,
         QStringLiteral("Die Datei %1 ist nicht mehr vorhanden; ein anderes Programm hat sie nach dem Lesen gelöscht oder umbenannt. Sie "
                        "wird mit den Rechten der gelesenen Datei wieder geschrieben.")},
    };
    QTemporaryDir own;
    int tried = 0;
    for (TSaveDisk& d : SaveDisks(true)) {
        SCOPED_TRACE(d.name);
        if (d.disk && !d.disk->Available()) {
            std::cout << "left out: " << d.name << ": " << d.disk->Why().toStdString() << std::endl;
            continue;
        }
        const QString folder = d.disk ? d.disk->Path() : own.path();
        if (::geteuid() == 0) {
            ASSERT_EQ(::chmod(QFile::encodeName(d.disk ? QFileInfo(folder).path() : folder).constData(), 0711), 0);
        }
        const QString path = folder + QStringLiteral("/Haus.veskiot"), backup = path + QStringLiteral(".bak");
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(Write(path, Fixture()));
            ASSERT_TRUE(Write(backup, older));
            const bool acl = std::string(c.name).find("ACL") != std::string::npos;
            // Others may read it, or (with the ACL) only the one it names.
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), acl ? 0640 : 0644), 0);
            QString why;
            if (acl && !SetAcl(path, QStringLiteral("u:2003:r"), &why)) {
                std::cout << "left out: " << c.name << ": " << why.toStdString() << std::endl;
                continue;
            }
            const TFileSnapshot read = TFileSnapshot::Of(path), olderBackup = TFileSnapshot::Of(backup);
            TTracedProcess tool(kTool, {path});
            ASSERT_TRUE(tool.Started()) << tool.Why().toStdString();
            ASSERT_TRUE(tool.RunUntil([&](const TTracedProcess::TCall& aCall) {
                return c.atThePlacing ? AtThePlacing(tool, aCall, path) : AtTheSyncOfTheNewFile(tool, aCall);
            })) << tool.Output().toStdString();
            ASSERT_TRUE(c.act(path));
            const TFileSnapshot acted = TFileSnapshot::Of(path);
            const int code = tool.Finish();
            const QString out = tool.Output();
            ++tried;
            const TFileSnapshot saved = TFileSnapshot::Of(path), kept = TFileSnapshot::Of(backup);
            if (!c.told.isEmpty()) {
                EXPECT_TRUE(out.contains(c.told.arg(path))) << out.toStdString();
            }
            switch (c.outcome) {
            case oKept:
                EXPECT_EQ(code, 1) << out.toStdString();
                EXPECT_EQ(saved, acted);
                EXPECT_EQ(saved.Content, other);
                EXPECT_EQ(kept, olderBackup);
                break;
            case oSaved:
            case oMadeAgain:
                EXPECT_EQ(code, 0) << out.toStdString();
                EXPECT_TRUE(saved.Content.contains("\"TVeskIoTProject\""));
                EXPECT_EQ(kept.Content, Fixture());
                // Who may use the file and its copy: as the user left it
                // (the file read where it was removed).
                EXPECT_TRUE(saved.SameRights(c.outcome == oSaved ? acted : read))
                    << ::testing::PrintToString(saved) << " wanted " << ::testing::PrintToString(c.outcome == oSaved ? acted : read);
                EXPECT_TRUE(kept.SameRights(c.outcome == oSaved ? acted : read)) << ::testing::PrintToString(kept);
                if (::geteuid() == 0 && c.outcome == oSaved) {
                    // The user the ACL no longer names, and one of the others.
                    EXPECT_FALSE(AccessAs(QFile::encodeName(path).constData(), acl ? 2003 : 2005, 2005, {2005}).Read);
                    EXPECT_FALSE(AccessAs(QFile::encodeName(backup).constData(), acl ? 2003 : 2005, 2005, {2005}).Read);
                }
                break;
            }
            EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("Haus.veskiot"), QStringLiteral("Haus.veskiot.bak")}));
            QFile::remove(path);
            QFile::remove(backup);
        }
    }
    ASSERT_GT(tried, 0);
}

// The tool killed at every step of an in-place save that writes a project
// and its ".bak" over an older one (a crash, a power loss), each time
// followed by a save that fails where the new content would take its place:
// the file is always the old or the new one and whole, and no backup
// generation is lost: with the old file stands the older ".bak", with the
// new one the old file as ".bak", and nothing else stays beside them. On
// tmpfs, ext4 and btrfs, where the older ".bak" is swapped with its copy,
// and on tmpfs once more with that swap refused (as FAT through FUSE
// refuses it), so that the older ".bak" is renamed aside first. (FAT
// through FUSE itself is left out: its server, fusefat, was seen to spin
// and answer nothing more after some dozen killed saves.)
TEST(ResaveTool, KilledAtEveryStepAndThenFailingLosesNoBackupGeneration)
{
    std::vector<TNamedDisk> disks = SaveTestDisks();
    const QByteArray older = "die ältere Sicherung";
    // The steps of a save: each file made, written, synced, renamed or
    // removed, beginning with the new file (a new file's rights and lock
    // leave the disk as its making did).
    const std::vector<long> changing = {SYS_openat, SYS_pwrite64, SYS_fsync,  SYS_fdatasync, SYS_rename,
                                        SYS_renameat, SYS_renameat2, SYS_unlink, SYS_unlinkat};
    const auto isExchange = [](const TTracedProcess::TCall& aCall) {
        return aCall.number == SYS_renameat2 && (aCall.args[4] & RENAME_EXCHANGE) != 0;
    };
    // Runs the tool to the call aStop wants, refusing every swap on the way
    // where the file system is to have none.
    const auto runUntil = [&](TTracedProcess& aTool, bool aNoSwap, const std::function<bool(const TTracedProcess::TCall&)>& aStop) {
        for (;;) {
            bool refuse = false;
            if (!aTool.RunUntil([&](const TTracedProcess::TCall& aCall) {
                    if (aStop(aCall))
                        return true;
                    refuse = aNoSwap && isExchange(aCall);
                    return refuse;
                }))
                return false;
            if (!refuse)
                return true;
            if (!aTool.Fail(EINVAL))
                return false;
        }
    };
    int tried = 0;
    for (TNamedDisk& d : disks) {
        SCOPED_TRACE(d.name);
        if (!UsableOrSkipped(d))
            continue;
        ++tried;
        const QString path = d.disk->Path(QStringLiteral("Haus.veskiot")), backup = path + QStringLiteral(".bak");
        // The path without the swap is the same on every file system.
        for (const bool noSwap : {false, true}) {
            if (noSwap && std::string(d.name) != "tmpfs")
                continue;
            SCOPED_TRACE(noSwap ? "the swap refused" : "swapped");
            int steps = 0;
            for (int kill = 1;; ++kill) {
                SCOPED_TRACE(kill);
                ASSERT_TRUE(Write(path, Fixture()));
                ASSERT_TRUE(Write(backup, older));
                ASSERT_EQ(Entries(d.disk->Path()), QStringList({QStringLiteral("Haus.veskiot"), QStringLiteral("Haus.veskiot.bak")}));
                {
                    TTracedProcess tool(kTool, {QStringLiteral("--compressed"), path});
                    ASSERT_TRUE(tool.Started()) << tool.Why().toStdString();
                    bool begun = false;
                    int step = 0;
                    const bool held = runUntil(tool, noSwap, [&](const TTracedProcess::TCall& aCall) {
                        if (std::find(changing.begin(), changing.end(), aCall.number) == changing.end() ||
                            (aCall.number == SYS_openat && !(aCall.args[2] & O_CREAT)))
                            return false;
                        begun = begun || (aCall.number == SYS_openat && tool.String(aCall.args[1]).contains(".new-"));
                        return begun && ++step == kill;
                    });
                    if (!held) {
                        // Past its last step: the save stood.
                        EXPECT_EQ(tool.Finish(), 0) << tool.Output().toStdString();
                        break;
                    }
                    tool.Kill();
                    steps = kill;
                }
                const QByteArray file = Read(path);
                const bool old = file == Fixture();
                EXPECT_TRUE(old || WholeCompressedProject(file)) << file.left(200).toStdString();
                // A save that fails where its new content would take the place.
                TTracedProcess failing(kTool, {path});
                ASSERT_TRUE(failing.Started()) << failing.Why().toStdString();
                ASSERT_TRUE(runUntil(failing, noSwap, [&](const TTracedProcess::TCall& aCall) {
                    return AtThePlacing(failing, aCall, path) && !(noSwap && isExchange(aCall));
                })) << failing.Output().toStdString();
                ASSERT_TRUE(failing.Fail(EIO));
                EXPECT_EQ(failing.Finish(), 1) << failing.Output().toStdString();
                EXPECT_EQ(Read(path), file);
                EXPECT_EQ(Read(backup), old ? older : Fixture());
                EXPECT_EQ(Entries(d.disk->Path()), QStringList({QStringLiteral("Haus.veskiot"), QStringLiteral("Haus.veskiot.bak")}));
                if (::testing::Test::HasFailure())
                    return;
            }
            std::cout << d.name << (noSwap ? ", the swap refused" : "") << ": killed at " << steps << " steps" << std::endl;
            EXPECT_GE(steps, 12);
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "no file system could be mounted here";
}

// The folder cannot be synced once the new content stands (the disk fails
// there): the tool says that the file was written but is not confirmed on
// the disk, and exits 1. The older ".bak" waits aside until the next save,
// which lets it go, the new one standing.
TEST(ResaveTool, FolderThatCannotBeSyncedAfterTheWriteIsToldAsNotConfirmed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Haus.veskiot")), backup = path + QStringLiteral(".bak");
    ASSERT_TRUE(Write(path, Fixture()));
    ASSERT_TRUE(Write(backup, "die ältere Sicherung"));
    TTracedProcess tool(kTool, {QStringLiteral("--compressed"), path});
    ASSERT_TRUE(tool.Started()) << tool.Why().toStdString();
    ASSERT_TRUE(tool.RunUntil([&](const TTracedProcess::TCall& aCall) { return AtThePlacing(tool, aCall, path); }));
    ASSERT_TRUE(tool.RunUntil([&](const TTracedProcess::TCall& aCall) { return aCall.number == SYS_fsync; }));
    ASSERT_TRUE(tool.Fail(EIO));
    EXPECT_EQ(tool.Finish(), 1);
    QString out = tool.Output();
    EXPECT_TRUE(out.contains(QStringLiteral("Die Datei %1 wurde geschrieben, doch das System hat nicht bestätigt, dass sie auf dem "
                                            "Datenträger steht: Das System meldet den Fehler EIO.")
                                 .arg(path)))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("kann nicht geschrieben werden"))) << out.toStdString();
    EXPECT_TRUE(WholeCompressedProject(Read(path)));
    EXPECT_EQ(Read(backup), Fixture());
    int code = -1;
    out = RunTool({path}, code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_EQ(Entries(dir.path()), QStringList({QStringLiteral("Haus.veskiot"), QStringLiteral("Haus.veskiot.bak")}));
}

namespace
{
// A user this system knows whose first group is his own: named after him,
// listing nobody, nobody else's first group. False when there is none.
bool PrivateGroupUser(uid_t& aUser, gid_t& aGroup)
{
    std::vector<std::pair<uid_t, gid_t>> users;
    ::setpwent();
    while (const passwd* entry = ::getpwent())
        users.emplace_back(entry->pw_uid, entry->pw_gid);
    ::endpwent();
    for (const auto& [user, first] : users) {
        const passwd* entry = ::getpwuid(user);
        const group* own = ::getgrgid(first);
        if (user == 0 || !entry || !own || QByteArray(entry->pw_name) != own->gr_name || (own->gr_mem && own->gr_mem[0]))
            continue;
        if (std::count_if(users.begin(), users.end(), [&](const auto& aOther) { return aOther.second == first; }) != 1)
            continue;
        aUser = user;
        aGroup = first;
        return true;
    }
    return false;
}
} // namespace

// Re-saved by its owner, who is not in its group, a project that others may
// read (0604): the new file belongs to the owner's own group, which nobody
// else is in, so nobody loses a right by it. The tool writes it without a
// question; nobody gains (a member of the file's group, which may do
// nothing, still may not) and the others still read it. On tmpfs, ext4 and
// btrfs.
TEST(ResaveTool, FileThatTakesTheSaversOwnGroupIsWrittenWithoutAQuestion)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    uid_t saver = 0;
    gid_t own = 0;
    if (!PrivateGroupUser(saver, own))
        GTEST_SKIP() << "no user of this system has a group of his own";
    constexpr gid_t cFilesGroup = 3421;
    constexpr uid_t cInFilesGroup = 2423, cOutsider = 2424;
    QTemporaryDir toolFolder;
    QString why;
    const QString tool = ToolCopyFor(saver, own, toolFolder, why);
    if (tool.isEmpty())
        GTEST_SKIP() << why.toStdString();
    int tried = 0;
    for (TSaveDisk& d : SaveDisks(false)) {
        SCOPED_TRACE(d.name);
        if (!d.disk->Available()) {
            std::cout << "left out: " << d.name << ": " << d.disk->Why().toStdString() << std::endl;
            continue;
        }
        ++tried;
        ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(d.disk->Path()).path()).constData(), 0711), 0);
        const QString path = d.disk->Path(QStringLiteral("Haus.veskiot"));
        ASSERT_TRUE(Write(path, Fixture()));
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), saver, cFilesGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0604), 0);
        const QByteArray name = QFile::encodeName(path);
        const TFileAccessOf outsider = AccessAs(name.constData(), cOutsider, cOutsider, {cOutsider}),
                            member = AccessAs(name.constData(), cInFilesGroup, cFilesGroup, {cFilesGroup});
        ASSERT_TRUE(outsider.Read);
        ASSERT_FALSE(member.Read);
        QProcess p;
        p.setChildProcessModifier([saver, own] {
            const gid_t groups[] = {own};
            if (::setgroups(1, groups) != 0 || ::setresgid(own, own, own) != 0 || ::setresuid(saver, saver, saver) != 0)
                ::_exit(99);
        });
        p.start(tool, {path});
        ASSERT_TRUE(p.waitForFinished(60000)) << p.errorString().toStdString();
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        EXPECT_FALSE(out.contains(GroupName(own))) << out.toStdString();
        EXPECT_TRUE(Read(path).contains("\"TVeskIoTProject\""));
        struct stat info;
        ASSERT_EQ(::stat(name.constData(), &info), 0);
        EXPECT_EQ(info.st_gid, own);
        EXPECT_EQ(AccessAs(name.constData(), cOutsider, cOutsider, {cOutsider}), outsider);
        EXPECT_EQ(AccessAs(name.constData(), cInFilesGroup, cFilesGroup, {cFilesGroup}), member);
        EXPECT_EQ(AccessAs(name.constData(), saver, own, {own}).Read, true);
    }
    if (tried == 0)
        GTEST_SKIP() << "no file system with ACLs could be mounted here";
}

// Written in place onto a disk with room for the new content but not for the
// ".bak" copy of the old file: without it the version before would be in
// neither file, so the tool refuses, as the program asks, and the file and
// the older ".bak" stay byte for byte, with nothing beside them.
TEST(ResaveTool, FullDiskWithoutRoomForTheBackupWritesNothing)
{
    TSmallDisk disk(8 << 20);
    if (!disk.Available())
        GTEST_SKIP() << "the full disk: " << disk.Why().toStdString();
    const QByteArray text = WithFolders(3000);
    ASSERT_FALSE(text.isEmpty());
    const QString path = disk.Path(QStringLiteral("Haus.veskiot"));
    ASSERT_TRUE(Write(path, text));
    int code = -1;
    QString out = RunTool({path}, code);
    ASSERT_EQ(code, 0) << out.toStdString();
    ASSERT_TRUE(Write(path + QStringLiteral(".bak"), "die ältere Sicherung"));
    const TFileSnapshot file = TFileSnapshot::Of(path), backup = TFileSnapshot::Of(path + QStringLiteral(".bak"));
    // Room for the new content (as large as the old) and half a copy.
    ASSERT_TRUE(Write(disk.Path(QStringLiteral("room")), QByteArray(file.Content.size() * 3 / 2, 'r')));
    ASSERT_TRUE(disk.Fill());
    ASSERT_TRUE(QFile::remove(disk.Path(QStringLiteral("room"))));
    out = RunTool({path}, code);
    EXPECT_EQ(code, 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Die bisherige Datei kann nicht als %1 gesichert werden: Auf dem Datenträger ist nicht genügend "
                                            "Platz frei. Die Datei %2 wurde daher nicht geschrieben; sie ist unverändert.")
                                 .arg(path + QStringLiteral(".bak"), path)))
        << out.toStdString();
    EXPECT_EQ(TFileSnapshot::Of(path), file);
    EXPECT_EQ(TFileSnapshot::Of(path + QStringLiteral(".bak")), backup);
    EXPECT_EQ(Entries(disk.Path()), QStringList({QStringLiteral("Haus.veskiot"), QStringLiteral("Haus.veskiot.bak"), QStringLiteral("filler")}));
}

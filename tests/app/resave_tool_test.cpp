// The headless re-save tool on a project file: plain to compressed and back;
// in place only with the promised ".bak", whole or not at all.
#include "common/file_permissions.h"
#include "common/library_links.h"
#include "common/small_disk.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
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

// Checksums, path rules, cabinets and SZDD files, version records and the
// updater file, on real files made by the archivers users have.
#include "app/updater_core/cabinet.h"
#include "app/updater_core/file_version.h"
#include "app/updater_core/update_checksum.h"
#include "app/updater_core/update_files.h"
#include "app/updater_core/updater_ini.h"
#include "cab_writer.h"
#include "test_files.h"
#include "version_config.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// False stands for a tool that is not installed, one that did not end within 60 s, or an exit code
// other than 0. Tests use the first call to decide whether to skip, and assert the later ones.
bool RunTool(const QString& aTool, const QStringList& aArgs, const QString& aFolder)
{
    if (QStandardPaths::findExecutable(aTool).isEmpty())
        return false;
    QProcess p;
    // Running inside the folder lets callers pass relative names, which is also how the names
    // should end up in the archive.
    p.setWorkingDirectory(aFolder);
    p.start(aTool, aArgs);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

} // namespace

TEST(UpdateChecksum, KnownValuesAndMissingFiles)
{
    QTemporaryDir dir;
    EXPECT_EQ(FileChecksum(WriteFile(dir.filePath("a"), "a")), qint32(0xE8B7BE44));
    // The same value as above in decimal: the checksum is a signed 32-bit number, so anything from
    // 0x80000000 up is negative.
    EXPECT_EQ(FileChecksum(dir.filePath("a")), -390611388);
    // Not the published CRC-32 (0x352441C2): the step is added, not assigned.
    EXPECT_EQ(FileChecksum(WriteFile(dir.filePath("abc"), "abc")), qint32(0x6C8D9D41));
    EXPECT_EQ(FileChecksum(WriteFile(dir.filePath("empty"), "")), 0);
    // Zero is the answer for an empty file and for a missing one, so a caller cannot tell them
    // apart by the checksum. The byte sum behaves alike with its starting value -1; "abc" gives -1
    // + 97 + 98 + 99 = 293.
    EXPECT_EQ(FileChecksum(dir.filePath("missing")), 0);
    EXPECT_EQ(FileByteSum(dir.filePath("empty")), -1);
    EXPECT_EQ(FileByteSum(dir.filePath("missing")), -1);
    EXPECT_EQ(FileByteSum(dir.filePath("abc")), -1 + 'a' + 'b' + 'c');
    // Files longer than one block read the same as the bytes in memory.
    QByteArray big;
    for (int i = 0; i < 10000; ++i)
        big += char(i * 7);
    EXPECT_EQ(FileChecksum(WriteFile(dir.filePath("big"), big)), BytesChecksum(big));
}

TEST(UpdateFiles, FoldersAndRelativeNames)
{
    // A folder that already exists counts as success, even the root, for which there is nothing to
    // create.
    EXPECT_TRUE(ForceFolder(QStringLiteral("/")));
    QTemporaryDir dir;
    EXPECT_TRUE(ForceFolder(dir.filePath("x/y/z/")));
    EXPECT_TRUE(QFileInfo(dir.filePath("x/y/z")).isDir());
    DeleteDirectoryTree(dir.filePath("x"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));

    // An empty clean name means refused. Backslashes count as separators and doubled ones
    // collapse, but a "..", a leading separator, a drive letter, a leading "./" or a line break
    // refuses the whole name instead of being repaired.
    const struct { const char* name; const char* clean; } cases[] = {
        {"a.txt", "a.txt"},           {"sub\\deep\\b.txt", "sub/deep/b.txt"},
        {"sub//b", "sub/b"},          {"../evil", ""},
        {"a\\..\\..\\x", ""},         {"/etc/passwd", ""},
        {"\\x", ""},                  {"C:\\x", ""},
        {"c:x", ""},                  {"./a", ""},
        {"", ""},                     {"a\nb", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanRelativeName(QString::fromUtf8(c.name)), QString::fromUtf8(c.clean)) << c.name;

    const QStringList roots{QStringLiteral("/opt/tessaro"), QStringLiteral("/home/u/Documents")};
    EXPECT_EQ(CheckedAbsolutePath(QStringLiteral("/opt/tessaro\\lib\\x.so"), roots), QStringLiteral("/opt/tessaro/lib/x.so"));
    EXPECT_EQ(CheckedAbsolutePath(QStringLiteral("/opt/tessaro"), roots), QStringLiteral("/opt/tessaro"));
    // /opt/tessaro2 begins with the same letters as the root /opt/tessaro but lies beside it, so
    // the comparison has to end at a folder boundary. The root itself is accepted, as the line
    // above shows.
    EXPECT_TRUE(CheckedAbsolutePath(QStringLiteral("/opt/tessaro2/x"), roots).isEmpty());
    EXPECT_TRUE(CheckedAbsolutePath(QStringLiteral("/opt/tessaro/../etc"), roots).isEmpty());
    EXPECT_TRUE(CheckedAbsolutePath(QStringLiteral("\\x"), roots).isEmpty());
    EXPECT_TRUE(CheckedAbsolutePath(QStringLiteral("relative/x"), roots).isEmpty());
    // Extensions are compared without regard to case, and the folder part plays no role.
    EXPECT_TRUE(SameFileExt(QStringLiteral("/a/b.CAB"), QStringLiteral("c.cab")));
    EXPECT_FALSE(SameFileExt(QStringLiteral("b.cab"), QStringLiteral("b.pat")));
}

TEST(Cabinet, GcabArchiveRecreatesSubFolders)
{
    QTemporaryDir src, out;
    WriteFile(src.filePath("a.txt"), "hello\n");
    WriteFile(src.filePath("sub/deep/b.txt"), "world\n");
    if (!RunTool(QStringLiteral("gcab"), {"-c", "x.cab", "a.txt", "sub/deep/b.txt"}, src.path()))
        GTEST_SKIP() << "gcab is not installed (scripts/install-deps.sh)";
    QStringList written;
    ASSERT_EQ(ExtractCabinet(src.filePath("x.cab"), out.path(), nullptr, &written), 0);
    EXPECT_EQ(FilesBelow(out.path()), (QStringList{"a.txt", "sub/deep/b.txt"}));
    EXPECT_EQ(ReadFile(out.filePath("sub/deep/b.txt")), "world\n");
    // The list receives an entry for each extracted file; the sub-folders made on the way are not
    // counted.
    EXPECT_EQ(written.size(), 2);

    // Compressed (MS-ZIP) cabinets read the same.
    ASSERT_TRUE(RunTool(QStringLiteral("gcab"), {"-c", "-z", "z.cab", "a.txt", "sub/deep/b.txt"}, src.path()));
    QTemporaryDir out2;
    ASSERT_EQ(ExtractCabinet(src.filePath("z.cab"), out2.path()), 0);
    EXPECT_EQ(ReadFile(out2.filePath("a.txt")), "hello\n");
}

TEST(Cabinet, HostileNamesWriteNothing)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("target");
    QDir().mkpath(target);
    const QByteArray hostile[] = {"..\\evil.txt", "ok\\..\\..\\evil.txt", "/tmp/evil.txt", "C:\\evil.txt",
                                  "\\evil.txt", "sub/../../evil.txt"};
    for (const QByteArray& name : hostile) {
        // The harmless first.txt comes before the hostile name on purpose: the target must stay
        // empty, so one bad name refuses the whole cabinet and not just its own entry.
        const QString cab = WriteFile(dir.filePath("h.cab"), MakeCabinet({{"first.txt", "1"}, {name, "evil"}}));
        QString error;
        EXPECT_EQ(ExtractCabinet(cab, target, &error), -1) << name.constData();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(FilesBelow(target).isEmpty()) << name.constData();
        // This is where the names with ".." would land, one level above the target folder.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("evil.txt")));
    }
    // Not a cabinet at all, and a missing file.
    EXPECT_EQ(ExtractCabinet(WriteFile(dir.filePath("no.cab"), "not a cabinet"), target), -1);
    EXPECT_EQ(ExtractCabinet(dir.filePath("missing.cab"), target), -1);
    // A link in the target is replaced, not followed.
    WriteFile(dir.filePath("outside.txt"), "keep");
    // Writing through this link would overwrite outside.txt. The test therefore checks both ends:
    // the file outside keeps its text, and the name in the target holds the new one.
    QFile::link(dir.filePath("outside.txt"), target + "/first.txt");
    ASSERT_EQ(ExtractCabinet(WriteFile(dir.filePath("ok.cab"), MakeCabinet({{"first.txt", "new"}})), target), 0);
    EXPECT_EQ(ReadFile(dir.filePath("outside.txt")), "keep");
    EXPECT_EQ(ReadFile(target + "/first.txt"), "new");
}

TEST(Cabinet, MscompressFileExpandsToItsRecordedName)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("notes.txt"), QByteArray("some text some text some text\n").repeated(20));
    if (!RunTool(QStringLiteral("mscompress"), {"notes.txt"}, dir.path()))
        GTEST_SKIP() << "mscompress is not installed (scripts/install-deps.sh)";
    // Moves the source out of the way, so that a notes.txt found later can only come from the
    // expansion, and keeps it for comparison.
    QFile::rename(dir.filePath("notes.txt"), dir.filePath("original.txt"));
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("notes.txt_")));
    EXPECT_EQ(ExpandedLZName(dir.filePath("notes.txt_")), dir.filePath("notes.txt"));
    EXPECT_EQ(ExpandLZFile(dir.filePath("notes.txt_")), dir.filePath("notes.txt"));
    EXPECT_EQ(ReadFile(dir.filePath("notes.txt")), ReadFile(dir.filePath("original.txt")));
    // After a successful expansion the packed file is removed; in the failing cases below it has
    // to survive unchanged.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("notes.txt_")));

    // A file cut short expands to less than its header records: refused, left as it is.
    ASSERT_TRUE(RunTool(QStringLiteral("mscompress"), {"original.txt"}, dir.path()));
    const QByteArray packed = ReadFile(dir.filePath("original.txt_"));
    const QString cut = WriteFile(dir.filePath("cut.txt_"), packed.left(packed.size() / 2));
    QString error;
    // Failure shows as the unchanged input name, with the reason in error. Neither the expanded
    // name nor the .part file beside it may remain.
    EXPECT_EQ(ExpandLZFile(cut, &error), cut);
    EXPECT_TRUE(error.contains(QLatin1String("is damaged"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("cut.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("cut.txt.part")));
    EXPECT_EQ(ReadFile(cut), packed.left(packed.size() / 2));

    // A recorded character that would make a path is refused; a plain file stays.
    const QString plain = WriteFile(dir.filePath("plain.tx_"), "no szdd here");
    EXPECT_EQ(ExpandLZFile(plain), plain);
    EXPECT_EQ(ReadFile(plain), "no szdd here");
    WriteFile(dir.filePath("c.txt"), "abc");
    ASSERT_TRUE(RunTool(QStringLiteral("mscompress"), {"c.txt"}, dir.path()));
    QByteArray bytes = ReadFile(dir.filePath("c.txt_"));
    // Byte 9 of an SZDD header holds the character that the packed name lacks. With '/' in it the
    // expanded name would be the path "c.tx/", so the file is refused and its own name comes back.
    bytes[9] = '/';
    const QString hostile = WriteFile(dir.filePath("c.tx_"), bytes);
    EXPECT_EQ(ExpandLZFile(hostile), hostile);
    EXPECT_TRUE(QFileInfo::exists(hostile));
    // A recorded "_" names the packed file itself: the expanded file takes its place and stays.
    bytes = packed;
    bytes[9] = '_';
    const QString own = WriteFile(dir.filePath("own.tx_"), bytes);
    // Here the returned name equals the input although the expansion worked, so only the content
    // tells success from the refusals above.
    EXPECT_EQ(ExpandLZFile(own), own);
    EXPECT_EQ(ReadFile(own), ReadFile(dir.filePath("original.txt")));
}

TEST(FileVersion, ScansForTheFixedVersionRecord)
{
    quint32 ms = 0, ls = 0;
    // The built program carries its own record.
    ASSERT_TRUE(GetFileVersion(QStringLiteral(VESK_BINARY_DIR "/src/tessaro"), ms, ls));
    // Each half packs two numbers of 16 bits, major and minor in ms, release and build in ls.
    EXPECT_EQ(ms, (quint32(VESK_VERSION_MAJOR) << 16) | VESK_VERSION_MINOR);
    EXPECT_EQ(ls, (quint32(VESK_VERSION_RELEASE) << 16) | VESK_VERSION_BUILD);

    QTemporaryDir dir;
    QByteArray record(52, '\0');
    const quint32 values[] = {0xFEEF04BD, 0x00010000, 0x00020001, 0x00030004};
    for (int i = 0; i < 4; ++i)
        qToLittleEndian(values[i], record.data() + 4 * i);
    // The filler is 4 * 300001 = 1200004 bytes, a multiple of 4, so the record behind it is
    // aligned. 0x00020001 and 0x00030004 then read as 2.1 and 3.4.
    const QString file = WriteFile(dir.filePath("v.bin"), QByteArray(4 * 300001, 'x') + record + "tail");
    ASSERT_TRUE(GetFileVersion(file, ms, ls)); // past the first read block
    EXPECT_EQ(VersionText(ms, ls), QStringLiteral("2.1.3.4"));
    // Only at a 4-byte boundary, and with the structure version.
    EXPECT_FALSE(GetFileVersion(WriteFile(dir.filePath("odd.bin"), "x" + record), ms, ls));
    EXPECT_EQ(ms, 0xFFFFFFFFu);
    EXPECT_FALSE(GetFileVersion(dir.filePath("missing"), ms, ls));
    EXPECT_EQ(ls, 0xFFFFFFFFu);
}

TEST(FileVersion, VersionTexts)
{
    // Missing numbers become 0, and commas separate like dots. Each number keeps only 16 bits:
    // 70000 - 65536 = 4464. An unreadable part in the middle counts as 0, while one at the end
    // makes the text invalid.
    const struct { const char* text; bool ok; const char* version; } cases[] = {
        {"2.1", true, "2.1.0.0"},        {"2.0.9.9", true, "2.0.9.9"},  {"1, 2, 3, 4", true, "1.2.3.4"},
        {"5", true, "5.0.0.0"},          {"1.2.3", true, "1.2.3.0"},    {"1.2.3.x", false, ""},
        {"abc", false, ""},              {"1.70000", true, "1.4464.0.0"}, {"1.x.3", true, "1.0.3.0"},
    };
    for (const auto& c : cases) {
        quint32 ms = 0, ls = 0;
        EXPECT_EQ(ParseVersionText(QString::fromUtf8(c.text), ms, ls), c.ok) << c.text;
        // On failure only the return value is checked; the version column is empty for those rows.
        if (c.ok) {
            EXPECT_EQ(VersionText(ms, ls), QString::fromUtf8(c.version)) << c.text;
        }
    }
}

TEST(UpdaterIni, WritesTheKeysAndReadsThemBack)
{
    TUpdaterSettings s;
    s.processID = 4242;
    s.applicationName = QStringLiteral("tessaro");
    s.extractionFolder = QStringLiteral("/tmp/u/temp");
    s.applicationFolder = QStringLiteral("/opt/tessaro");
    // Only parameters with a blank are put in quotes, which is what lets the leading blank of "
    // -x" survive the way through the file and back.
    s.applicationParameters = JoinApplicationParameters({" -x", "my project.veskiot", "b"});
    s.removeFolder = QStringLiteral("/tmp/u");
    s.files << TUpdaterFile{"/tmp/u/Downloads/a.cab", "/opt/tessaro", "", ""}
            << TUpdaterFile{"/tmp/u/Downloads/new.cab", "/opt/tessaro", "new.bin", "/opt/tessaro/old.bin"};
    EXPECT_EQ(s.applicationParameters, QStringLiteral("\" -x\" \"my project.veskiot\" b"));
    const QByteArray text = s.ToIniText();
    EXPECT_TRUE(text.contains("[Update]\r\nProcessID=4242\r\nApplicationName=tessaro\r\n"));
    // The rename keys are left out when they are empty: an empty line and [File_1] follow directly
    // on DestinationFolder, and the name occurs once for the two files.
    EXPECT_TRUE(text.contains("[File_0]\r\nCABFileName=/tmp/u/Downloads/a.cab\r\nDestinationFolder=/opt/tessaro\r\n\r\n[File_1]"));
    EXPECT_EQ(text.count("RenameSourceName"), 1);
    TUpdaterSettings back;
    ASSERT_TRUE(TUpdaterSettings::FromIniText(text, back));
    EXPECT_EQ(back.files.size(), 2);
    EXPECT_EQ(back.files[1].renameDestinationName, QStringLiteral("/opt/tessaro/old.bin"));
    EXPECT_EQ(SplitApplicationParameters(back.applicationParameters),
              (QStringList{" -x", "my project.veskiot", "b"}));
    // Without an [Update] section the text is not taken for an updater file, however well-formed
    // it is otherwise.
    EXPECT_FALSE(TUpdaterSettings::FromIniText("[Other]\r\nx=1\r\n", back));
}

/*
 * Tests the registry kept in a file, both through TRegistry and by reading or rewriting that file
 * directly. The fixture points VESK_HOME at a new temporary folder before each test, and
 * TRegistry::FileName() follows it, so no test sees another's keys. Separate TRegistry objects
 * meet only in the file: what one writes, another must find there. Several tests replace the file
 * by hand to play the part of another process.
 */
#include "platform/folders.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace vesk::platform;

namespace {

// Each test gets its own registry file below a fresh VESK_HOME.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old value is read before anything can fail: googletest calls TearDown() even after a
        // failed assertion in SetUp(), and TearDown() writes this value back.
        fOldHome = qgetenv("VESK_HOME");
        ASSERT_TRUE(fHome.isValid());
        qputenv("VESK_HOME", fHome.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("VESK_HOME", fOldHome); }

    QByteArray fOldHome;
    // googletest builds a new fixture object for each test, so each gets its own folder. The
    // folder is deleted with the object, after TearDown().
    QTemporaryDir fHome;
};

} // namespace

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirCase)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\vesk\\Tessaro\\Settings"), true));
    EXPECT_TRUE(reg.WriteString(QStringLiteral("ActiveProject"), QStringLiteral("/p/a.veskiot")));
    // Differs from the first name only in case, so it replaces the data of the same value. The
    // spelling of the first write stays.
    EXPECT_TRUE(reg.WriteString(QStringLiteral("ACTIVEPROJECT"), QStringLiteral("/p/b.veskiot")));
    EXPECT_EQ(reg.GetValueNames(), QStringList { QStringLiteral("ActiveProject") });
    EXPECT_EQ(reg.ReadString(QStringLiteral("activeproject")), QStringLiteral("/p/b.veskiot"));

    TRegistry other;
    ASSERT_TRUE(other.OpenKey(QStringLiteral("\\SOFTWARE\\VESK\\tessaro"), false));
    EXPECT_EQ(other.GetKeyNames(), QStringList { QStringLiteral("Settings") });
    // The path is reported as the keys were first spelled, not as this object asked for them.
    EXPECT_EQ(other.CurrentPath(), QStringLiteral("\\Software\\vesk\\Tessaro"));
    ASSERT_TRUE(other.OpenKey(QStringLiteral("settings"), false)); // relative to the open key
    EXPECT_EQ(other.CurrentPath(), QStringLiteral("\\Software\\vesk\\Tessaro\\Settings"));
}

TEST_F(RegistryTest, TypedValuesSurviveAFreshLoad)
{
    // The length is given because the data starts with a zero byte; without it QByteArray would
    // take the text as ending there and be empty.
    const QByteArray blob("\x00\x01\xff\x7f", 4);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\vesk\\Tessaro\\Forms\\Main\\Settings"), true));
        EXPECT_TRUE(reg.WriteInteger(QStringLiteral("Left"), -12));
        EXPECT_TRUE(reg.WriteString(QStringLiteral("Caption"), QStringLiteral("Grüße \"x\"\r\n")));
        EXPECT_TRUE(reg.WriteBinaryData(QStringLiteral("Blob"), blob));
    }
    // Another process' view: change the file's identity by rewriting it.
    const QString file = TRegistry::FileName();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    f.close();
    // Removing the file first makes the next open create a new one instead of emptying the old
    // one. The bytes stay the same, so the values must come through unchanged.
    QFile::remove(file);
    QFile w(file);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    w.write(content);
    w.close();

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\vesk\\Tessaro\\Forms\\Main\\Settings")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Left")), -12);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Left")), TRegDataType::rdInteger);
    // Umlauts, quotes and a line break have to survive the escaping in the file in both
    // directions.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Caption")), QStringLiteral("Grüße \"x\"\r\n"));
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Blob")), blob);
    // A value of another type reads as the default.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Left"), QStringLiteral("d")), QStringLiteral("d"));
    // The text is not converted to a number: the caller's default 7 comes back, just as for a
    // value that does not exist.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Caption"), 7), 7);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Missing"), 7), 7);
    // Read-only keys refuse writes.
    EXPECT_FALSE(reg.WriteInteger(QStringLiteral("Left"), 1));
    // The refused write must not have changed the value this object reads either.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Left")), -12);
}

TEST_F(RegistryTest, SavesAtomicallyIntoAPrivateFile)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\vesk\\Tessaro"), true));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("A"), QStringLiteral("1")));
    // The file is examined while the key is still open, so WriteString() itself must have saved
    // it, without a close or flush.
    const QFileInfo file(TRegistry::FileName());
    EXPECT_TRUE(file.absoluteFilePath().startsWith(qEnvironmentVariable("VESK_HOME")));
    // Only group and other rights are tested; what the owner may do is left open.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    // Only the registry file: no temporary left behind.
    EXPECT_EQ(QDir(file.absolutePath()).entryList(QDir::Files), QStringList { file.fileName() });
}

// Every save writes a new file in the old one's place: its inode tells saves apart.
static ino_t FileIdentity()
{
    // 0 stands for a file that is not there. Callers must rule it out before comparing, or two
    // failed lookups would look like an unchanged file.
    struct stat st {};
    return ::stat(QFile::encodeName(TRegistry::FileName()).constData(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(RegistryTest, AValueWrittenAsItStandsIsNotSavedAgain)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\vesk\\Tessaro\\Settings"), true));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("A"), QStringLiteral("1")));
    ASSERT_TRUE(reg.WriteInteger(QStringLiteral("N"), 5));
    const ino_t saved = FileIdentity();
    ASSERT_NE(saved, ino_t(0));
    // The name differs in case only and the data is equal, so this counts as the value as it
    // stands.
    EXPECT_TRUE(reg.WriteString(QStringLiteral("a"), QStringLiteral("1")));
    EXPECT_TRUE(reg.WriteInteger(QStringLiteral("N"), 5));
    EXPECT_EQ(FileIdentity(), saved);
    // Another value, or the same text as another type, is saved.
    EXPECT_TRUE(reg.WriteString(QStringLiteral("N"), QStringLiteral("5")));
    EXPECT_NE(FileIdentity(), saved);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("N")), TRegDataType::rdString);

    // Another process changed the file: the write compares with what the file holds now.
    {
        QFile f(TRegistry::FileName());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray content = f.readAll();
        f.close();
        // The edit relies on the exact spacing of the saved JSON. Without this check a changed
        // layout would make the replacement do nothing, and the test would pass without another
        // process's change.
        ASSERT_TRUE(content.contains("\"Data\": \"1\""));
        content.replace("\"Data\": \"1\"", "\"Data\": \"2\"");
        QFile::remove(TRegistry::FileName());
        // The block's end closes this file and writes out its buffer, so the new content is on
        // disk before the registry is used again.
        QFile w(TRegistry::FileName());
        ASSERT_TRUE(w.open(QIODevice::WriteOnly));
        w.write(content);
    }
    // This object last wrote "1", but the file now says "2". Comparing with the remembered value
    // would skip the save and leave "2" in place.
    EXPECT_TRUE(reg.WriteString(QStringLiteral("A"), QStringLiteral("1")));
    QFile f(TRegistry::FileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("\"Data\": \"1\""));
}

TEST_F(RegistryTest, DeleteKeyRemovesTheSubtree)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\vesk\\Tessaro\\Forms\\A\\Columns"), true));
    ASSERT_TRUE(reg.WriteInteger(QStringLiteral("Columns[0].Width"), 100));
    reg.CloseKey();
    // The key is named in full and in other letter case, and it still holds the subkey "Columns",
    // which must go with it.
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("\\software\\vesk\\tessaro\\forms\\a")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Software\\vesk\\Tessaro\\Forms\\A")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Software\\vesk\\Tessaro\\Forms")));
    // A second delete finds nothing and says so by returning false.
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\Software\\vesk\\Tessaro\\Forms\\A")));
    // With false as the second argument a missing key is reported, not created.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\Software\\Nothing"), false));
}

TEST_F(RegistryTest, DamagedFileIsKeptAsideNotOverwritten)
{
    // QFile does not create folders, and nothing has been saved yet that could have made this one.
    QDir().mkpath(QFileInfo(TRegistry::FileName()).absolutePath());
    QFile f(TRegistry::FileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The JSON breaks off inside an array, so it cannot be parsed.
    f.write("{ \"Root\": { \"Keys\": [ ");
    f.close();

    TRegistry reg;
    // The unreadable file counts as an empty registry, and the key can then be created and written
    // as usual.
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Software")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\vesk"), true));
    EXPECT_TRUE(reg.WriteInteger(QStringLiteral("X"), 1));
    QFile aside(TRegistry::FileName() + QStringLiteral(".damaged"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // The bytes set aside must be exactly the damaged ones, so that nothing in them is lost.
    EXPECT_EQ(aside.readAll(), QByteArray("{ \"Root\": { \"Keys\": [ "));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("X")), 1);
}

TEST_F(RegistryTest, ParallelWritersLoseNothing)
{
    // The 8 threads make 200 writes to one file, each thread through its own object and key. A
    // save based on an outdated copy of the file would drop values of other threads, which the
    // counts below would show.
    constexpr int kThreads = 8, kValues = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            TRegistry reg;
            // A thread that cannot open its key just ends; the failure shows in the main thread,
            // where that key cannot be opened or lacks its values.
            if (!reg.OpenKey(QStringLiteral("\\Software\\vesk\\T%1").arg(t), true))
                return;
            for (int i = 0; i < kValues; ++i)
                reg.WriteInteger(QStringLiteral("V%1").arg(i), t * 1000 + i);
        });
    }
    for (auto& th : threads)
        th.join();
    TRegistry reg;
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\vesk\\T%1").arg(t)));
        EXPECT_EQ(reg.GetValueNames().size(), kValues);
        // The number names its writer: thread 3 stores 3 * 1000 + 24 = 3024 last. As i stays below
        // 1000, no two threads write the same number.
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("V%1").arg(kValues - 1)), t * 1000 + kValues - 1);
    }
}

TEST_F(RegistryTest, MachineRootReadsTheOsDescription)
{
    // The setting is static and so reaches beyond this object; the call at the end of the test
    // resets it.
    TRegistry::SetOsReleaseFile(QStringLiteral(VESK_TEST_DATA_DIR "/platform/os-release"));
    TRegistry reg(TRegistryRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")));
    // The values under this Windows key come from the os-release test file, so these expectations
    // and that file must change together.
    EXPECT_EQ(reg.ReadString(QStringLiteral("ProductName")), QStringLiteral("Debian GNU/Linux"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("DisplayVersion")), QStringLiteral("12 (bookworm)"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("ReleaseId")), QStringLiteral("12"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("CurrentBuildNumber")), QStringLiteral("20240101"));
    EXPECT_FALSE(reg.WriteString(QStringLiteral("ProductName"), QStringLiteral("x")));
    TRegistry writer(TRegistryRoot::LocalMachine);
    // Asking for creation does not help: the machine root refuses a new key, not only writes
    // through a key opened for reading.
    EXPECT_FALSE(writer.OpenKey(QStringLiteral("\\SOFTWARE\\New"), true));
    TRegistry::SetOsReleaseFile({});
}

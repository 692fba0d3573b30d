// The shared root store and the TLS module's start-up: which sources fill
// the store, how its source text reads, refilling, a failing OpenSSL, and
// contexts on several threads asking for the store at once.
#include "net/openssl_loader.h"
#include "net/ssl_context.h"
#include "net/ssl_root_store.h"
#include "net/x509_base.h"
#include "platform/log_file.h"
#include "x509_test_util.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/x509_vfy.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace x509_test;

namespace {

int CertBlocks(const QByteArray& aPem) { return int(aPem.count("-----BEGIN CERTIFICATE-----")); }

// Points the store's sources at test files in a private folder and at files
// in the OpenSSL data folder, and puts everything back afterwards.
class RootStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The data folder is known once OpenSSL was loaded.
        LoadOpenSsl();
        UnloadOpenSsl();
        fDataFolder = OpenSslState().DllFolder;
        ASSERT_FALSE(fDataFolder.isEmpty());
        fSaved = SslRootStoreSources();
        SslRootStoreSources().BundleFile = fDir.filePath(QStringLiteral("bundle.pem"));
        SslRootStoreSources().NetRootCAPem.clear();
    }
    void TearDown() override
    {
        SslRootStoreSources() = fSaved;
        for (const char* name : {"DefRootCABundle.pem", "ExtraRootCABundle.pem", "ExtraRootCABundle.txt"})
            QFile::remove(fDataFolder + QLatin1String(name));
    }
    void WriteBundle(const QStringList& aFixtures)
    {
        QByteArray pem;
        for (const QString& f : aFixtures)
            pem += FileBytes(Fixture(f));
        WriteFile(SslRootStoreSources().BundleFile, pem);
    }
    void WriteData(const char* aName, const QByteArray& aBytes) { WriteFile(fDataFolder + QLatin1String(aName), aBytes); }
    bool Verifies(const TSslRootCAStore& aStore, const char* aLeaf)
    {
        TX509Base leaf(nullptr);
        leaf.LoadFromFile(Fixture(QLatin1String(aLeaf)));
        X509_STORE_CTX* ctx = X509_STORE_CTX_new();
        X509_STORE_CTX_init(ctx, aStore.X509Store(), leaf.GetX509(), nullptr);
        const bool ok = X509_verify_cert(ctx) == 1;
        X509_STORE_CTX_free(ctx);
        return ok;
    }

    QTemporaryDir fDir;
    QString fDataFolder;
    TSslRootStoreSources fSaved;
};

} // namespace

TEST_F(RootStore, SystemBundleFillsTheStore)
{
    const QString system = fSaved.BundleFile;
    ASSERT_TRUE(QFileInfo::exists(system)) << "the ca-certificates package is missing";
    SslRootStoreSources().BundleFile = system;
    TSslRootCAStore store(nullptr, true);
    store.Initialise();
    EXPECT_TRUE(store.InitFlag());
    EXPECT_EQ(store.CAStoreSource(), QStringLiteral("RootCaCertsBundle"));
    EXPECT_EQ(store.Count(), CertBlocks(FileBytes(system)));
    EXPECT_NE(store.X509Store(), nullptr);
    EXPECT_EQ(SslRootBundleVersion(), QFileInfo(system).lastModified().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(SslRootBundleTitle(), QStringLiteral("RootCaCertsBundle"));
}

TEST_F(RootStore, SourcesAddUpInOrder)
{
    // bundle: the root; own root: the DST root; extra: the intermediate.
    WriteBundle({QStringLiteral("root.pem")});
    SslRootStoreSources().NetRootCAPem = FileBytes(Fixture(QStringLiteral("dstroot.pem")));
    WriteData("ExtraRootCABundle.pem", FileBytes(Fixture(QStringLiteral("inter.pem"))));
    TSslRootCAStore store(nullptr, true);
    store.Initialise();
    EXPECT_TRUE(store.InitFlag());
    EXPECT_EQ(store.CAStoreSource(), QStringLiteral("RootCaCertsBundle + NET + Extra"));
    EXPECT_EQ(store.Count(), 3);
    // The extra intermediate lets a leaf verify without sending its chain.
    EXPECT_TRUE(Verifies(store, "leaf.pem"));
}

TEST_F(RootStore, FallbacksWithoutTheBundle)
{
    // No bundle, a default file in the data folder: its full path is the source.
    WriteData("DefRootCABundle.pem", FileBytes(Fixture(QStringLiteral("root.pem"))));
    SslRootStoreSources().NetRootCAPem = FileBytes(Fixture(QStringLiteral("dstroot.pem")));
    {
        TSslRootCAStore store(nullptr, true);
        store.Initialise();
        EXPECT_TRUE(store.InitFlag());
        EXPECT_EQ(store.CAStoreSource(), fDataFolder + QStringLiteral("DefRootCABundle.pem + NET"));
        EXPECT_EQ(store.Count(), 2);
    }
    // Neither: only the own root and an extra file that adds nothing; the
    // main set decides the flag.
    QFile::remove(fDataFolder + QStringLiteral("DefRootCABundle.pem"));
    WriteData("ExtraRootCABundle.txt", FileBytes(Fixture(QStringLiteral("inter.pem"))));
    TSslRootCAStore store(nullptr, true);
    store.ExtraRootFile = QStringLiteral("ExtraRootCABundle.txt");
    store.Initialise();
    EXPECT_FALSE(store.InitFlag());
    EXPECT_EQ(store.CAStoreSource(), QStringLiteral(" + NET + Extra"));
    EXPECT_EQ(store.Count(), 1);
}

TEST_F(RootStore, BundleInTheCurrentFolderIsNotTrusted)
{
    // No system bundle and no file in the data folder: a bundle beside the
    // working folder is left alone.
    QFile::remove(fDataFolder + QStringLiteral("DefRootCABundle.pem"));
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    QFile::copy(Fixture(QStringLiteral("root.pem")), work.filePath(QStringLiteral("DefRootCABundle.pem")));
    const QString before = QDir::currentPath();
    QDir::setCurrent(work.path());
    TSslRootCAStore store(nullptr, true);
    store.Initialise();
    QDir::setCurrent(before);
    EXPECT_FALSE(store.InitFlag());
    EXPECT_EQ(store.Count(), 0);
}

TEST_F(RootStore, SecondInitialiseKeepsResetReloads)
{
    WriteBundle({QStringLiteral("root.pem")});
    TSslRootCAStore store(nullptr, true);
    store.Initialise();
    ASSERT_EQ(store.Count(), 1);
    X509_STORE* first = store.X509Store();

    WriteBundle({QStringLiteral("root.pem"), QStringLiteral("dstroot.pem")});
    store.Initialise();
    EXPECT_EQ(store.Count(), 1);
    EXPECT_EQ(store.X509Store(), first);

    store.Reset();
    EXPECT_FALSE(store.InitFlag());
    EXPECT_EQ(store.Count(), 0);
    EXPECT_EQ(store.X509Store(), nullptr);
    EXPECT_EQ(store.CAStoreSource(), QStringLiteral("RootCaCertsBundle"));
    store.Initialise();
    EXPECT_TRUE(store.InitFlag());
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(store.CAStoreSource(), QStringLiteral("RootCaCertsBundle"));
}

TEST_F(RootStore, DamagedBundleKeepsWhatReads)
{
    QByteArray pem = FileBytes(Fixture(QStringLiteral("root.pem")));
    QByteArray broken = FileBytes(Fixture(QStringLiteral("inter.pem")));
    broken[broken.indexOf('\n') + 10] = '*';
    WriteFile(SslRootStoreSources().BundleFile, broken + pem + QByteArray("-----BEGIN CERTIFICATE-----\ngarbage"));
    TSslRootCAStore store(nullptr, true);
    store.Initialise();
    EXPECT_TRUE(store.InitFlag());
    EXPECT_EQ(store.Count(), 1);
}

TEST_F(RootStore, StartupAndShutdownGiveBackWhatTheyTook)
{
    WriteBundle({QStringLiteral("root.pem")});
    ASSERT_EQ(SslRootCAStore(), nullptr);
    const uint32_t before = OpenSslState().LoadCount;
    SslModuleStartup();
    ASSERT_NE(SslRootCAStore(), nullptr);
    EXPECT_TRUE(SslRootCAStore()->InitFlag());
    const uint32_t started = OpenSslState().LoadCount;
    EXPECT_GT(started, before);
    // Refilling after a reset takes no further use of its own.
    SslRootCAStore()->Reset();
    SslRootCAStore()->Initialise();
    EXPECT_EQ(OpenSslState().LoadCount, started);
    // Start-up runs once; the matching shut-downs end it.
    SslModuleStartup();
    EXPECT_EQ(OpenSslState().LoadCount, started);
    SslModuleShutdown();
    EXPECT_NE(SslRootCAStore(), nullptr);
    SslModuleShutdown();
    EXPECT_EQ(SslRootCAStore(), nullptr);
    EXPECT_EQ(OpenSslState().LoadCount, before);
    EXPECT_TRUE(SslRootBundleTitle().isEmpty());
}

// The program reads the roots beside its start-up: the store starts empty
// and whoever asks first fills it once, the others wait for that.
TEST_F(RootStore, StartupCanLeaveTheRootsToTheirFirstUser)
{
    WriteBundle({QStringLiteral("root.pem")});
    SslModuleStartup(false);
    TSslRootCAStore* store = SslRootCAStore();
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->InitFlag());
    EXPECT_EQ(store->Count(), 0);
    std::thread reader([store] { store->Initialise(); });
    store->Initialise();
    reader.join();
    EXPECT_TRUE(store->InitFlag());
    EXPECT_EQ(store->Count(), 1);
    SslModuleShutdown();
    EXPECT_EQ(SslRootCAStore(), nullptr);
}

TEST_F(RootStore, UnusableOpenSslStartsSilently)
{
    if (IsOpenSslLoaded())
        GTEST_SKIP() << "OpenSSL is held by an earlier test of this process";
    WriteBundle({QStringLiteral("root.pem")});
    TOpenSslLoaderHooks hooks;
    hooks.VersionNum = [] { return uint32_t(0x101010FF); }; // 1.1.1: refused
    SetOpenSslLoaderHooks(hooks);
    EXPECT_NO_THROW(SslModuleStartup());
    ASSERT_NE(SslRootCAStore(), nullptr);
    EXPECT_FALSE(SslRootCAStore()->InitFlag());
    EXPECT_EQ(SslRootCAStore()->Count(), 0);
    EXPECT_EQ(OpenSslState().LoadCount, 0u);
    // A context that wants the store later meets the loader's error.
    TSslContext ctx(nullptr);
    EXPECT_ANY_THROW(ctx.InitContext());
    SslModuleShutdown();
    EXPECT_EQ(OpenSslState().LoadCount, 0u);
    SetOpenSslLoaderHooks({});
}

// The start goes on without a usable OpenSSL, but the store keeps why and
// the program's log has a row for it.
TEST_F(RootStore, UnusableOpenSslLeavesTheErrorAndALogRow)
{
    if (IsOpenSslLoaded())
        GTEST_SKIP() << "OpenSSL is held by an earlier test of this process";
    WriteBundle({QStringLiteral("root.pem")});
    const QString logFile = fDir.filePath(QStringLiteral("program.log"));
    LogStart(logFile);
    TOpenSslLoaderHooks hooks;
    hooks.VersionNum = [] { return uint32_t(0x101010FF); }; // 1.1.1: refused
    SetOpenSslLoaderHooks(hooks);
    SslModuleStartup();
    const QString error = SslRootCAStore() ? SslRootCAStore()->LastError() : QString();
    SslModuleShutdown();
    SetOpenSslLoaderHooks({});
    LogEnd();
    EXPECT_FALSE(error.isEmpty());
    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    EXPECT_EQ(log.count(QStringLiteral("TSslRootCAStore.Initialise: ")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(error)) << log.toStdString();

    // A fill that works clears it.
    TSslRootCAStore store(nullptr, true);
    store.Initialise();
    EXPECT_TRUE(store.InitFlag());
    EXPECT_TRUE(store.LastError().isEmpty());
}

// Contexts on several threads find the store empty and fill it at once:
// one fill, every context trusts the roots.
TEST_F(RootStore, ContextsFillTheStoreOnceAcrossThreads)
{
    WriteBundle({QStringLiteral("root.pem"), QStringLiteral("dstroot.pem")});
    WriteData("ExtraRootCABundle.pem", FileBytes(Fixture(QStringLiteral("inter.pem"))));
    SslModuleStartup();
    TSslRootCAStore* store = SslRootCAStore();
    ASSERT_NE(store, nullptr);
    constexpr int kThreads = 6;
    constexpr int kRounds = 4;
    std::atomic<int> failures{0};
    for (int round = 0; round < kRounds; ++round) {
        store->Reset();
        std::vector<std::thread> threads;
        std::atomic<bool> go{false};
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                TSslContext ctx(nullptr);
                ctx.SetUseSharedCAStore(true);
                ctx.SetSslVerifyPeer(true);
                try {
                    ctx.InitContext();
                    if (ctx.GetCAStoreTotal() != 3)
                        ++failures;
                } catch (const std::exception&) {
                    ++failures;
                }
            });
        }
        go = true;
        for (std::thread& t : threads)
            t.join();
        EXPECT_TRUE(store->InitFlag());
        EXPECT_EQ(store->Count(), 3);
        EXPECT_EQ(store->CAStoreSource(), QStringLiteral("RootCaCertsBundle + Extra"));
    }
    EXPECT_EQ(failures.load(), 0);
    SslModuleShutdown();
}

// OpenSSL loader: counted use of the linked libraries, version window,
// function tables with their failure texts.
#include "net/openssl_loader.h"
#include "platform/folders.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <openssl/objects.h>
#include <openssl/opensslv.h>
#include <openssl/ssl.h>

#include <set>
#include <string>

namespace {

class OpenSslLoaderTest : public ::testing::Test
{
protected:
    // Other parts of the test program may hold OpenSSL when these tests run
    // in the same process (a digest loads it once for good): their uses are
    // set aside, so that each test starts from an unloaded library, and given
    // back afterwards.
    void SetUp() override
    {
        fOtherUses = OpenSslState().LoadCount;
        while (OpenSslState().LoadCount > 0)
            UnloadOpenSsl();
    }
    void TearDown() override
    {
        while (OpenSslState().LoadCount > 0)
            UnloadOpenSsl();
        SetOpenSslLoaderHooks({});
        for (uint32_t i = 0; i < fOtherUses; ++i)
            LoadOpenSsl();
    }

    // A lookup that hides the given names of one library.
    static void HideNames(TOpenSslLibrary aLib, std::set<std::string> aNames)
    {
        TOpenSslLoaderHooks hooks;
        hooks.Lookup = [aLib, aNames](TOpenSslLibrary aWhich, const char* aName) -> void* {
            if (aWhich == aLib && aNames.count(aName))
                return nullptr;
            return dlsym(RTLD_DEFAULT, aName);
        };
        SetOpenSslLoaderHooks(hooks);
    }

    static QString ThrownText(void (*aCall)())
    {
        try {
            aCall();
        } catch (const EVeskError& e) {
            return e.Message();
        }
        return QString();
    }

private:
    uint32_t fOtherUses = 0;
};

TEST_F(OpenSslLoaderTest, TwoLoadsAndOneUnloadKeepTheLibrariesInUse)
{
    LoadOpenSsl();
    LoadOpenSsl();
    UnloadOpenSsl();
    const TOpenSslLoaderState& s = OpenSslState();
    EXPECT_EQ(s.LoadCount, 1u);
    EXPECT_NE(s.LibCryptoHandle, nullptr);
    EXPECT_NE(s.LibSslHandle, nullptr);
    EXPECT_GE(s.VersionNum, OSSL_VER_MIN);
    EXPECT_LE(s.VersionNum, OSSL_VER_MAX);
    EXPECT_EQ(s.Major, 3u);
    EXPECT_TRUE(QFileInfo(s.LibCryptoPath).fileName().startsWith(QLatin1String("libcrypto.so")));
    EXPECT_TRUE(QFileInfo(s.LibSslPath).fileName().startsWith(QLatin1String("libssl.so")));
    EXPECT_EQ(s.DllFolder, vesk::platform::MachineDataFolder() + QStringLiteral("/NET-OpenSSL/"));
    EXPECT_TRUE(QDir(s.DllFolder).exists());
    EXPECT_EQ(s.CertsFolder, s.DllFolder + QStringLiteral("NET-Certs/"));
    EXPECT_EQ(s.RootCAsFolder, s.DllFolder + QStringLiteral("NET-RootCAs/"));

    UnloadOpenSsl();
    EXPECT_EQ(s.LoadCount, 0u);
    EXPECT_EQ(s.LibCryptoHandle, nullptr);
    EXPECT_EQ(s.LibSslHandle, nullptr);
    EXPECT_NE(s.VersionNum, 0u) << "the version stays known after unloading";
    UnloadOpenSsl(); // one too many does nothing
    EXPECT_EQ(s.LoadCount, 0u);
}

TEST_F(OpenSslLoaderTest, VersionOutsideThreeIsRefusedWithItsNumber)
{
    const QString path = [] { LoadOpenSsl(); QString p = OpenSslState().LibCryptoPath; UnloadOpenSsl(); return p; }();
    for (uint32_t version : {0x1010117Fu, 0x40000000u, 0x2FFFFFFFu}) {
        TOpenSslLoaderHooks hooks;
        hooks.VersionNum = [version] { return version; };
        SetOpenSslLoaderHooks(hooks);
        const QString hex = QStringLiteral("%1").arg(version, 8, 16, QLatin1Char('0')).toUpper();
        const QString expected = QStringLiteral("Unsupported OpenSSL version (0x") + hex +
                                 QStringLiteral(") !\r\nSupported versions are 0x30000000 - 0x3FFFFFFF\r\n"
                                                "FileName: ") +
                                 path;
        try {
            LoadOpenSsl();
            ADD_FAILURE() << "loaded version " << std::hex << version;
        } catch (const ENetLibeayException& e) {
            EXPECT_EQ(e.Message(), expected);
        }
        EXPECT_EQ(OpenSslState().VersionNum, OSSL_VER_FAILED);
        EXPECT_EQ(OpenSslState().LoadCount, 0u);
        EXPECT_EQ(OpenSslState().LibCryptoHandle, nullptr);
        EXPECT_EQ(OpenSslState().LastError, expected);
    }
    SetOpenSslLoaderHooks({});
    LoadOpenSsl();
    EXPECT_EQ(OpenSslState().VersionNum, uint32_t(OpenSSL_version_num()));
}

TEST_F(OpenSslLoaderTest, MissingNamesAreListedByTable)
{
    LoadOpenSsl();
    const QString crypto = OpenSslState().LibCryptoPath;
    const QString ssl = OpenSslState().LibSslPath;
    UnloadOpenSsl();

    HideNames(oslCrypto, {"X509_new", "EVP_sha1"});
    EXPECT_EQ(ThrownText(&LoadOpenSsl),
              QStringLiteral("Unable to load ") + crypto + QStringLiteral(". Can not find: EVP_sha1, X509_new, "));
    EXPECT_EQ(OpenSslState().VersionNum, OSSL_VER_FAILED);
    EXPECT_EQ(OpenSslState().LoadCount, 0u);
    // libcrypto stays attached with the failed version: later loads fail at once.
    EXPECT_EQ(ThrownText(&LoadOpenSsl), QStringLiteral("Failed to load OpenSSL file ") + crypto);

    HideNames(oslCrypto, {"RSA_free"});
    EXPECT_EQ(ThrownText(&LoadOpenSsl),
              QStringLiteral("Unable to load ") + crypto + QStringLiteral(" Deprecated Eports. Can not find: RSA_free, "));

    HideNames(oslSsl, {"SSL_new", "SSL_get1_peer_certificate"});
    try {
        LoadOpenSsl();
        ADD_FAILURE() << "loaded without SSL_new";
    } catch (const ENetSsleayException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to load ") + ssl +
                                   QStringLiteral(". Can not find: SSL_new, SSL_get1_peer_certificate, "));
    }

    // Without OpenSSL_version_num the file is no OpenSSL at all.
    HideNames(oslCrypto, {"OpenSSL_version_num"});
    EXPECT_EQ(ThrownText(&LoadOpenSsl), QStringLiteral("Failed to load OpenSSL file: ") + crypto +
                                            QStringLiteral(" - OpenSSL_version_num Not Found"));
    EXPECT_EQ(OpenSslState().Major, 0u);
}

// The program is not linked with OpenSSL: every function it calls beyond the
// three tables is checked at the load as well, so a library that lacks one
// fails there by name instead of at the first call.
TEST_F(OpenSslLoaderTest, FurtherCalledFunctionsAreCheckedAtTheLoad)
{
    LoadOpenSsl();
    const QString ssl = OpenSslState().LibSslPath;
    EXPECT_NE(OpenSslProc("X509_up_ref"), nullptr);
    EXPECT_NE(OpenSslProc("OpenSSL_version_num"), nullptr);
    UnloadOpenSsl();

    HideNames(oslSsl, {"X509_up_ref", "SSL_CTX_set0_tmp_dh_pkey"});
    EXPECT_EQ(ThrownText(&LoadOpenSsl), QStringLiteral("Unable to load ") + ssl +
                                            QStringLiteral(". Can not find: SSL_CTX_set0_tmp_dh_pkey, X509_up_ref, "));
    EXPECT_EQ(OpenSslState().LoadCount, 0u);
}

// A call the library lacks is an error naming it, not a jump to nowhere.
TEST(OpenSslCalls, UnknownFunctionIsNamedInTheError)
{
    EXPECT_NE(ResolveOpenSslCall("SSL_new"), nullptr);
    try {
        ResolveOpenSslCall("SSL_no_such_function");
        ADD_FAILURE() << "resolved a function OpenSSL does not have";
    } catch (const ENetSsleayException& e) {
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral(". Can not find: SSL_no_such_function, "))) << e.Message().toStdString();
    }
}

TEST_F(OpenSslLoaderTest, TablesBindByVersionRange)
{
    EXPECT_EQ(OpenSslTable(ostCryptoMain).size(), 686u);
    EXPECT_EQ(OpenSslTable(ostCryptoSecond).size(), 158u);
    EXPECT_EQ(OpenSslTable(ostSsl).size(), 177u);
    LoadOpenSsl();
    EXPECT_NE(OpenSslProc("X509_new"), nullptr);
    EXPECT_NE(OpenSslProc("RSA_get_version"), nullptr);
    EXPECT_NE(OpenSslProc("SSL_get1_peer_certificate"), nullptr);
    EXPECT_EQ(OpenSslProc("SSL_get_peer_certificate"), nullptr) << "1.1.1 only";
    // The 3.2 functions are there exactly when the library is 3.2 or later.
    const bool is32 = OpenSSL_version_num() >= 0x30200000;
    EXPECT_EQ(OpenSslProc("SSL_get0_group_name") != nullptr, is32);
    EXPECT_EQ(OpenSslProc("SSL_CTX_set1_client_cert_type") != nullptr, is32);
}

TEST_F(OpenSslLoaderTest, AcmeIdentifierIsRegisteredOnce)
{
    LoadOpenSsl();
    const int nid = OpenSslState().AcmeIdentifierNid;
    ASSERT_NE(nid, NID_undef);
    EXPECT_EQ(OBJ_txt2nid("1.3.6.1.5.5.7.1.31"), nid);
    UnloadOpenSsl();
    LoadOpenSsl();
    EXPECT_EQ(OpenSslState().AcmeIdentifierNid, nid);
    EXPECT_EQ(OBJ_txt2nid("1.3.6.1.5.5.7.1.31"), nid);
}

TEST(OpenSslNames, HandshakeStatesAreNamedInStateOrder)
{
    EXPECT_EQ(SslHandshakeStateName(TLS_ST_BEFORE), QStringLiteral("TLS_ST_Before"));
    EXPECT_EQ(SslHandshakeStateName(TLS_ST_OK), QStringLiteral("TLS_ST_OK"));
    EXPECT_EQ(SslHandshakeStateName(TLS_ST_CW_CLNT_HELLO), QStringLiteral("TLS_ST_CW_Clnt_Hello"));
    EXPECT_EQ(SslHandshakeStateName(TLS_ST_SR_END_OF_EARLY_DATA), QStringLiteral("TLS_ST_SR_End_Of_Early_Data"));
    EXPECT_EQ(SslHandshakeStateName(999), QStringLiteral("999"));
    EXPECT_EQ(GSslBufferSize, 16384);
}

} // namespace

// TLS contexts: defaults, building the OpenSSL context, protocol presets,
// setting forms, log lines and errors, key material and trust data, and
// handshakes against "openssl s_server" and "openssl s_client".
#include "net/net_logger.h"
#include "net/openssl_loader.h"
#include "net/ssl_context.h"
#include "net/ssl_root_store.h"
#include "net/x509_base.h"
#include "net/x509_list.h"
#include "tls_test_peer.h"
#include "x509_test_util.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <functional>

using namespace x509_test;
using namespace tls_test;

namespace {

// Runs the call and returns the text of the EVeskError it throws, so that a test can compare
// messages directly. Without an exception the fixed fallback text comes back, which fails a
// comparison and says why. Exceptions of another type are not caught here and fail the test in
// googletest.
QString Thrown(const std::function<void()>& aCall)
{
    try {
        aCall();
    } catch (const EVeskError& e) {
        return e.Message();
    }
    return QStringLiteral("(nothing thrown)");
}

QStringList FixtureLines(const char* aName)
{
    return QString::fromLatin1(FileBytes(Fixture(QLatin1String(aName)))).split(u'\n', Qt::SkipEmptyParts);
}

// Copies the certificates of the context's store into a temporary list and looks for an exact
// match of the subject common name. An empty store skips the loop and gives false.
bool StoreHoldsSubject(TSslContext& aCtx, const QString& aCommonName)
{
    TX509List list(nullptr);
    aCtx.SslGetAllCerts(&list);
    for (int i = 0; i < list.Count(); ++i)
        if (list.X509Base(i)->SubjectCName() == aCommonName)
            return true;
    return false;
}

// A server context with the leaf and its intermediate.
void MakeServer(TSslContext& aCtx)
{
    // This only stores settings. The caller still has to call InitContext before using SslCtxPtr,
    // and may add further settings before that.
    aCtx.SetSslCertFile(Fixture(QStringLiteral("chain.pem")));
    aCtx.SetSslPrivKeyFile(Fixture(QStringLiteral("leaf.key")));
    // A server context that verifies its peer would ask the client for a certificate. These tests
    // use clients that have none.
    aCtx.SetSslVerifyPeer(false);
}

// Runs a memory handshake between a bare OpenSSL client and a server made
// from aServer; returns the client connection (caller frees) or nil.
SSL* MemoryHandshake(TSslContext& aServer, SSL_CTX* aClientCtx)
{
    // InitContext must have run on aServer, because SslCtxPtr is null before it.
    SSL* server = SSL_new(aServer.SslCtxPtr());
    SSL* client = SSL_new(aClientCtx);
    BIO* sBio = nullptr;
    BIO* cBio = nullptr;
    // The pair is two linked memory buffers: what one side writes, the other reads, so no socket
    // or thread is needed. Size 0 selects OpenSSL's default buffer size.
    BIO_new_bio_pair(&sBio, 0, &cBio, 0);
    // One BIO serves for both reading and writing, and the connection takes ownership of it.
    // SSL_free on each side therefore releases its half of the pair too.
    SSL_set_bio(server, sBio, sBio);
    SSL_set_bio(client, cBio, cBio);
    SSL_set_accept_state(server);
    SSL_set_connect_state(client);
    bool done = false;
    // Each round lets the client and then the server go as far as the buffered data allows. The
    // limit of 100 rounds ends a handshake in which both sides only wait for each other.
    for (int i = 0; i < 100 && !done; ++i) {
        const int c = SSL_do_handshake(client);
        const int s = SSL_do_handshake(server);
        // SSL_do_handshake returns 1 again on a finished connection. The side that finishes first
        // therefore still counts as ready in the round in which the other one completes.
        done = c == 1 && s == 1;
        // Wanting to read or write is normal here, as the other side has not had its turn yet.
        // Another error code means that the handshake has failed, and the loop stops.
        const int ce = c == 1 ? 0 : SSL_get_error(client, c);
        const int se = s == 1 ? 0 : SSL_get_error(server, s);
        if ((ce != 0 && ce != SSL_ERROR_WANT_READ && ce != SSL_ERROR_WANT_WRITE) ||
            (se != 0 && se != SSL_ERROR_WANT_READ && se != SSL_ERROR_WANT_WRITE))
            break;
    }
    if (done)
        SSL_shutdown(server); // a clean end keeps the session in the server's cache
    // The server side goes in either case. A returned client can still be asked for its negotiated
    // values, but it has no partner left to exchange data with.
    SSL_free(server);
    if (!done) {
        SSL_free(client);
        // A failed handshake leaves entries in the thread's OpenSSL error queue. They are removed
        // so that a later call in the same test does not report them as its own.
        ERR_clear_error();
        return nullptr;
    }
    return client;
}

// Gives each test a started SSL module whose shared root store is filled from the test root, and a
// temporary folder of its own. The root store sources are process-wide, so they are saved and put
// back around each test.
class SslContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fSaved = SslRootStoreSources();
        // The bundle has to be redirected before the start-up, so that the shared store is filled
        // from the fixture and trust results do not depend on the machine.
        SslRootStoreSources().BundleFile = Fixture(QStringLiteral("root.pem"));
        SslModuleStartup();
    }
    void TearDown() override
    {
        // Shutting down undoes SetUp in reverse order, before the saved sources return.
        // SslContextAlone relies on it as well: it expects no shared root store in the same
        // process.
        SslModuleShutdown();
        SslRootStoreSources() = fSaved;
    }
    TSslRootStoreSources fSaved;
    // The folder is deleted together with the fixture object, so files written into it need no
    // clean-up in the tests.
    QTemporaryDir fDir;
};

} // namespace

// ---- defaults and building

TEST_F(SslContextTest, DefaultsAreSafeAndNothingIsBuiltYet)
{
    TSslContext ctx(nullptr);
    // InitContext is not called in this test. The getters have to answer from the stored settings,
    // and those that look at the store report null or 0 instead of throwing.
    EXPECT_FALSE(ctx.IsCtxInitialized());
    EXPECT_EQ(ctx.SslCtxPtr(), nullptr);
    EXPECT_TRUE(ctx.SslVerifyPeer());
    EXPECT_EQ(ctx.SslVerifyPeerModesValue(), SSL_VERIFY_PEER);
    EXPECT_EQ(ctx.SslCheckHostFlagsValue(), 0);
    EXPECT_EQ(ctx.SslMinVersion(), sslVerTLS1_2);
    EXPECT_EQ(ctx.SslMaxVersion(), sslVerMax);
    EXPECT_TRUE(ctx.SslOptions2().IsEmpty());
    EXPECT_EQ(ctx.SslCipherList(), QStringLiteral("DEFAULT"));
    EXPECT_EQ(ctx.SslVerifyDepth(), 9);
    EXPECT_EQ(ctx.SslSessionCacheSize(), 20480);
    EXPECT_EQ(ctx.SslDHParamLines().size(), 13);
    // Joining 13 lines puts in 12 line breaks, and the + 2 stands for one more after the last
    // line. The 782 are thus 756 characters of text and 13 times 2 for CR LF.
    EXPECT_EQ(ctx.SslDHParamLines().join(QStringLiteral("\r\n")).size() + 2, 782);
    EXPECT_EQ(ctx.SrvCertTypes(), TTlsCertTypes{CertTypeX509});
    EXPECT_EQ(ctx.GetX509Store(), nullptr);
    EXPECT_EQ(ctx.GetCAStoreTotal(), 0);
    EXPECT_EQ(ctx.SslGetCerts(ctx.SslCertX509()), 0);

    // Everything that works on the OpenSSL context needs one.
    const std::vector<std::function<void()>> calls = {
        [&] { ctx.SetProtoSec(); },
        [&] { ctx.CheckPrivateKey(); },
        [&] { ctx.SslGetAllCiphers(); },
        [&] { ctx.SslBuildCertChain(0); },
        [&] { ctx.LoadPKeyFromFile(Fixture(QStringLiteral("leaf.key"))); },
        [&] { ctx.LoadCertFromChainFile(Fixture(QStringLiteral("leaf.pem"))); },
        [&] { ctx.LoadVerifyLocations(Fixture(QStringLiteral("root.pem")), QString()); },
        [&] { ctx.LoadCrlFromFile(Fixture(QStringLiteral("inter.crl.pem"))); },
        [&] { ctx.LoadDHParamsFromString(ctx.SslDHParamLines().join(u'\n')); },
        [&] { ctx.AddClientCAFromFile(Fixture(QStringLiteral("root.pem"))); },
        [&] { ctx.TrustCert(ctx.SslCertX509()); },
    };
    // The fixture files passed above exist, so the missing context has to be noticed before any
    // other check. The index tells which entry failed: call 3, for example, is SslBuildCertChain.
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(Thrown(calls[i]), QStringLiteral("SSL context not initialized")) << "call " << i;
}

TEST_F(SslContextTest, DefaultContextLoadsTheBuiltInDHGroup)
{
    TSslContext server(nullptr);
    MakeServer(server);
    server.InitContext();
    ASSERT_TRUE(server.IsCtxInitialized());
    EXPECT_TRUE(server.CheckPrivateKey());

    // A client that offers only finite-field Diffie-Hellman gets the 4,096-bit group.
    SSL_CTX* client = SSL_CTX_new(TLS_method());
    // The limit to TLS 1.2 is needed because the cipher list does not govern the TLS 1.3 suites.
    // With TLS 1.3 allowed, the two sides could agree without the DHE cipher.
    SSL_CTX_set_max_proto_version(client, TLS1_2_VERSION);
    SSL_CTX_set_cipher_list(client, "DHE-RSA-AES256-GCM-SHA384");
    SSL* ssl = MemoryHandshake(server, client);
    ASSERT_NE(ssl, nullptr);
    EVP_PKEY* key = nullptr;
    // Seen from the client, the peer's temporary key is the one the server made for this
    // handshake, so its size shows which group was loaded. The caller owns the returned reference
    // and has to free it.
    ASSERT_EQ(SSL_get_peer_tmp_key(ssl, &key), 1);
    EXPECT_EQ(EVP_PKEY_get_base_id(key), EVP_PKEY_DH);
    EXPECT_EQ(EVP_PKEY_get_bits(key), 4096);
    EVP_PKEY_free(key);
    SSL_free(ssl);

    // With a preset no parameters are loaded: the same client finds no cipher.
    TSslContext preset(nullptr);
    MakeServer(preset);
    preset.SetSslCliSecurity(sslCliSecHigh);
    preset.InitContext();
    // Null means that no handshake came about, so there is no connection to free. The client
    // context is the one that worked above, which leaves the preset as the difference.
    EXPECT_EQ(MemoryHandshake(preset, client), nullptr);
    SSL_CTX_free(client);
}

TEST_F(SslContextTest, ProtocolRangeAndPresets)
{
    SSL_CTX* plain = SSL_CTX_new(TLS_method());
    // The limits of an untouched context are read rather than assumed, since the OpenSSL
    // configuration of a system may set them.
    const long defaultMin = SSL_CTX_get_min_proto_version(plain);
    const long defaultMax = SSL_CTX_get_max_proto_version(plain);
    SSL_CTX_free(plain);

    TSslContext ctx(nullptr);
    // The range is reversed on purpose: minimum TLS 1.3, maximum TLS 1.2. InitContext accepts it
    // and leaves both limits as OpenSSL had them.
    ctx.SetSslMinVersion(sslVerTLS1_3);
    ctx.SetSslMaxVersion(sslVerTLS1_2);
    ctx.InitContext();
    EXPECT_EQ(SSL_CTX_get_min_proto_version(ctx.SslCtxPtr()), defaultMin) << "max below min sets no limits";
    EXPECT_EQ(SSL_CTX_get_max_proto_version(ctx.SslCtxPtr()), defaultMax);
    EXPECT_EQ(SSL_CTX_get_security_level(ctx.SslCtxPtr()), 1);

    // A preset reconfigures the live context at once.
    ctx.SetSslCliSecurity(sslCliSecHigh);
    EXPECT_EQ(ctx.SslMinVersion(), sslVerTLS1_2);
    EXPECT_EQ(ctx.SslMaxVersion(), sslVerMax);
    EXPECT_EQ(ctx.SslCipherList(), QStringLiteral("ALL"));
    EXPECT_EQ(ctx.SslSecLevel(), sslSecLevel112bits);
    EXPECT_EQ(SSL_CTX_get_min_proto_version(ctx.SslCtxPtr()), TLS1_2_VERSION);
    // sslVerMax turns into a concrete TLS1_3_VERSION once the range is valid and gets applied to
    // the context.
    EXPECT_EQ(SSL_CTX_get_max_proto_version(ctx.SslCtxPtr()), TLS1_3_VERSION);
    // The 112-bit setting is OpenSSL security level 2. Before the preset the context stood at
    // level 1, which is 80 bits.
    EXPECT_EQ(SSL_CTX_get_security_level(ctx.SslCtxPtr()), 2);

    struct TCase
    {
        TSslCliSecurity Preset;
        TSslVerMethod Min;
        TSslVerMethod Max;
        TSslSecLevel Level;
    };
    // Each row holds a preset with the version range and security level it must leave in the
    // settings. Only the first and third rows go below TLS 1.2.
    const TCase cases[] = {
        {sslCliSecNone, sslVerSSL3, sslVerMax, sslSecLevelAny},
        {sslCliSecTls13Only, sslVerTLS1_3, sslVerTLS1_3, sslSecLevel112bits},
        {sslCliSecBack, sslVerTLS1, sslVerMax, sslSecLevel80bits},
        {sslCliSecHigh192, sslVerTLS1_2, sslVerMax, sslSecLevel192bits},
    };
    // No InitContext here: a preset has to rewrite the settings even when there is no context to
    // reconfigure. A new object per row keeps one preset from hiding what the next one fails to
    // set.
    for (const TCase& c : cases) {
        TSslContext other(nullptr);
        other.SetSslCliSecurity(c.Preset);
        EXPECT_EQ(other.SslMinVersion(), c.Min) << int(c.Preset);
        EXPECT_EQ(other.SslMaxVersion(), c.Max) << int(c.Preset);
        EXPECT_EQ(other.SslSecLevel(), c.Level) << int(c.Preset);
        EXPECT_EQ(other.SslCipherList(), QStringLiteral("ALL"));
    }
}

TEST_F(SslContextTest, SettingForms)
{
    TSslContext ctx(nullptr);
    // sslX509_NO_HOST_CHECK overrides the flags given with it. The value becomes -1 instead of a
    // bit mask, and reading the set back yields that single member.
    ctx.SetSslCheckHostFlags({sslX509_NO_HOST_CHECK, sslX509_CHECK_FLAG_NO_WILDCARDS});
    EXPECT_EQ(ctx.SslCheckHostFlagsValue(), -1);
    EXPECT_EQ(ctx.SslCheckHostFlags(), TSslCheckHostFlags{sslX509_NO_HOST_CHECK});
    ctx.SetSslCheckHostFlags({sslX509_CHECK_FLAG_NO_WILDCARDS, sslX509_CHECK_FLAG_NEVER_CHECK_SUBJECT});
    EXPECT_EQ(ctx.SslCheckHostFlagsValue(), int(X509_CHECK_FLAG_NO_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT));
    EXPECT_EQ(ctx.SslCheckHostFlags(),
              (TSslCheckHostFlags{sslX509_CHECK_FLAG_NO_WILDCARDS, sslX509_CHECK_FLAG_NEVER_CHECK_SUBJECT}));

    // One flag goes in and two come back. X509_V_FLAG_SUITEB_128_LOS is 0x30000 and shares the bit
    // 0x10000 with the LOS_ONLY flag, so the getter reports both. The 192-bit flag, 0x20000,
    // shares no bit with the value and stays out.
    ctx.SetSslVerifyFlags({sslX509_V_FLAG_CRL_CHECK, sslX509_V_FLAG_SUITEB_128_LOS_ONLY});
    EXPECT_EQ(ctx.SslVerifyFlagsValue(), int(X509_V_FLAG_CRL_CHECK | X509_V_FLAG_SUITEB_128_LOS_ONLY));
    EXPECT_EQ(ctx.SslVerifyFlags(), (TSslVerifyFlags{sslX509_V_FLAG_CRL_CHECK, sslX509_V_FLAG_SUITEB_128_LOS_ONLY,
                                                     sslX509_V_FLAG_SUITEB_128_LOS}));

    ctx.SetSslSessionCacheModes({sslSESS_CACHE_SERVER, sslSESS_CACHE_NO_INTERNAL_STORE});
    EXPECT_EQ(ctx.SslSessCacheModeValue(), SSL_SESS_CACHE_SERVER | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    EXPECT_EQ(ctx.SslSessionCacheModes(), (TSslSessCacheModes{sslSESS_CACHE_SERVER, sslSESS_CACHE_NO_INTERNAL_STORE}));

    // The modes are combined bit by bit: 1 for PEER and 2 for FAIL_IF_NO_PEER_CERT give 3.
    ctx.SetSslVerifyPeerModes({SslVerifyMode_PEER, SslVerifyMode_FAIL_IF_NO_PEER_CERT});
    EXPECT_EQ(ctx.SslVerifyPeerModesValue(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT);

    // OpenSSL accepts at most 32 bytes as session ID context. The setter cuts the 40 characters to
    // 32 instead of refusing them.
    ctx.SetSslDefaultSessionIDContext(QString(40, u'x'));
    EXPECT_EQ(ctx.SslDefaultSessionIDContext(), QString(32, u'x'));

    // The option names are mapped to OpenSSL's own bits. The comparison uses 64 bits because
    // OpenSSL 3 keeps its options in that width.
    EXPECT_EQ(SslOption2Value(SslOpt2_LEGACY_SERVER_CONNECT), uint64_t(SSL_OP_LEGACY_SERVER_CONNECT));
    EXPECT_EQ(SslOption2Value(sslOpt2_NO_TLSv1_3), uint64_t(SSL_OP_NO_TLSv1_3));
    EXPECT_EQ(SslOption2Value(sslOpt2_CIPHER_SERVER_PREFERENCE), uint64_t(SSL_OP_CIPHER_SERVER_PREFERENCE));
}

TEST_F(SslContextTest, ContextSettingsReachOpenSsl)
{
    TSslContext ctx(nullptr);
    // OpenSSL's own value would look like the default: start from another one.
    ctx.OnBeforeInit = [&](TNetObject*) { SSL_CTX_sess_set_cache_size(ctx.SslCtxPtr(), 77); };
    ctx.SetSslOptions2({sslOpt2_NO_TICKET, sslOpt2_CIPHER_SERVER_PREFERENCE});
    ctx.SetSslSessionTimeout(1234);
    // The list has an empty name between two real ones. ALPN has no empty protocol names, so
    // InitContext must cope with this entry without throwing.
    ctx.SetSslAlpnProtocols({QStringLiteral("mqtt"), QString(), QStringLiteral("h2")});
    ctx.SetSslDefaultSessionIDContext(QStringLiteral("tessaro"));
    ctx.InitContext();
    SSL_CTX* c = ctx.SslCtxPtr();
    EXPECT_EQ(SSL_CTX_sess_get_cache_size(c), 77) << "20480 is left to OpenSSL";
    EXPECT_EQ(SSL_CTX_get_options(c) & (SSL_OP_NO_TICKET | SSL_OP_CIPHER_SERVER_PREFERENCE),
              SSL_OP_NO_TICKET | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // Options that nobody requested must be off. Both of these would loosen the rules for peers
    // without secure renegotiation.
    EXPECT_EQ(SSL_CTX_get_options(c) & (SSL_OP_LEGACY_SERVER_CONNECT | SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION), 0u);
    EXPECT_EQ(SSL_CTX_get_timeout(c), 1234);
    EXPECT_EQ(SSL_CTX_get_verify_mode(c), SSL_VERIFY_PEER);
    EXPECT_EQ(SSL_CTX_get_verify_depth(c), 9);
    // Slot 0 of the extra data leads from the SSL_CTX back to its TSslContext. A C callback that
    // receives only OpenSSL's pointers can find the object this way.
    EXPECT_EQ(SSL_CTX_get_ex_data(c, 0), &ctx);

    // A size other than 20480 is written to OpenSSL. This setter takes effect with the next
    // InitContext, which keeps the same SSL_CTX, so the pointer held in c stays valid.
    ctx.SetSslSessionCacheSize(500);
    ctx.InitContext(); // reuses the context
    EXPECT_EQ(ctx.SslCtxPtr(), c);
    EXPECT_EQ(SSL_CTX_sess_get_cache_size(c), 500);

    // Unlike the cache size, the verify mode reaches the live context at once, without another
    // InitContext.
    ctx.SetSslVerifyPeer(false);
    EXPECT_EQ(SSL_CTX_get_verify_mode(c), SSL_VERIFY_NONE);

    // From here on c must not be used, as the context it points to has been given up.
    ctx.DeInitContext();
    EXPECT_FALSE(ctx.IsCtxInitialized());
}

TEST_F(SslContextTest, SessionRemovalReachesTheHandler)
{
    TSslContext server(nullptr);
    MakeServer(server);
    server.SetSslSessionCacheModes({sslSESS_CACHE_SERVER});
    server.SetSslOptions2({sslOpt2_NO_TICKET}); // sessions with tickets stay out of the cache
    server.SetSslDefaultSessionIDContext(QStringLiteral("test"));
    int removed = 0;
    server.OnRemoveSession = [&](TNetObject* aSender, void* aSession) {
        EXPECT_EQ(aSender, &server);
        EXPECT_NE(aSession, nullptr);
        ++removed;
    };
    server.InitContext();
    SSL_CTX* client = SSL_CTX_new(TLS_method());
    // With TLS 1.2 one full handshake makes one session. A TLS 1.3 server issues its sessions
    // after the handshake, two by default, and the count of 1 below would not hold.
    SSL_CTX_set_max_proto_version(client, TLS1_2_VERSION);
    SSL* ssl = MemoryHandshake(server, client);
    ASSERT_NE(ssl, nullptr);
    SSL_free(ssl);
    SSL_CTX_free(client);
    // The session stays in the server's cache after both connections are freed. This depends on
    // the SSL_shutdown in MemoryHandshake.
    ASSERT_EQ(SSL_CTX_sess_number(server.SslCtxPtr()), 1);
    EXPECT_EQ(removed, 0);
    // The flush drops sessions that have expired at the given time. A time 1,000,000 seconds
    // ahead, more than 11 days, makes the cached session count as expired, and its removal must
    // call the handler once.
    SSL_CTX_flush_sessions(server.SslCtxPtr(), long(time(nullptr)) + 1000000);
    EXPECT_EQ(removed, 1);
}

TEST_F(SslContextTest, LogLinesAndNoSecrets)
{
    TNetLogger logger(nullptr);
    QStringList lines;
    // The detailed log categories are all switched on together, because the pass phrase must stay
    // out of the log even with dumps enabled.
    logger.SetLogOptions({loDestEvent, loSslInfo, loSslErr, loSslDevel, loSslDump});
    logger.SetOnNetLogEvent([&](TNetObject*, TLogOption, const QString& m) { lines << m; });
    TSslContext ctx(nullptr);
    ctx.SetNetLogger(&logger);
    ctx.SetSslPrivKeyFile(Fixture(QStringLiteral("leaf_enc.key")));
    ctx.SetSslPassPhrase(QStringLiteral("secret"));
    ctx.SetSslCertFile(Fixture(QStringLiteral("leaf.pem")));
    ctx.InitContext();
    // Checks on the joined text look for a piece of an entry, while checks with lines.contains
    // need a whole entry to match exactly.
    const QString all = lines.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("\nInit SSL Context, OpenSSL version: OpenSSL 3"))) << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Set Security Level: sslSecLevel80bits")));
    EXPECT_TRUE(lines.contains(QStringLiteral("SslMinVersion: sslVerTLS1_2, SslMaxVersion: sslVerMax")));
    EXPECT_TRUE(all.contains(QStringLiteral("SSL Options, Requested: \n")));
    EXPECT_TRUE(all.contains(QStringLiteral("SSL Options, Actual: ")));
    EXPECT_TRUE(all.contains(QStringLiteral("SSL Ciphers Available: \r\nTLS_AES_256_GCM_SHA384\r\n")));
    EXPECT_TRUE(all.contains(QStringLiteral("Current certificate: /C=DE/ST=Berlin")));
    // This is the last entry of a complete InitContext, so it also shows that the build ran to its
    // end.
    EXPECT_EQ(lines.last(), QStringLiteral("Set SSL Session Cache Mode"));
    EXPECT_FALSE(all.contains(QStringLiteral("secret")));

    // A refused key is logged without its pass phrase.
    lines.clear();
    // Dropping the context first makes the next InitContext build a new one, with the wrong pass
    // phrase in place.
    ctx.DeInitContext();
    ctx.SetSslPassPhrase(QStringLiteral("wrong-pass"));
    EXPECT_TRUE(Thrown([&] { ctx.InitContext(); }).startsWith(QStringLiteral("Can't read private key lines: ")));
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("wrong-pass")));

    // OpenSSL's reasons are logged and still name the exception.
    lines.clear();
    // The right pass phrase is back so that the key can be read and the refusal comes from the
    // certificate.
    ctx.SetSslPassPhrase(QStringLiteral("secret"));
    // A 2048-bit RSA key counts as 112 bits of security, well below the 192 asked for here, so
    // OpenSSL refuses the certificate.
    ctx.SetSslSecLevel(sslSecLevel192bits); // too much for a 2048-bit RSA certificate
    const QString message = Thrown([&] { ctx.InitContext(); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("\r\nCan't add certificate to context - "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("too small"))) << message.toStdString();
    // Reading OpenSSL's error queue empties it. The reason therefore has to be kept when it is
    // logged, so that it appears in one log entry and also in the exception text.
    EXPECT_TRUE(lines.filter(QStringLiteral("too small")).size() == 1) << lines.join(u'\n').toStdString();
    // The context lets go of the logger, so nothing is logged while it is destroyed.
    ctx.SetNetLogger(nullptr);
}

// A plain TEST without the fixture, so SslModuleStartup has not run and there is no shared root
// store.
TEST(SslContextAlone, DefaultTrustNeedsTheModule)
{
    // No start-up: the default trusts nothing, an explicit request fails.
    ASSERT_EQ(SslRootCAStore(), nullptr);
    TSslContext ctx(nullptr);
    ctx.InitContext();
    EXPECT_EQ(ctx.GetCAStoreTotal(), 0);
    ctx.DeInitContext();
    // Asking for the shared store by name turns its absence into an error. With the default
    // setting the same absence just gave an empty store.
    ctx.SetUseSharedCAStore(true);
    EXPECT_EQ(Thrown([&] { ctx.InitContext(); }), QStringLiteral("Root CA store not available"));
}

TEST_F(SslContextTest, FailuresLeaveNoContext)
{
    struct TCase
    {
        // Applies the one bad setting to a context that otherwise has its defaults. Message is the
        // beginning of the error text expected from InitContext.
        std::function<void(TSslContext&)> Set;
        QString Message;
    };
    // The name lies in the new temporary folder and is never created. It serves as the missing
    // file and as the missing directory.
    const QString missing = fDir.filePath(QStringLiteral("missing.pem"));
    const TCase cases[] = {
        {[](TSslContext& c) { c.SetSslCipherList(QString()); }, QStringLiteral("Cipher list empty")},
        {[&](TSslContext& c) { c.SetSslPrivKeyFile(missing); }, QStringLiteral("File not found \"") + missing + u'"'},
        {[&](TSslContext& c) { c.SetSslCRLFile(missing); }, QStringLiteral("CRL file not found \"") + missing + u'"'},
        {[&](TSslContext& c) { c.SetSslCRLPath(missing); },
         QStringLiteral("CRL directory not found \"") + missing + u'"'},
        {[&](TSslContext& c) { c.SetSslCAPath(missing); }, QStringLiteral("Directory not found \"") + missing + u'"'},
        {[](TSslContext& c) { c.SetSslDHParamLines({QStringLiteral("MIICCAKCAgEA")}); },
         QStringLiteral("Expected a Base64 encoded DH params")},
        {[](TSslContext& c) { c.SetSslCertLines({QStringLiteral("no certificate here")}); },
         QStringLiteral("Error on reading certificate lines - No PEM Content Found")},
        {[](TSslContext& c) { c.SetSslCipherList(QStringLiteral("NO-SUCH-CIPHER")); },
         QStringLiteral("\r\nError loading cipher list - ")},
    };
    for (const TCase& c : cases) {
        TSslContext ctx(nullptr);
        c.Set(ctx);
        // The bad values are accepted by the setters and reported only by InitContext, since Set
        // runs outside Thrown.
        const QString message = Thrown([&] { ctx.InitContext(); });
        // Only the beginning is compared, because some of the messages go on with OpenSSL's own
        // reason.
        EXPECT_TRUE(message.startsWith(c.Message)) << message.toStdString();
        // The failures occur at different stages of the build. In each case the partly built
        // context must be discarded, so that IsCtxInitialized does not report it as usable.
        EXPECT_FALSE(ctx.IsCtxInitialized()) << c.Message.toStdString();
    }
}

// ---- key material and trust data

TEST_F(SslContextTest, CertificateLinesWithTwoIntermediates)
{
    // Leaf, intermediate and root as lines: the leaf serves, both others are trusted.
    TSslContext ctx(nullptr);
    ctx.SetSslCertLines(FixtureLines("chain.pem"));
    ctx.SetSslPrivKeyLines(FixtureLines("leaf.key"));
    // The CA file is added to what the certificate lines brought in: intermediate and root from
    // the lines plus this one make the total of 3 below.
    ctx.SetSslCAFile(Fixture(QStringLiteral("dstroot.pem")));
    ctx.InitContext();
    TX509Base own(nullptr, SSL_CTX_get0_certificate(ctx.SslCtxPtr()));
    EXPECT_EQ(own.SubjectCName(), QStringLiteral("switch.example.test"));
    EXPECT_TRUE(ctx.CheckPrivateKey());
    EXPECT_TRUE(StoreHoldsSubject(ctx, QStringLiteral("Vesk Test Intermediate CA")));
    EXPECT_TRUE(StoreHoldsSubject(ctx, QStringLiteral("Vesk Test Root CA")));
    EXPECT_TRUE(StoreHoldsSubject(ctx, QStringLiteral("DST Root CA X3")));
    EXPECT_EQ(ctx.GetCAStoreTotal(), 3);

    // The chain can be built from the store.
    EXPECT_EQ(ctx.SslBuildCertChain(0), 1);

    // Takes the certificates back out of the context into an empty object: the leaf, its private
    // key and the further certificates. Their number, 3, equals the store total.
    TX509Base copy(nullptr);
    ctx.SslGetCerts(&copy);
    EXPECT_EQ(copy.SubjectCName(), QStringLiteral("switch.example.test"));
    EXPECT_TRUE(copy.IsPKeyLoaded());
    EXPECT_EQ(copy.InterCount(), 3);
}

TEST_F(SslContextTest, CertificateObjectWithIntermediatesLoadsNoOtherCAs)
{
    TSslContext ctx(nullptr);
    ctx.SslCertX509()->LoadFromPemFile(Fixture(QStringLiteral("leaf_full.pem")), croYes, croYes);
    // Neither of these is read: the intermediates are the trusted CAs.
    ctx.SetSslCAFile(fDir.filePath(QStringLiteral("missing.pem")));
    ctx.SetUseSharedCAStore(true);
    // The CA path names a file that does not exist, so an attempt to read it would end InitContext
    // with an exception. The key comes from the certificate object too, as no key setting is made.
    ctx.InitContext();
    EXPECT_TRUE(ctx.CheckPrivateKey());
    EXPECT_EQ(ctx.GetCAStoreTotal(), 2);
    EXPECT_TRUE(StoreHoldsSubject(ctx, QStringLiteral("Vesk Test Intermediate CA")));
}

TEST_F(SslContextTest, PassPhraseProtectedKey)
{
    TSslContext ctx(nullptr);
    ctx.SetSslCertFile(Fixture(QStringLiteral("leaf.pem")));
    ctx.SetSslPrivKeyFile(Fixture(QStringLiteral("leaf_enc.key")));
    EXPECT_TRUE(Thrown([&] { ctx.InitContext(); }).startsWith(QStringLiteral("Can't read private key lines: ")));
    EXPECT_FALSE(ctx.IsCtxInitialized());
    // The same object can be used again after a failed InitContext. Correcting the setting is
    // enough, and no DeInitContext is needed.
    ctx.SetSslPassPhrase(QStringLiteral("secret"));
    ctx.InitContext();
    EXPECT_TRUE(ctx.CheckPrivateKey());

    // A key that belongs to another certificate gives way to the certificate.
    TSslContext other(nullptr);
    other.SetSslPrivKeyFile(Fixture(QStringLiteral("other.key")));
    other.SetSslCertFile(Fixture(QStringLiteral("leaf.pem")));
    // A key and certificate that do not match raise no error here. Only CheckPrivateKey tells that
    // the context has no usable pair.
    other.InitContext();
    EXPECT_FALSE(other.CheckPrivateKey());
}

TEST_F(SslContextTest, CrlFilesAndFolders)
{
    TSslContext ctx(nullptr);
    ctx.SetSslCAFile(Fixture(QStringLiteral("root.pem")));
    ctx.InitContext();
    // The starting total is measured rather than assumed. The total counts CRLs as well as
    // certificates, so loading one CRL raises it by 1.
    const int before = ctx.GetCAStoreTotal();
    QDir dir(fDir.path());
    dir.mkdir(QStringLiteral("crls"));
    const QString crls = dir.filePath(QStringLiteral("crls"));
    QFile::copy(Fixture(QStringLiteral("inter.crl.pem")), crls + QStringLiteral("/inter.crl.pem"));
    ctx.LoadCrlFromPath(crls);
    EXPECT_EQ(ctx.GetCAStoreTotal(), before + 1);

    // A file of another kind stops the folder at that file.
    WriteFile(crls + QStringLiteral("/notes.txt"), "not a CRL, just notes in the folder");
    // The caller passes only the folder, so the message has to name the file that stopped the
    // loading.
    const QString message = Thrown([&] { ctx.LoadCrlFromPath(crls); });
    EXPECT_TRUE(message.contains(QStringLiteral("notes.txt"))) << message.toStdString();

    // A certificate file holds no CRL.
    EXPECT_EQ(Thrown([&] { ctx.LoadCrlFromFile(Fixture(QStringLiteral("root.pem"))); }),
              QStringLiteral("Error on reading CRL file \"") + Fixture(QStringLiteral("root.pem")) + u'"');
}

TEST_F(SslContextTest, DHParametersFromFileAndText)
{
    TSslContext ctx(nullptr);
    const QString file = fDir.filePath(QStringLiteral("dh.pem"));
    // The built-in parameters, written out as a PEM file, provide a valid input. The InitContext
    // below has to read them without throwing.
    WriteFile(file, ctx.SslDHParamLines().join(u'\n').toLatin1() + '\n');
    ctx.SetSslDHParamFile(file);
    ctx.InitContext();

    const QString broken = fDir.filePath(QStringLiteral("broken.pem"));
    // The file has a proper PEM frame, but its content is no set of parameters. The failure thus
    // comes from reading the parameters, not from a missing file or frame.
    WriteFile(broken, "-----BEGIN DH PARAMETERS-----\nAAAA\n-----END DH PARAMETERS-----\n");
    EXPECT_TRUE(Thrown([&] { ctx.LoadDHParamsFromFile(broken); })
                    .startsWith(QStringLiteral("\r\nError reading DHparam file \"") + broken + u'"'));
    EXPECT_TRUE(Thrown([&] { ctx.LoadDHParamsFromString(QStringLiteral("-----BEGIN DH PARAMETERS-----\nAAAA")); })
                    .startsWith(QStringLiteral("\r\nError reading DHparams")));
    // The old method values take no parameters at all.
    ctx.SetSslVersionMethod(sslV2_SERVER);
    EXPECT_NO_THROW(ctx.LoadDHParamsFromString(QStringLiteral("no parameters")));
}

TEST_F(SslContextTest, ClientCANamesAndTrustedCertificates)
{
    TSslContext ctx(nullptr);
    ctx.SetSslCAFile(Fixture(QStringLiteral("root.pem")));
    ctx.InitContext();
    ctx.AddClientCAFromFile(Fixture(QStringLiteral("root.pem")));
    EXPECT_EQ(sk_X509_NAME_num(SSL_CTX_get_client_CA_list(ctx.SslCtxPtr())), 1);
    // chain.pem contributes three names: leaf, intermediate and root. The root added just before
    // is not counted a second time.
    ctx.SetClientCAListFromFile(Fixture(QStringLiteral("chain.pem")));
    EXPECT_EQ(sk_X509_NAME_num(SSL_CTX_get_client_CA_list(ctx.SslCtxPtr())), 3);
    EXPECT_TRUE(Thrown([&] { ctx.AddClientCAFromFile(fDir.filePath(QStringLiteral("none.pem"))); })
                    .startsWith(QStringLiteral("Certificate file not found \"")));

    TX509Base cert(nullptr);
    // An object without a certificate is answered with false rather than with an exception.
    EXPECT_FALSE(ctx.TrustCert(&cert));
    cert.LoadFromFile(Fixture(QStringLiteral("dstroot.pem")));
    EXPECT_TRUE(ctx.TrustCert(&cert));
    EXPECT_TRUE(StoreHoldsSubject(ctx, QStringLiteral("DST Root CA X3")));
    ctx.SetSslCALines(FixtureLines("dstinter.pem"));
    EXPECT_FALSE(StoreHoldsSubject(ctx, QStringLiteral("Vesk Test R3"))) << "the lines wait while a CA file is set";
    // With the file name cleared, lines set on the live context enter the store at once. They are
    // emptied first, so that the second assignment really changes the value.
    ctx.SetSslCAFile(QString());
    ctx.SetSslCALines({});
    ctx.SetSslCALines(FixtureLines("dstinter.pem"));
    EXPECT_TRUE(StoreHoldsSubject(ctx, QStringLiteral("Vesk Test R3")));
}

TEST_F(SslContextTest, SharedStoreStaysUnchangedByAContext)
{
    TSslContext ctx(nullptr);
    ctx.SetUseSharedCAStore(true);
    ctx.SetSslCRLFile(Fixture(QStringLiteral("inter.crl.pem")));
    ctx.InitContext();
    EXPECT_TRUE(StoreHoldsSubject(ctx, QStringLiteral("Vesk Test Root CA")));
    TX509Base extra(nullptr);
    extra.LoadFromFile(Fixture(QStringLiteral("dstroot.pem")));
    EXPECT_TRUE(ctx.TrustCert(&extra));
    // What one context adds is its own.
    TSslRootCAStore* root = SslRootCAStore();
    ASSERT_NE(root->X509Store(), nullptr);
    // The shared store still holds only the test root. The total of 3 in the context is made up of
    // that root, the CRL and the extra certificate.
    EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(root->X509Store())), 1);
    EXPECT_EQ(ctx.GetCAStoreTotal(), 3);
}

// ---- real peers

TEST_F(SslContextTest, HandshakesWithSServer)
{
    // The server sends the intermediate along with its leaf. A client that trusts nothing but the
    // root can then build the whole path.
    TSServer server({QStringLiteral("-cert"), Fixture(QStringLiteral("leaf.pem")), QStringLiteral("-key"),
                     Fixture(QStringLiteral("leaf.key")), QStringLiteral("-cert_chain"),
                     Fixture(QStringLiteral("inter.pem"))});
    ASSERT_GT(server.Port(), 0) << server.Output().toStdString();
    const QString host = QStringLiteral("switch.example.test");

    struct TCase
    {
        TSslVerMethod Version;
        int Expected;
    };
    for (const TCase& c : {TCase{sslVerTLS1_2, TLS1_2_VERSION}, TCase{sslVerTLS1_3, TLS1_3_VERSION}}) {
        TSslContext ctx(nullptr);
        ctx.SetSslCAFile(Fixture(QStringLiteral("root.pem")));
        // The same value as minimum and maximum leaves a single version to negotiate, so h.Version
        // shows whether both limits reached OpenSSL.
        ctx.SetSslMinVersion(c.Version);
        ctx.SetSslMaxVersion(c.Version);
        ctx.InitContext();
        const THandshake h = ClientHandshake(ctx.SslCtxPtr(), server.Port(), host);
        EXPECT_TRUE(h.Ok) << h.Error.toStdString();
        EXPECT_EQ(h.Version, c.Expected);
        EXPECT_EQ(h.VerifyResult, X509_V_OK);
        EXPECT_TRUE(h.PeerSubject.contains(QStringLiteral("CN=switch.example.test")));
    }

    // Without a CA of its own a context trusts the shared store (here the test root).
    {
        TSslContext ctx(nullptr);
        ctx.InitContext();
        const THandshake h = ClientHandshake(ctx.SslCtxPtr(), server.Port(), host);
        EXPECT_TRUE(h.Ok) << h.Error.toStdString();
        EXPECT_EQ(h.VerifyResult, X509_V_OK);
    }
    // A wrong CA fails; so does a wrong host name.
    {
        TSslContext ctx(nullptr);
        ctx.SetSslCAFile(Fixture(QStringLiteral("dstroot.pem")));
        ctx.InitContext();
        const THandshake h = ClientHandshake(ctx.SslCtxPtr(), server.Port(), host);
        EXPECT_FALSE(h.Ok);
        // The server sends leaf and intermediate, but the issuer of the intermediate is not in
        // this store. The path ends there, which gives this error code.
        EXPECT_EQ(h.VerifyResult, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
    }
    {
        TSslContext ctx(nullptr);
        ctx.SetSslCAFile(Fixture(QStringLiteral("root.pem")));
        ctx.InitContext();
        // The CA is the right one and the chain verifies, so the host name is the only thing left
        // to fail.
        const THandshake h = ClientHandshake(ctx.SslCtxPtr(), server.Port(), QStringLiteral("other.example.test"));
        EXPECT_FALSE(h.Ok);
        EXPECT_EQ(h.VerifyResult, X509_V_ERR_HOSTNAME_MISMATCH);
    }
    // Switching verification off is still possible.
    {
        TSslContext ctx(nullptr);
        ctx.SetSslVerifyPeer(false);
        ctx.InitContext();
        EXPECT_TRUE(ClientHandshake(ctx.SslCtxPtr(), server.Port(), host).Ok);
    }
}

TEST_F(SslContextTest, SharedStoreWithExtraBundleVerifiesThePeer)
{
    // Ends the start-up made by SetUp, as the sources must change before the store is filled. The
    // start-up below takes its place, and TearDown again has one to end.
    SslModuleShutdown();
    // OpenSSL is loaded for a moment only to learn its folder, where the extra bundle is looked
    // for.
    LoadOpenSsl();
    const QString extra = OpenSslState().DllFolder + QStringLiteral("ExtraRootCABundle.pem");
    UnloadOpenSsl();
    // The main bundle now points to a file that does not exist, which leaves the extra bundle as
    // the only source. That is why the source text has nothing before the plus sign.
    SslRootStoreSources().BundleFile = fDir.filePath(QStringLiteral("none.pem"));
    WriteFile(extra, FileBytes(Fixture(QStringLiteral("root.pem"))));
    SslModuleStartup();
    EXPECT_EQ(SslRootCAStore()->CAStoreSource(), QStringLiteral(" + Extra"));

    TSServer server({QStringLiteral("-cert"), Fixture(QStringLiteral("leaf.pem")), QStringLiteral("-key"),
                     Fixture(QStringLiteral("leaf.key")), QStringLiteral("-cert_chain"),
                     Fixture(QStringLiteral("inter.pem"))});
    ASSERT_GT(server.Port(), 0);
    TSslContext ctx(nullptr);
    ctx.SetUseSharedCAStore(true);
    ctx.SetSslCAFile(Fixture(QStringLiteral("dstroot.pem"))); // not read with the shared store
    // Without a main set the store is filled again for each context.
    ctx.InitContext();
    // The extra bundle lies outside the temporary folder and has to be removed by hand. This must
    // wait until InitContext has run, which reads the file again.
    QFile::remove(extra);
    // The total is 1 for the root from the extra bundle. The CA file set above would have made it
    // 2.
    EXPECT_EQ(ctx.GetCAStoreTotal(), 1);
    const THandshake h = ClientHandshake(ctx.SslCtxPtr(), server.Port(), QStringLiteral("switch.example.test"));
    EXPECT_TRUE(h.Ok) << h.Error.toStdString();
    EXPECT_EQ(h.VerifyResult, X509_V_OK);
}

TEST_F(SslContextTest, ClientCertificateAcceptedByServer)
{
    for (const char* version : {"-tls1_2", "-tls1_3"}) {
        // The capital -Verify makes the client certificate mandatory, and depth 1 leaves room for
        // one intermediate. With -verify_return_error the server breaks off when the verification
        // fails.
        TSServer server({QLatin1String(version), QStringLiteral("-cert"), Fixture(QStringLiteral("leaf.pem")),
                         QStringLiteral("-key"), Fixture(QStringLiteral("leaf.key")), QStringLiteral("-cert_chain"),
                         Fixture(QStringLiteral("inter.pem")), QStringLiteral("-Verify"), QStringLiteral("1"),
                         QStringLiteral("-verify_return_error"), QStringLiteral("-CAfile"),
                         Fixture(QStringLiteral("root.pem"))});
        ASSERT_GT(server.Port(), 0);
        TSslContext with(nullptr);
        with.SetSslCAFile(Fixture(QStringLiteral("root.pem")));
        with.SetSslCertFile(Fixture(QStringLiteral("chain.pem")));
        with.SetSslPrivKeyFile(Fixture(QStringLiteral("leaf.key")));
        with.InitContext();
        const THandshake h = ClientHandshake(with.SslCtxPtr(), server.Port(), QStringLiteral("switch.example.test"));
        EXPECT_TRUE(h.Ok) << version << " " << h.Error.toStdString() << server.Output().toStdString();

        TSslContext without(nullptr);
        without.SetSslCAFile(Fixture(QStringLiteral("root.pem")));
        without.InitContext();
        // A TLS 1.3 client can finish its own handshake before the server has judged its
        // certificate. Ok must therefore also reflect the server's later refusal.
        EXPECT_FALSE(ClientHandshake(without.SslCtxPtr(), server.Port(), QStringLiteral("switch.example.test")).Ok)
            << version;
    }
}

TEST_F(SslContextTest, RevokedServerCertificateFailsWithCrlCheck)
{
    TSServer server({QStringLiteral("-cert"), Fixture(QStringLiteral("revoked.pem")), QStringLiteral("-key"),
                     Fixture(QStringLiteral("revoked.key")), QStringLiteral("-cert_chain"),
                     Fixture(QStringLiteral("inter.pem"))});
    ASSERT_GT(server.Port(), 0);
    const QString host = QStringLiteral("revoked.example.test");
    TSslContext ctx(nullptr);
    ctx.SetSslCAFile(Fixture(QStringLiteral("root.pem")));
    // Loading the CRL only puts it into the store. The handshake without flags below still
    // succeeds with the revoked certificate.
    ctx.SetSslCRLFile(Fixture(QStringLiteral("inter.crl.pem")));
    ctx.InitContext();
    // The CRL decides only when checking is on (the socket applies the flags).
    EXPECT_TRUE(ClientHandshake(ctx.SslCtxPtr(), server.Port(), host).Ok);
    // This flag checks only the server's own certificate, so the intermediate's CRL is enough and
    // none from the root is needed. The flags are handed to the handshake by value, without
    // building the context again.
    ctx.SetSslVerifyFlags({sslX509_V_FLAG_CRL_CHECK});
    const THandshake h = ClientHandshake(ctx.SslCtxPtr(), server.Port(), host, ctx.SslVerifyFlagsValue());
    EXPECT_FALSE(h.Ok);
    EXPECT_EQ(h.VerifyResult, X509_V_ERR_CERT_REVOKED);
}

TEST_F(SslContextTest, ServerContextServesItsChain)
{
    TSslContext ctx(nullptr);
    MakeServer(ctx);
    ctx.InitContext();
    TOneShotServer server(ctx.SslCtxPtr());
    TOpenSslProcess client;
    client.Start({QStringLiteral("s_client"), QStringLiteral("-connect"),
                  QStringLiteral("127.0.0.1:%1").arg(server.Port()), QStringLiteral("-showcerts"),
                  QStringLiteral("-CAfile"), Fixture(QStringLiteral("root.pem")), QStringLiteral("-verify_return_error")});
    const QByteArray out = client.Finish();
    EXPECT_TRUE(server.Wait()) << out.toStdString();
    EXPECT_TRUE(out.contains("Vesk Test Intermediate CA")) << out.toStdString();
    // The name of the intermediate also appears as the issuer of the leaf. The count of at least
    // two PEM blocks shows that the certificate itself was sent.
    EXPECT_GE(out.count("-----BEGIN CERTIFICATE-----"), 2);
    // The client knows only the root, so code 0 confirms that the chain sent by the server is
    // complete.
    EXPECT_TRUE(out.contains("Verify return code: 0 (ok)")) << out.toStdString();
}

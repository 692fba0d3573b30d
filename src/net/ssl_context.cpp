/*
 * Builds one OpenSSL context from stored settings and passes some later changes on to it. Tables
 * turn the enum sets into OpenSSL's bit masks, and a client security preset into a protocol range
 * and a security level. InitContext creates the context and then works in a fixed order: protocol
 * and ciphers, private key, certificate, trusted CAs, CRLs, Diffie-Hellman parameters, peer
 * verification, session cache, ALPN and session id context. A failure on the way frees the context
 * again. Setters store their value under FLock; several of them, such as those for certificates,
 * keys and ALPN, also update a context that exists.
 */
#include "net/ssl_context.h"

#include "net/net_utils.h"
#include "net/openssl_loader.h"
#include "net/ssl_cert_routines.h"
#include "net/ssl_root_store.h"
#include "net/x509_base.h"
#include "net/x509_list.h"

#include "net/openssl_calls.h"

#include <array>
#include <mutex>

namespace {

using TGuard = std::lock_guard<TNetCriticalSection>;

constexpr int32_t kOpenSslCacheSize = 20480; // OpenSSL's own default: left alone

// Indexed by TSslOption2, so the order must be that of the enum: sslOpt2_NO_TICKET is element 5
// and yields 0x4000. The entries are single bits, which lets SetToValue combine them by OR.
const std::array<uint64_t, 19> kOption2Values = {
    0x400000,   // CIPHER_SERVER_PREFERENCE
    0x40000000, // NO_RENEGOTIATION
    0x10000,    // NO_SESSION_RESUMPTION_ON_RENEGOTIATION
    0x20000,    // NO_COMPRESSION
    0x80000,    // NO_ENCRYPT_THEN_MAC
    0x4000,     // NO_TICKET
    0x2000000,  // NO_SSLv3
    0x4000000,  // NO_TLSv1
    0x10000000, // NO_TLSv1_1
    0x8000000,  // NO_TLSv1_2
    0x20000000, // NO_TLSv1_3
    0x800000,   // TLS_ROLLBACK_BUG
    0x800,      // DONT_INSERT_EMPTY_FRAGMENTS
    0x40000,    // ALLOW_UNSAFE_LEGACY_RENEGOTIATION
    0x10,       // TLSEXT_PADDING
    0x40,       // SAFARI_ECDHE_ECDSA_BUG
    0x8000,     // CISCO_ANYCONNECT
    0x4,        // LEGACY_SERVER_CONNECT
    0x400,      // ALLOW_NO_DHE_KEX
};

// Indexed by TSslSessCacheMode; client and server together give 0x1 | 0x2 = 0x3, OpenSSL's value
// for caching on both sides.
const std::array<int32_t, 5> kSessCacheValues = {0x1, 0x2, 0x80, 0x100, 0x200};
// Indexed by TSslVerifyPeerMode. The first entry is 0, so SslVerifyMode_NONE adds nothing: {NONE,
// PEER} gives 1, the same as {PEER}.
const std::array<int32_t, 4> kVerifyModeValues = {0, 1, 2, 4};
// Indexed by TSslVerifyFlag. Some entries overlap: 0x30000 covers 0x10000 and 0x20000, so a stored
// 0x10000 reads back through ValueToSet as both SUITEB_128_LOS_ONLY and SUITEB_128_LOS.
const std::array<int32_t, 22> kVerifyFlagValues = {
    0x0,      // CB_ISSUER_CHECK (no longer has a bit)
    0x2,      // USE_CHECK_TIME
    0x4,      // CRL_CHECK
    0x8,      // CRL_CHECK_ALL
    0x10,     // IGNORE_CRITICAL
    0x20,     // X509_STRICT
    0x40,     // ALLOW_PROXY_CERTS
    0x80,     // POLICY_CHECK
    0x100,    // EXPLICIT_POLICY
    0x200,    // INHIBIT_ANY
    0x400,    // INHIBIT_MAP
    0x800,    // NOTIFY_POLICY
    0x1000,   // EXTENDED_CRL_SUPPORT
    0x2000,   // USE_DELTAS
    0x4000,   // CHECK_SS_SIGNATURE
    0x8000,   // TRUSTED_FIRST
    0x10000,  // SUITEB_128_LOS_ONLY
    0x20000,  // SUITEB_192_LOS
    0x30000,  // SUITEB_128_LOS
    0x80000,  // PARTIAL_CHAIN
    0x100000, // NO_ALT_CHAINS
    0x200000, // NO_CHECK_TIME
};
// sslX509_NO_HOST_CHECK has no bit: it stands for -1.
const std::array<int32_t, 7> kCheckHostValues = {0, 0x1, 0x2, 0x4, 0x8, 0x10, 0x20};

// Ors the table values of the set's elements, using the enum's ordinal as the index. N is the size
// of the table, so an element beyond its end is ignored. For example {sslOpt2_NO_SSLv3,
// sslOpt2_NO_TLSv1} gives 0x2000000 | 0x4000000 = 0x6000000.
template <typename E, size_t N, typename V>
V SetToValue(TNetSet<E> aSet, const std::array<V, N>& aValues)
{
    V value = 0;
    for (size_t i = 0; i < N; ++i)
        if (aSet.Contains(E(i)))
            value |= aValues[i];
    return value;
}

// The elements whose value shares a bit with aValue.
template <typename E, size_t N, typename V>
TNetSet<E> ValueToSet(V aValue, const std::array<V, N>& aValues)
{
    // A table entry of 0 shares no bit with whatever value comes in, so its element cannot appear
    // in the result.
    TNetSet<E> set;
    for (size_t i = 0; i < N; ++i)
        if ((aValues[i] & aValue) != 0)
            set.Include(E(i));
    return set;
}

// Ends every line with CR LF, the last one too: {"a", "b"} becomes "a\r\nb\r\n", and an empty list
// an empty string. The loaders get PEM lines in this form, and the setters compare lists by it.
QString LinesText(const QStringList& aLines)
{
    QString text;
    for (const QString& line : aLines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// The three settings that a client security preset replaces; ApplyCliSecurity copies them over the
// context's own fields.
struct TCliSecPreset
{
    TSslVerMethod Min;
    TSslVerMethod Max;
    TSslSecLevel Level;
};

// Indexed by TSslCliSecurity; sslCliSecIgnore sets nothing.
const std::array<TCliSecPreset, 15> kCliSecPresets = {{
    {sslVerTLS1, sslVerMax, sslSecLevelAny},          // Ignore (not applied)
    {sslVerSSL3, sslVerMax, sslSecLevelAny},          // None
    {sslVerSSL3, sslVerSSL3, sslSecLevelAny},         // Ssl3Only
    {sslVerTLS1, sslVerTLS1, sslSecLevel112bits},     // Tls1Only
    {sslVerTLS1_1, sslVerTLS1_1, sslSecLevel112bits}, // Tls11Only
    {sslVerTLS1_2, sslVerTLS1_2, sslSecLevel112bits}, // Tls12Only
    {sslVerTLS1_3, sslVerTLS1_3, sslSecLevel112bits}, // Tls13Only
    {sslVerTLS1, sslVerMax, sslSecLevel80bits},       // Tls1
    {sslVerTLS1_1, sslVerMax, sslSecLevel80bits},     // Tls11: between its neighbours
    {sslVerTLS1_2, sslVerMax, sslSecLevel112bits},    // Tls12
    {sslVerTLS1, sslVerMax, sslSecLevel80bits},       // Back
    {sslVerTLS1_1, sslVerMax, sslSecLevel112bits},    // Inter
    {sslVerTLS1_2, sslVerMax, sslSecLevel112bits},    // High
    {sslVerTLS1_2, sslVerMax, sslSecLevel128bits},    // High128
    {sslVerTLS1_2, sslVerMax, sslSecLevel192bits},    // High192
}};

// Lists the set bits for the log as eight-digit hex numbers, lowest first: 0x4040 becomes
// "00000040, 00004000, ". Bit 30 is the last one looked at, which is also the highest bit in
// kOption2Values.
QString OptionBitsText(uint64_t aValue)
{
    QString text;
    for (int bit = 0; bit <= 30; ++bit)
        if (aValue & (uint64_t(1) << bit))
            text += QStringLiteral("%1, ").arg(uint64_t(1) << bit, 8, 16, QLatin1Char('0')).toUpper();
    return text;
}

using TCertTypeSetter = int (*)(SSL_CTX*, const unsigned char*, size_t);

} // namespace

// OpenSSL calls these with the context's application data slot 0.
struct TSslContextCallbacks
{
    // OpenSSL calls this when a session leaves the context's cache. The lock is shared by the
    // module, not owned by one context, and it stays held while OnRemoveSession runs, so a handler
    // must not wait for another thread that needs it.
    static void RemoveSession(SSL_CTX* aCtx, SSL_SESSION* aSession)
    {
        TGuard guard(SslModuleLock(sslLockSessionRemove));
        // Slot 0 is set to null before a context is released, so a removal that comes during or
        // after that ends here.
        auto* self = static_cast<TSslContext*>(SSL_CTX_get_ex_data(aCtx, 0));
        if (!self)
            return;
        self->Log(QStringLiteral("RSCB> Session removed"));
        if (self->OnRemoveSession)
            self->OnRemoveSession(self, aSession);
    }
};

// sslVerMax and sslVerTLS1_3 both map to 0x304. As a maximum, sslVerMax therefore means TLS 1.3,
// and as a minimum it admits nothing older than TLS 1.3.
int SslVerMethodValue(TSslVerMethod aVersion)
{
    static const int values[] = {0x300, 0x301, 0x302, 0x303, 0x304, 0x304};
    return values[aVersion];
}

uint64_t SslOption2Value(TSslOption2 aOption) { return kOption2Values[aOption]; }

QString SslVerMethodName(TSslVerMethod aVersion)
{
    static const char* const names[] = {"sslVerSSL3",   "sslVerTLS1",   "sslVerTLS1_1",
                                        "sslVerTLS1_2", "sslVerTLS1_3", "sslVerMax"};
    return QLatin1String(names[aVersion]);
}

QString SslSecLevelName(TSslSecLevel aLevel)
{
    static const char* const names[] = {"sslSecLevelAny",     "sslSecLevel80bits",  "sslSecLevel112bits",
                                        "sslSecLevel128bits", "sslSecLevel192bits", "sslSecLevel256bits"};
    return QLatin1String(names[aLevel]);
}

// The PEM text is kept line by line, the form in which FSslDHParamLines stores it. The constructor
// takes it as the default, so parameters are at hand when the user sets none.
QStringList SslDefaultDHParamLines()
{
    return {
        QStringLiteral("-----BEGIN DH PARAMETERS-----"),
        QStringLiteral("MIICCAKCAgEA//////////+t+FRYortKmq/cViAnPTzx2LnFg84tNpWp4TZBFGQz"),
        QStringLiteral("+8yTnc4kmz75fS/jY2MMddj2gbICrsRhetPfHtXV/WVhJDP1H18GbtCFY2VVPe0a"),
        QStringLiteral("87VXE15/V8k1mE8McODmi3fipona8+/och3xWKE2rec1MKzKT0g6eXq8CrGCsyT7"),
        QStringLiteral("YdEIqUuyyOP7uWrat2DX9GgdT0Kj3jlN9K5W7edjcrsZCwenyO4KbXCeAvzhzffi"),
        QStringLiteral("7MA0BM0oNC9hkXL+nOmFg/+OTxIy7vKBg8P+OxtMb61zO7X8vC7CIAXFjvGDfRaD"),
        QStringLiteral("ssbzSibBsu/6iGtCOGEfz9zeNVs7ZRkDW7w09N75nAI4YbRvydbmyQd62R0mkff3"),
        QStringLiteral("7lmMsPrBhtkcrv4TCYUTknC0EwyTvEN5RPT9RFLi103TZPLiHnH1S/9croKrnJ32"),
        QStringLiteral("nuhtK8UiNjoNq8Uhl5sN6todv5pC1cRITgq80Gv6U93vPBsg7j/VnXwl5B0rZp4e"),
        QStringLiteral("8W5vUsMWTfT7eTDp5OWIV7asfV9C1p9tGHdjzx1VA0AEh/VbpX4xzHpxNciG77Qx"),
        QStringLiteral("iu1qHgEtnmgyqQdgCpGBMMRtx3j5ca0AOAkpmaMzy4t6Gh25PXFAADwqTs6p+Y0K"),
        QStringLiteral("zAqCkc3OyX3Pjsm1Wn+IpGtNtahR9EGC4caKAH5eZV9q//////////8CAQI="),
        QStringLiteral("-----END DH PARAMETERS-----"),
    };
}

// ---- life

TSslContext::TSslContext(TNetComponent* AOwner) : TSslBaseComponent(AOwner)
{
    // No OpenSSL context exists yet, so the two setters below merely store their values.
    // SetSslVerifyPeerModes also works out the mask, which is 1 for PEER.
    FSslDHParamLines = SslDefaultDHParamLines();
    SetSslVerifyPeerModes({SslVerifyMode_PEER});
    // OpenSSL's own default list for TLS 1.2 and below.
    SetSslCipherList(QStringLiteral("DEFAULT"));
    // The loaded state of this object decides in InitContext whether file and line settings are
    // read, so it has to exist for the whole life of the context component.
    FSslCertX509 = new TX509Base(this);
}

TSslContext::~TSslContext()
{
    // The OpenSSL context goes first: its callback slot points to this object, and DeInitContext
    // clears that slot while the members are still intact.
    DeInitContext();
    delete FSslCertX509;
    FSslCertX509 = nullptr;
}

void TSslContext::FreeNotification(TNetComponent* AComponent)
{
    // Components on several threads may register with a shared context, so the base class changes
    // its list under FLock here and in RemoveFreeNotification.
    TGuard guard(FLock);
    TSslBaseComponent::FreeNotification(AComponent);
}

void TSslContext::RemoveFreeNotification(TNetComponent* AComponent)
{
    TGuard guard(FLock);
    TSslBaseComponent::RemoveFreeNotification(AComponent);
}

void TSslContext::Log(const QString& Msg) const
{
    // Callers still build the message text when the option is off; costly texts therefore need a
    // check of their own, as at the end of SetProtoSec.
    if (IsLogOptionOn(loSslInfo))
        LogText(loSslInfo, Msg);
}

// Guard for operations that make no sense without an OpenSSL context. The methods that may quietly
// do nothing test FSslCtx themselves and return.
void TSslContext::CheckCtx() const
{
    if (!FSslCtx)
        throw ESslContextException(QStringLiteral("SSL context not initialized"));
}

void TSslContext::LogSslErrors() const
{
    if (!IsLogOptionOn(loSslErr))
        return;
    // Read the queue and put the codes back, so that the exception raised
    // afterwards still names the first one.
    std::vector<unsigned long> codes;
    // ERR_get_error removes the oldest entry and answers 0 once the queue is empty, which ends the
    // loop.
    while (const unsigned long code = ERR_get_error())
        codes.push_back(code);
    for (const unsigned long code : codes)
        LogText(loSslErr, OpenSslErrorCodeText(code));
    // Pushed back in the order read, so the oldest error is again the first to come out. Library
    // and reason code are restored; file, line and function are left blank.
    for (const unsigned long code : codes) {
        ERR_new();
        ERR_set_debug(nullptr, 0, nullptr);
        ERR_set_error(ERR_GET_LIB(code), ERR_GET_REASON(code), nullptr);
    }
}

void TSslContext::RaiseLoggedSslError(const QString& Msg) const
{
    // Logging has to come before raising, since the exception is thrown from the next call and
    // nothing after it runs.
    LogSslErrors();
    TSslBaseComponent::RaiseSslError(ExceptClass<ESslContextException>, false, Msg);
}

// ---- building the OpenSSL context

void TSslContext::InitContext()
{
    // OpenSSL must be loaded before the first of its functions is called, including the version
    // text in the log line below.
    InitializeSsl();
    TGuard guard(FLock);
    Log(QStringLiteral("Init SSL Context, OpenSSL version: ") + OpenSslVersionText());
    // A repeated call keeps the existing context and applies the settings to it once more instead
    // of creating a second one.
    if (!FSslCtx) {
        FSslCtx = SSL_CTX_new(TLS_method());
        if (!FSslCtx) {
            ERR_clear_error();
            throw ESslContextException(QStringLiteral("Failed to initialize context"));
        }
    }
    try {
        // The handler runs after the context was created but before the settings are read, so what
        // it changes still counts. FLock is held here, and the setters take it again on the same
        // thread, which requires a recursive lock.
        if (OnBeforeInit)
            OnBeforeInit(this);
        // Both branches end in SetProtoSec. With a preset, ApplyCliSecurity first overwrites the
        // version range, security level and cipher list.
        if (FSslCliSecurity != sslCliSecIgnore)
            ApplyCliSecurity();
        else
            SetProtoSec();

        // A key in the certificate object wins over the settings. Otherwise a file name wins over
        // lines, and with neither set the file loader is called with an empty name.
        if (!FSslCertX509->IsPKeyLoaded()) {
            if (FSslPrivKeyLines.isEmpty() || !FSslPrivKeyFile.isEmpty())
                LoadPKeyFromFile(FSslPrivKeyFile);
            else
                LoadPKeyFromString(LinesText(FSslPrivKeyLines));
        }

        // Same precedence as for the key: certificate object, then file, then lines. Intermediates
        // alone are enough to choose the object.
        if (FSslCertX509->IsCertLoaded() || FSslCertX509->IsInterLoaded())
            SslSetCertX509();
        else if (FSslCertLines.isEmpty() || !FSslCertFile.isEmpty())
            LoadCertFromChainFile(FSslCertFile);
        else
            LoadCertFromString(LinesText(FSslCertLines));

        // Intermediates in the certificate object switch off this whole step: neither the shared
        // roots nor the CA settings are loaded then.
        if (!FSslCertX509->IsInterLoaded()) {
            // Without a CA of its own the context trusts the shared roots, so
            // that verifying the peer works out of the box.
            const bool noOwnCA = FSslCAFile.isEmpty() && FSslCAPath.isEmpty() && FSslCALines.isEmpty();
            // The shared store comes first, then file and path together, then lines. The argument
            // makes a missing shared store an error if it was asked for, but not if it is just the
            // default.
            if (FUseSharedCAStore || noOwnCA)
                ApplySharedStore(FUseSharedCAStore);
            else if (FSslCALines.isEmpty() || !FSslCAFile.isEmpty() || !FSslCAPath.isEmpty())
                LoadVerifyLocations(FSslCAFile, FSslCAPath);
            else
                LoadCAFromString(LinesText(FSslCALines));
        }

        // The CRLs follow the CAs and are loaded in both cases above; an unset name is passed on
        // as an empty string.
        LoadCrlFromFile(FSslCRLFile);
        LoadCrlFromPath(FSslCRLPath);

        // Lets OpenSSL carry on reading by itself after a record that held no application data,
        // such as a session ticket, instead of returning to the caller with a retry.
        SSL_CTX_set_mode(FSslCtx, SSL_MODE_AUTO_RETRY);

        // A client preset leaves these out; they are loaded when the settings are the user's own.
        // The default lines count as set, so the file loader is used when a file is named or the
        // lines were cleared.
        if (FSslCliSecurity == sslCliSecIgnore) {
            if (FSslDHParamLines.isEmpty() || !FSslDHParamFile.isEmpty())
                LoadDHParamsFromFile(FSslDHParamFile);
            else
                LoadDHParamsFromString(LinesText(FSslDHParamLines));
        }

        ApplyVerifyModes();

        // An empty set leaves OpenSSL's default cache mode untouched instead of switching the
        // cache off.
        const TSslSessCacheModes modes = SslSessionCacheModes();
        if (!modes.IsEmpty())
            SSL_CTX_set_session_cache_mode(FSslCtx, FSslSessCacheModeValue);
        // With NO_INTERNAL_STORE the context keeps no sessions of its own, so neither the removal
        // callback nor a cache size is set up.
        if (!modes.Contains(sslSESS_CACHE_NO_INTERNAL_STORE)) {
            // Slot 0 is filled before the callback is registered, because RemoveSession finds its
            // component there.
            if (SSL_CTX_set_ex_data(FSslCtx, 0, this) != 1)
                RaiseSslError(ExceptClass<ESslContextException>, false, QStringLiteral("SSL_CTX_set_ex_data failed"));
            SSL_CTX_sess_set_remove_cb(FSslCtx, &TSslContextCallbacks::RemoveSession);
            if (FSslSessionCacheSize != kOpenSslCacheSize)
                SSL_CTX_sess_set_cache_size(FSslCtx, FSslSessionCacheSize);
        }
        // 0 keeps OpenSSL's default timeout.
        if (FSslSessionTimeout != 0)
            SSL_CTX_set_timeout(FSslCtx, long(FSslSessionTimeout));
        ApplyAlpn();
        if (!FSslDefaultSessionIDContext.isEmpty())
            ApplySessionIdContext();
        Log(QStringLiteral("Set SSL Session Cache Mode"));
    } catch (...) {
        // The component is either fully configured or without a context.
        SSL_CTX_set_ex_data(FSslCtx, 0, nullptr);
        // Freeing the last reference empties the session cache and may call RemoveSession; slot 0
        // is null by now, so that returns at once. When a repeated InitContext fails, the context
        // from the earlier call is freed here as well.
        SSL_CTX_free(FSslCtx);
        FSslCtx = nullptr;
        throw;
    }
}

void TSslContext::DeInitContext()
{
    {
        TGuard guard(FLock);
        // SSL_CTX_free gives up one reference, and an SSL object made from the context holds
        // another. The context can thus outlive this component, so slot 0 and the callbacks are
        // cleared first; otherwise a later event could reach an object that is gone.
        if (FSslCtx) {
            SSL_CTX_set_ex_data(FSslCtx, 0, nullptr);
            SSL_CTX_sess_set_remove_cb(FSslCtx, nullptr);
            SSL_CTX_sess_set_new_cb(FSslCtx, nullptr);
            SSL_CTX_sess_set_get_cb(FSslCtx, nullptr);
            SSL_CTX_set_tlsext_status_cb(FSslCtx, nullptr);
            SSL_CTX_free(FSslCtx);
            FSslCtx = nullptr;
        }
    }
    // Outside the block, so FLock is already released here.
    FinalizeSsl();
}

void TSslContext::ApplySharedStore(bool aRequired)
{
    TSslRootCAStore* root = SslRootCAStore();
    if (!root) {
        // Without the TLS module's start-up there are no shared roots: a
        // context that asked for them fails, the default trusts nothing.
        if (aRequired)
            throw ESslContextException(QStringLiteral("Root CA store not available"));
        return;
    }
    root->Initialise();
    // The roots are copied by reference into the context's own store, so
    // that what this context adds later (chain, CRLs, TrustCert) stays its own.
    X509_STORE* store = SSL_CTX_get_cert_store(FSslCtx);
    // The store belongs to the context and comes without a reference of its own, so it is not
    // freed here.
    if (!store)
        throw ESslContextException(QStringLiteral("Error on opening store"));
    const int added = root->AddCertsTo(store);
    Log(QStringLiteral("Added %1 certificates from the shared CA store").arg(added));
}

void TSslContext::SetProtoSec()
{
    // Takes no lock itself: InitContext and ApplyCliSecurity call it with FLock held. It can be
    // called again on an existing context to apply changed version, cipher, group and level
    // settings.
    CheckCtx();
    // The enum's ordinal is passed as OpenSSL's level. In the name table sslSecLevel80bits has
    // index 1, and level 1 is the one that asks for 80 bits.
    SSL_CTX_set_security_level(FSslCtx, int(FSslSecLevel));
    Log(QStringLiteral("Set Security Level: ") + SslSecLevelName(FSslSecLevel));

    const uint64_t requested = SetToValue(FSslOptions2, kOption2Values);
    // A range with its ends crossed, such as minimum TLS 1.3 and maximum TLS 1.2, is not applied;
    // the context keeps the limits it had.
    if (FSslMaxVersion >= FSslMinVersion) {
        SSL_CTX_set_min_proto_version(FSslCtx, SslVerMethodValue(FSslMinVersion));
        SSL_CTX_set_max_proto_version(FSslCtx, SslVerMethodValue(FSslMaxVersion));
    }
    Log(QStringLiteral("SslMinVersion: ") + SslVerMethodName(FSslMinVersion) + QStringLiteral(", SslMaxVersion: ") +
        SslVerMethodName(FSslMaxVersion));

    // SSL_CTX_set_options adds bits to those already set and returns the whole mask. The actual
    // value can hence show more than was requested, and an option taken out of the set stays on
    // until the context is built anew.
    const uint64_t actual = SSL_CTX_set_options(FSslCtx, requested);
    if (actual == 0 && requested != 0)
        throw ESslContextException(QStringLiteral("Failed to set context options"));

    // An empty list is refused for TLS 1.2 and below, while the TLS 1.3 suites and the groups may
    // be empty and then stay at OpenSSL's defaults.
    if (FSslCipherList.isEmpty())
        throw ESslContextException(QStringLiteral("Cipher list empty"));
    if (SSL_CTX_set_cipher_list(FSslCtx, FSslCipherList.toLatin1().constData()) != 1)
        RaiseSslError(ExceptClass<ESslContextException>, false, QStringLiteral("Error loading cipher list"));
    if (!FSslCipherList13.isEmpty() && SSL_CTX_set_ciphersuites(FSslCtx, FSslCipherList13.toLatin1().constData()) != 1)
        RaiseSslError(ExceptClass<ESslContextException>, false, QStringLiteral("Error loading TLSv13 cipher suites"));
    if (!FSslCryptoGroups.isEmpty() && SSL_CTX_set1_groups_list(FSslCtx, FSslCryptoGroups.toLatin1().constData()) != 1)
        ERR_clear_error(); // an unknown group leaves OpenSSL's list in place

    // True from OpenSSL 3.2 on, whose number is 0x30200000; 3.1 releases lie below the limit. The
    // setters are looked up by name because older libraries do not export them.
    if (OpenSslVersionNum() > 0x301FFFFF) {
        const auto apply = [this](const char* aName, TTlsCertTypes aTypes, const char* aMessage) {
            if (aTypes.IsEmpty())
                return;
            auto setter = reinterpret_cast<TCertTypeSetter>(OpenSslProc(aName));
            if (!setter)
                return;
            // One byte for a type, in order of preference: 0 is X.509 and 2 a raw public key. A
            // set with both gives {0, 2}, so X.509 is preferred.
            QByteArray list;
            if (aTypes.Contains(CertTypeX509))
                list.append(char(0));
            if (aTypes.Contains(CertTypeRPK))
                list.append(char(2));
            if (setter(FSslCtx, reinterpret_cast<const unsigned char*>(list.constData()), size_t(list.size())) != 1)
                RaiseSslError(ExceptClass<ESslContextException>, false, QLatin1String(aMessage));
        };
        apply("SSL_CTX_set1_client_cert_type", FCliCertTypes, "Error setting client cert types");
        apply("SSL_CTX_set1_server_cert_type", FSrvCertTypes, "Error setting server cert types");
    }

    // Checked here although Log checks too, because SslGetAllCiphers creates a temporary SSL
    // object just to build the text.
    if (IsLogOptionOn(loSslInfo)) {
        Log(QStringLiteral("SSL Options, Requested: ") + OptionBitsText(requested));
        Log(QStringLiteral("SSL Options, Actual: ") + OptionBitsText(actual));
        Log(QStringLiteral("SSL Ciphers Available: \r\n") + SslGetAllCiphers());
    }
}

void TSslContext::ApplyCliSecurity()
{
    // InitContext and SetSslCliSecurity hold FLock already when they come here, so the lock is
    // taken twice on one thread.
    TGuard guard(FLock);
    if (FSslCliSecurity == sslCliSecIgnore)
        return;
    // The preset replaces the stored settings for good. Going back to sslCliSecIgnore does not
    // restore them: after sslCliSecHigh the minimum stays at TLS 1.2 until it is set again.
    const TCliSecPreset& preset = kCliSecPresets[FSslCliSecurity];
    FSslCipherList = QStringLiteral("ALL");
    FSslMinVersion = preset.Min;
    FSslMaxVersion = preset.Max;
    FSslSecLevel = preset.Level;
    // Without a context the values just wait in their fields for InitContext.
    if (FSslCtx)
        SetProtoSec();
}

void TSslContext::ApplyVerifyModes()
{
    if (!FSslCtx)
        return;
    // A new SSL object copies mode, callback and depth from the context, so a change made here
    // counts for connections created later. If mode and callback already match, the call is left
    // out, and the depth with it.
    if (FSslVerifyPeer) {
        // Also without a callback of the socket's: OpenSSL's own decision then stands.
        if (SSL_CTX_get_verify_mode(FSslCtx) != FSslVerifyPeerModesValue ||
            SSL_CTX_get_verify_callback(FSslCtx) != FVerifyCallbackPtr) {
            SSL_CTX_set_verify(FSslCtx, FSslVerifyPeerModesValue, FVerifyCallbackPtr);
            SSL_CTX_set_verify_depth(FSslCtx, FSslVerifyDepth);
        }
    } else {
        // Mode, callback and depth are all reset, so turning verification on again finds a
        // difference above and sets them afresh.
        SSL_CTX_set_verify(FSslCtx, SSL_VERIFY_NONE, nullptr);
        SSL_CTX_set_verify_depth(FSslCtx, 0);
    }
}

void TSslContext::ApplyAlpn()
{
    if (!FSslCtx || FSslAlpnProtoList.isEmpty())
        return;
    // AlpnListToWire fills the buffer and returns the length that OpenSSL is given. OpenSSL copies
    // the bytes, so the local buffer may go at the end.
    QByteArray wire;
    const int len = AlpnListToWire(FSslAlpnProtoList, wire);
    // OpenSSL answers 0 on success here.
    if (SSL_CTX_set_alpn_protos(FSslCtx, reinterpret_cast<const unsigned char*>(wire.constData()),
                                unsigned(len)) != 0)
        RaiseSslError(ExceptClass<EOpenSslError>, false, QStringLiteral("Error setting alpn protos"));
}

void TSslContext::ApplySessionIdContext()
{
    if (!FSslCtx)
        return;
    // OpenSSL takes at most 32 bytes. The setter limits the text to 32 characters, but UTF-8 can
    // need more bytes: 32 letters of two bytes make 64, of which the first 32 are used.
    const QByteArray id = FSslDefaultSessionIDContext.toUtf8().left(SSL_MAX_SID_CTX_LENGTH);
    if (SSL_CTX_set_session_id_context(FSslCtx, reinterpret_cast<const unsigned char*>(id.constData()),
                                       unsigned(id.size())) != 1)
        RaiseSslError(ExceptClass<ESslContextException>, false,
                      QStringLiteral("ssl_ctx_set_session_id_context failed"));
}

// ---- reading from the context

bool TSslContext::CheckPrivateKey()
{
    CheckCtx();
    const bool ok = SSL_CTX_check_private_key(FSslCtx) == 1;
    // A mismatch leaves entries in OpenSSL's error queue; they are dropped so that a later failing
    // call does not report them as its own.
    ERR_clear_error();
    return ok;
}

int TSslContext::SslGetCerts(TX509Base* Cert)
{
    if (!FSslCtx || !Cert)
        return 0;
    // The get0 calls return pointers that remain the context's property; nothing is released for
    // them here.
    Cert->SetX509(SSL_CTX_get0_certificate(FSslCtx));
    Cert->SetPrivateKey(SSL_CTX_get0_privatekey(FSslCtx));
    Cert->FreeAndNilX509Inters();
    if (X509_STORE* store = SSL_CTX_get_cert_store(FSslCtx)) {
        // get1 adds a reference to every certificate in the new stack, which sk_X509_pop_free
        // gives back together with the stack. A null stack counts as -1 certificates, so the loop
        // is skipped.
        STACK_OF(X509)* certs = X509_STORE_get1_all_certs(store);
        for (int i = 0; i < sk_X509_num(certs); ++i)
            Cert->AddToInters(sk_X509_value(certs, i));
        sk_X509_pop_free(certs, X509_free);
    }
    return 0;
}

int TSslContext::SslGetAllCerts(TX509List* CertList)
{
    CheckCtx();
    if (!CertList)
        return 0;
    // Cleared before the store is fetched, so the caller gets an empty list, not an old one, if
    // there is no store.
    CertList->Clear();
    X509_STORE* store = SSL_CTX_get_cert_store(FSslCtx);
    if (!store)
        return 0;
    STACK_OF(X509)* certs = X509_STORE_get1_all_certs(store);
    for (int i = 0; i < sk_X509_num(certs); ++i)
        CertList->Add(sk_X509_value(certs, i));
    sk_X509_pop_free(certs, X509_free);
    // This is the number of objects in the store, which includes CRLs, and so can be higher than
    // the number of certificates put into the list.
    return GetCAStoreTotal();
}

QString TSslContext::SslGetAllCiphers()
{
    CheckCtx();
    // The cipher list is read from an SSL object, so a temporary one is made from the context and
    // freed after the loop.
    SSL* ssl = SSL_new(FSslCtx);
    if (!ssl)
        RaiseSslError(ExceptClass<EOpenSslError>, false, QStringLiteral("Error on creating the Ssl object"));
    QString text;
    // SSL_get_cipher_list answers null past the end of the list; the text holds at most the first
    // 100 names.
    for (int i = 0; i < 100; ++i) {
        const char* name = SSL_get_cipher_list(ssl, i);
        if (!name)
            break;
        text += QLatin1String(name) + QStringLiteral("\r\n");
    }
    SSL_free(ssl);
    return text;
}

X509_STORE* TSslContext::GetX509Store() const { return FSslCtx ? SSL_CTX_get_cert_store(FSslCtx) : nullptr; }

int TSslContext::GetCAStoreTotal() const
{
    X509_STORE* store = GetX509Store();
    if (!store)
        return 0;
    // The object list is the store's own, not a copy, so the store stays locked while it is
    // counted in case another thread adds to it.
    X509_STORE_lock(store);
    const int count = sk_X509_OBJECT_num(X509_STORE_get0_objects(store));
    X509_STORE_unlock(store);
    return count;
}

int TSslContext::SslBuildCertChain(int Flags)
{
    CheckCtx();
    // OpenSSL answers 1 for a complete chain, and 2 if the flags told it to ignore a verification
    // error. Both are passed on; 0 raises.
    const int result = int(SSL_CTX_build_cert_chain(FSslCtx, Flags));
    if (result == 0)
        RaiseSslError(ExceptClass<EOpenSslError>, false, QStringLiteral("Failed to build certificate chain"));
    return result;
}

// ---- settings

void TSslContext::SetSslVersionMethod(TSslVersionMethod Value)
{
    TGuard guard(FLock);
    FSslVersionMethod = Value;
}

void TSslContext::SetSslMinVersion(TSslVerMethod Value)
{
    // Stored until SetProtoSec runs again. With a client preset active, InitContext replaces it by
    // the minimum of the preset; the maximum behaves the same way.
    TGuard guard(FLock);
    FSslMinVersion = Value;
}

void TSslContext::SetSslMaxVersion(TSslVerMethod Value)
{
    TGuard guard(FLock);
    FSslMaxVersion = Value;
}

namespace {
bool SameSetting(const QString& a, const QString& b) { return a == b; }
// Compares the joined text, which is what the loaders see: {"a\r\nb"} and {"a", "b"} count as the
// same setting.
bool SameSetting(const QStringList& a, const QStringList& b) { return LinesText(a) == LinesText(b); }
} // namespace

// An equal value returns early, so setting the same file name again does not read the file again.
// The field is assigned before loading: aLoadNow can rely on it, and it keeps the new value if
// loading throws. An empty value is stored but removes nothing from an existing context. FLock is
// held while loading.
template <typename T, typename TLoad>
void TSslContext::SetMaterial(T& aField, const T& aValue, TLoad aLoadNow)
{
    TGuard guard(FLock);
    if (SameSetting(aValue, aField))
        return;
    aField = aValue;
    if (FSslCtx && !aValue.isEmpty())
        aLoadNow();
}

void TSslContext::SetSslCertFile(const QString& Value)
{
    SetMaterial(FSslCertFile, Value, [&] { LoadCertFromChainFile(Value); });
}

void TSslContext::SetSslCertLines(const QStringList& Value)
{
    SetMaterial(FSslCertLines, Value, [&] {
        // File before lines, as in InitContext: while a file is named, new lines are stored but
        // not loaded.
        if (FSslCertFile.isEmpty())
            LoadCertFromString(LinesText(Value));
    });
}

void TSslContext::SetSslPassPhrase(const QString& Value)
{
    TGuard guard(FLock);
    FSslPassPhrase = Value;
}

void TSslContext::SetSslPrivKeyFile(const QString& Value)
{
    SetMaterial(FSslPrivKeyFile, Value, [&] { LoadPKeyFromFile(Value); });
}

void TSslContext::SetSslPrivKeyLines(const QStringList& Value)
{
    SetMaterial(FSslPrivKeyLines, Value, [&] {
        if (FSslPrivKeyFile.isEmpty())
            LoadPKeyFromString(LinesText(Value));
    });
}

void TSslContext::SetSslCAFile(const QString& Value)
{
    // Both fields go to the loader together. The changed one already holds its new value, because
    // SetMaterial assigns it before calling the lambda.
    SetMaterial(FSslCAFile, Value, [&] { LoadVerifyLocations(FSslCAFile, FSslCAPath); });
}

void TSslContext::SetSslCAPath(const QString& Value)
{
    SetMaterial(FSslCAPath, Value, [&] { LoadVerifyLocations(FSslCAFile, FSslCAPath); });
}

void TSslContext::SetSslCALines(const QStringList& Value)
{
    SetMaterial(FSslCALines, Value, [&] {
        // Lines count if neither a file nor a path is set, the same rule as in InitContext.
        if (FSslCAFile.isEmpty() && FSslCAPath.isEmpty())
            LoadCAFromString(LinesText(Value));
    });
}

void TSslContext::SetSslCRLFile(const QString& Value)
{
    // Unlike the CA settings, CRL file and path are not loaded into an existing context by their
    // setters; InitContext reads them.
    TGuard guard(FLock);
    FSslCRLFile = Value;
}

void TSslContext::SetSslCRLPath(const QString& Value)
{
    TGuard guard(FLock);
    FSslCRLPath = Value;
}

void TSslContext::SetSslDHParamFile(const QString& Value)
{
    SetMaterial(FSslDHParamFile, Value, [&] { LoadDHParamsFromFile(Value); });
}

void TSslContext::SetSslDHParamLines(const QStringList& Value)
{
    SetMaterial(FSslDHParamLines, Value, [&] {
        // The built-in lines give way to a named file, so replacing them has no effect on the
        // context while FSslDHParamFile is set.
        if (FSslDHParamFile.isEmpty())
            LoadDHParamsFromString(LinesText(Value));
    });
}

void TSslContext::SetSslVerifyPeer(bool Value)
{
    TGuard guard(FLock);
    if (Value == FSslVerifyPeer)
        return;
    // The field must change before the call, since ApplyVerifyModes decides by it between the
    // stored modes and no verification.
    FSslVerifyPeer = Value;
    ApplyVerifyModes();
}

void TSslContext::SetSslVerifyDepth(int32_t Value)
{
    // Handed to OpenSSL by ApplyVerifyModes when that sets the modes, not by this setter.
    TGuard guard(FLock);
    FSslVerifyDepth = Value;
}

void TSslContext::SetSslVerifyFlagsValue(int32_t Value)
{
    TGuard guard(FLock);
    FSslVerifyFlagsValue = Value;
}

TSslVerifyFlags TSslContext::SslVerifyFlags() const
{
    return ValueToSet<TSslVerifyFlag>(FSslVerifyFlagsValue, kVerifyFlagValues);
}

void TSslContext::SetSslVerifyFlags(TSslVerifyFlags Value) { SetSslVerifyFlagsValue(SetToValue(Value, kVerifyFlagValues)); }

void TSslContext::SetVerifyCallbackPtr(TSslVerifyCallback Value)
{
    // Takes effect at the next ApplyVerifyModes, which compares this pointer with the callback the
    // context has.
    TGuard guard(FLock);
    FVerifyCallbackPtr = Value;
}

void TSslContext::SetSslVerifyPeerModes(TSslVerifyPeerModes Value)
{
    TGuard guard(FLock);
    // The set is kept beside its mask because SslVerifyMode_NONE has no bit and could not be read
    // back from it. For {PEER, FAIL_IF_NO_PEER_CERT} the mask is 1 | 2 = 3.
    if (!(Value == FSslVerifyPeerModes)) {
        FSslVerifyPeerModesValue = SetToValue(Value, kVerifyModeValues);
        FSslVerifyPeerModes = Value;
    }
    ApplyVerifyModes();
}

void TSslContext::SetSslCheckHostFlagsValue(int32_t Value)
{
    TGuard guard(FLock);
    FSslCheckHostFlagsValue = Value;
}

TSslCheckHostFlags TSslContext::SslCheckHostFlags() const
{
    // Has to be tested before the table is used: -1 has every bit set and would otherwise read
    // back as the six other flags.
    if (FSslCheckHostFlagsValue == -1)
        return {sslX509_NO_HOST_CHECK};
    return ValueToSet<TSslCheckHostFlag>(FSslCheckHostFlagsValue, kCheckHostValues);
}

void TSslContext::SetSslCheckHostFlags(TSslCheckHostFlags Value)
{
    // sslX509_NO_HOST_CHECK overrides whatever else is in the set. Without it the bits are
    // combined, for example NO_WILDCARDS and NEVER_CHECK_SUBJECT to 0x2 | 0x20 = 0x22.
    SetSslCheckHostFlagsValue(Value.Contains(sslX509_NO_HOST_CHECK) ? -1 : SetToValue(Value, kCheckHostValues));
}

void TSslContext::SetSslOptions(TSslOptions Value)
{
    TGuard guard(FLock);
    FSslOptions = Value;
}

void TSslContext::SetSslOptions2(TSslOptions2 Value)
{
    TGuard guard(FLock);
    FSslOptions2 = Value;
}

void TSslContext::SetSslCipherList(const QString& Value)
{
    TGuard guard(FLock);
    FSslCipherList = Value;
}

void TSslContext::SetSslCipherList13(const QString& Value)
{
    TGuard guard(FLock);
    FSslCipherList13 = Value;
}

void TSslContext::SetSslECDHMethod(TSslECDHMethod Value)
{
    TGuard guard(FLock);
    FSslECDHMethod = Value;
}

void TSslContext::SetSslSecLevel(TSslSecLevel Value)
{
    TGuard guard(FLock);
    FSslSecLevel = Value;
}

void TSslContext::SetSslCryptoGroups(const QString& Value)
{
    TGuard guard(FLock);
    FSslCryptoGroups = Value;
}

void TSslContext::SetSslCliSecurity(TSslCliSecurity Value)
{
    TGuard guard(FLock);
    if (Value == FSslCliSecurity)
        return;
    // The field is set first because ApplyCliSecurity picks the preset by it. An existing context
    // gets the new protocol settings right away.
    FSslCliSecurity = Value;
    ApplyCliSecurity();
}

void TSslContext::SetSslAlpnProtocols(const QStringList& ProtoList)
{
    TGuard guard(FLock);
    if (LinesText(ProtoList) != LinesText(FSslAlpnProtoList))
        FSslAlpnProtoList = ProtoList;
    // Called even if the list is unchanged; without a context or with an empty list it does
    // nothing.
    ApplyAlpn();
}

void TSslContext::SetSslOcspStatus(bool Value)
{
    TGuard guard(FLock);
    FSslOcspStatus = Value;
}

void TSslContext::SetUseSharedCAStore(bool Value)
{
    TGuard guard(FLock);
    FUseSharedCAStore = Value;
}

void TSslContext::SetCliCertTypes(TTlsCertTypes Value)
{
    TGuard guard(FLock);
    FCliCertTypes = Value;
}

void TSslContext::SetSrvCertTypes(TTlsCertTypes Value)
{
    TGuard guard(FLock);
    FSrvCertTypes = Value;
}

TSslSessCacheModes TSslContext::SslSessionCacheModes() const
{
    return ValueToSet<TSslSessCacheMode>(FSslSessCacheModeValue, kSessCacheValues);
}

void TSslContext::SetSslSessionCacheModes(TSslSessCacheModes Value)
{
    TGuard guard(FLock);
    // The mask is the stored form, and SslSessionCacheModes works the set out from it; {SERVER,
    // NO_INTERNAL_STORE} is stored as 0x2 | 0x200 = 0x202.
    FSslSessCacheModeValue = SetToValue(Value, kSessCacheValues);
}

void TSslContext::SetSslSessionCacheSize(int32_t Value)
{
    TGuard guard(FLock);
    FSslSessionCacheSize = Value;
}

void TSslContext::SetSslSessionTimeout(uint32_t Value)
{
    TGuard guard(FLock);
    FSslSessionTimeout = Value;
}

void TSslContext::SetSslDefaultSessionIDContext(const QString& Value)
{
    TGuard guard(FLock);
    // Cut before the comparison, so two texts that differ after the 32nd character count as equal.
    const QString text = Value.left(32);
    if (text == FSslDefaultSessionIDContext)
        return;
    FSslDefaultSessionIDContext = text;
    if (!FSslCtx)
        return;
    // A length of 0 clears the id in the existing context; ApplySessionIdContext handles a text
    // that is present.
    if (text.isEmpty())
        SSL_CTX_set_session_id_context(FSslCtx, nullptr, 0);
    else
        ApplySessionIdContext();
}

void TSslContext::SetAutoEnableBuiltinEngines(bool Value)
{
    TGuard guard(FLock);
    FAutoEnableBuiltinEngines = Value;
}

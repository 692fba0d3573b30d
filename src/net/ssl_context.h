/*
 * Keeps the settings and the OpenSSL context made from them in one class, next to the enums that
 * name OpenSSL's flags. A user fills in the settings, calls InitContext, makes connections from
 * SslCtxPtr and ends with DeInitContext or the destructor. A setting changed in between either
 * reaches the existing context at once or waits in its field until the protocol settings are
 * applied again or InitContext runs. The setters of the settings take FLock, while their getters
 * read the fields without it.
 */
#pragma once
// A TLS context component: the settings from which one OpenSSL context is
// built (protocol range, ciphers, options, security level, own certificate
// and key, trusted CAs, CRLs, Diffie-Hellman parameters, peer verification,
// session cache, ALPN) and the operations that put key material and trust
// data into it. TLS sockets make their connections from a context; several
// sockets, also on several threads, may share one.
#include "net/critical_section.h"
#include "net/net_types.h"
#include "net/ssl_base_component.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include "net/openssl_calls.h"

class TX509Base;
class TX509List;
// The struct behind OpenSSL's STACK_OF(X509), named here for the parameter of LoadCAFromStack.
struct stack_st_X509;

// Protocol method; only the order matters (above sslV2_SERVER Diffie-Hellman
// parameters are loaded).
enum TSslVersionMethod : quint8 {
    sslV2, sslV2_CLIENT, sslV2_SERVER, sslV3, sslV3_CLIENT, sslV3_SERVER,
    sslTLS_V1, sslTLS_V1_CLIENT, sslTLS_V1_SERVER, sslTLS_V1_1, sslTLS_V1_1_CLIENT, sslTLS_V1_1_SERVER,
    sslTLS_V1_2, sslTLS_V1_2_CLIENT, sslTLS_V1_2_SERVER, sslTLS_V1_3, sslTLS_V1_3_CLIENT, sslTLS_V1_3_SERVER,
    sslV23, sslV23_CLIENT, sslV23_SERVER, sslBestVer, sslBestVer_CLIENT, sslBestVer_SERVER
};

// Protocol versions: 0x300 (SSLv3) to 0x304 (TLS 1.3); sslVerMax is the highest.
enum TSslVerMethod : quint8 { sslVerSSL3, sslVerTLS1, sslVerTLS1_1, sslVerTLS1_2, sslVerTLS1_3, sslVerMax };
// Indexes a table by the enum's ordinal, so a new version needs an entry there and in the name
// table of SslVerMethodName.
int SslVerMethodValue(TSslVerMethod aVersion);

// Old option names, kept as a stored setting only.
enum TSslOption : quint8 {
    sslOpt_CIPHER_SERVER_PREFERENCE, sslOpt_MICROSOFT_SESS_ID_BUG, sslOpt_NETSCAPE_CHALLENGE_BUG,
    sslOpt_NETSCAPE_REUSE_CIPHER_CHANGE_BUG, sslOpt_SSLREF2_REUSE_CERT_TYPE_BUG, sslOpt_MICROSOFT_BIG_SSLV3_BUFFER,
    sslOpt_MSIE_SSLV2_RSA_PADDING, sslOpt_SSLEAY_080_CLIENT_DH_BUG, sslOpt_TLS_D5_BUG, sslOpt_TLS_BLOCK_PADDING_BUG,
    sslOpt_TLS_ROLLBACK_BUG, sslOpt_DONT_INSERT_EMPTY_FRAGMENTS, sslOpt_NO_SSLv2, sslOpt_NO_SSLv3, sslOpt_NO_TLSv1,
    sslOpt_NO_TLSv1_1, sslOpt_NO_TLSv1_2, sslOpt_NO_TLSv1_3, sslOpt_PKCS1_CHECK_1, sslOpt_PKCS1_CHECK_2,
    sslOpt_NETSCAPE_CA_DN_BUG, sslOpt_NO_SESSION_RESUMPTION_ON_RENEGOTIATION,
    sslOpt_NETSCAPE_DEMO_CIPHER_CHANGE_BUG, sslOpt_NO_COMPRESSION, sslOpt_ALLOW_UNSAFE_LEGACY_RENEGOTIATION,
    sslOpt_SINGLE_ECDH_USE, sslOpt_SINGLE_DH_USE, sslOpt_EPHEMERAL_RSA, sslOpt_NO_TICKET, sslOpt_ALL
};
using TSslOptions = TNetSet<TSslOption>;

// OpenSSL's SSL_OP_ options of the same names.
enum TSslOption2 : quint8 {
    // The ordinal is the index into kOption2Values; a new option needs its bit at the same
    // position of that table.
    sslOpt2_CIPHER_SERVER_PREFERENCE, sslOpt2_NO_RENEGOTIATION, sslOpt2_NO_SESSION_RESUMPTION_ON_RENEGOTIATION,
    sslOpt2_NO_COMPRESSION, SslOpt2_NO_ENCRYPT_THEN_MAC, sslOpt2_NO_TICKET, sslOpt2_NO_SSLv3, sslOpt2_NO_TLSv1,
    sslOpt2_NO_TLSv1_1, sslOpt2_NO_TLSv1_2, sslOpt2_NO_TLSv1_3, sslOpt2_TLS_ROLLBACK_BUG,
    sslOpt2_DONT_INSERT_EMPTY_FRAGMENTS, sslOpt2_ALLOW_UNSAFE_LEGACY_RENEGOTIATION, sslOpt2_TLSEXT_PADDING,
    sslOpt2_SAFARI_ECDHE_ECDSA_BUG, sslOpt2_CISCO_ANYCONNECT, SslOpt2_LEGACY_SERVER_CONNECT, SslOpt2_ALLOW_NO_DHE_KEX
};
using TSslOptions2 = TNetSet<TSslOption2>;
// The single bit of one option, for instance 0x20000 for sslOpt2_NO_COMPRESSION.
uint64_t SslOption2Value(TSslOption2 aOption);

// OpenSSL's session cache modes.
enum TSslSessCacheMode : quint8 {
    // The order is that of kSessCacheValues, through which sets are turned into OpenSSL's mask and
    // back.
    sslSESS_CACHE_CLIENT, sslSESS_CACHE_SERVER, sslSESS_CACHE_NO_AUTO_CLEAR, sslSESS_CACHE_NO_INTERNAL_LOOKUP,
    sslSESS_CACHE_NO_INTERNAL_STORE
};
using TSslSessCacheModes = TNetSet<TSslSessCacheMode>;

// OpenSSL's SSL_VERIFY_ modes, in the order of kVerifyModeValues. OpenSSL heeds the last two on
// the server side, and together with PEER.
enum TSslVerifyPeerMode : quint8 {
    SslVerifyMode_NONE, SslVerifyMode_PEER, SslVerifyMode_FAIL_IF_NO_PEER_CERT, SslVerifyMode_CLIENT_ONCE
};
using TSslVerifyPeerModes = TNetSet<TSslVerifyPeerMode>;

// OpenSSL's X509_V_FLAG_ flags of the same names.
enum TSslVerifyFlag : quint8 {
    // The order is that of kVerifyFlagValues. The first flag has the value 0 there, so it is lost
    // when a set is stored and read back.
    sslX509_V_FLAG_CB_ISSUER_CHECK, sslX509_V_FLAG_USE_CHECK_TIME, sslX509_V_FLAG_CRL_CHECK,
    sslX509_V_FLAG_CRL_CHECK_ALL, sslX509_V_FLAG_IGNORE_CRITICAL, sslX509_V_FLAG_X509_STRICT,
    sslX509_V_FLAG_ALLOW_PROXY_CERTS, sslX509_V_FLAG_POLICY_CHECK, sslX509_V_FLAG_EXPLICIT_POLICY,
    sslX509_V_FLAG_INHIBIT_ANY, sslX509_V_FLAG_INHIBIT_MAP, sslX509_V_FLAG_NOTIFY_POLICY,
    sslX509_V_FLAG_EXTENDED_CRL_SUPPORT, sslX509_V_FLAG_USE_DELTAS, sslX509_V_FLAG_CHECK_SS_SIGNATURE,
    sslX509_V_FLAG_TRUSTED_FIRST, sslX509_V_FLAG_SUITEB_128_LOS_ONLY, sslX509_V_FLAG_SUITEB_192_LOS,
    sslX509_V_FLAG_SUITEB_128_LOS, sslX509_V_FLAG_PARTIAL_CHAIN, sslX509_V_FLAG_NO_ALT_CHAINS,
    sslX509_V_FLAG_NO_CHECK_TIME
};
using TSslVerifyFlags = TNetSet<TSslVerifyFlag>;

// OpenSSL's X509_CHECK_FLAG_ flags; sslX509_NO_HOST_CHECK switches the host check off.
enum TSslCheckHostFlag : quint8 {
    // The ordinals index kCheckHostValues. The first element has no OpenSSL flag and is stored as
    // -1 in place of a mask.
    sslX509_NO_HOST_CHECK, sslX509_CHECK_FLAG_ALWAYS_CHECK_SUBJECT, sslX509_CHECK_FLAG_NO_WILDCARDS,
    sslX509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, sslX509_CHECK_FLAG_MULTI_LABEL_WILDCARDS,
    sslX509_CHECK_FLAG_SINGLE_LABEL_SUBDOMAINS, sslX509_CHECK_FLAG_NEVER_CHECK_SUBJECT
};
using TSslCheckHostFlags = TNetSet<TSslCheckHostFlag>;

enum TSslECDHMethod : quint8 { sslECDHNone, sslECDHAuto, sslECDH_P256, sslECDH_P384, sslECDH_P521 };

// Element names for log lines ("sslVerTLS1_2", "sslSecLevel80bits").
QString SslVerMethodName(TSslVerMethod aVersion);
QString SslSecLevelName(TSslSecLevel aLevel);

// The built-in Diffie-Hellman parameters (the 4,096-bit group ffdhe4096, generator 2).
QStringList SslDefaultDHParamLines();

using TSslContextRemoveSession = std::function<void(TNetObject* Sender, void* SslSession)>;
using TSslVerifyCallback = int (*)(int aPreverifyOk, X509_STORE_CTX* aStoreCtx);

// Changes to the OpenSSL context go through FLock where several threads may meet. Methods here
// call each other with the lock held, so it has to be one that a thread can take more than once.
class TSslContext : public TSslBaseComponent
{
public:
    explicit TSslContext(TNetComponent* AOwner);
    ~TSslContext() override;

    // Creates the OpenSSL context, or configures the existing one again. Throws on failure and
    // leaves no context behind, so IsCtxInitialized is false then.
    void InitContext();
    // Detaches the callbacks and gives up this component's reference to the OpenSSL context; the
    // settings stay, so InitContext can build a new one. The destructor calls it too.
    void DeInitContext();
    bool IsCtxInitialized() const { return FSslCtx != nullptr; }
    // Null before InitContext. The component keeps ownership, so the pointer must not be freed by
    // the caller nor used after DeInitContext without a reference of its own.
    SSL_CTX* SslCtxPtr() const { return FSslCtx; }

    void FreeNotification(TNetComponent* AComponent) override;
    void RemoveFreeNotification(TNetComponent* AComponent) override;

    // ---- loading into the existing context
    void LoadCertFromChainFile(const QString& FileName);
    void LoadCertFromString(const QString& Value);
    void LoadCertFromAStr(const QByteArray& Value, QString& Errs);
    void LoadPKeyFromFile(const QString& FileName);
    void LoadPKeyFromString(const QString& Value);
    void LoadVerifyLocations(const QString& CAFile, const QString& CAPath);
    void LoadCAFromString(const QString& Value);
    void LoadCAFromTB(const QByteArray& Certs);
    void LoadCAFromStack(const stack_st_X509* CertStack);
    void LoadCrlFromFile(const QString& Filename);
    void LoadCrlFromPath(const QString& Path);
    void LoadDHParamsFromFile(const QString& FileName);
    void LoadDHParamsFromString(const QString& Value);
    void AddClientCAFromFile(const QString& FileName);
    void SetClientCAListFromFile(const QString& FileName);
    // InitContext uses this way when SslCertX509 holds a certificate or intermediates, in place of
    // the file and line loaders.
    void SslSetCertX509();
    bool TrustCert(const TX509Base* Cert);

    // ---- reading from the context
    bool CheckPrivateKey();
    // Fills Cert with the context's certificate and private key, and its intermediates with the
    // certificates of the context's store. Without a context or with a null Cert nothing is
    // changed.
    int SslGetCerts(TX509Base* Cert);
    int SslGetAllCerts(TX509List* CertList);
    // One cipher name per line in order of preference; throws without a context.
    QString SslGetAllCiphers();
    // Null without a context; otherwise the context's own store, which the caller must not free.
    X509_STORE* GetX509Store() const;
    int GetCAStoreTotal() const;
    int SslBuildCertChain(int Flags);
    // Applies level, version range, options, ciphers, groups and certificate types to the context.
    // Needed after changing one of these on a context that exists, since their setters just store
    // the value.
    void SetProtoSec();

    // ---- settings
    TSslVersionMethod SslVersionMethod() const { return FSslVersionMethod; }
    void SetSslVersionMethod(TSslVersionMethod Value);
    TSslVerMethod SslMinVersion() const { return FSslMinVersion; }
    // Has to be no higher than the maximum; otherwise neither limit is applied.
    void SetSslMinVersion(TSslVerMethod Value);
    TSslVerMethod SslMaxVersion() const { return FSslMaxVersion; }
    void SetSslMaxVersion(TSslVerMethod Value);

    QString SslCertFile() const { return FSslCertFile; }
    // A file name takes precedence over SslCertLines. With a context present, a changed and
    // non-empty name is loaded at once, and a loading error comes out of this setter.
    void SetSslCertFile(const QString& Value);
    QStringList SslCertLines() const { return FSslCertLines; }
    void SetSslCertLines(const QStringList& Value);
    // The certificate object (owned); when it holds a certificate or
    // intermediates it takes precedence over file and lines.
    TX509Base* SslCertX509() const { return FSslCertX509; }
    QString SslPassPhrase() const { return FSslPassPhrase; }
    // Stored without reloading the key, so it should be set before the key that needs it.
    void SetSslPassPhrase(const QString& Value);
    QString SslPrivKeyFile() const { return FSslPrivKeyFile; }
    void SetSslPrivKeyFile(const QString& Value);
    QStringList SslPrivKeyLines() const { return FSslPrivKeyLines; }
    void SetSslPrivKeyLines(const QStringList& Value);
    QString SslCAFile() const { return FSslCAFile; }
    void SetSslCAFile(const QString& Value);
    QStringList SslCALines() const { return FSslCALines; }
    void SetSslCALines(const QStringList& Value);
    QString SslCAPath() const { return FSslCAPath; }
    void SetSslCAPath(const QString& Value);
    QString SslCRLFile() const { return FSslCRLFile; }
    void SetSslCRLFile(const QString& Value);
    QString SslCRLPath() const { return FSslCRLPath; }
    void SetSslCRLPath(const QString& Value);
    QString SslDHParamFile() const { return FSslDHParamFile; }
    // At InitContext this is read if no client preset is active, and it takes precedence over the
    // lines.
    void SetSslDHParamFile(const QString& Value);
    QStringList SslDHParamLines() const { return FSslDHParamLines; }
    void SetSslDHParamLines(const QStringList& Value);

    bool SslVerifyPeer() const { return FSslVerifyPeer; }
    // Changes an existing context at once: false sets SSL_VERIFY_NONE and drops the callback, true
    // brings back the stored modes.
    void SetSslVerifyPeer(bool Value);
    int32_t SslVerifyDepth() const { return FSslVerifyDepth; }
    void SetSslVerifyDepth(int32_t Value);
    int32_t SslVerifyFlagsValue() const { return FSslVerifyFlagsValue; }
    void SetSslVerifyFlagsValue(int32_t Value);
    TSslVerifyFlags SslVerifyFlags() const;
    void SetSslVerifyFlags(TSslVerifyFlags Value);
    TSslVerifyCallback VerifyCallbackPtr() const { return FVerifyCallbackPtr; }
    // May be null, in which case OpenSSL's own verdict on the peer's certificate stands.
    void SetVerifyCallbackPtr(TSslVerifyCallback Value);
    TSslVerifyPeerModes SslVerifyPeerModes() const { return FSslVerifyPeerModes; }
    void SetSslVerifyPeerModes(TSslVerifyPeerModes Value);
    int32_t SslVerifyPeerModesValue() const { return FSslVerifyPeerModesValue; }
    // A mask of X509_CHECK_FLAG_ bits, or -1 if the host is not to be checked.
    int32_t SslCheckHostFlagsValue() const { return FSslCheckHostFlagsValue; }
    void SetSslCheckHostFlagsValue(int32_t Value);
    TSslCheckHostFlags SslCheckHostFlags() const;
    void SetSslCheckHostFlags(TSslCheckHostFlags Value);

    TSslOptions SslOptions() const { return FSslOptions; }
    void SetSslOptions(TSslOptions Value);
    TSslOptions2 SslOptions2() const { return FSslOptions2; }
    void SetSslOptions2(TSslOptions2 Value);
    QString SslCipherList() const { return FSslCipherList; }
    // For TLS 1.2 and below, in OpenSSL's cipher string format. Must not be empty when SetProtoSec
    // runs, and is replaced by "ALL" while a client preset is applied.
    void SetSslCipherList(const QString& Value);
    QString SslCipherList13() const { return FSslCipherList13; }
    // The TLS 1.3 suites, which OpenSSL configures apart from the older ciphers; empty keeps its
    // defaults.
    void SetSslCipherList13(const QString& Value);
    TSslECDHMethod SslECDHMethod() const { return FSslECDHMethod; }
    void SetSslECDHMethod(TSslECDHMethod Value);
    TSslSecLevel SslSecLevel() const { return FSslSecLevel; }
    void SetSslSecLevel(TSslSecLevel Value);
    QString SslCryptoGroups() const { return FSslCryptoGroups; }
    void SetSslCryptoGroups(const QString& Value);
    TSslCliSecurity SslCliSecurity() const { return FSslCliSecurity; }
    // A value other than sslCliSecIgnore overwrites version range, security level and cipher list,
    // so read those settings back rather than assume earlier values.
    void SetSslCliSecurity(TSslCliSecurity Value);
    QStringList SslAlpnProtocols() const { return FSslAlpnProtoList; }
    void SetSslAlpnProtocols(const QStringList& ProtoList);
    bool SslOcspStatus() const { return FSslOcspStatus; }
    void SetSslOcspStatus(bool Value);
    bool UseSharedCAStore() const { return FUseSharedCAStore; }
    // If true, InitContext takes the shared roots in place of the CA file, path and lines, and
    // fails if there is no shared store.
    void SetUseSharedCAStore(bool Value);
    TTlsCertTypes CliCertTypes() const { return FCliCertTypes; }
    void SetCliCertTypes(TTlsCertTypes Value);
    TTlsCertTypes SrvCertTypes() const { return FSrvCertTypes; }
    void SetSrvCertTypes(TTlsCertTypes Value);
    TSslSessCacheModes SslSessionCacheModes() const;
    void SetSslSessionCacheModes(TSslSessCacheModes Value);
    int32_t SslSessCacheModeValue() const { return FSslSessCacheModeValue; }
    int32_t SslSessionCacheSize() const { return FSslSessionCacheSize; }
    void SetSslSessionCacheSize(int32_t Value);
    uint32_t SslSessionTimeout() const { return FSslSessionTimeout; }
    void SetSslSessionTimeout(uint32_t Value);
    QString SslDefaultSessionIDContext() const { return FSslDefaultSessionIDContext; }
    // Cut to 32 characters, and to 32 bytes of UTF-8 when passed on. An existing context is
    // updated at once, and an empty text clears its id.
    void SetSslDefaultSessionIDContext(const QString& Value);
    bool AutoEnableBuiltinEngines() const { return FAutoEnableBuiltinEngines; }
    void SetAutoEnableBuiltinEngines(bool Value);

    // Called with this context and the session while a module lock is held. The session pointer
    // comes straight from OpenSSL's callback, which hands over no reference, so a handler that
    // keeps it must take one.
    TSslContextRemoveSession OnRemoveSession;
    // Called by InitContext with FLock held, once the OpenSSL context exists and before the
    // settings are applied. An exception from the handler ends InitContext and frees the context.
    TNetNotifyEvent OnBeforeInit;

private:
    // OpenSSL's callback is a plain function and needs the private Log.
    friend struct TSslContextCallbacks;
    void CheckCtx() const;
    void ApplyCliSecurity();
    void ApplyVerifyModes();
    void ApplyAlpn();
    void ApplySessionIdContext();
    // aRequired decides what a missing shared store means: an exception if true, a context without
    // those roots if false.
    void ApplySharedStore(bool aRequired);
    void LoadPKeyFromBytes(const QByteArray& Value);
    // Stores a certificate, key or CA setting when it changed; an OpenSSL
    // context that exists already gets it at once through aLoadNow.
    template <typename T, typename TLoad>
    void SetMaterial(T& aField, const T& aValue, TLoad aLoadNow);
    // Logs every queued OpenSSL error at loSslErr; the queue stays as it was.
    void LogSslErrors() const;
    [[noreturn]] void RaiseLoggedSslError(const QString& Msg) const;
    void Log(const QString& Msg) const;

    // Null means not initialized, and the setters that update a live context test for it.
    SSL_CTX* FSslCtx = nullptr; // Owned.
    TSslVersionMethod FSslVersionMethod = sslBestVer;
    // Together with the maximum below this allows TLS 1.2 and 1.3, that is 0x303 to 0x304.
    TSslVerMethod FSslMinVersion = sslVerTLS1_2;
    TSslVerMethod FSslMaxVersion = sslVerMax;
    QString FSslCertFile;
    QStringList FSslCertLines;
    TX509Base* FSslCertX509 = nullptr; // Owned (this context is its owner).
    QString FSslPassPhrase;
    QString FSslPrivKeyFile;
    QStringList FSslPrivKeyLines;
    QString FSslCAFile;
    QStringList FSslCALines;
    QString FSslCAPath;
    QString FSslCRLFile;
    QString FSslCRLPath;
    QString FSslDHParamFile;
    QStringList FSslDHParamLines;
    // Gate for the modes: while false, FSslVerifyPeerModes is kept but has no effect.
    bool FSslVerifyPeer = true;
    int32_t FSslVerifyDepth = 9;
    int32_t FSslVerifyFlagsValue = 0;
    TSslVerifyCallback FVerifyCallbackPtr = nullptr;
    TSslOptions FSslOptions;
    TSslOptions2 FSslOptions2;
    QString FSslCipherList;
    TSslECDHMethod FSslECDHMethod = sslECDHNone;
    int32_t FSslCheckHostFlagsValue = 0;
    TSslSecLevel FSslSecLevel = sslSecLevel80bits;
    QString FSslCryptoGroups = QStringLiteral("P-256:X25519:P-384:P-521");
    TSslCliSecurity FSslCliSecurity = sslCliSecIgnore;
    QStringList FSslAlpnProtoList;
    bool FSslOcspStatus = false;
    bool FUseSharedCAStore = false;
    QString FSslCipherList13 =
        QStringLiteral("TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_GCM_SHA256");
    // Empty by default, so the client certificate types are left at OpenSSL's own setting; the
    // server types below start with X.509.
    TTlsCertTypes FCliCertTypes;
    TTlsCertTypes FSrvCertTypes{CertTypeX509};
    // 0 means that no mode was chosen, and InitContext then leaves OpenSSL's cache mode alone.
    int32_t FSslSessCacheModeValue = 0;
    // Must agree with kOpenSslCacheSize, since a size equal to that constant is not passed to
    // OpenSSL.
    int32_t FSslSessionCacheSize = 20480;
    uint32_t FSslSessionTimeout = 0;
    QString FSslDefaultSessionIDContext;
    // Starts empty, so the constructor's {PEER} counts as a change and the mask below is worked
    // out. Set and mask must be changed together.
    TSslVerifyPeerModes FSslVerifyPeerModes;
    int32_t FSslVerifyPeerModesValue = 0;
    bool FAutoEnableBuiltinEngines = false;
    // Recursive use is relied on: InitContext holds it while calling ApplyCliSecurity, which takes
    // it again.
    mutable TNetCriticalSection FLock;
};

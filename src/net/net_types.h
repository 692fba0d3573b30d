#pragma once
// Enumerations and process-wide values shared by the socket classes, the TLS
// classes, the logger and the OpenSSL loader. Ordinal values count from 0 in
// the order listed; stored settings and peers rely on that order.
#include <QString>
#include <QtGlobal>
#include <initializer_list>

#include "net/wsocket_types.h"

// A small set of enumeration values (one bit per ordinal, at most 64).
template <typename E>
class TNetSet
{
public:
    constexpr TNetSet() = default;
    constexpr TNetSet(std::initializer_list<E> aValues)
    {
        for (E v : aValues)
            fBits |= Bit(v);
    }
    static constexpr TNetSet FromBits(quint64 aBits) { TNetSet s; s.fBits = aBits; return s; }
    constexpr bool Contains(E aValue) const { return (fBits & Bit(aValue)) != 0; }
    constexpr void Include(E aValue) { fBits |= Bit(aValue); }
    constexpr void Exclude(E aValue) { fBits &= ~Bit(aValue); }
    constexpr bool IsEmpty() const { return fBits == 0; }
    constexpr quint64 Bits() const { return fBits; }
    constexpr TNetSet operator+(TNetSet aOther) const { return FromBits(fBits | aOther.fBits); }
    constexpr TNetSet operator-(TNetSet aOther) const { return FromBits(fBits & ~aOther.fBits); }
    constexpr TNetSet operator*(TNetSet aOther) const { return FromBits(fBits & aOther.fBits); }
    constexpr bool operator==(const TNetSet&) const = default;

private:
    static constexpr quint64 Bit(E aValue) { return quint64(1) << static_cast<unsigned>(aValue); }
    quint64 fBits = 0;
};

// The socket enumerations (TSocketFamily, TSocketState, TSocketSendFlags,
// TSocketLingerOnOff, TSocketKeepAliveOnOff, TSocketErrs, TWSocketOption with
// its set TWSocketOptions) and the session record TNetSessIpInfo are the
// socket core's own, declared once beside it.
enum THttpTunnelState : quint8 { htsData, htsConnecting, htsConnected, htsWaitResp0, htsWaitResp1, htsWaitResp2 };
enum THttpTunnelChunkState : quint8 { htcsGetSize, htcsGetExt, htcsGetData, htcsGetBoundary, htcsDone };
enum THttpTunnelProto : quint8 { htp11, htp10 };
enum THttpTunnelReconnectRequest : quint8 { htrrNone, htrrBasic, htrrDigest, htrrNtlm1 };
enum TSocksState : quint8 { socksData, socksNegociateMethods, socksAuthenticate, socksConnect };
enum TSocksAuthentication : quint8 { socksNoAuthentication, socksAuthenticateUsercode };
enum TSocksAuthState : quint8 { socksAuthStart, socksAuthSuccess, socksAuthFailure, socksAuthNotRequired };
enum TSslState : quint8 {
    sslNone, sslHandshakeInit, sslHandshakeStarted, sslHandshakeFailed, sslEstablished,
    sslInShutdown, sslShutdownComplete
};
enum TSslEvent : quint8 { sslFdRead, sslFdWrite, sslFdClose };
using TSslPendingEvents = TNetSet<TSslEvent>;
enum TSslMode : quint8 { sslModeClient, sslModeServer };

enum TLogOption : quint8 {
    loDestEvent, loDestFile, loDestOutDebug, loAddStamp,
    loWsockErr, loWsockInfo, loWsockDump, loSslErr, loSslInfo, loSslDevel, loSslDump,
    loProtSpecErr, loProtSpecInfo, loProtSpecDump, loProgress
};
using TLogOptions = TNetSet<TLogOption>;
enum TLogFileOption : quint8 { lfoAppend, lfoOverwrite };
enum TLogFileEncoding : quint8 { lfeUtf8, lfeUtf16 };

enum TTlsCertType : quint8 { CertTypeX509, CertTypeRPK };
using TTlsCertTypes = TNetSet<TTlsCertType>;
enum TEvpDigest : quint8 {
    Digest_md5, Digest_mdc2, Digest_sha1, Digest_sha224, Digest_sha256, Digest_sha384, Digest_sha512,
    Digest_ripemd160, Digest_sha3_224, Digest_sha3_256, Digest_sha3_384, Digest_sha3_512,
    Digest_shake128, Digest_shake256, Digest_None
};
enum TSslPrivKeyCipher : quint8 {
    PrivKeyEncNone, PrivKeyEncTripleDES, PrivKeyEncIDEA, PrivKeyEncAES128, PrivKeyEncAES192, PrivKeyEncAES256
};
enum TCertReadOpt : quint8 { croNo, croTry, croYes };
enum TChainResult : quint8 { chainOK, chainFail, chainWarn, chainNone };
enum TSslSecLevel : quint8 {
    sslSecLevelAny, sslSecLevel80bits, sslSecLevel112bits, sslSecLevel128bits, sslSecLevel192bits,
    sslSecLevel256bits
};
enum TSslCliSecurity : quint8 {
    sslCliSecIgnore, sslCliSecNone, sslCliSecSsl3Only, sslCliSecTls1Only, sslCliSecTls11Only,
    sslCliSecTls12Only, sslCliSecTls13Only, sslCliSecTls1, sslCliSecTls11, sslCliSecTls12, sslCliSecBack,
    sslCliSecInter, sslCliSecHigh, sslCliSecHigh128, sslCliSecHigh192
};

// Requested socket-library version (major in ReqVerLow, minor in ReqVerHigh).
inline quint8 ReqVerLow = 2;
inline quint8 ReqVerHigh = 2;

// Display name of a socket state: the value's name without its prefix.
QString SocketStateName(TSocketState aState);

// Certificate file names and labels used by the root certificate store.
inline constexpr const char* sNetRootCAFile = "NETRootCA.pem";
inline constexpr const char* sLocalhostBundleFile = "localhost-bundle.pem";
inline constexpr const char* sIntermediateShortBundleFile = "NET_Intermediate_Short-bundle.pem";
inline constexpr const char* sDefRootCABundleFile = "DefRootCABundle.pem";
inline constexpr const char* sExtraRootCABundleFile = "ExtraRootCABundle.pem";
inline constexpr const char* sInternalCertLabel = "Internal";
inline constexpr const char* sIntermediateCertLabel = "NET Intermediate";

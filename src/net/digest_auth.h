#pragma once
// HTTP Digest access authentication (MD5 and SHA-256): reads a server's or
// proxy's challenge, tells whether its algorithm is supported and builds the
// parameter text of the answering authorization header.
#include "net/net_types.h"

#include <QString>
#include <cstdint>

struct TAuthDigestResponseInfo
{
    int32_t Nc = 0; // nonce count; the caller counts it up before each request
    QString Realm;
    QString Qop;
    QString Algorithm;
    QString Nonce;
    QString Opaque;
    QString Domain;
    bool Stale = false;
};

// A hexadecimal hash text kept between requests (the entity hash for "auth-int").
using THashHex = QString;

// Reads the challenge's parameters (the header value, with or without
// "Digest " in front). Missing values read as empty, a missing algorithm as
// "MD5"; the algorithm is upper-cased.
void ParseDigestChallenge(const QString& aChallenge, TAuthDigestResponseInfo& aInfo);
// True for "MD5" and "SHA-256".
bool DigestAlgorithmSupported(const TAuthDigestResponseInfo& aInfo);
// SHA-256 when "-256" occurs in the name after its first character, else MD5.
TEvpDigest DigestHashOf(const QString& aAlgorithm);
// Lower-case hexadecimal HA1; "MD5-sess" (exactly) hashes the raw digest of
// A1 with the nonce and the client nonce.
QString DigestHA1(TEvpDigest aHash, const QString& aAlgorithm, const QString& aUserName, const QString& aRealm,
                  const QString& aPassword, const QString& aNonce, const QString& aCNonce);
// Lower-case hexadecimal request digest.
QString DigestResponse(TEvpDigest aHash, const QString& aHA1, const QString& aNonce, const QString& aNonceCount,
                       const QString& aCNonce, const QString& aQop, const QString& aMethod, const QString& aUri,
                       const QString& aEntityHash);
// The qop value to answer with: "auth" when the server offers it, else the
// first entry of its list when that is a token.
QString DigestChooseQop(const QString& aQop);
// The authorization header's parameters (without "Digest "), from the
// challenge in aInfo and its nonce count. A new client nonce each call.
QString DigestRequestText(const QString& aUserName, const QString& aPassword, const QString& aMethod,
                          const QString& aUri, const THashHex& aEntityHash, TAuthDigestResponseInfo& aInfo);

// The names the socket layer's proxy code uses.
inline void DigestParseChallenge(const QString& Challenge, TAuthDigestResponseInfo& Info)
{
    ParseDigestChallenge(Challenge, Info);
}
inline QString DigestBuildResponse(const QString& User, const QString& Password, const QString& Method,
                                   const QString& Uri, THashHex& Hash, TAuthDigestResponseInfo& Info)
{
    return DigestRequestText(User, Password, Method, Uri, Hash, Info);
}

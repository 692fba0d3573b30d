/*
 * Reads an HTTP Digest challenge and builds the fields of the answer. ParseDigestChallenge fills a
 * TAuthDigestResponseInfo; DigestRequestText then picks a qop, makes a client nonce if there is
 * one, and hashes credentials, nonces and request through DigestHA1 and DigestResponse. Text is
 * hashed as UTF-8. Parsing sets the request counter Nc to zero and answering only reads it, so
 * counting the uses of a nonce is left to the caller.
 */
#include "net/digest_auth.h"

#include "net/net_utils.h"
#include "net/openssl_support.h"

#include <QByteArray>

namespace {

// The value after `name="` up to the next double quote; aFound tells whether
// the quoted form is there at all.
QString QuotedValue(const QString& aText, const QString& aName, bool& aFound)
{
    const QString prefix = aName + QStringLiteral("=\"");
    const qsizetype at = aText.indexOf(prefix);
    aFound = at >= 0;
    if (!aFound)
        return QString();
    const qsizetype start = at + prefix.size();
    const qsizetype end = aText.indexOf(u'"', start);
    // Without a closing quote the value is empty but aFound stays true, so ValueOf does not go on
    // to try the token form.
    return end < 0 ? QString() : aText.mid(start, end - start);
}

QString QuotedValue(const QString& aText, const QString& aName)
{
    bool found = false;
    return QuotedValue(aText, aName, found);
}

// The quoted value, otherwise the token after `name=` up to the next comma or
// the end of the header; empty when the name is missing.
QString ValueOf(const QString& aText, const QString& aName, bool& aFound)
{
    // The quoted form has to be tried first: read as a token, qop="auth,auth-int" would be cut at
    // its comma and keep a quote.
    const QString quoted = QuotedValue(aText, aName, aFound);
    if (aFound)
        return quoted;
    const QString prefix = aName + u'=';
    const qsizetype at = aText.indexOf(prefix);
    if (at < 0)
        return QString();
    aFound = true;
    const qsizetype start = at + prefix.size();
    const qsizetype comma = aText.indexOf(u',', start);
    return aText.mid(start, comma < 0 ? -1 : comma - start).trimmed();
}

bool IsToken(const QString& aText)
{
    // Compares character codes so that only ASCII letters and digits pass. An empty text passes as
    // well.
    static const QString kSpecials = QStringLiteral("!#$%&'*+-.^_`|~");
    for (const QChar c : aText) {
        const char16_t u = c.unicode();
        const bool alnum = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!alnum && !kSpecials.contains(c))
            return false;
    }
    return true;
}

QByteArray Bytes8(const QString& aText) { return aText.toUtf8(); }

QString HexDigest(const QByteArray& aData, TEvpDigest aHash)
{
    return QString::fromLatin1(OpenSslDigest(aData, aHash).toHex());
}

QString ClientNonce()
{
    uint32_t value = 0;
    // Failing here avoids sending a predictable nonce of zero.
    if (!CryptRandomBytes(&value, sizeof(value)))
        throw EDigestException(QStringLiteral("No random numbers for the client nonce"));
    // Padded to eight digits: 0x1A2B becomes 00001A2B.
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

void ParseDigestChallenge(const QString& aChallenge, TAuthDigestResponseInfo& aInfo)
{
    aInfo.Nc = 0;
    aInfo.Realm = QuotedValue(aChallenge, QStringLiteral("realm"));
    aInfo.Domain = QuotedValue(aChallenge, QStringLiteral("domain"));
    aInfo.Nonce = QuotedValue(aChallenge, QStringLiteral("nonce"));
    aInfo.Opaque = QuotedValue(aChallenge, QStringLiteral("opaque"));
    bool found = false;
    // RFC 7616 writes stale as a token; quoted forms are read as well.
    aInfo.Stale = ValueOf(aChallenge, QStringLiteral("stale"), found).compare(QLatin1String("true"),
                                                                                Qt::CaseInsensitive) == 0;
    const QString algorithm = ValueOf(aChallenge, QStringLiteral("algorithm"), found);
    // ValueOf sets found anew on each call; here it tells a missing algorithm, which means MD5,
    // from an empty one.
    aInfo.Algorithm = found ? algorithm.toUpper() : QStringLiteral("MD5");
    aInfo.Qop = ValueOf(aChallenge, QStringLiteral("qop"), found);
}

bool DigestAlgorithmSupported(const TAuthDigestResponseInfo& aInfo)
{
    // An exact comparison that relies on ParseDigestChallenge having upper-cased the name; session
    // variants are refused.
    return aInfo.Algorithm == QLatin1String("MD5") || aInfo.Algorithm == QLatin1String("SHA-256");
}

TEvpDigest DigestHashOf(const QString& aAlgorithm)
{
    // Something must precede "-256": in SHA-256 it is found at index 3. Names without it fall back
    // to MD5.
    return aAlgorithm.indexOf(QLatin1String("-256")) >= 1 ? Digest_sha256 : Digest_md5;
}

QString DigestHA1(TEvpDigest aHash, const QString& aAlgorithm, const QString& aUserName, const QString& aRealm,
                  const QString& aPassword, const QString& aNonce, const QString& aCNonce)
{
    const QByteArray a1 = Bytes8(aUserName) + ':' + Bytes8(aRealm) + ':' + Bytes8(aPassword);
    if (aAlgorithm == QLatin1String("MD5-sess")) {
        // The session form hashes the credentials first and ties that result to both nonces; the
        // inner digest goes in as raw bytes, not as hex.
        const QByteArray raw = OpenSslDigest(a1, aHash);
        return HexDigest(raw + ':' + Bytes8(aNonce) + ':' + Bytes8(aCNonce), aHash);
    }
    return HexDigest(a1, aHash);
}

QString DigestResponse(TEvpDigest aHash, const QString& aHA1, const QString& aNonce, const QString& aNonceCount,
                       const QString& aCNonce, const QString& aQop, const QString& aMethod, const QString& aUri,
                       const QString& aEntityHash)
{
    QByteArray a2 = Bytes8(aMethod) + ':' + Bytes8(aUri);
    // With auth-int the hash of the body is covered too; for other values aEntityHash has no
    // effect.
    if (aQop == QLatin1String("auth-int"))
        a2 += ':' + Bytes8(aEntityHash);
    const QString ha2 = HexDigest(a2, aHash);
    QByteArray s = Bytes8(aHA1) + ':' + Bytes8(aNonce);
    // Without a qop the hash covers only HA1, the nonce and HA2. With one, the count, client nonce
    // and qop must be the same text that is sent in the header, or the server computes a different
    // response.
    if (!aQop.isEmpty())
        s += ':' + Bytes8(aNonceCount) + ':' + Bytes8(aCNonce) + ':' + Bytes8(aQop);
    s += ':' + Bytes8(ha2);
    return HexDigest(s, aHash);
}

QString DigestChooseQop(const QString& aQop)
{
    // Plain auth wins wherever it stands, so "auth-int, auth" gives auth; otherwise the first
    // non-blank entry is the candidate.
    QString first;
    for (const QString& entry : aQop.split(u',', Qt::SkipEmptyParts)) {
        const QString value = entry.trimmed();
        if (value == QLatin1String("auth"))
            return value;
        if (first.isEmpty())
            first = value;
    }
    // The answer carries it unquoted: anything but a token stays out.
    return IsToken(first) ? first : QString();
}

QString DigestRequestText(const QString& aUserName, const QString& aPassword, const QString& aMethod,
                          const QString& aUri, const THashHex& aEntityHash, TAuthDigestResponseInfo& aInfo)
{
    // A list of offered values is answered with one of them.
    const QString qop = DigestChooseQop(aInfo.Qop);
    QString nc;
    QString cnonce;
    if (!qop.isEmpty()) {
        // The count is sent as eight hex digits: 1 becomes 00000001.
        nc = QStringLiteral("%1").arg(uint32_t(aInfo.Nc), 8, 16, QLatin1Char('0')).toUpper();
        cnonce = ClientNonce();
    }
    const TEvpDigest hash = DigestHashOf(aInfo.Algorithm);
    const QString ha1 = DigestHA1(hash, aInfo.Algorithm, aUserName, aInfo.Realm, aPassword, aInfo.Nonce, cnonce);
    const QString response =
        DigestResponse(hash, ha1, aInfo.Nonce, nc, cnonce, qop, aMethod, aUri, aEntityHash);

    const auto quoted = [](const char* aName, const QString& aValue) {
        return QLatin1String(aName) + QStringLiteral("=\"") + aValue + u'"';
    };
    QString text = quoted("username", aUserName) + u',' + quoted("realm", aInfo.Realm) + u',' +
                   quoted("nonce", aInfo.Nonce) + u',' + quoted("uri", aUri) + u',' + quoted("response", response);
    // Handed back unchanged, and only if the challenge carried one.
    if (!aInfo.Opaque.isEmpty())
        text += u',' + quoted("opaque", aInfo.Opaque);
    text += u',' + quoted("algorithm", aInfo.Algorithm);
    // These fields went into the hash only when a qop was chosen, so they are sent only then; qop
    // and nc go out without quotes.
    if (!qop.isEmpty())
        text += QStringLiteral(",qop=") + qop + QStringLiteral(",nc=") + nc + u',' + quoted("cnonce", cnonce);
    return text;
}

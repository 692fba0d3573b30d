// HTTP Digest authentication: the RFC examples, reading challenges and the
// form of the answer.
#include "net/digest_auth.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// name -> value of an answer's parameters (quotes removed), in order.
QList<QPair<QString, QString>> Params(const QString& aText)
{
    // Splits at every comma without regard to quotes, so it only suits answers whose values hold
    // no comma. Nothing is trimmed either: a space after a comma would become part of the next
    // name and make the comparison of names fail.
    QList<QPair<QString, QString>> result;
    for (const QString& part : aText.split(u',')) {
        const qsizetype eq = part.indexOf(u'=');
        QString value = part.mid(eq + 1);
        // Quotes come off only as a pair, so qop=auth and algorithm="MD5" both give the bare
        // value. Whether a value was quoted is lost here, which is why the quoting is tested on
        // the raw text.
        if (value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        result.append({part.left(eq), value});
    }
    return result;
}

// Returns the value of the first parameter with that name. A missing one gives a null string,
// which compares equal to an empty value, so use Names to tell the two apart.
QString Param(const QString& aText, const QString& aName)
{
    for (const auto& p : Params(aText))
        if (p.first == aName)
            return p.second;
    return QString();
}

// Keeps the order and any duplicates, so comparing with a list checks which parameters are
// present, how often and in what sequence.
QStringList Names(const QString& aText)
{
    QStringList names;
    for (const auto& p : Params(aText))
        names << p.first;
    return names;
}

} // namespace

TEST(DigestAuth, RfcExamples)
{
    // RFC 2617, section 3.5.
    const QString ha1 = DigestHA1(Digest_md5, QStringLiteral("MD5"), QStringLiteral("Mufasa"),
                                  QStringLiteral("testrealm@host.com"), QStringLiteral("Circle Of Life"),
                                  QStringLiteral("dcd98b7102dd2f0e8b11d0f600bfb0c093"), QStringLiteral("0a4f113b"));
    // With qop "auth" the counter, client nonce and qop enter the hash along with HA1 and the
    // nonce. The last argument, the entity hash, is empty because only "auth-int" makes use of it.
    EXPECT_EQ(DigestResponse(Digest_md5, ha1, QStringLiteral("dcd98b7102dd2f0e8b11d0f600bfb0c093"),
                             QStringLiteral("00000001"), QStringLiteral("0a4f113b"), QStringLiteral("auth"),
                             QStringLiteral("GET"), QStringLiteral("/dir/index.html"), QString()),
              QStringLiteral("6629fae49393a05397450978507c4ef1"));

    // RFC 7616, section 3.9.1, SHA-256.
    const QString nonce = QStringLiteral("7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v");
    const QString cnonce = QStringLiteral("f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ");
    // The algorithm is passed twice in different forms: the enum picks the hash function, while
    // the text tells whether the session variant applies.
    const QString ha256 = DigestHA1(Digest_sha256, QStringLiteral("SHA-256"), QStringLiteral("Mufasa"),
                                    QStringLiteral("http-auth@example.org"), QStringLiteral("Circle of Life"), nonce,
                                    cnonce);
    EXPECT_EQ(DigestResponse(Digest_sha256, ha256, nonce, QStringLiteral("00000001"), cnonce, QStringLiteral("auth"),
                             QStringLiteral("GET"), QStringLiteral("/dir/index.html"), QString()),
              QStringLiteral("753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"));
}

TEST(DigestAuth, HashChoiceAndSessionHA1)
{
    EXPECT_EQ(DigestHashOf(QStringLiteral("SHA-256")), Digest_sha256);
    EXPECT_EQ(DigestHashOf(QStringLiteral("SHA-256-sess")), Digest_sha256);
    // The whole name SHA-256 is needed to leave the default: a mere "-256" still selects MD5.
    EXPECT_EQ(DigestHashOf(QStringLiteral("-256")), Digest_md5);
    EXPECT_EQ(DigestHashOf(QStringLiteral("MD5")), Digest_md5);

    // MD5-sess hashes the raw digest of A1, not its text.
    const QString plain = DigestHA1(Digest_md5, QStringLiteral("MD5"), QStringLiteral("u"), QStringLiteral("r"),
                                    QStringLiteral("p"), QStringLiteral("n"), QStringLiteral("c"));
    // Only the algorithm text differs from the call above. The plain form ignores nonce and
    // cnonce, whereas the session form hashes once more with both of them appended.
    const QString sess = DigestHA1(Digest_md5, QStringLiteral("MD5-sess"), QStringLiteral("u"), QStringLiteral("r"),
                                   QStringLiteral("p"), QStringLiteral("n"), QStringLiteral("c"));
    EXPECT_EQ(plain, QStringLiteral("44add22b6f3179b751eafd68ee370f7d")); // md5("u:r:p")
    EXPECT_EQ(sess, QStringLiteral("9311a3c20381ade8bfe85380a4f4459a")); // md5(raw ":n:c")
}

TEST(DigestAuth, ReadingChallenges)
{
    // Header is the input and the other members are the expected fields after parsing. An empty
    // string stands for a parameter that is absent or could not be read, except that Algorithm
    // falls back to MD5.
    struct TCase
    {
        const char* Header;
        const char* Realm;
        const char* Nonce;
        const char* Opaque;
        const char* Algorithm;
        const char* Qop;
        bool Stale;
    };
    const TCase cases[] = {
        // No algorithm: MD5.
        {"Digest realm=\"proxy\", nonce=\"abc\", qop=\"auth\"", "proxy", "abc", "", "MD5", "auth", false},
        // Unquoted algorithm before a comma, upper-cased.
        {"Digest realm=\"r\", algorithm=sha-256, nonce=\"n\"", "r", "n", "", "SHA-256", "", false},
        // Unquoted last parameter reads to the end.
        {"Digest realm=\"r\", nonce=\"n\", algorithm=MD5  ", "r", "n", "", "MD5", "", false},
        // Quoted stale, any case; a qop list stays whole.
        {"Digest realm=\"r\", nonce=\"n\", stale=\"TRUE\", qop=\"auth,auth-int\", opaque=\"o\"", "r", "n", "o", "MD5",
         "auth,auth-int", true},
        // The token form of stale.
        {"Digest realm=\"r\", nonce=\"n2\", stale=true, algorithm=\"MD5\"", "r", "n2", "", "MD5", "", true},
        {"Digest realm=\"r\", stale=false", "r", "", "", "MD5", "", false},
        // No closing quote: empty.
        {"Digest realm=\"unterminated", "", "", "", "MD5", "", false},
        {"", "", "", "", "MD5", "", false},
    };
    for (const TCase& c : cases) {
        TAuthDigestResponseInfo info;
        // A value other than 0 shows that parsing a new challenge restarts the request counter;
        // with a fresh 0 the check below would prove nothing.
        info.Nc = 7;
        ParseDigestChallenge(QLatin1String(c.Header), info);
        EXPECT_EQ(info.Nc, 0) << c.Header;
        EXPECT_EQ(info.Realm, QLatin1String(c.Realm)) << c.Header;
        EXPECT_EQ(info.Nonce, QLatin1String(c.Nonce)) << c.Header;
        EXPECT_EQ(info.Opaque, QLatin1String(c.Opaque)) << c.Header;
        EXPECT_EQ(info.Algorithm, QLatin1String(c.Algorithm)) << c.Header;
        EXPECT_EQ(info.Qop, QLatin1String(c.Qop)) << c.Header;
        EXPECT_EQ(info.Stale, c.Stale) << c.Header;
    }

    TAuthDigestResponseInfo info;
    ParseDigestChallenge(QStringLiteral("Digest realm=\"r\", algorithm=MD5-sess, nonce=\"n\""), info);
    // The session variant is read and upper-cased like other names but reported as unsupported,
    // although DigestHA1 can compute it. A caller therefore has to ask DigestAlgorithmSupported
    // after parsing.
    EXPECT_EQ(info.Algorithm, QStringLiteral("MD5-SESS"));
    EXPECT_FALSE(DigestAlgorithmSupported(info));
    info.Algorithm = QStringLiteral("SHA-256");
    EXPECT_TRUE(DigestAlgorithmSupported(info));
}

TEST(DigestAuth, AnswerFormAndResponse)
{
    TAuthDigestResponseInfo info;
    DigestParseChallenge(QStringLiteral("Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                                        "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                                        "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""),
                         info);
    // Counting requests is up to the caller: parsing leaves Nc at 0, and this step makes the
    // answer carry nc=00000001. Without it the text and the response expected below would not
    // match.
    ++info.Nc;
    THashHex entity;
    const QString text = DigestBuildResponse(QStringLiteral("Mufasa"), QStringLiteral("Circle Of Life"),
                                             QStringLiteral("GET"), QStringLiteral("/dir/index.html"), entity, info);
    EXPECT_EQ(Names(text), (QStringList{"username", "realm", "nonce", "uri", "response", "opaque", "algorithm", "qop",
                                        "nc", "cnonce"}));
    // The quoting is part of the expected form: algorithm and cnonce stand in quotes, qop and nc
    // do not. The nc value is padded to eight digits, and from the offered "auth,auth-int" only
    // auth is answered.
    EXPECT_TRUE(text.contains(QStringLiteral(",algorithm=\"MD5\",qop=auth,nc=00000001,cnonce=\""))) << text.toStdString();
    EXPECT_FALSE(text.contains(u' '));
    // The client nonce is made while building the answer, so it has to be read back from the text
    // before the expected response can be computed.
    const QString cnonce = Param(text, QStringLiteral("cnonce"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}$")).match(cnonce).hasMatch()) << cnonce.toStdString();
    // The response is the one the server computes from the same values.
    const QString ha1 = DigestHA1(Digest_md5, QStringLiteral("MD5"), QStringLiteral("Mufasa"),
                                  QStringLiteral("testrealm@host.com"), QStringLiteral("Circle Of Life"), info.Nonce,
                                  cnonce);
    EXPECT_EQ(Param(text, QStringLiteral("response")),
              DigestResponse(Digest_md5, ha1, info.Nonce, QStringLiteral("00000001"), cnonce, QStringLiteral("auth"),
                             QStringLiteral("GET"), QStringLiteral("/dir/index.html"), QString()));
    // A new client nonce for every request.
    const QString again = DigestRequestText(QStringLiteral("Mufasa"), QStringLiteral("Circle Of Life"),
                                            QStringLiteral("GET"), QStringLiteral("/"), entity, info);
    // The same info and an unchanged Nc go into both calls, so the difference comes from the call
    // itself and not from the caller's state.
    EXPECT_NE(Param(again, QStringLiteral("cnonce")), cnonce);

    // Without qop: no qop, nc or cnonce, and HA1:nonce:HA2.
    TAuthDigestResponseInfo plain;
    // The comma at the end closes the unquoted algorithm, which must come out as SHA-256 without
    // it. No opaque is given either, so the answer has to leave that parameter out.
    ParseDigestChallenge(QStringLiteral("Digest realm=\"r\", nonce=\"n\", algorithm=sha-256,"), plain);
    const QString bare = DigestRequestText(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("CONNECT"),
                                           QStringLiteral("/"), entity, plain);
    EXPECT_EQ(Names(bare), (QStringList{"username", "realm", "nonce", "uri", "response", "algorithm"}));
    EXPECT_TRUE(bare.endsWith(QStringLiteral(",algorithm=\"SHA-256\"")));
    // The client nonce can be empty here because the algorithm is not a session variant, so HA1
    // covers only user, realm and password.
    const QString ha1b = DigestHA1(Digest_sha256, plain.Algorithm, QStringLiteral("u"), QStringLiteral("r"),
                                   QStringLiteral("p"), QStringLiteral("n"), QString());
    EXPECT_EQ(Param(bare, QStringLiteral("response")),
              DigestResponse(Digest_sha256, ha1b, QStringLiteral("n"), QString(), QString(), QString(),
                             QStringLiteral("CONNECT"), QStringLiteral("/"), QString()));
    // SHA-256 gives 32 bytes, hence 64 hex digits; an MD5 response would have 32.
    EXPECT_EQ(Param(bare, QStringLiteral("response")).size(), 64);
}

TEST(DigestAuth, QopListAnsweredWithOneValue)
{
    // "auth" wins wherever it stands in the list and spaces around an entry are dropped.
    // "auth-int" is chosen only when "auth" is not offered, and a list of mere separators counts
    // as no qop.
    EXPECT_EQ(DigestChooseQop(QStringLiteral("auth,auth-int")), QStringLiteral("auth"));
    EXPECT_EQ(DigestChooseQop(QStringLiteral("auth-int, auth")), QStringLiteral("auth"));
    EXPECT_EQ(DigestChooseQop(QStringLiteral("auth-int")), QStringLiteral("auth-int"));
    EXPECT_EQ(DigestChooseQop(QStringLiteral(" , ")), QString());
    EXPECT_EQ(DigestChooseQop(QString()), QString());
    // What would break the header is not answered.
    EXPECT_EQ(DigestChooseQop(QStringLiteral("au\"th\r\nX-Evil: 1")), QString());

    // auth-int hashes the entity hash into A2.
    const QString withEntity = DigestResponse(Digest_md5, QStringLiteral("h"), QStringLiteral("n"),
                                              QStringLiteral("00000001"), QStringLiteral("c"),
                                              QStringLiteral("auth-int"), QStringLiteral("POST"), QStringLiteral("/"),
                                              QStringLiteral("e1"));
    const QString otherEntity = DigestResponse(Digest_md5, QStringLiteral("h"), QStringLiteral("n"),
                                               QStringLiteral("00000001"), QStringLiteral("c"),
                                               QStringLiteral("auth-int"), QStringLiteral("POST"), QStringLiteral("/"),
                                               QStringLiteral("e2"));
    // The two calls differ in the entity hash alone, so equal results would mean that the body is
    // not covered by the response.
    EXPECT_NE(withEntity, otherEntity);
}

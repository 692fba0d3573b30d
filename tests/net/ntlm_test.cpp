/*
 * Checks the NTLM client byte by byte: the negotiate message, the parsing of a server challenge,
 * the responses and the final authenticate message. Challenge() builds a type-2 message that goes
 * as Base64 through NtlmParseChallenge into a TNTLM_Msg2_Info; NtlmAuthenticateMessage answers it
 * with a type-3 message, which TType3 takes apart again. Tests that compare bytes depending on the
 * time or the client challenge use the NtlmSeams fixture, which fixes both sources for the length
 * of one test.
 */
#include "net/ntlm.h"

#include <QByteArray>
#include <QDateTime>
#include <gtest/gtest.h>

namespace {

const TNtlmChallenge kServerChallenge = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
const TNtlmChallenge kClientChallenge = {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa};

// Target information of the published examples: domain "Domain", server "Server".
const QByteArray kTargetInfo = QByteArray::fromHex(
    "02000c0044006f006d00610069006e00"
    "01000c0053006500720076006500720000000000");

// Two bytes per UTF-16 unit, in the byte order of the host, so the expected values hold on a
// little-endian machine. The bytes are copied, so the result does not depend on the lifetime of
// aText.
QByteArray Utf16(const QString& aText)
{
    return QByteArray(reinterpret_cast<const char*>(aText.utf16()), aText.size() * 2);
}

// Stores the low 16 bits, low byte first, over bytes that are already there; higher bits of aValue
// are dropped.
void Put16(QByteArray& aBytes, int aAt, uint32_t aValue)
{
    aBytes[aAt] = char(aValue);
    aBytes[aAt + 1] = char(aValue >> 8);
}

void Put32(QByteArray& aBytes, int aAt, uint32_t aValue)
{
    for (int i = 0; i < 4; ++i)
        aBytes[aAt + i] = char(aValue >> (8 * i));
}

// The casts through uint8_t matter where char is signed: a byte such as 0x82 would otherwise
// become negative and fill the upper bits of the result.
uint32_t Get16(const QByteArray& aBytes, int aAt)
{
    return uint8_t(aBytes[aAt]) | uint32_t(uint8_t(aBytes[aAt + 1])) << 8;
}

uint32_t Get32(const QByteArray& aBytes, int aAt) { return Get16(aBytes, aAt) | Get16(aBytes, aAt + 2) << 16; }

// A type-2 message: 48-byte header, target name, target information.
QByteArray Challenge(uint32_t aFlags, const QByteArray& aTarget, const QByteArray& aTargetInfo)
{
    // Starting from zeros leaves bytes 32 to 39, which are not written below, at zero.
    QByteArray m(48, '\0');
    // The length is given because the signature includes its closing zero byte, which a plain C
    // string would lose.
    m.replace(0, 8, QByteArray("NTLMSSP\0", 8));
    Put32(m, 8, 2);
    Put16(m, 12, uint32_t(aTarget.size()));
    Put16(m, 14, uint32_t(aTarget.size()));
    // The target name follows the header directly, and the target information follows the name:
    // with "DOMAIN" in UTF-16 (12 bytes) the information starts at 60.
    Put32(m, 16, 48);
    Put32(m, 20, aFlags);
    for (int i = 0; i < 8; ++i)
        m[24 + i] = char(kServerChallenge[size_t(i)]);
    Put16(m, 40, uint32_t(aTargetInfo.size()));
    Put16(m, 42, uint32_t(aTargetInfo.size()));
    Put32(m, 44, uint32_t(48 + aTarget.size()));
    return m + aTarget + aTargetInfo;
}

QString Base64(const QByteArray& aBytes) { return QString::fromLatin1(aBytes.toBase64()); }

// Reads a type-3 message through its field descriptors: a 16-bit length at aAt and a 32-bit offset
// from the start of the message at aAt + 4. The two bytes between them are not looked at. A
// descriptor pointing past the end gives a shortened or empty field, so a wrong offset shows up as
// a failed comparison.
struct TType3
{
    QByteArray Raw;
    QByteArray Field(int aAt) const { return Raw.mid(Get32(Raw, aAt + 4), Get16(Raw, aAt)); }
    QByteArray Lm() const { return Field(12); }
    QByteArray Nt() const { return Field(20); }
    QByteArray Domain() const { return Field(28); }
    QByteArray User() const { return Field(36); }
    QByteArray Host() const { return Field(44); }
    uint32_t Flags() const { return Get32(Raw, 60); }
};

TType3 Type3(const QString& aBase64) { return {QByteArray::fromBase64(aBase64.toLatin1())}; }

// Fixes the time at 0 and the client challenge at aa..aa, the inputs of the published examples.
// Without this the NTLMv2 and session responses would differ from run to run.
class NtlmSeams : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetNtlmSources([] { return uint64_t(0); }, [] { return kClientChallenge; });
    }
    // The sources are global to the test program, so they are reset here; a later test expects a
    // real time stamp and a random challenge.
    void TearDown() override { SetNtlmSources(nullptr, nullptr); }
};

} // namespace

TEST(Ntlm, NegotiateMessage)
{
    EXPECT_EQ(NtlmNegotiateMessage(QString(), QString(), 0), "TlRMTVNTUAABAAAAB4IAAAAAAAAgAAAAAAAAACAAAAA=");
    const QByteArray level1 = QByteArray::fromBase64(NtlmNegotiateMessage(QString(), QString(), 1).toLatin1());
    // Without names the message is its 32-byte header alone. The assertion also keeps the reads
    // below inside the array.
    ASSERT_EQ(level1.size(), 32);
    // Level 1 asks for extended session security, the bit 0x00080000, on top of the flags
    // 0x00008207; level 3 does not.
    EXPECT_EQ(Get32(level1, 12), 0x00088207u);
    EXPECT_EQ(Get32(QByteArray::fromBase64(NtlmNegotiateMessage(QString(), QString(), 3).toLatin1()), 12),
              0x00008207u);

    // Workstation first, then domain; both upper-cased, in the ANSI code page.
    const QByteArray named = QByteArray::fromBase64(NtlmNegotiateMessage("wörk", "dom", 0).toLatin1());
    // Each name that is given adds one flag bit, here 0x1000 and 0x2000.
    EXPECT_EQ(Get32(named, 12), 0x00008207u | 0x1000 | 0x2000);
    EXPECT_EQ(named.mid(32), QByteArray("W\xd6RKDOM"));
    // The descriptors stand in the opposite order to the texts: the domain's comes first, at 16,
    // but its 3 bytes lie at 36, behind the 4 bytes of the workstation at 32.
    EXPECT_EQ(Get16(named, 16), 3u);
    EXPECT_EQ(Get32(named, 20), 36u);
    EXPECT_EQ(Get16(named, 24), 4u);
    EXPECT_EQ(Get32(named, 28), 32u);
}

TEST(Ntlm, ParseChallenge)
{
    const QByteArray target = Utf16("DOMAIN");
    const TNTLM_Msg2_Info ok = NtlmParseChallenge(Base64(Challenge(0x00828201, target, kTargetInfo)));
    EXPECT_TRUE(ok.SrvRespOk);
    EXPECT_TRUE(ok.Unicode);
    EXPECT_EQ(ok.Target, "DOMAIN");
    EXPECT_EQ(ok.Domain, "Domain");
    EXPECT_EQ(ok.Server, "Server");
    EXPECT_EQ(ok.Flags, 0x00828201u);
    EXPECT_EQ(ok.Challenge, kServerChallenge);
    EXPECT_EQ(ok.TargetInfoBlock, kTargetInfo);

    // ANSI texts when the server does not set the Unicode flag.
    const QByteArray ansiInfo = QByteArray("\x02\x00\x02\x00" "D\xf6" "\0\0\0\0", 10);
    // The hand-made information is one pair of type 2 and length 2, holding "D\xf6", then the four
    // zero bytes that end the list. Bit 0 of the flags is clear and bit 1 set, so both texts are
    // read as one byte per character.
    const TNTLM_Msg2_Info oem = NtlmParseChallenge(Base64(Challenge(0x00008202, "D\xd6M", ansiInfo)));
    EXPECT_TRUE(oem.SrvRespOk);
    EXPECT_FALSE(oem.Unicode);
    EXPECT_EQ(oem.Target, QString::fromUtf8("DÖM"));
    EXPECT_EQ(oem.Domain, QString::fromUtf8("Dö"));

    // Each broken message below differs from a valid one in one respect, so a failure points to a
    // single check. Here the length 3 cannot hold whole UTF-16 units.
    QByteArray oddTarget = Challenge(0x00008201, Utf16("AB"), QByteArray());
    Put16(oddTarget, 12, 3);
    QByteArray outside = Challenge(0x00008201, Utf16("AB"), QByteArray());
    // The message is 52 bytes long; a 4-byte name moved to offset 50 would end at 54.
    Put32(outside, 16, uint32_t(outside.size() - 2));
    QByteArray oddPair = kTargetInfo;
    oddPair[2] = 0x0b; // Unicode value of 11 bytes
    QByteArray cutPair = Challenge(0x00008201, QByteArray(), QByteArray::fromHex("0200"));
    Put16(cutPair, 42, 4); // the pair's length field lies past the message
    const struct { const char* name; QString text; } invalid[] = {
        {"empty", QString()},
        {"47 bytes", Base64(Challenge(0x00008201, QByteArray(), QByteArray()).left(47))},
        {"odd Unicode target", Base64(oddTarget)},
        {"target outside", Base64(outside)},
        {"odd Unicode pair", Base64(Challenge(0x00008201, QByteArray(), oddPair))},
        {"cut pair", Base64(cutPair)},
    };
    for (const auto& c : invalid)
        EXPECT_FALSE(NtlmParseChallenge(c.text).SrvRespOk) << c.name;

    // Without target information the message is still valid.
    const TNTLM_Msg2_Info bare = NtlmParseChallenge(Base64(Challenge(0x00008201, QByteArray(), QByteArray())));
    EXPECT_TRUE(bare.SrvRespOk);
    EXPECT_TRUE(bare.TargetInfoBlock.isEmpty());
    // Target information that runs past the end: not copied.
    QByteArray longInfo = Challenge(0x00008201, QByteArray(), kTargetInfo);
    // The block is 36 bytes and starts at 48, so a length of 37 reaches one byte past the end of
    // the 84-byte message.
    Put16(longInfo, 42, uint32_t(kTargetInfo.size() + 1));
    EXPECT_TRUE(NtlmParseChallenge(Base64(longInfo)).TargetInfoBlock.isEmpty());
}

// The first backslash divides the code; later ones stay in the user name. With no backslash the
// whole text is the user.
TEST(Ntlm, SplitUserCode)
{
    const struct { const char* full; const char* domain; const char* user; } cases[] = {
        {"DOM\\user", "DOM", "user"},
        {"user", "", "user"},
        {"a\\b\\c", "a", "b\\c"},
        {"\\user", "", "user"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Filled beforehand so that an output left untouched is noticed, above all where an empty
        // string is expected.
        QString domain = "x", user = "x";
        NtlmSplitUserCode(c.full, domain, user);
        EXPECT_EQ(domain, c.domain) << c.full;
        EXPECT_EQ(user, c.user) << c.full;
    }
}

// The responses of the published NTLM examples (user "User", domain
// "Domain", password "Password", server challenge 0123456789abcdef, client
// challenge aa..aa, time stamp 0).
TEST_F(NtlmSeams, PublishedResponses)
{
    // The NT functions take the password as bytes, which lets the caller choose the encoding; the
    // LM function takes it as text.
    const QByteArray password = Utf16("Password");
    EXPECT_EQ(NtlmLmResponse("Password", kServerChallenge).toHex(),
              "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13");
    EXPECT_EQ(NtlmV1Response(password, kServerChallenge).toHex(),
              "67c43011f30298a2ad35ece64f16331c44bdbed927841f94");

    QByteArray lm, nt;
    NtlmSessionResponse(password, kServerChallenge, kClientChallenge, lm, nt);
    EXPECT_EQ(nt.toHex(), "7537f803ae367128ca458204bde7caf81e97ed2683267232");
    // In a session response the LM field carries no hash: it holds the 8-byte client challenge
    // padded with 16 zero bytes.
    EXPECT_EQ(lm.toHex(), "aaaaaaaaaaaaaaaa00000000000000000000000000000000");

    // The hash binds password, user and domain, and is the key for both NTLMv2 responses below.
    const QByteArray v2Hash = NtlmV2Hash(password, "User", Utf16("Domain"));
    EXPECT_EQ(v2Hash.toHex(), "0c868a403bfd7a93a3001ef22ef02e3f");
    TNTLM_Msg2_Info info;
    info.Challenge = kServerChallenge;
    info.TargetInfoBlock = kTargetInfo;
    NtlmV2Responses(v2Hash, info, kClientChallenge, 0, lm, nt);
    // A 16-byte keyed hash followed by the client challenge, 24 bytes like the older LM response.
    EXPECT_EQ(lm.toHex(), "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");
    EXPECT_EQ(nt.left(16).toHex(), "68cd0ab851e51c96aabc927bebef6a1c");
    // After the 16-byte proof comes the data it covers: 28 bytes of version, time stamp, client
    // challenge and padding, then the target information unchanged and four zero bytes.
    EXPECT_EQ(nt.mid(16).toHex(),
              "0101000000000000" "0000000000000000" "aaaaaaaaaaaaaaaa" "00000000" + kTargetInfo.toHex() + "00000000");
}

TEST_F(NtlmSeams, AuthenticateMessageByLevel)
{
    const TNTLM_Msg2_Info info = NtlmParseChallenge(Base64(Challenge(0x00828201, Utf16("Domain"), kTargetInfo)));
    ASSERT_TRUE(info.SrvRespOk);
    // The same challenge with extended session security offered; the two parsed results let the
    // levels be compared with and without it.
    const TNTLM_Msg2_Info withSession =
        NtlmParseChallenge(Base64(Challenge(0x00828201 | 0x00080000, Utf16("Domain"), kTargetInfo)));

    // Level 3: NTLMv2, the whole message laid out in order.
    const TType3 v2 = Type3(NtlmAuthenticateMessage("Domain", "COMPUTER", "User", "Password", info, 3));
    EXPECT_EQ(v2.Raw.left(12), QByteArray("NTLMSSP\0\3\0\0\0", 12));
    EXPECT_EQ(v2.Flags(), 0x00008205u);
    EXPECT_EQ(v2.Domain(), Utf16("Domain"));
    EXPECT_EQ(v2.User(), Utf16("User"));
    EXPECT_EQ(v2.Host(), Utf16("COMPUTER"));
    // The domain is the first text and begins directly after the 64-byte header.
    EXPECT_EQ(Get32(v2.Raw, 28 + 4), 64u);
    // The NT response directly follows the LM response, which is 24 bytes long.
    EXPECT_EQ(Get32(v2.Raw, 20 + 4), Get32(v2.Raw, 12 + 4) + 24);
    // The last descriptor is empty, and its offset is the end of the message.
    EXPECT_EQ(Get16(v2.Raw, 52), 0u);
    EXPECT_EQ(Get32(v2.Raw, 56), uint32_t(v2.Raw.size()));
    EXPECT_EQ(v2.Lm().toHex(), "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");
    EXPECT_EQ(v2.Nt().left(16).toHex(), "68cd0ab851e51c96aabc927bebef6a1c");
    // 16 bytes of proof, 28 fixed bytes, 36 of target information and 4 zeros make 84.
    EXPECT_EQ(v2.Nt().size(), 16 + 28 + kTargetInfo.size() + 4);

    // Level 0: LM and NTLMv1, the same each time.
    const QString level0 = NtlmAuthenticateMessage("Domain", "COMPUTER", "User", "Password", withSession, 0);
    EXPECT_EQ(NtlmAuthenticateMessage("Domain", "COMPUTER", "User", "Password", withSession, 0), level0);
    EXPECT_EQ(Type3(level0).Lm().toHex(), "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13");
    EXPECT_EQ(Type3(level0).Nt().toHex(), "67c43011f30298a2ad35ece64f16331c44bdbed927841f94");
    // Level 0 leaves out the session security bit although the server offered it.
    EXPECT_EQ(Type3(level0).Flags(), 0x00008205u);

    // Levels 1 and 2 with extended session security: NTLM2 session responses.
    for (int level : {1, 2}) {
        const TType3 m = Type3(NtlmAuthenticateMessage("Domain", "COMPUTER", "User", "Password", withSession, level));
        // The bit 0x00080000 is returned, which tells the server how to check the two responses.
        EXPECT_EQ(m.Flags(), 0x00088205u) << level;
        EXPECT_EQ(m.Nt().toHex(), "7537f803ae367128ca458204bde7caf81e97ed2683267232") << level;
        EXPECT_EQ(m.Lm().toHex(), "aaaaaaaaaaaaaaaa00000000000000000000000000000000") << level;
    }
    // Without it: NTLMv1, with the LM response (1) or a copy of the NT response (2).
    const TType3 l1 = Type3(NtlmAuthenticateMessage("Domain", "COMPUTER", "User", "Password", info, 1));
    EXPECT_EQ(l1.Lm().toHex(), "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13");
    EXPECT_EQ(l1.Nt().toHex(), "67c43011f30298a2ad35ece64f16331c44bdbed927841f94");
    EXPECT_EQ(l1.Flags(), 0x00008205u);
    const TType3 l2 = Type3(NtlmAuthenticateMessage("Domain", "COMPUTER", "User", "Password", info, 2));
    EXPECT_EQ(l2.Lm(), l2.Nt());
}

TEST(Ntlm, V2ResponseSizeFollowsTheTargetInformation)
{
    // One pair of 4 + 12 bytes and the 4-byte end mark.
    const QByteArray info20 = QByteArray::fromHex("01000c00530065007200760065007200") + QByteArray(4, '\0');
    ASSERT_EQ(info20.size(), 20);
    const TNTLM_Msg2_Info info = NtlmParseChallenge(Base64(Challenge(0x00008201, QByteArray(), info20)));
    const QString first = NtlmAuthenticateMessage(QString(), QString(), "u", "p", info, NtlmDefaultLmCompatLevel);
    const TType3 m = Type3(first);
    // 16 + 28 + 20 + 4 bytes. An NTLMv1 response would have 24, so this also shows that the
    // default level answers with NTLMv2.
    EXPECT_EQ(m.Nt().size(), 68);
    EXPECT_EQ(m.Lm().size(), 24);
    // Real time stamp and random client challenge: no two answers alike.
    EXPECT_NE(NtlmAuthenticateMessage(QString(), QString(), "u", "p", info, 3), first);
}

TEST(Ntlm, OemChallengeUsesAnsiAndOemCodePages)
{
    const TNTLM_Msg2_Info info = NtlmParseChallenge(Base64(Challenge(0x00008202, "DOM", QByteArray())));
    ASSERT_TRUE(info.SrvRespOk);
    ASSERT_FALSE(info.Unicode);
    const TType3 m = Type3(NtlmAuthenticateMessage(QString::fromUtf8("Dömäin"), QString::fromUtf8("Hösté"),
                                                   QString::fromUtf8("Müller€"), QString::fromUtf8("pässwörd"),
                                                   info, 0));
    // Bit 1 replaces bit 0 of the Unicode answer, matching the single-byte texts that follow.
    EXPECT_EQ(m.Flags(), 0x00008206u);
    EXPECT_EQ(m.Domain(), QByteArray("D\xf6m\xe4in"));      // Windows-1252
    EXPECT_EQ(m.Host(), QByteArray("H\xf6st\xe9"));         // Windows-1252
    EXPECT_EQ(m.User(), QByteArray("M\x81ller?"));          // code page 850 has no euro sign
    // The NT response is computed from the password in code page 850, where ä is 0x84 and ö is
    // 0x94, not from UTF-16 as with a Unicode challenge.
    EXPECT_EQ(m.Nt(), NtlmV1Response(QByteArray("p\x84ssw\x94rd"), info.Challenge));
    // The LM password is upper-cased for a to z only, then taken in Windows-1252.
    EXPECT_EQ(m.Lm(), NtlmLmResponse(QString::fromUtf8("PäSSWöRD"), info.Challenge));
}

TEST(Ntlm, TimeStampIsTheCurrentFileTime)
{
    const int64_t before = QDateTime::currentMSecsSinceEpoch();
    const uint64_t stamp = NtlmTimeStamp();
    const int64_t after = QDateTime::currentMSecsSinceEpoch();
    // A file time counts 100-nanosecond steps from 1601. Taking off the distance to 1970 and
    // dividing by 10000 gives Unix milliseconds: 116444736000010000 becomes 1.
    const int64_t ms = int64_t((stamp - 116444736000000000ull) / 10000);
    // One millisecond of slack on either side allows for rounding between the two clock readings.
    EXPECT_GE(ms, before - 1);
    EXPECT_LE(ms, after + 1);
}

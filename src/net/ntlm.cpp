/*
 * Builds and parses the three NTLM messages as Base64 text. A caller sends the negotiate message,
 * parses the server's reply into a TNTLM_Msg2_Info, and passes that record to
 * NtlmAuthenticateMessage, which takes the challenge, flags and target information from it. The
 * compatibility level and the server's flags select the response functions, which build on DES,
 * MD4, MD5 and HMAC-MD5. The shared state is the pair of replaceable sources for time stamp and
 * client challenge.
 */
#include "net/ntlm.h"

#include "net/des_md4.h"
#include "net/md5.h"
#include "net/net_utils.h"
#include "platform/code_pages.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iconv.h>

namespace {

constexpr char kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', '\0'};
// The parser's fixed reads end at byte 47, the last byte of the target information buffer, so a
// shorter message is refused before any field is read.
constexpr int kChallengeHeader = 48;
// Payload starts here, directly after the flags at bytes 60 to 63.
constexpr int kAuthenticateHeader = 64;
constexpr uint64_t kFileTimeTo1970 = 116444736000000000ull; // 100 ns units from 1601 to 1970

TNtlmTimeStampSource gTimeStampSource = nullptr;
TNtlmClientChallengeSource gClientChallengeSource = nullptr;

// Overwrites bytes in place, so the caller must have sized the array to cover the offset first.
void PutLE16(QByteArray& aBytes, int aOffset, uint32_t aValue)
{
    aBytes[aOffset] = char(aValue & 0xFF);
    aBytes[aOffset + 1] = char((aValue >> 8) & 0xFF);
}

void PutLE32(QByteArray& aBytes, int aOffset, uint32_t aValue)
{
    for (int i = 0; i < 4; ++i)
        aBytes[aOffset + i] = char((aValue >> (8 * i)) & 0xFF);
}

uint32_t GetLE16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not shift
// into a sign bit.
uint32_t GetLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Security buffer: length, maximum length (the same), offset.
void PutSecurityBuffer(QByteArray& aMessage, int aAt, int aLength, int aOffset)
{
    PutLE16(aMessage, aAt, uint32_t(aLength));
    PutLE16(aMessage, aAt + 2, uint32_t(aLength));
    PutLE32(aMessage, aAt + 4, uint32_t(aOffset));
}

// Fields are counted in 16 bits.
QByteArray Field(const QByteArray& aBytes) { return aBytes.left(0xFFFF); }

QByteArray Utf16Bytes(const QString& aText) { return UnicodeToCodePage(aText, CP_UTF16_LE); }

QByteArray AnsiBytes(const QString& aText) { return UnicodeToCodePage(aText, 0); }

// The OEM code page, one character at a time so that a character outside
// it becomes one "?" as in the other conversions.
QByteArray OemBytes(const QString& aText)
{
    QByteArray out;
    const iconv_t cd = iconv_open("CP850", "UTF-16LE");
    // Without a CP850 converter the text falls back to the ANSI conversion instead of failing.
    if (cd == iconv_t(-1))
        return AnsiBytes(aText);
    for (qsizetype i = 0; i < aText.size(); ++i) {
        // A high surrogate is taken together with the next unit, so a character outside the BMP
        // yields one "?" and not two.
        const qsizetype units = (aText.at(i).isHighSurrogate() && i + 1 < aText.size()) ? 2 : 1;
        const char16_t* c = reinterpret_cast<const char16_t*>(aText.utf16()) + i;
        char* in = const_cast<char*>(reinterpret_cast<const char*>(c));
        size_t inLeft = size_t(units) * 2;
        char buf[8];
        char* dst = buf;
        size_t dstLeft = sizeof(buf);
        if (iconv(cd, &in, &inLeft, &dst, &dstLeft) == size_t(-1) || inLeft != 0) {
            out.append('?');
            // Resets the converter after a failure so that the next character starts from a clean
            // state.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            out.append(buf, qsizetype(sizeof(buf) - dstLeft));
        }
        i += units - 1;
    }
    iconv_close(cd);
    return out;
}

QString DecodeText(const uint8_t* aData, uint32_t aLength, bool aUnicode)
{
    return CodePageToUnicode(aData, aLength, aUnicode ? CP_UTF16_LE : 0);
}

// A 21-byte key as three 7-byte DES keys over the challenge: 24 bytes.
QByteArray DesLongKey(const QByteArray& aKey21, const TNtlmChallenge& aChallenge)
{
    // Each 7-byte part encrypts the same 8 challenge bytes. With a 16-byte hash padded by five
    // zeros, the third key holds the last two hash bytes and the padding.
    const QByteArray data(reinterpret_cast<const char*>(aChallenge.data()), 8);
    return NtlmDesBlock(aKey21.mid(0, 7), data) + NtlmDesBlock(aKey21.mid(7, 7), data) +
           NtlmDesBlock(aKey21.mid(14, 7), data);
}

QByteArray ChallengeBytes(const TNtlmChallenge& aChallenge)
{
    return QByteArray(reinterpret_cast<const char*>(aChallenge.data()), qsizetype(aChallenge.size()));
}

} // namespace

// ---- building blocks

QByteArray NtlmDesBlock(const QByteArray& aKey7, const QByteArray& aData)
{
    // Zero-filled first, so a key shorter than 7 bytes is padded with zeros and a longer one is
    // cut; the data below is treated alike.
    uint8_t key7[7] = {};
    std::memcpy(key7, aKey7.constData(), size_t(std::min<qsizetype>(aKey7.size(), 7)));
    uint8_t key[8] = {};
    // Key bits 7i .. 7i+6 in the top seven bits of byte i; the parity bit stays 0.
    for (int i = 0; i < 8; ++i)
        for (int b = 0; b < 7; ++b)
            SetBitN(key, 8 * i + b + 1, GetBitN(key7, 7 * i + b + 1));
    uint8_t data[8] = {};
    std::memcpy(data, aData.constData(), size_t(std::min<qsizetype>(aData.size(), 8)));
    uint8_t out[8];
    DesBlock(data, out, key, true);
    return QByteArray(reinterpret_cast<const char*>(out), 8);
}

QByteArray NtlmLmResponse(const QString& aPassword, const TNtlmChallenge& aChallenge)
{
    // The password is cut and upper-cased as text before conversion. Only a to z change; an
    // accented letter keeps its case.
    QString upper = aPassword.left(14);
    for (QChar& c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    // Cut again after conversion, as the padding size below must not be negative. The 14 bytes
    // then split into two 7-byte DES keys.
    QByteArray pw = AnsiBytes(upper).left(14);
    pw.append(QByteArray(14 - pw.size(), '\0'));
    static const QByteArray kMagic("KGS!@#$%");
    QByteArray key21 = NtlmDesBlock(pw.mid(0, 7), kMagic) + NtlmDesBlock(pw.mid(7, 7), kMagic);
    // The two DES blocks give 16 bytes; five zeros bring them to the 21 that DesLongKey slices.
    key21.append(QByteArray(5, '\0'));
    return DesLongKey(key21, aChallenge);
}

QByteArray NtlmV1Response(const QByteArray& aPasswordBytes, const TNtlmChallenge& aChallenge)
{
    return DesLongKey(MD4OfBytes(aPasswordBytes) + QByteArray(5, '\0'), aChallenge);
}

void NtlmSessionResponse(const QByteArray& aPasswordBytes, const TNtlmChallenge& aChallenge,
                         const TNtlmChallenge& aClientChallenge, QByteArray& aLmResponse,
                         QByteArray& aNtResponse)
{
    // The server challenge comes first in the hash input. The first 8 bytes of the digest then
    // stand in for the server challenge in the DES step.
    const QByteArray session = Md5Of(ChallengeBytes(aChallenge) + ChallengeBytes(aClientChallenge));
    TNtlmChallenge first8;
    std::memcpy(first8.data(), session.constData(), 8);
    aNtResponse = DesLongKey(MD4OfBytes(aPasswordBytes) + QByteArray(5, '\0'), first8);
    // The LM field carries no LM hash here: it delivers the client challenge, which the server
    // needs to repeat the MD5 step, padded to 24 bytes.
    aLmResponse = ChallengeBytes(aClientChallenge) + QByteArray(16, '\0');
}

QByteArray NtlmV2Hash(const QByteArray& aPasswordBytes, const QString& aUser, const QByteArray& aDomainBytes)
{
    // The user is upper-cased but the domain is not, so the domain bytes must be the same ones the
    // message carries.
    return HmacMd5(Utf16Bytes(aUser.toUpper()) + aDomainBytes, MD4OfBytes(aPasswordBytes));
}

void NtlmV2Responses(const QByteArray& aV2Hash, const TNTLM_Msg2_Info& aInfo,
                     const TNtlmChallenge& aClientChallenge, uint64_t aTimeStamp, QByteArray& aLmResponse,
                     QByteArray& aNtResponse)
{
    // The blob is 16 header bytes with the time stamp at 8 to 15, the client challenge at 16 to
    // 23, four zeros, the target information from byte 28 and four closing zeros.
    QByteArray blob(16, '\0');
    blob[0] = 1;
    blob[1] = 1;
    PutLE32(blob, 8, uint32_t(aTimeStamp));
    PutLE32(blob, 12, uint32_t(aTimeStamp >> 32));
    blob += ChallengeBytes(aClientChallenge);
    blob += QByteArray(4, '\0');
    blob += aInfo.TargetInfoBlock;
    blob += QByteArray(4, '\0');
    const QByteArray server = ChallengeBytes(aInfo.Challenge);
    // The blob follows its own HMAC in clear, since the server must hash the same bytes to check
    // it. The result is 48 bytes plus the target information.
    aNtResponse = HmacMd5(server + blob, aV2Hash) + blob;
    aLmResponse = HmacMd5(server + ChallengeBytes(aClientChallenge), aV2Hash) + ChallengeBytes(aClientChallenge);
}

uint64_t NtlmTimeStamp()
{
    if (gTimeStampSource)
        return gTimeStampSource();
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // One second is 10,000,000 units and one unit is 100 ns, hence the factor and the divisor.
    return kFileTimeTo1970 + uint64_t(ts.tv_sec) * 10000000ull + uint64_t(ts.tv_nsec) / 100;
}

TNtlmChallenge NtlmClientChallenge()
{
    if (gClientChallengeSource)
        return gClientChallengeSource();
    TNtlmChallenge c{};
    if (!CryptRandomBytes(c.data(), qsizetype(c.size()))) {
        for (size_t i = 0; i < c.size(); i += 2) {
            const uint32_t v = RandomBelow(65535);
            c[i] = uint8_t(v);
            c[i + 1] = uint8_t(v >> 8);
        }
    }
    return c;
}

// Both sources are replaced together and stay in force for the whole process, so a null for either
// one restores the real source for that one.
void SetNtlmSources(TNtlmTimeStampSource aTimeStamp, TNtlmClientChallengeSource aClientChallenge)
{
    gTimeStampSource = aTimeStamp;
    gClientChallengeSource = aClientChallenge;
}

// ---- messages

QString NtlmNegotiateMessage(const QString& aHost, const QString& aDomain, int aLmCompatLevel)
{
    const QByteArray host = Field(AnsiBytes(aHost.toUpper()));
    const QByteArray domain = Field(AnsiBytes(aDomain.toUpper()));
    // The two values differ in NTLM_NEGOTIATE_EXTENDED_SESSIONSECURITY, which is offered at level
    // 1. Both offer Unicode and OEM text, leaving the choice to the server's reply.
    uint32_t flags = aLmCompatLevel == 1 ? 0x00088207u : 0x00008207u;
    if (!domain.isEmpty())
        flags |= NTLM_OEM_DOMAIN_SUPPLIED;
    if (!host.isEmpty())
        flags |= NTLM_OEM_WORKSTATION_SUPPLIED;
    QByteArray msg(32, '\0');
    std::memcpy(msg.data(), kSignature, 8);
    PutLE32(msg, 8, 1);
    PutLE32(msg, 12, flags);
    // The host is appended before the domain although its buffer comes second. With host "PC" and
    // domain "ACME", the host is at 32, the domain at 34 and the message is 38 bytes long.
    PutSecurityBuffer(msg, 16, int(domain.size()), 32 + int(host.size()));
    PutSecurityBuffer(msg, 24, int(host.size()), 32);
    msg += host;
    msg += domain;
    return QString::fromLatin1(Base64EncodeBytes(msg));
}

TNTLM_Msg2_Info NtlmParseChallenge(const QString& aBase64)
{
    TNTLM_Msg2_Info info;
    if (aBase64.isEmpty())
        return info;
    const QByteArray bytes = Base64DecodeText(aBase64);
    if (bytes.size() < kChallengeHeader)
        return info;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const uint64_t size = uint64_t(bytes.size());
    // Set early and withdrawn by the checks below, so fields filled before a later failure keep
    // their values; callers should test this flag first.
    info.SrvRespOk = true;
    info.Flags = GetLE32(p + 20);
    std::memcpy(info.Challenge.data(), p + 24, 8);
    info.Unicode = (info.Flags & NTLM_NEGOTIATE_UNICODE) != 0;

    const uint32_t targetLength = GetLE16(p + 12);
    const uint32_t targetOffset = GetLE32(p + 16);
    // The sum is made in 64 bits, so an offset near 0xFFFFFFFF cannot wrap around and pass. UTF-16
    // text must also have an even byte count.
    if ((info.Unicode && targetLength % 2 != 0) || uint64_t(targetOffset) + targetLength > size) {
        info.SrvRespOk = false;
        return info;
    }
    info.Target = DecodeText(p + targetOffset, targetLength, info.Unicode);

    // The length comes from the maximum-length field.
    const uint32_t infoLength = GetLE16(p + 42);
    const uint64_t infoOffset = GetLE32(p + 44);
    if (infoLength == 0)
        return info; // no target information: nothing to walk
    if (infoOffset + infoLength <= size)
        info.TargetInfoBlock = bytes.mid(qsizetype(infoOffset), infoLength);

    // The walk is bounded by the message size, not by infoLength, and normally ends at the pair
    // with id 0 and length 0. Each turn advances at least 4 bytes, so it terminates.
    uint64_t pos = infoOffset;
    while (pos < size) {
        if (pos + 4 > size) { // the pair's length field does not fit
            info.SrvRespOk = false;
            break;
        }
        const uint32_t id = GetLE16(p + pos);
        const uint32_t length = GetLE16(p + pos + 2);
        if (id == 0 && length == 0)
            break;
        // A pair at 100 with length 8 has its value at 104 and the next pair at 112; it is used if
        // the message has at least 114 bytes.
        const uint64_t value = pos + 4;
        if (value + length + 2 > size)
            break; // a pair is used only when more of the message follows it
        if (info.Unicode && length % 2 != 0) {
            info.SrvRespOk = false;
            break;
        }
        // Other ids are skipped here but remain in TargetInfoBlock. If an id is repeated, the last
        // value wins.
        if (id == 1)
            info.Server = DecodeText(p + value, length, info.Unicode);
        else if (id == 2)
            info.Domain = DecodeText(p + value, length, info.Unicode);
        pos = value + length;
    }
    return info;
}

QString NtlmAuthenticateMessage(const QString& aDomain, const QString& aHost, const QString& aUser,
                                const QString& aPassword, const TNTLM_Msg2_Info& aInfo, int aLmCompatLevel)
{
    // The server's flags decide the encoding of all texts, and the reply's own flags below must
    // announce the same choice.
    const bool oem = (aInfo.Flags & NTLM_NEGOTIATE_UNICODE) == 0;
    const QByteArray domain = Field(oem ? AnsiBytes(aDomain) : Utf16Bytes(aDomain));
    const QByteArray host = Field(oem ? AnsiBytes(aHost) : Utf16Bytes(aHost));
    const QByteArray user = Field(oem ? OemBytes(aUser) : Utf16Bytes(aUser));
    const QByteArray password = oem ? OemBytes(aPassword) : Utf16Bytes(aPassword);

    uint32_t flags = (oem ? NTLM_NEGOTIATE_OEM : NTLM_NEGOTIATE_UNICODE) | NTLM_REQUEST_TARGET |
                     NTLM_NEGOTIATE_NTLM | NTLM_NEGOTIATE_ALWAYS_SIGN;
    QByteArray lm, nt;
    if (aLmCompatLevel == 0) {
        // The LM response takes the password as text because it does its own upper-casing and
        // conversion; the other responses take the encoded bytes.
        lm = NtlmLmResponse(aPassword, aInfo.Challenge);
        nt = NtlmV1Response(password, aInfo.Challenge);
    } else if (aLmCompatLevel == 1 || aLmCompatLevel == 2) {
        if (aInfo.Flags & NTLM_NEGOTIATE_EXTENDED_SESSIONSECURITY) {
            flags |= NTLM_NEGOTIATE_EXTENDED_SESSIONSECURITY;
            NtlmSessionResponse(password, aInfo.Challenge, NtlmClientChallenge(), lm, nt);
        } else {
            nt = NtlmV1Response(password, aInfo.Challenge);
            // Level 2 sends no LM hash response; the NTLMv1 response fills both fields.
            lm = aLmCompatLevel == 2 ? nt : NtlmLmResponse(aPassword, aInfo.Challenge);
        }
    } else {
        // Any level other than 0, 1 or 2 ends here. The hash gets the already encoded and
        // length-limited domain, the same bytes that are appended to the message.
        NtlmV2Responses(NtlmV2Hash(password, aUser, domain), aInfo, NtlmClientChallenge(), NtlmTimeStamp(),
                        lm, nt);
    }
    lm = Field(lm);
    // The target information may be up to 65535 bytes and the response adds 48, so the limit keeps
    // the 16-bit length field equal to the bytes appended.
    nt = Field(nt);

    QByteArray msg(kAuthenticateHeader, '\0');
    std::memcpy(msg.data(), kSignature, 8);
    PutLE32(msg, 8, 3);
    // Offsets are handed out in the order the payload is appended below, so both sequences must
    // change together. With 2 domain, 6 user, 4 host and 24 LM bytes, the parts start at 64, 66,
    // 72, 76 and 100.
    int at = kAuthenticateHeader;
    PutSecurityBuffer(msg, 28, int(domain.size()), at);
    at += int(domain.size());
    PutSecurityBuffer(msg, 36, int(user.size()), at);
    at += int(user.size());
    PutSecurityBuffer(msg, 44, int(host.size()), at);
    at += int(host.size());
    PutSecurityBuffer(msg, 12, int(lm.size()), at);
    at += int(lm.size());
    PutSecurityBuffer(msg, 20, int(nt.size()), at);
    at += int(nt.size());
    // An empty session key: length 0, with its offset at the end of the message.
    PutSecurityBuffer(msg, 52, 0, at);
    PutLE32(msg, 60, flags);
    msg += domain;
    msg += user;
    msg += host;
    msg += lm;
    msg += nt;
    return QString::fromLatin1(Base64EncodeBytes(msg));
}

void NtlmSplitUserCode(const QString& aFullUser, QString& aDomain, QString& aUser)
{
    const qsizetype slash = aFullUser.indexOf(u'\\');
    if (slash < 0) {
        aDomain.clear();
        aUser = aFullUser;
    } else {
        // Later backslashes stay in the user: "A\b\c" gives domain "A" and user "b\c".
        aDomain = aFullUser.left(slash);
        aUser = aFullUser.mid(slash + 1);
    }
}

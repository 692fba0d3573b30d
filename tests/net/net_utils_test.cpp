/*
 * Pins down helper routines for text conversion, addresses, error texts and small byte, time and
 * file jobs, mostly through tables of input and expected result. Code page 0 stands for the system
 * code page, expected to be 1252. The decoders report how many bytes at the end they left unread,
 * and BytesToText keeps such a tail in a remainder that the caller passes in again with the next
 * chunk. The address tests take inet_pton and inet_addr as their yardstick.
 */
#include "net/net_types.h"
#include "net/net_utils.h"
#include "net/net_utils_address.h"
#include "net/net_utils_errors.h"
#include "platform/code_pages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <set>

// ---------------------------------------------------------------- code pages

TEST(NetCodePage, SystemCodePageRoundTripsEveryByte)
{
    // Holds each byte value once, so position and byte value are the same in the checks below.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = CodePageToUnicode(all, 0);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0x80), QChar(0x20AC)); // euro sign
    EXPECT_EQ(text.at(0x81), QChar(0x81));   // unassigned byte keeps its value
    EXPECT_EQ(text.at(0x9F), QChar(0x178));
    EXPECT_EQ(text.at(0xE4), QChar(0xE4));
    // The way back works for the unassigned bytes too, because they kept their value: 0x81 became
    // U+0081 and returns as 0x81 instead of "?".
    EXPECT_EQ(UnicodeToCodePage(text, 0), all);
    EXPECT_EQ(UnicodeToCodePage(text, 1252), all);
    // Characters outside the code page become one "?" each, pairs included.
    EXPECT_EQ(UnicodeToCodePage(QStringLiteral("a\u0101b\U0001F600c"), 0), QByteArray("a?b?c"));
    uint32_t cp = 0;
    GetSystemAnsiCodePage(cp);
    EXPECT_EQ(cp, 1252u);
}

TEST(NetCodePage, Utf8SplitSequencesAreLeftOver)
{
    const QByteArray euro("\xE2\x82\xAC"); // three bytes
    const QByteArray emoji("\xF0\x9F\x98\x80");
    // The last column counts trailing bytes that more input could still complete. Bytes that can
    // no longer become a character turn into U+FFFD and count as read. After E0 the next byte must
    // be A0 to BF, so E0 80 gives two replacements and nothing left over, while a lone C3 at the
    // end waits as 1.
    const struct { QByteArray bytes; const char16_t* text; int left; } cases[] = {
        {"ab" + euro.left(2), u"ab", 2},          // two of three bytes
        {"ab" + euro.left(1), u"ab", 1},
        {"ab" + euro, u"ab\u20AC", 0},
        {"x" + emoji.left(3), u"x", 3},
        {"x" + emoji, u"x\U0001F600", 0},         // becomes a surrogate pair
        {"a\xC3", u"a", 1},
        {"a\xE0\x80", u"a\uFFFD\uFFFD", 0},      // overlong start: invalid, not incomplete
        {"a\xED\xA0\x80", u"a\uFFFD\uFFFD\uFFFD", 0}, // an encoded surrogate is invalid
        {"a\xFF", u"a\uFFFD", 0},
        {"\x80" "b", u"\uFFFDb", 0},
    };
    for (const auto& c : cases) {
        // Starts at a value no decoder returns, so a count that is not set is noticed.
        int left = -1;
        const QString s = DecodeCodePage(c.bytes.constData(), c.bytes.size(), CP_UTF8_CODEPAGE, left);
        EXPECT_EQ(s, QString::fromUtf16(c.text)) << c.bytes.toHex().constData();
        EXPECT_EQ(left, c.left) << c.bytes.toHex().constData();
    }
}

TEST(NetCodePage, BytesToTextCarriesTheTailAcrossBuffers)
{
    // Mixes characters of one, two, three and four UTF-8 bytes, 23 bytes in all, so the small
    // chunks cut each of the longer kinds somewhere.
    const QString original = QStringLiteral("Gr\u00fc\u00dfe \u20AC \U0001F600 \u65E5\u672C");
    const QByteArray utf8 = original.toUtf8();
    // Every chunk size cuts characters somewhere; the joined text must be whole.
    for (int chunk = 1; chunk <= 5; ++chunk) {
        // Must be empty at the start of a text and survive from call to call, since it carries the
        // cut character into the next chunk.
        QByteArray remainder;
        QString joined;
        // The last chunk may ask for more than is there: with chunks of 5, the call at 20 finds
        // only 3 bytes.
        for (int pos = 0; pos < utf8.size(); pos += chunk)
            joined += BytesToText(utf8, pos, CP_UTF8_CODEPAGE, chunk, remainder);
        EXPECT_EQ(joined, original) << chunk;
        // A complete text leaves nothing behind; a leftover here would mean a character was held
        // back and lost.
        EXPECT_TRUE(remainder.isEmpty());
    }
    // UTF-16 big-endian cut in the middle of a unit and of a pair.
    const QByteArray be = UnicodeToCodePage(original, CP_UTF16_BE);
    QByteArray remainder;
    QString joined;
    // The text is 26 bytes in UTF-16. Steps of 3 cut inside a unit at 3, between the two halves of
    // the emoji at 18, and find only 2 bytes at 24.
    for (int pos = 0; pos < be.size(); pos += 3)
        joined += BytesToText(be, pos, CP_UTF16_BE, 3, remainder);
    EXPECT_EQ(joined, original);
}

TEST(NetCodePage, Utf16AndUtf32)
{
    const QString text = QStringLiteral("A\u00e9\U0001F600");
    for (uint32_t cp : {CP_UTF16_LE, CP_UTF16_BE, CP_UTF32_LE, CP_UTF32_BE}) {
        const QByteArray bytes = UnicodeToCodePage(text, cp);
        EXPECT_EQ(CodePageToUnicode(bytes, cp), text) << cp;
        int left = -1;
        // Without its last byte the emoji is incomplete. UTF-16 leaves 1 byte, because the whole
        // high half before it is not counted as left over. UTF-32 leaves the 3 bytes of its cut
        // value.
        DecodeCodePage(bytes.constData(), bytes.size() - 1, cp, left);
        EXPECT_EQ(left, (cp == CP_UTF16_LE || cp == CP_UTF16_BE) ? 1 : 3) << cp;
    }
    // Three characters make three values of four bytes. The emoji is stored as the single value
    // 1F600 and not as its two surrogates.
    EXPECT_EQ(UnicodeToCodePage(text, CP_UTF32_BE).toHex(), QByteArray("00000041000000e90001f600"));
    // U+10000 is the first value that needs a pair.
    const QByteArray u10000("\x00\x00\x01\x00", 4);
    EXPECT_EQ(CodePageToUnicode(u10000, CP_UTF32_LE), QString::fromUcs4(U"\U00010000"));
    // Surrogate values and values beyond Unicode are not characters.
    const QByteArray bad("\x00\xD8\x00\x00\x00\x00\x11\x00", 8);
    // Read low byte first, the eight bytes are D800, a surrogate, and 110000, one past the last
    // character 10FFFF. Each value gives one replacement.
    EXPECT_EQ(CodePageToUnicode(bad, CP_UTF32_LE), QStringLiteral("\uFFFD\uFFFD"));
}

TEST(NetCodePage, LoneSurrogatesEncodeAsReplacement)
{
    QString lone;
    lone += QChar(0xD83D); // high half without its low half
    lone += u'x';
    lone += QChar(0xDE00);
    // Each lone half becomes U+FFFD, which is EF BF BD in UTF-8. Writing the halves out as
    // three-byte sequences would produce bytes the decoder above refuses.
    EXPECT_EQ(UnicodeToCodePage(lone, CP_UTF8_CODEPAGE), QByteArray("\xEF\xBF\xBDx\xEF\xBF\xBD"));
    EXPECT_EQ(Utf8Encode8(QStringLiteral("\U0001F600")), QByteArray("\xF0\x9F\x98\x80"));
}

TEST(NetCodePage, OtherCodePagesAndSequenceLength)
{
    EXPECT_EQ(CodePageToUnicode(QByteArray("\xE8"), 1251), QStringLiteral("\u0438"));
    EXPECT_EQ(UnicodeToCodePage(QStringLiteral("\u0438"), 1251), QByteArray("\xE8"));
    // Shift_JIS: a lead byte at the end is an incomplete character.
    const QByteArray sjis = UnicodeToCodePage(QStringLiteral("a\u65E5"), 932);
    // One byte for "a" and two for the kanji; the next check passes only the first two bytes,
    // which cuts the kanji in half.
    ASSERT_EQ(sjis.size(), 3);
    int left = -1;
    EXPECT_EQ(DecodeCodePage(sjis.constData(), 2, 932, left), QStringLiteral("a"));
    EXPECT_EQ(left, 1);
    // An unknown code page gives the same empty text as empty input, so the result alone does not
    // tell the two apart.
    EXPECT_EQ(CodePageToUnicode(QByteArray("abc"), 4242), QString()); // unknown code page

    // Zero means that the byte cannot start a character. 80 is a continuation byte, C1 could only
    // start an overlong form, and F5 and above would lead beyond 10FFFF.
    const struct { uint8_t lead; int len; } lens[] = {
        {0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xC1, 0}, {0xC2, 2}, {0xDF, 2}, {0xE0, 3},
        {0xEF, 3}, {0xF0, 4}, {0xF4, 4}, {0xF5, 0}, {0xFF, 0}};
    for (const auto& l : lens)
        EXPECT_EQ(Utf8SequenceLength(l.lead), l.len) << int(l.lead);
    EXPECT_EQ(Swap16(0x1234), 0x3412);
    EXPECT_EQ(Swap32(0x12345678u), 0x78563412u);
}

// ---------------------------------------------------------------- addresses

namespace {

// Uses EXPECT because ASSERT returns without a value and does not compile in a function that
// returns one. A bad text is therefore reported while the test goes on.
in6_addr V6(const char* aText)
{
    in6_addr a{};
    EXPECT_EQ(inet_pton(AF_INET6, aText, &a), 1) << aText;
    return a;
}

} // namespace

TEST(NetAddress, IPv6ToTextCompressesTheFirstLongestRun)
{
    // The longest run of zero groups is shortened, and the first one if two are equally long. In
    // 2001:db8:0:0:1:0:0:1 both runs have two groups, so the left one goes; in
    // 2001:db8:0:1:0:0:0:1 the later run of three wins over the single zero. Groups come out in
    // lower case without leading zeros.
    const struct { const char* in; const char* out; } cases[] = {
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"2001:db8:0:1:0:0:0:1", "2001:db8:0:1::1"},
        {"::", "::"},
        {"::1", "::1"},
        {"1::", "1::"},
        {"fe80::1:2", "fe80::1:2"},
        {"2001:db8:1:1:1:1:0:1", "2001:db8:1:1:1:1::1"}, // a single zero group too
        {"2001:DB8:AAAA:bbbb:cccc:dddd:eeee:ffff", "2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff"},
        {"::ffff:0:1", "::ffff:0:1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IPv6ToText(V6(c.in)), QLatin1String(c.out)) << c.in;
}

TEST(NetAddress, TextToIPv6Forms)
{
    // "::" may stand for a single group, as in 1:2:3:4:5:6::7, but may appear only once. The scope
    // after "%" has to be a decimal number, so an interface name is refused, and so is a dotted
    // IPv4 tail. The longest form without a scope has 39 characters: 8 groups of 4 digits and 7
    // colons.
    const struct { const char* text; bool ok; uint32_t scope; const char* same; } cases[] = {
        {"2001:db8::1", true, 0, "2001:db8::1"},
        {"::", true, 0, "::"},
        {"::1", true, 0, "::1"},
        {"1::", true, 0, "1::"},
        {"1:2:3:4:5:6:7:8", true, 0, "1:2:3:4:5:6:7:8"},
        {"1:2:3:4:5:6::7", true, 0, "1:2:3:4:5:6:0:7"},
        {"::ffff", true, 0, "::ffff"},
        {"FE80::ABCD%12", true, 12, "fe80::abcd"},
        {"", false, 0, nullptr},
        {"1:2:3:4:5:6:7", false, 0, nullptr},      // too few groups without "::"
        {"1:2:3:4:5:6:7:8:9", false, 0, nullptr},
        {":1:2:3:4:5:6:7", false, 0, nullptr},
        {"1:2:3:4:5:6:7:", false, 0, nullptr},
        {"1::2::3", false, 0, nullptr},
        {"12345::1", false, 0, nullptr},
        {"1:::2", false, 0, nullptr},
        {":::", false, 0, nullptr},
        {"1::2:", false, 0, nullptr},
        {"g::1", false, 0, nullptr},
        {"::1%", false, 0, nullptr},
        {"::1%eth0", false, 0, nullptr},
        {"::1%1:2", false, 0, nullptr},
        {"::ffff:1.2.3.4", false, 0, nullptr},
        {"1.2.3.4", false, 0, nullptr},
        {"1111:2222:3333:4444:5555:6666:7777:8888:", false, 0, nullptr}, // 40 characters
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected result, so a flag the parser does not set fails
        // the check.
        bool ok = !c.ok;
        uint32_t scope = 99;
        const in6_addr a = TextToIPv6(QLatin1String(c.text), ok, scope);
        EXPECT_EQ(ok, c.ok) << c.text;
        // Refused texts have nullptr as their comparison text, which must not reach V6.
        if (c.ok) {
            EXPECT_EQ(scope, c.scope) << c.text;
            const in6_addr expected = V6(c.same);
            EXPECT_EQ(std::memcmp(&a, &expected, 16), 0) << c.text;
        }
    }
}

TEST(NetAddress, IPv4Tests)
{
    // The first flag is for the tolerant checks, the second for the strict ones. They differ only
    // on surrounding blanks. Extra leading zeros pass both, so a group is judged by its value and
    // not by its number of digits.
    const struct { const char* text; bool tolerant; bool strict; } cases[] = {
        {"192.0.2.1", true, true},   {" 192.0.2.1 ", true, false}, {"255.255.255.255", true, true},
        {"256.0.0.1", false, false}, {"1.2.3", false, false},      {"1.2.3.4.5", false, false},
        {"1..2.3", false, false},    {".1.2.3", false, false},     {"1.2.3.", false, false},
        {"1.2.3.4x", false, false},  {"", false, false},           {"0001.2.3.4", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsDottedIPv4Ansi(QByteArray(c.text)), c.tolerant) << c.text;
        EXPECT_EQ(IsDottedIPv4Text(QLatin1String(c.text)), c.tolerant) << c.text;
        EXPECT_EQ(IsIPv4Strict(QLatin1String(c.text)), c.strict) << c.text;
        EXPECT_EQ(IsDottedIPv4(QLatin1String(c.text)), c.strict) << c.text;
    }
    bool ok = false;
    const uint32_t a = TextToIPv4(QStringLiteral("192.0.2.1"), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(a, inet_addr("192.0.2.1"));
    EXPECT_EQ(IPv4ToText(a), QStringLiteral("192.0.2.1"));
    EXPECT_EQ(TextToIPv4(QStringLiteral("1.2.3"), ok), 0xFFFFFFFFu);
    EXPECT_FALSE(ok);
    TextToIPv4(QStringLiteral("1.2.3.4"), ok); // seven characters: fine
    EXPECT_TRUE(ok);
}

TEST(NetAddress, FamiliesNamesAndRecords)
{
    TSocketFamily family = sfIPv4;
    EXPECT_TRUE(IsIPAddress(QStringLiteral("10.0.0.1"), family));
    EXPECT_EQ(family, sfIPv4);
    EXPECT_TRUE(LiteralAddressFamily(QStringLiteral("fe80::1%3"), family));
    EXPECT_EQ(family, sfIPv6);
    EXPECT_FALSE(IsIPAddress(QStringLiteral("example.com"), family));
    // A failed check resets the family, so the value of the call before does not linger.
    EXPECT_EQ(family, sfAny);

    // Reverse names run from the last part to the first, because DNS names put the most general
    // label at the end.
    EXPECT_EQ(ReverseLookupName(QStringLiteral("192.0.2.1")), QByteArray("1.2.0.192.in-addr.arpa"));
    // Groups are filled up to four digits before they are reversed: 567:89ab counts as 0567:89ab
    // and gives b.a.9.8.7.6.5.0. The whole name has 32 digits.
    EXPECT_EQ(ReverseLookupName(QStringLiteral("2001:db8::567:89ab")),
              QByteArray("b.a.9.8.7.6.5.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa"));
    // A text that is not an address is passed through, with one byte per character here and not as
    // UTF-8.
    EXPECT_EQ(ReverseLookupName(QStringLiteral("h\u00f6st")), QByteArray("h\xF6st"));

    // Brackets keep the colons of the address apart from the one before the port. An address that
    // already has them gets no second pair.
    EXPECT_EQ(HostWithBrackets(QStringLiteral("::1")), QStringLiteral("[::1]"));
    EXPECT_EQ(HostAndPort(QStringLiteral("::1"), QStringLiteral("1883")), QStringLiteral("[::1]:1883"));
    EXPECT_EQ(FormatHostPort(QStringLiteral("[::1]"), QStringLiteral("80")), QStringLiteral("[::1]:80"));
    EXPECT_EQ(HostAndPort(QStringLiteral("::ffff:1.2.3.4"), QStringLiteral("80")), QStringLiteral("::ffff:1.2.3.4:80"));
    EXPECT_EQ(HostAndPort(QStringLiteral("broker"), QStringLiteral("1883")), QStringLiteral("broker:1883"));

    // One record serves both families: IPv6 uses all 28 bytes, IPv4 only the first 16. The family
    // field decides how the rest is read, so it must be set before the address.
    sockaddr_in6 rec;
    ClearSockAddr(rec, sfIPv6);
    EXPECT_EQ(FamilyOfSockAddr(rec), sfIPv6);
    EXPECT_EQ(SockAddrSize(rec), 28);
    rec.sin6_addr = V6("fe80::1");
    EXPECT_EQ(SockAddrToText(rec), QStringLiteral("fe80::1"));
    rec.sin6_scope_id = 4;
    EXPECT_EQ(IPv6AddressText(rec), QStringLiteral("fe80::1%4"));
    InitAddressRecord(rec, sfIPv4);
    EXPECT_EQ(FamilyOfSockAddr(rec), sfIPv4);
    EXPECT_EQ(AddressRecordLength(rec), 16);
    // The IPv6 text of a record that now holds IPv4 is empty rather than a misreading of its
    // bytes.
    EXPECT_EQ(IPv6AddressText(rec), QString());
    reinterpret_cast<sockaddr_in&>(rec).sin_addr.s_addr = inet_addr("127.0.0.1");
    EXPECT_EQ(AddressToText(rec), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(SocketFamilyOf(AF_UNIX), sfAny);
}

// ---------------------------------------------------------------- error texts

TEST(NetErrorTexts, SocksAndProxyCodes)
{
    // The position in this list is the error code minus 20000, so the order matters: entry 8,
    // "Connection Refused", belongs to 20008.
    const char* socks[] = {"No Error", "Protocol Error", "Version Error", "Authentication Method Error",
                           "General Failure", "Connection Not Allowed", "Network Unreachable",
                           "Host Unreachable", "Connection Refused", "TTL Expired", "Unknown Command",
                           "Unknown Address Type", "Unassigned Error", "Internal Error", "Data Receive Error",
                           "Authentication Failed", "Rejected Or Failed", "Host Resolution Failed"};
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(SocksErrorText(20000 + i), QLatin1String(socks[i]));
        EXPECT_EQ(ProxyErrorText(20000 + i), QStringLiteral("SOCKS - ") + QLatin1String(socks[i]));
        EXPECT_EQ(AnyErrorText(20000 + i), ProxyErrorText(20000 + i));
    }
    EXPECT_EQ(SocksErrorText(20018), QStringLiteral("Not a SOCKS error"));
    EXPECT_EQ(SocksErrorText(19999), QStringLiteral("Not a SOCKS error"));
    EXPECT_EQ(ProxyErrorText(20008), QStringLiteral("SOCKS - Connection Refused"));

    // The tunnel has its own codes from 21000 to 21002. An HTTP status is carried as 21000 plus
    // the status, so 404 arrives as 21404 and 599, which has no text, as the general form. Status
    // 200 counts as no error.
    const struct { int code; const char* text; } tunnel[] = {
        {21000, "Protocol Error"}, {21001, "General Failure"}, {21002, "Proxy server must support HTTP/1.1"},
        {21200, "No Error"}, {21407, "Proxy Authentication Required"}, {21404, "Not Found"},
        {21599, "HTTP status code 599"}, {21003, "Not a HTTP tunnel error"}, {21099, "Not a HTTP tunnel error"},
        {21600, "Not a HTTP tunnel error"}};
    for (const auto& t : tunnel)
        EXPECT_EQ(HttpTunnelErrorText(t.code), QLatin1String(t.text)) << t.code;
    EXPECT_EQ(ProxyErrorText(21001), QStringLiteral("HTTP Proxy - General Failure"));
    // The prefix follows from the range alone, so a code in the gap still names the HTTP proxy.
    EXPECT_EQ(ProxyErrorText(21050), QStringLiteral("HTTP Proxy - Not a HTTP tunnel error"));
    EXPECT_EQ(ProxyErrorText(10061), QStringLiteral("Not a proxy error"));
    // Codes outside the proxy ranges are taken as socket errors, so 10061 gets a text here
    // although the proxy lookup refuses it.
    EXPECT_EQ(AnyErrorText(10061), QStringLiteral("Winsock - Connection refused"));
    EXPECT_EQ(AnyErrorText(1), QStringLiteral("Winsock - Not a Winsocket error"));
}

TEST(NetErrorTexts, HttpStatusCodes)
{
    const struct { int code; const char* text; } known[] = {
        {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {200, "OK"}, {201, "Created"},
        {202, "Accepted"}, {203, "Non-Authoritative Information"}, {204, "No Content"},
        {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status (WebDAV)"},
        {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
        {304, "Not Modified"}, {305, "Use Proxy"}, {306, "Switch Proxy"}, {307, "Temporary Redirect"},
        {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
        {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
        {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Request Entity Too Large"},
        {414, "Request-URI Too Long"}, {415, "Unsupported Media Type"},
        {416, "Requested Range Not Satisfiable"}, {417, "Expectation Failed"}, {418, "I'm a teapot"},
        {422, "Unprocessable Entity (WebDAV)"}, {423, "Locked (WebDAV)"}, {424, "Failed Dependency (WebDAV)"},
        {425, "Unordered Collection"}, {426, "Upgrade Required"}, {444, "No Response"}, {449, "Retry With"},
        {450, "Blocked by Windows Parental Controls"}, {499, "Client Closed Request"},
        {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
        {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"}, {507, "Insufficient Storage (WebDAV)"},
        {509, "Bandwidth Limit Exceeded"}, {510, "Not Extended"}};
    // Collects the codes that have a text, so the next loop can check that the others from 100 to
    // 599 get the general form.
    std::set<int> knownCodes;
    for (const auto& k : known) {
        EXPECT_EQ(HttpStatusText(k.code), QLatin1String(k.text)) << k.code;
        knownCodes.insert(k.code);
    }
    for (int code = 100; code < 600; ++code)
        if (!knownCodes.count(code)) {
            EXPECT_EQ(HttpStatusText(code), QStringLiteral("HTTP status code %1").arg(code));
        }
    // 99 and 600 lie just outside the range of status codes and are refused instead of being given
    // the general form.
    EXPECT_EQ(HttpStatusText(99), QStringLiteral("Not a HTTP status code"));
    EXPECT_EQ(HttpStatusText(600), QStringLiteral("Not a HTTP status code"));
}

TEST(NetErrorTexts, SocketCodes)
{
    const struct { int code; const char* text; } table[] = {
        {0, "No Error"}, {10004, "Interrupted system call"}, {10009, "Bad file number"},
        {10013, "Permission denied"}, {10014, "Bad address"}, {10022, "Invalid argument"},
        {10024, "Too many open files"}, {10035, "Operation would block"},
        {10036, "Operation now in progress"}, {10037, "Operation already in progress"},
        {10038, "Socket operation on non-socket"}, {10039, "Destination address required"},
        {10040, "Message too long"}, {10041, "Protocol wrong type for socket"},
        {10042, "Protocol not available"}, {10043, "Protocol not supported"},
        {10044, "Socket type not supported"}, {10045, "Operation not supported on socket"},
        {10046, "Protocol family not supported"}, {10047, "Address family not supported by protocol family"},
        {10048, "Address already in use"}, {10049, "Address not available"}, {10050, "Network is down"},
        {10051, "Network is unreachable"}, {10052, "Network dropped connection on reset"},
        {10053, "Connection aborted"}, {10054, "Connection reset by peer"},
        {10055, "No buffer space available"}, {10056, "Socket is already connected"},
        {10057, "Socket is not connected"}, {10058, "Can't send after socket shutdown"},
        {10059, "Too many references: can't splice"}, {10060, "Connection timed out"},
        {10061, "Connection refused"}, {10062, "Too many levels of symbolic links"},
        {10063, "File name too long"}, {10064, "Host is down"}, {10065, "No route to host"},
        {10066, "Directory not empty"}, {10067, "Too many processes"}, {10068, "Too many users"},
        {10069, "Disc quota exceeded"}, {10070, "Stale NFS file handle"},
        {10071, "Too many levels of remote in path"}, {10091, "Network sub-system is unusable"},
        {10092, "WinSock DLL cannot support this application"}, {10093, "WinSock not initialized"},
        {10108, "Service not found"}, {11001, "Host not found"}, {11002, "Non-authoritative host not found"},
        {11003, "Non-recoverable error"}, {11004, "No Data"}};
    // The loop checks only rows that are present, so a lost row would otherwise go unnoticed.
    EXPECT_EQ(std::size(table), 52u);
    for (const auto& t : table)
        EXPECT_EQ(SocketErrorText(t.code), QLatin1String(t.text)) << t.code;
    // Probes the edges of the gaps: 10072 follows the last code of one group, 10090 comes just
    // before the next, and 11000 and 11005 enclose the last four.
    for (int code : {1, 10000, 10072, 10090, 11000, 11005, -1})
        EXPECT_EQ(SocketErrorText(code), QStringLiteral("Not a Winsocket error")) << code;
    EXPECT_EQ(SocketErrorTextWithCode(10057), QStringLiteral("Socket is not connected (#10057)"));
}

TEST(NetErrorTexts, FileTrustIsNotAvailable)
{
    QString text;
    // The check reports failure through both its result and the text, even for a file that exists.
    EXPECT_EQ(VerifyFileTrust(QStringLiteral("/bin/sh"), false, false, text), -1);
    EXPECT_EQ(text, QStringLiteral("WINTRUST.DLL Not Found"));
    EXPECT_EQ(FileTrustResultText(0), QStringLiteral("Trusted Code"));
    EXPECT_EQ(FileTrustResultText(0x800B0100), QStringLiteral("Unsigned Code"));
    EXPECT_EQ(FileTrustResultText(0x800B0111), QStringLiteral("Certificate Marked as Untrusted by the User"));
    // A code without a text of its own still gives a message; only its beginning is fixed here.
    EXPECT_TRUE(FileTrustResultText(0x80070005).startsWith(QStringLiteral("Trust Error: ")));
}

// ---------------------------------------------------------------- general routines

TEST(NetUtils, HexAndBase64)
{
    // The length is given because the first byte is zero and would otherwise end the text.
    const QByteArray bytes("\x00\x1F\xAB\xFF", 4);
    EXPECT_EQ(BytesToHex(bytes), QStringLiteral("001FABFF"));
    EXPECT_EQ(BytesToHexSep(bytes, u':'), QStringLiteral("00:1F:AB:FF"));
    // A null pointer gives an empty text even though the length is not zero.
    EXPECT_EQ(BytesToHex(nullptr, 4), QString());
    // Upper and lower case digits mix freely: 10 * 16 + 15 is 0xAF.
    EXPECT_EQ(HexPairToByte(u'a', u'F'), 0xAF);
    EXPECT_TRUE(IsHexDigit(u'f'));
    EXPECT_FALSE(IsHexDigit(u'g'));

    // RFC 4648 section 10.
    const char* rfc[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                            {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    // The lengths 0 to 6 go through each padding case twice or more, in both directions.
    for (const auto& r : rfc) {
        EXPECT_EQ(Base64EncodeBytes(r[0]), QByteArray(r[1]));
        EXPECT_EQ(Base64DecodeBytes(r[1]), QByteArray(r[0]));
    }
    // Line breaks inside the encoded text are skipped, as mail bodies need it.
    EXPECT_EQ(Base64DecodeBytes("Zm9v\r\nYmFy"), QByteArray("foobar"));
    EXPECT_EQ(Base64DecodeBytes("Zm8=Zm9v"), QByteArray("fo")); // output stops at padding
    // The text goes through the system code page first: the euro sign becomes 0x80, not the low
    // byte of U+20AC, so the bytes encoded are E4 80.
    EXPECT_EQ(Base64EncodeText(QStringLiteral("\u00e4\u20AC")), QStringLiteral("5IA="));
    EXPECT_EQ(Base64DecodeText(QStringLiteral("5IA=")), QByteArray("\xE4\x80"));
}

TEST(NetUtils, EightBitTextsAndNumbers)
{
    EXPECT_EQ(AnsiTrim(QByteArray("\t a b \r\n")), QByteArray("a b"));
    // Only ASCII letters change case. Bytes from 0x80 up stay as they are, since their meaning
    // depends on the code page.
    EXPECT_EQ(AnsiLowerCase(QByteArray("AbC\xC4")), QByteArray("abc\xC4"));
    EXPECT_EQ(AnsiUpperCase(QByteArray("aBc\xE4")), QByteArray("ABC\xE4"));
    // Control characters count as blanks when trimming.
    EXPECT_EQ(TextTrim(QStringLiteral("\x01 x ")), QStringLiteral("x"));
    EXPECT_EQ(CompareTextNoCase(QStringLiteral("Abc"), QStringLiteral("aBC")), 0);
    // Positions count from zero and the search begins at the given one, so the "lo" at 3 is passed
    // over and the one at 6 is found.
    EXPECT_EQ(AnsiPos("lo", "hello lo", 4), 6);
    EXPECT_EQ(AnsiPos("xx", "hello", 0), -1);
    EXPECT_EQ(PosInBytes(QStringLiteral("\u0141b"), QByteArray("aaAbc"), 1, 4), 2); // low byte of U+0141 is 'A'
    // Only bytes 0 to 3 are searched. "bc" starts at 3 and would need byte 4 as well, so a match
    // has to fit in whole.
    EXPECT_EQ(PosInBytes(QStringLiteral("bc"), QByteArray("aaAbc"), 0, 4), -1);
    QByteArray target("ab");
    // The bytes from source position 1 on go to target position 3. The target grows from 2 to 5
    // bytes, and the gap at position 2 is filled with zero.
    CopyBytesToAnsi(QByteArray("xyz"), 1, target, 3, 5);
    EXPECT_EQ(target, QByteArray("ab\0yz", 5));
    // A carriage return followed by a line feed is one break; counted as two it would add an empty
    // line after "a".
    EXPECT_EQ(TextToLines(QStringLiteral("a\r\nb\rc\nd")), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(ParseLeadingNumber("  42abc"), 42);
    EXPECT_EQ(LeadingDecimal("x1"), 0);
    // A number too large stops at the upper limit instead of wrapping round.
    EXPECT_EQ(ParseLeadingNumber("99999999999"), INT32_MAX);
    // The smallest value has no positive counterpart in 32 bits, so a conversion that simply
    // negates its input would overflow here.
    EXPECT_EQ(AnsiIntToStr(INT32_MIN), QByteArray("-2147483648"));
    // The low half comes first and the high half second.
    EXPECT_EQ(MakeLong(0x1234, 0xABCD), 0xABCD1234u);
    EXPECT_EQ(HiWord(0xABCD1234u), 0xABCD);
    // File times count steps of 100 ns from 1601, and 109205 days lie between that start and
    // 1899-12-30, day zero of the other scale. One day is 864000000000 steps.
    EXPECT_DOUBLE_EQ(FileTimeToDateTime(0), -109205.0);
    EXPECT_DOUBLE_EQ(FileTimeToDateTime(int64_t(109205) * 864000000000), 0.0);
}

TEST(NetUtils, TimeTexts)
{
    const QString zone = TimeZoneText();
    // The checks below take the text apart as a sign, two digits for hours and two for minutes.
    ASSERT_EQ(zone.size(), 5);
    EXPECT_TRUE(zone.startsWith(u'+') || zone.startsWith(u'-'));
    // 2024-03-01 12:34:56 as days since 1899-12-30.
    const double value = 45352.0 + (12 * 3600 + 34 * 60 + 56) / 86400.0;
    // 45296 / 86400 has no exact double, so cutting off the fraction instead of rounding could
    // lose a second.
    EXPECT_EQ(DateTimeToRfc3339(value, false), QStringLiteral("2024-03-01T12:34:56"));
    // Only the zone is appended, with a colon put into it, so +0100 becomes +01:00. The time
    // itself is not shifted.
    EXPECT_EQ(DateTimeToRfc3339(value, true),
              QStringLiteral("2024-03-01T12:34:56") + zone.left(3) + u':' + zone.right(2));
    EXPECT_GT(UtcNow(), 45000.0);
}

TEST(NetUtils, LengthPrefixedLists)
{
    // Each entry has its length in one byte before it: 1 + 2 + 1 + 8 makes 12 bytes.
    const QByteArray wire("\x02h2\x08http/1.1", 12);
    QStringList list;
    EXPECT_EQ(LengthPrefixedToList(wire, list), 2);
    EXPECT_EQ(list, (QStringList{"h2", "http/1.1"}));
    EXPECT_EQ(LengthPrefixedToText(wire), QStringLiteral("h2,http/1.1"));
    // An entry running past the end and a zero length stop the list.
    EXPECT_EQ(AlpnWireToText("\x02h2\x09http/1.1", 12), QStringLiteral("h2"));
    // The zero after "h2" ends the list, so the entry "x" behind it is not reached.
    EXPECT_EQ(AlpnWireToText("\x02h2\x00\x01x", 6), QStringLiteral("h2"));
    // Empty and over-long entries have no wire form and leave no stray bytes.
    EXPECT_EQ(ListToLengthPrefixed({"h2", "", "http/1.1"}), wire);
    QByteArray out;
    // The result is the number of bytes and not of entries. 256 characters do not fit a length
    // byte, and an empty entry would write the zero at which the reader stops.
    EXPECT_EQ(AlpnListToWire({"h2", QString(256, u'x'), ""}, out), 3);
    EXPECT_EQ(out, QByteArray("\x02h2"));
}

TEST(NetUtils, RandomNumbers)
{
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(RandomBelow(1), 0u);
    // Zero leaves no value to choose from and gives 0 instead of a division by zero.
    EXPECT_EQ(RandomBelow(0), 0u);
    std::set<uint32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t v = RandomBelow(10);
        ASSERT_LT(v, 10u);
        seen.insert(v);
    }
    // With 2000 draws the chance of missing one of ten values is negligible, so a gap means that
    // part of the range is out of reach.
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_NE(RandomSeed(), 0u);
    uint8_t a[32] = {}, b[32] = {};
    ASSERT_TRUE(CryptRandomBytes(a, sizeof(a)));
    ASSERT_TRUE(CryptRandomBytes(b, sizeof(b)));
    // Also catches a call that reports success without filling the buffer, since both would then
    // still be zero.
    EXPECT_NE(std::memcmp(a, b, sizeof(a)), 0);
}

TEST(NetUtils, FilesAndVersion)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Neither folder exists yet, so the first write has to create them.
    const QString file = dir.filePath(QStringLiteral("sub/folder/data.bin"));
    EXPECT_EQ(FileSizeOf(file), -1);
    EXPECT_TRUE(BytesToFile("hello", file, false));
    EXPECT_FALSE(BytesToFile("other", file, false)); // an existing file stays
    EXPECT_EQ(FileToBytes(file, 100), QByteArray("hello"));
    // Shorter than the old content, so the size of 3 below also shows that no old bytes remain at
    // the end.
    EXPECT_TRUE(BytesToFile("bye", file, true));
    // The limit cuts the result short without an error, while a limit above the file size returns
    // the whole file.
    EXPECT_EQ(FileToBytes(file, 2), QByteArray("by"));
    double time = 0;
    int64_t size = 0;
    EXPECT_TRUE(GetFileSizeAndTime(file, time, size));
    EXPECT_EQ(size, 3);
    EXPECT_GT(time, 45000.0);
    EXPECT_FALSE(GetFileSizeAndTime(dir.filePath(QStringLiteral("none")), time, size));
    // A failed call overwrites both results, so the values from the call before cannot be taken
    // for this file's.
    EXPECT_EQ(size, -1);
    EXPECT_EQ(time, 0.0);

    // Takes away write permission, so the next call has to delete a read-only file.
    QFile::setPermissions(file, QFile::ReadOwner);
    EXPECT_EQ(DeleteFileEx(file, true), 0);
    // The file is already gone, which is reported as an error and not as success.
    EXPECT_EQ(DeleteFileEx(file, true), -1);
    EXPECT_EQ(FileToBytes(file, 10), QByteArray());
    EXPECT_EQ(ResourceToBytes(QStringLiteral("no/such/resource")), QByteArray());
    EXPECT_EQ(ResourceToFile(QStringLiteral("no/such/resource"), file, true), 0);
    EXPECT_EQ(LongPathName(QStringLiteral("/a/b")), QStringLiteral("/a/b"));

    QString version, description;
    // An empty name asks for the running program itself. Another file gives false below and clears
    // the version text that this call filled.
    EXPECT_TRUE(FileVersionInfo(QString(), version, description));
    EXPECT_EQ(version.count(u'.'), 3);
    EXPECT_FALSE(description.isEmpty());
    EXPECT_FALSE(FileVersionInfo(QStringLiteral("/bin/sh"), version, description));
    EXPECT_TRUE(version.isEmpty());
}

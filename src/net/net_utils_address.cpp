/*
 * Converts IPv4 and IPv6 addresses between text, binary and socket address form, and builds
 * reverse lookup names and host texts from them. ParseIPv4Strict and TextToIPv6 do the strict
 * parsing on which the family test and the reverse names rest, with IPv4 tried first; DottedIPv4
 * is a separate, looser check that accepts surrounding spaces. Binary addresses stay in network
 * byte order throughout. A sockaddr_in6 serves as storage for both families, and its family field
 * decides how the rest is read. Nothing is kept between calls.
 */
#include "net/net_utils_address.h"

#include "net/net_types.h"
#include "platform/code_pages.h"

#include <QByteArray>
#include <QString>
#include <cstring>

namespace {

bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }

// Returns -1 for other characters, so the IPv6 parser can tell the end of a group from the digit
// 0.
int HexValue(char16_t c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Tolerant form shared by the byte and text variants.
template <typename TChars>
bool DottedIPv4(const TChars& aText, qsizetype aSize)
{
    // aText is a callable that returns the character at an index, which lets one body serve bytes
    // and UTF-16. Testing the limit after each digit keeps value small however many digits follow,
    // and leading zeros are read as decimal.
    qsizetype i = 0;
    while (i < aSize && char16_t(aText(i)) == ' ')
        ++i;
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            if (i >= aSize || char16_t(aText(i)) != '.')
                return false;
            ++i;
        }
        if (i >= aSize || !IsDigit(char16_t(aText(i))))
            return false;
        int value = 0;
        while (i < aSize && IsDigit(char16_t(aText(i)))) {
            value = value * 10 + (char16_t(aText(i)) - '0');
            if (value > 255)
                return false;
            ++i;
        }
    }
    while (i < aSize && char16_t(aText(i)) == ' ')
        ++i;
    return i == aSize;
}

// Four non-empty groups 0..255 and nothing else; aBytes in order of the text.
bool ParseIPv4Strict(const QString& aText, uint8_t aBytes[4])
{
    // aBytes is filled group by group, so after a false result it may hold part of an address and
    // must not be used.
    const qsizetype n = aText.size();
    qsizetype i = 0;
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            if (i >= n || aText.at(i) != u'.')
                return false;
            ++i;
        }
        if (i >= n || !IsDigit(aText.at(i).unicode()))
            return false;
        int value = 0;
        while (i < n && IsDigit(aText.at(i).unicode())) {
            value = value * 10 + (aText.at(i).unicode() - '0');
            if (value > 255)
                return false;
            ++i;
        }
        aBytes[group] = uint8_t(value);
    }
    return i == n;
}

} // namespace

bool IsDottedIPv4Ansi(const QByteArray& aText)
{
    return DottedIPv4([&](qsizetype i) { return char16_t(uint8_t(aText.at(i))); }, aText.size());
}

bool IsDottedIPv4Text(const QString& aText)
{
    return DottedIPv4([&](qsizetype i) { return aText.at(i).unicode(); }, aText.size());
}

bool IsIPv4Strict(const QString& aText)
{
    uint8_t bytes[4];
    return ParseIPv4Strict(aText, bytes);
}

QString IPv4ToText(uint32_t aAddress)
{
    uint8_t b[4];
    // Copying the bytes keeps their memory order, so the first byte is the first group on any
    // processor.
    std::memcpy(b, &aAddress, 4);
    return QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}

uint32_t TextToIPv4(const QString& aText, bool& aOk)
{
    uint8_t b[4];
    aOk = aText.size() > 5 && ParseIPv4Strict(aText, b);
    if (!aOk)
        return 0xFFFFFFFFu;
    uint32_t result;
    std::memcpy(&result, b, 4);
    return result;
}

QString IPv6ToText(const in6_addr& aAddress)
{
    uint16_t groups[8];
    for (int i = 0; i < 8; ++i)
        groups[i] = uint16_t(aAddress.s6_addr[2 * i] << 8 | aAddress.s6_addr[2 * i + 1]);
    // The longest run of zero groups, the first one of equal length.
    int bestStart = -1, bestLen = 0;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0)
            ++j;
        if (j - i > bestLen) {
            bestStart = i;
            bestLen = j - i;
        }
        i = j;
    }
    QString out;
    for (int i = 0; i < 8; ++i) {
        // With groups 2001, db8, five zeros and 1, the run starts at 2 and has length 5. Here i
        // moves to 6 and the loop goes on at 7, giving 2001:db8::1. Without a zero group bestStart
        // is -1 and never matches.
        if (i == bestStart) {
            out += QStringLiteral("::");
            i += bestLen - 1;
            continue;
        }
        if (!out.isEmpty() && !out.endsWith(u':'))
            out += u':';
        out += QString::number(groups[i], 16);
    }
    return out;
}

in6_addr TextToIPv6(const QString& aText, bool& aOk, uint32_t& aScope)
{
    in6_addr result{};
    aOk = false;
    aScope = 0;
    const qsizetype n = aText.size();
    // Eight groups of four digits and seven colons make 39 characters.
    if (n == 0 || n > 39 || aText.count(u':') > 7)
        return result;
    // Groups before "::" go to head and those after it to tail, since the size of the gap is known
    // only at the end. For fe80::1%3, head gets fe80, tail gets 1, which lands in group 7, and the
    // scope is 3.
    uint16_t head[8], tail[8];
    int headCount = 0, tailCount = 0;
    bool gap = false; // "::" seen
    qsizetype i = 0;
    if (aText.startsWith(QStringLiteral("::"))) {
        gap = true;
        i = 2;
    } else if (aText.at(0) == u':') {
        return result;
    }
    bool needGroup = !gap; // a group must follow a single ":"
    while (i < n && aText.at(i) != u'%') {
        if (aText.at(i) == u':') {
            if (needGroup || (gap && i >= 2 && aText.at(i - 1) == u':' && aText.at(i - 2) == u':'))
                return result; // ":" after ":" or ":::"
            if (i + 1 < n && aText.at(i + 1) == u':') {
                if (gap)
                    return result; // a second "::"
                gap = true;
                i += 2;
                needGroup = false;
            } else {
                ++i;
                needGroup = true;
            }
            continue;
        }
        int value = 0, digits = 0;
        while (i < n && HexValue(aText.at(i).unicode()) >= 0) {
            if (++digits > 4)
                return result;
            value = value * 16 + HexValue(aText.at(i).unicode());
            ++i;
        }
        if (digits == 0)
            return result; // any other character
        // Also keeps the writes below inside head and tail.
        if (headCount + tailCount >= 8)
            return result;
        (gap ? tail[tailCount++] : head[headCount++]) = uint16_t(value);
        needGroup = false;
        if (i < n && aText.at(i) != u':' && aText.at(i) != u'%')
            return result;
    }
    if (needGroup)
        return result; // a trailing single ":"
    if (i < n) { // "%" and a decimal scope
        ++i;
        if (i >= n)
            return result;
        uint64_t scope = 0;
        for (; i < n; ++i) {
            if (!IsDigit(aText.at(i).unicode()))
                return result;
            scope = scope * 10 + (aText.at(i).unicode() - '0');
            // Checked at each digit, so the 64-bit sum cannot overflow on a long number.
            if (scope > 0xFFFFFFFFu)
                return result;
        }
        aScope = uint32_t(scope);
    }
    const int total = headCount + tailCount;
    // "::" must stand for at least one group, so at most seven may be written out beside it;
    // without it all eight are required.
    if (gap ? total > 7 : total != 8)
        return result;
    uint16_t groups[8] = {};
    for (int k = 0; k < headCount; ++k)
        groups[k] = head[k];
    for (int k = 0; k < tailCount; ++k)
        groups[8 - tailCount + k] = tail[k];
    for (int k = 0; k < 8; ++k) {
        result.s6_addr[2 * k] = uint8_t(groups[k] >> 8);
        result.s6_addr[2 * k + 1] = uint8_t(groups[k]);
    }
    aOk = true;
    return result;
}

bool IsIPAddress(const QString& aText, TSocketFamily& aFamily)
{
    if (IsIPv4Strict(aText)) {
        aFamily = sfIPv4;
        return true;
    }
    bool ok = false;
    uint32_t scope = 0;
    // The scope is parsed but dropped, so fe80::1%3 counts as an IPv6 address.
    TextToIPv6(aText, ok, scope);
    aFamily = ok ? sfIPv6 : sfAny;
    return ok;
}

QByteArray ReverseLookupName(const QString& aAddress)
{
    uint8_t b[4];
    if (ParseIPv4Strict(aAddress, b))
        return QStringLiteral("%1.%2.%3.%4.in-addr.arpa").arg(b[3]).arg(b[2]).arg(b[1]).arg(b[0]).toLatin1();
    bool ok = false;
    uint32_t scope = 0;
    const in6_addr a6 = TextToIPv6(aAddress, ok, scope);
    if (ok) {
        static const char kHex[] = "0123456789abcdef";
        QByteArray out;
        // Reverse names run from the last hex digit to the first, so each byte gives its low half
        // before its high half; ::1 starts with 1.0.0 and has 32 digits in all.
        for (int k = 15; k >= 0; --k) {
            out += kHex[a6.s6_addr[k] & 0xF];
            out += '.';
            out += kHex[a6.s6_addr[k] >> 4];
            out += '.';
        }
        return out + "ip6.arpa";
    }
    // Text that is no address is taken as a host name and only converted to bytes.
    return UnicodeToCodePage(aAddress, 0);
}

QString HostWithBrackets(const QString& aHost)
{
    // Brackets keep the colons of an IPv6 address apart from the one before a port: ::1 becomes
    // [::1]. Text with a dot or an opening bracket is left alone.
    if (aHost.contains(u':') && !aHost.contains(u'.') && !aHost.contains(u'['))
        return u'[' + aHost + u']';
    return aHost;
}

QString HostAndPort(const QString& aHost, const QString& aPort)
{
    return HostWithBrackets(aHost) + u':' + aPort;
}

QString SockAddrToText(const sockaddr_in6& aAddr)
{
    if (aAddr.sin6_family == AF_INET6)
        return IPv6AddressText(aAddr);
    // Both structures keep the family at the same place and sockaddr_in is the smaller, so the
    // view fits. Any family other than AF_INET6 is read as IPv4.
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(aAddr);
    return IPv4ToText(v4.sin_addr.s_addr);
}

QString IPv6AddressText(const sockaddr_in6& aAddr)
{
    if (aAddr.sin6_family != AF_INET6)
        return QString();
    QString text = IPv6ToText(aAddr.sin6_addr);
    // Scope 0 means none. The suffix is the decimal form that TextToIPv6 reads.
    if (aAddr.sin6_scope_id != 0)
        text += u'%' + QString::number(aAddr.sin6_scope_id);
    return text;
}

TSocketFamily SocketFamilyOf(int aAddressFamily)
{
    if (aAddressFamily == AF_INET)
        return sfIPv4;
    if (aAddressFamily == AF_INET6)
        return sfIPv6;
    return sfAny;
}

TSocketFamily FamilyOfSockAddr(const sockaddr_in6& aAddr) { return SocketFamilyOf(aAddr.sin6_family); }

void ClearSockAddr(sockaddr_in6& aAddr, TSocketFamily aFamily)
{
    std::memset(&aAddr, 0, sizeof(aAddr));
    // sfAny also ends up as AF_INET; only sfIPv6 selects the IPv6 layout.
    aAddr.sin6_family = aFamily == sfIPv6 ? AF_INET6 : AF_INET;
}

int SockAddrSize(const sockaddr_in6& aAddr)
{
    return aAddr.sin6_family == AF_INET6 ? int(sizeof(sockaddr_in6)) : int(sizeof(sockaddr_in));
}

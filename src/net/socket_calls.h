/*
 * Adapts a Winsock-style binding to callers that hold handles as int64_t, and adds helpers for
 * numbers and addresses in text form. The socket wrappers convert handles with H and FromH, cast
 * buffer pointers and otherwise forward, so a failure shows in the return value and its number is
 * read with wsb::LastError. The text helpers only inspect or convert strings; they open no socket
 * and resolve no name.
 */
#pragma once
// Socket calls and small text helpers shared by the socket core's sources.
// Handles are kept as signed 64-bit values with -1 for none.
#include "net/net_utils.h"
#include "net/ticks.h"
#include "net/winsock_binding.h"
#include "platform/code_pages.h"

#include <QString>
#include <QStringList>
#include <arpa/inet.h>
#include <cstdint>

namespace wsocket_detail {

namespace WB = WinsockBinding;

// Network event bits of a select message.
constexpr uint16_t FD_READ = WB::FD_READ;
constexpr uint16_t FD_WRITE = WB::FD_WRITE;
constexpr uint16_t FD_ACCEPT = WB::FD_ACCEPT;
constexpr uint16_t FD_CONNECT = WB::FD_CONNECT;
constexpr uint16_t FD_CLOSE = WB::FD_CLOSE;
// Bits 8 and 9 of the event mask. Each event is a single bit, so several can be combined in one
// mask.
constexpr uint16_t FD_ROUTING_INTERFACE_CHANGE = 256;
constexpr uint16_t FD_ADDRESS_LIST_CHANGE = 512;

// Winsock's layout for the LParam of a select message: the event in the low word, the error in the
// high word.
inline intptr_t MakeSelectLParam(uint16_t Event, uint16_t Error) { return WB::WSAMAKESELECTREPLY(Event, Error); }
inline QString ErrorText(int Code) { return WinsockErrorText(Code); }
inline QString ErrorTextWithCode(int Code) { return WinsockErrorTextWithCode(Code); }

// Handles are kept as signed 64-bit values with -1 for none.
inline WB::TSocket H(int64_t s) { return s == -1 ? WB::INVALID_SOCKET : static_cast<WB::TSocket>(s); }
// The explicit test keeps the none value at -1 whatever the width of TSocket, so callers need to
// compare with -1 only.
inline int64_t FromH(WB::TSocket s) { return s == WB::INVALID_SOCKET ? -1 : static_cast<int64_t>(s); }

inline int64_t wsSocket(int af, int type, int proto) { return FromH(WB::socket(af, type, proto)); }
inline int wsConnect(int64_t s, const sockaddr* a, int len) { return WB::connect(H(s), a, len); }
inline int wsBind(int64_t s, const sockaddr* a, int len) { return WB::bind(H(s), a, len); }
inline int wsCloseSocket(int64_t s) { return WB::closesocket(H(s)); }
inline int wsShutdown(int64_t s, int how) { return WB::shutdown(H(s), how); }
inline int wsSend(int64_t s, const void* buf, int len, int flags)
{
    return WB::send(H(s), static_cast<const char*>(buf), len, flags);
}
inline int wsSendTo(int64_t s, const void* buf, int len, int flags, const sockaddr* to, int tolen)
{
    return WB::sendto(H(s), static_cast<const char*>(buf), len, flags, to, tolen);
}
inline int wsRecv(int64_t s, void* buf, int len, int flags) { return WB::recv(H(s), static_cast<char*>(buf), len, flags); }
inline int wsRecvFrom(int64_t s, void* buf, int len, int flags, sockaddr* from, int* fromlen)
{
    return WB::recvfrom(H(s), static_cast<char*>(buf), len, flags, from, fromlen);
}
inline int wsIoctlFionread(int64_t s, unsigned long* count)
{
    // The binding fills a 32-bit count, while unsigned long has 64 bits on 64-bit Linux, so a
    // local takes the value and is widened. It starts at 0, which is what *count gets when the
    // call fails without writing.
    quint32 n = 0;
    const int r = WB::ioctlsocket(H(s), FIONREAD, &n);
    *count = n;
    return r;
}
inline int wsSetSockOpt(int64_t s, int level, int name, const void* val, int len)
{
    return WB::setsockopt(H(s), level, name, static_cast<const char*>(val), len);
}
inline int wsGetSockOpt(int64_t s, int level, int name, void* val, int* len)
{
    return WB::getsockopt(H(s), level, name, static_cast<char*>(val), len);
}
inline int wsGetSockName(int64_t s, sockaddr* a, int* len) { return WB::getsockname(H(s), a, len); }
inline int wsGetPeerName(int64_t s, sockaddr* a, int* len) { return WB::getpeername(H(s), a, len); }
inline int wsGetHostName(char* buf, int len) { return WB::gethostname(buf, len); }
inline int wsAsyncSelect(int64_t s, TNetWndHandle w, uint32_t msg, uint32_t mask)
{
    return WB::WSAAsyncSelect(H(s), w, msg, static_cast<qint32>(mask));
}

inline int wsHoldReadReports(int64_t s, bool hold) { return WB::HoldReadReports(H(s), hold); }

namespace wsb {
inline int LastError() { return WB::WSAGetLastError(); }
inline void SetLastError(int Code) { WB::WSASetLastError(Code); }
} // namespace wsb

inline int64_t MilliTicks()
{
    return TickCount64();
}

using ::TrimText;

// Only A to Z change, by adding 32 ('A' is 65, 'a' is 97). Accented and other letters stay as they
// are, so the result does not depend on the locale.
inline QString LowerAscii(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c >= 'A' && c <= 'Z')
            c = QChar(c.unicode() + 32);
    return r;
}

// Leading decimal digits after leading blanks; 0 when there are none.
inline int LeadingDecimal(const QString& s)
{
    int i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    int64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i].unicode() - '0');
        // Clamping inside the loop keeps v * 10 + 9 within int64_t however many digits follow.
        // "99999999999" gives 2147483647, " 80x" gives 80, and "-5" gives 0 because the sign is
        // not a digit.
        if (v > 0x7FFFFFFF)
            v = 0x7FFFFFFF;
        ++i;
    }
    return static_cast<int>(v);
}

// Digits and dots only, three dots, no empty part, every part up to 255.
inline bool IsStrictDottedIPv4(const QString& s)
{
    // split keeps empty parts, so "1..2.3" still has four parts and is refused by the isEmpty
    // test.
    const QStringList parts = s.split('.');
    if (parts.size() != 4)
        return false;
    for (const QString& p : parts) {
        // The length limit also keeps toInt in range, and it refuses padded parts such as "0001".
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (QChar c : p)
            if (c < '0' || c > '9')
                return false;
        if (p.toInt() > 255)
            return false;
    }
    return true;
}

// The tolerant form: blanks around, three dots each followed by a digit,
// every number below 256.
inline bool IsDottedIPv4Ansi(const QString& s)
{
    const QString t = TrimText(s);
    if (t.isEmpty())
        return false;
    int dots = 0;
    int num = 0;
    bool digit = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == '.') {
            ++dots;
            if (i + 1 >= t.size() || t[i + 1] < '0' || t[i + 1] > '9')
                return false;
            num = 0;
            digit = false;
        } else if (c >= '0' && c <= '9') {
            num = num * 10 + (c.unicode() - '0');
            digit = true;
            // Tested after each digit, so num stays below 2560 and cannot overflow; "256" fails on
            // its last digit. Leading zeros are not limited here, unlike in the strict form.
            if (num > 255)
                return false;
        } else {
            return false;
        }
    }
    return dots == 3 && digit;
}

inline bool IsIPv6Literal(const QString& s)
{
    QString t = s;
    // A zone suffix such as %eth0 is cut off first, because inet_pton does not accept one.
    const int pct = t.indexOf('%');
    if (pct >= 0)
        t = t.left(pct);
    if (t.startsWith('[') && t.endsWith(']'))
        t = t.mid(1, t.size() - 2);
    // 39 is the length of the full hexadecimal form: 8 groups of 4 digits plus 7 colons.
    if (t.isEmpty() || t.size() > 39 || !t.contains(':'))
        return false;
    in6_addr a;
    return inet_pton(AF_INET6, t.toLatin1().constData(), &a) == 1;
}

// sockaddr_in6 serves as storage for both families. Every family other than AF_INET6 gets the IPv4
// length; on Linux the two sizes are 28 and 16 bytes.
inline int AddrLen(const sockaddr_in6& a)
{
    return a.sin6_family == AF_INET6 ? static_cast<int>(sizeof(sockaddr_in6)) : static_cast<int>(sizeof(sockaddr_in));
}

inline QByteArray ToCodePage(const QString& s, int cp)
{
    return UnicodeToCodePage(s, static_cast<uint32_t>(cp));
}

inline QString FromCodePage(const QByteArray& b, int cp)
{
    return CodePageToUnicode(b, static_cast<uint32_t>(cp));
}

} // namespace wsocket_detail

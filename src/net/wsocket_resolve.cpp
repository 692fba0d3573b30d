/*
 * Turns host, protocol and port names into numbers, and addresses and socket events into text.
 * Host names go through one replaceable resolver, kept behind a lock, which ResolveHostIPv4,
 * ResolveHostAddress and the socket library's own lookup share. Resolvers return Winsock-style
 * error codes, 0 for success, and the Resolve functions turn failures into ESocketException. The
 * file also holds that exception's constructor and the counter that tracks a connection's last
 * activity.
 */
#include "net/wsocket.h"

#include "net/socket_calls.h"

#include <cstring>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>

using namespace wsocket_detail;

namespace {

// Lookup workers read the resolver while a test may replace it.
std::mutex& HostResolverLock()
{
    // Built on first use, so it is ready even when other static objects resolve names during
    // start-up.
    static std::mutex m;
    return m;
}

THostResolver& HostResolverSlot()
{
    // Callers must hold HostResolverLock while they use the returned reference.
    static THostResolver r = SystemHostResolver;
    return r;
}

THostResolver HostResolver()
{
    // Returns a copy made under the lock. The lookup then runs unlocked, so a slow one doesn't
    // hold up others, and a resolver replaced meanwhile stays alive in the copy.
    std::lock_guard l(HostResolverLock());
    return HostResolverSlot();
}

// The binding's own name lookups (the socket library's asynchronous lookup)
// go to the replaced resolver as well.
int BindingNameLookup(const char* aName, QList<QByteArray>& aAddrs)
{
    std::vector<TResolvedAddress> out;
    const int err = HostResolver()(QByteArray(aName), AF_INET, 0, out);
    if (err != 0)
        return err;
    // Only IPv4 answers are passed on, as 4 raw bytes each in network order. The result can be 0
    // with an empty list.
    for (const TResolvedAddress& a : out)
        if (a.Family == AF_INET)
            aAddrs.append(QByteArray(reinterpret_cast<const char*>(a.Addr), 4));
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Exceptions, counter, resolvers

ESocketException::ESocketException(const QString& AMessage, int AErrorCode, const QString& AErrorMessage,
                                   const QString& AFriendlyMsg, const QString& AFunc, const QString& AIP,
                                   const QString& APort, const QString& AProto)
    : EVeskError(AMessage), FErrorMessage(AErrorMessage), FIPStr(AIP), FPortStr(APort), FProtoStr(AProto),
      FErrorCode(AErrorCode), FFriendlyMsg(AFriendlyMsg), FFunc(AFunc)
{
    // A caller may give the code alone: the text is then derived from it. Codes of 0 or below get
    // none.
    if (FErrorCode > 0 && FErrorMessage.isEmpty())
        FErrorMessage = ErrorText(FErrorCode);
    // Guarantees a friendly message whenever the main message has text.
    if (FFriendlyMsg.isEmpty())
        FFriendlyMsg = AMessage;
}

void TWSocketCounter::SetConnected()
{
    // Both ticks are zeroed so that values from an earlier connection don't count in
    // LastAliveTick, which then starts from ConnectTick.
    LastRecvTick = 0;
    LastSendTick = 0;
    ConnectTick = MilliTicks();
    ConnectDT = QDateTime::currentDateTime();
}

int64_t TWSocketCounter::LastAliveTick() const
{
    // The latest of the three wins: connected at 5000, received at 7200 and sent at 6100 gives
    // 7200.
    return std::max({ConnectTick, LastRecvTick, LastSendTick});
}

THostResolver SetHostResolver(THostResolver Resolver)
{
    std::lock_guard l(HostResolverLock());
    // Copied before the slot is overwritten, so the caller can put the former resolver back later.
    THostResolver old = HostResolverSlot();
    using TPlain = int (*)(const QByteArray&, int, int, std::vector<TResolvedAddress>&);
    // target gives a pointer only if a plain function of exactly this type is stored. A lambda
    // that merely calls SystemHostResolver therefore counts as a replacement.
    const TPlain* plain = Resolver ? Resolver.target<TPlain>() : nullptr;
    const bool system = !Resolver || (plain && *plain == &SystemHostResolver);
    // Null takes the hook out of the socket library's lookup. It is switched under the same lock
    // as the slot, so two concurrent replacements can't leave them mismatched.
    WB::SetNameLookup(system ? nullptr : &BindingNameLookup);
    // An empty resolver means going back to the system's, so the slot is never left without a
    // callable.
    HostResolverSlot() = Resolver ? std::move(Resolver) : THostResolver(SystemHostResolver);
    return old;
}

THostResolver CurrentHostResolver()
{
    return HostResolver();
}

int SystemHostResolver(const QByteArray& Name, int Family, int Protocol, std::vector<TResolvedAddress>& Out)
{
    addrinfo hints{};
    hints.ai_family = Family;
    // Only 6 (tcp) and 17 (udp) are passed on; other numbers become 0, meaning no restriction. The
    // system may then list the same address several times, once for each socket type.
    hints.ai_protocol = Protocol == 6 || Protocol == 17 ? Protocol : 0;
    addrinfo* res = nullptr;
    const int r = ::getaddrinfo(Name.constData(), nullptr, &hints, &res);
    if (r != 0) {
        // The system's codes become Winsock ones, which the callers and ErrorTextWithCode work
        // with. Codes not named here, such as EAI_NONAME, become host not found.
        switch (r) {
        case EAI_AGAIN: return WB::WSATRY_AGAIN;
        case EAI_FAIL: return WB::WSANO_RECOVERY;
        case EAI_NODATA: return WB::WSANO_DATA;
        case EAI_FAMILY: return WB::WSAEAFNOSUPPORT;
        case EAI_MEMORY: return WB::WSAENOBUFS;
        default: return WB::WSAHOST_NOT_FOUND;
        }
    }
    for (addrinfo* p = res; p; p = p->ai_next) {
        TResolvedAddress a;
        a.Family = p->ai_family;
        if (p->ai_family == AF_INET) {
            std::memcpy(a.Addr, &reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr, 4);
        } else if (p->ai_family == AF_INET6) {
            auto* s6 = reinterpret_cast<sockaddr_in6*>(p->ai_addr);
            std::memcpy(a.Addr, &s6->sin6_addr, 16);
            // A link-local address is usable only together with its interface, so the scope
            // travels with it.
            a.ScopeId = s6->sin6_scope_id;
        } else {
            // Other families are left out, so success with nothing in Out is possible and callers
            // must check for it.
            continue;
        }
        Out.push_back(a);
    }
    ::freeaddrinfo(res);
    return 0;
}

int ResolveProto(const QString& Proto)
{
    if (Proto.isEmpty())
        throw ESocketException(QStringLiteral("Winsock Resolve Proto: Invalid Protocol."));
    // A leading digit means the number itself was given, so "17" yields 17 without a name lookup.
    if (Proto[0] >= '0' && Proto[0] <= '9')
        return LeadingDecimal(Proto);
    // Trimming and lowering let " TCP " match as tcp and yield 6. These three names don't depend
    // on the system's protocol database.
    const QString name = LowerAscii(TrimText(Proto));
    if (name == QLatin1String("tcp"))
        return 6;
    if (name == QLatin1String("udp"))
        return 17;
    if (name == QLatin1String("raw"))
        return 255;
    const QByteArray n = name.toLatin1();
    if (const protoent* pe = ::getprotobyname(n.constData()))
        return pe->p_proto;
    throw ESocketException(QStringLiteral("Winsock Resolve Proto: Cannot convert protocol '") + Proto +
                           QStringLiteral("' - ") + ErrorTextWithCode(WB::WSANO_DATA), WB::WSANO_DATA);
}

int ResolvePort(const QString& Port, const QString& Proto)
{
    if (Port.isEmpty())
        throw ESocketException(QStringLiteral("Winsock Resolve Port: Invalid Port."));
    if (Proto.isEmpty())
        throw ESocketException(QStringLiteral("Winsock Resolve Port: Invalid Proto."));
    if (Port[0] >= '0' && Port[0] <= '9')
        return LeadingDecimal(Port);
    const QByteArray p = Port.toLatin1();
    const QByteArray pr = Proto.toLatin1();
    // The port comes in network order inside an int, hence the narrowing to 16 bits before ntohs.
    // Both names must match, as in "http" with "tcp", normally 80.
    if (const servent* se = ::getservbyname(p.constData(), pr.constData()))
        return ntohs(static_cast<uint16_t>(se->s_port));
    throw ESocketException(QStringLiteral("Winsock Resolve Port: Cannot convert port '") + Port +
                           QStringLiteral("' - ") + ErrorTextWithCode(WB::WSANO_DATA), WB::WSANO_DATA);
}

uint32_t ResolveHostIPv4(const QString& HostName)
{
    if (HostName.isEmpty())
        throw ESocketException(QStringLiteral("Winsock Resolve Host: '") + HostName +
                               QStringLiteral("' Invalid Hostname."));
    // A dotted address is parsed without the resolver. The result is in network byte order, ready
    // for sin_addr.
    if (IsDottedIPv4Ansi(HostName)) {
        const QByteArray t = TrimText(HostName).toLatin1();
        const in_addr_t a = ::inet_addr(t.constData());
        // The all-ones value means either an error or the broadcast address, so the text itself
        // decides which.
        if (a == INADDR_NONE && HostName != QLatin1String("255.255.255.255"))
            throw ESocketException(QStringLiteral("Winsock Resolve Host: '") + HostName +
                                   QStringLiteral("' Invalid IP address."));
        return a;
    }
    std::vector<TResolvedAddress> out;
    int err = HostResolver()(HostName.toLatin1(), AF_INET, 0, out);
    // An empty success becomes an error here, so out.front() below has an element to read.
    if (err == 0 && out.empty())
        err = WB::WSANO_DATA;
    if (err != 0)
        throw ESocketException(QStringLiteral("Winsock Resolve Host: Cannot convert host address '") + HostName +
                                   QStringLiteral("' - ") + ErrorTextWithCode(err), err);
    uint32_t a;
    std::memcpy(&a, out.front().Addr, 4);
    return a;
}

void ResolveHostAddress(const QString& HostName, sockaddr_in6& Addr, TSocketFamily Family, int Protocol)
{
    if (HostName.isEmpty())
        throw ESocketException(QStringLiteral("WSocket Resolve Host: Invalid Hostname"));
    // Only family, address and scope are written to Addr; the port is left alone. For sfIPv6
    // dotted text goes to the resolver instead.
    if (Family != sfIPv6 && IsStrictDottedIPv4(HostName)) {
        Addr.sin6_family = AF_INET;
        auto* a4 = reinterpret_cast<sockaddr_in*>(&Addr);
        if (HostName == QLatin1String("255.255.255.255")) {
            a4->sin_addr.s_addr = INADDR_NONE;
            return;
        }
        const QByteArray t = HostName.toLatin1();
        if (HostName.size() < 7 || ::inet_pton(AF_INET, t.constData(), &a4->sin_addr) != 1)
            throw ESocketException(QStringLiteral("Winsock Resolve Host: '") + HostName +
                                   QStringLiteral("' Invalid IP address."));
        return;
    }
    // The sfAny kinds ask for both families at once; the preference among the answers is applied
    // below.
    const int hint = Family == sfIPv4 ? AF_INET : Family == sfIPv6 ? AF_INET6 : AF_UNSPEC;
    std::vector<TResolvedAddress> out;
    const int err = HostResolver()(HostName.toLatin1(), hint, Protocol, out);
    if (err != 0)
        throw ESocketException(QStringLiteral("Winsock Resolve Host: Cannot convert host address '") + HostName +
                                   QStringLiteral("' - ") + ErrorTextWithCode(err), err);
    // take is the first answer of a wanted family, other the first one passed over. With sfAnyIPv4
    // and the answers IPv6 A, IPv4 B, A becomes other and B is taken.
    const TResolvedAddress* take = nullptr;
    const TResolvedAddress* other = nullptr;
    for (const TResolvedAddress& r : out) {
        if (r.Family == AF_INET && (Family == sfIPv4 || Family == sfAnyIPv4 || Family == sfAny)) {
            take = &r;
            break;
        }
        if (r.Family == AF_INET6 && (Family == sfIPv6 || Family == sfAnyIPv6 || Family == sfAny)) {
            take = &r;
            break;
        }
        if (!other)
            other = &r;
    }
    // A preference may fall back: sfAnyIPv4 with only IPv6 answers uses the first of them. The
    // strict sfIPv4 and sfIPv6 don't, and end in the exception.
    if (!take && (Family == sfAnyIPv4 || Family == sfAnyIPv6))
        take = other;
    if (!take)
        throw ESocketException(QStringLiteral("Winsock Resolve Host: Cannot convert host address '") + HostName +
                               QStringLiteral("'"));
    Addr.sin6_family = static_cast<sa_family_t>(take->Family);
    if (take->Family == AF_INET) {
        std::memcpy(&reinterpret_cast<sockaddr_in*>(&Addr)->sin_addr, take->Addr, 4);
    } else {
        std::memcpy(&Addr.sin6_addr, take->Addr, 16);
        Addr.sin6_scope_id = take->ScopeId;
    }
}

QByteArray GetLocalHostName()
{
    // The zeroed buffer is offered one byte short, so the name stays terminated even when it fills
    // the space.
    char buf[256] = {};
    if (wsGetHostName(buf, sizeof(buf) - 1) != 0)
        throw ESocketException(QStringLiteral("Winsock Get Host Name failed"));
    return QByteArray(buf);
}

QString SelectEventText(intptr_t LParam)
{
    // The event bits sit in the low 16 bits; the rest is ignored. FD_READ with FD_CLOSE gives "
    // FD_READ FD_CLOSE", with the leading space, and bits not listed here add nothing.
    const uint16_t ev = static_cast<uint16_t>(LParam & 0xFFFF);
    QString s;
    if (ev & FD_CONNECT) s += QStringLiteral(" FD_CONNECT");
    if (ev & FD_READ) s += QStringLiteral(" FD_READ");
    if (ev & FD_WRITE) s += QStringLiteral(" FD_WRITE");
    if (ev & FD_CLOSE) s += QStringLiteral(" FD_CLOSE");
    if (ev & FD_ACCEPT) s += QStringLiteral(" FD_ACCEPT");
    return s;
}

QString SocketAddressText(const sockaddr_in6& Addr)
{
    // INET6_ADDRSTRLEN is long enough for both families' text. A family other than these two
    // yields an empty string.
    char buf[INET6_ADDRSTRLEN] = {};
    if (Addr.sin6_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&Addr)->sin_addr, buf, sizeof(buf));
        return QString::fromLatin1(buf);
    }
    if (Addr.sin6_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &Addr.sin6_addr, buf, sizeof(buf));
        return QString::fromLatin1(buf);
    }
    return QString();
}


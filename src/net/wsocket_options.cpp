/*
 * Applies socket options, answers questions about local and peer addresses, and arms the change
 * notifications. Option setters pass the component's fields to the system and report a refusal
 * through HandleSocketError. Address queries depend on FState and share two helpers, which take
 * the function that turns the address into text. The notifications first widen the FSelectEvent
 * mask and then arm a watch that uses the same window and message as the socket's other events.
 */
#include "net/wsocket.h"

#include "net/socket_calls.h"
#include "net/socket_net_change.h"

#include <cstring>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace wsocket_detail;

// ---------------------------------------------------------------------------
// Options

void TCustomWSocket::SetLingerOption()
{
    // Leaves the system's own linger setting untouched.
    if (FLingerOnOff == wsLingerNoSet)
        return;
    if (FHSocket == -1) {
        RaiseSocketException(QStringLiteral("Cannot set linger option at this time"));
        return;
    }
    // On with 0 seconds resets the connection at close, throwing away what
    // the peer has not taken yet: only when the application asks for it.
    if (!FLingerAssigned && FLingerOnOff == wsLingerOn && FLingerTimeout == 0)
        return;
    linger l{};
    l.l_onoff = FLingerOnOff == wsLingerOn ? 1 : 0;
    // Only the low 16 bits of the time are used, so 65537 becomes 1.
    l.l_linger = FLingerTimeout & 0xFFFF;
    if (wsSetSockOpt(FHSocket, SOL_SOCKET, SO_LINGER, &l, sizeof(l)) != 0)
        HandleSocketError(QStringLiteral("setsockopt(SO_LINGER)"));
}

void TCustomWSocket::SetAbortiveClose()
{
    if (FHSocket == -1)
        return;
    // On with 0 seconds makes the close reset the connection and discard unsent data. Unlike
    // SetLingerOption, this ignores the linger fields, and without a socket it does nothing, not
    // even set the flag.
    FAbortiveClose = true;
    linger l{};
    l.l_onoff = 1;
    l.l_linger = 0;
    if (wsSetSockOpt(FHSocket, SOL_SOCKET, SO_LINGER, &l, sizeof(l)) != 0)
        HandleSocketError(QStringLiteral("setsockopt(SO_LINGER)"));
}

bool TCustomWSocket::TimerIsSet(const timeval& tvp)
{
    return tvp.tv_sec != 0 || tvp.tv_usec != 0;
}

void TCustomWSocket::TimerClear(timeval& tvp)
{
    tvp.tv_sec = 0;
    tvp.tv_usec = 0;
}

bool TCustomWSocket::TimerCmp(const timeval& tvp, const timeval& uvp, bool IsEqual)
{
    // This tests equality only, not which time is later. For {1,0} and {2,0} same is false, so the
    // answer is true when IsEqual is false.
    const bool same = tvp.tv_sec == uvp.tv_sec && tvp.tv_usec == uvp.tv_usec;
    return same ? IsEqual : !IsEqual;
}

void TCustomWSocket::SetKeepAliveOption()
{
    // Off means the option isn't touched; it doesn't switch off a keep-alive that is already on.
    if (FKeepAliveOnOff == wsKeepAliveOff)
        return;
    const int on = 1;
    if (FKeepAliveOnOff == wsKeepAliveOnSystem) {
        if (wsSetSockOpt(FHSocket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) != 0)
            HandleSocketError(QStringLiteral("setsockopt(SO_KEEPALIVE)"));
        return;
    }
    // Custom times are milliseconds; the system takes whole seconds.
    const int idle = std::max(1, FKeepAliveTime / 1000);
    // The division drops the fraction, so 2500 ms becomes 2 seconds, and 500 ms would become 0,
    // which the system refuses; max raises it to 1.
    const int intvl = std::max(1, FKeepAliveInterval / 1000);
    // The chain stops at the first refusal and leaves the options before it in force. One error
    // text stands for all three calls.
    if (wsSetSockOpt(FHSocket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) != 0 ||
        wsSetSockOpt(FHSocket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle)) != 0 ||
        wsSetSockOpt(FHSocket, IPPROTO_TCP, TCP_KEEPINTVL, &intvl, sizeof(intvl)) != 0)
        HandleSocketError(QStringLiteral("WSocket_WSAIoctl(SIO_KEEPALIVE_VALS)"));
}

bool TCustomWSocket::SetTcpNoDelayOption()
{
    // Any nonzero value switches the option on. The 0 is written as well, so clearing
    // wsoTcpNoDelay turns it off again.
    const int v = FComponentOptions.Contains(wsoTcpNoDelay) ? -1 : 0;
    if (wsSetSockOpt(FHSocket, IPPROTO_TCP, TCP_NODELAY, &v, sizeof(v)) != 0) {
        HandleSocketError(QStringLiteral("setsockopt(IPPROTO_TCP, TCP_NODELAY)"));
        return false;
    }
    return true;
}

void TCustomWSocket::SetSocketRcvBufSize(int Value)
{
    // The field changes only after the system accepts the value. It holds the size asked for,
    // while the system may use another.
    if (wsSetSockOpt(FHSocket, SOL_SOCKET, SO_RCVBUF, &Value, sizeof(Value)) != 0) {
        HandleSocketError(QStringLiteral("setsockopt(SO_RCVBUF)"));
        return;
    }
    FSocketRcvBufSize = Value;
}

void TCustomWSocket::SetSocketSndBufSize(int Value)
{
    // Follows the same rule as the receive buffer: a refused value leaves the field as it was.
    if (wsSetSockOpt(FHSocket, SOL_SOCKET, SO_SNDBUF, &Value, sizeof(Value)) != 0) {
        HandleSocketError(QStringLiteral("setsockopt(SO_SNDBUF)"));
        return;
    }
    FSocketSndBufSize = Value;
}

// ---------------------------------------------------------------------------
// Address queries

namespace {

// Works for IPv4 too, since the port has the same offset in both layouts. It arrives in network
// order: bytes 0x1F 0x90 give 8080.
QString PortText(const sockaddr_in6& a) { return QString::number(ntohs(a.sin6_port)); }

} // namespace

// The local address while bound, connected or listening; "error" otherwise.
QString TCustomWSocket::LocalAddressQuery(QString (*aText)(const sockaddr_in6&))
{
    if (FState != wsBound && FState != wsConnected && FState != wsListening)
        return QStringLiteral("error");
    // The IPv6 structure is large enough for either family, and the call fills in the family that
    // aText goes by.
    sockaddr_in6 a{};
    int l = sizeof(a);
    if (wsGetSockName(FHSocket, reinterpret_cast<sockaddr*>(&a), &l) != 0)
        return QStringLiteral("error");
    return aText(a);
}

// The peer's address while connected; a failed query is reported under aOperation.
QString TCustomWSocket::PeerAddressQuery(const QString& aOperation, QString (*aText)(const sockaddr_in6&))
{
    if (FState != wsConnected)
        return QStringLiteral("error");
    sockaddr_in6 a{};
    int l = sizeof(a);
    // Unlike LocalAddressQuery, a failure here also raises a socket error.
    if (wsGetPeerName(FHSocket, reinterpret_cast<sockaddr*>(&a), &l) != 0) {
        HandleSocketError(aOperation);
        return QStringLiteral("error");
    }
    return aText(a);
}

QString TCustomWSocket::GetXPort() { return LocalAddressQuery(PortText); }
QString TCustomWSocket::GetXAddr() { return LocalAddressQuery(SocketAddressText); }
QString TCustomWSocket::GetPeerAddr() { return PeerAddressQuery(QStringLiteral("GetPeerAddr"), SocketAddressText); }
QString TCustomWSocket::GetPeerPort() { return PeerAddressQuery(QStringLiteral("GetPeerPort"), PortText); }

int TCustomWSocket::GetPeerName(sockaddr_in6& Name, int NameLen)
{
    // Answers -1 without reporting an error. NameLen is a copy, so the caller doesn't learn the
    // length filled in.
    if (FState != wsConnected)
        return -1;
    return wsGetPeerName(FHSocket, reinterpret_cast<sockaddr*>(&Name), &NameLen);
}

int TCustomWSocket::GetSockName(sockaddr_in6& saddr, int& saddrlen)
{
    return wsGetSockName(FHSocket, reinterpret_cast<sockaddr*>(&saddr), &saddrlen);
}

TSocketFamily TCustomWSocket::CurrentSocketFamily()
{
    // Once known, the family is answered from the field without asking the system.
    if (FCurrentAddrFamily != 0)
        return FCurrentAddrFamily == AF_INET6 ? sfIPv6 : sfIPv4;
    // Before the socket has an address, the configured family is the best answer, and it isn't
    // stored.
    if (FState != wsBound && FState != wsConnected && FState != wsListening)
        return FSocketFamily;
    sockaddr_in6 a{};
    int l = sizeof(a);
    if (wsGetSockName(FHSocket, reinterpret_cast<sockaddr*>(&a), &l) != 0) {
        HandleSocketError(QStringLiteral("GetSockName"));
        return FSocketFamily;
    }
    FCurrentAddrFamily = a.sin6_family;
    if (a.sin6_family == AF_INET)
        return sfIPv4;
    if (a.sin6_family == AF_INET6)
        return sfIPv6;
    throw ESocketException(QStringLiteral("Unknown socket family"));
}

// ---------------------------------------------------------------------------
// Change notifications

bool TCustomWSocket::SetAddressListChangeNotification()
{
    // No socket counts as success here, while the routing counterpart answers false.
    if (FHSocket == -1)
        return true;
    if (!(FSelectEvent & FD_ADDRESS_LIST_CHANGE)) {
        // The bit is added to the mask and the whole mask passed again, because a new selection
        // replaces the former one.
        FSelectEvent |= FD_ADDRESS_LIST_CHANGE;
        if (wsAsyncSelect(FHSocket, Handle(), FMsg_WM_ASYNCSELECT, FSelectEvent) != 0)
            return false;
    }
    // The watch is created once and kept; each later call arms it again.
    if (!FAddressListWatch)
        FAddressListWatch = std::make_unique<TNetChangeWatch>(false);
    return FAddressListWatch->Arm(Handle(), FMsg_WM_ASYNCSELECT, static_cast<uintptr_t>(H(FHSocket)),
                                  FD_ADDRESS_LIST_CHANGE);
}

bool TCustomWSocket::SetRoutingInterfaceChangeNotification()
{
    if (FHSocket == -1)
        return false;
    if (!(FSelectEvent & FD_ROUTING_INTERFACE_CHANGE)) {
        FSelectEvent |= FD_ROUTING_INTERFACE_CHANGE;
        if (wsAsyncSelect(FHSocket, Handle(), FMsg_WM_ASYNCSELECT, FSelectEvent) != 0)
            return false;
    }
    // The true selects routing changes; the address list watch passes false.
    if (!FRoutingWatch)
        FRoutingWatch = std::make_unique<TNetChangeWatch>(true);
    return FRoutingWatch->Arm(Handle(), FMsg_WM_ASYNCSELECT, static_cast<uintptr_t>(H(FHSocket)),
                              FD_ROUTING_INTERFACE_CHANGE);
}

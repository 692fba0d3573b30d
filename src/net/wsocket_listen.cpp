// The server side of the socket: listening, accepting and taking over an
// accepted handle.
#include "net/wsocket.h"

#include "net/net_logger.h"
#include "net/net_utils_address.h"
#include "net/socket_calls.h"

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace wsocket_detail;

namespace {

int wsListen(int64_t s, int backlog)
{
    return WB::listen(H(s), backlog);
}

} // namespace

// Called by Listen once the socket is bound. FAddrFormat, set while the address was resolved,
// picks the IPv6 or IPv4 form of the request. Every failure is reported here, so the caller only
// has to stop on false.
bool TCustomWSocket::JoinMulticastGroup()
{
    if (FAddrFormat == AF_INET6) {
        bool ok = false;
        uint32_t scope = 0;
        const in6_addr group = IPv6TextToAddress(FMultiCastAddrStr, ok, scope);
        if (!ok) {
            // The text was refused before any system call, so the error code is set by hand for
            // the report that follows.
            wsb::SetLastError(10022);
            HandleSocketError(QStringLiteral("setsockopt(IPV6_ADD_MEMBERSHIP) Invalid multicast address"));
            return false;
        }
        ipv6_mreq mreq{};
        mreq.ipv6mr_multiaddr = group;
        // Index 0 leaves the choice of interface to the system.
        mreq.ipv6mr_interface = 0;
        if (wsSetSockOpt(FHSocket, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &mreq, sizeof(mreq)) != 0) {
            HandleSocketError(QStringLiteral("setsockopt(IPV6_ADD_MEMBERSHIP)"));
            return false;
        }
        return true;
    }
    ip_mreq mreq{};
    const QByteArray g = FMultiCastAddrStr.toLatin1();
    mreq.imr_multiaddr.s_addr = WB::inet_addr(g.constData());
    // For IPv4 the group is joined on the interface that owns the local address, the same FAddrStr
    // that Listen binds to.
    mreq.imr_interface.s_addr = ResolveHostIPv4(FAddrStr);
    if (wsSetSockOpt(FHSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof(mreq)) != 0) {
        HandleSocketError(QStringLiteral("setsockopt(IP_ADD_MEMBERSHIP)"));
        return false;
    }
    return true;
}

// Runs in a fixed order: check the settings, resolve what is not yet resolved, create and bind the
// socket, start listening or receiving, then ask for events. A failed step is reported and ends
// the call. The resolved flags let a later call skip lookups that already succeeded.
void TCustomWSocket::Listen()
{
    FLastError = 0;
    if (!FPortAssigned) {
        wsb::SetLastError(10022);
        HandleSocketError(QStringLiteral("listen: port not assigned"));
        return;
    }
    if (!FProtoAssigned) {
        wsb::SetLastError(10022);
        HandleSocketError(QStringLiteral("listen: protocol not assigned"));
        return;
    }
    if (!FAddrAssigned) {
        wsb::SetLastError(10022);
        HandleSocketError(QStringLiteral("listen: address not assigned"));
        return;
    }

    // Resolver exceptions are turned into text and reported after the handler has ended, so that
    // an exception raised by the report is not thrown from inside the catch block.
    QString fault;
    try {
        if (!FProtoResolved) {
            // The prefix is cut off before the lookup: "raw_icmp" gives a raw socket with the
            // protocol looked up as "icmp". At most 10 characters after the prefix are used.
            if (LowerAscii(FProtoStr.left(4)) == QLatin1String("raw_")) {
                FType = SOCK_RAW;
                FProto = ResolveProto(FProtoStr.mid(4, 10));
            } else {
                FProto = ResolveProto(FProtoStr);
                // Protocol 17 is UDP; whatever else resolves gets a stream socket.
                FType = FProto == 17 ? SOCK_DGRAM : SOCK_STREAM;
            }
            FProtoResolved = true;
        }
        if (!FPortResolved) {
            // The mask keeps the number within 16 bits, so FPortNum and the value stored in Fsin
            // agree. Port 8080 is stored in network order as the bytes 1F 90.
            FPortNum = ResolvePort(FPortStr, FProtoStr) & 0xFFFF;
            Fsin.sin6_port = htons(static_cast<uint16_t>(FPortNum));
            FPortResolved = true;
        }
        if (!FAddrResolved) {
            // ResolveHostAddress is handed the whole of Fsin, so the port is kept aside and put
            // back afterwards. With FPortResolved already true, nothing would look it up again.
            const uint16_t port = Fsin.sin6_port;
            if (FSocketFamily == sfIPv4) {
                Fsin.sin6_family = AF_INET;
                // The family and port fields lie at the same offsets in both address structures,
                // so sin6_port serves IPv4 too and only the address needs this view.
                reinterpret_cast<sockaddr_in*>(&Fsin)->sin_addr.s_addr = ResolveHostIPv4(FAddrStr);
            } else {
                ResolveHostAddress(FAddrStr, Fsin, FSocketFamily, FProto);
            }
            Fsin.sin6_port = port;
            FAddrResolved = true;
            FAddrFormat = Fsin.sin6_family;
        }
    } catch (const std::exception& e) {
        const auto* ve = dynamic_cast<const EVeskError*>(&e);
        fault = QStringLiteral("listen: ") + (ve ? ve->Message() : QString::fromLocal8Bit(e.what()));
    }
    if (!fault.isEmpty()) {
        RaiseSocketException(fault);
        return;
    }

    DeleteBufferedData();

    FHSocket = wsSocket(FAddrFormat, FType, FProto);
    if (FHSocket == -1) {
        HandleSocketError(QStringLiteral("socket"));
        return;
    }
    const int on = -1;
    // Address reuse has to be set before the bind to affect it, and is applied to datagram sockets
    // only.
    if (FType == SOCK_DGRAM && FReuseAddr &&
        wsSetSockOpt(FHSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
        HandleSocketError(QStringLiteral("setsockopt(SO_REUSEADDR)"));
        Close();
        return;
    }
    // ExclusiveAddr needs no option here: a second bind to an address in
    // use fails unless both sides asked for reuse.
    if (wsBind(FHSocket, reinterpret_cast<const sockaddr*>(&Fsin), AddrLen(Fsin)) != 0) {
        // Read at once and passed on explicitly, since later calls could overwrite the last error.
        const int e = wsb::LastError();
        QString friendly;
        if (e == 10048 || e == 10013)
            friendly = QStringLiteral("Another server is already listening on ") + FAddrStr + QStringLiteral(":") +
                       FPortStr;
        // The handle goes whether or not the report raises.
        struct TCloseHandle
        {
            int64_t& H;
            ~TCloseHandle()
            {
                // H refers to FHSocket itself, so a handle already closed and reset during the
                // report is not closed a second time.
                if (H != -1)
                    wsCloseSocket(H);
                H = -1;
            }
        } closer{FHSocket};
        HandleSocketError(QStringLiteral("listen: Bind"), e, friendly);
        return;
    }
    ChangeState(wsBound);

    if (FType == SOCK_STREAM) {
        if (wsListen(FHSocket, FListenBacklog) != 0) {
            HandleSocketError(QStringLiteral("Listen"));
            return;
        }
        ChangeState(wsListening);
    } else if (FType == SOCK_DGRAM || FType == SOCK_RAW) {
        if (FType == SOCK_DGRAM && FMultiCast && !JoinMulticastGroup())
            return;
        if (FType == SOCK_RAW && FComponentOptions.Contains(wsoSIO_RCVALL)) {
            quint32 in = 1, out = 0, got = 0;
            if (WB::WSAIoctl(H(FHSocket), WB::SIO_RCVALL, &in, 4, &out, 4, &got, nullptr, nullptr) == -1) {
                HandleSocketError(QStringLiteral("WSAIoctl(SIO_RCVALL)"));
                Close();
                return;
            }
        }
        // There is no connection to accept here, so the socket passes through wsListening straight
        // to wsConnected. The session is reported from inside Listen, before any events have been
        // requested.
        ChangeState(wsListening);
        ChangeState(wsConnected);
        ReadSessionIpInfo();
        HandleSessionConnected(0);
    } else {
        HandleSocketError(QStringLiteral("Listen: unexpected protocol."));
        return;
    }
    // A handler run by the state changes or the connect report may have closed the socket, which
    // leaves nothing to set up.
    if (FHSocket == -1)
        return;

    if (!ReadSocketBufferSizes())
        return;

    // A listening stream socket only waits for connections. The other types carry data themselves
    // and have no peer whose close could be signalled.
    FSelectEvent = FType == SOCK_STREAM ? (FD_ACCEPT | FD_CLOSE) : (FD_READ | FD_WRITE);
    if (FComponentOptions.Contains(wsoNotifyAddressListChange))
        FSelectEvent |= FD_ADDRESS_LIST_CHANGE;
    if (FComponentOptions.Contains(wsoNotifyRoutingInterfaceChange))
        FSelectEvent |= FD_ROUTING_INTERFACE_CHANGE;
    // A later call would replace the mask rather than add to it, so all wanted events are gathered
    // first.
    if (wsAsyncSelect(FHSocket, Handle(), FMsg_WM_ASYNCSELECT, FSelectEvent) != 0) {
        HandleSocketError(QStringLiteral("WSAASyncSelect"));
        return;
    }
    if (FComponentOptions.Contains(wsoNotifyAddressListChange) && !SetAddressListChangeNotification()) {
        HandleSocketError(QStringLiteral("Listen: SetAddressListChangeNotification"));
        return;
    }
    if (FComponentOptions.Contains(wsoNotifyRoutingInterfaceChange) && !SetRoutingInterfaceChangeNotification())
        HandleSocketError(QStringLiteral("Listen: SetRoutingInterfaceChangeNotification"));
}

// Returns the new handle, also kept in FASocket, or -1 after reporting an error. The handle can be
// given to another socket object through Dup. Datagram and raw sockets are refused, since Listen
// leaves them in wsConnected.
int64_t TCustomWSocket::Accept()
{
    if (FState != wsListening) {
        wsb::SetLastError(10022);
        HandleSocketError(QStringLiteral("not a listening socket"));
        return -1;
    }
    int len = Fsin.sin6_family == AF_INET6 ? int(sizeof(sockaddr_in6)) : int(sizeof(sockaddr_in));
    FASocket = FromH(WB::accept(H(FHSocket), reinterpret_cast<sockaddr*>(&Fsin), &len));
    if (FASocket == -1) {
        HandleSocketError(QStringLiteral("Accept"));
        return -1;
    }
    if (LogOptionOn(loWsockInfo))
        WriteDebugLog(loWsockInfo, LogPrefix() + QStringLiteral("Socket accepted ") + QString::number(FASocket));
    return FASocket;
}

// Takes over a handle that is already connected, such as one from Accept. A session still open on
// this object is closed first, and DupConnected comes last, when options and events are in place.
void TCustomWSocket::Dup(int64_t NewHSocket)
{
    if (NewHSocket == 0 || NewHSocket == -1) {
        wsb::SetLastError(10022);
        HandleSocketError(QStringLiteral("Dup"));
        return;
    }
    if (FState != wsClosed) {
        const int r = wsCloseSocket(FHSocket);
        // Cleared before the result is checked, so the old handle is not used again even when
        // closing it reports an error.
        FHSocket = -1;
        if (r != 0) {
            HandleSocketError(QStringLiteral("Dup (closesocket)"));
            return;
        }
        ChangeState(wsClosed);
    }
    FHSocket = NewHSocket;
    // A new session.
    FCloseInvoked = false;
    FConnectionLost = false;
    FWriteRefused = false;
    FSendingShut = false;
    if (!ReadSocketBufferSizes())
        return;
    if (FComponentOptions.Contains(wsoTcpNoDelay) && !SetTcpNoDelayOption())
        return;
    SetLingerOption();
    SetKeepAliveOption();
    FSelectEvent = FD_READ | FD_WRITE | FD_CLOSE;
    if (wsAsyncSelect(FHSocket, Handle(), FMsg_WM_ASYNCSELECT, FSelectEvent) != 0) {
        HandleSocketError(QStringLiteral("WSAAsyncSelect"));
        return;
    }
    DupConnected();
}

// The line-mode class overrides this to clear its abort flag first, so handlers run from here
// already see a fresh session.
void TCustomWSocket::DupConnected()
{
    if (FCounter)
        FCounter->SetConnected();
    // Both counts are zeroed before the state change, so a handler of that change does not see the
    // previous session's totals.
    FReadCount = 0;
    FWriteCount = 0;
    ChangeState(wsConnected);
    if (FSessIpInfo.SocFamily == sfAny)
        ReadSessionIpInfo();
}

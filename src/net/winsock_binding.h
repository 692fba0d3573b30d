#pragma once
// The socket functions the socket classes call, with the socket library's
// names, results and error numbers, over POSIX sockets. Addresses, families,
// levels and option names are the native ones (AF_INET6, SOL_SOCKET,
// FIONBIO ...); error numbers are the 10000-range codes below, read with
// WSAGetLastError. Asynchronous selection posts FD_* messages to a hidden
// window: WParam = the socket handle, LParam = WSAMAKESELECTREPLY(event, error).
// A handle carries a generation number, so a message for a closed socket never
// matches a new socket that got the same descriptor.
#include "net/critical_section.h"
#include "net/wnd_control.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <climits>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace WinsockBinding {

using TSocket = quintptr;
inline constexpr TSocket INVALID_SOCKET = ~TSocket(0);
inline constexpr int SOCKET_ERROR = -1;

// Asynchronous selection events.
inline constexpr qint32 FD_READ = 0x01;
inline constexpr qint32 FD_WRITE = 0x02;
inline constexpr qint32 FD_OOB = 0x04;
inline constexpr qint32 FD_ACCEPT = 0x08;
inline constexpr qint32 FD_CONNECT = 0x10;
inline constexpr qint32 FD_CLOSE = 0x20;

constexpr qintptr WSAMAKESELECTREPLY(int aEvent, int aError) { return qintptr((quint32(aError) << 16) | quint16(aEvent)); }
constexpr qintptr WSAMAKEASYNCREPLY(int aBufLen, int aError) { return qintptr((quint32(aError) << 16) | quint16(aBufLen)); }
constexpr int WSAGETSELECTEVENT(qintptr aLParam) { return int(quint32(aLParam) & 0xFFFF); }
constexpr int WSAGETSELECTERROR(qintptr aLParam) { return int((quint32(aLParam) >> 16) & 0xFFFF); }
constexpr int WSAGETASYNCBUFLEN(qintptr aLParam) { return int(quint32(aLParam) & 0xFFFF); }
constexpr int WSAGETASYNCERROR(qintptr aLParam) { return int((quint32(aLParam) >> 16) & 0xFFFF); }

inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;
inline constexpr int MAXGETHOSTSTRUCT = 1024;

// WSAIoctl control codes.
inline constexpr quint32 SIO_RCVALL = 0x98000001u;
inline constexpr quint32 SIO_KEEPALIVE_VALS = 0x98000004u;
inline constexpr quint32 SIO_ROUTING_INTERFACE_CHANGE = 0x28000015u;
inline constexpr quint32 SIO_ADDRESS_LIST_CHANGE = 0x28000017u;
struct TTcpKeepAlive
{
    quint32 onoff;
    quint32 keepalivetime;     // ms
    quint32 keepaliveinterval; // ms
};

// Error numbers.
inline constexpr int WSABASEERR = 10000;
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEPFNOSUPPORT = 10046;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETOOMANYREFS = 10059;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAELOOP = 10062;
inline constexpr int WSAENAMETOOLONG = 10063;
inline constexpr int WSAEHOSTDOWN = 10064;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAENOTEMPTY = 10066;
inline constexpr int WSAEPROCLIM = 10067;
inline constexpr int WSAEUSERS = 10068;
inline constexpr int WSAEDQUOT = 10069;
inline constexpr int WSAESTALE = 10070;
inline constexpr int WSAEREMOTE = 10071;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSASERVICE_NOT_FOUND = 10108;
inline constexpr int WSATYPE_NOT_FOUND = 10109;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;
inline constexpr int WSA_NOT_ENOUGH_MEMORY = 8;

struct TWSAData
{
    quint16 wVersion = 0;
    quint16 wHighVersion = 0;
    char szDescription[257] = {};
    char szSystemStatus[129] = {};
    quint16 iMaxSockets = 0;
    quint16 iMaxUdpDg = 0;
};

// Address information with UTF-16 names; families and flags are native.
struct TAddrInfoW
{
    int ai_flags = 0;
    int ai_family = 0;
    int ai_socktype = 0;
    int ai_protocol = 0;
    size_t ai_addrlen = 0;
    char16_t* ai_canonname = nullptr;
    sockaddr* ai_addr = nullptr;
    TAddrInfoW* ai_next = nullptr;
};

using TAsyncHandle = quintptr;

int WSAStartup(quint16 wVersionRequired, TWSAData* lpWSAData);
int WSACleanup();
void WSASetLastError(int iError);
int WSAGetLastError();
int WSACancelAsyncRequest(TAsyncHandle hAsyncTaskHandle);
TAsyncHandle WSAAsyncGetHostByName(TNetWndHandle hWnd, quint32 wMsg, const char* name, char* buf, int buflen);
TAsyncHandle WSAAsyncGetHostByAddr(TNetWndHandle hWnd, quint32 wMsg, const char* addr, int len, int type, char* buf,
                                   int buflen);
int WSAAsyncSelect(TSocket s, TNetWndHandle hWnd, quint32 wMsg, qint32 lEvent);
// Holds FD_READ reports of a selected socket back (or lets them go again)
// without selecting anew: unlike WSAAsyncSelect it posts no FD_WRITE. A read
// taken while held is reported once released. The other events go on.
int HoldReadReports(TSocket s, bool aHold);

servent* getservbyname(const char* name, const char* proto);
protoent* getprotobyname(const char* name);
hostent* gethostbyname(const char* name);
hostent* gethostbyaddr(const char* addr, int len, int type);
// Name-to-IPv4 lookups of gethostbyname and WSAAsyncGetHostByName go to the
// system's resolver, or to the routine set here: 0 or a Winsock error, the
// 4-byte addresses in Addrs. nullptr restores the system's resolver; the
// previous routine is returned. Safe from any thread.
using TNameLookup = int (*)(const char* Name, QList<QByteArray>& Addrs);
TNameLookup SetNameLookup(TNameLookup aLookup);
// The local host name comes from the system, or from the routine set here
// (tests): 0 or a Winsock error. nullptr restores the system's; the previous
// routine is returned. Safe from any thread.
using THostNameQuery = int (*)(char* Name, int NameLen);
THostNameQuery SetHostNameQuery(THostNameQuery aQuery);
int gethostname(char* name, int namelen);

TSocket socket(int af, int type, int protocol);
int shutdown(TSocket s, int how);
int setsockopt(TSocket s, int level, int optname, const char* optval, int optlen);
int getsockopt(TSocket s, int level, int optname, char* optval, int* optlen);
int bind(TSocket s, const sockaddr* addr, int namelen);
int listen(TSocket s, int backlog);
TSocket accept(TSocket s, sockaddr* addr, int* addrlen);
int connect(TSocket s, const sockaddr* name, int namelen);
int closesocket(TSocket s);
// Closes a stream gracefully: the handle is gone at once, but the descriptor
// stays with a background drainer that sends the end of the stream and reads
// and drops what the peer still sends (late TLS session tickets, its answer
// to a close-notify) until the peer ends, fails or aLingerMs pass. Input
// arriving at a closed descriptor makes the system reset the connection,
// which costs the peer what it has not read yet.
int closesocketDraining(TSocket s, int aLingerMs);
int ioctlsocket(TSocket s, unsigned long cmd, quint32* argp);
int getsockname(TSocket s, sockaddr* name, int* namelen);
int getpeername(TSocket s, sockaddr* name, int* namelen);

int send(TSocket s, const char* buf, int len, int flags);
// Gather send of a stream socket: the buffers go out in order in one call.
// Buffers use the native layout; at most MaxGatherBuffers of them. Returns 0
// with *lpNumberOfBytesSent set, or SOCKET_ERROR with the error as for send.
using TWSABuf = iovec;
inline constexpr int MaxGatherBuffers = IOV_MAX;
int WSASend(TSocket s, const TWSABuf* lpBuffers, quint32 dwBufferCount, quint32* lpNumberOfBytesSent, quint32 dwFlags);
int sendto(TSocket s, const char* buf, int len, int flags, const sockaddr* to, int tolen);
int recv(TSocket s, char* buf, int len, int flags);
int recvfrom(TSocket s, char* buf, int len, int flags, sockaddr* from, int* fromlen);

// The C library may define these two as macros; the parentheses keep the
// declarations intact (call them as (WinsockBinding::htons)(x) or use ::htons).
quint16 (ntohs)(quint16 netshort);
quint16 (htons)(quint16 hostshort);
char* inet_ntoa(in_addr in);
quint32 inet_addr(const char* cp);

int WSAIoctl(TSocket s, quint32 dwIoControlCode, void* lpvInBuffer, quint32 cbInBuffer, void* lpvOutBuffer,
             quint32 cbOutBuffer, quint32* lpcbBytesReturned, void* lpOverlapped, void* lpCompletionRoutine);

int GetAddrInfoW(const char16_t* pNodeName, const char16_t* pServiceName, const TAddrInfoW* pHints,
                 TAddrInfoW** ppResult);
void FreeAddrInfoW(TAddrInfoW* pAddrInfo);
int GetNameInfoW(const sockaddr* pSockaddr, int SockaddrLength, char16_t* pNodeBuffer, quint32 NodeBufferSize,
                 char16_t* pServiceBuffer, quint32 ServiceBufferSize, int Flags);

// The descriptor behind a handle (-1 for a closed or unknown handle).
int SocketDescriptor(TSocket s);
// errno value to the socket library's error number.
int ErrorFromErrno(int aErrno);

} // namespace WinsockBinding

// The binding's lock; the socket layer also takes it around WSocketGCount.
TNetCriticalSection& WinsockLock();
// Live sockets of the socket layer (changed under WinsockLock).
inline int WSocketGCount = 0;

bool WinsockIsLoaded();
// Starts the library over again on the next call, when no socket is alive.
void UnloadWinsock();
QString WinsockErrorText(int aErrCode);
QString WinsockErrorTextWithCode(int aErrCode);
// The text for a code of the table, else aUnknown.
QString WinsockErrorTextOr(int aErrCode, const QString& aUnknown);
bool IsIPv6Multicast(const void* aAddr16);

inline constexpr quint8 kIn6AddrAny[16] = {};
inline constexpr quint8 kIn6AddrLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

#include "net/wsocket.h"

#include "net/idna.h"
#include "net/net_logger.h"
#include "net/net_utils_codepage.h"
#include "net/send_buffer.h"
#include "net/socket_net_change.h"
#include "net/ticks.h"
#include "net/winsock_binding.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>

namespace {

namespace WB = WinsockBinding;

// Network event bits of a select message.
constexpr uint16_t FD_READ = WB::FD_READ;
constexpr uint16_t FD_WRITE = WB::FD_WRITE;
constexpr uint16_t FD_ACCEPT = WB::FD_ACCEPT;
constexpr uint16_t FD_CONNECT = WB::FD_CONNECT;
constexpr uint16_t FD_CLOSE = WB::FD_CLOSE;
constexpr uint16_t FD_ROUTING_INTERFACE_CHANGE = 256;
constexpr uint16_t FD_ADDRESS_LIST_CHANGE = 512;

intptr_t MakeSelectLParam(uint16_t Event, uint16_t Error) { return WB::WSAMAKESELECTREPLY(Event, Error); }
QString ErrorText(int Code) { return WinsockErrorText(Code); }
QString ErrorTextWithCode(int Code) { return WinsockErrorTextWithCode(Code); }

// Handles are kept as signed 64-bit values with -1 for none.
WB::TSocket H(int64_t s) { return s == -1 ? WB::INVALID_SOCKET : static_cast<WB::TSocket>(s); }
int64_t FromH(WB::TSocket s) { return s == WB::INVALID_SOCKET ? -1 : static_cast<int64_t>(s); }

int64_t wsSocket(int af, int type, int proto) { return FromH(WB::socket(af, type, proto)); }
int wsConnect(int64_t s, const sockaddr* a, int len) { return WB::connect(H(s), a, len); }
int wsBind(int64_t s, const sockaddr* a, int len) { return WB::bind(H(s), a, len); }
int wsCloseSocket(int64_t s) { return WB::closesocket(H(s)); }
int wsShutdown(int64_t s, int how) { return WB::shutdown(H(s), how); }
int wsSend(int64_t s, const void* buf, int len, int flags)
{
    return WB::send(H(s), static_cast<const char*>(buf), len, flags);
}
int wsSendTo(int64_t s, const void* buf, int len, int flags, const sockaddr* to, int tolen)
{
    return WB::sendto(H(s), static_cast<const char*>(buf), len, flags, to, tolen);
}
int wsRecv(int64_t s, void* buf, int len, int flags) { return WB::recv(H(s), static_cast<char*>(buf), len, flags); }
int wsRecvFrom(int64_t s, void* buf, int len, int flags, sockaddr* from, int* fromlen)
{
    return WB::recvfrom(H(s), static_cast<char*>(buf), len, flags, from, fromlen);
}
int wsIoctlFionread(int64_t s, unsigned long* count)
{
    quint32 n = 0;
    const int r = WB::ioctlsocket(H(s), FIONREAD, &n);
    *count = n;
    return r;
}
int wsSetSockOpt(int64_t s, int level, int name, const void* val, int len)
{
    return WB::setsockopt(H(s), level, name, static_cast<const char*>(val), len);
}
int wsGetSockOpt(int64_t s, int level, int name, void* val, int* len)
{
    return WB::getsockopt(H(s), level, name, static_cast<char*>(val), len);
}
int wsGetSockName(int64_t s, sockaddr* a, int* len) { return WB::getsockname(H(s), a, len); }
int wsGetPeerName(int64_t s, sockaddr* a, int* len) { return WB::getpeername(H(s), a, len); }
int wsGetHostName(char* buf, int len) { return WB::gethostname(buf, len); }
int wsAsyncSelect(int64_t s, TNetWndHandle w, uint32_t msg, uint32_t mask)
{
    return WB::WSAAsyncSelect(H(s), w, msg, static_cast<qint32>(mask));
}

namespace wsb {
int LastError() { return WB::WSAGetLastError(); }
void SetLastError(int Code) { WB::WSASetLastError(Code); }
} // namespace wsb

THostResolver& HostResolver()
{
    static THostResolver r = SystemHostResolver;
    return r;
}

int64_t MilliTicks()
{
    return TickCount64();
}

bool IsBlank(QChar c) { return c.unicode() <= ' '; }

QString TrimText(const QString& s)
{
    int b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString LowerAscii(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c >= 'A' && c <= 'Z')
            c = QChar(c.unicode() + 32);
    return r;
}

// Leading decimal digits after leading blanks; 0 when there are none.
int LeadingDecimal(const QString& s)
{
    int i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    int64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i].unicode() - '0');
        if (v > 0x7FFFFFFF)
            v = 0x7FFFFFFF;
        ++i;
    }
    return static_cast<int>(v);
}

// Digits and dots only, three dots, no empty part, every part up to 255.
bool IsStrictDottedIPv4(const QString& s)
{
    const QStringList parts = s.split('.');
    if (parts.size() != 4)
        return false;
    for (const QString& p : parts) {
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
bool IsDottedIPv4Ansi(const QString& s)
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
            if (num > 255)
                return false;
        } else {
            return false;
        }
    }
    return dots == 3 && digit;
}

bool IsIPv6Literal(const QString& s)
{
    QString t = s;
    const int pct = t.indexOf('%');
    if (pct >= 0)
        t = t.left(pct);
    if (t.startsWith('[') && t.endsWith(']'))
        t = t.mid(1, t.size() - 2);
    if (t.isEmpty() || t.size() > 39 || !t.contains(':'))
        return false;
    in6_addr a;
    return inet_pton(AF_INET6, t.toLatin1().constData(), &a) == 1;
}

int AddrLen(const sockaddr_in6& a)
{
    return a.sin6_family == AF_INET6 ? static_cast<int>(sizeof(sockaddr_in6)) : static_cast<int>(sizeof(sockaddr_in));
}

QByteArray ToCodePage(const QString& s, int cp)
{
    return UnicodeToCodePage(s, static_cast<uint32_t>(cp));
}

QString FromCodePage(const QByteArray& b, int cp)
{
    return CodePageToUnicode(b, static_cast<uint32_t>(cp));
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
    if (FErrorCode > 0 && FErrorMessage.isEmpty())
        FErrorMessage = ErrorText(FErrorCode);
    if (FFriendlyMsg.isEmpty())
        FFriendlyMsg = AMessage;
}

void TWSocketCounter::SetConnected()
{
    LastRecvTick = 0;
    LastSendTick = 0;
    ConnectTick = MilliTicks();
    ConnectDT = QDateTime::currentDateTime();
}

int64_t TWSocketCounter::LastAliveTick() const
{
    return std::max({ConnectTick, LastRecvTick, LastSendTick});
}

THostResolver SetHostResolver(THostResolver Resolver)
{
    THostResolver old = HostResolver();
    HostResolver() = Resolver ? std::move(Resolver) : THostResolver(SystemHostResolver);
    return old;
}

int SystemHostResolver(const QByteArray& Name, int Family, int Protocol, std::vector<TResolvedAddress>& Out)
{
    addrinfo hints{};
    hints.ai_family = Family;
    hints.ai_protocol = Protocol == 6 || Protocol == 17 ? Protocol : 0;
    addrinfo* res = nullptr;
    const int r = ::getaddrinfo(Name.constData(), nullptr, &hints, &res);
    if (r != 0) {
        switch (r) {
        case EAI_AGAIN: return 11002;
        case EAI_FAIL: return 11003;
        case EAI_NODATA: return 11004;
        case EAI_FAMILY: return 10047;
        case EAI_MEMORY: return 10055;
        default: return 11001;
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
            a.ScopeId = s6->sin6_scope_id;
        } else {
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
    if (Proto[0] >= '0' && Proto[0] <= '9')
        return LeadingDecimal(Proto);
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
                           QStringLiteral("' - ") + ErrorTextWithCode(11004), 11004);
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
    if (const servent* se = ::getservbyname(p.constData(), pr.constData()))
        return ntohs(static_cast<uint16_t>(se->s_port));
    throw ESocketException(QStringLiteral("Winsock Resolve Port: Cannot convert port '") + Port +
                           QStringLiteral("' - ") + ErrorTextWithCode(11004), 11004);
}

uint32_t ResolveHostIPv4(const QString& HostName)
{
    if (HostName.isEmpty())
        throw ESocketException(QStringLiteral("Winsock Resolve Host: '") + HostName +
                               QStringLiteral("' Invalid Hostname."));
    if (IsDottedIPv4Ansi(HostName)) {
        const QByteArray t = TrimText(HostName).toLatin1();
        const in_addr_t a = ::inet_addr(t.constData());
        if (a == INADDR_NONE && HostName != QLatin1String("255.255.255.255"))
            throw ESocketException(QStringLiteral("Winsock Resolve Host: '") + HostName +
                                   QStringLiteral("' Invalid IP address."));
        return a;
    }
    std::vector<TResolvedAddress> out;
    int err = HostResolver()(HostName.toLatin1(), AF_INET, 0, out);
    if (err == 0 && out.empty())
        err = 11004;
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
    const int hint = Family == sfIPv4 ? AF_INET : Family == sfIPv6 ? AF_INET6 : AF_UNSPEC;
    std::vector<TResolvedAddress> out;
    const int err = HostResolver()(HostName.toLatin1(), hint, Protocol, out);
    if (err != 0)
        throw ESocketException(QStringLiteral("Winsock Resolve Host: Cannot convert host address '") + HostName +
                                   QStringLiteral("' - ") + ErrorTextWithCode(err), err);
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
    char buf[256] = {};
    if (wsGetHostName(buf, sizeof(buf) - 1) != 0)
        throw ESocketException(QStringLiteral("Winsock Get Host Name failed"));
    return QByteArray(buf);
}

QString SelectEventText(intptr_t LParam)
{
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

// ---------------------------------------------------------------------------
// Construction and destruction

TCustomWSocket::TCustomWSocket(TNetComponent* AOwner) : TNetWndControl(AOwner)
{
    FWSocketGCountIncremented = false;
    FHSocket = -1;
    // The hidden window of the calling thread and the socket's message numbers.
    AllocateWindow();

    FBufHandler = std::make_unique<TNetBufferHandler>();
    FBufHandler->SetBufSize(1460);
    FDnsResultList.clear();

    FMultiCastIpTTL = 1;
    FListenBacklog = 15;
    FBufferedByteCount = 0;
    FMultiCastAddrStr.clear();
    FAddrStr.clear();
    FPortStr.clear();

    FCounterClass = [] { return new TWSocketCounter; };
    FSocketFamily = sfIPv4;
    FOldSocketFamily = sfIPv4;
    FSocketErrs = wsErrTech;

    TCustomWSocket::ResetSocketValues();
    FConnectThreadId = 0;

    std::lock_guard l(WinsockLock());
    ++WSocketGCount;
    FWSocketGCountIncremented = true;
}

TCustomWSocket::~TCustomWSocket()
{
    FDestroying = true;
    try {
        CancelPendingLookup(true);
    } catch (...) {
    }
    if (FState != wsInvalidState) {
        if (FState != wsClosed) {
            try {
                TCustomWSocket::Close();
            } catch (...) {
            }
        }
        std::lock_guard l(WinsockLock());
        if (FWSocketGCountIncremented) {
            --WSocketGCount;
            FWSocketGCountIncremented = false;
            if (WSocketGCount <= 0)
                UnloadWinsock();
        }
    }
    // A handle left open in the closed state (a failed buffer-size query)
    // must not outlive the socket.
    if (FHSocket != -1) {
        wsCloseSocket(FHSocket);
        FHSocket = -1;
    }
    FAddressListWatch.reset();
    FRoutingWatch.reset();
    FBufHandler.reset();
    FCounter.reset();
    SetNetLogger(nullptr);
    // Our message numbers go back while our overrides still run.
    DisposeResources(true);
}

uint8_t TCustomWSocket::ReqVerLow() { return ::ReqVerLow; }
uint8_t TCustomWSocket::ReqVerHigh() { return ::ReqVerHigh; }

void TCustomWSocket::SetReqVerLow(uint8_t Value)
{
    std::lock_guard l(WinsockLock());
    if (!WinsockIsLoaded())
        ::ReqVerLow = Value;
}

void TCustomWSocket::SetReqVerHigh(uint8_t Value)
{
    std::lock_guard l(WinsockLock());
    if (!WinsockIsLoaded())
        ::ReqVerHigh = Value;
}

void TCustomWSocket::ResetSocketValues()
{
    std::memset(&Fsin, 0, sizeof(Fsin));
    Fsin.sin6_family = FSocketFamily == sfIPv6 ? AF_INET6 : AF_INET;
    FAddrFormat = Fsin.sin6_family;
    FCurrentAddrFamily = 0;
    FPortResolved = false;
    FAddrResolved = false;
    FProtoResolved = false;
    FLocalPortResolved = false;
    FPortAssigned = false;
    FAddrAssigned = false;
    FProtoAssigned = true;
    FProto = 6;
    FProtoStr = QStringLiteral("tcp");
    FType = 1;
    FLocalPortStr = QStringLiteral("0");
    FLocalAddr6 = QStringLiteral("::");
    FLocalAddr = QStringLiteral("0.0.0.0");
    FLingerOnOff = wsLingerOn;
    FLingerTimeout = 0;
    FHSocket = -1;
    FSelectEvent = 0;
    FState = wsClosed;
    bAllSent = true;
    FPaused = false;
    FCloseInvoked = false;
    FFlushTimeout = 60;
    FInternalDnsActive = false;
    FAddrResolvedStr.clear();
    FPunycodeHost.clear();
}

void TCustomWSocket::CreateCounter()
{
    FCounter.reset(FCounterClass ? FCounterClass() : new TWSocketCounter);
}

void TCustomWSocket::DestroyCounter()
{
    FCounter.reset();
}

// ---------------------------------------------------------------------------
// Errors and state

void TCustomWSocket::ChangeState(TSocketState NewState)
{
    const TSocketState old = FState;
    FState = NewState;
    if (old != NewState)
        TriggerChangeState(old, NewState);
}

void TCustomWSocket::HandleSocketError(const QString& Func, int ErrCode, const QString& FriendlyMsg)
{
    if (ErrCode == 0)
        ErrCode = wsb::LastError();
    QString text = ErrorText(ErrCode);
    if (FSocketErrs == wsErrTech)
        text += QStringLiteral(" (#") + QString::number(ErrCode) + QStringLiteral(" in ") + Func + QStringLiteral(")");
    else
        text += QStringLiteral(" in ") + Func;
    if (ErrCode == 10054 || ErrCode == 10057) {
        if (FHSocket != -1)
            wsCloseSocket(FHSocket);
        FHSocket = -1;
        if (FState != wsClosed)
            TriggerSessionClosed(static_cast<uint16_t>(ErrCode));
        ChangeState(wsClosed);
    }
    FLastError = ErrCode;
    RaiseSocketExceptionEx(text, ErrCode, ErrorText(ErrCode), FriendlyMsg, Func, FAddrStr, FPortStr, FProtoStr);
}

void TCustomWSocket::RaiseSocketException(const QString& Msg)
{
    RaiseSocketExceptionEx(Msg, 0, QString(), QString(), QString(), QString(), QString(), QString());
}

void TCustomWSocket::RaiseSocketExceptionEx(const QString& Msg, int ErrCode, const QString& ErrMsg,
                                            const QString& FriendlyMsg, const QString& Func, const QString& IP,
                                            const QString& Port, const QString& Proto)
{
    if (OnError) {
        TriggerError();
        return;
    }
    const QString text = (FSocketErrs == wsErrFriendly && !FriendlyMsg.isEmpty()) ? FriendlyMsg : Msg;
    ESocketException e(text, ErrCode, ErrMsg, FriendlyMsg, Func, IP, Port, Proto);
    TriggerException(e);
    if (onException)
        return;
    throw e;
}

void TCustomWSocket::TriggerError()
{
    if (OnError)
        OnError(this);
}

void TCustomWSocket::TriggerException(ESocketException& SocExcept)
{
    if (onException)
        onException(this, SocExcept);
}

void TCustomWSocket::AbortComponent(const std::exception& E)
{
    try {
        Abort();
    } catch (...) {
    }
    TNetWndControl::AbortComponent(E);
}

void TCustomWSocket::SetNetLogger(TNetLogger* aLogger)
{
    if (aLogger == FNetLogger)
        return;
    if (FNetLogger)
        FNetLogger->RemoveFreeNotification(this);
    if (aLogger)
        aLogger->FreeNotification(this);
    FNetLogger = aLogger;
}

bool TCustomWSocket::LogOptionOn(TLogOption LogOption)
{
    return FNetLogger && int(LogOption) < 16 && FNetLogger->LogOptions().Contains(LogOption);
}

void TCustomWSocket::WriteDebugLog(TLogOption LogOption, const QString& Msg)
{
    if (FNetLogger)
        FNetLogger->DoDebugLog(this, LogOption, Msg);
}

int TCustomWSocket::MessageNumberCount()
{
    return TNetWndControl::MessageNumberCount() + 6;
}

void TCustomWSocket::AllocateMessageNumbers()
{
    TNetWndControl::AllocateMessageNumbers();
    FMsg_WM_ASYNCSELECT = FWndHandler->AllocateMsgHandler(this);
    FMsg_WM_ASYNCGETHOSTBYNAME = FWndHandler->AllocateMsgHandler(this);
    FMsg_WM_ASYNCGETHOSTBYADDR = FWndHandler->AllocateMsgHandler(this);
    FMsg_WM_CLOSE_DELAYED = FWndHandler->AllocateMsgHandler(this);
    FMsg_WM_TRIGGER_EXCEPTION = FWndHandler->AllocateMsgHandler(this);
    FMsg_WM_TRIGGER_DATA_AVAILABLE = FWndHandler->AllocateMsgHandler(this);
}

void TCustomWSocket::FreeMessageNumbers()
{
    if (FWndHandler) {
        FWndHandler->UnregisterMessage(FMsg_WM_ASYNCSELECT);
        FWndHandler->UnregisterMessage(FMsg_WM_ASYNCGETHOSTBYNAME);
        FWndHandler->UnregisterMessage(FMsg_WM_ASYNCGETHOSTBYADDR);
        FWndHandler->UnregisterMessage(FMsg_WM_CLOSE_DELAYED);
        FWndHandler->UnregisterMessage(FMsg_WM_TRIGGER_EXCEPTION);
        FWndHandler->UnregisterMessage(FMsg_WM_TRIGGER_DATA_AVAILABLE);
    }
    TNetWndControl::FreeMessageNumbers();
}

void TCustomWSocket::PostTestException()
{
    NetPostMessage(Handle(), FMsg_WM_TRIGGER_EXCEPTION, 0, 0);
}

// ---------------------------------------------------------------------------
// Messages

void TCustomWSocket::WndProc(TMessage& Msg)
{
    try {
        if (Msg.Msg == FMsg_WM_ASYNCSELECT)
            HandleAsyncSelectMessage(Msg);
        else if (Msg.Msg == FMsg_WM_CLOSE_DELAYED)
            HandleCloseDelayedMessage();
        else if (Msg.Msg == FMsg_WM_TRIGGER_EXCEPTION)
            throw ESocketException(QStringLiteral("Test exception in WSocket"));
        else
            TNetWndControl::WndProc(Msg);
    } catch (const std::exception& e) {
        HandleBgException(e, QStringLiteral("TCustomWSocket.WndProc, Msg=") + QString::number(Msg.Msg));
    }
}

void TCustomWSocket::PostSelectMessage(uint16_t Event, uint16_t Error)
{
    NetPostMessage(Handle(), FMsg_WM_ASYNCSELECT, static_cast<uintptr_t>(H(FHSocket)), MakeSelectLParam(Event, Error));
}

void TCustomWSocket::HandleAsyncSelectMessage(TMessage& Msg)
{
    if (FHSocket == -1 || Msg.WParam != H(FHSocket) || FPaused)
        return;
    const uint16_t ev = static_cast<uint16_t>(Msg.LParam & 0xFFFF);
    const uint16_t err = static_cast<uint16_t>((Msg.LParam >> 16) & 0xFFFF);
    // Each handler may close the socket; later bits of the same message then
    // find no handle and do nothing.
    if (ev & FD_CONNECT) Do_FD_CONNECT(Msg);
    if ((ev & FD_READ) && FHSocket != -1) Do_FD_READ(Msg);
    if ((ev & FD_WRITE) && FHSocket != -1) Do_FD_WRITE(Msg);
    if ((ev & FD_ACCEPT) && FHSocket != -1) Do_FD_ACCEPT(Msg);
    if ((ev & FD_CLOSE) && FHSocket != -1) Do_FD_CLOSE(Msg);
    if (ev & FD_ROUTING_INTERFACE_CHANGE) Do_FD_ROUTING_INTERFACE_CHANGE(Msg);
    if (ev & FD_ADDRESS_LIST_CHANGE) Do_FD_ADDRESS_LIST_CHANGE(Msg);
    (void)err;
}

static uint16_t SelectError(const TMessage& Msg)
{
    return static_cast<uint16_t>((Msg.LParam >> 16) & 0xFFFF);
}

void TCustomWSocket::Do_FD_CONNECT(TMessage& Msg)
{
    const uint16_t err = SelectError(Msg);
    if (NetCurrentThreadId() != FConnectThreadId) {
        while (FState == wsOpened)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (FState == wsConnected)
        return;
    if (err == 0) {
        ChangeState(wsConnected);
        ReadSessionIpInfo();
    }
    HandleSessionConnected(err);
    if (err != 0 && FState != wsClosed)
        Close();
}

void TCustomWSocket::Do_FD_READ(TMessage& Msg)
{
    const uint16_t err = SelectError(Msg);
    if (FState != wsConnected) {
        ChangeState(wsConnected);
        ReadSessionIpInfo();
        HandleSessionConnected(err);
    }
    ASyncReceive(err, FComponentOptions);
}

void TCustomWSocket::Do_FD_WRITE(TMessage& Msg)
{
    TryToSend();
    if (bAllSent)
        TriggerDataSent(SelectError(Msg));
}

void TCustomWSocket::Do_FD_ACCEPT(TMessage& Msg)
{
    TriggerSessionAvailable(SelectError(Msg));
}

void TCustomWSocket::Do_FD_CLOSE(TMessage& Msg)
{
    const uint16_t err = SelectError(Msg);
    if (FState == wsConnecting || FHSocket == -1)
        return;
    if (FState != wsListening) {
        TWSocketOptions opts = FComponentOptions;
        opts.Exclude(wsoNoReceiveLoop);
        ASyncReceive(0, opts);
    }
    if (!FCloseInvoked) {
        FCloseInvoked = true;
        TriggerSessionClosed(err);
    }
    if (FState != wsClosed)
        Close();
}

void TCustomWSocket::Do_FD_ROUTING_INTERFACE_CHANGE(TMessage& Msg)
{
    TriggerRoutingInterfaceChanged(SelectError(Msg));
}

void TCustomWSocket::Do_FD_ADDRESS_LIST_CHANGE(TMessage& Msg)
{
    TriggerAddressListChanged(SelectError(Msg));
}

void TCustomWSocket::HandleCloseDelayedMessage()
{
    Close();
}

// ---------------------------------------------------------------------------
// Triggers

void TCustomWSocket::TriggerSendData(int BytesSent)
{
    if (OnSendData)
        OnSendData(this, BytesSent);
}

bool TCustomWSocket::TriggerDataAvailable(uint16_t ErrCode)
{
    if (!OnDataAvailable)
        return false;
    OnDataAvailable(this, ErrCode);
    return true;
}

void TCustomWSocket::TriggerSessionAvailable(uint16_t ErrCode)
{
    if (OnSessionAvailable)
        OnSessionAvailable(this, ErrCode);
}

void TCustomWSocket::HandleSessionConnected(uint16_t ErrCode)
{
    if (FCounter && FType == 1 && ErrCode == 0)
        FCounter->SetConnected();
    TriggerSessionConnected(ErrCode);
}

void TCustomWSocket::TriggerSessionConnected(uint16_t ErrCode)
{
    FReadCount = 0;
    FWriteCount = 0;
    if (OnSessionConnected)
        OnSessionConnected(this, ErrCode);
}

void TCustomWSocket::TriggerSessionClosed(uint16_t ErrCode)
{
    if (OnSessionClosed)
        OnSessionClosed(this, ErrCode);
}

void TCustomWSocket::TriggerDataSent(uint16_t ErrCode)
{
    if (OnDataSent)
        OnDataSent(this, ErrCode);
}

void TCustomWSocket::TriggerChangeState(TSocketState OldState, TSocketState NewState)
{
    if (OnChangeState)
        OnChangeState(this, OldState, NewState);
}

void TCustomWSocket::TriggerDNSLookupDone(uint16_t ErrCode)
{
    if (OnDnsLookupDone)
        OnDnsLookupDone(this, ErrCode);
}

void TCustomWSocket::TriggerAddressListChanged(uint16_t ErrCode)
{
    if (FOnAddressListChanged)
        FOnAddressListChanged(this, ErrCode);
}

void TCustomWSocket::TriggerRoutingInterfaceChanged(uint16_t ErrCode)
{
    if (FOnRoutingInterfaceChanged)
        FOnRoutingInterfaceChanged(this, ErrCode);
}

void TCustomWSocket::CancelPendingLookup(bool)
{
    // Connect resolves synchronously here, so no lookup is ever pending.
    FInternalDnsActive = false;
}

// ---------------------------------------------------------------------------
// Setters

void TCustomWSocket::SetAddr(const QString& Value)
{
    if (FAddrAssigned && Value == FAddrStr)
        return;
    if (FState != wsClosed) {
        RaiseSocketException(QStringLiteral("Cannot change Addr if not closed"));
        return;
    }
    FAddrStr = TrimText(Value);
    if (FAddrStr.isEmpty()) {
        FAddrAssigned = false;
        return;
    }
    if (IsStrictDottedIPv4(FAddrStr))
        FSocketFamily = sfIPv4;
    else if (IsIPv6Literal(FAddrStr))
        FSocketFamily = sfIPv6;
    else
        FSocketFamily = FOldSocketFamily;
    FAddrResolved = false;
    FAddrAssigned = true;
}

void TCustomWSocket::SetPort(const QString& Value)
{
    if (FPortAssigned && Value == FPortStr)
        return;
    if (FState != wsClosed) {
        RaiseSocketException(QStringLiteral("Cannot change Port if not closed"));
        return;
    }
    FPortStr = TrimText(Value);
    if (FPortStr.isEmpty()) {
        FPortAssigned = false;
        return;
    }
    FPortResolved = false;
    FPortAssigned = true;
}

void TCustomWSocket::SetProto(const QString& Value)
{
    if (FProtoAssigned && Value == FProtoStr)
        return;
    if (FState != wsClosed) {
        RaiseSocketException(QStringLiteral("Cannot change Proto if not closed"));
        return;
    }
    FProtoStr = TrimText(Value);
    if (FProtoStr.isEmpty()) {
        FProtoAssigned = false;
        return;
    }
    FProtoResolved = false;
    FProtoAssigned = true;
}

void TCustomWSocket::SetLocalPort(const QString& Value)
{
    if (FState != wsClosed) {
        RaiseSocketException(QStringLiteral("Cannot change LocalPort if not closed"));
        return;
    }
    FLocalPortStr = Value;
    FLocalPortResolved = false;
}

void TCustomWSocket::SetLocalAddr(const QString& Value)
{
    if (FState != wsClosed) {
        RaiseSocketException(QStringLiteral("Cannot change LocalAddr if not closed"));
        return;
    }
    FLocalAddr = TrimText(Value);
    if (FLocalAddr.isEmpty())
        FLocalAddr = QStringLiteral("0.0.0.0");
}

void TCustomWSocket::SetLocalAddr6(const QString& Value)
{
    if (FState != wsClosed) {
        RaiseSocketException(QStringLiteral("Cannot change LocalAddr6 if not closed"));
        return;
    }
    FLocalAddr6 = TrimText(Value);
    if (FLocalAddr6.isEmpty())
        FLocalAddr6 = QStringLiteral("::");
}

void TCustomWSocket::SetSocketFamily(TSocketFamily Value)
{
    if (FState != wsClosed || FInternalDnsActive) {
        RaiseSocketException(QStringLiteral("Cannot change SocketFamily when not closed or in DNS lookup"));
        return;
    }
    if (Value != FSocketFamily) {
        FSocketFamily = Value;
        FOldSocketFamily = Value;
    }
}

sockaddr_in TCustomWSocket::Getsin() const
{
    sockaddr_in r;
    std::memcpy(&r, &Fsin, sizeof(r));
    return r;
}

void TCustomWSocket::Setsin(const sockaddr_in& Value)
{
    std::memcpy(&Fsin, &Value, sizeof(Value));
}

TSocketSendFlags TCustomWSocket::GetSendFlags()
{
    if (FSendFlags == 0)
        return wsSendNormal;
    if (FSendFlags == 1)
        return wsSendUrgent;
    RaiseSocketException(QStringLiteral("Invalid internal SendFlags"));
    return wsSendNormal;
}

void TCustomWSocket::SetSendFlags(TSocketSendFlags Value)
{
    if (Value == wsSendNormal)
        FSendFlags = 0;
    else if (Value == wsSendUrgent)
        FSendFlags = 1;
    else
        RaiseSocketException(QStringLiteral("Invalid SendFlags"));
}

void TCustomWSocket::SetBufSize(int Value)
{
    FBufHandler->Lock();
    FBufHandler->SetBufSize(Value);
    FBufHandler->UnLock();
}

int TCustomWSocket::GetBufSize()
{
    return FBufHandler->BufSize();
}

void TCustomWSocket::SetOnAddressListChanged(TNetChangeEvent Value)
{
    FOnAddressListChanged = std::move(Value);
    if (FOnAddressListChanged)
        FComponentOptions.Include(wsoNotifyAddressListChange);
    else
        FComponentOptions.Exclude(wsoNotifyAddressListChange);
}

void TCustomWSocket::SetOnRoutingInterfaceChanged(TNetChangeEvent Value)
{
    FOnRoutingInterfaceChanged = std::move(Value);
    if (FOnRoutingInterfaceChanged)
        FComponentOptions.Include(wsoNotifyRoutingInterfaceChange);
    else
        FComponentOptions.Exclude(wsoNotifyRoutingInterfaceChange);
}

// ---------------------------------------------------------------------------
// Connecting

void TCustomWSocket::ClearSessionIpInfo()
{
    FSessIpInfo = TNetSessIpInfo();
}

void TCustomWSocket::ReadSessionIpInfo()
{
    if (FState != wsConnected || FHSocket == -1)
        return;
    sockaddr_in6 loc{}, rem{};
    int ll = sizeof(loc), rl = sizeof(rem);
    if (wsGetSockName(FHSocket, reinterpret_cast<sockaddr*>(&loc), &ll) != 0)
        return;
    if (wsGetPeerName(FHSocket, reinterpret_cast<sockaddr*>(&rem), &rl) != 0)
        std::memset(&rem, 0, sizeof(rem));
    int type = 0, proto = 0;
    int tl = sizeof(type), pl = sizeof(proto);
    wsGetSockOpt(FHSocket, SOL_SOCKET, SO_TYPE, &type, &tl);
    wsGetSockOpt(FHSocket, SOL_SOCKET, SO_PROTOCOL, &proto, &pl);
    FSessIpInfo.SocLocalAddr = loc;
    FSessIpInfo.SocRemoteAddr = rem;
    FSessIpInfo.LocalAddr = SocketAddressText(loc);
    FSessIpInfo.RemoteAddr = SocketAddressText(rem);
    FSessIpInfo.LocalPort = QString::number(ntohs(loc.sin6_port));
    FSessIpInfo.RemotePort = QString::number(ntohs(rem.sin6_port));
    FSessIpInfo.SocFamily = loc.sin6_family == AF_INET ? sfIPv4 : loc.sin6_family == AF_INET6 ? sfIPv6 : sfAny;
    FSessIpInfo.SocType = type;
    FSessIpInfo.Proto = proto;
    FSessIpInfo.StartTick = MilliTicks();
}

bool TCustomWSocket::LocalAddrIsWildcard() const
{
    if (FAddrFormat == AF_INET6)
        return FLocalAddr6 == QLatin1String("::");
    return FLocalAddr == QLatin1String("0.0.0.0");
}

void TCustomWSocket::Connect()
{
    FConnectThreadId = NetCurrentThreadId();
    FLastError = 0;

    if ((FHSocket != -1 && FState != wsClosed && FState != wsDnsLookup) || FInternalDnsActive) {
        RaiseSocketException(QStringLiteral("Connect: Socket already in use"));
        return;
    }
    if (!FPortAssigned) {
        RaiseSocketException(QStringLiteral("Connect: No Port Specified"));
        return;
    }
    if (!FAddrAssigned) {
        RaiseSocketException(QStringLiteral("Connect: No IP Address Specified"));
        return;
    }
    if (!FProtoAssigned) {
        RaiseSocketException(QStringLiteral("Connect: No Protocol Specified"));
        return;
    }

    ClearSessionIpInfo();

    QString fault;
    try {
        if (!FProtoResolved) {
            FProto = ResolveProto(FProtoStr);
            FType = FProto == 6 ? SOCK_STREAM : FProto == 17 ? SOCK_DGRAM : SOCK_RAW;
            FProtoResolved = true;
        }
        if (!FPortResolved) {
            FPortNum = ResolvePort(FPortStr, FProtoStr) & 0xFFFF;
            Fsin.sin6_port = htons(static_cast<uint16_t>(FPortNum));
            FPortResolved = true;
        }
        if (!FLocalPortResolved) {
            FLocalPortNum = ResolvePort(FLocalPortStr, FProtoStr) & 0xFFFF;
            FLocalPortResolved = true;
        }
        if (!FAddrResolved) {
            bool idnError = false;
            if (FComponentOptions.Contains(wsoIgnoreIDNA))
                FPunycodeHost = QString::fromLatin1(TrimText(FAddrStr).toLatin1());
            else
                FPunycodeHost = IdnToAscii(TrimText(FAddrStr), FComponentOptions.Contains(wsoUseSTD3AsciiRules), idnError);
            if (idnError) {
                FPunycodeHost.clear();
                throw ESocketException(QStringLiteral("Connect: Invalid Host Name Specified"));
            }
            const uint16_t port = Fsin.sin6_port;
            if (FSocketFamily == sfIPv4) {
                Fsin.sin6_family = AF_INET;
                reinterpret_cast<sockaddr_in*>(&Fsin)->sin_addr.s_addr = ResolveHostIPv4(FPunycodeHost);
            } else {
                ResolveHostAddress(FPunycodeHost, Fsin, FSocketFamily, FProto);
            }
            Fsin.sin6_port = port;
            FAddrResolved = true;
        }
    } catch (const std::exception& e) {
        const auto* ve = dynamic_cast<const EVeskError*>(&e);
        fault = QStringLiteral("connect: ") + (ve ? ve->Message() : QString::fromLocal8Bit(e.what()));
    }
    if (!fault.isEmpty()) {
        RaiseSocketException(fault);
        return;
    }

    FAddrResolvedStr = SocketAddressText(Fsin);
    FAddrFormat = Fsin.sin6_family;

    DeleteBufferedData();

    FHSocket = wsSocket(FAddrFormat, FType, FProto);
    if (FHSocket == -1) {
        HandleSocketError(QStringLiteral("Connect (socket)"));
        return;
    }

    int v = 0, vl = sizeof(v);
    if (wsGetSockOpt(FHSocket, SOL_SOCKET, SO_SNDBUF, &v, &vl) != 0) {
        HandleSocketError(QStringLiteral("getsockopt(SO_SNDBUF)"));
        return;
    }
    FSocketSndBufSize = v;
    vl = sizeof(v);
    if (wsGetSockOpt(FHSocket, SOL_SOCKET, SO_RCVBUF, &v, &vl) != 0) {
        HandleSocketError(QStringLiteral("getsockopt(SO_RCVBUF)"));
        return;
    }
    FSocketRcvBufSize = v;

    ChangeState(wsOpened);
    if (FState != wsOpened) {
        wsb::SetLastError(10022);
        HandleSocketError(QStringLiteral("Connect (Invalid operation in OnChangeState)"));
        return;
    }

    if (FType == SOCK_DGRAM) {
        BindLocalAddress();
        const bool v6 = FAddrFormat == AF_INET6;
        if (FMultiCast) {
            if (FMultiCastIpTTL != 1) {
                const int ttl = FMultiCastIpTTL;
                if (wsSetSockOpt(FHSocket, v6 ? IPPROTO_IPV6 : IPPROTO_IP, v6 ? IPV6_MULTICAST_HOPS : IP_MULTICAST_TTL,
                                 &ttl, sizeof(ttl)) != 0) {
                    HandleSocketError(QStringLiteral("setsockopt(IP_MULTICAST_TTL)"));
                    return;
                }
            }
            if (!LocalAddrIsWildcard()) {
                int r;
                if (!v6) {
                    in_addr ifa;
                    ifa.s_addr = ResolveHostIPv4(FLocalAddr);
                    r = wsSetSockOpt(FHSocket, IPPROTO_IP, IP_MULTICAST_IF, &ifa, sizeof(ifa));
                } else {
                    const int idx = 0;
                    r = wsSetSockOpt(FHSocket, IPPROTO_IPV6, IPV6_MULTICAST_IF, &idx, sizeof(idx));
                }
                if (r != 0) {
                    HandleSocketError(QStringLiteral("setsockopt(IP_MULTICAST_IF)"));
                    return;
                }
            }
        }
        const bool broadcast = v6 ? Fsin.sin6_addr.s6_addr[0] == 255
                                  : reinterpret_cast<sockaddr_in*>(&Fsin)->sin_addr.s_addr == INADDR_NONE;
        if (broadcast) {
            const int on = 1;
            if (wsSetSockOpt(FHSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
                HandleSocketError(QStringLiteral("setsockopt(SO_BROADCAST)"));
                return;
            }
        }
        FSelectEvent = FD_READ | FD_WRITE;
    } else {
        const int on = -1;
        if (wsSetSockOpt(FHSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
            HandleSocketError(QStringLiteral("setsockopt(SO_REUSEADDR)"));
            return;
        }
        if (FComponentOptions.Contains(wsoTcpNoDelay) && !SetTcpNoDelayOption())
            return;
        SetLingerOption();
        SetKeepAliveOption();
        if (FLocalPortNum != 0 || !LocalAddrIsWildcard())
            BindLocalAddress();
        FSelectEvent = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;
    }

    if (FComponentOptions.Contains(wsoNotifyAddressListChange))
        FSelectEvent |= FD_ADDRESS_LIST_CHANGE;
    if (FComponentOptions.Contains(wsoNotifyRoutingInterfaceChange))
        FSelectEvent |= FD_ROUTING_INTERFACE_CHANGE;
    if (wsAsyncSelect(FHSocket, Handle(), FMsg_WM_ASYNCSELECT, FSelectEvent) != 0) {
        HandleSocketError(QStringLiteral("WSAAsyncSelect"));
        return;
    }
    if (FComponentOptions.Contains(wsoNotifyAddressListChange) && !SetAddressListChangeNotification()) {
        HandleSocketError(QStringLiteral("Connect: SetAddressListChangeNotification"));
        return;
    }
    if (FComponentOptions.Contains(wsoNotifyRoutingInterfaceChange) && !SetRoutingInterfaceChangeNotification()) {
        HandleSocketError(QStringLiteral("Connect: SetRoutingInterfaceChangeNotification"));
        return;
    }

    if (FType == SOCK_DGRAM) {
        ChangeState(wsConnected);
        ReadSessionIpInfo();
        HandleSessionConnected(0);
        return;
    }

    ChangeState(wsConnecting);
    if (wsConnect(FHSocket, reinterpret_cast<const sockaddr*>(&Fsin), AddrLen(Fsin)) != 0) {
        const int e = wsb::LastError();
        if (e != 10035) {
            ChangeState(wsOpened);
            FLastError = e;
            HandleSocketError(QStringLiteral("Connect"), e);
        }
    }
}

void TCustomWSocket::BindLocalAddress()
{
    const bool v6 = FAddrFormat == AF_INET6;
    const QString local = v6 ? FLocalAddr6 : FLocalAddr;
    sockaddr_in6 rec{};
    if (FSocketFamily == sfIPv4) {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&rec);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(static_cast<uint16_t>(FLocalPortNum));
        a4->sin_addr.s_addr = ResolveHostIPv4(local);
    } else {
        ResolveHostAddress(local, rec, v6 ? sfIPv6 : sfIPv4, FProto);
        rec.sin6_port = htons(static_cast<uint16_t>(FLocalPortNum));
    }
    if (wsBind(FHSocket, reinterpret_cast<const sockaddr*>(&rec), AddrLen(rec)) != 0) {
        const int e = wsb::LastError();
        QString friendly;
        if (e == 10048 || e == 10013)
            friendly = QStringLiteral("Another client is using address ") + local + QStringLiteral(":") +
                       QString::number(FLocalPortNum);
        RaiseSocketExceptionEx(QStringLiteral("Bind socket failed - ") + ErrorTextWithCode(e), e, QString(), friendly,
                               QStringLiteral("Bind Socket"), local, QString::number(FLocalPortNum), FProtoStr);
        return;
    }
    sockaddr_in6 bound{};
    int bl = sizeof(bound);
    if (wsGetSockName(FHSocket, reinterpret_cast<sockaddr*>(&bound), &bl) != 0) {
        RaiseSocketException(QStringLiteral("Winsock get socket name failed - ") +
                             ErrorTextWithCode(wsb::LastError()));
        return;
    }
    FLocalPortNum = ntohs(bound.sin6_port);
    FLocalPortStr = QString::number(FLocalPortNum);
}

// ---------------------------------------------------------------------------
// Sending

int TCustomWSocket::Send(const void* Data, int Len)
{
    if (FState != wsConnected && FState != wsSocksConnected) {
        wsb::SetLastError(10057);
        if (!FComponentOptions.Contains(wsoNoSendException))
            HandleSocketError(QStringLiteral("Send"));
        return -1;
    }
    bAllSent = false;
    int result = Len;
    if (Len > 0)
        PutDataInSendBuffer(Data, Len);
    else
        result = 0;
    TryToSend();
    FBufHandler->Lock();
    const bool empty = FBufHandler->IsEmpty();
    FBufHandler->UnLock();
    // OnDataSent comes from the message loop, never from inside Send.
    if (empty && FHSocket != -1)
        PostSelectMessage(FD_WRITE, 0);
    return result;
}

int TCustomWSocket::Send(uint8_t DataByte)
{
    return Send(&DataByte, 1);
}

int TCustomWSocket::SendTB(const QByteArray& Data, int Len)
{
    if (Len < 0 || Len > Data.size())
        Len = static_cast<int>(Data.size());
    if (Len <= 0)
        return 0;
    return Send(Data.constData(), Len);
}

int TCustomWSocket::SendStr(const QByteArray& Str)
{
    if (Str.size() <= 0)
        return static_cast<int>(Str.size());
    return Send(Str.constData(), static_cast<int>(Str.size()));
}

int TCustomWSocket::SendStr(const QString& Str, int ACodePage)
{
    return SendStr(ToCodePage(Str, ACodePage));
}

int TCustomWSocket::SendStr(const QString& Str)
{
    return SendStr(ToCodePage(Str, 0));
}

void TCustomWSocket::PutDataInSendBuffer(const void* Data, int Len)
{
    if (Len <= 0 || !Data)
        return;
    FBufHandler->Lock();
    FBufHandler->Write(Data, Len);
    FBufferedByteCount += Len;
    bAllSent = false;
    FBufHandler->UnLock();
}

int TCustomWSocket::PutStringInSendBuffer(const QByteArray& Str)
{
    if (Str.size() > 0)
        PutDataInSendBuffer(Str.constData(), static_cast<int>(Str.size()));
    return static_cast<int>(Str.size());
}

int TCustomWSocket::PutStringInSendBuffer(const QString& Str, int ACodePage)
{
    return PutStringInSendBuffer(ToCodePage(Str, ACodePage));
}

int TCustomWSocket::PutStringInSendBuffer(const QString& Str)
{
    return PutStringInSendBuffer(ToCodePage(Str, 0));
}

void TCustomWSocket::TryToSend()
{
    FBufHandler->Lock();
    struct Unlock {
        TNetBufferHandler* h;
        ~Unlock() { h->UnLock(); }
    } unlock{FBufHandler.get()};

    if (FHSocket == -1 || FBufHandler->IsEmpty()) {
        bAllSent = true;
        return;
    }
    for (;;) {
        int n = 0;
        TWSocketData p = FBufHandler->Peek(n);
        if (n <= 0) {
            bAllSent = true;
            return;
        }
        const int c = RealSend(p, n);
        if (c > 0) {
            FBufferedByteCount = std::max(0, FBufferedByteCount - c);
            FWriteCount += c;
        }
        if (c == 0)
            return;
        if (c < 0) {
            const int e = wsb::LastError();
            if (e == 10054 || e == 10038 || e == 10057 || e == 10022 || e == 10053 || e == 10058) {
                FCloseInvoked = true;
                Close();
                TriggerSessionClosed(static_cast<uint16_t>(e));
            } else if (e != 10035) {
                HandleSocketError(QStringLiteral("TryToSend failed"));
            }
            return;
        }
        FBufHandler->Remove(c);
        if (c < n)
            return;
    }
}

int TCustomWSocket::RealSend(const void* Data, int Len)
{
    int r;
    if (FType == SOCK_DGRAM)
        r = wsSendTo(FHSocket, Data, Len, FSendFlags, reinterpret_cast<const sockaddr*>(&Fsin), AddrLen(Fsin));
    else
        r = wsSend(FHSocket, Data, Len, FSendFlags);
    if (r > 0) {
        if (FCounter)
            FCounter->LastSendTick = MilliTicks();
        TriggerSendData(r);
    }
    return r;
}

int TCustomWSocket::SendTo(const sockaddr_in& Dest, int DestLen, const void* Data, int Len)
{
    sockaddr_in6 d{};
    std::memcpy(&d, &Dest, sizeof(Dest));
    return SendTo6(d, DestLen, Data, Len);
}

int TCustomWSocket::SendTo6(const sockaddr_in6& Dest, int DestLen, const void* Data, int Len)
{
    sockaddr_in6 copy = Dest;
    const int r = wsSendTo(FHSocket, Data, Len, FSendFlags, reinterpret_cast<const sockaddr*>(&copy), DestLen);
    if (r <= 0) {
        FLastError = wsb::LastError();
        return r;
    }
    FWriteCount += r;
    if (FCounter)
        FCounter->LastSendTick = MilliTicks();
    TriggerSendData(r);
    FBufHandler->Lock();
    const bool empty = FBufHandler->IsEmpty();
    FBufHandler->UnLock();
    if (empty && FType == SOCK_DGRAM)
        PostSelectMessage(FD_WRITE, 0);
    return r;
}

int TCustomWSocket::SendToTB(const sockaddr_in& Dest, int DestLen, const QByteArray& Data, int Len)
{
    if (Len < 0 || Len > Data.size())
        Len = static_cast<int>(Data.size());
    if (Len <= 0)
        return 0;
    return SendTo(Dest, DestLen, Data.constData(), Len);
}

int TCustomWSocket::SendToTB6(const sockaddr_in6& Dest, int DestLen, const QByteArray& Data, int Len)
{
    if (Len < 0 || Len > Data.size())
        Len = static_cast<int>(Data.size());
    if (Len <= 0)
        return 0;
    return SendTo6(Dest, DestLen, Data.constData(), Len);
}

// ---------------------------------------------------------------------------
// Receiving

int TCustomWSocket::GetRcvdCount()
{
    unsigned long n = 0;
    if (wsIoctlFionread(FHSocket, &n) != 0) {
        HandleSocketError(QStringLiteral("ioctlSocket"));
        return -1;
    }
    return static_cast<int>(n);
}

int TCustomWSocket::DoRecv(void* Buffer, int BufferSize, int Flags)
{
    const int r = wsRecv(FHSocket, Buffer, BufferSize, Flags);
    if (r > 0) {
        if (Flags != 2)
            FReadCount += r;
        if (FCounter)
            FCounter->LastRecvTick = MilliTicks();
    }
    return r;
}

int TCustomWSocket::DoRecvFrom(int64_t Socket, void* Buffer, int BufferSize, int Flags, sockaddr* From, int* FromLen)
{
    const int r = wsRecvFrom(Socket, Buffer, BufferSize, Flags, From, FromLen);
    if (r > 0) {
        FReadCount += r;
        if (FCounter)
            FCounter->LastRecvTick = MilliTicks();
    }
    return r;
}

int TCustomWSocket::Receive(void* Buffer, int BufferSize)
{
    const int r = DoRecv(Buffer, BufferSize, 0);
    if (r < 0)
        FLastError = wsb::LastError();
    return r;
}

int TCustomWSocket::PeekData(void* Buffer, int BufferSize)
{
    const int r = DoRecv(Buffer, BufferSize, 2);
    if (r < 0)
        FLastError = wsb::LastError();
    return r;
}

QByteArray TCustomWSocket::ReceiveStrA()
{
    int n = GetRcvdCount();
    if (n < 0)
        return QByteArray();
    if (n == 0)
        n = 255;
    QByteArray s(n, Qt::Uninitialized);
    const int r = Receive(s.data(), n);
    if (r <= 0)
        return QByteArray();
    s.truncate(r);
    return s;
}

QString TCustomWSocket::ReceiveStrW(int ACodePage)
{
    return FromCodePage(ReceiveStrA(), ACodePage);
}

QString TCustomWSocket::ReceiveStrW()
{
    return ReceiveStrW(0);
}

QString TCustomWSocket::ReceiveStr()
{
    return ReceiveStrW();
}

int TCustomWSocket::ReceiveTB(QByteArray& Data, int MaxLen)
{
    int n = GetRcvdCount();
    if (n < 0) {
        Data.clear();
        return n;
    }
    if (n == 0)
        n = 255;
    if (MaxLen > n)
        n = MaxLen;
    Data.resize(n);
    const int r = Receive(Data.data(), n);
    if (r > 0)
        Data.truncate(r);
    else
        Data.clear();
    return r;
}

QByteArray TCustomWSocket::ReceiveTB(int MaxLen)
{
    QByteArray d;
    ReceiveTB(d, MaxLen);
    return d;
}

int TCustomWSocket::ReceiveFrom(void* Buffer, int BufferSize, sockaddr_in& From, int& FromLen)
{
    const int r = DoRecvFrom(FHSocket, Buffer, BufferSize, 0, reinterpret_cast<sockaddr*>(&From), &FromLen);
    if (r < 0)
        FLastError = wsb::LastError();
    return r;
}

int TCustomWSocket::ReceiveFrom6(void* Buffer, int BufferSize, sockaddr_in6& From, int& FromLen)
{
    const int r = DoRecvFrom(FHSocket, Buffer, BufferSize, 0, reinterpret_cast<sockaddr*>(&From), &FromLen);
    if (r < 0)
        FLastError = wsb::LastError();
    return r;
}

int TCustomWSocket::ReceiveFromTB(QByteArray& Data, sockaddr_in& From, int& FromLen, int MaxLen)
{
    if (MaxLen < 1)
        MaxLen = 2048;
    Data.resize(MaxLen);
    const int r = ReceiveFrom(Data.data(), MaxLen, From, FromLen);
    if (r < 0)
        Data.clear();
    else
        Data.truncate(r);
    return r;
}

int TCustomWSocket::ReceiveFrom6TB(QByteArray& Data, sockaddr_in6& From, int& FromLen, int MaxLen)
{
    if (MaxLen < 1)
        MaxLen = 2048;
    Data.resize(MaxLen);
    const int r = ReceiveFrom6(Data.data(), MaxLen, From, FromLen);
    if (r < 0)
        Data.clear();
    else
        Data.truncate(r);
    return r;
}

void TCustomWSocket::ASyncReceive(uint16_t ErrCode, TWSocketOptions Options)
{
    try {
        for (;;) {
            FLastError = 0;
            if (!TriggerDataAvailable(ErrCode)) {
                char scratch[1024];
                const int r = DoRecv(scratch, sizeof(scratch), 0);
                if (r < 0) {
                    const int e = wsb::LastError();
                    FLastError = e == 10035 ? 0 : e;
                    if (e == 10035)
                        return;
                }
            }
            if (Options.Contains(wsoNoReceiveLoop))
                return;
            if (FLastError != 0) {
                if (FLastError == -1)
                    FLastError = 0;
                return;
            }
            if (FHSocket == -1)
                return;
            unsigned long n = 0;
            if (wsIoctlFionread(FHSocket, &n) != 0) {
                FLastError = wsb::LastError();
                return;
            }
            if (n == 0)
                return;
        }
    } catch (const std::exception& e) {
        HandleBgException(e, QStringLiteral("TCustomWSocket.ASyncReceive"));
    }
}

// ---------------------------------------------------------------------------
// Closing

void TCustomWSocket::Close()
{
    InternalClose(true, 0);
}

void TCustomWSocket::CloseDelayed()
{
    NetPostMessage(Handle(), FMsg_WM_CLOSE_DELAYED, 0, 0);
}

void TCustomWSocket::Abort()
{
    InternalAbort(0);
}

void TCustomWSocket::InternalAbort(uint16_t Error)
{
    CancelPendingLookup(true);
    DeleteBufferedData();
    if (FState == wsConnected && FProto == 6) {
        FLingerOnOff = wsLingerOff;
        SetLingerOption();
    }
    InternalClose(false, Error);
}

void TCustomWSocket::InternalClose(bool bShut, uint16_t Error)
{
    CancelPendingLookup(true);
    if (FHSocket == -1) {
        if (FState != wsClosed) {
            ChangeState(wsClosed);
            ResetSocketValues();
        }
        return;
    }
    if (FState == wsClosed) {
        // Only a failed buffer-size query in Connect leaves a handle in this
        // state; close it rather than leak it until the next Connect.
        wsCloseSocket(FHSocket);
        FHSocket = -1;
        return;
    }
    if (bShut)
        Shutdown(1);
    while (FHSocket != -1) {
        wsAsyncSelect(FHSocket, Handle(), 0, 0);
        if (wsCloseSocket(FHSocket) == 0) {
            FHSocket = -1;
            break;
        }
        const int e = wsb::LastError();
        FLastError = e;
        if (e == 10035) {
            wsAsyncSelect(FHSocket, Handle(), FMsg_WM_ASYNCSELECT, FSelectEvent);
            MessagePump();
            continue;
        }
        FHSocket = -1;
        if (e != 10093) {
            HandleSocketError(QStringLiteral("Disconnect (closesocket)"));
            return;
        }
    }
    FAddressListWatch.reset();
    FRoutingWatch.reset();
    ChangeState(wsClosed);
    if (!FDestroying && !FCloseInvoked) {
        FCloseInvoked = true;
        TriggerSessionClosed(Error);
    }
    try {
        ResetSocketValues();
    } catch (...) {
    }
}

void TCustomWSocket::Shutdown(int How)
{
    if (FHSocket != -1)
        wsShutdown(FHSocket, How);
}

void TCustomWSocket::Flush()
{
    while (FHSocket != -1 && !bAllSent) {
        TryToSend();
        MessagePump();
    }
}

void TCustomWSocket::WaitForClose()
{
    while (FHSocket != -1 && FState != wsClosed) {
        MessagePump();
        if (FHSocket == -1)
            break;
        unsigned long n = 0;
        if (wsIoctlFionread(FHSocket, &n) != 0)
            break;
        if (n > 0)
            TriggerDataAvailable(0);
        if (FHSocket == -1)
            break;
        char c;
        if (DoRecv(&c, 1, 0) <= 0) {
            FLastError = wsb::LastError();
            if (FLastError != 10035)
                break;
        }
        MessagePump();
    }
}

void TCustomWSocket::DeleteBufferedData()
{
    if (!FBufHandler)
        return;
    FBufHandler->Lock();
    FBufHandler->DeleteAllData();
    FBufferedByteCount = 0;
    FBufHandler->UnLock();
}

void TCustomWSocket::Pause()
{
    FPaused = true;
    wsAsyncSelect(FHSocket, Handle(), 0, 0);
}

void TCustomWSocket::Resume()
{
    FPaused = false;
    wsAsyncSelect(FHSocket, Handle(), FMsg_WM_ASYNCSELECT, FSelectEvent);
}

// ---------------------------------------------------------------------------
// Options

void TCustomWSocket::SetLingerOption()
{
    if (FLingerOnOff == wsLingerNoSet)
        return;
    if (FHSocket == -1) {
        RaiseSocketException(QStringLiteral("Cannot set linger option at this time"));
        return;
    }
    linger l{};
    l.l_onoff = FLingerOnOff == wsLingerOn ? 1 : 0;
    l.l_linger = FLingerTimeout & 0xFFFF;
    if (wsSetSockOpt(FHSocket, SOL_SOCKET, SO_LINGER, &l, sizeof(l)) != 0)
        HandleSocketError(QStringLiteral("setsockopt(SO_LINGER)"));
}

void TCustomWSocket::SetKeepAliveOption()
{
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
    const int intvl = std::max(1, FKeepAliveInterval / 1000);
    if (wsSetSockOpt(FHSocket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) != 0 ||
        wsSetSockOpt(FHSocket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle)) != 0 ||
        wsSetSockOpt(FHSocket, IPPROTO_TCP, TCP_KEEPINTVL, &intvl, sizeof(intvl)) != 0)
        HandleSocketError(QStringLiteral("WSocket_WSAIoctl(SIO_KEEPALIVE_VALS)"));
}

bool TCustomWSocket::SetTcpNoDelayOption()
{
    const int v = FComponentOptions.Contains(wsoTcpNoDelay) ? -1 : 0;
    if (wsSetSockOpt(FHSocket, IPPROTO_TCP, TCP_NODELAY, &v, sizeof(v)) != 0) {
        HandleSocketError(QStringLiteral("setsockopt(IPPROTO_TCP, TCP_NODELAY)"));
        return false;
    }
    return true;
}

void TCustomWSocket::SetSocketRcvBufSize(int Value)
{
    if (wsSetSockOpt(FHSocket, SOL_SOCKET, SO_RCVBUF, &Value, sizeof(Value)) != 0) {
        HandleSocketError(QStringLiteral("setsockopt(SO_RCVBUF)"));
        return;
    }
    FSocketRcvBufSize = Value;
}

void TCustomWSocket::SetSocketSndBufSize(int Value)
{
    if (wsSetSockOpt(FHSocket, SOL_SOCKET, SO_SNDBUF, &Value, sizeof(Value)) != 0) {
        HandleSocketError(QStringLiteral("setsockopt(SO_SNDBUF)"));
        return;
    }
    FSocketSndBufSize = Value;
}

// ---------------------------------------------------------------------------
// Address queries

QString TCustomWSocket::GetXPort()
{
    if (FState != wsBound && FState != wsConnected && FState != wsListening)
        return QStringLiteral("error");
    sockaddr_in6 a{};
    int l = sizeof(a);
    if (wsGetSockName(FHSocket, reinterpret_cast<sockaddr*>(&a), &l) != 0)
        return QStringLiteral("error");
    return QString::number(ntohs(a.sin6_port));
}

QString TCustomWSocket::GetXAddr()
{
    if (FState != wsBound && FState != wsConnected && FState != wsListening)
        return QStringLiteral("error");
    sockaddr_in6 a{};
    int l = sizeof(a);
    if (wsGetSockName(FHSocket, reinterpret_cast<sockaddr*>(&a), &l) != 0)
        return QStringLiteral("error");
    return SocketAddressText(a);
}

QString TCustomWSocket::GetPeerAddr()
{
    if (FState != wsConnected)
        return QStringLiteral("error");
    sockaddr_in6 a{};
    int l = sizeof(a);
    if (wsGetPeerName(FHSocket, reinterpret_cast<sockaddr*>(&a), &l) != 0) {
        HandleSocketError(QStringLiteral("GetPeerAddr"));
        return QStringLiteral("error");
    }
    return SocketAddressText(a);
}

QString TCustomWSocket::GetPeerPort()
{
    if (FState != wsConnected)
        return QStringLiteral("error");
    sockaddr_in6 a{};
    int l = sizeof(a);
    if (wsGetPeerName(FHSocket, reinterpret_cast<sockaddr*>(&a), &l) != 0) {
        HandleSocketError(QStringLiteral("GetPeerPort"));
        return QStringLiteral("error");
    }
    return QString::number(ntohs(a.sin6_port));
}

int TCustomWSocket::GetPeerName(sockaddr_in6& Name, int NameLen)
{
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
    if (FCurrentAddrFamily != 0)
        return FCurrentAddrFamily == AF_INET6 ? sfIPv6 : sfIPv4;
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
    if (FHSocket == -1)
        return true;
    if (!(FSelectEvent & FD_ADDRESS_LIST_CHANGE)) {
        FSelectEvent |= FD_ADDRESS_LIST_CHANGE;
        if (wsAsyncSelect(FHSocket, Handle(), FMsg_WM_ASYNCSELECT, FSelectEvent) != 0)
            return false;
    }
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
    if (!FRoutingWatch)
        FRoutingWatch = std::make_unique<TNetChangeWatch>(true);
    return FRoutingWatch->Arm(Handle(), FMsg_WM_ASYNCSELECT, static_cast<uintptr_t>(H(FHSocket)),
                              FD_ROUTING_INTERFACE_CHANGE);
}

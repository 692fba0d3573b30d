/*
 * Carries a socket connection through a SOCKS proxy by taking over the time between the TCP
 * connect and the first data event. Connect resolves the proxy instead of the destination and arms
 * FSocksState; HandleSessionConnected then holds back the normal connect event and sends the first
 * request. TriggerDataAvailable collects each reply in FRcvBuf, moves the state on and sends the
 * next request, until SocksSucceeded or SocksFail sets socksData and reports the result. From then
 * on calls go to the HTTP tunnel class below, except that DoRecv first hands out bytes that
 * arrived behind the proxy's last reply.
 */
#include "net/wsocket_socks.h"

#include "net/net_logger.h"
#include "net/net_utils.h"
#include "net/net_utils_address.h"
#include "net/net_utils_errors.h"
#include "net/socket_calls.h"
#include "net/url_parts.h"
#include "platform/log_file.h"

#include <algorithm>
#include <cstring>

using namespace wsocket_detail;

namespace {

QString ExceptionMessage(const std::exception& e)
{
    const auto* ve = dynamic_cast<const EVeskError*>(&e);
    return ve ? ve->Message() : QString::fromLocal8Bit(e.what());
}

QString ExceptionClassName(const std::exception& e)
{
    if (dynamic_cast<const ESocketException*>(&e))
        return QStringLiteral("ESocketException");
    if (dynamic_cast<const EVeskError*>(&e))
        return QStringLiteral("EVeskError");
    return QStringLiteral("Exception");
}

// Appends the port high byte first, the order SOCKS uses on the wire: 8080 is 0x1F90 and goes out
// as 1F 90.
void AppendPort(QByteArray& aData, int aPort)
{
    aData += char((aPort >> 8) & 0xFF);
    aData += char(aPort & 0xFF);
}

} // namespace

TCustomSocksWSocket::TCustomSocksWSocket(TNetComponent* AOwner) : TCustomHttpTunnelWSocket(AOwner)
{
    FSocksUsercode.clear();
    FSocksPassword.clear();
}

// ---------------------------------------------------------------------------
// Settings

void TCustomSocksWSocket::SetSocksLevel(const QString& Value)
{
    if (ChangeRefused(QStringLiteral("Can't change socks level if not closed")))
        return;
    if (Value != QLatin1String("4") && Value != QLatin1String("5") && Value != QLatin1String("4A") &&
        Value != QLatin1String("4a")) {
        RaiseSocketException(QStringLiteral("Invalid socks level. Must be 4, 4A or 5."));
        return;
    }
    // Stored in upper case, so "4a" becomes "4A" and later comparisons need one spelling; a
    // leading '4' covers both version 4 forms.
    FSocksLevel = Value.toUpper();
}

void TCustomSocksWSocket::SetSocksPort(const QString& Value)
{
    if (ChangeRefused(QStringLiteral("Can't change socks port if not closed")))
        return;
    FSocksPort = TrimText(Value);
    FSocksPortAssigned = !FSocksPort.isEmpty();
}

void TCustomSocksWSocket::SetSocksServer(const QString& Value)
{
    if (ChangeRefused(QStringLiteral("Can't change socks server if not closed")))
        return;
    FSocksServer = TrimText(Value);
    FSocksServerAssigned = !FSocksServer.isEmpty();
    // The two proxy kinds exclude each other. The server is cleared before the throw, so a caller
    // that catches the exception is left without a SOCKS server rather than with both kinds set.
    if (FSocksServerAssigned && HttpTunnelServerAssigned()) {
        FSocksServer.clear();
        FSocksServerAssigned = false;
        throw EVeskError(QStringLiteral("Can't use Socks when HTTP proxy is used as well"));
    }
}

// Sets or clears the whole SOCKS configuration in one call. The authentication mode follows the
// user name alone: a password given with an empty user name is stored, but the mode stays at no
// authentication.
void TCustomSocksWSocket::SetSocks(const QString& Host, const QString& Port, const QString& User, const QString& Pass)
{
    if (Host.isEmpty()) {
        SetSocksServer(QString());
        SetSocksPort(QString());
        FSocksAuthentication = socksNoAuthentication;
        FSocksUsercode.clear();
        FSocksPassword.clear();
        return;
    }
    SetSocksServer(Host);
    SetSocksPort(Port);
    FSocksAuthentication = User.isEmpty() ? socksNoAuthentication : socksAuthenticateUsercode;
    FSocksUsercode = User;
    FSocksPassword = Pass;
}

void TCustomSocksWSocket::SetHTTPTunnel(const QString& Host, const QString& Port, const QString& User,
                                        const QString& Pass)
{
    const bool on = !Host.isEmpty();
    SetHttpTunnelServer(Host);
    SetHttpTunnelPort(on ? Port : QString());
    SetHttpTunnelAuthType(on && !User.isEmpty() ? htatBasic : htatNone);
    SetHttpTunnelUsercode(on ? User : QString());
    SetHttpTunnelPassword(on ? Pass : QString());
}

void TCustomSocksWSocket::SetProxyURL(const QString& Value)
{
    if (Value == FProxyURL)
        return;
    if (Value.isEmpty()) {
        FProxyURL = Value;
        SetSocks(QString(), QString(), QString(), QString());
        SetHTTPTunnel(QString(), QString(), QString(), QString());
        return;
    }
    QString proto, user, pass, host, port, path;
    SplitUrlParts(Value, proto, user, pass, host, port, path);
    if (proto.isEmpty() || host.isEmpty()) {
        RaiseSocketException(QStringLiteral("Error with proxy URL: ") + Value +
                             QStringLiteral(" - it must contain proto and host"));
        return;
    }
    if (path.size() >= 2) {
        RaiseSocketException(QStringLiteral("Error with proxy URL:") + Value + QStringLiteral(" - path not allowed"));
        return;
    }
    // One URL, one proxy: the other kind is switched off first.
    if (proto == QLatin1String("http")) {
        SetSocks(QString(), QString(), QString(), QString());
        SetHTTPTunnel(host, port, user, pass);
    } else if (proto == QLatin1String("socks5")) {
        // The order matters: SetSocksServer throws while an HTTP tunnel server is still assigned.
        SetHTTPTunnel(QString(), QString(), QString(), QString());
        SetSocks(host, port, user, pass);
    } else {
        RaiseSocketException(QStringLiteral("Error with proxy URL \"") + Value +
                             QStringLiteral(" - Unknown proxy protocol"));
    }
    FProxyURL = Value;
}

// ---------------------------------------------------------------------------
// Pass-through overrides

void TCustomSocksWSocket::ResetSocketValues()
{
    TCustomHttpTunnelWSocket::ResetSocketValues();
    FSocksState = socksData;
    FSocksServer.clear();
    FSocksPort.clear();
    FSocksLevel = QStringLiteral("5");
    FSocksRcvdCnt = 0;
    FSocksRcvdPtr = 0;
    FRcvCnt = 0;
    FSocksServerAssigned = false;
    FSocksPortAssigned = false;
    // Has to go together with the server fields: SetProxyURL returns early on an unchanged URL, so
    // a text kept here would stop the same proxy from being set again after a reset.
    FProxyURL.clear();
}

void TCustomSocksWSocket::Listen()
{
    if (FSocksServerAssigned) {
        RaiseSocketException(QStringLiteral("Listening is not supported thru socks server"));
        return;
    }
    TCustomHttpTunnelWSocket::Listen();
}

// While bytes are held behind the proxy's reply they are counted alone, without those waiting in
// the socket. This matches DoRecv, which does not mix the two sources in one call.
int TCustomSocksWSocket::GetRcvdCount()
{
    if (FSocksRcvdCnt > 0)
        return FSocksRcvdCnt;
    return TCustomHttpTunnelWSocket::GetRcvdCount();
}

// Serves the held bytes before the socket, which keeps the stream in order. With 20 bytes held at
// offset 10 and a buffer of 8 it returns 8 and leaves 12 at offset 18. A peek copies but moves
// nothing.
int TCustomSocksWSocket::DoRecv(void* Buffer, int BufferSize, int Flags)
{
    if (FSocksRcvdCnt <= 0)
        return TCustomHttpTunnelWSocket::DoRecv(Buffer, BufferSize, Flags);
    const int n = std::min(std::max(BufferSize, 0), FSocksRcvdCnt);
    std::memcpy(Buffer, FRcvBuf + FSocksRcvdPtr, size_t(n));
    if (Flags == MSG_PEEK)
        return n;
    FSocksRcvdPtr += n;
    FSocksRcvdCnt -= n;
    // Bytes still held would wait for the next arrival otherwise.
    if (FSocksRcvdCnt > 0 && FState == wsConnected)
        PostSelectMessage(FD_READ, 0);
    return n;
}

void TCustomSocksWSocket::TriggerSocksConnected(uint16_t ErrCode)
{
    if (OnSocksConnected)
        OnSocksConnected(this, ErrCode);
}

void TCustomSocksWSocket::TriggerSocksError(int Error, const QString& Msg)
{
    if (OnSocksError)
        OnSocksError(this, Error, Msg);
}

void TCustomSocksWSocket::TriggerSocksAuthState(TSocksAuthState AuthState)
{
    if (OnSocksAuthState)
        OnSocksAuthState(this, AuthState);
}

// ---------------------------------------------------------------------------
// Connecting

void TCustomSocksWSocket::Connect()
{
    if (!FSocksServerAssigned) {
        TCustomHttpTunnelWSocket::Connect();
        return;
    }
    const QString proto = TrimText(FProtoStr);
    if (proto.compare(QLatin1String("tcp"), Qt::CaseInsensitive) != 0 && proto != QLatin1String("6")) {
        RaiseSocketException(QStringLiteral("TCP is the only protocol supported thru socks server"));
        return;
    }
    TSocketFamily family;
    if (LiteralAddressFamily(FSocksServer, family))
        FSocketFamily = family;

    // A fault in the preparation below is kept as text and raised after the try block, so it
    // carries the "Connect: " prefix and the base Connect is not reached.
    QString fault;
    try {
        // From here on Fsin describes the proxy. The destination stays in FAddrStr and FPortStr
        // and is used for the connect request.
        if (!FPortResolved) {
            const int port = ResolvePort(FSocksPort, FProtoStr) & 0xFFFF;
            Fsin.sin6_port = htons(static_cast<uint16_t>(port));
        }
        if (!FAddrResolved) {
            // The port is put aside and written back after resolving, so the proxy port stands
            // whatever the resolver leaves in that field.
            const uint16_t port = Fsin.sin6_port;
            if (FSocketFamily == sfIPv4) {
                Fsin.sin6_family = AF_INET;
                reinterpret_cast<sockaddr_in*>(&Fsin)->sin_addr.s_addr = ResolveHostIPv4(FSocksServer);
            } else {
                ResolveHostAddress(FSocksServer, Fsin, FSocketFamily, FProto);
            }
            Fsin.sin6_port = port;
        }
        if (Fsin.sin6_family != AF_INET && !FSocksLevel.startsWith(QLatin1Char('5')))
            throw ESocketException(QStringLiteral("IPv6 not supported with current socks version"));
        FPortResolved = true;
        FAddrResolved = true;
        FAddrFormat = Fsin.sin6_family;
        FPortNum = ResolvePort(FPortStr, FProtoStr) & 0xFFFF;
        if (FSocksLevel == QLatin1String("5")) {
            // Each of these goes out behind a one-byte length.
            TSocketFamily destFamily;
            // A literal address is exempt because it is sent as 4 or 16 raw bytes. Without this
            // check a name of 256 bytes would go out with a length byte of 0.
            if (!LiteralAddressFamily(FAddrStr, destFamily) && ToCodePage(FAddrStr, 0).size() > 255)
                throw ESocketException(QStringLiteral("Socks host name longer than 255 bytes"));
            if (FSocksAuthentication == socksAuthenticateUsercode &&
                (ToCodePage(FSocksUsercode, 0).size() > 255 || ToCodePage(FSocksPassword, 0).size() > 255))
                throw ESocketException(QStringLiteral("Socks user code or password longer than 255 bytes"));
        }
        // Arms the exchange after the checks have passed: with this state HandleSessionConnected
        // and TriggerDataAvailable stop passing events straight through.
        FSocksState = socksNegociateMethods;
        FRcvCnt = 0;
    } catch (const std::exception& e) {
        fault = QStringLiteral("Connect: ") + ExceptionMessage(e);
    }
    if (!fault.isEmpty()) {
        RaiseSocketException(fault);
        return;
    }
    TCustomHttpTunnelWSocket::Connect();
}

// Splits the connect event in two. The TCP connect to the proxy is reported through
// OnSocksConnected; the normal event follows at once if that connect failed, otherwise when
// SocksSucceeded or SocksFail calls this method again with the state at socksData.
void TCustomSocksWSocket::HandleSessionConnected(uint16_t ErrCode)
{
    if (FSocksState != socksNegociateMethods) {
        TCustomHttpTunnelWSocket::HandleSessionConnected(ErrCode);
        return;
    }
    TriggerSocksConnected(ErrCode);
    if (ErrCode != 0) {
        FSocksState = socksData;
        TCustomHttpTunnelWSocket::HandleSessionConnected(ErrCode);
        return;
    }
    if (FSocksLevel.startsWith(QLatin1Char('4'))) {
        SocksSendConnectRequest();
        return;
    }
    // 2 offers user name and password, 0 offers no authentication. The number is kept so that the
    // reply can be compared with what was offered.
    FSocksAuthNumber = FSocksAuthentication == socksAuthenticateUsercode ? 2 : 0;
    SocksSendGreeting();
}

void TCustomSocksWSocket::SocksSend(const QByteArray& Data, bool Secret)
{
    if (LogOptionOn(loWsockDump)) {
        // The login message never reaches the log.
        const QString shown = Secret ? QStringLiteral("01 (user code and password, %1 bytes)").arg(Data.size())
                                     : BytesToHexSep(Data, QLatin1Char(' '));
        WriteDebugLog(loWsockDump, LogPrefix() + QStringLiteral("SOCKS request: ") + shown);
    }
    // A request the proxy never gets is never answered: a failed send ends
    // the exchange with its error (unless that failure closed it already).
    int error = 0;
    QString text;
    try {
        if (Send(Data.constData(), int(Data.size())) >= 0)
            return;
        error = FLastError;
        text = ErrorText(error);
    } catch (const ESocketException& E) {
        error = E.ErrorCode();
        text = E.Message();
    } catch (const std::exception& E) {
        text = QString::fromUtf8(E.what());
    }
    // HandleSessionConnected would take an error of 0 for a successful connect, so a failure
    // without a code gets 20004.
    if (error == 0)
        error = 20004;
    WriteLog(QStringLiteral("SOCKS: the request to %1:%2 could not be sent: %3").arg(FSocksServer, FSocksPort, text));
    if (FSocksState != socksData)
        SocksFail(error, ProxyErrorText(20004) + QStringLiteral(": ") + text);
}

void TCustomSocksWSocket::SocksSendGreeting()
{
    QByteArray d;
    d += char(5);
    d += char(1);
    d += char(FSocksAuthNumber);
    SocksSend(d);
}

// Sends version 1, then each text behind its one-byte length: user "ab" with password "xyz" gives
// 01 02 61 62 03 78 79 7A. The message is marked secret for the log.
void TCustomSocksWSocket::SocksSendAuthentication()
{
    // Must precede the send. A failed send ends in SocksFail, which sets socksData; setting this
    // state afterwards would revive an exchange that is already over.
    FSocksState = socksAuthenticate;
    TriggerSocksAuthState(socksAuthStart);
    const QByteArray user = ToCodePage(FSocksUsercode, 0);
    const QByteArray pass = ToCodePage(FSocksPassword, 0);
    QByteArray d;
    d += char(1);
    d += char(user.size() & 0xFF);
    d += user;
    d += char(pass.size() & 0xFF);
    d += pass;
    SocksSend(d, true);
}

// Builds the connect request for the level in use. Version 4 sends 04 01, the port, an IPv4
// address and the user code ended by a zero byte; 4A adds the host name, also ended by zero.
// Version 5 sends 05 01 00, an address type, the address and then the port.
void TCustomSocksWSocket::SocksSendConnectRequest()
{
    QByteArray d;
    if (FSocksLevel.startsWith(QLatin1Char('4'))) {
        const bool v4a = FSocksLevel == QLatin1String("4A");
        uint32_t ip = htonl(1); // 0.0.0.1: the proxy resolves the name
        // Plain version 4 has no room for a name, so the name is resolved on this side before
        // anything is sent.
        if (!v4a) {
            try {
                ip = ResolveHostIPv4(FAddrStr);
            } catch (const std::exception& e) {
                // Reported like every other refusal: error, connect event, close.
                SocksFail(20017, ExceptionClassName(e) + QLatin1Char(' ') + ExceptionMessage(e));
                return;
            }
        }
        d += char(4);
        d += char(1);
        AppendPort(d, FPortNum);
        d.append(reinterpret_cast<const char*>(&ip), 4);
        d += ToCodePage(FSocksUsercode, 0);
        d += char(0);
        if (v4a) {
            d += ToCodePage(FAddrStr, 0);
            d += char(0);
        }
    } else {
        d += char(5);
        d += char(1);
        d += char(0);
        TSocketFamily family;
        bool ok = false;
        // Type 1 is followed by 4 address bytes, type 4 by 16, and type 3 by a length and a name.
        // Host "abc" with port 443 gives 05 01 00 03 03 61 62 63 01 BB.
        if (LiteralAddressFamily(FAddrStr, family) && family == sfIPv4) {
            const uint32_t a = IPv4TextToAddress(FAddrStr, ok);
            d += char(1);
            d.append(reinterpret_cast<const char*>(&a), 4);
        } else if (LiteralAddressFamily(FAddrStr, family) && family == sfIPv6) {
            uint32_t scope = 0;
            const in6_addr a = IPv6TextToAddress(FAddrStr, ok, scope);
            d += char(4);
            d.append(reinterpret_cast<const char*>(&a), 16);
        } else {
            const QByteArray name = ToCodePage(FAddrStr, 0);
            d += char(3);
            d += char(name.size() & 0xFF);
            d += name;
        }
        AppendPort(d, FPortNum);
    }
    // State and count are set before the send for the same reason as in SocksSendAuthentication;
    // the zero count makes the reply start at the front of FRcvBuf.
    FSocksState = socksConnect;
    FRcvCnt = 0;
    SocksSend(d);
}

// ---------------------------------------------------------------------------
// Replies

int TCustomSocksWSocket::ReadReply(int aLimit)
{
    // The limit covers the whole reply, not this call: with a limit of 8 and 3 bytes held, at most
    // 5 more are read and the rest stays in the socket. A result of 0 or less means nothing was
    // added.
    const int room = std::min(aLimit, kRcvBufSize) - FRcvCnt;
    if (room <= 0)
        return 0;
    const int n = TCustomHttpTunnelWSocket::DoRecv(FRcvBuf + FRcvCnt, room, 0);
    if (n > 0)
        FRcvCnt += n;
    return n;
}

// Ends the exchange with an error. The state becomes socksData before the connect event, so that
// HandleSessionConnected passes the event to the base class, and a TriggerSessionClosed that
// follows from the close does not fail the exchange a second time.
void TCustomSocksWSocket::SocksFail(int Error, const QString& Msg)
{
    TriggerSocksError(Error, Msg);
    FSocksState = socksData;
    FRcvCnt = 0;
    HandleSessionConnected(static_cast<uint16_t>(Error));
    InternalClose(false, static_cast<uint16_t>(Error));
}

// Reports the connect first and then runs a data event, because bytes that came along with a
// version 5 reply are already out of the socket and might get no arrival event of their own.
bool TCustomSocksWSocket::SocksSucceeded()
{
    FSocksState = socksData;
    HandleSessionConnected(0);
    return TriggerDataAvailable(0);
}

// Drives the exchange while the state is not socksData. A reply may come in pieces: with too few
// bytes the method returns true, and FRcvCnt keeps them for the next event. During the exchange,
// false means that SocksFail has run.
bool TCustomSocksWSocket::TriggerDataAvailable(uint16_t ErrCode)
{
    if (FSocksState == socksData)
        return TCustomHttpTunnelWSocket::TriggerDataAvailable(ErrCode);
    if (ErrCode != 0) {
        SocksFail(ErrCode, QStringLiteral("data receive error"));
        return false;
    }
    // This is a view of FRcvBuf, not a copy. Setting FRcvCnt to 0 below does not erase the bytes,
    // so the checks after it still read the reply.
    const auto* b = reinterpret_cast<const uint8_t*>(FRcvBuf);
    switch (FSocksState) {
    case socksNegociateMethods: {
        if (ReadReply(2) <= 0)
            return true;
        if (FSocksLevel.startsWith(QLatin1Char('4'))) {
            SocksFail(20001, QStringLiteral("TWSocket logic error"));
            return false;
        }
        if (FRcvCnt < 2)
            return true;
        FRcvCnt = 0;
        if (b[0] != 5) {
            SocksFail(20002, QStringLiteral("socks version error"));
            return false;
        }
        if (b[1] == 0) {
            if (FSocksAuthNumber == 2)
                TriggerSocksAuthState(socksAuthNotRequired);
            SocksSendConnectRequest();
        } else if (b[1] == 2) {
            SocksSendAuthentication();
        } else {
            SocksFail(20003, QStringLiteral("authentification method not acceptable"));
            return false;
        }
        return true;
    }
    case socksAuthenticate: {
        if (ReadReply(kRcvBufSize) <= 0)
            return true;
        if (FRcvCnt < 2)
            return true;
        // A status other than 0 counts as a refused login when exactly 2 bytes have arrived; with
        // 3 or more the next test reports the surplus instead.
        if (b[0] != 1 || (FRcvCnt == 2 && b[1] != 0)) {
            SocksFail(20015, QStringLiteral("socks authentication failed"));
            return false;
        }
        if (FRcvCnt >= 3) {
            SocksFail(20001, QStringLiteral("too much data availaible"));
            return false;
        }
        FRcvCnt = 0;
        TriggerSocksAuthState(socksAuthSuccess);
        SocksSendConnectRequest();
        return true;
    }
    case socksConnect: {
        if (FSocksLevel.startsWith(QLatin1Char('4'))) {
            // A version 4 reply is 8 bytes long. Reading no further leaves the destination's first
            // data in the socket, which is why no held bytes are recorded on this path.
            if (ReadReply(8) <= 0 || FRcvCnt < 8)
                return true;
            FRcvCnt = 0;
            if (b[0] != 0) {
                SocksFail(20002, QStringLiteral("socks version error"));
                return false;
            }
            switch (b[1]) {
            case 90: break;
            case 91: SocksFail(20016, QStringLiteral("request rejected or failed")); return false;
            case 92: SocksFail(20008, QStringLiteral("connection refused")); return false;
            case 93: SocksFail(20015, QStringLiteral("authentification failed")); return false;
            default: SocksFail(20012, QStringLiteral("unassigned error #") + QString::number(b[1])); return false;
            }
            FSocksRcvdCnt = 0;
            return SocksSucceeded();
        }
        if (ReadReply(kRcvBufSize) <= 0)
            return true;
        if (b[0] != 5) {
            SocksFail(20002, QStringLiteral("socks version error"));
            return false;
        }
        if (FRcvCnt < 2)
            return true;
        if (b[1] != 0) {
            static const char* const kTexts[] = {
                "general SOCKS server failure", "connection not allowed by ruleset", "network unreachable",
                "host unreachable", "connection refused", "time to live expired", "command not supported",
                "address type not supported"};
            // Codes 1 to 8 become 20004 to 20011. Code 5, connection refused, gives 20008, the
            // number also used for code 92 of version 4.
            if (b[1] <= 8)
                SocksFail(20003 + b[1], QString::fromLatin1(kTexts[b[1] - 1]));
            else
                SocksFail(20012, QStringLiteral("unassigned error #") + QString::number(b[1]));
            return false;
        }
        // The fifth byte is needed before the length is known, since it holds the name length for
        // type 3.
        if (FRcvCnt < 5)
            return true;
        int len;
        // The total is 4 header bytes, the address and 2 port bytes: 4 + 4 + 2 = 10 for IPv4 and 4
        // + 16 + 2 = 22 for IPv6. A name adds its length byte, so 11 letters give 7 + 11 = 18.
        switch (b[3]) {
        case 1: len = 10; break;
        case 3: len = 7 + b[4]; break;
        case 4: len = 22; break;
        default: SocksFail(20011, QStringLiteral("address type not supported")); return false;
        }
        if (FRcvCnt < len)
            return true;
        if (b[3] == 1) {
            uint32_t a;
            std::memcpy(&a, b + 4, 4);
            FBoundAddr = IPv4AddressText(a).toLatin1();
        } else if (b[3] == 3) {
            FBoundAddr = QByteArray(FRcvBuf + 5, b[4]);
        } else {
            in6_addr a;
            std::memcpy(&a, b + 4, 16);
            FBoundAddr = IPv6ToText(a).toLatin1();
        }
        FBoundPort = QByteArray::number((int(b[len - 2]) << 8) | b[len - 1]);
        // Bytes behind the reply already belong to the destination's stream. If 30 bytes were read
        // and the reply takes 10, 20 are held at offset 10 for DoRecv.
        FSocksRcvdCnt = FRcvCnt - len;
        FSocksRcvdPtr = len;
        FRcvCnt = 0;
        return SocksSucceeded();
    }
    default:
        SocksFail(20013, QStringLiteral("internal error"));
        return false;
    }
}

// A close in the middle of the exchange is reported as a failed connect before the close itself.
// The authentication test comes first because SocksFail resets the state it looks at.
void TCustomSocksWSocket::TriggerSessionClosed(uint16_t ErrCode)
{
    if (FSocksState == socksAuthenticate)
        TriggerSocksAuthState(socksAuthFailure);
    if (FSocksState != socksData)
        SocksFail(20004, ProxyErrorText(20004));
    TCustomHttpTunnelWSocket::TriggerSessionClosed(ErrCode);
}

/*
 * Opens a TCP connection through an HTTP proxy: the base socket connects to the proxy, a CONNECT
 * request names the real destination, and the reply decides between success, another request with
 * a login, and failure. FHttpTunnelState steers everything: htsData passes calls through to the
 * base class, while the waiting states send incoming bytes to the reply parser instead of to the
 * application. FHttpTunnelBuf serves both phases, first for reply lines and then for bytes that
 * arrived behind the reply, which DoRecv hands out before it reads the socket. If the proxy will
 * not keep the connection after asking for a login, the chosen method is stored in
 * FHttpTunnelReconnectRequest, and a posted message connects again once the close is through.
 * FHttpTunnelExchange grows with each request, failure or reset, so a parsing loop can tell that
 * its buffer positions have become stale.
 */
#include "net/wsocket_http_tunnel.h"

#include "net/net_logger.h"
#include "net/net_utils.h"
#include "net/net_utils_address.h"
#include "net/net_utils_errors.h"
#include "net/ntlm.h"
#include "net/socket_calls.h"
#include "platform/log_file.h"

#include "net/digest_auth.h"

#include <algorithm>
#include <cstring>

using namespace wsocket_detail;

namespace {

bool StartsWithNoCase(const QByteArray& aText, const char* aPrefix)
{
    const qsizetype n = qsizetype(std::strlen(aPrefix));
    return aText.size() >= n && qstrnicmp(aText.constData(), aPrefix, n) == 0;
}

// The text after the header name's colon, leading blanks skipped.
QByteArray HeaderValue(const QByteArray& aLine)
{
    qsizetype i = aLine.indexOf(':');
    if (i < 0)
        return QByteArray();
    ++i;
    while (i < aLine.size() && aLine[i] == ' ')
        ++i;
    return aLine.mid(i);
}

// The text after a leading word and the blanks that follow it.
QByteArray AfterWord(const QByteArray& aValue, qsizetype aWordLen)
{
    qsizetype i = aWordLen;
    while (i < aValue.size() && aValue[i] == ' ')
        ++i;
    return aValue.mid(i);
}

// Gives -1 for a character that is not a hex digit, which SkipChunked takes as the end of the
// chunk size.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A request as the dump log may show it: the login value replaced.
QString MaskedRequest(const QByteArray& aText)
{
    // Only the scheme word of a login survives, so "Basic" or "NTLM" followed by its data is
    // logged as that word and asterisks. A value without a blank is masked whole, because it can't
    // be split into scheme and data.
    QByteArray out;
    for (const QByteArray& line : aText.split('\n')) {
        if (!out.isEmpty())
            out += '\n';
        if (StartsWithNoCase(line, "Proxy-Authorization:")) {
            const QByteArray value = HeaderValue(line);
            const qsizetype blank = value.indexOf(' ');
            out += "Proxy-Authorization: " + (blank > 0 ? value.left(blank) : QByteArray()) + " ********";
            // The carriage return belonged to the masked value and has to be put back to keep the
            // line's form.
            if (line.endsWith('\r'))
                out += '\r';
        } else {
            out += line;
        }
    }
    return QString::fromLatin1(out);
}

// SkipChunked compares the size with this before it adds a digit. The largest size let through
// gives 0x7FFFFFF * 16 + 15 = 0x7FFFFFFF, which still fits an int; 0x8000000 times 16 would not.
constexpr int kMaxChunkSize = 0x7FFFFFF; // one more hex digit must not overflow

} // namespace

TCustomHttpTunnelWSocket::TCustomHttpTunnelWSocket(TNetComponent* AOwner)
    : TCustomWSocket(AOwner), FHttpTunnelAuthDigestInfo(std::make_unique<TAuthDigestResponseInfo>()),
      FHttpTunnelLmCompatLevel(NtlmDefaultLmCompatLevel)
{
    // The base took its window before this layer existed; take it again so
    // that this layer's message number is allocated too.
    DeallocateWindow();
    AllocateWindow();
    FHttpTunnelBufSize = 1024;
    FHttpTunnelState = htsData;
    FHttpTunnelAuthType = htatNone;
    FHttpTunnelCurAuthType = htatNone;
}

TCustomHttpTunnelWSocket::~TCustomHttpTunnelWSocket()
{
    // The base class frees its own numbers; ours must go while we exist.
    if (FWndHandler)
        FWndHandler->UnregisterMessage(FMsg_WM_TUNNEL_RECONNECT);
}

// ---------------------------------------------------------------------------
// Window messages

int TCustomHttpTunnelWSocket::MessageNumberCount()
{
    // Must match the numbers that AllocateMessageNumbers takes: those of the base class plus the
    // one for the reconnect message.
    return TCustomWSocket::MessageNumberCount() + 1;
}

void TCustomHttpTunnelWSocket::AllocateMessageNumbers()
{
    TCustomWSocket::AllocateMessageNumbers();
    FMsg_WM_TUNNEL_RECONNECT = FWndHandler->AllocateMsgHandler(this);
}

void TCustomHttpTunnelWSocket::FreeMessageNumbers()
{
    if (FWndHandler)
        FWndHandler->UnregisterMessage(FMsg_WM_TUNNEL_RECONNECT);
    TCustomWSocket::FreeMessageNumbers();
}

void TCustomHttpTunnelWSocket::WndProc(TMessage& Msg)
{
    // A field of 0 means that no number has been allocated; without the second test WM_NULL, which
    // is also 0, would start a reconnect.
    if (Msg.Msg == FMsg_WM_TUNNEL_RECONNECT && FMsg_WM_TUNNEL_RECONNECT != 0) {
        try {
            WMHttpTunnelReconnect();
        } catch (const std::exception& e) {
            // An exception from the reconnect is reported here and does not escape into the
            // message loop.
            HandleBgException(e, QStringLiteral("WMHttpTunnelReconnect"));
        }
        return;
    }
    TCustomWSocket::WndProc(Msg);
}

// Second half of a reconnect, started by the message that TriggerSessionClosed posts. The request
// stays set through Connect, because HandleSessionConnected needs it to choose the login; if it
// was cleared while the message was under way, the attempt ends as an error.
void TCustomHttpTunnelWSocket::WMHttpTunnelReconnect()
{
    if (FHttpTunnelReconnectRequest != htrrNone) {
        Connect();
        return;
    }
    FHttpTunnelLastResponse = "THttpTunnelWSocket - Fatal: Internal error in WMHttpTunnelReconnect";
    FailTunnel(FHttpTunnelStatusCode);
}

// ---------------------------------------------------------------------------
// Settings

void TCustomHttpTunnelWSocket::ResetDigestState()
{
    // The cached flag says that a digest login was accepted and its challenge may be used again at
    // the next connect; the valid flag says that the last challenge names a supported algorithm.
    // Both depend on the proxy and the login, so a change to either drops them.
    FHttpTunnelAuthDigestCached = false;
    FHttpTunnelAuthDigestValid = false;
}

// An empty name switches the tunnel off, and Connect then goes straight to the destination. A
// different proxy may want a different login, so what detection learned from the previous one is
// dropped along with its digest state.
void TCustomHttpTunnelWSocket::SetHttpTunnelServer(const QString& Value)
{
    if (ChangeRefused(QStringLiteral("Can't change HTTP proxy if not closed")))
        return;
    const QByteArray v = ToCodePage(TrimText(Value), 0);
    if (v != FHttpTunnelServer) {
        FHttpTunnelServer = v;
        FHttpTunnelCurAuthType = FHttpTunnelAuthType;
        ResetDigestState();
    }
    FHttpTunnelServerAssigned = !FHttpTunnelServer.isEmpty();
    if (FHttpTunnelServerAssigned && SocksProxyAssigned()) {
        // The name is cleared before the throw, so a caller that catches the exception has a
        // socket without an HTTP proxy and not one with both kinds set.
        ClearHttpTunnelServer();
        throw EVeskError(QStringLiteral("Can't use HTTP proxy when Socks is used as well"));
    }
}

void TCustomHttpTunnelWSocket::ClearHttpTunnelServer()
{
    FHttpTunnelServer.clear();
    FHttpTunnelServerAssigned = false;
}

QString TCustomHttpTunnelWSocket::HttpTunnelServer() const
{
    return FromCodePage(FHttpTunnelServer, 0);
}

void TCustomHttpTunnelWSocket::SetHttpTunnelPort(const QString& Value)
{
    if (ChangeRefused(QStringLiteral("Can't change HTTP proxy port if not closed")))
        return;
    const QByteArray v = ToCodePage(TrimText(Value), 0);
    if (v != FHttpTunnelPort) {
        FHttpTunnelCurAuthType = FHttpTunnelAuthType;
        ResetDigestState();
    }
    FHttpTunnelPort = v;
    FHttpTunnelPortAssigned = !v.isEmpty();
}

QString TCustomHttpTunnelWSocket::HttpTunnelPort() const
{
    return FromCodePage(FHttpTunnelPort, 0);
}

void TCustomHttpTunnelWSocket::SetHttpTunnelAuthType(THttpTunnelAuthType Value)
{
    if (ChangeRefused(QStringLiteral("Can't change HTTP proxy authentication if not closed")))
        return;
    if (Value == FHttpTunnelAuthType)
        return;
    FHttpTunnelAuthType = Value;
    FHttpTunnelCurAuthType = Value;
    ResetDigestState();
}

void TCustomHttpTunnelWSocket::SetHttpTunnelUsercode(const QString& Value)
{
    if (ChangeRefused(QStringLiteral("Can't change HTTP proxy usercode if not closed")))
        return;
    if (Value == FHttpTunnelUsercode)
        return;
    FHttpTunnelCurAuthType = FHttpTunnelAuthType;
    FHttpTunnelUsercode = Value;
    ResetDigestState();
}

void TCustomHttpTunnelWSocket::SetHttpTunnelPassword(const QString& Value)
{
    if (ChangeRefused(QStringLiteral("Can't change HTTP proxy password if not closed")))
        return;
    if (Value == FHttpTunnelPassword)
        return;
    FHttpTunnelCurAuthType = FHttpTunnelAuthType;
    FHttpTunnelPassword = Value;
    ResetDigestState();
}

// Negative sizes count as 0. Index and count are cut to the new size so that DoRecv can't read
// past the buffer: with index 100, count 400 and a new size of 300, the index stays 100 and the
// count becomes 200.
void TCustomHttpTunnelWSocket::SetHttpTunnelBufferSize(int Value)
{
    FHttpTunnelBufSize = std::max(0, Value);
    FHttpTunnelBuf.resize(FHttpTunnelBufSize);
    FHttpTunnelRcvdIdx = std::min(FHttpTunnelRcvdIdx, FHttpTunnelBufSize);
    FHttpTunnelRcvdCnt = std::min(FHttpTunnelRcvdCnt, FHttpTunnelBufSize - FHttpTunnelRcvdIdx);
}

QString TCustomHttpTunnelWSocket::HttpTunnelLastResponse() const
{
    return FromCodePage(FHttpTunnelLastResponse, 0);
}

// ---------------------------------------------------------------------------
// Pass-through overrides

void TCustomHttpTunnelWSocket::ResetSocketValues()
{
    // A pending reconnect means that this close is only a step within one Connect of the
    // application. The full reset of the base class is skipped then, so the resolved proxy address
    // and the destination are still there for the second attempt.
    if (FHttpTunnelReconnectRequest != htrrNone) {
        // Addresses and settings survive for the reconnect.
        FHSocket = -1;
        FSelectEvent = 0;
        FState = wsClosed;
        bAllSent = true;
        FPaused = false;
        FCloseInvoked = false;
    } else {
        TCustomWSocket::ResetSocketValues();
    }
    FHttpTunnelState = htsData;
    FHttpTunnelRcvdCnt = 0;
    FHttpTunnelRcvdIdx = 0;
    // Tells a ProcessTunnelBuffer call that may still be running further up the stack that its
    // buffer has been emptied.
    ++FHttpTunnelExchange;
}

void TCustomHttpTunnelWSocket::RaiseSocketException(const QString& Msg)
{
    // Comes first because it clears the reconnect request; otherwise a close during the error
    // handling would be taken for the start of a reconnect.
    ResetTunnelExchange();
    TCustomWSocket::RaiseSocketException(Msg);
}

void TCustomHttpTunnelWSocket::Do_FD_CLOSE(TMessage& Msg)
{
    // Set before the base class acts on the message, because EvaluateTunnelResponse reads it to
    // decide whether it must close the socket itself before a reconnect.
    FHttpTunnelCloseNotified = true;
    TCustomWSocket::Do_FD_CLOSE(Msg);
}

// Held bytes are reported alone and not added to what the socket has, which matches DoRecv: one
// call returns bytes from one of the two sources.
int TCustomHttpTunnelWSocket::GetRcvdCount()
{
    if (FHttpTunnelRcvdCnt > 0)
        return FHttpTunnelRcvdCnt;
    return TCustomWSocket::GetRcvdCount();
}

// Serves bytes that came in behind the proxy's reply before it reads the socket, since they
// precede everything still in there. During the negotiation the buffer belongs to the reply
// parser, so the call then goes to the socket.
int TCustomHttpTunnelWSocket::DoRecv(void* Buffer, int BufferSize, int Flags)
{
    if (FHttpTunnelRcvdCnt <= 0 || FHttpTunnelState != htsData)
        return TCustomWSocket::DoRecv(Buffer, BufferSize, Flags);
    const int n = std::min(std::max(BufferSize, 0), FHttpTunnelRcvdCnt);
    std::memcpy(Buffer, FHttpTunnelBuf.constData() + FHttpTunnelRcvdIdx, size_t(n));
    if (Flags == MSG_PEEK)
        return n;
    // With 500 bytes held and room for 200, the call returns 200 and leaves index 200 and count
    // 300. Once the count reaches 0 the index goes back to the start, and the next call reads the
    // socket.
    FHttpTunnelRcvdIdx += n;
    FHttpTunnelRcvdCnt -= n;
    if (FHttpTunnelRcvdCnt == 0)
        FHttpTunnelRcvdIdx = 0;
    else if (FState == wsConnected)
        PostSelectMessage(FD_READ, 0);
    return n;
}

void TCustomHttpTunnelWSocket::Listen()
{
    // CONNECT opens outgoing connections only, so there is no way to wait for callers behind the
    // proxy.
    if (FHttpTunnelServerAssigned) {
        RaiseSocketException(QStringLiteral("Listening is not supported thru HTTP proxy servers"));
        return;
    }
    TCustomWSocket::Listen();
}

// Reports the TCP link to the proxy, not the finished tunnel; that one is announced through
// TriggerSessionConnected.
void TCustomHttpTunnelWSocket::TriggerHttpTunnelConnected(uint16_t ErrCode)
{
    if (OnHttpTunnelConnected)
        OnHttpTunnelConnected(this, ErrCode);
}

void TCustomHttpTunnelWSocket::TriggerHttpTunnelError(uint16_t ErrCode)
{
    if (OnHttpTunnelError)
        OnHttpTunnelError(this, ErrCode, FHttpTunnelServerAuthTypes, HttpTunnelLastResponse());
}

// ---------------------------------------------------------------------------
// Connecting

void TCustomHttpTunnelWSocket::Connect()
{
    if (!FHttpTunnelServerAssigned) {
        TCustomWSocket::Connect();
        return;
    }
    const QString proto = TrimText(FProtoStr);
    // Protocol number 6 is TCP, so both spellings are accepted.
    if (proto.compare(QLatin1String("tcp"), Qt::CaseInsensitive) != 0 && proto != QLatin1String("6")) {
        RaiseSocketException(QStringLiteral("TCP is the only protocol supported by HTTP proxies"));
        return;
    }
    const QString server = HttpTunnelServer();
    // A proxy given as a literal address settles the address family, since the connection goes to
    // the proxy and not to the destination.
    TSocketFamily family;
    if (LiteralAddressFamily(server, family))
        FSocketFamily = family;
    TSocketFamily destFamily;
    if (LiteralAddressFamily(FAddrStr, destFamily) && destFamily == sfIPv6)
        FAddrStr = QStringLiteral("[") + FAddrStr + QStringLiteral("]");

    QString fault;
    try {
        // Fsin receives the proxy's address and port, while FAddrStr and FPortNum keep describing
        // the destination for the CONNECT line. On a reconnect both flags are still set, so the
        // lookups are skipped.
        if (!FPortResolved) {
            const int port = ResolvePort(HttpTunnelPort(), QStringLiteral("tcp")) & 0xFFFF;
            Fsin.sin6_port = htons(static_cast<uint16_t>(port));
        }
        if (!FAddrResolved) {
            // The port is saved and written back after the lookup, because ResolveHostAddress is
            // handed the whole structure to fill.
            const uint16_t port = Fsin.sin6_port;
            if (FSocketFamily == sfIPv4) {
                Fsin.sin6_family = AF_INET;
                // The IPv4 form is laid over the larger IPv6 structure. Family and port lie at the
                // same offsets in both, so the sin6 fields serve for either.
                reinterpret_cast<sockaddr_in*>(&Fsin)->sin_addr.s_addr = ResolveHostIPv4(server);
            } else {
                ResolveHostAddress(server, Fsin, FSocketFamily, FProto);
            }
            Fsin.sin6_port = port;
        }
        // The flags are set only after both lookups worked, so a failure in the second does not
        // leave the first marked as done.
        FPortResolved = true;
        FAddrResolved = true;
        FAddrFormat = Fsin.sin6_family;
        FPortNum = ResolvePort(FPortStr, FProtoStr) & 0xFFFF;
        FHttpTunnelCloseNotified = false;
        FHttpTunnelRcvdCnt = 0;
        FHttpTunnelRcvdIdx = 0;
        FHttpTunnelServerAuthTypes = THttpTunnelServerAuthTypes();
    } catch (const std::exception& e) {
        const auto* ve = dynamic_cast<const EVeskError*>(&e);
        fault = QStringLiteral("Connect: ") + (ve ? ve->Message() : QString::fromLocal8Bit(e.what()));
    }
    if (!fault.isEmpty()) {
        RaiseSocketException(fault);
        return;
    }
    FHttpTunnelLastResponse.clear();
    // 21000 stands for "no status yet": while it is set, ParseTunnelResponseLine expects a status
    // line and not a header.
    FHttpTunnelStatusCode = 21000;
    FHttpTunnelBuf.resize(FHttpTunnelBufSize);
    // Must be set before the base class connects, because HandleSessionConnected recognises a link
    // to the proxy by this state.
    FHttpTunnelState = htsConnecting;
    TCustomWSocket::Connect();
}

// Runs when the TCP connection to the proxy is up or has failed. On success the base handler is
// held back, and the application hears of a connection only when EvaluateTunnelResponse or
// FailTunnel triggers it.
void TCustomHttpTunnelWSocket::HandleSessionConnected(uint16_t ErrCode)
{
    if (FHttpTunnelState != htsConnecting) {
        TCustomWSocket::HandleSessionConnected(ErrCode);
        return;
    }
    if (ErrCode == 0)
        FHttpTunnelState = htsConnected;
    TriggerHttpTunnelConnected(ErrCode);
    if (ErrCode != 0) {
        // Back to htsData before the base class reports the error, so that a following close is
        // not reported as a failed negotiation too.
        FHttpTunnelState = htsData;
        FHttpTunnelReconnectRequest = htrrNone;
        TCustomWSocket::HandleSessionConnected(ErrCode);
        return;
    }
    // After a reconnect the method is already decided. The request sent here clears the reconnect
    // request through ResetTunnelExchange, so one decision leads to one reconnect.
    switch (FHttpTunnelReconnectRequest) {
    case htrrBasic: SendTunnelRequestBasic(); return;
    case htrrDigest: SendTunnelRequestDigest(); return;
    case htrrNtlm1: SendTunnelRequestNtlmNegotiate(); return;
    case htrrNone: break;
    }
    // Without a user code there is nothing to log in with. With htatDetect the current type is
    // left alone, so a method found on an earlier connection is used at once and the
    // unauthenticated round is saved.
    if (FHttpTunnelUsercode.isEmpty())
        FHttpTunnelCurAuthType = htatNone;
    else if (FHttpTunnelAuthType != htatDetect)
        FHttpTunnelCurAuthType = FHttpTunnelAuthType;
    switch (FHttpTunnelCurAuthType) {
    case htatDetect:
    case htatNone: SendTunnelRequestPlain(); break;
    case htatBasic: SendTunnelRequestBasic(); break;
    case htatDigest:
        // A digest can't be computed without the proxy's challenge. Without a cached one the plain
        // request goes out first, to be answered with a 407 that carries it.
        if (FHttpTunnelAuthDigestCached)
            SendTunnelRequestDigest();
        else
            SendTunnelRequestPlain();
        break;
    case htatNtlm: SendTunnelRequestNtlmNegotiate(); break;
    }
}

void TCustomHttpTunnelWSocket::TriggerSessionClosed(uint16_t ErrCode)
{
    // A close before the tunnel stands is a failure of the negotiation. FailTunnel sets htsData,
    // so it is reported once, and clears the reconnect request, so the code below goes on to the
    // base class.
    if (FHttpTunnelState != htsData) {
        FHttpTunnelLastResponse = ToCodePage(ProxyErrorText(21001), 0);
        FailTunnel(21001);
    }
    // The application is not told of this close. Connecting is left to a posted message, so that
    // it starts after the close handling has returned.
    if (FHttpTunnelReconnectRequest != htrrNone) {
        NetPostMessage(Handle(), FMsg_WM_TUNNEL_RECONNECT, 0, 0);
        return;
    }
    TCustomWSocket::TriggerSessionClosed(ErrCode);
}

// ---------------------------------------------------------------------------
// Requests

void TCustomHttpTunnelWSocket::ResetTunnelExchange()
{
    // Prepares for one request and its reply, dropping unread bytes of the previous reply. The
    // login type, the offered methods and the parsed challenges are kept, because the next request
    // is built from them.
    FHttpTunnelStatusCode = 21000;
    FHttpTunnelKeepsAlive = true;
    FHttpTunnelContentLength = 0;
    FHttpTunnelProto = htp11;
    FHttpTunnelRcvdCnt = 0;
    FHttpTunnelRcvdIdx = 0;
    FHttpTunnelWaitingBody = false;
    FHttpTunnelChunked = false;
    FHttpTunnelLastResponse.clear();
    FHttpTunnelReconnectRequest = htrrNone;
    FHttpTunnelAuthDigestCached = false;
    ++FHttpTunnelExchange;
}

QByteArray TCustomHttpTunnelWSocket::RequestLine() const
{
    return "CONNECT " + ToCodePage(FAddrStr, 0) + ':' + QByteArray::number(FPortNum) + " HTTP/1.1";
}

void TCustomHttpTunnelWSocket::SendTunnelText(const QByteArray& Text)
{
    // Logins never reach the log.
    if (LogOptionOn(loWsockDump))
        WriteDebugLog(loWsockDump, LogPrefix() + QStringLiteral("HTTP tunnel request: ") + MaskedRequest(Text));
    SendStr(Text);
}

void TCustomHttpTunnelWSocket::SendTunnelRequestPlain()
{
    ResetTunnelExchange();
    // The waiting state records how far the login has gone: htsWaitResp0 after a request without
    // login, htsWaitResp1 after Basic or the opening NTLM message, htsWaitResp2 after a digest or
    // the NTLM answer. EvaluateTunnelResponse uses it to stop repeated attempts.
    FHttpTunnelState = htsWaitResp0;
    SendTunnelText(RequestLine() + "\r\nProxy-Connection: Keep-Alive\r\n\r\n");
}

void TCustomHttpTunnelWSocket::SendTunnelRequestBasic()
{
    ResetTunnelExchange();
    FHttpTunnelState = htsWaitResp1;
    // Moves the type off htatDetect. A 407 to this request is then final, because
    // EvaluateTunnelResponse has no further step for Basic.
    FHttpTunnelCurAuthType = htatBasic;
    const QString credentials = Base64EncodeText(FHttpTunnelUsercode + QLatin1Char(':') + FHttpTunnelPassword);
    SendTunnelText(RequestLine() + "\r\nProxy-Authorization: Basic " + credentials.toLatin1() + "\r\n\r\n");
}

void TCustomHttpTunnelWSocket::SendTunnelRequestDigest()
{
    ResetTunnelExchange();
    FHttpTunnelState = htsWaitResp2;
    FHttpTunnelCurAuthType = htatDigest;
    // The nonce count has to rise with each request that uses the same nonce, so it is raised
    // before the response is computed from it.
    ++FHttpTunnelAuthDigestInfo->Nc;
    const QByteArray response = DigestBuildResponse(FHttpTunnelUsercode, FHttpTunnelPassword, QStringLiteral("CONNECT"),
                                   QStringLiteral("/"), FHttpTunnelAuthDigestHash, *FHttpTunnelAuthDigestInfo)
                   .toLatin1();
    SendTunnelText(RequestLine() + "\r\nProxy-Authorization: Digest " + response + "\r\n\r\n");
}

void TCustomHttpTunnelWSocket::SendTunnelRequestNtlmNegotiate()
{
    ResetTunnelExchange();
    FHttpTunnelState = htsWaitResp1;
    FHttpTunnelCurAuthType = htatNtlm;
    QByteArray text = RequestLine() + "\r\nProxy-Authorization: NTLM " +
                      NtlmNegotiateMessage(QString(), QString(), int(FHttpTunnelLmCompatLevel)).toLatin1();
    // The NTLM login belongs to one connection, which must outlast the 407 that carries the
    // challenge. The header asks an HTTP/1.0 proxy for that; with the option set such proxies are
    // refused when their status line is read.
    if (!FComponentOptions.Contains(wsoNoHttp10Tunnel))
        text += "\r\nProxy-Connection: Keep-Alive";
    SendTunnelText(text + "\r\n\r\n");
}

void TCustomHttpTunnelWSocket::SendTunnelRequestNtlmAnswer()
{
    QString host;
    try {
        host = QString::fromLatin1(GetLocalHostName());
    } catch (const std::exception& E) {
        // The answer goes without the workstation's name, which NTLM allows;
        // the failure goes on record in the program's log and the socket's.
        const QString text = QStringLiteral("HTTP tunnel: the NTLM answer goes without the local host name: %1 (%2)")
                                 .arg(QString::fromUtf8(E.what()), ErrorTextWithCode(wsb::LastError()));
        WriteLog(text);
        if (LogOptionOn(loWsockErr))
            WriteDebugLog(loWsockErr, LogPrefix() + text);
    }
    const TNTLM_Msg2_Info info = NtlmParseChallenge(QString::fromLatin1(FHttpTunnelAuthChallenge));
    QString domain, user;
    NtlmSplitUserCode(FHttpTunnelUsercode, domain, user);
    // The domain from the challenge fills in only when the user code names none. A name containing
    // '@' already carries its domain and is left as it is.
    if (domain.isEmpty() && !user.contains(QLatin1Char('@')))
        domain = info.Domain;
    const QString answer =
        NtlmAuthenticateMessage(domain, host, user, FHttpTunnelPassword, info, int(FHttpTunnelLmCompatLevel));
    ResetTunnelExchange();
    // The answer is the last step of the login, so another 407 in this state fails the tunnel.
    FHttpTunnelState = htsWaitResp2;
    SendTunnelText(RequestLine() + "\r\nProxy-Authorization: NTLM " + answer.toLatin1() + "\r\n\r\n");
}

// ---------------------------------------------------------------------------
// Responses

bool TCustomHttpTunnelWSocket::TriggerDataAvailable(uint16_t ErrCode)
{
    // Once the tunnel stands, data events belong to the application; before that they feed the
    // reply parser and the application sees none of them.
    if (FHttpTunnelState == htsData)
        return TCustomWSocket::TriggerDataAvailable(ErrCode);
    // The range test relies on the three waiting states being declared next to each other and in
    // this order.
    if (FHttpTunnelState >= htsWaitResp0 && FHttpTunnelState <= htsWaitResp2) {
        if (ErrCode != 0) {
            FHttpTunnelLastResponse = "THttpTunnelWSocket - DataAvailable error";
            FailTunnel(ErrCode);
            return false;
        }
    } else {
        FHttpTunnelLastResponse = "THttpTunnelWSocket - Fatal: Invalid state in TriggerDataAvailable";
        FailTunnel(FHttpTunnelStatusCode);
        return false;
    }
    if (FHttpTunnelBuf.size() != FHttpTunnelBufSize)
        FHttpTunnelBuf.resize(FHttpTunnelBufSize);
    const int free = FHttpTunnelBufSize - FHttpTunnelRcvdCnt;
    if (free <= 0) {
        // No room for even one byte (a zero buffer size): no line can ever end.
        FHttpTunnelLastResponse = "Received header line too long. Increase HttpTunnelBufferSize.";
        FailTunnel(21000);
        return true;
    }
    // New bytes are added behind those of an unfinished line, so a line may arrive in several
    // pieces.
    const int n = TCustomWSocket::DoRecv(FHttpTunnelBuf.data() + FHttpTunnelRcvdCnt, free, 0);
    if (n <= 0)
        return true;
    FHttpTunnelRcvdCnt += n;
    ProcessTunnelBuffer();
    return true;
}

// Moves the bytes from From onward to the front and drops those before it: with 120 bytes held and
// From at 80, the last 40 move to index 0 and the count becomes 40. The ranges can overlap, hence
// memmove.
void TCustomHttpTunnelWSocket::KeepHeldBytes(int From)
{
    if (From <= 0)
        return;
    const int rest = FHttpTunnelRcvdCnt - From;
    if (rest > 0)
        std::memmove(FHttpTunnelBuf.data(), FHttpTunnelBuf.constData() + From, size_t(rest));
    FHttpTunnelRcvdCnt = std::max(rest, 0);
}

void TCustomHttpTunnelWSocket::ProcessTunnelBuffer()
{
    // Parsing a line can send a new request, fail the tunnel or close the socket, and each of
    // these empties the buffer. A changed number means that pos no longer fits the contents and
    // the loop must stop.
    const uint32_t exchange = FHttpTunnelExchange;
    int pos = 0;
    for (;;) {
        if (FHttpTunnelWaitingBody) {
            if (FHttpTunnelChunked) {
                bool done = false, failed = false;
                pos = SkipChunked(pos, done, failed);
                // FailTunnel has already cleared the buffer, so nothing is left to keep.
                if (failed)
                    return;
                if (!done)
                    break;
                FHttpTunnelChunked = false;
            } else {
                // A body may span many reads. With 3000 bytes announced and 900 held, all 900 are
                // dropped, 2100 remain to be skipped, and the next data event goes on from there.
                const int take = std::min(FHttpTunnelContentLength, FHttpTunnelRcvdCnt - pos);
                pos += take;
                FHttpTunnelContentLength -= take;
                if (FHttpTunnelContentLength > 0)
                    break;
            }
            FHttpTunnelWaitingBody = false;
            // Bytes after the body stay for the application.
            KeepHeldBytes(pos);
            pos = 0;
            // The reply is judged only after its body is skipped; on a connection that stays open,
            // leftover body bytes would otherwise be read as the next status line.
            EvaluateTunnelResponse();
            if (FHttpTunnelExchange == exchange && FHttpTunnelState == htsData) {
                FHttpTunnelRcvdIdx = 0;
                if (FHttpTunnelRcvdCnt > 0 && FState == wsConnected)
                    PostSelectMessage(FD_READ, 0);
            }
            return;
        }
        const char* data = FHttpTunnelBuf.constData();
        const void* lf = std::memchr(data + pos, '\n', size_t(FHttpTunnelRcvdCnt - pos));
        if (!lf)
            break;
        const int end = int(static_cast<const char*>(lf) - data);
        // Lines may end in CR LF or in LF alone; an empty line marks the end of the headers in
        // either form.
        int lineEnd = end;
        if (lineEnd > pos && data[lineEnd - 1] == '\r')
            --lineEnd;
        const QByteArray line(data + pos, lineEnd - pos);
        pos = end + 1;
        const bool goOn = ParseTunnelResponseLine(line);
        if (FHttpTunnelExchange != exchange || !goOn)
            return; // a new request went out, or the tunnel failed or closed
        if (FHttpTunnelState == htsData) {
            // Whatever follows the empty line is the first data from the destination and stays at
            // the front for DoRecv.
            KeepHeldBytes(pos);
            FHttpTunnelRcvdIdx = 0;
            if (FHttpTunnelRcvdCnt > 0 && FState == wsConnected)
                PostSelectMessage(FD_READ, 0);
            return;
        }
    }
    KeepHeldBytes(pos);
    // Finished lines have been moved out, so a full buffer here holds one line without an end, and
    // no room is left to read that end.
    if (!FHttpTunnelWaitingBody && FHttpTunnelRcvdCnt >= FHttpTunnelBufSize) {
        FHttpTunnelLastResponse = "Received header line too long. Increase HttpTunnelBufferSize.";
        FailTunnel(21000);
    }
}

// Skips a chunked body byte by byte. The state lives in fields, so the body may break off anywhere
// between two reads. "5\r\nhello\r\n0\r\n\r\n" goes through size 5, five data bytes and their line
// end, size 0, then an empty line that sets htcsDone. The result is the position of the first byte
// not used.
int TCustomHttpTunnelWSocket::SkipChunked(int Pos, bool& Done, bool& Failed)
{
    const char* data = FHttpTunnelBuf.constData();
    while (Pos < FHttpTunnelRcvdCnt && FHttpTunnelChunkState != htcsDone) {
        const char c = data[Pos];
        switch (FHttpTunnelChunkState) {
        case htcsGetSize: {
            const int v = HexValue(c);
            if (v < 0) {
                // The character is not consumed, because it may be the '\n' that htcsGetExt is
                // looking for.
                FHttpTunnelChunkState = htcsGetExt;
                break;
            }
            if (FHttpTunnelChunkSize > kMaxChunkSize) {
                FHttpTunnelLastResponse = "Chunk size too large";
                Failed = true;
                FailTunnel(21000);
                return Pos;
            }
            FHttpTunnelChunkSize = FHttpTunnelChunkSize * 16 + v;
            ++Pos;
            break;
        }
        case htcsGetExt:
            ++Pos;
            if (c == '\n') {
                FHttpTunnelChunkRcvd = 0;
                // A chunk of size 0 ends the data, and only trailer lines can follow it.
                FHttpTunnelChunkState = FHttpTunnelChunkSize > 0 ? htcsGetData : htcsGetBoundary;
            }
            break;
        case htcsGetData:
            if (FHttpTunnelChunkLineEnd) {
                ++Pos;
                if (c == '\n') {
                    FHttpTunnelChunkLineEnd = false;
                    FHttpTunnelChunkSize = 0;
                    FHttpTunnelChunkState = htcsGetSize;
                }
            } else {
                const int take = std::min(FHttpTunnelChunkSize - FHttpTunnelChunkRcvd, FHttpTunnelRcvdCnt - Pos);
                Pos += take;
                FHttpTunnelChunkRcvd += take;
                if (FHttpTunnelChunkRcvd >= FHttpTunnelChunkSize)
                    FHttpTunnelChunkLineEnd = true;
            }
            break;
        case htcsGetBoundary:
            // Trailer lines up to the empty line that ends the body.
            ++Pos;
            if (c == '\n') {
                // FHttpTunnelChunkRcvd counts the characters of the current trailer line here,
                // with '\r' left out, so 0 at a '\n' means an empty line.
                if (FHttpTunnelChunkRcvd == 0)
                    FHttpTunnelChunkState = htcsDone;
                FHttpTunnelChunkRcvd = 0;
            } else if (c != '\r') {
                ++FHttpTunnelChunkRcvd;
            }
            break;
        case htcsDone: break;
        }
    }
    Done = FHttpTunnelChunkState == htcsDone;
    return Pos;
}

// Takes one line without its line end. False means that parsing must stop, usually because
// FailTunnel ran; true may also mean that a new request went out, which the caller notices by the
// exchange number.
bool TCustomHttpTunnelWSocket::ParseTunnelResponseLine(const QByteArray& Line)
{
    if (LogOptionOn(loWsockDump))
        WriteDebugLog(loWsockDump, LogPrefix() + QStringLiteral("HTTP tunnel response: ") + QString::fromLatin1(Line));

    if (Line.isEmpty()) {
        // An announced body is skipped first, and ProcessTunnelBuffer evaluates the reply
        // afterwards; without one it is judged at once.
        if (FHttpTunnelContentLength > 0 || FHttpTunnelChunked) {
            FHttpTunnelWaitingBody = true;
            if (FHttpTunnelChunked) {
                FHttpTunnelChunkState = htcsGetSize;
                FHttpTunnelChunkSize = 0;
                FHttpTunnelChunkRcvd = 0;
                FHttpTunnelChunkLineEnd = false;
            }
            return true;
        }
        return EvaluateTunnelResponse();
    }

    if (FHttpTunnelStatusCode == 21000) {
        // "HTTP/1.1 200" has exactly 12 characters, the least a usable status line can have. The
        // version digit is at index 7, and the search for the status starts at index 8.
        if (Line.size() < 12 || !StartsWithNoCase(Line, "HTTP/1.")) {
            FailTunnel(21000);
            return false;
        }
        FHttpTunnelChunked = false;
        if (Line[7] == '0') {
            FHttpTunnelProto = htp10;
            if (FComponentOptions.Contains(wsoNoHttp10Tunnel)) {
                FHttpTunnelLastResponse = "Proxy server must support HTTP/1.1";
                FailTunnel(21002);
                return false;
            }
        }
        // HTTP/1.1 keeps connections open by default and HTTP/1.0 does not; a Proxy-Connection
        // header further down can change either.
        FHttpTunnelKeepsAlive = FHttpTunnelProto == htp11;
        FHttpTunnelLastResponse = Line;
        qsizetype i = 8;
        while (i < Line.size() && Line[i] == ' ')
            ++i;
        int status = 0;
        int digits = 0;
        // A fourth digit is read on purpose of the range check: "2000" becomes 2000 and is
        // refused, where three digits would have made it 200.
        while (i < Line.size() && Line[i] >= '0' && Line[i] <= '9' && digits < 4) {
            status = status * 10 + (Line[i] - '0');
            ++i;
            ++digits;
        }
        // Only a real status code counts; 21000 + status must stay a valid code.
        if (status < 100 || status > 599) {
            FailTunnel(21000);
            return false;
        }
        FHttpTunnelStatusCode = uint16_t(status);
        return true;
    }

    // The least length, 26, is that of "Transfer-Encoding: chunked"; the limits of the header
    // tests below are likewise fitted to their shortest useful values.
    if (StartsWithNoCase(Line, "Transfer-Encoding:") && Line.size() >= 26) {
        if (StartsWithNoCase(HeaderValue(Line), "chunked"))
            FHttpTunnelChunked = true;
    } else if (StartsWithNoCase(Line, "Proxy-Connection:") && Line.size() >= 23) {
        const QByteArray v = HeaderValue(Line);
        if (StartsWithNoCase(v, "keep-alive"))
            FHttpTunnelKeepsAlive = true;
        else if (StartsWithNoCase(v, "close"))
            FHttpTunnelKeepsAlive = false;
    } else if (StartsWithNoCase(Line, "Content-Length:") && Line.size() > 15) {
        const QByteArray v = HeaderValue(Line);
        for (char c : v) {
            if (c < '0' || c > '9')
                break;
            // The sum is formed in 64 bits so that an overflow can be seen before it is stored:
            // 214748364 followed by an 8 gives 2147483648, one more than an int holds.
            const int64_t next = int64_t(FHttpTunnelContentLength) * 10 + (c - '0');
            if (next > 0x7FFFFFFF) {
                FHttpTunnelLastResponse = "Content-Length too large";
                FailTunnel(21000);
                return false;
            }
            FHttpTunnelContentLength = int(next);
        }
    } else if (StartsWithNoCase(Line, "Proxy-Authenticate:") && Line.size() >= 24 && FHttpTunnelStatusCode == 407) {
        const QByteArray v = HeaderValue(Line);
        if (StartsWithNoCase(v, "Digest") && v.size() >= 20) {
            DigestParseChallenge(QString::fromLatin1(AfterWord(v, 6)), *FHttpTunnelAuthDigestInfo);
            // A digest with an unsupported algorithm is still listed among the offered methods for
            // the error event, but EvaluateTunnelResponse will not choose it.
            FHttpTunnelAuthDigestValid = DigestAlgorithmSupported(*FHttpTunnelAuthDigestInfo);
            FHttpTunnelServerAuthTypes.Include(htsatDigest);
        } else if (StartsWithNoCase(v, "Basic")) {
            FHttpTunnelServerAuthTypes.Include(htsatBasic);
        } else if (StartsWithNoCase(v, "NTLM")) {
            // The proxy sends its NTLM challenge only in reply to the negotiate message. The
            // length tells a line with a challenge from one that merely offers NTLM.
            if (FHttpTunnelState == htsWaitResp1 && Line.size() > 100)
                FHttpTunnelAuthChallenge = AfterWord(v, 4);
            if (FHttpTunnelState == htsWaitResp0 || FHttpTunnelState == htsWaitResp1)
                FHttpTunnelServerAuthTypes.Include(htsatNtlm);
        }
    }
    return true;
}

// Decides what follows a complete reply. Apart from 200, only a 407 with a further login step left
// keeps the attempt going; any other status fails the tunnel.
bool TCustomHttpTunnelWSocket::EvaluateTunnelResponse()
{
    if (FHttpTunnelStatusCode == 200) {
        // The state changes before the event, because the application may send or receive from
        // within its handler and must then reach the plain socket.
        FHttpTunnelState = htsData;
        FHttpTunnelAuthDigestCached = FHttpTunnelCurAuthType == htatDigest;
        TriggerSessionConnected(0);
        return true;
    }
    const bool ntlm = FHttpTunnelServerAuthTypes.Contains(htsatNtlm);
    const bool digest = FHttpTunnelServerAuthTypes.Contains(htsatDigest) && FHttpTunnelAuthDigestValid;
    const bool basic = FHttpTunnelServerAuthTypes.Contains(htsatBasic);
    const THttpTunnelAuthType cur = FHttpTunnelCurAuthType;
    if (FHttpTunnelStatusCode == 407 && (cur == htatDetect || cur == htatDigest || cur == htatNtlm)) {
        // Without keep-alive the next step needs a new connection. That works only after a request
        // without login; an NTLM exchange already begun can't move to another connection and fails
        // below.
        if (!FHttpTunnelKeepsAlive) {
            THttpTunnelReconnectRequest request = htrrNone;
            if (FHttpTunnelState == htsWaitResp0) {
                // Detection takes the strongest method offered, so a password
                // goes out in clear text only when nothing else is offered.
                if (cur == htatDetect)
                    request = ntlm ? htrrNtlm1 : digest ? htrrDigest : basic ? htrrBasic : htrrNone;
                else if (cur == htatDigest && digest)
                    request = htrrDigest;
            }
            if (request != htrrNone) {
                // State and request are set before the close. TriggerSessionClosed then neither
                // reports a failure nor passes the close on, and ResetSocketValues keeps the
                // addresses.
                FHttpTunnelState = htsData;
                FHttpTunnelStatusCode = 21000;
                FHttpTunnelReconnectRequest = request;
                if (!FHttpTunnelCloseNotified)
                    InternalClose(false, 0);
                return false;
            }
        } else if (cur == htatDetect) {
            // Same order of preference as for the reconnect. Each of these requests sets a
            // definite login type, so detection does not run again on the next 407.
            if (ntlm) {
                SendTunnelRequestNtlmNegotiate();
                return true;
            }
            if (digest) {
                SendTunnelRequestDigest();
                return true;
            }
            if (basic) {
                SendTunnelRequestBasic();
                return true;
            }
        } else if (cur == htatNtlm && ntlm && FHttpTunnelState == htsWaitResp1) {
            if (!NtlmParseChallenge(QString::fromLatin1(FHttpTunnelAuthChallenge)).SrvRespOk) {
                // No usable challenge: nothing to answer.
                FailTunnel(FHttpTunnelStatusCode);
                return false;
            }
            SendTunnelRequestNtlmAnswer();
            return true;
        } else if (cur == htatDigest && digest &&
                   (FHttpTunnelState == htsWaitResp0 || FHttpTunnelState == htsWaitResp1)) {
            SendTunnelRequestDigest();
            return true;
        }
    }
    FailTunnel(FHttpTunnelStatusCode);
    return false;
}

void TCustomHttpTunnelWSocket::FailTunnel(int ErrCode)
{
    // HTTP status codes are moved into the tunnel's own range, 407 becoming 21407. Larger codes,
    // such as socket errors and the 21000 series, stay as they are.
    if (ErrCode <= 599)
        ErrCode += 21000;
    // The error event comes first, while the offered methods and the last response still describe
    // the failed reply.
    TriggerHttpTunnelError(static_cast<uint16_t>(ErrCode));
    // The state has to be htsData before the calls below, or the close would count as another
    // failed negotiation. The login type returns to the configured one, so the next connect can
    // detect afresh.
    FHttpTunnelState = htsData;
    FHttpTunnelReconnectRequest = htrrNone;
    FHttpTunnelCurAuthType = FHttpTunnelAuthType;
    FHttpTunnelRcvdCnt = 0;
    FHttpTunnelRcvdIdx = 0;
    FHttpTunnelWaitingBody = false;
    ++FHttpTunnelExchange;
    // The application waits for its connect to complete, so it gets that event with the error code
    // before the socket is closed.
    TriggerSessionConnected(static_cast<uint16_t>(ErrCode));
    InternalClose(false, static_cast<uint16_t>(ErrCode));
}

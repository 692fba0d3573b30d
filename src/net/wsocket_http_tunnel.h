// The socket through an HTTP proxy: CONNECT to the destination, reading the
// proxy's answer, Basic, Digest or NTLM login on a 407, reconnecting when the
// proxy closes between login rounds; the connect event fires on the 200.
// Without a tunnel server every operation passes through.
#include "net/wsocket.h"

#ifndef VESK_NET_WSOCKET_HTTP_TUNNEL_H
#define VESK_NET_WSOCKET_HTTP_TUNNEL_H

#include <QByteArray>
#include <QString>
#include <functional>

// Puts a proxy login between the TCP connection and the application by overriding the connect,
// receive and close hooks of TCustomWSocket. The proxy's answer is gathered in FHttpTunnelBuf and
// parsed line by line, its body is skipped, and the result leads to another request or to failure.
// Parser position, body counters and login state live in fields because an answer can be spread
// over several read events.
enum THttpTunnelAuthType : uint8_t { htatDetect, htatNone, htatBasic, htatDigest, htatNtlm };
// The order differs from THttpTunnelAuthType, so values must be mapped by name and not cast:
// Digest is 2 here but 3 there, and NTLM is 1 here but 4 there.
enum THttpTunnelServerAuthType : uint8_t { htsatBasic, htsatNtlm, htsatDigest };
using THttpTunnelServerAuthTypes = TNetSet<THttpTunnelServerAuthType>;

using THttpTunnelErrorEvent = std::function<void(TCustomWSocket* Sender, uint16_t ErrCode,
                                                 THttpTunnelServerAuthTypes TunnelServerAuthTypes,
                                                 const QString& Msg)>;

// Incomplete here, so the destructor has to be defined where the full type is known, or the
// unique_ptr member could not delete it.
struct TAuthDigestResponseInfo;

class TCustomHttpTunnelWSocket : public TCustomWSocket
{
public:
    explicit TCustomHttpTunnelWSocket(TNetComponent* AOwner = nullptr);
    ~TCustomHttpTunnelWSocket() override;

    THttpTunnelAuthType HttpTunnelAuthType() const { return FHttpTunnelAuthType; }
    void SetHttpTunnelAuthType(THttpTunnelAuthType Value);
    QString HttpTunnelPassword() const { return FHttpTunnelPassword; }
    void SetHttpTunnelPassword(const QString& Value);
    QString HttpTunnelPort() const;
    void SetHttpTunnelPort(const QString& Value);
    QString HttpTunnelServer() const;
    void SetHttpTunnelServer(const QString& Value);
    QString HttpTunnelUsercode() const { return FHttpTunnelUsercode; }
    void SetHttpTunnelUsercode(const QString& Value);
    THttpTunnelAuthType HttpTunnelCurrentAuthType() const { return FHttpTunnelCurAuthType; }
    int HttpTunnelBufferSize() const { return FHttpTunnelBufSize; }
    void SetHttpTunnelBufferSize(int Value);
    QString HttpTunnelLastResponse() const;
    uint32_t HttpTunnelLmCompatLevel() const { return FHttpTunnelLmCompatLevel; }
    void SetHttpTunnelLmCompatLevel(uint32_t Value) { FHttpTunnelLmCompatLevel = Value; }
    THttpTunnelState HttpTunnelState() const { return FHttpTunnelState; }
    THttpTunnelServerAuthTypes HttpTunnelServerAuthTypes() const { return FHttpTunnelServerAuthTypes; }

    THttpTunnelErrorEvent OnHttpTunnelError;
    TSessionConnected OnHttpTunnelConnected;

    void Connect() override;
    void Listen() override;
    void RaiseSocketException(const QString& Msg) override;
    void WndProc(TMessage& Msg) override;
    int MessageNumberCount() override;
    void AllocateMessageNumbers() override;
    void FreeMessageNumbers() override;

protected:
    // InternalClose runs this last, after TriggerSessionClosed, so a close handler still sees the
    // old values.
    void ResetSocketValues() override;
    void HandleSessionConnected(uint16_t ErrCode) override;
    // The handle may be gone or still open: InternalClose calls this with FHSocket already -1,
    // EndWhenSent before it closes the socket.
    void TriggerSessionClosed(uint16_t ErrCode) override;
    // Returning false makes ASyncReceive read up to 1024 bytes through DoRecv and drop them.
    bool TriggerDataAvailable(uint16_t ErrCode) override;
    void Do_FD_CLOSE(TMessage& Msg) override;
    // ReceiveStrA sizes its buffer from this count: 40 gives a 40-byte read, 0 a try with 255, and
    // a negative count an empty result.
    int GetRcvdCount() override;
    // Receive and PeekData both end up here; a peek comes with Flags 2 and must leave the bytes in
    // place for the next read.
    int DoRecv(void* Buffer, int BufferSize, int Flags) override;
    virtual void TriggerHttpTunnelConnected(uint16_t ErrCode);
    virtual void TriggerHttpTunnelError(uint16_t ErrCode);
    // Whether a SOCKS proxy is set as well (the SOCKS layer answers).
    virtual bool SocksProxyAssigned() const { return false; }
    bool HttpTunnelServerAssigned() const { return FHttpTunnelServerAssigned; }
    void ClearHttpTunnelServer();

    void ResetTunnelExchange();
    void SendTunnelRequestPlain();
    void SendTunnelRequestBasic();
    void SendTunnelRequestDigest();
    void SendTunnelRequestNtlmNegotiate();
    // NTLM authenticates the connection, not the single request, so the answer must go out on the
    // connection that brought the challenge.
    void SendTunnelRequestNtlmAnswer();
    bool ParseTunnelResponseLine(const QByteArray& Line);
    bool EvaluateTunnelResponse();
    void FailTunnel(int ErrCode);
    void WMHttpTunnelReconnect();

private:
    QByteArray RequestLine() const;
    void SendTunnelText(const QByteArray& Text);
    void ProcessTunnelBuffer();
    // Body skipping; each returns the read position after what it took.
    int SkipChunked(int Pos, bool& Done, bool& Failed);
    void KeepHeldBytes(int From);
    void ResetDigestState();

    QByteArray FHttpTunnelAuthChallenge;
    bool FHttpTunnelAuthDigestCached = false;
    bool FHttpTunnelAuthDigestValid = false;
    QString FHttpTunnelAuthDigestHash;
    std::unique_ptr<TAuthDigestResponseInfo> FHttpTunnelAuthDigestInfo;
    THttpTunnelAuthType FHttpTunnelAuthType = htatNone;
    QByteArray FHttpTunnelBuf;
    int FHttpTunnelBufSize = 1024;
    bool FHttpTunnelChunked = false;
    // Chunk sizes are hexadecimal: after a size line of 1a, 26 data bytes follow, and with 10
    // received 16 are still to be skipped.
    int FHttpTunnelChunkRcvd = 0;
    int FHttpTunnelChunkSize = 0;
    THttpTunnelChunkState FHttpTunnelChunkState = htcsGetSize;
    bool FHttpTunnelChunkLineEnd = false; // skipping the line end after a chunk's data
    bool FHttpTunnelCloseNotified = false;
    int FHttpTunnelContentLength = 0;
    THttpTunnelAuthType FHttpTunnelCurAuthType = htatNone;
    // True matches HTTP/1.1, where a connection persists unless a header says otherwise.
    bool FHttpTunnelKeepsAlive = true;
    QByteArray FHttpTunnelLastResponse;
    uint32_t FHttpTunnelLmCompatLevel;
    THttpTunnelReconnectRequest FHttpTunnelReconnectRequest = htrrNone;
    QString FHttpTunnelPassword;
    QByteArray FHttpTunnelPort;
    bool FHttpTunnelPortAssigned = false;
    THttpTunnelProto FHttpTunnelProto = htp11;
    int FHttpTunnelRcvdCnt = 0;
    int FHttpTunnelRcvdIdx = 0;
    QByteArray FHttpTunnelServer;
    bool FHttpTunnelServerAssigned = false;
    THttpTunnelServerAuthTypes FHttpTunnelServerAuthTypes;
    THttpTunnelState FHttpTunnelState = htsData;
    // Starts above the three-digit HTTP range, so it cannot pass for a received 200 or 407.
    uint16_t FHttpTunnelStatusCode = 21000;
    QString FHttpTunnelUsercode;
    bool FHttpTunnelWaitingBody = false;
    uint32_t FMsg_WM_TUNNEL_RECONNECT = 0;
    // Counts exchange resets, so the parser notices that a line it handed
    // on started a new request or closed the socket.
    uint32_t FHttpTunnelExchange = 0;
};

#endif

// The socket through a SOCKS 4, 4A or 5 proxy (with user name and password
// for version 5), and the proxy URL that sets either this proxy or the HTTP
// tunnel. Without a SOCKS server every operation passes through.
#include "net/wsocket_http_tunnel.h"

#ifndef VESK_NET_WSOCKET_SOCKS_H
#define VESK_NET_WSOCKET_SOCKS_H

#include <QByteArray>
#include <QString>
#include <functional>

using TSocksErrorEvent = std::function<void(TCustomWSocket* Sender, int Error, const QString& Msg)>;
using TSocksAuthStateEvent = std::function<void(TCustomWSocket* Sender, TSocksAuthState AuthState)>;

class TCustomSocksWSocket : public TCustomHttpTunnelWSocket
{
public:
    explicit TCustomSocksWSocket(TNetComponent* AOwner = nullptr);

    QString SocksLevel() const { return FSocksLevel; }
    void SetSocksLevel(const QString& Value);
    QString SocksServer() const { return FSocksServer; }
    virtual void SetSocksServer(const QString& Value);
    QString SocksPort() const { return FSocksPort; }
    virtual void SetSocksPort(const QString& Value);
    QString SocksUsercode() const { return FSocksUsercode; }
    void SetSocksUsercode(const QString& Value) { FSocksUsercode = Value; }
    QString SocksPassword() const { return FSocksPassword; }
    void SetSocksPassword(const QString& Value) { FSocksPassword = Value; }
    TSocksAuthentication SocksAuthentication() const { return FSocksAuthentication; }
    void SetSocksAuthentication(TSocksAuthentication Value) { FSocksAuthentication = Value; }
    QString ProxyURL() const { return FProxyURL; }
    void SetProxyURL(const QString& Value);
    TSocksState SocksState() const { return FSocksState; }
    // What a version 5 proxy reported as its bound address and port.
    QString BoundAddr() const { return QString::fromLatin1(FBoundAddr); }
    QString BoundPort() const { return QString::fromLatin1(FBoundPort); }

    TSessionConnected OnSocksConnected;
    TSocksErrorEvent OnSocksError;
    TSocksAuthStateEvent OnSocksAuthState;

    void Connect() override;
    void Listen() override;

protected:
    void ResetSocketValues() override;
    void HandleSessionConnected(uint16_t ErrCode) override;
    void TriggerSessionClosed(uint16_t ErrCode) override;
    bool TriggerDataAvailable(uint16_t ErrCode) override;
    int GetRcvdCount() override;
    int DoRecv(void* Buffer, int BufferSize, int Flags) override;
    bool SocksProxyAssigned() const override { return FSocksServerAssigned; }
    virtual void TriggerSocksConnected(uint16_t ErrCode);
    virtual void TriggerSocksError(int Error, const QString& Msg);
    virtual void TriggerSocksAuthState(TSocksAuthState AuthState);

    void SetSocks(const QString& Host, const QString& Port, const QString& User, const QString& Pass);
    void SetHTTPTunnel(const QString& Host, const QString& Port, const QString& User, const QString& Pass);

private:
    void SocksSendGreeting();
    void SocksSendAuthentication();
    void SocksSendConnectRequest();
    void SocksSend(const QByteArray& Data, bool Secret = false);
    void SocksFail(int Error, const QString& Msg);
    bool SocksSucceeded();
    // Reads what fits into the reply buffer up to aLimit bytes in all.
    int ReadReply(int aLimit);

    TSocksState FSocksState = socksData;
    QString FSocksServer;
    QString FSocksLevel = QStringLiteral("5");
    QString FSocksPort;
    bool FSocksPortAssigned = false;
    bool FSocksServerAssigned = false;
    QString FSocksUsercode;
    QString FSocksPassword;
    TSocksAuthentication FSocksAuthentication = socksNoAuthentication;
    uint8_t FSocksAuthNumber = 0;
    QByteArray FBoundAddr;
    QByteArray FBoundPort;
    // The longest reply: a version 5 reply with a 255-byte name (7 + 255).
    static constexpr int kRcvBufSize = 262;
    char FRcvBuf[kRcvBufSize] = {};
    int FRcvCnt = 0;
    int FSocksRcvdCnt = 0;
    int FSocksRcvdPtr = 0;
    QString FProxyURL;
};

#endif

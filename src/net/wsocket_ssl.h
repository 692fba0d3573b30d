// The TLS layer of the socket: its settings, state and session description,
// and the pass-through of every socket operation while TLS is off (SslEnable
// false, or a proxy still negotiating in plain text).
#include "net/wsocket_socks.h"

#ifndef VESK_NET_WSOCKET_SSL_H
#define VESK_NET_WSOCKET_SSL_H

#include "net/x509_list.h"

#include "net/openssl_calls.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TSslContext;
class TX509Base;
struct TSslCallbacks;


// The values are the answers OpenSSL expects from a server-name callback.
enum TTlsExtError : uint8_t { teeOk, teeAlertWarning, teeAlertFatal, teeNoAck };
using TSslSessionIdContext = QString;

// What the peer's ClientHello carried (server side).
struct TClientHelloData
{
    QString ServerName;
    QString PunyServerName;
    TTlsExtError SslTlsExtErr = teeOk;
    bool Sslv2 = false;
    uint32_t LegacyVersion = 0;
    std::vector<uint16_t> SuppVersions;
    QByteArray Random;
    QByteArray SessionId;
    QByteArray CipherSuites;
    std::vector<uint32_t> ExtnList;
    int32_t ExtnTotal = 0;
    QByteArray AlpnRaw;
    QString AlpnList;
    std::vector<uint16_t> EllipCurves;
    std::vector<uint16_t> SigAlgos;
    std::vector<uint16_t> ECPoints;
    QByteArray Renegotiate;
    QByteArray StatusRequest;
    QByteArray KeyShare;
    QByteArray PSKExchMode;
    QByteArray PSKData;
    QByteArray CliCertType;
    QByteArray SrvCertType;
};

using TSslVerifyPeerEvent = std::function<void(TCustomWSocket* Sender, int& Ok, TX509Base* Cert)>;
using TSslHandshakeDoneEvent =
    std::function<void(TCustomWSocket* Sender, uint16_t ErrCode, TX509Base* PeerCert, bool& Disconnect)>;
using TSslShutDownComplete = std::function<void(TCustomWSocket* Sender, bool Bidirectional, int ErrCode)>;
using TSslSvrNewSession = std::function<void(TCustomWSocket* Sender, void* SslSession, void* SessId, int Idlen,
                                             bool& AddToInternalCache)>;
using TSslSvrGetSession = std::function<void(TCustomWSocket* Sender, void*& SslSession, void* SessId, int Idlen,
                                             bool& IncRefCount)>;
using TSslCliGetSession = std::function<void(TCustomWSocket* Sender, void*& SslSession, bool& FreeSession)>;
using TSslCliNewSession =
    std::function<void(TCustomWSocket* Sender, void* SslSession, bool WasReused, bool& IncRefCount)>;
using TSslSetSessionIDContext = std::function<void(TCustomWSocket* Sender, TSslSessionIdContext& SessionIDContext)>;
using TSslServerNameEvent = std::function<void(TCustomWSocket* Sender, TSslContext*& Ctx, TTlsExtError& ErrCode)>;
using TSslCliCertRequest = std::function<void(TCustomWSocket* Sender, TX509Base*& Cert)>;
using TSslProtoMsgEvent = std::function<void(TCustomWSocket* Sender, const QString& Info, int Sending, int Version,
                                             int ContentType, const uint8_t* Buffer, int BuffSize)>;
using TSslAlpnSelect = std::function<void(TCustomWSocket* Sender, const QStringList& ProtoList, QString& SelProto,
                                          TTlsExtError& ErrCode)>;
// Raises an exception of the wanted class with the given message.
using TSslExceptionClass = void (*)(const QString& Msg);

// Debug rendering of bytes: 32..126 as themselves, any other byte as "$",
// two hexadecimal digits and a blank.
QString DataToPrintable(const void* Data, int Len);
// The next number of the process-wide counter of numbered log lines.
int NextSslLogCounter();

class TCustomSslWSocket : public TCustomSocksWSocket
{
public:
    explicit TCustomSslWSocket(TNetComponent* AOwner = nullptr);
    ~TCustomSslWSocket() override;

    // Settings.
    bool SslEnable() const { return FSslEnable; }
    void SetSslEnable(bool Value) { FSslEnable = Value; }
    TSslContext* SslContext() const { return FSslContext; }
    void SetSslContext(TSslContext* Value);
    TSslMode SslMode() const { return FSslMode; }
    void SetSslMode(TSslMode Value) { FSslMode = Value; }
    bool ExplizitSsl() const { return FExplizitSsl; }
    void SetExplizitSsl(bool Value) { FExplizitSsl = Value; }
    QString SslServerName() const { return FSslServerName; }
    void SetSslServerName(const QString& Value) { FSslServerName = Value; }
    const QStringList& SslAcceptableHosts() const { return FSslAcceptableHosts; }
    void SetSslAcceptableHosts(const QStringList& Value);
    void SetAcceptableHostsList(const QString& SemiColonSeparatedList);
    // Nil until protocols were assigned.
    const QStringList* SslAlpnProtocols() const { return FSslAlpnProtoList.get(); }
    void SetSslAlpnProtocols(const QStringList* ProtoList);
    QByteArray OcspStapleRaw() const { return FOcspStapleRaw; }
    void SetOcspStapleRaw(const QByteArray& Value) { FOcspStapleRaw = Value; }

    // State and session description.
    TSslState SslState() const { return FSSLState; }
    uint32_t LastSslError() const { return FLastSslError; }
    void* SSL() const { return FSsl; }
    bool SslInRenegotiation() const { return FSslInRenegotiation; }
    TX509List* SslCertChain() const { return FSslCertChain.get(); }
    TX509Base* SslPeerCert() { return GetSslPeerCert(); }
    int OcspStapleStatus() const { return FOcspStapleStatus; }
    QString SslVersion() const { return FSslVersion; }
    QString SslCipher() const { return FSslCipher; }
    int SslTotalBits() const { return FSslTotalBits; }
    int SslSecretBits() const { return FSslSecretBits; }
    int SslHandshakeErr() const { return FSslHandshakeErr; }
    QString SslHandshakeRespMsg() const { return FSslHandshakeRespMsg; }
    QString SslCipherDesc() const { return FSslCipherDesc; }
    QString SslEncryption() const { return FSslEncryption; }
    QString SslKeyExchange() const { return FSslKeyExchange; }
    QString SslMessAuth() const { return FSslMessAuth; }
    QString SslCertPeerName() const { return FSslCertPeerName; }
    QString SslKeyAuth() const { return FSslKeyAuth; }
    QString SslGroupName() const { return FSslGroupName; }
    QString SslAlpnProto() const { return FSslAlpnProtoRcvd; }
    const TClientHelloData& CliHelloData() const { return FCliHelloData; }
    int SslVerifyResult() const { return FSslVerifyResult; }
    int SslVersNum() const { return FSslVersNum; }
    bool SslInitialized() const { return FSslInitialized; }
    // Bytes handed to Send that have not reached the network: the socket's
    // own queue and, with TLS, the plain bytes waiting to be encrypted.
    int64_t UnsentByteCount();
    bool SslOK();
    bool SslSessionReused();
    // Renegotiation is not offered.
    bool SslRenegotiatePending() { return false; }
    bool SslStartRenegotiation() { return false; }

    // Events.
    TSslShutDownComplete OnSslShutDownComplete;
    TSslVerifyPeerEvent OnSslVerifyPeer;
    TSslCliCertRequest OnSslCliCertRequest;
    TSslHandshakeDoneEvent OnSslHandshakeDone;
    TSslSvrNewSession OnSslSvrNewSession;
    TSslSvrGetSession OnSslSvrGetSession;
    TSslCliGetSession OnSslCliGetSession;
    TSslCliNewSession OnSslCliNewSession;
    TSslSetSessionIDContext OnSslSetSessionIDContext;
    TSslServerNameEvent OnSslServerName;
    TSslAlpnSelect OnSslAlpnSelect;
    TSslProtoMsgEvent OnSslProtoMsg;

    // Frees the TLS objects of the connection and resets the session
    // description; nothing while a connection is being set up or one of the
    // socket's OpenSSL callbacks runs.
    void ResetSSL();
    void ResetSslDelayed();
    // Takes (and gives back) this socket's reference on the OpenSSL libraries.
    void InitializeSsl();
    void FinalizeSsl();
    // Records OpenSSL's error queue and raises ExceptionClass with it.
    virtual void RaiseSslError(TSslExceptionClass ExceptionClass, const QString& CustomMsg);
    void HandleSslError();

    // Starts the TLS handshake on the current connection as client or as
    // server; both raise when setting it up fails.
    void StartSslHandshake();
    void AcceptSslHandshake();
    // A bidirectional TLS shutdown started from the message loop; the TCP
    // connection stays open for plain text once it completes.
    void SslBiShutDownAsync();
    bool PostSslShutDown(int How);
    // Cipher names, each followed by CR LF.
    QString SslGetSupportedCiphers(bool Supported, bool Remote);
    QString SslBytesToCiphers(const QByteArray& CList);
    bool SocketDataPending();

    void Close() override;
    void Listen() override;
    int64_t Accept() override;
    void Dup(int64_t NewHSocket) override;
    void Shutdown(int How) override;
    void Resume() override;
    void PutDataInSendBuffer(const void* Data, int Len) override;
    void WndProc(TMessage& Msg) override;
    int MessageNumberCount() override;
    void AllocateMessageNumbers() override;
    void FreeMessageNumbers() override;
    void ThreadAttach() override;

protected:
    void Notification(TNetComponent* AComponent, TNetOperation Operation) override;
    virtual void TriggerSslHandshakeDone(uint16_t ErrCode);
    virtual void TriggerSslVerifyPeer(int& Ok, TX509Base* Cert);
    virtual void TriggerSslShutDownComplete(int ErrCode);
    virtual void TriggerSslServerName(TSslContext*& Ctx, TTlsExtError& ErrCode);
    virtual void TriggerSslAlpnSelect(const QStringList& ProtoList, QString& SelProto, TTlsExtError& ErrCode);
    TX509Base* GetSslPeerCert();

    void TryToSend() override;
    void ResetSocketValues() override;
    void InternalClose(bool bShut, uint16_t Error) override;
    void InternalAbort(uint16_t Error) override;
    int GetRcvdCount() override;
    void TriggerSessionConnected(uint16_t ErrCode) override;
    int DoRecv(void* Buffer, int BufferSize, int Flags) override;
    void Do_FD_CONNECT(TMessage& Msg) override;
    void Do_FD_READ(TMessage& Msg) override;
    void Do_FD_WRITE(TMessage& Msg) override;
    void Do_FD_ACCEPT(TMessage& Msg) override;
    void Do_FD_CLOSE(TMessage& Msg) override;
    void DupConnected() override;

    // True when TLS does the data path: SslEnable and no proxy negotiating.
    bool SslActive() const;
    // The common start of both handshake roles.
    void BeginSslHandshake(bool ClientMode);
    void InitSSLConnection(bool ClientMode, SSL_CTX* pSSLContext);
    void SetSslCallbacks(SSL_CTX* pSSLContext);
    void GetAlpnProtoRcvd();
    bool TriggerEvent(TSslEvent Event, uint16_t ErrCode);
    void TriggerEvents();
    void PutDataInSslBuffer(const void* Data, int Len);
    // Encrypts what it can of the span while the pair surely takes a whole
    // record, and queues the rest in the send list (list locked). True when
    // some of it was encrypted.
    bool SendSslSpan();
    // Queues the span as it is (list locked).
    void QueueSslSendSpan();
    void SslInternalShutdown(int How);
    bool SslShutdownCompleted(int How);
    // Plain bytes wait in the send list (or Send's span) on an established
    // session without network error: an end of the sending side waits for them.
    bool SslSendWaits();
    // Bytes for the peer anywhere on the way out: the send list, the engine's
    // output and the core's queue.
    bool SslBytesLeft();
    // After the application's Shutdown(1): the close-notify left and the
    // peer has not ended yet, so its data is still read.
    bool SslReadSideOpen();
    bool EndWaitsForPeer() override;
    bool SendingEnded() override;
    // Sets Winsock's last error and LastError alike.
    void SetBothLastErrors(int Code);
    // A TLS read the engine refused without asking to retry: an explicit
    // session that may end (aEndsSession) drops back to plain data, anything
    // else closes with 10053. aWhere names the caller in the error log.
    void SslReadFailed(bool aEndsSession, const char* aWhere);
    void SwitchSslContext(TSslContext* Ctx, bool ForServerNameCallback);
    // Thin wrappers of the BIO calls: 0 for a nil BIO, a debug line each.
    int my_BIO_ctrl_pending(void* b);
    int my_BIO_read(void* b, void* buf, int len);
    long my_BIO_ctrl(void* b, int cmd, long larg, void* parg);
    int my_BIO_ctrl_get_write_guarantee(void* b);
    int my_BIO_ctrl_get_read_request(void* b);
    int my_BIO_write(void* b, const void* buf, int len);
    bool my_BIO_should_retry(void* b);
    // The network side of the pair in place: the next run of bytes to send
    // (nread0) or of room to receive into (nwrite0), then how much of it was
    // used (nread, nwrite). No copy through a staging buffer.
    int my_BIO_nread0(void* b, char** buf);
    int my_BIO_nread(void* b, int len);
    int my_BIO_nwrite0(void* b, char** buf);
    int my_BIO_nwrite(void* b, int len);
    // The debug line of a wrapper: a query's result, or a transfer's (with
    // its bytes in a dump log).
    void LogBioCall(const char* aCall, void* b, long aResult);
    void LogBioTransfer(const char* aCall, void* b, const void* buf, int len, int aResult);
    int my_WSocket_recv(int64_t s, void* buf, int len, int flags);
    int my_RealSend(const void* buf, int len);
    QString GetBioName(void* b) const;
    // Ends a callback that ran the application's code: a handle closed
    // meanwhile gets its TLS objects freed from the message loop.
    void LeaveSslCallback();

    // The TLS work of a message.
    virtual void WMSslAsyncSelect(TMessage& Msg);
    virtual void WMBiSslShutDown(TMessage& Msg);
    virtual void WMTriggerSslShutDownCompleted(TMessage& Msg);
    void DeleteSslBufferedData();
    void SslLog(TLogOption LogOption, const QString& Msg);

    // Fields, in the order the layer keeps them.
    TSslContext* FSslContext = nullptr; // not owned
    TX509Class FX509Class = &CreateX509Base;
    std::unique_ptr<TX509List> FSslCertChain;
    std::unique_ptr<TX509Base> FSslPeerCert;
    TSslMode FSslMode = sslModeClient;
    std::unique_ptr<TNetBufferHandler> FSslBufList;
    bool FExplizitSsl = false;
    bool bSslAllSent = true;
    bool FMayTriggerFD_Read = true;
    bool FMayTriggerFD_Write = true;
    bool FMayTriggerDoRecv = true;
    bool FMayTriggerSslTryToSend = true;
    bool FCloseCalled = false;
    // The application's close waits for the send list: the close-notify
    // follows the last plain byte handed to Send.
    bool FCloseAfterSend = false;
    // A one-way TLS shutdown (its How, or -1) that waits for the send list:
    // the application's Shutdown or the answer to the peer's close-notify.
    int32_t FSslShutdownWhenSent = -1;
    // The application ended its sending side (Shutdown or Close): Send is
    // refused meanwhile.
    bool FSslShutdownAsked = false;
    // The application ended its sending side only (Shutdown(1)): the reading
    // side stays open after the close-notify until the peer ends. Before
    // TLS 1.3 the peer may drop its answer, and the close says so.
    bool FSslReadAfterShutdown = false;
    TSslPendingEvents FPendingSslEvents;
    int32_t FSslIntShutDown = 0;
    int32_t FShutDownHow = 1;
    bool FSslEnable = false;
    uint32_t FLastSslError = 0;
    bool FSslInRenegotiation = false;
    int32_t FSslBioWritePendingBytes = -1;
    // Send's bytes, still in the caller's memory: TryToSend encrypts them
    // from there and copies only what the engine cannot take now.
    const char* FSslSendSpan = nullptr;
    int FSslSendSpanLen = 0;
    // While the span is encrypted, bytes a handler sends meanwhile wait here
    // and go to the send list after the span's rest.
    bool FSslSpanBusy = false;
    QByteArray FSslSpanLater;
    bool FSendPending = false;
    bool FSslBiShutDownFlag = false;
    int32_t FNetworkError = 0;
    bool FSslInitialized = false;
    bool FHandshakeDone = false;
    bool FHandshakeEventDone = false;
    int32_t FSslHandshakeErr = 0;
    QString FSslHandshakeRespMsg;
    int32_t FSslVersNum = 0;
    TSslState FSSLState = sslNone;
    bool FSsl_In_CB = false;
    void* FSsl = nullptr;
    void* FSslBio = nullptr;
    void* FIBio = nullptr;
    void* FNBio = nullptr;
    QStringList FSslAcceptableHosts;
    int32_t FSslVerifyResult = -1;
    QString FSslVersion = QStringLiteral("Unknown");
    QString FSslCipher = QStringLiteral("Unknown");
    QString FSslCipherDesc;
    QString FSslEncryption;
    QString FSslKeyExchange;
    QString FSslMessAuth;
    QString FSslCertPeerName;
    QString FSslKeyAuth;
    QString FSslGroupName;
    int32_t FSslTotalBits = 0;
    int32_t FSslSecretBits = 0;
    bool FSslSupportsSecureRenegotiation = false;
    uint32_t FMsg_WM_TRIGGER_DATASENT = 0;
    uint32_t FMsg_WM_SSL_ASYNCSELECT = 0;
    uint32_t FMsg_WM_RESET_SSL = 0;
    uint32_t FMsg_WM_BI_SSL_SHUTDOWN = 0;
    uint32_t FMsg_WM_TRIGGER_SSL_SHUTDOWN_COMPLETED = 0;
    int32_t FHandShakeCount = 0;
    QString FSslServerName;
    QByteArray FAlpnProtoAnsi;
    QString FSslAlpnProtoRcvd;
    TClientHelloData FCliHelloData;
    QByteArray FOcspStapleRaw;
    int32_t FOcspStapleStatus = -1;
    std::unique_ptr<QStringList> FSslAlpnProtoList;

private:
    friend struct TSslCallbacks;
    void ReleaseTlsMessageNumbers();
};

#endif

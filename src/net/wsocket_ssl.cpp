/*
 * Lays the TLS layer over the SOCKS socket: its settings, window messages, error texts and the
 * life of its OpenSSL objects. WndProc turns five message numbers of its own into calls and passes
 * other messages down. ResetSSL brings the connection back to sslNone, dropping buffered data and
 * freeing the SSL object and its BIOs, so it has to run while OpenSSL is loaded. InitializeSsl and
 * FinalizeSsl frame that time with one library reference per socket, tracked in FSslInitialized.
 */
#include "net/wsocket.h"

#include "net/net_logger.h"
#include "net/openssl_loader.h"
#include "net/openssl_support.h"
#include "net/send_buffer.h"
#include "net/ssl_context.h"
#include "net/x509_base.h"

#include "net/openssl_calls.h"

#include <atomic>

namespace {

// Numbers the debug lines built with a format; only orders log lines.
std::atomic<int> gSslLogCounter{0};

// Gives the low 32 bits in decimal, enough to tell objects apart in the log: 0x7FF612345678 is
// shown as 305419896, which is 0x12345678.
QString PointerLow32(const void* p)
{
    return QString::number(quint32(reinterpret_cast<quintptr>(p) & 0xFFFFFFFFu));
}

} // namespace

// Keeps bytes 32 to 126 as characters and writes the others as a dollar sign, two hex digits and a
// space: "OK" with CR and LF becomes "OK$0D $0A ". Null data or a length of 0 or less gives an
// empty string.
QString DataToPrintable(const void* Data, int Len)
{
    QString out;
    if (!Data || Len <= 0)
        return out;
    const auto* p = static_cast<const uint8_t*>(Data);
    out.reserve(Len);
    for (int i = 0; i < Len; ++i) {
        if (p[i] >= 32 && p[i] <= 126)
            out += QChar(p[i]);
        else
            out += QStringLiteral("$%1 ").arg(p[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

int NextSslLogCounter()
{
    return ++gSslLogCounter;
}

// ---------------------------------------------------------------------------
// Construction and destruction

TCustomSslWSocket::TCustomSslWSocket(TNetComponent* AOwner) : TCustomSocksWSocket(AOwner)
{
    FSslEnable = false;
    FSslContext = nullptr;
    FSslAcceptableHosts.clear();
    FSslCertChain = std::make_unique<TX509List>(nullptr, true);
    FX509Class = &CreateX509Base;
    FMayTriggerFD_Read = true;
    FMayTriggerFD_Write = true;
    FMayTriggerDoRecv = true;
    FMayTriggerSslTryToSend = true;
    // The layers below took the window before this layer existed; take it
    // again so that this layer's message numbers are allocated too.
    DeallocateWindow();
    AllocateWindow();
    // Runs before FSslBufList exists; DeleteSslBufferedData accepts that and returns at once.
    ResetSSL();
    FSslBufList = std::make_unique<TNetBufferHandler>();
    FSslBufList->SetBufSize(GSslBufferSize);
}

// The order counts. Clearing the context withdraws the free notification, so the context does not
// call back into a dead object. FinalizeSsl comes last and resets once more, by then without a
// buffer list.
TCustomSslWSocket::~TCustomSslWSocket()
{
    FSslPeerCert.reset();
    SetSslContext(nullptr);
    // Our message numbers go while our overrides still exist; the layers
    // below give back theirs.
    ReleaseTlsMessageNumbers();
    DeleteSslBufferedData();
    FSslBufList.reset();
    FSslCertChain.reset();
    FSslAlpnProtoList.reset();
    FinalizeSsl();
}

void TCustomSslWSocket::Notification(TNetComponent* AComponent, TNetOperation Operation)
{
    TCustomSocksWSocket::Notification(AComponent, Operation);
    // The context is not owned here. When it is destroyed first, the pointer has to be dropped, or
    // SetSslContext would later use a dead object to withdraw the notification.
    if (Operation == opRemove && AComponent == FSslContext)
        FSslContext = nullptr;
}

// ---------------------------------------------------------------------------
// Settings

void TCustomSslWSocket::SetSslContext(TSslContext* Value)
{
    if (Value == FSslContext)
        return;
    if (FSslContext)
        FSslContext->RemoveFreeNotification(this);
    if (Value)
        Value->FreeNotification(this);
    FSslContext = Value;
}

void TCustomSslWSocket::SetSslAcceptableHosts(const QStringList& Value)
{
    FSslAcceptableHosts = Value;
}

void TCustomSslWSocket::SetAcceptableHostsList(const QString& SemiColonSeparatedList)
{
    FSslAcceptableHosts.clear();
    for (const QString& piece : SemiColonSeparatedList.split(QLatin1Char(';'))) {
        const QString host = piece.trimmed();
        if (!host.isEmpty())
            FSslAcceptableHosts.append(host);
    }
}

// Copies the list, so the caller keeps its own. A null pointer leaves the current protocols alone,
// while an empty list replaces them with none.
void TCustomSslWSocket::SetSslAlpnProtocols(const QStringList* ProtoList)
{
    if (!ProtoList)
        return;
    if (!FSslAlpnProtoList)
        FSslAlpnProtoList = std::make_unique<QStringList>();
    if (FSslAlpnProtoList->join(QStringLiteral("\r\n")) != ProtoList->join(QStringLiteral("\r\n")))
        *FSslAlpnProtoList = *ProtoList;
}

// Creates an empty certificate object through FX509Class on first use. The socket keeps ownership,
// so callers must not delete the result.
TX509Base* TCustomSslWSocket::GetSslPeerCert()
{
    if (!FSslPeerCert)
        FSslPeerCert.reset(FX509Class(nullptr, nullptr));
    return FSslPeerCert.get();
}

bool TCustomSslWSocket::SslOK()
{
    return FSsl && SSL_get_state(static_cast<::SSL*>(FSsl)) == TLS_ST_OK;
}

bool TCustomSslWSocket::SslSessionReused()
{
    if (!FSslEnable || !FSsl)
        return false;
    return SSL_session_reused(static_cast<::SSL*>(FSsl)) == 1;
}

// ---------------------------------------------------------------------------
// Messages

int TCustomSslWSocket::MessageNumberCount()
{
    // The 5 must match the numbers taken in AllocateMessageNumbers and given back in
    // ReleaseTlsMessageNumbers; a new message means changing all three, and WndProc too.
    return TCustomSocksWSocket::MessageNumberCount() + 5;
}

void TCustomSslWSocket::AllocateMessageNumbers()
{
    TCustomSocksWSocket::AllocateMessageNumbers();
    FMsg_WM_TRIGGER_DATASENT = FWndHandler->AllocateMsgHandler(this);
    FMsg_WM_SSL_ASYNCSELECT = FWndHandler->AllocateMsgHandler(this);
    FMsg_WM_RESET_SSL = FWndHandler->AllocateMsgHandler(this);
    FMsg_WM_BI_SSL_SHUTDOWN = FWndHandler->AllocateMsgHandler(this);
    FMsg_WM_TRIGGER_SSL_SHUTDOWN_COMPLETED = FWndHandler->AllocateMsgHandler(this);
}

// Kept apart from FreeMessageNumbers so that the destructor can give back this layer's numbers
// alone. Without a window handler there is nothing to release.
void TCustomSslWSocket::ReleaseTlsMessageNumbers()
{
    if (!FWndHandler)
        return;
    FWndHandler->UnregisterMessage(FMsg_WM_TRIGGER_DATASENT);
    FWndHandler->UnregisterMessage(FMsg_WM_SSL_ASYNCSELECT);
    FWndHandler->UnregisterMessage(FMsg_WM_RESET_SSL);
    FWndHandler->UnregisterMessage(FMsg_WM_BI_SSL_SHUTDOWN);
    FWndHandler->UnregisterMessage(FMsg_WM_TRIGGER_SSL_SHUTDOWN_COMPLETED);
}

void TCustomSslWSocket::FreeMessageNumbers()
{
    ReleaseTlsMessageNumbers();
    TCustomSocksWSocket::FreeMessageNumbers();
}

// The numbers are assigned at run time, so a chain of comparisons is used instead of a switch. The
// test against 0 keeps message 0 from matching a field that holds 0. Standard exceptions end here
// and go to HandleBgException rather than into the message loop.
void TCustomSslWSocket::WndProc(TMessage& Msg)
{
    try {
        const uint32_t m = Msg.Msg;
        if (m != 0 && m == FMsg_WM_SSL_ASYNCSELECT)
            WMSslAsyncSelect(Msg);
        else if (m != 0 && m == FMsg_WM_TRIGGER_DATASENT)
            TriggerDataSent(0);
        else if (m != 0 && m == FMsg_WM_RESET_SSL)
            ResetSSL();
        else if (m != 0 && m == FMsg_WM_BI_SSL_SHUTDOWN)
            WMBiSslShutDown(Msg);
        else if (m != 0 && m == FMsg_WM_TRIGGER_SSL_SHUTDOWN_COMPLETED)
            WMTriggerSslShutDownCompleted(Msg);
        else
            TCustomSocksWSocket::WndProc(Msg);
    } catch (const std::exception& e) {
        HandleBgException(e, QStringLiteral("TCustomSslWSocket.WndProc: Msg ") + QString::number(Msg.Msg));
    }
}

// Posts the reset instead of running it, so ResetSSL is called from WndProc after the current call
// has returned and no longer uses the TLS objects.
void TCustomSslWSocket::ResetSslDelayed()
{
    NetPostMessage(Handle(), FMsg_WM_RESET_SSL, 0, 0);
}

// ---------------------------------------------------------------------------
// Logging and errors

void TCustomSslWSocket::SslLog(TLogOption LogOption, const QString& Msg)
{
    // A message that starts with a space is used as it is and others get one, so both styles leave
    // one space after the trimmed prefix.
    if (LogOptionOn(LogOption))
        WriteDebugLog(LogOption, LogPrefix().trimmed() + (Msg.startsWith(QLatin1Char(' ')) ? Msg : QLatin1Char(' ') + Msg));
}

// Does not return: either ExceptionClass throws its own type or the throw at the end does. The
// error code is peeked before the queue text is fetched, and a custom message goes in front of
// that text.
void TCustomSslWSocket::RaiseSslError(TSslExceptionClass ExceptionClass, const QString& CustomMsg)
{
    FLastSslError = static_cast<uint32_t>(ERR_peek_error());
    FSslHandshakeRespMsg = OpenSslErrorQueueText(true);
    if (!CustomMsg.isEmpty())
        FSslHandshakeRespMsg = CustomMsg + QStringLiteral(" - ") + FSslHandshakeRespMsg;
    const QString text = QStringLiteral("\r\n") + FSslHandshakeRespMsg + QStringLiteral("\r\n");
    if (ExceptionClass)
        ExceptionClass(text);
    // Without a raiser, or one that returns, the operation still ends here.
    throw EOpenSslError(text);
}

void TCustomSslWSocket::HandleSslError()
{
    // Called before every engine call: an empty queue needs no clearing.
    FLastSslError = static_cast<uint32_t>(ERR_peek_error());
    // FLastSslError is now 0, but the handshake error and text of an earlier failure are kept for
    // whoever reports them later.
    if (FLastSslError == 0)
        return;
    FSslHandshakeErr = static_cast<int32_t>(FLastSslError);
    FSslHandshakeRespMsg = OpenSslErrorQueueText(true);
    if (LogOptionOn(loSslErr) || LogOptionOn(loSslInfo))
        WriteDebugLog(loSslErr, QStringLiteral("%1 HandleSslError handle=%2  [%3] %4")
                                    .arg(LogPrefix().trimmed())
                                    .arg(FHSocket)
                                    .arg(NextSslLogCounter())
                                    .arg(FSslHandshakeRespMsg));
}

// ---------------------------------------------------------------------------
// OpenSSL reference and the connection's TLS objects

void TCustomSslWSocket::InitializeSsl()
{
    if (FSslInitialized)
        return;
    LoadOpenSsl();
    FSslInitialized = true;
}

void TCustomSslWSocket::FinalizeSsl()
{
    if (!FSslInitialized)
        return;
    // Must come before the unload, because freeing the SSL object and the BIOs calls into the
    // library.
    ResetSSL();
    UnloadOpenSsl();
    FSslInitialized = false;
}

// Adds what waits in the layers below to what this layer still holds: the buffer list, the span
// being sent and the bytes queued after it. This layer's parts are read under the list's lock.
int64_t TCustomSslWSocket::UnsentByteCount()
{
    int64_t n = BufferedByteCount();
    if (FSslBufList) {
        FSslBufList->Lock();
        n += FSslBufList->ByteCount() + FSslSendSpanLen + FSslSpanLater.size();
        FSslBufList->UnLock();
    }
    return n;
}

void TCustomSslWSocket::DeleteSslBufferedData()
{
    if (!FSslBufList)
        return;
    FSslBufList->Lock();
    FSslBufList->DeleteAllData();
    FSslBufList->UnLock();
}

// Can be called repeatedly: each pointer is set to null after its object is freed, so a second
// call finds nothing left to free. The settings, such as the context and the acceptable hosts, are
// kept.
void TCustomSslWSocket::ResetSSL()
{
    // In these two situations nothing is reset and the caller gets no sign of it, so the TLS
    // objects may still exist after the call.
    if (FSsl_In_CB || FSSLState == sslHandshakeInit)
        return;
    if (LogOptionOn(loSslInfo))
        SslLog(loSslInfo, QStringLiteral(" ResetSslSession starting handle=") + QString::number(FHSocket));
    try {
        DeleteSslBufferedData();
        FSslVersion = QStringLiteral("Unknown");
        FSslCipher = QStringLiteral("Unknown");
        FSslTotalBits = 0;
        FSslSecretBits = 0;
        FSslVersNum = 0;
        FHandshakeEventDone = false;
        FHandshakeDone = false;
        FSslCipherDesc.clear();
        FSslEncryption.clear();
        FSslKeyExchange.clear();
        FSslMessAuth.clear();
        FSslBioWritePendingBytes = -1;
        FSslShutdownWhenSent = -1;
        FSslShutdownAsked = false;
        FSslReadAfterShutdown = false;
        FSslInRenegotiation = false;
        FNetworkError = 0;
        FSSLState = sslNone;
        FHandShakeCount = 0;
        FSslSupportsSecureRenegotiation = false;
        if (FSsl) {
            if (LogOptionOn(loSslInfo))
                SslLog(loSslInfo, QStringLiteral("ResetSslSession SetShutDown FSsl handle=") + PointerLow32(FSsl));
            // Freeing it must send nothing.
            SSL_set_shutdown(static_cast<::SSL*>(FSsl), SSL_SENT_SHUTDOWN);
        }
        if (FSslBio) {
            if (LogOptionOn(loSslInfo))
                SslLog(loSslInfo, QStringLiteral("ResetSslSession FSslBio handle=") + PointerLow32(FSslBio));
            BIO_free(static_cast<BIO*>(FSslBio));
            FSslBio = nullptr;
        }
        if (FNBio) {
            if (LogOptionOn(loSslInfo))
                SslLog(loSslInfo, QStringLiteral("ResetSslSession FNBio handle=") + PointerLow32(FNBio));
            BIO_free(static_cast<BIO*>(FNBio));
            FNBio = nullptr;
        }
        if (FIBio) {
            if (LogOptionOn(loSslInfo))
                SslLog(loSslInfo, QStringLiteral("ResetSslSession Fibio handle=") + PointerLow32(FIBio));
            BIO_free(static_cast<BIO*>(FIBio));
            FIBio = nullptr;
        }
        if (FSsl) {
            if (LogOptionOn(loSslInfo))
                SslLog(loSslInfo, QStringLiteral("ResetSslSession Close FSsl handle=") + PointerLow32(FSsl));
            SSL_free(static_cast<::SSL*>(FSsl));
            FSsl = nullptr;
        }
    } catch (const std::exception& e) {
        HandleBgException(e, QStringLiteral("Fatal exception in ResetSSL"));
    }
    if (LogOptionOn(loSslInfo))
        SslLog(loSslInfo, QStringLiteral(" ResetSslSession Done"));
}

// ---------------------------------------------------------------------------
// Connection events

void TCustomSslWSocket::ResetSocketValues()
{
    // The TLS objects go first, then the layers below reset their own values.
    ResetSSL();
    TCustomSocksWSocket::ResetSocketValues();
}

void TCustomSslWSocket::Do_FD_ACCEPT(TMessage& Msg)
{
    if (LogOptionOn(loSslInfo))
        SslLog(loSslInfo, QStringLiteral(" Do_FD_ACCEPT handle=") + QString::number(FHSocket));
    // Goes straight to TCustomWSocket, past the SOCKS and tunnel classes; Accept below does the
    // same.
    TCustomWSocket::Do_FD_ACCEPT(Msg);
}

void TCustomSslWSocket::DupConnected()
{
    if (LogOptionOn(loSslInfo))
        SslLog(loSslInfo, QStringLiteral(" DupConnected"));
    TCustomSocksWSocket::DupConnected();
}

void TCustomSslWSocket::Listen()
{
    TCustomSocksWSocket::Listen();
    if (LogOptionOn(loSslInfo))
        SslLog(loSslInfo, QStringLiteral(" Listening"));
}

int64_t TCustomSslWSocket::Accept()
{
    return TCustomWSocket::Accept();
}

// ---------------------------------------------------------------------------
// Triggers

void TCustomSslWSocket::TriggerSslVerifyPeer(int& Ok, TX509Base* Cert)
{
    // Ok is passed by reference so that the handler can overrule the verdict; without a handler it
    // keeps the caller's value.
    if (OnSslVerifyPeer)
        OnSslVerifyPeer(this, Ok, Cert);
}

void TCustomSslWSocket::TriggerSslShutDownComplete(int ErrCode)
{
    if (OnSslShutDownComplete)
        OnSslShutDownComplete(this, FSslBiShutDownFlag, ErrCode);
}

void TCustomSslWSocket::TriggerSslServerName(TSslContext*& Ctx, TTlsExtError& ErrCode)
{
    // The handler may replace both the context and the error code. Without one they stay as the
    // caller set them, so the caller has to fill in defaults first; the same holds for
    // TriggerSslAlpnSelect.
    if (OnSslServerName)
        OnSslServerName(this, Ctx, ErrCode);
}

void TCustomSslWSocket::TriggerSslAlpnSelect(const QStringList& ProtoList, QString& SelProto, TTlsExtError& ErrCode)
{
    if (OnSslAlpnSelect)
        OnSslAlpnSelect(this, ProtoList, SelProto, ErrCode);
}

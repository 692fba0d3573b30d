// The TLS engine of the socket: connection setup and handshake result, the
// synthetic event pump, the receive and send paths, and the TLS shutdown.
// OpenSSL talks to its side of a BIO pair; the pumps move bytes between the
// network side of the pair and the handle.
#include "net/wsocket.h"

#include "net/idna.h"
#include "net/net_logger.h"
#include "net/net_utils.h"
#include "net/net_utils_address.h"
#include "net/openssl_loader.h"
#include "net/openssl_support.h"
#include "net/send_buffer.h"
#include "net/socket_calls.h"
#include "net/ssl_cert_routines.h"
#include "net/ssl_context.h"
#include "net/ssl_root_store.h"
#include "net/x509_base.h"
#include "platform/code_pages.h"

#include "net/openssl_calls.h"

#include <memory>
#include <mutex>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace wsocket_detail;

namespace {

// Each half of the pair holds four full records with room to spare: a 64 KB
// Send is encrypted in one go and goes out in one write, and one read takes
// several records from the socket.
constexpr int kPairSize = 4 * (16384 + 1024);
// Room a record may need beyond its plain bytes (header, padding, tag).
constexpr int kRecordSlack = 1024;
// Do_FD_READ clamps a staged read to this same constant, 32767 bytes, so a receive cannot run past
// the buffer allocated below.
constexpr int kStageSize = 2 * 16384 - 1;
// Socket reads one read event may make while the handler keeps up.
constexpr int kReadRounds = 32;
// Records one write event may send while the socket takes them.
constexpr int kWriteRounds = 16;

// The staging buffer of one pump call. It is written before it is read, so
// it is not cleared first: clearing 32 KB on every call outweighed the few
// hundred bytes a handshake record moves through it.
struct TStageBuffer
{
    std::unique_ptr<char[]> Bytes = std::make_unique_for_overwrite<char[]>(kStageSize);
    char* data() { return Bytes.get(); }
};

::SSL* S(void* p) { return static_cast<::SSL*>(p); }
// Handles come in as void pointers, so the compiler cannot tell an SSL passed to B from a BIO
// passed to S; the caller has to pick the right cast.
BIO* B(void* p) { return static_cast<BIO*>(p); }

// The message packs the event in the low 16 bits of LParam and the error in the next 16. With
// LParam 0x27450020 the event is 0x20 and the error 0x2745, which is 10053.
uint16_t SelectErrorOf(const TMessage& Msg) { return static_cast<uint16_t>((Msg.LParam >> 16) & 0xFFFF); }

// The value after Key in an OpenSSL cipher description, up to the next blank
// or line feed, at most 99 characters.
QString DescValue(const QString& Desc, const QString& Key)
{
    // Takes the first match. For a description ending in "Enc=AESGCM(256) Mac=AEAD" and a line
    // feed, the key "Mac=" gives "AEAD", with the line feed ending the value. A missing key gives
    // a null string, not an error.
    const qsizetype at = Desc.indexOf(Key);
    if (at < 0)
        return QString();
    const qsizetype start = at + Key.size();
    qsizetype end = start;
    while (end < Desc.size() && Desc[end] != QLatin1Char(' ') && Desc[end] != QLatin1Char('\n'))
        ++end;
    return Desc.mid(start, std::min<qsizetype>(end - start, 99));
}

// Used for log lines. The table is indexed by the enum's numeric value, so a state inserted or
// moved in TSocketState needs the same change here. A value past the ten names prints as its
// number, 10 as "10".
QString StateNameOf(TSocketState s)
{
    static const char* const names[] = {"Invalid", "Opened", "Bound", "Connecting", "SocksConnected",
                                        "Connected", "Accepting", "Listening", "Closed", "DnsLookup"};
    const int i = int(s);
    return i >= 0 && i < int(std::size(names)) ? QString::fromLatin1(names[i]) : QString::number(i);
}

} // namespace

extern "C" {
// C linkage, because SetSslCallbacks hands this to SSL_CTX_set_verify, which takes a C function
// pointer. No socket is passed along; InitSSLConnection stores the socket in slot 0 of the SSL's
// ex data.
int VeskPeerVerifyCallback(int ok, X509_STORE_CTX* ctx);
void VeskInfoCallback(const ::SSL* ssl, int where, int ret);
}
void VeskInstallContextCallbacks(SSL_CTX* ctx, TCustomSslWSocket* sock, bool ocsp);
void VeskInstallConnectionCallbacks(TCustomSslWSocket* sock, ::SSL* ssl, bool client, bool clientCertCb,
                                    bool tlsExtDebug, bool protoMsg);

// ---------------------------------------------------------------------------
// Small helpers

bool TCustomSslWSocket::SslActive() const
{
    // TLS starts only after the SOCKS and HTTP tunnel dialogues are over, since those travel in
    // the clear. The overridden read, write and close methods test this first and fall through to
    // the base class while it is false.
    return FSslEnable && SocksState() == socksData && HttpTunnelState() == htsData;
}

// Callers may look at either the thread's last error or the member, so both are set together.
// Where TriggerEvents runs first, this comes after it, because the events may change both values.
void TCustomSslWSocket::SetBothLastErrors(int Code)
{
    wsb::SetLastError(Code);
    FLastError = Code;
}

// A handler may close the socket from inside an OpenSSL callback. The flag is lowered first and
// the delayed reset runs afterwards, once the handle is seen to be gone.
void TCustomSslWSocket::LeaveSslCallback()
{
    FSsl_In_CB = false;
    if (FHSocket == -1)
        ResetSslDelayed();
}

// The null test in front of each comparison keeps a null argument from matching a member that is
// null as well; it falls through to "bio".
QString TCustomSslWSocket::GetBioName(void* b) const
{
    if (b && b == FIBio)
        return QStringLiteral("ibio");
    if (b && b == FNBio)
        return QStringLiteral("nbio");
    if (b && b == FSslBio)
        return QStringLiteral("sslbio");
    return QStringLiteral("bio");
}

// The option is tested before any string is built, so a run without this log level neither formats
// the line nor advances the log counter.
void TCustomSslWSocket::LogBioCall(const char* aCall, void* b, long aResult)
{
    if (LogOptionOn(loSslDevel))
        WriteDebugLog(loSslDevel, QStringLiteral("%1 %2(%3) = %4   [%5]")
                                      .arg(LogPrefix().trimmed(), QLatin1String(aCall), GetBioName(b))
                                      .arg(aResult)
                                      .arg(NextSslLogCounter()));
}

void TCustomSslWSocket::LogBioTransfer(const char* aCall, void* b, const void* buf, int len, int aResult)
{
    // The bytes themselves only in a dump log, and only when the debug line
    // without them is not written.
    const bool devel = LogOptionOn(loSslDevel);
    // With only the dump option on, a result of 0 or below has no bytes to show and leaves no
    // line.
    if (!devel && !(LogOptionOn(loSslDump) && aResult > 0))
        return;
    QString line = QStringLiteral("%1 %2(%3, 0x%4, %5) = %6   [%7]")
                       .arg(LogPrefix().trimmed(), QLatin1String(aCall), GetBioName(b))
                       .arg(quintptr(buf), 0, 16)
                       .arg(len)
                       .arg(aResult)
                       .arg(NextSslLogCounter());
    // The length printed is the result, not the length asked for: past the result the buffer holds
    // nothing that belongs to this transfer.
    if (!devel)
        line += QStringLiteral(" Data:") + DataToPrintable(buf, aResult);
    WriteDebugLog(devel ? loSslDevel : loSslDump, line);
}

// A null BIO counts as empty, which lets the event code ask about a session already torn down
// without testing the pointer first.
int TCustomSslWSocket::my_BIO_ctrl_pending(void* b)
{
    if (!b)
        return 0;
    // OpenSSL keeps its error queue per thread and SSL_get_error consults it, so leftovers get
    // their turn before the new call, where they cannot be mistaken for its result.
    HandleSslError();
    const int r = int(BIO_ctrl_pending(B(b)));
    LogBioCall("BIO_ctrl_pending", b, r);
    return r;
}

int TCustomSslWSocket::my_BIO_read(void* b, void* buf, int len)
{
    if (!b)
        return 0;
    HandleSslError();
    const int r = BIO_read(B(b), buf, len);
    LogBioTransfer("BIO_read", b, buf, len, r);
    return r;
}

// Unlike the read and write wrappers this one does not call HandleSslError. InitSSLConnection
// clears the error queue itself right before it attaches the SSL through this call.
long TCustomSslWSocket::my_BIO_ctrl(void* b, int cmd, long larg, void* parg)
{
    if (!b)
        return 0;
    const long r = BIO_ctrl(B(b), cmd, larg, parg);
    if (LogOptionOn(loSslDevel)) {
        QString c;
        // The names serve the log line alone; the command was already carried out above, and one
        // not listed here prints as its number.
        switch (cmd) {
        case 10: c = QStringLiteral("BIO_CTRL_PENDING"); break;
        case 11: c = QStringLiteral("BIO_CTRL_FLUSH"); break;
        case 101: c = QStringLiteral("BIO_C_DO_STATE_MACHINE"); break;
        case 109: c = QStringLiteral("BIO_C_SET_SSL"); break;
        default: c = QString::number(cmd);
        }
        const QString a = (cmd == 109 && larg == 0) ? QStringLiteral("BIO_NOCLOSE") : QString::number(larg);
        WriteDebugLog(loSslDevel, QStringLiteral("%1 BIO_ctrl(%2, %3, %4, 0x%5) = %6   [%7]")
                                      .arg(LogPrefix().trimmed(), GetBioName(b), c, a)
                                      .arg(quintptr(parg), 0, 16)
                                      .arg(r)
                                      .arg(NextSslLogCounter()));
    }
    return r;
}

// Gives the number of bytes the next write to this half of the pair is sure to take. On FNBio that
// is room for bytes from the network, on FIBio room for encrypted bytes on their way out.
int TCustomSslWSocket::my_BIO_ctrl_get_write_guarantee(void* b)
{
    if (!b)
        return 0;
    HandleSslError();
    const int r = int(BIO_ctrl_get_write_guarantee(B(b)));
    LogBioCall("BIO_ctrl_get_write_guarantee", b, r);
    return r;
}

// Gives the number of bytes the other half last tried to read and did not get. Do_FD_READ uses it
// during a shutdown to take no more from the socket than the engine needs next.
int TCustomSslWSocket::my_BIO_ctrl_get_read_request(void* b)
{
    if (!b)
        return 0;
    HandleSslError();
    const int r = int(BIO_ctrl_get_read_request(B(b)));
    LogBioCall("BIO_ctrl_get_read_request", b, r);
    return r;
}

int TCustomSslWSocket::my_BIO_write(void* b, const void* buf, int len)
{
    if (!b)
        return 0;
    HandleSslError();
    const int r = BIO_write(B(b), buf, len);
    LogBioTransfer("BIO_write", b, buf, len, r);
    return r;
}

// The in-place calls log as the transfers they are: the lookup of the run
// is part of the read or write that follows it.
int TCustomSslWSocket::my_BIO_nread0(void* b, char** buf)
{
    if (!b)
        return 0;
    HandleSslError();
    // A look without consuming: buf is pointed at the run and its length returned, and the bytes
    // stay until my_BIO_nread. The pair is a ring, so a run stops at the wrap and the pending
    // bytes may need two rounds.
    return BIO_nread0(B(b), buf);
}

// Releases bytes found by my_BIO_nread0. The caller must be done with them first, as the engine
// may overwrite the space from here on; the pointer obtained here serves the log only.
int TCustomSslWSocket::my_BIO_nread(void* b, int len)
{
    if (!b)
        return 0;
    char* p = nullptr;
    const int r = BIO_nread(B(b), &p, len);
    LogBioTransfer("BIO_read", b, p, len, r);
    return r;
}

// Returns the unbroken free space at the write position, which can be less than all the free space
// when the ring wraps. Bytes stored there stay invisible to the engine until my_BIO_nwrite.
int TCustomSslWSocket::my_BIO_nwrite0(void* b, char** buf)
{
    if (!b)
        return 0;
    HandleSslError();
    return BIO_nwrite0(B(b), buf);
}

// Commits bytes already placed in the space that my_BIO_nwrite0 returned, so len must not exceed
// that space or the count really stored. Do_FD_READ passes what the socket delivered.
int TCustomSslWSocket::my_BIO_nwrite(void* b, int len)
{
    if (!b)
        return 0;
    char* p = nullptr;
    const int r = BIO_nwrite(B(b), &p, len);
    LogBioTransfer("BIO_write", b, p, len, r);
    return r;
}

// Tells a temporary refusal from a real failure after a read or write returned a negative value.
// Ask before the next operation on the same BIO, because that one resets the retry flags.
bool TCustomSslWSocket::my_BIO_should_retry(void* b)
{
    if (!b)
        return false;
    const int r = BIO_should_retry(B(b));
    LogBioCall("BIO_should_retry", b, r);
    return r != 0;
}

int TCustomSslWSocket::my_WSocket_recv(int64_t s, void* buf, int len, int flags)
{
    const int r = wsRecv(s, buf, len, flags);
    // Bytes from the network are activity, handshake records included.
    if (r > 0 && FCounter)
        FCounter->LastRecvTick = MilliTicks();
    if (LogOptionOn(loSslDevel))
        WriteDebugLog(loSslDevel, QStringLiteral("%1 Winsock recv( %2, 0x%3, %4, %5) = %6   [%7]")
                                      .arg(LogPrefix().trimmed())
                                      .arg(s)
                                      .arg(quintptr(buf), 0, 16)
                                      .arg(len)
                                      .arg(flags)
                                      .arg(r)
                                      .arg(NextSslLogCounter()));
    return r;
}

// Do_FD_WRITE takes the run from the pair straight to this call. A result of -1 has its reason in
// the thread's last error, and a result below len leaves the rest to the caller.
int TCustomSslWSocket::my_RealSend(const void* buf, int len)
{
    const int r = RealSend(buf, len);
    if (LogOptionOn(loSslDevel))
        WriteDebugLog(loSslDevel, QStringLiteral("%1 my_RealSend (0x%2, %3, %4) = %5   [%6]")
                                      .arg(LogPrefix().trimmed())
                                      .arg(FHSocket)
                                      .arg(quintptr(buf), 0, 16)
                                      .arg(len)
                                      .arg(r)
                                      .arg(NextSslLogCounter()));
    return r;
}

// ---------------------------------------------------------------------------
// Handshake start and connection setup

void TCustomSslWSocket::StartSslHandshake() { BeginSslHandshake(true); }

void TCustomSslWSocket::AcceptSslHandshake() { BeginSslHandshake(false); }

// Returns once the handshake has started, not when it is done: the remaining records travel
// through the read and write events, and the outcome arrives in TriggerSslHandshakeDone. A failure
// to start is reported to that same handler and then thrown, so callers have to clean up as well.
void TCustomSslWSocket::BeginSslHandshake(bool ClientMode)
{
    const QString name = ClientMode ? QStringLiteral("StartSslHandshake") : QStringLiteral("AcceptSslHandshake");
    if (LogOptionOn(loSslInfo))
        SslLog(loSslInfo, QStringLiteral(" %1 handle=%2").arg(name).arg(FHSocket));
    if (!FSslEnable)
        return;
    // Thrown outside the try block, so a missing context raises the exception without a handshake
    // event.
    if (!FSslContext)
        throw ESslContextException(QStringLiteral("SSL requires a context object"));
    // A session left from an earlier handshake goes first; InitSSLConnection overwrites FSsl and
    // the BIO pointers without freeing them.
    if (FSsl)
        ResetSSL();
    try {
        FSSLState = sslHandshakeInit;
        FSslMode = ClientMode ? sslModeClient : sslModeServer;
        if (!ClientMode)
            FHandshakeEventDone = false;
        // The context is set up on first use, so one shared by several sockets is not built again
        // for each connection.
        if (!FSslContext->IsCtxInitialized())
            FSslContext->InitContext();
        InitSSLConnection(ClientMode, FSslContext->SslCtxPtr());
    } catch (const std::exception& e) {
        FSSLState = sslNone;
        if (LogOptionOn(loSslErr))
            SslLog(loSslErr, QStringLiteral(" Fatal error %1 handle=%2 %3%4 %5")
                                 .arg(name)
                                 .arg(FHSocket)
                                 .arg(QString::fromLatin1(typeid(e).name()), ClientMode ? QString() : QStringLiteral(":"),
                                      QString::fromUtf8(e.what())));
        // The flag keeps the outcome to one report per handshake: Do_FD_CLOSE tests it too and
        // would otherwise announce the same failure again.
        if (!FHandshakeEventDone)
            TriggerSslHandshakeDone(1);
        FHandshakeEventDone = true;
        throw;
    }
}

// Must run before SSL_new, because a new SSL takes its verify mode, callback and depth from the
// context at that moment. These settings belong to the shared context, which is why
// InitSSLConnection calls this under the module lock.
void TCustomSslWSocket::SetSslCallbacks(SSL_CTX* pSSLContext)
{
    FSslContext->SetVerifyCallbackPtr(&VeskPeerVerifyCallback);
    if (FSslContext->SslVerifyPeer()) {
        SSL_CTX_set_verify(pSSLContext, FSslContext->SslVerifyPeerModesValue(), &VeskPeerVerifyCallback);
        SSL_CTX_set_verify_depth(pSSLContext, FSslContext->SslVerifyDepth());
    } else {
        // Without peer verification the mode is reset explicitly, so settings from an earlier
        // connection on the same context do not linger.
        SSL_CTX_set_verify(pSSLContext, SSL_VERIFY_NONE, nullptr);
        SSL_CTX_set_verify_depth(pSSLContext, 0);
    }
    VeskInstallContextCallbacks(pSSLContext, this, FSslContext->SslOcspStatus());
}

// Builds the chain the data runs through: plain bytes enter and leave at FSslBio, FSsl turns them
// into records in FIBio, and its partner FNBio is emptied to and filled from the socket. The state
// of a former connection is wiped first, then the objects are made under the module lock, and a
// zero-length read starts the engine. Any failure undoes the work through ResetSSL and is
// rethrown.
void TCustomSslWSocket::InitSSLConnection(bool ClientMode, SSL_CTX* pSSLContext)
{
    if (!FSslEnable)
        return;
    if (LogOptionOn(loSslInfo))
        SslLog(loSslInfo, QStringLiteral(" InitSSLConnection handle=") + QString::number(FHSocket));
    FSslCertChain->Clear();
    FSslCertChain->SetX509Class(FX509Class);
    FSslCertChain->SetLastVerifyResult(0);
    // FX509Class makes the object, so the application may supply a derived certificate class. An
    // object already there is kept and emptied below.
    if (!FSslPeerCert)
        FSslPeerCert.reset(FX509Class(nullptr, nullptr));
    FSslPeerCert->ClearAll();
    FShutDownHow = 1;
    // Counts through a shutdown: 0 is none, 1 is begun, 2 is finished. Nearly every decision about
    // reading, sending and closing looks at it.
    FSslIntShutDown = 0;
    FNetworkError = 0;
    FLastSslError = 0;
    FSslBiShutDownFlag = false;
    FCloseCalled = false;
    FCloseAfterSend = false;
    // -1 means no shutdown is waiting for the send list; otherwise the member holds the How value
    // to use once the list is empty.
    FSslShutdownWhenSent = -1;
    FSslShutdownAsked = false;
    FSslReadAfterShutdown = false;
    FSslHandshakeRespMsg.clear();
    FSslHandshakeErr = 0;
    FSslCipherDesc.clear();
    FSslEncryption.clear();
    FSslKeyExchange.clear();
    FSslMessAuth.clear();
    FSslCertPeerName.clear();
    FHandshakeEventDone = false;
    FSslAlpnProtoRcvd.clear();
    // -1 stands for no result yet. TriggerSslHandshakeDone reads 0 as accepted and a positive
    // value as the verify error.
    FSslVerifyResult = -1;
    FOcspStapleStatus = -1;
    if (ClientMode)
        FOcspStapleRaw.clear(); // a server keeps the response it staples
    // Each of the flags below admits one synthetic event or one direct call. It is lowered when
    // used and raised again by code that finds more to do, which keeps the pumps from triggering
    // each other without end.
    FPendingSslEvents = TSslPendingEvents();
    FMayTriggerFD_Read = true;
    FMayTriggerFD_Write = true;
    FMayTriggerDoRecv = true;
    FMayTriggerSslTryToSend = true;
    InitializeSsl();

    // Stays locked until the function ends. Another thread's socket may share the context, and its
    // callbacks must not be swapped between SetSslCallbacks and SSL_new. The application's session
    // handlers below run under this lock too.
    std::lock_guard<TNetCriticalSection> guard(SslModuleLock(sslLockInitConnection));
    try {
        SetSslCallbacks(pSSLContext);
        FSsl = SSL_new(pSSLContext);
        if (!FSsl)
            RaiseSslError(ExceptClass<EVeskError>, QStringLiteral("Error on creating the Ssl object"));
        FSslBio = BIO_new(BIO_f_ssl());
        if (!FSslBio)
            RaiseSslError(ExceptClass<EVeskError>, QStringLiteral("Creating SslBIO failed"));
        BIO* ib = nullptr;
        BIO* nb = nullptr;
        if (BIO_new_bio_pair(&ib, kPairSize, &nb, kPairSize) != 1 || !ib || !nb) {
            // Whatever half was made is stored before the throw, so that ResetSSL in the catch
            // block can find it.
            FIBio = ib;
            FNBio = nb;
            RaiseSslError(ExceptClass<EVeskError>, QStringLiteral("Creating Read/Write BIOs failed"));
        }
        FIBio = ib;
        FNBio = nb;
        // Slot 0 is how a callback that receives only the SSL gets back to its socket, so it is
        // filled before the engine runs and the first callback can fire.
        if (SSL_set_ex_data(S(FSsl), 0, this) != 1)
            RaiseSslError(ExceptClass<EVeskError>, QStringLiteral("SSL_set_ex_data failed"));
        if (ClientMode) {
            // The application is asked for a client certificate only if no certificate file is
            // set, a handler exists and the context has no such callback of its own.
            const bool certCb = FSslContext->SslCertFile().isEmpty() && OnSslCliCertRequest &&
                                SSL_CTX_get_client_cert_cb(pSSLContext) == nullptr;
            // The handler fills both. freeSession starts as true, so a handler that keeps its own
            // reference must set it to false.
            void* sess = nullptr;
            bool freeSession = true;
            if (OnSslCliGetSession)
                OnSslCliGetSession(this, sess, freeSession);
            // On success OpenSSL takes a reference of its own, which is why the handler's can be
            // released right after.
            const bool reuse = sess && SSL_set_session(S(FSsl), static_cast<SSL_SESSION*>(sess)) == 1;
            // The handler's reference goes whether OpenSSL took the session or not.
            if (sess && freeSession)
                SSL_SESSION_free(static_cast<SSL_SESSION*>(sess));
            // The session may be released by now; the log prints its address and does not look
            // into it.
            if (reuse) {
                if (LogOptionOn(loSslInfo))
                    SslLog(loSslInfo, QStringLiteral(" Reuse session [%1]")
                                          .arg(quint64(quintptr(sess)), 16, 16, QLatin1Char('0'))
                                          .toUpper());
            } else if (SSL_set_session(S(FSsl), nullptr) == 0) {
                RaiseSslError(ExceptClass<EOpenSslError>, QStringLiteral("Unable to set session"));
            }
            // Host name: the name sent is SslServerName; the name checked is
            // SslServerName, else the address connected to. An address
            // literal is checked as an address.
            X509_VERIFY_PARAM* param = SSL_get0_param(S(FSsl));
            TSocketFamily fam = sfIPv4;
            if (!FSslServerName.isEmpty()) {
                QByteArray sni;
                // The server name extension carries host names, not address literals, so for an
                // address the name found by a reverse lookup is sent. The certificate is still
                // checked against the address itself further down.
                if (IsIPAddress(FSslServerName, fam)) {
                    sni = ReverseLookupName(FSslServerName);
                } else {
                    // A name such as "bücher.example" travels as "xn--bcher-kva.example". If the
                    // conversion fails, the name goes out as its code page bytes rather than
                    // stopping the connection.
                    bool err = false;
                    const QString a = IdnToAscii(FSslServerName, false, err);
                    sni = err ? UnicodeToCodePage(FSslServerName, 0) : a.toLatin1();
                }
                if (SSL_set_tlsext_host_name(S(FSsl), sni.constData()) == 0)
                    RaiseSslError(ExceptClass<EOpenSslError>, QStringLiteral("Unable to set TLS servername extension"));
            }
            const QString checked = FSslServerName.isEmpty() ? FAddrStr : FSslServerName;
            // -1 for the host flags switches name checking off. Otherwise the flags and depth are
            // set on this connection's own parameters, leaving the shared context as it is.
            if (FSslContext->SslCheckHostFlagsValue() != -1 && !checked.isEmpty()) {
                X509_VERIFY_PARAM_set_flags(param, static_cast<unsigned long>(FSslContext->SslVerifyFlagsValue()));
                X509_VERIFY_PARAM_set_depth(param, FSslContext->SslVerifyDepth());
                X509_VERIFY_PARAM_set_hostflags(param, static_cast<unsigned int>(FSslContext->SslCheckHostFlagsValue()));
                int ok;
                if (IsIPAddress(checked, fam)) {
                    // An address is compared with the certificate's address entries and not with
                    // its host names, hence the separate call.
                    ok = X509_VERIFY_PARAM_set1_ip_asc(param, checked.toLatin1().constData());
                } else {
                    bool err = false;
                    const QString a = IdnToAscii(checked, false, err);
                    const QByteArray host = err ? UnicodeToCodePage(checked, 0) : a.toLatin1();
                    ok = X509_VERIFY_PARAM_set1_host(param, host.constData(), size_t(host.size()));
                }
                if (ok == 0)
                    RaiseSslError(ExceptClass<EOpenSslError>, QStringLiteral("Unable to set host varify param"));
            } else {
                // A null name removes any expected host from the parameters, and the certificate
                // is then judged without regard to the name.
                X509_VERIFY_PARAM_set1_host(param, nullptr, 0);
            }
            if (FSslAlpnProtoList && !FSslAlpnProtoList->isEmpty()) {
                // ALPN wants each name preceded by a length byte: "h2" and "http/1.1" become 02 h2
                // 08 http/1.1, 3 + 9 = 12 bytes.
                QByteArray wire;
                AlpnListToWire(*FSslAlpnProtoList, wire);
                // This call returns 0 for success, the opposite of most OpenSSL setters used here,
                // so the comparison must not be changed to match them.
                if (!wire.isEmpty() &&
                    SSL_set_alpn_protos(S(FSsl), reinterpret_cast<const unsigned char*>(wire.constData()),
                                        unsigned(wire.size())) != 0)
                    throw EVeskError(QStringLiteral("Error setting alpn protos"));
            }
            VeskInstallConnectionCallbacks(this, S(FSsl), true, certCb, LogOptionOn(loSslInfo),
                                           LogOptionOn(loSslInfo) || bool(OnSslProtoMsg));
            // The role has to be fixed before the zero-length read below, since that read is what
            // starts the handshake.
            SSL_set_connect_state(S(FSsl));
        } else {
            if (OnSslSetSessionIDContext) {
                TSslSessionIdContext text;
                OnSslSetSessionIDContext(this, text);
                // The text goes in as its UTF-16 bytes and OpenSSL accepts at most 32 of them. A
                // text of 20 code units gives 40 bytes and is cut to 32, so two contexts that
                // agree in their first 16 units count as the same.
                QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
                bytes.truncate(32);
                if (!bytes.isEmpty()) {
                    // A refusal is only logged; the handshake goes on without the context.
                    if (SSL_set_session_id_context(S(FSsl), reinterpret_cast<const unsigned char*>(bytes.constData()),
                                                   unsigned(bytes.size())) == 1) {
                        if (LogOptionOn(loSslInfo))
                            SslLog(loSslInfo, QStringLiteral(" SessionIDContext: %1 handle=%2").arg(text).arg(FHSocket));
                    } else if (LogOptionOn(loSslErr)) {
                        SslLog(loSslErr, QStringLiteral(" ssl_set_session_id_context failed handle=") +
                                             QString::number(FHSocket));
                    }
                }
            }
            // Cleared so that a name left from earlier use is not taken for something this
            // connection's client sent.
            FSslServerName.clear();
            VeskInstallConnectionCallbacks(this, S(FSsl), false, false, LogOptionOn(loSslInfo),
                                           LogOptionOn(loSslInfo) || bool(OnSslProtoMsg));
            SSL_set_accept_state(S(FSsl));
        }
        // The same half serves for reading and writing, and the SSL takes over its one reference:
        // FIBio is freed along with FSsl. FNBio remains the socket's own to free.
        SSL_set_bio(S(FSsl), B(FIBio), B(FIBio));
        // A write refused while encrypting from Send's memory is retried from
        // the send list's copy of the same bytes.
        SSL_set_mode(S(FSsl), SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        ERR_clear_error();
        // BIO_NOCLOSE keeps the ownership apart: freeing FSslBio leaves FSsl alive. The queue is
        // cleared just before, so the error check after the first read sees new errors only.
        if (my_BIO_ctrl(FSslBio, BIO_C_SET_SSL, BIO_NOCLOSE, FSsl) == 0)
            RaiseSslError(ExceptClass<EOpenSslError>, QStringLiteral("Unable to set BIO as SSL"));
        if (LogOptionOn(loSslInfo))
            SslLog(loSslInfo, QStringLiteral(" Start Ssl ReadBIO"));
        // A zero-length read starts the engine: a client writes its hello.
        char one = 0;
        size_t got = 0;
        if (BIO_read_ex(B(FSslBio), &one, 0, &got) < 1 && !BIO_should_retry(B(FSslBio))) {
            // A zero-length read that ran the engine without complaint is fine.
            if (ERR_peek_error() != 0)
                RaiseSslError(ExceptClass<EOpenSslError>, QStringLiteral("InitSSLConnection: ReadBIO, Retry Reason ") +
                                                              QString::number(BIO_get_retry_reason(B(FSslBio))));
        }
        // The write event carries out what the engine has just put in the pair, the read event
        // fetches the peer's part. On a socket not yet connected there is nothing to pump.
        if (FState == wsConnected) {
            TriggerEvent(sslFdRead, 0);
            TriggerEvent(sslFdWrite, 0);
        }
        FLastError = -1;
        FSSLState = sslHandshakeStarted;
    } catch (...) {
        // The state is set on both sides of ResetSSL, so that callers see the failure whatever
        // state the reset leaves behind.
        FSSLState = sslHandshakeFailed;
        ResetSSL();
        FSSLState = sslHandshakeFailed;
        throw;
    }
}

// The application hears of the connection first and may switch TLS off or start the handshake
// itself in that handler; the test below notices both. Modes other than server are treated as
// client.
void TCustomSslWSocket::TriggerSessionConnected(uint16_t ErrCode)
{
    TCustomWSocket::TriggerSessionConnected(ErrCode);
    if (!FSslEnable || ErrCode != 0 || FSsl)
        return;
    try {
        if (FSslMode == sslModeServer)
            AcceptSslHandshake();
        else
            StartSslHandshake();
    } catch (const std::exception& e) {
        // TLS is switched off and torn down before the close, and the base class's close is named
        // directly, so no TLS shutdown is tried on a session that never started. The exception
        // ends here, as the caller is event code.
        FSslEnable = false;
        ResetSSL();
        TCustomWSocket::InternalClose(false, 10053);
        HandleBgException(e, QStringLiteral("TCustomSslWSocket.TriggerSessionConnected"));
    }
}

// Takes over a handle that is already connected, so no connect event will come and the handshake
// has to start from here.
void TCustomSslWSocket::Dup(int64_t NewHSocket)
{
    if (LogOptionOn(loSslInfo))
        SslLog(loSslInfo, QStringLiteral(" Dup accepting accepted socket = ") + QString::number(NewHSocket));
    TCustomWSocket::Dup(NewHSocket);
    // The base class did not take the handle; without this test a handshake would start on no
    // socket or on the old one.
    if (FHSocket == -1 || FHSocket != NewHSocket)
        return;
    ChangeState(wsConnected);
    if (!FSslEnable)
        return;
    try {
        // Stricter than TriggerSessionConnected: a mode that is neither client nor server raises
        // an error and closes the socket.
        if (FSslMode == sslModeClient)
            StartSslHandshake();
        else if (FSslMode == sslModeServer)
            AcceptSslHandshake();
        else
            throw EVeskError(QStringLiteral("Invalid SslMode"));
    } catch (const std::exception& e) {
        FSslEnable = false;
        ResetSSL();
        TCustomWSocket::InternalClose(false, 10053);
        HandleBgException(e, QStringLiteral("TCustomSslWSocket.Dup"));
    }
}

// ---------------------------------------------------------------------------
// Handshake result

void TCustomSslWSocket::GetAlpnProtoRcvd()
{
    // Emptied first, so a peer that chose no protocol leaves an empty string and not the choice of
    // an earlier connection.
    FSslAlpnProtoRcvd.clear();
    if (!FSsl)
        return;
    const unsigned char* p = nullptr;
    unsigned int n = 0;
    SSL_get0_alpn_selected(S(FSsl), &p, &n);
    // The pointer leads into the session's memory and the name has no terminating zero, so the
    // length must be used and the bytes copied.
    if (p && n > 0)
        FSslAlpnProtoRcvd = CodePageToUnicode(QByteArray(reinterpret_cast<const char*>(p), int(n)), 0);
}

// Settles the outcome, collects what the session can tell about itself, composes the message and
// passes all of it to the application. An ErrCode of 0 may still turn into a failure here. Nothing
// in this method prevents a second report; the callers guard it with FHandshakeEventDone.
void TCustomSslWSocket::TriggerSslHandshakeDone(uint16_t ErrCode)
{
    // With the handle gone there is no connection to use, whatever the engine achieved before.
    if (FHSocket == -1)
        ErrCode = 1;
    if (FSslHandshakeErr > 0) {
        // An error was recorded but the certificate was accepted in the end, so the error is
        // dropped and ErrCode stays as the caller passed it.
        if (FSslVerifyResult == 0) {
            FSslHandshakeErr = 0;
            FSslHandshakeRespMsg.clear();
        } else {
            // The packed OpenSSL error also carries the library number; only the reason part goes
            // to the application and is compared below.
            ErrCode = uint16_t(SslErrorReason(uint32_t(FSslHandshakeErr)));
            switch (ErrCode) {
            case 155: FSslHandshakeRespMsg = QStringLiteral("Error, HTTPS proxy request, no SSL handshake"); break;
            case 156: FSslHandshakeRespMsg = QStringLiteral("Error, HTTP request, no SSL handshake"); break;
            case 252: FSslHandshakeRespMsg = QStringLiteral("Error, unknown SSL protocol"); break;
            case 267: FSslHandshakeRespMsg = QStringLiteral("Error, wrong SSL version"); break;
            default: break;
            }
        }
    }
    GetAlpnProtoRcvd();
    // Success needs both a zero code and a live session, since the queries that follow read from
    // FSsl.
    FSSLState = (ErrCode != 0 || !FSsl) ? sslHandshakeFailed : sslEstablished;
    X509* peer = nullptr;
    if (FSSLState == sslEstablished) {
        FSslSupportsSecureRenegotiation = SSL_get_secure_renegotiation_support(S(FSsl)) == 1;
        FSslVersion = QString::fromLatin1(SSL_get_version(S(FSsl)));
        FSslVersNum = SSL_version(S(FSsl));
        if (const SSL_CIPHER* c = SSL_get_current_cipher(S(FSsl))) {
            FSslCipher = QString::fromLatin1(SSL_CIPHER_get_name(c));
            int total = 0;
            FSslSecretBits = SSL_CIPHER_get_bits(c, &total);
            FSslTotalBits = total;
            // SSL_CIPHER_description needs at least 128 bytes when it is given a buffer, so this
            // size is the minimum.
            char desc[128] = {};
            SSL_CIPHER_description(c, desc, sizeof(desc));
            FSslCipherDesc = QString::fromLatin1(desc);
            FSslEncryption = DescValue(FSslCipherDesc, QStringLiteral("Enc="));
            FSslKeyExchange = DescValue(FSslCipherDesc, QStringLiteral("Kx="));
            FSslMessAuth = DescValue(FSslCipherDesc, QStringLiteral("Mac="));
            FSslKeyAuth = DescValue(FSslCipherDesc, QStringLiteral("Au="));
        }
#if OPENSSL_VERSION_NUMBER >= 0x30200000L
        // The headers decide whether this branch is built, but the library loaded at run time can
        // be older and lack the function, so its version is asked for as well.
        if (OpenSSL_version_num() >= 0x30200000UL)
            if (const char* g = SSL_get0_group_name(S(FSsl)))
                FSslGroupName = QString::fromLatin1(g);
#else
        {
            // Older libraries name the negotiated group only by its number.
            const int nid = int(SSL_get_negotiated_group(S(FSsl)));
            // OpenSSL marks a group it does not know by adding TLSEXT_nid_unknown to the number.
            // The mask strips that mark, and a number without a short name gives an empty string.
            if (nid > 0) {
                const char* g = OBJ_nid2sn(nid & ~TLSEXT_nid_unknown);
                FSslGroupName = g ? QString::fromLatin1(g) : QString();
            }
        }
#endif
        if (FSslContext && FSslContext->SslVerifyPeer()) {
            // This call adds a reference, which either passes to FSslPeerCert below or is freed
            // after it. The peer name is the certificate name that matched the host check, so it
            // is null when no name was checked.
            peer = SSL_get1_peer_certificate(S(FSsl));
            if (const char* pn = X509_VERIFY_PARAM_get0_peername(SSL_get0_param(S(FSsl))))
                FSslCertPeerName = IdnToUnicode(QString::fromLatin1(pn));
        }
        // TLS 1.3 suites name neither key exchange nor authentication and are described with "any"
        // for both, so the short message leaves them out.
        if (FSslKeyAuth == QLatin1String("any"))
            FSslHandshakeRespMsg = QStringLiteral("SSL Connected OK with %1, cipher %2, encryption %3, message auth %4, group %5")
                                       .arg(FSslVersion, FSslCipher, FSslEncryption, FSslMessAuth, FSslGroupName);
        else
            FSslHandshakeRespMsg =
                QStringLiteral("SSL Connected OK with %1, cipher %2, key auth %3, key exchange %4, encryption %5, "
                               "message auth %6, group %7")
                    .arg(FSslVersion, FSslCipher, FSslKeyAuth, FSslKeyExchange, FSslEncryption, FSslMessAuth,
                         FSslGroupName);
    } else {
        // A message named above stands as it is; otherwise it is composed.
        if (FSslHandshakeRespMsg.isEmpty()) {
            FSslHandshakeRespMsg = FSslHandshakeErr != 0 ? OpenSslErrorText(uint32_t(FSslHandshakeErr))
                                                         : OpenSslErrorQueueText(true);
            if (FSsl)
                FSslHandshakeRespMsg += QStringLiteral(", State: ") + QString::fromLatin1(SSL_state_string_long(S(FSsl)));
            // 1 is the code the callers in this class pass when the connection ended or the start
            // failed, without an OpenSSL reason of its own.
            if (ErrCode == 1)
                FSslHandshakeRespMsg += QStringLiteral(", connection closed unexpectedly");
        }
        // A refused certificate says why (expired, unknown issuer, self-signed,
        // host name mismatch ...), not only that verification failed.
        long verify = FSslVerifyResult > 0 ? FSslVerifyResult : X509_V_OK;
        // When no positive result was recorded, the session is asked for its own before the
        // failure is taken to have nothing to do with the certificate.
        if (verify == X509_V_OK && FSsl)
            verify = SSL_get_verify_result(S(FSsl));
        // A verify result can be left over while the handshake failed for another reason, so it is
        // added only if the recorded error really is a failed verification.
        if (verify != X509_V_OK && FSslHandshakeErr != 0 &&
            SslErrorReason(uint32_t(FSslHandshakeErr)) == SSL_R_CERTIFICATE_VERIFY_FAILED) {
            const QString reason = X509VerifyErrorText(int(verify));
            if (!FSslHandshakeRespMsg.contains(reason))
                FSslHandshakeRespMsg += QStringLiteral(" (") + reason + QLatin1Char(')');
        }
    }
    if (LogOptionOn(loSslInfo))
        WriteDebugLog(loSslInfo, QStringLiteral("%1 SslHandshakeDone(%2) Handle=%3. %4, VerifyResult=%5")
                                     .arg(LogPrefix().trimmed())
                                     .arg(ErrCode)
                                     .arg(FHSocket)
                                     .arg(FSslHandshakeRespMsg, X509VerifyErrorText(FSslVerifyResult)));
    if (FSslPeerCert) {
        // The reference taken goes to the object (no copy, released with it).
        if (peer)
            FSslPeerCert->TakeX509(std::exchange(peer, nullptr));
        else
            FSslPeerCert->SetX509(nullptr);
        // The chain list may hold this same certificate along with its separate verify results.
        // Those are copied to the peer object; without such an entry the session's overall result
        // is used.
        if (X509* taken = FSslPeerCert->GetX509()) {
            TX509Base* entry = FSslCertChain->Find(taken);
            if (entry) {
                FSslPeerCert->SetVerifyResult(entry->VerifyResult());
                FSslPeerCert->SetCustomVerifyResult(entry->CustomVerifyResult());
                FSslPeerCert->SetFirstVerifyResult(entry->FirstVerifyResult());
            } else if (FSsl) {
                FSslPeerCert->SetVerifyResult(int(SSL_get_verify_result(S(FSsl))));
            }
        }
    }
    // Still set only if there was no peer object to take the reference over; on the other path the
    // pointer was nulled by the exchange.
    if (peer)
        X509_free(peer);
    if (OnSslHandshakeDone) {
        // A wish to disconnect counts only after success, as a failed handshake leads to a close
        // anyway. The handler or Close may tear the session down, so callers must test FSsl again
        // afterwards.
        bool disconnect = false;
        OnSslHandshakeDone(this, ErrCode, FSslPeerCert.get(), disconnect);
        if (disconnect && ErrCode == 0)
            Close();
    }
}

// ---------------------------------------------------------------------------
// Synthetic events

bool TCustomSslWSocket::TriggerEvent(TSslEvent Event, uint16_t ErrCode)
{
    // Events are posted as messages and not called, so a pump never runs inside another one. False
    // means nothing was posted, and callers then leave their flag raised. A paused socket posts
    // nothing; Resume catches up.
    if (!FSslEnable || FPaused)
        return false;
    // At most one message of a kind is under way, so repeated requests do not flood the queue.
    if (FPendingSslEvents.Contains(Event))
        return false;
    const uint16_t bit = Event == sslFdRead ? FD_READ : Event == sslFdWrite ? FD_WRITE : FD_CLOSE;
    if (!NetPostMessage(Handle(), FMsg_WM_SSL_ASYNCSELECT, static_cast<quintptr>(H(FHSocket)),
                        MakeSelectLParam(bit, ErrCode)))
        return false;
    // Entered only after the post succeeded. An entry without a message behind it would block this
    // kind of event from then on.
    FPendingSslEvents.Include(Event);
    if (LogOptionOn(loSslDevel))
        SslLog(loSslDevel, QStringLiteral(" TriggerEvent handle=") +
                               (Event == sslFdRead ? QStringLiteral("sslFdRead ")
                                                   : Event == sslFdWrite ? QStringLiteral("sslFdWrite ")
                                                                         : QStringLiteral("sslFdClose ")) +
                               QString::number(FHSocket));
    return true;
}

void TCustomSslWSocket::WMSslAsyncSelect(TMessage& Msg)
{
    const uint16_t ev = static_cast<uint16_t>(Msg.LParam & 0xFFFF);
    if (LogOptionOn(loSslDevel))
        SslLog(loSslDevel, QStringLiteral(" SslAsyncSelect %1, %2 %3").arg(FHSocket).arg(ev).arg(SelectEventText(Msg.LParam)));
    // A message may arrive after its handle was closed or replaced; comparing the handle keeps it
    // from acting on the new connection.
    if (FHSocket == -1 || Msg.WParam != static_cast<quintptr>(H(FHSocket)))
        return;
    if (ev & FD_READ) {
        // Taken out before the handler runs, so that the handler can post the same event again.
        // Removing it afterwards would wipe the entry for the new message.
        FPendingSslEvents.Exclude(sslFdRead);
        Do_FD_READ(Msg);
    } else if (ev & FD_WRITE) {
        FPendingSslEvents.Exclude(sslFdWrite);
        Do_FD_WRITE(Msg);
    } else if (ev & FD_CLOSE) {
        FPendingSslEvents.Exclude(sslFdClose);
        Do_FD_CLOSE(Msg);
    }
}

// Messages posted earlier went to the window of the former thread, so pending events are posted
// again to the new one. Each is taken out first, because TriggerEvent refuses an event that is
// still listed. The list holds no error codes, so they go out with 0.
void TCustomSslWSocket::ThreadAttach()
{
    TCustomSocksWSocket::ThreadAttach();
    for (TSslEvent ev : {sslFdRead, sslFdWrite, sslFdClose}) {
        if (FPendingSslEvents.Contains(ev)) {
            FPendingSslEvents.Exclude(ev);
            TriggerEvent(ev, 0);
        }
    }
}

// TriggerEvent turns requests away while the socket is paused, so what is due has to be worked out
// afresh once the base class has resumed.
void TCustomSslWSocket::Resume()
{
    TCustomWSocket::Resume();
    TriggerEvents();
}

// The scheduler of the engine. After each step the other methods come here, and it looks at the
// pair, the two send queues and the shutdown state to decide which event to post or which step to
// take next. It may call handlers, so the session can be gone when it returns and callers must not
// count on FSsl.
void TCustomSslWSocket::TriggerEvents()
{
    if (!FSsl || !FSslEnable)
        return;
    const bool ok = SSL_get_state(S(FSsl)) == TLS_ST_OK;
    if (LogOptionOn(loSslDevel)) {
        auto tf = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
        SslLog(loSslDevel, QStringLiteral(" TriggerEvents handle=%1 State=%2 // MayFD_Read=%3 MayDoRecv=%4 "
                                          "MayFD_Write=%5 MaySslTryToSend=%6 bSslAllSent=%7 bAllSent=%8")
                               .arg(FHSocket)
                               .arg(QString::fromLatin1(SSL_state_string_long(S(FSsl))), tf(FMayTriggerFD_Read),
                                    tf(FMayTriggerDoRecv), tf(FMayTriggerFD_Write), tf(FMayTriggerSslTryToSend),
                                    tf(bSslAllSent), tf(bAllSent)));
    }
    // Reported from here and not from within an OpenSSL call, so the handler is free to close. The
    // flag is lowered first, otherwise a nested call would report the same handshake again.
    if (FHandshakeDone) {
        FHandshakeDone = false;
        FHandshakeEventDone = true;
        TriggerSslHandshakeDone(0);
        FSslInRenegotiation = false;
        if (!FSsl || !FSslEnable)
            return; // the handler closed the connection
    }
    // Write side.
    if (my_BIO_ctrl_pending(FNBio) > 0) {
        // The flag is lowered only if the message was really posted; after a refusal the next call
        // tries again.
        if (FMayTriggerFD_Write && TriggerEvent(sslFdWrite, 0))
            FMayTriggerFD_Write = false;
    } else if (!bAllSent && ok && my_BIO_ctrl_get_write_guarantee(FSslBio) > 0 && FMayTriggerFD_Write) {
        if (TriggerEvent(sslFdWrite, 0))
            FMayTriggerFD_Write = false;
    } else if (!bSslAllSent && ok && FMayTriggerSslTryToSend) {
        // Lowered before the call because TryToSend comes back to TriggerEvents itself, and a
        // raised flag would let the two call each other again at once.
        FMayTriggerSslTryToSend = false;
        TryToSend();
        if (!FSsl || !FSslEnable)
            return;
    } else if (bAllSent && bSslAllSent && FSendPending && ok) {
        // Lowered before the handler runs: a Send from inside it raises the flag again and so
        // earns a report of its own.
        FSendPending = false;
        TriggerDataSent(0);
        if (!FSsl || !FSslEnable)
            return;
    }
    // Read side.
    if (ok && my_BIO_ctrl_pending(FSslBio) > 0) {
        if (FMayTriggerDoRecv && TriggerEvent(sslFdRead, 0))
            FMayTriggerDoRecv = false;
    } else if (my_BIO_ctrl_get_write_guarantee(FNBio) > 0 && FMayTriggerFD_Read) {
        if (TriggerEvent(sslFdRead, 0))
            FMayTriggerFD_Read = false;
    }
    // A one-way shutdown that waited for the send list, once it is empty.
    if (FSslShutdownWhenSent >= 0 && FSslIntShutDown == 0 && ok && !SslSendWaits()) {
        // The waiting value is taken out first, since SslInternalShutdown calls TriggerEvents
        // again and would otherwise start the same shutdown twice.
        const int how = std::exchange(FSslShutdownWhenSent, -1);
        FSslShutdownAsked = false;
        FShutDownHow = how;
        FSslBiShutDownFlag = false;
        SslInternalShutdown(how);
        return;
    }
    // Close, once every decrypted byte was read.
    if (((FCloseCalled && FSslIntShutDown == 0 && (!FCloseAfterSend || bSslAllSent)) ||
         (FSslIntShutDown == 2 && !FSslBiShutDownFlag && !SslReadSideOpen())) &&
        ok &&
        my_BIO_ctrl_pending(FSslBio) <= 0)
        TriggerEvent(sslFdClose, 0);
}

// ---------------------------------------------------------------------------
// Receive path

bool TCustomSslWSocket::SocketDataPending()
{
    // Leaves its verdict in FLastError too: 0 if the query worked or the error does not matter
    // here, otherwise the socket error. Do_FD_CLOSE relies on that value right after the call.
    unsigned long n = 0;
    const int r = wsIoctlFionread(FHSocket, &n);
    FLastError = r;
    if (r != 0) {
        FLastError = wsb::LastError();
        // Codes up to 10000, would-block and not-connected do not count as a broken connection and
        // are turned into 0.
        if (FLastError <= 10000 || FLastError == WB::WSAEWOULDBLOCK || FLastError == WB::WSAENOTCONN)
            FLastError = 0;
    }
    if (LogOptionOn(loSslDevel))
        SslLog(loSslDevel, QStringLiteral(" Socket data pending: %1 Err: %2 handle=%3").arg(n).arg(FLastError).arg(FHSocket));
    return r == 0 && n > 0;
}

int TCustomSslWSocket::GetRcvdCount()
{
    if (!SslActive() || !FSsl)
        return TCustomSocksWSocket::GetRcvdCount();
    // If the engine holds no plain bytes, the SSL BIO answers with the undecoded ones in the pair.
    // A positive count is therefore a reason to try a read, not a promise that plain bytes will
    // come.
    return my_BIO_ctrl_pending(FSslBio);
}

// One pass takes bytes from the socket into FNBio, lets the engine work on them with a zero-length
// read, and hands the result to the application, whose Receive ends in DoRecv. Handlers called on
// the way may close the socket or replace it, so handle and session are tested again after each of
// them.
void TCustomSslWSocket::Do_FD_READ(TMessage& Msg)
{
    if (!SslActive() || !FSsl) {
        TCustomWSocket::Do_FD_READ(Msg);
        return;
    }
    const int64_t handle = FHSocket;
    // No read report while this one runs; selecting anew for that would post
    // a write event each time.
    wsHoldReadReports(handle, true);
    // A guard object, because the method returns from many places. It lets go only of the handle
    // it held: a handler may have closed the socket or taken another one meanwhile.
    struct Restore {
        TCustomSslWSocket* s;
        int64_t h;
        ~Restore()
        {
            if (s->FHSocket != -1 && s->FHSocket == h)
                wsHoldReadReports(h, false);
        }
    } restore{this, handle};
    if (LogOptionOn(loSslDevel))
        SslLog(loSslDevel, QStringLiteral(" TCustomSslWSocket.Do_FD_READ handle=") + QString::number(FHSocket));
    // The error has already led to a close event; reading on would only find it again.
    if (FNetworkError > 0)
        return;
    auto stateOk = [this] { return FSsl && SSL_get_state(S(FSsl)) == TLS_ST_OK; };
    // What is already waiting goes to the application first. The socket is left alone meanwhile,
    // so a slow reader holds the peer back and the pair does not fill up.
    if (stateOk() && my_BIO_ctrl_pending(FSslBio) > 0) {
        if (LogOptionOn(loSslDevel))
            SslLog(loSslDevel, QStringLiteral(" TriggerDataAvailable (Do_FD_READ_1) handle=") + QString::number(FHSocket));
        TriggerDataAvailable(0);
        return;
    }
    // More than one record may wait in the socket: as long as the handler
    // takes what it is given and the pair was filled, the socket is read
    // again (a few times at most) rather than after another read event.
    std::unique_ptr<TStageBuffer> stage;
    for (int round = 0;; ++round) {
        // Goes up again below if the pair has no room. In the usual case the socket's own read
        // report, released at the end, announces further bytes.
        FMayTriggerFD_Read = false;
        // The handshake and an established session read straight into the
        // pair, as much as it holds. During a shutdown the socket is read no
        // further than the engine asks: what follows may be plain data for
        // the application.
        const bool bulk = (FSSLState == sslHandshakeStarted || FSSLState == sslEstablished) && FSslIntShutDown == 0 &&
                          !FSslBiShutDownFlag;
        char* into = nullptr;
        int n;
        if (bulk) {
            // Receiving into the pair's own memory saves a copy. The run may stop at the wrap of
            // the ring; it then counts as filled and the next round receives into the rest.
            n = my_BIO_nwrite0(FNBio, &into);
        } else {
            // A record starts with a 5-byte header, so a waiting engine may ask for just 5 bytes
            // and then for the body. If it has no request open, the free room decides.
            n = my_BIO_ctrl_get_read_request(FNBio);
            if (n == 0)
                n = my_BIO_ctrl_get_write_guarantee(FNBio);
            n = std::min(n, kStageSize);
            if (n > 0) {
                if (!stage)
                    stage = std::make_unique<TStageBuffer>();
                into = stage->data();
            }
        }
        // No room for another byte: the engine has to take some first, so the flag goes up and
        // TriggerEvents decides what is due.
        if (n <= 0 || !into) {
            FMayTriggerFD_Read = true;
            TriggerEvents();
            return;
        }
        const int r = my_WSocket_recv(FHSocket, into, n, 0);
        if (r == -1) {
            const int e = wsb::LastError();
            // Errors outside this test do not end the connection here. The pass goes on without
            // new bytes, and -1 being below n ends the loop.
            if (e > 10000 && e != WB::WSAEWOULDBLOCK && e != WB::WSAENOTCONN && e != WB::WSAECONNABORTED) {
                FNetworkError = e;
                FLastError = e;
                TriggerEvent(sslFdClose, 0);
                if (LogOptionOn(loSslErr))
                    SslLog(loSslErr, QStringLiteral(" NetworkError #%1 TCustomSslWSocket.Do_FD_READ_2 handle=%2").arg(e).arg(FHSocket));
                return;
            }
        } else if (r == 0) {
            // The peer ended its stream. The close is only posted, so bytes that are still pending
            // can reach the handler below before it.
            if (FState == wsConnected)
                TriggerEvent(sslFdClose, SelectErrorOf(Msg));
        } else {
            // In bulk mode the bytes already lie in the pair and only have to be committed; staged
            // bytes are copied in now.
            if (bulk)
                my_BIO_nwrite(FNBio, r);
            else
                my_BIO_write(FNBio, into, r);
            my_BIO_ctrl(FNBio, BIO_CTRL_FLUSH, 0, nullptr);
            // A write the engine asked to retry does not hold back reading:
            // with both peers' writes waiting for the other to read, holding
            // reads back would stall both connections for good.
            if (FSslBioWritePendingBytes >= 0 && LogOptionOn(loSslDevel))
                SslLog(loSslDevel, QStringLiteral("SslBio write operation pending: ") + QString::number(FSslBioWritePendingBytes));
            {
                // A read of length zero makes the engine process the records without handing out
                // plain bytes, which stay for the application's own Receive.
                char one = 0;
                const int e = my_BIO_read(FSslBio, &one, 0);
                if (!FSsl)
                    return; // a callback closed the connection meanwhile
                if (e < 0 && my_BIO_should_retry(FSslBio)) {
                    FMayTriggerDoRecv = true;
                    SetBothLastErrors(WB::WSAEWOULDBLOCK);
                } else if (e < 0) {
                    // With explicit TLS on an established session a failure ends TLS and keeps the
                    // connection; in other cases the connection closes.
                    SslReadFailed(FExplizitSsl && stateOk(), "Do_FD_READ");
                    return;
                } else if (FSslVersNum >= 768 || FHandshakeDone || stateOk()) {
                    // SSL_ERROR_ZERO_RETURN means the peer sent its close-notify. The first time,
                    // the state moves on and a one-way answer is posted as a message, to be dealt
                    // with after this event. With our own bidirectional shutdown under way the
                    // answer is already part of that.
                    if (SSL_get_error(S(FSsl), e) == SSL_ERROR_ZERO_RETURN) {
                        if (FSSLState < sslInShutdown) {
                            FSSLState = sslInShutdown;
                            if (!FSslBiShutDownFlag) {
                                PostSslShutDown(1);
                                SetBothLastErrors(WB::WSAEWOULDBLOCK);
                                return;
                            }
                        } else if (!FSslBiShutDownFlag && FSslIntShutDown == 2) {
                            TriggerEvent(sslFdClose, uint16_t(FNetworkError));
                        }
                    }
                    SetBothLastErrors(WB::WSAEWOULDBLOCK);
                    FMayTriggerDoRecv = true;
                }
            }
        }
        if (!FSsl)
            return;
        if (stateOk() && my_BIO_ctrl_pending(FSslBio) > 0) {
            if (LogOptionOn(loSslDevel))
                SslLog(loSslDevel, QStringLiteral(" TriggerDataAvailable (Do_FD_READ_2) handle=") + QString::number(FHSocket));
            // The handler may take all, some or none of it, or close the socket, hence the new
            // test of FSsl.
            TriggerDataAvailable(0);
            if (!FSsl)
                return;
        }
        // Fewer bytes than asked for means the socket had no more: 1460 received into room for
        // 69632 ends the loop, a filled run goes on. Bytes the handler left behind end it as well,
        // so data does not pile up for a reader that is not keeping pace.
        if (r < n || round + 1 >= kReadRounds || FHSocket != handle || FPaused || FCloseCalled || FSslIntShutDown != 0 ||
            FSSLState != sslEstablished || !stateOk() || my_BIO_ctrl_pending(FSslBio) > 0)
            break;
    }
    // A bidirectional shutdown completes here once the peer's close-notify
    // was read; a one-way one goes on to the close.
    const bool bi = FSslBiShutDownFlag;
    // The flag was copied before this call because completing a bidirectional shutdown tears the
    // session down.
    if (FSslIntShutDown == 1 && SslShutdownCompleted(FShutDownHow)) {
        if (!bi && !SslReadSideOpen())
            TriggerEvent(sslFdClose, 0);
    } else {
        TriggerEvents();
    }
}

// Behaves like a socket receive: a positive count, 0 for the end, or -1 with the reason in both
// last errors. Would-block is the usual answer when no plain bytes are ready, and the flag raised
// with it lets the next read event through.
int TCustomSslWSocket::DoRecv(void* Buffer, int BufferSize, int Flags)
{
    if (!SslActive() || !FSsl)
        return TCustomSocksWSocket::DoRecv(Buffer, BufferSize, Flags);
    if (LogOptionOn(loSslDevel))
        SslLog(loSslDevel, QStringLiteral(" TCustomSslWSocket.DoRecv handle=") + QString::number(FHSocket));
    // Bytes that arrived before the connection broke are still handed out, unless a shutdown has
    // begun; after them comes the error.
    if (FNetworkError > 0) {
        if (my_BIO_ctrl_pending(FSslBio) > 0 && FSslIntShutDown == 0)
            return my_BIO_read(FSslBio, Buffer, BufferSize);
        SetBothLastErrors(FNetworkError);
        return -1;
    }
    // Once our own shutdown is under way reading is refused, except after a Shutdown that left the
    // reading side open.
    if (FSslIntShutDown == 1 && !FSslReadAfterShutdown) {
        SetBothLastErrors(WB::WSAESHUTDOWN);
        return -1;
    }
    if (BufferSize == 0)
        return 0;
    if (SSL_get_state(S(FSsl)) != TLS_ST_OK || my_BIO_ctrl_pending(FSslBio) <= 0) {
        if (FState == wsClosed)
            return 0;
        // A close was held back until the application had read everything. Now nothing is left, so
        // the close goes ahead and the caller sees the end of the data.
        if (FCloseCalled) {
            TriggerEvent(sslFdClose, 0);
            return 0;
        }
        if (FState != wsConnected) {
            SetBothLastErrors(FNetworkError);
            return -1;
        }
        FMayTriggerDoRecv = true;
        TriggerEvents();
        SetBothLastErrors(WB::WSAEWOULDBLOCK);
        return -1;
    }
    const int e = my_BIO_read(FSslBio, Buffer, BufferSize);
    if (e > 0) {
        // Raised after each successful read, so that TriggerEvents posts another read event if
        // bytes remain. A handler that reads once per event therefore still gets everything.
        FMayTriggerDoRecv = true;
        TriggerEvents();
        FReadCount += e;
        if (FCounter)
            FCounter->LastRecvTick = MilliTicks();
        return e;
    }
    // A callback inside the read closed the connection, so the session may not be asked why the
    // read failed.
    if (!FSsl)
        return -1;
    if (e == 0) {
        // The close-notify is treated as in Do_FD_READ; whichever of the two meets it first moves
        // the state on, so the answer is not posted twice.
        if (FSslVersNum >= 768 && SSL_get_error(S(FSsl), e) == SSL_ERROR_ZERO_RETURN && FSSLState < sslInShutdown) {
            FSSLState = sslInShutdown;
            if (!FSslBiShutDownFlag) {
                PostSslShutDown(1);
                SetBothLastErrors(WB::WSAEWOULDBLOCK);
                return -1;
            }
        }
        FMayTriggerDoRecv = true;
        TriggerEvents();
        SetBothLastErrors(WB::WSAEWOULDBLOCK);
        return -1;
    }
    if (my_BIO_should_retry(FSslBio)) {
        FMayTriggerDoRecv = true;
        TriggerEvents();
        SetBothLastErrors(WB::WSAEWOULDBLOCK);
        return -1;
    }
    // The session was found established further up, so the explicit setting alone decides here.
    SslReadFailed(FExplizitSsl, "DoRecv");
    return -1;
}

// Two outcomes. Either TLS ends and the socket lives on in the clear, or the connection counts as
// broken and a close event is posted. In the first case the caller gets would-block, since nothing
// is wrong with the socket itself.
void TCustomSslWSocket::SslReadFailed(bool aEndsSession, const char* aWhere)
{
    HandleSslError();
    if (aEndsSession) {
        SetBothLastErrors(WB::WSAEWOULDBLOCK);
        // Switched off before the reset, so calls made during it take the plain paths. Completion
        // is reported unless a finished shutdown, FSslIntShutDown 2, has done so already.
        FSslEnable = false;
        ResetSSL();
        if (FSslIntShutDown < 2)
            TriggerSslShutDownComplete(int(FLastSslError));
    } else {
        FNetworkError = 10053;
        SetBothLastErrors(10053);
        TriggerEvent(sslFdClose, 0);
    }
    if (LogOptionOn(loSslErr))
        SslLog(loSslErr, QStringLiteral(" NetworkError #%1 TCustomSslWSocket.%2 handle=%3")
                             .arg(FNetworkError)
                             .arg(QLatin1String(aWhere))
                             .arg(FHSocket));
}

// ---------------------------------------------------------------------------
// Send path

void TCustomSslWSocket::PutDataInSendBuffer(const void* Data, int Len)
{
    // While TLS is not active, bytes such as a proxy request go into the core's queue as they are.
    // Later that queue holds encrypted bytes, so plain ones must not be put there.
    if (!SslActive()) {
        if (LogOptionOn(loSslDevel))
            WriteDebugLog(loSslDevel, QStringLiteral("%1 PutDataInSendBuffer handle=%2  len %3 [%4]")
                                          .arg(LogPrefix().trimmed())
                                          .arg(FHSocket)
                                          .arg(Len)
                                          .arg(NextSslLogCounter()));
        else if (LogOptionOn(loSslDump))
            WriteDebugLog(loSslDump, QStringLiteral("%1 PutDataInSendBuffer handle=%2 [%3] Data:%4")
                                         .arg(LogPrefix().trimmed())
                                         .arg(FHSocket)
                                         .arg(NextSslLogCounter())
                                         .arg(DataToPrintable(Data, Len)));
        TCustomWSocket::PutDataInSendBuffer(Data, Len);
        return;
    }
    if (Len <= 0)
        return;
    // bSslAllSent tells about plain bytes still to be encrypted, bAllSent about bytes the socket
    // has not taken. Everything is out only when both are true and the pair is empty.
    bSslAllSent = false;
    PutDataInSslBuffer(Data, Len);
}

// The bytes take one of three ways: parked behind a span being encrypted, remembered as a span in
// Send's own memory, or copied to the list. Each choice keeps them in the order of the Send calls.
void TCustomSslWSocket::PutDataInSslBuffer(const void* Data, int Len)
{
    // Makes a "data sent" report due; TriggerEvents or Do_FD_WRITE gives it once everything has
    // left.
    FSendPending = true;
    if (LogOptionOn(loSslDevel))
        WriteDebugLog(loSslDevel, QStringLiteral("%1 PutDataInSslBuffer handle= %2 len %3  [%4] ")
                                      .arg(LogPrefix().trimmed())
                                      .arg(FHSocket)
                                      .arg(Len)
                                      .arg(NextSslLogCounter()));
    else if (LogOptionOn(loSslDump))
        WriteDebugLog(loSslDump, QStringLiteral("%1 PutDataInSslBuffer handle=%2 [%3] Data:%4")
                                     .arg(LogPrefix().trimmed())
                                     .arg(FHSocket)
                                     .arg(NextSslLogCounter())
                                     .arg(DataToPrintable(Data, Len)));
    if (Len > 0 && Data) {
        FSslBufList->Lock();
        // This is a Send from a handler while an earlier one is halfway through the engine. The
        // list must not take these bytes yet, because the rest of the span has to come before
        // them.
        if (FSslSpanBusy) {
            FSslSpanLater.append(static_cast<const char*>(Data), Len);
        } else if (FSendInPlace && Data == FSendCallData && !FSslSendSpan && FSslBufList->IsEmpty() &&
                   FSslBioWritePendingBytes < 0 && NetCurrentThreadId() == FThreadId) {
            // Send's own bytes into an empty list: TryToSend, called by Send
            // next, encrypts them where they are.
            FSslSendSpan = static_cast<const char*>(Data);
            // Pointer and length borrow the caller's memory, so the span must be encrypted or
            // copied to the list before Send returns. TryToSend does one or the other on every
            // path that finds a span set.
            FSslSendSpanLen = Len;
        } else {
            // A span still waiting is older than the new bytes and enters the list ahead of them.
            QueueSslSendSpan();
            FSslBufList->Write(Data, Len);
        }
        bSslAllSent = false;
        FSslBufList->UnLock();
    }
}

// Turns a borrowed span into bytes of the list. The caller holds the list's lock; the exchange
// clears the span, so a second call does nothing.
void TCustomSslWSocket::QueueSslSendSpan()
{
    if (!FSslSendSpan)
        return;
    const char* span = std::exchange(FSslSendSpan, nullptr);
    FSslBufList->Write(span, std::exchange(FSslSendSpanLen, 0));
}

// Encrypts the span straight from Send's memory, and whatever does not fit ends up in the list.
// Runs under the list's lock, called by TryToSend. The result tells whether anything entered the
// pair and so still needs a write event.
bool TCustomSslWSocket::SendSslSpan()
{
    if (!FSslSendSpan)
        return false;
    const char* p = std::exchange(FSslSendSpan, nullptr);
    int left = std::exchange(FSslSendSpanLen, 0);
    bool sent = false;
    // From here until it is lowered, TryToSend returns at once and PutDataInSslBuffer parks its
    // bytes, because callbacks during the encryption may reach a handler that sends.
    FSslSpanBusy = true;
    // One record at a time, and only while the pair has room for all of it:
    // a refused write would have to be retried with the same bytes.
    while (left > 0 && FHSocket != -1 && FSsl && FNetworkError == 0 && !FCloseCalled && FSslIntShutDown == 0 &&
           FSslBioWritePendingBytes < 0 && SSL_get_state(S(FSsl)) == TLS_ST_OK &&
           SSL_renegotiate_pending(S(FSsl)) != 1) {
        const int c = std::min(left, std::max(1, FSslBufList->BufSize()));
        // With c = 16384 a round needs 17408 bytes free. The pair holds 69632, four times that, so
        // an empty pair takes a 65536-byte Send in four rounds even if each record uses up its
        // slack.
        if (my_BIO_ctrl_get_write_guarantee(FIBio) < c + kRecordSlack)
            break;
        const int e = my_BIO_write(FSslBio, p, c);
        if (e <= 0) {
            // The list's copy is written again below and its result handled
            // there; the engine wants the same bytes once more.
            if (e < 0 && FSsl && my_BIO_should_retry(FSslBio))
                FSslBioWritePendingBytes = c;
            break;
        }
        my_BIO_ctrl(FSslBio, BIO_CTRL_FLUSH, 0, nullptr);
        // Counts plain bytes, without the record overhead, just as TryToSend does for bytes from
        // the list.
        FWriteCount += e;
        sent = true;
        p += e;
        left -= e;
    }
    FSslSpanBusy = false;
    // First the rest of the span, then what was parked during it: that is the order in which the
    // application sent them.
    if (left > 0)
        FSslBufList->Write(p, left);
    if (!FSslSpanLater.isEmpty()) {
        FSslBufList->Write(FSslSpanLater.constData(), int(FSslSpanLater.size()));
        FSslSpanLater.clear();
    }
    return sent;
}

// Encrypts plain bytes into the pair and leaves the socket write to Do_FD_WRITE, which
// TriggerEvents calls for at the end. A span goes first, then the list block by block, until it is
// empty or the engine refuses. Anything refused stays in the list for a later call.
void TCustomSslWSocket::TryToSend()
{
    if (FSslSpanBusy)
        return; // a handler's Send while the span is encrypted: its bytes follow it
    if (!SslActive()) {
        // TLS is no longer active or not yet so; the span has to be copied before Send returns and
        // its memory is gone.
        if (FSslSendSpan) {
            FSslBufList->Lock();
            QueueSslSendSpan();
            FSslBufList->UnLock();
        }
        if (LogOptionOn(loSslDevel))
            SslLog(loSslDevel, QStringLiteral(" TryToSend handle=") + QString::number(FHSocket));
        TCustomWSocket::TryToSend();
        return;
    }
    if (LogOptionOn(loSslDevel))
        SslLog(loSslDevel, QStringLiteral(" SslTryToSend handle=") + QString::number(FHSocket));
    // The SSL object is used on the socket's own thread only. Another thread copies its bytes to
    // the list and posts a write event, and the owner encrypts them later.
    if (NetCurrentThreadId() != FThreadId) {
        if (FSslSendSpan) {
            FSslBufList->Lock();
            QueueSslSendSpan();
            FSslBufList->UnLock();
        }
        TriggerEvent(sslFdWrite, 0);
        return;
    }
    // Both record what to do once the lock is released. TriggerEvents can run handlers, and those
    // should not be called with the list locked.
    bool finish = false;
    bool retryLater = false;
    {
        FSslBufList->Lock();
        // Releases the lock on each of the early returns below as well as at the end of the block.
        struct Unlock {
            TNetBufferHandler* h;
            ~Unlock() { h->UnLock(); }
        } unlock{FSslBufList.get()};
        // A span is only ever set while the list is empty, so sending it first does not overtake
        // older bytes.
        const bool spanSent = SendSslSpan();
        if (FHSocket == -1 || FSslBufList->IsEmpty()) {
            bSslAllSent = true;
            // Bytes encrypted from the span still have to reach the socket.
            if (!spanSent || FHSocket == -1 || !FSsl)
                return;
            finish = true;
        }
        while (!finish) {
            int n = 0;
            // Peek leaves the bytes in the list. They are removed after the engine has taken them,
            // so a refused write loses nothing.
            void* p = FSslBufList->Peek(n);
            if (n <= 0) {
                bSslAllSent = true;
                finish = true;
                break;
            }
            if (FHSocket == -1 || FSslBufList->IsEmpty())
                return;
            // The checks run from the most final state to the most temporary: a broken socket, a
            // close, a shutdown, a handshake in progress. Only the last leaves the flag raised for
            // another try; the first two post a close event.
            if (FNetworkError > 0) {
                SetBothLastErrors(FNetworkError);
                TriggerEvent(sslFdClose, 0);
                return;
            }
            if (FCloseCalled && !FCloseAfterSend) {
                TriggerEvent(sslFdClose, 0);
                return;
            }
            if (FSslIntShutDown > 0) {
                SetBothLastErrors(WB::WSAESHUTDOWN);
                if (!FSslBiShutDownFlag)
                    TriggerEvent(sslFdClose, 0);
                return;
            }
            if (!FSsl || SSL_get_state(S(FSsl)) != TLS_ST_OK || SSL_renegotiate_pending(S(FSsl)) == 1) {
                FMayTriggerSslTryToSend = true;
                SetBothLastErrors(WB::WSAEWOULDBLOCK);
                return;
            }
            // OpenSSL insists that a refused write is repeated with the same bytes and length. If
            // 4096 were refused and Peek now offers 16384, the write is still one of 4096, and the
            // rest follows.
            const int len = FSslBioWritePendingBytes >= 0 ? FSslBioWritePendingBytes : n;
            const int e = my_BIO_write(FSslBio, p, len);
            if (e == 0) {
                FSslBioWritePendingBytes = -1;
                my_BIO_ctrl(FSslBio, BIO_CTRL_FLUSH, 0, nullptr);
                SetBothLastErrors(10053);
                finish = true;
                break;
            }
            if (e < 0) {
                if (my_BIO_should_retry(FSslBio)) {
                    // Remembers the length for the repeat and also tells SendSslSpan and
                    // PutDataInSslBuffer that nothing may slip in between.
                    FSslBioWritePendingBytes = len;
                    if (FState == wsConnected) {
                        FMayTriggerSslTryToSend = true;
                        retryLater = true;
                    } else if (FState != wsClosed) {
                        SetBothLastErrors(FNetworkError);
                    }
                    break;
                }
                HandleSslError();
                if (FState == wsConnected) {
                    SetBothLastErrors(10053);
                    TriggerEvent(sslFdClose, 0);
                } else if (FState != wsClosed) {
                    SetBothLastErrors(FNetworkError);
                }
                return;
            }
            my_BIO_ctrl(FSslBio, BIO_CTRL_FLUSH, 0, nullptr);
            // The engine took the bytes, so the obligation to repeat ends before they leave the
            // list.
            FSslBioWritePendingBytes = -1;
            FSslBufList->Remove(e);
            FWriteCount += e;
            // A short write ends the loop; the pair is emptied first, and the flag raised below
            // brings the rest along later.
            if (e < len) {
                finish = true;
                break;
            }
        }
    }
    if (retryLater) {
        // The error is set after the events, which may overwrite it. The refused bytes stay
        // queued, so would-block here does not mean they were lost.
        TriggerEvents();
        SetBothLastErrors(WB::WSAEWOULDBLOCK);
    } else if (finish) {
        FMayTriggerSslTryToSend = true;
        TriggerEvents();
    }
}

// Empties what the engine produced into the socket. Older bytes in the core's queue go first, then
// the runs of FNBio, then more plain bytes are encrypted for another round. Keeping that order is
// essential, since records that change places break the session for the peer.
void TCustomSslWSocket::Do_FD_WRITE(TMessage& Msg)
{
    if (!SslActive() || !FSsl) {
        TCustomWSocket::Do_FD_WRITE(Msg);
        return;
    }
    if (LogOptionOn(loSslDevel))
        SslLog(loSslDevel, QStringLiteral(" TCustomSslWSocket.Do_FD_WRITE handle=") + QString::number(FHSocket));
    if (FNetworkError > 0)
        return;
    FMayTriggerFD_Write = false;
    // The base class's version is named on purpose: it sends the core's queue, while the override
    // would encrypt more.
    TCustomWSocket::TryToSend();
    if (FHSocket == -1) {
        if (LogOptionOn(loSslDevel))
            SslLog(loSslDevel, QStringLiteral(" INVALID_SOCKET"));
        return;
    }
    // The socket is full, so nothing is taken from the pair yet; it would only be copied into the
    // same queue.
    if (!bAllSent) {
        if (LogOptionOn(loSslDevel))
            SslLog(loSslDevel, QStringLiteral(" * Not bAllSent handle=") + QString::number(FHSocket));
        FMayTriggerFD_Write = true;
        return;
    }
    // While the socket takes all and the engine has the next record ready,
    // it goes out now (a few rounds at most) rather than after another
    // write event. The records go out from the pair's own memory, each run
    // of it in one write.
    for (int round = 0;; ++round) {
        // Serves as the identity of this session. The pointer from leads into the pair's memory,
        // so after a reset during the write it must not be used any more.
        void* const pair = FNBio;
        char* from = nullptr;
        int k = my_BIO_ctrl_pending(FNBio) > 0 ? my_BIO_nread0(FNBio, &from) : 0;
        if (k <= 0)
            FMayTriggerFD_Write = true;
        while (k > 0) {
            int f = my_RealSend(from, k);
            // A handler reached from the write may have reset the session.
            if (FNBio != pair || !FNBio)
                return;
            if (f == 0 && FState == wsConnected)
                TriggerEvent(sslFdClose, 0);
            if (f == -1) {
                const int g = wsb::LastError();
                // The connection is broken. The run is discarded, as it cannot reach the peer, and
                // the error is stored for the close. Other codes count as zero bytes sent, and the
                // run is queued below.
                if (g > 10000 && g != WB::WSAEWOULDBLOCK && g != WB::WSAENOTCONN) {
                    my_BIO_nread(FNBio, k);
                    FNetworkError = g;
                    FLastError = g;
                    TriggerEvent(sslFdClose, 0);
                    if (LogOptionOn(loSslErr))
                        SslLog(loSslErr, QStringLiteral(" Winsock Error %1 handle=%2").arg(WinsockErrorText(g)).arg(FHSocket));
                    return;
                }
                f = 0;
            }
            if (f < k) {
                // For a run of 20000 of which the socket took 12000, the 8000 from offset 12000 go
                // to the core's queue and then all 20000 leave the pair. The base class's method
                // is named because these bytes are encrypted already.
                bAllSent = false;
                TCustomWSocket::PutDataInSendBuffer(from + f, k - f);
            }
            // Sent or queued, the run leaves the pair.
            my_BIO_nread(FNBio, k);
            if (f < k) {
                // Only a refused write brings the next write event, a short one
                // does not: the core's writer goes on until the socket refuses
                // or has taken the rest.
                if (f > 0) {
                    TCustomWSocket::TryToSend();
                    if (FHSocket == -1)
                        return;
                }
                // The remainder is stuck in the core's queue; sending the next run now would let
                // it overtake.
                if (!bAllSent)
                    break;
            }
            if (my_BIO_ctrl_pending(FNBio) <= 0) {
                FMayTriggerFD_Write = true;
                break;
            }
            // The pair may hold a second run after the wrap of its ring; it goes out in the same
            // round.
            k = my_BIO_nread0(FNBio, &from);
            if (k <= 0)
                FMayTriggerFD_Write = true;
        }
        if (!FSsl)
            return;
        // With the pair written, the engine gets more plain bytes, or the application hears that
        // all is sent. Neither happens during a handshake, when application data has to wait.
        if (SSL_get_state(S(FSsl)) == TLS_ST_OK) {
            if (!bSslAllSent) {
                TryToSend();
            } else if (bAllSent && my_BIO_ctrl_pending(FNBio) <= 0 && FSendPending) {
                FSendPending = false;
                TriggerDataSent(0);
            }
        }
        if (!FSsl)
            return;
        // Another round pays only if the last one left a new record in the pair and the socket has
        // taken everything so far. The limit of 16 rounds lets other messages have their turn
        // during a long transfer.
        if (round + 1 >= kWriteRounds || !bAllSent || FHSocket == -1 || FCloseCalled || FSslIntShutDown != 0 ||
            SSL_get_state(S(FSsl)) != TLS_ST_OK || my_BIO_ctrl_pending(FNBio) <= 0)
            break;
    }
    if (!FSsl)
        return;
    // The write just made may have carried our close-notify, the last thing a one-way shutdown
    // waited for, so completion is tested here.
    if (FSslIntShutDown == 1 && SslShutdownCompleted(FShutDownHow) && !FSslBiShutDownFlag && !SslReadSideOpen())
        TriggerEvent(sslFdClose, 0);
    else
        TriggerEvents();
}

// ---------------------------------------------------------------------------
// Shutdown, close and abort

void TCustomSslWSocket::SslBiShutDownAsync()
{
    // LParam 0 asks for a bidirectional shutdown: the peer's answer is awaited, then TLS is
    // removed and the socket stays open. Posting it lets the caller's event finish first.
    NetPostMessage(Handle(), FMsg_WM_BI_SSL_SHUTDOWN, 0, 0);
}

bool TCustomSslWSocket::PostSslShutDown(int How)
{
    // LParam 1 marks a one-way shutdown, and WParam carries the How value for the socket's own
    // shutdown after it.
    return NetPostMessage(Handle(), FMsg_WM_BI_SSL_SHUTDOWN, quintptr(How), 1);
}

void TCustomSslWSocket::WMBiSslShutDown(TMessage& Msg)
{
    // A shutdown already begun or finished is not started again, so a late or repeated message
    // does no harm.
    if (FSslEnable && FSslIntShutDown == 0) {
        FSslBiShutDownFlag = Msg.LParam == 0;
        if (!FSslBiShutDownFlag && FSsl && SslSendWaits()) {
            // The peer's close-notify ends its side only: the queued answer
            // goes out before ours.
            if (FSslShutdownWhenSent < 0)
                FSslShutdownWhenSent = int(Msg.WParam);
            WatchEnd();
            TriggerEvents();
            return;
        }
        SslInternalShutdown(int(Msg.WParam));
    }
}

// A posted report; WParam carries the error code to hand on.
void TCustomSslWSocket::WMTriggerSslShutDownCompleted(TMessage& Msg)
{
    TriggerSslShutDownComplete(int(Msg.WParam));
}

// Sends our close-notify and checks whether that already completes the shutdown. If not, the pumps
// go on, and Do_FD_READ and Do_FD_WRITE test for completion after their own work. Would-block in
// the last error tells the caller that it is still under way.
void TCustomSslWSocket::SslInternalShutdown(int How)
{
    if (FHSocket == -1 || !FSslEnable || !FSsl || FSSLState == sslShutdownComplete)
        return;
    if (LogOptionOn(loSslInfo))
        SslLog(loSslInfo, QStringLiteral(" SslInternalShutdown handle=") + QString::number(FHSocket));
    // The close-notify was dealt with by the first call; a repeated one just checks the progress.
    if (FSslIntShutDown > 0) {
        if (!SslShutdownCompleted(How)) {
            TriggerEvents();
            SetBothLastErrors(WB::WSAEWOULDBLOCK);
        }
        return;
    }
    // Raised before the engine is called, so that a callback or nested event sees the shutdown and
    // starts no second one.
    FSslIntShutDown = 1;
    int r = 1;
    // A received close-notify is answered with ours: the peer's own
    // bidirectional shutdown waits for it. Only one already sent is not repeated.
    if (FSslBiShutDownFlag || !(SSL_get_shutdown(S(FSsl)) & SSL_SENT_SHUTDOWN))
        r = SSL_shutdown(S(FSsl));
    if (r < 0) {
        // SSL_get_error consults the error queue, so it has to be asked before the queue is
        // cleared.
        const int e = SSL_get_error(S(FSsl), r);
        ERR_clear_error();
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE || !SslShutdownCompleted(How)) {
            TriggerEvents();
            SetBothLastErrors(WB::WSAEWOULDBLOCK);
        }
        return;
    }
    // 0 means our close-notify was written and the peer's has not been seen yet.
    if (r == 0) {
        FSSLState = sslInShutdown;
        // A second call reads on to the peer's close-notify and drops what
        // comes before it, which is still wanted while the reading side is open.
        if (!FSslReadAfterShutdown)
            SSL_shutdown(S(FSsl));
        ERR_clear_error();
    }
    // The close-notify may still sit in the pair. Raising the flag lets TriggerEvents post the
    // write event that takes it to the socket.
    if (!SslShutdownCompleted(How)) {
        FMayTriggerFD_Write = true;
        TriggerEvents();
        SetBothLastErrors(WB::WSAEWOULDBLOCK);
    }
}

// More than a question: the first call that finds the conditions met also carries out the end,
// reports it and, for a one-way shutdown, shuts the socket. Handlers run inside, so the session or
// the handle may be gone on return.
bool TCustomSslWSocket::SslShutdownCompleted(int How)
{
    if (FSslEnable && FSsl) {
        bool result = false;
        // A network error ends the wait at once. Otherwise the shutdown must have begun and the
        // core's queue must be empty.
        if (FNetworkError > 0 || (FSslIntShutDown > 0 && bAllSent)) {
            // One-way needs nothing from the peer. Bidirectional needs both close-notifies, ours
            // sent and the peer's received.
            if (!FSslBiShutDownFlag || FNetworkError > 0 ||
                (SSL_get_shutdown(S(FSsl)) & (SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN)) ==
                    (SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN)) {
                if (!FSslReadAfterShutdown) {
                    // With the reading side closed nobody will fetch these bytes, so they are
                    // dropped. While it is open they belong to the application and stay.
                    char drop[2048];
                    while (BIO_read(B(FSslBio), drop, sizeof(drop)) > 0) {
                    }
                }
                ERR_clear_error();
                // Our close-notify must have left the pair before the socket is shut, or the peer
                // would see the stream end without it.
                if (my_BIO_ctrl_pending(FNBio) <= 0 || FNetworkError > 0) {
                    result = true;
                    if (FSslIntShutDown < 2) {
                        // Set before the report, so a call made from the handler does not run the
                        // end a second time.
                        FSslIntShutDown = 2;
                        FSSLState = sslShutdownComplete;
                        // Copied because the reset comes before the last use. In the bidirectional
                        // case TLS goes away and the connection goes on in the clear; in the other
                        // the socket's own shutdown follows.
                        const bool bi = FSslBiShutDownFlag;
                        if (bi) {
                            FSslEnable = false;
                            ResetSSL();
                        }
                        TriggerSslShutDownComplete(FNetworkError);
                        if (!bi) {
                            TCustomWSocket::Shutdown(FShutDownHow);
                            if (!SslReadSideOpen())
                                TriggerEvent(sslFdClose, 0);
                        }
                    }
                }
            }
        }
        if (LogOptionOn(loSslInfo))
            SslLog(loSslInfo, QStringLiteral(" SslShutdownCompleted *%1* handle=%2").arg(result ? 1 : 0).arg(FHSocket));
        return result;
    }
    // There is no session to shut down, so the report is made if still owed, and then the socket
    // itself is shut and closed.
    if (FSslIntShutDown < 2) {
        FSslBiShutDownFlag = false;
        FSslIntShutDown = 2;
        if (FSsl)
            ResetSSL();
        TriggerSslShutDownComplete(FNetworkError);
    }
    if (FState != wsClosed) {
        TCustomWSocket::Shutdown(How);
        TCustomWSocket::InternalClose(false, 0);
    }
    if (LogOptionOn(loSslInfo))
        SslLog(loSslInfo, QStringLiteral(" SslShutdownCompleted Repeated, handle=") + QString::number(FHSocket));
    return true;
}

// Asks whether plain bytes still wait for the engine, in the list, as a span, or as a refused
// write to be repeated. Without an established session or after an error the answer is no, because
// a shutdown would then wait for bytes that cannot be encrypted.
bool TCustomSslWSocket::SslSendWaits()
{
    if (!FSslEnable || !FSsl || FHSocket == -1 || FNetworkError > 0 || SSL_get_state(S(FSsl)) != TLS_ST_OK)
        return false;
    FSslBufList->Lock();
    const bool left = !FSslBufList->IsEmpty() || FSslSendSpan || FSslBioWritePendingBytes >= 0;
    FSslBufList->UnLock();
    return left;
}

// Wider than SslSendWaits: it also counts records in the pair and in the core's queue, and it
// ignores the session state. Do_FD_CLOSE asks it to find out whether something failed to reach the
// peer.
bool TCustomSslWSocket::SslBytesLeft()
{
    FSslBufList->Lock();
    bool left = !FSslBufList->IsEmpty() || FSslSendSpan;
    FSslBufList->UnLock();
    return left || (FNBio && BIO_ctrl_pending(B(FNBio)) > 0) || !QueueIsEmpty();
}

// True between our own finished one-way shutdown and the peer's close-notify, while the peer may
// still be sending. As long as it holds, the close events that normally follow a shutdown are held
// back.
bool TCustomSslWSocket::SslReadSideOpen()
{
    return FSslReadAfterShutdown && FSslEnable && FSsl && FHSocket != -1 && FSslIntShutDown == 2 && FNetworkError == 0 &&
           !(SSL_get_shutdown(S(FSsl)) & SSL_RECEIVED_SHUTDOWN);
}

bool TCustomSslWSocket::EndWaitsForPeer()
{
    if (TCustomSocksWSocket::EndWaitsForPeer())
        return true;
    if (FHSocket == -1 || FState != wsConnected || !FSslEnable || !FSsl)
        return false;
    // A close, a one-way shutdown waiting for the list or for its
    // close-notify to leave; a bidirectional shutdown waits for the peer's
    // answer as long as the application likes.
    return FCloseCalled || FSslShutdownWhenSent >= 0 || (FSslIntShutDown == 1 && !FSslBiShutDownFlag);
}

bool TCustomSslWSocket::SendingEnded()
{
    // Bytes offered after this point are refused, because the engine would have no way to deliver
    // them behind a close-notify.
    if (TCustomSocksWSocket::SendingEnded())
        return true;
    // Nothing more is encrypted once a one-way shutdown began or the
    // application asked for one or closed. After the peer's close-notify
    // the answer waits for the list, and what is sent meanwhile joins it.
    return FSslEnable && FSsl && !FSslBiShutDownFlag && (FSslShutdownAsked || FSslIntShutDown > 0);
}

// Closes in order: unread bytes first go to the application, then the base class's close takes
// over. FCloseCalled is raised at once and lets TriggerEvents and DoRecv finish the close later
// without another call.
void TCustomSslWSocket::Close()
{
    if (!FCloseCalled) {
        FCloseCalled = true;
        FSslBiShutDownFlag = false;
        if (LogOptionOn(loSslInfo))
            SslLog(loSslInfo, QStringLiteral(" SocketCloseCalled handle=") + QString::number(FHSocket));
    }
    // A close gives up the reading side that an earlier Shutdown may have left open, so the end no
    // longer waits for the peer to finish.
    FSslReadAfterShutdown = false;
    // What was sent before the close still leaves; nothing joins it.
    FSslShutdownAsked = true;
    if (FSslEnable && FSsl && SSL_get_state(S(FSsl)) == TLS_ST_OK && my_BIO_ctrl_pending(FSslBio) > 0) {
        // The application reads first; a close that waits for that as for
        // a peer that takes nothing is bounded by the end watch.
        WatchEnd();
        TriggerEvents();
        return;
    }
    TCustomWSocket::Close();
}

// With bShut false the socket closes at once. With bShut true the close is orderly and this call
// usually only begins it: queued bytes leave, then the close-notify, and the close event that
// follows ends in Do_FD_CLOSE.
void TCustomSslWSocket::InternalClose(bool bShut, uint16_t Error)
{
    if (!FSslEnable || !FSsl) {
        TCustomSocksWSocket::InternalClose(bShut, Error);
        return;
    }
    if (LogOptionOn(loSslInfo))
        SslLog(loSslInfo, QStringLiteral(" SslInternalClose handle=") + QString::number(FHSocket));
    // The handle went away on another path while the state did not follow; the state is brought in
    // line here.
    if (FHSocket == -1) {
        if (FState != wsClosed) {
            ChangeState(wsClosed);
            ResetSocketValues();
        }
        return;
    }
    if (FState == wsClosed)
        return;
    if (!bShut) {
        TCustomSocksWSocket::InternalClose(false, Error);
        return;
    }
    // An object being destroyed gets no more events, and a shutdown already under way need not
    // start again, so neither waits.
    if (FDestroying || FSslIntShutDown > 0) {
        if (FSslIntShutDown == 0)
            TCustomWSocket::Shutdown(1);
        TCustomSocksWSocket::InternalClose(false, Error);
        return;
    }
    if (!bSslAllSent && FNetworkError == 0 && SSL_get_state(S(FSsl)) == TLS_ST_OK) {
        // Plain bytes still wait to be encrypted: they go first, and the
        // close comes back once the send list is empty.
        FCloseAfterSend = true;
        WatchEnd();
        TriggerEvents();
        return;
    }
    // The socket is not closed here; completing this shutdown posts the close event that does it.
    Shutdown(1);
}

// Starts a one-way shutdown, or notes it for later if plain bytes are still queued. With How = 1
// the peer may go on sending and the application can read that to its end.
void TCustomSslWSocket::Shutdown(int How)
{
    if (FHSocket == -1)
        return;
    if (FSslEnable && FSsl) {
        if (LogOptionOn(loSslInfo))
            SslLog(loSslInfo, QStringLiteral(" TCustomSslWSocket.ShutDown %1 handle=%2").arg(How).arg(FHSocket));
        // Stored because completion may come much later from a read or write event, which has no
        // How of its own.
        FShutDownHow = How;
        FSslBiShutDownFlag = false;
        // The reading side stays open unless the peer has ended already.
        if (FSslIntShutDown == 0)
            FSslReadAfterShutdown =
                How == 1 && !FCloseCalled && !(SSL_get_shutdown(S(FSsl)) & SSL_RECEIVED_SHUTDOWN);
        if (FSslIntShutDown == 0 && SslSendWaits()) {
            // What the application handed over goes first; the close-notify
            // and the end of the stream follow the last byte.
            if (FSslShutdownWhenSent < 0)
                FSslShutdownWhenSent = How;
            FSslShutdownAsked = true;
            WatchEnd();
            TriggerEvents();
            return;
        }
        SslInternalShutdown(How);
        return;
    }
    TCustomWSocket::Shutdown(How);
}

// Can run several times for one close. While something is still to be read, sent or shut down it
// starts that step and returns, and a further close event brings it back. Only the last pass
// reports the end to the application and releases the session and the socket.
void TCustomSslWSocket::Do_FD_CLOSE(TMessage& Msg)
{
    if (!SslActive() || !FSsl) {
        TCustomSocksWSocket::Do_FD_CLOSE(Msg);
        return;
    }
    uint16_t err = SelectErrorOf(Msg);
    if (LogOptionOn(loSslInfo))
        SslLog(loSslInfo, QStringLiteral(" TCustomSslWSocket.Do_FD_CLOSE error #%1, handle=%2, SslIntShutDown=%3, "
                                         "SocketState=%4, DataPending=%5, CloseInvoked=%6, BIOPending=%7, SslState=%8")
                              .arg(err)
                              .arg(FHSocket)
                              .arg(FSslIntShutDown)
                              .arg(StateNameOf(FState))
                              .arg(SocketDataPending() ? 1 : 0)
                              .arg(FCloseInvoked ? QStringLiteral("True") : QStringLiteral("False"))
                              .arg(BIO_ctrl_pending(B(FSslBio)))
                              .arg(int(SSL_get_state(S(FSsl)))));
    if (FState == wsConnecting || FHSocket == -1)
        return;
    const bool ok = SSL_get_state(S(FSsl)) == TLS_ST_OK;
    // A close started by the peer sets the flag as well, so TriggerEvents posts the event again
    // when the step in progress is over.
    if (!FCloseCalled) {
        FCloseCalled = true;
        if (LogOptionOn(loSslInfo))
            SslLog(loSslInfo, QStringLiteral(" TCustomSslWSocket.Do_FD_CLOSE CloseCalled handle=%1, State=%2, Err=%3")
                                  .arg(FHSocket)
                                  .arg(QString::fromLatin1(SSL_state_string_long(S(FSsl))),
                                       OpenSslErrorText(FLastSslError)));
    }
    // After a network error there is nothing to wait for, and the orderly steps are skipped.
    bool final = FNetworkError > 0;
    if (!final) {
        // The application reads first. The close comes back through TriggerEvents or DoRecv once
        // nothing is pending.
        if (ok && my_BIO_ctrl_pending(FSslBio) > 0 && (FSslIntShutDown < 2 || FSslReadAfterShutdown)) {
            TriggerEvents();
            return;
        }
        // Bytes the handle still holds come first through the read event.
        if (SocketDataPending() && FLastError == 0)
            return;
        // FLastError was set by SocketDataPending just above, so this picks up an error found
        // while asking for waiting bytes.
        if (FLastError > 10000)
            FNetworkError = FLastError;
        // A close event with an error (a reset): nothing more can leave.
        if (err > 10000 && FNetworkError == 0)
            FNetworkError = err;
        if (ok && FSslIntShutDown < 2 && FNetworkError == 0) {
            if (FSslIntShutDown == 0 && SslSendWaits()) {
                // The peer's end of the stream (or a close) with plain bytes
                // still queued: they go first, and this close comes back
                // once the send list is empty.
                FCloseAfterSend = true;
                WatchEnd();
                TriggerEvents();
                return;
            }
            // Our close-notify goes out before the socket closes. Its completion sets
            // FSslIntShutDown to 2 and posts a close event, and that pass gets beyond this block.
            FSslBiShutDownFlag = false;
            SslInternalShutdown(1);
            return;
        }
    }
    if (FNetworkError > 0 && err == 0)
        err = uint16_t(FNetworkError);
    // Bytes that can no longer reach the peer: not a clean end.
    if (err == 0 && SslBytesLeft())
        err = uint16_t(WB::WSAECONNABORTED);
    // Before TLS 1.3 a close-notify ends the session both ways: a peer may
    // drop what it still had to answer after the application's Shutdown(1).
    // What arrived was read, but the end cannot be reported as whole.
    if (err == 0 && FSslReadAfterShutdown && FSslIntShutDown == 2 && SSL_version(S(FSsl)) < TLS1_3_VERSION)
        err = uint16_t(WB::WSAECONNABORTED);
    // A network error ends a TLS shutdown under way at once, with its code.
    if (FNetworkError > 0 && FSslIntShutDown == 1) {
        SslShutdownCompleted(FShutDownHow);
        // The shutdown's handlers may have closed the socket, and then the end has been dealt with
        // already.
        if (FHSocket == -1)
            return;
    }
    // The connection ended with no finished handshake in force. The application is told of the
    // failure if it has heard no outcome yet, and that comes before the report that the session
    // closed.
    if (!ok && !FDestroying) {
        if (!FHandshakeEventDone)
            TriggerSslHandshakeDone(1);
        FHandshakeEventDone = true;
        if (FState == wsConnected && FSslIntShutDown < 2 && err == 0)
            TCustomWSocket::Shutdown(1);
    }
    // Reported once, and before the reset below, so the handler can still ask the session about
    // its details.
    if (FHSocket != -1 && !FCloseInvoked && !FDestroying) {
        FCloseInvoked = true;
        TriggerSessionClosed(err);
    }
    FSslEnable = false;
    ResetSSL();
    // The handler may have closed the socket itself, and a second close would be out of place.
    if (FState != wsClosed)
        TCustomSocksWSocket::InternalClose(false, err);
}

// Ends without a close-notify and without sending what is queued. TLS is off before the base class
// acts, so its calls find no session to wait for.
void TCustomSslWSocket::InternalAbort(uint16_t Error)
{
    FSslEnable = false;
    ResetSSL();
    TCustomWSocket::InternalAbort(Error);
}

void TCustomSslWSocket::Do_FD_CONNECT(TMessage& Msg)
{
    // Clears what an earlier connection left, before the base class reports the new one. That
    // report may start a handshake or run handlers that close, and an old flag would make them act
    // as if the close had already begun.
    FCloseCalled = false;
    FCloseAfterSend = false;
    FSslShutdownWhenSent = -1;
    FSslShutdownAsked = false;
    FSslReadAfterShutdown = false;
    FSslIntShutDown = 0;
    TCustomWSocket::Do_FD_CONNECT(Msg);
}

// OpenSSL's callbacks of the TLS socket: peer verification, handshake
// progress, the client's hello, server name, protocol selection, OCSP
// stapling, sessions, client certificates, tracing; and the cipher lists.
// Each callback finds its socket as the TLS object's extra data 0. No C++
// exception leaves a callback: OpenSSL's own frames sit below it.
#include "net/wsocket.h"

#include "net/idna.h"
#include "net/net_logger.h"
#include "net/net_utils.h"
#include "net/openssl_support.h"
#include "net/ssl_cert_routines.h"
#include "net/ssl_context.h"
#include "net/ssl_root_store.h"
#include "net/x509_base.h"
#include "platform/code_pages.h"

#include "net/openssl_calls.h"

#include <cstring>
#include <mutex>
#include <memory>

namespace {

// Extra data 0 has to be set before OpenSSL can call back. A null result means the socket is
// unknown, and each callback then picks its own neutral answer instead of dereferencing it.
TCustomSslWSocket* SocketOf(const ::SSL* ssl)
{
    return ssl ? static_cast<TCustomSslWSocket*>(SSL_get_ex_data(ssl, 0)) : nullptr;
}

// Network byte order, high byte first: the bytes 03 04 give 0x0304. It checks no length, so the
// caller must have made sure that two bytes are there.
uint16_t Be16(const unsigned char* p) { return uint16_t((p[0] << 8) | p[1]); }

// 16-bit values after a 16-bit list length, bounded by the data.
std::vector<uint16_t> Be16List(const unsigned char* d, size_t len)
{
    std::vector<uint16_t> out;
    // Two bytes or fewer hold at most the length itself, so there is no element to read. This also
    // keeps len - 2 below from wrapping around.
    if (len <= 2)
        return out;
    size_t n = Be16(d);
    // The smaller of the declared and the actual length counts, so a length field that claims too
    // much cannot lead past the data. For 00 04 00 1D 00 17 the length is 6, n becomes min(4, 4) /
    // 2 = 2, and the values are 0x001D and 0x0017. An odd last byte is dropped.
    n = std::min(n, len - 2) / 2;
    for (size_t i = 0; i < n; ++i)
        out.push_back(Be16(d + 2 + 2 * i));
    return out;
}

// The bytes after a 16-bit length, bounded by the data.
QByteArray Be16Bytes(const unsigned char* d, size_t len)
{
    if (len <= 2)
        return QByteArray();
    // Bytes after the declared length are left out, and a declared length beyond the data is cut:
    // with len 6 and a prefix of 00 09, min(9, 4) = 4 bytes are copied. The result owns its bytes,
    // so it outlives OpenSSL's buffer.
    const size_t n = std::min<size_t>(Be16(d), len - 2);
    return QByteArray(reinterpret_cast<const char*>(d + 2), qsizetype(n));
}

// Names the version that ProtoMsgCallback receives. An unlisted number gives an empty string, so
// the trace line then starts directly with the record type.
QString VersionName(int v)
{
    switch (v) {
    case 0x0002: return QStringLiteral("SSL 2.0");
    case 0x0300: return QStringLiteral("SSL 3.0");
    case 0x0301: return QStringLiteral("TLS 1.0");
    case 0x0302: return QStringLiteral("TLS 1.1");
    case 0x0303: return QStringLiteral("TLS 1.2");
    case 0x0304: return QStringLiteral("TLS 1.3");
    case 0xFEFF: return QStringLiteral("DTLS 1.0");
    case 0xFEFD: return QStringLiteral("DTLS 1.2");
    case 0x0100: return QStringLiteral("DTLS 1.0 (bad)");
    default: return QString();
    }
}

// Takes the first byte of a handshake message, which is its type. An unlisted type gives an empty
// string, and the trace line ends after "Handshake: ".
QString HandshakeTypeName(int t)
{
    switch (t) {
    case 0: return QStringLiteral("Hello Request");
    case 1: return QStringLiteral("Client Hello");
    case 2: return QStringLiteral("Server Hello");
    case 3: return QStringLiteral("Hello Verify Request");
    case 4: return QStringLiteral("New Session Ticket");
    case 5: return QStringLiteral("End of Early Data");
    case 8: return QStringLiteral("Encrypted Extensions");
    case 11: return QStringLiteral("Certificate");
    case 12: return QStringLiteral("Server Key Exchange");
    case 13: return QStringLiteral("Certificate Request");
    case 14: return QStringLiteral("Server Hello Done");
    case 15: return QStringLiteral("Certificate Verify");
    case 16: return QStringLiteral("Client Key Exchange");
    case 20: return QStringLiteral("Finished");
    case 21: return QStringLiteral("Certificate URL");
    case 22: return QStringLiteral("Certificate Status");
    case 23: return QStringLiteral("Supplemental Data");
    case 24: return QStringLiteral("Key update");
    case 67: return QStringLiteral("Next Proto");
    case 254: return QStringLiteral("Message Hash");
    default: return QString();
    }
}

// Used for the text of the extension trace only; the parsing in ClientHelloCallback works on the
// numbers themselves. The trace prints the id beside the name, so an "unknown" can still be
// identified.
QString ExtensionName(int t)
{
    switch (t) {
    case 0: return QStringLiteral("server name");
    case 1: return QStringLiteral("max fragment length");
    case 2: return QStringLiteral("client certificate URL");
    case 3: return QStringLiteral("trusted CA keys");
    case 4: return QStringLiteral("truncated HMAC");
    case 5: return QStringLiteral("status request (OCSP stapling)");
    case 10: return QStringLiteral("elliptic curves");
    case 11: return QStringLiteral("EC point formats");
    case 13: return QStringLiteral("signature algorithms");
    case 14: return QStringLiteral("use srtp");
    case 15: return QStringLiteral("heartbeat");
    case 16: return QStringLiteral("application layer protocol negotiation");
    case 18: return QStringLiteral("signed certificate timestamp");
    case 21: return QStringLiteral("padding");
    case 22: return QStringLiteral("encrypt then mac");
    case 23: return QStringLiteral("extended master secret");
    case 35: return QStringLiteral("server ticket");
    case 41: return QStringLiteral("psk");
    case 42: return QStringLiteral("early_data");
    case 43: return QStringLiteral("supported_versions");
    case 44: return QStringLiteral("cookie");
    case 45: return QStringLiteral("psk_kex_modes");
    case 47: return QStringLiteral("certificate_authorities");
    case 49: return QStringLiteral("post_handshake_auth");
    case 50: return QStringLiteral("signature_algorithms_cert");
    case 51: return QStringLiteral("key_share");
    case 65281: return QStringLiteral("renegotiate");
    default: return QStringLiteral("unknown");
    }
}

} // namespace

// Static functions, because OpenSSL takes plain function pointers; the socket declares this struct
// a friend so that they can reach its protected fields. Callbacks that run application code mostly
// follow one pattern: set FSsl_In_CB, run the work in Guarded, then call LeaveSslCallback. While
// the flag is set ResetSSL does nothing, so a handler that closes the socket cannot free the TLS
// object OpenSSL is still working on.
struct TSslCallbacks
{
    // A handler's exception goes to the socket's background handler; nothing
    // unwinds through OpenSSL.
    template <class F>
    static void Guarded(TCustomSslWSocket* s, const char* where, F body)
    {
        // When body throws, the rest of it is skipped but the callback goes on after Guarded. Each
        // callback therefore sets its default answer before the call, and the cleanup that must
        // happen stands after it.
        try {
            body();
        } catch (const std::exception& e) {
            // The background handler may run application code too and throw in turn. That second
            // exception is only logged, since there is nobody left to hand it to.
            try {
                s->HandleBgException(e, QString::fromLatin1(where));
            } catch (const std::exception& inner) {
                NetLogFailure(QString::fromLatin1(where), inner);
            }
        } catch (...) {
            NetLogFailure(QString::fromLatin1(where), std::runtime_error("non-standard exception"));
        }
    }

    // OpenSSL calls this for the certificates of the peer's chain, possibly several times for the
    // same one, for example once for an error and once for the final check. The return value
    // decides: 0 stops the verification, 1 goes on even after an error.
    static int PeerVerifyCallback(int ok, X509_STORE_CTX* ctx)
    {
        // The lock is chosen by the kind of callback, not by the socket, so verify handlers of
        // sockets in different threads run one after the other. It is held until the function
        // returns, the application's handler included.
        std::lock_guard<TNetCriticalSection> guard(SslModuleLock(sslLockVerify));
        // The store context knows nothing of the socket. OpenSSL keeps the TLS object in it under
        // this reserved index, and the socket is then found through the TLS object.
        auto* ssl = static_cast<::SSL*>(X509_STORE_CTX_get_ex_data(ctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
        TCustomSslWSocket* s = SocketOf(ssl);
        if (!s)
            return ok;
        // Receiving is paused while the application's handler runs, as a handler that processes
        // messages could otherwise bring new data into the handshake that is waiting for its
        // answer. The matching Resume stands below, outside this body.
        s->Pause();
        s->FSsl_In_CB = true;
        Guarded(s, "TCustomSslWSocket.PeerVerifyCallback", [&] {
            X509* cert = X509_STORE_CTX_get_current_cert(ctx);
            const int err = X509_STORE_CTX_get_error(ctx);
            // A certificate already met in this chain keeps its entry and only gets the newer
            // result. Its first result, set when the entry was made, stays as it was.
            TX509Base* entry = cert ? s->FSslCertChain->Find(cert) : nullptr;
            if (entry) {
                entry->SetVerifyResult(err);
            } else if (cert) {
                // The entry shares OpenSSL's certificate (one more reference)
                // rather than a copy: certificates are only read here, and a
                // copy costs a full decode of the certificate.
                std::unique_ptr<TX509Base> item(s->FSslCertChain->X509Class()(nullptr, nullptr));
                // The extra reference must be taken before the entry gets the pointer: OpenSSL
                // still owns its own one, and the entry gives one back when it is destroyed.
                X509_up_ref(cert);
                item->TakeX509(cert);
                // The smart pointer lets go only after AddItem has returned, so an exception from
                // AddItem still frees the new entry.
                s->FSslCertChain->AddItem(item.get());
                entry = item.release();
                entry->SetVerifyResult(err);
                entry->SetFirstVerifyResult(err);
            }
            // Some errors concern no particular certificate. Then there is nothing to record, the
            // handler is not asked, and OpenSSL's own verdict in ok is returned unchanged.
            if (!entry)
                return;
            // Depth 0 is the peer's own certificate; the number grows towards the root.
            entry->SetVerifyDepth(X509_STORE_CTX_get_error_depth(ctx));
            s->FSslCertChain->SetLastVerifyResult(entry->VerifyResult());
            if (s->LogOptionOn(loSslInfo)) {
                s->SslLog(loSslInfo, QStringLiteral("VCB> VerifyPeer: Subject = ") + entry->SubjectOneLine());
                s->SslLog(loSslInfo, QStringLiteral("VCB> VerifyPeer: Serial  = $") + entry->SerialNumHex());
                s->SslLog(loSslInfo, QStringLiteral("VCB> VerifyPeer: Error   = ") + entry->VerifyErrMsg());
            }
            // The first error met stands; checks that passed before it
            // (OpenSSL checks from the root down) do not hide it.
            if (s->FSslVerifyResult == -1 || (s->FSslVerifyResult == X509_V_OK && entry->VerifyResult() != X509_V_OK))
                s->FSslVerifyResult = entry->VerifyResult();
            // The handler gets ok by reference and may overrule OpenSSL in both directions.
            // FSslVerifyResult is already set by then, so an error that the handler accepts
            // remains visible there. With checks giving 0, 20, 21 in turn it holds 20.
            s->TriggerSslVerifyPeer(ok, entry);
        });
        // A Guarded call of its own, so that receiving resumes even when the handler above threw,
        // and an exception from Resume does not enter OpenSSL either.
        Guarded(s, "TCustomSslWSocket.PeerVerifyCallback", [&] { s->Resume(); });
        s->LeaveSslCallback();
        return ok;
    }

    // OpenSSL reports each step of the state machine here. Apart from logging, the callback keeps
    // two things up to date: the count of handshakes started and FHandshakeDone.
    static void InfoCallback(const ::SSL* ssl, int where, int ret)
    {
        std::lock_guard<TNetCriticalSection> guard(SslModuleLock(sslLockInfo));
        TCustomSslWSocket* s = SocketOf(ssl);
        if (!s) {
            NetLogFailure(QStringLiteral("InfoCallback"),
                          EVeskError(QStringLiteral("ICB> Extended data not assigned fatal error!")));
            return;
        }
        s->FSsl_In_CB = true;
        Guarded(s, "TCustomSslWSocket.InfoCallback", [&] {
            // The texts are built only when someone will read them, as this runs many times in a
            // handshake.
            if (s->LogOptionOn(loSslErr) || s->LogOptionOn(loSslInfo)) {
                QString tag;
                if (where & SSL_ST_CONNECT)
                    tag = QStringLiteral("SSL_connect: ");
                else if (where & SSL_ST_ACCEPT)
                    tag = QStringLiteral("SSL_accept: ");
                else if (where & SSL_CB_HANDSHAKE_START)
                    tag = QStringLiteral("SSL_handshake_start: ");
                else if (where & SSL_CB_HANDSHAKE_DONE)
                    tag = QStringLiteral("SSL_handshake_done: ");
                else if (where & SSL_CB_ALERT)
                    tag = QStringLiteral("SSL_alert: ");
                else
                    tag = QStringLiteral("undefined: ");
                const QString head = QStringLiteral(" ICB> ") + tag;
                const QString state = QString::fromLatin1(SSL_state_string_long(ssl));
                // One log line at most for each call: a state step, an alert, or the exit of an
                // OpenSSL call. The tests go from the specific to the general, and the last branch
                // takes whatever is left.
                if (where & SSL_CB_LOOP) {
                    if (s->LogOptionOn(loSslInfo))
                        s->SslLog(loSslInfo, head + state);
                } else if ((where & SSL_CB_ALERT) && s->LogOptionOn(loSslInfo)) {
                    s->SslLog(loSslInfo, head + QStringLiteral("SSL3 alert ") +
                                             ((where & SSL_CB_READ) ? QStringLiteral("read ") : QStringLiteral("write ")) +
                                             QString::fromLatin1(SSL_alert_type_string_long(ret)) + QLatin1Char(' ') +
                                             QString::fromLatin1(SSL_alert_desc_string_long(ret)));
                } else if ((where & SSL_CB_EXIT) && ret == 0) {
                    // On an exit, 0 means that the call ended in a controlled failure, while a
                    // negative value needs SSL_get_error to tell a real error from a wait.
                    s->SslLog(loSslErr, head + QStringLiteral("failed in ") + state);
                } else if ((where & SSL_CB_EXIT) && ret < 0) {
                    const int code = SSL_get_error(ssl, ret);
                    // WANT_READ and WANT_WRITE are the normal course of a non-blocking handshake:
                    // OpenSSL only waits for the network side to deliver or take bytes. Logging
                    // them as errors would fill the log on every connection.
                    if (code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE)
                        s->SslLog(loSslErr, head + QStringLiteral("error %1 in %2").arg(code).arg(state));
                } else if (s->LogOptionOn(loSslInfo)) {
                    s->SslLog(loSslDevel, head + QStringLiteral("where=%1, state=%2")
                                                     .arg(quint32(where), 8, 16, QLatin1Char('0'))
                                                     .toUpper()
                                                     .arg(state));
                }
            }
            if (where & SSL_CB_HANDSHAKE_START) {
                ++s->FHandShakeCount;
            } else if ((where & SSL_CB_HANDSHAKE_DONE) && !s->FHandshakeEventDone) {
                // Only a flag is set here; the application's handshake event is not raised from
                // inside OpenSSL. Once that event has been reported, later "done" signals on the
                // same connection change nothing.
                s->FHandshakeDone = true;
                if (s->LogOptionOn(loSslErr) || s->LogOptionOn(loSslInfo)) {
                    const long v = SSL_get_verify_result(ssl);
                    // A failed verification is logged even when only errors are asked for, a good
                    // result (0) only with the information option.
                    if (s->LogOptionOn(loSslInfo) || v != 0)
                        s->SslLog(loSslErr, QStringLiteral("SSL_CB_HANDSHAKE_DONE, Error ") + X509VerifyErrorText(int(v)));
                }
            }
        });
        s->LeaveSslCallback();
    }

    // The switch of a server connection to the context chosen for the
    // requested name.
    static void SwitchContext(TCustomSslWSocket* s, ::SSL* ssl, TSslContext* ctx, bool fromServerName)
    {
        // Must come before SetSslContext, as it needs the old context. SSL_set_options only adds
        // bits, so the old ones have to be cleared first: with options A and B before and B and C
        // in the new context, clearing leaves neither A nor B and setting gives B and C. Without
        // this step A would survive.
        if (s->FSslContext && s->FSslContext->SslCtxPtr())
            SSL_clear_options(ssl, SSL_CTX_get_options(s->FSslContext->SslCtxPtr()));
        s->SetSslContext(ctx);
        // The connection now takes its certificate and key from the new context. The callers make
        // sure that SslCtxPtr is not null, calling InitContext first where needed.
        SSL_set_SSL_CTX(ssl, ctx->SslCtxPtr());
        SSL_set_options(ssl, SSL_CTX_get_options(ctx->SslCtxPtr()));
        // The new context answers this connection's later questions (protocols,
        // stapling, sessions) through the same callbacks.
        s->SetSslCallbacks(ctx->SslCtxPtr());
        // This changes the context itself, so it holds for every connection made from it. That
        // does no harm to the others, because the callback finds its socket through the TLS object
        // and not through a stored argument.
        if (fromServerName)
            SSL_CTX_set_tlsext_servername_callback(ctx->SslCtxPtr(), &ServerNameCallback);
    }

    // Runs before OpenSSL evaluates the hello, early enough for a changed context to affect the
    // whole negotiation. It works in two steps: the hello is copied into FCliHelloData, then the
    // application may choose a context for the server name found.
    static int ClientHelloCallback(::SSL* ssl, int* al, void*)
    {
        TCustomSslWSocket* s = SocketOf(ssl);
        if (!s)
            return SSL_CLIENT_HELLO_SUCCESS;
        int result = SSL_CLIENT_HELLO_SUCCESS;
        TClientHelloData& h = s->FCliHelloData;
        Guarded(s, "TCustomSslWSocket.ClientHelloCallback", [&] {
            // Starts from empty data, so that nothing of an earlier hello on this socket mixes
            // with the new one, for example when the client has to send a second hello.
            h = TClientHelloData();
            h.Sslv2 = SSL_client_hello_isv2(ssl) == 1;
            if (h.Sslv2) {
                if (s->LogOptionOn(loSslErr))
                    s->SslLog(loSslErr, QStringLiteral("CliHello> SSLv2 protocol not supported"));
                *al = SSL_AD_PROTOCOL_VERSION;
                // The remaining fields stay empty, and the check after this block returns the
                // error before the application is asked for a context.
                result = SSL_CLIENT_HELLO_ERROR;
                return;
            }
            // A TLS 1.3 client still sends 0x0303 here for the sake of older servers; the versions
            // it really offers are in extension 43, collected in SuppVersions.
            h.LegacyVersion = SSL_client_hello_get0_legacy_version(ssl);
            // The get0 calls below return pointers into OpenSSL's hello, valid only during this
            // callback. QByteArray copies the bytes, so the data can be read later from
            // CliHelloData.
            const unsigned char* p = nullptr;
            size_t n = SSL_client_hello_get0_random(ssl, &p);
            h.Random = QByteArray(reinterpret_cast<const char*>(p), qsizetype(p ? n : 0));
            n = SSL_client_hello_get0_session_id(ssl, &p);
            h.SessionId = QByteArray(reinterpret_cast<const char*>(p), qsizetype(p ? n : 0));
            n = SSL_client_hello_get0_ciphers(ssl, &p);
            h.CipherSuites = QByteArray(reinterpret_cast<const char*>(p), qsizetype(p ? n : 0));
            int* types = nullptr;
            size_t count = 0;
            // A get1 call: the array of types belongs to the caller and is released with
            // OPENSSL_free once its values are copied.
            if (SSL_client_hello_get1_extensions_present(ssl, &types, &count) == 1) {
                for (size_t i = 0; i < count; ++i)
                    h.ExtnList.push_back(uint32_t(types[i]));
                h.ExtnTotal = int32_t(count);
                OPENSSL_free(types);
            }
            for (uint32_t t : h.ExtnList) {
                const unsigned char* d = nullptr;
                size_t len = 0;
                // An extension without content is skipped here but remains in ExtnList, so its
                // presence can still be seen there.
                if (SSL_client_hello_get0_ext(ssl, t, &d, &len) != 1 || !d || len == 0)
                    continue;
                switch (t) {
                // Example for the name a.example, 9 bytes: 00 0C, 00, 00 09, then the name. The
                // extension has 14 bytes, and the list length 12 equals 14 - 2. A first check asks
                // for at least 5 bytes, so that the name length can be read.
                case 0: {
                    // list length, then the first entry: type, 16-bit length, name
                    if (len < 5 || Be16(d) != len - 2)
                        break;
                    // The name's own length is checked against the data as well: in the example 5
                    // + 9 = 14 just fits. A name that would reach beyond the end is ignored, and
                    // both name fields stay empty.
                    const size_t nameLen = Be16(d + 3);
                    if (5 + nameLen > len)
                        break;
                    h.PunyServerName = QString::fromLatin1(reinterpret_cast<const char*>(d + 5), qsizetype(nameLen));
                    // On the wire an international name has its ASCII form. Both are kept: the
                    // wire form for the log line, the Unicode form for the application.
                    h.ServerName = IdnToUnicode(h.PunyServerName);
                    // This field also steers what follows: when it is not empty, the application
                    // is asked below, and ServerNameCallback later only repeats the answer.
                    s->FSslServerName = h.ServerName;
                    break;
                }
                case 10: h.EllipCurves = Be16List(d, len); break;
                case 13: h.SigAlgos = Be16List(d, len); break;
                case 11: {
                    // one-byte list length, one-byte formats
                    const size_t m = std::min<size_t>(d[0], len - 1);
                    // The formats are single bytes on the wire and are widened to 16 bits for the
                    // list. m is bounded by len - 1, so d[1 + i] stays inside the data.
                    for (size_t i = 0; i < m; ++i)
                        h.ECPoints.push_back(d[1 + i]);
                    break;
                }
                case 43: {
                    // Unlike the lists of cases 10 and 13, this one has a one-byte length. For 04
                    // 03 04 03 03 the length is 5 and m = min(4, 4) / 2 = 2, which gives 0x0304
                    // and 0x0303.
                    const size_t m = std::min<size_t>(d[0], len - 1) / 2;
                    for (size_t i = 0; i < m; ++i)
                        h.SuppVersions.push_back(Be16(d + 1 + 2 * i));
                    break;
                }
                case 16:
                    // Without the 16-bit list length, what remains is a row of names with one
                    // length byte each. That is the form AlpnWireToText reads.
                    h.AlpnRaw = Be16Bytes(d, len);
                    h.AlpnList = AlpnWireToText(h.AlpnRaw.constData(), int(h.AlpnRaw.size()));
                    break;
                case 5: h.StatusRequest = Be16Bytes(d, len); break;
                case 19: h.CliCertType = Be16Bytes(d, len); break;
                case 20: h.SrvCertType = Be16Bytes(d, len); break;
                case 41: h.PSKData = Be16Bytes(d, len); break;
                case 45: h.PSKExchMode = Be16Bytes(d, len); break;
                case 51: h.KeyShare = Be16Bytes(d, len); break;
                case 65281: h.Renegotiate = Be16Bytes(d, len); break;
                default: break;
                }
            }
            if (s->LogOptionOn(loSslInfo)) {
                QString versions = SslVersionText(int(h.LegacyVersion));
                for (uint16_t v : h.SuppVersions)
                    versions += QStringLiteral(", ") + SslVersionText(v);
                s->SslLog(loSslInfo, QStringLiteral("CliHello> Server Name: ") + h.PunyServerName +
                                         QStringLiteral(", ALPN: ") + h.AlpnList +
                                         QStringLiteral(", CliHello> Versions: ") + versions);
            }
        });
        // Without a name there is nothing to choose a context by, so the handshake goes on with
        // the present one. ServerNameCallback still gets its turn in that case.
        if (result != SSL_CLIENT_HELLO_SUCCESS || s->FSslServerName.isEmpty())
            return result;
        s->FSsl_In_CB = true;
        Guarded(s, "TCustomSslWSocket.ClientHelloCallback", [&] {
            TSslContext* ctx = nullptr;
            // The answer is kept in the hello data rather than in a local variable because
            // ServerNameCallback returns it to OpenSSL later in the same handshake.
            h.SslTlsExtErr = teeOk;
            s->TriggerSslServerName(ctx, h.SslTlsExtErr);
            // Only the fatal answer ends the handshake here. A warning or teeNoAck lets the hello
            // pass and reaches OpenSSL through ServerNameCallback.
            if (h.SslTlsExtErr == teeAlertFatal) {
                *al = SSL_AD_UNRECOGNIZED_NAME;
                result = SSL_CLIENT_HELLO_ERROR;
                return;
            }
            // A context the application has only configured so far is built on its first use.
            if (ctx && !ctx->SslCtxPtr())
                ctx->InitContext();
            if (ctx && ctx->SslCtxPtr() && ctx != s->FSslContext) {
                // The lock covers the switch only, not the application's handler above. It is the
                // same lock that ServerNameCallback holds, so the two never change a context at
                // the same time.
                std::lock_guard<TNetCriticalSection> guard(SslModuleLock(sslLockServerName));
                if (s->LogOptionOn(loSslInfo))
                    s->SslLog(loSslInfo, QStringLiteral("CliHello> Switching context server_name \"%1\"").arg(s->FSslServerName));
                SwitchContext(s, ssl, ctx, false);
            }
        });
        s->FSsl_In_CB = false;
        // The handler may have closed the socket. The TLS object is still in use by OpenSSL's
        // frames below, so freeing it is left to ResetSslDelayed, and the error answer ends the
        // handshake.
        if (s->FHSocket == -1) {
            s->ResetSslDelayed();
            return SSL_CLIENT_HELLO_ERROR;
        }
        return result;
    }

    // OpenSSL calls this after ClientHelloCallback. It asks the application only when that
    // callback found no name, so one hello does not raise the server-name event twice.
    static int ServerNameCallback(::SSL* ssl, int* al, void*)
    {
        TCustomSslWSocket* s = SocketOf(ssl);
        if (!s)
            return SSL_TLSEXT_ERR_OK;
        // The enum values equal OpenSSL's codes (0 ok, 1 warning, 2 fatal, 3 no acknowledgement),
        // so a plain cast is enough. Changing their order would change the answers.
        if (!s->FSslServerName.isEmpty())
            return int(s->FCliHelloData.SslTlsExtErr);
        int result = SSL_TLSEXT_ERR_OK;
        std::lock_guard<TNetCriticalSection> guard(SslModuleLock(sslLockServerName));
        const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
        if (!name)
            return SSL_TLSEXT_ERR_OK;
        s->FSsl_In_CB = true;
        Guarded(s, "TCustomSslWSocket.ServerNameCallback", [&] {
            s->FSslServerName = IdnToUnicode(QString::fromLatin1(name));
            TSslContext* ctx = nullptr;
            TTlsExtError err = teeOk;
            s->TriggerSslServerName(ctx, err);
            if (ctx && !ctx->SslCtxPtr())
                ctx->InitContext();
            // A usable context outranks the error code: the name counts as accepted even if the
            // handler also set err. Switching is skipped when it is the context already in use.
            if (ctx && ctx->SslCtxPtr()) {
                if (ctx != s->FSslContext) {
                    if (s->LogOptionOn(loSslInfo))
                        s->SslLog(loSslInfo, QStringLiteral("SNICB> Switching context server_name \"%1\"").arg(s->FSslServerName));
                    SwitchContext(s, ssl, ctx, true);
                }
                result = SSL_TLSEXT_ERR_OK;
                return;
            }
            if (err == teeAlertWarning || err == teeAlertFatal)
                *al = SSL_AD_UNRECOGNIZED_NAME;
            result = int(err);
        });
        s->LeaveSslCallback();
        return result;
    }

    // The server picks one of the protocols the client offers. The preset answer NOACK means that
    // the handshake goes on without a protocol; it stands for an empty offer, no choice, an
    // unusable name or a handler that threw.
    static int AlpnSelectCallback(::SSL* ssl, const unsigned char** out, unsigned char* outlen,
                                  const unsigned char* in, unsigned int inlen, void*)
    {
        *outlen = 0;
        TCustomSslWSocket* s = SocketOf(ssl);
        if (!s)
            return SSL_TLSEXT_ERR_NOACK;
        int result = SSL_TLSEXT_ERR_NOACK;
        s->FSsl_In_CB = true;
        Guarded(s, "TCustomSslWSocket.AlpnSelectCallback", [&] {
            QStringList names;
            AlpnWireToList(in, int(inlen), names);
            if (names.isEmpty())
                return;
            if (s->LogOptionOn(loSslInfo)) {
                s->SslLog(loSslInfo, QStringLiteral("AlpnCB> inlen: %1 - %2").arg(inlen).arg(BytesToHex(in, inlen)));
                s->SslLog(loSslInfo, QStringLiteral("AlpnCB> Protocols: ") + names.join(QLatin1Char(',')));
            }
            QString sel;
            TTlsExtError err = teeNoAck;
            s->TriggerSslAlpnSelect(names, sel, err);
            if (err == teeOk && !sel.isEmpty()) {
                // The chosen name is stored in the socket because OpenSSL reads it through *out
                // after this function has returned. A local buffer would be gone by then.
                s->FAlpnProtoAnsi = UnicodeToCodePage(sel, 0);
                // A name over 255 bytes cannot be answered.
                if (s->FAlpnProtoAnsi.size() > 255 || s->FAlpnProtoAnsi.isEmpty())
                    return;
                *out = reinterpret_cast<const unsigned char*>(s->FAlpnProtoAnsi.constData());
                *outlen = static_cast<unsigned char>(s->FAlpnProtoAnsi.size());
                result = SSL_TLSEXT_ERR_OK;
            } else if (err == teeAlertWarning) {
                result = SSL_TLSEXT_ERR_ALERT_WARNING;
            } else if (err == teeAlertFatal) {
                result = SSL_TLSEXT_ERR_ALERT_FATAL;
            }
        });
        s->LeaveSslCallback();
        return result;
    }

    // One function for both roles, with different return codes: a server answers with the
    // SSL_TLSEXT_ERR values, a client with 1 to go on. No application handler runs here, so
    // FSsl_In_CB is not touched.
    static int OcspStatusCallback(::SSL* ssl, void*)
    {
        TCustomSslWSocket* s = SocketOf(ssl);
        if (SSL_is_server(ssl)) {
            if (!s || s->FOcspStapleRaw.isEmpty())
                return SSL_TLSEXT_ERR_NOACK;
            const QByteArray& raw = s->FOcspStapleRaw;
            // SSL_set_tlsext_status_ocsp_resp takes ownership and frees the buffer with OpenSSL's
            // allocator. It therefore needs a copy from OPENSSL_malloc and not the memory of the
            // QByteArray.
            auto* copy = static_cast<unsigned char*>(OPENSSL_malloc(size_t(raw.size())));
            if (!copy)
                return SSL_TLSEXT_ERR_NOACK;
            std::memcpy(copy, raw.constData(), size_t(raw.size()));
            SSL_set_tlsext_status_ocsp_resp(ssl, copy, long(raw.size()));
            return SSL_TLSEXT_ERR_OK;
        }
        if (!s)
            return 1;
        Guarded(s, "TCustomSslWSocket.OcspStatusCallback", [&] {
            // -1 stands for "no readable response" and stays when the server sent nothing or the
            // bytes cannot be decoded. 0 is OpenSSL's code for a successful response.
            s->FOcspStapleStatus = -1;
            const unsigned char* p = nullptr;
            const long len = SSL_get_tlsext_status_ocsp_resp(ssl, &p);
            s->FOcspStapleRaw = (len > 0 && p) ? QByteArray(reinterpret_cast<const char*>(p), qsizetype(len)) : QByteArray();
            if (s->LogOptionOn(loSslInfo))
                s->SslLog(loSslInfo, QStringLiteral("OCSP staple status response from server, len=") + QString::number(len));
            if (len > 0 && p) {
                // d2i_OCSP_RESPONSE moves the pointer it is given past what it has read, so it
                // works on a copy and p keeps the start.
                const unsigned char* q = p;
                if (OCSP_RESPONSE* r = d2i_OCSP_RESPONSE(nullptr, &q, len)) {
                    s->FOcspStapleStatus = OCSP_response_status(r);
                    // A response that only reports an error, such as "try later", holds no
                    // certificate status. Its bytes are dropped, while the status code tells the
                    // reason.
                    if (s->FOcspStapleStatus != OCSP_RESPONSE_STATUS_SUCCESSFUL)
                        s->FOcspStapleRaw.clear();
                    OCSP_RESPONSE_free(r);
                }
            }
        });
        // A missing or unsuccessful staple does not stop the handshake at this point;
        // FOcspStapleStatus and FOcspStapleRaw carry the finding onwards.
        return 1;
    }

    static int NewSessionCallback(::SSL* ssl, SSL_SESSION* session)
    {
        std::lock_guard<TNetCriticalSection> guard(SslModuleLock(sslLockNewSession));
        TCustomSslWSocket* s = SocketOf(ssl);
        if (!s) {
            NetLogFailure(QStringLiteral("NewSessionCallback"), EVeskError(QStringLiteral("NewSessionCallback Obj not assigned")));
            return 0;
        }
        s->FSsl_In_CB = true;
        // The answer decides who owns the session's reference: with 0 OpenSSL keeps it and
        // releases it itself, with 1 it passes to the application, which must free it. Without a
        // handler, or when the handler throws early, it stays 0.
        int result = 0;
        Guarded(s, "TCustomSslWSocket.NewSessionCallback", [&] {
            if (s->LogOptionOn(loSslInfo))
                s->SslLog(loSslInfo, QStringLiteral("NSCB> New session created"));
            if (s->FSslMode == sslModeServer) {
                unsigned int idlen = 0;
                // The id points into the session and is not copied. A handler that needs it after
                // the event has to copy idlen bytes.
                const unsigned char* id = SSL_SESSION_get_id(session, &idlen);
                bool add = false;
                if (s->OnSslSvrNewSession)
                    s->OnSslSvrNewSession(s, session, const_cast<unsigned char*>(id), int(idlen), add);
                result = add ? 1 : 0;
            } else if (s->OnSslCliNewSession) {
                SSL_SESSION* cur = SSL_get_session(ssl);
                const bool reused = SSL_session_reused(ssl) == 1;
                if (s->LogOptionOn(loSslInfo))
                    s->SslLog(loSslInfo, QStringLiteral(" CliNewSessionCB [%1] Reused: %2")
                                             .arg(quint64(quintptr(cur)), 16, 16, QLatin1Char('0'))
                                             .arg(reused ? QStringLiteral("True") : QStringLiteral("False")));
                bool inc = false;
                s->OnSslCliNewSession(s, cur, reused, inc);
                // Answering 1 hands OpenSSL's reference on the session to
                // the application; taking one more would never be freed.
                if (inc && cur)
                    result = 1;
            }
        });
        s->LeaveSslCallback();
        return result;
    }

    // A server's OpenSSL asks here for a session it does not find in its internal cache. Null
    // means "not known", and the handshake then runs in full instead of resuming.
    static SSL_SESSION* GetSessionCallback(::SSL* ssl, const unsigned char* id, int idlen, int* copy)
    {
        std::lock_guard<TNetCriticalSection> guard(SslModuleLock(sslLockGetSession));
        TCustomSslWSocket* s = SocketOf(ssl);
        if (!s) {
            NetLogFailure(QStringLiteral("GetSessionCallback"), EVeskError(QStringLiteral("GetSessionCallback Obj not assigned")));
            return nullptr;
        }
        s->FSsl_In_CB = true;
        void* session = nullptr;
        Guarded(s, "TCustomSslWSocket.GetSessionCallback", [&] {
            if (s->LogOptionOn(loSslInfo))
                s->SslLog(loSslInfo, QStringLiteral("GSCB> Get session"));
            // Through copy the callback says whether OpenSSL shall take a reference of its own.
            // With 1 the application keeps its reference, with 0 it gives that one away with the
            // returned session. The handler starts from the value OpenSSL passed in.
            bool inc = *copy != 0;
            if (s->OnSslSvrGetSession)
                s->OnSslSvrGetSession(s, session, const_cast<unsigned char*>(id), idlen, inc);
            *copy = inc ? 1 : 0;
        });
        s->LeaveSslCallback();
        return static_cast<SSL_SESSION*>(session);
    }

    // Called when the server asks for a client certificate and none is set up. Answer 1 delivers
    // certificate and key; answer 0 lets the handshake go on without one, and the server decides
    // whether it accepts that.
    static int ClientCertCallback(::SSL* ssl, X509** x509, EVP_PKEY** pkey)
    {
        std::lock_guard<TNetCriticalSection> guard(SslModuleLock(sslLockClientCert));
        TCustomSslWSocket* s = SocketOf(ssl);
        if (!s)
            return 0;
        s->FSsl_In_CB = true;
        s->Pause();
        int result = 0;
        Guarded(s, "TCustomSslWSocket.ClientCertCallback", [&] {
            if (!s->OnSslCliCertRequest)
                return;
            TX509Base* cert = nullptr;
            s->OnSslCliCertRequest(s, cert);
            // Certificate and private key are needed together. If either is missing, the outputs
            // stay untouched and the answer remains 0.
            if (cert && cert->GetX509() && cert->PrivateKey()) {
                *x509 = X509_dup(cert->GetX509());
                // OpenSSL frees both results after use. The certificate is therefore a duplicate
                // and the key gets one more reference, so that the application's object keeps its
                // own.
                EVP_PKEY_up_ref(cert->PrivateKey());
                *pkey = cert->PrivateKey();
                result = 1;
            }
        });
        Guarded(s, "TCustomSslWSocket.ClientCertCallback", [&] { s->Resume(); });
        s->LeaveSslCallback();
        return result;
    }

    // Turns a protocol message into a readable line for the log and passes the line and the raw
    // bytes to the application. For example, version 0x0303, type 22 and a first byte of 1 start
    // with "TLS 1.2 Handshake: Client Hello".
    static void ProtoMsgCallback(int write, int version, int contentType, const void* buf, size_t len, ::SSL* ssl,
                                 void*)
    {
        TCustomSslWSocket* s = SocketOf(ssl);
        if (!s)
            return;
        Guarded(s, "TCustomSslWSocket.ProtoMsgCallback", [&] {
            const auto* b = static_cast<const unsigned char*>(buf);
            QString info;
            if (version == 0) {
                info = QStringLiteral("None");
            } else {
                info = VersionName(version);
                switch (contentType) {
                case 20: info += QStringLiteral(" Change Cipher Spec"); break;
                case 21:
                    info += QStringLiteral(" Alert, ");
                    // An alert has two bytes, level and description: 02 28 reads as "Fatal:
                    // handshake failure". Shorter data leaves the text without details rather than
                    // reading past the end.
                    if (len >= 2) {
                        info += b[0] == 1 ? QStringLiteral("Warning: ") : b[0] == 2 ? QStringLiteral("Fatal: ") : QString();
                        info += QString::fromLatin1(SSL_alert_desc_string_long(b[1]));
                    }
                    break;
                case 22:
                    info += QStringLiteral(" Handshake: ") + (len >= 1 ? HandshakeTypeName(b[0]) : QString());
                    break;
                case 23: info += QStringLiteral(" Application Data"); break;
                case 24:
                    info += QStringLiteral(" Heartbeat: ") +
                            (len >= 1 ? (b[0] == 1 ? QStringLiteral("Request") : b[0] == 2 ? QStringLiteral("Response") : QString())
                                      : QString());
                    break;
                default: info += QStringLiteral(" Unknown Content Type: ") + QString::number(contentType);
                }
            }
            info += QStringLiteral(", State: ") + QString::fromLatin1(SSL_state_string_long(ssl)) +
                    (write == 1 ? QStringLiteral(", Send") : QStringLiteral(", Recv"));
            if (s->LogOptionOn(loSslInfo))
                s->SslLog(loSslInfo, QStringLiteral("ProtoMsg: %1, DataLen: %2, Data= %3")
                                         .arg(info)
                                         .arg(qulonglong(len))
                                         .arg(BytesToHex(buf, int64_t(len))));
            // The buffer belongs to OpenSSL and is valid only during the call, so a handler that
            // wants to keep the bytes must copy them.
            if (s->OnSslProtoMsg)
                s->OnSslProtoMsg(s, info, write, version, contentType, b, int(len));
        });
    }

    // Pure tracing: it reports the extensions as the peer sends them and changes nothing in the
    // socket, so it returns at once when information logging is off.
    static void TlsExtDebugCallback(::SSL* ssl, int server, int type, const unsigned char*, int len, void*)
    {
        TCustomSslWSocket* s = SocketOf(ssl);
        if (!s || !s->LogOptionOn(loSslInfo))
            return;
        Guarded(s, "TCustomSslWSocket.TlsExtDebugCallback", [&] {
            s->SslLog(loSslInfo, QStringLiteral("TLSExtCB> TLS %1 extension \"%2\" (id=%3), len=%4")
                                     .arg(server ? QStringLiteral("server") : QStringLiteral("client"), ExtensionName(type))
                                     .arg(type)
                                     .arg(len));
        });
    }
};

extern "C" {
// Functions with C linkage that other sources can hand to OpenSSL; TSslCallbacks itself is defined
// in this source only.
int VeskPeerVerifyCallback(int ok, X509_STORE_CTX* ctx)
{
    return TSslCallbacks::PeerVerifyCallback(ok, ctx);
}
void VeskInfoCallback(const ::SSL* ssl, int where, int ret)
{
    TSslCallbacks::InfoCallback(ssl, where, ret);
}
}

// Sets the callbacks that belong to a context and so hold for all its connections. The sock passed
// as argument is not used by the callbacks, which find their socket through the TLS object; one
// context can therefore serve many sockets.
void VeskInstallContextCallbacks(SSL_CTX* ctx, TCustomSslWSocket* sock, bool ocsp)
{
    // OpenSSL calls the session callbacks according to the context's session cache mode: with
    // caching off for a role, no new session is reported for it.
    SSL_CTX_sess_set_new_cb(ctx, &TSslCallbacks::NewSessionCallback);
    SSL_CTX_sess_set_get_cb(ctx, &TSslCallbacks::GetSessionCallback);
    SSL_CTX_set_client_hello_cb(ctx, &TSslCallbacks::ClientHelloCallback, sock);
    SSL_CTX_set_tlsext_servername_callback(ctx, &TSslCallbacks::ServerNameCallback);
    SSL_CTX_set_alpn_select_cb(ctx, &TSslCallbacks::AlpnSelectCallback, sock);
    if (ocsp) {
        // Makes client connections of this context ask the server for a stapled response. The
        // callback below then receives it, or supplies it on the server side.
        SSL_CTX_set_tlsext_status_type(ctx, TLSEXT_STATUSTYPE_ocsp);
        if (SSL_CTX_set_tlsext_status_cb(ctx, &TSslCallbacks::OcspStatusCallback) != 1)
            sock->RaiseSslError(ExceptClass<ESslContextException>, QStringLiteral("SSL_CTX_set_tlsext_status_cb failed"));
        SSL_CTX_set_tlsext_status_arg(ctx, sock);
    }
}

void VeskInstallConnectionCallbacks(TCustomSslWSocket* sock, ::SSL* ssl, bool client, bool clientCertCb,
                                    bool tlsExtDebug, bool protoMsg)
{
    // OpenSSL has this callback only on the context, not on a connection. It is therefore set on
    // the connection's context and applies to the other connections of that context too.
    if (client && clientCertCb)
        SSL_CTX_set_client_cert_cb(SSL_get_SSL_CTX(ssl), &TSslCallbacks::ClientCertCallback);
    if (client && tlsExtDebug)
        SSL_set_tlsext_debug_callback(ssl, &TSslCallbacks::TlsExtDebugCallback);
    (void)sock;
    // Set in any case, not only for logging: InfoCallback is where FHandshakeDone and the
    // handshake count are updated.
    SSL_set_info_callback(ssl, &VeskInfoCallback);
    if (protoMsg)
        SSL_set_msg_callback(ssl, &TSslCallbacks::ProtoMsgCallback);
}

// ---------------------------------------------------------------------------
// Cipher lists

QString TCustomSslWSocket::SslGetSupportedCiphers(bool Supported, bool Remote)
{
    QString result;
    ::SSL* ssl = static_cast<::SSL*>(FSsl);
    bool temp = false;
    // Without a connection the lists come from a temporary TLS object made from the context. It
    // has had no handshake, so asking it for the remote side's ciphers gives an empty result.
    if (!ssl) {
        if (!FSslContext || !FSslContext->SslCtxPtr())
            return result;
        ssl = SSL_new(FSslContext->SslCtxPtr());
        if (!ssl)
            RaiseSslError(ExceptClass<EVeskError>, QStringLiteral("Error on creating the Ssl object"));
        temp = true;
    }
    // Three sources: the configured list when Supported is false, the client's offer when Remote
    // is true as well, otherwise the ciphers that the current settings really allow. The client's
    // offer is known only to a server that has received a hello.
    STACK_OF(SSL_CIPHER)* list = nullptr;
    bool owned = false;
    if (!Supported)
        list = SSL_get_ciphers(ssl);
    else if (Remote)
        list = SSL_get_client_ciphers(ssl);
    else {
        // The only call of the three that returns a new list to be freed; the other two lend
        // OpenSSL's own. Freeing a borrowed list would damage the connection.
        list = SSL_get1_supported_ciphers(ssl);
        owned = true;
    }
    if (list)
        for (int i = 0; i < sk_SSL_CIPHER_num(list); ++i)
            result += QString::fromLatin1(SSL_CIPHER_get_name(sk_SSL_CIPHER_value(list, i))) + QStringLiteral("\r\n");
    // Frees the list only. The ciphers in it are static data of OpenSSL and must not be freed one
    // by one.
    if (owned && list)
        sk_SSL_CIPHER_free(list);
    if (temp)
        SSL_free(ssl);
    return result;
}

QString TCustomSslWSocket::SslBytesToCiphers(const QByteArray& CList)
{
    QString result;
    // OpenSSL decodes the bytes by means of a connection, so without a TLS object the result is
    // empty even for valid bytes.
    if (!FSsl || CList.isEmpty())
        return result;
    STACK_OF(SSL_CIPHER)* sk = nullptr;
    STACK_OF(SSL_CIPHER)* scsvs = nullptr;
    // The bytes are in the form of a hello's cipher list, two for each cipher: 13 01 gives
    // TLS_AES_128_GCM_SHA256. Ciphers OpenSSL does not know are left out, and signalling values go
    // to the second list, so there can be fewer names than pairs of bytes.
    if (SSL_bytes_to_cipher_list(static_cast<::SSL*>(FSsl), reinterpret_cast<const unsigned char*>(CList.constData()),
                                 size_t(CList.size()), 0, &sk, &scsvs) != 1)
        RaiseSslError(ExceptClass<EVeskError>, QStringLiteral("Error converting cipher list"));
    const int n = sk_SSL_CIPHER_num(sk);
    // A list of more than 50 known ciphers gives an empty text, not a shortened one.
    if (n >= 1 && n <= 50)
        for (int i = 0; i < n; ++i)
            result += QString::fromLatin1(SSL_CIPHER_get_name(sk_SSL_CIPHER_value(sk, i))) + QStringLiteral("\r\n");
    // Both lists were created for this call and belong to it, including the list of signalling
    // values that is never read.
    sk_SSL_CIPHER_free(sk);
    sk_SSL_CIPHER_free(scsvs);
    return result;
}

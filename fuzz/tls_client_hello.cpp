// links: vesk_net Qt6::Core
// A TLS server socket reads a client's first flight: whatever bytes arrive
// (a mutated ClientHello, broken records, an SSL 2 hello) end in a handshake
// result or a close, never in a fault. The peer's side ends after its bytes,
// so every input is one negotiation that finishes at once.
//   byte 0: bit 0 sends the rest in two pieces (split at byte 1's offset),
//           bit 1 resets the connection instead of closing it
//   byte 1: split offset
//   then the bytes the peer sends (a seed holds a captured ClientHello record).
#include "net/ssl_context.h"
#include "fuzz_loopback.h"
#include "net/wsocket.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TFuzzLoopback* gLoop = nullptr;
TSslContext* gCtx = nullptr;

void Setup()
{
    FuzzApplication("fuzz_tls_client_hello");
    // The certificate fixtures, found from this file's place in the tree. A
    // P-256 leaf: its signature costs a fraction of an RSA one, and every
    // input that gets as far as the server's flight makes one.
    QString data = QString::fromUtf8(__FILE__);
    data = data.left(data.lastIndexOf(QLatin1String("fuzz/"))) + QStringLiteral("tests/data/x509/");
    static TSslContext ctx(nullptr);
    ctx.SetSslCertFile(data + QStringLiteral("ecchain.pem"));
    ctx.SetSslPrivKeyFile(data + QStringLiteral("ecleaf.key"));
    ctx.SetSslVerifyPeer(false);
    ctx.InitContext();
    gCtx = &ctx;
    static TFuzzLoopback loop; // freed at exit; the application object never is
    gLoop = &loop;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    if (!gLoop)
        Setup();
    if (aSize < 3)
        return 0;
    const uint8_t flags = aData[0];
    const size_t split = aData[1];
    const uint8_t* body = aData + 2;
    const size_t len = aSize - 2;

    int64_t mine = 0;
    int peer = gLoop->ConnectPeer(mine);
    if (peer < 0)
        return 0;
    {
        TWSocket s;
        bool done = false;
        s.SetSslContext(gCtx);
        s.SetSslMode(sslModeServer);
        s.SetSslEnable(true);
        s.OnSslServerName = [](TCustomWSocket*, TSslContext*& Ctx, TTlsExtError&) { Ctx = gCtx; };
        s.OnSslAlpnSelect = [](TCustomWSocket*, const QStringList& List, QString& Sel, TTlsExtError& Err) {
            Sel = List.value(0);
            Err = teeOk;
        };
        s.OnSslHandshakeDone = [&](TCustomWSocket*, uint16_t, TX509Base*, bool&) { done = true; };
        s.OnSessionClosed = [&](TCustomWSocket*, uint16_t) { done = true; };
        s.Dup(mine);
        if ((flags & 1) && split > 0 && split < len) {
            ::send(peer, body, split, MSG_NOSIGNAL);
            QCoreApplication::processEvents();
            ::send(peer, body + split, len - split, MSG_NOSIGNAL);
        } else {
            ::send(peer, body, len, MSG_NOSIGNAL);
        }
        if (flags & 2) {
            const linger reset{1, 0};
            ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
            ::close(peer);
            peer = -1;
        } else {
            ::shutdown(peer, SHUT_WR);
        }
        // The end of the peer's bytes ends the handshake; the limit only
        // guards against a socket that missed it. Waiting sleeps until the
        // next event instead of spinning.
        bool late = false;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&] { late = true; });
        limit.start(2000);
        while (!done && !late)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        (void)s.CliHelloData();
        s.Abort();
    }
    QCoreApplication::processEvents();
    if (peer >= 0)
        ::close(peer);
    return 0;
}

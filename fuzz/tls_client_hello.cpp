// links: vesk_net Qt6::Core
// A TLS server socket reads a client's first flight: whatever bytes arrive
// (a mutated ClientHello, broken records, an SSL 2 hello) end in a handshake
// result or a close, never in a fault.
//   byte 0: bit 0 sends the rest in two pieces (split at byte 1's offset),
//           bit 1 closes the peer's side after sending
//   byte 1: split offset
//   then the bytes the peer sends (a seed holds a captured ClientHello record).
#include "net/ssl_context.h"
#include "net/wsocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TWSocket* gServer = nullptr;
TSslContext* gCtx = nullptr;
sockaddr_in gAddr{};

void Setup()
{
    static int argc = 1;
    static char name[] = "fuzz_tls_client_hello";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // The certificate fixtures, found from this file's place in the tree.
    QString data = QString::fromUtf8(__FILE__);
    data = data.left(data.lastIndexOf(QLatin1String("fuzz/"))) + QStringLiteral("tests/data/x509/");
    static TSslContext ctx(nullptr);
    ctx.SetSslCertFile(data + QStringLiteral("chain.pem"));
    ctx.SetSslPrivKeyFile(data + QStringLiteral("leaf.key"));
    ctx.SetSslVerifyPeer(false);
    ctx.InitContext();
    gCtx = &ctx;
    static TWSocket server; // freed at exit, before the application object
    gServer = &server;
    gServer->SetAddr(QStringLiteral("127.0.0.1"));
    gServer->SetPort(QStringLiteral("0"));
    gServer->Listen();
    gAddr.sin_family = AF_INET;
    gAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    gAddr.sin_port = htons(uint16_t(gServer->GetXPort().toInt()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    if (!gServer)
        Setup();
    if (aSize < 3)
        return 0;
    const uint8_t flags = aData[0];
    const size_t split = aData[1];
    const uint8_t* body = aData + 2;
    const size_t len = aSize - 2;

    const int peer = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(peer, reinterpret_cast<sockaddr*>(&gAddr), sizeof(gAddr)) != 0) {
        ::close(peer);
        return 0;
    }
    const int64_t mine = gServer->Accept();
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
        if (flags & 2)
            ::shutdown(peer, SHUT_WR);
        // A hello that is only incomplete waits for more: a short wait ends it.
        QElapsedTimer wait;
        wait.start();
        while (!done && wait.elapsed() < 200)
            QCoreApplication::processEvents();
        (void)s.CliHelloData();
        s.Abort();
    }
    QCoreApplication::processEvents();
    ::close(peer);
    return 0;
}

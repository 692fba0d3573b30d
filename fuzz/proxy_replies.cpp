// links: vesk_net Qt6::Core
// Proxy replies come from the network: any bytes an HTTP proxy or a SOCKS
// proxy sends must end in a connection or a reported failure, never a fault.
// A loopback listener plays the proxy and sends the input as its answer.
//   byte 0: 0 HTTP tunnel with a login, 1 SOCKS 5, 2 SOCKS 5 with a login,
//           3 SOCKS 4A, 4 URL splitting; the rest: the proxy's bytes (or the URL).
#include "net/url_parts.h"
#include "net/wsocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gListener = -1;
int gPort = 0;

void Setup()
{
    static int argc = 1;
    static char name[] = "fuzz_proxy_replies";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    gListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(gListener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(gListener, 16);
    ::fcntl(gListener, F_SETFL, ::fcntl(gListener, F_GETFL) | O_NONBLOCK);
    socklen_t l = sizeof(a);
    ::getsockname(gListener, reinterpret_cast<sockaddr*>(&a), &l);
    gPort = ntohs(a.sin_port);
}

template <typename F>
bool PumpUntil(F aDone, int aLimitMs)
{
    QElapsedTimer t;
    t.start();
    while (!aDone()) {
        if (t.elapsed() > aLimitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    if (gListener < 0)
        Setup();
    if (aSize == 0)
        return 0;
    const int mode = aData[0] % 5;
    const QByteArray reply(reinterpret_cast<const char*>(aData + 1), qsizetype(aSize - 1));
    if (mode == 4) {
        QString proto, user, pass, host, port, path = QStringLiteral("/a/b/c");
        SplitUrlParts(QString::fromUtf8(reply), proto, user, pass, host, port, path);
        return 0;
    }

    // Connections left over from an earlier input (a reconnect) go first.
    for (int stale; (stale = ::accept(gListener, nullptr, nullptr)) >= 0;)
        ::close(stale);

    TWSocket s;
    bool closed = false;
    s.OnSessionClosed = [&](TCustomWSocket*, uint16_t) { closed = true; };
    s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) { so->ReceiveStrA(); };
    s.OnError = [](TCustomWSocket*) {};
    const QString port = QString::number(gPort);
    if (mode == 0) {
        s.SetHttpTunnelServer(QStringLiteral("127.0.0.1"));
        s.SetHttpTunnelPort(port);
        s.SetHttpTunnelAuthType(htatDetect);
        s.SetHttpTunnelUsercode(QStringLiteral("DOM\\user"));
        s.SetHttpTunnelPassword(QStringLiteral("pass"));
        s.SetHttpTunnelBufferSize(256);
    } else {
        s.SetSocksServer(QStringLiteral("127.0.0.1"));
        s.SetSocksPort(port);
        s.SetSocksLevel(mode == 3 ? QStringLiteral("4A") : QStringLiteral("5"));
        if (mode == 2) {
            s.SetSocksUsercode(QStringLiteral("user"));
            s.SetSocksPassword(QStringLiteral("pass"));
            s.SetSocksAuthentication(socksAuthenticateUsercode);
        }
    }
    s.SetAddr(QStringLiteral("example.com"));
    s.SetPort(QStringLiteral("443"));
    s.Connect();

    int peer = -1;
    PumpUntil([&] { return (peer = ::accept(gListener, nullptr, nullptr)) >= 0; }, 2000);
    if (peer < 0)
        return 0;
    // Wait for the client's first request, then answer with the input.
    char first[512];
    PumpUntil([&] { return ::recv(peer, first, sizeof(first), MSG_DONTWAIT | MSG_PEEK) > 0 || closed; }, 2000);
    ::recv(peer, first, sizeof(first), MSG_DONTWAIT);
    if (!reply.isEmpty())
        ::send(peer, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
    ::shutdown(peer, SHUT_WR);
    PumpUntil([&] {
        char sink[4096];
        while (::recv(peer, sink, sizeof(sink), MSG_DONTWAIT) > 0) {
        }
        // A second connection (the tunnel's login after a 407) gets no
        // answer either: closed at once, so the client ends now and not
        // at the limit.
        for (int again; (again = ::accept(gListener, nullptr, nullptr)) >= 0;)
            ::close(again);
        return closed || s.State() == wsClosed;
    }, 2000);
    ::close(peer);
    s.Abort();
    return 0;
}

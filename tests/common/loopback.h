#pragma once
// Loopback helpers the tests and the benchmarks share: a free port, a
// listener, and a plain blocking client socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

// 127.0.0.1 at aPort (0: the system's pick when bound).
inline sockaddr_in LoopbackAddress(int aPort = 0)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(aPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// The port a bound socket got.
inline int LocalPortOf(int aSocket)
{
    sockaddr_in a{};
    socklen_t l = sizeof(a);
    ::getsockname(aSocket, reinterpret_cast<sockaddr*>(&a), &l);
    return ntohs(a.sin_port);
}

// A loopback port nobody listens on: the system's pick for a bind, released
// at once, for a peer to take or for a connection to be refused.
inline int FreeLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = LoopbackAddress();
    ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
    const int port = LocalPortOf(s);
    ::close(s);
    return port;
}

// A loopback port that refuses every connection for as long as this lives,
// for a client that must reach nothing meanwhile. It stays bound without
// listening: a port that is only free may be handed to the next bind, and a
// reconnecting client would then reach another test's peer.
class TRefusingPort
{
public:
    TRefusingPort() : fSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const sockaddr_in a = LoopbackAddress();
        if (fSocket >= 0 && ::bind(fSocket, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0)
            fPort = LocalPortOf(fSocket);
    }
    ~TRefusingPort()
    {
        if (fSocket >= 0)
            ::close(fSocket);
    }
    TRefusingPort(const TRefusingPort&) = delete;
    TRefusingPort& operator=(const TRefusingPort&) = delete;
    int Port() const { return fPort; }

private:
    int fSocket;
    int fPort = 0;
};

struct TLoopbackListen
{
    int Backlog = 1;
    // Kept out of peer processes the test starts meanwhile.
    bool CloseOnExec = false;
    // A small receive buffer makes the system take a sender's data in pieces.
    int RcvBuf = 0;
};

// A socket listening on 127.0.0.1 at the system's pick of port (aPort gets
// it), or -1 when it could not be bound or made to listen.
inline int ListenOnLoopback(int& aPort, const TLoopbackListen& aHow = {})
{
    const int s = ::socket(AF_INET, SOCK_STREAM | (aHow.CloseOnExec ? SOCK_CLOEXEC : 0), 0);
    if (s < 0)
        return -1;
    if (aHow.RcvBuf > 0)
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &aHow.RcvBuf, sizeof(aHow.RcvBuf));
    const sockaddr_in a = LoopbackAddress();
    if (::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0 || ::listen(s, aHow.Backlog) != 0) {
        ::close(s);
        return -1;
    }
    aPort = LocalPortOf(s);
    return s;
}

// Connects aSocket to 127.0.0.1:aPort; aSocket, or -1 (and closed) when refused.
inline int ConnectOrClose(int aSocket, int aPort)
{
    const sockaddr_in a = LoopbackAddress(aPort);
    if (aSocket < 0 || ::connect(aSocket, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) {
        if (aSocket >= 0)
            ::close(aSocket);
        return -1;
    }
    return aSocket;
}

// A blocking socket connected to 127.0.0.1:aPort, or -1.
inline int ConnectToLoopback(int aPort, bool aNoDelay = false)
{
    const int s = ConnectOrClose(::socket(AF_INET, SOCK_STREAM, 0), aPort);
    if (s >= 0 && aNoDelay) {
        const int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    }
    return s;
}

// Sends all of aData (anything with data() and size()), or as much as the
// socket takes before it fails.
template<class Bytes> void SendAll(int aSocket, const Bytes& aData)
{
    size_t done = 0;
    const size_t size = size_t(aData.size());
    while (done < size) {
        const ssize_t n = ::send(aSocket, aData.data() + done, size - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

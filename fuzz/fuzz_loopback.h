#pragma once
// What the socket targets share: a server socket on a loopback port that
// each input connects a peer to.
#include "fuzz_app.h"
#include "net/wsocket.h"

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class TFuzzLoopback
{
public:
    TFuzzLoopback()
    {
        Server.SetAddr(QStringLiteral("127.0.0.1"));
        Server.SetPort(QStringLiteral("0"));
        Server.Listen();
        Addr.sin_family = AF_INET;
        Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Addr.sin_port = htons(uint16_t(Server.GetXPort().toInt()));
    }

    // The peer's descriptor of a new connection, -1 when none could be made;
    // aMine gets the server's accepted handle for it.
    int ConnectPeer(int64_t& aMine)
    {
        const int peer = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(peer, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) != 0) {
            ::close(peer);
            return -1;
        }
        aMine = Server.Accept();
        return peer;
    }

    TWSocket Server;
    sockaddr_in Addr{};
};

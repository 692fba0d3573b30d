#pragma once
// What the socket targets share: a server socket on a loopback port that
// each input connects a peer to.
#include "../tests/common/loopback.h"
#include "fuzz_app.h"
#include "net/wsocket.h"

#include <cstdint>

class TFuzzLoopback
{
public:
    TFuzzLoopback()
    {
        Server.SetAddr(QStringLiteral("127.0.0.1"));
        Server.SetPort(QStringLiteral("0"));
        Server.Listen();
        Port = Server.GetXPort().toInt();
    }

    // The peer's descriptor of a new connection, -1 when none could be made;
    // aMine gets the server's accepted handle for it.
    int ConnectPeer(int64_t& aMine)
    {
        const int peer = ConnectToLoopback(Port);
        if (peer >= 0)
            aMine = Server.Accept();
        return peer;
    }

    TWSocket Server;
    int Port = 0;
};

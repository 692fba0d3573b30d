/*
 * Checks a datagram TWSocket against an echo peer on loopback. The handlers append to local
 * variables, and WaitFor holds the test until those show the echoed bytes. The first test covers
 * connecting, a plain send and a send to an explicit address; the second reads with ReceiveFromTB
 * and checks the sender it reports.
 */
#include "net/wsocket.h"

#include "net/socket_peer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

using namespace socket_test;

TEST(SocketDatagram, ConnectIsImmediateAndEchoArrives)
{
    TScriptedPeer peer("udpecho");
    QStringList log;
    QByteArray got;
    // Declared after log and got, so it is destroyed first and its handlers never outlive what
    // they capture.
    TWSocket s;
    s.OnChangeState = [&](TCustomWSocket*, TSocketState o, TSocketState n) {
        log << QStringLiteral("state %1>%2").arg(int(o)).arg(int(n));
    };
    s.OnSessionConnected = [&](TCustomWSocket*, uint16_t e) { log << QStringLiteral("connected %1").arg(e); };
    s.OnDataSent = [&](TCustomWSocket*, uint16_t e) { log << QStringLiteral("datasent %1").arg(e); };
    s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) { got += so->ReceiveStrA(); };
    s.SetAddr("127.0.0.1");
    s.SetPort(peer.PortText());
    s.SetProto("udp");
    s.Connect();
    // Datagram sockets are connected at once, inside Connect.
    EXPECT_EQ(log, QStringList({"state 8>1", "state 1>5", "connected 0"}));
    EXPECT_EQ(s.State(), wsConnected);
    EXPECT_NE(s.GetXPort(), "error");
    EXPECT_EQ(s.Send("ping", 4), 4);
    ASSERT_TRUE(WaitFor([&] { return got == "ping"; }));
    EXPECT_TRUE(log.contains("datasent 0"));

    // An unqueued datagram to an explicit address; OnDataSent follows from
    // the message loop.
    log.clear();
    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    dest.sin_port = htons(static_cast<uint16_t>(peer.Port()));
    dest.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(s.SendToTB(dest, sizeof(dest), QByteArray("pong")), 4);
    EXPECT_TRUE(log.isEmpty());
    // got still holds the first echo, so "ping" plus "pong" gives "pingpong"; the echo and the
    // event may come in either order.
    ASSERT_TRUE(WaitFor([&] { return got == "pingpong" && log.contains("datasent 0"); }));
    s.Close();
    EXPECT_EQ(s.State(), wsClosed);
}

TEST(SocketDatagram, ReceiveFromReportsSender)
{
    TScriptedPeer peer("udpecho");
    QByteArray got;
    sockaddr_in from{};
    TWSocket s;
    s.SetAddr("127.0.0.1");
    s.SetPort(peer.PortText());
    // 17 is the IP protocol number of UDP, given here instead of the name.
    s.SetProto("17");
    s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
        // Set afresh for each event, so every call starts with the full size of from.
        int fl = sizeof(from);
        QByteArray d;
        // MaxLen 0 offers the default 2048 bytes.
        if (so->ReceiveFromTB(d, from, fl, 0) > 0)
            got += d;
    };
    s.Connect();
    ASSERT_EQ(s.State(), wsConnected);
    s.SendStr(QByteArray(100, 'u'));
    ASSERT_TRUE(WaitFor([&] { return got.size() == 100; }));
    // sin_port is in network byte order and must be converted before the comparison.
    EXPECT_EQ(ntohs(from.sin_port), peer.Port());
    EXPECT_EQ(s.ReadCount(), 100);
}

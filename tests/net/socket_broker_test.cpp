/*
 * Runs one MQTT session against a real mosquitto broker and is skipped where none is installed.
 * The connect handler sends a hand-built CONNECT packet, the data handler gathers the reply, and
 * the close handler counts the ends. WaitFor lets these events run between the steps.
 */
#include "net/wsocket.h"

#include "common/mosquitto_peer.h"
#include "net/socket_peer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace socket_test;

namespace {

QByteArray MqttConnect31(const QByteArray& ClientId)
{
    QByteArray var;
    var += char(0);
    var += char(6);
    var += "MQIsdp";
    var += char(3);    // protocol level 3
    var += char(0x02); // clean session
    var += char(0);
    var += char(60); // keep alive
    var += char(ClientId.size() >> 8);
    var += char(ClientId.size() & 0xFF);
    var += ClientId;
    QByteArray p;
    p += char(0x10);
    // The remaining length is written as one byte, which MQTT allows up to 127. The other fields
    // take 14 bytes, so ClientId may have at most 113; "CID40000" gives 14 + 8 = 22.
    p += char(var.size());
    return p + var;
}

} // namespace

TEST(SocketBroker, Mqtt31ConnectGetsConnack)
{
    if (QStandardPaths::findExecutable("mosquitto").isEmpty())
        GTEST_SKIP() << "mosquitto not installed";
    test_peers::TMosquitto broker;
    ASSERT_TRUE(broker.Ready());

    QByteArray got;
    QString clientId;
    int closed = 0;
    TWSocket s;
    s.OnSessionConnected = [&](TCustomWSocket* so, uint16_t e) {
        ASSERT_EQ(e, 0);
        ASSERT_EQ(so->State(), wsConnected);
        // The local port makes the id; its digits are checked again further down.
        clientId = "CID" + so->GetXPort();
        so->SendStr(MqttConnect31(clientId.toLatin1()));
    };
    s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t e) {
        if (e == 0)
            got += so->ReceiveStrA();
    };
    s.OnSessionClosed = [&](TCustomWSocket*, uint16_t) { ++closed; };
    s.SetAddr("127.0.0.1");
    s.SetPort(QString::number(broker.Port()));
    s.SetProto("tcp");
    s.Connect();
    ASSERT_TRUE(WaitFor([&] { return got.size() >= 4; }));
    // A CONNACK with two bytes following, the last being return code 0: accepted.
    EXPECT_EQ(got.toHex(), "20020000");
    EXPECT_GT(clientId.mid(3).toInt(), 0);

    // DISCONNECT, then the delayed close ends the session once.
    s.SendStr(QByteArray("\xE0\x00", 2));
    s.CloseDelayed();
    ASSERT_TRUE(WaitFor([&] { return closed == 1; }));
    EXPECT_EQ(s.State(), wsClosed);
}

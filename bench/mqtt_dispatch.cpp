// links: vesk_core
// A mosquitto broker streams 100-byte QoS 0 messages on 1,000 topics. First a
// raw socket reader counts the PUBLISH packets, then a broker resource applies
// them to 1,000 MQTT variables with a JSON path. Reports messages per second
// and the resident memory before and after.
// Usage: bench_mqtt_dispatch [--messages N] (default 200000)
#include "live/mqtt_broker.h"
#include "live/mqtt_client.h"
#include "live/mqtt_parser.h"
#include "live/mqtt_variable.h"
#include "model/clipboard_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr int kTopics = 1000;

long RssKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

int FreePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

int ConnectTo(int aPort)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(aPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        ::close(s);
        return -1;
    }
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return s;
}

void SendAll(int aSocket, const QByteArray& aData)
{
    qsizetype done = 0;
    while (done < aData.size()) {
        const ssize_t n = ::send(aSocket, aData.constData() + done, size_t(aData.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += n;
    }
}

// A plain MQTT session on a blocking socket, packets built by the codec.
struct TRawSession
{
    int Socket = -1;
    TMQTTParser Parser;
    QByteArray Out;
    explicit TRawSession(int aPort, const QByteArray& aClientID)
    {
        Socket = ConnectTo(aPort);
        Parser.OnSend = [this](TMQTTParser*, uint16_t, int32_t, const QByteArray& s) { Out += s; };
        Parser.Clean = true;
        Parser.SendConnect(aClientID, {}, {}, 600);
        Flush();
        char ack[4];
        ::recv(Socket, ack, 4, MSG_WAITALL);
    }
    ~TRawSession()
    {
        if (Socket >= 0)
            ::close(Socket);
    }
    void Flush()
    {
        SendAll(Socket, Out);
        Out.clear();
    }
};

QByteArray Payload(int aIndex)
{
    QByteArray p = "{\"value\": " + QByteArray::number(aIndex % 1000) + ", \"pad\": \"";
    while (p.size() < 98)
        p += 'x';
    return p + "\"}";
}

// Publishes aCount messages round-robin over the topics, then the end marker.
void Publish(int aPort, int aCount)
{
    TRawSession s(aPort, "bench-pub");
    for (int i = 0; i < aCount; ++i) {
        s.Parser.SendPublish(0, "bench/t" + QByteArray::number(i % kTopics), Payload(i), qtAT_MOST_ONCE, false, false);
        if (s.Out.size() > 64 * 1024)
            s.Flush();
    }
    s.Parser.SendPublish(0, "bench/done", "1", qtAT_MOST_ONCE, false, false);
    s.Flush();
    // Stay until the broker has taken everything.
    s.Parser.SendPing();
    s.Flush();
    char resp[2];
    ::recv(s.Socket, resp, 2, MSG_WAITALL);
}

struct TResult
{
    qint64 Messages = 0;
    double Seconds = 0;
};

TResult RawReader(int aPort, int aCount)
{
    TRawSession s(aPort, "bench-raw");
    s.Parser.SendSubscribe(1, "bench/#", qtAT_MOST_ONCE);
    s.Flush();
    char ack[5];
    ::recv(s.Socket, ack, 5, MSG_WAITALL);
    std::atomic<bool> done = false;
    TResult r;
    QElapsedTimer t;
    s.Parser.OnPublish = [&](TMQTTParser*, uint16_t, const QByteArray& aTopic, const QByteArray&) {
        if (r.Messages == 0)
            t.start();
        if (aTopic == "bench/done")
            done = true;
        else
            ++r.Messages;
    };
    std::thread pub(Publish, aPort, aCount);
    QByteArray buf(256 * 1024, Qt::Uninitialized);
    while (!done) {
        const ssize_t n = ::recv(s.Socket, buf.data(), size_t(buf.size()), 0);
        if (n <= 0)
            break;
        s.Parser.Parse(buf.constData(), n);
    }
    r.Seconds = t.isValid() ? t.nsecsElapsed() / 1e9 : 0;
    pub.join();
    return r;
}

TResult ResourceClient(int aPort, int aCount, long& aRssAfterSetup, long& aRssAfterStream)
{
    auto* repo = new TBaseRepository();
    auto* list = new TResourceItemList();
    list->SetOwner(repo);
    TResourceMQTTBroker broker;
    broker.SetAddress("127.0.0.1");
    broker.SetPort(quint16(aPort));
    broker.Captures()->SetRecord(false); // no "#": the variables' own filters only
    for (int i = 0; i <= kTopics; ++i) {
        auto* v = new TResourceMQTTVariable();
        v->SetDataType(vdtAnalog);
        v->SetSubscribeParseMode(vpmJSONSelector);
        v->SetSubscribeJSONPath("value");
        v->MQTTSubscribeTopic()->SetEditName(i < kTopics ? "bench/t" + QString::number(i) : QStringLiteral("bench/done"));
        list->AddToEnd(v);
        v->SetConnection(&broker);
    }
    auto* marker = static_cast<TResourceMQTTVariable*>(list->Get(kTopics));
    broker.SetConnect(true);
    QElapsedTimer wait;
    wait.start();
    while (!(broker.GetConnected() && broker.Client()->InFlight.Count() == 0) && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    TResult r;
    QElapsedTimer t;
    auto inner = broker.Client()->OnMsg;
    broker.Client()->OnMsg = [&](TMQTTClient* c, const QByteArray& aTopic, const QByteArray& aMsg, TMQTTQOSType q, bool rt) {
        if (r.Messages == 0)
            t.start();
        ++r.Messages;
        inner(c, aTopic, aMsg, q, rt);
    };
    aRssAfterSetup = RssKb();
    std::thread pub(Publish, aPort, aCount);
    wait.restart();
    while (marker->Captures()->Count() == 0 && wait.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    r.Seconds = t.isValid() ? t.nsecsElapsed() / 1e9 : 0;
    r.Messages -= 1; // the marker
    aRssAfterStream = RssKb();
    pub.join();
    broker.SetConnect(false);
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < list->Count(); ++i)
        static_cast<TResourceMQTTVariable*>(list->Get(i))->SetConnection(nullptr);
    list->DestroyAll();
    list->SetOwner(nullptr);
    TItem::Free(list);
    TItem::Free(repo);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int count = 200000;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--messages")
            count = QByteArray(argv[i + 1]).toInt();

    QTemporaryDir dir;
    const int port = FreePort();
    QFile conf(dir.filePath("b.conf"));
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n"
                              "max_queued_messages 0\nmax_queued_bytes 0\n").arg(port).toUtf8());
    conf.close();
    QProcess broker;
    broker.start("mosquitto", {"-c", conf.fileName()});
    broker.waitForStarted();
    for (int i = 0; i < 200; ++i) {
        const int s = ConnectTo(port);
        if (s >= 0) {
            ::close(s);
            break;
        }
        QThread::msleep(20);
    }

    const TResult raw = RawReader(port, count);
    std::printf("raw socket reader: %lld of %d messages in %.3f s = %.0f msg/s\n", raw.Messages, count, raw.Seconds,
                raw.Seconds > 0 ? raw.Messages / raw.Seconds : 0.0);
    const long rssStart = RssKb();
    long rssSetup = 0, rssEnd = 0;
    const TResult res = ResourceClient(port, count, rssSetup, rssEnd);
    std::printf("broker resource, %d variables: %lld of %d messages applied in %.3f s = %.0f msg/s\n", kTopics,
                res.Messages, count, res.Seconds, res.Seconds > 0 ? res.Messages / res.Seconds : 0.0);
    std::printf("resident memory: %ld kB before, %ld kB after setup, %ld kB after the stream\n", rssStart, rssSetup,
                rssEnd);
    broker.terminate();
    broker.waitForFinished(3000);
    return 0;
}

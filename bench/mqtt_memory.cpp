// links: vesk_live
// Resident memory while mosquitto delivers 20,000 messages of 64 KiB to 10
// MQTT variables (each keeps its last 100 captures), beside mosquitto_sub's
// resident memory for the same stream in the same run.
//
// Two streams, each measured in a fresh child process:
// - shared: every message reaches all 10 variables (one topic, ten filters
//   that match it), so the variables' captures share the last 100 payloads;
// - distinct: ten topics round-robin, one variable each, so the captures hold
//   1,000 different payloads. A capture keeps the payload as the UTF-8 bytes
//   it came in, and a parsed or evaluated text equal to it shares them.
// The figure to hold: growth above the size after start-up below twice the
// bytes the captures keep (10 x 100 x 64 KiB). The variables lie in the
// program's repository, and a figure counts only when every variable
// received (its value and its captures changed). Exit code 1 when a stream
// misses the bound or a variable received nothing.
// Usage: bench_mqtt_memory [--messages N] [--size BYTES]
#include "live/mqtt_broker.h"
#include "live/mqtt_client.h"
#include "live/mqtt_parser.h"
#include "live/mqtt_variable.h"
#include "model/repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "../tests/common/loopback.h"
#include "bench_targets.h"

namespace {

constexpr int kVariables = 10;
constexpr int kCapturesKept = 100;

struct TOptions
{
    qint64 Messages = 20000;
    int Size = 64 * 1024;
    QString Config; // set in a child: "shared" or "distinct"
    int Port = 0;
};
TOptions gOptions;

long StatusKb(const QString& aFile, const char* aField)
{
    QFile f(aFile);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(aField))
            return line.mid(qstrlen(aField)).trimmed().split(' ').first().toLong();
    return -1;
}
long RssKb() { return StatusKb("/proc/self/status", "VmRSS:"); }

QByteArray Topic(qint64 aIndex)
{
    return gOptions.Config == "distinct" ? "bench/" + QByteArray::number(aIndex % kVariables) : QByteArray("bench/big");
}

// A JSON object of the stream's size: the value, then padding.
QByteArray Payload(qint64 aIndex)
{
    QByteArray p = "{\"v\": " + QByteArray::number(aIndex % 1000) + ", \"pad\": \"";
    p += QByteArray(qMax<qsizetype>(0, gOptions.Size - p.size() - 2), 'x');
    return p + "\"}";
}

// Publishes the stream at QoS 0 on a plain socket, then the end marker; a
// PINGRESP at the end says the broker has taken everything.
void Publish(int aPort, qint64 aCount)
{
    const int s = ConnectToLoopback(aPort);
    TMQTTParser parser;
    QByteArray out;
    parser.OnSend = [&](TMQTTParser*, uint16_t, int32_t, const QByteArray& aPacket) { out += aPacket; };
    parser.Clean = true;
    parser.SendConnect("bench-mem-pub", {}, {}, 600);
    for (qint64 i = 0; i < aCount; ++i) {
        parser.SendPublish(0, Topic(i), Payload(i), qtAT_MOST_ONCE, false, false);
        if (out.size() > 1024 * 1024) {
            SendAll(s, out);
            out.clear();
        }
    }
    parser.SendPublish(0, "bench/done", "1", qtAT_MOST_ONCE, false, false);
    parser.SendPing();
    SendAll(s, out);
    char buf[64];
    for (int got = 0; got < 6;) { // CONNACK and PINGRESP
        const ssize_t n = ::recv(s, buf, sizeof(buf), 0);
        if (n <= 0)
            break;
        got += int(n);
    }
    ::close(s);
}

// mosquitto_sub taking the same stream, its output thrown away.
void MeasureMosquittoSub(int aPort)
{
    QProcess sub;
    sub.setStandardOutputFile(QProcess::nullDevice());
    sub.start("mosquitto_sub", {"-h", "127.0.0.1", "-p", QString::number(aPort), "-t", "bench/#", "-C",
                                QString::number(gOptions.Messages + 1), "-F", "%l"});
    sub.waitForStarted();
    QThread::msleep(500);
    const QString status = QStringLiteral("/proc/%1/status").arg(sub.processId());
    const long start = StatusKb(status, "VmRSS:");
    std::thread pub(Publish, aPort, gOptions.Messages);
    long peak = start;
    while (sub.state() != QProcess::NotRunning) {
        const long hwm = StatusKb(status, "VmHWM:");
        peak = qMax(peak, hwm);
        sub.waitForFinished(20);
    }
    pub.join();
    std::printf("  mosquitto_sub: %ld kB after start-up, peak %ld kB, growth %ld kB\n", start, peak, peak - start);
}

void RunEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The program's side: a broker resource with 10 variables, in this process.
int MeasureClient()
{
    // Messages reach only variables that lie in a repository of the program.
    auto* repo = new TRepository();
    auto* list = new TResourceItemList();
    list->SetOwner(repo);
    auto* broker = new TResourceMQTTBroker();
    broker->SetAddress("127.0.0.1");
    broker->SetPort(quint16(gOptions.Port));
    broker->SetCleanSession(true);
    // Filters that all match "bench/big" (shared), or one topic each (distinct).
    const char* const shared[kVariables] = {"bench/big", "bench/+", "bench/#", "+/big", "#",
                                            "+/+",       "+/#",     "bench/big/#", "bench/+/#", "#"};
    for (int i = 0; i < kVariables; ++i) {
        auto* v = new TResourceMQTTVariable();
        // Half select a value from the JSON text, half take the text as it is.
        if (i % 2 == 0) {
            v->SetDataType(vdtAnalog);
            v->SetSubscribeParseMode(vpmJSONSelector);
            v->SetSubscribeJSONPath("v");
        } else {
            v->SetDataType(vdtText);
            v->SetSubscribeParseMode(vpmDirect);
        }
        v->MQTTSubscribeTopic()->SetEditName(gOptions.Config == "distinct" ? "bench/" + QString::number(i)
                                                                            : QString::fromLatin1(shared[i]));
        list->AddToEnd(v);
        v->SetConnection(broker);
    }
    QTimer tick; // wakes the loop for the time-outs
    tick.start(20);
    broker->SetConnect(true);
    QElapsedTimer wait;
    wait.start();
    while (!(broker->GetConnected() && broker->Client()->InFlight.Count() == 0) && wait.elapsed() < 10000)
        RunEvents();
    if (!broker->GetConnected()) {
        std::printf("  not connected\n");
        return 1;
    }
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // What each variable shows before the stream.
    QStringList initialValues;
    QList<int> initialCaptures;
    for (int i = 0; i < kVariables; ++i) {
        auto* v = static_cast<TResourceMQTTVariable*>(list->Get(i));
        initialValues << v->Value().Parsed + u'|' + v->Value().StrValue;
        initialCaptures << v->Captures()->Count();
    }
    const long start = RssKb();

    qint64 received = 0;
    long peak = start;
    bool done = false;
    auto inner = broker->Client()->OnMsg;
    broker->Client()->OnMsg = [&](TMQTTClient* c, const QByteArray& aTopic, const QByteArray& aMsg, TMQTTQOSType q,
                                  bool r) {
        if (aTopic == "bench/done") {
            done = true;
            return;
        }
        inner(c, aTopic, aMsg, q, r);
        if (++received % 100 == 0)
            peak = qMax(peak, RssKb());
    };
    std::thread pub(Publish, gOptions.Port, gOptions.Messages);
    wait.restart();
    while (!done && wait.elapsed() < 600000)
        RunEvents();
    pub.join();
    peak = qMax(peak, RssKb());
    const long hwm = StatusKb("/proc/self/status", "VmHWM:");

    // What the captures hold: payload, parsed and evaluated texts, each buffer counted once.
    QSet<const void*> texts;
    qint64 textBytes = 0;
    int captures = 0;
    for (int i = 0; i < kVariables; ++i) {
        auto* v = static_cast<TResourceMQTTVariable*>(list->Get(i));
        for (int k = 0; k < v->Captures()->Count(); ++k) {
            ++captures;
            textBytes += v->Captures()->Get(k)->TextBytes(texts);
        }
    }
    int silent = 0;
    for (int i = 0; i < kVariables; ++i) {
        auto* v = static_cast<TResourceMQTTVariable*>(list->Get(i));
        const QString value = v->Value().Parsed + u'|' + v->Value().StrValue;
        if (value == initialValues[i] || v->Captures()->Count() == initialCaptures[i]) {
            ++silent;
            std::printf("  variable %d (%s) received nothing: value \"%s\", %d captures\n", i,
                        qPrintable(v->MQTTSubscribeTopic()->EditName()), qPrintable(v->Value().StrValue.left(40)),
                        int(v->Captures()->Count()));
        }
    }
    const double keptMiB = double(kVariables) * kCapturesKept * gOptions.Size / (1024.0 * 1024.0);
    const double growthMiB = (peak - start) / 1024.0;
    std::printf("  client: %lld of %lld messages, %d captures holding %lld distinct texts (%.1f MiB)\n",
                received, gOptions.Messages, captures, qint64(texts.size()), textBytes / (1024.0 * 1024.0));
    std::printf("  client: %ld kB after start-up, peak %ld kB (high-water mark %ld kB), growth %.1f MiB = %.2f x "
                "the %.1f MiB the captures keep (bound: below 2.00 x)\n",
                start, peak, hwm, growthMiB, growthMiB / keptMiB, keptMiB);
    // The figure for the parent, on a line of its own.
    if (silent == 0 && received == gOptions.Messages)
        std::printf("figure %.4f\n", growthMiB / keptMiB);
    else
        std::printf("figure none: %d of %d variables received nothing, %lld of %lld messages arrived\n", silent,
                    kVariables, received, gOptions.Messages);
    std::fflush(stdout);
    broker->SetConnect(false);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int i = 0; i < list->Count(); ++i)
        static_cast<TResourceMQTTVariable*>(list->Get(i))->SetConnection(nullptr);
    delete broker;
    list->DestroyAll();
    list->SetOwner(nullptr);
    TItem::Free(list);
    TItem::Free(repo);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--messages" && i + 1 < argc)
            gOptions.Messages = QByteArray(argv[++i]).toLongLong();
        else if (arg == "--size" && i + 1 < argc)
            gOptions.Size = QByteArray(argv[++i]).toInt();
        else if (arg == "--config" && i + 1 < argc)
            gOptions.Config = QString::fromLatin1(argv[++i]);
        else if (arg == "--port" && i + 1 < argc)
            gOptions.Port = QByteArray(argv[++i]).toInt();
    }
    if (!gOptions.Config.isEmpty())
        return MeasureClient();

    QTemporaryDir dir;
    const int port = FreeLoopbackPort();
    QFile conf(dir.filePath("b.conf"));
    conf.open(QIODevice::WriteOnly);
    // Nothing dropped for a slow subscriber, and large messages allowed.
    conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n"
                              "max_queued_messages 0\nmax_queued_bytes 0\n%2")
                   .arg(port)
                   .arg(::geteuid() == 0 ? "user root\n" : "")
                   .toUtf8());
    conf.close();
    QProcess broker;
    broker.start("mosquitto", {"-c", conf.fileName()});
    broker.waitForStarted();
    for (int i = 0; i < 200; ++i) {
        const int s = ConnectToLoopback(port);
        if (s >= 0) {
            ::close(s);
            break;
        }
        QThread::msleep(20);
    }
    std::printf("%lld messages of %d bytes to %d variables\n", gOptions.Messages, gOptions.Size, kVariables);
    TBenchTargets targets;
    for (const char* config : {"shared", "distinct"}) {
        gOptions.Config = QString::fromLatin1(config);
        std::printf("%s stream:\n", config);
        std::fflush(stdout);
        MeasureMosquittoSub(port);
        std::fflush(stdout);
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--config", gOptions.Config, "--port", QString::number(port), "--messages",
                     QString::number(gOptions.Messages), "--size", QString::number(gOptions.Size)});
        child.waitForFinished(-1);
        const QByteArray output = child.readAll();
        std::fwrite(output.constData(), 1, size_t(output.size()), stdout);
        double figure = -1;
        for (const QByteArray& line : output.split('\n'))
            if (line.startsWith("figure ")) {
                bool ok = false;
                figure = line.mid(7).toDouble(&ok);
                if (!ok)
                    figure = -1;
            }
        const std::string name = std::string(config) + " stream growth / captures' bytes";
        if (child.exitCode() != 0 || figure < 0)
            targets.Failed(name, "the variables did not all receive");
        else
            targets.Below(name, figure, 2.0, "x");
    }
    broker.terminate();
    broker.waitForFinished(3000);
    return targets.Finish();
}

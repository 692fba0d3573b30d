// links: vesk_live
// A mosquitto broker streams 100-byte QoS 0 messages on 1,000 topics. First a
// raw socket reader counts the PUBLISH packets, then a broker resource applies
// the same stream to 1,000 MQTT variables with a JSON path. Reports messages
// per second and the resident memory along the way.
//
// Two feeds:
// - backlog (default): the stream is published while the subscriber's
//   persistent session is offline; mosquitto queues it and delivers it at
//   once when the subscriber connects. This is the fastest stream mosquitto
//   can hand out, since taking messages in costs it more than sending them.
// - live (--live): the stream is published while the subscriber listens;
//   the rate is bounded by what mosquitto takes in.
// mosquitto_sub and the broker resource take the same stream in turn, for
// several rounds (the machine may be shared: a ratio is taken from runs side
// by side), and the main thread's CPU time per message is set against
// mosquitto_sub's in each round; the median ratio counts.
// By default every topic carries the same value each time (message i has value
// i % 1000 on topic i % 1000); --vary gives every message a value of its own.
// A round counts only when every message was applied and every variable
// shows the last value of its topic and a capture of each of its last
// messages. Target with --vary: the main thread's CPU per message at most
// 0.3x mosquitto_sub's. Exit code 1 when it is missed or a round did not
// apply the stream.
// Usage: bench_mqtt_dispatch [--messages N] [--rounds R] [--live] [--publishers K] [--skip-raw] [--skip-sub] [--vary]
//        (default 300000 messages, 3 rounds, one publisher)
#include "live/mqtt_broker.h"
#include "live/mqtt_client.h"
#include "live/mqtt_parser.h"
#include "live/mqtt_variable.h"
#include "model/repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "../tests/common/loopback.h"

#include "bench_measures.h"
#include "bench_targets.h"

namespace {

constexpr int kTopics = 1000;
const QByteArray kMarker = "bench/done";

struct TOptions
{
    qint64 Messages = 300000;
    bool Live = false;
    bool SkipRaw = false;
    bool SkipSub = false;
    int Publishers = 1;
    int Rounds = 3;
    bool Vary = false;
};
TOptions gOptions;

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

// A plain MQTT session on a blocking socket, packets built by the codec.
struct TRawSession
{
    int Socket = -1;
    TMQTTParser Parser;
    QByteArray Out;
    bool Acked = false;
    // aOnPublish is set before the CONNECT: a resumed session's messages may
    // come in the same read as the CONNACK.
    explicit TRawSession(int aPort, const QByteArray& aClientID, bool aClean = true,
                         TMQTTParser::TMQTTPublishEvent aOnPublish = nullptr)
    {
        Socket = ConnectToLoopback(aPort, true);
        Parser.OnPublish = std::move(aOnPublish);
        Parser.OnSend = [this](TMQTTParser*, uint16_t, int32_t, const QByteArray& s) { Out += s; };
        Parser.OnConnAck = [this](TMQTTParser*, uint8_t) { Acked = true; };
        Parser.Clean = aClean;
        Parser.SendConnect(aClientID, {}, {}, 600);
        Flush();
        ReadUntil([this] { return Acked; });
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
    template<class F> void ReadUntil(F aDone)
    {
        char buf[4096];
        while (!aDone()) {
            const ssize_t n = ::recv(Socket, buf, sizeof(buf), 0);
            if (n <= 0)
                return;
            Parser.Parse(buf, n);
        }
    }
    // A PINGREQ answered means the broker has handled everything sent before it.
    void Sync()
    {
        bool pong = false;
        Parser.OnPingResp = [&](TMQTTParser*) { pong = true; };
        Parser.SendPing();
        Flush();
        ReadUntil([&] { return pong; });
        Parser.OnPingResp = nullptr;
    }
};

qint64 Value(qint64 aIndex)
{
    return gOptions.Vary ? aIndex : aIndex % 1000;
}

QByteArray Payload(qint64 aIndex)
{
    const qint64 value = Value(aIndex);
    QByteArray p = "{\"value\": " + QByteArray::number(value) + ", \"pad\": \"";
    while (p.size() < 98)
        p += 'x';
    return p + "\"}";
}

// Every aStep-th message from aFirst on, as fast as the broker takes them.
void PublishPart(int aPort, qint64 aFirst, qint64 aCount, int aStep)
{
    TRawSession s(aPort, "bench-pub" + QByteArray::number(aFirst));
    for (qint64 i = aFirst; i < aCount; i += aStep) {
        s.Parser.SendPublish(0, "bench/t" + QByteArray::number(i % kTopics), Payload(i), qtAT_MOST_ONCE, false, false);
        if (s.Out.size() > 64 * 1024)
            s.Flush();
    }
    s.Flush();
    s.Sync();
}

// Publishes aCount messages round-robin over the topics, then the end marker
// once every publisher's messages have reached the broker.
void Publish(int aPort, qint64 aCount)
{
    std::vector<std::thread> parts;
    for (int k = 0; k < gOptions.Publishers; ++k)
        parts.emplace_back(PublishPart, aPort, k, aCount, gOptions.Publishers);
    for (std::thread& t : parts)
        t.join();
    TRawSession s(aPort, "bench-pub-end");
    s.Parser.SendPublish(0, kMarker, "1", qtAT_MOST_ONCE, false, false);
    s.Flush();
    s.Sync();
}

// A persistent session that holds aFilters while its owner is offline.
void PrepareSession(int aPort, const QByteArray& aClientID, const TMQTTTopicList& aFilters)
{
    TRawSession s(aPort, aClientID, false);
    s.Parser.SendSubscribe(1, aFilters);
    s.Flush();
    s.Sync();
    s.Parser.SendDisconnect();
    s.Flush();
}

struct TResult
{
    qint64 Messages = 0;
    double Seconds = 0;
    // Variables whose value or captures are not those of their topic's last messages.
    int Wrong = 0;
};

// Whether each variable shows its topic's last value and holds a capture of
// each of its topic's last messages, in order; the first misses are printed.
int CountWrongVariables(TResourceItemList* aList, qint64 aCount)
{
    int wrong = 0;
    for (int t = 0; t < kTopics; ++t) {
        auto* v = static_cast<TResourceMQTTVariable*>(aList->Get(t));
        const qint64 sent = aCount / kTopics + (t < aCount % kTopics ? 1 : 0);
        const qint64 kept = qMin<qint64>(sent, TResourceMQTTCaptureList::MaxCaptures);
        bool ok = v->Captures()->Count() == kept;
        if (sent > 0) {
            const qint64 last = t + (sent - 1) * kTopics;
            ok = ok && v->Value().State == vvsValid && v->Value().Parsed == QString::number(Value(last)) &&
                 !v->Value().StrValue.isEmpty();
            for (qint64 k = 0; ok && k < kept; ++k) {
                const qint64 index = last - (kept - 1 - k) * kTopics;
                const TResourceMQTTCapture* capture = v->Captures()->Get(int(k));
                ok = capture->Payload() == QString::fromLatin1(Payload(index)) &&
                     capture->Parsed() == QString::number(Value(index));
            }
        }
        if (!ok && ++wrong <= 3)
            std::printf("  variable %d: value \"%s\", %d captures (expected %lld)\n", t,
                        qPrintable(v->Value().StrValue), int(v->Captures()->Count()), kept);
    }
    return wrong;
}

TResult RawReader(int aPort, qint64 aCount)
{
    const QByteArray id = "bench-raw";
    std::thread pub;
    if (!gOptions.Live) {
        PrepareSession(aPort, id, {{"bench/#", qtAT_MOST_ONCE}});
        Publish(aPort, aCount);
    }
    bool done = false;
    TResult r;
    QElapsedTimer t;
    const auto count = [&](TMQTTParser*, uint16_t, const QByteArray& aTopic, const QByteArray&) {
        if (r.Messages == 0)
            t.start();
        if (aTopic == kMarker) {
            done = true;
        } else {
            ++r.Messages;
            r.Seconds = t.nsecsElapsed() / 1e9;
        }
    };
    TRawSession s(aPort, id, gOptions.Live, count);
    if (gOptions.Live) {
        s.Parser.SendSubscribe(1, "bench/#", qtAT_MOST_ONCE);
        s.Flush();
        s.Sync();
    }
    if (gOptions.Live)
        pub = std::thread(Publish, aPort, aCount);
    QByteArray buf(256 * 1024, Qt::Uninitialized);
    QElapsedTimer linger;
    // After the marker, wait a little for anything the broker sent behind it.
    while (r.Messages < aCount && (!done || (linger.isValid() ? linger.elapsed() < 1000 : (linger.start(), true)))) {
        const ssize_t n = ::recv(s.Socket, buf.data(), size_t(buf.size()), done ? MSG_DONTWAIT : 0);
        if (n < 0 && done) {
            ::usleep(1000);
            continue;
        }
        if (n <= 0)
            break;
        s.Parser.Parse(buf.constData(), n);
        // Read in blocks: a reader woken for every packet slows the broker's
        // writes down to its own wake-up rate.
        if (n < 64 * 1024)
            ::usleep(200);
    }
    if (pub.joinable())
        pub.join();
    return r;
}

// mosquitto_sub on the same stream, printing every payload to /dev/null: the
// CPU time of its process (user and system) per message, or -1.
double SubscriberCpuPerMessage(int aPort, qint64 aCount, int aRound)
{
    const QByteArray id = "bench-sub" + QByteArray::number(aRound);
    if (!gOptions.Live) {
        PrepareSession(aPort, id, {{"bench/#", qtAT_MOST_ONCE}});
        Publish(aPort, aCount);
    }
    const QByteArray port = QByteArray::number(aPort), count = QByteArray::number(aCount + 1);
    std::vector<const char*> args{"mosquitto_sub", "-h", "127.0.0.1", "-p", port.constData(), "-i", id.constData(),
                                  "-q", "0", "-t", "bench/#", "-C", count.constData(), "-W", "600"};
    if (!gOptions.Live)
        args.push_back("-c"); // the persistent session holds the backlog
    args.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "mosquitto_sub", &files, nullptr, const_cast<char* const*>(args.data()), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0)
        return -1;
    std::thread pub;
    if (gOptions.Live) {
        QThread::msleep(500); // time to subscribe
        pub = std::thread(Publish, aPort, aCount);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (pub.joinable())
        pub.join();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return cpu / double(aCount + 1);
}

// The main thread's time in the system (reads, polls), in seconds.
double ThreadSystemSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
}
long ThreadFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}
// Times the main thread slept (waiting for the socket) and was preempted.
std::pair<long, long> ThreadSwitches()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nvcsw, usage.ru_nivcsw};
}

// One turn of the event loop that sleeps until something happens, as the
// program's own loop does (a polling loop would count its spinning as work).
void RunEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

TResult ResourceClient(int aPort, qint64 aCount, int aRound, long& aRssAfterSetup, long& aRssAfterStream,
                       double& aCpuSeconds)
{
    const QByteArray id = "bench-resource" + QByteArray::number(aRound);
    // Messages reach variables that lie in a repository of the program.
    auto* repo = new TRepository();
    auto* list = new TResourceItemList();
    list->SetOwner(repo);
    TResourceMQTTBroker broker;
    broker.SetAddress("127.0.0.1");
    broker.SetPort(quint16(aPort));
    broker.SetClientID(QString::fromLatin1(id));
    broker.SetCleanSession(!gOptions.Live);
    broker.Captures()->SetRecord(false); // no "#": the variables' own filters only
    TMQTTTopicList filters;
    for (int i = 0; i <= kTopics; ++i) {
        auto* v = new TResourceMQTTVariable();
        v->SetDataType(vdtAnalog);
        v->SetSubscribeParseMode(vpmJSONSelector);
        v->SetSubscribeJSONPath("value");
        const QString topic = i < kTopics ? "bench/t" + QString::number(i) : QString::fromLatin1(kMarker);
        v->MQTTSubscribeTopic()->SetEditName(topic);
        filters.push_back({topic.toUtf8(), qtAT_MOST_ONCE});
        list->AddToEnd(v);
        v->SetConnection(&broker);
    }
    auto* marker = static_cast<TResourceMQTTVariable*>(list->Get(kTopics));
    if (!gOptions.Live) {
        broker.SetCleanSession(false);
        PrepareSession(aPort, id, filters);
        Publish(aPort, aCount);
    }
    aRssAfterSetup = RssKb();

    TResult r;
    QElapsedTimer t;
    const qint64 step = aCount >= 1000000 ? aCount / 10 : 0;
    broker.SetConnect(true);
    auto inner = broker.Client()->OnMsg;
    broker.Client()->OnMsg = [&](TMQTTClient* c, const QByteArray& aTopic, const QByteArray& aMsg, TMQTTQOSType q, bool rt) {
        if (r.Messages == 0)
            t.start();
        const bool counted = aTopic != kMarker;
        if (counted)
            ++r.Messages;
        inner(c, aTopic, aMsg, q, rt);
        r.Seconds = t.nsecsElapsed() / 1e9;
        if (counted && step && r.Messages % step == 0)
            std::printf("  %lld messages applied, %.1f s, resident memory %ld kB\n", r.Messages, t.nsecsElapsed() / 1e9,
                        RssKb());
    };
    QTimer tick; // wakes the loop for the time-outs
    tick.start(20);
    QElapsedTimer wait;
    wait.start();
    std::thread pub;
    if (gOptions.Live) {
        while (!(broker.GetConnected() && broker.Client()->InFlight.Count() == 0) && wait.elapsed() < 10000)
            RunEvents();
        pub = std::thread(Publish, aPort, aCount);
    }
    wait.restart();
    const double cpuStart = ThreadCpuSeconds(), sysStart = ThreadSystemSeconds();
    const long faultsStart = ThreadFaults();
    const auto switchesStart = ThreadSwitches();
    while (marker->Captures()->Count() == 0 && wait.elapsed() < 3600000)
        RunEvents();
    wait.restart();
    while (r.Messages < aCount && wait.elapsed() < 1000)
        RunEvents();
    aCpuSeconds = ThreadCpuSeconds() - cpuStart;
    const auto switches = ThreadSwitches();
    std::printf("  main thread: %.3f s of it in the system, %ld page faults, slept %ld times, preempted %ld times\n",
                ThreadSystemSeconds() - sysStart, ThreadFaults() - faultsStart, switches.first - switchesStart.first,
                switches.second - switchesStart.second);
    aRssAfterStream = RssKb();
    if (pub.joinable())
        pub.join();
    r.Wrong = CountWrongVariables(list, aCount);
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
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--live")
            gOptions.Live = true;
        else if (arg == "--skip-raw")
            gOptions.SkipRaw = true;
        else if (arg == "--skip-sub")
            gOptions.SkipSub = true;
        else if (arg == "--vary")
            gOptions.Vary = true;
        else if (arg == "--rounds" && i + 1 < argc)
            gOptions.Rounds = qMax(1, QByteArray(argv[++i]).toInt());
        else if (arg == "--messages" && i + 1 < argc)
            gOptions.Messages = QByteArray(argv[++i]).toLongLong();
        else if (arg == "--publishers" && i + 1 < argc)
            gOptions.Publishers = qMax(1, QByteArray(argv[++i]).toInt());
    }
    const qint64 count = gOptions.Messages;

    QTemporaryDir dir;
    const int port = FreeLoopbackPort();
    QFile conf(dir.filePath("b.conf"));
    conf.open(QIODevice::WriteOnly);
    // No queue limits (nothing dropped for a slow subscriber) and QoS 0
    // messages held for offline persistent sessions.
    conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n"
                              "max_queued_messages 0\nmax_queued_bytes 0\nqueue_qos0_messages true\n")
                   .arg(port)
                   .toUtf8());
    conf.close();
    QProcess broker;
    broker.start("mosquitto", {"-c", conf.fileName()});
    broker.waitForStarted();
    for (int i = 0; i < 200; ++i) {
        const int s = ConnectToLoopback(port, true);
        if (s >= 0) {
            ::close(s);
            break;
        }
        QThread::msleep(20);
    }

    std::printf("%s feed, %lld messages, %d publisher(s)%s\n", gOptions.Live ? "live" : "backlog", count,
                gOptions.Publishers, gOptions.Vary ? ", a value of its own per message" : "");
    if (!gOptions.SkipRaw) {
        const TResult raw = RawReader(port, count);
        std::printf("raw socket reader: %lld of %lld messages in %.3f s = %.0f msg/s\n", raw.Messages, count,
                    raw.Seconds, raw.Seconds > 0 ? raw.Messages / raw.Seconds : 0.0);
    }
    TBenchTargets targets;
    std::vector<double> ratios;
    bool applied = true;
    for (int round = 1; round <= gOptions.Rounds; ++round) {
        std::printf("round %d:\n", round);
        double subCpu = -1;
        if (!gOptions.SkipSub) {
            subCpu = SubscriberCpuPerMessage(port, count, round);
            if (subCpu > 0)
                std::printf("  mosquitto_sub: %.2f us CPU per message\n", subCpu * 1e6);
            else
                std::printf("  mosquitto_sub: did not take the stream\n");
        }
        std::fflush(stdout);
        const long rssStart = RssKb();
        long rssSetup = 0, rssEnd = 0;
        double cpu = 0;
        const TResult res = ResourceClient(port, count, round, rssSetup, rssEnd, cpu);
        std::printf("  broker resource, %d variables: %lld of %lld messages applied in %.3f s = %.0f msg/s, "
                    "%d variables wrong\n",
                    kTopics, res.Messages, count, res.Seconds, res.Seconds > 0 ? res.Messages / res.Seconds : 0.0,
                    res.Wrong);
        // The client's own capacity, whatever the feed: main-thread time per message.
        if (res.Messages > 0) {
            std::printf("  main thread busy %.3f s: %.2f us per message, capacity about %.0f msg/s\n", cpu,
                        cpu * 1e6 / res.Messages, cpu > 0 ? res.Messages / cpu : 0.0);
            if (subCpu > 0) {
                ratios.push_back(cpu / res.Messages / subCpu);
                std::printf("  main thread CPU per message / mosquitto_sub's: %.2fx\n", ratios.back());
            }
        }
        std::printf("  resident memory: %ld kB before, %ld kB after setup, %ld kB after the stream\n", rssStart,
                    rssSetup, rssEnd);
        std::fflush(stdout);
        if (res.Messages != count || res.Wrong != 0) {
            applied = false;
            targets.Failed("round " + std::to_string(round),
                           std::to_string(res.Messages) + " of " + std::to_string(count) + " messages applied, " +
                               std::to_string(res.Wrong) + " variables wrong");
        }
    }
    broker.terminate();
    broker.waitForFinished(3000);
    std::sort(ratios.begin(), ratios.end());
    if (gOptions.Vary) {
        if (!ratios.empty() && int(ratios.size()) == gOptions.Rounds)
            targets.AtMost("main thread CPU per message / mosquitto_sub's (median of " +
                               std::to_string(ratios.size()) + " rounds)",
                           ratios[ratios.size() / 2], 0.3, "x");
        else
            targets.Failed("main thread CPU per message / mosquitto_sub's", "mosquitto_sub was not measured");
    } else if (applied) {
        targets.AtLeast("rounds applied", double(gOptions.Rounds), double(gOptions.Rounds));
    }
    return targets.Finish();
}

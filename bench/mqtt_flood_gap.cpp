// links: vesk_live Qt6::Core
// How long the MQTT client holds the event loop under a flood. A peer sends
// 200,000 PUBRELs (each answered by a PUBCOMP; 16,384 fit a read of 64 KiB)
// or 200,000 QoS 0 PUBLISHes as fast as the client takes them, then a marker
// message. A posted event that posts itself again marks every turn of the
// event loop; the stretches between two turns are the loop's gaps. They are
// taken in the main thread's CPU time, which is what the client spends (the
// longest in wall time, printed too, adds whatever the other processes of a
// shared machine take). A round's gap is its fifth-longest turn; each flood
// runs in several rounds and the median counts. A round counts only when
// the marker arrived and, under the PUBREL flood, the peer read every PUBCOMP.
// Target: the gap at most 1.5 ms of CPU under either flood (about 0.8 and
// 0.5 ms here; a client that handles a whole read of 64 KiB in one turn
// took about 8 ms under the PUBREL flood and 2 ms under the PUBLISH flood).
// Usage: bench_mqtt_flood_gap [--packets N] [--rounds R]   (default 200000, 5)
#include "live/mqtt_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <string>
#include <vector>

#include "bench_targets.h"

namespace {

// A broker that takes the CONNECT, answers it, floods and counts what comes
// back; "DRAINED <bytes>" once it read as many PUBCOMP bytes as it sent PUBRELs.
const char* kFlooder = R"(
import socket, sys, threading
mode, count = sys.argv[1], int(sys.argv[2])
def packet(h, body=b""):
    n, out = len(body), bytearray()
    while True:
        d = n % 128; n //= 128
        out.append(d | (128 if n else 0))
        if not n: break
    return bytes([h]) + bytes(out) + body
def publish(topic, payload):
    return packet(0x30, len(topic).to_bytes(2, "big") + topic + payload)
srv = socket.socket(); srv.bind(("127.0.0.1", 0)); srv.listen(1)
print("PORT %d" % srv.getsockname()[1], flush=True)
c, _ = srv.accept()
c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
buf = b""
while True:
    buf += c.recv(65536)
    if len(buf) >= 2 and len(buf) >= 2 + buf[1]: break
c.sendall(packet(0x20, b"\0\0"))
if mode == "pubrel":
    data = b"".join(packet(0x62, (i % 65535 + 1).to_bytes(2, "big")) for i in range(count))
else:
    data = b"".join(publish(b"f/t", b"%d" % i) for i in range(count))
def flood():
    c.sendall(data + publish(b"flood/end", b"done"))
threading.Thread(target=flood, daemon=True).start()
total, want = len(buf) - 2 - buf[1], 4 * count if mode == "pubrel" else -1
while True:
    d = c.recv(65536)
    if not d: break
    total += len(d)
    if total == want: print("DRAINED %d" % total, flush=True)
)";

// The gap that counts is the kCounted-th longest of a round: a few turns
// stretched by what the machine does meanwhile (a page fault storm, a sibling
// thread on the same core) do not decide, a client that holds the loop for
// every read does (a flood is a dozen reads or more).
constexpr size_t kCounted = 5;

struct TRound
{
    bool Ok = false;
    double LongestTurnCpuMs = 0; // the main thread's CPU time between two turns of the loop
    std::vector<double> LongestTurns; // the kCounted longest of those, longest first
    double LongestGapMs = 0;     // the wall time between two turns (preemption included)
    qint64 LastedMs = 0;
    qint64 Turns = 0;
};

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Marks every turn of the event loop: a posted event that posts itself again
// (one posted while the posted ones are sent waits for the next turn).
class TTurnClock
{
public:
    explicit TTurnClock(TRound& aRound) : fRound(aRound) { fWall.start(); fCpu = ThreadCpuMs(); Post(); }
    void Stop() { fStopped = true; }

private:
    void Post()
    {
        QMetaObject::invokeMethod(&fReceiver, [this] {
            const double cpu = ThreadCpuMs();
            const double wall = double(fWall.nsecsElapsed()) / 1e6;
            fRound.LongestTurnCpuMs = std::max(fRound.LongestTurnCpuMs, cpu - fCpu);
            auto& top = fRound.LongestTurns;
            top.insert(std::upper_bound(top.begin(), top.end(), cpu - fCpu, std::greater<double>()), cpu - fCpu);
            if (top.size() > kCounted)
                top.pop_back();
            fRound.LongestGapMs = std::max(fRound.LongestGapMs, wall - fLastWall);
            fCpu = cpu;
            fLastWall = wall;
            ++fRound.Turns;
            if (!fStopped)
                Post();
        }, Qt::QueuedConnection);
    }
    TRound& fRound;
    QElapsedTimer fWall;
    double fLastWall = 0;
    double fCpu = 0;
    bool fStopped = false;
    QObject fReceiver;
};

TRound RunFlood(const char* aMode, int aPackets)
{
    TRound round;
    QProcess peer;
    peer.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kFlooder),
                                           QString::fromLatin1(aMode), QString::number(aPackets)});
    if (!peer.waitForStarted(10000))
        return round;
    int port = 0;
    while (port == 0 && peer.waitForReadyRead(10000)) {
        const QByteArray line = peer.readLine().trimmed();
        if (line.startsWith("PORT "))
            port = line.mid(5).toInt();
    }
    if (port == 0)
        return round;

    TMQTTClient client;
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = port;
    client.SetKeepAlive(0);
    client.ReconnectDelay = 600000;
    bool done = false;
    client.OnMsg = [&](TMQTTClient*, const QByteArray& aTopic, const QByteArray&, TMQTTQOSType, bool) {
        done = done || aTopic == "flood/end";
    };
    QElapsedTimer limit;
    limit.start();
    client.Activate(true);
    // The flood follows the CONNACK at once: the clock runs from before.
    QElapsedTimer clock;
    clock.start();
    {
        TTurnClock turns(round);
        while (!done && limit.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        turns.Stop();
        round.LastedMs = clock.elapsed();
    }
    bool drained = std::strcmp(aMode, "pubrel") != 0;
    QByteArray out;
    while (!drained && limit.elapsed() < 300000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        out += peer.readAllStandardOutput();
        drained = out.contains("DRAINED " + QByteArray::number(4 * aPackets));
    }
    round.Ok = done && drained && client.Online();
    client.Activate(false);
    peer.kill();
    peer.waitForFinished(10000);
    return round;
}

double Median(std::vector<double> aValues)
{
    std::sort(aValues.begin(), aValues.end());
    return aValues[aValues.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int packets = 200000;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--packets") == 0)
            packets = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[++i]);
    }
    TBenchTargets targets;
    for (const char* mode : {"pubrel", "publish"}) {
        std::vector<double> cpu, wall;
        for (int r = 0; r < rounds; ++r) {
            const TRound round = RunFlood(mode, packets);
            const double counted = round.LongestTurns.size() == kCounted ? round.LongestTurns.back() : 0;
            std::printf("%s flood of %d: turns of %.2f ms CPU at most, %.2f ms the %zu-th longest; longest gap %.1f ms; "
                        "%lld turns in %lld ms%s\n",
                        mode, packets, round.LongestTurnCpuMs, counted, kCounted, round.LongestGapMs,
                        (long long)round.Turns, (long long)round.LastedMs, round.Ok ? "" : " (not applied whole)");
            std::fflush(stdout);
            if (round.Ok) {
                cpu.push_back(counted);
                wall.push_back(round.LongestGapMs);
            }
        }
        const std::string name = std::string("gap under a ") + mode + " flood (" + std::to_string(kCounted) +
                                 "-th longest turn, main thread CPU, median of rounds)";
        if (cpu.size() * 2 <= size_t(rounds)) {
            targets.Failed(name, "most rounds did not handle the flood whole");
            continue;
        }
        std::printf("%s flood: longest gap between turns %.1f ms (median of rounds, wall time)\n", mode, Median(wall));
        targets.AtMost(name, Median(cpu), 1.5, " ms");
    }
    return targets.Finish();
}

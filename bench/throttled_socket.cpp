// links: vesk_net Qt6::Core
// Throttled sockets against Python peers on loopback: a sink that reads
// everything and a source that writes as fast as it can. For each limit the
// socket sends (and then receives) for a while and the rate it reached over
// whole throttling periods is compared with the limit; the target is within 5 %.
//   bench_throttled_socket [seconds]
#include "net/wsocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "bench_targets.h"

namespace {

const char* kSink = R"(
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1)
print("PORT %d" % s.getsockname()[1], flush=True)
c, _ = s.accept()
while c.recv(1 << 16):
    pass
)";

const char* kSource = R"(
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1)
print("PORT %d" % s.getsockname()[1], flush=True)
c, _ = s.accept()
data = b"x" * 65536
try:
    while True:
        c.sendall(data)
except OSError:
    pass
)";

int StartPeer(QProcess& aProc, const char* aScript)
{
    aProc.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(aScript)});
    if (!aProc.waitForStarted(10000))
        return 0;
    while (aProc.waitForReadyRead(10000)) {
        const QByteArray line = aProc.readLine().trimmed();
        if (line.startsWith("PORT "))
            return line.mid(5).toInt();
    }
    return 0;
}

void Pump(qint64 aMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < aMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// Bytes per second the throttled socket moved. The socket moves a period's
// allowance in a burst as the period begins, so a window of whole seconds
// holds one burst more or less depending on where it starts: the rate is
// taken from the start of the first burst after the warm-up period to the
// start of the last burst, over the whole periods in between.
double Measure(bool aSending, uint32_t aLimit, int aSeconds)
{
    QProcess peer;
    const int port = StartPeer(peer, aSending ? kSink : kSource);
    if (port == 0)
        return -1;
    TWSocket s;
    s.SetBandwidthLimit(aLimit);
    QElapsedTimer clock;
    clock.start();
    // When bytes moved and how many.
    std::vector<std::pair<qint64, int>> moves;
    const QByteArray chunk(16384, 'y');
    if (aSending) {
        s.OnSendData = [&](TCustomWSocket*, int n) { moves.emplace_back(clock.nsecsElapsed(), n); };
        // Keeps the queue filled.
        s.OnDataSent = [&](TCustomWSocket* so, uint16_t) { so->Send(chunk.constData(), int(chunk.size())); };
    } else {
        s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
            moves.emplace_back(clock.nsecsElapsed(), int(so->ReceiveStrA().size()));
        };
    }
    s.SetAddr(QStringLiteral("127.0.0.1"));
    s.SetPort(QString::number(port));
    s.Connect();
    QElapsedTimer wait;
    wait.start();
    while (s.State() != wsConnected && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (aSending)
        s.Send(chunk.constData(), int(chunk.size()));
    const qint64 period = qint64(s.BandwidthSampling()) * 1000000;
    const qint64 counted = clock.nsecsElapsed() + period; // after the first period
    // One period more than counted: the last burst closes the last whole period.
    Pump(int64_t(aSeconds + 1) * s.BandwidthSampling());
    s.Abort();
    peer.kill();
    peer.waitForFinished(5000);
    // A burst begins where bytes move after a pause of a quarter period.
    std::vector<size_t> bursts;
    for (size_t i = 0; i < moves.size(); ++i)
        if (moves[i].first >= counted && (i == 0 || moves[i].first - moves[i - 1].first > period / 4))
            bursts.push_back(i);
    if (bursts.size() < 2)
        return -1;
    int64_t moved = 0;
    for (size_t i = bursts.front(); i < bursts.back(); ++i)
        moved += moves[i].second;
    const double seconds = double(moves[bursts.back()].first - moves[bursts.front()].first) / 1e9;
    return double(moved) / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::printf("throttled socket on 127.0.0.1, %d s per run, target within 5%%\n", seconds);
    TBenchTargets targets;
    for (const uint32_t limit : {100u * 1000u, 1000u * 1000u}) {
        for (const bool sending : {true, false}) {
            const double rate = Measure(sending, limit, seconds);
            const double dev = rate > 0 ? (rate - double(limit)) / double(limit) * 100.0 : -100.0;
            std::printf("%-9s limit %8u B/s: %10.0f B/s  %+6.2f %%\n", sending ? "sending" : "receiving", limit, rate,
                        dev);
            targets.AtMost(std::string(sending ? "sending" : "receiving") + " at " + std::to_string(limit) +
                               " B/s, deviation",
                           std::fabs(dev), 5.0, " %");
        }
    }
    return targets.Finish();
}

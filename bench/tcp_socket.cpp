// links: vesk_net Qt6::Core
// Streams data over loopback through the event-driven socket and through
// plain blocking POSIX sockets, and prints MB/s for each. Every socket
// transfer is paired with a plain one run right beside it (which goes first
// alternates from round to round), and the median of the pairs' ratios is
// reported with their range, so that the load of a busy machine, which
// changes from second to second, weighs on both sides of a ratio alike. A
// warm-up round at an eighth of the size comes first and is not counted.
// Many shorter pairs keep each ratio's two sides close in time. The sending
// (receiving) thread's CPU time per 64 KB stands beside each rate: it shows
// the cost of the path itself, which load blurs less.
//   bench_tcp_socket [megabytes per transfer, 256] [rounds, 9] [only the kinds whose name has this text]
#include "net/winsock_binding.h"
#include "net/wsocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <algorithm>
#include <ctime>
#include <functional>
#include <unistd.h>
#include <vector>

#include "bench_measures.h"
#include "bench_targets.h"

namespace {

constexpr int Chunk = 64 * 1024;

int Listener(int& Port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(s, 1);
    socklen_t l = sizeof(a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
    Port = ntohs(a.sin_port);
    return s;
}

int ConnectPlain(int Port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(Port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    return s;
}

// Reads everything; CpuSeconds gets the thread's CPU time for it.
void SinkAll(int Listen, int64_t Total, std::atomic<int64_t>& Got, double& CpuSeconds)
{
    const int c = ::accept(Listen, nullptr, nullptr);
    const double cpu0 = ThreadCpuSeconds();
    std::vector<char> buf(Chunk);
    int64_t n = 0;
    while (n < Total) {
        const ssize_t r = ::recv(c, buf.data(), buf.size(), 0);
        if (r <= 0)
            break;
        n += r;
    }
    CpuSeconds = ThreadCpuSeconds() - cpu0;
    Got = n;
    ::close(c);
}

void SourceAll(int Listen, int64_t Total)
{
    const int c = ::accept(Listen, nullptr, nullptr);
    std::vector<char> buf(Chunk, 'x');
    int64_t n = 0;
    while (n < Total) {
        const ssize_t w = ::send(c, buf.data(), static_cast<size_t>(std::min<int64_t>(Chunk, Total - n)), MSG_NOSIGNAL);
        if (w <= 0)
            break;
        n += w;
    }
    ::shutdown(c, SHUT_WR);
    char b;
    ::recv(c, &b, 1, 0);
    ::close(c);
}

// One transfer: its rate, the CPU time of the event-driven thread (for plain
// sockets: of the sending thread, and of the receiving one in ReceiverCpu) in
// microseconds per 64 KB, and the send buffer the kernel had grown the
// sending socket to by the end.
struct TTransfer
{
    double Rate = -1;
    double Cpu = 0;
    double ReceiverCpu = 0;
    int SendBuffer = 0;
};

double Mbps(int64_t Bytes, qint64 Ns)
{
    return Ns > 0 ? (double(Bytes) / (1024.0 * 1024.0)) / (double(Ns) / 1e9) : 0.0;
}

double CpuPer64K(double Seconds, int64_t Total)
{
    return Seconds * 1e6 / (double(Total) / Chunk);
}

int SendBufferOf(int Fd)
{
    int v = 0;
    socklen_t l = sizeof(v);
    return ::getsockopt(Fd, SOL_SOCKET, SO_SNDBUF, &v, &l) == 0 ? v : 0;
}

int SendBufferOf(const TCustomWSocket& S)
{
    int v = 0;
    int l = sizeof(v);
    return WinsockBinding::getsockopt(WinsockBinding::TSocket(S.HSocket()), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char*>(&v),
                                      &l) == 0
        ? v
        : 0;
}

TTransfer PlainBlocking(int64_t Total)
{
    int port = 0;
    const int l = Listener(port);
    std::atomic<int64_t> got{0};
    double sinkCpu = 0;
    TTransfer result;
    QElapsedTimer t;
    t.start();
    std::thread sink(SinkAll, l, Total, std::ref(got), std::ref(sinkCpu));
    const int s = ConnectPlain(port);
    std::vector<char> buf(Chunk, 'x');
    const double cpu0 = ThreadCpuSeconds();
    int64_t n = 0;
    while (n < Total) {
        const ssize_t w = ::send(s, buf.data(), static_cast<size_t>(std::min<int64_t>(Chunk, Total - n)), MSG_NOSIGNAL);
        if (w <= 0)
            break;
        n += w;
    }
    result.Cpu = CpuPer64K(ThreadCpuSeconds() - cpu0, Total);
    result.SendBuffer = SendBufferOf(s);
    ::shutdown(s, SHUT_WR);
    sink.join();
    const qint64 ns = t.nsecsElapsed();
    ::close(s);
    ::close(l);
    result.ReceiverCpu = CpuPer64K(sinkCpu, Total);
    if (got == Total)
        result.Rate = Mbps(Total, ns);
    return result;
}

// The event-driven socket writes; a blocking thread reads. TSocket is the
// full chain (TWSocket) or the core alone (TCustomWSocket).
template <typename TSocket>
TTransfer SocketSends(int64_t Total, int BlockSize)
{
    int port = 0;
    const int l = Listener(port);
    std::atomic<int64_t> got{0};
    double sinkCpu = 0;
    std::thread sink(SinkAll, l, Total, std::ref(got), std::ref(sinkCpu));
    TSocket s;
    s.SetBufSize(BlockSize);
    s.SetLingerOnOff(wsLingerOff);
    QByteArray chunk(Chunk, 'x');
    int64_t queued = 0;
    bool done = false;
    TTransfer result;
    QElapsedTimer t;
    // Keeps about one chunk queued: the next one goes in when the queue ran dry.
    s.OnDataSent = [&](TCustomWSocket* so, uint16_t) {
        if (queued >= Total) {
            done = true;
            return;
        }
        const int n = int(std::min<int64_t>(Chunk, Total - queued));
        queued += n;
        so->Send(chunk.constData(), n);
    };
    double cpu0 = 0;
    s.OnSessionConnected = [&](TCustomWSocket*, uint16_t) {
        t.start();
        cpu0 = ThreadCpuSeconds();
    };
    s.SetAddr("127.0.0.1");
    s.SetPort(QString::number(port));
    s.Connect();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    result.Cpu = CpuPer64K(ThreadCpuSeconds() - cpu0, Total);
    result.SendBuffer = SendBufferOf(s);
    s.Shutdown(1);
    sink.join();
    const qint64 ns = t.nsecsElapsed();
    s.Close();
    ::close(l);
    if (got == Total)
        result.Rate = Mbps(Total, ns);
    return result;
}

// A blocking thread writes; the event-driven socket reads in OnDataAvailable.
template <typename TSocket>
TTransfer SocketReceives(int64_t Total)
{
    int port = 0;
    const int l = Listener(port);
    std::thread source(SourceAll, l, Total);
    TSocket s;
    std::vector<char> buf(Chunk);
    int64_t got = 0;
    bool closed = false;
    TTransfer result;
    QElapsedTimer t;
    double cpu0 = 0;
    s.OnSessionConnected = [&](TCustomWSocket*, uint16_t) {
        t.start();
        cpu0 = ThreadCpuSeconds();
    };
    s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
        const int r = so->Receive(buf.data(), int(buf.size()));
        if (r > 0)
            got += r;
    };
    s.OnSessionClosed = [&](TCustomWSocket*, uint16_t) { closed = true; };
    s.SetAddr("127.0.0.1");
    s.SetPort(QString::number(port));
    s.Connect();
    while (!closed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 ns = t.nsecsElapsed();
    result.Cpu = CpuPer64K(ThreadCpuSeconds() - cpu0, Total);
    source.join();
    ::close(l);
    if (got == Total)
        result.Rate = Mbps(Total, ns);
    return result;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// One kind of socket transfer and the plain transfers paired with it.
struct TSeries
{
    TSeries(const char* AName, bool AReceives, std::function<TTransfer(int64_t)> ARun)
        : Name(AName), Receives(AReceives), Run(std::move(ARun))
    {
    }

    const char* Name;
    // The socket receives: its CPU time compares with the plain receiver's.
    bool Receives;
    std::function<TTransfer(int64_t)> Run;
    std::vector<double> Rate, Cpu, Ratio, PlainRate, PlainCpu, CpuRatio;
    int SendBuffer = 0, PlainSendBuffer = 0;
    bool Failed = false;

    void Pair(int64_t Total, bool PlainFirst, bool Count)
    {
        TTransfer plain, own;
        if (PlainFirst) {
            plain = PlainBlocking(Total);
            own = Run(Total);
        } else {
            own = Run(Total);
            plain = PlainBlocking(Total);
        }
        if (own.Rate <= 0 || plain.Rate <= 0) {
            Failed = true;
            return;
        }
        if (!Count)
            return;
        Rate.push_back(own.Rate);
        Cpu.push_back(own.Cpu);
        PlainRate.push_back(plain.Rate);
        const double plainCpu = Receives ? plain.ReceiverCpu : plain.Cpu;
        PlainCpu.push_back(plainCpu);
        Ratio.push_back(own.Rate / plain.Rate);
        CpuRatio.push_back(plainCpu > 0 ? own.Cpu / plainCpu : 0.0);
        SendBuffer = std::max(SendBuffer, own.SendBuffer);
        PlainSendBuffer = std::max(PlainSendBuffer, plain.SendBuffer);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int64_t mb = std::max<int64_t>(1, argc > 1 ? std::atoll(argv[1]) : 256);
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 9);
    const char* only = argc > 3 ? argv[3] : "";
    const int64_t total = mb * 1024 * 1024;
    std::vector<TSeries> series;
    series.emplace_back("socket sends, 65536-byte blocks", false, [](int64_t n) { return SocketSends<TWSocket>(n, 65536); });
    series.emplace_back("socket receives (64 KB Receive per event)", true, [](int64_t n) { return SocketReceives<TWSocket>(n); });
    series.emplace_back("core alone: sends, 65536-byte blocks", false, [](int64_t n) { return SocketSends<TCustomWSocket>(n, 65536); });
    series.emplace_back("core alone: receives", true, [](int64_t n) { return SocketReceives<TCustomWSocket>(n); });
    std::erase_if(series, [only](const TSeries& s) { return !std::strstr(s.Name, only); });
    std::printf("transfers of %lld MB over 127.0.0.1, %d rounds after a warm-up; each socket transfer paired with a plain one\n",
                static_cast<long long>(mb), rounds);
    for (TSeries& s : series)
        s.Pair(std::max<int64_t>(total / 8, Chunk), true, false);
    for (int i = 0; i < rounds; ++i)
        for (TSeries& s : series)
            s.Pair(total, i % 2 == 0, true);
    std::vector<double> plainRate, plainSendCpu, plainReceiveCpu;
    for (const TSeries& s : series) {
        plainRate.insert(plainRate.end(), s.PlainRate.begin(), s.PlainRate.end());
        auto& cpu = s.Receives ? plainReceiveCpu : plainSendCpu;
        cpu.insert(cpu.end(), s.PlainCpu.begin(), s.PlainCpu.end());
    }
    std::printf("%-44s %8s %6s %13s %18s\n", "", "MB/s", "ratio", "ratio range", "CPU us per 64 KB");
    std::printf("%-44s %8.1f %6s %13s %8.1f send, %.1f receive\n", "plain blocking POSIX sockets (64 KB writes)",
                Median(plainRate), "1", "", Median(plainSendCpu), Median(plainReceiveCpu));
    for (const TSeries& s : series) {
        if (s.Failed) {
            std::printf("%-44s failed: not every byte arrived\n", s.Name);
            continue;
        }
        const auto [lo, hi] = std::minmax_element(s.Ratio.begin(), s.Ratio.end());
        std::printf("%-44s %8.1f %5.2fx  %5.2f-%5.2fx %8.1f (%.2fx plain)\n", s.Name, Median(s.Rate), Median(s.Ratio), *lo,
                    *hi, Median(s.Cpu), Median(s.CpuRatio));
    }
    const auto find = [&](const char* Name) -> const TSeries* {
        for (const TSeries& s : series)
            if (!s.Failed && std::strcmp(s.Name, Name) == 0)
                return &s;
        return nullptr;
    };
    const TSeries* large = find("socket sends, 65536-byte blocks");
    const TSeries* receives = find("socket receives (64 KB Receive per event)");
    const TSeries* coreLarge = find("core alone: sends, 65536-byte blocks");
    const TSeries* coreReceives = find("core alone: receives");
    // Both sides start from the system's default send buffer; what the
    // kernel grew it to shows that neither side ran with a larger one.
    if (large)
        std::printf("send buffer at the end: plain %d bytes, socket (65536-byte blocks) %d bytes\n", large->PlainSendBuffer,
                    large->SendBuffer);
    // The layers above the core pass through while off: the full chain
    // should stay within 5 % of the core alone.
    const auto ratio = [](double chain, double core) { return core > 0 ? (chain / core - 1.0) * 100.0 : 0.0; };
    if (large && receives && coreLarge && coreReceives)
        std::printf("full chain vs core: sends %+.1f %% (CPU %+.1f %%), receives %+.1f %% (CPU %+.1f %%)\n",
                    ratio(Median(large->Ratio), Median(coreLarge->Ratio)), ratio(Median(large->Cpu), Median(coreLarge->Cpu)),
                    ratio(Median(receives->Ratio), Median(coreReceives->Ratio)),
                    ratio(Median(receives->Cpu), Median(coreReceives->Cpu)));
    // Target: the socket's 64 KB sends at least 0.95x plain blocking sends.
    TBenchTargets targets;
    for (const TSeries& s : series)
        if (s.Failed)
            targets.Failed(s.Name, "not every byte arrived");
    if (large)
        targets.AtLeast("socket sends of 64 KB / plain", Median(large->Ratio), 0.95, "x");
    else if (!std::strstr("socket sends, 65536-byte blocks", only))
        targets.Failed("socket sends of 64 KB / plain", "not measured");
    return targets.Finish();
}

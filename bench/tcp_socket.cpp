// links: vesk_net Qt6::Core
// Streams 1 GB over loopback through the event-driven socket and through
// plain blocking POSIX sockets, and prints MB/s for each. The transfers run
// in rounds, one of each kind per round, and the medians are compared, so a
// busy machine weighs on all of them alike.
//   bench_tcp_socket [megabytes] [rounds]
#include "net/wsocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <algorithm>
#include <ctime>
#include <unistd.h>
#include <vector>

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

void SinkAll(int Listen, int64_t Total, std::atomic<int64_t>& Got)
{
    const int c = ::accept(Listen, nullptr, nullptr);
    std::vector<char> buf(Chunk);
    int64_t n = 0;
    while (n < Total) {
        const ssize_t r = ::recv(c, buf.data(), buf.size(), 0);
        if (r <= 0)
            break;
        n += r;
    }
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

double ThreadCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// CPU time of the sending thread in the last transfer, in microseconds per 64 KB.
double gSenderCpu = 0;

double Mbps(int64_t Bytes, qint64 Ns)
{
    return Ns > 0 ? (double(Bytes) / (1024.0 * 1024.0)) / (double(Ns) / 1e9) : 0.0;
}

double PlainBlocking(int64_t Total)
{
    int port = 0;
    const int l = Listener(port);
    std::atomic<int64_t> got{0};
    QElapsedTimer t;
    t.start();
    std::thread sink(SinkAll, l, Total, std::ref(got));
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
    gSenderCpu = (ThreadCpuSeconds() - cpu0) * 1e6 / (double(Total) / Chunk);
    ::shutdown(s, SHUT_WR);
    sink.join();
    const qint64 ns = t.nsecsElapsed();
    ::close(s);
    ::close(l);
    return got == Total ? Mbps(Total, ns) : -1;
}

// The event-driven socket writes; a blocking thread reads. TSocket is the
// full chain (TWSocket) or the core alone (TCustomWSocket).
template <typename TSocket>
double SocketSends(int64_t Total, int BlockSize)
{
    int port = 0;
    const int l = Listener(port);
    std::atomic<int64_t> got{0};
    std::thread sink(SinkAll, l, Total, std::ref(got));
    TSocket s;
    s.SetBufSize(BlockSize);
    s.SetLingerOnOff(wsLingerOff);
    QByteArray chunk(Chunk, 'x');
    int64_t queued = 0;
    bool done = false;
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
    gSenderCpu = (ThreadCpuSeconds() - cpu0) * 1e6 / (double(Total) / Chunk);
    s.Shutdown(1);
    sink.join();
    const qint64 ns = t.nsecsElapsed();
    s.Close();
    ::close(l);
    return got == Total ? Mbps(Total, ns) : -1;
}

// A blocking thread writes; the event-driven socket reads in OnDataAvailable.
template <typename TSocket>
double SocketReceives(int64_t Total)
{
    int port = 0;
    const int l = Listener(port);
    std::thread source(SourceAll, l, Total);
    TSocket s;
    std::vector<char> buf(Chunk);
    int64_t got = 0;
    bool closed = false;
    QElapsedTimer t;
    s.OnSessionConnected = [&](TCustomWSocket*, uint16_t) { t.start(); };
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
    source.join();
    ::close(l);
    return got == Total ? Mbps(Total, ns) : -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int64_t mb = argc > 1 ? std::atoll(argv[1]) : 1024;
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
    const int64_t total = mb * 1024 * 1024;
    std::printf("transfer of %lld MB over 127.0.0.1, median of %d rounds\n", static_cast<long long>(mb), rounds);
    std::vector<double> plain, small, large, receives, plainCpu, smallCpu, largeCpu;
    std::vector<double> coreLarge, coreReceives, coreLargeCpu;
    for (int i = 0; i < rounds; ++i) {
        plain.push_back(PlainBlocking(total));
        plainCpu.push_back(gSenderCpu);
        small.push_back(SocketSends<TWSocket>(total, 1460));
        smallCpu.push_back(gSenderCpu);
        large.push_back(SocketSends<TWSocket>(total, 65536));
        largeCpu.push_back(gSenderCpu);
        receives.push_back(SocketReceives<TWSocket>(total));
        coreLarge.push_back(SocketSends<TCustomWSocket>(total, 65536));
        coreLargeCpu.push_back(gSenderCpu);
        coreReceives.push_back(SocketReceives<TCustomWSocket>(total));
    }
    const double p = Median(plain);
    // The sender's CPU time per 64 KB shows the cost of the path itself,
    // which the load of a busy machine blurs less than the rate.
    const auto line = [p](const char* what, double v, double cpu) {
        std::printf("%-52s %10.1f MB/s  %5.2fx", what, v, p > 0 ? v / p : 0.0);
        if (cpu > 0)
            std::printf("  sender CPU %6.1f us per 64 KB", cpu);
        std::printf("\n");
    };
    line("plain blocking POSIX sockets (64 KB writes)", p, Median(plainCpu));
    line("socket sends, default 1460-byte blocks", Median(small), Median(smallCpu));
    line("socket sends, 65536-byte blocks", Median(large), Median(largeCpu));
    line("socket receives (64 KB Receive per event)", Median(receives), 0);
    // The layers above the core pass through while off: the full chain
    // should stay within 5 % of the core alone.
    line("core alone: sends, 65536-byte blocks", Median(coreLarge), Median(coreLargeCpu));
    line("core alone: receives", Median(coreReceives), 0);
    const auto ratio = [](double chain, double core) { return core > 0 ? (chain / core - 1.0) * 100.0 : 0.0; };
    std::printf("full chain vs core: sends %+.1f %%, receives %+.1f %%\n", ratio(Median(large), Median(coreLarge)),
                ratio(Median(receives), Median(coreReceives)));
    return 0;
}

// links: vesk_net Qt6::Core OpenSSL::SSL OpenSSL::Crypto
// TLS through the socket against plain OpenSSL on the same machine, AES-GCM:
// 1. throughput: a TLS client socket streams the data over loopback to a TLS
//    server socket on its own thread, beside a blocking SSL_write/SSL_read
//    pair on two threads;
// 2. handshakes per second: full TLS 1.3 handshakes (certificate verified,
//    close-notify, wait for the peer's end) of a client socket against one
//    "openssl s_server", beside a blocking OpenSSL client loop.
// The kinds alternate in rounds and the medians are compared, so the load of
// a busy machine weighs on both alike; the CPU time of the threads is shown
// too. Exits with 1 when a median falls below 0.7 of plain OpenSSL's.
//   bench_tls_socket [megabytes] [rounds] [handshakes]
#include "../tests/common/loopback.h"
#include "net/ssl_context.h"
#include "net/wsocket.h"
#include "platform/thread_handoff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "bench_measures.h"
#include "bench_targets.h"

namespace {

// Each round measures four runs one after another: plain OpenSSL and the socket class moving the
// same bytes, then both doing the same number of handshakes against one s_server process. Every
// run returns a TRun, and main takes medians of its fields and passes the ratios to the targets.
// The socket runs are driven by callbacks, so the thread that created a socket has to keep
// processing events until a flag set in a callback ends its loop. The certificate paths must be
// set before the first context is built, and suite and groups are equal on both sides of a
// comparison.
constexpr int Chunk = 64 * 1024;
constexpr const char* Suite = "TLS_AES_128_GCM_SHA256";

// Written once by MakeCertificate and only read afterwards, also from the sink thread. The files
// lie in main's temporary directory, which has to outlive every run.
QString gCert, gKey;

// Takes a copy, so sorting leaves the caller's order alone. With an even count it returns the
// upper of the two middle values: {1, 2, 3, 4} gives index 2, which is 3. An empty list gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Megabytes here are 1024 * 1024 bytes: 1,073,741,824 bytes in 2,000,000,000 ns give 1024 / 2 =
// 512. A time of zero gives 0 instead of a division by zero.
double Mbps(int64_t Bytes, qint64 Ns) { return Ns > 0 ? (double(Bytes) / (1024.0 * 1024.0)) / (double(Ns) / 1e9) : 0.0; }

// A P-256 certificate for 127.0.0.1, made by the openssl command.
bool MakeCertificate(const QTemporaryDir& aDir)
{
    gCert = aDir.filePath(QStringLiteral("cert.pem"));
    gKey = aDir.filePath(QStringLiteral("key.pem"));
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), gKey, QStringLiteral("-out"), gCert, QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-subj"), QStringLiteral("/CN=bench"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1")});
    p.waitForFinished(60000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Peer verification is off because the clients have no certificate to show. Must run after
// MakeCertificate has set the paths.
void ServerContext(TSslContext& aCtx)
{
    aCtx.SetSslCertFile(gCert);
    aCtx.SetSslPrivKeyFile(gKey);
    aCtx.SetSslVerifyPeer(false);
    aCtx.SetSslCipherList13(QString::fromLatin1(Suite));
}

// Verification stays on so that the handshake cost includes checking the certificate, as in
// PlainContext's client branch.
void ClientContext(TSslContext& aCtx)
{
    aCtx.SetSslCAFile(gCert);
    aCtx.SetSslVerifyPeer(true);
    aCtx.SetSslCipherList13(QString::fromLatin1(Suite));
}

// The same key-exchange groups as the socket's context, so that both sides
// of a comparison do the same work.
QByteArray Groups()
{
    TSslContext ctx(nullptr);
    return ctx.SslCryptoGroups().toLatin1();
}

// The caller owns the context and frees it with SSL_CTX_free. The byte arrays made from the paths
// and groups are temporaries that live until the end of their call, which is enough because
// OpenSSL copies or reads them there.
SSL_CTX* PlainContext(bool aServer)
{
    SSL_CTX* ctx = SSL_CTX_new(aServer ? TLS_server_method() : TLS_client_method());
    SSL_CTX_set_ciphersuites(ctx, Suite);
    SSL_CTX_set1_groups_list(ctx, Groups().constData());
    if (aServer) {
        SSL_CTX_use_certificate_chain_file(ctx, gCert.toLocal8Bit().constData());
        SSL_CTX_use_PrivateKey_file(ctx, gKey.toLocal8Bit().constData(), SSL_FILETYPE_PEM);
    } else {
        SSL_CTX_load_verify_locations(ctx, gCert.toLocal8Bit().constData(), nullptr);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    }
    return ctx;
}

// A run that fails returns this struct untouched, so its rate of -1 goes into the median. One
// failure in three does not decide the result: {-1, 500, 520} still gives 500.
struct TRun
{
    double Rate = -1;      // MB/s or handshakes/s
    double SendCpu = 0;    // us per MB (throughput) or per handshake
    double ReceiveCpu = 0; // us per MB, throughput only
};

// ---------------------------------------------------------------- throughput

TRun PlainThroughput(int64_t aTotal)
{
    TRun run;
    SSL_CTX* sctx = PlainContext(true);
    SSL_CTX* cctx = PlainContext(false);
    int port = 0;
    const int l = ::socket(AF_INET, SOCK_STREAM, 0);
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(l, 1);
        // sin_port was left at 0, so the kernel chose a port on bind and it has to be read back.
        // The socket already listens, so the client can connect before the sink thread reaches
        // accept.
        socklen_t len = sizeof(a);
        ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    std::atomic<int64_t> got{0};
    std::atomic<double> receiveCpu{0};
    // The thread uses this function's locals by reference, so both branches below join it before
    // any of them is freed.
    std::thread sink([&] {
        const int c = ::accept(l, nullptr, nullptr);
        SSL* ssl = SSL_new(sctx);
        SSL_set_fd(ssl, c);
        if (SSL_accept(ssl) == 1) {
            // The CPU count starts after the handshake, so it covers the transfer alone; the
            // sending side does the same.
            const double cpu0 = ThreadCpuSeconds();
            std::vector<char> buf(Chunk);
            int64_t n = 0;
            while (n < aTotal) {
                const int r = SSL_read(ssl, buf.data(), int(buf.size()));
                if (r <= 0)
                    break;
                n += r;
            }
            receiveCpu = ThreadCpuSeconds() - cpu0;
            got = n;
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(c);
    });
    const int s = ConnectToLoopback(port);
    SSL* ssl = SSL_new(cctx);
    SSL_set_fd(ssl, s);
    SSL_set1_host(ssl, "127.0.0.1");
    if (SSL_connect(ssl) == 1) {
        std::vector<char> buf(Chunk, 'x');
        QElapsedTimer t;
        t.start();
        const double cpu0 = ThreadCpuSeconds();
        int64_t n = 0;
        while (n < aTotal) {
            // The socket blocks and partial writes are not enabled, so a successful call has
            // written the whole piece. The last piece is cut to what remains, which keeps the sum
            // at exactly aTotal.
            const int w = SSL_write(ssl, buf.data(), int(std::min<int64_t>(Chunk, aTotal - n)));
            if (w <= 0)
                break;
            n += w;
        }
        const double sendCpu = ThreadCpuSeconds() - cpu0;
        // The clock is read only after the sink has finished. Otherwise bytes still waiting in the
        // kernel's buffers would count as delivered and the rate would come out too high.
        sink.join();
        const qint64 ns = t.nsecsElapsed();
        if (got == aTotal) {
            const double mb = double(aTotal) / (1024.0 * 1024.0);
            // CPU seconds become microseconds per megabyte: 0.5 s for 1024 MB is 500,000 / 1024,
            // about 488 us.
            run = {Mbps(aTotal, ns), sendCpu * 1e6 / mb, receiveCpu * 1e6 / mb};
        }
        SSL_shutdown(ssl);
    } else {
        ::shutdown(s, SHUT_RDWR);
        // Shutting down the connection makes the sink's pending read in SSL_accept end, so the
        // join can return after a failed handshake.
        sink.join();
    }
    SSL_free(ssl);
    ::close(s);
    ::close(l);
    SSL_CTX_free(sctx);
    SSL_CTX_free(cctx);
    return run;
}

// The receiving TLS server socket on a thread of its own.
class TSinkThread
{
public:
    // Returns only once Run has published a port, so the caller can connect at once. The thread
    // starts in the body, when all members it touches are initialised.
    explicit TSinkThread(int64_t aTotal) : fTotal(aTotal)
    {
        fThread.reset(QThread::create([this] { Run(); }));
        fThread->start();
        while (fPort == 0)
            QThread::msleep(1);
    }
    // Run works on this object's members, and a QThread must not be destroyed while it is running,
    // so the destructor waits for it.
    ~TSinkThread() { fThread->wait(); }
    int Port() const { return fPort; }
    // Got and Cpu are stored at the end of Run, so they hold results only after Wait.
    int64_t Got() const { return fGot; }
    double Cpu() const { return fCpu; }
    void Wait() { fThread->wait(); }

private:
    // The sockets are created here, on the sink thread, because processEvents handles the events
    // of the calling thread. The connection is declared after the context and so is destroyed
    // before it.
    void Run()
    {
        TSslContext ctx(nullptr);
        ServerContext(ctx);
        TWSocket listener;
        std::unique_ptr<TWSocket> conn;
        std::vector<char> buf(Chunk);
        bool closed = false;
        double cpu0 = 0;
        int64_t got = 0;
        listener.SetAddr(QStringLiteral("127.0.0.1"));
        listener.SetPort(QStringLiteral("0"));
        listener.OnSessionAvailable = [&](TCustomWSocket* so, uint16_t) {
            conn = std::make_unique<TWSocket>();
            // Context, server mode and callbacks are all in place before Dup hands over the
            // accepted handle, so no event of the connection can come before its handler.
            conn->SetSslContext(&ctx);
            conn->SetSslMode(sslModeServer);
            conn->SetSslEnable(true);
            conn->OnSslHandshakeDone = [&](TCustomWSocket*, uint16_t, TX509Base*, bool&) { cpu0 = ThreadCpuSeconds(); };
            conn->OnDataAvailable = [&](TCustomWSocket* c, uint16_t) {
                // Reads until Receive has nothing more to give, so one event can take in several
                // buffers.
                for (;;) {
                    const int r = c->Receive(buf.data(), int(buf.size()));
                    if (r <= 0)
                        break;
                    got += r;
                }
            };
            conn->OnSessionClosed = [&](TCustomWSocket*, uint16_t) { closed = true; };
            conn->Dup(so->Accept());
        };
        listener.Listen();
        // Port "0" asked for a free port, so the real one is known only after Listen. Storing it
        // releases the constructor's waiting loop.
        fPort = listener.GetXPort().toInt();
        // A client that disconnects early also ends the loop; Got then falls short of the total
        // and the run is not counted.
        while (got < fTotal && !closed)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        fCpu = ThreadCpuSeconds() - cpu0;
        fGot = got;
        if (conn)
            conn->Abort();
        listener.Close();
    }

    int64_t fTotal;
    std::atomic<int> fPort{0};
    std::atomic<int64_t> fGot{0};
    std::atomic<double> fCpu{0};
    std::unique_ptr<QThread> fThread;
};

TRun SocketThroughput(int64_t aTotal)
{
    TRun run;
    TSinkThread sink(aTotal);
    TSslContext ctx(nullptr);
    ClientContext(ctx);
    TWSocket s;
    QByteArray chunk(Chunk, 'x');
    // Bytes handed to Send so far, not bytes confirmed as sent. The handshake callback queues the
    // first chunk and OnDataSent each later one.
    int64_t queued = 0;
    bool done = false, failed = false;
    QElapsedTimer t;
    double cpu0 = 0;
    // Keeps about one chunk queued: the next goes in when the queue ran dry.
    s.OnDataSent = [&](TCustomWSocket* so, uint16_t) {
        // Everything was queued earlier and the queue has now drained. For 1 MB, which is 16
        // chunks, the handshake queues one and 15 calls queue the rest; with one call per chunk,
        // the sixteenth ends the transfer.
        if (queued >= aTotal) {
            done = true;
            return;
        }
        const int n = int(std::min<int64_t>(Chunk, aTotal - queued));
        queued += n;
        so->Send(chunk.constData(), n);
    };
    s.OnSslHandshakeDone = [&](TCustomWSocket* so, uint16_t e, TX509Base*, bool&) {
        if (e != 0) {
            failed = true;
            return;
        }
        t.start();
        cpu0 = ThreadCpuSeconds();
        // The first piece is always a full chunk, so aTotal has to be at least Chunk. Clock and
        // CPU count start just before it, leaving the handshake out as in the plain run.
        queued = Chunk;
        so->Send(chunk.constData(), Chunk);
    };
    s.OnSessionClosed = [&](TCustomWSocket*, uint16_t) { failed = true; };
    s.SetAddr(QStringLiteral("127.0.0.1"));
    s.SetPort(QString::number(sink.Port()));
    s.SetSslContext(&ctx);
    s.SetSslEnable(true);
    s.Connect();
    while (!done && !failed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double sendCpu = ThreadCpuSeconds() - cpu0;
    // Waits for the receiver before the clock is read, so the measured time ends at the same point
    // as in PlainThroughput.
    sink.Wait();
    const qint64 ns = t.nsecsElapsed();
    if (!failed && sink.Got() == aTotal) {
        const double mb = double(aTotal) / (1024.0 * 1024.0);
        run = {Mbps(aTotal, ns), sendCpu * 1e6 / mb, sink.Cpu() * 1e6 / mb};
    }
    s.Abort();
    return run;
}

// ---------------------------------------------------------------- handshakes

// "openssl s_server" on a free port, output dropped.
class TSServer
{
public:
    TSServer()
    {
        fPort = FreeLoopbackPort();
        // With the output discarded, nobody has to read the server's pipes while the benchmark is
        // busy.
        fProc.setStandardOutputFile(QProcess::nullDevice());
        fProc.setStandardErrorFile(QProcess::nullDevice());
        fProc.start(QStringLiteral("openssl"),
                    {QStringLiteral("s_server"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:%1").arg(fPort),
                     QStringLiteral("-cert"), gCert, QStringLiteral("-key"), gKey, QStringLiteral("-rev"),
                     QStringLiteral("-tls1_3"), QStringLiteral("-ciphersuites"), QString::fromLatin1(Suite),
                     QStringLiteral("-quiet")});
        fProc.waitForStarted(30000);
        // Ready once it accepts a connection.
        for (int i = 0; i < 3000; ++i) {
            // The probe connects and closes without a handshake. With 10 ms between attempts, 3000
            // of them allow about 30 seconds.
            const int s = ConnectToLoopback(fPort);
            if (s >= 0) {
                ::close(s);
                return;
            }
            QThread::msleep(10);
        }
        // Port 0 tells main that the server never became reachable.
        fPort = 0;
    }
    ~TSServer()
    {
        fProc.kill();
        fProc.waitForFinished(10000);
    }
    int Port() const { return fPort; }

private:
    QProcess fProc;
    int fPort = 0;
};

// Runs one connection after another and stops at the first failure. The rate is filled in only
// when all aCount succeeded: 300 handshakes in 0.6 s give 500 per second.
TRun PlainHandshakes(int aPort, int aCount)
{
    TRun run;
    SSL_CTX* ctx = PlainContext(false);
    QElapsedTimer t;
    t.start();
    const double cpu0 = ThreadCpuSeconds();
    int done = 0;
    for (int i = 0; i < aCount; ++i) {
        const int s = ConnectToLoopback(aPort, true);
        if (s < 0)
            break;
        // A new SSL object without a stored session makes each handshake a full one.
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, s);
        SSL_set1_host(ssl, "127.0.0.1");
        const bool ok = SSL_connect(ssl) == 1;
        if (ok) {
            SSL_shutdown(ssl);
            char b[256];
            // After sending close-notify, reads the raw socket until the server ends the
            // connection. The bytes are encrypted records and are dropped; only the end matters,
            // so that the server's closing work falls inside the measured time.
            while (::recv(s, b, sizeof(b), 0) > 0) {
            }
            ++done;
        }
        SSL_free(ssl);
        ::close(s);
        // OpenSSL keeps its error queue per thread. An entry left here could be taken for an error
        // of a later TLS call on this thread, including those of the socket runs.
        ERR_clear_error();
        if (!ok)
            break;
    }
    const double cpu = ThreadCpuSeconds() - cpu0;
    if (done == aCount)
        run = {aCount / (double(t.nsecsElapsed()) / 1e9), cpu * 1e6 / aCount, 0};
    SSL_CTX_free(ctx);
    return run;
}

// One context serves all sockets and is built before the clock starts, matching the plain loop.
// Each pass uses a new socket whose callbacks refer to flags of that pass.
TRun SocketHandshakes(int aPort, int aCount)
{
    TRun run;
    TSslContext ctx(nullptr);
    ClientContext(ctx);
    QElapsedTimer t;
    t.start();
    const double cpu0 = ThreadCpuSeconds();
    int done = 0;
    for (int i = 0; i < aCount; ++i) {
        TWSocket s;
        bool closed = false, ok = false;
        s.OnSslHandshakeDone = [&](TCustomWSocket* so, uint16_t e, TX509Base*, bool&) {
            // Closing from the callback starts the orderly end right after the handshake. The loop
            // below waits for OnSessionClosed, and ok then tells a finished handshake from a
            // failed one.
            ok = e == 0;
            so->Close();
        };
        s.OnSessionClosed = [&](TCustomWSocket*, uint16_t) { closed = true; };
        s.SetComponentOptions(TWSocketOptions{wsoTcpNoDelay});
        s.SetAddr(QStringLiteral("127.0.0.1"));
        s.SetPort(QString::number(aPort));
        s.SetSslContext(&ctx);
        s.SetSslEnable(true);
        s.Connect();
        while (!closed)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!ok)
            break;
        ++done;
    }
    const double cpu = ThreadCpuSeconds() - cpu0;
    if (done == aCount)
        run = {aCount / (double(t.nsecsElapsed()) / 1e9), cpu * 1e6 / aCount, 0};
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 1024;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int handshakes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 300;
    const int64_t total = megabytes * 1024 * 1024;
    // Declared before the server, so the certificate files are removed only after the server
    // process has been stopped.
    QTemporaryDir dir;
    if (!MakeCertificate(dir)) {
        std::fprintf(stderr, "openssl could not make the test certificate\n");
        return 2;
    }
    TSServer server;
    if (server.Port() == 0) {
        std::fprintf(stderr, "openssl s_server did not start\n");
        return 2;
    }
    std::vector<TRun> plainT, oursT, plainH, oursH;
    for (int r = 0; r < rounds; ++r) {
        plainT.push_back(PlainThroughput(total));
        oursT.push_back(SocketThroughput(total));
        plainH.push_back(PlainHandshakes(server.Port(), handshakes));
        oursH.push_back(SocketHandshakes(server.Port(), handshakes));
    }
    // The member pointer picks which TRun field to take the median of, so each column is a median
    // of its own and the values in a printed row may come from different rounds.
    const auto med = [](const std::vector<TRun>& v, double TRun::*f) {
        std::vector<double> x;
        for (const TRun& r : v)
            x.push_back(r.*f);
        return Median(x);
    };
    TBenchTargets targets;
    std::printf("%s, groups %s, %lld MB per transfer, %d handshakes per round, %d rounds (medians)\n", Suite,
                Groups().constData(),
                static_cast<long long>(megabytes), handshakes, rounds);
    const double pt = med(plainT, &TRun::Rate), ot = med(oursT, &TRun::Rate);
    std::printf("%-44s %9.1f MB/s          CPU send %7.1f, receive %7.1f us per MB\n",
                "plain OpenSSL SSL_write/SSL_read, 2 threads", pt, med(plainT, &TRun::SendCpu),
                med(plainT, &TRun::ReceiveCpu));
    std::printf("%-44s %9.1f MB/s  %5.2fx  CPU send %7.1f, receive %7.1f us per MB\n",
                "TLS socket to TLS socket, 2 threads", ot, pt > 0 ? ot / pt : 0.0, med(oursT, &TRun::SendCpu),
                med(oursT, &TRun::ReceiveCpu));
    // A baseline without a positive rate gives a ratio of 0, which is below the target, instead of
    // dividing by zero or by the -1 of a failed run.
    targets.AtLeast("TLS socket throughput / plain OpenSSL", pt > 0 ? ot / pt : 0.0, 0.9, "x");
    const double ph = med(plainH, &TRun::Rate), oh = med(oursH, &TRun::Rate);
    std::printf("%-44s %9.1f per s           client CPU %7.1f us per handshake\n",
                "plain OpenSSL client loop vs s_server", ph, med(plainH, &TRun::SendCpu));
    std::printf("%-44s %9.1f per s   %5.2fx  client CPU %7.1f us per handshake\n", "TLS socket client vs s_server",
                oh, ph > 0 ? oh / ph : 0.0, med(oursH, &TRun::SendCpu));
    targets.AtLeast("TLS socket handshakes / plain OpenSSL", ph > 0 ? oh / ph : 0.0, 0.95, "x");
    return targets.Finish();
}

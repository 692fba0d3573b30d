#pragma once
// Test helpers for TLS contexts: an "openssl s_server" on a free loopback
// port, an "openssl s_client" run against a server of ours, and bare OpenSSL
// connections made from a context the way the socket layer makes them.
#include "common/loopback.h"
#include "x509_test_util.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace tls_test {

// An openssl command-line peer. It runs in its own process group and dies
// with the test process, whatever way that ends.
class TOpenSslProcess
{
public:
    TOpenSslProcess() = default;
    TOpenSslProcess(const TOpenSslProcess&) = delete;
    TOpenSslProcess& operator=(const TOpenSslProcess&) = delete;
    ~TOpenSslProcess() { Stop(); }

    void Start(const QStringList& aArgs)
    {
        fProc.setProcessChannelMode(QProcess::MergedChannels);
        fProc.setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        fProc.start(QStringLiteral("openssl"), aArgs);
        fProc.waitForStarted(20000);
    }
    void Stop()
    {
        if (fProc.state() != QProcess::NotRunning) {
            ::kill(-pid_t(fProc.processId()), SIGKILL);
            fProc.waitForFinished(5000);
        }
    }
    // Waits until aMarker was printed (or the process ended); the output so far.
    QByteArray WaitFor(const QByteArray& aMarker, int aMs = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!fOut.contains(aMarker) && t.elapsed() < aMs) {
            if (fProc.state() == QProcess::NotRunning) {
                fOut += fProc.readAll();
                break;
            }
            fProc.waitForReadyRead(200);
            fOut += fProc.readAll();
        }
        return fOut;
    }
    QByteArray Finish(int aMs = 30000)
    {
        fProc.closeWriteChannel();
        fProc.waitForFinished(aMs);
        fOut += fProc.readAll();
        return fOut;
    }
    QByteArray Output()
    {
        fOut += fProc.readAll();
        return fOut;
    }
    QProcess& Process() { return fProc; }

private:
    QProcess fProc;
    QByteArray fOut;
};

// "openssl s_server" on 127.0.0.1 and a free port, with aArgs added. It
// answers every line with the line reversed.
class TSServer
{
public:
    explicit TSServer(const QStringList& aArgs)
    {
        fPeer.Start(QStringList{QStringLiteral("s_server"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:0"),
                                QStringLiteral("-rev")} +
                    aArgs);
        const QByteArray out = fPeer.WaitFor("ACCEPT 127.0.0.1:");
        const qsizetype at = out.indexOf("ACCEPT 127.0.0.1:");
        if (at >= 0) {
            const qsizetype start = at + qsizetype(qstrlen("ACCEPT 127.0.0.1:"));
            qsizetype end = start;
            while (end < out.size() && out[end] >= '0' && out[end] <= '9')
                ++end;
            fPort = out.mid(start, end - start).toInt();
        }
    }
    int Port() const { return fPort; }
    QByteArray Output() { return fPeer.Output(); }

private:
    TOpenSslProcess fPeer;
    int fPort = 0;
};

inline int ConnectLoopback(int aPort)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{30, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    return ConnectOrClose(s, aPort);
}

struct THandshake
{
    bool Ok = false;
    int Version = 0;
    long VerifyResult = -1;
    QString Error;
    QString PeerSubject;
};

// A client connection from aCtx to the port, set up as the socket layer
// does: host check for aHost (none when empty) and the context's verify
// flags on the connection.
inline THandshake ClientHandshake(SSL_CTX* aCtx, int aPort, const QString& aHost, int aVerifyFlags = 0)
{
    THandshake result;
    const int s = ConnectLoopback(aPort);
    if (s < 0) {
        result.Error = QStringLiteral("connect failed");
        return result;
    }
    SSL* ssl = SSL_new(aCtx);
    SSL_set_fd(ssl, s);
    if (!aHost.isEmpty()) {
        SSL_set_tlsext_host_name(ssl, aHost.toLatin1().constData());
        SSL_set1_host(ssl, aHost.toLatin1().constData());
    }
    if (aVerifyFlags != 0)
        X509_VERIFY_PARAM_set_flags(SSL_get0_param(ssl), static_cast<unsigned long>(aVerifyFlags));
    ERR_clear_error();
    result.Ok = SSL_connect(ssl) == 1;
    if (result.Ok) {
        // TLS 1.3 servers check a client certificate after the client's
        // Finished: a round of reading shows whether the server accepted it.
        SSL_write(ssl, "ping\n", 5);
        char buf[64];
        const int n = SSL_read(ssl, buf, sizeof(buf));
        const int err = n > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl, n);
        if (err == SSL_ERROR_SSL) {
            result.Ok = false;
            result.Error = QString::fromLatin1(ERR_error_string(ERR_get_error(), nullptr));
        }
    } else {
        result.Error = QString::fromLatin1(ERR_error_string(ERR_get_error(), nullptr));
    }
    result.Version = SSL_version(ssl);
    result.VerifyResult = SSL_get_verify_result(ssl);
    if (X509* peer = SSL_get1_peer_certificate(ssl)) {
        char name[512];
        X509_NAME_oneline(X509_get_subject_name(peer), name, sizeof(name));
        result.PeerSubject = QString::fromLatin1(name);
        X509_free(peer);
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ::close(s);
    ERR_clear_error();
    return result;
}

// A one-connection server of ours on a free loopback port, accepting with
// a connection made from aCtx on its own thread.
class TOneShotServer
{
public:
    explicit TOneShotServer(SSL_CTX* aCtx) : fCtx(aCtx)
    {
        fListen = ListenOnLoopback(fPort, {.CloseOnExec = true});
        fThread = std::thread([this] { Serve(); });
    }
    ~TOneShotServer()
    {
        ::shutdown(fListen, SHUT_RDWR);
        if (fThread.joinable())
            fThread.join();
        ::close(fListen);
    }
    int Port() const { return fPort; }
    // Waits for the connection to end; whether the handshake succeeded.
    bool Wait()
    {
        if (fThread.joinable())
            fThread.join();
        return fAccepted;
    }

private:
    void Serve()
    {
        const int s = ::accept(fListen, nullptr, nullptr);
        if (s < 0)
            return;
        timeval tv{30, 0};
        ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
        SSL* ssl = SSL_new(fCtx);
        SSL_set_fd(ssl, s);
        fAccepted = SSL_accept(ssl) == 1;
        if (fAccepted)
            SSL_shutdown(ssl);
        SSL_free(ssl);
        ::close(s);
        ERR_clear_error();
    }

    SSL_CTX* fCtx;
    int fListen = -1;
    int fPort = 0;
    bool fAccepted = false;
    std::thread fThread;
};

} // namespace tls_test

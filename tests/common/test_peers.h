#pragma once
// What every test that starts a peer process (a broker, a scripted server, a
// command-line client) shares: the peer ends with the test process even when
// that crashes, waits for readiness last as long as the test may run, and a
// peer that cannot start fails the test with a message saying so.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "loopback.h"

#include <arpa/inet.h>
#include <csignal>
#include <functional>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace test_peers {

// How long a peer may take to become ready, or an awaited event to come: a
// loaded machine can be slow by seconds, and CTest ends a test after 300 s.
// Waits return as soon as their condition holds, so only a failing test
// waits this long.
constexpr int kReadyLimitMs = 120000;

// A peer that did not start: thrown from a peer's constructor so that the
// test stops there with the reason instead of running on against port 0.
class EPeerNotStarted : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The child gets SIGKILL when the thread that started it ends, so a crashed
// or killed test leaves no peer behind. The setting survives exec; a peer
// that changes its user id loses it (mosquitto is told to keep its user).
//
// The child also runs in a process group of its own, so that only the test
// stops and continues it. In the test's group, job control would reach it:
// when that group loses the last process tying it to its session (the shell
// that started a run in the background exits while the run goes on), the
// kernel sends the group's stopped processes SIGHUP and SIGCONT, and a broker
// a test froze would answer again in the middle of the test.
inline void EndWithTest(QProcess& aProcess)
{
    const pid_t parent = ::getpid();
    aProcess.setChildProcessModifier([parent] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died between fork and prctl.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

// Starts a peer process that ends with the test; throws when it cannot start.
inline void StartPeer(QProcess& aProcess, const QString& aProgram, const QStringList& aArguments)
{
    EndWithTest(aProcess);
    aProcess.start(aProgram, aArguments);
    if (!aProcess.waitForStarted(kReadyLimitMs))
        throw EPeerNotStarted(QStringLiteral("peer %1 %2 did not start: %3")
                                  .arg(aProgram, aArguments.join(u' '), aProcess.errorString())
                                  .toStdString());
}

// Ends a peer with SIGTERM, or SIGKILL when it does not go within 5 s.
inline void StopPeer(QProcess& aProcess)
{
    if (aProcess.state() == QProcess::NotRunning)
        return;
    aProcess.terminate();
    if (!aProcess.waitForFinished(5000)) {
        aProcess.kill();
        aProcess.waitForFinished(kReadyLimitMs);
    }
}

// Kills a peer without a goodbye, as a crash would (a paused one too).
inline void KillPeer(QProcess& aProcess)
{
    if (aProcess.state() == QProcess::NotRunning)
        return;
    aProcess.kill();
    aProcess.waitForFinished(kReadyLimitMs);
}

// Freezes a peer as a hung one (its connections stay open, it reads and
// answers nothing), and lets it run again.
inline void PausePeer(QProcess& aProcess, bool aPaused)
{
    if (aProcess.state() == QProcess::Running)
        ::kill(pid_t(aProcess.processId()), aPaused ? SIGSTOP : SIGCONT);
}

// Whether a peer is stopped (paused), as the kernel reports it.
inline bool PeerStopped(const QProcess& aProcess)
{
    if (aProcess.state() != QProcess::Running)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(aProcess.processId()));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) state ...": the name may hold blanks and parentheses.
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && line.mid(end + 2, 1) == "T";
}

// Starts a peer program that prints "PORT n" once it listens, and returns n.
// A slow start is waited for; a peer that ends or never says it throws,
// named by aWhat, with its error output.
inline int StartPortPeer(QProcess& aProcess, const QString& aProgram, const QStringList& aArguments, const std::string& aWhat)
{
    StartPeer(aProcess, aProgram, aArguments);
    int port = 0;
    QDeadlineTimer deadline(kReadyLimitMs);
    while (port == 0 && !deadline.hasExpired()) {
        if (!aProcess.canReadLine() && !aProcess.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        while (aProcess.canReadLine()) {
            const QByteArray line = aProcess.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                port = line.mid(5).toInt();
                break;
            }
        }
    }
    if (port == 0)
        throw EPeerNotStarted(aWhat + " gave no port: " + aProcess.readAllStandardError().toStdString());
    return port;
}

// The same for a python3 peer script.
inline int StartPortPeer(QProcess& aProcess, const QStringList& aScriptAndArguments, const std::string& aWhat)
{
    return StartPortPeer(aProcess, QStringLiteral("python3"), aScriptAndArguments, aWhat);
}

// Runs the event loop until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& aCondition, int aTimeoutMs = kReadyLimitMs)
{
    QDeadlineTimer deadline(aTimeoutMs);
    QTimer tick;
    tick.start(5);
    while (!aCondition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

using ::FreeLoopbackPort;

// Whether a peer takes connections on the loopback port yet.
inline bool LoopbackPortAnswers(int aPort)
{
    const int s = ConnectToLoopback(aPort);
    if (s >= 0)
        ::close(s);
    return s >= 0;
}

} // namespace test_peers

#pragma once
// A mosquitto broker for the tests of the socket and MQTT layers.
#include "common/test_peers.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace test_peers {

// A mosquitto broker on a free loopback port; anonymous, or with one user.
class TMosquitto
{
public:
    // aTlsConf, when given, makes the listener a TLS one ("cafile ...\ncertfile ...").
    // A persistent broker saves its state every second and restores it
    // when started again (after Kill, from its last save); it logs every
    // packet to LogFile, so that a test can show what became of a message.
    explicit TMosquitto(const QString& aUser = {}, const QString& aPassword = {}, int aPort = 0,
                        const QString& aTlsConf = {}, bool aPersistent = false)
    {
        // No bound on what waits for a subscriber: a test's mosquitto_sub that
        // a loaded machine holds back would otherwise lose every message past
        // the stock 1,000, and the test would blame the client.
        QString conf = QStringLiteral("max_queued_messages 0\n") + aTlsConf;
        conf += aPersistent ? QStringLiteral("persistence true\nautosave_interval 1\npersistence_location %1/\nlog_dest file %1/broker.log\nlog_type all\n")
                                  .arg(fDir.path())
                            : QStringLiteral("persistence false\n");
        // Started as root, mosquitto would change its user and so lose the
        // signal that ends it with the test.
        if (::geteuid() == 0)
            conf += "user root\n";
        if (aUser.isEmpty()) {
            conf += "allow_anonymous true\n";
        } else {
            const QString pw = fDir.filePath("passwd");
            QFile(pw).open(QIODevice::WriteOnly);
            QProcess passwd;
            test_peers::StartPeer(passwd, "mosquitto_passwd", {"-b", pw, aUser, aPassword});
            passwd.waitForFinished(test_peers::kReadyLimitMs);
            conf += "allow_anonymous false\npassword_file " + pw + "\n";
        }
        fConf = fDir.filePath("broker.conf");
        // A port picked here is free only until someone binds it: on a busy
        // machine another test's connection may take it first. Then another
        // one is picked; a port the test chose stays.
        for (int attempt = 1;; ++attempt) {
            fPort = aPort ? aPort : ::FreeLoopbackPort();
            QFile f(fConf);
            if (f.open(QIODevice::WriteOnly))
                f.write((QStringLiteral("listener %1 127.0.0.1\n").arg(fPort) + conf).toUtf8());
            f.close();
            try {
                Start();
                return;
            } catch (const test_peers::EPeerNotStarted& e) {
                if (aPort != 0 || attempt == kPortAttempts ||
                    std::string(e.what()).find("Address already in use") == std::string::npos)
                    throw;
            }
        }
    }
    ~TMosquitto() { Stop(); }

    // Ready once this broker says it runs and the port takes connections. The
    // port answering alone is not enough: a free port handed out to two tests
    // at once would count another test's broker as this one, while this one
    // ends with "Address already in use". A broker that never gets there
    // throws with its output.
    bool Start()
    {
        fProc.setProcessChannelMode(QProcess::MergedChannels);
        fOutput.clear();
        QFile log(LogFile());
        const qint64 logged = log.exists() ? log.size() : 0;
        test_peers::StartPeer(fProc, "mosquitto", {"-c", fConf});
        fReady = test_peers::WaitUntil([&] {
                     fOutput += fProc.readAll();
                     if (!log.isOpen() && log.open(QIODevice::ReadOnly))
                         log.seek(logged);
                     if (log.isOpen())
                         fOutput += log.readAll();
                     return fOutput.contains(" running") || fProc.state() == QProcess::NotRunning;
                 }) &&
                 fProc.state() == QProcess::Running && test_peers::LoopbackPortAnswers(fPort);
        if (!fReady)
            throw test_peers::EPeerNotStarted("mosquitto on port " + std::to_string(fPort) +
                                  " did not take connections: " + (fOutput + fProc.readAll()).toStdString());
        return fReady;
    }
    // Kills the broker without a goodbye, as a crash would.
    void Kill() { test_peers::KillPeer(fProc); }
    void Stop() { test_peers::StopPeer(fProc); }
    // Freezes the broker as a hung one: its connections stay open, it reads
    // and answers nothing until Resume (or Kill).
    void Pause() { test_peers::PausePeer(fProc, true); }
    void Resume() { test_peers::PausePeer(fProc, false); }
    bool Paused() const { return test_peers::PeerStopped(fProc); }
    bool Ready() const { return fReady; }
    int Port() const { return fPort; }
    // Where a persistent broker saves its state.
    QString SaveFile() const { return fDir.filePath("mosquitto.db"); }
    QString LogFile() const { return fDir.filePath("broker.log"); }
    QByteArray Output()
    {
        const QByteArray out = fOutput + fProc.readAll();
        fOutput.clear();
        return out;
    }

private:
    static constexpr int kPortAttempts = 5;

    QTemporaryDir fDir;
    QProcess fProc;
    QString fConf;
    int fPort = 0;
    bool fReady = false;
    QByteArray fOutput; // read while waiting for the start, not yet asked for

};

// A stock broker for a benchmark: nil, said on standard output, when it
// does not start.
inline std::unique_ptr<TMosquitto> StartedMosquitto()
{
    try {
        return std::make_unique<TMosquitto>();
    } catch (const std::exception& e) {
        std::printf("mosquitto did not start: %s\n", e.what());
        return nullptr;
    }
}

} // namespace test_peers

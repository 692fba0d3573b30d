#pragma once
// Peers of the MQTT tests: a mosquitto broker on a free loopback port, its
// command-line clients, and the scripted broker; plus an event-loop wait.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

namespace mqtt_test {

// Runs the event loop until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& aCondition, int aTimeoutMs = 5000)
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

// Runs the event loop for a fixed time (for "nothing may happen" checks).
inline void RunFor(int aMs)
{
    WaitUntil([] { return false; }, aMs);
}

inline int FreePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

inline bool PortOpen(int aPort)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(aPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    ::close(s);
    return ok;
}

// A mosquitto broker on a free loopback port; anonymous, or with one user.
class TMosquitto
{
public:
    explicit TMosquitto(const QString& aUser = {}, const QString& aPassword = {}, int aPort = 0)
    {
        fPort = aPort ? aPort : FreePort();
        QString conf = QStringLiteral("listener %1 127.0.0.1\npersistence false\n").arg(fPort);
        if (aUser.isEmpty()) {
            conf += "allow_anonymous true\n";
        } else {
            const QString pw = fDir.filePath("passwd");
            QFile(pw).open(QIODevice::WriteOnly);
            QProcess::execute("mosquitto_passwd", {"-b", pw, aUser, aPassword});
            // Started as root, mosquitto drops to its own user before reading it.
            QFile::setPermissions(fDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther);
            QFile::setPermissions(pw, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
            conf += "allow_anonymous false\npassword_file " + pw + "\n";
        }
        const QString path = fDir.filePath("broker.conf");
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(conf.toUtf8());
        f.close();
        fConf = path;
        Start();
    }
    ~TMosquitto() { Stop(); }

    bool Start()
    {
        fProc.setProcessChannelMode(QProcess::MergedChannels);
        fProc.start("mosquitto", {"-c", fConf});
        if (!fProc.waitForStarted(5000))
            return fReady = false;
        return fReady = WaitUntil([&] { return PortOpen(fPort); }, 10000);
    }
    // Kills the broker without a goodbye, as a crash would.
    void Kill()
    {
        if (fProc.state() == QProcess::NotRunning)
            return;
        fProc.kill();
        fProc.waitForFinished(5000);
    }
    void Stop()
    {
        if (fProc.state() == QProcess::NotRunning)
            return;
        fProc.terminate();
        if (!fProc.waitForFinished(5000)) {
            fProc.kill();
            fProc.waitForFinished(3000);
        }
    }
    bool Ready() const { return fReady; }
    int Port() const { return fPort; }
    QByteArray Output() { return fProc.readAll(); }

private:
    QTemporaryDir fDir;
    QProcess fProc;
    QString fConf;
    int fPort = 0;
    bool fReady = false;
};

// mosquitto_pub, waited for while the event loop runs.
inline bool MosquittoPub(int aPort, const QString& aTopic, const QByteArray& aPayload, int aQos,
                         const QStringList& aExtra = {})
{
    QProcess p;
    QStringList args{"-h", "127.0.0.1", "-p", QString::number(aPort), "-V", "mqttv311", "-t", aTopic,
                     "-q", QString::number(aQos), "-s"};
    p.start("mosquitto_pub", args + aExtra);
    if (!p.waitForStarted(5000))
        return false;
    p.write(aPayload);
    p.closeWriteChannel();
    if (!WaitUntil([&] { return p.state() == QProcess::NotRunning; }, 10000))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// mosquitto_sub printing "topic payload" lines; Ready once its SUBACK came.
class TMosquittoSub
{
public:
    TMosquittoSub(int aPort, const QString& aTopic, int aCount, int aQos = 2)
    {
        fProc.start("stdbuf", {"-oL", "mosquitto_sub", "-h", "127.0.0.1", "-p", QString::number(aPort), "-t", aTopic, "-q",
                                      QString::number(aQos), "-C", QString::number(aCount), "-v", "-d"});
        fProc.waitForStarted(5000);
    }
    ~TMosquittoSub()
    {
        if (fProc.state() != QProcess::NotRunning) {
            fProc.kill();
            fProc.waitForFinished(3000);
        }
    }
    bool WaitSubscribed()
    {
        return WaitUntil([&] { Collect(); return fAll.contains("SUBACK"); }, 10000);
    }
    bool WaitFinished(int aMs = 10000)
    {
        const bool ok = WaitUntil([&] { return fProc.state() == QProcess::NotRunning; }, aMs);
        Collect();
        return ok;
    }
    // The message lines ("topic payload"), debug lines left out.
    QStringList Messages() const
    {
        QStringList out;
        for (const QString& l : QString::fromUtf8(fAll).split('\n', Qt::SkipEmptyParts))
            if (!l.startsWith("Client ") && !l.startsWith("Subscribed"))
                out << l;
        return out;
    }
    const QByteArray& Raw() const { return fAll; }
    // The debug lines about PUBLISH packets received ("... q1, r0, m2, ...").
    QStringList PublishLines() const
    {
        QStringList out;
        for (const QString& l : QString::fromUtf8(fAll).split('\n', Qt::SkipEmptyParts))
            if (l.contains("received PUBLISH"))
                out << l;
        return out;
    }

private:
    void Collect() { fAll += fProc.readAllStandardOutput(); }
    QProcess fProc;
    QByteArray fAll;
};

// The scripted broker in tests/live/peers, one mode per process.
class TScriptedBroker
{
public:
    explicit TScriptedBroker(const QString& aMode, const QString& aArg = {})
    {
        QStringList args{QStringLiteral(VESK_SOURCE_DIR "/tests/live/peers/scripted_broker.py"), aMode};
        if (!aArg.isEmpty())
            args << aArg;
        fProc.start("python3", args);
        fProc.waitForStarted(5000);
        WaitUntil([&] { Collect(); return fPort != 0; }, 10000);
    }
    ~TScriptedBroker()
    {
        fProc.kill();
        fProc.waitForFinished(3000);
    }
    int Port() const { return fPort; }
    QStringList Lines()
    {
        Collect();
        return fLines;
    }
    // Received packets whose header byte is one of the given values.
    QStringList Received(std::initializer_list<int> aHeaders)
    {
        QStringList out;
        for (const QString& l : Lines()) {
            if (!l.startsWith("RX "))
                continue;
            const int h = l.section(' ', 2, 2).toInt(nullptr, 16);
            for (int want : aHeaders)
                if (h == want)
                    out << l;
        }
        return out;
    }
    int Count(const QString& aPrefix)
    {
        int n = 0;
        for (const QString& l : Lines())
            if (l.startsWith(aPrefix))
                ++n;
        return n;
    }

private:
    void Collect()
    {
        fBuffer += fProc.readAllStandardOutput();
        int nl;
        while ((nl = fBuffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(fBuffer.left(nl));
            fBuffer.remove(0, nl + 1);
            if (line.startsWith("PORT "))
                fPort = line.mid(5).toInt();
            fLines << line;
        }
    }
    QProcess fProc;
    QByteArray fBuffer;
    QStringList fLines;
    int fPort = 0;
};

} // namespace mqtt_test

// Readable QString output in failure messages.
#include <ostream>
inline void PrintTo(const QString& aText, std::ostream* aOut) { *aOut << '"' << aText.toStdString() << '"'; }

/*
 * Runs the Python server as a child process and reads back what it logs. Start launches it, takes
 * the port from its first output line and sets the scheme. Url and Host build addresses from these
 * values, so they are useful only after Start has returned true. Log, key and certificate lie in a
 * temporary folder that lives as long as the object.
 */
#pragma once
// The Python fixture server (update_server.py) on a free loopback port,
// plain or with a self-signed certificate for 127.0.0.1; stopped with the test.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QVariantMap>

struct TRecordedRequest
{
    QString method;
    QString path;
    QVariantMap headers;
    QString body;
};

class TFixtureServer
{
public:
    // Serves the files of aFolder; with aHttps a fresh certificate for 127.0.0.1.
    bool Start(const QString& aFolder, bool aHttps, bool aSilent = false)
    {
        // The variable goes into a copy of the system environment, so the child keeps PATH and the
        // rest. It must be set before the process starts.
        if (aSilent) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("UPDATE_SERVER_SILENT"), QStringLiteral("1"));
            fProcess.setProcessEnvironment(env);
        }
        fLog = fDir.filePath(QStringLiteral("requests.log"));
        QStringList args{QStringLiteral(VESK_SOURCE_DIR "/tests/app/update_server.py"), aFolder, fLog};
        if (aHttps) {
            fCert = fDir.filePath(QStringLiteral("cert.pem"));
            const QString key = fDir.filePath(QStringLiteral("key.pem"));
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", fCert, "-days", "2",
                           "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
            // This also fails when openssl cannot be started, so the server is never launched
            // without its certificate.
            if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
                return false;
            args << fCert << key;
        }
        fProcess.start(QStringLiteral("python3"), args);
        if (!fProcess.waitForStarted(10000) || !fProcess.waitForReadyRead(20000))
            return false;
        // Text that is no number gives 0, which makes Start return false.
        fPort = fProcess.readLine().trimmed().toInt();
        fScheme = aHttps ? QStringLiteral("https") : QStringLiteral("http");
        return fPort > 0;
    }
    ~TFixtureServer()
    {
        // Ends the child before fDir removes the folder holding its log.
        fProcess.kill();
        fProcess.waitForFinished(5000);
    }
    QString Url(const QString& aPath) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(fScheme).arg(fPort).arg(aPath);
    }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(fPort); }
    QString CertificateFile() const { return fCert; }
    QList<TRecordedRequest> Requests() const
    {
        QList<TRecordedRequest> list;
        QFile f(fLog);
        if (!f.open(QIODevice::ReadOnly))
            return list;
        // One JSON object per line; a line that does not parse still gives an entry, with empty
        // fields.
        while (!f.atEnd()) {
            const QJsonObject o = QJsonDocument::fromJson(f.readLine()).object();
            list.append({o.value("method").toString(), o.value("path").toString(),
                         o.value("headers").toObject().toVariantMap(), o.value("body").toString()});
        }
        return list;
    }

private:
    QTemporaryDir fDir;
    QProcess fProcess;
    QString fLog;
    QString fCert;
    QString fScheme;
    int fPort = 0;
};

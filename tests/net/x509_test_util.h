#pragma once
// Test helpers for the certificate tests: fixture paths, file bytes, a
// private scratch folder and the openssl command-line tool as a reader of
// what the program writes.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& aText, std::ostream* aOut) { *aOut << '"' << aText.toStdString() << '"'; }

namespace x509_test {

inline QString Fixture(const QString& aName)
{
    return QStringLiteral(VESK_TEST_DATA_DIR "/x509/") + aName;
}

inline QByteArray FileBytes(const QString& aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteFile(const QString& aPath, const QByteArray& aBytes)
{
    QFile f(aPath);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(aBytes);
}

// Runs "openssl <args>" with aInput on stdin; returns stdout, aOk = exit 0.
inline QByteArray OpenSsl(const QStringList& aArgs, bool& aOk, const QByteArray& aInput = QByteArray())
{
    QProcess p;
    p.start(QStringLiteral("openssl"), aArgs);
    p.waitForStarted(10000);
    if (!aInput.isEmpty())
        p.write(aInput);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    aOk = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return p.readAllStandardOutput();
}

// The SHA-1 fingerprint of a PEM fixture as upper-case hex, from openssl.
inline QString OpenSslSha1(const QString& aPemPath)
{
    bool ok = false;
    const QByteArray out = OpenSsl({QStringLiteral("x509"), QStringLiteral("-in"), aPemPath, QStringLiteral("-noout"),
                                    QStringLiteral("-fingerprint"), QStringLiteral("-sha1")},
                                   ok);
    // "SHA1 Fingerprint=AB:CD:..."
    return QString::fromLatin1(out.mid(out.indexOf('=') + 1).trimmed()).remove(u':');
}

} // namespace x509_test

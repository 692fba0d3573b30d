#pragma once
// The tests' FTP server (tests/net/peers/ftp_server.py, pyftpdlib) serving a
// folder of its own on a free loopback port; ends with the test.
#include "common/test_peers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace test_peers {

class TFtpPeer
{
public:
    // One user (aUser, aPassword) and anonymous access; a download of
    // aStopName ends the server half-way. aOptions go to the server as they
    // are ("--no-size", "--short NAME", "--drop NAME": see the script).
    explicit TFtpPeer(const QString& aUser = QStringLiteral("updates"), const QString& aPassword = QStringLiteral("s3cret"),
                      const QString& aStopName = {}, const QStringList& aOptions = {})
    {
        // Debian's interpreter: the one its python3-pyftpdlib belongs to.
        const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                     : QStringLiteral("python3");
        QStringList args{QStringLiteral(VESK_SOURCE_DIR "/tests/net/peers/ftp_server.py"), fRoot.path(), aUser, aPassword};
        if (!aStopName.isEmpty())
            args << aStopName;
        args << aOptions;
        fPort = StartPortPeer(fProc, python, args, "the FTP server (python3-pyftpdlib)");
    }
    ~TFtpPeer() { StopPeer(fProc); }

    int Port() const { return fPort; }
    QString Root() const { return fRoot.path(); }
    // Puts a file below the served folder (aPath may name sub-folders).
    void Serve(const QString& aPath, const QByteArray& aBytes) const
    {
        const QString path = fRoot.filePath(aPath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(aBytes);
    }
    bool Running() const { return fProc.state() == QProcess::Running; }
    bool WaitForEnd() { return fProc.state() == QProcess::NotRunning || fProc.waitForFinished(kReadyLimitMs); }

private:
    QTemporaryDir fRoot;
    QProcess fProc;
    int fPort = 0;
};

} // namespace test_peers

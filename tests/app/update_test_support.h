#pragma once
// Shared set-up of the update tests: a served folder behind the fixture
// server, a program folder of its own, scripted prompts, recorded URL opens
// and program starts.
#include "app/update/http_transfer.h"
#include "app/update/web_update.h"
#include "fixture_server.h"
#include "platform/program_paths.h"
#include "platform/folders.h"
#include "platform/prompt_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

// Serves a quit the code under test asked for (the program would end);
// True when one came. Later modal loops then run normally again.
inline bool DrainQuit()
{
    bool quit = false;
    QObject guard;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &guard, [&] { quit = true; });
    QTimer fallback; // gone with this call, so it never ends a later loop
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    fallback.start(200);
    const int code = QCoreApplication::exec();
    return quit && code == 0;
}

class UpdateTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fServed.isValid() && fProgramDir.isValid());
        vesk::platform::SetProgramFilePath(fProgramDir.filePath(QStringLiteral("tessaro")));
        vesk::platform::ResetRegistryBaseKey();
        auto prompts = std::make_unique<vesk::platform::TScriptedPromptService>();
        fPrompts = prompts.get();
        vesk::platform::SetPromptService(std::move(prompts));
        TWebUpdate::SetOpenUrlHook([this](const QUrl& aUrl) {
            fOpened << aUrl.toString();
            return true;
        });
        TWebUpdate::SetStartProgramHook([this](const QString& aProgram, const QStringList& aArgs) {
            fStarted << (QStringList{aProgram} + aArgs).join(QLatin1Char('|'));
            return fStartSucceeds;
        });
    }
    void TearDown() override
    {
        TWebUpdate::SetOpenUrlHook(nullptr);
        TWebUpdate::SetStartProgramHook(nullptr);
        THttpTransfer::SetExtraTrustedCertificates(QString());
        vesk::platform::SetPromptService(nullptr);
        vesk::platform::SetProgramFilePath(QString());
    }

    bool StartServer(bool aHttps = false, bool aSilent = false)
    {
        if (!fServer.Start(fServed.path(), aHttps, aSilent))
            return false;
        if (aHttps)
            THttpTransfer::SetExtraTrustedCertificates(fServer.CertificateFile());
        return true;
    }
    QString Serve(const QString& aName, const QByteArray& aBytes)
    {
        QFile f(fServed.filePath(aName));
        f.open(QIODevice::WriteOnly);
        f.write(aBytes);
        return fServer.Url(QLatin1Char('/') + aName);
    }
    QString ProgramFile(const QString& aName, const QByteArray& aBytes)
    {
        const QString path = fProgramDir.filePath(aName);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(aBytes);
        return path;
    }
    static void Touch(const QString& aFile, const QString& aWhen)
    {
        QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-d"), aWhen, aFile});
    }
    // An engine set up like the main window's, pointed at the fixture.
    void Configure(TWebUpdate& aUpdate, const QString& aControlName)
    {
        aUpdate.Authenticate = waAuto;
        aUpdate.ExtractCAB = true;
        aUpdate.UseCRC32 = true;
        aUpdate.URL = fServer.Url(QLatin1Char('/') + aControlName);
    }
    // A whole run up to the files as the wizard makes it: GetFileUpdates'
    // result, or -100 when the list cannot be had.
    int RunFileUpdates(TWebUpdate& aUpdate, const QString& aControlName)
    {
        Configure(aUpdate, aControlName);
        if (aUpdate.StartConnection() != 0 || aUpdate.GetControlFile() != 0)
            return -100;
        aUpdate.BuildFileList();
        aUpdate.ProcessFileList();
        return aUpdate.GetFileUpdates();
    }
    int RequestsFor(const QString& aPath) const
    {
        int n = 0;
        for (const TRecordedRequest& r : fServer.Requests())
            n += r.path == aPath ? 1 : 0;
        return n;
    }

    QTemporaryDir fServed;
    QTemporaryDir fProgramDir;
    TFixtureServer fServer;
    vesk::platform::TScriptedPromptService* fPrompts = nullptr;
    QStringList fOpened;
    QStringList fStarted;
    bool fStartSucceeds = true;
};

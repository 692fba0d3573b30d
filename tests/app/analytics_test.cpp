// Usage statistics: the consent, what is sent to the (fixture) statistics
// server over https, and that a silent server never holds the program.
#include "app/analytics/analytics.h"
#include "app/analytics/analytics_form.h"
#include "framework/program_entry.h"
#include "model/project.h"
#include "model/value_encoding.h"
#include "platform/command_line.h"
#include "platform/log_file.h"
#include "platform/program_paths.h"
#include "platform/registry.h"
#include "update_test_support.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

using namespace vesk::platform;

namespace {

// A file that cannot be opened reads as empty, so the caller's search for expected lines is what
// fails.
QString ReadText(const QString& aFile)
{
    QFile f(aFile);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Scans the text once and collects the strings at nesting depth 1 that a colon follows directly.
// {"Project":{"ClientID":"x"}} gives just "Project". The JSON must be compact: a blank between the
// closing quote and the colon would hide the key.
QStringList Keys(const QByteArray& aJSONObject)
{
    // Key order as sent (QJsonObject would sort them).
    QStringList keys;
    int depth = 0;
    bool inString = false;
    QByteArray current;
    for (int i = 0; i < aJSONObject.size(); ++i) {
        const char c = aJSONObject[i];
        if (inString) {
            // The escaped character is taken together with its backslash, so \" does not end the
            // string. Escapes stay undecoded in the collected key.
            if (c == '\\') { current += c; current += aJSONObject[++i]; continue; }
            if (c == '"') {
                inString = false;
                // The colon tells a key from a string value, and the depth keeps out the keys of
                // nested objects.
                if (depth == 1 && i + 1 < aJSONObject.size() && aJSONObject[i + 1] == ':')
                    keys << QString::fromUtf8(current);
                continue;
            }
            current += c;
            continue;
        }
        // Reached only outside strings, so brackets inside a text do not change the depth.
        if (c == '"') { inString = true; current.clear(); }
        else if (c == '{' || c == '[') ++depth;
        else if (c == '}' || c == ']') --depth;
    }
    return keys;
}

} // namespace

// Gives the tests a log file and a registry without stored analytics settings. A test that needs
// the server starts it first and then stores its host in the registry, before it creates the
// thread. The threads live in inner blocks, because their destructors do part of the work under
// test.
class Analytics : public UpdateTestBase
{
protected:
    void SetUp() override
    {
        UpdateTestBase::SetUp();
        fLog = fProgramDir.filePath(QStringLiteral("test.log"));
        LogStart(fLog);
        TRegistry registry(GetRegistryRootKey());
        // Removes a client ID or server left by an earlier test, which would otherwise be picked
        // up again.
        registry.DeleteKey(GetRegistrySettingsKey() + QStringLiteral("\\Analytics"));
    }
    void TearDown() override
    {
        LogEnd();
        // The hooks capture locals of the test by reference, so one left installed would refer to
        // variables that are gone.
        TAnalyticsThread::SetConsentHook(nullptr);
        SetCommandLineArguments({});
        UpdateTestBase::TearDown();
    }
    void PointAtServer()
    {
        TRegistry registry(GetRegistryRootKey());
        // SetUp deleted the key, so it has to be created here. A failed ASSERT leaves just this
        // helper; the calling test carries on.
        ASSERT_TRUE(registry.OpenKey(GetRegistrySettingsKey() + QStringLiteral("\\Analytics"), true));
        registry.WriteString(QStringLiteral("Server"), fServer.Host());
    }
    QString StoredClientID()
    {
        TRegistry registry(GetRegistryRootKey());
        registry.OpenKeyReadOnly(GetRegistrySettingsKey() + QStringLiteral("\\Analytics"));
        return registry.ReadString(QStringLiteral("ClientID"));
    }
    QString fLog;
};

TEST(AnalyticsJSON, EscapesEverythingOutsidePrintableAscii)
{
    EXPECT_EQ(AnalyticsJSONString(QString::fromUtf8("a\x01\"\\\x7f\xc3\xbc\xe2\x82\xac")),
              QByteArray("\"a\\u0001\\\"\\\\\x7f\\u00fc\\u20ac\""));
    EXPECT_EQ(AnalyticPropertyTypeName(aptSwitchDesign), QStringLiteral("SwitchDesign"));
}

TEST_F(Analytics, ReleaseBuildSendsNothingButCreatesTheClientID)
{
    ASSERT_TRUE(StartServer(true));
    PointAtServer();
    bool asked = false;
    // Would give consent if asked, so a thread that stays disabled shows that the release case
    // does not depend on the answer.
    TAnalyticsThread::SetConsentHook([&] { asked = true; return true; });
    {
        TAnalyticsThread thread;
        ASSERT_TRUE(thread.WaitForClientID(10000));
        thread.StartupFor(false);
        EXPECT_FALSE(asked);
        EXPECT_FALSE(thread.Enabled());
        // With statistics disabled, neither a collected property nor the close event may enter the
        // queue.
        thread.CollectProperties(aptDesignLibrary, QStringLiteral("x"), 1);
        thread.TrackApplicationClose();
        EXPECT_EQ(thread.QueueLength(), 0);
        EXPECT_EQ(StoredClientID(), thread.ClientID());
        EXPECT_TRUE(QUuid::fromString(thread.ClientID()).isNull() == false);
    }
    // Checked after the block, so that anything sent while the thread was being destroyed would be
    // seen too.
    EXPECT_TRUE(fServer.Requests().isEmpty());
    // The stored ID is kept; "UsernameAsClientID" replaces it with the user's name.
    const QString first = StoredClientID();
    {
        TAnalyticsThread thread;
        ASSERT_TRUE(thread.WaitForClientID(10000));
        EXPECT_EQ(thread.ClientID(), first);
    }
    SetCommandLineArguments({QStringLiteral("-UsernameAsClientID")});
    // Without a user name there is nothing to compare with, so this part is skipped.
    if (!CurrentUserName().isEmpty()) {
        TAnalyticsThread thread;
        ASSERT_TRUE(thread.WaitForClientID(10000));
        EXPECT_EQ(thread.ClientID(), CurrentUserName());
        EXPECT_EQ(StoredClientID(), CurrentUserName());
    }
}

// Follows one consented run from collecting properties to shutdown, then checks the two recorded
// requests and the log. The project event is sent while the thread lives, the application event
// from its destruction.
TEST_F(Analytics, PreReleaseWithConsentPostsProjectAndApplicationEvents)
{
    ASSERT_TRUE(StartServer(true));
    PointAtServer();
    std::unique_ptr<TVeskIoTProject> project(TVeskIoTProject::New());
    int asked = 0;
    TAnalyticsThread::SetConsentHook([&] { ++asked; return true; });
    QString clientID;
    qint64 sessionID = 0;
    {
        TAnalyticsThread thread;
        ASSERT_TRUE(thread.WaitForClientID(10000));
        clientID = thread.ClientID();
        sessionID = thread.SessionID();
        thread.StartupFor(true);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(thread.Enabled());
        // Counts add up per type and name: the two "Glas" design entries become one with 2 + 3 =
        // 5, while the symbol entry of the same name stays separate. Four calls thus give three
        // properties.
        thread.CollectProperties(aptDesignLibrary, QStringLiteral("Glas"), 2);
        thread.CollectProperties(aptDesignLibrary, QStringLiteral("Glas"), 3);
        thread.CollectProperties(aptSymbolLibrary, QStringLiteral("Glas"), 1);
        thread.CollectProperties(aptDesignLibrary, QString::fromUtf8("Gr\xC3\xBCn"), 1);
        thread.TrackProject(project.get());
        thread.TrackProject(project.get()); // the properties went with the first event
        QElapsedTimer t;
        t.start();
        // qWait keeps the event loop running during the wait. Running out of time is not reported
        // here; the log and request checks below would have to show it.
        while (thread.QueueLength() > 0 && t.elapsed() < 20000)
            QTest::qWait(20);
    } // the application event goes at the end
    const QList<TRecordedRequest> requests = fServer.Requests();
    // Must stop the test on failure, since both requests are indexed below. Two means one project
    // event, despite two TrackProject calls, plus the application event.
    ASSERT_EQ(requests.size(), 2);
    for (const TRecordedRequest& r : requests) {
        EXPECT_EQ(r.method, QStringLiteral("POST"));
        EXPECT_EQ(r.path, QStringLiteral("/Tessaro/trackevent.php"));
        EXPECT_EQ(r.headers.value("Content-Type").toString(), QStringLiteral("application/json"));
    }
    const QByteArray projectEvent = requests[0].body.toUtf8();
    EXPECT_EQ(Keys(projectEvent), (QStringList{"Project", "Application"}));
    // Looks at the raw body, because parsing would decode the escape and hide how the name was
    // sent.
    EXPECT_TRUE(projectEvent.contains("\"PropertyName\":\"Gr\\u00fcn\""));
    const QJsonObject p = QJsonDocument::fromJson(projectEvent).object().value("Project").toObject();
    EXPECT_EQ(p.value("ClientID").toString(), clientID);
    EXPECT_EQ(p.value("ProjectID").toString(), GUIDToString(project->GUID()));
    const QJsonArray properties = p.value("Properties").toArray();
    ASSERT_EQ(properties.size(), 3);
    EXPECT_EQ(properties[0].toObject().value("PropertyType").toString(), QStringLiteral("DesignLibrary"));
    EXPECT_EQ(properties[0].toObject().value("PropertyValue").toInt(), 5);
    EXPECT_EQ(properties[1].toObject().value("PropertyType").toString(), QStringLiteral("SymbolLibrary"));

    const QByteArray closeEvent = requests[1].body.toUtf8();
    EXPECT_EQ(Keys(closeEvent), QStringList{"Application"});
    // Cuts the inner object out of {"Application":{...}}: the position after the colon is its
    // opening brace, and dropping the last character removes the outer closing brace. The inner
    // keys then lie at depth 1, where Keys finds them.
    const QByteArray app = closeEvent.mid(closeEvent.indexOf(":{") + 1);
    QStringList keys = Keys(app.left(app.size() - 1));
    // Taken out whether present or not, so the exact comparison of names and order does not depend
    // on the system's locale.
    keys.removeAll(QStringLiteral("SystemLanguage"));
    keys.removeAll(QStringLiteral("SystemCountry"));
    EXPECT_EQ(keys, (QStringList{"ClientID", "SessionID", "SessionTime", "ApplicationLanguage", "ApplicationName",
                                 "ApplicationVersion", "PlatformVersion"}));
    const QJsonObject a = QJsonDocument::fromJson(closeEvent).object().value("Application").toObject();
    // QJsonValue hands the number out as a double, which is exact for integers up to 2^53.
    EXPECT_EQ(qint64(a.value("SessionID").toDouble()), sessionID);
    EXPECT_EQ(a.value("ApplicationName").toString(), QStringLiteral("Tessaro"));

    // Read after the thread is gone, since the last expected lines come from its destructor. Each
    // line is looked for on its own, so their order is not checked.
    const QString log = ReadText(fLog);
    for (const char* line : {"TAnalyticsThread.Started(ClientID=", "TAnalyticsThread.Executing(RespondTime=",
                             "ResultCode=200, ResultText=OK, ResultContent=OK, JSON={\"Project\"",
                             "TAnalyticsThread.Destroy(ENTER)", "TAnalyticsThread.TrackApplicationClose(ENTER)",
                             "TAnalyticsThread.Yielding(LEAVE)", "TAnalyticsThread.TerminateInDestroy(START)",
                             "TAnalyticsThread.Stopped()", "TAnalyticsThread.Destroy(LEAVE)"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
}

TEST_F(Analytics, RefusedConsentEndsTheRunAndTheSwitchSkipsTheQuestion)
{
    ASSERT_TRUE(StartServer(true));
    PointAtServer();
    int asked = 0;
    TAnalyticsThread::SetConsentHook([&] { ++asked; return false; });
    {
        TAnalyticsThread thread;
        ASSERT_TRUE(thread.WaitForClientID(10000));
        // A non-zero start value proves that refusing sets the exit code to 0 rather than merely
        // leaving it there.
        SetProgramExitCode(5);
        thread.StartupFor(true);
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(thread.Enabled());
        EXPECT_EQ(GetProgramExitCode(), 0);
        SetProgramExitCode(0);
    }
    EXPECT_TRUE(DrainQuit()); // refusing ends the program
    SetCommandLineArguments({QStringLiteral("-EnableAnalyticsWithoutConfirmation")});
    {
        TAnalyticsThread thread;
        ASSERT_TRUE(thread.WaitForClientID(10000));
        thread.StartupFor(true);
        // Still 1 from the first run: the switch enabled statistics without calling the hook,
        // which would have refused.
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(thread.Enabled());
    }
    // The refused run contributes nothing to this count; the request comes from the end of the
    // second thread.
    ASSERT_EQ(fServer.Requests().size(), 1); // the application event
}

TEST_F(Analytics, SilentServerDoesNotHoldTheEnd)
{
    ASSERT_TRUE(StartServer(true, true));
    PointAtServer();
    QElapsedTimer t;
    {
        TAnalyticsThread thread;
        ASSERT_TRUE(thread.WaitForClientID(10000));
        thread.Enable();
        // Started as the last step of the block, so the measured time is that of the thread's
        // destructor.
        t.start();
    }
    // One queued event: at most the connect and response time-outs, with room for a loaded machine.
    EXPECT_LT(t.elapsed(), 40000);
    // The request did arrive, so the short end is not due to the event being dropped unsent.
    EXPECT_EQ(fServer.Requests().size(), 1);
}

TEST(AnalyticsForm, ConsentDialog)
{
    TAnalyticsForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Anonyme Nutzungsstatistik"));
    EXPECT_EQ(form.ButtonOk->text(), QStringLiteral("&Akzeptieren"));
    EXPECT_TRUE(form.ButtonOk->isDefault());
    EXPECT_EQ(form.ButtonCancel->text(), QStringLiteral("Abbrechen"));
    EXPECT_TRUE(form.RichEdit->isReadOnly());
    EXPECT_TRUE(form.RichEdit->toPlainText().contains(QStringLiteral("Nutzungsstatistik")));
    EXPECT_TRUE(TAnalyticsForm::InfoText(QStringLiteral("EN")).contains(QStringLiteral("usage statistics")));
    EXPECT_GE(form.minimumWidth(), 460);
    // exec blocks, so the key press is queued beforehand and delivered once the dialog's own event
    // loop runs.
    QTimer::singleShot(0, &form, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
    EXPECT_EQ(form.exec(), int(QDialog::Rejected));
    // The same form is run again, which also shows that a rejected dialog can be reopened and
    // accepted.
    QTimer::singleShot(0, &form, [&] { form.ButtonOk->click(); });
    EXPECT_EQ(form.exec(), int(QDialog::Accepted));
}

/*
 * Sends usage events as JSON to the statistics server from a background thread. Callers build an
 * event and append it to fJSONList through Queue, which wakes the thread; Execute posts from the
 * front, one at a time. Project events come in two steps: CollectProperties gathers counts, then
 * TrackProject turns them into one event and empties the collection. fQueueLock guards the queue
 * and the client ID, while fHTTPCS guards the HTTP client and is held during a whole request.
 * Events are built only while sending is on and the thread has published its client ID.
 */
#include "app/analytics/analytics.h"
#include "app/analytics/analytics_form.h"
#include "app/update/application_end.h"
#include "app/update/http_transfer.h"
#include "framework/general_helpers.h"
#include "framework/program_entry.h"
#include "model/project.h"
#include "model/window_services.h"
#include "model/value_encoding.h"
#include "platform/command_line.h"
#include "platform/log_file.h"
#include "platform/program_paths.h"
#include "platform/registry.h"
#include "platform/version_info.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <chrono>
#include <cmath>
#include <thread>

using namespace vesk::platform;

namespace {

// Guards gConsentHook, which SetConsentHook replaces and StartupFor copies.
QMutex gHookLock;
std::function<bool()> gConsentHook;
std::unique_ptr<TAnalyticsThread> gAnalyticsThread;

const QString kClassName = QStringLiteral("TAnalyticsThread");

QString AnalyticsKey()
{
    return GetRegistrySettingsKey() + QStringLiteral("\\Analytics");
}

// Only the name is escaped; aValue must already be valid JSON, such as a number, a quoted string
// or a nested object.
QByteArray Pair(const char* aName, const QByteArray& aValue)
{
    return AnalyticsJSONString(QString::fromLatin1(aName)) + ':' + aValue;
}

} // namespace

QString AnalyticPropertyTypeName(TAnalyticPropertyType aType)
{
    switch (aType) {
    case aptDesignLibrary: return QStringLiteral("DesignLibrary");
    case aptScreenSaver: return QStringLiteral("ScreenSaver");
    case aptSymbolLibrary: return QStringLiteral("SymbolLibrary");
    case aptSwitchDesign: return QStringLiteral("SwitchDesign");
    }
    return {};
}

QByteArray AnalyticsJSONString(const QString& aText)
{
    QByteArray out = "\"";
    for (const QChar c : aText) {
        const ushort u = c.unicode();
        if (u == '"')
            out += "\\\"";
        else if (u == '\\')
            out += "\\\\";
        else if (u < 32 || u > 127)
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
        else
            out += char(u);
    }
    return out + '"';
}

TAnalyticsThread::TAnalyticsThread() : TBaseThread(kClassName), fStartupTime(QDateTime::currentDateTime())
{
    Start();
}

// The order matters: the close event is queued while sending is still on, the queue gets time to
// drain, and only then is the thread told to end. Disable waits out a running request before the
// thread is joined.
TAnalyticsThread::~TAnalyticsThread()
{
    WriteLog(kClassName + QStringLiteral(".Destroy(ENTER)"));
    if (fSendingOn) {
        WriteLog(kClassName + QStringLiteral(".TrackApplicationClose(ENTER)"));
        TrackApplicationClose();
        WriteLog(kClassName + QStringLiteral(".TrackApplicationClose(LEAVE)"));
        WriteLog(kClassName + QStringLiteral(".Yielding(ENTER)"));
        // Each queued event costs at most the connect and response time-outs;
        // the wait ends as soon as the thread does.
        QElapsedTimer waited;
        waited.start();
        // Connect and response time-outs add up to 15 seconds, so 16 per event leaves a little
        // room. With two events queued the bound is 3 * 16000 = 48000 ms.
        const qint64 bound = qint64(QueueLength() + 1) * 16000;
        while (QueueLength() > 0 && !Finished() && waited.elapsed() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        WriteLog(kClassName + QStringLiteral(".Yielding(LEAVE)"));
    }
    WriteLog(kClassName + QStringLiteral(".TerminateInDestroy(START)"));
    Terminate();
    WriteLog(kClassName + QStringLiteral(".TerminateInDestroy(LEAVE)"));
    Disable();
    WaitForEnd();
    fHTTPClient.reset();
    WriteLog(kClassName + QStringLiteral(".Destroy(LEAVE)"));
}

void TAnalyticsThread::SetConsentHook(std::function<bool()> aHook)
{
    QMutexLocker lock(&gHookLock);
    gConsentHook = std::move(aHook);
}

namespace {
// The statistics server's host name, a setting.
QString StatisticsServer()
{
    TRegistry registry(GetRegistryRootKey());
    QString server = QStringLiteral("www.vesk.de");
    if (registry.OpenKeyReadOnly(AnalyticsKey()))
        server = registry.ReadString(QStringLiteral("Server"), server);
    return server;
}
} // namespace

// Execute asks for this address for each event, so a changed server setting applies from the next
// post on.
QString TAnalyticsThread::EventURL()
{
    return QStringLiteral("https://%1/Tessaro/trackevent.php").arg(StatisticsServer());
}

QString TAnalyticsThread::StatisticsPageURL()
{
    return QStringLiteral("https://%1/Tessaro/IoTStats.php").arg(StatisticsServer());
}

// Empty until Execute has read or created the ID. The lock is needed because that happens on the
// other thread.
QString TAnalyticsThread::ClientID() const
{
    std::lock_guard<std::mutex> lock(fQueueLock);
    return fClientID;
}

// Polls every 5 ms. The ID is read once more after the loop, so one that arrives just at the limit
// still counts.
bool TAnalyticsThread::WaitForClientID(int aTimeoutMs) const
{
    QElapsedTimer t;
    t.start();
    while (ClientID().isEmpty() && t.elapsed() < aTimeoutMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !ClientID().isEmpty();
}

// Milliseconds from 1899-12-30 to the start of this object. The local clock time is relabelled as
// UTC, not converted, so zone and daylight saving do not shift it: a start at midnight on
// 2024-01-01 is 45292 days, or 3913228800000.
qint64 TAnalyticsThread::SessionID() const
{
    const QDateTime asUtc(fStartupTime.date(), fStartupTime.time(), Qt::UTC);
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).msecsTo(asUtc);
}

int TAnalyticsThread::QueueLength() const
{
    std::lock_guard<std::mutex> lock(fQueueLock);
    return int(fJSONList.size());
}

bool TAnalyticsThread::Enabled() const
{
    return fSendingOn && !ClientID().isEmpty();
}

void TAnalyticsThread::Enable()
{
    fSendingOn = true;
}

// Execute tests fSendingOn under the same lock, so after the return no post starts until Enable is
// called. Events still queued are then removed unsent.
void TAnalyticsThread::Disable()
{
    // Waits for a request in flight.
    std::lock_guard<std::mutex> lock(fHTTPCS);
    fSendingOn = false;
}

// A program without version information counts as a normal release, so no consent is asked for.
void TAnalyticsThread::Startup()
{
    quint32 flags = 0, ms = 0, ls = 0;
    const bool found = GetProgramFileVersion(flags, ms, ls);
    StartupFor(found && (flags & VS_FF_PRERELEASE));
}

// Only a pre-release asks for consent, and a refusal ends the program with exit code 0. Otherwise
// fSendingOn stays as it was.
void TAnalyticsThread::StartupFor(bool aPreRelease)
{
    if (aPreRelease) {
        bool agreed = FindCmdLineSwitch(QStringLiteral("EnableAnalyticsWithoutConfirmation"));
        if (!agreed) {
            std::function<bool()> hook;
            {
                // The hook is copied and then called without the lock, so it may take its time or
                // call SetConsentHook itself without a deadlock.
                QMutexLocker lock(&gHookLock);
                hook = gConsentHook;
            }
            agreed = hook ? hook() : TAnalyticsForm::AskConsent();
        }
        if (agreed) {
            Enable();
        } else {
            SetProgramExitCode(0);
            TerminateApplication();
        }
    }
    if (Enabled() && GetProject()) {
        // Counts left from an earlier collection would otherwise be added to this project's.
        fJSONProperties.reset();
        GetProject()->CollectAnalyticInformation();
        TrackProject();
    }
}

// Adds up counts by type and name: 2 and then 3 for the same pair leave one entry of 5. The list
// is created on first use, so a null list means nothing was collected.
void TAnalyticsThread::CollectProperties(TAnalyticPropertyType aType, const QString& aName, qint64 aCount)
{
    if (!Enabled())
        return;
    if (!fJSONProperties)
        fJSONProperties = std::make_unique<QList<TProperty>>();
    const QString type = AnalyticPropertyTypeName(aType);
    for (qsizetype i = 0; i < fJSONProperties->size(); ++i) {
        TProperty& p = (*fJSONProperties)[i];
        if (p.type == type && p.name == aName) {
            p.value += aCount;
            return;
        }
    }
    fJSONProperties->append({type, aName, aCount});
}

QByteArray TAnalyticsThread::ApplicationRecord() const
{
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 ms = fStartupTime.msecsTo(now);
    // Rounded to whole seconds, 1500 ms giving 2. A clock set back since the start gives 0 instead
    // of a negative time.
    const qint64 sessionTime = ms > 0 ? qint64(std::llround(double(ms) / 1000.0)) : 0;
    QList<QByteArray> pairs;
    pairs << Pair("ClientID", AnalyticsJSONString(ClientID()));
    pairs << Pair("SessionID", QByteArray::number(SessionID()));
    pairs << Pair("SessionTime", QByteArray::number(sessionTime));
    const QString locale = GetUserLocaleName(true);
    const qsizetype dash = locale.indexOf(QLatin1Char('-'));
    // "de-DE" splits into "de" and "DE". A locale shorter than five characters or without a dash
    // leaves both fields out.
    if (locale.size() > 4 && dash >= 0) {
        pairs << Pair("SystemLanguage", AnalyticsJSONString(locale.left(dash)));
        pairs << Pair("SystemCountry", AnalyticsJSONString(locale.mid(dash + 1)));
    }
    pairs << Pair("ApplicationLanguage", AnalyticsJSONString(GetLanguageCode(false).toLower()));
    pairs << Pair("ApplicationName", AnalyticsJSONString(QStringLiteral("Tessaro")));
    pairs << Pair("ApplicationVersion", AnalyticsJSONString(GetProgramVersionText(false, false, false)));
    pairs << Pair("PlatformVersion", AnalyticsJSONString(GetWindowsVersionText(false)));
    QByteArray out = "{";
    for (qsizetype i = 0; i < pairs.size(); ++i)
        out += (i ? "," : "") + pairs.at(i);
    return out + '}';
}

void TAnalyticsThread::TrackProject()
{
    TrackProject(GetProject());
}

void TAnalyticsThread::TrackProject(TVeskIoTProject* aProject)
{
    if (!Enabled() || !fJSONProperties || !aProject)
        return;
    // Taking the list over empties the member, so a second call without a new collection sends
    // nothing. The checks come first, so a call they turn away keeps the counts.
    const std::unique_ptr<QList<TProperty>> properties = std::move(fJSONProperties);
    QByteArray list = "[";
    for (qsizetype i = 0; i < properties->size(); ++i) {
        const TProperty& p = properties->at(i);
        list += (i ? "," : "");
        list += '{' + Pair("PropertyType", AnalyticsJSONString(p.type)) + ','
                + Pair("PropertyName", AnalyticsJSONString(p.name)) + ','
                + Pair("PropertyValue", QByteArray::number(p.value)) + '}';
    }
    list += ']';
    const QByteArray project = '{' + Pair("ClientID", AnalyticsJSONString(ClientID())) + ','
                               + Pair("ProjectID", AnalyticsJSONString(GUIDToString(aProject->GUID()))) + ','
                               + Pair("Properties", list) + '}';
    Queue('{' + Pair("Project", project) + ',' + Pair("Application", ApplicationRecord()) + '}');
}

void TAnalyticsThread::TrackApplicationClose()
{
    if (!Enabled())
        return;
    Queue('{' + Pair("Application", ApplicationRecord()) + '}');
}

void TAnalyticsThread::Queue(const QByteArray& aJSON)
{
    if (!fSendingOn)
        return; // nothing is kept for later
    {
        // The lock ends before Trigger, so the woken thread does not run into it at once.
        std::lock_guard<std::mutex> lock(fQueueLock);
        fJSONList.push_back(aJSON);
    }
    Trigger();
}

// Settles the client ID first, then posts events until terminated. If the registry key cannot be
// opened the ID stays empty, so Enabled stays false.
void TAnalyticsThread::Execute()
{
    QString clientID;
    {
        TRegistry registry(GetRegistryRootKey());
        if (registry.OpenKey(AnalyticsKey(), true)) {
            clientID = registry.ReadString(QStringLiteral("ClientID"));
            const bool wasEmpty = clientID.isEmpty();
            const bool userName = FindCmdLineSwitch(QStringLiteral("UsernameAsClientID"));
            if (userName)
                clientID = GetCurrentUserName();
            if (clientID.isEmpty())
                clientID = GUIDToString(CreateGUID());
            // A user name is stored too, so later runs without the switch go on using it.
            if (userName || wasEmpty)
                registry.WriteString(QStringLiteral("ClientID"), clientID);
        }
    }
    {
        std::lock_guard<std::mutex> lock(fQueueLock);
        fClientID = clientID;
    }
    NameThreadForDebugging(kClassName);
    WriteLog(QStringLiteral("%1.Started(ClientID=%2, SessionID=%3)").arg(kClassName, clientID).arg(SessionID()));
    // A short pause before the first event; an end of the program cuts it short.
    QElapsedTimer pause;
    pause.start();
    while (!Terminated() && pause.elapsed() < 250)
        WaitForTrigger(250 - pause.elapsed());
    while (!Terminated()) {
        QByteArray json;
        {
            // Copies the front event but leaves it in the queue, and does not hold this lock
            // during the request, so Queue is never held up by the network.
            std::lock_guard<std::mutex> lock(fQueueLock);
            if (!fJSONList.empty())
                json = fJSONList.front();
        }
        // Empty bytes stand for an empty queue, so an empty event must never be queued: it would
        // block those behind it.
        if (json.isEmpty()) {
            WaitForTrigger(-1);
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(fHTTPCS);
            if (fSendingOn) {
                if (!fHTTPClient) {
                    fHTTPClient = std::make_unique<THttpTransfer>();
                    fHTTPClient->SetTimeouts(5000, 10000);
                }
                QElapsedTimer took;
                took.start();
                const THttpResult r = fHTTPClient->Post(QUrl(EventURL()), {{"Content-Type", "application/json"}}, json);
                if (r.ok)
                    WriteLog(QStringLiteral("%1.Executing(RespondTime=%2ms, ResultCode=%3, ResultText=%4, ResultContent=%5, JSON=%6)")
                                 .arg(kClassName)
                                 .arg(took.elapsed())
                                 .arg(r.status)
                                 .arg(r.statusText, QString::fromUtf8(r.body), QString::fromUtf8(json)));
            }
        }
        // Removed only after the post, so the destructor's wait for an empty queue covers the
        // event being sent. A failed post is neither logged nor repeated.
        std::lock_guard<std::mutex> lock(fQueueLock);
        if (!fJSONList.empty())
            fJSONList.pop_front();
    }
    // The client lives and dies on this thread.
    std::lock_guard<std::mutex> lock(fHTTPCS);
    fHTTPClient.reset();
    WriteLog(kClassName + QStringLiteral(".Stopped()"));
}

TAnalyticsThread* GetAnalyticsThread()
{
    if (!gAnalyticsThread)
        gAnalyticsThread = std::make_unique<TAnalyticsThread>();
    return gAnalyticsThread.get();
}

// Runs the destructor, so it can block while events go out. The pointer is already null by then,
// and a later GetAnalyticsThread starts a new thread with a new session.
void FreeAnalyticsThread()
{
    gAnalyticsThread.reset();
}

// The callbacks look at gAnalyticsThread on each call and never create it, so they can be
// installed before the thread exists and do nothing after it is freed.
void InstallAnalyticsServices()
{
    TWindowServices& services = WindowServices();
    services.AnalyticsEnabled = [] { return gAnalyticsThread && gAnalyticsThread->Enabled(); };
    services.TrackProject = [](TVeskIoTProject* aProject) {
        if (gAnalyticsThread)
            gAnalyticsThread->TrackProject(aProject);
    };
    LibraryServices().CollectAnalyticsProperty = [](TAnalyticPropertyType aType, const QString& aName, int aCount) {
        if (gAnalyticsThread)
            gAnalyticsThread->CollectProperties(aType, aName, aCount);
    };
}

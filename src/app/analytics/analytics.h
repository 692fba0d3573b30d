#pragma once
// Anonymous usage statistics of pre-release builds: after the user agreed at
// the start of the run, a worker thread posts JSON events over https to the
// maker's statistics server, one at a time, oldest first, dropping what
// fails. Release builds create the client ID and send nothing.
#include "design/base_thread.h"
#include "design/library_services.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class THttpTransfer;
class TVeskIoTProject;

using VeskLibrary::TAnalyticPropertyType;
using VeskLibrary::aptDesignLibrary;
using VeskLibrary::aptScreenSaver;
using VeskLibrary::aptSymbolLibrary;
using VeskLibrary::aptSwitchDesign;

// "DesignLibrary", "ScreenSaver", "SymbolLibrary", "SwitchDesign".
QString AnalyticPropertyTypeName(TAnalyticPropertyType aType);
// A JSON string literal with every character below 32 and above 127 as "\u" escape.
QByteArray AnalyticsJSONString(const QString& aText);

class TAnalyticsThread : public TBaseThread
{
public:
    TAnalyticsThread();
    ~TAnalyticsThread() override;

    // Once, when the splash window closes: the consent question of a
    // pre-release build, then the first project event.
    void Startup();
    // The same with the build kind given (tests).
    void StartupFor(bool aPreRelease);
    bool Enabled() const;
    void Enable();
    void Disable();
    void CollectProperties(TAnalyticPropertyType aType, const QString& aName, qint64 aCount);
    void TrackProject();
    void TrackProject(TVeskIoTProject* aProject);
    void TrackApplicationClose();

    QString ClientID() const;
    // Waits (bounded) until the thread has established the client ID.
    bool WaitForClientID(int aTimeoutMs) const;
    qint64 SessionID() const;
    int QueueLength() const;

    // The consent question; the default shows TAnalyticsForm modally.
    static void SetConsentHook(std::function<bool()> aHook);
    // The statistics server's https address for events.
    static QString EventURL();
    // The statistics page of the same server (the main window's menu opens it).
    static QString StatisticsPageURL();

protected:
    void Execute() override;

private:
    QByteArray ApplicationRecord() const;
    void Queue(const QByteArray& aJSON);

    struct TProperty
    {
        QString type;
        QString name;
        qint64 value = 0;
    };

    std::unique_ptr<QList<TProperty>> fJSONProperties; // nil until the first collection
    std::deque<QByteArray> fJSONList;
    QDateTime fStartupTime;
    QString fClientID;
    std::unique_ptr<THttpTransfer> fHTTPClient; // lives on the thread; exists while sending is on
    std::atomic<bool> fSendingOn{false};
    mutable std::mutex fHTTPCS;   // guards the HTTP client for a whole request
    mutable std::mutex fQueueLock; // guards fJSONList and fClientID
};

// The module's thread, created (and started) on the first call.
TAnalyticsThread* GetAnalyticsThread();
// Ends and frees it (module end); the next call creates a new one.
void FreeAnalyticsThread();
// Installs the model's hooks (enabled state, project report, item statistics).
void InstallAnalyticsServices();

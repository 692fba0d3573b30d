#pragma once
// The half of an HTTP transfer that needs Qt Network. Qt Network brings about
// a dozen shared libraries (proxy lookup, Kerberos, ...) that the start of the
// program does not need: the engine lives in the HTTP module, loaded with the
// first request (the update check and the statistics run after the start).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>

struct THttpResult
{
    bool ok = false;        // a reply arrived (any status)
    int status = 0;         // HTTP status code, 0 without a reply
    QString statusText;     // reason phrase
    QString error;          // transport error, empty when none
    qint64 contentLength = 0; // 0 when the server sends none
    QByteArray body;        // only for requests that collect the body
};

struct THttpRequest
{
    using TBlockHandler = std::function<bool(const QByteArray& aBlock, qint64 aContentLength)>;

    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    const QByteArray* postBody = nullptr; // null: a GET
    TBlockHandler block;                  // null: the body is kept in the result
    int connectMs = 60000;
    int responseMs = 60000;
    QString agent;
    const std::atomic<bool>* abort = nullptr;
    QString extraTrustFile; // PEM certificates trusted besides the system store
};

class THttpEngine
{
public:
    virtual ~THttpEngine() = default;
    // Runs the request to its end on the calling thread.
    virtual THttpResult Run(const THttpRequest& aRequest) = 0;
};

// The module's one export: extern "C" THttpEngine* VeskCreateHttpEngine(),
// called on the thread that runs the requests.
using THttpEngineFactory = THttpEngine* (*)();
inline constexpr char kHttpEngineFactoryName[] = "VeskCreateHttpEngine";

// The HTTP module: the only code that links Qt Network.
#include "app/update/http_engine.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <memory>

namespace
{
// Each Run blocks its calling thread until the reply is over. The manager outlives the single
// request, so a later run can reuse a connection it keeps open.
class TQtHttpEngine final : public THttpEngine
{
public:
    THttpResult Run(const THttpRequest& aRequest) override;

private:
    QNetworkAccessManager fManager;
};

THttpResult TQtHttpEngine::Run(const THttpRequest& aRequest)
{
    THttpResult result;
    QNetworkRequest request(aRequest.url);
    // A 302 comes back as its own status; following it is left to the caller.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader("Pragma", "no-cache");
    request.setRawHeader("Cache-Control", "no-cache");
    if (!aRequest.agent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, aRequest.agent);
    for (const auto& h : aRequest.headers)
        request.setRawHeader(h.first, h.second);
    if (!aRequest.extraTrustFile.isEmpty()) {
        // The extra certificates join the default ones, for this request alone.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromPath(aRequest.extraTrustFile));
        request.setSslConfiguration(ssl);
    }

    QNetworkReply* reply = aRequest.postBody ? fManager.post(request, *aRequest.postBody) : fManager.get(request);
    // Declared before the timers and so destroyed after them: their handlers hold a reference to
    // the reply.
    std::unique_ptr<QNetworkReply> owner(reply);
    QEventLoop loop; // makes sure this thread has an event dispatcher
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        timedOut = true;
        reply->abort();
    });
    const int connectMs = aRequest.connectMs;
    const int responseMs = aRequest.responseMs;
    // Starting a running timer replaces its deadline. With 5000 ms to connect and 30000 ms to
    // respond, a request sent after 2 s has until second 32.
    QObject::connect(reply, &QNetworkReply::requestSent, &timer, [&] {
        timer.start(responseMs);
    });
    // The response time-out runs from the request, and again from each block received.
    QObject::connect(reply, &QNetworkReply::readyRead, &timer, [&] {
        timer.start(responseMs);
    });
    timer.start(connectMs);
    // Nothing else wakes the wait while a silent server keeps the request open.
    QTimer abortPoll;
    bool aborted = false;
    const std::atomic<bool>* abort = aRequest.abort;
    if (abort) {
        QObject::connect(&abortPoll, &QTimer::timeout, &abortPoll, [&] {
            // The flag is looked at every 100 ms; aborted keeps a later tick from aborting the
            // reply again.
            if (abort->load() && !aborted) {
                aborted = true;
                reply->abort();
            }
        });
        abortPoll.start(100);
    }
    // A flag raised before the start is met here, not at the first tick.
    if (abort && abort->load()) {
        aborted = true;
        reply->abort();
    }

    bool stopped = false;
    bool statusChecked = false;
    for (;;) {
        // Valid once the headers are in. ok means that the server answered, so a 404 sets it too.
        if (!statusChecked && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            statusChecked = true;
            result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            result.statusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            result.contentLength = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            result.ok = true;
        }
        while (reply->bytesAvailable() > 0 && !stopped) {
            const QByteArray block = reply->read(4096);
            // Blocks hold at most 4096 bytes: 10000 waiting bytes come as 4096, 4096 and 1808.
            // From status 300 up, a block is read and dropped.
            if (aRequest.block) {
                // Only a successful reply's body is handed on.
                if (result.status < 300 && !aRequest.block(block, result.contentLength))
                    stopped = true;
            } else {
                result.body += block;
            }
        }
        if (stopped) {
            reply->abort();
            break;
        }
        // Tested after the reading, so bytes that came with the end are not lost.
        if (reply->isFinished())
            break;
        // Not exec(): a quit already asked for (the program ending) would end
        // the wait at once; the reply's own events end each round instead.
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    timer.stop();
    abortPoll.stop();
    if (!result.ok && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.statusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        result.ok = true;
    }
    // The order matters: an abort also sets an error in the reply, and the cause known here goes
    // first. A 404 has an error code above the bound and leaves the text empty; a connection
    // closed midway has one below it and is reported.
    if (timedOut)
        result.error = QStringLiteral("Time-out");
    else if (stopped || aborted)
        result.error = QStringLiteral("Cancelled");
    else if (reply->error() != QNetworkReply::NoError && !result.ok)
        result.error = reply->errorString();
    else if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied)
        result.error = reply->errorString(); // the reply broke off
    if (!result.error.isEmpty() && result.status == 0)
        result.ok = false;
    return result;
}
} // namespace

// C linkage keeps the name unmangled, so it can be looked up by name. The caller owns the engine.
extern "C" Q_DECL_EXPORT THttpEngine* VeskCreateHttpEngine()
{
    return new TQtHttpEngine();
}

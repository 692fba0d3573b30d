#include "app/update/http_transfer.h"

#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

namespace {

QMutex gTrustLock;
QString gExtraTrustFile;

} // namespace

THttpTransfer::THttpTransfer() : fManager(std::make_unique<QNetworkAccessManager>()) {}

THttpTransfer::~THttpTransfer() = default;

void THttpTransfer::SetTimeouts(int aConnectMs, int aResponseMs)
{
    fConnectMs = aConnectMs;
    fResponseMs = aResponseMs;
}

bool THttpTransfer::IsTransferScheme(const QUrl& aUrl)
{
    const QString scheme = aUrl.scheme().toLower();
    return aUrl.isValid() && !aUrl.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void THttpTransfer::SetExtraTrustedCertificates(const QString& aPemFile)
{
    QMutexLocker lock(&gTrustLock);
    gExtraTrustFile = aPemFile;
}

THttpResult THttpTransfer::Get(const QUrl& aUrl, const THeaders& aHeaders, const TBlockHandler& aBlock)
{
    return Run(aUrl, aHeaders, nullptr, aBlock);
}

THttpResult THttpTransfer::Post(const QUrl& aUrl, const THeaders& aHeaders, const QByteArray& aBody)
{
    return Run(aUrl, aHeaders, &aBody, nullptr);
}

THttpResult THttpTransfer::Run(const QUrl& aUrl, const THeaders& aHeaders, const QByteArray* aPostBody,
                               const TBlockHandler& aBlock)
{
    THttpResult result;
    if (!IsTransferScheme(aUrl)) {
        result.error = QStringLiteral("Only http and https addresses are requested: %1").arg(aUrl.toDisplayString());
        return result;
    }
    QNetworkRequest request(aUrl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader("Pragma", "no-cache");
    request.setRawHeader("Cache-Control", "no-cache");
    if (!fAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, fAgent);
    for (const auto& h : aHeaders)
        request.setRawHeader(h.first, h.second);
    {
        QMutexLocker lock(&gTrustLock);
        if (!gExtraTrustFile.isEmpty()) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.addCaCertificates(QSslCertificate::fromPath(gExtraTrustFile));
            request.setSslConfiguration(ssl);
        }
    }

    QNetworkReply* reply = aPostBody ? fManager->post(request, *aPostBody) : fManager->get(request);
    std::unique_ptr<QNetworkReply> owner(reply);
    QEventLoop loop; // makes sure this thread has an event dispatcher
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        timedOut = true;
        reply->abort();
    });
    // 0 stands for the platform's time-outs, which are never endless here.
    const int connectMs = fConnectMs > 0 ? fConnectMs : 60000;
    const int responseMs = fResponseMs > 0 ? fResponseMs : 60000;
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
    if (fAbort) {
        QObject::connect(&abortPoll, &QTimer::timeout, &abortPoll, [&] {
            if (fAbort->load() && !aborted) {
                aborted = true;
                reply->abort();
            }
        });
        abortPoll.start(100);
    }
    if (fAbort && fAbort->load()) {
        aborted = true;
        reply->abort();
    }

    bool stopped = false;
    bool statusChecked = false;
    for (;;) {
        if (!statusChecked && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            statusChecked = true;
            result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            result.statusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            result.contentLength = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            result.ok = true;
        }
        while (reply->bytesAvailable() > 0 && !stopped) {
            const QByteArray block = reply->read(4096);
            if (aBlock) {
                // Only a successful reply's body is handed on.
                if (result.status < 300 && !aBlock(block, result.contentLength))
                    stopped = true;
            } else {
                result.body += block;
            }
        }
        if (stopped) {
            reply->abort();
            break;
        }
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

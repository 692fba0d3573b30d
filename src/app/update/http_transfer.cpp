/*
 * Completes one HTTP request and hands it to an engine created through a module export. Get and
 * Post both end in Run, which reports a wrong scheme or a missing engine as an error text in the
 * result. Time-outs, agent and abort flag are read when Run starts, so they have to be set before.
 */
#include "app/update/http_transfer.h"

#include "platform/program_module.h"

#include <QMutex>

namespace {

QMutex gTrustLock;
// Shared by all transfers of the process; read and written only under gTrustLock.
QString gExtraTrustFile;

std::unique_ptr<THttpEngine> CreateEngine()
{
    auto factory = reinterpret_cast<THttpEngineFactory>(VESK_RESOLVE_MODULE_EXPORT(kHttpEngineFactoryName));
    return factory ? std::unique_ptr<THttpEngine>(factory()) : nullptr;
}

} // namespace

THttpTransfer::THttpTransfer() : fEngine(CreateEngine()) {}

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
    // The pointer marks the request as a POST even when the body is empty. It stays valid because
    // Run returns only after the request has ended.
    return Run(aUrl, aHeaders, &aBody, nullptr);
}

THttpResult THttpTransfer::Run(const QUrl& aUrl, const THeaders& aHeaders, const QByteArray* aPostBody,
                               const TBlockHandler& aBlock)
{
    THttpResult result;
    if (!IsTransferScheme(aUrl)) {
        // toDisplayString leaves a password in the address out of the message.
        result.error = QStringLiteral("Only http and https addresses are requested: %1").arg(aUrl.toDisplayString());
        return result;
    }
    if (!fEngine) {
        result.error = QStringLiteral("The HTTP module %1 could not be loaded").arg(QStringLiteral(VESK_MODULE_NAME));
        return result;
    }
    THttpRequest request;
    request.url = aUrl;
    request.headers = aHeaders;
    request.postBody = aPostBody;
    request.block = aBlock;
    // 0 stands for the platform's time-outs, which are never endless here.
    request.connectMs = fConnectMs > 0 ? fConnectMs : 60000;
    request.responseMs = fResponseMs > 0 ? fResponseMs : 60000;
    request.agent = fAgent;
    request.abort = fAbort;
    {
        // The block releases the lock before the transfer starts; otherwise
        // SetExtraTrustedCertificates would wait for its whole duration.
        QMutexLocker lock(&gTrustLock);
        request.extraTrustFile = gExtraTrustFile;
    }
    return fEngine->Run(request);
}

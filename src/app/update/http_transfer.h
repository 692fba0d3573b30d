#pragma once
// One HTTP(S) request at a time through Qt Network, run to its end on the
// calling thread (a worker thread or, for the wizard, the main thread, whose
// window messages go on being served meanwhile). Certificates are always
// checked against the system store (and, for tests, an extra trusted file);
// redirects are not followed and nothing is cached. Qt Network itself is in
// the HTTP module (http_engine.h), loaded when the first transfer is made.
#include "app/update/http_engine.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

class THttpTransfer
{
public:
    // Receives each block of at most 4096 bytes; False stops the transfer.
    using TBlockHandler = THttpRequest::TBlockHandler;
    using THeaders = QList<QPair<QByteArray, QByteArray>>;

    THttpTransfer();
    ~THttpTransfer();
    THttpTransfer(const THttpTransfer&) = delete;
    THttpTransfer& operator=(const THttpTransfer&) = delete;

    // 0 gives the platform's time-outs (60 s each). Connect: until the
    // request is sent; response: from then, and from each block received.
    void SetTimeouts(int aConnectMs, int aResponseMs);
    void SetAgent(const QString& aAgent) { fAgent = aAgent; }
    // A flag another thread may raise to end the running request soon (it is
    // looked at several times a second); null: none.
    void SetAbortFlag(const std::atomic<bool>* aAbort) { fAbort = aAbort; }

    // A GET whose body goes block by block to aBlock (the body is not kept).
    THttpResult Get(const QUrl& aUrl, const THeaders& aHeaders, const TBlockHandler& aBlock);
    // A POST; the reply's body is kept in the result.
    THttpResult Post(const QUrl& aUrl, const THeaders& aHeaders, const QByteArray& aBody);

    // Only http and https are ever requested.
    static bool IsTransferScheme(const QUrl& aUrl);
    // For tests: a PEM file of certificates trusted besides the system store
    // (empty: the system store alone).
    static void SetExtraTrustedCertificates(const QString& aPemFile);

private:
    THttpResult Run(const QUrl& aUrl, const THeaders& aHeaders, const QByteArray* aPostBody, const TBlockHandler& aBlock);

    std::unique_ptr<THttpEngine> fEngine; // nil when the HTTP module is missing
    const std::atomic<bool>* fAbort = nullptr;
    int fConnectMs = 0;
    int fResponseMs = 0;
    QString fAgent;
};

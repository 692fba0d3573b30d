// links: vesk_net Qt6::Core
// A proxy's or server's Digest challenge (WWW-Authenticate or
// Proxy-Authenticate value): reading it and answering it must never crash,
// and the answer keeps its parameter order and closes its quotes.
#include "net/digest_auth.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const QString header = QString::fromUtf8(reinterpret_cast<const char*>(aData), qsizetype(aSize));
    TAuthDigestResponseInfo info;
    ParseDigestChallenge(header, info);
    if (!DigestAlgorithmSupported(info))
        return 0;
    ++info.Nc;
    THashHex entity;
    const QString text = DigestBuildResponse(QStringLiteral("user"), QStringLiteral("password"),
                                             QStringLiteral("CONNECT"), QStringLiteral("/"), entity, info);
    if (!text.startsWith(QStringLiteral("username=\"user\",realm=\"")))
        std::abort();
    if (text.count(u'"') % 2 != 0)
        std::abort();
    return 0;
}

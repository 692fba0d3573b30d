// links: vesk_net Qt6::Core
// Response bodies and proxy challenges from the network: any bytes must
// inflate or raise through the content-coding handler, and parse as an NTLM
// challenge (then answer it) without a fault.
//   byte 0: which Content-Encoding; the rest: the body, and the challenge.
#include "net/http_ccod_zlib.h"
#include "net/http_content_coding.h"
#include "net/ntlm.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    if (aSize == 0)
        return 0;
    static const char* const kEncodings[] = {"gzip", "deflate", "deflate, gzip", "identity, gzip"};
    const char* encoding = kEncodings[aData[0] % 4];
    const QByteArray body(reinterpret_cast<const char*>(aData + 1), qsizetype(aSize - 1));

    int64_t decoded = 0;
    QIODevice* none = nullptr;
    THttpContCodHandler handler(&none, [&](const void*, int n) { decoded += n; });
    handler.SetEnabled(true);
    handler.SetMaxDecodedSize(8 * 1024 * 1024); // keeps each run short
    handler.Prepare(QString::fromLatin1(encoding));
    // Pieces of uneven size, as a socket delivers them.
    qsizetype at = 0;
    for (int piece = 1; at < body.size(); piece = piece * 3 + 1) {
        const qsizetype n = std::min<qsizetype>(piece, body.size() - at);
        handler.WriteBuffer(body.constData() + at, int(n));
        at += n;
    }
    try {
        handler.Complete();
    } catch (const EDecompressionError&) {
    }

    const TNTLM_Msg2_Info info = NtlmParseChallenge(QString::fromLatin1(body.toBase64()));
    for (int level : {0, 1, 3})
        NtlmAuthenticateMessage(QStringLiteral("DOM"), QStringLiteral("HOST"), info.Target, info.Server, info, level);
    return 0;
}

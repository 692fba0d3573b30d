// links: vesk_net Qt6::Core
// An FTP server's control connection is outside input: any bytes, in any
// pieces, must give replies with a three-digit code or a clear failure, and
// the numbers read out of replies (passive port, size) must never fault.
//   byte 0: the piece length (1 to 256); then the server's bytes.
#include "net/ftp_client.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    if (aSize == 0)
        return 0;
    const size_t piece = size_t(aData[0]) + 1;
    TFtpReplyParser parser;
    size_t replyBytes = 0;
    for (size_t at = 1; at < aSize; at += piece) {
        const QByteArray bytes(reinterpret_cast<const char*>(aData + at), qsizetype(std::min(piece, aSize - at)));
        const bool ok = parser.Feed(bytes);
        if (ok == parser.Failed())
            std::abort();
        for (TFtpReply reply; parser.TakeReply(reply);) {
            if (reply.Code < 100 || reply.Code > 599 || reply.Text.size() > TFtpReplyParser::kMaxReply)
                std::abort();
            replyBytes += size_t(reply.Text.size());
            const quint16 port = TFtpReplyParser::PassivePort(reply.Text);
            const qint64 size = TFtpReplyParser::SizeOf(reply.Text);
            if (size < -1 || (port != 0 && reply.Text.isEmpty()))
                std::abort();
        }
        if (!ok)
            break;
    }
    if (replyBytes > aSize * 2 + 64)
        std::abort(); // replies are never bigger than what came
    return 0;
}

// links: vesk_net Qt6::Core
// Line mode splits bytes from the network into lines: any bytes, in any
// pieces, with line mode switched on and off by the reader, must come out
// at most once and in order (without editing: all of them, unless the reader
// closed or aborted), nothing after the close event, and never fault.
//   byte 0: bit 0 line editing, bit 1 echo, bits 2-3 the line end ("\r\n",
//           "\n", "ab", "\r\n\r\n"), bits 4-5 the line limit (none, 4, 32,
//           1000), bit 6 the peer goes: it closes its end right after the last
//           piece, before the socket reads it, so that an echo of it fails
//   byte 1: how many bytes the reader takes per read (0: all there are)
//   then pieces: a length byte and that many bytes, each sent on its own
//   and offered to the line splitter at once;
//   the reader switches line mode over after a read that brings byte 0x7F,
//   closes the socket after one that brings 0x7E and aborts after 0x7D.
#include "fuzz_loopback.h"
#include "net/wsocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TFuzzLoopback* gLoop = nullptr;

void Setup()
{
    FuzzApplication("fuzz_line_splitter");
    static TFuzzLoopback loop; // freed at exit; the application object never is
    gLoop = &loop;
}

class TFuzzLineSocket : public TWSocket
{
public:
    using TWSocket::TWSocket;
    bool Deliver() { return TriggerDataAvailable(0); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    if (!gLoop)
        Setup();
    if (aSize < 2)
        return 0;
    const uint8_t flags = aData[0];
    const int readSize = aData[1] % 17;
    static const QByteArray ends[] = {"\r\n", "\n", "ab", "\r\n\r\n"};
    static const int limits[] = {0, 4, 32, 1000};

    const bool peerGoes = (flags & 0x40) != 0;
    int64_t mine = 0;
    int peer = gLoop->ConnectPeer(mine);
    if (peer < 0)
        return 0;
    QByteArray sent, got;
    bool closed = false;
    bool readerEnded = false; // the reader closed or aborted
    qsizetype gotAtClose = -1;
    {
        TFuzzLineSocket s;
        s.SetLineEdit(flags & 1);
        s.SetLineEcho(flags & 2);
        s.SetLineEnd(ends[(flags >> 2) & 3]);
        s.SetLineLimit(limits[(flags >> 4) & 3]);
        s.SetLineMode(true);
        s.OnLineLimitExceeded = [](TCustomWSocket*, int, bool& ClearData) { ClearData = false; };
        s.OnSessionClosed = [&](TCustomWSocket*, uint16_t) {
            closed = true;
            gotAtClose = got.size();
        };
        s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
            char buf[4096];
            int want = readSize == 0 ? int(sizeof(buf)) : readSize;
            const int n = so->Receive(buf, want);
            if (n <= 0)
                return;
            got.append(buf, n);
            if (std::memchr(buf, 0x7F, size_t(n)))
                s.SetLineMode(!s.LineMode());
            if (std::memchr(buf, 0x7E, size_t(n))) {
                readerEnded = true;
                s.Close();
            }
            if (std::memchr(buf, 0x7D, size_t(n))) {
                readerEnded = true;
                s.Abort();
            }
        };
        s.Dup(mine);
        size_t pos = 2;
        while (pos < aSize && peer >= 0) {
            const size_t len = std::min<size_t>(aData[pos], aSize - pos - 1);
            ++pos;
            if (len > 0) {
                ::send(peer, aData + pos, len, MSG_NOSIGNAL);
                sent.append(reinterpret_cast<const char*>(aData + pos), qsizetype(len));
                if (peerGoes && pos + len >= aSize) {
                    ::close(peer);
                    peer = -1;
                }
                // A socket the reader closed has no handle to read from.
                if (s.State() == wsConnected)
                    s.Deliver();
            }
            pos += len;
            // Echoed bytes must not fill the peer's buffer.
            char drain[4096];
            while (peer >= 0 && ::recv(peer, drain, sizeof(drain), MSG_DONTWAIT) > 0) {
            }
        }
        // The peer's close brings the rest: the bytes still on their way,
        // what a mode switch left held and the last unended line.
        if (peer >= 0)
            ::shutdown(peer, SHUT_WR);
        QElapsedTimer wait;
        wait.start();
        while (!closed && wait.elapsed() < 10000)
            QCoreApplication::processEvents();
        if (!closed)
            s.Close();
    }
    QCoreApplication::processEvents();
    if (peer >= 0)
        ::close(peer);
    if (closed && gotAtClose != got.size()) {
        std::fprintf(stderr, "%lld bytes delivered after the close\n", static_cast<long long>(got.size() - gotAtClose));
        std::abort();
    }
    // Without editing the bytes come out once, in order: all of them unless
    // the reader ended the session first.
    if (!(flags & 1) && (closed && !readerEnded ? got != sent : !sent.startsWith(got))) {
        std::fprintf(stderr, "sent %s\ngot  %s\n", sent.toHex().constData(), got.toHex().constData());
        std::abort();
    }
    return 0;
}

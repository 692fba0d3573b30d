// links: vesk_net Qt6::Core
// Line mode splits bytes from the network into lines: any bytes, in any
// pieces, with line mode switched on and off by the reader, must come out
// exactly once and in order (without editing), and never fault.
//   byte 0: bit 0 line editing, bit 1 echo, bits 2-3 the line end ("\r\n",
//           "\n", "ab", "\r\n\r\n"), bits 4-5 the line limit (none, 4, 32, 1000)
//   byte 1: how many bytes the reader takes per read (0: all there are)
//   then pieces: a length byte and that many bytes, each sent on its own;
//   the reader switches line mode over after a read that brings byte 0x7F.
#include "net/wsocket.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gListener = -1;
sockaddr_in gAddr{};

void Setup()
{
    static int argc = 1;
    static char name[] = "fuzz_line_splitter";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    gListener = ::socket(AF_INET, SOCK_STREAM, 0);
    gAddr.sin_family = AF_INET;
    gAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(gListener, reinterpret_cast<sockaddr*>(&gAddr), sizeof(gAddr));
    ::listen(gListener, 16);
    socklen_t l = sizeof(gAddr);
    ::getsockname(gListener, reinterpret_cast<sockaddr*>(&gAddr), &l);
}

class TFuzzLineSocket : public TWSocket
{
public:
    using TWSocket::TWSocket;
    bool Deliver() { return TriggerDataAvailable(0); }
};

// Waits until the socket can read n more bytes (loopback delivers at once,
// but not necessarily before send returns).
void WaitReadable(int aFd, int aBytes)
{
    for (int i = 0; i < 10000; ++i) {
        int n = 0;
        if (::ioctl(aFd, FIONREAD, &n) != 0 || n >= aBytes)
            return;
        ::usleep(10);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    if (gListener < 0)
        Setup();
    if (aSize < 2)
        return 0;
    const uint8_t flags = aData[0];
    const int readSize = aData[1] % 17;
    static const QByteArray ends[] = {"\r\n", "\n", "ab", "\r\n\r\n"};
    static const int limits[] = {0, 4, 32, 1000};

    const int peer = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(peer, reinterpret_cast<sockaddr*>(&gAddr), sizeof(gAddr)) != 0) {
        ::close(peer);
        return 0;
    }
    const int mine = ::accept(gListener, nullptr, nullptr);
    QByteArray sent, got;
    {
        TFuzzLineSocket s;
        s.SetLineEdit(flags & 1);
        s.SetLineEcho(flags & 2);
        s.SetLineEnd(ends[(flags >> 2) & 3]);
        s.SetLineLimit(limits[(flags >> 4) & 3]);
        s.SetLineMode(true);
        s.OnLineLimitExceeded = [](TCustomWSocket*, int, bool& ClearData) { ClearData = false; };
        s.OnDataAvailable = [&](TCustomWSocket* so, uint16_t) {
            char buf[4096];
            int want = readSize == 0 ? int(sizeof(buf)) : readSize;
            const int n = so->Receive(buf, want);
            if (n <= 0)
                return;
            got.append(buf, n);
            if (std::memchr(buf, 0x7F, size_t(n)))
                s.SetLineMode(!s.LineMode());
        };
        s.Dup(mine);
        size_t pos = 2;
        while (pos < aSize) {
            const size_t len = std::min<size_t>(aData[pos], aSize - pos - 1);
            ++pos;
            if (len > 0) {
                ::send(peer, aData + pos, len, MSG_NOSIGNAL);
                sent.append(reinterpret_cast<const char*>(aData + pos), qsizetype(len));
                WaitReadable(mine, int(len));
                s.Deliver();
            }
            pos += len;
            // Echoed bytes must not fill the peer's buffer.
            char drain[4096];
            while (::recv(peer, drain, sizeof(drain), MSG_DONTWAIT) > 0) {
            }
        }
        // What a mode switch left held, then the close's last line.
        for (int i = 0; i < 8 && s.RcvdCnt() > 0; ++i)
            QCoreApplication::processEvents();
        s.Close();
    }
    QCoreApplication::processEvents();
    ::close(peer);
    if (!(flags & 1) && got != sent) {
        // Without editing every byte comes out once, in order.
        std::fprintf(stderr, "sent %s\ngot  %s\n", sent.toHex().constData(), got.toHex().constData());
        std::abort();
    }
    return 0;
}

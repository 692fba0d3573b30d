// links: vesk_net Qt6::Core ZLIB::ZLIB
// Decodes a gzip body of about 100 MB through the content-coding handler
// (written in 64 KiB pieces as a socket delivers it, then completed) beside
// zlib's own inflate over the same bytes. Prints MB/s of coded input (best of
// three runs each), their ratio (target: at least 0.80) and the handler's
// peak memory relative to the coded body (target: below 2.0).
//   bench_gzip_decode [megabytes]
#include "net/http_ccod_zlib.h"
#include "net/http_content_coding.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QTemporaryFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "bench_targets.h"

namespace {

constexpr int Runs = 3;
constexpr int Piece = 64 * 1024;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

long StatusKiB(const char* aKey)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(aKey, 0) == 0)
            return std::atol(line.c_str() + std::char_traits<char>::length(aKey));
    return 0;
}

// Text of pseudo-random words, compressed at level 1 into aFile until the
// coded size reaches aBytes. Returns the decoded size.
int64_t MakeBody(QFile& aFile, int64_t aBytes)
{
    static const char* const kWords[] = {"Licht", "Decke", "Taster", "wall", "switch", "page", "colour",
                                         "LED", "Wohnzimmer", "brightness", "0", "1", "42", "mqtt/topic",
                                         "{\"value\":", "},", "\n"};
    z_stream s{};
    deflateInit2(&s, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::vector<char> in(1 << 20), out(1 << 20);
    uint32_t x = 2463534242u;
    int64_t decoded = 0;
    while (int64_t(s.total_out) < aBytes) {
        size_t n = 0;
        while (n < in.size() - 32) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const char* w = kWords[x % 17];
            while (*w)
                in[n++] = *w++;
            in[n++] = (x >> 8) % 7 ? ' ' : char('a' + (x >> 12) % 26);
        }
        s.next_in = reinterpret_cast<Bytef*>(in.data());
        s.avail_in = uInt(n);
        decoded += int64_t(n);
        do {
            s.next_out = reinterpret_cast<Bytef*>(out.data());
            s.avail_out = uInt(out.size());
            deflate(&s, Z_NO_FLUSH);
            aFile.write(out.data(), qint64(out.size() - s.avail_out));
        } while (s.avail_out == 0);
    }
    int ret;
    do {
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = uInt(out.size());
        ret = deflate(&s, Z_FINISH);
        aFile.write(out.data(), qint64(out.size() - s.avail_out));
    } while (ret != Z_STREAM_END);
    deflateEnd(&s);
    aFile.flush();
    return decoded;
}

struct TRun
{
    double Seconds = 0;
    int64_t Decoded = 0;
    long PeakKiB = 0;
};

// The handler: the body arrives in pieces (not timed), Complete decodes (timed).
TRun HandlerRun(QFile& aFile)
{
    TRun r;
    aFile.seek(0);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long base = StatusKiB("VmRSS:");
    {
        uint8_t sink = 0;
        QIODevice* none = nullptr;
        THttpContCodHandler h(&none, [&](const void* b, int n) {
            r.Decoded += n;
            sink ^= static_cast<const uint8_t*>(b)[n - 1];
        });
        h.SetEnabled(true);
        h.SetMaxDecodedSize(-1);
        h.Prepare(QStringLiteral("gzip"));
        std::vector<char> piece(Piece);
        qint64 n;
        while ((n = aFile.read(piece.data(), Piece)) > 0)
            h.WriteBuffer(piece.data(), int(n));
        const double t0 = Now();
        h.Complete();
        r.Seconds = Now() - t0;
        if (sink == 0xFF)
            std::puts("");
    }
    r.PeakKiB = StatusKiB("VmHWM:") - base;
    return r;
}

// zlib's own inflate over the same bytes held in memory, output discarded.
TRun ZlibRun(const QByteArray& aBody)
{
    TRun r;
    std::vector<Bytef> out(Piece);
    const double t0 = Now();
    z_stream s{};
    inflateInit2(&s, 31);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aBody.constData()));
    s.avail_in = uInt(aBody.size());
    int ret;
    do {
        s.next_out = out.data();
        s.avail_out = uInt(out.size());
        ret = inflate(&s, Z_NO_FLUSH);
        r.Decoded += int64_t(out.size() - s.avail_out);
    } while (ret == Z_OK);
    inflateEnd(&s);
    r.Seconds = Now() - t0;
    if (ret != Z_STREAM_END)
        std::printf("zlib inflate ended with %d\n", ret);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    const int64_t mb = argc > 1 ? std::atoll(argv[1]) : 100;
    QTemporaryFile file;
    if (!file.open()) {
        std::puts("no temporary file");
        return 1;
    }
    const int64_t decoded = MakeBody(file, mb * 1000 * 1000);
    const double coded = double(file.size());
    std::printf("gzip body: %.1f MB coded, %.1f MB decoded\n", coded / 1e6, double(decoded) / 1e6);

    // The handler runs first: its peak is measured before the reference
    // holds the body in memory.
    double tHandler = 1e300;
    long peak = 0;
    for (int i = 0; i < Runs; ++i) {
        const TRun r = HandlerRun(file);
        if (r.Decoded != decoded)
            std::printf("handler decoded %lld bytes instead of %lld\n", (long long)r.Decoded, (long long)decoded);
        tHandler = std::min(tHandler, r.Seconds);
        peak = std::max(peak, r.PeakKiB);
    }
    file.seek(0);
    const QByteArray body = file.readAll();
    double tZlib = 1e300;
    for (int i = 0; i < Runs; ++i) {
        const TRun r = ZlibRun(body);
        if (r.Decoded != decoded)
            std::printf("zlib decoded %lld bytes instead of %lld\n", (long long)r.Decoded, (long long)decoded);
        tZlib = std::min(tZlib, r.Seconds);
    }

    const double ratio = tZlib / tHandler;
    const double memory = double(peak) * 1024.0 / coded;
    std::printf("handler      %8.1f MB/s coded (%8.1f MB/s decoded)\n", coded / 1e6 / tHandler,
                double(decoded) / 1e6 / tHandler);
    std::printf("zlib inflate %8.1f MB/s coded (%8.1f MB/s decoded)\n", coded / 1e6 / tZlib,
                double(decoded) / 1e6 / tZlib);
    TBenchTargets targets;
    targets.AtLeast("speed handler / zlib", ratio, 0.8);
    targets.Below("peak memory / coded body", memory, 2.0);
    return targets.Finish();
}

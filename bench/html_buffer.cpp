// links: vesk_html Qt6::Core
// Decoding speed of the HTML input buffer on 100 MB of UTF-8, Windows-1252
// and Shift-JIS text, beside glibc iconv on the same bytes (bytes/s column).
// Every case decodes once untimed first: the buffer copies the document into
// memory of its own, and the first 100 MB a process takes can cost more than
// the decoding on a virtual machine (the host backs each page on first
// touch), while iconv writes into one small reused buffer.
#include "html/foundation/input_buffer.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

constexpr size_t kTarget = 100u * 1024u * 1024u;

std::string Repeat(const std::string& aPiece)
{
    std::string s;
    s.reserve(kTarget + aPiece.size());
    while (s.size() < kTarget)
        s += aPiece;
    return s;
}

const std::string& Utf8Text()
{
    static const std::string s = Repeat(
        "<p>Größenänderung der Schaltfläche übernehmen: \xE2\x82\xAC 12,50 – "
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text and plain ASCII words.</p>\r\n");
    return s;
}

const std::string& Cp1252Text()
{
    static const std::string s = Repeat(
        "<p>Gr\xF6\xDF" "en\xE4nderung der Schaltfl\xE4" "che \xFC" "bernehmen: \x80 12,50 \x96 "
        "\x84Zitat\x93 and plain ASCII words.</p>\r\n");
    return s;
}

const std::string& ShiftJisText()
{
    static const std::string s = [] {
        std::string piece = "<p>";
        for (int lead = 0x88; lead <= 0x9F; ++lead)
            for (int trail = 0x9F; trail <= 0xFC; trail += 7) {
                piece += char(lead);
                piece += char(trail);
            }
        piece += "\x82\xA0\x82\xA2\x82\xA4 ASCII \xB1\xB2\xB3</p>\r\n";
        return Repeat(piece);
    }();
    return s;
}

void DecodeOwn(benchmark::State& aState, const std::string& (*aMake)(), int aCodePage)
{
    const std::string& aText = aMake();  // built on first use, not at start-up
    const auto decode = [&] {
        TBuffer buf(aText.data(), int(aText.size()), aCodePage, QString());
        uint32_t sum = 0;
        size_t units = 0;
        for (;;) {
            const char16_t ch = buf.NextChar();
            if (ch == 0)
                break;
            sum += ch;
            ++units;
        }
        benchmark::DoNotOptimize(sum);
        return units;
    };
    decode();
    for (auto _ : aState)
        aState.counters["units"] = double(decode());
    aState.SetBytesProcessed(int64_t(aState.iterations()) * int64_t(aText.size()));
}

void DecodeIconv(benchmark::State& aState, const std::string& (*aMake)(), const char* aCharset)
{
    const std::string& aText = aMake();
    std::vector<char> out(4u * 1024u * 1024u);
    const auto decode = [&]() -> size_t {
        iconv_t cd = iconv_open("UTF-16LE", aCharset);
        if (cd == reinterpret_cast<iconv_t>(-1))
            return size_t(-1);
        char* in = const_cast<char*>(aText.data());
        size_t inLeft = aText.size();
        size_t produced = 0;
        while (inLeft > 0) {
            char* o = out.data();
            size_t oLeft = out.size();
            const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
            produced += out.size() - oLeft;
            if (r == size_t(-1) && errno != E2BIG) {
                // Skip an undecodable byte, as the buffer gives U+FFFD for it.
                ++in;
                --inLeft;
            }
        }
        iconv_close(cd);
        benchmark::DoNotOptimize(produced);
        return produced / 2;
    };
    if (decode() == size_t(-1)) {
        aState.SkipWithError("iconv_open failed");
        return;
    }
    for (auto _ : aState)
        aState.counters["units"] = double(decode());
    aState.SetBytesProcessed(int64_t(aState.iterations()) * int64_t(aText.size()));
}

} // namespace

BENCHMARK_CAPTURE(DecodeOwn, Utf8, &Utf8Text, 65001)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(DecodeIconv, Utf8, &Utf8Text, "UTF-8")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(DecodeOwn, Windows1252, &Cp1252Text, 1252)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(DecodeIconv, Windows1252, &Cp1252Text, "CP1252")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(DecodeOwn, ShiftJis, &ShiftJisText, 932)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(DecodeIconv, ShiftJis, &ShiftJisText, "CP932")->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();

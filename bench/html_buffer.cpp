// links: vesk_html Qt6::Core
// Decoding speed of the HTML input buffer, unit by unit through NextChar as
// the tokenizer reads, beside glibc iconv decoding the same bytes into UTF-16
// in the same run: UTF-8, Windows-1252 and every double-byte page (Shift_JIS,
// GBK, Big5, Unified Hangul, EUC-JP, EUC-CN, EUC-KR, GB 18030). The pages
// are markup with ASCII and the page's own characters, drawn from what iconv
// encodes, so both sides decode valid text and must give as many units.
// The two sides alternate, which goes first changing from round to round;
// each is timed by the thread's CPU time (the buffer's copy of the document
// is made before its clock starts), best of the rounds.
// Target: every double-byte page at least 1.5x iconv's speed.
//   bench_html_buffer [megabytes per page, 32] [rounds, 3]
#include "html/foundation/input_buffer.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench_measures.h"
#include "bench_targets.h"

namespace {

// aText from UTF-16LE into aCharset; empty when iconv cannot encode all of it.
std::string Encode(const std::u16string& aText, const char* aCharset)
{
    iconv_t cd = iconv_open(aCharset, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out(aText.size() * 4 + 16, '\0');
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(aText.data()));
    size_t inLeft = aText.size() * 2;
    char* o = out.data();
    size_t oLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    iconv_close(cd);
    if (r == size_t(-1) || inLeft != 0)
        return {};
    out.resize(out.size() - oLeft);
    return out;
}

// A piece of a page: markup and ASCII words around runs of the characters
// of aFrom..aTo that the charset has (every aStep-th one).
std::string Piece(const char* aCharset, char16_t aFrom, char16_t aTo, int aStep)
{
    std::string piece = "<p class=\"text\">";
    int taken = 0;
    for (char32_t c = aFrom; c <= aTo && taken < 600; c += char32_t(aStep)) {
        const std::string bytes = Encode(std::u16string(1, char16_t(c)), aCharset);
        if (bytes.empty())
            continue;
        piece += bytes;
        if (++taken % 40 == 0)
            piece += "</p>\r\n<p>Text 12,50 and a <a href=\"x.htm\">link</a>: ";
    }
    return piece + "</p>\r\n";
}

std::string Repeat(const std::string& aPiece, size_t aSize)
{
    std::string s;
    s.reserve(aSize + aPiece.size());
    while (s.size() < aSize)
        s += aPiece;
    return s;
}

struct TPage
{
    const char* Name;
    int CodePage;
    const char* Charset;
    bool Target;  // held to 1.5x iconv
    std::string Text;
};

// The reader's loop: every unit through NextChar, summed. A function of its
// own at a fixed alignment, because on some processors where this short loop
// lands against the cache lines moves its speed by a fifth, and that would
// come and go with unrelated changes to the program.
__attribute__((noinline, aligned(64))) size_t ReadEveryUnit(TBuffer& aBuffer, uint32_t& aSum)
{
    uint32_t sum = 0;
    size_t units = 0;
    for (;;) {
        const char16_t ch = aBuffer.NextChar();
        if (ch == 0)
            break;
        sum += ch;
        ++units;
    }
    aSum = sum;
    return units;
}

// Units and CPU seconds of our buffer over aPage.
size_t DecodeOwn(const TPage& aPage, double& aSeconds)
{
    TBuffer buf(aPage.Text.data(), int(aPage.Text.size()), aPage.CodePage, QString());
    uint32_t sum = 0;
    const double start = ThreadCpuSeconds();
    const size_t units = ReadEveryUnit(buf, sum);
    aSeconds = ThreadCpuSeconds() - start;
    if (sum == 0x12345678)
        std::puts("");  // keeps the sum alive
    return units;
}

// The same by iconv into a small reused buffer; an undecodable byte is
// skipped as one unit, as the buffer gives U+FFFD for it.
size_t DecodeIconv(const TPage& aPage, double& aSeconds)
{
    static std::vector<char> out(1u << 20);
    iconv_t cd = iconv_open("UTF-16LE", aPage.Charset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return 0;
    char* in = const_cast<char*>(aPage.Text.data());
    size_t inLeft = aPage.Text.size();
    size_t produced = 0;
    const double start = ThreadCpuSeconds();
    while (inLeft > 0) {
        char* o = out.data();
        size_t oLeft = out.size();
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        produced += out.size() - oLeft;
        if (r == size_t(-1) && errno != E2BIG) {
            ++in;
            --inLeft;
            produced += 2;
        }
    }
    aSeconds = ThreadCpuSeconds() - start;
    iconv_close(cd);
    return produced / 2;
}

} // namespace

int main(int argc, char** argv)
{
    const size_t size = size_t(argc > 1 ? std::max(1, std::atoi(argv[1])) : 32) << 20;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<TPage> pages = {
        {"UTF-8", 65001, "UTF-8", false, {}},
        {"Windows-1252", 1252, "CP1252", false, {}},
        {"Shift_JIS (932)", 932, "CP932", true, {}},
        {"GBK (936)", 936, "CP936", true, {}},
        {"Big5 (950)", 950, "CP950", true, {}},
        {"Korean (949)", 949, "CP949", true, {}},
        {"EUC-JP (51932)", 51932, "EUC-JP", true, {}},
        {"EUC-CN (51936)", 51936, "EUC-CN", true, {}},
        {"EUC-KR (51949)", 51949, "EUC-KR", true, {}},
        {"GB 18030 (54936)", 54936, "GB18030", true, {}},
    };
    for (TPage& page : pages) {
        std::string piece;
        switch (page.CodePage) {
        case 1252:
            piece = Piece(page.Charset, 0xC0, 0xFF, 1);
            break;
        case 932:
        case 51932:
            // Kanji, hiragana and half-width katakana.
            piece = Piece(page.Charset, 0x4E00, 0x9FA5, 37) + Piece(page.Charset, 0x3041, 0x3093, 1) +
                    Piece(page.Charset, 0xFF66, 0xFF9D, 1);
            break;
        case 949:
        case 51949:
            piece = Piece(page.Charset, 0xAC00, 0xD7A3, 17) + Piece(page.Charset, 0x4E00, 0x9FA5, 97);
            break;
        default:
            piece = Piece(page.Charset, 0x4E00, 0x9FA5, 31);
            break;
        }
        page.Text = Repeat(piece, size);
    }

    std::printf("%zu MB per page, best of %d rounds, CPU time\n", size >> 20, rounds);
    std::printf("%-18s %12s %12s %8s\n", "page", "buffer MB/s", "iconv MB/s", "ratio");
    TBenchTargets targets;
    for (const TPage& page : pages) {
        double own = 1e300, theirs = 1e300;
        size_t ownUnits = 0, theirUnits = 0;
        double seconds = 0;
        DecodeOwn(page, seconds);  // first touch of the copy's pages, untimed
        for (int r = 0; r < rounds; ++r)
            for (int side = 0; side < 2; ++side) {
                if ((side + r) % 2 == 0) {
                    ownUnits = DecodeOwn(page, seconds);
                    own = std::min(own, seconds);
                } else {
                    theirUnits = DecodeIconv(page, seconds);
                    theirs = std::min(theirs, seconds);
                }
            }
        const double mb = double(page.Text.size()) / 1e6;
        const double ratio = theirs / own;
        std::printf("%-18s %12.1f %12.1f %7.2fx\n", page.Name, mb / own, mb / theirs, ratio);
        if (ownUnits == 0 || ownUnits != theirUnits) {
            std::printf("  units: buffer %zu, iconv %zu\n", ownUnits, theirUnits);
            targets.Failed(page.Name, "the two sides decoded different texts");
        } else if (page.Target) {
            targets.AtLeast(page.Name, ratio, 1.5, "x iconv");
        }
    }
    return targets.Finish();
}

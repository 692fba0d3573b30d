/*
 * Converts text between Unicode and byte code pages. Whole buffers enter at DecodeCodePage and
 * UnicodeToCodePage, which handle the Unicode forms and page 1252 directly and pass other known
 * pages to iconv. A character cut off at the buffer end is reported as a count of left-over bytes:
 * BytesToText carries them into the next call, while CodePageToUnicode turns them into one U+FFFD.
 * The second half is a separate set of decoders for single characters, mostly driven by tables,
 * which the buffer functions do not use. There, too, a code without a character gives U+FFFD.
 */
#include "platform/code_pages.h"

#include "generated/code_page_tables.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

using charset_tables::Cp1252RoundTrip;

const QHash<char16_t, uint8_t>& Cp1252Reverse()
{
    // Built on first use and just read afterwards. It covers bytes 80..9F hex, the one range where
    // page 1252 and Unicode part ways.
    static const QHash<char16_t, uint8_t> table = [] {
        QHash<char16_t, uint8_t> t;
        for (int i = 0x80; i < 0xA0; ++i)
            t.insert(Cp1252RoundTrip[i], uint8_t(i));
        return t;
    }();
    return table;
}

QString DecodeCp1252(const uint8_t* p, int64_t n)
{
    QString out;
    out.resize(n);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (int64_t i = 0; i < n; ++i)
        d[i] = Cp1252RoundTrip[p[i]];
    return out;
}

QByteArray EncodeCp1252(const QString& aText)
{
    QByteArray out;
    out.reserve(aText.size());
    const auto& rev = Cp1252Reverse();
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const char16_t c = aText.at(i).unicode();
        // ASCII and A0..FF have the same numbers in Unicode and pass straight through. The rest
        // needs the reverse table: U+20AC, for example, becomes byte 80.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.append(char(c));
        } else if (auto it = rev.find(c); it != rev.end()) {
            out.append(char(*it));
        } else {
            // One "?" per character, also for a surrogate pair.
            if (QChar::isHighSurrogate(c) && i + 1 < aText.size() && aText.at(i + 1).isLowSurrogate())
                ++i;
            out.append('?');
        }
    }
    return out;
}

void AppendCodePoint(QString& aOut, uint32_t aValue)
{
    // Values above FFFF need two units. U+1F600 gives v = F600 hex: the high half is D800 + 3D =
    // D83D, the low half DC00 + 200 = DE00.
    if (aValue >= 0x10000) {
        const uint32_t v = aValue - 0x10000;
        aOut.append(QChar(char16_t(0xD800 + (v >> 10))));
        aOut.append(QChar(char16_t(0xDC00 + (v & 0x3FF))));
    } else {
        aOut.append(QChar(char16_t(aValue)));
    }
}

// Decodes UTF-8; invalid sequences become U+FFFD. When the input ends inside
// a sequence that is valid so far, decoding stops there and aTail gets the
// number of bytes left over.
QString DecodeUtf8(const uint8_t* p, int64_t n, int& aTail)
{
    QString out;
    // A sequence never yields more UTF-16 units than it has bytes, so n is enough.
    out.reserve(n);
    aTail = 0;
    int64_t i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        const int len = Utf8SequenceLength(b);
        if (len == 1) {
            out.append(QChar(char16_t(b)));
            ++i;
            continue;
        }
        // Zero marks a byte that cannot start a character, such as a stray 80..BF; it costs one
        // replacement and decoding goes on behind it.
        if (len == 0) {
            out.append(QChar(kReplacement));
            ++i;
            continue;
        }
        // The second byte has a narrower range after E0, ED, F0 and F4
        // (no overlong forms, no surrogates, nothing above U+10FFFF).
        uint8_t lo = 0x80, hi = 0xBF;
        if (b == 0xE0) lo = 0xA0;
        else if (b == 0xED) hi = 0x9F;
        else if (b == 0xF0) lo = 0x90;
        else if (b == 0xF4) hi = 0x8F;
        // Keeps the payload bits of the lead byte: the mask is 1F, 0F or 07 for two, three or four
        // bytes. E2 82 AC starts as 2, becomes 82 and ends as 20AC.
        uint32_t value = b & (0xFF >> (len + 1));
        int k = 1;
        bool bad = false;
        for (; k < len; ++k) {
            if (i + k >= n)
                break;
            const uint8_t c = p[i + k];
            if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) {
                bad = true;
                break;
            }
            value = (value << 6) | (c & 0x3F);
        }
        if (bad) {
            // One U+FFFD stands for the lead byte and the bytes accepted after it. The offending
            // byte is not skipped but read again as a possible start, so E2 82 41 gives U+FFFD and
            // then A.
            out.append(QChar(kReplacement));
            i += k;
            continue;
        }
        if (k < len) { // ran out of input: an incomplete character
            // Counts from the lead byte, so that the next call sees the whole character: F0 9F 98
            // at the end leaves 3.
            aTail = int(n - i);
            break;
        }
        AppendCodePoint(out, value);
        i += len;
    }
    return out;
}

QByteArray EncodeUtf8(const QString& aText)
{
    QByteArray out;
    // One unit takes at most 3 bytes; a surrogate pair takes 4 for its two units.
    out.reserve(aText.size() * 3);
    const qsizetype n = aText.size();
    for (qsizetype i = 0; i < n; ++i) {
        uint32_t c = aText.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && aText.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), aText.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = kReplacement; // a lone half cannot be written in UTF-8
        }
        if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        } else {
            // Four bytes carry 3 + 6 + 6 + 6 bits: U+1F600 becomes F0 9F 98 80.
            out.append(char(0xF0 | (c >> 18)));
            out.append(char(0x80 | ((c >> 12) & 0x3F)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Names under which the system converter (iconv) knows the other common code pages.
const char* CodePageName(uint32_t aCodePage)
{
    // The callers deal with pages 0 and 1252 and the Unicode pages before they ask here. A null
    // result means the page is not supported, and they return an empty result. 20932 and 51932
    // share one converter.
    switch (aCodePage) {
    case 874: return "CP874";
    case 932: return "SHIFT_JIS";
    case 936: return "GBK";
    case 949: return "CP949";
    case 950: return "BIG5";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 20932: return "EUC-JP";
    case 51932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28593: return "ISO-8859-3";
    case 28594: return "ISO-8859-4";
    case 28595: return "ISO-8859-5";
    case 28596: return "ISO-8859-6";
    case 28597: return "ISO-8859-7";
    case 28598: return "ISO-8859-8";
    case 28599: return "ISO-8859-9";
    case 28603: return "ISO-8859-13";
    case 28605: return "ISO-8859-15";
    case 20127: return "ASCII";
    default: return nullptr;
    }
}

// Page 0 stands for the system default, which DefaultCodePage fixes at 1252 whatever the locale
// is.
bool IsSystemCodePage(uint32_t aCodePage) { return aCodePage == 0 || aCodePage == CP_WINDOWS_1252; }

class TIconv
{
public:
    // iconv_open reports failure as handle -1, not as null, so Valid has to be asked before the
    // handle is used.
    TIconv(const char* aTo, const char* aFrom) : fHandle(iconv_open(aTo, aFrom)) {}
    ~TIconv()
    {
        if (Valid())
            iconv_close(fHandle);
    }
    bool Valid() const { return fHandle != iconv_t(-1); }
    iconv_t Handle() const { return fHandle; }

private:
    iconv_t fHandle;
};

// Other code pages go through iconv: an invalid byte becomes U+FFFD, input
// that ends inside a character is left over for the next buffer.
QString DecodeNamed(const char* aName, const uint8_t* p, int64_t n, int& aTail)
{
    aTail = 0;
    // Naming the byte order keeps iconv from putting a byte order mark in front of the output.
    TIconv cd("UTF-16LE", aName);
    if (!cd.Valid())
        return QString();
    QString out;
    std::vector<char16_t> buf(size_t(n) * 2 + 8);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(p));
    size_t inLeft = size_t(n);
    while (inLeft > 0) {
        char* dst = reinterpret_cast<char*>(buf.data());
        size_t dstLeft = buf.size() * 2;
        const size_t r = iconv(cd.Handle(), &in, &inLeft, &dst, &dstLeft);
        // iconv may have converted part of the input before it stopped, so that output is saved
        // before the error is looked at. After E2BIG the loop runs again with the whole buffer
        // free.
        out.append(QStringView(buf.data(), qsizetype((buf.size() * 2 - dstLeft) / 2)).toString());
        if (r != size_t(-1))
            break;
        if (errno == EINVAL) {
            // Counts the bytes of the unfinished character; a caller that decodes in pieces has to
            // present them again.
            aTail = int(inLeft);
            break;
        }
        if (errno == EILSEQ) {
            out.append(QChar(kReplacement));
            // Steps over one byte, or the loop would meet the same error for ever. The call below
            // then resets the converter, so that no state from the bad sequence affects what
            // follows.
            ++in;
            --inLeft;
            iconv(cd.Handle(), nullptr, nullptr, nullptr, nullptr);
        } else if (errno != E2BIG) {
            break;
        }
    }
    return out;
}

QByteArray EncodeNamed(const char* aName, const QString& aText)
{
    TIconv cd(aName, "UTF-16LE");
    if (!cd.Valid())
        return QByteArray();
    QByteArray out;
    // Four bytes for each unit usually suffice for one pass; if not, E2BIG starts another one.
    std::vector<char> buf(size_t(aText.size()) * 4 + 16);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(aText.utf16()));
    size_t inLeft = size_t(aText.size()) * 2;
    while (inLeft > 0) {
        char* dst = buf.data();
        size_t dstLeft = buf.size();
        const size_t r = iconv(cd.Handle(), &in, &inLeft, &dst, &dstLeft);
        out.append(buf.data(), qsizetype(buf.size() - dstLeft));
        if (r != size_t(-1))
            break;
        if (errno == EILSEQ || errno == EINVAL) {
            // Not in the code page: one "?" for the character (both halves of a pair).
            out.append('?');
            // iconv leaves in at the character it refused. A high surrogate with at least 4 bytes
            // left is skipped as a pair; a lone one at the very end takes 2 bytes.
            const char16_t c = *reinterpret_cast<const char16_t*>(in);
            const size_t skip = (QChar::isHighSurrogate(c) && inLeft >= 4) ? 4 : 2;
            in += std::min(skip, inLeft);
            inLeft -= std::min(skip, inLeft);
            iconv(cd.Handle(), nullptr, nullptr, nullptr, nullptr);
        } else if (errno != E2BIG) {
            break;
        }
    }
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    iconv(cd.Handle(), nullptr, nullptr, &dst, &dstLeft); // shift sequences back to the initial state
    out.append(buf.data(), qsizetype(buf.size() - dstLeft));
    return out;
}

} // namespace

uint32_t DefaultCodePage() { return CP_WINDOWS_1252; }

void GetSystemAnsiCodePage(uint32_t& CodePage) { CodePage = DefaultCodePage(); }

int Utf8SequenceLength(uint8_t aLeadByte)
{
    if (aLeadByte < 0x80) return 1;
    if (aLeadByte >= 0xC2 && aLeadByte <= 0xDF) return 2;
    if (aLeadByte >= 0xE0 && aLeadByte <= 0xEF) return 3;
    if (aLeadByte >= 0xF0 && aLeadByte <= 0xF4) return 4;
    // Left are 80..BF, which continue a character, C0 and C1, which could start nothing but
    // overlong forms, and F5..FF, which lie beyond U+10FFFF.
    return 0;
}

void SwapBuffer16(void* aBuffer, int64_t aCount)
{
    // aCount is the number of two-byte units, not of bytes. Swapping byte by byte makes the
    // alignment of the buffer irrelevant.
    auto* p = static_cast<uint8_t*>(aBuffer);
    for (int64_t i = 0; i < aCount; ++i, p += 2)
        std::swap(p[0], p[1]);
}

void SwapBuffer32(void* aBuffer, int64_t aCount)
{
    // Here aCount counts four-byte values; 01 02 03 04 becomes 04 03 02 01.
    auto* p = static_cast<uint8_t*>(aBuffer);
    for (int64_t i = 0; i < aCount; ++i, p += 4) {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }
}

QString DecodeCodePage(const void* aBytes, int64_t aCount, uint32_t aCodePage, int& aBytesLeft)
{
    aBytesLeft = 0;
    if (!aBytes || aCount <= 0)
        return QString();
    const auto* p = static_cast<const uint8_t*>(aBytes);
    switch (aCodePage) {
    case CP_UTF16_LE:
    case CP_UTF16_BE: {
        // An odd last byte is not decoded but reported: 5 bytes give 2 units and aBytesLeft 1.
        // Surrogate halves are copied without a check.
        const int64_t units = aCount / 2;
        aBytesLeft = int(aCount % 2);
        QString out;
        out.resize(units);
        // The bytes are taken in host order, which fits the little-endian page on a little-endian
        // machine; the big-endian page is swapped in place afterwards.
        std::memcpy(out.data(), p, size_t(units * 2));
        if (aCodePage == CP_UTF16_BE)
            SwapBuffer16(out.data(), units);
        return out;
    }
    case CP_UTF32_LE:
    case CP_UTF32_BE: {
        const int64_t values = aCount / 4;
        aBytesLeft = int(aCount % 4);
        QString out;
        out.reserve(values);
        for (int64_t i = 0; i < values; ++i) {
            uint32_t v;
            // Copied and not read through a cast pointer, because p need not be aligned for 32-bit
            // access.
            std::memcpy(&v, p + 4 * i, 4);
            if (aCodePage == CP_UTF32_BE)
                v = Swap32(v);
            // Values outside Unicode and surrogate values are not characters.
            if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
                v = kReplacement;
            AppendCodePoint(out, v);
        }
        return out;
    }
    case CP_UTF8_CODEPAGE:
        return DecodeUtf8(p, aCount, aBytesLeft);
    default:
        break;
    }
    if (IsSystemCodePage(aCodePage))
        return DecodeCp1252(p, aCount);
    if (const char* name = CodePageName(aCodePage))
        return DecodeNamed(name, p, aCount, aBytesLeft);
    // An unknown page gives an empty text and no left-over bytes, just as empty input does.
    return QString();
}

QString CodePageToUnicode(const void* aBytes, int64_t aLength, uint32_t aCodePage)
{
    int left = 0;
    // However many bytes are left, one U+FFFD is added: the UTF-8 bytes 41 E2 82 give A and
    // U+FFFD.
    QString s = DecodeCodePage(aBytes, aLength, aCodePage, left);
    if (left > 0)
        s.append(QChar(kReplacement)); // a whole buffer: a cut character is an error
    return s;
}

QString CodePageToUnicode(const QByteArray& aBytes, uint32_t aCodePage)
{
    return CodePageToUnicode(aBytes.constData(), aBytes.size(), aCodePage);
}

QByteArray UnicodeToCodePage(const QString& aText, uint32_t aCodePage, bool)
{
    if (aText.isEmpty())
        return QByteArray();
    switch (aCodePage) {
    case CP_UTF8_CODEPAGE:
        return EncodeUtf8(aText);
    case CP_UTF16_LE:
    case CP_UTF16_BE: {
        // The units are copied as they are, so a lone surrogate survives here, while the UTF-8 and
        // UTF-32 branches replace it by U+FFFD.
        QByteArray out(reinterpret_cast<const char*>(aText.utf16()), aText.size() * 2);
        if (aCodePage == CP_UTF16_BE)
            SwapBuffer16(out.data(), aText.size());
        return out;
    }
    case CP_UTF32_LE:
    case CP_UTF32_BE: {
        QByteArray out;
        for (qsizetype i = 0; i < aText.size(); ++i) {
            uint32_t c = aText.at(i).unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < aText.size() && aText.at(i + 1).isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), aText.at(++i).unicode());
            else if (QChar::isSurrogate(c))
                c = kReplacement;
            if (aCodePage == CP_UTF32_BE)
                c = Swap32(c);
            out.append(reinterpret_cast<const char*>(&c), 4);
        }
        return out;
    }
    default:
        break;
    }
    if (IsSystemCodePage(aCodePage))
        return EncodeCp1252(aText);
    if (const char* name = CodePageName(aCodePage))
        return EncodeNamed(name, aText);
    return QByteArray();
}

QByteArray Utf8Encode8(const QString& aText) { return UnicodeToCodePage(aText, CP_UTF8_CODEPAGE, true); }

QString BytesToText(const QByteArray& aBytes, int64_t aStart, uint32_t aCodePage, int64_t aLength,
                    QByteArray& aRemainder)
{
    // Clamping permits positions beyond the end: start then becomes the size and length 0, so just
    // the remainder is decoded.
    const int64_t start = std::clamp<int64_t>(aStart, 0, aBytes.size());
    const int64_t length = std::clamp<int64_t>(aLength, 0, aBytes.size() - start);
    // Bytes kept from the previous call go in front. If E2 82 AC is split after the second byte,
    // the first call leaves two bytes in aRemainder and the next one yields U+20AC. Successive
    // pieces of a text therefore need the same aRemainder and the same code page.
    QByteArray work = aRemainder;
    work.append(aBytes.constData() + start, length);
    int left = 0;
    QString s = DecodeCodePage(work.constData(), work.size(), aCodePage, left);
    aRemainder = work.right(left);
    return s;
}

// ---------------------------------------------------------------------------
// Single bytes

using namespace charset_tables;

namespace {

const char16_t* FindMap(const TCodePageMap* aMaps, int aCount, int32_t aCodePage)
{
    for (int i = 0; i < aCount; ++i)
        if (aMaps[i].CodePage == aCodePage)
            return aMaps[i].Map;
    return nullptr;
}

char16_t DecodeIsoTable(const char16_t* aTable, uint8_t b)
{
    // Below A0 byte and character are equal in these sets, so the tables start at A0.
    return b < 0xA0 ? b : aTable[b - 0xA0];
}

} // namespace

// This lookup and the three below give a pointer to a shared table, or nullptr when the page has
// no table of that kind.
const char16_t* HighMapOf(int32_t aCodePage) { return FindMap(HighMaps, HighMapCount, aCodePage); }
const char16_t* IsoMapOf(int32_t aCodePage) { return FindMap(IsoMaps, IsoMapCount, aCodePage); }
const char16_t* PlatformMapOf(int32_t aCodePage) { return FindMap(PlatformMaps, PlatformMapCount, aCodePage); }
const char16_t* SingleByteMapOf(int32_t aCodePage) { return aCodePage == 29001 ? SingleByteMap29001 : nullptr; }

char16_t DecodeAscii(uint8_t b)
{
    return b < 0x80 ? b : kReplacement;
}

char16_t DecodeJisX0201(uint8_t b)
{
    if (b < 0x80) {
        // JIS X 0201 has the yen sign at 5C and the overline at 7E, where ASCII has backslash and
        // tilde.
        if (b == 0x5C)
            return 0x00A5;
        if (b == 0x7E)
            return 0x203E;
        return b;
    }
    // Halfwidth katakana stand in the same order in Unicode: A1 + FEC0 = FF61, and DF gives FF9F.
    if (b >= 0xA1 && b <= 0xDF)
        return static_cast<char16_t>(b + 0xFEC0);
    return kReplacement;
}

char16_t DecodeCp858(uint8_t b)
{
    if (b < 0x80)
        return b;
    // The euro sign at D5 is the one difference from the table of page 850.
    if (b == 0xD5)
        return 0x20AC;
    return HighMap850[b - 0x80];
}

char16_t DecodeCp922(uint8_t b)
{
    // The table holds three runs of 16 entries in a row, for A0..AF, D0..DF and F0..FF, so D1
    // reads entry 17. Other bytes equal their character.
    if (b >= 0xA0 && b <= 0xAF)
        return Cp922Table[b - 0xA0];
    if (b >= 0xD0 && b <= 0xDF)
        return Cp922Table[16 + b - 0xD0];
    if (b >= 0xF0)
        return Cp922Table[32 + b - 0xF0];
    return b;
}

char16_t DecodeIso8859_5(uint8_t b)
{
    if (b <= 0xA0 || b == 0xAD)
        return b;
    if (b == 0xF0)
        return 0x2116;
    if (b == 0xFD)
        return 0x00A7;
    // Cyrillic lies at a fixed distance, B0 + 360 = 0410. The soft hyphen, the numero sign and the
    // section sign do not follow it, so they are tested first.
    return static_cast<char16_t>(b + 0x360);
}

char16_t DecodeIso8859_6(uint8_t b) { return DecodeIsoTable(Iso8859Table28596, b); }
char16_t DecodeIso8859_7(uint8_t b) { return DecodeIsoTable(Iso8859Table28597, b); }
char16_t DecodeIso8859_8(uint8_t b) { return DecodeIsoTable(Iso8859Table28598, b); }
char16_t DecodeIso8859_9(uint8_t b) { return DecodeIsoTable(Iso8859Table28599, b); }
char16_t DecodeIso8859_15(uint8_t b) { return DecodeIsoTable(Iso8859Table28605, b); }

char16_t DecodeIso8859_11(uint8_t b)
{
    if (b <= 0xA0)
        return b;
    // The Thai letters keep their order: A1 becomes 0E01 and FB becomes 0E5B. DB..DE and FC..FF
    // are unassigned and end as U+FFFD.
    if ((b >= 0xA1 && b <= 0xDA) || (b >= 0xDF && b <= 0xFB))
        return static_cast<char16_t>(b + 0xD60);
    return kReplacement;
}

// ---------------------------------------------------------------------------
// Double bytes

namespace {

// The order must match the values of TCharSet94, because DecodeSet94 uses them as the index.
const char16_t* const kSets94[] = {JisX0208Table, JisX0212Table, Gb2312Table,
                                   Ksc5601Table,  Cns11643Plane1Table, Cns11643Plane2Table};

// Rows outside a set's valid rows hold U+FFFD in its table.
inline char16_t Decode94(const char16_t* aTable, int aRow, int aColumn)
{
    if (aRow < 0x21 || aRow > 0x7E || aColumn < 0x21 || aColumn > 0x7E)
        return kReplacement;
    // Rows and columns count from 21 hex, with 94 columns to a row: row 30, column 21 reads entry
    // 15 * 94 = 1410. The range check above keeps the index inside the table.
    return aTable[(aRow - 0x21) * 94 + (aColumn - 0x21)];
}

inline int TrailPos190(int b)  // trail 40..7E, 80..FE -> 0..189
{
    if (b >= 0x40 && b <= 0x7E)
        return b - 0x40;
    if (b >= 0x80 && b <= 0xFE)
        return b - 0x41;
    return -1;
}

inline int Big5Pos(int b)  // trail 40..7E, A1..FE -> 0..156
{
    // Closes the gap between the two trail ranges: 7E gives 62 and A1 gives 63.
    if (b >= 0x40 && b <= 0x7E)
        return b - 0x40;
    if (b >= 0xA1 && b <= 0xFE)
        return b - 0x62;
    return -1;
}

inline int UhcPos(int b)  // trail 41..5A, 61..7A, 81..FE -> 0..177
{
    // Each range continues where the previous one stops: 5A gives 25, 61 gives 26, 7A gives 51 and
    // 81 gives 52.
    if (b >= 0x41 && b <= 0x5A)
        return b - 0x41;
    if (b >= 0x61 && b <= 0x7A)
        return b - 0x47;
    if (b >= 0x81 && b <= 0xFE)
        return b - 0x4D;
    return -1;
}

int DecodeCp936Int(int a, int b)
{
    char16_t r = kReplacement;
    // A row has 191 columns for trails 40..FE. The column of 7F is counted although that trail is
    // refused, so the offset needs no correction.
    if (a >= 0x81 && a <= 0xFE && b >= 0x40 && b <= 0xFE && b != 0x7F)
        r = Cp936Table[(a - 0x81) * 191 + (b - 0x40)];
    // The table comes first; the user-defined areas serve just the codes it leaves open.
    if (r != kReplacement)
        return r;
    // User-defined areas in the Private Use Area.
    if ((a == 0xA1 || a == 0xA2) && b >= 0x40 && b <= 0xA0 && b != 0x7F)
        return 0xE4C6 + 96 * (a - 0xA1) + (b < 0x80 ? b - 0x40 : b - 0x41);
    // The three areas join without a gap: leads AA..AF fill E000..E233, F8..FE go on at E000 + 94
    // * 6 = E234 and end at E4C5, and A1 40 above starts at E4C6.
    if (a >= 0xAA && a <= 0xAF && b >= 0xA1 && b <= 0xFE)
        return 0xE000 + 94 * (a - 0xAA) + (b - 0xA1);
    if (a >= 0xF8 && a <= 0xFE && b >= 0xA1 && b <= 0xFE)
        return 0xE000 + 94 * (a - 0xF2) + (b - 0xA1);
    return kReplacement;
}

} // namespace

char16_t DecodeSet94(TCharSet94 aSet, int aRow, int aColumn)
{
    return Decode94(kSets94[static_cast<int>(aSet)], aRow, aColumn);
}

char16_t DecodeJisX0208(uint8_t aRow, uint8_t aColumn) { return Decode94(JisX0208Table, aRow, aColumn); }
char16_t DecodeJisX0212(uint8_t aRow, uint8_t aColumn) { return Decode94(JisX0212Table, aRow, aColumn); }
char16_t DecodeGb2312(uint8_t aRow, uint8_t aColumn) { return Decode94(Gb2312Table, aRow, aColumn); }
char16_t DecodeKsc5601(uint8_t aRow, uint8_t aColumn) { return Decode94(Ksc5601Table, aRow, aColumn); }
char16_t DecodeCns11643Plane1(uint8_t aRow, uint8_t aColumn) { return Decode94(Cns11643Plane1Table, aRow, aColumn); }
char16_t DecodeCns11643Plane2(uint8_t aRow, uint8_t aColumn) { return Decode94(Cns11643Plane2Table, aRow, aColumn); }

// Code page 932's own values, not JIS X 0208's where the two differ (81 60
// is U+FF5E, not U+301C).
const char16_t* Cp932PairTable()
{
    // Ties the table size to leads 81..FC; DecodeCp932 computes its index with the same row
    // length.
    static_assert(sizeof(Cp932Table) / sizeof(Cp932Table[0]) == (0xFC - 0x81 + 1) * Cp932PairTrails);
    return Cp932Table;
}

char16_t DecodeCp932(int a, int b)
{
    if (a < 0x81 || a > 0xFC || b < 0x40 || b > 0xFC)
        return kReplacement;
    return Cp932Table[(a - 0x81) * Cp932PairTrails + (b - 0x40)];
}

char16_t DecodeCp936(uint8_t aLead, uint8_t aTrail)
{
    return static_cast<char16_t>(DecodeCp936Int(aLead, aTrail));
}

char16_t DecodeCp949(int a, int b)
{
    if (a >= 0x81 && a <= 0xA0) {
        const int pos = UhcPos(b);
        return pos >= 0 ? Uhc1Table[(a - 0x81) * 178 + pos] : kReplacement;
    }
    if (a >= 0xA1 && a <= 0xC6) {
        if (b >= 0xA1 && b <= 0xFE) {
            if (a == 0xA2 && b == 0xE8)
                return kReplacement;
            // Taking 80 off both bytes gives the row and column of the 94 by 94 set: B0 A1 becomes
            // 30 21.
            return Decode94(Ksc5601Table, a - 0x80, b - 0x80);
        }
        const int pos = UhcPos(b);
        // Trails from A1 up were handled above, which leaves 26 + 26 + 32 = 84 positions in a row,
        // not 178.
        if (pos < 0 || pos >= 84)
            return kReplacement;
        const int idx = (a - 0xA1) * 84 + pos;
        // The table stops inside lead C6: 37 * 84 + 18 = 3126, so C6 52 is the last code it holds.
        return idx < 3126 ? Uhc2Table[idx] : kReplacement;
    }
    if (a >= 0xC7 && a <= 0xFD)
        return Decode94(Ksc5601Table, a - 0x80, b - 0x80);
    // Lead FE: user-defined area.
    if (a == 0xFE && b >= 0xA1 && b <= 0xFE)
        return static_cast<char16_t>(0xE000 + (b - 0xA1));
    return kReplacement;
}

char16_t DecodeCp950(int a, int b)
{
    const int pos = Big5Pos(b);
    if (pos < 0 || a < 0xA1 || a > 0xF9)
        return kReplacement;
    if (a <= 0xA2)
        return Big5Table[157 * (a - 0xA1) + pos];
    const int code = a * 256 + b;
    if (code >= 0xC800 && code <= 0xC8FE)
        return kReplacement;
    // Has to come before the index test below, which ends at 13931, that is F9 D5; F9 D6 already
    // has index 13932.
    if (code >= 0xF9D6 && code <= 0xF9FE)
        return Big5Table[157 * (0xF9 - 0xA1) + pos];
    if (code == 0xA3E1)
        return 0x20AC;
    if (code >= 0xC6A1 && code <= 0xC6FE)
        return kReplacement;
    const int idx = 157 * (a - 0xA1) + pos;
    // The gap from 6121 to 6279 covers C7 FD to C8 FE; index 6280 is C9 40.
    if (idx < 6121 || (idx >= 6280 && idx <= 13931))
        return Big5Table[idx];
    return kReplacement;
}

// The two-byte codes as GB 18030 assigns them: code page 936's, its
// additions, and every user-defined row in the Private Use Area.
char16_t DecodeGb18030(int a, int b)
{
    if (a < 0x81 || a > 0xFE || b < 0x40 || b > 0xFE)
        return kReplacement;
    return Gb18030Table[(a - 0x81) * 191 + (b - 0x40)];
}

int32_t DecodeGb18030FourByte(int a, int b, int c, int d)
{
    if (b < 0x30 || b > 0x39 || c < 0x81 || c > 0xFE || d < 0x30 || d > 0x39)
        return kReplacement;
    // The last three bytes form one number: d has 10 values, c 126 and b 10. A step of c therefore
    // counts 10, a step of b 1260 and a step of the lead byte 12600.
    const int tail = (b - 0x30) * 1260 + (c - 0x81) * 10 + (d - 0x30);
    if (a >= 0x81 && a <= 0x84) {
        const int idx = (a - 0x81) * 12600 + tail;
        // The limit 39419 is the code 84 31 A4 39: 3 * 12600 + 1260 + 35 * 10 + 9.
        if (idx > 39419)
            return kReplacement;
        const TGb18030Range* end = Gb18030Ranges + Gb18030RangeCount;
        // Finds the first range that starts after idx, so the one before it is the sole candidate.
        // This needs ranges sorted by First; Last is inclusive, and an idx in a gap between ranges
        // is refused.
        const TGb18030Range* r =
            std::upper_bound(Gb18030Ranges, end, idx, [](int v, const TGb18030Range& x) { return v < x.First; });
        if (r == Gb18030Ranges)
            return kReplacement;
        --r;
        if (idx > r->Last)
            return kReplacement;
        return idx + r->Offset;
    }
    if (a >= 0x90 && a <= 0xE3) {
        // Beyond the BMP: linear from U+10000.
        const int32_t value = 0x10000 + (a - 0x90) * 12600 + tail;
        // 90 30 81 30 gives U+10000 and E3 32 9A 35 gives U+10FFFF; codes after that one exceed
        // Unicode and are refused.
        return value <= 0x10FFFF ? value : kReplacement;
    }
    return kReplacement;
}

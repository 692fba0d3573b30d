#include "html/foundation/char_converters.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <utility>

// ---------------------------------------------------------------------------
// UTF-8

void TBuffConvUTF8::AssignState(const TBuffConverter& aSource)
{
    TBuffConverter::AssignState(aSource);
    const auto* src = dynamic_cast<const TBuffConvUTF8*>(&aSource);
    FLowPending = src ? src->FLowPending : false;
}

namespace {

// The range of the first continuation unit after a UTF-8 lead; later ones
// are 80..BF. Leads outside C2..F4 start no sequence (count 0).
struct TUtf8Lead
{
    int Count;
    uint32_t Value;
    char16_t Lower;
    char16_t Upper;
};

inline TUtf8Lead Utf8Lead(char16_t b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return {1, b & 0x1Fu, 0x80, 0xBF};
    if (b >= 0xE0 && b <= 0xEF)
        // Neither overlong forms (E0) nor surrogates (ED).
        return {2, b & 0x0Fu, char16_t(b == 0xE0 ? 0xA0 : 0x80), char16_t(b == 0xED ? 0x9F : 0xBF)};
    if (b >= 0xF0 && b <= 0xF4)
        return {3, b & 0x07u, char16_t(b == 0xF0 ? 0x90 : 0x80), char16_t(b == 0xF4 ? 0x8F : 0xBF)};
    return {0, 0, 0, 0};
}

} // namespace

// Invalid input gives U+FFFD per maximal part of a sequence, as browsers
// show it: a unit that cannot continue the sequence is not taken, so it
// starts the next character.
char16_t TBuffConvUTF8::NextChar()
{
    const int us = UnitSize();
    if (FLowPending) {
        // Second half of a 4-byte sequence: decode it again from its lead.
        FLowPending = false;
        const TBuffPointer saved = FPos;
        FPos.BytePtr -= us;
        const TUtf8Lead lead = Utf8Lead(ReadUnit());
        if (lead.Count == 3) {
            uint32_t value = lead.Value;
            char16_t lower = lead.Lower, upper = lead.Upper;
            bool ok = true;
            for (int i = 0; i < 3 && ok; ++i) {
                const char16_t c = ReadUnit();
                ok = c >= lower && c <= upper;
                value = (value << 6) | (c & 0x3F);
                lower = 0x80;
                upper = 0xBF;
            }
            if (ok)
                return static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        }
        FPos = saved;
    }

    const char16_t b = ReadUnit();
    if (b < 0x80)
        return b;
    const TUtf8Lead lead = Utf8Lead(b);
    if (lead.Count == 0)
        return 0xFFFD;
    const TBuffPointer afterLead = FPos;
    uint32_t value = lead.Value;
    char16_t lower = lead.Lower, upper = lead.Upper;
    for (int i = 0; i < lead.Count; ++i) {
        const TBuffPointer before = FPos;
        const char16_t c = ReadUnit();
        if (c < lower || c > upper) {
            FPos = before;  // not part of this sequence: read again as the next character
            return 0xFFFD;
        }
        value = (value << 6) | (c & 0x3F);
        lower = 0x80;
        upper = 0xBF;
    }
    if (lead.Count == 3) {
        // Surrogate pair: the high half now, the low half on the next call.
        FLowPending = true;
        FPos = afterLead;
        return static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
    }
    return static_cast<char16_t>(value);
}

namespace {

// Decodes UTF-8 bytes from aP while there is room and the text is ASCII or
// well-formed two- and three-byte forms of the BMP outside the surrogates;
// stops before anything else (four-byte forms, invalid and cut-off input).
// Every unit that took more than one byte gets its odd-list entry (index,
// byte offset after it from aStart).
inline void DecodeUtf8Run(const uint8_t*& aP, const uint8_t* const aEnd, char16_t*& aOut,
                          char16_t* const aOutEnd, uint32_t*& aOdd, const char16_t* const aUnits,
                          const uint8_t* const aStart)
{
    const uint8_t* p = aP;
    char16_t* out = aOut;
    uint32_t* odd = aOdd;
    for (;;) {
#if defined(__SSE2__)
        if (aEnd - p >= 16 && aOutEnd - out >= 16) {
            // Sixteen bytes widened and stored at once (there is room for
            // them); only the ASCII ones at the front count.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
            const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
            if (high == 0) {
                p += 16;
                out += 16;
                continue;
            }
            const unsigned ascii = static_cast<unsigned>(__builtin_ctz(high));
            p += ascii;
            out += ascii;
        } else
#endif
        {
            if (p >= aEnd || out >= aOutEnd)
                break;
            if (*p < 0x80) {
                *out++ = *p++;
                continue;
            }
        }
        // Multi-byte forms, as long as they follow each other.
        do {
            const uint32_t b = p[0];
            if (b - 0xC2u <= 0xDFu - 0xC2u) {
                if (aEnd - p < 2 || (p[1] & 0xC0) != 0x80)
                    goto stop;
                *out = static_cast<char16_t>(((b & 0x1F) << 6) | (p[1] & 0x3Fu));
                p += 2;
            } else if (b - 0xE0u <= 0xEFu - 0xE0u) {
                if (aEnd - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
                    goto stop;
                const uint32_t v = ((b & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
                if (v < 0x800 || (v - 0xD800u) <= 0x7FFu)
                    goto stop;
                *out = static_cast<char16_t>(v);
                p += 3;
            } else {
                goto stop;
            }
            *odd++ = (static_cast<uint32_t>(out - aUnits) << 16) | static_cast<uint32_t>(p - aStart);
            ++out;
        } while (p < aEnd && *p >= 0x80 && out < aOutEnd);
    }
stop:
    aP = p;
    aOut = out;
    aOdd = odd;
}

} // namespace

int TBuffConvUTF8::DecodeBlock(TBuffBlock& aBlock)
{
    if (UnitSize() != 1)
        return DecodeBlockBy([this] { return TBuffConvUTF8::NextChar(); }, [] { return false; }, aBlock);
    // Bytes: runs of ASCII and well-formed BMP forms in the tight loop;
    // everything else (four-byte forms, invalid and cut-off input, a waiting
    // low half) one unit through NextChar.
    BeginBlock(aBlock);
    char16_t* const units = aBlock.Units;
    char16_t* out = units;
    // Offsets are kept in 16 bits: at most 4,096 units of at most six bytes.
    char16_t* const outEnd = units + std::min(aBlock.Max, 4096);
    uint32_t* odd = aBlock.Odd;
    const uint8_t* const start = FPos.BytePtr;
    const uint8_t* p = start;
    const uint8_t* const end = FEnd.BytePtr;
    while (out < outEnd && p < end) {
        if (!FLowPending) {
            DecodeUtf8Run(p, end, out, outEnd, odd, units, start);
            if (out >= outEnd || p >= end)
                break;
        }
        FPos.BytePtr = p;
        *out = TBuffConvUTF8::NextChar();
        const ptrdiff_t took = FPos.BytePtr - p;
        p = FPos.BytePtr;
        if (took != 1)
            *odd++ = (static_cast<uint32_t>(out - units) << 16) | static_cast<uint32_t>(p - start);
        ++out;
        if (took == 0)
            break;  // a unit that reads nothing: never loop on it
    }
    const int n = static_cast<int>(out - units);
    aBlock.OddCount = static_cast<int>(odd - aBlock.Odd);
    aBlock.Extra = static_cast<int32_t>(p - start) - n;
    FPos.BytePtr = p;
    return n;
}

// ---------------------------------------------------------------------------
// UTF-7

namespace {

bool IsUtf7Direct(char16_t ch)
{
    if (ch == 9 || ch == 10 || ch == 13 || ch == 32)
        return true;
    return ch >= 0x21 && ch <= 0x7D && ch != 0x2B && ch != 0x5C;
}

int Base64Value(char16_t ch)
{
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9') return ch - '0' + 52;
    if (ch == '+') return 62;
    if (ch == '/') return 63;
    return -1;
}

} // namespace

void TBuffConvUTF7::AssignState(const TBuffConverter& aSource)
{
    TBuffConverter::AssignState(aSource);
    const auto* src = dynamic_cast<const TBuffConvUTF7*>(&aSource);
    State = src ? src->State : 0;
}

char16_t TBuffConvUTF7::NextChar()
{
    char16_t ch = ReadUnit();
    bool carried = true;  // ch is read and waits to be handled
    for (;;) {
        if ((State & 3) == 0) {
            if (!carried)
                ch = ReadUnit();
            carried = false;
            if (ch == 0)
                return 0;
            if (ch < 0x80 && IsUtf7Direct(ch))
                return ch;
            if (ch != '+')
                return 0xFFFD;
            ch = ReadUnit();
            if (ch == '-')
                return '+';
            State = 1;
        } else if (!carried) {
            ch = ReadUnit();
        }
        carried = false;

        // Inside base64.
        static const int bitsOfCode[] = {0, 0, 4, 2};
        int nbits = bitsOfCode[State & 3];
        uint32_t acc = State >> 2;
        uint32_t unit = 0;
        int bytes = 0;
        bool consumed = false;
        for (;;) {
            if (ch == 0)
                return 0;
            const int v = Base64Value(ch);
            if (v < 0)
                break;
            consumed = true;
            acc = ((acc << 6) | static_cast<uint32_t>(v)) & 0x3FFF;
            nbits += 6;
            if (nbits >= 8) {
                nbits -= 8;
                unit = ((unit << 8) | ((acc >> nbits) & 0xFF)) & 0xFFFFFFFF;
                acc &= (1u << nbits) - 1;
                ++bytes;
                const auto storeState = [&] {
                    State = static_cast<uint8_t>((acc << 2) | (nbits == 0 ? 1 : nbits == 4 ? 2 : 3));
                };
                if (bytes == 2) {
                    const char16_t u = static_cast<char16_t>(unit & 0xFFFF);
                    if (u < 0xD800 || u > 0xDBFF) {
                        storeState();
                        return u;
                    }
                } else if (bytes == 4) {
                    storeState();
                    return 0xFFFD;
                }
            }
            ch = ReadUnit();
        }
        // A byte outside the alphabet ends the run.
        // Any unit completed in this call was returned, so consumed input
        // here is an unfinished unit.
        if (acc != 0 || consumed) {
            State = 0;
            return 0xFFFD;
        }
        State = 0;
        if (ch == '-')
            carried = false;  // consumed; step 1 reads the byte after it
        else
            carried = true;   // the ending byte itself goes to step 1
    }
}

// ---------------------------------------------------------------------------
// Map converters

TBuffConvByteMap::TBuffConvByteMap(TBuffPointer aCurr, TBuffPointer aEnd, int32_t aCodePage, int32_t aInitalCodePage,
                                   TMapOf aMapOf, char16_t aFirstMapped)
    : TBuffConverter(aCurr, aEnd, aCodePage, aInitalCodePage), FMapOf(aMapOf), FFirstMapped(aFirstMapped)
{
    AfterConstruction();
}

void TBuffConvByteMap::AfterConstruction()
{
    FMap = FMapOf(FCodePage);
    // Every buffer of a page makes a converter; the table depends on the map
    // alone, so it is worked out once per map for the process.
    static std::mutex Lock;
    static std::map<std::pair<const char16_t*, char16_t>, std::array<char16_t, 256>> Tables;
    const std::lock_guard<std::mutex> Guard(Lock);
    auto [It, Added] = Tables.try_emplace({FMap, FFirstMapped});
    if (Added)
        for (int b = 0; b < 256; ++b)
            It->second[size_t(b)] = DecodeUnit(static_cast<char16_t>(b));
    FTable = It->second.data();
}

void TBuffConvByteMap::AssignState(const TBuffConverter& aSource)
{
    TBuffConverter::AssignState(aSource);
    AfterConstruction();
}

char16_t TBuffConvByteMap::DecodeUnit(char16_t u) const
{
    if (u > 0xFF || u < FFirstMapped)
        return u;
    if (FMap)
        return FMap[u - FFirstMapped];
    // Without a map only ASCII is known.
    return u < 0x80 ? u : 0xFFFD;
}

int TBuffConvByteMap::DecodeBlock(TBuffBlock& aBlock)
{
    if (UnitSize() == 1)
        return DecodeBlockByTable(FTable, aBlock);
    return DecodeBlockBy([this] { return DecodeUnit(ReadUnit()); }, [] { return false; }, aBlock);
}

TBuffConvSingleByteMap::TBuffConvSingleByteMap(TBuffPointer aCurr, TBuffPointer aEnd, int32_t aCodePage,
                                               int32_t aInitalCodePage)
    : TBuffConvByteMap(aCurr, aEnd, aCodePage, aInitalCodePage, SingleByteMapOf, 0)
{
}

TBuffConvHighMap::TBuffConvHighMap(TBuffPointer aCurr, TBuffPointer aEnd, int32_t aCodePage, int32_t aInitalCodePage)
    : TBuffConvByteMap(aCurr, aEnd, aCodePage, aInitalCodePage, HighMapOf, 0x80)
{
}

TBuffConvIsoMap::TBuffConvIsoMap(TBuffPointer aCurr, TBuffPointer aEnd, int32_t aCodePage, int32_t aInitalCodePage)
    : TBuffConvByteMap(aCurr, aEnd, aCodePage, aInitalCodePage, IsoMapOf, 0xA0)
{
}

// ---------------------------------------------------------------------------
// Decoding-function converter

namespace {

// Byte-by-byte conversion of the code page, standing in for the platform's
// conversion service: a generated table per page; bytes it has nothing for
// give U+FFFD.
char16_t DecodeByPlatform(const TBuffConvSingleByte& aConv, uint8_t b)
{
    if (b == 0)
        return 0;
    const char16_t* map = aConv.PlatformMap();
    return map ? map[b] : 0xFFFD;
}

template <char16_t (*F)(uint8_t)>
char16_t Plain(const TBuffConvSingleByte&, uint8_t b)
{
    return F(b);
}

} // namespace

TBuffConvSingleByte::TBuffConvSingleByte(TBuffPointer aCurr, TBuffPointer aEnd, int32_t aCodePage,
                                         int32_t aInitalCodePage)
    : TBuffBaseConverter(aCurr, aEnd, aCodePage, aInitalCodePage)
{
    SelectDecoder();
}

void TBuffConvSingleByte::SelectDecoder()
{
    FPlatformMap = nullptr;
    switch (FCodePage) {
    case 858: FDecoder = &Plain<DecodeCp858>; break;
    case 922: FDecoder = &Plain<DecodeCp922>; break;
    case 28595: FDecoder = &Plain<DecodeIso8859_5>; break;
    case 28596: FDecoder = &Plain<DecodeIso8859_6>; break;
    case 28597: FDecoder = &Plain<DecodeIso8859_7>; break;
    case 28598: FDecoder = &Plain<DecodeIso8859_8>; break;
    case 28599: FDecoder = &Plain<DecodeIso8859_9>; break;
    case 28601: FDecoder = &Plain<DecodeIso8859_11>; break;
    case 28605: FDecoder = &Plain<DecodeIso8859_15>; break;
    default:
        FDecoder = &DecodeByPlatform;
        FPlatformMap = PlatformMapOf(FCodePage);
        break;
    }
    for (int b = 0; b < 256; ++b)
        FTable[b] = FDecoder(*this, static_cast<uint8_t>(b));
}

void TBuffConvSingleByte::AssignState(const TBuffConverter& aSource)
{
    TBuffBaseConverter::AssignState(aSource);
    SelectDecoder();
}

char16_t TBuffConvSingleByte::NextChar()
{
    const char16_t u = ReadUnit();
    return FDecoder(*this, static_cast<uint8_t>(u & 0xFF));
}

int TBuffConvSingleByte::DecodeBlock(TBuffBlock& aBlock)
{
    // 16-bit units are decoded by their low byte, as NextChar does.
    if (UnitSize() == 1)
        return DecodeBlockByTable(FTable, aBlock);
    return DecodeBlockBy([this] { return FTable[ReadUnit() & 0xFF]; }, [] { return false; }, aBlock);
}

// ---------------------------------------------------------------------------
// Replacement

char16_t TBuffConvReplacement::NextChar()
{
    if (FPos.BytePtr >= FEnd.BytePtr)
        return 0;
    FPos = FEnd;
    return 0xFFFD;
}

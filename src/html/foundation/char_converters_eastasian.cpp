/*
 * Decodes East Asian multibyte text one UTF-16 unit at a time, and in blocks through tables built
 * from those same one-unit decoders. A code that gives two units is spread over two calls: the
 * first leaves FPos one unit past the lead with FSecondPending set, the next steps back and
 * decodes the code again. The pair converters' DecodeBlock takes ASCII runs, settled single bytes
 * and plain pairs directly and hands the rest to NextChar, so both routes give the same text. The
 * ISO-2022 converters instead carry shift and designation state from call to call.
 */
#include "html/foundation/char_converters_eastasian.h"

#include "generated/code_page_tables.h"

#include <algorithm>
#include <memory>

namespace {

// MakePairTable never stores this value, so a broken code in a block goes back to NextChar, which
// alone decides how many bytes it takes.
constexpr char16_t kBad = 0xFFFD;

inline bool IsGbDigit(int b) { return b >= 0x30 && b <= 0x39; }
inline bool IsGbFourByteThird(int b) { return b >= 0x81 && b <= 0xFE; }

} // namespace

// Raw units above FF (16-bit input) never form a pair; the 94x94 sets take
// ints so that such units fall outside every table.
#define D94(set, r, c) DecodeSet94(TCharSet94::set, static_cast<int>(r), static_cast<int>(c))

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Pairs as browsers decode them

namespace {

using charset_tables::TBrowserPairExtra;
using charset_tables::TBrowserPairs;

// Looks a pair up in a flat table of 191 trails (40..FE) per lead (81..FE): lead 82 with trail A0
// is entry 1 * 191 + 96 = 287. Zero means no such pair, and FFFF means the pair gives two units,
// to be found by PairExtra. The range check also covers the -1 that TakeSecond passes for a
// missing trail.
inline char16_t PairUnit(const TBrowserPairs& aPairs, int aLead, int aTrail)
{
    if (aLead < 0x81 || aLead > 0xFE || aTrail < 0x40 || aTrail > 0xFE)
        return 0;
    return aPairs.Units[(aLead - 0x81) * 191 + (aTrail - 0x40)];
}

// The two units of a pair that gives two, or null.
const TBrowserPairExtra* PairExtra(const TBrowserPairs& aPairs, int aLead, int aTrail)
{
    if (PairUnit(aPairs, aLead, aTrail) != 0xFFFF)
        return nullptr;
    const int32_t index = (aLead - 0x81) * 191 + (aTrail - 0x40);
    const TBrowserPairExtra* const end = aPairs.Extras + aPairs.ExtraCount;
    // The binary search needs Extras sorted by ascending Index, where Index is computed exactly as
    // in PairUnit.
    const TBrowserPairExtra* e = std::lower_bound(
        aPairs.Extras, end, index, [](const TBrowserPairExtra& aExtra, int32_t aIndex) { return aExtra.Index < aIndex; });
    return e != end && e->Index == index ? e : nullptr;
}

} // namespace

void TBuffConvBrowserPairs::AssignState(const TBuffConverter& aSource)
{
    TBuffBaseConverter::AssignState(aSource);
    const auto* src = dynamic_cast<const TBuffConvBrowserPairs*>(&aSource);
    // A pending half only makes sense against the same pair table, so it is taken over only from a
    // converter of the same class; any other source starts at a code boundary.
    FSecondPending = src && src->ClassType() == ClassType() ? src->FSecondPending : false;
}

// Tells from the returned unit alone whether a second half may be waiting. It may say 1 too often,
// which TakeSecond sorts out by checking the pair, but it must not say 0 when a half is due, or
// that half would be lost.
uint32_t TBuffConvBrowserPairs::StateAfter(char16_t aUnit) const
{
    if (aUnit >= 0xD800 && aUnit <= 0xDBFF)
        return 1;
    // A letter that may carry a combining mark after it (Big5's Ê and ê):
    // TakeSecond checks the pair again, so a letter that came alone reads on
    // as usual.
    const TBrowserPairs& pairs = Pairs();
    // Extras are ordered by Index and not by First, so this has to be a linear scan.
    for (int i = 0; i < pairs.ExtraCount; ++i)
        if (pairs.Extras[i].First == aUnit)
            return 1;
    return 0;
}

// Finishes a code whose lead has just been read. On return FPos is past the pair, or just past the
// lead when the trail is given back or a second unit is still to come.
char16_t TBuffConvBrowserPairs::ReadPair(int aLead)
{
    if (FPos.BytePtr >= FEnd.BytePtr)
        return kBad;  // a lead cut off by the end of the text
    const TBuffPointer afterLead = FPos;
    const int trail = ReadUnit();
    const char16_t unit = PairUnit(Pairs(), aLead, trail);
    // For lead 81 and trail 3C the pair does not exist and 3C is ASCII, so the result is U+FFFD
    // and the next call reads "<" as text. A broken trail of 80..FF is spent together with its
    // lead.
    if (unit == 0) {
        // Only a trail beyond ASCII belongs to the broken pair.
        if (trail < 0x80 || trail > 0xFF)
            FPos = afterLead;
        return kBad;
    }
    if (unit != 0xFFFF)
        return unit;
    const TBrowserPairExtra* extra = PairExtra(Pairs(), aLead, trail);
    if (!extra)
        return kBad;
    // The first unit now, the second on the next call.
    FSecondPending = true;
    // TakeSecond finds the lead by stepping back one unit from here, so the position must stay
    // right after the lead while the flag is set.
    FPos = afterLead;
    return extra->First;
}

// Gives the second unit of a pair by reading the whole pair again, which leaves FPos past its
// trail. The flag is cleared in either case; when the bytes turn out not to be a two-unit pair,
// FPos is put back and the caller must go on to decode normally.
bool TBuffConvBrowserPairs::TakeSecond(char16_t& aUnit)
{
    if (!FSecondPending)
        return false;
    FSecondPending = false;
    const TBuffPointer saved = FPos;
    FPos.BytePtr -= UnitSize();
    const int lead = ReadUnit();
    const int trail = FPos.BytePtr < FEnd.BytePtr ? ReadUnit() : -1;
    if (const TBrowserPairExtra* extra = PairExtra(Pairs(), lead, trail)) {
        aUnit = extra->Second;
        return true;
    }
    FPos = saved;
    return false;
}

const TBrowserPairs& TBuffConvShiftJis932::Pairs() const { return charset_tables::BrowserShiftJis; }
const TBrowserPairs& TBuffConvBig5CP950::Pairs() const { return charset_tables::BrowserBig5; }
const TBrowserPairs& TBuffConvHangeul949::Pairs() const { return charset_tables::BrowserEucKr; }
const TBrowserPairs& TBuffConvGB18030::Pairs() const { return charset_tables::BrowserGb18030; }
const TBrowserPairs& TBuffConvEUC_JP::Pairs() const { return charset_tables::BrowserEucJp; }

char16_t TBuffConvShiftJis932::NextChar()
{
    char16_t second;
    if (TakeSecond(second))
        return second;
    const int a = ReadUnit();
    // ASCII, 80, and 16-bit units above FF are themselves.
    if (a <= 0x80 || a > 0xFF)
        return static_cast<char16_t>(a);
    // Half-width katakana take a single byte: A1 + FEC0 = FF61, up to DF + FEC0 = FF9F.
    if (a >= 0xA1 && a <= 0xDF)
        return static_cast<char16_t>(a + 0xFEC0);
    if (a == 0xA0 || a >= 0xFD)
        return kBad;
    // What remains is 81..9F and E0..FC, the leads of two-byte codes.
    return ReadPair(a);
}

char16_t TBuffConvBig5CP950::NextChar()
{
    char16_t second;
    if (TakeSecond(second))
        return second;
    const int a = ReadUnit();
    if (a < 0x80 || a > 0xFF)
        return static_cast<char16_t>(a);
    if (a == 0x80 || a == 0xFF)
        return kBad;
    return ReadPair(a);
}

// ---------------------------------------------------------------------------

TBuffConvDoubleByte::TBuffConvDoubleByte(TBuffPointer aCurr, TBuffPointer aEnd, int32_t aCodePage,
                                         int32_t aInitalCodePage)
    : TBuffBaseConverter(aCurr, aEnd, aCodePage, aInitalCodePage)
{
    AfterConstruction();
}

// Picks the decoder from FCodePage: Korean for 51949, GB 2312 for every other page. DecodeBlock
// splits its tables by the same test, so the two must change together.
void TBuffConvDoubleByte::AfterConstruction()
{
    FDecoder = FCodePage == 51949 ? &DecodeKsc5601 : &DecodeGb2312;
}

void TBuffConvDoubleByte::AssignState(const TBuffConverter& aSource)
{
    TBuffBaseConverter::AssignState(aSource);
    // The decoder is chosen again after the base class has taken its state, so that it agrees with
    // the FCodePage now in force.
    AfterConstruction();
}

char16_t TBuffConvDoubleByte::NextChar()
{
    const int a = ReadUnit();
    if (a < 0x81)
        return static_cast<char16_t>(a);
    if (a >= 0xA1 && a <= 0xFE) {
        const int b = ReadUnitIf(IsEucTrail);
        if (b < 0)
            return kBad;
        // The decoders take 7-bit row and cell values: bytes B0 A1 are passed as 30 and 21.
        return FDecoder(static_cast<uint8_t>(a - 0x80), static_cast<uint8_t>(b - 0x80));
    }
    // Reached by 81..A0 and FF, and also by 16-bit units above FF, which the browser-pair
    // converters pass through unchanged.
    return kBad;
}

char16_t TBuffConvHangeul949::NextChar()
{
    char16_t second;
    if (TakeSecond(second))
        return second;
    const int a = ReadUnit();
    if (a < 0x80 || a > 0xFF)
        return static_cast<char16_t>(a);
    if (a == 0x80 || a == 0xFF)
        return kBad;
    return ReadPair(a);
}

// Returns a whole code point, which may lie beyond FFFF, or U+FFFD with FPos back right after the
// lead. The result is wider than a unit so that the caller can tell when a surrogate pair is
// needed.
int32_t TBuffConvGB18030::ReadFourByte(int aLead)
{
    // The second unit is a digit (checked by the caller and read here).
    const TBuffPointer afterLead = FPos;
    const int b = ReadUnit();
    const int c = ReadUnitIf(IsGbFourByteThird);
    const int d = c < 0 ? -1 : ReadUnitIf(IsGbDigit);
    if (d < 0) {
        // Not a four-byte code: only the lead is spent.
        FPos = afterLead;
        return kBad;
    }
    return DecodeGb18030FourByte(aLead, b, c, d);
}

char16_t TBuffConvGB18030::NextChar()
{
    // Two kinds of code can leave a half pending, and the unit after the lead tells them apart: a
    // digit (30..39) means a four-byte code, since the trails of pairs start at 40. If neither
    // gives a second half, the flag is clear, FPos is back where it was and decoding goes on
    // below.
    if (FSecondPending) {
        // Second half of a four-byte code beyond the BMP: decode it again from its lead.
        const TBuffPointer saved = FPos;
        FPos.BytePtr -= UnitSize();
        const int lead = ReadUnit();
        if (IsGbDigit(PeekUnit())) {
            FSecondPending = false;
            const int32_t value = ReadFourByte(lead);
            // For code point 1F600 the offset is F600, whose low ten bits are 200, giving DE00.
            // FPos then stands past all four bytes.
            if (value > 0xFFFF)
                return static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
            FPos = saved;
        } else {
            FPos = saved;
            char16_t second;
            if (TakeSecond(second))
                return second;
        }
    }

    const int a = ReadUnit();
    if (a < 0x80 || a > 0xFF)
        return static_cast<char16_t>(a);
    if (a == 0x80)
        return 0x20AC;
    if (a == 0xFF)
        return kBad;
    // This has to be tested before ReadPair, which would treat the digit as a broken trail.
    if (IsGbDigit(PeekUnit())) {
        const TBuffPointer afterLead = FPos;
        const int32_t value = ReadFourByte(a);
        if (value <= 0xFFFF)
            return static_cast<char16_t>(value);
        // Surrogate pair: the high half now, the low half on the next call.
        FSecondPending = true;
        // Same position as after the first unit of a two-unit pair, so the next call can step back
        // to the lead. For 1F600 this call returns D800 + 3D = D83D.
        FPos = afterLead;
        return static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
    }
    return ReadPair(a);
}

char16_t TBuffConvEUC_JP::NextChar()
{
    char16_t second;
    if (TakeSecond(second))
        return second;
    const int a = ReadUnit();
    if (a < 0x80 || a > 0xFF)
        return static_cast<char16_t>(a);
    if (a == 0x8F) {
        // JIS X 0212: two more bytes A1..FE. A byte that breaks the code is
        // taken with it unless it is ASCII.
        if (FPos.BytePtr >= FEnd.BytePtr)
            return kBad;
        // Each byte that breaks the code is given back only if it is ASCII or a 16-bit unit: 8F 41
        // gives U+FFFD and then "A", and 8F B0 41 gives U+FFFD for the first two bytes and then
        // "A".
        const TBuffPointer afterLead = FPos;
        const int b = ReadUnit();
        if (!IsEucTrail(b)) {
            if (b < 0x80 || b > 0xFF)
                FPos = afterLead;
            return kBad;
        }
        if (FPos.BytePtr >= FEnd.BytePtr)
            return kBad;
        const TBuffPointer afterSecond = FPos;
        const int c = ReadUnit();
        if (IsEucTrail(c))
            return D94(JisX0212, b - 0x80, c - 0x80);
        if (c < 0x80 || c > 0xFF)
            FPos = afterSecond;
        return kBad;
    }
    if (a == 0x8E || (a >= 0xA1 && a <= 0xFE))
        return ReadPair(a);
    return kBad;
}

// ---------------------------------------------------------------------------
// Blocks: ASCII in runs, the single bytes and pairs that always give the same
// character through tables made from the class's own NextChar, everything
// else (stray and unmapped leads, longer codes) by NextChar itself.

// What the bytes from 80 on give in one page. Zero: NextChar decides.
struct TBuffPairTable
{
    // Bytes with an entry here are taken without looking at what follows, so an entry is made only
    // when all 256 following bytes give the same unit and leave the position after one byte.
    char16_t Single[128];       // a byte that is one character whatever follows
    char16_t Pair[128 * 256];   // lead (from 80) and trail that are one character
    // A lead of three-byte codes (EUC-JP's 8F) and what its two trails give.
    int TripleLead = -1;
    // 256 * 256 entries indexed by second and third byte, zero meaning that NextChar decides. Null
    // when TripleLead is -1; the block loop compares the lead first, and no byte equals -1, so the
    // null pointer is not read.
    std::unique_ptr<char16_t[]> Triple;
};

namespace {

// For converters whose NextChar depends on no pending half, so the tables hold at every position.
constexpr auto kAlways = [] { return true; };

// Asks a converter of class T, over every lead and trail byte, what each
// single byte and each pair gives.
template <class T>
std::unique_ptr<TBuffPairTable> MakePairTable(int32_t aCodePage, int aTripleLead = -1)
{
    auto table = std::make_unique<TBuffPairTable>();
    if (aTripleLead >= 0) {
        uint8_t bytes[3] = {static_cast<uint8_t>(aTripleLead), 0, 0};
        T conv(TBuffPointer(bytes), TBuffPointer(bytes + 3), aCodePage, aCodePage);
        table->TripleLead = aTripleLead;
        table->Triple = std::make_unique<char16_t[]>(256 * 256);
        for (int b = 0; b <= 0xFF; ++b)
            for (int c = 0; c <= 0xFF; ++c) {
                bytes[1] = static_cast<uint8_t>(b);
                bytes[2] = static_cast<uint8_t>(c);
                // Each try has to start at a code boundary: a half left pending by one combination
                // would falsify the result of the next.
                conv.SetPos(TBuffPointer(bytes));
                // The qualified call bypasses virtual dispatch, so the table describes T itself. A
                // derived class with its own NextChar needs its own table and DecodeBlock.
                const char16_t r = conv.T::NextChar();
                const bool whole = conv.Pos().BytePtr == bytes + 3 && r != 0xFFFD && !(r >= 0xD800 && r <= 0xDFFF);
                table->Triple[b * 256 + c] = whole ? r : 0;
            }
    }
    // With only two bytes to read, longer codes come out broken here: a GB18030 lead followed by a
    // digit gives U+FFFD, so its entry is zero and NextChar decodes the full code in a block.
    uint8_t bytes[2] = {0, 0};
    T conv(TBuffPointer(bytes), TBuffPointer(bytes + 2), aCodePage, aCodePage);
    const auto decode = [&](int aLead, int aTrail, const uint8_t*& aAfter) {
        bytes[0] = static_cast<uint8_t>(aLead);
        bytes[1] = static_cast<uint8_t>(aTrail);
        conv.SetPos(TBuffPointer(bytes));
        const char16_t r = conv.T::NextChar();
        aAfter = conv.Pos().BytePtr;
        // Surrogates and U+FFFD leave the decision to NextChar.
        return (r >= 0xD800 && r <= 0xDFFF) || r == 0xFFFD ? char16_t(0) : r;
    };
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        bool single = true;
        char16_t first = 0;
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const uint8_t* after = nullptr;
            const char16_t r = decode(lead, trail, after);
            // Only pairs that consumed both bytes count. The first unit of a two-unit pair leaves
            // the position after the lead, so it gets zero and NextChar can set the pending flag.
            table->Pair[(lead - 0x80) * 256 + trail] = after == bytes + 2 ? r : 0;
            if (trail == 0)
                first = r;
            single = single && after == bytes + 1 && r == first && r != 0;
        }
        if (single)
            for (int trail = 0; trail <= 0xFF; ++trail)
                table->Pair[(lead - 0x80) * 256 + trail] = 0;
        table->Single[lead - 0x80] = single ? first : 0;
    }
    return table;
}

} // namespace

// Fills a block and returns the number of units written. Each unit comes from the tables or, when
// these hold zero or a half is pending, from aNext. FPos is kept in the local p and has to be
// written back before aNext, which reads through it, and again on return.
template <class FNext, class FReady>
int TBuffConverter::DecodeBlockByPairs(const TBuffPairTable& aTable, FNext aNext, FReady aAsciiReady,
                                       TBuffBlock& aBlock)
{
    // The tables are indexed by bytes, so 16-bit input takes the general route.
    if (UnitSize() != 1)
        return DecodeBlockBy(aNext, aAsciiReady, aBlock);
    // The odd-unit list is kept in locals and written back at the end.
    BeginBlock(aBlock);
    char16_t* const units = aBlock.Units;
    uint32_t* const odd = aBlock.Odd;
    const int max = aBlock.Max;
    const uint8_t* p = FPos.BytePtr;
    const uint8_t* const start = p;
    const uint8_t* const end = FEnd.BytePtr;
    const uint8_t* const last = end - 1;  // a pair needs its trail before the end
    int n = 0;
    int oddCount = 0;
    int32_t extra = 0;  // bytes taken beyond one per unit so far
    // While this is false the next unit depends on earlier input, such as a second half still due,
    // and the tables would decode it wrongly.
    bool ready = aAsciiReady();
    // One unit from aBytes bytes, noted among the odd ones.
    const auto takeCode = [&](char16_t aUnit, int aBytes) {
        units[n] = aUnit;
        extra += aBytes - 1;
        // High half: index of the unit; low half: byte offset just after it. For "A" followed by a
        // pair, the pair is unit 1, extra becomes 1 and the offset is 1 + 1 + 1 = 3. Units that
        // take one byte are not noted, since their offset follows from the last entry.
        odd[oddCount++] = (static_cast<uint32_t>(n) << 16) | static_cast<uint32_t>(n + 1 + extra);
        ++n;
        p += aBytes;
    };
    while (n < max && p < end) {
        const int a = *p;
        if (ready) {
            if (a < 0x80) {
                const int run = AsciiRun(p, end, units + n, max - n);
                n += run;
                p += run;
                continue;
            }
            if (const char16_t single = aTable.Single[a - 0x80]) {
                units[n++] = single;
                ++p;
                continue;
            }
            // Needs all three bytes in the buffer; a shorter rest falls through to NextChar, which
            // turns it into U+FFFD.
            if (a == aTable.TripleLead && end - p >= 3) {
                if (const char16_t triple = aTable.Triple[p[1] * 256 + p[2]]) {
                    takeCode(triple, 3);
                    continue;
                }
            }
            if (p < last) {
                if (char16_t pair = aTable.Pair[(a - 0x80) * 256 + p[1]]) {
                    // Text in these pages is mostly runs of pairs.
                    do
                        takeCode(pair, 2);
                    while (n < max && p < last && *p >= 0x80 && (pair = aTable.Pair[(*p - 0x80) * 256 + p[1]]) != 0);
                    continue;
                }
            }
        }
        if (p - start > 0xF000)
            break;  // keeps the offsets within 16 bits
        FPos.BytePtr = p;
        units[n] = aNext();
        // Took works on the counts in aBlock, so the local copies are stored before the call and
        // loaded again after it.
        aBlock.OddCount = oddCount;
        aBlock.Extra = extra;
        aBlock.Took(n++, FPos.BytePtr - p);
        oddCount = aBlock.OddCount;
        extra = aBlock.Extra;
        const bool moved = FPos.BytePtr != p;
        p = FPos.BytePtr;
        ready = aAsciiReady();
        if (!moved)
            break;  // a unit that reads nothing: never loop on it
    }
    aBlock.OddCount = oddCount;
    aBlock.Extra = extra;
    FPos.BytePtr = p;
    return n;
}

int TBuffConvShiftJis932::DecodeBlock(TBuffBlock& aBlock)
{
    // Built once, on the first block decoded by this class, and then shared by all its converters;
    // the initialization of a local static is thread-safe.
    static const auto table = MakePairTable<TBuffConvShiftJis932>(932);
    return DecodeBlockByPairs(*table, [this] { return TBuffConvShiftJis932::NextChar(); }, [this] { return AsciiReady(); },
                              aBlock);
}

int TBuffConvBig5CP950::DecodeBlock(TBuffBlock& aBlock)
{
    static const auto table = MakePairTable<TBuffConvBig5CP950>(950);
    return DecodeBlockByPairs(*table, [this] { return TBuffConvBig5CP950::NextChar(); }, [this] { return AsciiReady(); },
                              aBlock);
}

int TBuffConvDoubleByte::DecodeBlock(TBuffBlock& aBlock)
{
    // The page chooses the decoder: one table each.
    const auto table = [this]() -> const TBuffPairTable& {
        if (FCodePage == 51949) {
            static const auto korean = MakePairTable<TBuffConvDoubleByte>(51949);
            return *korean;
        }
        static const auto chinese = MakePairTable<TBuffConvDoubleByte>(51936);
        return *chinese;
    };
    return DecodeBlockByPairs(table(), [this] { return TBuffConvDoubleByte::NextChar(); }, kAlways, aBlock);
}

int TBuffConvIBM936::DecodeBlock(TBuffBlock& aBlock)
{
    static const auto table = MakePairTable<TBuffConvIBM936>(936);
    return DecodeBlockByPairs(*table, [this] { return TBuffConvIBM936::NextChar(); }, [this] { return AsciiReady(); },
                              aBlock);
}

int TBuffConvHangeul949::DecodeBlock(TBuffBlock& aBlock)
{
    static const auto table = MakePairTable<TBuffConvHangeul949>(949);
    return DecodeBlockByPairs(*table, [this] { return TBuffConvHangeul949::NextChar(); }, [this] { return AsciiReady(); },
                              aBlock);
}

int TBuffConvGB18030::DecodeBlock(TBuffBlock& aBlock)
{
    static const auto table = MakePairTable<TBuffConvGB18030>(54936);
    return DecodeBlockByPairs(*table, [this] { return TBuffConvGB18030::NextChar(); }, [this] { return AsciiReady(); },
                              aBlock);
}

int TBuffConvEUC_JP::DecodeBlock(TBuffBlock& aBlock)
{
    static const auto table = MakePairTable<TBuffConvEUC_JP>(51932, 0x8F);
    return DecodeBlockByPairs(*table, [this] { return TBuffConvEUC_JP::NextChar(); }, [this] { return AsciiReady(); },
                              aBlock);
}

// ---------------------------------------------------------------------------
// ISO-2022

namespace {

// The distance is in bytes, so it is divided by the unit size to count units in 16-bit input too.
inline bool FewerThanTwoLeft(const TBuffConverter& aConv, int aUnitSize)
{
    return (aConv.End().BytePtr - aConv.Pos().BytePtr) / aUnitSize < 2;
}

} // namespace

void TBuffConvISO2022JP::AssignState(const TBuffConverter& aSource)
{
    TBuffBaseConverter::AssignState(aSource);
    const auto* src = dynamic_cast<const TBuffConvISO2022JP*>(&aSource);
    // A source of another class has no state to offer, so decoding starts in ASCII with no escape
    // sequence just read.
    FJPState = src ? src->FJPState : JPState::JPS_ASCII;
    FAfterEscape = src && src->FAfterEscape;
}

// Escape sequences switch between ASCII, JIS X 0201 Roman and katakana and
// JIS X 0208; every broken sequence is one U+FFFD, and the bytes after it
// that started no sequence are read again as text. A sequence that follows
// another with nothing between them is one U+FFFD, each of a run of them.
char16_t TBuffConvISO2022JP::NextChar()
{
    // A valid escape sequence normally yields no unit, so the loop goes on until a character, an
    // error or the end of the text, which gives 0.
    for (;;) {
        if (FPos.BytePtr >= FEnd.BytePtr)
            return 0;
        const int a = ReadUnit();
        if (a == 0x1B) {
            const TBuffPointer afterEsc = FPos;
            const int u1 = FPos.BytePtr < FEnd.BytePtr ? ReadUnit() : -1;
            // A third unit is read only after "$" or "("; missing units stay -1, so a sequence cut
            // off by the end counts as broken.
            const int u2 = (u1 == '$' || u1 == '(') && FPos.BytePtr < FEnd.BytePtr ? ReadUnit() : -1;
            JPState next = FJPState;
            bool known = true;
            if (u1 == '(' && u2 == 'B')
                next = JPState::JPS_ASCII;
            else if (u1 == '(' && u2 == 'J')
                next = JPState::JPS_JISX0201ROMAN;
            else if (u1 == '(' && u2 == 'I')
                next = JPState::JPS_KATAKANA;
            else if (u1 == '$' && (u2 == '@' || u2 == 'B'))
                next = JPState::JPS_JISX0208;
            else
                known = false;
            if (!known) {
                // Only the ESC itself is spent: ESC followed by "x" gives U+FFFD and then "x".
                FPos = afterEsc;
                FAfterEscape = false;
                return kBad;
            }
            FJPState = next;
            // The switch takes effect even when the sequence is reported. ESC $ B ESC ( B gives
            // one U+FFFD and leaves the state at ASCII; three sequences in a row give two.
            const bool repeated = FAfterEscape;
            FAfterEscape = true;
            if (repeated)
                return kBad;
            continue;
        }
        FAfterEscape = false;
        switch (FJPState) {
        case JPState::JPS_ASCII:
            return a < 0x80 && a != 0x0E && a != 0x0F ? static_cast<char16_t>(a) : kBad;
        case JPState::JPS_JISX0201ROMAN:
            if (a == 0x5C)
                return 0x00A5;
            if (a == 0x7E)
                return 0x203E;
            return a < 0x80 && a != 0x0E && a != 0x0F ? static_cast<char16_t>(a) : kBad;
        case JPState::JPS_KATAKANA:
            // 31 gives FF61 - 21 + 31 = FF71; other bytes have no katakana here.
            return a >= 0x21 && a <= 0x5F ? static_cast<char16_t>(0xFF61 - 0x21 + a) : kBad;
        case JPState::JPS_JISX0208:
            break;
        }
        if (a < 0x21 || a > 0x7E || FPos.BytePtr >= FEnd.BytePtr)
            return kBad;
        const TBuffPointer trail = FPos;
        const int b = ReadUnit();
        if (b == 0x1B) {
            FPos = trail;  // the escape sequence is read on the next call
            return kBad;
        }
        if (b < 0x21 || b > 0x7E)
            return kBad;
        // JIS X 0208 as browsers have it: the EUC-JP pairs.
        const char16_t unit = PairUnit(charset_tables::BrowserEucJp, a | 0x80, b | 0x80);
        // There is no way here to return a second unit, so an FFFF entry counts as unmapped.
        return unit != 0 && unit != 0xFFFF ? unit : kBad;
    }
}

void TBuffConvISO2022KR::AssignState(const TBuffConverter& aSource)
{
    TBuffBaseConverter::AssignState(aSource);
    const auto* src = dynamic_cast<const TBuffConvISO2022KR*>(&aSource);
    FKRState1 = src ? src->FKRState1 : KRState1::KRSTATE_ASCII;
    FKRState2 = src ? src->FKRState2 : KRState2::KRSTATE2_NONE;
}

uint32_t TBuffConvISO2022KR::SaveDecodeState() const
{
    // One byte per state; RestoreDecodeState takes them apart in the same layout, so enumerator
    // values must fit in eight bits.
    return static_cast<uint32_t>(FKRState1) | (static_cast<uint32_t>(FKRState2) << 8);
}

void TBuffConvISO2022KR::RestoreDecodeState(uint32_t aState)
{
    FKRState1 = static_cast<KRState1>(aState & 0xFF);
    FKRState2 = static_cast<KRState2>((aState >> 8) & 0xFF);
}

char16_t TBuffConvISO2022KR::NextChar()
{
    if (FPos.BytePtr >= FEnd.BytePtr)
        return 0;
    int a = ReadUnit();
    for (;;) {
        if (a == 0x0E) {
            // Shift-out counts only after a designation; otherwise it leaves the loop and is
            // decoded as an ordinary unit.
            if (FKRState2 != KRState2::STATE2_DESIGNATED_KSC5601)
                break;
            FKRState1 = KRState1::KRSTATE_TWOBYTE;
        } else if (a == 0x0F) {
            FKRState1 = KRState1::KRSTATE_ASCII;
        } else if (a == 0x1B) {
            const TBuffPointer after = FPos;
            if (FewerThanTwoLeft(*this, UnitSize()))
                break;
            const int u1 = ReadUnit();
            const int u2 = ReadUnit();
            const int u3 = ReadUnit();
            if (u1 == '$' && u2 == ')' && u3 == 'C') {
                FKRState2 = KRState2::STATE2_DESIGNATED_KSC5601;
            } else {
                // An unknown sequence spends only the ESC, which is still in a and is decoded
                // below like any other unit.
                FPos = after;
                break;
            }
        } else {
            break;
        }
        a = ReadUnit();
    }
    if (FKRState1 == KRState1::KRSTATE_TWOBYTE) {
        if (a == 0)
            return 0;
        const int b = ReadUnit();
        // The 7-bit bytes already are row and cell, so nothing is subtracted as it is for EUC
        // codes.
        return D94(Ksc5601, a, b);
    }
    const char16_t r = a > 0xFF ? kBad : DecodeAscii(static_cast<uint8_t>(a));
    // A line end in ASCII mode drops the designation, so a later shift-out needs a new one first.
    if (r == 10 || r == 13)
        FKRState2 = KRState2::KRSTATE2_NONE;
    return r;
}

void TBuffConvISO2022CN::AssignState(const TBuffConverter& aSource)
{
    TBuffBaseConverter::AssignState(aSource);
    const auto* src = dynamic_cast<const TBuffConvISO2022CN*>(&aSource);
    FCNState1 = src ? src->FCNState1 : CNState1::CNSTATE_ASCII;
    FCNState2 = src ? src->FCNState2 : CNState2::CNSTATE2_NONE;
    FCNState3 = src ? src->FCNState3 : CNState3::CNSTATE3_NONE;
}

uint32_t TBuffConvISO2022CN::SaveDecodeState() const
{
    // Three states, one byte each: values 1, 2 and 1 pack to 010201. RestoreDecodeState must keep
    // the same order.
    return static_cast<uint32_t>(FCNState1) | (static_cast<uint32_t>(FCNState2) << 8) |
           (static_cast<uint32_t>(FCNState3) << 16);
}

void TBuffConvISO2022CN::RestoreDecodeState(uint32_t aState)
{
    FCNState1 = static_cast<CNState1>(aState & 0xFF);
    FCNState2 = static_cast<CNState2>((aState >> 8) & 0xFF);
    FCNState3 = static_cast<CNState3>((aState >> 16) & 0xFF);
}

char16_t TBuffConvISO2022CN::NextChar()
{
    if (FPos.BytePtr >= FEnd.BytePtr)
        return 0;
    int a = ReadUnit();
    for (;;) {
        if (a == 0x0E) {
            if (FCNState2 == CNState2::CNSTATE2_NONE)
                break;
            FCNState1 = CNState1::CNSTATE_TWOBYTE;
        } else if (a == 0x0F) {
            FCNState1 = CNState1::CNSTATE_ASCII;
        } else if (a == 0x1B) {
            const TBuffPointer after = FPos;
            if (FewerThanTwoLeft(*this, UnitSize()))
                break;
            const int u1 = ReadUnit();
            if (u1 == 'N') {
                // ESC N shifts a single character: it is read from plane 2 at once, and FCNState1
                // stays as it was, so the text after it goes on in the same mode.
                if (FCNState3 == CNState3::STATE3_DESIGNATED_CNS11643_2) {
                    const int r = ReadUnit();
                    const int c = ReadUnit();
                    return D94(Cns11643Plane2, r, c);
                }
                break;  // the N stays consumed; ESC is decoded below
            }
            const int u2 = ReadUnit();
            const int u3 = ReadUnit();
            // The first two sequences choose the set used after shift-out, the third the one used
            // by ESC N, so both can be in force together. A new choice made while shifted applies
            // from the next character on.
            if (u1 == '$' && u2 == ')' && u3 == 'A')
                FCNState2 = CNState2::STATE2_DESIGNATED_GB2312;
            else if (u1 == '$' && u2 == ')' && u3 == 'G')
                FCNState2 = CNState2::STATE2_DESIGNATED_CNS11643_1;
            else if (u1 == '$' && u2 == '*' && u3 == 'H')
                FCNState3 = CNState3::STATE3_DESIGNATED_CNS11643_2;
            else {
                FPos = after;
                break;
            }
        } else {
            break;
        }
        a = ReadUnit();
    }
    if (FCNState1 == CNState1::CNSTATE_TWOBYTE) {
        if (a == 0)
            return 0;
        const int b = ReadUnit();
        if (FCNState2 == CNState2::STATE2_DESIGNATED_GB2312)
            return D94(Gb2312, a, b);
        if (FCNState2 == CNState2::STATE2_DESIGNATED_CNS11643_1)
            return D94(Cns11643Plane1, a, b);
        return kBad;
    }
    const char16_t r = a > 0xFF ? kBad : DecodeAscii(static_cast<uint8_t>(a));
    // A line end in ASCII mode cancels both designations, so shift-out and ESC N each need a new
    // one.
    if (r == 10 || r == 13) {
        FCNState2 = CNState2::CNSTATE2_NONE;
        FCNState3 = CNState3::CNSTATE3_NONE;
    }
    return r;
}

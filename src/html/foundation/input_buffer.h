// Input buffer of the HTML viewer: owns the raw bytes of a document, detects
// their encoding and hands them out one UTF-16 code unit at a time through a
// converter that can be exchanged while reading (charset declarations).
#pragma once

#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class QIODevice;
class QByteArray;

// A position inside the byte array, readable as a byte or a 16-bit unit.
struct TBuffPointer
{
    const uint8_t* BytePtr = nullptr;

    TBuffPointer() = default;
    TBuffPointer(const uint8_t* aPtr) : BytePtr(aPtr) {}
    const char* AnsiChr() const { return reinterpret_cast<const char*>(BytePtr); }
    bool operator==(const TBuffPointer&) const = default;
};

// The bytes of a document with their zero padding, never zero-filled first.
class TBuffArray
{
public:
    TBuffArray() = default;
    TBuffArray(const TBuffArray& aSource);
    TBuffArray& operator=(const TBuffArray& aSource);
    ~TBuffArray() { Release(); }

    // Room for aSize bytes, contents undefined; the old bytes are gone.
    uint8_t* Allocate(size_t aSize);
    uint8_t* data() { return FData; }
    const uint8_t* data() const { return FData; }
    size_t size() const { return FSize; }

private:
    void Release();
    uint8_t* FData = nullptr;
    size_t FSize = 0;
};

enum class TBufferStateFlag : uint8_t
{
    bsFixedCodePage = 1,
};
using TBufferState = uint8_t;  // set of TBufferStateFlag
constexpr TBufferState bsFixedCodePage = static_cast<TBufferState>(TBufferStateFlag::bsFixedCodePage);

// What a zero unit of the text (a NUL) reads as: a character to be
// replaced, never the end, which alone reads as 0.
constexpr char16_t kNulUnit = 0xFFFD;

class TBuffConverter;
struct TBuffPairTable;  // what the bytes of a double-byte page give

// Output of a converter's DecodeBlock: the units, and where the read
// position stood after each, kept only for the few units that did not take
// the raw unit size (UnitBytes): index in the upper 16 bits, byte offset
// after the unit (from where the block starts) in the lower 16 bits.
struct TBuffBlock
{
    char16_t* Units = nullptr;  // room for Max units
    uint32_t* Odd = nullptr;    // room for Max entries
    int Max = 0;
    int OddCount = 0;
    int UnitBytes = 1;
    int32_t Extra = 0;  // bytes taken beyond UnitBytes per unit so far

    // Unit aIndex took aBytes bytes. Blocks hold at most 4096 units and end
    // before 60 KB of input, so offsets fit 16 bits.
    void Took(int aIndex, ptrdiff_t aBytes)
    {
        if (aBytes == UnitBytes)
            return;
        Extra += static_cast<int32_t>(aBytes - UnitBytes);
        const uint32_t end = static_cast<uint32_t>((aIndex + 1) * UnitBytes + Extra);
        Odd[OddCount++] = (static_cast<uint32_t>(aIndex) << 16) | end;
    }
};

// Class reference of a converter: the virtual constructor and the copy
// constructor of one converter class.
struct TBuffConverterClassInfo
{
    const char* ClassName;
    std::unique_ptr<TBuffConverter> (*Create)(TBuffPointer aCurrPtr, TBuffPointer aEndPtr, int32_t aCodePage,
                                              int32_t aInitalCodePage);
    std::unique_ptr<TBuffConverter> (*CreateCopy)(const TBuffConverter& aSource);
};
using TBuffConverterClass = const TBuffConverterClassInfo*;

// Base decoder: reads raw units (bytes, or 16-bit units for 1200/1201) and
// returns them unchanged. Subclasses decode one code page family each.
class TBuffConverter
{
public:
    TBuffConverter(TBuffPointer aCurrPtr, TBuffPointer aEndPtr, int32_t aCodePage, int32_t aInitalCodePage);
    virtual ~TBuffConverter() = default;

    TBuffConverter(const TBuffConverter&) = delete;
    TBuffConverter& operator=(const TBuffConverter&) = delete;

    // Takes position, end and code pages from aSource; subclasses add their
    // own decoding state, taken only from a source of their own class.
    virtual void AssignState(const TBuffConverter& aSource);
    virtual TBuffConverterClass ClassType() const;
    virtual char16_t NextChar();
    // NextChar with a NUL of the text read as kNulUnit (aNul set); 0 only
    // at the end.
    char16_t NextTextChar(bool& aNul);
    virtual QString AsString();

    // Decodes up to aBlock.Max units from the read position, with the byte
    // offset of the read position after each; stops at the end of the text.
    // The converter then stands exactly where as many NextChar calls would
    // leave it.
    virtual int DecodeBlock(TBuffBlock& aBlock);
    // False for converters whose shift state cannot be told from the units
    // they returned; the buffer reads those one unit at a time.
    virtual bool DecodesBlocks() const { return true; }
    // The decoding state (as SaveDecodeState keeps it) after aUnit of a block.
    virtual uint32_t StateAfter(char16_t aUnit) const { return 0; }

    // Converter of aClass carrying the state of aSource.
    static std::unique_ptr<TBuffConverter> CreateCopy(TBuffConverterClass aClass, const TBuffConverter& aSource);

    char16_t PeekChar();
    char16_t ReadUnit()
    {
        if (FPos.BytePtr >= FEnd.BytePtr)
            return 0;
        const uint8_t* p = FPos.BytePtr;
        // An odd last byte is completed by the zero padding beyond the end.
        if (FInitalCodePage == 1200) {
            const uint8_t hi = FEnd.BytePtr - p >= 2 ? p[1] : 0;
            FPos.BytePtr = FEnd.BytePtr - p >= 2 ? p + 2 : FEnd.BytePtr;
            return static_cast<char16_t>(p[0] | (hi << 8));
        }
        if (FInitalCodePage == 1201) {
            const uint8_t lo = FEnd.BytePtr - p >= 2 ? p[1] : 0;
            FPos.BytePtr = FEnd.BytePtr - p >= 2 ? p + 2 : FEnd.BytePtr;
            return static_cast<char16_t>((p[0] << 8) | lo);
        }
        FPos.BytePtr += 1;
        return p[0];
    }

    TBuffPointer Pos() const { return FPos; }
    // Moves the read position; state that belongs to the old position (half
    // of a surrogate pair) is dropped.
    void SetPos(TBuffPointer aPos)
    {
        FPos = aPos;
        PositionChanged();
    }
    // Read position and decoding state, to come back to exactly.
    struct TMark
    {
        TBuffPointer Pos;
        uint32_t State;
    };
    TMark Mark() const { return {FPos, SaveDecodeState()}; }
    void Reset(const TMark& aMark)
    {
        FPos = aMark.Pos;
        RestoreDecodeState(aMark.State);
    }
    TBuffPointer End() const { return FEnd; }
    int32_t CodePage() const { return FCodePage; }
    int32_t InitalCodePage() const { return FInitalCodePage; }
    void SetCodePages(int32_t aCodePage, int32_t aInitalCodePage)
    {
        FCodePage = aCodePage;
        FInitalCodePage = aInitalCodePage;
    }

    static TBuffConverterClass StaticClass();

protected:
    // Decoding state beyond position and code pages, packed so that
    // PeekChar can save and restore it without copying the object.
    virtual uint32_t SaveDecodeState() const { return 0; }
    virtual void RestoreDecodeState(uint32_t) {}
    virtual void PositionChanged() {}
    // The next unit without reading it.
    int PeekUnit()
    {
        const TBuffPointer before = FPos;
        const int u = ReadUnit();
        FPos = before;
        return u;
    }
    // Reads the next unit when aAccept takes it; otherwise leaves it unread
    // and gives -1 (a trail byte outside its range belongs to the text after).
    template <class F>
    int ReadUnitIf(F aAccept)
    {
        const TBuffPointer before = FPos;
        const int u = ReadUnit();
        if (aAccept(u))
            return u;
        FPos = before;
        return -1;
    }
    // Reads the trail of a lead when aAccept takes it and decodes the pair by
    // aDecode. A pair without a character gives U+FFFD; its trail then stays
    // unread when it is ASCII, so that markup or text after a stray lead
    // survives.
    template <class FAccept, class FDecode>
    char16_t ReadPair(FAccept aAccept, FDecode aDecode)
    {
        const TBuffPointer afterLead = FPos;
        const int b = ReadUnitIf(aAccept);
        if (b < 0)
            return 0xFFFD;
        const char16_t r = aDecode(b);
        if (r == 0xFFFD && b < 0x80)
            FPos = afterLead;
        return r;
    }
    // Starts aBlock for this converter's raw units.
    void BeginBlock(TBuffBlock& aBlock) const
    {
        aBlock.UnitBytes = UnitSize();
        aBlock.OddCount = 0;
        aBlock.Extra = 0;
    }
    // Block loop over aNext (the class's own NextChar, called without virtual
    // dispatch); a byte below 80 is its own unit whenever aAsciiReady()
    // says the converter is between characters.
    template <class FNext, class FReady>
    int DecodeBlockBy(FNext aNext, FReady aAsciiReady, TBuffBlock& aBlock)
    {
        BeginBlock(aBlock);
        char16_t* const units = aBlock.Units;
        const int max = aBlock.Max;
        const uint8_t* const start = FPos.BytePtr;
        const uint8_t* const end = FEnd.BytePtr;
        const bool bytes = UnitSize() == 1;
        int n = 0;
        while (n < max && FPos.BytePtr < end) {
            const uint8_t* p = FPos.BytePtr;
            if (p - start > 0xF000)
                break;  // keeps the offsets within 16 bits
            if (bytes && *p < 0x80 && aAsciiReady()) {
                const int run = AsciiRun(p, end, units + n, max - n);
                n += run;
                FPos.BytePtr = p + run;
                continue;
            }
            units[n] = aNext();
            aBlock.Took(n++, FPos.BytePtr - p);
            if (FPos.BytePtr == p)
                break;  // a unit that reads nothing: never loop on it
        }
        return n;
    }
    // Block loop of the double-byte pages: what the table knows in place,
    // the rest by aNext (see char_converters_eastasian.cpp).
    template <class FNext, class FReady>
    int DecodeBlockByPairs(const TBuffPairTable& aTable, FNext aNext, FReady aAsciiReady, TBuffBlock& aBlock);
    // Bytes through a 256-unit table (single-byte pages read as bytes).
    int DecodeBlockByTable(const char16_t* aTable, TBuffBlock& aBlock);
    // The bytes below 80 from aFrom (at least one) as units, at most aMax;
    // gives their count.
    static int AsciiRun(const uint8_t* aFrom, const uint8_t* aEnd, char16_t* aUnits, int aMax)
    {
        const ptrdiff_t left = aEnd - aFrom;
        const int limit = left < aMax ? static_cast<int>(left) : aMax;
        int i = 0;
#if defined(__SSE2__)
        // Sixteen bytes at a time: all sixteen are widened and stored (there
        // is room for them), the ASCII ones counted.
        while (limit - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aFrom + i));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(aUnits + i), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(aUnits + i + 8), _mm_unpackhi_epi8(v, zero));
            const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
            if (high != 0)
                return i + __builtin_ctz(high);
            i += 16;
        }
#endif
        // Eight bytes at a time while all of them are ASCII.
        while (limit - i >= 8) {
            uint64_t word;
            std::memcpy(&word, aFrom + i, 8);
            if (word & 0x8080808080808080ull)
                break;
            for (int k = 0; k < 8; ++k)
                aUnits[i + k] = aFrom[i + k];
            i += 8;
        }
        while (i < limit && aFrom[i] < 0x80) {
            aUnits[i] = aFrom[i];
            ++i;
        }
        return i;
    }
    // Unit size in bytes of the raw units (for stepping back).
    int UnitSize() const { return (FInitalCodePage == 1200 || FInitalCodePage == 1201) ? 2 : 1; }

    // UTF-16 (16-bit units of code page 1200 or 1201): a surrogate without
    // its other half and an odd last byte are U+FFFD.
    char16_t NextUtf16Unit();
    char16_t UnitAt(const uint8_t* aPtr) const
    {
        return FInitalCodePage == 1201 ? static_cast<char16_t>((aPtr[0] << 8) | aPtr[1])
                                       : static_cast<char16_t>(aPtr[0] | (aPtr[1] << 8));
    }
    bool IsUtf16() const { return UnitSize() == 2 && (FCodePage == 1200 || FCodePage == 1201); }

    TBuffPointer FBegin;  // start of the text: a low surrogate looks back no further
    TBuffPointer FPos;
    TBuffPointer FEnd;
    int32_t FCodePage = 0;
    int32_t FInitalCodePage = 0;
};

// Helper for subclasses: class reference of converter class T.
template <class T>
TBuffConverterClass BuffConverterClassOf(const char* aName)
{
    static const TBuffConverterClassInfo info{
        aName,
        [](TBuffPointer aCurr, TBuffPointer aEnd, int32_t aCp, int32_t aInitCp) -> std::unique_ptr<TBuffConverter> {
            return std::make_unique<T>(aCurr, aEnd, aCp, aInitCp);
        },
        [](const TBuffConverter& aSource) -> std::unique_ptr<TBuffConverter> {
            auto c = std::make_unique<T>(aSource.Pos(), aSource.End(), aSource.CodePage(), aSource.InitalCodePage());
            c->AssignState(aSource);
            return c;
        }};
    return &info;
}

class TBuffer
{
public:
    // Stream from its current position, with encoding detection.
    TBuffer(QIODevice& aStream, const QString& aName);
    // Stream with a given code page, no detection, not fixed.
    TBuffer(QIODevice& aStream, int32_t aCodePage, const QString& aName);
    // UTF-16 string: units read as 16-bit, decoded by aCodePage; fixed.
    TBuffer(const QString& aText, const QString& aName, int32_t aCodePage);
    TBuffer(const QString& aText, int32_t aCodePage, const QString& aName);
    // Raw bytes.
    TBuffer(const void* aText, int32_t aByteCount, int32_t aCodePage, int32_t aInitialCodePage, const QString& aName);
    TBuffer(const void* aText, int32_t aByteCount, int32_t aCodePage, const QString& aName);
    // Copy of aDoc, positioned at its start.
    explicit TBuffer(const TBuffer& aDoc);
    virtual ~TBuffer();

    TBuffer& operator=(const TBuffer&) = delete;

    static QString Convert(const QString& aText, int32_t aCodePage);
    static QString Convert(const void* aText, int32_t aByteCount, int32_t aCodePage);
    static QString Convert(const void* aText, int32_t aByteCount, int32_t aCodePage, int32_t aInitialCodePage);

    virtual void Assign(const TBuffer& aSource);
    // Copies all data bytes (byte-order mark included) into aDestin.
    virtual void AssignTo(QByteArray* aDestin) const;

    QString AsString() const;
    QString GetString(int32_t aFromIndex, int32_t aUntilIndex);
    // A zero unit ends every block (and stands for the empty one), so the
    // reader tests the unit it loads instead of the block's end; the slow
    // path tells a zero in the text from the end of the block.
    char16_t NextChar()
    {
        const char16_t ch = *FNext;
        if (ch == 0)
            return NextCharSlow();
        ++FNext;
        return ch;
    }
    // NextChar with MarkPosition before it, for a unit the block holds;
    // 0 (and nothing done) when the block has none left.
    char16_t MarkAndNextChar()
    {
        const char16_t ch = *FNext;
        if (ch != 0) {
            FMark = FNext;
            ++FNext;
        }
        return ch;
    }
    char16_t PeekChar()
    {
        const char16_t ch = *FNext;
        return ch != 0 ? ch : PeekCharSlow();
    }
    // Whether the unit NextChar gave last stands for a NUL of the text
    // (where HTML drops it rather than replaces it).
    bool TookNul() const { return FNulAfter != nullptr && FNext == FNulAfter; }
    int32_t Size() const { return static_cast<int32_t>(FBuffer.size()) - 2; }
    void SwitchCodePage(int32_t aCodePage, int32_t aInitialCodePage);

    int32_t CodePage() const { return FConverter ? FConverter->CodePage() : -1; }
    void SetCodePage(int32_t aValue);
    const QString& Name() const { return FName; }
    void SetName(const QString& aName) { FName = aName; }
    int32_t Position() const;
    // Remembers where the reader stands, cheaply enough for every unit: the
    // byte position is worked out only when MarkedPosition asks for it.
    // Later reads, peeks or moves do not change the marked position.
    void MarkPosition()
    {
        if (FNext != &kNoUnits)
            FMark = FNext;
        else
            MarkPositionSlow();
    }
    // Bulk reading: the units decoded ahead of the reader, up to a zero
    // unit. A reader that takes some of them hands the end of those to
    // TakeUnits, which marks the last, as MarkAndNextChar would have.
    const char16_t* UnitsAhead() const { return FNext; }
    void TakeUnits(const char16_t* aEnd)
    {
        FMark = aEnd - 1;
        FNext = aEnd;
    }
    // What MarkedPosition gives once aUnit, a unit ahead of the reader
    // before the zero unit, is marked.
    int32_t UnitPosition(const char16_t* aUnit) const
    {
        if (FOddCount == 0)
            return static_cast<int32_t>(FBlockStart.Pos.BytePtr - FBuffer.data() + (aUnit - FUnits.get()) * FUnitBytes);
        return static_cast<int32_t>(BlockPositionAt(aUnit) - FBuffer.data());
    }
    // The same for aCount units from aFirst, into aOut.
    void UnitPositions(const char16_t* aFirst, qsizetype aCount, int32_t* aOut) const;
    int32_t MarkedPosition() const
    {
        if (!FMark)
            return FMarkPos;
        if (FOddCount == 0 && FMark != FLimit)
            return static_cast<int32_t>(FBlockStart.Pos.BytePtr - FBuffer.data() + (FMark - FUnits.get()) * FUnitBytes);
        return static_cast<int32_t>((FMark == FLimit ? FBlockEnd : BlockPositionAt(FMark)) - FBuffer.data());
    }
    // Clamped to the data, so a stray position can never read outside it.
    void SetPosition(int32_t aValue);
    int32_t BomLength() const { return FBomLength; }
    TBufferState State() const { return FState; }
    // The converter, standing at Position with its decoding state.
    TBuffConverter* Converter() const
    {
        SyncConverter();
        return FConverter.get();
    }

private:
    TBuffer();
    void ReadStream(QIODevice& aStream);
    void ResetRange();
    void DetectCodePage();
    bool LooksLikeIso2022JP() const;
    void InitFromBytes(const void* aText, int32_t aByteCount);
    void InitFromString(const QString& aText);
    char16_t NextCharSlow();
    char16_t PeekCharSlow();

    // Decodes the next block; false when nothing is left to decode in blocks.
    bool FillBlock();
    // Puts the converter where the reader stands (inside the block) and drops
    // the block.
    void SyncConverter() const;
    // Position and decoding state of the converter where the reader stands.
    TBuffConverter::TMark ReaderMark() const;
    // Where the reader stands inside the block.
    const uint8_t* BlockPosition() const { return BlockPositionAt(FNext); }
    // Byte position before the unit aNext of the block.
    const uint8_t* BlockPositionAt(const char16_t* aNext) const;
    void MarkPositionSlow();
    // Read position and decoding state at byte offset aOffset: the state a
    // read from the start of the text has there (converters that keep a
    // shift state; the others only move).
    TBuffConverter::TMark MarkAt(int32_t aOffset) const;
    void ForgetStates() const
    {
        FStateChanges.clear();
        FStatesKnownTo = -1;
    }

    TBuffArray FBuffer;
    TBuffPointer FStart;
    TBuffPointer FEnd;
    QString FName;
    std::unique_ptr<TBuffConverter> FConverter;
    TBufferState FState = 0;
    int32_t FBomLength = 0;

    // Drops the block: the reader stands on the zero unit of the empty one.
    // A mark inside it becomes a byte position first.
    void ClearBlock() const
    {
        if (FMark) {
            FMarkPos = MarkedPosition();
            FMark = nullptr;
        }
        FNext = FLimit = &kNoUnits;
        FNulAfter = nullptr;
    }

    // Units decoded ahead of the reader, FNext up to FLimit, where a zero
    // unit follows them: NextChar and PeekChar serve them, Position reads
    // the byte offset after the last one served. The converter stands after
    // the whole block. Empty when FNext equals FLimit.
    static constexpr char16_t kNoUnits = 0;
    mutable const char16_t* FNext = &kNoUnits;
    // FNext just after a NUL was read (see TookNul); null when none was.
    mutable const char16_t* FNulAfter = nullptr;
    mutable const char16_t* FLimit = &kNoUnits;
    std::unique_ptr<char16_t[]> FUnits;
    std::unique_ptr<uint32_t[]> FOdd;
    int FBlockCapacity = 0;
    int FOddCount = 0;
    int FUnitBytes = 1;
    TBuffConverter::TMark FBlockStart{};
    // Where the converter stood after decoding the block.
    const uint8_t* FBlockEnd = nullptr;
    // Odd entries up to the unit last asked for: positions are mostly
    // asked for in reading order, so the search goes on from there.
    mutable int FOddCursor = 0;
    // The marked position: a unit of the block, or (when null) in bytes.
    mutable const char16_t* FMark = nullptr;
    mutable int32_t FMarkPos = 0;
    // Where a read from the start changes the shift state (byte offset after
    // the unit, state from there on), known up to FStatesKnownTo (-1: not yet
    // begun); the first entry is the state at the start.
    mutable std::vector<std::pair<int32_t, uint32_t>> FStateChanges;
    mutable int32_t FStatesKnownTo = -1;
};

#include "html/foundation/input_buffer.h"

#include "html/foundation/charset_names.h"

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// TBuffConverter

TBuffConverter::TBuffConverter(TBuffPointer aCurrPtr, TBuffPointer aEndPtr, int32_t aCodePage,
                               int32_t aInitalCodePage)
    : FBegin(aCurrPtr), FPos(aCurrPtr), FEnd(aEndPtr), FCodePage(aCodePage), FInitalCodePage(aInitalCodePage)
{
}

void TBuffConverter::AssignState(const TBuffConverter& aSource)
{
    FBegin = aSource.FBegin;
    FPos = aSource.FPos;
    FEnd = aSource.FEnd;
    FCodePage = aSource.FCodePage;
    FInitalCodePage = aSource.FInitalCodePage;
}

TBuffConverterClass TBuffConverter::StaticClass()
{
    return BuffConverterClassOf<TBuffConverter>("TBuffConverter");
}

TBuffConverterClass TBuffConverter::ClassType() const
{
    return StaticClass();
}

char16_t TBuffConverter::NextChar()
{
    return IsUtf16() ? NextUtf16Unit() : ReadUnit();
}

char16_t TBuffConverter::NextUtf16Unit()
{
    if (FEnd.BytePtr - FPos.BytePtr == 1) {
        FPos = FEnd;
        return 0xFFFD;
    }
    const uint8_t* const at = FPos.BytePtr;
    const char16_t u = ReadUnit();
    if (u < 0xD800 || u > 0xDFFF)
        return u;
    if (u <= 0xDBFF) {
        const bool lowFollows = FEnd.BytePtr - FPos.BytePtr >= 2 && (UnitAt(FPos.BytePtr) & 0xFC00) == 0xDC00;
        return lowFollows ? u : char16_t(0xFFFD);
    }
    const bool highBefore = at - FBegin.BytePtr >= 2 && (UnitAt(at - 2) & 0xFC00) == 0xD800;
    return highBefore ? u : char16_t(0xFFFD);
}

namespace {

// Bytes as their own units: the base converter read as bytes.
struct TIdentityTable
{
    char16_t Units[256];
    constexpr TIdentityTable() : Units()
    {
        for (int i = 0; i < 256; ++i)
            Units[i] = static_cast<char16_t>(i);
    }
};
constexpr TIdentityTable kIdentity;

// Most units a block holds (unit indexes fit 16 bits); small buffers get
// blocks of their own size.
constexpr int kBlockUnits = 4096;
// Range ahead of a block's start (in bytes) brought into the caches while
// the block is decoded.
constexpr ptrdiff_t kPrefetchFrom = 4096;
constexpr ptrdiff_t kPrefetchTo = 12288;

} // namespace

int TBuffConverter::DecodeBlock(TBuffBlock& aBlock)
{
    if (ClassType() == StaticClass()) {
        // Raw units.
        if (UnitSize() == 1)
            return DecodeBlockByTable(kIdentity.Units, aBlock);
        if (IsUtf16())
            return DecodeBlockBy([this] { return NextUtf16Unit(); }, [] { return false; }, aBlock);
        return DecodeBlockBy([this] { return ReadUnit(); }, [] { return false; }, aBlock);
    }
    // A converter without a block loop of its own: one NextChar per unit.
    return DecodeBlockBy([this] { return NextChar(); }, [] { return false; }, aBlock);
}

int TBuffConverter::DecodeBlockByTable(const char16_t* aTable, TBuffBlock& aBlock)
{
    BeginBlock(aBlock);
    const uint8_t* const p = FPos.BytePtr;
    const ptrdiff_t left = FEnd.BytePtr - p;
    const int n = left < aBlock.Max ? static_cast<int>(left) : aBlock.Max;
    char16_t* const units = aBlock.Units;
    int i = 0;
#if defined(__SSE2__)
    // Pages that keep ASCII as it is: sixteen bytes widened at once, the
    // others among them looked up afterwards.
    if (std::memcmp(aTable, kIdentity.Units, 128 * sizeof(char16_t)) == 0) {
        const __m128i zero = _mm_setzero_si128();
        for (; n - i >= 16; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i + 8), _mm_unpackhi_epi8(v, zero));
            for (unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v)); high != 0; high &= high - 1) {
                const int k = i + __builtin_ctz(high);
                units[k] = aTable[p[k]];
            }
        }
    }
#endif
    for (; i < n; ++i)
        units[i] = aTable[p[i]];
    FPos.BytePtr = p + n;
    return n;
}

std::unique_ptr<TBuffConverter> TBuffConverter::CreateCopy(TBuffConverterClass aClass, const TBuffConverter& aSource)
{
    return aClass->CreateCopy(aSource);
}

char16_t TBuffConverter::PeekChar()
{
    // Same effect as decoding on a copy: position and decoding state are
    // restored, so look-ahead never changes what the next read returns.
    const TBuffPointer pos = FPos;
    const uint32_t state = SaveDecodeState();
    const char16_t ch = NextChar();
    FPos = pos;
    RestoreDecodeState(state);
    return ch;
}

char16_t TBuffConverter::NextTextChar(bool& aNul)
{
    aNul = false;
    const uint8_t* const before = FPos.BytePtr;
    const char16_t ch = NextChar();
    if (ch != 0 || FPos.BytePtr == before)
        return ch;
    // Bytes were read for a zero: a NUL of the text, unless they were the
    // last ones and no zero unit (an escape sequence that ends the text).
    const bool zeroUnit = UnitSize() == 2 ? FEnd.BytePtr - before >= 2 && before[0] == 0 && before[1] == 0
                                          : before[0] == 0;
    if (FPos.BytePtr >= FEnd.BytePtr && !zeroUnit)
        return 0;
    aNul = true;
    return kNulUnit;
}

QString TBuffConverter::AsString()
{
    const ptrdiff_t count = FEnd.BytePtr - FPos.BytePtr;
    if (count <= 0)
        return QString();
    if (FCodePage == 1200 && FInitalCodePage == 1200 && ClassType() == StaticClass()) {
        QString s(static_cast<qsizetype>(count / 2), Qt::Uninitialized);
        std::memcpy(s.data(), FPos.BytePtr, static_cast<size_t>(count / 2) * 2);
        // What NextChar makes of lone surrogates and an odd last byte.
        char16_t* const units = reinterpret_cast<char16_t*>(s.data());
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char16_t u = units[i];
            if (u == 0)
                units[i] = kNulUnit;
            if ((u & 0xF800) != 0xD800)
                continue;
            const bool paired = (u & 0xFC00) == 0xD800
                                    ? i + 1 < s.size() && (units[i + 1] & 0xFC00) == 0xDC00
                                    : (i > 0 ? (units[i - 1] & 0xFC00) == 0xD800
                                             : FPos.BytePtr - FBegin.BytePtr >= 2 &&
                                                   (UnitAt(FPos.BytePtr - 2) & 0xFC00) == 0xD800);
            if (!paired)
                units[i] = 0xFFFD;
        }
        if (count % 2)
            s.append(QChar(0xFFFD));
        return s;
    }
    QString s;
    s.reserve(static_cast<qsizetype>(count));
    const TBuffPointer pos = FPos;
    const uint32_t state = SaveDecodeState();
    while (FPos.BytePtr < FEnd.BytePtr) {
        bool nul = false;
        const char16_t ch = NextTextChar(nul);
        if (ch == 0)
            break;
        s.append(QChar(ch));
    }
    FPos = pos;
    RestoreDecodeState(state);
    return s;
}

// ---------------------------------------------------------------------------
// TBuffArray

TBuffArray::TBuffArray(const TBuffArray& aSource)
{
    *this = aSource;
}

TBuffArray& TBuffArray::operator=(const TBuffArray& aSource)
{
    if (this == &aSource)
        return *this;
    uint8_t* dest = Allocate(aSource.FSize);
    if (aSource.FSize > 0)
        std::memcpy(dest, aSource.FData, aSource.FSize);
    return *this;
}

uint8_t* TBuffArray::Allocate(size_t aSize)
{
    // The new block first: if it cannot be had, the old bytes stay.
    uint8_t* data = aSize > 0 ? new uint8_t[aSize] : nullptr;
    Release();
    FData = data;
    FSize = aSize;
    return FData;
}

void TBuffArray::Release()
{
    delete[] FData;
    FData = nullptr;
    FSize = 0;
}

// ---------------------------------------------------------------------------
// TBuffer

TBuffer::TBuffer() = default;

TBuffer::TBuffer(QIODevice& aStream, const QString& aName) : FName(aName)
{
    ReadStream(aStream);
    DetectCodePage();
}

TBuffer::TBuffer(QIODevice& aStream, int32_t aCodePage, const QString& aName) : FName(aName)
{
    ReadStream(aStream);
    SetCodePage(aCodePage);
}

TBuffer::TBuffer(const QString& aText, const QString& aName, int32_t aCodePage) : FName(aName)
{
    InitFromString(aText);
    SwitchCodePage(aCodePage, 1200);
    FState |= bsFixedCodePage;
}

TBuffer::TBuffer(const QString& aText, int32_t aCodePage, const QString& aName) : TBuffer(aText, aName, aCodePage)
{
}

TBuffer::TBuffer(const void* aText, int32_t aByteCount, int32_t aCodePage, int32_t aInitialCodePage,
                 const QString& aName)
    : FName(aName)
{
    InitFromBytes(aText, aByteCount);
    SwitchCodePage(aCodePage, aInitialCodePage);
}

TBuffer::TBuffer(const void* aText, int32_t aByteCount, int32_t aCodePage, const QString& aName)
    : TBuffer(aText, aByteCount, aCodePage, aCodePage, aName)
{
}

TBuffer::TBuffer(const TBuffer& aDoc)
{
    Assign(aDoc);
}

TBuffer::~TBuffer() = default;

void TBuffer::InitFromBytes(const void* aText, int32_t aByteCount)
{
    const size_t count = (aText && aByteCount > 0) ? static_cast<size_t>(aByteCount) : 0;
    // One pass over the bytes: copied, not zero-filled first.
    uint8_t* dest = FBuffer.Allocate(count + 2);
    if (count > 0)
        std::memcpy(dest, aText, count);
    dest[count] = 0;
    dest[count + 1] = 0;
    ResetRange();
}

void TBuffer::InitFromString(const QString& aText)
{
    // The string's units as little-endian bytes, then a 16-bit zero (which
    // lies beyond the text, like the two padding bytes of a byte buffer).
    const size_t units = static_cast<size_t>(aText.size());
    uint8_t* dest = FBuffer.Allocate(units * 2 + 2);
    const char16_t* src = reinterpret_cast<const char16_t*>(aText.utf16());
    for (size_t i = 0; i < units; ++i) {
        dest[i * 2] = static_cast<uint8_t>(src[i] & 0xFF);
        dest[i * 2 + 1] = static_cast<uint8_t>(src[i] >> 8);
    }
    dest[units * 2] = 0;
    dest[units * 2 + 1] = 0;
    ResetRange();
}

void TBuffer::ReadStream(QIODevice& aStream)
{
    qint64 count = aStream.isSequential() ? -1 : aStream.size() - aStream.pos();
    if (count < 0) {
        // A sequential device has no size: take what it delivers.
        const QByteArray all = aStream.readAll();
        InitFromBytes(all.constData(), static_cast<int32_t>(all.size()));
        return;
    }
    count = std::min<qint64>(count, INT32_MAX - 2);
    uint8_t* dest = FBuffer.Allocate(static_cast<size_t>(count) + 2);
    qint64 got = count > 0 ? aStream.read(reinterpret_cast<char*>(dest), count) : 0;
    if (got < 0)
        got = 0;
    // A short read leaves the rest zero-filled.
    std::memset(dest + got, 0, static_cast<size_t>(count - got) + 2);
    ResetRange();
}

void TBuffer::ResetRange()
{
    FStart.BytePtr = FBuffer.data();
    FEnd.BytePtr = FStart.BytePtr + Size();
}

static const uint8_t* FindBytes(const uint8_t* aText, const char* aPattern, ptrdiff_t aLength)
{
    const ptrdiff_t patLen = static_cast<ptrdiff_t>(std::strlen(aPattern));
    // Start positions strictly before aLength - patLen, as the detection
    // always did; a zero byte ends the search. Every page is searched whole
    // before it is read, so the scan goes by memchr, not byte by byte.
    const ptrdiff_t starts = aLength - patLen;
    if (starts <= 0)
        return nullptr;
    const void* zero = std::memchr(aText, 0, static_cast<size_t>(starts));
    const uint8_t* end = zero ? static_cast<const uint8_t*>(zero) : aText + starts;
    for (const uint8_t* p = aText; p < end; ++p) {
        p = static_cast<const uint8_t*>(std::memchr(p, static_cast<uint8_t>(aPattern[0]), static_cast<size_t>(end - p)));
        if (!p)
            return nullptr;
        if (std::memcmp(p, aPattern, static_cast<size_t>(patLen)) == 0)
            return p;
    }
    return nullptr;
}

bool TBuffer::LooksLikeIso2022JP() const
{
    const ptrdiff_t len = FEnd.BytePtr - FStart.BytePtr;
    const uint8_t* a = FindBytes(FStart.BytePtr, "\x1B$@", len);
    const uint8_t* b = FindBytes(FStart.BytePtr, "\x1B$B", len);
    const uint8_t* p = std::max(a, b);  // a missing one is null, before every found one
    if (!p)
        return false;
    const ptrdiff_t rest = FEnd.BytePtr - p;
    return FindBytes(p, "\x1B(J", rest) || FindBytes(p, "\x1B(B", rest);
}

void TBuffer::DetectCodePage()
{
    ClearBlock();
    ForgetStates();
    FConverter.reset();
    const ptrdiff_t len = FEnd.BytePtr - FStart.BytePtr;
    const uint8_t* s = FStart.BytePtr;
    if (len >= 2) {
        if (s[0] == 0xEF && s[1] == 0xBB && len >= 3 && s[2] == 0xBF) {
            FStart.BytePtr += 3;
            SetCodePage(65001);
            FState |= bsFixedCodePage;
            FBomLength = 3;
            return;
        }
        if (s[0] == 0xFF && s[1] == 0xFE) {
            FStart.BytePtr += 2;
            SetCodePage(1200);
            FState |= bsFixedCodePage;
            FBomLength = 2;
            return;
        }
        if (s[0] == 0xFE && s[1] == 0xFF) {
            FStart.BytePtr += 2;
            SetCodePage(1201);
            FState |= bsFixedCodePage;
            FBomLength = 2;
            return;
        }
        if (s[0] != 0 && s[1] == 0) {
            SetCodePage(1200);
            FState |= bsFixedCodePage;
            return;
        }
        if (s[0] == 0 && s[1] != 0) {
            SetCodePage(1201);
            FState |= bsFixedCodePage;
            return;
        }
    }
    // A guess, not a declaration: a charset the page declares still wins
    // (an escape pair may stand in a comment of a UTF-8 page).
    SetCodePage(LooksLikeIso2022JP() ? 50220 : 0);
}

void TBuffer::SwitchCodePage(int32_t aCodePage, int32_t aInitialCodePage)
{
    SyncConverter();
    ForgetStates();
    TBuffConvInfoList* list = ConvInfoList();
    if (!list)
        return;
    auto classFor = [list](int32_t aCp) {
        int idx = list->Find(aCp);
        if (idx < 0)
            idx = list->Find(-1);
        return idx >= 0 ? list->GetItem(idx)->Converter() : TBuffConverter::StaticClass();
    };
    if (!FConverter) {
        FConverter = classFor(aCodePage)->Create(FStart, FEnd, aCodePage, aInitialCodePage);
        return;
    }
    if (FConverter->CodePage() == aCodePage)
        return;
    FConverter->SetCodePages(aCodePage, aInitialCodePage);
    FConverter = TBuffConverter::CreateCopy(classFor(aCodePage), *FConverter);
}

void TBuffer::SetCodePage(int32_t aValue)
{
    if (FState & bsFixedCodePage)
        return;
    SwitchCodePage(aValue, FConverter ? FConverter->InitalCodePage() : aValue);
}

int32_t TBuffer::Position() const
{
    if (!FConverter)
        return static_cast<int32_t>(FStart.BytePtr - FBuffer.data());
    if (FNext < FLimit)
        return static_cast<int32_t>(BlockPosition() - FBuffer.data());
    return static_cast<int32_t>(FConverter->Pos().BytePtr - FBuffer.data());
}

void TBuffer::MarkPositionSlow()
{
    FMark = nullptr;
    FMarkPos = Position();
}

const uint8_t* TBuffer::BlockPositionAt(const char16_t* aNext) const
{
    const int served = static_cast<int>(aNext - FUnits.get());
    const uint8_t* const start = FBlockStart.Pos.BytePtr;
    if (served == 0 || FOddCount == 0)
        return start + static_cast<ptrdiff_t>(served) * FUnitBytes;
    // From the last odd unit served on, every unit took the unit size.
    const uint32_t* const odd = FOdd.get();
    const uint32_t last = static_cast<uint32_t>(served - 1);
    int after = FOddCursor;  // first entry past unit last
    while (after < FOddCount && (odd[after] >> 16) <= last)
        ++after;
    while (after > 0 && (odd[after - 1] >> 16) > last)
        --after;
    FOddCursor = after;
    if (after == 0)
        return start + static_cast<ptrdiff_t>(served) * FUnitBytes;
    const uint32_t entry = odd[after - 1];
    return start + (entry & 0xFFFFu) + static_cast<ptrdiff_t>(last - (entry >> 16)) * FUnitBytes;
}

void TBuffer::UnitPositions(const char16_t* aFirst, qsizetype aCount, int32_t* aOut) const
{
    if (aCount <= 0)
        return;
    int32_t Pos = UnitPosition(aFirst);
    if (FOddCount == 0) {
        for (qsizetype N = 0; N < aCount; ++N, Pos += FUnitBytes)
            aOut[N] = Pos;
        return;
    }
    // Each unit after the one before: the unit size, or where an odd one ended.
    const int32_t Start = static_cast<int32_t>(FBlockStart.Pos.BytePtr - FBuffer.data());
    const uint32_t* const OddEnd = FOdd.get() + FOddCount;
    uint32_t Unit = static_cast<uint32_t>(aFirst - FUnits.get());
    const uint32_t* Odd = std::lower_bound(static_cast<const uint32_t*>(FOdd.get()), OddEnd, Unit << 16);
    for (qsizetype N = 0; N < aCount; ++N, ++Unit) {
        aOut[N] = Pos;
        if (Odd != OddEnd && (*Odd >> 16) == Unit) {
            Pos = Start + static_cast<int32_t>(*Odd & 0xFFFFu);
            ++Odd;
        } else
            Pos += FUnitBytes;
    }
}

bool TBuffer::FillBlock()
{
    ClearBlock();
    if (!FConverter || !FConverter->DecodesBlocks())
        return false;
    const ptrdiff_t left = FConverter->End().BytePtr - FConverter->Pos().BytePtr;
    if (left <= 0)
        return false;
    if (FBlockCapacity < kBlockUnits && left > FBlockCapacity) {
        FBlockCapacity = static_cast<int>(std::min<ptrdiff_t>(kBlockUnits, std::max<ptrdiff_t>(left, 64)));
        const size_t n = static_cast<size_t>(FBlockCapacity);
        FUnits = std::make_unique_for_overwrite<char16_t[]>(n + 1);  // and the closing zero
        FOdd = std::make_unique_for_overwrite<uint32_t[]>(n);
    }
    FBlockStart = FConverter->Mark();
    // The bytes of the next blocks are asked for now: a document is read
    // once, just after it was copied, and mostly no longer in the caches.
    const uint8_t* const pos = FBlockStart.Pos.BytePtr;
    for (ptrdiff_t ahead = kPrefetchFrom; ahead < std::min(left, kPrefetchTo); ahead += 64)
        __builtin_prefetch(pos + ahead, 0, 2);
    TBuffBlock block;
    block.Units = FUnits.get();
    block.Odd = FOdd.get();
    block.Max = FBlockCapacity;
    const int count = FConverter->DecodeBlock(block);
    if (count <= 0)
        return false;
    FOddCount = block.OddCount;
    FOddCursor = 0;
    FUnitBytes = block.UnitBytes;
    FBlockEnd = FConverter->Pos().BytePtr;
    FUnits[static_cast<size_t>(count)] = 0;
    FNext = FUnits.get();
    FLimit = FNext + count;
    return true;
}

char16_t TBuffer::NextCharSlow()
{
    if (FNext < FLimit || FillBlock()) {
        // A zero in the text, or the first unit of the next block.
        const char16_t ch = *FNext++;
        if (ch != 0)
            return ch;
        FNulAfter = FNext;
        return kNulUnit;
    }
    FNulAfter = nullptr;
    if (!FConverter)
        return 0;
    bool nul = false;
    const char16_t ch = FConverter->NextTextChar(nul);
    if (nul)
        FNulAfter = FNext;  // the empty block: the reader reads on the converter
    return ch;
}

char16_t TBuffer::PeekCharSlow()
{
    if (FNext < FLimit || FillBlock())
        return *FNext != 0 ? *FNext : kNulUnit;
    if (!FConverter)
        return 0;
    const TBuffConverter::TMark mark = FConverter->Mark();
    bool nul = false;
    const char16_t ch = FConverter->NextTextChar(nul);
    FConverter->Reset(mark);
    return ch;
}

TBuffConverter::TMark TBuffer::ReaderMark() const
{
    if (FNext >= FLimit)
        return FConverter->Mark();  // no block, or one read to its end
    TBuffConverter::TMark mark{BlockPosition(), FBlockStart.State};
    if (FNext > FUnits.get())
        mark.State = FConverter->StateAfter(FNext[-1]);
    return mark;
}

void TBuffer::SyncConverter() const
{
    if (FNext < FLimit)
        FConverter->Reset(ReaderMark());
    ClearBlock();
}

void TBuffer::SetPosition(int32_t aValue)
{
    SyncConverter();
    if (!FConverter)
        return;
    const int32_t clamped = std::clamp<int32_t>(aValue, 0, static_cast<int32_t>(FEnd.BytePtr - FBuffer.data()));
    if (FConverter->DecodesBlocks())
        FConverter->SetPos(TBuffPointer(FBuffer.data() + clamped));
    else
        FConverter->Reset(MarkAt(clamped));
}

TBuffConverter::TMark TBuffer::MarkAt(int32_t aOffset) const
{
    const uint8_t* const base = FBuffer.data();
    if (FStatesKnownTo < 0) {
        // The state a fresh converter of this class has at the start.
        const auto fresh = FConverter->ClassType()->Create(FStart, FEnd, FConverter->CodePage(),
                                                          FConverter->InitalCodePage());
        FStateChanges.assign(1, {static_cast<int32_t>(FStart.BytePtr - base), fresh->Mark().State});
        FStatesKnownTo = FStateChanges.front().first;
    }
    if (aOffset > FStatesKnownTo) {
        // Read on from where the states are known, once per part of the text.
        const auto walker = TBuffConverter::CreateCopy(FConverter->ClassType(), *FConverter);
        walker->Reset({TBuffPointer(base + FStatesKnownTo), FStateChanges.back().second});
        const uint8_t* const target = base + aOffset;
        while (walker->Pos().BytePtr < target) {
            const uint8_t* const before = walker->Pos().BytePtr;
            walker->NextChar();
            if (walker->Pos().BytePtr <= before)
                break;
            const TBuffConverter::TMark m = walker->Mark();
            if (m.State != FStateChanges.back().second)
                FStateChanges.emplace_back(static_cast<int32_t>(m.Pos.BytePtr - base), m.State);
        }
        FStatesKnownTo = std::max(aOffset, static_cast<int32_t>(walker->Pos().BytePtr - base));
    }
    const auto it = std::upper_bound(FStateChanges.begin(), FStateChanges.end(), aOffset,
                                     [](int32_t aOfs, const std::pair<int32_t, uint32_t>& aChange) {
                                         return aOfs < aChange.first;
                                     });
    const uint32_t state = it == FStateChanges.begin() ? FStateChanges.front().second : std::prev(it)->second;
    return {TBuffPointer(base + aOffset), state};
}

void TBuffer::Assign(const TBuffer& aSource)
{
    ClearBlock();  // while a mark can still be read in the old bytes
    FBuffer = aSource.FBuffer;
    const ptrdiff_t startOfs = aSource.FStart.BytePtr - aSource.FBuffer.data();
    ResetRange();
    FStart.BytePtr = FBuffer.data() + startOfs;
    FName = aSource.FName;
    FState = aSource.FState;
    FBomLength = aSource.FBomLength;
    ClearBlock();
    ForgetStates();
    FConverter.reset();
    if (aSource.FConverter)
        FConverter = aSource.FConverter->ClassType()->Create(FStart, FEnd, aSource.FConverter->CodePage(),
                                                            aSource.FConverter->InitalCodePage());
}

void TBuffer::AssignTo(QByteArray* aDestin) const
{
    if (!aDestin)
        return;
    aDestin->resize(Size());
    if (Size() > 0)
        std::memcpy(aDestin->data(), FBuffer.data(), static_cast<size_t>(Size()));
}

QString TBuffer::AsString() const
{
    if (!FConverter)
        return QString();
    // From where the reader stands; the converter comes back to the end of
    // the block, which stays valid.
    const TBuffConverter::TMark blockEnd = FConverter->Mark();
    FConverter->Reset(ReaderMark());
    const QString s = FConverter->AsString();
    FConverter->Reset(blockEnd);
    return s;
}

QString TBuffer::GetString(int32_t aFromIndex, int32_t aUntilIndex)
{
    const int32_t reserve = aUntilIndex - aFromIndex;
    if (reserve <= 0 || !FConverter)
        return QString();
    QString result;
    result.reserve(reserve);
    // One unit at a time on the converter itself, which then comes back to
    // where it stood (the end of the block, which stays valid).
    const TBuffConverter::TMark saved = FConverter->Mark();
    const int32_t from = std::clamp<int32_t>(aFromIndex, 0, static_cast<int32_t>(FEnd.BytePtr - FBuffer.data()));
    if (FConverter->DecodesBlocks())
        FConverter->SetPos(TBuffPointer(FBuffer.data() + from));
    else
        FConverter->Reset(MarkAt(from));
    int32_t pos = from;
    while (pos < aUntilIndex && result.size() < reserve) {
        const char16_t ch = FConverter->NextChar();
        const int32_t next = static_cast<int32_t>(FConverter->Pos().BytePtr - FBuffer.data());
        if (next <= pos)
            break;  // at the end of the text nothing advances any more
        result.append(QChar(ch != 0 ? ch : kNulUnit));  // a zero unit here is of the text
        pos = next;
    }
    FConverter->Reset(saved);
    return result;
}

QString TBuffer::Convert(const QString& aText, int32_t aCodePage)
{
    TBuffer b(aText, QString(), aCodePage);
    return b.AsString();
}

QString TBuffer::Convert(const void* aText, int32_t aByteCount, int32_t aCodePage)
{
    TBuffer b(aText, aByteCount, aCodePage, QString());
    return b.AsString();
}

QString TBuffer::Convert(const void* aText, int32_t aByteCount, int32_t aCodePage, int32_t aInitialCodePage)
{
    TBuffer b(aText, aByteCount, aCodePage, aInitialCodePage, QString());
    return b.AsString();
}

// Text measuring on the canvas. Widths are whole pixels of the whole
// measured string, so that a run measured in one piece and in two pieces
// differs only by shaping across the cut.

#include "html/layout/text_canvas.h"

#include "html/style/font_metrics.h"
#include "html/style/html_fonts.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <climits>
#include <optional>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

QString View(const char16_t* Text, int32_t Count)
{
    return QString::fromRawData(reinterpret_cast<const QChar*>(Text), std::max(0, Count));
}

int32_t CellHeight(const ThtFont& Font)
{
    if (Font.tmHeight != 0)
        return Font.tmHeight;
    ThtTextMetrics Tm;
    GetFontTextMetrics(Font, Tm);
    return Tm.tmHeight;
}

// Fixed widths from the provider, or false when the real font measures;
// NoneForFont (when given) says the provider has none for the font at all.
bool ProviderWidths(const ThtFont& Font, const char16_t* Text, int32_t Count, std::vector<int32_t>& Widths,
                    bool* NoneForFont = nullptr)
{
    ThtFontMetricsProvider& P = GetFontMetricsProvider();
    // One character first: real fonts answer no without a buffer for the whole run.
    int32_t First = 0;
    if (Count <= 0)
        return false;
    if (!P.GetCharWidths(Font.Name, Font.Height, Font.Style, Text, 1, &First)) {
        if (NoneForFont)
            *NoneForFont = true;
        return false;
    }
    Widths.assign(size_t(Count), 0);
    if (!P.GetCharWidths(Font.Name, Font.Height, Font.Style, Text, Count, Widths.data()))
        return false;
    for (int32_t& W : Widths)
        W += Font.CharExtra;
    return true;
}

// Gives the provider's widths of the first Max units to aTake (index,
// width) in order until it returns false, asking for them in growing
// chunks: a line's fit needs the widths of what can stand on it, not of the
// rest of its paragraph. False when the provider has no widths for the font.
template <class F>
bool TakeProviderWidths(const ThtFont& Font, const char16_t* Text, int32_t Max, F aTake)
{
    std::vector<int32_t> Widths;
    for (int32_t From = 0, Chunk = 64; From < Max; From += Chunk, Chunk = std::min(Chunk * 2, 1 << 16)) {
        const int32_t N = std::min(Chunk, Max - From);
        if (!ProviderWidths(Font, Text + From, N, Widths))
            return From > 0;
        for (int32_t I = 0; I < N; ++I)
            if (!aTake(From + I, Widths[size_t(I)]))
                return true;
    }
    return Max > 0;
}

QFontMetricsF Metrics(QPainter* Canvas, const ThtFont& Font)
{
    const QFont F = MakeQFont(Font);
    if (Canvas && Canvas->device())
        return QFontMetricsF(F, Canvas->device());
    return QFontMetricsF(F);
}

int32_t Advance(const QFontMetricsF& M, const char16_t* Text, int32_t Count)
{
    if (Count <= 0)
        return 0;
    return int32_t(std::lround(M.horizontalAdvance(View(Text, Count))));
}

// The hash of a text in the width tables: four characters a step, since
// a lookup otherwise spent more on hashing the text than on finding it.
uint32_t TextHash(const char16_t* Text, int32_t Count)
{
    constexpr uint64_t K1 = 0x9E3779B97F4A7C15ull, K2 = 0xC2B2AE3D27D4EB4Full;
    uint64_t H = K2 ^ uint64_t(uint32_t(Count));
    int32_t I = 0;
    for (; I + 4 <= Count; I += 4) {
        uint64_t W;
        std::memcpy(&W, Text + I, sizeof W);
        H = std::rotl(H ^ (W * K1), 31) * K2;
    }
    if (I < Count) {
        uint64_t W = 0;
        std::memcpy(&W, Text + I, size_t(Count - I) * sizeof(char16_t));
        H = std::rotl(H ^ (W * K1), 31) * K2;
    }
    H ^= H >> 33;
    H *= K1;
    H ^= H >> 29;
    return uint32_t(H);
}

// Whole widths of short texts (words, mostly) by font and device: a page
// measures the same words again and again, and shaping is the cost. One
// table per font and device, so that a look-up hashes only the text; the
// table of the last font asked for is found without a search.
struct TFontKey
{
    QString Name;
    int32_t Height, Style, CharExtra, DpiX, DpiY;
    bool operator==(const TFontKey& K) const
    {
        return Height == K.Height && Style == K.Style && CharExtra == K.CharExtra && DpiX == K.DpiX &&
               DpiY == K.DpiY && Name == K.Name;
    }
    bool Matches(const ThtFont& F, int32_t X, int32_t Y) const
    {
        // A font's name mostly shares the key's string.
        return Height == F.Height && Style == int32_t(F.Style) && CharExtra == F.CharExtra && DpiX == X &&
               DpiY == Y && Name.size() == F.Name.size() &&
               (Name.constData() == F.Name.constData() || Name == F.Name);
    }
};

struct TFontKeyHash
{
    size_t operator()(const TFontKey& K) const
    {
        return qHashMulti(0, K.Name, K.Height, K.Style, K.CharExtra, K.DpiX, K.DpiY);
    }
};

constexpr int32_t cCachedTextMax = 48;
// Room for the distinct words of one very large document (an API reference
// whose code blocks bring ~70,000 texts): emptying the cache in the middle of
// a layout measures its prose again. At ~40 bytes a text this bounds the cache
// near 10 MB; a small page never comes near it.
constexpr size_t cCachedWidthsMax = 1 << 18;
// Shaped texts kept for writing them again: the pieces of a few slices of
// dense text, within a bound on their characters (a shaped text takes some
// tens of bytes a character). A longer text, a clipped line of code mostly,
// is shaped each time.
constexpr size_t cShapedTextsMax = 4096;
constexpr size_t cShapedCharsMax = size_t(1) << 17;
constexpr int32_t cShapedTextMax = 1024;

// The widths of one font: the texts packed one after another in a pool and
// found through an open-addressed table of 16-byte slots, a small fraction of
// what a string and a map node per text would take.
class TTextWidths
{
public:
    // The font's metrics, made when a text of it is first shaped: the
    // table's key says all that they depend on.
    const QFontMetricsF& MetricsFor(QPainter* Canvas, const ThtFont& Font)
    {
        if (!FMetrics)
            FMetrics.emplace(Metrics(Canvas, Font));
        return *FMetrics;
    }
    const int32_t* Find(const char16_t* Text, int32_t Count, uint32_t Hash) const
    {
        if (FSlots.empty())
            return nullptr;
        const size_t Mask = FSlots.size() - 1;
        for (size_t I = Hash & Mask;; I = (I + 1) & Mask) {
            const TSlot& S = FSlots[I];
            if (S.Offset == cEmpty)
                return nullptr;
            if (S.Hash == Hash && S.Length == uint32_t(Count)
                && std::equal(Text, Text + Count, FPool.begin() + S.Offset))
                return &S.Width;
        }
    }
    void Add(const char16_t* Text, int32_t Count, uint32_t Hash, int32_t Width)
    {
        // At most three quarters full.
        if ((FUsed + 1) * 4 > FSlots.size() * 3)
            Grow();
        const uint32_t Offset = uint32_t(FPool.size());
        FPool.insert(FPool.end(), Text, Text + Count);
        Place({Hash, Offset, uint32_t(Count), Width});
        ++FUsed;
    }

private:
    static constexpr uint32_t cEmpty = UINT32_MAX;
    struct TSlot
    {
        uint32_t Hash = 0;
        uint32_t Offset = cEmpty;
        uint32_t Length = 0;
        int32_t Width = 0;
    };
    void Place(const TSlot& Slot)
    {
        const size_t Mask = FSlots.size() - 1;
        size_t I = Slot.Hash & Mask;
        while (FSlots[I].Offset != cEmpty)
            I = (I + 1) & Mask;
        FSlots[I] = Slot;
    }
    void Grow()
    {
        std::vector<TSlot> Old(std::max<size_t>(16, FSlots.size() * 2));
        Old.swap(FSlots);
        for (const TSlot& S : Old)
            if (S.Offset != cEmpty)
                Place(S);
    }

    std::vector<char16_t> FPool;
    std::vector<TSlot> FSlots;  // a power of two long
    std::optional<QFontMetricsF> FMetrics;
    size_t FUsed = 0;
};

// The widths of the last long texts measured, by font table: fitting a line
// measures prefixes of it and the line layout then measures the line it
// chose, mostly one of those prefixes; a preformatted block's lines are
// measured for its width and again when each is laid out. The buffers keep
// their capacity up to a bound, so that a hit or a miss mostly allocates
// nothing once they have grown.
class TRecentWidths
{
public:
    const int32_t* Find(const void* Table, const char16_t* Text, int32_t Count, uint32_t Hash) const
    {
        for (size_t I = 0; I < cSize; ++I)
            if (FHashes[I] == Hash && FEntries[I].Table == Table) {
                const TEntry& E = FEntries[I];
                if (E.Text.size() == size_t(Count) && std::equal(Text, Text + Count, E.Text.begin()))
                    return &E.Width;
            }
        return nullptr;
    }
    void Add(const void* Table, const char16_t* Text, int32_t Count, uint32_t Hash, int32_t Width)
    {
        TEntry& E = FEntries[FNext];
        FHashes[FNext] = Hash;
        FNext = (FNext + 1) % cSize;
        E.Table = Table;
        // A buffer that once held a very long text is not kept for short ones.
        if (E.Text.capacity() > 1024 && size_t(Count) * 4 < E.Text.capacity())
            std::vector<char16_t>().swap(E.Text);
        E.Text.assign(Text, Text + Count);
        E.Width = Width;
    }
    void Clear()
    {
        for (TEntry& E : FEntries)
            E.Table = nullptr;
    }

private:
    // Room for the long lines of a code block between its measuring for the
    // block's width and its layout.
    static constexpr size_t cSize = 64;
    struct TEntry
    {
        const void* Table = nullptr;
        std::vector<char16_t> Text;
        int32_t Width = 0;
    };
    std::array<uint32_t, cSize> FHashes{};
    std::array<TEntry, cSize> FEntries;
    size_t FNext = 0;
};

struct TWidthCache
{
    std::unordered_map<TFontKey, TTextWidths, TFontKeyHash> Fonts;
    size_t Count = 0;  // texts in all tables
    // The tables of the last fonts asked for, latest first: text and code,
    // link and emphasis alternate within a paragraph, and a map look-up
    // hashes the font's name.
    static constexpr size_t cRecentFonts = 4;
    std::array<const TFontKey*, cRecentFonts> RecentKeys{};
    std::array<TTextWidths*, cRecentFonts> RecentTables{};
    // Keyed by the tables' addresses: emptied with them.
    TRecentWidths Recent;
    // Texts as last written, shaped, by font table and layout direction:
    // a repaint writes the same pieces again, and shaping them is most of
    // what writing text costs beside the pixels.
    struct TShapedKey
    {
        const void* Table;
        bool RightToLeft;
        QString Text;
        bool operator==(const TShapedKey& K) const
        {
            return Table == K.Table && RightToLeft == K.RightToLeft && Text == K.Text;
        }
    };
    struct TShapedKeyHash
    {
        size_t operator()(const TShapedKey& K) const
        {
            return qHashMulti(0, K.Table, K.RightToLeft, K.Text);
        }
    };
    // Painting also measures its longer pieces on every paint: their widths
    // are kept beside them (key without direction: widths do not depend on it).
    // Only the glyph runs of a shaped text are kept, not its whole layout:
    // a layout keeps its engine's working data, several times the size.
    struct TShaped
    {
        QList<QGlyphRun> Runs;
        qreal Ascent = 0;
        bool Made = false;
        int32_t Width = -1;
    };
    std::unordered_map<TShapedKey, TShaped, TShapedKeyHash> ShapedTexts;
    size_t ShapedChars = 0;

    TTextWidths& TableFor(const ThtFont& Font, int32_t DpiX, int32_t DpiY)
    {
        size_t I = 0;
        while (I < cRecentFonts && RecentTables[I] && !RecentKeys[I]->Matches(Font, DpiX, DpiY))
            ++I;
        const TFontKey* Key;
        TTextWidths* Table;
        if (I < cRecentFonts && RecentTables[I]) {
            if (I == 0)
                return *RecentTables[0];
            Key = RecentKeys[I];
            Table = RecentTables[I];
        } else {
            auto It =
                Fonts.try_emplace(TFontKey{Font.Name, Font.Height, int32_t(Font.Style), Font.CharExtra, DpiX, DpiY})
                    .first;
            Key = &It->first;
            Table = &It->second;
            I = cRecentFonts - 1;
        }
        for (; I > 0; --I) {
            RecentKeys[I] = RecentKeys[I - 1];
            RecentTables[I] = RecentTables[I - 1];
        }
        RecentKeys[0] = Key;
        RecentTables[0] = Table;
        return *Table;
    }
    void Clear()
    {
        // Shaped texts are found by their font's table: they go with the tables.
        ShapedTexts.clear();
        ShapedChars = 0;
        Fonts.clear();
        Count = 0;
        RecentKeys.fill(nullptr);
        RecentTables.fill(nullptr);
        Recent.Clear();
        ++Generation;
    }
    // Counts the emptyings: tables found before one are gone.
    uint64_t Generation = 0;
};

thread_local TWidthCache WidthCache;

} // namespace

// The canvas of a layout pass, while the pass runs on this thread.
struct TMeasuringCanvas::TState
{
    const QPainter* Canvas = nullptr;
    int32_t DpiX = -1, DpiY = -1;
    // The tables of the fonts last measured, found by the font's address
    // and checked by its values: a font made for a moment may take the
    // address of one freed. Only until the width cache is emptied.
    struct TFont
    {
        const ThtFont* Font = nullptr;
        const TFontKey* Key = nullptr;
        TTextWidths* Table = nullptr;
        bool NoProviderWidths = false;  // the provider measures nothing in it
    };
    static constexpr size_t cFonts = 8;
    std::array<TFont, cFonts> Fonts{};
    size_t Next = 0, Last = 0;
    uint64_t Generation = 0;
    TState* Outer = nullptr;
};

namespace {

thread_local TMeasuringCanvas::TState* tMeasuringCanvas = nullptr;

// The pass's entry for Font when Canvas is the pass's canvas; null otherwise.
TMeasuringCanvas::TState::TFont* PassFont(const QPainter* Canvas, const ThtFont& Font)
{
    TMeasuringCanvas::TState* P = tMeasuringCanvas;
    if (!P || P->Canvas != Canvas)
        return nullptr;
    if (P->Generation != WidthCache.Generation) {
        P->Fonts.fill({});
        P->Generation = WidthCache.Generation;
    }
    // Mostly the font of the last text, or of one a few texts back.
    for (size_t K = 0, I = P->Last; K < P->Fonts.size(); ++K, I = (I + 1) % P->Fonts.size()) {
        TMeasuringCanvas::TState::TFont& F = P->Fonts[I];
        if (F.Font == &Font && F.Key->Matches(Font, P->DpiX, P->DpiY)) {
            P->Last = I;
            return &F;
        }
    }
    P->Last = P->Next;
    TMeasuringCanvas::TState::TFont& F = P->Fonts[P->Next];
    P->Next = (P->Next + 1) % P->Fonts.size();
    F.Table = &WidthCache.TableFor(Font, P->DpiX, P->DpiY);
    F.Key = WidthCache.RecentKeys[0];  // the table's, as TableFor leaves it
    F.Font = &Font;
    F.NoProviderWidths = false;
    return &F;
}

} // namespace

TMeasuringCanvas::TMeasuringCanvas(QPainter* Canvas)
{
    const QPaintDevice* Device = Canvas ? Canvas->device() : nullptr;
    if (!Device)
        return;
    FState = std::make_unique<TState>();
    FState->Canvas = Canvas;
    FState->DpiX = Device->logicalDpiX();
    FState->DpiY = Device->logicalDpiY();
    FState->Generation = WidthCache.Generation;
    FState->Outer = tMeasuringCanvas;
    tMeasuringCanvas = FState.get();
}

TMeasuringCanvas::~TMeasuringCanvas()
{
    if (FState)
        tMeasuringCanvas = FState->Outer;
}

void ForgetTextWidths()
{
    WidthCache.Clear();
}

int CachedTextWidths()
{
    return int(WidthCache.Count);
}

namespace {

// Widths of texts in one font on one canvas: known ones from the cache, the
// rest shaped with the metrics of the font's table.
class TFontMeasure
{
public:
    // Pass: the layout pass's entry for the font, when Canvas is its canvas.
    TFontMeasure(QPainter* Canvas, const ThtFont& Font, TMeasuringCanvas::TState::TFont* Pass)
        : FCanvas(Canvas), FFont(Font)
    {
        if (Pass) {
            FDpiX = tMeasuringCanvas->DpiX;
            FDpiY = tMeasuringCanvas->DpiY;
            FTable = Pass->Table;
        } else {
            // The canvas's device is asked for once: every measurement makes one.
            const QPaintDevice* Device = Canvas ? Canvas->device() : nullptr;
            FDpiX = Device ? Device->logicalDpiX() : -1;
            FDpiY = Device ? Device->logicalDpiY() : -1;
            FTable = &WidthCache.TableFor(Font, FDpiX, FDpiY);
        }
    }
    TFontMeasure(QPainter* Canvas, const ThtFont& Font) : TFontMeasure(Canvas, Font, PassFont(Canvas, Font)) {}

    int32_t Width(const char16_t* Text, int32_t Count)
    {
        if (Count <= 0)
            return 0;
        const uint32_t Hash = TextHash(Text, Count);
        const bool Short = Count <= cCachedTextMax;
        if (const int32_t* Known =
                Short ? FTable->Find(Text, Count, Hash) : WidthCache.Recent.Find(FTable, Text, Count, Hash))
            return *Known;
        const int32_t W = Advance(FTable->MetricsFor(FCanvas, FFont), Text, Count);
        if (!Short) {
            WidthCache.Recent.Add(FTable, Text, Count, Hash, W);
            return W;
        }
        if (WidthCache.Count >= cCachedWidthsMax) {
            WidthCache.Clear();
            FTable = &WidthCache.TableFor(FFont, FDpiX, FDpiY);
        }
        FTable->Add(Text, Count, Hash, W);
        ++WidthCache.Count;
        return W;
    }

private:
    QPainter* FCanvas;
    const ThtFont& FFont;
    int32_t FDpiX, FDpiY;
    TTextWidths* FTable;
};

int32_t CachedAdvance(QPainter* Canvas, const ThtFont& Font, const char16_t* Text, int32_t Count)
{
    return TFontMeasure(Canvas, Font).Width(Text, Count);
}

bool IsHighSurrogate(char16_t C) { return C >= 0xD800 && C <= 0xDBFF; }

// East Asian scripts (as line breaking has them), the halves of surrogate
// pairs aside.
bool IsEastAsianWord(char16_t C) { return C > 0x2FFF && (C < 0xD800 || C > 0xDFFF); }

// A first guess for SearchFit from the widths of the words, which the
// cache mostly knows: WordEnd is the end of the last word that fits by
// that count (0 for none), Guess the character where the width runs out.
// An ideograph or a kana is a word of its own, as lines break beside each:
// text without word gaps is guessed from the widths of its characters.
void GuessFit(TFontMeasure& M, const char16_t* Text, int32_t Max, int32_t Width, int32_t& WordEnd, int32_t& Guess)
{
    WordEnd = 0;
    int32_t X = 0, I = 0;
    while (I < Max) {
        int32_t J = I;
        if (Text[I] == u' ')
            while (J < Max && Text[J] == u' ')
                ++J;
        else if (IsEastAsianWord(Text[I]))
            J = I + 1;
        else
            while (J < Max && Text[J] != u' ' && !IsEastAsianWord(Text[J]) && J - I < cCachedTextMax)
                ++J;
        const int32_t W = M.Width(Text + I, J - I);
        if (X + W > Width) {
            Guess = I + int32_t(int64_t(J - I) * (Width - X) / std::max(1, W));
            return;
        }
        X += W;
        I = J;
        if (Text[J - 1] != u' ')
            WordEnd = J;
    }
    Guess = Max;
}

// The largest N <= Max whose prefix width is at most Width. Each probe
// shapes its whole prefix: the search starts at the end of the last word
// that fits by the words' widths, which is mostly where the line will end
// and what its layout measures next, then gallops from the guessed
// character and halves between the last fit and the first miss.
int32_t SearchFit(TFontMeasure& M, const char16_t* Text, int32_t Max, int32_t Width, int32_t& FitWidth)
{
    int32_t Lo = 0, Hi = Max + 1;  // prefix Lo fits; prefix Hi does not (or is past the end)
    FitWidth = 0;
    auto Probe = [&](int32_t N) {
        const int32_t W = M.Width(Text, N);
        if (W <= Width) {
            Lo = N;
            FitWidth = W;
            return true;
        }
        Hi = N;
        return false;
    };
    int32_t WordEnd = 0, Guess = 0;
    GuessFit(M, Text, Max, Width, WordEnd, Guess);
    if (WordEnd > 0)
        Probe(WordEnd);
    if (Hi - Lo > 1) {
        const bool Up = Probe(std::clamp(Guess, Lo + 1, Hi - 1));
        for (int32_t Step = 1; Hi - Lo > 1; Step = std::min(Step, INT32_MAX / 4) * 2) {
            const int32_t N = Up ? int32_t(std::min<int64_t>(int64_t(Lo) + Step, Hi - 1)) : std::max(Hi - Step, Lo + 1);
            if (Probe(N) != Up)
                break;
        }
    }
    while (Hi - Lo > 1)
        Probe(Lo + (Hi - Lo) / 2);
    return Lo;
}

} // namespace

QFont MakeQFont(const ThtFont& Font)
{
    QFont F(ResolveFontFamily(Font.Name));
    F.setPixelSize(std::max(1, std::abs(Font.Height)));
    F.setBold(Font.Style & fsBold);
    F.setItalic(Font.Style & fsItalic);
    F.setUnderline(Font.Style & fsUnderline);
    F.setStrikeOut(Font.Style & fsStrikeOut);
    if (Font.CharExtra != 0)
        F.setLetterSpacing(QFont::AbsoluteSpacing, Font.CharExtra);
    return F;
}

void AssignToCanvas(const ThtFont& Font, QPainter* Canvas)
{
    if (!Canvas)
        return;
    // Painting gives the canvas a font for every run, and the runs of a line
    // take turns with a few fonts: the last ones made are kept, and a canvas
    // that has the font already keeps it.
    struct TMade
    {
        QString Name;
        int32_t Height = 0;
        ThtFontStyles Style = 0;
        int32_t CharExtra = 0;
        std::optional<QFont> F;
    };
    thread_local std::array<TMade, 8> Made;
    thread_local size_t Next = 0;
    const QFont* F = nullptr;
    for (const TMade& M : Made)
        if (M.F && M.Height == Font.Height && M.Style == Font.Style && M.CharExtra == Font.CharExtra &&
            M.Name == Font.Name) {
            F = &*M.F;
            break;
        }
    if (!F) {
        TMade& M = Made[Next];
        Next = (Next + 1) % Made.size();
        M.F = MakeQFont(Font);
        M.Name = Font.Name;
        M.Height = Font.Height;
        M.Style = Font.Style;
        M.CharExtra = Font.CharExtra;
        F = &*M.F;
    }
    if (!(Canvas->font() == *F))
        Canvas->setFont(*F);
}

void GetFontTextMetrics(const ThtFont& Font, ThtTextMetrics& Metrics)
{
    Metrics = ThtTextMetrics();
    if (!GetFontMetricsProvider().GetTextMetrics(Font.Name, Font.Height, Font.Style, Font.CharSet, Metrics)) {
        // No measuring here (no GUI): what the font learnt when it was made.
        Metrics.tmHeight = Font.tmHeight;
        Metrics.tmDescent = Font.tmDescent;
        Metrics.tmAscent = Font.tmHeight - Font.tmDescent;
        Metrics.tmExternalLeading = Font.tmExternalLeading;
        Metrics.tmAveCharWidth = Font.tmAveCharWidth;
        Metrics.tmMaxCharWidth = Font.tmMaxCharWidth;
    }
    if (Metrics.tmAscent == 0)
        Metrics.tmAscent = Metrics.tmHeight - Metrics.tmDescent;
}

QSize GetTextSize(QPainter* Canvas, const ThtFont& Font, const char16_t* Text, int32_t Count)
{
    if (Count <= 0 || !Text)
        return QSize(0, CellHeight(Font));
    TMeasuringCanvas::TState::TFont* Pass = PassFont(Canvas, Font);
    std::vector<int32_t> Widths;
    int32_t W = 0;
    bool NoneForFont = false;
    if (!(Pass && Pass->NoProviderWidths) && ProviderWidths(Font, Text, Count, Widths, &NoneForFont)) {
        for (int32_t X : Widths)
            W += X;
    } else {
        if (Pass && NoneForFont)
            Pass->NoProviderWidths = true;
        W = TFontMeasure(Canvas, Font, Pass).Width(Text, Count);
    }
    return QSize(W, CellHeight(Font));
}

int32_t GetTextWidth(QPainter* Canvas, const ThtFont& Font, const QString& Text)
{
    return GetTextSize(Canvas, Font, reinterpret_cast<const char16_t*>(Text.utf16()), int32_t(Text.size())).width();
}

int32_t CountCharsThatFit(QPainter* Canvas, const ThtFont& Font, const char16_t* Text, int32_t Max, int32_t Width,
                          QSize& Extent)
{
    Extent = QSize(0, 0);
    if (Width <= 0 || Max <= 0 || !Text)
        return 0;
    int32_t Fit = 0, FitWidth = 0;
    const bool Provided = TakeProviderWidths(Font, Text, Max, [&](int32_t, int32_t W) {
        if (FitWidth + W > Width)
            return false;
        FitWidth += W;
        ++Fit;
        return true;
    });
    if (!Provided) {
        TFontMeasure M(Canvas, Font);
        Fit = SearchFit(M, Text, Max, Width, FitWidth);
    }
    if (Fit > 0 && Fit < Max && IsHighSurrogate(Text[Fit - 1])) {
        --Fit;
        FitWidth = GetTextSize(Canvas, Font, Text, Fit).width();
    }
    Extent = QSize(FitWidth, CellHeight(Font));
    return Fit;
}

int32_t GuessWordEndThatFits(QPainter* Canvas, const ThtFont& Font, const char16_t* Text, int32_t Max,
                             int32_t Width)
{
    if (Width <= 0 || Max <= 0 || !Text)
        return 0;
    int32_t X = 0, WordEnd = 0;
    const bool Provided = TakeProviderWidths(Font, Text, Max, [&](int32_t I, int32_t W) {
        if ((X += W) > Width)
            return false;
        if (Text[I] != u' ' &&
            (I + 1 == Max || Text[I + 1] == u' ' || IsEastAsianWord(Text[I]) || IsEastAsianWord(Text[I + 1])))
            WordEnd = I + 1;
        return true;
    });
    if (Provided)
        return WordEnd;
    TFontMeasure M(Canvas, Font);
    int32_t Guess = 0;
    GuessFit(M, Text, Max, Width, WordEnd, Guess);
    return WordEnd;
}

void GetCharExtents(QPainter* Canvas, const ThtFont& Font, const char16_t* Text, int32_t Count, int32_t* Extents)
{
    if (Count <= 0 || !Text)
        return;
    std::vector<int32_t> Widths;
    if (ProviderWidths(Font, Text, Count, Widths)) {
        int32_t X = 0;
        for (int32_t I = 0; I < Count; ++I)
            Extents[I] = X += Widths[size_t(I)];
        return;
    }
    const QFontMetricsF M = Metrics(Canvas, Font);
    for (int32_t I = 0; I < Count; ++I)
        Extents[I] = Advance(M, Text, I + 1);
}

namespace {

// The kept entry of a text in Font on Canvas's device, made empty when new.
TWidthCache::TShaped& ShapedText(QPainter* Canvas, const ThtFont& Font, const char16_t* Text, int32_t Count,
                                 bool RightToLeft)
{
    const QPaintDevice* Device = Canvas ? Canvas->device() : nullptr;
    const void* Table =
        &WidthCache.TableFor(Font, Device ? Device->logicalDpiX() : -1, Device ? Device->logicalDpiY() : -1);
    TWidthCache::TShapedKey Key{Table, RightToLeft, View(Text, Count)};
    auto It = WidthCache.ShapedTexts.find(Key);
    if (It != WidthCache.ShapedTexts.end())
        return It->second;
    // Bounded near a few slices of dense text; a page scrolled on starts afresh.
    if (WidthCache.ShapedTexts.size() >= cShapedTextsMax || WidthCache.ShapedChars + size_t(Count) > cShapedCharsMax) {
        WidthCache.ShapedTexts.clear();
        WidthCache.ShapedChars = 0;
    }
    WidthCache.ShapedChars += size_t(Count);
    Key.Text = QString(reinterpret_cast<const QChar*>(Text), Count);
    return WidthCache.ShapedTexts.emplace(std::move(Key), TWidthCache::TShaped()).first->second;
}

} // namespace

int32_t GetPaintedTextWidth(QPainter* Canvas, const ThtFont& Font, const char16_t* Text, int32_t Count)
{
    std::vector<int32_t> Widths;
    if (Count <= cCachedTextMax || Count > cShapedTextMax || !Text || ProviderWidths(Font, Text, 1, Widths))
        return GetTextSize(Canvas, Font, Text, Count).width();
    TWidthCache::TShaped& Shaped = ShapedText(Canvas, Font, Text, Count, false);
    if (Shaped.Width < 0)
        Shaped.Width = CachedAdvance(Canvas, Font, Text, Count);
    return Shaped.Width;
}

void TextOutAt(QPainter* Canvas, const ThtFont& Font, int32_t X, int32_t Y, const char16_t* Text, int32_t Count)
{
    if (!Canvas || Count <= 0 || !Text)
        return;
    AssignToCanvas(Font, Canvas);
    ThtTextMetrics Tm;
    GetFontTextMetrics(Font, Tm);
    const int32_t Ascent = Tm.tmAscent > 0 ? Tm.tmAscent : Tm.tmHeight - Tm.tmDescent;
    const int32_t Baseline = Y + Ascent;
    // Underlines and strike-outs are drawn by drawText from the whole text
    // item, which a kept glyph run does not reproduce to the pixel.
    if (Count > cShapedTextMax || (Font.Style & (fsUnderline | fsStrikeOut))) {
        Canvas->drawText(QPoint(X, Baseline), View(Text, Count));
        return;
    }
    TWidthCache::TShaped& Shaped =
        ShapedText(Canvas, Font, Text, Count, Canvas->layoutDirection() == Qt::RightToLeft);
    if (!Shaped.Made) {
        // One line, laid out as QPainter::drawText lays a text out, so that
        // the pixels are those it writes.
        QTextLayout Layout(View(Text, Count), Canvas->font(), Canvas->device());
        QTextOption Option;
        Option.setWrapMode(QTextOption::NoWrap);
        Option.setTextDirection(Canvas->layoutDirection());
        Option.setFlags(QTextOption::IncludeTrailingSpaces);
        Layout.setTextOption(Option);
        Layout.beginLayout();
        QTextLine Line = Layout.createLine();
        if (Line.isValid())
            Line.setPosition(QPointF(0, 0));
        Layout.endLayout();
        if (Layout.lineCount() > 0) {
            Shaped.Runs = Layout.glyphRuns();
            Shaped.Ascent = Layout.lineAt(0).ascent();
        }
        Shaped.Made = true;
    }
    const QPointF Origin(X, Baseline - Shaped.Ascent);
    for (const QGlyphRun& Run : Shaped.Runs)
        Canvas->drawGlyphRun(Origin, Run);
}

#include "html/style/style_types.h"

#include <cmath>
#include <utility>

namespace {

// In this and the following keyword tables the position of a word is the numeric value of its
// enumerator, as Lookup casts the index. Words and enumerators must therefore be added, removed
// and moved together: "middle" at index 2 becomes the alignment with value 2.
const char* const cAlignments[] = {"none", "top", "middle", "baseline", "bottom", "left", "right", "justify", "sub", "super"};
const char* const cBoxSizings[] = {"content-box", "border-box"};
const char* const cBorderStyles[] = {"none", "solid", "inset", "outset", "groove", "ridge", "dashed", "dotted", "double"};
const char* const cBulletStyles[] = {"blank", "circle", "decimal", "disc", "lower-alpha", "lower-roman", "none", "square", "upper-alpha", "upper-roman"};
const char* const cClearStyles[] = {"none", "left", "right", "both"};
const char* const cDisplayStyles[] = {"", "inline", "block", "inline-block", "list-item", "run-in", "compact", "table",
    "inline-table", "table-row-group", "table-header-group", "table-footer-group", "table-row", "table-column-group",
    "table-column", "table-cell", "table-caption", "none"};
const char* const cWhiteSpaceStyles[] = {"normal", "nowrap", "pre", "pre-wrap", "pre-line"};
const char* const cMediaTypes[] = {"all", "braille", "embossed", "handheld", "print", "projection", "screen", "speech", "tty", "tv"};
const char* const cMediaFeatures[] = {"", "width", "height", "orientation", "aspect-ratio", "device-width", "device-height",
    "device-aspect-ratio", "color", "color-index", "monochrome", "resolution", "scan", "grid"};

// One pica is 12 points, i.e. a sixth of an inch, like every other absolute unit.
const ThtLengthUnitInfo cLengthUnits[] = {
    {"", 1.0, 0, true},
    {"em", 1.0, 0, false},
    {"ex", 0.5, 0, false},
    {"%", 0.01, 0, false},
    {"pt", 1.0 / 72.0, 1, true},
    {"px", 1.0, 0, true},
    {"pc", 1.0 / 6.0, 1, true},
    {"in", 1.0, 1, true},
    {"cm", 1.0 / 2.54, 1, true},
    {"mm", 1.0 / 25.4, 1, true},
};

// The comparison is exact, so a keyword in capitals is not found. Value is written only on a
// match, which lets a caller try other words after a miss.
template <typename E, size_t N>
bool Lookup(const char* const (&Table)[N], const QString& S, E& Value)
{
    for (size_t i = 0; i < N; ++i)
        if (S == QLatin1String(Table[i])) {
            Value = static_cast<E>(i);
            return true;
        }
    return false;
}

// The longest prefix of S that reads as a decimal floating-point number
// (sign, digits, point, exponent); 0 when there is none.
int NumberPrefixLength(const QString& S)
{
    int i = 0;
    const int n = S.size();
    if (i < n && (S[i] == u'+' || S[i] == u'-'))
        ++i;
    // isDigit also accepts digits of other scripts; the test against 128 keeps to ASCII.
    int digits = 0;
    while (i < n && S[i].isDigit() && S[i].unicode() < 128) { ++i; ++digits; }
    // The point belongs to the number if a digit stands on either side: ".5" and "5." both have
    // length 2, but a lone "." leaves i in place and ends with 0.
    if (i < n && S[i] == u'.') {
        int j = i + 1, frac = 0;
        while (j < n && S[j].unicode() >= '0' && S[j].unicode() <= '9') { ++j; ++frac; }
        if (digits + frac > 0)
            { i = j; digits += frac; }
    }
    if (digits == 0)
        return 0;
    // An "e" is an exponent only if digits follow, with or without a sign. In "2em" none do, so
    // the length stays 1 and "em" is left as the unit; "1e3" is taken whole.
    if (i < n && (S[i] == u'e' || S[i] == u'E')) {
        int j = i + 1;
        if (j < n && (S[j] == u'+' || S[j] == u'-'))
            ++j;
        int e = 0;
        while (j < n && S[j].unicode() >= '0' && S[j].unicode() <= '9') { ++j; ++e; }
        if (e > 0)
            i = j;
    }
    return i;
}

} // namespace

bool KeywordToAlignmentStyle(const QString& S, ThtAlignmentStyle& Value) { return Lookup(cAlignments, S, Value); }
bool KeywordToBoxSizing(const QString& S, ThtBoxSizing& Value) { return Lookup(cBoxSizings, S, Value); }
bool KeywordToWhiteSpaceStyle(const QString& S, ThtWhiteSpaceStyle& Value) { return Lookup(cWhiteSpaceStyles, S, Value); }
bool KeywordToBorderStyle(const QString& S, ThtBorderStyle& Value) { return Lookup(cBorderStyles, S, Value); }
bool KeywordToBulletStyle(const QString& S, ThtBulletStyle& Value) { return Lookup(cBulletStyles, S, Value); }
bool KeywordToDisplayStyle(const QString& S, ThtDisplayStyle& Value) { return Lookup(cDisplayStyles, S, Value); }

namespace {

// A value holds at most one word of each kind, and their order does not matter: "inline flex" and
// "flex inline" read alike.
enum class TDisplayWord : uint8_t { dwOutside, dwInside, dwListItem };

struct TDisplayKeyword
{
    const char* Name;
    TDisplayWord Kind;
    // The value the word gives alone; for an inner word, that with "inline" before it.
    ThtDisplayStyle Alone, Inline;
};

// The words of the multi-keyword forms.
constexpr TDisplayKeyword cDisplayWords[] = {
    {"block", TDisplayWord::dwOutside, ThtDisplayStyle::pdBlock, ThtDisplayStyle::pdBlock},
    {"inline", TDisplayWord::dwOutside, ThtDisplayStyle::pdInline, ThtDisplayStyle::pdInline},
    {"flow", TDisplayWord::dwInside, ThtDisplayStyle::pdBlock, ThtDisplayStyle::pdInline},
    {"flow-root", TDisplayWord::dwInside, ThtDisplayStyle::pdBlock, ThtDisplayStyle::pdInlineBlock},
    {"flex", TDisplayWord::dwInside, ThtDisplayStyle::pdBlock, ThtDisplayStyle::pdInlineBlock},
    {"grid", TDisplayWord::dwInside, ThtDisplayStyle::pdBlock, ThtDisplayStyle::pdInlineBlock},
    {"table", TDisplayWord::dwInside, ThtDisplayStyle::pdTable, ThtDisplayStyle::pdInlineTable},
    {"ruby", TDisplayWord::dwInside, ThtDisplayStyle::pdInline, ThtDisplayStyle::pdInline},
    {"math", TDisplayWord::dwInside, ThtDisplayStyle::pdInline, ThtDisplayStyle::pdInline},
    {"list-item", TDisplayWord::dwListItem, ThtDisplayStyle::pdListItem, ThtDisplayStyle::pdListItem},
};

// Single keywords beyond those words.
constexpr std::pair<const char*, ThtDisplayStyle> cDisplaySingles[] = {
    {"none", ThtDisplayStyle::pdNone},
    {"contents", ThtDisplayStyle::pdUnassigned},
    {"inline-block", ThtDisplayStyle::pdInlineBlock},
    {"inline-table", ThtDisplayStyle::pdInlineTable},
    {"inline-flex", ThtDisplayStyle::pdInlineBlock},
    {"inline-grid", ThtDisplayStyle::pdInlineBlock},
    {"-webkit-box", ThtDisplayStyle::pdBlock},
    {"-webkit-flex", ThtDisplayStyle::pdBlock},
    {"-webkit-inline-box", ThtDisplayStyle::pdInlineBlock},
    {"-webkit-inline-flex", ThtDisplayStyle::pdInlineBlock},
    {"table-row-group", ThtDisplayStyle::pdTableRowGroup},
    {"table-header-group", ThtDisplayStyle::pdTableHeaderGroup},
    {"table-footer-group", ThtDisplayStyle::pdTableFooterGroup},
    {"table-row", ThtDisplayStyle::pdTableRow},
    {"table-column-group", ThtDisplayStyle::pdTableColumnGroup},
    {"table-column", ThtDisplayStyle::pdTableColumn},
    {"table-cell", ThtDisplayStyle::pdTableCell},
    {"table-caption", ThtDisplayStyle::pdTableCaption},
    {"ruby-text", ThtDisplayStyle::pdInline},
    // The keywords every property takes: the element's own form.
    {"initial", ThtDisplayStyle::pdUnassigned},
    {"unset", ThtDisplayStyle::pdUnassigned},
    {"revert", ThtDisplayStyle::pdUnassigned},
    {"revert-layer", ThtDisplayStyle::pdUnassigned},
};

} // namespace

// Words are split at blanks, looked up as written (letter case counts) and combined by kind. Value
// is written only when the result is true.
bool ReadDisplayValue(QStringView S, ThtDisplayStyle& Value)
{
    const auto Blank = [](QChar C) { return C == u' ' || C == u'\n' || C == u'\t' || C == u'\r' || C == u'\f'; };
    QStringView Texts[4];
    int Count = 0;
    for (qsizetype From = 0; From < S.size();) {
        if (Blank(S[From])) {
            ++From;
            continue;
        }
        qsizetype End = From;
        while (End < S.size() && !Blank(S[End]))
            ++End;
        // A fifth word ends the reading before Texts overflows. Four words are refused further
        // down: there are three kinds, each allowed once, so a fourth could only repeat one, and
        // Words has room for three.
        if (Count == 4)
            return false;
        Texts[Count++] = S.sliced(From, End - From);
        From = End;
    }
    // These keywords stand only by themselves; next to another word, as in "block none", they are
    // not looked up and the value fails as an unknown word.
    if (Count == 1)
        for (const auto& [Name, Single] : cDisplaySingles)
            if (Texts[0] == QLatin1String(Name)) {
                Value = Single;
                return true;
            }
    if (Count == 0 || Count == 4)
        return false;
    const TDisplayKeyword* Words[3] = {};
    for (int I = 0; I < Count; ++I) {
        for (const TDisplayKeyword& K : cDisplayWords)
            if (Texts[I] == QLatin1String(K.Name))
                Words[I] = &K;
        if (!Words[I])
            return false;
        // Each kind of word once: "block block" and "block inline" are no values.
        for (int J = 0; J < I; ++J)
            if (Words[J]->Kind == Words[I]->Kind)
                return false;
    }
    // From here each kind occurs at most once, so the three variables describe the value
    // completely, whatever the order of its words.
    const TDisplayKeyword *Outside = nullptr, *Inside = nullptr;
    bool ListItem = false;
    for (int I = 0; I < Count; ++I) {
        switch (Words[I]->Kind) {
        case TDisplayWord::dwOutside: Outside = Words[I]; break;
        case TDisplayWord::dwInside: Inside = Words[I]; break;
        case TDisplayWord::dwListItem: ListItem = true; break;
        }
    }
    if (ListItem) {
        // A list item's own content flows: no flex or table inside one.
        if (Inside && QLatin1String(Inside->Name) != QLatin1String("flow") &&
            QLatin1String(Inside->Name) != QLatin1String("flow-root"))
            return false;
        Value = ThtDisplayStyle::pdListItem;
        return true;
    }
    // With neither an inner word nor "list-item", the one word read must be an outer one, so
    // Outside is not null here.
    if (!Inside) {
        Value = Outside->Alone;
        return true;
    }
    // "inline table" takes the Inline column and gives pdInlineTable; "table" alone takes the
    // Alone column and gives pdTable. "block ruby" finds pdInline under Alone and turns it into
    // pdBlock, while "block table" keeps pdTable.
    const bool InlineOutside = Outside && QLatin1String(Outside->Name) == QLatin1String("inline");
    // "ruby" and "math" alone are inline; with "block" before them blocks.
    if (Outside && !InlineOutside)
        Value = Inside->Alone == ThtDisplayStyle::pdInline ? ThtDisplayStyle::pdBlock : Inside->Alone;
    else
        Value = InlineOutside ? Inside->Inline : Inside->Alone;
    return true;
}

bool KeywordToClearStyle(const QString& S, ThtClearStyle& Value)
{
    if (Lookup(cClearStyles, S, Value))
        return true;
    // Not in the table, because a further entry there would need an enumerator of its own; it
    // shares the value of "both".
    if (S == QLatin1String("all")) {
        Value = ThtClearStyle::clrBoth;
        return true;
    }
    return false;
}

bool KeywordToMediaType(const QString& S, ThtMediaType& Value)
{
    if (Lookup(cMediaTypes, S, Value))
        return true;
    // Handled apart from the table for the same reason: a second name for an existing value has no
    // index of its own.
    if (S == QLatin1String("aural")) {
        Value = ThtMediaType::mtSpeech;
        return true;
    }
    return false;
}

// Splits a "min-" or "max-" prefix into the operator and looks up the rest: "min-device-width"
// gives moGe and "device-width". Both outputs are written even on failure, Feature then being
// mfUnknown.
bool KeywordToMediaFeature(const QString& S, ThtMediaFeature& Feature, ThtMediaOperator& Oper)
{
    QString Name = S;
    Oper = ThtMediaOperator::moEq;
    // Only the first dash is considered, and only "min" or "max" before it is cut off.
    // "device-width" has the prefix "device", so its name stays whole and the operator stays moEq.
    const int Dash = S.indexOf(u'-');
    if (Dash >= 0) {
        const QString Prefix = S.left(Dash);
        if (Prefix == QLatin1String("min")) {
            Oper = ThtMediaOperator::moGe;
            Name = S.mid(Dash + 1);
        } else if (Prefix == QLatin1String("max")) {
            Oper = ThtMediaOperator::moLe;
            Name = S.mid(Dash + 1);
        }
    }
    if (Lookup(cMediaFeatures, Name, Feature))
        return true;
    Feature = ThtMediaFeature::mfUnknown;
    return false;
}

namespace {

// S as [sign] [digits] [point digits] with 1 to 15 digits in all; false
// (V untouched) for anything else, which toDouble reads instead.
bool ReadPlainDecimal(QStringView S, double& V)
{
    static constexpr double cPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15};
    qsizetype I = 0;
    const qsizetype N = S.size();
    bool Negative = false;
    if (I < N && (S[I] == u'+' || S[I] == u'-'))
        Negative = S[I++] == u'-';
    int64_t Mantissa = 0;
    int Digits = 0;
    int Fraction = -1;  // digits after the point; -1 without a point
    for (; I < N; ++I) {
        const char16_t C = S[I].unicode();
        if (C >= u'0' && C <= u'9') {
            // The limit, which counts leading zeros too, keeps Mantissa below 10^15, so it fits a
            // double exactly (these hold integers up to 2^53). It also keeps Fraction at 15 or
            // less, the last index of cPowers.
            if (++Digits > 15)
                return false;
            Mantissa = Mantissa * 10 + (C - u'0');
            if (Fraction >= 0)
                ++Fraction;
        } else if (C == u'.' && Fraction < 0)
            Fraction = 0;
        else
            return false;
    }
    if (Digits == 0 || Fraction == 0)
        return false;
    // "-12.5" arrives here as Mantissa 125 with Fraction 1: 125 / 10 is 12.5, negated below.
    double R = double(Mantissa);
    if (Fraction > 0)
        R /= cPowers[Fraction];
    // The sign is applied to the double, not to the integer, so that "-0" keeps its negative zero.
    V = Negative ? -R : R;
    return true;
}

}  // namespace

bool ReadNumber(QStringView S, double& V)
{
    if (ReadPlainDecimal(S, V))
        return true;
    // A character toDouble takes in no number (it reads signs, digits, points
    // and group separators, an exponent, "inf", "infinity" and "nan", between
    // blanks) says no at once; anything else is left to toDouble.
    for (const QChar C : S) {
        const char16_t U = C.unicode();
        if (U >= 128 || (U >= u'0' && U <= u'9') || C.isSpace())
            continue;
        switch (U >= u'A' && U <= u'Z' ? char16_t(U + 32) : U) {
        case u'+': case u'-': case u'.': case u',':
        case u'e': case u'i': case u'n': case u'f': case u'a': case u't': case u'y':
            continue;
        default:
            V = 0;
            return false;
        }
    }
    bool Ok = false;
    V = S.toDouble(&Ok);
    return Ok;
}

// Unit is a view into S, not a copy: S must stay alive and unchanged while it is used, so a
// temporary must not be passed. "1.5 em" gives 1.5 and "em", as blanks around the unit are
// trimmed. Unit is not written on failure.
bool ReadLeadingNumber(const QString& S, double& V, QStringView& Unit)
{
    int Len = NumberPrefixLength(S);
    if (Len == 0)
        return false;
    // Style values are mostly short plain decimals ("12px", "1.5em"), read
    // for every box; QString::toDouble costs some two thousand instructions
    // each. Up to 15 digits the digits are an exact integer and a power of
    // ten up to 10^22 an exact double, so one division rounds as toDouble does.
    if (ReadPlainDecimal(QStringView(S).left(Len), V)) {
        Unit = QStringView(S).mid(Len).trimmed();
        return true;
    }
    const int E = S.indexOf(u'e', 0, Qt::CaseSensitive);
    if (E >= 0 && E < Len)
        Len = E;
    bool Ok = false;
    V = S.left(Len).toDouble(&Ok);
    if (!Ok)
        return false;
    Unit = QStringView(S).mid(Len).trimmed();
    return true;
}

// Copies the unit, so here it may outlive S.
bool ReadLeadingNumber(const QString& S, double& V, QString& Unit)
{
    QStringView U;
    if (!ReadLeadingNumber(S, V, U))
        return false;
    Unit = U.toString();
    return true;
}

// Gives a length in pixels, or Default if S has no leading number or an unknown unit. A bare
// number counts only when Relative is set, as a multiple of Base: "1.5" with Base 20 is 30.
// Percentages also refer to Base, em and ex to EmSize.
double ConvertLength(const QString& S, bool Relative, double Base, double EmSize, double Default, int32_t PixelsPerInch)
{
    double V;
    QString Unit;
    if (!ReadLeadingNumber(S, V, Unit))
        return Default;
    if (Unit.isEmpty())
        return Relative ? V * Base : Default;
    Unit = Unit.toLower();
    // Numbers without a unit have returned above, so the search begins after entry 0.
    for (size_t i = 1; i < std::size(cLengthUnits); ++i) {
        const ThtLengthUnitInfo& U = cLengthUnits[i];
        if (Unit != QLatin1String(U.Name))
            continue;
        // Index 1 marks the units whose factor is a part of an inch. At 96 pixels per inch "12pt"
        // becomes 12 * 96 = 1152, and the factor 1/72 makes that 16. "px" has index 0 and is not
        // scaled by the resolution.
        if (U.Index == 1)
            V *= PixelsPerInch;
        if (U.IsAbsolute)
            return V * U.Factor;
        if (Unit == QLatin1String("%"))
            return V * U.Factor * Base;
        // Only em and ex get this far: with an EmSize of 16, "2em" is 32 and "3ex" is 3 * 0.5 * 16
        // = 24.
        return V * U.Factor * EmSize;
    }
    return Default;
}

// Range is the room left over, box size minus image size. It is negative when the image is larger
// than the box, and centring then starts the image before the box's edge: a range of -40 gives
// -20.
int32_t BackgroundPositionOffset(ThtBackgroundPosition PosType, int32_t Value, int32_t Range)
{
    switch (PosType) {
    case ThtBackgroundPosition::bpTop:
    case ThtBackgroundPosition::bpLeft:
        return 0;
    case ThtBackgroundPosition::bpCenter:
        return Range / 2;
    case ThtBackgroundPosition::bpBottom:
    case ThtBackgroundPosition::bpRight:
        return Range;
    case ThtBackgroundPosition::bpPercent:
        // 64-bit product: a huge range times a percentage must not wrap.
        return static_cast<int32_t>(static_cast<int64_t>(Range) * Value / 100);
    case ThtBackgroundPosition::bpDim:
        return Value;
    }
    return 0;
}

// Start comes in as the position of one tile and goes out as that of the first to draw; Last is an
// exclusive bound, so Last equal to Start means nothing to draw. Edge and FarEdge bound the
// visible area.
void CalcTileRange(bool Repeat, int32_t Edge, int32_t FarEdge, int32_t TileSize, int32_t& Start, int32_t& Last)
{
    if (TileSize <= 0) {
        // An empty image has no tiles to draw.
        Last = Start;
        return;
    }
    if (Repeat) {
        // Moves Start by whole tiles to the one reaching over Edge. With tiles of 30, Edge 100 and
        // Start 0, D is 100 and Start becomes 100 - 10 = 90. With Edge 0 and Start 50, D is -50
        // and Start becomes 0 - (30 - 20) = -10. If D lies from 0 to 29, Start already covers Edge
        // and stays.
        const int64_t D = static_cast<int64_t>(Edge) - Start;
        if (D >= TileSize)
            Start = static_cast<int32_t>(Edge - D % TileSize);
        else if (D < 0)
            Start = static_cast<int32_t>(Edge - (TileSize - (-D) % TileSize));
        Last = FarEdge;
    } else {
        // A single image is drawn once or not at all. If it overlaps the visible area, Last one
        // past Start is enough for one tile, whatever its size; the sum is taken in 64 bits so it
        // cannot wrap.
        Last = Start;
        if (Edge < static_cast<int64_t>(Start) + TileSize && Start < FarEdge)
            Last = Start + 1;
    }
}

// Each axis is worked out alone, the offset first, since CalcTileRange adjusts the X or Y it is
// given. With W 300, IW 100, a centred position and XOffset 20, X is 100 - 20 = 80; repeated over
// an area from 0 to 300 it becomes -20, with X2 300.
void CalcBackgroundTiles(const PtPositionRec& P, const QRect& ARect, int32_t XOffset, int32_t YOffset,
                         int32_t W, int32_t H, int32_t IW, int32_t IH,
                         int32_t& X, int32_t& Y, int32_t& X2, int32_t& Y2)
{
    // QRect's right/bottom are inclusive; the visible area ends one past them.
    X = BackgroundPositionOffset(P.X.PosType, P.X.Value, W - IW) - XOffset;
    CalcTileRange(P.X.RepeatD, ARect.left(), ARect.left() + ARect.width(), IW, X, X2);
    Y = BackgroundPositionOffset(P.Y.PosType, P.Y.Value, H - IH) - YOffset;
    CalcTileRange(P.Y.RepeatD, ARect.top(), ARect.top() + ARect.height(), IH, Y, Y2);
}

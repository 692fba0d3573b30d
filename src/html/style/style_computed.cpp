// Typed readings of a computed set: layout never reads the slots directly.
#include "html/foundation/document_caches.h"
#include "html/style/html_fonts.h"
#include "html/style/style_properties.h"
#include "html/style/style_types.h"
#include "html/style/style_values.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace {

bool IsText(const QVariant& V) { return V.typeId() == QMetaType::QString; }
// A slot holding a number gives an empty string here, not the number's digits, so comparing the
// result with a keyword simply fails.
QString TextOf(const QVariant& V) { return IsText(V) ? V.toString() : QString(); }

// The readings below run for every node and text run: a slot's text or
// number is read where it is stored, with no QVariant made for it.
const QString& NoText()
{
    // Static, so that the reference handed out outlives the call.
    static const QString cEmpty;
    return cEmpty;
}
// The reference points into the set itself or at the shared empty text, so it must not be kept
// across a write to the set. An absent text and a stored empty one look alike to the caller.
const QString& TextIn(const TPropValues& P, int I)
{
    const QString* T = P.TextIf(size_t(I));
    return T ? *T : NoText();
}
// An int slot other than the unset marker.
bool IsSetInt(const TPropValues& P, int I)
{
    const int32_t* V = P.IntIf(size_t(I));
    return V && *V != UnsetValue;
}

// A text that reads wholly as a number.
bool WholeNumber(const QString& S, double& V)
{
    const QString T = S.trimmed();
    // An infinite or NaN reading is refused, as is blank text. V means something only when this
    // returns true.
    return ReadNumber(T, V) && std::isfinite(V) && !T.isEmpty();
}

int32_t RoundToInt(double V)
{
    // The clamp comes before the narrowing cast: 3000000000 becomes 2147483647 instead of wrapping
    // to a negative number.
    const int64_t R = RoundHalfEven(V);
    return int32_t(std::clamp<int64_t>(R, INT32_MIN, INT32_MAX));
}

} // namespace

ThtDisplayStyle TProperties::GetDisplay() const
{
    ThtDisplayStyle D = ThtDisplayStyle::pdUnassigned;
    // ReadDisplayValue is tried only when the plain keyword lookup refuses the text. If both
    // refuse, the constant below is returned rather than D, whatever they left in it.
    if (const QString* T = Props.TextIf(piDisplay); T && (KeywordToDisplayStyle(*T, D) || ReadDisplayValue(*T, D)))
        return D;
    return ThtDisplayStyle::pdUnassigned;
}

// Align is untouched when this returns false, so a caller can preset it. The comparison is exact:
// "Left" or " left" is not recognised.
bool TProperties::GetFloat(ThtAlignmentStyle& Align) const
{
    const QString& S = TextIn(Props, Float);
    if (S == QLatin1String("left"))
        Align = ThtAlignmentStyle::aLeft;
    else if (S == QLatin1String("right"))
        Align = ThtAlignmentStyle::aRight;
    else if (S == QLatin1String("none"))
        Align = ThtAlignmentStyle::aNone;
    else
        return false;
    return true;
}

bool TProperties::GetClear(ThtClearStyle& Clr) const
{
    const QString* T = Props.TextIf(Clear);
    return T && KeywordToClearStyle(*T, Clr);
}

ThtBoxPositionStyle TProperties::GetPosition() const
{
    const QString& S = TextIn(Props, Position);
    if (S == QLatin1String("absolute"))
        return ThtBoxPositionStyle::posAbsolute;
    if (S == QLatin1String("fixed"))
        return ThtBoxPositionStyle::posFixed;
    if (S == QLatin1String("relative"))
        return ThtBoxPositionStyle::posRelative;
    // Unset slots, "static" and unknown words all end here.
    return ThtBoxPositionStyle::posStatic;
}

ThtVisibilityStyle TProperties::GetVisibility() const
{
    // The slot is read as a number, with 1 for hidden. Any other number, a text or an empty slot
    // counts as visible.
    const int32_t* V = Props.IntIf(Visibility);
    return V && *V == 1 ? ThtVisibilityStyle::viHidden : ThtVisibilityStyle::viVisible;
}

int32_t TProperties::GetZIndex() const
{
    if (const int32_t* V = Props.IntIf(ZIndex))
        return *V;
    if (const QString* T = Props.TextIf(ZIndex))
        return T->trimmed().toInt();
    return 0;
}

bool TProperties::GetVertAlign(ThtAlignmentStyle& Align) const
{
    const QString* T = Props.TextIf(VerticalAlign);
    if (!T)
        return false;
    const QString& S = *T;
    if (S == QLatin1String("top") || S == QLatin1String("text-top"))
        Align = ThtAlignmentStyle::aTop;
    else if (S == QLatin1String("middle"))
        Align = ThtAlignmentStyle::aMiddle;
    else if (S == QLatin1String("baseline"))
        Align = ThtAlignmentStyle::aBaseline;
    else if (S == QLatin1String("bottom"))
        Align = ThtAlignmentStyle::aBottom;
    else if (S == QLatin1String("sub"))
        Align = ThtAlignmentStyle::aSub;
    else if (S == QLatin1String("super"))
        Align = ThtAlignmentStyle::aSuper;
    else
        return false;
    return true;
}

bool TProperties::IsOverflowHidden() const { return TextIn(Props, OverFlow) == QLatin1String("hidden"); }

ThtBulletStyle TProperties::GetListStyleType() const
{
    ThtBulletStyle B = ThtBulletStyle::lbBlank;
    if (const QString* T = Props.TextIf(ListStyleType); T && KeywordToBulletStyle(*T, B))
        return B;
    return ThtBulletStyle::lbBlank;
}

ThtTextTransformStyle TProperties::GetTextTransform() const
{
    const int32_t* V = Props.IntIf(TextTransform);
    // The range is checked before the cast, so a stored number outside the enumeration up to
    // txCaps becomes txNone and never an invalid enumerator.
    if (V && *V >= 0 && *V <= int(ThtTextTransformStyle::txCaps))
        return ThtTextTransformStyle(*V);
    return ThtTextTransformStyle::txNone;
}

QString TProperties::GetFontVariant() const
{
    const QString* T = Props.TextIf(FontVariant);
    return T ? *T : QStringLiteral("normal");
}

// All three results are written on every call. Only "always" and "avoid" count; a break value such
// as "left" reads as false.
void TProperties::GetPageBreaks(bool& Before, bool& After, bool& Intact) const
{
    Before = TextIn(Props, PageBreakBefore) == QLatin1String("always");
    After = TextIn(Props, PageBreakAfter) == QLatin1String("always");
    Intact = TextIn(Props, PageBreakInside) == QLatin1String("avoid");
}

bool TProperties::Collapse() const { return TextIn(Props, BorderCollapse) == QLatin1String("collapse"); }

bool TProperties::FixedTableLayout() const { return TextIn(Props, piTableLayout) == QLatin1String("fixed"); }

bool TProperties::GetCaptionSide(bool& AtBottom) const
{
    const QString Side = TextIn(Props, piCaptionSide);
    // AtBottom is written even when the result is false, so it cannot serve as a preset default.
    // The return value tells a declared side from none.
    AtBottom = Side == QLatin1String("bottom");
    return AtBottom || Side == QLatin1String("top");
}

// Cells are shown unless the slot says "hide", so an unset slot shows them.
bool TProperties::ShowEmptyCells() const { return TextIn(Props, piEmptyCells) != QLatin1String("hide"); }

bool TProperties::GetBoxSizing(ThtBoxSizing& VBoxSizing) const
{
    return KeywordToBoxSizing(TextIn(Props, BoxSizing), VBoxSizing);
}

ThtColor TProperties::GetBackgroundColor() const
{
    const int32_t* V = Props.IntIf(BackgroundColor);
    // A stored colour counts only while its Originals flag is set. Without the flag the answer is
    // clNone, although the slot holds a colour.
    return V && Originals[BackgroundColor] ? *V : clNone;
}

ThtColor TProperties::GetOriginalForegroundColor() const
{
    const int32_t* V = Props.IntIf(Color);
    return V && Originals[Color] ? *V : clNone;
}

// FontBG goes into the font description, and GetFont returns a font it already holds without
// looking at FontBG again. A background taken over after that does not change the held font.
// Without a flagged colour, FontBG stays as it was.
void TProperties::SetFontBG()
{
    const int32_t* V = Props.IntIf(BackgroundColor);
    if (V && Originals[BackgroundColor])
        FontBG = *V;
}

bool TProperties::GetBorderStyle(ThtPropIndices Index, ThtBorderStyle& BorderStyle) const
{
    // Read in place: every block and every closing inline element asks.
    if (const QString* T = Props.TextIf(Index))
        return KeywordToBorderStyle(*T, BorderStyle);
    // Styles may also be stored as numbers. The check keeps the cast within 0 to 8; outside it
    // BorderStyle is left alone and the result is false.
    if (const int32_t* I = Props.IntIf(Index); I && *I >= 0 && *I <= 8) {
        BorderStyle = ThtBorderStyle(*I);
        return true;
    }
    return false;
}

bool TProperties::BorderStyleNotBlank() const
{
    // This loop and the similar ones below rely on the four sides having consecutive indices, from
    // top to left. A declared "none" still counts as a style here, unlike in HasBorderStyle.
    for (int I = BorderTopStyle; I <= BorderLeftStyle; ++I) {
        ThtBorderStyle B;
        if (GetBorderStyle(ThtPropIndices(I), B))
            return true;
    }
    return false;
}

bool TProperties::HasBorderStyle() const
{
    // Every element asks when it ends; most have no border style at all.
    for (int I = BorderTopStyle; I <= BorderLeftStyle; ++I) {
        ThtBorderStyle B;
        // The cheap validity test comes first, and B has a value to compare only after
        // GetBorderStyle succeeded.
        if (Props.IsValid(I) && GetBorderStyle(ThtPropIndices(I), B) && B != ThtBorderStyle::bssNone)
            return true;
    }
    return false;
}

bool TProperties::HasBorderWidth() const
{
    for (int I = BorderTopWidth; I <= BorderLeftWidth; ++I)
        if (Props.IsValid(I) && !Props.IsUnsetInt(I))
            return true;
    return false;
}

namespace {
// Gives -1 when the slot holds no text. The set is not const because measuring em may first have
// to work out its font.
int32_t SpacingPixels(TProperties& P, ThtPropIndices I)
{
    const QVariant& V = P[I];
    if (!IsText(V))
        return -1;
    double D;
    // A bare number is taken as pixels: "3" gives 3. This is settled before the em size is asked
    // for, so such a value needs no font.
    if (WholeNumber(V.toString(), D))
        return RoundToInt(D);
    const int32_t Em = P.GetEmSize();
    return ConvertLengthToPixels(V.toString(), true, Em, Em, P.GetExSize(), -1, P.PixelsPerInch());
}
} // namespace

int32_t TProperties::GetBorderSpacingHorz() { return SpacingPixels(*this, BorderSpacingHorz); }
int32_t TProperties::GetBorderSpacingVert() { return SpacingPixels(*this, BorderSpacingVert); }

bool TProperties::HasBorderSpacing() const
{
    return Props.IsValid(BorderSpacingHorz) && !Props.IsUnsetInt(BorderSpacingHorz);
}

// Gives -1 when no line height is stored as text.
int32_t TProperties::GetLineHeight(int32_t NewHeight)
{
    const QString* T = Props.TextIf(LineHeight);
    if (!T)
        return -1;
    double D;
    // A bare number is a factor of NewHeight, not a pixel count: "1.5" with a height of 16 gives
    // 24.
    if (WholeNumber(*T, D))
        return RoundToInt(D * NewHeight);
    const int32_t Em = GetEmSize();
    return ConvertLengthToPixels(*T, true, Em, Em, GetExSize(), -1, PixelsPerInch());
}

int32_t TProperties::GetTextIndent(bool& PC)
{
    // Set before the first return, so the caller never sees a stale flag.
    PC = false;
    const QString* T = Props.TextIf(TextIndent);
    if (!T)
        return 0;
    const QString S = *T;
    // PC tells the caller that the result is a percentage, not pixels. The conversion runs against
    // a base of 100, and no font is needed on this path.
    if (S.contains(u'%')) {
        PC = true;
        return ConvertLengthToPixels(S, true, 100, 0, 0, 0, PixelsPerInch());
    }
    // An "ex" length counts as em here.
    const int32_t Em = GetEmSize();
    return ConvertLengthToPixels(S, false, 0, Em, Em, 0, PixelsPerInch());
}

// True with an empty Image means that "none" was declared; false means no usable declaration.
// Image is left alone if the slot holds no text, but is emptied when no URL can be extracted.
bool TProperties::GetBackgroundImage(QString& Image) const
{
    const QVariant& V = Props[BackgroundImage];
    if (!IsText(V))
        return false;
    if (V.toString() == QLatin1String("none")) {
        Image.clear();
        return true;
    }
    Image = ExtractUrl(V);
    return !Image.isEmpty();
}

QString TProperties::GetListStyleImage() const { return ExtractUrl(Props[ListStyleImage]); }

void TProperties::GetBackgroundPos(int32_t EmSize, int32_t ExSize, PtPositionRec& P) const
{
    // Starts from a fresh record, so nothing from an earlier use of P survives.
    P = PtPositionRec();
    const QVariant& V = Props[BackgroundPosition];
    if (IsText(V)) {
        const QString T = V.toString().trimmed();
        QStringList Words;
        const int Blank = T.indexOf(u' ');
        // Splits at the first blank only; the rest, cut to 255 characters, is the second word even
        // if it holds further blanks.
        if (Blank >= 0)
            Words << T.left(Blank) << T.mid(Blank + 1).trimmed().left(255);
        else
            Words << T;
        // N is the axis the next word belongs to: 1 for X, 2 for Y. Keywords that name their own
        // axis can correct it below.
        int N = 1;
        for (const QString& W : std::as_const(Words)) {
            PositionRec& Target = N == 1 ? P.X : P.Y;
            Target.PosType = ThtBackgroundPosition::bpDim;
            if (W == QLatin1String("center")) {
                Target.PosType = ThtBackgroundPosition::bpCenter;
            } else if (W.contains(u'%')) {
                Target.PosType = ThtBackgroundPosition::bpPercent;
            } else if (W == QLatin1String("left") || W == QLatin1String("right")) {
                // A horizontal keyword in second place means the first word was vertical, so it
                // moves to Y. For "center left", X is first centred, then Y takes the centring and
                // X becomes left.
                if (N == 2)
                    P.Y = P.X;
                P.X.PosType = W == QLatin1String("left") ? ThtBackgroundPosition::bpLeft
                                                         : ThtBackgroundPosition::bpRight;
            } else if (W == QLatin1String("top") || W == QLatin1String("bottom")) {
                P.Y.PosType = W == QLatin1String("top") ? ThtBackgroundPosition::bpTop
                                                        : ThtBackgroundPosition::bpBottom;
                // A vertical keyword in first place has not used up X. N drops to 0 and the
                // increment brings it back to 1, so in "top left" the second word still goes to X.
                if (N == 1)
                    N = 0;
            }
            if (Target.PosType == ThtBackgroundPosition::bpPercent || Target.PosType == ThtBackgroundPosition::bpDim)
                Target.Value = ConvertLengthToPixels(W, false, 100, EmSize, ExSize, 0, PixelsPerInch());
            ++N;
        }
        if (Words.size() == 1) {
            // One word leaves the other axis centred. After "left" N is 2, so Y is centred; after
            // "top" N is 1, so X is centred.
            if (N == 2)
                P.Y.PosType = ThtBackgroundPosition::bpCenter;
            else
                P.X.PosType = ThtBackgroundPosition::bpCenter;
        }
    } else {
        P.X.PosType = ThtBackgroundPosition::bpDim;
        P.X.Value = 0;
        P.Y = P.X;
    }
    // Tiling on both axes is the default, and an unknown repeat value keeps it.
    P.X.RepeatD = P.Y.RepeatD = true;
    if (IsText(Props[BackgroundRepeat])) {
        const QString R = Props[BackgroundRepeat].toString().trimmed();
        if (R == QLatin1String("no-repeat"))
            P.X.RepeatD = P.Y.RepeatD = false;
        else if (R == QLatin1String("repeat-x"))
            P.Y.RepeatD = false;
        else if (R == QLatin1String("repeat-y"))
            P.X.RepeatD = false;
    }
    P.X.Fixed = TextOf(Props[BackgroundAttachment]).trimmed() == QLatin1String("fixed");
    P.Y.Fixed = P.X.Fixed;
}

namespace {

// The fonts of the last sets that worked one out, with the values they had.
// Sets of sibling elements share their values (a code block's thousands of
// spans), and each would build the same font description and look it up
// again. Holding the values keeps them unchanged: a write copies them.
// A code block cycles through a dozen highlighting classes: four slots
// missed most of them.
struct TRecentFont
{
    TPropValues Values;
    // This and the next four fields are the inputs of the font that lie outside the slots; Fits
    // compares them all.
    ThtColor FontBG = 0;
    uint8_t CharSet = 0;
    int32_t PixelsPerInch = 0;
    uint64_t Generation = 0;
    QString DefFontname;
    // Empty in an entry not yet filled, which Fits tests first.
    ThtFontSlot Font;
    uint32_t Serial = 0;  // which font the entry holds, for the aliases
};
// Each thread has its own tables, so they need no lock.
thread_local std::array<TRecentFont, 16> tRecentFonts;
// The entry to overwrite next; entries are replaced in turn, not by how recently they were used.
thread_local size_t tNextRecentFont = 0;
thread_local uint32_t tFontSerial = 0;

// Other values alike a recent font's in the slots the font is built from:
// the sets of most elements differ from their siblings' only elsewhere.
struct TFontAlias
{
    TPropValues Values;
    // Index into tRecentFonts.
    uint8_t Font = 0;
    uint32_t Serial = 0;  // the font entry's while it holds the same font
};
thread_local std::array<TFontAlias, 32> tFontAliases;
thread_local size_t tNextFontAlias = 0;

// The entry that last served some values, by their address: a font entry,
// or with cAliasBit an alias. The entry holds its values, so an equal
// address is the same values.
constexpr uint8_t cAliasBit = 0x80;
// Only a hint. Each number is checked against its entry before use, so a collision or the initial
// zeros cost a search but cannot give a wrong font. The 16 fonts and 32 aliases leave the top bit
// free for cAliasBit.
thread_local std::array<uint8_t, 256> tFontOfValues{};

// Clears the tables of the thread that runs it. tFontOfValues can keep its numbers, since cleared
// entries fail the checks.
const bool cRecentFontsRegistered = TDocumentCaches::Register([] {
    tRecentFonts = {};
    tNextRecentFont = 0;
    tFontAliases = {};
    tNextFontAlias = 0;
});

// The slots BuildFontInfo reads: sets alike in these (and in FontBG, the
// character set and the default family) describe the same font.
bool SameFontSlots(const TPropValues& A, const TPropValues& B)
{
    // A slot newly read by BuildFontInfo must be added here too, or sets that differ only in it
    // would be given the same font.
    static constexpr ThtPropIndices cSlots[] = {FontSize, FontFamily, FontWeight, FontStyle, TextDecoration,
                                                Color, LetterSpacing};
    for (const ThtPropIndices I : cSlots)
        if (!A.SameSlot(I, B))
            return false;
    return true;
}

} // namespace

void TProperties::ForgetFontAliases()
{
    // They only serve while a page is built, and would hold values beside it.
    tFontAliases = {};
    // Numbers left in tFontOfValues do no harm: a cleared alias has serial 0, which no filled font
    // entry carries.
    tNextFontAlias = 0;
}

// Searches from cheap to dear: the font already held, the entry hinted by the values' address, all
// fonts and then all aliases by shared values, and the fonts again slot by slot. Only when all of
// these miss is a description built and looked up.
ThtFont* TProperties::GetFont()
{
    if (TheFont)
        return TheFont.get();
    // Everything BuildFontInfo and GetFontLike read.
    ThtFontCache& Cache = GetFontCache();
    const uint64_t Generation = Cache.Generation();
    const int32_t Ppi = PixelsPerInch();
    auto& Fonts = tRecentFonts;
    auto& Aliases = tFontAliases;
    const auto Fits = [&](const TRecentFont& R) {
        return R.Font && R.FontBG == FontBG && R.CharSet == FCharSet && R.PixelsPerInch == Ppi
               && R.Generation == Generation && SameText(R.DefFontname, DefFontname);
    };
    // The font entry may have been overwritten since the alias was made. Equal serials show that
    // it still holds the same font.
    const auto AliasFits = [&](const TFontAlias& A) {
        const TRecentFont& R = Fonts[A.Font];
        return Props.SharesWith(A.Values) && R.Serial == A.Serial && Fits(R);
    };
    // The pointer returned comes from this set's own TheFont, not from the table entry, which may
    // be reused later.
    const auto Take = [this](const TRecentFont& R) {
        TheFont = *R.Font;
        return TheFont.get();
    };
    // Addresses are grouped by 64 bytes and wrapped at 256: 0x1000 goes to place 64, 0x1040 to 65,
    // and 0x5000 to 64 again. Known is a reference, so the searches below update the hint by
    // assigning to it.
    uint8_t& Known = tFontOfValues[(reinterpret_cast<uintptr_t>(Props.Identity()) >> 6) % tFontOfValues.size()];
    if (Known & cAliasBit) {
        // Removing the bit leaves the alias index: 0x83 stands for alias 3.
        if (const TFontAlias& A = Aliases[Known & ~cAliasBit]; AliasFits(A))
            return Take(Fonts[A.Font]);
    } else if (const TRecentFont& R = Fonts[Known]; Props.SharesWith(R.Values) && Fits(R)) {
        return Take(R);
    }
    for (size_t I = 0; I < Fonts.size(); ++I)
        if (const TRecentFont& R = Fonts[I]; Props.SharesWith(R.Values) && Fits(R)) {
            Known = uint8_t(I);
            return Take(R);
        }
    for (size_t I = 0; I < Aliases.size(); ++I)
        if (const TFontAlias& A = Aliases[I]; AliasFits(A)) {
            Known = uint8_t(I) | cAliasBit;
            return Take(Fonts[A.Font]);
        }
    // A match here becomes an alias instead of a new font entry, so sets that differ in other
    // slots do not push fonts out of the smaller table.
    for (size_t I = 0; I < Fonts.size(); ++I)
        if (const TRecentFont& R = Fonts[I]; Fits(R) && SameFontSlots(Props, R.Values)) {
            TFontAlias& A = Aliases[tNextFontAlias];
            // Taken before tNextFontAlias moves on, so it names the alias being filled.
            Known = uint8_t(tNextFontAlias) | cAliasBit;
            tNextFontAlias = (tNextFontAlias + 1) % Aliases.size();
            A.Values = Props;
            A.Font = uint8_t(I);
            A.Serial = R.Serial;
            return Take(R);
        }
    // Must precede the call, which fills this very entry and then advances the index.
    Known = uint8_t(tNextRecentFont);
    return NewRecentFont(Cache);
}

// Expects that GetFont found no match. It overwrites the oldest entry with everything Fits and
// SameFontSlots compare later.
ThtFont* TProperties::NewRecentFont(ThtFontCache& Cache)
{
    ThtFontInfo Info;
    BuildFontInfo(Info);
    const int32_t Ppi = PixelsPerInch();
    TheFont = Cache.FontLike(Info, Ppi);
    auto& Fonts = tRecentFonts;
    TRecentFont& R = Fonts[tNextRecentFont];
    tNextRecentFont = (tNextRecentFont + 1) % Fonts.size();
    R.Values = Props;
    R.FontBG = FontBG;
    R.CharSet = FCharSet;
    R.PixelsPerInch = Ppi;
    // Read after the lookup, so the entry carries the number in force once the font was obtained.
    R.Generation = Cache.Generation();
    R.DefFontname = DefFontname;
    R.Font = *TheFont;
    // A new serial invalidates the aliases that pointed to the font previously held in this entry.
    R.Serial = ++tFontSerial;
    if (R.Serial == 0)
        R.Serial = ++tFontSerial;  // 0 is no alias's
    return TheFont.get();
}

// Both sizes go through GetFont, so the first call may have to work out the font.
int32_t TProperties::GetEmSize() { return GetFont()->EmSize; }
int32_t TProperties::GetExSize() { return GetFont()->ExSize; }

void TProperties::BuildFontInfo(ThtFontInfo& Info) const
{
    Info.ibgColor = FontBG;
    if (const int32_t* C = Props.IntIf(Color))
        Info.iColor = *C;
    else
        Info.iColor = Props.IsValid(Color) ? Props[Color].toInt() : 0;
    // Texts are taken as stored; a number weight is compared as a number,
    // not made a text first.
    auto TextOf = [this](ThtPropIndices I) {
        const QString* T = Props.TextIf(I);
        return T ? *T : Props[I].toString();
    };
    const QString Style = TextOf(FontStyle);
    const QString Decoration = TextOf(TextDecoration);
    ThtFontStyles S = 0;
    if (const int32_t* W = Props.IntIf(FontWeight)) {
        // 600 is the threshold for both forms: 500 stays normal and 700 is bold. In text, "bolder"
        // matches through "bold", while "lighter" converts to 0 and stays normal.
        if (*W >= 600)
            S |= fsBold;
    } else if (const QString Weight = TextOf(FontWeight);
               Weight.contains(QLatin1String("bold")) || Weight.toInt() >= 600) {
        S |= fsBold;
    }
    if (Style == QLatin1String("italic") || Style == QLatin1String("oblique"))
        S |= fsItalic;
    // Searched for within the text, not compared whole, so "underline line-through" sets both
    // flags.
    if (Decoration.contains(QLatin1String("underline")))
        S |= fsUnderline;
    if (Decoration.contains(QLatin1String("line-through")))
        S |= fsStrikeOut;
    Info.iStyle = S;
    if (const double* D = Props.DoubleIf(FontSize))
        Info.iSize = *D;
    else
        Info.iSize = Props[FontSize].toDouble();
    Info.iCharSet = FCharSet;
    Info.iCharExtra = Props[LetterSpacing];
    Info.iName = FirstInstalledFont(TextOf(FontFamily));
    // The default family is used when no name comes back from the list, which is why Fits compares
    // DefFontname as well.
    if (Info.iName.isEmpty())
        Info.iName = DefFontname;
}

void TProperties::GetFontInfo(TFontInfoArray& AFI) const
{
    // Without an array of its own the set leaves AFI unchanged.
    if (FIArray)
        AFI.Assign(*FIArray);
}

// Fills one array entry for each slot from cMarginFirst to cMarginLast, the first slot going to
// index 0. Some entries may keep what the caller stored beforehand, so MArray is an input as well.
void TProperties::GetVMarginArrayDefBorder(ThtVMarginArray& MArray, const QVariant& ADefColor)
{
    for (int I = cMarginFirst; I <= cMarginLast; ++I) {
        QVariant& M = MArray[I - cMarginFirst];
        switch (I) {
        case BorderTopColor: case BorderRightColor: case BorderBottomColor: case BorderLeftColor: {
            // Declared colours are stored parsed; a side nobody set is unset.
            ThtColor C;
            const QString* T = Props.TextIf(I);
            if (T && *T == QLatin1String("currentColor"))
                M = ADefColor;
            else if (IsSetInt(Props, I) || (T && ParseColorValue(*T, false, C)))
                M = Props.Get(I);
            else
                M = Props.Get(Color);
            break;
        }
        case BorderTopStyle: case BorderRightStyle: case BorderBottomStyle: case BorderLeftStyle: {
            ThtBorderStyle B;
            if (GetBorderStyle(ThtPropIndices(I), B))
                M = int(B);
            else
                M = M.isValid() ? M.toInt() : 0;
            break;
        }
        default:
            M = Props.Get(I);
            break;
        }
    }
}

// Passing the set's own colour makes "currentColor" borders take the text colour.
void TProperties::GetVMarginArray(ThtVMarginArray& MArray) { GetVMarginArrayDefBorder(MArray, Props[Color]); }

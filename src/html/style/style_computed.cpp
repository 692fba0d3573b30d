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
bool IsInt(const QVariant& V) { return V.typeId() == QMetaType::Int; }
QString TextOf(const QVariant& V) { return IsText(V) ? V.toString() : QString(); }

// A text that reads wholly as a number.
bool WholeNumber(const QString& S, double& V)
{
    const QString T = S.trimmed();
    return ReadNumber(T, V) && std::isfinite(V) && !T.isEmpty();
}

int32_t RoundToInt(double V)
{
    const int64_t R = RoundHalfEven(V);
    return int32_t(std::clamp<int64_t>(R, INT32_MIN, INT32_MAX));
}

} // namespace

ThtDisplayStyle TProperties::GetDisplay() const
{
    ThtDisplayStyle D = ThtDisplayStyle::pdUnassigned;
    if (IsText(Props[piDisplay]) && KeywordToDisplayStyle(Props[piDisplay].toString(), D))
        return D;
    return ThtDisplayStyle::pdUnassigned;
}

bool TProperties::GetFloat(ThtAlignmentStyle& Align) const
{
    const QString S = TextOf(Props[Float]);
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
    return IsText(Props[Clear]) && KeywordToClearStyle(Props[Clear].toString(), Clr);
}

ThtBoxPositionStyle TProperties::GetPosition() const
{
    const QString S = TextOf(Props[Position]);
    if (S == QLatin1String("absolute"))
        return ThtBoxPositionStyle::posAbsolute;
    if (S == QLatin1String("fixed"))
        return ThtBoxPositionStyle::posFixed;
    if (S == QLatin1String("relative"))
        return ThtBoxPositionStyle::posRelative;
    return ThtBoxPositionStyle::posStatic;
}

ThtVisibilityStyle TProperties::GetVisibility() const
{
    return IsInt(Props[Visibility]) && Props[Visibility].toInt() == 1 ? ThtVisibilityStyle::viHidden
                                                                      : ThtVisibilityStyle::viVisible;
}

int32_t TProperties::GetZIndex() const
{
    const QVariant& V = Props[ZIndex];
    if (IsInt(V))
        return V.toInt();
    if (IsText(V))
        return V.toString().trimmed().toInt();
    return 0;
}

bool TProperties::GetVertAlign(ThtAlignmentStyle& Align) const
{
    const QString S = TextOf(Props[VerticalAlign]);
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

bool TProperties::IsOverflowHidden() const { return TextOf(Props[OverFlow]) == QLatin1String("hidden"); }

ThtBulletStyle TProperties::GetListStyleType() const
{
    ThtBulletStyle B = ThtBulletStyle::lbBlank;
    if (IsText(Props[ListStyleType]) && KeywordToBulletStyle(Props[ListStyleType].toString(), B))
        return B;
    return ThtBulletStyle::lbBlank;
}

ThtTextTransformStyle TProperties::GetTextTransform() const
{
    const QVariant& V = Props[TextTransform];
    if (IsInt(V) && V.toInt() >= 0 && V.toInt() <= int(ThtTextTransformStyle::txCaps))
        return ThtTextTransformStyle(V.toInt());
    return ThtTextTransformStyle::txNone;
}

QString TProperties::GetFontVariant() const
{
    return IsText(Props[FontVariant]) ? Props[FontVariant].toString() : QStringLiteral("normal");
}

void TProperties::GetPageBreaks(bool& Before, bool& After, bool& Intact) const
{
    Before = TextOf(Props[PageBreakBefore]) == QLatin1String("always");
    After = TextOf(Props[PageBreakAfter]) == QLatin1String("always");
    Intact = TextOf(Props[PageBreakInside]) == QLatin1String("avoid");
}

bool TProperties::Collapse() const { return TextOf(Props[BorderCollapse]) == QLatin1String("collapse"); }

bool TProperties::ShowEmptyCells() const { return TextOf(Props[piEmptyCells]) != QLatin1String("hide"); }

bool TProperties::GetBoxSizing(ThtBoxSizing& VBoxSizing) const
{
    return KeywordToBoxSizing(TextOf(Props[BoxSizing]), VBoxSizing);
}

ThtColor TProperties::GetBackgroundColor() const
{
    const QVariant& V = Props[BackgroundColor];
    return IsInt(V) && Originals[BackgroundColor] ? V.toInt() : clNone;
}

ThtColor TProperties::GetOriginalForegroundColor() const
{
    const QVariant& V = Props[Color];
    return IsInt(V) && Originals[Color] ? V.toInt() : clNone;
}

void TProperties::SetFontBG()
{
    const QVariant& V = Props[BackgroundColor];
    if (IsInt(V) && Originals[BackgroundColor])
        FontBG = V.toInt();
}

bool TProperties::GetBorderStyle(ThtPropIndices Index, ThtBorderStyle& BorderStyle) const
{
    // Read in place: every block and every closing inline element asks.
    if (const QString* T = Props.TextIf(Index))
        return KeywordToBorderStyle(*T, BorderStyle);
    if (const int32_t* I = Props.IntIf(Index); I && *I >= 0 && *I <= 8) {
        BorderStyle = ThtBorderStyle(*I);
        return true;
    }
    return false;
}

bool TProperties::BorderStyleNotBlank() const
{
    for (int I = BorderTopStyle; I <= BorderLeftStyle; ++I) {
        ThtBorderStyle B;
        if (GetBorderStyle(ThtPropIndices(I), B))
            return true;
    }
    return false;
}

bool TProperties::HasBorderStyle() const
{
    for (int I = BorderTopStyle; I <= BorderLeftStyle; ++I) {
        ThtBorderStyle B;
        if (GetBorderStyle(ThtPropIndices(I), B) && B != ThtBorderStyle::bssNone)
            return true;
    }
    return false;
}

bool TProperties::HasBorderWidth() const
{
    for (int I = BorderTopWidth; I <= BorderLeftWidth; ++I) {
        const QVariant& V = Props[I];
        if (V.isValid() && !(IsInt(V) && V.toInt() == UnsetValue))
            return true;
    }
    return false;
}

namespace {
int32_t SpacingPixels(TProperties& P, ThtPropIndices I)
{
    const QVariant& V = P[I];
    if (!IsText(V))
        return -1;
    double D;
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
    const QVariant& V = Props[BorderSpacingHorz];
    return V.isValid() && !(IsInt(V) && V.toInt() == UnsetValue);
}

int32_t TProperties::GetLineHeight(int32_t NewHeight)
{
    const QVariant& V = Props[LineHeight];
    if (!IsText(V))
        return -1;
    double D;
    if (WholeNumber(V.toString(), D))
        return RoundToInt(D * NewHeight);
    const int32_t Em = GetEmSize();
    return ConvertLengthToPixels(V.toString(), true, Em, Em, GetExSize(), -1, PixelsPerInch());
}

int32_t TProperties::GetTextIndent(bool& PC)
{
    PC = false;
    const QVariant& V = Props[TextIndent];
    if (!IsText(V))
        return 0;
    const QString S = V.toString();
    if (S.contains(u'%')) {
        PC = true;
        return ConvertLengthToPixels(S, true, 100, 0, 0, 0, PixelsPerInch());
    }
    // An "ex" length counts as em here.
    const int32_t Em = GetEmSize();
    return ConvertLengthToPixels(S, false, 0, Em, Em, 0, PixelsPerInch());
}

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
    P = PtPositionRec();
    const QVariant& V = Props[BackgroundPosition];
    if (IsText(V)) {
        const QString T = V.toString().trimmed();
        QStringList Words;
        const int Blank = T.indexOf(u' ');
        if (Blank >= 0)
            Words << T.left(Blank) << T.mid(Blank + 1).trimmed().left(255);
        else
            Words << T;
        int N = 1;
        for (const QString& W : std::as_const(Words)) {
            PositionRec& Target = N == 1 ? P.X : P.Y;
            Target.PosType = ThtBackgroundPosition::bpDim;
            if (W == QLatin1String("center")) {
                Target.PosType = ThtBackgroundPosition::bpCenter;
            } else if (W.contains(u'%')) {
                Target.PosType = ThtBackgroundPosition::bpPercent;
            } else if (W == QLatin1String("left") || W == QLatin1String("right")) {
                if (N == 2)
                    P.Y = P.X;
                P.X.PosType = W == QLatin1String("left") ? ThtBackgroundPosition::bpLeft
                                                         : ThtBackgroundPosition::bpRight;
            } else if (W == QLatin1String("top") || W == QLatin1String("bottom")) {
                P.Y.PosType = W == QLatin1String("top") ? ThtBackgroundPosition::bpTop
                                                        : ThtBackgroundPosition::bpBottom;
                if (N == 1)
                    N = 0;
            }
            if (Target.PosType == ThtBackgroundPosition::bpPercent || Target.PosType == ThtBackgroundPosition::bpDim)
                Target.Value = ConvertLengthToPixels(W, false, 100, EmSize, ExSize, 0, PixelsPerInch());
            ++N;
        }
        if (Words.size() == 1) {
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
    ThtColor FontBG = 0;
    uint8_t CharSet = 0;
    int32_t PixelsPerInch = 0;
    uint64_t Generation = 0;
    QString DefFontname;
    ThtFontSlot Font;
};
thread_local std::array<TRecentFont, 16> tRecentFonts;
thread_local size_t tNextRecentFont = 0;
const bool cRecentFontsRegistered = TDocumentCaches::Register([] {
    tRecentFonts = {};
    tNextRecentFont = 0;
});

} // namespace

ThtFont* TProperties::GetFont()
{
    if (TheFont)
        return TheFont.get();
    // Everything BuildFontInfo and GetFontLike read.
    ThtFontCache& Cache = GetFontCache();
    for (const TRecentFont& R : tRecentFonts)
        if (R.Font && Props.SharesWith(R.Values) && R.FontBG == FontBG && R.CharSet == FCharSet
            && R.PixelsPerInch == PixelsPerInch() && R.Generation == Cache.Generation()
            && R.DefFontname == DefFontname) {
            TheFont = *R.Font;
            return TheFont.get();
        }
    ThtFontInfo Info;
    BuildFontInfo(Info);
    TheFont = Cache.FontLike(Info, PixelsPerInch());
    TRecentFont& R = tRecentFonts[tNextRecentFont];
    tNextRecentFont = (tNextRecentFont + 1) % tRecentFonts.size();
    R.Values = Props;
    R.FontBG = FontBG;
    R.CharSet = FCharSet;
    R.PixelsPerInch = PixelsPerInch();
    R.Generation = Cache.Generation();
    R.DefFontname = DefFontname;
    R.Font = *TheFont;
    return TheFont.get();
}

int32_t TProperties::GetEmSize() { return GetFont()->EmSize; }
int32_t TProperties::GetExSize() { return GetFont()->ExSize; }

void TProperties::BuildFontInfo(ThtFontInfo& Info) const
{
    Info.ibgColor = FontBG;
    Info.iColor = Props[Color].isValid() ? Props[Color].toInt() : 0;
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
        if (*W >= 600)
            S |= fsBold;
    } else if (const QString Weight = TextOf(FontWeight);
               Weight.contains(QLatin1String("bold")) || Weight.toInt() >= 600) {
        S |= fsBold;
    }
    if (Style == QLatin1String("italic") || Style == QLatin1String("oblique"))
        S |= fsItalic;
    if (Decoration.contains(QLatin1String("underline")))
        S |= fsUnderline;
    if (Decoration.contains(QLatin1String("line-through")))
        S |= fsStrikeOut;
    Info.iStyle = S;
    Info.iSize = Props[FontSize].toDouble();
    Info.iCharSet = FCharSet;
    Info.iCharExtra = Props[LetterSpacing];
    Info.iName = FirstInstalledFont(TextOf(FontFamily));
    if (Info.iName.isEmpty())
        Info.iName = DefFontname;
}

void TProperties::GetFontInfo(TFontInfoArray& AFI) const
{
    if (FIArray)
        AFI.Assign(*FIArray);
}

void TProperties::GetVMarginArrayDefBorder(ThtVMarginArray& MArray, const QVariant& ADefColor)
{
    for (int I = cMarginFirst; I <= cMarginLast; ++I) {
        QVariant& M = MArray[I - cMarginFirst];
        const QVariant& V = Props[I];
        switch (I) {
        case BorderTopColor: case BorderRightColor: case BorderBottomColor: case BorderLeftColor: {
            // Declared colours are stored parsed; a side nobody set is unset.
            ThtColor C;
            if (IsText(V) && V.toString() == QLatin1String("currentColor"))
                M = ADefColor;
            else if ((IsInt(V) && V.toInt() != UnsetValue) || (IsText(V) && ParseColorValue(V.toString(), false, C)))
                M = V;
            else
                M = Props[Color];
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
            M = V;
            break;
        }
    }
}

void TProperties::GetVMarginArray(ThtVMarginArray& MArray) { GetVMarginArrayDefBorder(MArray, Props[Color]); }

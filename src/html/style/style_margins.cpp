/*
 * Turns the box values of a style, held as variants, into pixel numbers in M and then limits the
 * sizes. A value is text (a length or keyword), an integer (pixels, or a marker such as
 * UnsetValue) or neither, and the result for the last two depends on the entry. ConvertMargins and
 * ConvertVertMargins both go through ConvertEntry, while cell paddings and objects have rules of
 * their own. M is input as well as output: a percentage size takes off the paddings and borders M
 * holds at that moment, so the order of conversion matters. TMarginConvInfo carries the bases in
 * and collects the auto count and the paragraph-space marks. The clamping and box-sizing functions
 * work on converted numbers, so they come afterwards.
 */
#include "html/style/style_margins.h"

#include "html/style/style_types.h"
#include "html/style/style_values.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

bool IsText(const QVariant& V) { return V.typeId() == QMetaType::QString; }

bool IsIntegerType(int Type)
{
    switch (Type) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// An invalid variant is neither text nor integer, so callers need a third branch for it; IsUnset
// is false for it too.
bool IsInteger(const QVariant& V) { return IsIntegerType(V.typeId()); }

int32_t IntOf(const QVariant& V)
{
    // Nearly every stored number is an int; the general conversion is slow.
    if (V.typeId() == QMetaType::Int)
        return *static_cast<const int*>(V.constData());
    // Wider types are cut to the int range instead of wrapping: a long long of 5000000000 reads as
    // INT32_MAX.
    return int32_t(std::clamp<qlonglong>(V.toLongLong(), INT32_MIN, INT32_MAX));
}

bool IsUnset(const QVariant& V) { return IsInteger(V) && IntOf(V) == UnsetValue; }

// Sizes are clamped so that subtracting paddings and borders cannot overflow.
int32_t Sub(int32_t A, int64_t B) { return int32_t(std::clamp<int64_t>(int64_t(A) - B, INT32_MIN, INT32_MAX)); }

int32_t RoundClamped(double V)
{
    // NaN has to go first: both comparisons below are false for it, and casting it to int is
    // undefined. It arises in FitSizeToMinMax when an infinite ratio is multiplied by a size of 0.
    if (std::isnan(V))
        return 0;
    if (V >= double(INT32_MAX))
        return INT32_MAX;
    if (V <= double(INT32_MIN))
        return INT32_MIN;
    return int32_t(RoundHalfEven(V));
}

// The match is exact, case included; with Found false the 0 means nothing and the caller reads the
// text as a length.
int32_t BorderKeyword(const QString& S, bool& Found)
{
    Found = true;
    if (S == QLatin1String("thin"))
        return 2;
    if (S == QLatin1String("medium"))
        return 4;
    if (S == QLatin1String("thick"))
        return 6;
    Found = false;
    return 0;
}

bool StyleIsNone(const ThtVMarginArray& VM, int WidthIndex)
{
    // Steps from a side's width to the same side's style by one fixed distance, so the enum must
    // list the four styles in the same order as the four widths.
    const QVariant& S = MarginAt(VM, WidthIndex + (BorderTopStyle - BorderTopWidth));
    return IsInteger(S) && IntOf(S) == int(ThtBorderStyle::bssNone);
}

} // namespace

// ConvertEntry asks this for paddings, border spacing, border widths, offsets and the entries of
// its default case. Its margins, widths and heights name their base themselves, so a change to
// those rows here does not reach them.
int32_t PercentBase(ThtMarginIndices I, const TMarginConvInfo& Info)
{
    switch (I) {
    case MarginTop: case MarginBottom: case PaddingTop: case PaddingBottom: case BorderTopWidth:
    case BorderBottomWidth: case piMinHeight: case piMaxHeight: case piHeight: case piTop: case LineHeight:
        return Info.BaseHeight;
    default:
        return Info.BaseWidth;
    }
}

void InitMarginConvInfo(TMarginConvInfo& Info, int32_t BaseWidth, int32_t BaseHeight, int32_t EmSize,
                        int32_t ExSize, int32_t BorderWidth)
{
    // Resets the whole record, so the auto count and paragraph-space marks of an earlier box do
    // not run on into this one; conversion only adds to them.
    Info = TMarginConvInfo();
    Info.BaseWidth = BaseWidth;
    Info.BaseHeight = BaseHeight;
    Info.EmSize = EmSize;
    Info.ExSize = ExSize;
    Info.BorderWidth = BorderWidth;
}

int32_t VariantToPixels(const QVariant& V, bool Relative, int32_t Base, int32_t EmSize, int32_t ExSize,
                        int32_t Default, int32_t PixelsPerInch)
{
    if (IsText(V))
        return ConvertLengthToPixels(V.toString(), Relative, Base, EmSize, ExSize, Default, PixelsPerInch);
    // Integers are pixels already and are not scaled by PixelsPerInch; unset and invalid values
    // both end at Default.
    if (IsInteger(V) && !IsUnset(V))
        return IntOf(V);
    return Default;
}

namespace {

// Converts entry I; false when the entry keeps what M held (a colour that
// does not parse, a border width of another kind).
bool ConvertEntry(ThtMarginIndices I, const ThtVMarginArray& VM, TMarginConvInfo& Info, ThtMarginArray& M,
                  int32_t PixelsPerInch)
{
    const QVariant& V = MarginAt(VM, I);
    int32_t& R = MarginAt(M, I);
    // Every box converts its entries: the value's type is asked once.
    const int Type = V.typeId();
    const bool Text = Type == QMetaType::QString;
    const bool Int = IsIntegerType(Type);
    // S stays empty for values that are not text, so the tests for "auto" below need no check of
    // the kind first.
    const QString S = Text ? *static_cast<const QString*>(V.constData()) : QString();
    const int32_t IntValue = !Int ? 0 : Type == QMetaType::Int ? *static_cast<const int*>(V.constData()) : IntOf(V);
    bool Wrote = true;
    auto Length = [&](int32_t Base, int32_t Default) {
        return ConvertLengthToPixels(S, false, Base, Info.EmSize, Info.ExSize, Default, PixelsPerInch);
    };
    // Int rows: unset gives Unset, another integer itself; other kinds Other.
    auto IntOr = [&](int32_t Unset, int32_t Other) { return Int ? (IntValue == UnsetValue ? Unset : IntValue) : Other; };
    // Summed in 64 bits from what M holds now: the borders and paddings must be in M before a
    // percentage size is converted.
    auto Horizontal = [&]() {
        return int64_t(MarginAt(M, BorderLeftWidth)) + MarginAt(M, BorderRightWidth) + MarginAt(M, PaddingLeft) +
               MarginAt(M, PaddingRight);
    };
    auto Vertical = [&]() {
        return int64_t(MarginAt(M, BorderTopWidth)) + MarginAt(M, BorderBottomWidth) + MarginAt(M, PaddingTop) +
               MarginAt(M, PaddingBottom);
    };
    // A percentage size is of the content box: paddings and borders go.
    auto Sized = [&](int32_t Base, int32_t Default, bool Horz) {
        // With a base of 400, "50%" gives 200; paddings of 10 and borders of 1 on both sides leave
        // 178. AutoValue is a marker, not a size, so nothing is taken off it.
        int32_t L = Length(Base, Default);
        if (S.contains(u'%') && L != AutoValue)
            L = Sub(L, Horz ? Horizontal() : Vertical());
        return L;
    };

    switch (I) {
    case BackgroundColor: case BorderTopColor: case BorderRightColor: case BorderBottomColor: case BorderLeftColor: {
        ThtColor C;
        if (Text) {
            // A colour that does not parse leaves the one M held, and the false result lets
            // ConvertMargins report that.
            if (ParseColorValue(S, false, C))
                R = C;
            else
                Wrote = false;
        } else {
            R = V.isValid() ? IntOf(V) : clNone;
        }
        break;
    }
    case BoxSizing: {
        ThtBoxSizing B;
        R = KeywordToBoxSizing(V.toString(), B) ? int32_t(B) : 0;
        break;
    }
    case MarginTop: case MarginBottom:
        if (Text) {
            R = Length(Info.BaseHeight, 0);
        } else if (Int && IntValue == ParagraphSpaceValue) {
            // The bit in ParaSpaceSet lets a caller tell this 14 from a margin that was given as
            // 14.
            R = 14;
            Info.ParaSpaceSet.set(I);
        } else {
            R = IntOr(0, 0);
        }
        break;
    case MarginRight: case MarginLeft:
        if (S == QLatin1String("auto")) {
            R = AutoValue;
            ++Info.AutoCount;
        } else {
            R = Text ? Length(Info.BaseWidth, 0) : IntOr(0, 0);
        }
        break;
    case PaddingTop: case PaddingRight: case PaddingBottom: case PaddingLeft: case BorderSpacingHorz:
    case BorderSpacingVert:
        R = Text ? Length(PercentBase(I, Info), 0) : IntOr(0, 0);
        break;
    case BorderTopWidth: case BorderRightWidth: case BorderBottomWidth: case BorderLeftWidth:
        // Style none wins over any width, "thick" or 5 alike. For other styles a keyword is tried
        // first, then a length; unset falls back to Info.BorderWidth, and a value of neither kind
        // leaves M as it was.
        if (StyleIsNone(VM, I)) {
            R = 0;
        } else if (Text) {
            bool Found;
            const int32_t K = BorderKeyword(S, Found);
            R = Found ? K : Length(PercentBase(I, Info), Info.BorderWidth);
        } else if (Int) {
            R = IntValue == UnsetValue ? Info.BorderWidth : IntValue;
        } else {
            Wrote = false;
        }
        break;
    // Unset becomes 0, which the clamping functions read as no limit, as they test for values
    // above 0.
    case piMinHeight: case piMaxHeight:
        R = Text ? Sized(Info.BaseHeight, 0, false) : IntOr(0, 0);
        break;
    case piMinWidth: case piMaxWidth:
        R = Text ? Sized(Info.BaseWidth, AutoValue, true) : IntOr(0, 0);
        break;
    case piWidth:
        if (S == QLatin1String("auto"))
            R = AutoValue;
        else
            R = Text ? Sized(Info.BaseWidth, AutoValue, true) : IntOr(AutoValue, AutoValue);
        // Tested after the conversion, so that "auto", an unset width and text that falls back to
        // AutoValue are all counted once.
        if (R == AutoValue)
            ++Info.AutoCount;
        break;
    // Unlike width, height keeps two cases apart: an unset integer gives 0, a value of neither
    // kind gives AutoValue.
    case piHeight:
        R = Text ? Sized(Info.BaseHeight, AutoValue, false) : IntOr(0, AutoValue);
        break;
    case piTop: case piRight: case piBottom: case piLeft:
        R = Text ? Length(PercentBase(I, Info), AutoValue) : IntOr(AutoValue, AutoValue);
        break;
    default:
        R = Text ? Length(PercentBase(I, Info), 0) : IntOr(0, 0);
        break;
    }
    return Wrote;
}

} // namespace

void ConvertMarginEntry(ThtMarginIndices I, const ThtVMarginArray& VM, TMarginConvInfo& Info, ThtMarginArray& M,
                        int32_t PixelsPerInch)
{
    ConvertEntry(I, VM, Info, M, PixelsPerInch);
}

void ConvertMargins(const ThtVMarginArray& VM, int32_t BaseWidth, int32_t BaseHeight, int32_t EmSize,
                    int32_t ExSize, int32_t BorderWidth, int32_t& AutoCount, ThtMarginArray& M,
                    int32_t PixelsPerInch, ThtMarginSet* Written)
{
    TMarginConvInfo Info;
    InitMarginConvInfo(Info, BaseWidth, BaseHeight, EmSize, ExSize, BorderWidth);
    // Runs in enum order, which decides whether a percentage size sees the paddings and borders of
    // this call or older ones in M. The two skipped margins keep their values in M and their bits
    // in Written.
    for (int I = cMarginFirst; I <= cMarginLast; ++I)
        if (I != MarginTop && I != MarginBottom) {
            const bool Wrote = ConvertEntry(ThtMarginIndices(I), VM, Info, M, PixelsPerInch);
            if (Written)
                Written->set(size_t(I - cMarginFirst), Wrote);
        }
    AutoCount = Info.AutoCount;
}

void ConvertVertMargins(const ThtVMarginArray& VM, TMarginConvInfo& Info, ThtMarginArray& M, int32_t PixelsPerInch)
{
    // The height comes before the bottom border and padding, so a percentage height takes off the
    // bottom values M already holds; M should have been through ConvertMargins first. Info belongs
    // to the caller and keeps collecting paragraph-space marks.
    for (ThtMarginIndices I : {PaddingTop, BorderTopWidth, MarginTop, piHeight, piMinHeight, piMaxHeight,
                               MarginBottom, BorderBottomWidth, PaddingBottom})
        ConvertMarginEntry(I, VM, Info, M, PixelsPerInch);
}

void ConvertCellPaddings(const ThtVMarginArray& VM, int32_t EmSize, int32_t ExSize, ThtMarginArray& M,
                         int32_t PixelsPerInch)
{
    // Relies on the four paddings standing next to each other in the enum. The base of -100 turns
    // "15%" into -15, which leaves the percentage to be worked out later, when the cell's width
    // base is known.
    for (int I = PaddingTop; I <= PaddingLeft; ++I) {
        const QVariant& V = MarginAt(VM, I);
        if (IsText(V))
            MarginAt(M, I) = ConvertLengthToPixels(V.toString(), false, -100, EmSize, ExSize, 0, PixelsPerInch);
        else if (IsInteger(V) && !IsUnset(V))
            MarginAt(M, I) = IntOf(V);
        else
            MarginAt(M, I) = -1;
    }
}

void ConvertObjectMargins(const ThtVMarginArray& VM, int32_t BaseWidth, int32_t BaseHeight, int32_t EmSize,
                          int32_t ExSize, int32_t BorderWidth, ThtMarginArray& M, int32_t PixelsPerInch)
{
    // Paddings, colours and offsets are not touched here. Unset margins and sizes stay UnsetValue
    // instead of becoming 0, and a percentage size has no paddings or borders taken off, unlike in
    // ConvertEntry.
    for (int I = cMarginFirst; I <= cMarginLast; ++I) {
        const QVariant& V = MarginAt(VM, I);
        int32_t& R = MarginAt(M, I);
        const bool Text = IsText(V);
        auto Length = [&](int32_t Default) {
            return ConvertLengthToPixels(V.toString(), false, BaseWidth, EmSize, ExSize, Default, PixelsPerInch);
        };
        switch (I) {
        case MarginTop: case MarginRight: case MarginBottom: case MarginLeft:
        case piMinHeight: case piMinWidth: case piMaxHeight: case piMaxWidth:
            R = Text ? Length(0) : (IsInteger(V) && !IsUnset(V) ? IntOf(V) : UnsetValue);
            break;
        case BorderTopWidth: case BorderRightWidth: case BorderBottomWidth: case BorderLeftWidth:
            if (StyleIsNone(VM, I)) {
                R = 0;
            } else if (Text) {
                bool Found;
                const int32_t K = BorderKeyword(V.toString(), Found);
                R = Found ? K : Length(BorderWidth);
            } else if (IsInteger(V)) {
                // An unset width is 4 here, the same as "medium", not BorderWidth; that one serves
                // as the default for text.
                R = IsUnset(V) ? 4 : IntOf(V);
            }
            break;
        case piWidth: case piHeight:
            R = Text ? Length(AutoValue) : (IsInteger(V) && !IsUnset(V) ? IntOf(V) : UnsetValue);
            break;
        default:
            break;
        }
    }
}

void ClampWidthByMinMax(ThtMarginArray& M, int32_t& MinWidth, int32_t& MaxWidth, bool Skip)
{
    if (Skip)
        return;
    int32_t& W = MarginAt(M, piWidth);
    const int32_t Max = MarginAt(M, piMaxWidth);
    // The maximum goes first so that the minimum wins a conflict: a width of 300 with maximum 200
    // and minimum 250 becomes 200, then 250. The caller's MinWidth and MaxWidth are only ever
    // narrowed.
    if (Max > 0) {
        W = std::min(W, Max);
        MaxWidth = std::min(MaxWidth, Max);
    }
    const int32_t Min = MarginAt(M, piMinWidth);
    if (Min > 0) {
        W = std::max(W, Min);
        MinWidth = std::max(MinWidth, Min);
    }
}

void BorderBoxToContentBox(ThtMarginArray& M)
{
    int32_t& W = MarginAt(M, piWidth);
    // Negative values are left alone, as they are not real sizes. A width of 100 with borders of 2
    // and paddings of 8 becomes 80; a second call would take them off again, so call it once per
    // conversion.
    if (W >= 0)
        W = Sub(W, int64_t(MarginAt(M, BorderLeftWidth)) + MarginAt(M, BorderRightWidth) + MarginAt(M, PaddingLeft) +
                       MarginAt(M, PaddingRight));
    int32_t& H = MarginAt(M, piHeight);
    if (H >= 0)
        H = Sub(H, int64_t(MarginAt(M, BorderTopWidth)) + MarginAt(M, BorderBottomWidth) + MarginAt(M, PaddingTop) +
                       MarginAt(M, PaddingBottom));
}

void ApplyMinMaxAndBoxSizing(ThtMarginArray& M, bool ForceBorderBox)
{
    // The forced case skips the width limits altogether.
    if (ForceBorderBox) {
        BorderBoxToContentBox(M);
        return;
    }
    int32_t& W = MarginAt(M, piWidth);
    // The limits apply before the borders and paddings go, so under border-box they bound the
    // outer width: 500 with a maximum of 300 and paddings of 20 becomes 300, then 260. The height
    // is not clamped here.
    if (W > 0) {
        if (MarginAt(M, piMaxWidth) > 0)
            W = std::min(W, MarginAt(M, piMaxWidth));
        if (MarginAt(M, piMinWidth) > 0)
            W = std::max(W, MarginAt(M, piMinWidth));
    }
    if (MarginAt(M, BoxSizing) == int32_t(ThtBoxSizing::BorderBox))
        BorderBoxToContentBox(M);
}

void FixMinMax(int32_t& Min, int32_t& Max)
{
    if (Min < 0)
        Min = 0;
    // A negative maximum means no limit, while 0 is a real limit here, unlike in the width clamps
    // above. The minimum wins: 100 and 50 become 100 and 100.
    if (Max < 0)
        Max = INT32_MAX;
    if (Max < Min)
        Max = Min;
}

void FitSizeToMinMax(int32_t W, int32_t H, int32_t MinW, int32_t MaxW, int32_t MinH, int32_t MaxH,
                     int32_t& ResultW, int32_t& ResultH)
{
    // Puts the limits in order first, in local copies; the branches below count on 0 <= minimum <=
    // maximum.
    FixMinMax(MinW, MaxW);
    FixMinMax(MinH, MaxH);
    // A zero natural size makes a ratio infinite; the clamps then decide.
    auto Ratio = [](double A, double B) { return B != 0 ? A / B : (A > 0 ? INFINITY : 0.0); };
    auto Scaled = [&](int32_t Num, int32_t Den, int32_t Of) { return RoundClamped(Ratio(Num, Den) * Of); };
    auto IntDiv = [](int64_t A, int64_t B) -> int64_t { return B != 0 ? A / B : INT32_MAX; };
    if (W > MaxW) {
        if (H < MinH) {
            // Too wide and too low at once: no scale satisfies both limits, so the proportions are
            // given up.
            ResultW = MaxW;
            ResultH = MinH;
        } else if (H > MaxH && Ratio(MaxW, W) > Ratio(MaxH, H)) {
            // The side that needs the stronger shrinking sets the scale: 400 x 300 within 200 x
            // 100 has ratios 0.5 and 0.33, so the height decides and the result is 133 x 100.
            ResultW = std::max(MinW, Scaled(MaxH, H, W));
            ResultH = MaxH;
        } else {
            ResultW = MaxW;
            ResultH = std::max(MinH, Scaled(MaxW, W, H));
        }
    } else if (W < MinW) {
        if (H > MaxH) {
            ResultW = MinW;
            ResultH = MaxH;
        } else if (H < MinH && Ratio(MinW, W) <= Ratio(MinH, H)) {
            // The mirror case takes the larger growth: 20 x 10 with minimums of 40 and 40 has
            // ratios 2 and 4, so the result is 80 x 40 if MaxW allows it.
            ResultW = std::min(MaxW, Scaled(MinH, H, W));
            ResultH = MinH;
        } else {
            ResultW = MinW;
            ResultH = std::min(MaxH, Scaled(MinW, W, H));
        }
    } else if (H > MaxH) {
        // The width was within its limits and can only shrink here, so the minimum is the one
        // bound to check. The division drops the fraction: 100 x 300 with a maximum height of 200
        // gives 66 x 200.
        ResultW = int32_t(std::max<int64_t>(IntDiv(int64_t(W) * MaxH, H), MinW));
        ResultH = MaxH;
    } else if (H < MinH) {
        // A natural height of 0 makes IntDiv return INT32_MAX, so the width becomes MaxW.
        ResultW = int32_t(std::min<int64_t>(IntDiv(int64_t(W) * MinH, H), MaxW));
        ResultH = MinH;
    } else {
        ResultW = W;
        ResultH = H;
    }
}

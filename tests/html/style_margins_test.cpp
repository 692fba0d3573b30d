// Box values converted to pixels, min/max clamping and replaced-element sizing.
#include "html/style/property_pool.h"
#include "html/style/style_margins.h"
#include "html/style/style_types.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// A box array with every entry unset, as a fresh set gives it.
ThtVMarginArray Unset()
{
    ThtVMarginArray VM;
    // Entries from MarginTop on hold UnsetValue, while those before it hold an invalid QVariant,
    // so a conversion meets both forms of a missing value.
    for (int I = cMarginFirst; I <= cMarginLast; ++I)
        MarginAt(VM, I) = (I >= MarginTop) ? QVariant(UnsetValue) : QVariant();
    // The styles overwrite what the first loop stored. A side with style none converts to width 0,
    // so without solid here the border widths expected below would vanish.
    for (int I = BorderTopStyle; I <= BorderLeftStyle; ++I)
        MarginAt(VM, I) = int(ThtBorderStyle::bssSolid);
    return VM;
}

TEST(StyleMargins, AutoMarginsAndParagraphSpace)
{
    ThtVMarginArray VM = Unset();
    MarginAt(VM, MarginLeft) = QStringLiteral("auto");
    ThtMarginArray M{};
    // Starts at -1 so that a conversion which added to the old count, or never wrote it, would
    // show. The second call below reuses the variable and gets 3, not 5, so each call counts
    // afresh.
    int32_t Auto = -1;
    ConvertMargins(VM, 400, 300, 16, 8, 3, Auto, M, 96);
    EXPECT_EQ(MarginAt(M, MarginLeft), AutoValue);
    EXPECT_EQ(MarginAt(M, piWidth), AutoValue);
    EXPECT_EQ(Auto, 2); // margin-left and the unset width
    MarginAt(VM, MarginRight) = QStringLiteral("auto");
    ConvertMargins(VM, 400, 300, 16, 8, 3, Auto, M, 96);
    EXPECT_EQ(Auto, 3);
    EXPECT_EQ(MarginAt(M, BorderTopWidth), 3); // unset width, solid style: the context's width
    // An offset left unset converts to AutoValue, as the unset width does, whereas the unset
    // height further down becomes 0.
    EXPECT_EQ(MarginAt(M, piTop), AutoValue);

    MarginAt(VM, MarginTop) = ParagraphSpaceValue;
    MarginAt(VM, MarginBottom) = QStringLiteral("10%");
    // The vertical margins are converted in a second step that takes its context from Info, filled
    // with the same numbers as the horizontal call. Both steps write into the one M.
    TMarginConvInfo Info;
    InitMarginConvInfo(Info, 400, 300, 16, 8, 3);
    ConvertVertMargins(VM, Info, M, 96);
    EXPECT_EQ(MarginAt(M, MarginTop), 14);
    // The pixel value alone no longer tells that the margin came from ParagraphSpaceValue, so the
    // conversion also records this in Info under the margin's index.
    EXPECT_TRUE(Info.ParaSpaceSet.test(MarginTop));
    // A vertical margin's percentage is taken of the height here: 10% of 300 is 30, where the
    // width would have given 40.
    EXPECT_EQ(MarginAt(M, MarginBottom), 30);
    EXPECT_EQ(MarginAt(M, piHeight), 0); // unset height
}

// Runs single entries through ConvertMarginEntry against a 400 by 300 context with an em of 16 at
// 96 pixels per inch. Thus 2em gives 2 * 16 = 32 and 1in gives 96. The first two rows differ only
// in the side's style, which decides between width 0 and 4.
TEST(StyleMargins, EntriesByKind)
{
    struct TCase { ThtMarginIndices I; QVariant V; int StyleOfSide; int32_t Expected; };
    const int None = int(ThtBorderStyle::bssNone), Solid = int(ThtBorderStyle::bssSolid);
    const TCase Cases[] = {
        {BorderTopWidth, QStringLiteral("medium"), None, 0},
        {BorderTopWidth, QStringLiteral("medium"), Solid, 4},
        {BorderTopWidth, QStringLiteral("thick"), Solid, 6},
        {BorderTopWidth, QStringLiteral("2em"), Solid, 32},
        {piBottom, QStringLiteral("10%"), Solid, 40},  // of the width
        {piTop, QStringLiteral("10%"), Solid, 30},     // of the height
        {piLeft, QStringLiteral("auto"), Solid, AutoValue},
        {PaddingLeft, QStringLiteral("1in"), Solid, 96},
        {BackgroundColor, QStringLiteral("red"), Solid, 0x0000FF},
        {BackgroundColor, QVariant(), Solid, clNone},
        {BoxSizing, QStringLiteral("border-box"), Solid, int32_t(ThtBoxSizing::BorderBox)},
        {piHeight, QStringLiteral("auto"), Solid, AutoValue},
        {piWidth, 250, Solid, 250},
    };
    for (const TCase& C : Cases) {
        ThtVMarginArray VM = Unset();
        MarginAt(VM, C.I) = C.V;
        // A border width depends on the style of its own side, stored eight entries after the
        // width. This relies on the widths and styles listing the sides in the same order in the
        // enumeration.
        if (C.I >= BorderTopWidth && C.I <= BorderLeftWidth)
            MarginAt(VM, C.I + 8) = C.StyleOfSide;
        TMarginConvInfo Info;
        InitMarginConvInfo(Info, 400, 300, 16, 8, 3);
        ThtMarginArray M{};
        ConvertMarginEntry(C.I, VM, Info, M, 96);
        EXPECT_EQ(MarginAt(M, C.I), C.Expected) << PropertyName(C.I).toStdString() << " " << C.V.toString().toStdString();
    }
}

// A percentage width or height is first taken of the container and then reduced by the paddings
// and borders on that axis, so the result is a content size.
TEST(StyleMargins, PercentSizesAreOfTheContentBox)
{
    ThtVMarginArray VM = Unset();
    for (int I : {PaddingLeft, PaddingRight, PaddingTop, PaddingBottom})
        MarginAt(VM, I) = 10;
    for (int I : {BorderLeftWidth, BorderRightWidth, BorderTopWidth, BorderBottomWidth})
        MarginAt(VM, I) = 2;
    MarginAt(VM, piWidth) = QStringLiteral("50%");
    MarginAt(VM, piHeight) = QStringLiteral("50%");
    ThtMarginArray M{};
    int32_t Auto;
    ConvertMargins(VM, 400, 0, 16, 8, 3, Auto, M, 96);
    // 50% of 400 is 200, less paddings of 10 + 10 and borders of 2 + 2, which leaves 176.
    EXPECT_EQ(MarginAt(M, piWidth), 176);
    // The unset margins do not count as auto; with a width given, nothing is left to count.
    EXPECT_EQ(Auto, 0);
    TMarginConvInfo Info;
    InitMarginConvInfo(Info, 400, 0, 16, 8, 3);
    ConvertVertMargins(VM, Info, M, 96);
    // Half of a zero height is 0, and the 24 of paddings and borders still comes off. The result
    // is not held at zero, so callers can meet a negative height.
    EXPECT_EQ(MarginAt(M, piHeight), -24);
}

TEST(StyleMargins, CellPaddingsAndObjects)
{
    ThtVMarginArray VM = Unset();
    MarginAt(VM, PaddingTop) = QStringLiteral("5px");
    MarginAt(VM, PaddingLeft) = QStringLiteral("10%");
    MarginAt(VM, PaddingRight) = 7;
    ThtMarginArray M{};
    ConvertCellPaddings(VM, 16, 8, M, 96);
    EXPECT_EQ(MarginAt(M, PaddingTop), 5);
    // Cell paddings keep a percentage as its negative, -10 for 10%, so it can be told from pixels
    // and resolved later. An unset padding gives -1.
    EXPECT_EQ(MarginAt(M, PaddingLeft), -10);
    EXPECT_EQ(MarginAt(M, PaddingRight), 7);
    EXPECT_EQ(MarginAt(M, PaddingBottom), -1);

    ThtVMarginArray O = Unset();
    MarginAt(O, MarginTop) = QStringLiteral("10%");
    MarginAt(O, piHeight) = QStringLiteral("50%");
    ThtMarginArray N{};
    // A marker in an entry the object conversion must not write; the last check finds it again.
    MarginAt(N, PaddingTop) = 99;
    ConvertObjectMargins(O, 200, 1000, 16, 8, 3, N, 96);
    EXPECT_EQ(MarginAt(N, MarginTop), 20); // of the width
    // Half of the 200 passed first, not of the 1000 passed second.
    EXPECT_EQ(MarginAt(N, piHeight), 100);
    EXPECT_EQ(MarginAt(N, MarginLeft), UnsetValue);
    // The same unset width gives 3 in ConvertMargins, which takes the context's width. Here it
    // becomes 4, as medium does, although 3 is passed.
    EXPECT_EQ(MarginAt(N, BorderTopWidth), 4);
    EXPECT_EQ(MarginAt(N, piWidth), UnsetValue);
    EXPECT_EQ(MarginAt(N, PaddingTop), 99); // untouched
}

TEST(StyleMargins, ClampingAndBoxSizing)
{
    ThtMarginArray M{};
    MarginAt(M, piWidth) = 500;
    MarginAt(M, piMaxWidth) = 300;
    // The limits are passed in and narrowed by each call: the first lowers MaxW from 1000 to 300,
    // and the second starts from what the first left.
    int32_t MinW = 0, MaxW = 1000;
    ClampWidthByMinMax(M, MinW, MaxW, false);
    EXPECT_EQ(MarginAt(M, piWidth), 300);
    EXPECT_EQ(MaxW, 300);
    MarginAt(M, piWidth) = AutoValue;
    MarginAt(M, piMinWidth) = 50;
    ClampWidthByMinMax(M, MinW, MaxW, false);
    EXPECT_EQ(MarginAt(M, piWidth), 50); // raised from auto as well
    EXPECT_EQ(MinW, 50);

    ThtMarginArray B{};
    MarginAt(B, piWidth) = AutoValue;
    MarginAt(B, piHeight) = 100;
    MarginAt(B, PaddingTop) = MarginAt(B, BorderBottomWidth) = 5;
    MarginAt(B, PaddingLeft) = 7;
    BorderBoxToContentBox(B);
    // An auto width has no box to shrink, so it stays auto despite the left padding of 7. Only the
    // height loses its top padding and bottom border: 100 - 5 - 5 = 90.
    EXPECT_EQ(MarginAt(B, piWidth), AutoValue);
    EXPECT_EQ(MarginAt(B, piHeight), 90);

    ThtMarginArray S{};
    MarginAt(S, piWidth) = 400;
    MarginAt(S, piMaxWidth) = 200;
    MarginAt(S, PaddingLeft) = 10;
    MarginAt(S, BoxSizing) = int32_t(ThtBoxSizing::BorderBox);
    ApplyMinMaxAndBoxSizing(S, false);
    // The maximum limits the border box, so clamping comes first: 400 becomes 200, then the
    // padding of 10 comes off. In the other order 390 would be clamped to 200.
    EXPECT_EQ(MarginAt(S, piWidth), 190);
}

TEST(StyleMargins, ReplacedElementSizes)
{
    struct TCase { int W, H, MinW, MaxW, MinH, MaxH, RW, RH; };
    // A limit of -1 means none. One limit scales the other side by the natural ratio, so a maximum
    // width of 200 turns 400 by 200 into 200 by 100. When limits on both axes cannot keep the
    // ratio, it gives way: the third row ends at 200 by 150.
    const TCase Cases[] = {
        {400, 200, -1, 200, -1, -1, 200, 100},
        {400, 200, -1, -1, 300, -1, 600, 300},
        {400, 200, -1, 200, 150, -1, 200, 150},
        {100, 100, -1, -1, -1, -1, 100, 100},
        {50, 100, 100, -1, -1, 80, 100, 80},
        // Zero natural sizes: no division by zero.
        {0, 0, 10, -1, -1, -1, 10, 0},
        {0, 10, 10, -1, -1, -1, 10, INT_MAX},
        {10, 0, -1, -1, 20, -1, INT_MAX, 20},
    };
    for (const TCase& C : Cases) {
        int32_t RW = 0, RH = 0;
        FitSizeToMinMax(C.W, C.H, C.MinW, C.MaxW, C.MinH, C.MaxH, RW, RH);
        EXPECT_EQ(RW, C.RW) << C.W << "x" << C.H;
        EXPECT_EQ(RH, C.RH) << C.W << "x" << C.H;
    }
    // Negative limits become the widest range, 0 to INT_MAX. When the minimum exceeds the maximum,
    // the minimum wins and the maximum is raised to it.
    int32_t Min = -5, Max = -1;
    FixMinMax(Min, Max);
    EXPECT_EQ(Min, 0);
    EXPECT_EQ(Max, INT_MAX);
    Min = 10, Max = 5;
    FixMinMax(Min, Max);
    EXPECT_EQ(Max, 10);
}

} // namespace

// The shared values keep their last conversion: it must follow every input,
// a write through Edit, and leave alone what a plain conversion leaves alone.
TEST(StyleMargins, SharedValuesConvertAsThePlainConversion)
{
    // The entries are chosen to depend on different inputs: a percentage on the width, 2em on the
    // font size, and unset borders on the context's border width.
    ThtVMarginArray VM = Unset();
    MarginAt(VM, PaddingLeft) = QStringLiteral("10%");
    MarginAt(VM, MarginRight) = QStringLiteral("2em");
    MarginAt(VM, piWidth) = QStringLiteral("50%");
    MarginAt(VM, BackgroundColor) = QStringLiteral("no-such-colour");
    TPropertiesPool Pool;
    TSharedVMargins Shared = Pool.Share(VM);

    struct TInputs
    {
        int32_t W, H, Em, Ex, Border, Ppi;
    };
    // The second input repeats the first, so a kept conversion can answer it. Each later input
    // changes one number: width, em, border width, then pixels per inch.
    for (const TInputs& In : {TInputs{400, 300, 16, 8, 3, 96}, TInputs{400, 300, 16, 8, 3, 96},
                              TInputs{200, 300, 16, 8, 3, 96}, TInputs{200, 300, 20, 8, 3, 96},
                              TInputs{200, 300, 20, 8, 0, 96}, TInputs{200, 300, 20, 8, 0, 144}}) {
        ThtMarginArray Plain, Memo;
        // Both arrays start with the same marker, so comparing them whole also catches an entry
        // that only one of the conversions writes.
        Plain.fill(77);
        Memo.fill(77);
        int32_t PlainAuto = -1, MemoAuto = -1;
        ConvertMargins(VM, In.W, In.H, In.Em, In.Ex, In.Border, PlainAuto, Plain, In.Ppi);
        Shared.Convert(In.W, In.H, In.Em, In.Ex, In.Border, MemoAuto, Memo, In.Ppi);
        EXPECT_EQ(Plain, Memo) << In.W << " " << In.Em << " " << In.Border << " " << In.Ppi;
        EXPECT_EQ(PlainAuto, MemoAuto);
        // A colour that does not parse and the vertical margins keep what M held.
        EXPECT_EQ(MarginAt(Memo, BackgroundColor), 77);
        EXPECT_EQ(MarginAt(Memo, MarginTop), 77);
    }

    // The copy starts from the same values; writing through Edit must give it its own. Shared then
    // still converts 10% of 400 to 40, while Other gives 5.
    TSharedVMargins Other = Shared;
    MarginAt(Other.Edit(), PaddingLeft) = 5;
    ThtMarginArray Before{}, After{};
    int32_t Auto = 0;
    Shared.Convert(400, 300, 16, 8, 3, Auto, Before, 96);
    Other.Convert(400, 300, 16, 8, 3, Auto, After, 96);
    EXPECT_EQ(MarginAt(Before, PaddingLeft), 40);
    EXPECT_EQ(MarginAt(After, PaddingLeft), 5);
    EXPECT_EQ(MarginAt(After, piWidth), 200 - 5 - 3 - 3);  // less the padding and both borders
    // An array edited in place forgets its conversion too.
    MarginAt(Other.Edit(), PaddingLeft) = 7;
    // The inputs equal those of the previous call, so nothing but the edit itself can show that
    // the kept result is out of date.
    Other.Convert(400, 300, 16, 8, 3, Auto, After, 96);
    EXPECT_EQ(MarginAt(After, PaddingLeft), 7);
}

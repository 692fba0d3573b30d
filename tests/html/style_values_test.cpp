// Keywords, lengths, colours and font sizes of the style model.
#include "html/style/style_types.h"
#include "html/style/style_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// aText converts to aWant, from a value that differs from it.
template <class T>
void ExpectKeyword(bool (*aConvert)(const QString&, T&), const char* aText, T aWant, T aStart = T{})
{
    // A case whose expected value is the zero enumerator must pass its own aStart. T{} would
    // already equal aWant, and a converter that returned true without writing would still pass.
    T Value = aStart;
    EXPECT_TRUE(aConvert(aText, Value)) << aText;
    EXPECT_EQ(Value, aWant) << aText;
}

TEST(StyleKeywords, ConversionsAreExactAndKeepOutValueOnFailure)
{
    ExpectKeyword(KeywordToAlignmentStyle, "top", ThtAlignmentStyle::aTop, ThtAlignmentStyle::aSuper);
    // Matching is case-sensitive and does not trim, so a caller has to lower-case and strip the
    // text first. The starting aSuper must still be there after the failed call.
    for (const char* Bad : {"Top", "TOP", " top"}) {
        ThtAlignmentStyle A = ThtAlignmentStyle::aSuper;
        EXPECT_FALSE(KeywordToAlignmentStyle(Bad, A)) << Bad;
        EXPECT_EQ(A, ThtAlignmentStyle::aSuper);
    }
    // Here and in the next check the keyword and the enumerator differ in name: "all" gives
    // clrBoth and "aural" gives mtSpeech, so the enumerator names cannot serve as the keyword
    // list.
    ExpectKeyword(KeywordToClearStyle, "all", ThtClearStyle::clrBoth);
    ExpectKeyword(KeywordToMediaType, "aural", ThtMediaType::mtSpeech);
    ExpectKeyword(KeywordToDisplayStyle, "", ThtDisplayStyle::pdUnassigned, ThtDisplayStyle::pdNone);
    ExpectKeyword(KeywordToDisplayStyle, "table-cell", ThtDisplayStyle::pdTableCell, ThtDisplayStyle::pdUnassigned);
    ExpectKeyword(KeywordToBulletStyle, "upper-roman", ThtBulletStyle::lbUpperRoman);
    ExpectKeyword(KeywordToBorderStyle, "double", ThtBorderStyle::bssDouble);
    ExpectKeyword(KeywordToWhiteSpaceStyle, "pre-line", ThtWhiteSpaceStyle::wsPreLine);
    ExpectKeyword(KeywordToBoxSizing, "border-box", ThtBoxSizing::BorderBox);
}

// Display values as browsers read them, each as the nearest form the
// viewer lays out; a value they reject is none.
TEST(StyleKeywords, DisplayValuesInTheirNearestForm)
{
    using D = ThtDisplayStyle;
    // The rows also pin the grammar of several words. Order does not matter ("block flex" and
    // "flex block" agree) and a run of blanks counts as one, but two outer words ("block inline"),
    // a repeated word or a word added to "none" or "contents" reject the whole value.
    const struct
    {
        const char* Text;
        bool Read;
        // Compared for accepted rows alone; the pdNone in the rejected rows is just a filler.
        D Form;
    } Cases[] = {
        {"block", true, D::pdBlock},          {"flex", true, D::pdBlock},
        {"grid", true, D::pdBlock},           {"flow-root", true, D::pdBlock},
        {"block flex", true, D::pdBlock},     {"flex block", true, D::pdBlock},
        {"flow", true, D::pdBlock},           {"-webkit-box", true, D::pdBlock},
        {"block math", true, D::pdBlock},     {"block ruby", true, D::pdBlock},
        {"inline-flex", true, D::pdInlineBlock}, {"inline-grid", true, D::pdInlineBlock},
        {"inline flow-root", true, D::pdInlineBlock}, {"inline   grid", true, D::pdInlineBlock},
        {"-webkit-inline-box", true, D::pdInlineBlock}, {"inline-block", true, D::pdInlineBlock},
        {"inline", true, D::pdInline},        {"inline flow", true, D::pdInline},
        {"ruby", true, D::pdInline},          {"math", true, D::pdInline},
        {"table", true, D::pdTable},          {"block table", true, D::pdTable},
        {"inline table", true, D::pdInlineTable}, {"inline-table", true, D::pdInlineTable},
        {"list-item", true, D::pdListItem},   {"inline flow list-item", true, D::pdListItem},
        {"list-item flow-root", true, D::pdListItem}, {"table-cell", true, D::pdTableCell},
        {"contents", true, D::pdUnassigned},  {"none", true, D::pdNone},
        {"initial", true, D::pdUnassigned},   {"revert", true, D::pdUnassigned},
        {"", false, D::pdNone},               {"flexx", false, D::pdNone},
        {"block inline", false, D::pdNone},   {"block block", false, D::pdNone},
        {"run-in", false, D::pdNone},         {"compact", false, D::pdNone},
        {"list-item flex", false, D::pdNone}, {"contents block", false, D::pdNone},
        {"none block", false, D::pdNone},     {"block flow list-item table", false, D::pdNone},
        {"-moz-box", false, D::pdNone},       {"inline-list-item", false, D::pdNone},
    };
    for (const auto& C : Cases) {
        D Form = D::pdNone;
        EXPECT_EQ(ReadDisplayValue(QString::fromLatin1(C.Text), Form), C.Read) << C.Text;
        // For a rejected value the return value is the whole check, so this test does not say what
        // the reader leaves in Form.
        if (C.Read) {
            EXPECT_EQ(Form, C.Form) << C.Text;
        }
    }
}

TEST(StyleKeywords, MediaFeatures)
{
    // The prefix picks the operator and the rest names the feature: "min-width" gives moGe with
    // mfWidth, "max-" gives moLe, and no prefix gives moEq. With "min-foo" the operator is still
    // reported although the call fails.
    struct Case { const char* Text; ThtMediaFeature F; ThtMediaOperator O; bool Ok; };
    const Case Cases[] = {
        {"min-width", ThtMediaFeature::mfWidth, ThtMediaOperator::moGe, true},
        {"max-device-height", ThtMediaFeature::mfDeviceHeight, ThtMediaOperator::moLe, true},
        {"color", ThtMediaFeature::mfColor, ThtMediaOperator::moEq, true},
        {"device-width", ThtMediaFeature::mfDeviceWidth, ThtMediaOperator::moEq, true},
        {"min-foo", ThtMediaFeature::mfUnknown, ThtMediaOperator::moGe, false},
        {"min-", ThtMediaFeature::mfUnknown, ThtMediaOperator::moGe, true},
    };
    for (const Case& C : Cases) {
        // F and O are left unset because the converter has to write both, even when it returns
        // false. A path that skipped one would make the comparisons below read an indeterminate
        // value.
        ThtMediaFeature F;
        ThtMediaOperator O;
        EXPECT_EQ(KeywordToMediaFeature(C.Text, F, O), C.Ok) << C.Text;
        EXPECT_EQ(F, C.F) << C.Text;
        EXPECT_EQ(O, C.O) << C.Text;
    }
}

TEST(StyleLengths, ConvertLengthTable)
{
    // The calls use an em of 16, a default of -1 and 96 dpi. An ex is half an em here, so "3ex" is
    // 24, and "12pt" is 12 * 96 / 72 = 16. A bare "7" gives the default unless Rel is set, when it
    // multiplies the base: 7 * 10 = 70. "1e2px" also falls to the default, as a small "e" ends the
    // number.
    struct Case { const char* S; bool Rel; double Base; double Expected; };
    const Case Cases[] = {
        {"2em", false, 0, 32}, {"3ex", false, 0, 24}, {"12pt", false, 0, 16}, {"1in", false, 0, 96},
        {"2pc", false, 0, 32}, // a pica is 16 px at 96 dpi
        {"50%", false, 200, 100}, {"7", false, 10, -1}, {"7", true, 10, 70}, {"abc", false, 0, -1},
        {"5furlong", false, 0, -1}, {"1e2px", false, 0, -1}, {"2.54cm", false, 0, 96}, {"25.4mm", false, 0, 96},
        {"10PX", false, 0, 10},
    };
    for (const Case& C : Cases)
        EXPECT_DOUBLE_EQ(ConvertLength(C.S, C.Rel, C.Base, 16, -1, 96), C.Expected) << C.S;
}

TEST(StyleLengths, ConvertLengthToPixelsTable)
{
    // The calls use a base of 300, an em of 16, an ex of 7 given separately, a default of -99 and
    // 96 dpi. So "3ex" is 21 here, not half an em each, and a plain "7" counts as pixels unless
    // Rel makes it 7 * 300 = 2100. Fractions are cut toward zero (-2.9 gives -2), and a length too
    // large for an int stops at 2147483647.
    struct Case { const char* S; bool Rel; int Expected; };
    const Case Cases[] = {
        {"2em", false, 32}, {"3ex", false, 21}, {"12pt", false, 16}, {"1pc", false, 16}, {"50%", false, 150},
        {"7", false, 7}, {"7", true, 2100}, {"2.9px", false, 2}, {"-2.9px", false, -2}, {"auto", false, -99},
        {"px", false, -99}, {"3zz", false, -99}, {"1in", false, 96}, {"99999999in", false, 2147483647},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ConvertLengthToPixels(C.S, C.Rel, 300, 16, 7, -99, 96), C.Expected) << C.S;
}

// Numbers read as toDouble reads them, bit for bit, whichever way they are
// read: the short decimals of style values and the long or odd ones alike.
TEST(StyleLengths, LeadingNumbersReadAsToDouble)
{
    const char* const Numbers[] = {
        "0", "-0", "+0", "7", "007", "-2.9", "+2.9", ".5", "-.5", "+.5", "0.1", "0.7", "1.1", "2.54", "25.4",
        "0.3333333333", "123456789012345", "1234567890123456", "0.000000000000001", "99999999.9999999",
        "3.14159265358979", "314159.265358979", "1.0000000000000002", "5.", "1E2", "1e2", "-1.5E-3", "1.25e+1",
    };
    const char* const Units[] = {"", "px", " em ", "%"};
    for (const char* N : Numbers)
        for (const char* U : Units) {
            const QString S = QLatin1String(N) + QLatin1String(U);
            double V = -1;
            QString Unit;
            bool Ok = false;
            // A small "e" ends the number, since it may begin a unit such as "em", while a capital
            // "E" is read as an exponent: "1e2" must give 1 but "1E2" must give 100. The search
            // runs over N and not S, so the "e" of the unit " em " does not count.
            const int E = QString(N).indexOf(u'e');
            // left() with -1 returns the whole string, so a number without a small "e" is compared
            // uncut.
            const double Want = QString(N).left(E >= 0 ? E : -1).toDouble(&Ok);
            EXPECT_EQ(ReadLeadingNumber(S, V, Unit), Ok) << N << U;
            if (!Ok)
                continue;
            // Comparing bytes tells -0 from 0 and catches a difference in the last bit, both of
            // which a comparison with == or a tolerance could let through.
            EXPECT_EQ(std::memcmp(&V, &Want, sizeof V), 0) << N << U << " " << V << " " << Want;
            // When the number was cut at its "e", the rest of it runs into the unit text, so the
            // unit is compared for uncut numbers alone.
            if (E < 0) {
                EXPECT_EQ(Unit, QString(U).trimmed()) << N << U;
            }
        }
    // Whole texts, numbers or not.
    const char* const Texts[] = {
        "", "7", "-2.9", ".5", "5.", "1e3", "1E-3", " 7 ", "inf", "-INF", "Infinity", "nan", "NaN", "1,5",
        "1,000", "20px", "1.5em", "normal", "+", "-", ".", "e5", "0x10", "12345678901234567890", "1.2.3", "--1",
    };
    for (const char* T : Texts) {
        bool Ok = false;
        const double Want = QString(T).toDouble(&Ok);
        double V = -1;
        EXPECT_EQ(ReadNumber(QString(T), V), Ok) << T;
        // A NaN has many bit patterns, so comparing bytes could fail for two correct results.
        if (!std::isnan(Want)) {
            EXPECT_EQ(std::memcmp(&V, &Want, sizeof V), 0) << T << " " << V << " " << Want;
        } else {
            EXPECT_TRUE(std::isnan(V)) << T;
        }
    }
    // Many generated short decimals.
    for (int Whole = 0; Whole < 1000; Whole += 7)
        for (int Frac = 0; Frac < 10000; Frac += 13) {
            // The fraction is padded to four digits, so 7 and 13 give "7.0013" and not "7.13". The
            // steps of 7 and 13 make 143 * 770 = 110110 different texts while keeping the test
            // quick.
            const QString N = QString::number(Whole) + u'.' + QString::number(Frac).rightJustified(4, u'0');
            double V = -1;
            QString Unit;
            // ASSERT ends the test at the first mismatch; a fault in the reader could otherwise
            // print a failure for each of the generated numbers.
            ASSERT_TRUE(ReadLeadingNumber(N + QStringLiteral("px"), V, Unit));
            const double Want = N.toDouble();
            ASSERT_EQ(std::memcmp(&V, &Want, sizeof V), 0) << qPrintable(N);
        }
}

TEST(StyleLengths, BackgroundOffsetsAndTiles)
{
    // The arguments are the kind, its value and the free space, which is negative when the image
    // is larger than its area. Halving goes toward zero in both directions: 7 gives 3 and -7 gives
    // -3, where a right shift would give -4.
    EXPECT_EQ(BackgroundPositionOffset(ThtBackgroundPosition::bpCenter, 0, 7), 3);
    EXPECT_EQ(BackgroundPositionOffset(ThtBackgroundPosition::bpCenter, 0, -7), -3);
    // 50 * 101 / 100 is 50.5, cut to 50.
    EXPECT_EQ(BackgroundPositionOffset(ThtBackgroundPosition::bpPercent, 50, 101), 50);
    // The product must not wrap in 32 bits.
    EXPECT_EQ(BackgroundPositionOffset(ThtBackgroundPosition::bpPercent, 100, 2000000000), 2000000000);
    // Right alignment uses up the whole free space, while bpDim returns its own value and ignores
    // the space.
    EXPECT_EQ(BackgroundPositionOffset(ThtBackgroundPosition::bpRight, 0, 40), 40);
    EXPECT_EQ(BackgroundPositionOffset(ThtBackgroundPosition::bpDim, 12, 40), 12);

    // Repeating moves the start back by whole tiles of 20 until it lies before the left edge at 0.
    // From 30 the remainder is 10, and 10 - 20 = -10. A start already on the grid still gets one
    // tile more: 40 goes to -20, not 0.
    struct Case { int Start; int ExpStart; };
    for (Case C : {Case{30, -10}, Case{40, -20}, Case{-45, -5}, Case{5, -15}}) {
        int S = C.Start, L = 0;
        CalcTileRange(true, 0, 100, 20, S, L);
        EXPECT_EQ(S, C.ExpStart) << C.Start;
        EXPECT_EQ(L, 100);
    }
    // Without repeat the limit is the start plus one, so a loop that steps by the tile width from
    // S while below L runs once.
    int S = 30, L = 0;
    CalcTileRange(false, 0, 100, 20, S, L);
    EXPECT_EQ(L, 31);
    // A start beyond the area's end at 100 makes the limit equal to the start, which is an empty
    // range.
    S = 120;
    CalcTileRange(false, 0, 100, 20, S, L);
    EXPECT_EQ(L, 120);
    // An image without width draws nothing instead of dividing by zero.
    S = 30;
    CalcTileRange(true, 0, 100, 0, S, L);
    EXPECT_EQ(L, S);

    // Y.RepeatD is not set here; the expected Y2 of 1 relies on its default being off.
    PtPositionRec P;
    P.X.PosType = ThtBackgroundPosition::bpCenter;
    P.X.RepeatD = true;
    P.Y.PosType = ThtBackgroundPosition::bpTop;
    int X, Y, X2, Y2;
    // Across, the free space is 100 - 30 = 70, so the centre is 35; 35 leaves 5 after one tile of
    // 30, and 5 - 30 = -25. Down, the single tile starts at 0 and the limit is 1.
    CalcBackgroundTiles(P, QRect(0, 0, 100, 50), 0, 0, 100, 50, 30, 10, X, Y, X2, Y2);
    EXPECT_EQ(X, -25); // centred at 35, grid back to the left edge
    EXPECT_EQ(X2, 100);
    EXPECT_EQ(Y, 0);
    EXPECT_EQ(Y2, 1);
    // With an image of 0 by 0 both ranges must come out empty, the repeating one as well as the
    // single one.
    CalcBackgroundTiles(P, QRect(0, 0, 100, 50), 0, 0, 100, 50, 0, 0, X, Y, X2, Y2);
    EXPECT_EQ(X2, X);
    EXPECT_EQ(Y2, Y);
}

// RGBColor keeps red in the low byte, as the "#ff0000" row with 0x000000FF shows. Writing the
// other rows through it avoids swapping red and blue by hand.
ThtColor Rgb(int R, int G, int B) { return RGBColor(R, G, B); }

TEST(StyleColors, ParseTable)
{
    // NeedPound matters for bare hex digits: "ff0000" is a colour without it and refused with it,
    // while names pass either way. In the comma form parts are clamped (300 to 255, -5 to 0), an
    // unreadable part counts as 0, a percentage is rounded (50% is 127.5, so 128), and hues wrap
    // (480 and -240 are both 120).
    struct Case { const char* S; bool NeedPound; bool Ok; ThtColor C; };
    const Case Cases[] = {
        {"RED", true, true, Rgb(255, 0, 0)},
        {"  red ", true, true, Rgb(255, 0, 0)},
        {"#ff0000", true, true, 0x000000FF},
        {"ff0000", false, true, Rgb(255, 0, 0)},
        {"ff0000", true, false, 0},
        {"#abc", true, true, Rgb(0xaa, 0xbb, 0xcc)},
        {"#ABC", true, true, Rgb(0xaa, 0xbb, 0xcc)},
        {"##123456", true, true, Rgb(0x12, 0x34, 0x56)},
        // Four and eight digits end in the alpha; an alpha of 0 is transparent.
        {"#12345678", true, true, Rgb(0x12, 0x34, 0x56)},
        {"#ffff", true, true, Rgb(255, 255, 255)},
        {"#0f08", true, true, Rgb(0, 255, 0)},
        {"#12345600", true, true, clNone},
        {"#f000", true, true, clNone},
        {"rgba(0, 0, 255, 0)", true, true, clNone},
        // A percentage alpha is that share of opaque: 0 % is transparent.
        {"rgba(255,0,0,0%)", true, true, clNone},
        {"rgba(255, 0, 0, 0.0%)", true, true, clNone},
        {"hsla(0, 100%, 50%, 0%)", true, true, clNone},
        {"rgba(255,0,0,50%)", true, true, Rgb(255, 0, 0)},
        {"rgba(255,0,0,100%)", true, true, Rgb(255, 0, 0)},
        {"rgba(255,0,0,-5%)", true, true, clNone},
        {"#xyz", true, false, 0},
        {"#", true, false, 0},
        {"#123456789", true, false, 0},
        {"transparent", true, true, clNone},
        {"none", true, true, clNone},
        {"buttonface", true, true, ThtColor(0xFF00000F)},
        {"highlighttext", true, true, ThtColor(0xFF00000E)},
        {"hightlighttext", true, true, ThtColor(0xFF00000E)},
        {"threedlightshadow", true, true, ThtColor(0xFF000016)},
        {"threedhighlight", true, true, ThtColor(0xFF000014)},
        {"crimson", true, true, Rgb(220, 20, 60)},
        {"rebeccapurple", true, true, Rgb(102, 51, 153)},
        {"rgb(255, 0, 0)", true, true, Rgb(255, 0, 0)},
        {"rgb(100%, 0%, 0%)", true, true, Rgb(255, 0, 0)},
        {"rgb(50%, 0%, 0%)", true, true, Rgb(128, 0, 0)},
        {"rgb(300, -5, 0)", true, true, Rgb(255, 0, 0)},
        {"rgb(x, 1, 2)", true, true, Rgb(0, 1, 2)},
        {"rgb 1,2,3", true, false, 0},
        {"rgba(0, 0, 255, 0.5)", true, true, Rgb(0, 0, 255)},
        {"hsl(120, 100%, 50%)", true, true, Rgb(0, 255, 0)},
        {"hsl(480, 100%, 50%)", true, true, Rgb(0, 255, 0)},
        {"hsl(-240, 100%, 50%)", true, true, Rgb(0, 255, 0)},
        {"hsl(0, 0%, 50%)", true, true, Rgb(128, 128, 128)},
        {"hsl(0, 100%, 25%)", true, true, Rgb(128, 0, 0)},
        {"", true, false, 0},
    };
    for (const Case& C : Cases) {
        ThtColor Color = 0;
        EXPECT_EQ(ParseColorValue(C.S, C.NeedPound, Color), C.Ok) << C.S << " " << Color;
        // Color is compared after success alone; the 0 in the refused rows is a filler.
        if (C.Ok) {
            EXPECT_EQ(Color, C.C) << C.S;
        }
    }
    EXPECT_EQ(GetColorNameList().size(), 179); // 178 names plus the corrected "highlighttext"
}

TEST(StyleColors, AlphaSurvivesTheCache)
{
    ThtColor C;
    uint8_t A;
    // The second round asks for the same text again, so the answer can come from the cache, which
    // must hold the alpha along with the colour.
    for (int Round = 0; Round < 2; ++Round) {
        ASSERT_TRUE(TryParseColor("rgba(0, 0, 255, 0.5)", true, C, A));
        // Alpha is cut, not rounded: 0.5 * 255 = 127.5 gives 127, and 0.25 * 255 = 63.75 gives 63
        // below. Colour parts do round, so the two conversions cannot be merged.
        EXPECT_EQ(A, 127) << Round;
        EXPECT_EQ(C, RGBColor(0, 0, 255));
    }
    ASSERT_TRUE(TryParseColor("hsla(240, 100%, 50%, 0.25)", true, C, A));
    EXPECT_EQ(A, 63);
    // A percentage alpha gives what its fraction gives.
    struct Case { const char* S; uint8_t A; } Cases[] = {
        {"rgba(0, 0, 255, 50%)", 127}, {"hsla(240, 100%, 50%, 25%)", 63}, {"rgba(0,0,255,0%)", 0},
        {"rgba(0,0,255,100%)", 255}, {"rgba(0,0,255,250%)", 255}, {"rgba(0,0,255,1.5%)", 3},
        {"rgba(0,0,255,%)", 255}, {"rgba(0,0,255,x%)", 255},
    };
    // The percentages follow the same cut: 1.5% is 3.825, so 3. Shares above 100% stop at 255, and
    // a percent sign without a readable number means opaque.
    for (const Case& K : Cases) {
        ASSERT_TRUE(TryParseColor(K.S, true, C, A)) << K.S;
        EXPECT_EQ(A, K.A) << K.S;
    }
    ASSERT_TRUE(TryParseColor("red", true, C, A));
    EXPECT_EQ(A, 255);
}

// An HTML attribute's colour has no alpha: bgcolor="#f000" or "#12345600"
// paints, whatever a style sheet made of the same text just before.
TEST(StyleColors, AttributeColoursAreNeverSeeThrough)
{
    for (const char* S : {"#f000", "#12345600", "0000", "#00000000"}) {
        ThtColor C = 0;
        // This call comes first on purpose, to leave the transparent reading of the text as the
        // latest result. NeedPound is false so that "0000" is read too.
        ParseColorValue(S, false, C);
        EXPECT_EQ(C, clNone) << S;
        // The same text must now give a visible colour, so the attribute path may not simply take
        // over what the style path has just stored.
        ASSERT_TRUE(ParseAttributeColor(S, C)) << S;
        EXPECT_NE(C, clNone) << S;
    }
}

TEST(StyleColors, HslRoundsHalvesToEven)
{
    // 0.5 * 255 = 127.5 goes up to the even 128, while 0.3 * 255 = 76.5 goes down to the even 76.
    // Rounding halves always up would make the second one 77.
    EXPECT_EQ(HSLToRGB(0.0, 0.0, 0.5), RGBColor(128, 128, 128));
    EXPECT_EQ(HSLToRGB(0.0, 0.0, 0.3), RGBColor(76, 76, 76));
    EXPECT_EQ(HSLToRGB(240, 1.0, 0.5), RGBColor(0, 0, 255));
    EXPECT_EQ(HSLToRGB(60, 100, 50), RGBColor(255, 255, 0));
}

// Decimal arguments are read as numbers; whole numbers written with a
// fraction give exactly what the integers give.
TEST(StyleColors, HslReadsDecimalNumbers)
{
    // A lightness of 37.5% at full saturation peaks at 0.75 * 255 = 191.25, so 191. Hues wrap
    // before conversion, -120.5 to 239.5 and 720.25 to 0.25. A lightness of -2% is clamped to 0
    // and gives black, and unreadable parts count as 0.
    struct Case { const char* S; ThtColor C; };
    const Case Cases[] = {
        {"hsl(60, 100%, 37.5%)", RGBColor(191, 191, 0)},
        {"hsl(120, 99.9%, 50%)", RGBColor(0, 255, 0)},
        {"hsl(240.0, 100.0%, 50.0%)", RGBColor(0, 0, 255)},
        {"hsl(0, 0%, 30.0%)", RGBColor(76, 76, 76)},
        {"hsl(0, 0%, 50.0%)", RGBColor(128, 128, 128)},
        {"hsl(-120.5, 100%, 50%)", HSLToRGB(239.5 / 360.0, 1.0, 0.5)},
        {"hsl(720.25, 100%, 50%)", HSLToRGB(0.25 / 360.0, 1.0, 0.5)},
        {"hsl(30, 150.5%, -2%)", RGBColor(0, 0, 0)},
        {"hsl(x, y%, 50%)", RGBColor(128, 128, 128)},
    };
    for (const Case& C : Cases) {
        ThtColor Color = 0;
        ASSERT_TRUE(ParseColorValue(C.S, true, Color)) << C.S;
        EXPECT_EQ(Color, C.C) << C.S;
    }
    // Every whole-number hsl() text keeps its exact integer result.
    for (int H = -360; H <= 720; H += 45)
        for (int S = 0; S <= 100; S += 25)
            for (int L = 0; L <= 100; L += 10) {
                ThtColor Color = 0;
                const QString T = QStringLiteral("hsl(%1, %2%, %3%)").arg(H).arg(S).arg(L);
                ASSERT_TRUE(ParseColorValue(T, true, Color));
                // The remainder of a negative number is negative in C++, hence the added 360: -315
                // stays -315 after the first %, and becomes 45.
                EXPECT_EQ(Color, HSLToRGB(((H % 360) + 360) % 360, S, L)) << T.toStdString();
            }
}

// rgb() and hsl() with blanks between the parts and the alpha after "/",
// hues with an angle unit, as browsers read them. A text that mixes commas
// and blanks, or has parts a browser does not read, is no colour: the
// declaration is dropped rather than turning the text black.
TEST(StyleColors, SpaceSeparatedFunctions)
{
    // Half a turn, 200grad and pi radians are all 180 degrees, which is cyan, and 400grad is a
    // full circle, so red. Unlike the comma form, where "rgb(x, 1, 2)" reads x as 0, the blank
    // form refuses a part that is not a number; "none" counts as 0, also as an alpha.
    struct Case { const char* S; bool Ok; ThtColor C; uint8_t A; };
    const Case Cases[] = {
        {"rgb(255 0 0)", true, Rgb(255, 0, 0), 255},
        {"RGB( 0   128  0 )", true, Rgb(0, 128, 0), 255},
        {"rgb(0 128 0 / 0.5)", true, Rgb(0, 128, 0), 127},
        {"rgb(0 128 0/0.5)", true, Rgb(0, 128, 0), 127},
        {"rgb(0 128 0 / 50%)", true, Rgb(0, 128, 0), 127},
        {"rgb(0 0 255 / 0)", true, clNone, 0},
        {"rgb(0 0 255 / none)", true, clNone, 0},
        {"rgb(0 0 255 / 1)", true, Rgb(0, 0, 255), 255},
        {"rgba(255 0 0 / 25%)", true, Rgb(255, 0, 0), 63},
        {"rgb(100% 50% 0%)", true, Rgb(255, 128, 0), 255},
        {"rgb(100% 128 0)", true, Rgb(255, 128, 0), 255},
        {"rgb(300 -5 127.6)", true, Rgb(255, 0, 128), 255},
        {"rgb(none 255 none)", true, Rgb(0, 255, 0), 255},
        {"hsl(120deg 100% 50%)", true, Rgb(0, 255, 0), 255},
        {"hsl(120 100% 50%)", true, Rgb(0, 255, 0), 255},
        {"hsl(240 100 50)", true, Rgb(0, 0, 255), 255},
        {"hsl(0.5turn 100% 50%)", true, Rgb(0, 255, 255), 255},
        {"hsl(3.14159265rad 100% 50%)", true, Rgb(0, 255, 255), 255},
        {"hsl(200grad 100% 50%)", true, Rgb(0, 255, 255), 255},
        {"hsl(-0.5turn 100% 50% / 0.25)", true, Rgb(0, 255, 255), 63},
        {"hsla(240deg 100% 50% / 50%)", true, Rgb(0, 0, 255), 127},
        // Angle units in the comma form as well.
        {"hsl(120deg, 100%, 50%)", true, Rgb(0, 255, 0), 255},
        {"hsl(0.5turn, 100%, 50%)", true, Rgb(0, 255, 255), 255},
        {"hsla(400grad, 100%, 50%, 0.5)", true, Rgb(255, 0, 0), 127},
        // Mixed separators and parts that are no number: no colour.
        {"rgb(255 0, 0)", false, 0, 0},
        {"rgb(255, 0 0)", false, 0, 0},
        {"rgb(255,0,0 / 0.5)", false, 0, 0},
        {"rgba(255, 0, 0 0.5)", false, 0, 0},
        {"hsl(120deg 100%, 50%)", false, 0, 0},
        {"rgb(255 0)", false, 0, 0},
        {"rgb(255 0 0 0)", false, 0, 0},
        {"rgb(255 0 0 /)", false, 0, 0},
        {"rgb(255 0 0 / 0.5 / 1)", false, 0, 0},
        {"rgb(255 0 0 / 0.5 1)", false, 0, 0},
        {"rgb(red 0 0)", false, 0, 0},
        {"rgb(255px 0 0)", false, 0, 0},
        {"rgb(255 0 0 / x)", false, 0, 0},
        {"hsl(120foo 100% 50%)", false, 0, 0},
        {"hsl(120 100% x)", false, 0, 0},
        {"hsl(120 100%)", false, 0, 0},
        {"rgb()", false, 0, 0},
    };
    for (const Case& K : Cases) {
        // Twice: the one-entry cache gives the same answer.
        for (int Round = 0; Round < 2; ++Round) {
            // No row expects 12345 or an alpha of 1, so a success that leaves either value
            // unwritten shows up below.
            ThtColor C = 12345;
            uint8_t A = 1;
            EXPECT_EQ(TryParseColor(K.S, true, C, A), K.Ok) << K.S << " " << C;
            if (K.Ok) {
                EXPECT_EQ(C, K.C) << K.S;
                EXPECT_EQ(A, K.A) << K.S;
            }
        }
    }
}

// SetFontSizeSteps changes tables that ConvertFontSize reads and that outlive a test, so each test
// here starts from a default size of 12 and puts it back. A test that changes the steps should use
// this fixture.
class StyleFontSizes : public ::testing::Test
{
protected:
    void SetUp() override { SetFontSizeSteps(12); }
    void TearDown() override { SetFontSizeSteps(12); }
};

TEST_F(StyleFontSizes, Table)
{
    // Sizes are points, with 11 as the default and 96 dpi, so "16px" is 16 * 72 / 96 = 12.
    // "larger" and "smaller" move to the next step, 12 to 14 or 10; past the ends they scale, 8 *
    // 0.8 = 6.4 and 36 * 1.5 = 54. A size between steps keeps its proportion: 13 * 14 / 12. Quirks
    // mode moves "medium" up to 14 but leaves "xx-large" at 24.
    struct Case { const char* S; double Old; bool Quirks; double Expected; };
    const Case Cases[] = {
        {"medium", 12, false, 12}, {"medium", 12, true, 14}, {"xx-large", 12, false, 24}, {"xx-large", 12, true, 24},
        {"x-small", 12, false, 8}, {"xx-small", 12, false, 8}, {"small", 12, false, 10}, {"large", 12, false, 14},
        {"larger", 12, false, 14}, {"smaller", 12, false, 10}, {"smaller", 8, false, 6.4}, {"larger", 36, false, 54},
        {"larger", 13, false, 13.0 * 14 / 12}, {"16px", 12, false, 12}, {"16", 12, false, 12}, {"150%", 10, false, 15},
        {"2em", 10, false, 20}, {"2ex", 10, false, 10}, {"1in", 10, false, 72}, {"1pc", 10, false, 12},
        {"10pt", 10, false, 10}, {"3qq", 10, false, 11}, {"huge", 10, false, 11},
    };
    for (const Case& C : Cases)
        EXPECT_NEAR(ConvertFontSize(C.S, C.Old, 11, 96, C.Quirks), C.Expected, 1e-9) << C.S << " from " << C.Old;
}

TEST_F(StyleFontSizes, StepsFollowTheDefaultSize)
{
    // The tables scale with the default size by 15 / 12 = 1.25, so the last step goes from 36 to
    // 45 and "medium" follows to 15.
    SetFontSizeSteps(15);
    EXPECT_DOUBLE_EQ(FontSizeSteps[3], 15);
    EXPECT_DOUBLE_EQ(FontSizeSteps[7], 45);
    EXPECT_DOUBLE_EQ(PreFontSizeSteps[1], 7 * 15 / 12.0);
    EXPECT_DOUBLE_EQ(ConvertFontSize("medium", 12, 11, 96, false), 15);
}

TEST(StyleText, UrlsQuotesAndCase)
{
    // Blanks around the quotes go, the one inside the name stays.
    EXPECT_EQ(ExtractUrl(QStringLiteral("url( 'a b.gif' )")), "a b.gif");
    // An inner pair of brackets belongs to the name, yet in the next check the text after the
    // closing bracket is dropped, so neither the first bracket nor the end of the text can simply
    // be taken as the end.
    EXPECT_EQ(ExtractUrl(QStringLiteral("url(a(1).gif)")), "a(1).gif");
    EXPECT_EQ(ExtractUrl(QStringLiteral("url(a.gif) no-repeat")), "a.gif");
    EXPECT_EQ(ExtractUrl(QStringLiteral("url(\"x.png\")")), "x.png");
    // A quote without its partner is part of the name, and so it is kept here and in the unclosed
    // text below.
    EXPECT_EQ(ExtractUrl(QStringLiteral("url(a')")), "a'");
    EXPECT_EQ(ExtractUrl(QStringLiteral("url('")), "'");
    EXPECT_EQ(ExtractUrl(QStringLiteral("none")), "");
    // A variant holding a number gives an empty result and not "5".
    EXPECT_EQ(ExtractUrl(QVariant(5)), "");
    EXPECT_EQ(LowerCaseUnquoted("URL('Pic.GIF') No-Repeat"), "url('Pic.GIF') no-repeat");
    EXPECT_EQ(LowerCaseUnquoted("Arial BOLD"), "arial bold");
    EXPECT_EQ(LowerCaseUnquoted("\"Times New\" Roman"), "\"Times New\" roman");
    EXPECT_EQ(RemoveQuotes("'abc'"), "abc");
    EXPECT_EQ(RemoveQuotes("'abc\""), "'abc\"");
    // One quote is both the first and the last character, so comparing the two ends is not enough;
    // the length has to be checked as well.
    EXPECT_EQ(RemoveQuotes("'"), "'");
    EXPECT_EQ(SkipWhiteSpaceChars(" \r\n\tx", 1, 5), 4); // a tab is not skipped
    // Positions count from 1 and the limit is included. When all is blank the result is one past
    // the limit, so a caller must compare before it reads the character there.
    EXPECT_EQ(SkipWhiteSpaceChars("   ", 1, 3), 4);
}

} // namespace

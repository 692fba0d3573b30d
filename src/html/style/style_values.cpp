/*
 * Turns CSS value text into numbers the viewer can use: colours, pixel lengths, point sizes for
 * fonts, URLs, and text with its case or quotes normalised. A colour text goes through
 * TryParseColor, which tries its cache, then hsl(), rgb(), the name table and hex digits in that
 * order. Lengths and font sizes both start from ReadLeadingNumber and then branch on the unit.
 * Shared state is the colour cache, the name table built on first use, and the font step tables,
 * which SetFontSizeSteps rescales and ConvertFontSize reads, so a new default size must be set
 * before sizes are converted.
 */
#include "html/style/style_values.h"

#include "html/style/style_types.h"

#include <QStringList>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Point sizes by step, 1 to 7, for a default size of 12. Slot 0 is a filler that keeps the index
// equal to the step number. The values must rise with the index, because the search in
// ConvertFontSize walks towards the nearest step.
double FontSizeSteps[8] = {0, 8, 10, 12, 14, 18, 24, 36};
double PreFontSizeSteps[8] = {0, 7, 8, 10, 12, 15, 20, 30};

namespace {

// One row of either colour table. In cCssColors the number is 0xRRGGBB; in cSystemColors it is
// only an index, to which ColorNames adds clSystemColor.
struct TNamedColor
{
    const char* Name;
    uint32_t Rgb; // 0xRRGGBB, or a system colour / clNone already in platform form
};

// CSS Color 4 names with their sRGB values.
const TNamedColor cCssColors[] = {
    {"black", 0x000000},
    {"maroon", 0x800000},
    {"green", 0x008000},
    {"olive", 0x808000},
    {"navy", 0x000080},
    {"purple", 0x800080},
    {"teal", 0x008080},
    {"gray", 0x808080},
    {"silver", 0xc0c0c0},
    {"red", 0xff0000},
    {"lime", 0x00ff00},
    {"yellow", 0xffff00},
    {"blue", 0x0000ff},
    {"fuchsia", 0xff00ff},
    {"aqua", 0x00ffff},
    {"white", 0xffffff},
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"blanchedalmond", 0xffebcd},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"greenyellow", 0xadff2f},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"oldlace", 0xfdf5e6},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"whitesmoke", 0xf5f5f5},
    {"yellowgreen", 0x9acd32},
    {"grey", 0x808080},
    {"darkgrey", 0xa9a9a9},
    {"darkslategrey", 0x2f4f4f},
    {"dimgrey", 0x696969},
    {"lightgrey", 0xd3d3d3},
    {"lightslategrey", 0x778899},
    {"slategrey", 0x708090},
    {"rebeccapurple", 0x663399},
};

// System colour names and the platform's system colour indices.
const TNamedColor cSystemColors[] = {
    {"background", 1}, {"activecaption", 2}, {"inactivecaption", 3}, {"menu", 4}, {"window", 5},
    {"windowframe", 6}, {"menutext", 7}, {"windowtext", 8}, {"captiontext", 9}, {"activeborder", 10},
    {"inactiveborder", 11}, {"appworkspace", 12}, {"highlight", 13}, {"highlighttext", 14},
    {"hightlighttext", 14}, {"buttonface", 15}, {"buttonshadow", 16}, {"graytext", 17}, {"buttontext", 18},
    {"inactivecaptiontext", 19}, {"buttonhighlight", 20}, {"threeddarkshadow", 21}, {"threedlightshadow", 22},
    {"threedhighlight", 20}, {"infotext", 23}, {"infobackground", 24}, {"scrollbar", 0}, {"threedface", 15},
    {"threedshadow", 16},
};

struct TColorNames
{
    QStringList Names;            // sorted, lower case
    QHash<QString, ThtColor> Colors;
};

// Builds the table on the first call and hands out the same object afterwards, so references into
// it stay valid while the program runs.
const TColorNames& ColorNames()
{
    static const TColorNames cNames = [] {
        TColorNames N;
        N.Colors.insert(QStringLiteral("none"), clNone);
        N.Colors.insert(QStringLiteral("transparent"), clNone);
        for (const TNamedColor& C : cCssColors)
            N.Colors.insert(QLatin1String(C.Name),
                            RGBColor((C.Rgb >> 16) & 255, (C.Rgb >> 8) & 255, C.Rgb & 255));
        for (const TNamedColor& C : cSystemColors)
            N.Colors.insert(QLatin1String(C.Name), ThtColor(uint32_t(clSystemColor) + C.Rgb));
        // The hash returns its keys in no useful order, hence the sort that follows. The list
        // therefore also holds "none", "transparent" and the system colour names.
        N.Names = N.Colors.keys();
        N.Names.sort();
        return N;
    }();
    return cNames;
}

// The one-entry cache of the last colour text read (hsl() texts excepted).
struct TColorCache
{
    // The start value begins with a control character, so that ordinary colour text does not match
    // an empty cache.
    QString Text = QStringLiteral("\x01<none>");
    ThtColor Color = 0;
    uint8_t Alpha = 255;
    // The two flags are part of the key because they change the reading: "fff" is a colour without
    // NeedPound and none with it, and "#12345678" has an alpha only with AlphaDigits.
    bool NeedPound = false;
    bool AlphaDigits = true;
};
TColorCache gColorCache;

// Blanks around the number are allowed, but the rest must be a whole number: "12px" and "1.5" both
// give Def.
int StrToIntDef(const QString& S, int Def)
{
    bool Ok = false;
    const int V = S.trimmed().toInt(&Ok);
    return Ok ? V : Def;
}

// A number, or a percentage when it ends in "%"; "none" is 0. False for
// anything else.
bool ReadNumberOrPercent(const QString& S, double& V, bool& Percent)
{
    if (S == QLatin1String("none")) {
        V = 0;
        Percent = false;
        return true;
    }
    // V keeps the percent scale: "50%" gives 50 with Percent set, and the caller divides by 100.
    Percent = S.endsWith(u'%');
    bool Ok = false;
    V = (Percent ? S.chopped(1) : S).toDouble(&Ok);
    return Ok && std::isfinite(V);
}

// An alpha of 0 to 1, or a percentage of it, as a byte.
uint8_t AlphaByte(double A, bool Percent)
{
    if (Percent)
        A /= 100.0;
    // Truncates, so 0.5 and 50% both give 127 (127.5 cut), and values outside the range end at 0
    // or 255.
    return static_cast<uint8_t>(std::clamp(std::trunc(A * 255.0), 0.0, 255.0));
}

// The three arguments and the optional alpha of rgb()/hsl(), in one of two
// forms: commas between all of them, or blanks between the three and the
// alpha after a "/" (SpaceForm). A text that mixes the two is no colour:
// reading "255 0" as one number would give black.
bool SplitFunctionArgs(const QString& Text, QString Args[3], uint8_t& Alpha, bool& SpaceForm)
{
    // The callers cut off only "rgb" or "hsl", so for "rgba(...)" the text starts with "a(";
    // searching for the bracket skips that letter.
    const int Open = Text.indexOf(u'(');
    const int Close = Text.indexOf(u')');
    if (Open < 0 || Close < 0 || Close < Open)
        return false;
    QString S = Text.mid(Open + 1, Close - Open - 1).trimmed();
    const auto HasBlank = [](const QString& W) { return std::any_of(W.begin(), W.end(), [](QChar C) { return C.isSpace(); }); };
    // A single comma anywhere selects the comma form, whose checks then reject a "/" or inner
    // blanks.
    SpaceForm = !S.contains(u',');
    if (SpaceForm) {
        const QStringList Halves = S.split(u'/');
        if (Halves.size() > 2)
            return false;
        // simplified() turns each run of white space, tabs and line breaks included, into one
        // blank before the split.
        const QStringList Parts = Halves[0].simplified().split(u' ', Qt::SkipEmptyParts);
        if (Parts.size() != 3)
            return false;
        for (int i = 0; i < 3; ++i)
            Args[i] = Parts[i];
        // Without a "/" Alpha is left alone, so the caller must have set its default first.
        if (Halves.size() == 2) {
            const QString AlphaText = Halves[1].trimmed();
            double A;
            bool Percent;
            if (HasBlank(AlphaText) || !ReadNumberOrPercent(AlphaText, A, Percent))
                return false;
            Alpha = AlphaByte(A, Percent);
        }
        return true;
    }
    // Three parts, or four with the alpha; "rgb(0, 0)" and "rgb(1, 2, 3, )"
    // are no colour, so the declaration before them stays.
    const qsizetype Commas = S.count(u',');
    if (S.contains(u'/') || Commas < 2 || Commas > 3)
        return false;
    // Peels off the first two parts and leaves the rest in S. For "1, 2, 3, 0.5" S is then "3,
    // 0.5", which the next step splits into the third part and the alpha.
    for (int i = 0; i < 2; ++i) {
        const int Comma = S.indexOf(u',');
        if (Comma < 0) {
            Args[i] = S.trimmed();
            S.clear();
        } else {
            Args[i] = S.left(Comma).trimmed();
            S = S.mid(Comma + 1).trimmed();
        }
    }
    const int Comma = S.indexOf(u',');
    QString AlphaText;
    if (Comma >= 0) {
        Args[2] = S.left(Comma).trimmed();
        AlphaText = S.mid(Comma + 1).trimmed();
    } else {
        Args[2] = S.trimmed();
    }
    // The parts are trimmed already, so a blank found here lies inside one, as in "255 0, 1, 2".
    if (HasBlank(Args[0]) || HasBlank(Args[1]) || HasBlank(Args[2]) || HasBlank(AlphaText))
        return false;
    if (Args[0].isEmpty() || Args[1].isEmpty() || Args[2].isEmpty() || (Comma >= 0 && AlphaText.isEmpty()))
        return false;
    if (Comma >= 0) {
        // A number from 0 to 1, or a percentage ("0%" is transparent).
        const bool Percent = AlphaText.endsWith(u'%');
        if (Percent)
            AlphaText.chop(1);
        bool Ok = false;
        const double A = AlphaText.toDouble(&Ok);
        // In the comma form an alpha that is no number counts as opaque, while the blank-separated
        // form above rejects the whole text.
        Alpha = Ok && std::isfinite(A) ? AlphaByte(A, Percent) : 255;
    }
    return true;
}

// A hue in degrees: a number, or one with the unit deg, rad, grad or turn;
// "none" is 0.
bool ReadHue(const QString& S, double& Degrees)
{
    // "grad" must come before "rad", since a text ending in "grad" also ends in "rad": "100grad"
    // would otherwise leave "100g", which is no number. As it stands it gives 100 * 0.9 = 90
    // degrees.
    static const struct { const char* Unit; double Factor; } cUnits[] = {
        {"deg", 1.0}, {"grad", 0.9}, {"rad", 180.0 / 3.14159265358979323846}, {"turn", 360.0}};
    if (S == QLatin1String("none")) {
        Degrees = 0;
        return true;
    }
    QString N = S;
    double Factor = 1.0;
    for (const auto& U : cUnits)
        if (S.endsWith(QLatin1String(U.Unit))) {
            N.chop(int(qstrlen(U.Unit)));
            Factor = U.Factor;
            break;
        }
    bool Ok = false;
    const double V = N.toDouble(&Ok);
    if (!Ok || !std::isfinite(V))
        return false;
    Degrees = V * Factor;
    // The product can overflow even when V itself is finite.
    return std::isfinite(Degrees);
}

// Reads one part of the comma form and never fails: what is no number, or no whole number when
// there is no "%", counts as 0. "50%" is 127.5, which rounds to the even 128.
int RgbComponent(QString S)
{
    double V;
    if (S.contains(u'%')) {
        S.remove(u'%');
        bool Ok = false;
        const double D = S.trimmed().toDouble(&Ok);
        V = Ok && std::isfinite(D) ? double(RoundHalfEven(std::clamp(D, -1000.0, 1000.0) * 255.0 / 100.0)) : 0.0;
    } else {
        V = StrToIntDef(S, 0);
    }
    return static_cast<int>(std::clamp(V, 0.0, 255.0));
}

// One channel of the HSL conversion, with H in turns. Over a full turn the value climbs from M1 to
// M2 in the first sixth, stays at M2 up to one half, falls back by two thirds and then stays at
// M1. With M1 = 0, M2 = 1 and H = 1/12 the result is 0.5.
double HueToRGBComponent(double M1, double M2, double H)
{
    // Wraps by one turn only, so the caller's hue has to lie within 0 to 1 before the thirds are
    // added or taken away.
    if (H < 0)
        H += 1;
    else if (H > 1)
        H -= 1;
    if (H * 6 < 1)
        return M1 + (M2 - M1) * H * 6;
    if (H * 2 < 1)
        return M2;
    if (H * 3 < 2)
        return M1 + (M2 - M1) * (2.0 / 3.0 - H) * 6;
    return M1;
}

// The viewer draws a colour whole or not at all: one of no alpha is
// transparent, as "transparent" is; any other alpha draws the colour.
void SeeThrough(ThtColor& Color, uint8_t Alpha)
{
    if (Alpha == 0)
        Color = clNone;
}

int ToByte(double V)
{
    return static_cast<int>(std::clamp<int64_t>(RoundHalfEven(V * 255.0), 0, 255));
}

} // namespace

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Infinities and NaN give 0.
int64_t RoundHalfEven(double V)
{
    if (!std::isfinite(V))
        return 0;
    // The limit lies just inside the int64_t range, because casting a double beyond that range is
    // undefined.
    V = std::clamp(V, -9.0e18, 9.0e18);
    return static_cast<int64_t>(std::nearbyint(V)); // default rounding mode: to nearest, ties to even
}

const QStringList& GetColorNameList()
{
    return ColorNames().Names;
}

// Ignores case. Color is left unchanged when the name is unknown.
bool ColorOfName(const QString& Name, ThtColor& Color)
{
    const auto& N = ColorNames();
    auto It = N.Colors.constFind(Name.toLower());
    if (It == N.Colors.constEnd())
        return false;
    Color = It.value();
    return true;
}

// H is in turns, S and L run from 0 to 1. M2 and M1 are the highest and lowest channel values,
// with L halfway between them. For H = 0, S = 1, L = 0.5 they are 1 and 0; red, read a third of a
// turn ahead, gets 1 and the other two get 0, which is pure red.
ThtColor HSLToRGB(double H, double S, double L)
{
    // Without saturation the hue has no effect and all three channels equal L.
    if (S == 0) {
        const int V = ToByte(L);
        return RGBColor(V, V, V);
    }
    const double M2 = L <= 0.5 ? L * (S + 1) : L + S - L * S;
    const double M1 = 2 * L - M2;
    return RGBColor(ToByte(HueToRGBComponent(M1, M2, H + 1.0 / 3.0)),
                    ToByte(HueToRGBComponent(M1, M2, H)),
                    ToByte(HueToRGBComponent(M1, M2, H - 1.0 / 3.0)));
}

ThtColor HSLToRGB(int H, double S, double L)
{
    // Dividing by 360.0 makes the first argument a double, which selects the overload above; an
    // integer there would make this function call itself.
    return HSLToRGB(H / 360.0, S, L);
}

// Takes H in degrees and S and L in percent.
ThtColor HSLToRGB(int H, int S, int L)
{
    return HSLToRGB(H / 360.0, S / 100.0, L / 100.0);
}

// Text is what follows "rgb". The comma form reads a bad part as 0, the blank-separated form
// rejects the text and also takes decimals. On failure Color is untouched, but Alpha may already
// have been written.
bool ParseRgbFunction(const QString& Text, ThtColor& Color, uint8_t& Alpha)
{
    QString Args[3];
    bool SpaceForm;
    if (!SplitFunctionArgs(Text, Args, Alpha, SpaceForm))
        return false;
    if (!SpaceForm) {
        Color = RGBColor(RgbComponent(Args[0]), RgbComponent(Args[1]), RgbComponent(Args[2]));
        return true;
    }
    int C[3];
    for (int i = 0; i < 3; ++i) {
        double V;
        bool Percent;
        if (!ReadNumberOrPercent(Args[i], V, Percent))
            return false;
        // Keeps the number small enough for the scaling and rounding; the bounds lie far outside 0
        // to 255, so the result does not change.
        V = std::clamp(V, -1000.0, 1000.0);
        C[i] = int(std::clamp<int64_t>(RoundHalfEven(Percent ? V * 255.0 / 100.0 : V), 0, 255));
    }
    Color = RGBColor(C[0], C[1], C[2]);
    return true;
}

bool ParseHslFunction(const QString& Text, ThtColor& Color, uint8_t& Alpha)
{
    QString Args[3];
    bool SpaceForm;
    if (!SplitFunctionArgs(Text, Args, Alpha, SpaceForm))
        return false;
    // Decimal numbers ("37.5%"); whole numbers give exactly what the integer
    // overload gives, since H / 360.0 and S / 100.0 are the same divisions.
    // With commas a part that is no number counts as 0; between blanks it
    // makes the text no colour.
    double H = 0;
    if (!ReadHue(Args[0], H) && SpaceForm)
        return false;
    // fmod keeps the sign, so -90 stays -90 and the next step makes it 270. HueToRGBComponent
    // depends on a hue within one turn.
    H = std::fmod(H, 360.0);
    if (H < 0)
        H += 360.0;
    double SL[2];
    for (int i = 0; i < 2; ++i) {
        QString A = Args[i + 1];
        double V = 0;
        bool Percent = false;
        // Either form accepts the number with or without "%", and 50 means the same as 50%.
        if (SpaceForm) {
            if (!ReadNumberOrPercent(A, V, Percent))
                return false;
        } else {
            const int P = A.indexOf(u'%');
            if (P >= 0)
                A.remove(P, 1);
            bool Ok = false;
            V = A.toDouble(&Ok);
            if (!Ok || !std::isfinite(V))
                V = 0;
        }
        SL[i] = std::clamp(V, 0.0, 100.0);
    }
    Color = HSLToRGB(H / 360.0, SL[0] / 100.0, SL[1] / 100.0);
    return true;
}

// Returns true with Color and Alpha filled when Source is a colour. NeedPound demands a "#" before
// hex digits; AlphaDigits lets four or eight digits carry an alpha. Color already is clNone when
// the alpha is 0.
bool TryParseColor(const QString& Source, bool NeedPound, ThtColor& Color, uint8_t& Alpha, bool AlphaDigits)
{
    // Set before anything is parsed, since the parsers write Alpha only when the text contains
    // one.
    Alpha = 255;
    if (Source.isEmpty())
        return false;
    QString S = Source.trimmed().toLower();
    // Only successful readings are stored, so a text that is no colour is parsed anew each time.
    if (S == gColorCache.Text && NeedPound == gColorCache.NeedPound && AlphaDigits == gColorCache.AlphaDigits) {
        Color = gColorCache.Color;
        Alpha = gColorCache.Alpha;
        return true;
    }
    int P = S.indexOf(QLatin1String("hsl"));
    if (P >= 0) {
        if (!ParseHslFunction(S.mid(P + 3), Color, Alpha))
            return false;
        SeeThrough(Color, Alpha);
        gColorCache.Text = QStringLiteral("\x01<none>");
        return true;
    }
    P = S.indexOf(QLatin1String("rgb"));
    if (P >= 0) {
        if (!ParseRgbFunction(S.mid(P + 3), Color, Alpha))
            return false;
        SeeThrough(Color, Alpha);
        // Stored after SeeThrough, so that a cache hit returns the same colour as the first
        // reading.
        gColorCache = {S, Color, Alpha, NeedPound, AlphaDigits};
        return true;
    }
    // An unknown name is not yet a failure: it falls through to the hex digits, so "ff0000" still
    // works when no "#" is needed.
    if (!S.startsWith(u'#')) {
        if (ColorOfName(S, Color)) {
            gColorCache = {S, Color, Alpha, NeedPound, AlphaDigits};
            return true;
        }
    }
    QString H = S;
    const bool HadPound = H.contains(u'#');
    if (!HadPound && NeedPound)
        return false;
    H = H.mid(H.lastIndexOf(u'#') + 1).trimmed();
    // Four and eight digits end in the alpha: #rgba, #rrggbbaa.
    const bool WithAlpha = AlphaDigits && (H.size() == 4 || H.size() == 8);
    // Doubles each digit of the short form: "f00" becomes "ff0000" and, with AlphaDigits, "f008"
    // becomes "ff000088". WithAlpha has to be worked out first, because this changes the length.
    if (H.size() <= (AlphaDigits ? 4 : 3)) {
        QString D;
        for (QChar C : H)
            D += QString(2, C);
        H = D;
    }
    // Eight hex digits are the most that fit the 32 bits of I.
    if (H.isEmpty() || H.size() > 8)
        return false;
    uint32_t I = 0;
    for (QChar C : H) {
        const int D = QStringLiteral("0123456789abcdef").indexOf(C);
        if (D < 0)
            return false;
        I = I * 16 + uint32_t(D);
    }
    if (WithAlpha) {
        Alpha = uint8_t(I & 255);
        I >>= 8;
    }
    // The PaletteRelative bits are added to hex colours only, not to names, rgb() or hsl(), so
    // compare colours from different notations with care.
    Color = RGBColor((I >> 16) & 255, (I >> 8) & 255, I & 255) | PaletteRelative;
    SeeThrough(Color, Alpha);
    gColorCache = {S, Color, Alpha, NeedPound, AlphaDigits};
    return true;
}

// Drops the alpha; a fully transparent colour still shows, as clNone.
bool ParseColorValue(const QString& S, bool NeedPound, ThtColor& Color)
{
    uint8_t Alpha;
    return TryParseColor(S, NeedPound, Color, Alpha);
}

// Needs no "#" and reads no alpha digits: "#12345678" keeps its last six digits as the colour,
// 0x345678.
bool ParseAttributeColor(const QString& S, ThtColor& Color)
{
    uint8_t Alpha;
    return TryParseColor(S, false, Color, Alpha, false);
}

// Px is written only on success. Relative makes a bare number a multiple of Base, so "1.5" with
// Base 20 is 30; percentages refer to Base either way. "12pt" at 96 pixels per inch is 16. An
// unknown unit fails.
bool LengthToPixels(const QString& S, bool Relative, double Base, double EmSize, double ExSize, int32_t PixelsPerInch,
                    double& Px)
{
    double V;
    // A view into S, valid only as long as S is.
    QStringView U;
    if (!ReadLeadingNumber(S, V, U))
        return false;
    double R;
    if (U.isEmpty())
        R = Relative ? V * Base : V;
    else if (U == QLatin1String("%"))
        R = V * Base * 0.01;
    else if (U == QLatin1String("in"))
        R = V * PixelsPerInch;
    else if (U == QLatin1String("cm"))
        R = V * PixelsPerInch / 2.54;
    else if (U == QLatin1String("mm"))
        R = V * PixelsPerInch / 25.4;
    else if (U == QLatin1String("pt"))
        R = V * PixelsPerInch / 72.0;
    else if (U == QLatin1String("px"))
        R = V;
    else if (U == QLatin1String("pc"))
        R = V * PixelsPerInch / 6.0;
    else if (U == QLatin1String("em"))
        R = V * EmSize;
    else if (U == QLatin1String("ex"))
        R = V * ExSize;
    else
        return false;
    if (!std::isfinite(R))
        return false;
    Px = R;
    return true;
}

int32_t ConvertLengthToPixels(const QString& S, bool Relative, int32_t Base, int32_t EmSize, int32_t ExSize,
                              int32_t Default, int32_t PixelsPerInch)
{
    double R;
    if (!LengthToPixels(S, Relative, Base, EmSize, ExSize, PixelsPerInch, R))
        return Default;
    // Cuts towards zero, so "-1.5px" is -1. The clamp keeps the cast defined for huge lengths.
    R = std::trunc(R);
    return static_cast<int32_t>(std::clamp(R, double(std::numeric_limits<int32_t>::min()),
                                           double(std::numeric_limits<int32_t>::max())));
}

void SetFontSizeSteps(double DefaultPointSize)
{
    // The unscaled steps are kept apart from the live tables, so repeated calls do not multiply
    // up. With a default of 10, step 3 is 12 * 10 / 12 = 10.
    static const double cBase[8] = {0, 8, 10, 12, 14, 18, 24, 36};
    static const double cPreBase[8] = {0, 7, 8, 10, 12, 15, 20, 30};
    for (int K = 1; K <= 7; ++K) {
        FontSizeSteps[K] = cBase[K] * DefaultPointSize / 12.0;
        PreFontSizeSteps[K] = cPreBase[K] * DefaultPointSize / 12.0;
    }
}

// The result is in points. Relative units and "smaller" or "larger" refer to OldSize; whatever
// cannot be read gives DefSize. "16px" at 96 pixels per inch is 16 * 72 / 96 = 12.
double ConvertFontSize(const QString& S, double OldSize, double DefSize, int32_t PixelsPerInch, bool UseQuirksMode)
{
    double V;
    QStringView U;
    if (ReadLeadingNumber(S, V, U)) {
        if (U == QLatin1String("in")) return V * 72;
        if (U == QLatin1String("cm")) return V * 72 / 2.54;
        if (U == QLatin1String("mm")) return V * 72 / 25.4;
        if (U == QLatin1String("pt")) return V;
        if (U == QLatin1String("px") || U.isEmpty())
            return PixelsPerInch > 0 ? V * 72 / PixelsPerInch : DefSize;
        if (U == QLatin1String("pc")) return V * 12;
        if (U == QLatin1String("em")) return V * OldSize;
        if (U == QLatin1String("ex")) return V * OldSize * 0.5;
        if (U == QLatin1String("%")) return V * OldSize * 0.01;
        return DefSize;
    }
    // Quirks mode moves the keywords up one step, "medium" from step 3 to step 4, except
    // "xx-large", which stays at step 6.
    const int Q = UseQuirksMode ? 1 : 0;
    if (S == QLatin1String("xx-small") || S == QLatin1String("x-small")) return FontSizeSteps[1 + Q];
    if (S == QLatin1String("small")) return FontSizeSteps[2 + Q];
    if (S == QLatin1String("medium")) return FontSizeSteps[3 + Q];
    if (S == QLatin1String("large")) return FontSizeSteps[4 + Q];
    if (S == QLatin1String("x-large")) return FontSizeSteps[5 + Q];
    if (S == QLatin1String("xx-large")) return FontSizeSteps[6];
    const bool Smaller = S == QLatin1String("smaller");
    const bool Larger = S == QLatin1String("larger");
    if (!Smaller && !Larger)
        return DefSize;

    // The step nearest to OldSize; a tie goes to the lower step.
    int N = 0;
    // Starts in the middle and moves one step at a time until OldSize lies between two neighbours
    // or an end is reached. With the default table 16 lies between 14 and 18 at equal distance, so
    // N is 4.
    int K = 4;
    while (N == 0) {
        const double D = OldSize - FontSizeSteps[K];
        if (D == 0) {
            N = K;
        } else if (D < 0) {
            const int J = K - 1;
            if (OldSize >= FontSizeSteps[J])
                N = std::abs(D) < std::abs(OldSize - FontSizeSteps[J]) ? K : J;
            else if (J == 1)
                N = 1;
            else
                K = J;
        } else {
            const int J = K + 1;
            if (OldSize <= FontSizeSteps[J])
                N = std::abs(OldSize - FontSizeSteps[J]) < std::abs(D) ? J : K;
            else if (J == 7)
                N = 7;
            else
                K = J;
        }
    }
    // Scaling by the ratio of neighbouring steps keeps sizes between steps: "larger" on 16 gives
    // 16 * 18 / 14, about 20.6. At the ends the ratio of the last two steps is used again, so 8
    // shrinks to 6.4.
    auto Ratio = [](int A, int B) { return FontSizeSteps[B] != 0 ? FontSizeSteps[A] / FontSizeSteps[B] : 1.0; };
    if (Smaller)
        return N == 1 ? OldSize * Ratio(1, 2) : OldSize * Ratio(N - 1, N);
    return N == 7 ? OldSize * Ratio(7, 6) : OldSize * Ratio(N + 1, N);
}

// Positions are 1-based, both Start and the result. Returns Count + 1 when only blanks remain.
// Tabs are not skipped.
int SkipWhiteSpaceChars(const QString& Text, int Start, int Count)
{
    for (int P = std::max(Start, 1); P <= Count && P <= Text.size(); ++P) {
        const QChar C = Text[P - 1];
        if (C != u'\n' && C != u'\f' && C != u'\r' && C != u' ')
            return P;
    }
    return Count + 1;
}

QString ExtractUrl(const QVariant& V)
{
    if (V.typeId() != QMetaType::QString)
        return QString();
    const QString T = V.toString();
    const int U = T.indexOf(QLatin1String("url("));
    if (U < 0)
        return QString();
    // "url(" is four characters long, so the first one after it is at U + 4, which is U + 5
    // counted from 1. P stays 1-based, hence T[P - 1] below.
    int P = SkipWhiteSpaceChars(T, U + 5, T.size()); // 1-based
    if (P < T.size() && (T[P - 1] == u'"' || T[P - 1] == u'\'')) {
        const QChar Q = T[P - 1];
        // P read as a 0-based index is the character after the opening quote. For url("a.png") P
        // is 5 and E is 10, which gives a.png. Without a closing quote the rest of the text is
        // taken.
        const int E = T.indexOf(Q, P);
        return E < 0 ? T.mid(P) : T.mid(P, E - P);
    }
    // An unquoted address may contain bracket pairs: url(a(1).png) gives a(1).png. Only a bracket
    // or blank outside such pairs ends it.
    int Level = 0;
    int I = P - 1;
    for (; I < T.size(); ++I) {
        const QChar C = T[I];
        if (C == u'(') {
            ++Level;
        } else if (C == u')') {
            if (Level == 0)
                break;
            --Level;
        } else if (Level == 0 && (C == u'\n' || C == u'\f' || C == u'\r' || C == u' ')) {
            break;
        }
    }
    return T.mid(P - 1, I - (P - 1));
}

// Leaves text in quotes or brackets as it is, since addresses and font names may depend on case:
// "URL(A.png) RED" becomes "url(A.png) red".
QString LowerCaseUnquoted(const QString& S)
{
    if (!S.contains(u'\'') && !S.contains(u'"') && !S.contains(u'('))
        return S.toLower();
    QString R = S;
    // The quotes and brackets still open, innermost last. Brackets inside quotes are not tracked,
    // so they cannot end a url( early.
    std::vector<QChar> Stack;
    for (int I = 0; I < R.size(); ++I) {
        const QChar C = R[I];
        if (C == u'\'' || C == u'"') {
            if (!Stack.empty() && Stack.back() == C)
                Stack.pop_back();
            else
                Stack.push_back(C);
        } else if (C == u'(' && (Stack.empty() || (Stack.back() != u'\'' && Stack.back() != u'"'))) {
            Stack.push_back(C);
        } else if (C == u')' && !Stack.empty() && Stack.back() == u'(') {
            Stack.pop_back();
        } else if (Stack.empty() && C >= u'A' && C <= u'Z') {
            // Only A to Z are changed here, while the short path above lowers all letters.
            R[I] = QChar(C.unicode() + 32);
        }
    }
    return R;
}

QString RemoveQuotes(const QString& S)
{
    // The length check keeps a lone quote from counting as both ends. Only one pair is removed,
    // and both quotes must be the same character.
    if (S.size() >= 2 && (S[0] == u'"' || S[0] == u'\'') && S.back() == S[0])
        return S.mid(1, S.size() - 2);
    return S;
}

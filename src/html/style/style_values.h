#pragma once
// CSS texts to numbers: colours, lengths in pixels, font sizes in points, the
// address inside url(...), and a few text helpers of the CSS readers.

#include "html/style/ht_globals.h"

#include <QString>
#include <QVariant>
#include <cstdint>

#include <QStringList>

bool ParseColorValue(const QString& S, bool NeedPound, ThtColor& Color);
// AlphaDigits: four and eight hexadecimal digits carry an alpha (#rgba, #rrggbbaa), as in style sheets.
bool TryParseColor(const QString& S, bool NeedPound, ThtColor& Color, uint8_t& Alpha, bool AlphaDigits = true);
// A colour of an HTML attribute (bgcolor, color, bordercolor, text, link):
// its digits carry no alpha, as before style sheets had one.
bool ParseAttributeColor(const QString& S, ThtColor& Color);
bool ParseRgbFunction(const QString& Text, ThtColor& Color, uint8_t& Alpha);
bool ParseHslFunction(const QString& Text, ThtColor& Color, uint8_t& Alpha);
// The known colour names, lower case, sorted; each name's colour by ColorOfName.
const QStringList& GetColorNameList();
bool ColorOfName(const QString& Name, ThtColor& Color);

ThtColor HSLToRGB(double H, double S, double L);
ThtColor HSLToRGB(int H, double S, double L);
ThtColor HSLToRGB(int H, int S, int L);

// The length S in pixels, unrounded; false for no length (an unknown unit,
// no number, a result beyond a double).
bool LengthToPixels(const QString& S, bool Relative, double Base, double EmSize, double ExSize, int32_t PixelsPerInch,
                    double& Px);
int32_t ConvertLengthToPixels(const QString& S, bool Relative, int32_t Base, int32_t EmSize, int32_t ExSize,
                              int32_t Default, int32_t PixelsPerInch);
double ConvertFontSize(const QString& S, double OldSize, double DefSize, int32_t PixelsPerInch, bool UseQuirksMode);

// Font-size steps 1 to 7 in points (index 0 unused).
extern double FontSizeSteps[8];
extern double PreFontSizeSteps[8];
// Fills both step tables for a document default size in points; the document
// model calls it whenever the document's fonts are set.
void SetFontSizeSteps(double DefaultPointSize);

int SkipWhiteSpaceChars(const QString& Text, int Start, int Count);
QString ExtractUrl(const QVariant& V);
QString LowerCaseUnquoted(const QString& S);
QString RemoveQuotes(const QString& S);

// Rounds to the nearest integer, halves to even.
int64_t RoundHalfEven(double V);

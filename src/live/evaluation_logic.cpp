/*
 * Decides whether a rule's test holds, and turns a variable's parsed text into a number, a state
 * and a scale position. TAnalogSettings::Evaluate follows a fixed path: read the number, map it
 * along a line through two points, then hold the mapped number against the limits. The UsedAnalog
 * methods resolve a mode to concrete values for it and for SignedScale. Nothing here keeps state
 * between calls. Bad input is met in two ways: preset lookups outside their table return an empty
 * text, while unknown modes raise EVeskError.
 */
#include "live/evaluation_logic.h"
#include "platform/ui_text.h"

#include "live/value_text.h"
#include "platform/vesk_error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Stands in for the number when the text is none. Comparisons with NaN by <, <=, > and >= are
// false, so no float rule matches such a value.
constexpr double cNaN = std::numeric_limits<double>::quiet_NaN();

// Text is the untranslated source. QT_TRANSLATE_NOOP just marks it for translation, and
// TUiText::tr translates at each lookup, so the table can stay constexpr.
struct WeatherEntry
{
    const char* Code;
    const char* Text;
};

// Icon codes of the OpenWeatherMap service, day and night in turn.
constexpr WeatherEntry cWeather[] = {
    {"01d", QT_TRANSLATE_NOOP("TUiText", "Klar")}, {"01n", QT_TRANSLATE_NOOP("TUiText", "Klar")},
    {"02d", QT_TRANSLATE_NOOP("TUiText", "Leicht bewölkt")}, {"02n", QT_TRANSLATE_NOOP("TUiText", "Leicht bewölkt")},
    {"03d", QT_TRANSLATE_NOOP("TUiText", "Bewölkt")}, {"03n", QT_TRANSLATE_NOOP("TUiText", "Bewölkt")},
    {"04d", QT_TRANSLATE_NOOP("TUiText", "Stark bewölkt")}, {"04n", QT_TRANSLATE_NOOP("TUiText", "Stark bewölkt")},
    {"09d", QT_TRANSLATE_NOOP("TUiText", "Schauer")}, {"09n", QT_TRANSLATE_NOOP("TUiText", "Schauer")},
    {"10d", QT_TRANSLATE_NOOP("TUiText", "Regen")}, {"10n", QT_TRANSLATE_NOOP("TUiText", "Regen")},
    {"11d", QT_TRANSLATE_NOOP("TUiText", "Gewitter")}, {"11n", QT_TRANSLATE_NOOP("TUiText", "Gewitter")},
    {"13d", QT_TRANSLATE_NOOP("TUiText", "Schnee")}, {"13n", QT_TRANSLATE_NOOP("TUiText", "Schnee")},
    {"50d", QT_TRANSLATE_NOOP("TUiText", "Nebel")}, {"50n", QT_TRANSLATE_NOOP("TUiText", "Nebel")},
};

struct BeaufortEntry
{
    const char* Name;
    const char* Thresholds[4]; // Beaufort, knots, m/s, km/h
};

// The row number is the Beaufort level, and each threshold is the lower bound of its level: 5,5
// m/s begins level 4. The bounds are texts with a decimal comma, so they can serve as compare
// values unchanged. In a first-match list of >= tests the highest level has to come first, as the
// bound 0 would otherwise catch every speed.
constexpr BeaufortEntry cBeaufort[cBeaufortLevels] = {
    {QT_TRANSLATE_NOOP("TUiText", "Stille"), {"0", "0", "0", "0"}},
    {QT_TRANSLATE_NOOP("TUiText", "Leiser Zug"), {"1", "1", "0,3", "1"}},
    {QT_TRANSLATE_NOOP("TUiText", "Leichte Brise"), {"2", "4", "1,6", "6"}},
    {QT_TRANSLATE_NOOP("TUiText", "Schwache Brise"), {"3", "7", "3,4", "12"}},
    {QT_TRANSLATE_NOOP("TUiText", "Mäßige Brise"), {"4", "11", "5,5", "20"}},
    {QT_TRANSLATE_NOOP("TUiText", "Frische Brise"), {"5", "17", "8,0", "29"}},
    {QT_TRANSLATE_NOOP("TUiText", "Starker Wind"), {"6", "22", "10,8", "39"}},
    {QT_TRANSLATE_NOOP("TUiText", "Steifer Wind"), {"7", "28", "13,9", "50"}},
    {QT_TRANSLATE_NOOP("TUiText", "Stürm. Wind"), {"8", "34", "17,2", "62"}},
    {QT_TRANSLATE_NOOP("TUiText", "Sturm"), {"9", "41", "20,8", "75"}},
    {QT_TRANSLATE_NOOP("TUiText", "Schwerer Sturm"), {"10", "48", "24,5", "89"}},
    {QT_TRANSLATE_NOOP("TUiText", "Orkanart.Sturm"), {"11", "56", "28,5", "103"}},
    {QT_TRANSLATE_NOOP("TUiText", "Orkan"), {"12", "63", "32,7", "117"}},
};

// [[noreturn]] lets the callers end a non-void function with this call instead of a return.
// aOperation is the method named in the message, as in
// "TResourceCustomVariable.UsedAnalogLimitMinimum: Unknown AnalogLimitMode!".
[[noreturn]] void raiseMode(const char* aOperation, const char* aWhat)
{
    throw EVeskError(QStringLiteral("TResourceCustomVariable.%1: Unknown %2!")
                         .arg(QLatin1String(aOperation), QLatin1String(aWhat)));
}

// Picks one coordinate of the correction line; the caller supplies the constant for each fixed
// mode. Together the four callers give the points (0, 0) and (1, 1) for disabled, (0, 0) and (1,
// 3.6) for m/s to km/h, and (0, 0) and (3.6, 1) for the way back.
double correctionPoint(TAnalogCorrectionMode aMode, double aCustom, double aDisabled, double aMsToKmh,
                       double aKmhToMs, const char* aOperation)
{
    // There is no default label, so a compiler can warn when a new mode is left out; a value
    // outside the type reaches raiseMode below.
    switch (aMode)
    {
    case acmDisabled: return aDisabled;
    case acmMeterPerSecondToKilometersPerHour: return aMsToKmh;
    case acmKilometersPerHourToMeterPerSecond: return aKmhToMs;
    case acmCustom: return aCustom;
    }
    raiseMode(aOperation, "AnalogCorrectionMode");
}

struct LimitEntry
{
    double Minimum;
    TAnalogLimitMinMaxMode MinimumMode;
    double Maximum;
    TAnalogLimitMinMaxMode MaximumMode;
};

// Indexed by the numeric value of TAnalogLimitMode, so the rows must keep the order of that type.
// A bound with almmmNoLimit leaves the value alone but is still reported: an indoor temperature of
// 35 stays 35, while UsedAnalogLimitMaximum answers 30.
constexpr LimitEntry cLimits[] = {
    {0, almmmLimit, 100, almmmLimit},          // almPercent
    {0, almmmLimit, 1000, almmmLimit},         // almPermille
    {10, almmmNoLimit, 30, almmmNoLimit},      // almIndoorTemperatureCelsius
    {-25, almmmNoLimit, 40, almmmNoLimit},     // almOutdoorTemperatureCelsius
    {0, almmmLimit, 63, almmmNoLimit},         // almWindSpeedKnots
    {0, almmmLimit, 32.7, almmmNoLimit},       // almWindSpeedMeterPerSecond
    {0, almmmLimit, 117, almmmNoLimit},        // almWindSpeedKilometerPerHour
    {0, almmmLimit, 360, almmmLimit},          // almWindDirectionDegrees
};

const LimitEntry* limitEntry(TAnalogLimitMode aMode, const char* aOperation)
{
    // Custom limits have no row in the table, so this comes before the range check. Null tells the
    // caller to take its own field.
    if (aMode == almCustom)
        return nullptr;
    // Guards the array index below, negative values included.
    if (int(aMode) < 0 || int(aMode) >= int(std::size(cLimits)))
        raiseMode(aOperation, "AnalogLimitMode");
    return &cLimits[int(aMode)];
}

// Called once a bound has been crossed. almmmLimit moves the number onto the bound; the modes
// after it change the state and leave the number where it was.
void applyLimit(TVariableValue& aValue, TAnalogLimitMinMaxMode aMode, double aBound)
{
    switch (aMode)
    {
    case almmmNoLimit: break;
    case almmmLimit: aValue.FloatValue = aBound; break;
    case almmmDisabled: aValue.State = vvsDisabled; break;
    case almmmError: aValue.State = vvsError; break;
    case almmmInvalid: aValue.State = vvsInvalid; break;
    case almmmInvisible: aValue.State = vvsInvisible; break;
    }
}
} // namespace

bool VariableSameValue(double aA, double aB)
{
    constexpr double resolution = 1e-12;
    // The tolerance grows with the smaller of the two magnitudes but does not drop below 1e-12, so
    // numbers near zero are compared absolutely. 1000 and 1000.0000000005 are equal, as 5e-10 lies
    // within 1e-9, while 0 and 1e-11 are not. NaN equals nothing, not even itself.
    const double epsilon = std::max(std::min(std::fabs(aA), std::fabs(aB)) * resolution, resolution);
    return aA > aB ? (aA - aB) <= epsilon : (aB - aA) <= epsilon;
}

// Text modes look at Parsed, float modes at FloatValue. After TAnalogSettings::Evaluate the two
// can differ: a "120" limited to 100 fails a test for > 110, though its text still reads 120.
bool EvaluationCompare(int aMode, const QString& aCompareValue, const TVariableValue& aValue)
{
    const QString& text = aValue.Parsed;
    const double number = aValue.FloatValue;
    double c = 0;
    switch (aMode)
    {
    case ecmStrEqual: return text == aCompareValue;
    case ecmStrNotEqual: return text != aCompareValue;
    // The conversion has to succeed before c is used. A compare value that is no number thus makes
    // all four float modes false, so < and >= are not opposites in that case.
    case ecmFloatValueLess:
        return VariableTryTextToFloat(aCompareValue, c) && number < c;
    case ecmFloatValueLessEqual:
        return VariableTryTextToFloat(aCompareValue, c) && number <= c;
    case ecmFloatValueGreater:
        return VariableTryTextToFloat(aCompareValue, c) && number > c;
    case ecmFloatValueGreaterEqual:
        return VariableTryTextToFloat(aCompareValue, c) && number >= c;
    case ecmStrEmpty: return text.isEmpty();
    case ecmStrNotEmpty: return !text.isEmpty();
    case ecmStrContains:
        // Every text contains the empty string, so without the guard an empty compare value would
        // match everything. ecmStrNotContains carries the reversed guard and stays the exact
        // opposite.
        return !aCompareValue.isEmpty() && text.contains(aCompareValue, Qt::CaseSensitive);
    case ecmStrNotContains:
        return aCompareValue.isEmpty() || !text.contains(aCompareValue, Qt::CaseSensitive);
    // Unlike the contains modes, an empty compare value is not singled out here: any non-empty
    // text starts with it.
    case ecmStrStartsWith: return text.startsWith(aCompareValue, Qt::CaseSensitive);
    case ecmStrNotStartsWith: return !text.startsWith(aCompareValue, Qt::CaseSensitive);
    // Catches whatever the rules before it left over, empty texts and NaN included.
    case ecmDefault: return true;
    // aMode is a plain int, so a value outside the type can arrive and must not pass as a silent
    // mismatch.
    default:
        throw EVeskError(QStringLiteral("TResourceEvaluation.Compare: Missing CompareMode!"));
    }
}

QString WeatherCompareValue(TTargetValueWeather aValue)
{
    // The value of the type is the row number, so a new weather value needs its row at the same
    // place in cWeather.
    const int i = int(aValue);
    return i >= 0 && i < int(std::size(cWeather)) ? QLatin1String(cWeather[i].Code) : QString();
}

QString WeatherTargetText(TTargetValueWeather aValue)
{
    const int i = int(aValue);
    return i >= 0 && i < int(std::size(cWeather)) ? TUiText::tr(cWeather[i].Text) : QString();
}

QString BeaufortLevelName(int aLevel)
{
    return aLevel >= 0 && aLevel < cBeaufortLevels ? TUiText::tr(cBeaufort[aLevel].Name) : QString();
}

QString BeaufortLevelThreshold(int aLevel, TWindspeedUnits aUnits)
{
    // Both arguments become array indexes below; 3 is the last of the four unit columns.
    if (aLevel < 0 || aLevel >= cBeaufortLevels || int(aUnits) < 0 || int(aUnits) > 3)
        return QString();
    return QLatin1String(cBeaufort[aLevel].Thresholds[int(aUnits)]);
}

// Example: " on" followed by a line break becomes "ON" and gives 1. On false aNumber keeps what
// the caller had in it, and "01" or "1,0" are such cases, since a whole word has to match.
bool DigitalWordToNumber(const QString& aText, double& aNumber)
{
    // Trim blanks and control characters, upper-case ASCII letters only.
    qsizetype begin = 0, end = aText.size();
    // The bound by end stops a text of nothing but blanks at an empty word, which is in neither
    // list.
    while (begin < end && aText.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && aText.at(end - 1).unicode() <= 0x20)
        --end;
    QString word = aText.mid(begin, end - begin);
    for (QChar& c : word)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    static const char* const trueWords[] = {"1", "TRUE", "ON", "YES", "ENABLE", "ENABLED", "ACTIVE", "HIGH"};
    static const char* const falseWords[] = {"0", "FALSE", "OFF", "NO", "DISABLE", "DISABLED", "INACTIVE", "LOW"};
    for (const char* w : trueWords)
        if (word == QLatin1String(w))
        {
            aNumber = 1;
            return true;
        }
    for (const char* w : falseWords)
        if (word == QLatin1String(w))
        {
            aNumber = 0;
            return true;
        }
    return false;
}

QString ValueChangeTimeText(double aChangeTime, double aNow)
{
    // Written as a negated > so that NaN counts as never changed, like 0 and negative times.
    if (!(aChangeTime > 0))
        return TUiText::tr("noch nie geändert");
    // Times are in days, hence 86400000 ms. Rounding to whole milliseconds first keeps a tiny
    // floating-point error from turning 60 s into 59. Through fabs a change time ahead of now, as
    // after the clock was set back, reads like one equally far in the past.
    const qint64 ms = std::llround(std::fabs(aNow - aChangeTime) * 86400000.0);
    const qint64 s = ms / 1000;
    if (s <= 4)
        return TUiText::tr("gerade eben geändert");
    if (s < 60)
        return TUiText::tr("vor %1 Sekunden geändert").arg(s);
    if (s < 3600)
    {
        // Integer division cuts off: 119 s is still 1 minute and 3599 s is 59. Hours and days
        // below work the same way.
        const qint64 m = s / 60;
        return m == 1 ? TUiText::tr("vor 1 Minute geändert") : TUiText::tr("vor %1 Minuten geändert").arg(m);
    }
    if (s < 86400)
    {
        const qint64 h = s / 3600;
        return h == 1 ? TUiText::tr("vor 1 Stunde geändert") : TUiText::tr("vor %1 Stunden geändert").arg(h);
    }
    // From 604800 s on the date replaces the count, so the day count below runs from 1 to 6.
    if (s >= 7 * 86400)
    {
        QDateTime dt;
        QString date;
        if (VariableDateTimeToParts(aChangeTime, dt))
        {
            const QLocale locale = TVariableFormatSettings::Default();
            date = locale.toString(dt.date(), TVariableFormatSettings::ShortDateFormat(locale));
        }
        return TUiText::tr("am %1 geändert").arg(date);
    }
    const qint64 d = s / 86400;
    return d == 1 ? TUiText::tr("vor 1 Tag geändert") : TUiText::tr("vor %1 Tagen geändert").arg(d);
}

// The fixed modes all start their line at the origin, so an offset is possible with acmCustom
// alone.
double TAnalogSettings::UsedAnalogCorrectionInput0() const
{
    return correctionPoint(CorrectionMode, CorrectionCustomInput0, 0, 0, 0, "UsedAnalogCorrectionInput0");
}

double TAnalogSettings::UsedAnalogCorrectionDestination0() const
{
    return correctionPoint(CorrectionMode, CorrectionCustomDestination0, 0, 0, 0,
                           "UsedAnalogCorrectionDestination0");
}

double TAnalogSettings::UsedAnalogCorrectionInput1() const
{
    return correctionPoint(CorrectionMode, CorrectionCustomInput1, 1, 1, 3.6, "UsedAnalogCorrectionInput1");
}

double TAnalogSettings::UsedAnalogCorrectionDestination1() const
{
    return correctionPoint(CorrectionMode, CorrectionCustomDestination1, 1, 3.6, 1,
                           "UsedAnalogCorrectionDestination1");
}

// A null entry means almCustom, where the field of these settings counts. The next three methods
// follow the same pattern.
double TAnalogSettings::UsedAnalogLimitMinimum() const
{
    const LimitEntry* e = limitEntry(LimitMode, "UsedAnalogLimitMinimum");
    return e ? e->Minimum : LimitCustomMinimum;
}

TAnalogLimitMinMaxMode TAnalogSettings::UsedAnalogLimitMinimumMode() const
{
    const LimitEntry* e = limitEntry(LimitMode, "UsedAnalogLimitMinimumMode");
    return e ? e->MinimumMode : LimitCustomMinimumMode;
}

double TAnalogSettings::UsedAnalogLimitMaximum() const
{
    const LimitEntry* e = limitEntry(LimitMode, "UsedAnalogLimitMaximum");
    return e ? e->Maximum : LimitCustomMaximum;
}

TAnalogLimitMinMaxMode TAnalogSettings::UsedAnalogLimitMaximumMode() const
{
    const LimitEntry* e = limitEntry(LimitMode, "UsedAnalogLimitMaximumMode");
    return e ? e->MaximumMode : LimitCustomMaximumMode;
}

// A percentage of the scale's bound, not an absolute number: the automatic sign's 1 gives a dead
// zone from -1 to 1 on a range of -100 to 100.
double TAnalogSettings::UsedAnalogDirectionZeroTolerance() const
{
    switch (DirectionMode)
    {
    case admDisabled: return 0;
    case admAutomaticSign: return 1;
    case admCustomSign: return DirectionCustomSignZeroTolerance;
    }
    raiseMode("UsedAnalogDirectionZeroTolerance", "AnalogDirectionMode");
}

bool TAnalogSettings::UsedAnalogDirectionInvertDirection() const
{
    switch (DirectionMode)
    {
    case admDisabled:
    case admAutomaticSign: return false;
    case admCustomSign: return DirectionCustomSignInvertDirection;
    }
    raiseMode("UsedAnalogDirectionInvertDirection", "AnalogDirectionMode");
}

// Overwrites State and FloatValue and leaves Parsed alone. The limits come after the correction,
// so they apply in the corrected unit: with m/s to km/h a reading of 10 is checked as 36.
void TAnalogSettings::Evaluate(TVariableValue& aValue) const
{
    double number = 0;
    if (!VariableTryTextToFloat(aValue.Parsed, number))
    {
        aValue.State = vvsInvalid;
        aValue.FloatValue = cNaN;
        return;
    }
    aValue.State = vvsValid;
    aValue.FloatValue = number;
    if (CorrectionMode != acmDisabled)
    {
        const double i0 = UsedAnalogCorrectionInput0();
        const double d0 = UsedAnalogCorrectionDestination0();
        const double i1 = UsedAnalogCorrectionInput1();
        const double d1 = UsedAnalogCorrectionDestination1();
        // Equal inputs define no line and would divide by zero; the number then stays uncorrected
        // and the state says so. Otherwise 36 km/h becomes 0 + (36 - 0) * (1 - 0) / (3.6 - 0) = 10
        // m/s.
        if (i0 != i1)
            aValue.FloatValue = d0 + (number - i0) * (d1 - d0) / (i1 - i0);
        else
            aValue.State = vvsInvalid;
    }
    const double minimum = UsedAnalogLimitMinimum();
    const double maximum = UsedAnalogLimitMaximum();
    // A number exactly on a bound is inside. At most one bound acts, and the minimum is tested
    // first.
    if (minimum > aValue.FloatValue)
        applyLimit(aValue, UsedAnalogLimitMinimumMode(), minimum);
    else if (maximum < aValue.FloatValue)
        applyLimit(aValue, UsedAnalogLimitMaximumMode(), maximum);
}

// Scales each side of zero by its own bound, with a dead zone in between. On -50..100 with a
// tolerance of 1, 50 gives (50 - 1) / (100 - 1) = 0.495 and -25 gives -(-24.5 / -49.5) = -0.495;
// inverting swaps the signs.
double TAnalogSettings::SignedScale(double aNumber, double aMinimum, double aMaximum) const
{
    const double tolerance = UsedAnalogDirectionZeroTolerance();
    const bool invert = UsedAnalogDirectionInvertDirection();
    const double sign = invert ? -1 : 1;
    // Holds numbers beyond the range at full scale. Without aMinimum < 0, a 0 on the range 0..100
    // would answer -1 instead of 0.
    if (aMinimum < 0 && aNumber <= aMinimum)
        return -1 * sign;
    if (aMaximum > 0 && aNumber >= aMaximum)
        return 1 * sign;
    if (aNumber < 0)
    {
        const double e = aMinimum * tolerance / 100;
        // With a minimum of 0 the edge e is 0 too, and the check prevents a division by zero: -5
        // on 0..100 gives 0.
        if (aNumber < e && !VariableSameValue(aMinimum, e))
            return -((aNumber - e) / (aMinimum - e)) * sign;
        return 0;
    }
    const double e = aMaximum * tolerance / 100;
    // Measured from the edge of the dead zone and not from zero, so the result rises without a
    // jump: on 0..100 with 1 percent, 1 gives 0 and 2 gives 1/99.
    if (aNumber > e && !VariableSameValue(aMaximum, e))
        return ((aNumber - e) / (aMaximum - e)) * sign;
    return 0;
}

double LinearScale(double aNumber, double aMinimum, double aMaximum)
{
    // Without this a range of 5..5 would jump from 0 to 1 right at 5.
    if (VariableSameValue(aMinimum, aMaximum))
        return 0;
    // Together with the next test this keeps the result within 0..1; a NaN passes both and comes
    // back as NaN.
    if (aNumber <= aMinimum)
        return 0;
    if (aNumber >= aMaximum)
        return 1;
    return (aNumber - aMinimum) / (aMaximum - aMinimum);
}

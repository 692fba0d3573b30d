// Compare modes of evaluation rules and the two preset tables.
#include "live/evaluation_logic.h"
#include "live/value_text.h"
#include "platform/vesk_error.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
// Makes the variable a compare case is tested on: the text goes into Parsed, the number into
// FloatValue, and the state is valid. Text cases pass 0 as the number and number cases pass an
// empty text, so a mode that read the wrong one of the two would miss its expected result.
TVariableValue value(const QString& aText, double aNumber)
{
    TVariableValue v;
    v.Parsed = aText;
    v.FloatValue = aNumber;
    v.State = vvsValid;
    return v;
}
// Every ordered comparison with NaN is false. The tables therefore expect no match for "less" as
// well as for "greater or equal", and neither mode may be written as the negation of the other.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST(RulesCompare, EveryModeTable)
{
    // Each row holds the mode, the rule's compare value, the variable's text and number, and the
    // expected match. The "13,9" row matches 12 only if the decimal comma is understood. In the
    // "abc" row -1e9 would be less than 0, so a compare value that is no number must not count as
    // zero. The empty "contains" row differs from QString::contains, which finds an empty string
    // in every text.
    struct
    {
        TEvaluationCompareMode Mode;
        const char* CompareValue;
        const char* Text;
        double Number;
        bool Match;
    } const cases[] = {
        {ecmStrEqual, "on", "on", 0, true},
        {ecmStrEqual, "on", "ON", 0, false}, // case-sensitive
        {ecmStrNotEqual, "on", "ON", 0, true},
        {ecmStrNotEqual, "on", "on", 0, false},
        {ecmFloatValueLess, "13,9", "", 12, true},
        {ecmFloatValueLess, "13.9", "", 13.9, false},
        {ecmFloatValueLess, "abc", "", -1e9, false}, // compare value no number
        {ecmFloatValueLess, "1", "", NaN, false},
        {ecmFloatValueLessEqual, "5", "", 5, true},
        {ecmFloatValueLessEqual, "5", "", 5.01, false},
        {ecmFloatValueGreater, "5", "", 5, false},
        {ecmFloatValueGreater, "5", "", 6, true},
        {ecmFloatValueGreaterEqual, "63", "", 63, true},
        {ecmFloatValueGreaterEqual, "63", "", 62.9, false},
        {ecmFloatValueGreaterEqual, "63", "", NaN, false},
        {ecmStrEmpty, "x", "", 0, true},
        {ecmStrEmpty, "", " ", 0, false},
        {ecmStrNotEmpty, "", " ", 0, true},
        {ecmStrNotEmpty, "", "", 0, false},
        {ecmStrContains, "ar", "warm", 0, true},
        {ecmStrContains, "AR", "warm", 0, false},
        {ecmStrContains, "", "warm", 0, false}, // empty never occurs
        {ecmStrNotContains, "", "warm", 0, true},
        {ecmStrNotContains, "x", "warm", 0, true},
        {ecmStrNotContains, "wa", "warm", 0, false},
        {ecmStrStartsWith, "wa", "warm", 0, true},
        {ecmStrStartsWith, "", "warm", 0, true}, // empty always matches
        {ecmStrStartsWith, "Wa", "warm", 0, false},
        {ecmStrNotStartsWith, "", "warm", 0, false},
        {ecmStrNotStartsWith, "ar", "warm", 0, true},
        {ecmDefault, "", "", NaN, true},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every failing row with its
    // mode and operands.
    for (const auto& c : cases)
        EXPECT_EQ(EvaluationCompare(c.Mode, QString::fromLatin1(c.CompareValue),
                                    value(QString::fromLatin1(c.Text), c.Number)),
                  c.Match)
            << EvaluationCompareModeName(c.Mode).toStdString() << " " << c.CompareValue << " vs " << c.Text;
}

TEST(RulesCompare, UnknownModeRaises)
{
    // The mode goes in as a plain integer, so a number outside the known modes can reach the
    // compare. It has to raise instead of counting as "no match"; an exception of another type
    // would leave this handler and fail the test too.
    try
    {
        EvaluationCompare(99, QString(), value(QString(), 0));
        FAIL() << "no exception";
    }
    catch (const EVeskError& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("TResourceEvaluation.Compare: Missing CompareMode!"));
    }
}

TEST(RulesPresets, WeatherCodesAndTexts)
{
    const char* const codes[] = {"01d", "01n", "02d", "02n", "03d", "03n", "04d", "04n", "09d",
                                 "09n", "10d", "10n", "11d", "11n", "13d", "13n", "50d", "50n"};
    // The index is cast to the enum, so this fixes the numeric order of the weather values: day
    // before night for each code, for example 2 for "02d" and 3 for "02n". A value inserted in the
    // middle would shift all later ones.
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(WeatherCompareValue(TTargetValueWeather(i)), QLatin1String(codes[i])) << i;
    EXPECT_EQ(WeatherTargetText(tvwNightBrokenClouds), QStringLiteral("Stark bewölkt"));
    EXPECT_EQ(WeatherTargetText(tvwDayMist), QStringLiteral("Nebel"));
    EXPECT_EQ(TargetValueWeatherName(tvwNightMist), QStringLiteral("Nacht - Nebel"));
}

TEST(RulesPresets, BeaufortThresholdsClassifyBoundaries)
{
    // The rules test "less than the next level's bound", level 12 "at least its bound".
    auto level = [](double aSpeed, TWindspeedUnits aUnits) {
        TVariableValue v = value(QString(), aSpeed);
        // Goes upwards and returns at the first bound above the speed, so the bounds must rise
        // with the level. 62 knots is not below the bounds of levels 1 to 11 but is below that of
        // level 12, which gives 11.
        for (int l = 0; l < 12; ++l)
            if (EvaluationCompare(ecmFloatValueLess, BeaufortLevelThreshold(l + 1, aUnits), v))
                return l;
        // Level 12 has no next bound to be less than. 63 knots falls through the whole loop and
        // matches here.
        if (EvaluationCompare(ecmFloatValueGreaterEqual, BeaufortLevelThreshold(12, aUnits), v))
            return 12;
        // NaN ends here, being neither less than a bound nor at least the last one.
        return -1;
    };
    EXPECT_EQ(level(62, wsuKnots), 11);
    EXPECT_EQ(level(63, wsuKnots), 12);
    EXPECT_EQ(level(116, wsuKilometerPerHour), 11);
    EXPECT_EQ(level(117, wsuKilometerPerHour), 12);
    EXPECT_EQ(level(12, wsuMeterPerSecond), 6);
    // A speed equal to a bound belongs to the higher level, because the loop tests for strictly
    // less.
    EXPECT_EQ(level(13.9, wsuMeterPerSecond), 7);
    EXPECT_EQ(level(0.29, wsuMeterPerSecond), 0);
    EXPECT_EQ(level(0, wsuBeaufort), 0);
    // The speed is not rounded first; otherwise 11.99 would become level 12.
    EXPECT_EQ(level(11.99, wsuBeaufort), 11);
    EXPECT_EQ(level(NaN, wsuBeaufort), -1);
    EXPECT_EQ(BeaufortLevelName(4), QStringLiteral("Mäßige Brise"));
    EXPECT_EQ(BeaufortLevelName(11), QStringLiteral("Orkanart.Sturm"));
    // The bound is a text with a decimal comma and goes into the compare unchanged. 8.0 m/s is not
    // less than it, so level 4 is passed over and the speed counts as level 5 or higher.
    EXPECT_EQ(BeaufortLevelThreshold(5, wsuMeterPerSecond), QStringLiteral("8,0"));
}

TEST(RulesNames, GermanDisplayNames)
{
    EXPECT_EQ(VariableValueStateName(vvsValid), QStringLiteral("Gültig"));
    EXPECT_EQ(VariableValueStateName(vvsInvisible), QStringLiteral("Ausgeblendet"));
    EXPECT_EQ(EvaluationCompareModeName(ecmFloatValueGreaterEqual), QStringLiteral("Zahlenwert ist größer gleich"));
    EXPECT_EQ(EvaluationCompareModeName(ecmDefault), QStringLiteral("ansonsten"));
    EXPECT_EQ(VariableDataTypeName(vdtDateTimeISO8601), QStringLiteral("Datum/Zeit (ISO-8601)"));
    EXPECT_EQ(AnalogLimitModeName(almOutdoorTemperatureCelsius), QStringLiteral("Außentemperatur (°C)"));
    EXPECT_EQ(AnalogLimitMinMaxModeName(almmmInvisible), QStringLiteral("Status Ausgeblendet"));
    EXPECT_EQ(AnalogDirectionModeName(admCustomSign), QStringLiteral("Benutzerdefiniert (abhängig vom Vorzeichen)"));
    EXPECT_EQ(VariableParseModeName(vpmJSONDirect), QStringLiteral("JSON (manuelle Direkteingabe)"));
    EXPECT_EQ(TargetValueDigitalName(true), QStringLiteral("Ein"));
    EXPECT_EQ(LEDColorDisplayName(vkcWhite), QStringLiteral("Weiß"));
}

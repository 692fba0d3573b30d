// Analog correction, limits and direction, digital words, JSON narrowing and
// the value-change-time texts.
#include "live/evaluation_logic.h"
#include "live/json_path.h"
#include "live/value_text.h"
#include "platform/vesk_error.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
// Runs one text through the settings the way a received value would go. Evaluate changes v in
// place, so the changed copy is returned. Parsed has to be filled first; every expected state and
// number in the analog tests below depends on this same order of Parsed, Reset and Evaluate.
TVariableValue evaluate(const TAnalogSettings& aSettings, const char* aText)
{
    TVariableValue v;
    v.Parsed = QString::fromUtf8(aText);
    v.Reset();
    aSettings.Evaluate(v);
    return v;
}
} // namespace

// Each row gives one text to one pair of modes. Percent cuts to 0 to 100 and permille to 1000,
// while the temperature modes let -30, 45 and 5 through unchanged. Corrections run before limits:
// 10 m/s times 3.6 gives 36 km/h. A comma and a point both serve as the decimal sign.
TEST(VariableAnalog, CorrectionAndLimitTable)
{
    struct
    {
        TAnalogCorrectionMode Correction;
        TAnalogLimitMode Limit;
        const char* Text;
        TVariableValueState State;
        // NAN stands for a text that holds no number.
        double Number;
    } const cases[] = {
        {acmDisabled, almPercent, "12,5", vvsValid, 12.5},
        {acmDisabled, almPercent, "12.5", vvsValid, 12.5},
        {acmDisabled, almPercent, "120", vvsValid, 100},
        {acmDisabled, almPercent, "-5", vvsValid, 0},
        {acmDisabled, almPermille, "1200", vvsValid, 1000},
        {acmDisabled, almOutdoorTemperatureCelsius, "-30", vvsValid, -30},
        {acmDisabled, almOutdoorTemperatureCelsius, "45", vvsValid, 45},
        {acmDisabled, almIndoorTemperatureCelsius, "5", vvsValid, 5},
        {acmDisabled, almWindSpeedKnots, "-1", vvsValid, 0},
        {acmDisabled, almWindSpeedKnots, "80", vvsValid, 80},
        {acmDisabled, almWindDirectionDegrees, "400", vvsValid, 360},
        {acmMeterPerSecondToKilometersPerHour, almWindSpeedKilometerPerHour, "10", vvsValid, 36},
        {acmKilometersPerHourToMeterPerSecond, almWindSpeedMeterPerSecond, "36", vvsValid, 10},
        {acmDisabled, almPercent, "abc", vvsInvalid, NAN},
    };
    for (const auto& c : cases)
    {
        // Fresh settings for each row, so that no mode of the row before stays in force.
        TAnalogSettings s;
        s.CorrectionMode = c.Correction;
        s.LimitMode = c.Limit;
        const TVariableValue v = evaluate(s, c.Text);
        EXPECT_EQ(v.State, c.State) << c.Text;
        // NaN is unequal to everything, itself included, so EXPECT_NEAR could not accept it and
        // the row needs its own check.
        if (std::isnan(c.Number))
            EXPECT_TRUE(std::isnan(v.FloatValue));
        else
            EXPECT_NEAR(v.FloatValue, c.Number, 1e-9) << c.Text;
    }
}

// A custom correction is the straight line through two points, input 0 to destination 0 and input
// 1 to destination 1. The min and max modes then decide what happens to a value outside the range:
// some change the number, others just the state.
TEST(VariableAnalog, CustomCorrectionAndMinMaxModes)
{
    TAnalogSettings s;
    s.CorrectionMode = acmCustom;
    // Two equal inputs give no slope to divide by. The value becomes invalid but keeps its
    // uncorrected number, 50.
    s.CorrectionCustomInput0 = 0;
    s.CorrectionCustomInput1 = 0; // both input points equal
    s.LimitMode = almCustom;
    TVariableValue v = evaluate(s, "50");
    EXPECT_EQ(v.State, vvsInvalid);
    EXPECT_EQ(v.FloatValue, 50);

    // The points are now 0 to 32 and 10 to 50, a slope of 1.8, so 100 becomes 100 * 1.8 + 32 =
    // 212. With the maximum mode left at its default, 212 is not cut to 100.
    s.CorrectionCustomInput1 = 10;
    s.CorrectionCustomDestination0 = 32;
    s.CorrectionCustomDestination1 = 50; // Celsius to Fahrenheit
    v = evaluate(s, "100");
    EXPECT_EQ(v.State, vvsValid);
    EXPECT_NEAR(v.FloatValue, 212, 1e-9);

    // Starting over drops the correction, which would turn -1 into 30.2 and so bring it inside the
    // range.
    s = TAnalogSettings();
    s.LimitMode = almCustom;
    s.LimitCustomMinimumMode = almmmError;
    v = evaluate(s, "-1");
    EXPECT_EQ(v.State, vvsError);
    EXPECT_EQ(v.FloatValue, -1);

    // Each of these modes leaves the number at 101; the first three report the excess through the
    // state and almmmNoLimit ignores it.
    const std::pair<TAnalogLimitMinMaxMode, TVariableValueState> modes[] = {
        {almmmDisabled, vvsDisabled}, {almmmInvalid, vvsInvalid}, {almmmInvisible, vvsInvisible},
        {almmmNoLimit, vvsValid}};
    // The minimum mode is still almmmError here, which does not matter because 101 lies above the
    // minimum.
    for (const auto& [mode, state] : modes)
    {
        s.LimitCustomMaximumMode = mode;
        v = evaluate(s, "101");
        EXPECT_EQ(v.State, state);
        EXPECT_EQ(v.FloatValue, 101);
    }
    // This mode alone changes the number: 101 becomes the default maximum, 100.
    s.LimitCustomMaximumMode = almmmLimit;
    EXPECT_EQ(evaluate(s, "101").FloatValue, 100);

    // The range still applies after a failed correction.
    s.CorrectionMode = acmCustom;
    // Equal inputs make the correction fail again, while the maximum mode is still almmmLimit. So
    // 500 is cut to 100, and the limit step must not turn the invalid state back into a valid one.
    s.CorrectionCustomInput0 = s.CorrectionCustomInput1 = 3;
    v = evaluate(s, "500");
    EXPECT_EQ(v.State, vvsInvalid);
    EXPECT_EQ(v.FloatValue, 100);
}

// The Used getters turn a mode into the numbers the evaluation works with. Custom fields count in
// the custom modes; a mode outside the enumeration raises an error instead of falling back to some
// default.
TEST(VariableAnalog, UsedSettingsAndUnknownModes)
{
    TAnalogSettings s;
    EXPECT_EQ(s.UsedAnalogCorrectionInput1(), 1);
    s.CorrectionMode = acmKilometersPerHourToMeterPerSecond;
    // The points for km/h to m/s are 3.6 and 1, which is why 36 gives 10 in the table test.
    EXPECT_EQ(s.UsedAnalogCorrectionInput1(), 3.6);
    EXPECT_EQ(s.UsedAnalogCorrectionDestination1(), 1);
    s.LimitMode = almWindSpeedMeterPerSecond;
    // A maximum is given even though its mode is almmmNoLimit, so a caller must ask for the mode
    // too before cutting at 32.7.
    EXPECT_EQ(s.UsedAnalogLimitMaximum(), 32.7);
    EXPECT_EQ(s.UsedAnalogLimitMaximumMode(), almmmNoLimit);
    EXPECT_EQ(s.UsedAnalogLimitMinimumMode(), almmmLimit);
    s.DirectionMode = admCustomSign;
    s.DirectionCustomSignZeroTolerance = 7;
    s.DirectionCustomSignInvertDirection = true;
    EXPECT_EQ(s.UsedAnalogDirectionZeroTolerance(), 7);
    EXPECT_TRUE(s.UsedAnalogDirectionInvertDirection());
    // The custom tolerance of 7 and the inversion are still stored but no longer used; this mode
    // has its own 1 and no inversion.
    s.DirectionMode = admAutomaticSign;
    EXPECT_EQ(s.UsedAnalogDirectionZeroTolerance(), 1);
    EXPECT_FALSE(s.UsedAnalogDirectionInvertDirection());

    // A cast makes a mode that no enumerator names.
    s.LimitMode = TAnalogLimitMode(42);
    try
    {
        // The call must throw; FAIL is reached when it does not.
        s.UsedAnalogLimitMaximum();
        FAIL();
    }
    catch (const EVeskError& e)
    {
        // The text names TResourceCustomVariable although the getter is called on TAnalogSettings,
        // and it is compared in full.
        EXPECT_EQ(e.Message(), QStringLiteral("TResourceCustomVariable.UsedAnalogLimitMaximum: Unknown AnalogLimitMode!"));
    }
    s.CorrectionMode = TAnalogCorrectionMode(9);
    EXPECT_THROW(s.UsedAnalogCorrectionInput0(), EVeskError);
    s.DirectionMode = TAnalogDirectionMode(9);
    EXPECT_THROW(s.UsedAnalogDirectionZeroTolerance(), EVeskError);
}

// SignedScale maps a value to -1 to 1, with a dead zone around zero whose width is a percentage.
// The rest is stretched to start at 0 behind the zone: with a tolerance of 1, 50 gives (50 - 1) /
// (100 - 1) = 49/99.
TEST(VariableAnalog, DirectionScale)
{
    TAnalogSettings s;
    s.DirectionMode = admAutomaticSign;
    EXPECT_EQ(s.SignedScale(0.5, -100, 100), 0);      // dead zone
    EXPECT_NEAR(s.SignedScale(50, -100, 100), 49.0 / 99.0, 1e-12);
    EXPECT_EQ(s.SignedScale(-100, -100, 100), -1);
    // Beyond the range the result stays at the end, so 150 gives 1 and not more.
    EXPECT_EQ(s.SignedScale(150, -100, 100), 1);
    EXPECT_NEAR(s.SignedScale(-50, -100, 100), -49.0 / 99.0, 1e-12);
    s.DirectionMode = admCustomSign;
    s.DirectionCustomSignInvertDirection = true;
    s.DirectionCustomSignZeroTolerance = 10;
    EXPECT_EQ(s.SignedScale(-100, -100, 100), 1);
    // (55 - 10) / (100 - 10) = 0.5, and the inversion makes it -0.5.
    EXPECT_NEAR(s.SignedScale(55, -100, 100), -0.5, 1e-12);
    EXPECT_EQ(s.SignedScale(5, -100, 100), 0);
    // A tolerance of 100 % leaves only the ends.
    s.DirectionCustomSignZeroTolerance = 100;
    EXPECT_EQ(s.SignedScale(99, -100, 100), 0);
    EXPECT_EQ(LinearScale(25, 0, 100), 0.25);
    EXPECT_EQ(LinearScale(-1, 0, 100), 0);
    EXPECT_EQ(LinearScale(101, 0, 100), 1);
    // An empty range gives 0 instead of a division by zero.
    EXPECT_EQ(LinearScale(5, 3, 3), 0);
}

// Words match whole, in any letter case and with white space around them ignored.
TEST(VariableDigital, TrueAndFalseWords)
{
    const char* const trueWords[] = {"1", "true", " ON ", "Yes", "enable", "ENABLED", "active", "High\t"};
    const char* const falseWords[] = {"0", "False", "off", "NO", "disable", "disabled", "INACTIVE", "\nlow"};
    for (const char* w : trueWords)
    {
        // Starting at -1 shows that the call really wrote its 1 or 0.
        double n = -1;
        EXPECT_TRUE(DigitalWordToNumber(QString::fromLatin1(w), n)) << w;
        EXPECT_EQ(n, 1) << w;
    }
    for (const char* w : falseWords)
    {
        double n = -1;
        EXPECT_TRUE(DigitalWordToNumber(QString::fromLatin1(w), n)) << w;
        EXPECT_EQ(n, 0) << w;
    }
    // White space inside a word is not ignored, and "1.0" is no word even though it equals 1 as a
    // number.
    for (const char* w : {"2", "", "o n", "truee", "1.0"})
    {
        double n = -1;
        EXPECT_FALSE(DigitalWordToNumber(QString::fromLatin1(w), n)) << w;
    }
}

// A path picks one value out of a JSON text. Strings come out without quotes, null as the word
// null, and objects indented with CRLF line ends and "/" written as "\/". A path that leads
// nowhere returns false and puts the message into the result.
TEST(VariableJSON, PathNarrowing)
{
    const QString data = QStringLiteral(R"({"a":{"b":1,"s":"x/y","n":null},"arr":[10,{"k":"v"}],"t":true,"f":2.5})");
    struct
    {
        const char* Path;
        bool Ok;
        // nullptr means that just the return value is checked, not the text of the message.
        const char* Result;
    } const cases[] = {
        {"a.b", true, "1"},
        {"a", true, "{\r\n    \"b\": 1,\r\n    \"s\": \"x\\/y\",\r\n    \"n\": null\r\n}"},
        {"a.s", true, "x/y"},
        {"a.n", true, "null"},
        {"t", true, "true"},
        {"f", true, "2.5"},
        {"arr[0]", true, "10"},
        {"arr[1].k", true, "v"},
        {"['a'].b", true, "1"},
        {"c", false, "Path \"c\" not found in JSON Object \"{\"a\":{\"b\":1,\"s\":\"x/y\",\"n\":null},\"arr\":[10,{\"k\":\"v\"}],\"t\":true,\"f\":2.5}\""},
        {"arr[5]", false, nullptr},
        {"a.b.c", false, nullptr},
        {"a..b", false, nullptr},
        {"arr[x]", false, nullptr},
    };
    for (const auto& c : cases)
    {
        QString result;
        EXPECT_EQ(VariableJSONToValue(data, QString::fromLatin1(c.Path), result), c.Ok) << c.Path;
        if (c.Result) {
            EXPECT_EQ(result, QString::fromUtf8(c.Result)) << c.Path;
        }
    }
    QString result;
    // An empty path takes the whole document.
    ASSERT_TRUE(VariableJSONToValue(QStringLiteral("{\"z\":1,\"a\":[],\"m\":{}}"), QString(), result));
    EXPECT_EQ(result, QStringLiteral("{\r\n    \"z\": 1,\r\n    \"a\": [],\r\n    \"m\": {}\r\n}")); // member order kept
    ASSERT_TRUE(VariableJSONToValue(QStringLiteral("\"Grüße\""), QString(), result));
    EXPECT_EQ(result, QStringLiteral("Grüße"));
    // On failure the result is overwritten, so a caller must not expect the former value in it.
    EXPECT_FALSE(VariableJSONToValue(QStringLiteral("{broken"), QStringLiteral("a"), result));
    EXPECT_EQ(result, QStringLiteral("The String \"{broken\" is not a valid JSON data!"));
}

// A payload read in its received bytes gives what its decoded text gives,
// also for bytes that are not UTF-8; payloads read one after another (the
// same or of equal length) never give each other's values.
TEST(VariableJSON, BytesReadAsTheirText)
{
    std::string deep; // deeper than documents may nest, as deep as payloads always could
    for (int i = 0; i < 600; ++i)
        deep += "{\"a\":";
    // 600 objects inside one another, with 7 in the innermost.
    deep += "7" + std::string(600, '}');
    // The first two payloads have the same length and path but different values, which a reader
    // that reuses its last document must tell apart. Literals such as "\x9F" "e" are split because
    // the e would otherwise count as a hex digit of the escape.
    const std::pair<QByteArray, const char*> cases[] = {
        {R"({"v":1,"s":"Gr\u00fc\u00dfe"})", "v"},
        {R"({"v":2,"s":"Gr\u00fc\u00dfe"})", "v"},
        {R"({"v":1,"s":"Gr\u00fc\u00dfe"})", "s"},
        {"{\"s\":\"Gr\xC3\xBC\xC3\x9F" "e\"}", "s"},
        {"{\"s\":\"Gr\xFC" "e\"}", "s"},                 // a Latin-1 byte: read as U+FFFD
        {"{\"s\":\"\xED\xA0\x80\"}", "s"},              // an encoded surrogate
        {"{\"s\":\"a\"}\xC3", "s"},                     // a sequence cut off at the end
        {"\xEF\xBB\xBF{\"v\":3}", "v"},                 // a byte order mark
        {"{\"v\":[1,{\"w\":\"\xE2\x82\xAC\"}]}", "v"},
        {"{\"big\":18446744073709551615,\"neg\":-9223372036854775808}", "big"},
        {"{\"big\":18446744073709551615,\"neg\":-9223372036854775808}", "neg"},
        {"{\"d\":1e300}", "d"},
        {"{\"d\":1e999}", "d"},
        {"[1,2", ""},
        {QByteArray::fromStdString(deep), "a.a.a"},
        {"", ""},
    };
    for (const auto& [bytes, path] : cases)
    {
        // The text must be decoded from the very bytes passed along with it, since the two calls
        // below are compared with each other, error messages included.
        const QString text = QString::fromUtf8(bytes);
        QString fromText, fromBytes;
        const bool okText = VariableJSONToValue(text, QString::fromLatin1(path), fromText);
        const bool okBytes = VariableJSONToValue(text, QString::fromLatin1(path), fromBytes, &bytes);
        EXPECT_EQ(okBytes, okText) << bytes.toStdString();
        EXPECT_EQ(fromBytes, fromText) << bytes.toStdString();
    }
    QString result;
    QStringList steps;
    for (int i = 0; i < 600; ++i)
        steps << QStringLiteral("a");
    // 600 steps joined by dots lead down to the 7.
    ASSERT_TRUE(VariableJSONToValue(QString::fromStdString(deep), steps.join(QLatin1Char('.')), result));
    EXPECT_EQ(result, QStringLiteral("7"));
    const QByteArray cut("{\"s\":\"Gr\xFC" "e\"}");
    ASSERT_TRUE(VariableJSONToValue(QString::fromUtf8(cut), QStringLiteral("s"), result, &cut));
    EXPECT_EQ(result, QStringLiteral("Gr\uFFFDe"));
    // Alternating payloads of the same length and paths.
    for (int i = 0; i < 4; ++i)
    {
        // The payload switches between {"v":0} and {"v":1}, so the length never changes and the
        // content does on every round.
        const QByteArray payload = QByteArray("{\"v\":") + QByteArray::number(i % 2) + "}";
        ASSERT_TRUE(VariableJSONToValue(QString::fromUtf8(payload), QStringLiteral("v"), result, &payload));
        EXPECT_EQ(result, QString::number(i % 2));
        ASSERT_TRUE(VariableJSONToValue(QString::fromUtf8(payload), QString(), result, &payload));
        EXPECT_EQ(result, QStringLiteral("{\r\n    \"v\": %1\r\n}").arg(i % 2));
    }
}

// An age is rounded down to the largest full unit: 119 seconds are 1 minute, 6.9 days are 6 days.
// From 7 days on the date is shown, and below 5 seconds the text is "gerade eben". Zero or a
// negative time means never changed.
TEST(VariableChangeTime, InfoTexts)
{
    TVariableFormatSettings::SetDefault(QLocale(QLocale::German, QLocale::Germany));
    // Times are counted in days, so .5 is noon and one second is 1/86400.
    const double now = 45306.5; // 2024-01-15 12:00
    const double sec = 1.0 / 86400;
    struct
    {
        double Change;
        const char* Text;
    } const cases[] = {
        {0, "noch nie geändert"},
        {-5, "noch nie geändert"},
        {now, "gerade eben geändert"},
        {now - 4 * sec, "gerade eben geändert"},
        {now - 5 * sec, "vor 5 Sekunden geändert"},
        {now - 59 * sec, "vor 59 Sekunden geändert"},
        {now - 60 * sec, "vor 1 Minute geändert"},
        {now - 119 * sec, "vor 1 Minute geändert"},
        {now - 120 * sec, "vor 2 Minuten geändert"},
        {now - 3600 * sec, "vor 1 Stunde geändert"},
        {now - 7200 * sec, "vor 2 Stunden geändert"},
        {now - 1, "vor 1 Tag geändert"},
        {now - 6.9, "vor 6 Tagen geändert"},
        {now - 7, "am 08.01.2024 geändert"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueChangeTimeText(c.Change, now), QString::fromUtf8(c.Text)) << c.Change;
    // Just the date follows the locale; the words around it stay German.
    TVariableFormatSettings::SetDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ValueChangeTimeText(now - 10, now), QStringLiteral("am 1/5/2024 geändert"));
    // The default is shared by all tests of the program, so the German one is put back for those
    // that run later.
    TVariableFormatSettings::SetDefault(QLocale(QLocale::German, QLocale::Germany));
}

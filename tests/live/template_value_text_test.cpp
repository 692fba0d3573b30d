// The value text template engine: every placeholder kind, the error texts and
// how the scan stops.
#include "live/value_text.h"
#include "live/variable_types.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
// Sets just the inputs the engine reads: the number for the numeric and date placeholders, the
// parsed text for <v.s> and the scale for <v.p>. Arguments left out stay empty or 0, so a table
// row only names what its placeholder uses.
TVariableValue valid(double aNumber, const QString& aParsed = QString(), double aScale = 0)
{
    TVariableValue v;
    v.State = vvsValid;
    v.FloatValue = aNumber;
    v.Parsed = aParsed;
    v.ScaleValue = aScale;
    return v;
}

// The three inputs differ, so a result shows which one was used: the number 5 would print as
// "5,00", the text as "raw" and the scale 0.25 as "25%".
TVariableValue withState(TVariableValueState aState, double aNumber = 5)
{
    TVariableValue v = valid(aNumber, QStringLiteral("raw"), 0.25);
    v.State = aState;
    return v;
}

class TemplateFixture : public ::testing::Test
{
protected:
    // The settings are static and outlive a single test. Setting them here keeps the expected
    // decimal comma independent of the locale of the machine.
    void SetUp() override
    {
        TVariableFormatSettings::SetDefault(QLocale(QLocale::German, QLocale::Germany));
        TVariableFormatSettings::SetProgram(QLocale(QLocale::German, QLocale::Germany));
    }
    // Some tests switch the default locale to US English; setting up again gives the German one
    // back to whatever runs next in the process.
    void TearDown() override { SetUp(); }
};

// One table row. Both texts are decoded with fromUtf8, since they hold characters such as "°" and
// "Ä" that take two bytes each.
struct Case
{
    const char* Format;
    TVariableValue Value;
    const char* Expected;
};
} // namespace

// Capital V depends on the format: it drops the sign of a decimal number (-3 gives "3,00"), but in
// hex it only selects capital digits, and -3 stays a 64-bit two's complement. Hex pads to four
// digits and grows beyond them, as 70000 shows. Dates count days from 1899-12-30, and the fraction
// of a negative value still runs forward: -1.25 is one day back, the 29th, plus a quarter day, so
// 06:00. NaN differs from 0 and reads "Ein"; 1e9 days lies far beyond the year 9999 and gives the
// error text.
TEST_F(TemplateFixture, PlaceholdersOfAValidValue)
{
    // 45306.5 is 2024-01-15 12:00:00.
    const Case cases[] = {
        {"Temp <v.1>°C", valid(21.456), "Temp 21,5°C"},
        {"<v>", valid(21.456), "21,46"},
        {"<V>", valid(-3), "3,00"},
        {"<v>", valid(-3), "-3,00"},
        {"<v.0>", valid(2.5), "3"},          // half away from zero
        {"<v.2>", valid(0.125), "0,13"},
        {"<V.3>", valid(-1.5), "1,500"},
        {"<v.9>", valid(1), "1,000000000"},
        {"<v.x>", valid(255), "0x00ff"},
        {"<V.x>", valid(255), "0x00FF"},
        {"<v.x>", valid(2.5), "0x0002"},     // half to even
        {"<v.x>", valid(3.5), "0x0004"},
        {"<V.x>", valid(-3), "0xFFFFFFFFFFFFFFFD"},
        {"<v.x>", valid(70000), "0x11170"},
        {"<v.s>", valid(0, QStringLiteral("abc Ä")), "abc Ä"},
        {"<V.s>", valid(0, QStringLiteral("abc äx")), "ABC äX"},
        {"<v.b>", valid(1), "Ein"},
        {"<v.b>", valid(0), "Aus"},
        {"<V.b>", valid(1), "EIN"},
        {"<v.b>", valid(std::numeric_limits<double>::quiet_NaN()), "Ein"},
        {"<v.p>", valid(0, {}, 0.494949), "49%"},
        {"<V.p>", valid(0, {}, 1), "100%"},
        {"<v.t>", valid(45306.5), "12:00:00"},
        {"<v.d>", valid(45306.5), "15.01.2024"},
        {"<V.u>", valid(45306.5), "15.01.2024 12:00:00"},
        {"<v.u>", valid(-1.25), "29.12.1899 06:00:00"},
        {"<v.u>", valid(1e9), "<Datetime Exception>"},
        {"<v.t>", valid(std::numeric_limits<double>::quiet_NaN()), "<Datetime Exception>"},
        {"a<v>b<v.0>c", valid(7), "a7,00b7c"},
    };
    // EXPECT_EQ lets the loop go on after a failing row; the streamed template and number tell
    // which row it was.
    for (const Case& c : cases)
        EXPECT_EQ(VariableFormatValueText(c.Value, QString::fromUtf8(c.Format)), QString::fromUtf8(c.Expected))
            << c.Format << " with " << c.Value.FloatValue;
}

// Outside the valid state <v.b> gives the word of the state. In the error state the number, hex
// and date placeholders give "NaN" although the number is 5, and capital V does not turn that into
// "NAN". The percent and text placeholders ignore the state.
TEST_F(TemplateFixture, PlaceholdersOfOtherStates)
{
    const Case cases[] = {
        {"<v.b>", withState(vvsError), "Fehler"},
        {"<V.b>", withState(vvsError), "FEHLER"},
        {"<v.b>", withState(vvsDisabled), "Deaktiviert"},
        {"<v.b>", withState(vvsInvalid), "Ungültig"},
        {"<V.b>", withState(vvsInvalid), "UNGüLTIG"}, // only ASCII letters change
        {"<v.b>", withState(vvsInvisible), "Ausgeblendet"},
        {"<v>", withState(vvsError), "NaN"},
        {"<V.2>", withState(vvsError), "NaN"},
        {"<v.x>", withState(vvsError), "NaN"},
        {"<v.t>", withState(vvsError), "NaN"},
        {"<v.d>", withState(vvsError), "NaN"},
        {"<v.u>", withState(vvsError), "NaN"},
        {"<v.p>", withState(vvsError), "25%"},
        {"<v.s>", withState(vvsError), "raw"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VariableFormatValueText(c.Value, QString::fromUtf8(c.Format)), QString::fromUtf8(c.Expected))
            << c.Format;
}

// A single letter the engine does not know, the capital "S" included, is an unknown format; a
// wrong shape such as "<vv>" or the two digits of "<v.12>" is an invalid one. Both error texts
// begin with "<" and open no placeholder themselves, so a scan that resumes at them ends there and
// a later <v> stays as written.
TEST_F(TemplateFixture, MalformedPlaceholdersAndScanStops)
{
    const TVariableValue v = valid(1, QStringLiteral("p"));
    const Case cases[] = {
        {"<v.q>", v, "<Unknown format>"},
        {"<v.S>", v, "<Unknown format>"},
        {"<v..>", v, "<Invalid format>"},
        {"<vv>", v, "<Invalid format>"},
        {"<v.12>", v, "<Invalid format>"},
        {"<v.q> <v>", v, "<Unknown format> <v>"},   // the inserted error text stops the scan
        {"<vv><v>", v, "<Invalid format><v>"},
        {"<x> <v>", v, "<x> <v>"},                    // first "<" opens no placeholder
        {"a < b <v>", v, "a < b <v>"},
        {"no placeholder", v, "no placeholder"},
        {"<v", v, "<v"},
        {"", v, "p"},                                  // empty template gives the parsed text
    };
    for (const Case& c : cases)
        EXPECT_EQ(VariableFormatValueText(c.Value, QString::fromUtf8(c.Format)), QString::fromUtf8(c.Expected))
            << c.Format;
}

// The scan resumes at the start of the inserted text, not behind it. That expands nested
// placeholders, and it is why the rounds need a limit: a text that inserts itself would otherwise
// never come to an end.
TEST_F(TemplateFixture, InsertedPlaceholdersExpandAndSelfInsertionTerminates)
{
    // A parsed text holding another placeholder is expanded by the rescan.
    EXPECT_EQ(VariableFormatValueText(valid(2, QStringLiteral("n=<v.0>")), QStringLiteral("<v.s>")),
              QStringLiteral("n=2"));
    // A parsed text that inserts itself stops after a bounded number of rounds.
    const QString result = VariableFormatValueText(valid(2, QStringLiteral("<v.s>x")), QStringLiteral("<v.s>"));
    EXPECT_TRUE(result.startsWith(QStringLiteral("<v.s>")));
    // Each round replaces the leading "<v.s>" with "<v.s>x" and adds one "x", so 64 of them stand
    // for 64 rounds. Changing the limit of the engine breaks this line.
    EXPECT_EQ(result.count(QLatin1Char('x')), 64);
    // A doubling text stays bounded too.
    const QString doubled = VariableFormatValueText(valid(2, QStringLiteral("<v.s><v.s>")), QStringLiteral("<v.s>"));
    // A round replaces one placeholder of 5 characters with a text of 10, so the result grows by 5
    // a round instead of doubling. With the same 64 rounds that makes 5 + 64 * 5 = 325 characters.
    EXPECT_LT(doubled.size(), 1000);
}

// A template that is one placeholder gives the parsed text itself: a long
// received text is kept once, not copied for display.
TEST_F(TemplateFixture, WholeTemplatePlaceholderKeepsTheTextItself)
{
    const QString text(100000, u'x');
    const QString shown = VariableFormatValueText(valid(1, text), QStringLiteral("<v.s>"));
    EXPECT_EQ(shown, text);
    // Equal content would hold for a copy too; isSharedWith checks that both strings use the same
    // buffer through Qt's implicit sharing.
    EXPECT_TRUE(shown.isSharedWith(text));
    // A character behind the placeholder, or the change of case by capital V, needs a new string,
    // so the shortcut must not catch these two templates.
    EXPECT_EQ(VariableFormatValueText(valid(1, QStringLiteral("ab")), QStringLiteral("<v.s>!")), QStringLiteral("ab!"));
    EXPECT_EQ(VariableFormatValueText(valid(1, QStringLiteral("ab")), QStringLiteral("<V.s>")), QStringLiteral("AB"));
}

TEST_F(TemplateFixture, NumberFormatsFollowTheRegionalSettings)
{
    TVariableFormatSettings::SetDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The decimal sign follows the locale, but the thousands are not grouped, although QLocale by
    // default would write "1,234.50" here.
    EXPECT_EQ(VariableFormatValueText(valid(1234.5), QStringLiteral("<v>")), QStringLiteral("1234.50"));
    EXPECT_EQ(VariableFormatValueText(valid(0, {}, 0.5), QStringLiteral("<v.p>")), QStringLiteral("50%"));
    // The date placeholders keep their fixed pattern.
    EXPECT_EQ(VariableFormatValueText(valid(45306.5), QStringLiteral("<v.d>")), QStringLiteral("15.01.2024"));
}

TEST_F(TemplateFixture, KeptTextFollowsValueTemplateAndSettings)
{
    // Each input of the text in turn changes, and the kept text with it.
    TVariableTextMemo memo;
    TVariableValue v = valid(21.456, QStringLiteral("p"), 0.5);
    EXPECT_EQ(memo.FormatValueText(v, QStringLiteral("<v.1> <v.s> <v.p>")), QStringLiteral("21,5 p 50%"));
    // A repeat with unchanged inputs must give the same text, whether it was kept or formatted
    // anew.
    EXPECT_EQ(memo.FormatValueText(v, QStringLiteral("<v.1> <v.s> <v.p>")), QStringLiteral("21,5 p 50%"));
    // Negative zero must print without a minus sign.
    v.FloatValue = -0.0;
    EXPECT_EQ(memo.FormatValueText(v, QStringLiteral("<v.1> <v.s> <v.p>")), QStringLiteral("0,0 p 50%"));
    v.Parsed = QStringLiteral("q");
    EXPECT_EQ(memo.FormatValueText(v, QStringLiteral("<v.1> <v.s> <v.p>")), QStringLiteral("0,0 q 50%"));
    v.ScaleValue = 0.25;
    EXPECT_EQ(memo.FormatValueText(v, QStringLiteral("<v.1> <v.s> <v.p>")), QStringLiteral("0,0 q 25%"));
    EXPECT_EQ(memo.FormatValueText(v, QStringLiteral("<v.2>")), QStringLiteral("0,00"));
    // Value and template stay the same across this switch, so a memo comparing only those two
    // would still return "0,00".
    TVariableFormatSettings::SetDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(memo.FormatValueText(v, QStringLiteral("<v.2>")), QStringLiteral("0.00"));
    v.State = vvsError;
    EXPECT_EQ(memo.FormatValueText(v, QStringLiteral("<v.2>")), QStringLiteral("NaN"));
    v.State = vvsValid;
    // NaN is unequal to itself, so a plain comparison never finds it unchanged; an old text must
    // not come back because of that. A valid NaN reads "NAN", which tells it from the "NaN" of the
    // error state just before.
    v.FloatValue = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(memo.FormatValueText(v, QStringLiteral("<v.2>")), QStringLiteral("NAN"));
    EXPECT_EQ(memo.FormatValueText(v, QStringLiteral("<v.b>")), QStringLiteral("Ein"));
}

// A text may hold one decimal separator, comma or dot, and no grouping: "1.234,5" is refused
// rather than read as 1234.5. Blanks around the number are accepted, one inside it is not.
TEST(VariableText, TryTextToFloatAcceptsEitherSeparator)
{
    struct
    {
        const char* Text;
        bool Ok;
        double Value;
    } const cases[] = {
        {"1,5", true, 1.5}, {"1.5", true, 1.5}, {"-12,25", true, -12.25}, {"+3", true, 3},
        {" 7 ", true, 7}, {"1e3", true, 1000}, {"2,5E-1", true, 0.25}, {",5", true, 0.5},
        {"1.234,5", false, 0}, {"1,234.5", false, 0}, {"1 000", false, 0}, {"abc", false, 0},
        {"", false, 0}, {"1e", false, 0}, {"--1", false, 0}, {"0x10", false, 0},
    };
    for (const auto& c : cases)
    {
        // No row expects 42. A refused text must overwrite it with NaN, so a function that leaves
        // its output untouched on failure is caught below.
        double value = 42;
        EXPECT_EQ(VariableTryTextToFloat(QString::fromLatin1(c.Text), value), c.Ok) << c.Text;
        if (c.Ok)
            EXPECT_DOUBLE_EQ(value, c.Value) << c.Text;
        else
            EXPECT_TRUE(std::isnan(value)) << c.Text;
    }
}

TEST(VariableText, TransliterateMapsAccentsAndDropsWideCharacters)
{
    EXPECT_EQ(VariableTransliterate(QStringLiteral("èûé€")), QStringLiteral("eue"));
    EXPECT_EQ(VariableTransliterate(QStringLiteral("ÄÖÜäöüß°")), QStringLiteral("ÄÖÜäöüß°"));
    // Ligatures become two letters, so the result can be longer than the input. "Œ" lies outside
    // Latin-1 like the euro sign above, but it has a mapping and is therefore kept.
    EXPECT_EQ(VariableTransliterate(QStringLiteral("ÆŒæœÅØÇÑÝŸÿ")), QStringLiteral("AEOEaeoeAOCNYYy"));
    // The emoji is a surrogate pair, two UTF-16 units, and both must go; half a pair would leave a
    // broken string.
    EXPECT_EQ(VariableTransliterate(QStringLiteral("a😀b")), QStringLiteral("ab"));
    EXPECT_EQ(VariableTransliterate(QStringLiteral("plain ASCII")), QStringLiteral("plain ASCII"));
}

TEST(VariableText, GeneralFloatText)
{
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(VariableFormatGeneral(1.5, de), QStringLiteral("1,5"));
    EXPECT_EQ(VariableFormatGeneral(1.5, en), QStringLiteral("1.5"));
    EXPECT_EQ(VariableFormatGeneral(-20, de), QStringLiteral("-20"));
    EXPECT_EQ(VariableFormatGeneral(0.1, de), QStringLiteral("0,1"));
    // The exponent has neither a plus sign nor leading zeros. Small numbers stay in plain notation
    // at 0.00001 and have switched to the exponent by 1.5e-7.
    EXPECT_EQ(VariableFormatGeneral(1e20, de), QStringLiteral("1E20"));
    EXPECT_EQ(VariableFormatGeneral(0.00001, de), QStringLiteral("0,00001"));
    EXPECT_EQ(VariableFormatGeneral(1.5e-7, de), QStringLiteral("1,5E-7"));
    EXPECT_EQ(VariableFormatGeneral(123456789012345.0, de), QStringLiteral("123456789012345"));
    EXPECT_EQ(VariableFormatGeneral(0, de), QStringLiteral("0"));
}

TEST(VariableText, ISO8601Texts)
{
    double v = 0;
    ASSERT_TRUE(VariableTryISO8601ToDateTime(QStringLiteral("2024-01-15T12:00:00Z"), v));
    EXPECT_DOUBLE_EQ(v, 45306.5);
    // 13:00 at +01:00 is 12:00 UTC, so the result is in UTC. The assertion matters because v still
    // holds 45306.5 from the call before, and a failed parse could pass unnoticed.
    ASSERT_TRUE(VariableTryISO8601ToDateTime(QStringLiteral("2024-01-15T13:00:00+01:00"), v));
    EXPECT_DOUBLE_EQ(v, 45306.5);
    ASSERT_TRUE(VariableTryISO8601ToDateTime(QStringLiteral("2024-01-15T12:00:00.500Z"), v));
    // Half a second is about 5.8e-6 days; the tolerance of 1e-9 days is under 0.1 ms, so lost
    // milliseconds would show.
    EXPECT_NEAR(v, 45306.5 + 0.5 / 86400, 1e-9);
    EXPECT_FALSE(VariableTryISO8601ToDateTime(QStringLiteral("15.01.2024"), v));
    EXPECT_FALSE(VariableTryISO8601ToDateTime(QStringLiteral("gestern"), v));
}

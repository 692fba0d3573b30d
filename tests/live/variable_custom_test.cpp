// Custom variables end to end: data types, rules and presets, parse modes,
// the watch list texts and storage.
#include "live/custom_variable.h"
#include "controls/list_view.h"
#include "live/evaluation.h"
#include "live/value_text.h"
#include "model/document_reader.h"
#include "model/document_writer.h"

#include <QDateTime>
#include <QHeaderView>
#include <QPainter>
#include <QSet>
#include <QTreeView>
#include <gtest/gtest.h>
#include <thread>
#include <ctime>
#include <cmath>
#include <memory>

namespace
{
// Items are released through TItem::Free instead of delete. The same deleter serves the variables
// and the rule lists that tests create on their own.
struct ItemDeleter
{
    void operator()(TItem* aItem) const { TItem::Free(aItem); }
};
using VariablePtr = std::unique_ptr<TResourceCustomVariable, ItemDeleter>;

class CustomVariable : public ::testing::Test
{
protected:
    // The regional settings come before the variable, so every text it formats from its
    // construction on uses the German locale.
    void SetUp() override
    {
        TVariableFormatSettings::SetDefault(QLocale(QLocale::German, QLocale::Germany));
        TVariableFormatSettings::SetProgram(QLocale(QLocale::German, QLocale::Germany));
        fVariable.reset(new TResourceCustomVariable());
    }
    // The clock and the log handler are static, and the tests install lambdas that capture their
    // locals by reference. Left in place, they would be called by the next test after those locals
    // are gone.
    void TearDown() override
    {
        fVariable.reset();
        TResourceVariable::SetClock(nullptr);
        TItem::SetLogHandler(nullptr);
    }
    // Sends a payload through the full path of parsing, rules and formatting. The result refers to
    // the variable's current value and is no snapshot, so read it before the next payload arrives
    // or a setter recomputes it.
    const TVariableValue& receive(const QString& aPayload)
    {
        fVariable->DoValueChange(aPayload, false);
        return fVariable->Value();
    }
    // The list belongs to the variable; tests change it in place and must not free it.
    TResourceEvaluationList* rules() { return fVariable->Evaluations(); }

    VariablePtr fVariable;
};
} // namespace

// These are the values of the constructor. They differ from what loading a document with missing
// keys gives, as SaveAndLoad shows: there the type is digital and the custom maximum is 0 instead
// of 100.
TEST_F(CustomVariable, DefaultsOfANewVariable)
{
    EXPECT_EQ(fVariable->DataType(), vdtAnalog);
    EXPECT_EQ(fVariable->AnalogLimitMode(), almPercent);
    EXPECT_EQ(fVariable->AnalogCorrectionCustomInput1(), 1);
    EXPECT_EQ(fVariable->AnalogLimitCustomMaximum(), 100);
    EXPECT_EQ(fVariable->AnalogDirectionCustomSignZeroTolerance(), 1);
    // Even a new list holds one rule, the default that applies when no other rule matches.
    ASSERT_EQ(rules()->Count(), 1);
    EXPECT_EQ(rules()->Get(0)->GetCompareMode(), ecmDefault);
    EXPECT_EQ(fVariable->Value().State, vvsValid);
    EXPECT_EQ(fVariable->UsedTextFormat(), QStringLiteral("<v>"));
    EXPECT_EQ(fVariable->GetCategory(), QStringLiteral("Variable"));
    EXPECT_EQ(fVariable->GetDefaultName(), QStringLiteral("Neue Variable"));
}

// The rule list of the variable editor: an owner-drawn report list view.
TEST_F(CustomVariable, RuleRowsDrawTheirTextsAndTheLEDColour)
{
    TResourceEvaluation* rule = TResourceEvaluation::CreateManual(ecmStrEqual, QStringLiteral("on"), vvsValid, QStringLiteral("An"));
    rules()->AddToEnd(rule);
    rule->SetLEDColor(vkcRed);
    TListView view;
    view.SetViewStyle(vsReport);
    view.SetOwnerData(true);
    view.SetOwnerDraw(true);
    int column = 0;
    for (int i = 0; i < 8; ++i)
        view.Columns().Set(column, QString::number(i), 0, 90);
    // Without this the last column would take up the rest of the 800 pixels. Eight columns of 90
    // end at 720, and the cell cut-outs below rely on that fixed width.
    view.Header()->setStretchLastSection(false);
    view.resize(800, 100);
    // The row is painted into an image filled with white, so a second colour in a cell proves that
    // something was drawn there.
    QImage row(800, 20, QImage::Format_RGB32);
    row.fill(Qt::white);
    {
        // The painter lives in its own block, so painting on the image has ended before its pixels
        // are read.
        QPainter canvas(&row);
        rules()->DrawListViewItem(&view, &canvas, rule, row.rect(), false, false);
    }
    auto cell = [&](int aColumn) { return row.copy(aColumn * 90, 0, 90, row.height()); };
    auto colours = [](const QImage& aImage) {
        QSet<QRgb> found;
        for (int y = 0; y < aImage.height(); ++y)
            for (int x = 0; x < aImage.width(); ++x)
                found.insert(aImage.pixel(x, y));
        return found;
    };
    // Compare mode and compare value are written; the LED column shows a red disc.
    EXPECT_GT(colours(cell(0)).size(), 1);
    EXPECT_GT(colours(cell(1)).size(), 1);
    EXPECT_TRUE(colours(cell(7)).contains(qRgb(255, 0, 0)));
    // The neighbouring column must stay free of red, which ties the disc to its own column.
    EXPECT_FALSE(colours(cell(6)).contains(qRgb(255, 0, 0)));
}

// The scale is the position between the limits, 0 to 100 at first: 12.5 gives 0.125. Input beyond
// a limit is cut to it, so 120 becomes 100, and a text that is no number gives an invalid value
// with scale 0.
TEST_F(CustomVariable, AnalogTextsAndScale)
{
    EXPECT_EQ(receive(QStringLiteral("12,5")).StrValue, QStringLiteral("12,50"));
    EXPECT_EQ(receive(QStringLiteral("12.5")).FloatValue, 12.5);
    EXPECT_DOUBLE_EQ(fVariable->Value().ScaleValue, 0.125);
    const TVariableValue& bad = receive(QStringLiteral("abc"));
    EXPECT_EQ(bad.State, vvsInvalid);
    EXPECT_EQ(bad.StrValue, QStringLiteral("NaN"));
    EXPECT_EQ(bad.ScaleValue, 0);
    EXPECT_EQ(receive(QStringLiteral("120")).FloatValue, 100);
    fVariable->SetAnalogLimitMode(almCustom);
    fVariable->SetAnalogLimitCustomMinimum(-100);
    // The limits are now -100 and 100, and the zero tolerance still has its default of 1. The
    // scale runs from the tolerance to the limit on either side: 0.5 lies within it and gives 0,
    // 50 gives (50 - 1) / (100 - 1) = 49/99, and -100 gives -1.
    fVariable->SetAnalogDirectionMode(admAutomaticSign);
    EXPECT_EQ(receive(QStringLiteral("0.5")).ScaleValue, 0);
    EXPECT_NEAR(receive(QStringLiteral("50")).ScaleValue, 49.0 / 99.0, 1e-12);
    EXPECT_EQ(receive(QStringLiteral("-100")).ScaleValue, -1);
    // <v.p> prints the scale and <v.1> the number. Both read -100 here, because the scale of -1 is
    // shown as a percentage.
    fVariable->SetTextFormat(QStringLiteral("<v.1> (<v.p>)"));
    EXPECT_EQ(receive(QStringLiteral("-100")).StrValue, QStringLiteral("-100,0 (-100%)"));
}

// Without rules the payload is matched against known words, ignoring case and surrounding blanks;
// "2" is none of them and becomes invalid.
TEST_F(CustomVariable, DigitalWordsAndRules)
{
    fVariable->SetDataType(vdtDigital);
    EXPECT_EQ(receive(QStringLiteral(" on ")).StrValue, QStringLiteral("Ein"));
    EXPECT_EQ(fVariable->Value().FloatValue, 1);
    EXPECT_EQ(receive(QStringLiteral("Off")).StrValue, QStringLiteral("Aus"));
    EXPECT_EQ(fVariable->Value().FloatValue, 0);
    EXPECT_EQ(receive(QStringLiteral("2")).State, vvsInvalid);
    EXPECT_EQ(fVariable->Value().StrValue, QStringLiteral("Ungültig"));

    // With rules in use the words are not consulted.
    TResourceEvaluation* one = TResourceEvaluation::CreateManual(ecmStrEqual, QStringLiteral("1"), vvsValid, QString());
    one->SetTargetValueDigital(true);
    one->SetLEDColor(vkcGreen);
    // The insert position asked for at the last item lies before it, since the default rule has to
    // stay at the end. The new rule therefore gets index 0.
    rules()->Insert(one, rules()->GetInsertPosition(rules()->LastItem()));
    ASSERT_EQ(rules()->IndexOf(one), 0);
    // With an error state on the default rule, a payload that matches no rule can be told from one
    // the words would accept: "on" now gives an error and NaN.
    static_cast<TResourceEvaluation*>(rules()->LastItem())->SetValueState(vvsError);
    fVariable->SetEvaluationsActive(true);
    const TVariableValue& on = receive(QStringLiteral("on"));
    EXPECT_EQ(on.State, vvsError);
    EXPECT_TRUE(std::isnan(on.FloatValue));
    EXPECT_EQ(on.StrValue, QStringLiteral("Fehler"));
    // "1" matches the first rule, which supplies everything: the digital target value as number 1
    // and scale 1, and the LED colour that the variable then reports as its own.
    const TVariableValue& digit = receive(QStringLiteral("1"));
    EXPECT_EQ(digit.State, vvsValid);
    EXPECT_EQ(digit.FloatValue, 1);
    EXPECT_EQ(digit.ScaleValue, 1);
    EXPECT_EQ(digit.LEDColor, vkcGreen);
    EXPECT_EQ(fVariable->GetLEDColor(), vkcGreen);
    EXPECT_EQ(digit.StrValue, QStringLiteral("Ein"));
    QString text;
    // Column 3 holds the target value, shown as the word for the data type, and column 7 the name
    // of the LED colour.
    ASSERT_TRUE(one->GetColumnText(0, 3, text));
    EXPECT_EQ(text, QStringLiteral("Ein"));
    ASSERT_TRUE(one->GetColumnText(0, 7, text));
    EXPECT_EQ(text, QStringLiteral("Grün"));
}

TEST_F(CustomVariable, WeatherPresetAndItsRules)
{
    fVariable->SetDataType(vdtWeather);
    EXPECT_FALSE(fVariable->GetEvaluationsActiveEditable());
    EXPECT_TRUE(fVariable->UsedEvaluationsActive()); // even with the switch off
    // The preset makes 18 rules, one for each weather value, and ends with the default rule, which
    // gives 19.
    rules()->BuildOpenWeatherMap(nullptr);
    ASSERT_EQ(rules()->Count(), 19);
    // The index of a rule equals the number of its weather value; the scale below builds on that
    // order.
    for (int i = 0; i < 18; ++i)
    {
        EXPECT_EQ(rules()->Get(i)->GetCompareMode(), ecmStrEqual);
        EXPECT_EQ(rules()->Get(i)->TargetValueWeather(), TTargetValueWeather(i));
    }
    EXPECT_EQ(rules()->Get(18)->GetCompareMode(), ecmDefault);
    EXPECT_EQ(rules()->Get(18)->ValueState(), vvsInvalid);

    const TVariableValue& rain = receive(QStringLiteral("10n"));
    EXPECT_EQ(rain.State, vvsValid);
    EXPECT_EQ(rain.FloatValue, double(tvwNightRain));
    EXPECT_EQ(rain.StrValue, QStringLiteral("Regen"));
    // Night rain is value 11 and the last value is 17, so the scale is the value's index divided
    // by the highest index.
    EXPECT_DOUBLE_EQ(rain.ScaleValue, 11.0 / 17.0);
    EXPECT_EQ(receive(QStringLiteral("50d")).StrValue, QStringLiteral("Nebel"));
    // A code without a rule falls to the default rule, whose state is invalid; its number is then
    // NaN rather than some weather value.
    const TVariableValue& unknown = receive(QStringLiteral("99x"));
    EXPECT_EQ(unknown.State, vvsInvalid);
    EXPECT_EQ(unknown.StrValue, QStringLiteral("Unbekannt"));
    EXPECT_TRUE(std::isnan(unknown.FloatValue));

    // A weather rule with an error state gives NaN to its template.
    rules()->Get(0)->SetValueState(vvsError);
    // The target text of a rule is itself a template. The error state makes <v> print "NaN"
    // although the rule has a weather value.
    rules()->Get(0)->SetTargetText(QStringLiteral("<v>"));
    EXPECT_EQ(receive(QStringLiteral("01d")).StrValue, QStringLiteral("NaN"));
    QString text;
    ASSERT_TRUE(rules()->Get(1)->GetColumnText(0, 3, text));
    EXPECT_EQ(text, QStringLiteral("Nacht - Klar"));
}

// The 14 rules are thirteen wind forces, 0 to 12, and the default rule. The limit mode is switched
// along with the unit of the preset, so the payload, its limits and the thresholds are all in the
// same unit.
TEST_F(CustomVariable, BeaufortPresetBoundaries)
{
    fVariable->SetEvaluationsActive(true);
    rules()->BuildBeaufortscala(nullptr, wsuKnots);
    ASSERT_EQ(rules()->Count(), 14);
    EXPECT_EQ(rules()->Get(12)->GetCompareMode(), ecmFloatValueGreaterEqual);
    EXPECT_EQ(rules()->Get(12)->CompareValue(), QStringLiteral("63"));
    fVariable->SetAnalogLimitMode(almWindSpeedKnots);
    EXPECT_EQ(receive(QStringLiteral("62")).StrValue, QStringLiteral("Orkanart.Sturm"));
    EXPECT_EQ(receive(QStringLiteral("63")).StrValue, QStringLiteral("Orkan"));
    EXPECT_EQ(receive(QStringLiteral("0")).StrValue, QStringLiteral("Stille"));
    EXPECT_EQ(receive(QStringLiteral("-1")).StrValue, QStringLiteral("Stille")); // limited to 0
    // A text that is no number matches none of the wind rules and reaches the default rule at the
    // end.
    EXPECT_EQ(receive(QStringLiteral("Sturm")).StrValue, QStringLiteral("Unbekannt"));
    rules()->BuildBeaufortscala(nullptr, wsuKilometerPerHour);
    fVariable->SetAnalogLimitMode(almWindSpeedKilometerPerHour);
    // Building again discards the rules in knots: there 116 is above 63 and would already read
    // "Orkan".
    EXPECT_EQ(receive(QStringLiteral("116")).StrValue, QStringLiteral("Orkanart.Sturm"));
    EXPECT_EQ(receive(QStringLiteral("117")).StrValue, QStringLiteral("Orkan"));
    rules()->BuildBeaufortscala(nullptr, wsuMeterPerSecond);
    fVariable->SetAnalogLimitMode(almWindSpeedMeterPerSecond);
    EXPECT_EQ(receive(QStringLiteral("12")).StrValue, QStringLiteral("Starker Wind"));
    // The rule list shows no target value for analog variables.
    QString text;
    ASSERT_TRUE(rules()->Get(0)->GetColumnText(0, 3, text));
    EXPECT_EQ(text, QString());
}

TEST_F(CustomVariable, TextAndDateTime)
{
    fVariable->SetDataType(vdtText);
    // A text variable has no number of its own: the empty text counts as 0 and "abc" as 1.
    EXPECT_EQ(receive(QString()).FloatValue, 0);
    EXPECT_EQ(receive(QStringLiteral("abc")).FloatValue, 1);
    EXPECT_EQ(fVariable->Value().StrValue, QStringLiteral("abc"));
    fVariable->SetDataType(vdtDateTimeISO8601);
    const TVariableValue& dt = receive(QStringLiteral("2024-01-15T12:00:00Z"));
    EXPECT_EQ(dt.State, vvsValid);
    // A valid date has no limits to be placed between; its scale is simply 1.
    EXPECT_EQ(dt.ScaleValue, 1);
    EXPECT_EQ(dt.StrValue, QStringLiteral("15.01.2024 12:00:00"));
    EXPECT_EQ(receive(QStringLiteral("morgen")).State, vvsInvalid);
}

TEST_F(CustomVariable, ParseModesAndTransliteration)
{
    QStringList logged;
    // Keeps the function and the event text and ignores the third argument, so the assertions can
    // check the origin and the start of a message.
    TItem::SetLogHandler([&logged](const QString& aFunction, const QString& aEvent, const QString&) {
        logged << aFunction + QLatin1Char(':') + aEvent;
    });
    fVariable->SetDataType(vdtText);
    // The euro sign has no mapping and is dropped, which leaves the blank before it at the end of
    // the text.
    EXPECT_EQ(receive(QStringLiteral("Café crème €")).Parsed, QStringLiteral("Cafe creme "));
    fVariable->SetSubscribeParseMode(vpmJSONDirect); // reparses the stored text: not JSON, logged
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().startsWith(QStringLiteral("JSONToValue:The String \"Café")));
    // The log keeps the accent of the payload, while the error text that becomes the value goes
    // through the transliteration and reads "Cafe".
    EXPECT_TRUE(fVariable->Value().Parsed.startsWith(QStringLiteral("The String \"Cafe")));
    fVariable->SetSubscribeJSONPath(QStringLiteral("a.b"));
    // The path setter above reparsed the stored text, which is still not JSON, so the log is
    // emptied before the messages are counted again.
    logged.clear();
    EXPECT_EQ(receive(QStringLiteral(R"({"a":{"b":1}})")).Parsed, QStringLiteral("1"));
    fVariable->SetSubscribeJSONPath(QStringLiteral("a"));
    EXPECT_EQ(fVariable->Value().Parsed, QStringLiteral("{\r\n    \"b\": 1\r\n}")); // reparsed by the setter
    // An empty payload is no JSON error: it gives an empty text and logs nothing.
    EXPECT_EQ(receive(QString()).Parsed, QString());
    EXPECT_TRUE(logged.isEmpty());
    // The stored payload is empty at this point, so the reparse by the setter logs nothing. The
    // single entry counted below comes from the payload received next.
    fVariable->SetSubscribeJSONPath(QStringLiteral("c"));
    receive(QStringLiteral(R"({"a":{"b":1}})"));
    EXPECT_EQ(fVariable->Value().Parsed, QStringLiteral("Path \"c\" not found in JSON Object \"{\"a\":{\"b\":1}}\""));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().startsWith(QStringLiteral("JSONToValue:Path")));

    // The analog type turns an error text invalid.
    fVariable->SetDataType(vdtAnalog);
    EXPECT_EQ(fVariable->Value().State, vvsInvalid);
}

TEST_F(CustomVariable, LogRowShowsTheStartOfALongPayloadAndItsLength)
{
    QStringList logged;
    TItem::SetLogHandler([&logged](const QString&, const QString& aEvent, const QString&) { logged << aEvent; });
    fVariable->SetDataType(vdtText);
    fVariable->SetSubscribeParseMode(vpmJSONDirect);
    const QString payload = QStringLiteral("x").repeated(100000);
    receive(payload);
    TItem::SetLogHandler(nullptr);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_LT(logged[0].size(), 400);
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("The String \"xxx")));
    // The cut is made in the quoted payload only. The closing words of the message survive, and
    // the full length in brackets replaces what was left out.
    EXPECT_TRUE(logged[0].endsWith(QStringLiteral("... (100000 characters)\" is not a valid JSON data!"))) << logged[0].right(80).toStdString();
    // The value itself keeps the whole text.
    EXPECT_EQ(fVariable->Value().Parsed.size(), payload.size() + 39);
}

TEST_F(CustomVariable, TestValuesChangeTimesAndWatchColumns)
{
    double now = 45306.5;
    // The lambda reads now by reference, so adding to it moves the time of the variable without
    // waiting.
    TResourceVariable::SetClock([&now] { return now; });
    EXPECT_EQ(fVariable->ValueChangeTimeInfo(), QStringLiteral("noch nie geändert"));
    receive(QStringLiteral("42"));
    EXPECT_EQ(fVariable->SourceData(), QStringLiteral("42"));
    EXPECT_EQ(fVariable->ValueChangeTime(), now);
    // 90 seconds are reported as 1 minute: the age is cut to whole minutes, not rounded up.
    now += 90.0 / 86400;
    EXPECT_EQ(fVariable->ValueChangeTimeInfo(), QStringLiteral("vor 1 Minute geändert"));

    // A test value changes only what is shown. The last received text and its time stay, so trying
    // out a value does not pass for real data.
    fVariable->DoTest(QStringLiteral("7"));
    EXPECT_EQ(fVariable->Value().FloatValue, 7);
    EXPECT_EQ(fVariable->SourceData(), QStringLiteral("42"));
    EXPECT_EQ(fVariable->ValueChangeTime(), 45306.5);

    // The overload for numbers stores a text too, written with the decimal comma. It counts as a
    // received value and takes the current time, 12:01:30, which the time column shows below.
    fVariable->DoValueChange(1.5, false);
    EXPECT_EQ(fVariable->SourceData(), QStringLiteral("1,5"));
    EXPECT_EQ(fVariable->Value().FloatValue, 1.5);

    QString text;
    ASSERT_TRUE(fVariable->GetColumnText(3, 4, text));
    EXPECT_EQ(text, QStringLiteral("1,500"));
    ASSERT_TRUE(fVariable->GetColumnText(3, 7, text));
    EXPECT_EQ(text, QStringLiteral("12:01:30.000"));
    // An invalid value leaves the number column empty but the percent column at "0%". The text
    // column gives the word for the state, not the "NaN" that the template <v> yields.
    receive(QStringLiteral("x"));
    ASSERT_TRUE(fVariable->GetColumnText(3, 4, text));
    EXPECT_EQ(text, QString());
    ASSERT_TRUE(fVariable->GetColumnText(3, 5, text));
    EXPECT_EQ(text, QStringLiteral("0%"));
    ASSERT_TRUE(fVariable->GetColumnText(3, 3, text));
    EXPECT_EQ(text, QStringLiteral("Ungültig"));
    // There is no column 8, and the function reports that through its result.
    EXPECT_FALSE(fVariable->GetColumnText(3, 8, text));

    // The startup value takes effect at once: it replaces the stored text and is evaluated like a
    // payload.
    fVariable->SetStartupValue(QStringLiteral("33"));
    EXPECT_EQ(fVariable->SourceData(), QStringLiteral("33"));
    EXPECT_EQ(fVariable->Value().FloatValue, 33);
}

TEST_F(CustomVariable, RuleListKeepsItsDefaultRule)
{
    auto* last = static_cast<TResourceEvaluation*>(rules()->LastItem());
    // The default rule can be neither removed nor moved up, as rules below it would lie behind the
    // one that accepts everything.
    EXPECT_FALSE(static_cast<TResourceEvaluation*>(last)->UserOperationAllowed(uoRemove, nullptr));
    EXPECT_FALSE(static_cast<TResourceEvaluation*>(last)->UserOperationAllowed(uoMoveUp, nullptr));
    TResourceEvaluation* rule = TResourceEvaluation::CreateManual(ecmStrEmpty, QString(), vvsValid, QString());
    rules()->Insert(rule, rules()->GetInsertPosition(last));
    EXPECT_EQ(rules()->IndexOf(rule), 0);
    // Moving down would put this rule behind the default, so it is refused although a row follows.
    EXPECT_FALSE(rule->UserOperationAllowed(uoMoveDown, nullptr));
    rule->SetCompareMode(ecmDefault); // refused: only the last rule is the default
    EXPECT_EQ(rule->GetCompareMode(), ecmStrEmpty);

    // A loaded list: the stored middle default rule moves to the end.
    std::unique_ptr<TResourceEvaluationList, ItemDeleter> loaded(new TResourceEvaluationList());
    TDocumentReader().LoadFromJSONString(*loaded, QStringLiteral(R"({"Object":{"Classname":"TResourceEvaluationList","Items":[
        {"Classname":"TResourceEvaluation","CompareMode":"ecmStrEqual","CompareValue":"a"},
        {"Classname":"TResourceEvaluation","CompareMode":"ecmDefault","TargetText":"sonst"},
        {"Classname":"TResourceEvaluation","CompareMode":"ecmStrContains","CompareValue":"b"}]}})"));
    // The count stays at 3: the stored default is moved and no second one is added, while "a" and
    // "b" keep their order.
    ASSERT_EQ(loaded->Count(), 3);
    EXPECT_EQ(loaded->Get(0)->CompareValue(), QStringLiteral("a"));
    EXPECT_EQ(loaded->Get(1)->GetCompareMode(), ecmStrContains);
    EXPECT_EQ(loaded->Get(2)->TargetText(), QStringLiteral("sonst"));
    EXPECT_EQ(loaded->Get(2)->GetCompareMode(), ecmDefault);

    std::unique_ptr<TResourceEvaluationList, ItemDeleter> empty(new TResourceEvaluationList());
    TDocumentReader().LoadFromJSONString(*empty, QStringLiteral(R"({"Object":{"Classname":"TResourceEvaluationList"}})"));
    // A document without items still ends up with the default rule, so code may rely on a last
    // rule after loading.
    ASSERT_EQ(empty->Count(), 1);
    EXPECT_EQ(empty->Get(0)->GetCompareMode(), ecmDefault);
}

TEST_F(CustomVariable, SaveAndLoad)
{
    fVariable->SetEditName(QStringLiteral("Wind"));
    fVariable->SetDescription(QStringLiteral("Böen"));
    fVariable->SetAnalogLimitMode(almWindSpeedKnots);
    fVariable->SetAnalogCorrectionMode(acmCustom);
    fVariable->SetAnalogCorrectionCustomDestination1(0.1);
    fVariable->SetEvaluationsActive(true);
    rules()->BuildBeaufortscala(nullptr, wsuKnots);
    receive(QStringLiteral("300"));
    const QString shown = fVariable->Value().StrValue;
    QString text;
    ASSERT_TRUE(TDocumentWriter::SaveToJSONString(*fVariable, text, jspFormatted));
    EXPECT_TRUE(text.contains(QStringLiteral("\"DataType\": \"vdtAnalog\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"AnalogLimitMode\": \"almWindSpeedKnots\"")));
    // The order of the keys is part of the stored format: the received text comes before the type,
    // and the switch before its rules.
    EXPECT_LT(text.indexOf(QStringLiteral("\"SourceData\"")), text.indexOf(QStringLiteral("\"DataType\"")));
    EXPECT_LT(text.indexOf(QStringLiteral("\"EvaluationsActive\"")), text.indexOf(QStringLiteral("\"Evaluations\":")));

    VariablePtr loaded(new TResourceCustomVariable());
    TDocumentReader().LoadFromJSONString(*loaded, text);
    EXPECT_EQ(loaded->EditName(), QStringLiteral("Wind"));
    EXPECT_EQ(loaded->Description(), QStringLiteral("Böen"));
    EXPECT_EQ(loaded->AnalogCorrectionCustomDestination1(), 0.1);
    // The stored rules replace the one the constructor made; otherwise there would be 15.
    EXPECT_EQ(loaded->Evaluations()->Count(), 14);
    EXPECT_EQ(loaded->SourceData(), QStringLiteral("300"));
    // The value is recomputed when the project is attached to the user interface.
    loaded->Notification(NotificationCode::AttachUserInterface, nullptr, nullptr, nullptr);
    EXPECT_EQ(loaded->Value().StrValue, shown);

    // Missing keys: the first value of each enumeration, 0, and a tolerance of 1.
    VariablePtr bare(new TResourceCustomVariable());
    TDocumentReader().LoadFromJSONString(*bare, QStringLiteral(R"({"Object":{"Classname":"TResourceCustomVariable"}})"));
    EXPECT_EQ(bare->DataType(), vdtDigital);
    EXPECT_EQ(bare->AnalogCorrectionCustomInput1(), 0);
    EXPECT_EQ(bare->AnalogLimitCustomMaximum(), 0);
    EXPECT_EQ(bare->AnalogDirectionCustomSignZeroTolerance(), 1);
    // The list key is missing as well, yet the default rule is there.
    ASSERT_EQ(bare->Evaluations()->Count(), 1);
}

TEST(VariableClock, NowIsTheLocalTime)
{
    // Passing null returns to the real clock. Two seconds of tolerance cover the time between the
    // two readings.
    TResourceVariable::SetClock(nullptr);
    const double expected = VariableDateTimeFromQt(QDateTime::currentDateTime());
    EXPECT_NEAR(TResourceVariable::Now(), expected, 2.0 / 86400);
}

// The first reading of a thread already has the zone's offset (a zone an hour
// or two away from UTC, whatever zone the test runs in).
TEST(VariableClock, FirstReadingOfAThreadIsLocalTime)
{
    TResourceVariable::SetClock(nullptr);
    const QByteArray oldZone = qgetenv("TZ");
    // Kept apart from the content, because qgetenv returns an empty array both for an unset
    // variable and for an empty one.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library takes over a changed TZ only when it reads the environment again; tzset makes
    // it do so.
    tzset();
    double now = 0, expected = 0;
    // A new thread has not read the clock before, so an offset set up per thread must be right at
    // its first use. The join makes both results complete before they are compared.
    std::thread([&] {
        now = TResourceVariable::Now();
        expected = VariableDateTimeFromQt(QDateTime::currentDateTime());
    }).join();
    const double offsetHours = (expected - VariableDateTimeFromQt(QDateTime::currentDateTimeUtc())) * 24;
    // The environment belongs to the whole process, so the old zone, or its absence, is restored
    // before the checks and the C library is told once more.
    if (hadZone)
        qputenv("TZ", oldZone);
    else
        qunsetenv("TZ");
    tzset();
    EXPECT_NEAR(offsetHours, 1.5, 0.6); // the zone took effect: one or two hours
    EXPECT_NEAR(now, expected, 2.0 / 86400);
}

// The style model against headless Chromium's computed values for the same
// declarations (tests/data/css/chromium_reference.json, made by
// scripts/gen_css_reference.py). Rounded values may differ by one unit.
//
// Intended differences, not compared:
// - "3ex": an ex is half an em here; Chromium measures the font's x-height.
// - Border widths given as keywords ("thin", "medium") stay keywords in the
//   property set; they become pixels in the box conversion.
// - Background positions keep their keywords ("center top "); they are
//   compared after turning keywords into the percentages CSS gives them.
#include "html/style/style_attributes.h"
#include "html/style/style_values.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace {

// Reads and parses the fixture anew on every call. A file that can't be opened and text that isn't
// a JSON object both end as an empty object, so the tests assert that what they take from it isn't
// empty; otherwise their loops would run zero times and pass.
QJsonObject Reference()
{
    QFile F(QStringLiteral(VESK_TEST_DATA_DIR "/css/chromium_reference.json"));
    if (!F.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(F.readAll()).object();
}

struct TRgba
{
    int R = 0, G = 0, B = 0;
    double A = 1;
};

// Takes the comma form that the reference data holds, such as "rgba(0, 0, 0, 0.5)". Without a
// match it returns false and leaves C as it was, at opaque black for a fresh TRgba.
bool ParseCssRgb(const QString& S, TRgba& C)
{
    static const QRegularExpression Re(
        QStringLiteral(R"(rgba?\((\d+),\s*(\d+),\s*(\d+)(?:,\s*([\d.]+))?\))"));
    const auto M = Re.match(S);
    if (!M.hasMatch())
        return false;
    C.R = M.captured(1).toInt();
    C.G = M.captured(2).toInt();
    C.B = M.captured(3).toInt();
    // The fourth group is empty for "rgb(1, 2, 3)", which means opaque.
    C.A = M.captured(4).isEmpty() ? 1.0 : M.captured(4).toDouble();
    return true;
}

// The ASSERT lines leave this helper, not the test that calls it, so one unreadable colour is
// reported and the caller's loop goes on with the next.
void ExpectSameColor(const QString& Ours, const QString& Theirs, const QString& What)
{
    TRgba Ref;
    ASSERT_TRUE(ParseCssRgb(Theirs, Ref)) << What.toStdString() << ": " << Theirs.toStdString();
    ThtColor C;
    uint8_t Alpha;
    ASSERT_TRUE(TryParseColor(Ours, false, C, Alpha)) << What.toStdString();
    // A fully transparent reference has to come out as clNone. The channels are not compared then,
    // whatever Chromium lists for them.
    if (Ref.A == 0) {
        EXPECT_EQ(C, clNone) << What.toStdString();
        return;
    }
    EXPECT_NEAR(GetRValue(C), Ref.R, 1) << What.toStdString();
    EXPECT_NEAR(GetGValue(C), Ref.G, 1) << What.toStdString();
    EXPECT_NEAR(GetBValue(C), Ref.B, 1) << What.toStdString();
    // The reference alpha is a fraction and ours is a byte: 0.5 becomes 127.5, which accepts 127
    // or 128.
    EXPECT_NEAR(Alpha, Ref.A * 255, 1) << What.toStdString();
}

// A computed length in pixels ("37.7953px") against ours.
void ExpectSameLength(const QString& Ours, const QString& Theirs, const QString& What)
{
    ASSERT_TRUE(Theirs.endsWith(QLatin1String("px"))) << What.toStdString();
    const double Ref = Theirs.chopped(2).toDouble();
    // -99999 marks text that was not read as a length. It is ruled out before the subtraction, so
    // that such a failure shows as its own message and not as a huge difference.
    const int Px = ConvertLengthToPixels(Ours, false, 300, 16, 8, -99999, 96);
    ASSERT_NE(Px, -99999) << What.toStdString() << " = " << Ours.toStdString();
    // Our pixels are whole numbers, so a reference of 37.7953 accepts 37 as well as 38.
    EXPECT_LE(std::abs(Px - Ref), 1.0) << What.toStdString() << " = " << Ours.toStdString() << ": " << Px << " vs " << Ref;
}

class TCapture : public THtmlStyleParser
{
public:
    TCapture() : THtmlStyleParser(false) {}
    // Overrides the step that receives the finished longhands, so ProcessDeclaration can be run
    // without a property set. A longhand delivered twice keeps its last value.
    void ProcessProperty(const QString& Prop, const QString& Value, bool) override { Out[Prop] = Value; }
    std::map<QString, QString> Out;
};

// Background position keywords as CSS reads them: one value means "and center".
QString NormalisePosition(const QString& S)
{
    QStringList W = S.simplified().split(u' ', Qt::SkipEmptyParts);
    auto IsY = [](const QString& T) { return T == QLatin1String("top") || T == QLatin1String("bottom"); };
    auto IsX = [](const QString& T) { return T == QLatin1String("left") || T == QLatin1String("right"); };
    // The append must come before W[0] is overwritten, as both look at the original word: "top"
    // gives "center top" and "left" gives "left center". The other way round, "top" would end as
    // "center center".
    if (W.size() == 1)
        W.append(IsY(W[0]) ? W[0] : QStringLiteral("center")), W[0] = IsY(W[0]) ? QStringLiteral("center") : W[0];
    // Puts the horizontal word first, which the percentages below rely on: "top left" becomes
    // "left top", and "center left" becomes "left center".
    if (W.size() == 2 && (IsY(W[0]) || IsX(W[1])))
        std::swap(W[0], W[1]);
    // Lengths and percentages pass through unchanged; "center top" becomes "50% 0%".
    for (QString& T : W) {
        if (T == QLatin1String("left") || T == QLatin1String("top"))
            T = QStringLiteral("0%");
        else if (T == QLatin1String("center"))
            T = QStringLiteral("50%");
        else if (T == QLatin1String("right") || T == QLatin1String("bottom"))
            T = QStringLiteral("100%");
    }
    return W.join(u' ');
}

const std::set<QString> cIntendedLengthDifferences = {"3ex"};

TEST(CssChromiumReference, NamedAndFunctionalColours)
{
    const QJsonObject Ref = Reference();
    ASSERT_FALSE(Ref.isEmpty()) << "fixture missing";
    const QJsonObject Colors = Ref.value("colors").toObject();
    // A lower bound on the number of entries, so a fixture cut short fails here instead of testing
    // less.
    ASSERT_GE(Colors.size(), 160);
    for (auto It = Colors.begin(); It != Colors.end(); ++It)
        ExpectSameColor(It.key(), It.value().toString(), It.key());
}

TEST(CssChromiumReference, LengthsAt96Dpi)
{
    const QJsonObject Lengths = Reference().value("lengths").toObject();
    ASSERT_FALSE(Lengths.isEmpty());
    for (auto It = Lengths.begin(); It != Lengths.end(); ++It) {
        if (cIntendedLengthDifferences.count(It.key()))
            continue;
        ExpectSameLength(It.key(), It.value().toString(), It.key());
    }
}

TEST(CssChromiumReference, ShorthandLonghands)
{
    const QJsonArray Cases = Reference().value("shorthands").toArray();
    ASSERT_FALSE(Cases.isEmpty());
    int Compared = 0;
    for (const QJsonValue& V : Cases) {
        const QJsonObject C = V.toObject();
        const QString Decl = C.value("name").toString() + ": " + C.value("value").toString();
        // A new capture for each case, so a longhand left by an earlier case can't satisfy the
        // count check below.
        TCapture P;
        P.ProcessDeclaration(C.value("name").toString(), C.value("value").toString(), false);
        const QJsonObject Computed = C.value("computed").toObject();
        for (auto It = Computed.begin(); It != Computed.end(); ++It) {
            const QString Prop = It.key();
            const QString Theirs = It.value().toString();
            const QString What = Decl + " / " + Prop;
            ASSERT_TRUE(P.Out.count(Prop)) << What.toStdString();
            const QString Ours = P.Out[Prop];
            if (Prop.endsWith(QLatin1String("-color"))) {
                ExpectSameColor(Ours, Theirs, What);
            } else if (Prop.endsWith(QLatin1String("-width")) || Prop.startsWith(QLatin1String("margin")) ||
                       Prop.startsWith(QLatin1String("padding"))) {
                // The continue skips the counter too, so keyword widths don't add to Compared.
                if (Ours == QLatin1String("thin") || Ours == QLatin1String("medium") || Ours == QLatin1String("thick"))
                    continue;
                ExpectSameLength(Ours, Theirs, What);
            } else if (Prop == QLatin1String("background-position")) {
                EXPECT_EQ(NormalisePosition(Ours), Theirs) << What.toStdString();
            } else {
                EXPECT_EQ(Ours, Theirs) << What.toStdString();
            }
            ++Compared;
        }
    }
    // Guards against a run in which most longhands were skipped or the computed objects were
    // empty.
    EXPECT_GT(Compared, 100);
}

} // namespace

#include "controls/json_combo_box.h"
#include "controls/json_rows.h"

#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
QStringList rowsOf(const char* aJSON)
{
    std::vector<TJSONRow> rows;
    ParseJSONRows(QByteArray(aJSON), rows);
    QStringList out;
    for (const TJSONRow& r : rows)
        out << r.path + QLatin1Char('=') + r.value;
    return out;
}

QStringList itemsOf(const TVeskJSONComboBox& aBox)
{
    QStringList out;
    for (int i = 0; i < aBox.Count(); ++i)
        out << aBox.ItemText(i) + QLatin1Char(' ') + aBox.Values().value(i);
    return out;
}
} // namespace

TEST(JSONRows, LeavesDepthFirstWithRawTokens)
{
    struct Case
    {
        const char* json;
        QStringList rows;
    };
    const Case cases[] = {
        {R"({"a":{"b":[1,{"c":true}]},"d":null})", {"a.b[0]=1", "a.b[1].c=true", "d=null"}},
        {"[5]", {"[0]=5"}},
        {"{}", {}},
        {"[]", {}},
        {R"({"e":{},"f":[]})", {}},
        {R"({"s":"x","n":1.50,"m":-2e3})", {"s=x", "n=1.50", "m=-2e3"}},
        {R"({"q\"k":"a\nb"})", {"q\"k=a\nb"}},
        {"17", {"=17"}},
        {R"({"a":1,)", {}},
        {"not json", {}},
        {R"({"a":1} x)", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowsOf(c.json), c.rows) << c.json;
}

TEST(JSONComboBox, RebuildsKeepingRowsAndSelection)
{
    TVeskJSONComboBox box;
    box.resize(600, 24);
    box.UpdateJSONData(QStringLiteral(R"({"a":{"b":[1,{"c":true}]},"d":null})"));
    EXPECT_EQ(itemsOf(box), (QStringList{"a.b[0] (1)", "a.b[1].c (true)", "d (null)"}));
    EXPECT_EQ(box.ItemIndex(), -1);
    EXPECT_EQ(box.GetJSON(), QString());

    // The same text again does nothing.
    box.UpdateJSONData(QStringLiteral(R"({"a":{"b":[1,{"c":true}]},"d":null})"));
    EXPECT_EQ(box.RebuildCount(), 1);

    // New values in the same structure keep the rows and the selection.
    box.SetJSON(QStringLiteral("A.B[1].C")); // found without regard to case
    EXPECT_EQ(box.GetJSON(), QStringLiteral("a.b[1].c"));
    box.UpdateJSONData(QStringLiteral(R"({"a":{"b":[2,{"c":false}]},"d":"x"})"));
    EXPECT_EQ(itemsOf(box), (QStringList{"a.b[0] (2)", "a.b[1].c (false)", "d (x)"}));
    EXPECT_EQ(box.ItemIndex(), 1);

    // The selected path at another place is selected there.
    box.UpdateJSONData(QStringLiteral(R"({"z":0,"a":{"b":[2,{"c":false}]}})"));
    EXPECT_EQ(box.GetJSON(), QStringLiteral("a.b[1].c"));
    EXPECT_EQ(box.ItemIndex(), 2);

    // A lost path comes back last with the placeholder, selected.
    box.UpdateJSONData(QStringLiteral(R"({"z":0,"y":1})"));
    EXPECT_EQ(itemsOf(box),
              (QStringList{"z (0)", "y (1)", "a.b[1].c " + TVeskJSONComboBox::InvalidElementText()}));
    EXPECT_EQ(box.GetJSON(), QStringLiteral("a.b[1].c"));

    // Malformed text leaves only the selected path.
    box.UpdateJSONData(QStringLiteral(R"({"z":)"));
    EXPECT_EQ(itemsOf(box), (QStringList{"a.b[1].c " + TVeskJSONComboBox::InvalidElementText()}));
    EXPECT_EQ(box.ItemIndex(), 0);
    EXPECT_EQ(TVeskJSONComboBox::InvalidElementText(),
              QStringLiteral("(Wählen Sie bitte ein gültiges JSON Element aus!)"));
}

TEST(JSONComboBox, MissingPathWrittenIsAppendedWithPlaceholder)
{
    TVeskJSONComboBox box;
    box.UpdateJSONData(QStringLiteral("[5]"));
    EXPECT_EQ(itemsOf(box), (QStringList{"[0] (5)"}));
    box.SetJSON(QStringLiteral("temp"));
    EXPECT_EQ(itemsOf(box), (QStringList{"[0] (5)", "temp " + TVeskJSONComboBox::InvalidElementText()}));
    EXPECT_EQ(box.ItemIndex(), 1);
}

TEST(JSONComboBox, ValueColumnGoesWhenBothColumnsAreTooWide)
{
    QWidget parent; // a window would keep the combo box at its minimum width
    TVeskJSONComboBox box(&parent);
    parent.show(); // hidden widgets get their resize events only when shown
    box.resize(400, 24);
    box.UpdateJSONData(QStringLiteral(R"({"measurements.temperature.outside":"a value of some width"})"));
    const QFontMetrics fm(box.font());
    EXPECT_EQ(box.ItemWidth(), fm.horizontalAdvance(QStringLiteral("measurements.temperature.outside")) + 4);
    EXPECT_EQ(box.ValueWidth(), fm.horizontalAdvance(QStringLiteral("(a value of some width)")) + 4);

    const int needed = box.ItemWidth() + box.ValueWidth();
    box.resize(needed + 20, 24); // exactly fits: sum is not above client width - 20
    EXPECT_GT(box.ValueWidth(), 0);
    box.resize(needed + 19, 24);
    EXPECT_EQ(box.ValueWidth(), 0);
    EXPECT_EQ(box.ItemWidth(), needed + 19 - 20);

    // Drawn: the path at the left, the value only while its column exists.
    box.resize(400, 24);
    QImage image(400, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        box.PaintItem(p, 0, QRect(0, 0, 400, 20), 0);
    }
    auto inkIn = [&](int aLeft, int aRight) {
        for (int x = aLeft; x < aRight; ++x)
            for (int y = 0; y < 20; ++y)
                if (image.pixelColor(x, y).lightness() < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(inkIn(0, box.ItemWidth()));
    EXPECT_TRUE(inkIn(box.ItemWidth() + 2, 400));
}

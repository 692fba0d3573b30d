#include "controls/number_box.h"
#include "controls/warning_beep.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using vesk::platform::TFormatSettings;

TEST(NumberBox, FormatsDisplayFormats)
{
    const TFormatSettings de = TFormatSettings::Create(QStringLiteral("de-DE"));
    const TFormatSettings en = TFormatSettings::Create(QStringLiteral("en-US"));
    struct Case
    {
        const char* format;
        double value;
        const TFormatSettings* settings;
        const char* expected;
    };
    const Case cases[] = {
        {"0.00 Sek.", 1.5, &de, "1,50 Sek."},
        {"0.00 Sek.", 0.05, &en, "0.05 Sek."},
        {"0 Sek.", 30, &de, "30 Sek."},
        {"0 Sek.", 29.6, &de, "30 Sek."},
        {"0 %", 75, &de, "75 %"},
        {"#,##0.0", 1234567.25, &de, "1.234.567,3"},
        {"#.##", 0.5, &en, ".5"},
        {"0.0#", 2, &en, "2.0"},
        {"0.00", -1.005, &en, "-1.00"},
        {"0;(0);'null'", -3, &en, "(3)"},
        {"0;(0);'null'", 0, &en, "null"},
        {"'x'0", 7, &en, "x7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloatText(QString::fromUtf8(c.format), c.value, *c.settings), QString::fromUtf8(c.expected))
            << c.format << " " << c.value;
}

TEST(NumberBox, RangeModeAndTypedText)
{
    TNumberBox box;
    box.SetMode(nbmFloat);
    box.SetDisplayFormat(QStringLiteral("0.00 Sek."));
    box.SetMinValue(0.05);
    box.SetMaxValue(3600);
    int changes = 0;
    box.OnChange = [&] { ++changes; };
    box.SetValue(1.5);
    EXPECT_EQ(box.Text(), QStringLiteral("1,50 Sek."));
    box.SetValue(5000);
    EXPECT_EQ(box.Value(), 3600);
    box.SetValue(0);
    EXPECT_EQ(box.Value(), 0.05);
    EXPECT_EQ(changes, 3);
    box.SetValue(0.05);
    EXPECT_EQ(changes, 3);

    double v = 0;
    for (const char* text : {"2,5 Sek.", "2.5", " 2,5 "}) {
        ASSERT_TRUE(box.ParseText(QString::fromUtf8(text), v)) << text;
        EXPECT_EQ(v, 2.5) << text;
    }
    EXPECT_FALSE(box.ParseText(QStringLiteral("Sek."), v));
    // Letters of the unit inside the number make no number ("1e9" is not 19).
    for (const char* text : {"1e9", "1e9 Sek.", "2x5", "S1"})
        EXPECT_FALSE(box.ParseText(QString::fromUtf8(text), v)) << text;

    // Typing and leaving the box takes the value.
    box.show();
    box.setFocus();
    box.findChild<QLineEdit*>()->setText(QStringLiteral("12,25"));
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.Value(), 12.25);
    EXPECT_EQ(box.Text(), QStringLiteral("12,25 Sek."));
    // Typed text that is no number is refused and the value stays; the text
    // stays to be corrected until Escape puts the value back.
    changes = 0;
    QLineEdit* edit = box.findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(&box, QStringLiteral("1e9"));
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.Value(), 12.25);
    EXPECT_EQ(box.Text(), QStringLiteral("1e9"));
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_EQ(box.Text(), QStringLiteral("12,25 Sek."));
    EXPECT_EQ(changes, 0);

    TNumberBox integer;
    integer.SetValue(2.6);
    EXPECT_EQ(integer.ValueInt(), 3);
    EXPECT_EQ(integer.Text(), QStringLiteral("3"));
    integer.stepBy(2);
    EXPECT_EQ(integer.ValueInt(), 5);
    // Without a range (min = max) any value holds.
    integer.SetValue(-70000);
    EXPECT_EQ(integer.ValueInt(), -70000);
    integer.SetTextHint(QStringLiteral("(Keine)"));
    EXPECT_EQ(integer.TextHint(), QStringLiteral("(Keine)"));
}

// A letter or sign typed into a box is kept until the edit ends, and the whole
// text is then refused: the box keeps its value, with or without a unit, and
// the text stands until Escape puts the value back.
TEST(NumberBox, TypedTextThatIsNoNumberIsRefusedWhole)
{
    for (const char* format : {"", "0 Sek."}) {
        for (const char* typed : {"1e9", "1/9", "12a", "x"}) {
            TNumberBox box;
            box.SetDisplayFormat(QString::fromUtf8(format));
            box.SetMinValue(0);
            box.SetMaxValue(65535);
            box.SetValue(1883);
            const QString shown = box.Text();
            int changes = 0;
            box.OnChange = [&] { ++changes; };
            box.show();
            box.setFocus();
            box.findChild<QLineEdit*>()->selectAll();
            QTest::keyClicks(&box, QString::fromUtf8(typed));
            EXPECT_EQ(box.Text(), QString::fromUtf8(typed)) << "while typed: " << format << " " << typed;
            QTest::keyClick(&box, Qt::Key_Return);
            EXPECT_EQ(box.Value(), 1883) << format << " " << typed;
            EXPECT_EQ(box.Text(), QString::fromUtf8(typed)) << format << " " << typed;
            EXPECT_TRUE(box.HoldsRefusedText()) << format << " " << typed;
            QTest::keyClick(&box, Qt::Key_Escape);
            EXPECT_EQ(box.Text(), shown) << format << " " << typed;
            EXPECT_FALSE(box.HoldsRefusedText()) << format << " " << typed;
            EXPECT_EQ(changes, 0) << format << " " << typed;
        }
    }
}

// Typed text and the end of the edit, as in the broker editor's port box (1 to
// 65535) and a decimal box: a value outside the range is refused with a beep
// and a tip, the old value stays; thousands are grouped by the language's own
// separator; its decimal separator, or a separator that groups nothing, makes
// a fraction, which an integer box refuses as it refuses other text (a
// mistyped 18897 is not port 2, and "1.883" in English is no port 1883). In
// a decimal box one group of three digits without a decimal separator reads
// both ways ("1.883" in German is 1883, or 1,883 typed with the point): it is
// refused, and the refusal offers both readings written one way only.
TEST(NumberBox, TypedValuesOutsideTheRangeAndFractionsInIntegersAreRefused)
{
    const TFormatSettings german = TNumberBox::FormatSettings();
    int beeps = 0;
    SetWarningBeepHandler([&] { ++beeps; });
    enum TRefusal { rNone, rRange, rFraction, rNoNumber, rAmbiguous };
    struct Case
    {
        const char* locale;
        TNumberBoxMode mode;
        const char* typed;
        double expected; // the old value 7 when refused
        TRefusal refused;
    };
    const Case cases[] = {
        {"de-DE", nbmInteger, "70000", 7, rRange},
        {"de-DE", nbmInteger, "0", 7, rRange},
        {"de-DE", nbmInteger, "-1", 7, rRange},
        {"de-DE", nbmInteger, "65536", 7, rRange},
        {"de-DE", nbmInteger, "65535", 65535, rNone},
        {"de-DE", nbmInteger, "1", 1, rNone},
        {"de-DE", nbmInteger, "1.883", 1883, rNone},
        {"de-DE", nbmInteger, "1,883", 7, rFraction},
        {"de-DE", nbmInteger, "65.535", 65535, rNone},
        {"de-DE", nbmInteger, "1.000.000", 7, rRange},
        {"de-DE", nbmInteger, "1.8897", 7, rFraction},
        {"de-DE", nbmInteger, "2,5", 7, rFraction},
        {"de-DE", nbmInteger, "2.50", 7, rFraction},
        {"de-DE", nbmInteger, "2.0", 7, rFraction},
        {"de-DE", nbmInteger, "1.883,5", 7, rFraction},
        {"de-DE", nbmInteger, "0,5", 7, rFraction},
        {"de-DE", nbmInteger, "x", 7, rNoNumber},
        {"en-US", nbmInteger, "1,883", 1883, rNone},
        {"en-US", nbmInteger, "65,535", 65535, rNone},
        {"en-US", nbmInteger, "1.883", 7, rFraction},
        {"en-US", nbmInteger, "1.883,5", 7, rFraction},
        {"en-US", nbmInteger, "1.8897", 7, rFraction},
        {"en-US", nbmInteger, "2.5", 7, rFraction},
        {"de-DE", nbmInteger, "0.500", 7, rFraction},
        // In a decimal box one group before three digits reads both ways.
        {"de-DE", nbmFloat, "1.883", 7, rAmbiguous},
        {"de-DE", nbmFloat, "-12.345", 7, rAmbiguous},
        {"de-DE", nbmFloat, "1.883,25", 1883.25, rNone},
        {"de-DE", nbmFloat, "12.345,0", 12345, rNone},
        {"de-DE", nbmFloat, "1.234.567", 7, rRange},
        {"de-DE", nbmFloat, "1,883", 1.883, rNone},
        {"de-DE", nbmFloat, "1883", 1883, rNone},
        {"de-DE", nbmFloat, "0.500", 7, rRange},
        {"de-DE", nbmFloat, "2.5", 2.5, rNone},
        {"de-DE", nbmFloat, "2,5", 2.5, rNone},
        {"de-DE", nbmFloat, "1.8897", 1.8897, rNone},
        {"de-DE", nbmFloat, "0,5", 7, rRange},
        {"en-US", nbmFloat, "1,883.25", 1883.25, rNone},
        {"en-US", nbmFloat, "1,883", 7, rAmbiguous},
        {"en-US", nbmFloat, "1.883", 1.883, rNone},
        {"en-US", nbmFloat, "2,5", 2.5, rNone},
        {"en-US", nbmFloat, "1e9", 7, rNoNumber},
    };
    for (const Case& c : cases) {
        TNumberBox::SetFormatSettings(TFormatSettings::Create(QString::fromUtf8(c.locale)));
        TNumberBox box;
        box.SetMode(c.mode);
        box.SetDecimal(4);
        box.SetMinValue(1);
        box.SetMaxValue(65535);
        box.SetValue(7);
        int changes = 0;
        box.OnChange = [&] { ++changes; };
        beeps = 0;
        box.show();
        box.setFocus();
        box.findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(&box, QString::fromUtf8(c.typed));
        QTest::keyClick(&box, Qt::Key_Return);
        const std::string what = std::string(c.locale) + " " + c.typed;
        EXPECT_EQ(box.Value(), c.expected) << what;
        EXPECT_EQ(beeps, c.refused ? 1 : 0) << what;
        EXPECT_EQ(changes, c.refused ? 0 : 1) << what;
        const QString refusal = box.LastRefusal();
        switch (c.refused) {
        case rNone: EXPECT_TRUE(refusal.isEmpty()) << what << ": " << refusal.toStdString(); break;
        case rRange:
            EXPECT_EQ(refusal, QStringLiteral("Erlaubt sind Werte von %1 bis %2.").arg(box.ValueText(1), box.ValueText(65535)))
                << what;
            break;
        case rFraction: EXPECT_EQ(refusal, QString::fromUtf8("„%1“ ist keine ganze Zahl.").arg(c.typed)) << what; break;
        case rNoNumber: EXPECT_EQ(refusal, QString::fromUtf8("„%1“ ist keine Zahl.").arg(c.typed)) << what; break;
        case rAmbiguous: {
            // Both readings offered, each written one way only.
            const QString typed = QString::fromUtf8(c.typed);
            const QChar group = box.FormatSettings().thousandSeparator;
            EXPECT_EQ(refusal, QString::fromUtf8("„%1“ ist nicht eindeutig: geben Sie %2 oder %3 ein.")
                                   .arg(typed, QString(typed).remove(group),
                                        QString(typed).replace(group, box.FormatSettings().decimalSeparator)))
                << what;
            break;
        }
        }
        if (c.refused) {
            // The typed text stays to be corrected; Escape puts the value back.
            EXPECT_EQ(box.Text(), QString::fromUtf8(c.typed)) << what;
            QTest::keyClick(&box, Qt::Key_Escape);
        }
        EXPECT_EQ(box.Text(), box.ValueText(c.expected)) << what;
        // The edit ends again with nothing typed: no second beep.
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_EQ(beeps, c.refused ? 1 : 0) << what;
    }
    TNumberBox::SetFormatSettings(german);
    SetWarningBeepHandler(nullptr);
}

// An emptied box (or one left with its unit alone) means what its hint
// promises where it promises a value (the broker's port 1883, the keep-alive
// 30 "Sek."), shown at once; where it promises nothing it is refused, the
// empty text held as refused text, as any other: the old value never stays
// without a word.
TEST(NumberBox, EmptiedBoxTakesWhatItPromisesOrIsRefused)
{
    int beeps = 0;
    SetWarningBeepHandler([&] { ++beeps; });
    struct Case
    {
        const char* format;
        bool promises;
        double empty;
        bool range;
        const char* typed; // what stays of the text
        double expected;   // the old value 7 when refused
        const char* refusal;
    };
    const Case cases[] = {
        {"", true, 1883, true, "", 1883, ""},
        {"0 \"Sek.\"", true, 30, true, "", 30, ""},
        {"0 \"Sek.\"", true, 30, true, " Sek.", 30, ""},
        {"", true, 7, true, "", 7, ""},
        {"", false, 0, true, "", 7, "Bitte geben Sie eine Zahl ein. Erlaubt sind Werte von 1 bis 65535."},
        {"0.000", false, 0, false, "", 7, "Bitte geben Sie eine Zahl ein."},
        {"0.000", false, 0, false, "  ", 7, "Bitte geben Sie eine Zahl ein."},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.format) + " \"" + c.typed + "\"";
        TNumberBox box;
        box.SetMode(*c.format == '0' && c.format[1] == '.' ? nbmFloat : nbmInteger);
        box.SetDisplayFormat(QString::fromUtf8(c.format));
        if (c.range) {
            box.SetMinValue(1);
            box.SetMaxValue(65535);
        }
        if (c.promises)
            box.SetEmptyValue(c.empty);
        box.SetValue(7);
        beeps = 0;
        box.show();
        box.setFocus();
        box.findChild<QLineEdit*>()->selectAll();
        QTest::keyClick(&box, Qt::Key_Delete);
        QTest::keyClicks(&box, QString::fromUtf8(c.typed));
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_EQ(box.Value(), c.expected) << what;
        EXPECT_EQ(box.LastRefusal(), QString::fromUtf8(c.refusal)) << what;
        EXPECT_EQ(box.HoldsRefusedText(), *c.refusal != 0) << what;
        EXPECT_EQ(beeps, *c.refusal ? 1 : 0) << what;
        if (*c.refusal)
            EXPECT_EQ(box.Text(), QString::fromUtf8(c.typed)) << what;
        else
            EXPECT_EQ(box.Text(), box.ValueText(c.expected)) << what;
        EXPECT_EQ(box.FinishEdit(), *c.refusal == 0) << what;
    }
    SetWarningBeepHandler(nullptr);
}

// The seconds boxes of the layout panel: a unit that ends in a full stop ends
// the refusal's sentence once.
TEST(NumberBox, RangeRefusalWithAUnitEndsInOneFullStop)
{
    SetWarningBeepHandler([] {});
    TNumberBox box;
    box.SetMode(nbmFloat);
    box.SetDisplayFormat(QStringLiteral("0.00 Sek."));
    box.SetMinValue(0.05);
    box.SetMaxValue(3600);
    box.SetValue(1);
    box.show();
    box.setFocus();
    box.findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(&box, QStringLiteral("5000"));
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.LastRefusal(), QStringLiteral("Erlaubt sind Werte von 0,05 Sek. bis 3600,00 Sek."));
    SetWarningBeepHandler(nullptr);
}

// In a dialog: refused text keeps the focus when Tab or a click moves on, with
// its tip under the box, and Return does not reach the dialog's default
// button; Escape puts the value back, after which Return closes the dialog.
TEST(NumberBox, RefusedTextKeepsTheFocusAndTheDialogOpen)
{
    SetWarningBeepHandler([] {});
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* box = new TNumberBox(&dialog);
    box->SetMinValue(1);
    box->SetMaxValue(65535);
    box->SetValue(1883);
    auto* next = new QLineEdit(&dialog);
    auto* close = new QPushButton(QStringLiteral("Schließen"), &dialog);
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(box);
    layout->addWidget(next);
    layout->addWidget(close);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    for (const char* typed : {"1.8897", "0", "70000", "2,5"}) {
        box->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 5000)) << typed;
        box->findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(box, QString::fromUtf8(typed));
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 5000)) << "the focus stays: " << typed;
        EXPECT_EQ(box->Text(), QString::fromUtf8(typed));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible(); }, 5000)) << "the tip shows: " << typed;
        EXPECT_EQ(QToolTip::text(), box->LastRefusal()) << typed;
        QTest::keyClick(box, Qt::Key_Return);
        QTest::qWait(20);
        EXPECT_TRUE(dialog.isVisible()) << typed;
        EXPECT_EQ(dialog.result(), 0) << typed;
        EXPECT_EQ(box->Value(), 1883) << typed;
        EXPECT_TRUE(QToolTip::isVisible()) << typed;
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_EQ(box->Text(), QStringLiteral("1883")) << typed;
        EXPECT_TRUE(dialog.isVisible()) << typed;
    }
    // A good value goes on with Tab, and Return closes the dialog.
    box->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(box, QStringLiteral("18897"));
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return next->hasFocus(); }, 5000));
    EXPECT_EQ(box->Value(), 18897);
    QTest::keyClick(next, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    SetWarningBeepHandler(nullptr);
}

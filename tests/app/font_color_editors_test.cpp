// The font and colour editor dialogs on real widgets, items and undo.
#include "model_fixtures.h"
#include "app/font_color_editors.h"
#include "controls/list_box.h"
#include "controls/search_box.h"
#include "controls/vc_color_picker.h"
#include "controls/vc_types.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "model/colors.h"
#include "model/switch_font.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
struct FontColorEditors : ::testing::Test
{
    void SetUp() override { undo.Cleanup(); }
    void TearDown() override
    {
        // Deleting a form has to take it out of the manager, since the loop asks for entry 0 until
        // the count is zero.
        while (ui.Count())
            delete ui.Get(0);
    }
    TUndoManager undo;
    TUIManager ui;
    TTestStore store;
};

// Polls for up to ten seconds. qWait keeps the event loop running, so timers of the dialog can
// fire meanwhile; a plain sleep would block them. The condition is evaluated once more at the end,
// so one that comes true just at the limit still counts.
bool WaitFor(const std::function<bool()>& aCondition)
{
    QElapsedTimer t;
    t.start();
    while (!aCondition() && t.elapsed() < 10000)
        QTest::qWait(20);
    return aCondition();
}
} // namespace

TEST_F(FontColorEditors, ColourCodePickerAndScreenPickup)
{
    auto* color = new TResourceColor();
    store.Others()->AddToEnd(color);
    color->SetColor(Vc::RGB(16, 32, 48));
    // Drops the steps left by the preparation, so the count checked below covers the dialog alone
    // and a later undo of all steps ends at this colour.
    undo.Cleanup();
    TColorEditorForm form(color, true, drtNone);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Farbe"));
    EXPECT_EQ(form.ButtonedEditColorCode->text(), QStringLiteral("#102030"));
    EXPECT_EQ(form.VcColorPicker->SelectedColor(), Vc::RGB(16, 32, 48));
    EXPECT_EQ(undo.StepCount(), 0); // opening writes nothing
    EXPECT_FALSE(form.CheckBoxUseAsDefault->isEnabled()); // no default type

    // Typed code: capitals, no "g", padded with leading zeros.
    QLineEdit* edit = form.ButtonedEditColorCode;
    // The digits are read as one RRGGBB number. From "#ffg" the g is dropped and FF remains, which
    // is 0000FF and so blue 255, not red. "12" becomes 000012, and the missing # is not added to
    // the text.
    struct
    {
        const char* typed;
        const char* shown;
        TColor color;
    } cases[] = {
        {"#ff8000", "#FF8000", Vc::RGB(255, 128, 0)},
        {"#ffg", "#FF", Vc::RGB(0, 0, 255)},
        {"12", "12", Vc::RGB(0, 0, 0x12)},
    };
    for (const auto& c : cases) {
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(color->Color(), c.color) << c.typed;
        EXPECT_EQ(form.VcColorPicker->SelectedColor(), c.color) << c.typed;
    }

    // The model's colour is shown in the picker and the edit's code follows a pick.
    undo.Undo(undo.StepCount());
    // Undoing every step leads back to the colour set before the form was opened, because the undo
    // list was emptied after that.
    EXPECT_EQ(color->Color(), Vc::RGB(16, 32, 48));
    form.VcColorPicker->SetSelColorIndex(16); // a pick as the binding reports it
    EXPECT_EQ(color->Color(), Vc::TVcColorPicker::CellColor(16));
    EXPECT_EQ(form.ButtonedEditColorCode->text(), QStringLiteral("#FF0000"));

    // Screen pickup follows the cursor and Escape restores the colour from before.
    const TColor before = color->Color();
    TColor screen = Vc::RGB(1, 2, 3);
    // The lambda holds a reference to the local variable, so assigning to screen changes what the
    // next read returns, with no real screen involved.
    form.SetPixelReader([&screen] { return screen; });
    form.ActionColorPickup->trigger();
    EXPECT_TRUE(form.PickingUp());
    EXPECT_FALSE(form.ButtonDiscard->isEnabled());
    EXPECT_FALSE(form.ButtonClose->isEnabled());
    // The colour is not there right after the trigger; it arrives while the event loop runs, hence
    // the wait. The second wait shows that reading goes on after the first pixel.
    EXPECT_TRUE(WaitFor([&] { return color->Color() == Vc::RGB(1, 2, 3); }));
    screen = Vc::RGB(4, 5, 6);
    EXPECT_TRUE(WaitFor([&] { return color->Color() == Vc::RGB(4, 5, 6); }));
    // During a pickup Escape ends only the pickup: the buttons come back and the timer stops,
    // while the form stays usable for the next part.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.PickingUp());
    EXPECT_EQ(color->Color(), before);
    EXPECT_TRUE(form.ButtonDiscard->isEnabled());
    EXPECT_FALSE(form.TimerColorPickup->isActive());

    // A click accepts the pixel; a pixel the screen refused is ignored.
    form.ActionColorPickup->trigger();
    // clNone plays the refused pixel. The click must neither end the pickup nor become the colour,
    // so the same pickup is still running for the next click.
    screen = clNone;
    QTest::mouseClick(&form, Qt::LeftButton);
    EXPECT_TRUE(form.PickingUp());
    screen = Vc::RGB(7, 8, 9);
    QTest::mouseClick(&form, Qt::LeftButton);
    EXPECT_FALSE(form.PickingUp());
    // Checked without WaitFor: the colour has to be in the model as soon as the click has been
    // handled.
    EXPECT_EQ(color->Color(), Vc::RGB(7, 8, 9));
    EXPECT_EQ(form.ButtonedEditColorCode->text(), QStringLiteral("#070809"));

    // "Verwerfen" while no pickup runs closes.
    form.ButtonDiscard->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(FontColorEditors, ColourDoubleClickInThePickerCloses)
{
    auto* color = new TResourceColor();
    store.Others()->AddToEnd(color);
    TColorEditorForm form(color, false, drtNone);
    // The form is never shown here, so isVisible would be false for any button; isHidden tells
    // whether this one was hidden explicitly.
    EXPECT_TRUE(form.ButtonDiscard->isHidden());
    form.VcColorPicker->OnDblClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(FontColorEditors, FontListsLookUpStylesAndKeys)
{
    auto* font = TResourceFont::CreateManual();
    store.Others()->AddToEnd(font);
    // Two styles are set so that removing bold later can show that italic survives.
    font->SetFontStyle(fsBold | fsItalic);
    undo.Cleanup();
    TFontEditorForm form(font, true, drtNone);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Schriftart"));
    EXPECT_EQ(undo.StepCount(), 0);
    ASSERT_EQ(form.ListBoxFontSize->Count(), 14);
    EXPECT_EQ(form.ListBoxFontSize->ItemText(0), QStringLiteral("4"));
    EXPECT_EQ(form.ListBoxFontSize->ItemText(13), QStringLiteral("30"));
    EXPECT_TRUE(form.CheckBoxFontStyleBold->isChecked());
    EXPECT_TRUE(form.CheckBoxFontStyleItalic->isChecked());
    // The size is divided as a whole number, so 2047 bytes would read as 1kB.
    EXPECT_EQ(form.LabelFontInfo->text(),
              QStringLiteral("Vorschau (Speicherbedarf ca. %1kB)").arg(font->GetFontMemorySize() / 1024));

    // A name that differs from the current one, typed in part then in full.
    ASSERT_GT(form.ListBoxFontName->Count(), 0);
    QString other;
    // Takes the first listed font that is not the current one. More than three characters are
    // required so that the first three are a true part of the name and not all of it.
    for (int i = 0; i < form.ListBoxFontName->Count() && other.isEmpty(); ++i)
        if (form.ListBoxFontName->ItemText(i).compare(font->FontName(), Qt::CaseInsensitive) != 0
            && form.ListBoxFontName->ItemText(i).size() > 3)
            other = form.ListBoxFontName->ItemText(i);
    ASSERT_FALSE(other.isEmpty());
    const QString name = font->FontName();
    form.SearchBoxFontName->clear();
    QTest::keyClicks(form.SearchBoxFontName, other.left(3).toLower());
    // The three letters may themselves be the name of an installed font, which would rightly be
    // selected. Only when they are not must the list lose its selection and the font keep its
    // name.
    if (form.ListBoxFontName->IndexOf(other.left(3)) < 0) {
        EXPECT_EQ(form.ListBoxFontName->ItemIndex(), -1);
        EXPECT_EQ(font->FontName(), name);
    }
    form.SearchBoxFontName->SetText(other.toLower());
    EXPECT_EQ(form.ListBoxFontName->ItemText(form.ListBoxFontName->ItemIndex()), other);
    // The text was given in lower case, yet the model receives the spelling of the list entry.
    EXPECT_EQ(font->FontName(), other);

    // Unchecking "Fett" changes only the bold bit.
    form.CheckBoxFontStyleBold->click();
    EXPECT_EQ(font->FontStyle(), TFontStyles(fsItalic));
    EXPECT_EQ(form.LabelFontInfo->text(),
              QStringLiteral("Vorschau (Speicherbedarf ca. %1kB)").arg(font->GetFontMemorySize() / 1024));

    // Down and Up in the size box walk the list.
    form.SearchBoxFontSize->SetText(QStringLiteral("10"));
    EXPECT_EQ(font->FontSize(), 10);
    // The keys step by entry, not by one point: after 10 comes 12. Each step changes the box and
    // the font together.
    QTest::keyClick(form.SearchBoxFontSize, Qt::Key_Down);
    EXPECT_EQ(form.SearchBoxFontSize->Text(), QStringLiteral("12"));
    EXPECT_EQ(font->FontSize(), 12);
    QTest::keyClick(form.SearchBoxFontSize, Qt::Key_Up);
    EXPECT_EQ(font->FontSize(), 10);
    // Up on the first entry stays.
    form.SearchBoxFontSize->SetText(QStringLiteral("4"));
    QTest::keyClick(form.SearchBoxFontSize, Qt::Key_Up);
    EXPECT_EQ(font->FontSize(), 4);

    QTest::keyClick(form.SearchBoxFontSize, Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    form.setResult(0);
    QTest::keyClick(form.SearchBoxFontName, Qt::Key_Escape);
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

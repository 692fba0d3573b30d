/*
 * Tests the colour picker by index, by colour and through simulated mouse and keyboard input.
 * Cells 0 to 39 are the standard colours in rows of eight and 40 to 69 the system colours, while
 * negative indexes stand for the other places: -1 no colour, -2 the custom colour, -3 the
 * more-colours button, -4 the default colour, -5 a spot without a cell and -6 no highlight.
 * CellRect and HitTest work in client coordinates, events in widget coordinates, so positions pass
 * through InWidget before they are sent. Sizes that depend on the font are computed from the
 * picker's own font.
 */
#include "controls/vc_color_picker.h"
#include "vc_test_support.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Vc;
using VcTest::Rgb;

namespace {

// Widget coordinates of a point in the client area.
QPoint InWidget(const TVcColorPicker& aPicker, QPoint aClient)
{
    // The client area starts inside the frame and border, at (3, 3) for a flat frame, so client
    // point (5, 10) is widget point (8, 13).
    const TRect client = aPicker.ClientRect();
    return aClient + QPoint(client.Left, client.Top);
}

QPoint CellCentre(const TVcColorPicker& aPicker, int aIndex)
{
    const TRect cell = aPicker.CellRect(aIndex);
    return InWidget(aPicker, QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
}

// The event is built by hand because the held buttons decide what a move means: with the left
// button it drags the selection, without one it only moves the highlight. It names no causing
// button, as Qt expects of a move, and sendEvent delivers it before returning.
void Move(QWidget& aWidget, QPoint aPos, Qt::MouseButtons aButtons)
{
    QMouseEvent move(QEvent::MouseMove, aPos, aWidget.mapToGlobal(aPos), Qt::NoButton, aButtons, Qt::NoModifier);
    QApplication::sendEvent(&aWidget, &move);
}

class VcColorPicker : public VcTest::DistinctPalette
{
protected:
    // The base class sets the palette up first. Style services are switched on for each test
    // because sizes and frame colours depend on them, and AutoSizeAndBands turns them off in its
    // course.
    void SetUp() override
    {
        DistinctPalette::SetUp();
        SetStyleServicesEnabled(true);
    }
};

} // namespace

TEST_F(VcColorPicker, SelectionByColour)
{
    TVcColorPicker picker;
    int changes = 0;
    picker.OnChange = [&] { ++changes; };
    // A new picker has nothing selected, which reads as index -1 and colour clNone.
    EXPECT_EQ(picker.SelColorIndex(), -1);
    EXPECT_EQ(picker.SelectedColor(), clNone);

    picker.SetSelectedColor(RGB(255, 0, 0));
    EXPECT_EQ(picker.SelColorIndex(), 16);
    picker.SetSelectedColor(RGB(255, 0, 0));
    EXPECT_EQ(changes, 1); // the same colour again: no change

    // No cell has this colour, so it becomes the custom colour with index -2, even though the
    // custom band is not shown.
    picker.SetSelectedColor(RGB(10, 20, 30));
    EXPECT_EQ(picker.SelColorIndex(), -2);
    EXPECT_EQ(picker.SelectedColor(), RGB(10, 20, 30));
    picker.SetSelectedColor(RGB(40, 50, 60)); // another colour no cell has
    // Counted so far: red, the first custom colour and the second one. The last step leaves the
    // index at -2, so a change is judged by the colour as well as by the index.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(picker.CustomColor(), RGB(40, 50, 60));

    picker.SetSelectedColor(clNone);
    EXPECT_EQ(picker.SelColorIndex(), -1);
    EXPECT_EQ(picker.SelectedColor(), clNone);

    // A system colour without the system band: its current value, here no standard cell.
    picker.SetSelectedColor(clBtnFace);
    // With the band hidden, clBtnFace is resolved to the palette's RGB(200, 200, 200) and kept as
    // a custom colour. Once the band is shown, the same call finds cell 55 and the selection stays
    // symbolic.
    EXPECT_EQ(picker.SelColorIndex(), -2);
    EXPECT_EQ(picker.SelectedColor(), RGB(200, 200, 200));
    picker.SetShowSystemColors(true);
    picker.SetSelectedColor(clBtnFace);
    EXPECT_EQ(picker.SelColorIndex(), 55);
    EXPECT_EQ(picker.SelectedColor(), clBtnFace);
    // The default button takes a colour of the same value first.
    picker.SetShowDefaultColor(true);
    picker.SetDefaultColor(RGB(0, 0, 255));
    picker.SetSelectedColor(RGB(0, 0, 255));
    EXPECT_EQ(picker.SelColorIndex(), -4);
    EXPECT_EQ(picker.SelectedColor(), RGB(0, 0, 255));
    EXPECT_EQ(TVcColorPicker::CellName(9), QStringLiteral("Orange"));
    EXPECT_EQ(TVcColorPicker::CellName(69), QStringLiteral("Menu Bar"));
}

TEST_F(VcColorPicker, AutoSizeAndBands)
{
    TVcColorPicker picker;
    // Flat frame (1) and border width (2) on each side.
    EXPECT_EQ(picker.ClientRect().Left, 3);
    // Eight columns and five rows of 18 pixels plus 3 pixels on each side give 150 by 96.
    EXPECT_EQ(picker.size(), QSize(8 * 18 + 6, 5 * 18 + 6));
    // The height of a text band follows from the font, so it is worked out here instead of being a
    // fixed number.
    const int bh = QFontInfo(picker.font()).pixelSize() + 12;
    picker.SetShowNoColor(true);
    picker.SetShowDefaultColor(true);
    picker.SetShowCustomColor(true);
    picker.SetShowSystemColors(true);
    // On top of the 96 come four system rows of 18, the separator of 8, the no-colour and default
    // bands with one extra pixel each, and the custom band without one. Thirty system cells need
    // four rows of eight, the last of them partly empty.
    EXPECT_EQ(picker.size(), QSize(150, 96 + 4 * 18 + 8 + 2 * (bh + 1) + bh));
    picker.SetShowSystemColors(false);
    EXPECT_EQ(picker.height(), 96 + 2 * (bh + 1) + bh);

    // Under the system look the frame is lowered: two pixels.
    SetStyleServicesEnabled(false);
    // A second picker is created after the switch, so it starts out with the lowered frame. Two
    // frame pixels and two of border make 4 on each side, hence the 8.
    TVcColorPicker classic;
    EXPECT_EQ(classic.BorderOuter(), fsLowered);
    EXPECT_EQ(classic.size(), QSize(8 * 18 + 8, 5 * 18 + 8));
}

TEST_F(VcColorPicker, PaintsSwatchesRingsAndFrame)
{
    TVcColorPicker picker;
    // One cell is selected and another highlighted, so that a single picture shows both kinds of
    // ring next to plain cells.
    picker.SetSelColorIndex(16);
    picker.SetHighlightColorIndex(9);
    // Converted to a format without transparency so that pixels can be compared directly with the
    // opaque values from Rgb.
    const QImage image = picker.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(0, 0), Rgb(StyleElementColor(&picker, scButtonDisabled)));
    // Cell 16 is in the list on purpose: being selected changes the ring around a swatch but not
    // its centre.
    for (int k : {0, 5, 16, 23, 39})
        EXPECT_EQ(image.pixel(CellCentre(picker, k)), Rgb(TVcColorPicker::CellColor(k))) << k;
    // Reads a pixel aDx columns in from the cell's left edge at half its height. Rising values
    // walk inwards through the ring: 0 is its frame, 1 and 2 its inside, 3 the frame of the
    // swatch.
    const auto ringPixel = [&](int aIndex, int aDx) {
        const TRect cell = picker.CellRect(aIndex);
        return image.pixel(InWidget(picker, QPoint(cell.Left + aDx, (cell.Top + cell.Bottom) / 2)));
    };
    // Selected: darkened highlight frame, highlight inside; highlighted: highlight frame, window inside.
    EXPECT_EQ(ringPixel(16, 0), Rgb(DarkenColor(RGB(40, 90, 200), 20)));
    EXPECT_EQ(ringPixel(16, 1), Rgb(RGB(40, 90, 200)));
    EXPECT_EQ(ringPixel(16, 2), Rgb(RGB(40, 90, 200)));
    EXPECT_EQ(ringPixel(16, 3), Rgb(RGB(120, 120, 120))); // the swatch's own frame
    EXPECT_EQ(ringPixel(9, 0), Rgb(RGB(40, 90, 200)));
    EXPECT_EQ(ringPixel(9, 1), Rgb(RGB(255, 255, 240)));
    EXPECT_EQ(ringPixel(0, 1), Rgb(StyleSystemColor(&picker, picker.Color()))); // a plain cell: the gap colour
}

TEST_F(VcColorPicker, MouseSelectsAndDragsCellByCell)
{
    TVcColorPicker picker;
    // With automatic sizing on, the picker would fit itself to its cells and there would be no
    // spare strip at the right to click on.
    picker.SetAutoSize(false);
    picker.resize(8 * 18 + 6 + 5, 96); // five pixels at the right belong to no cell
    picker.show();
    int changes = 0;
    picker.OnChange = [&] { ++changes; };
    QTest::mouseClick(&picker, Qt::LeftButton, {}, CellCentre(picker, 12));
    EXPECT_EQ(picker.SelColorIndex(), 12);
    // The cells end at client x 144 and the client area is 149 wide, so x 146 lies beside them.
    // Such a click clears the selection, and that counts as a change.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, InWidget(picker, QPoint(8 * 18 + 2, 30)));
    EXPECT_EQ(picker.SelColorIndex(), -1);
    EXPECT_EQ(picker.SelectedColor(), clNone);
    EXPECT_EQ(changes, 2);

    changes = 0;
    // The press already selects cell 0, and each move into a new cell selects that one. The
    // repeated move in cell 10 and the release there add nothing, which leaves four changes.
    QTest::mousePress(&picker, Qt::LeftButton, {}, CellCentre(picker, 0));
    for (int k : {1, 2, 10, 10})
        Move(picker, CellCentre(picker, k), Qt::LeftButton);
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, CellCentre(picker, 10));
    EXPECT_EQ(picker.SelColorIndex(), 10);
    EXPECT_EQ(changes, 4); // 0, 1, 2, 10

    // Without a button the pointer only highlights.
    Move(picker, CellCentre(picker, 30), Qt::NoButton);
    EXPECT_EQ(picker.HighlightColorIndex(), 30);
    EXPECT_EQ(picker.SelColorIndex(), 10);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&picker, &leave);
    // Leaving the widget resets the highlight to -6, the value for none. The selection is separate
    // from it.
    EXPECT_EQ(picker.HighlightColorIndex(), -6);

    int doubleClicks = 0;
    picker.OnDblClick = [&] { ++doubleClicks; };
    // A double click also selects the cell under it, here moving the selection from 10 to 20.
    QTest::mouseDClick(&picker, Qt::LeftButton, {}, CellCentre(picker, 20));
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(picker.SelColorIndex(), 20);
}

TEST_F(VcColorPicker, HitTestOfTheBands)
{
    TVcColorPicker picker;
    picker.SetShowNoColor(true);
    picker.SetShowDefaultColor(true);
    picker.SetShowCustomColor(true);
    picker.SetShowSystemColors(true);
    const int bh = QFontInfo(picker.font()).pixelSize() + 12;
    const int w = picker.ClientRect().Width();
    // Points are in client coordinates, top to bottom: the no-colour band covers y 0 to BH, the
    // default band BH + 1 to 2 * BH, and from 2 * BH + 1 on the cells answer.
    EXPECT_EQ(picker.HitTest(QPoint(5, bh)), -1);     // the first band counts BH + 1
    EXPECT_EQ(picker.HitTest(QPoint(5, bh + 1)), -4);
    EXPECT_EQ(picker.HitTest(QPoint(5, 2 * bh + 1)), 0);
    const TRect first = picker.CellRect(0);
    const int rh = first.Height();
    // Five standard rows lie above the strip, which is 8 pixels high. Two pixels into it no cell
    // answers, and one pixel past it the first system cell does.
    EXPECT_EQ(picker.HitTest(QPoint(5, first.Top + 5 * rh + 2)), -5); // the separator strip
    EXPECT_EQ(picker.HitTest(QPoint(5, first.Top + 5 * rh + 8 + 1)), 40);
    // This is the fourth system row in its last column, which would be index 40 + 3 * 8 + 7 = 71.
    // The cells end at 69, so the place is empty.
    EXPECT_EQ(picker.HitTest(QPoint(w - 2, first.Top + 8 * rh + 8 + 1)), -5); // empty system cell
    // The bottom band is shared: its left part is the more-colours button, its right end the
    // custom colour.
    EXPECT_EQ(picker.HitTest(QPoint(5, picker.ClientRect().Height() - 2)), -3);
    EXPECT_EQ(picker.HitTest(QPoint(w - 2, picker.ClientRect().Height() - 2)), -2);
    // An index past the last cell gives an empty rectangle.
    EXPECT_TRUE(picker.CellRect(70).IsEmpty());
}

TEST_F(VcColorPicker, ArrowKeysStayWithinTheDefinedValues)
{
    TVcColorPicker picker;
    struct Case
    {
        bool noColor, defaultColor, custom, system;
        int from;
        Qt::Key key;
        int to;
    };
    // Left and Right step by one, Up and Down by a row of eight, so 5 goes down to 13. A step to a
    // place that is not there keeps the index: 35 + 8 = 43 needs the system band, and 63 + 8 = 71
    // has no cell at all. Leaving the grid leads to the bands that are shown: Down from the
    // default colour enters at 7, the end of the first row, and Up from 3 returns to it. From the
    // custom colour, Left goes to the last cell shown.
    const Case cases[] = {
        {false, false, false, false, 39, Qt::Key_Right, 39},
        {false, false, false, false, 35, Qt::Key_Down, 35},
        {false, false, false, false, 0, Qt::Key_Left, 0},
        {false, false, false, false, 5, Qt::Key_Up, 5},
        {false, false, false, false, 38, Qt::Key_Right, 39},
        {false, false, false, false, 5, Qt::Key_Down, 13},
        {false, false, false, false, 13, Qt::Key_Up, 5},
        {false, false, false, false, 1, Qt::Key_Left, 0},
        {true, true, false, false, -1, Qt::Key_Right, -4},
        {true, false, false, false, -1, Qt::Key_Down, 0},
        {true, true, false, false, -4, Qt::Key_Down, 7},
        {true, true, false, false, -4, Qt::Key_Left, -1},
        {false, true, false, false, -4, Qt::Key_Up, -4},
        {true, true, false, false, 3, Qt::Key_Up, -4},
        {true, false, false, false, 0, Qt::Key_Left, -1},
        {false, false, true, false, 39, Qt::Key_Right, -2},
        {false, false, true, false, 36, Qt::Key_Down, -2},
        {false, false, true, true, -2, Qt::Key_Left, 69},
        {false, false, true, false, -2, Qt::Key_Up, 39},
        {false, false, false, true, 39, Qt::Key_Right, 40},
        {false, false, false, true, 35, Qt::Key_Down, 43},
        {false, false, false, true, 63, Qt::Key_Down, 63},
        {false, false, true, true, 69, Qt::Key_Right, -2},
        // The separator strip and the more-colours button keep the index.
        {false, false, false, true, -5, Qt::Key_Left, -5},
        {false, false, false, true, -5, Qt::Key_Down, -5},
        {false, false, true, false, -3, Qt::Key_Right, -3},
    };
    // One picker serves all cases, so the four bands are set anew each time, before the starting
    // index is chosen. Otherwise a case would run with the bands of the one before.
    for (const Case& c : cases) {
        picker.SetShowNoColor(c.noColor);
        picker.SetShowDefaultColor(c.defaultColor);
        picker.SetShowCustomColor(c.custom);
        picker.SetShowSystemColors(c.system);
        picker.SetSelColorIndex(c.from);
        QTest::keyClick(&picker, c.key);
        EXPECT_EQ(picker.SelColorIndex(), c.to) << c.from << " key " << c.key;
    }
    picker.SetSelColorIndex(20);
    int changes = 0, clicks = 0;
    picker.OnChange = [&] { ++changes; };
    picker.OnClick = [&] { ++clicks; };
    // Twelve combinations of arrow and modifier, none of which may move the selection or report a
    // change.
    for (const Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        for (const Qt::Key k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down})
            QTest::keyClick(&picker, k, m);
    EXPECT_EQ(picker.SelColorIndex(), 20);
    EXPECT_EQ(changes, 0);
    QTest::keyClick(&picker, Qt::Key_Return);
    QTest::keyClick(&picker, Qt::Key_Return, Qt::ShiftModifier);
    // Return on its own counts as a click. With Shift held it does not, so the total stays at one.
    EXPECT_EQ(clicks, 1);
}

TEST_F(VcColorPicker, ColourNameHintBelowTheCell)
{
    QWidget window;
    window.resize(300, 200);
    TVcColorPicker picker(&window);
    picker.move(20, 30);
    window.show();
    window.activateWindow();
    // Waits until the window is really active and stops the test here if that fails, so that a
    // missing hint further down cannot be blamed on an inactive application.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);

    Move(picker, CellCentre(picker, 9), Qt::NoButton);
    QLabel* hint = picker.HintWindow();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("Orange"));
    const TRect cell = picker.CellRect(9);
    const QPoint corner = picker.mapToGlobal(InWidget(picker, QPoint(cell.Left, cell.Bottom)));
    // The hint sits 4 pixels right of and 12 below the cell's lower left corner, in screen
    // coordinates.
    EXPECT_EQ(hint->pos(), corner + QPoint(4, 12));

    // Moving within the cell does not show it again.
    int shows = 0;
    // Counts Show events of the hint, so hiding and showing it again would be noticed even though
    // the text stays the same. It returns false to let each event through, and it is installed
    // after the first showing so that this one is not counted.
    struct ShowCounter : QObject
    {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &shows;
    hint->installEventFilter(&counter);
    Move(picker, CellCentre(picker, 9) + QPoint(1, 1), Qt::NoButton);
    EXPECT_EQ(shows, 0);
    Move(picker, CellCentre(picker, 10), Qt::NoButton);
    EXPECT_EQ(hint->text(), QStringLiteral("Dark Yellow"));
    hint->removeEventFilter(&counter);

    // Outside the cells, or with hints off, the hint goes.
    picker.SetAutoSize(false);
    // Six more pixels at the right leave a strip beside the cells, and the move below goes to the
    // last client column within it.
    picker.resize(picker.width() + 6, picker.height());
    Move(picker, InWidget(picker, QPoint(picker.ClientRect().Width() - 1, 10)), Qt::NoButton);
    EXPECT_FALSE(hint->isVisible());
}

TEST_F(VcColorPicker, MoreColoursRunsTheColourDialog)
{
    // Declared before the picker, which is given its address, so it outlives the picker and can
    // take colours back from the dialog.
    TVcCustomColors customColors;
    customColors.SetColorOf(0, RGB(1, 2, 3));
    TVcColorPicker picker;
    picker.SetShowCustomColor(true);
    picker.SetCustomColors(&customColors);
    picker.show();
    int changes = 0;
    picker.OnChange = [&] { ++changes; };
    const QPoint moreColors = InWidget(picker, QPoint(5, picker.ClientRect().Height() - 3));
    // Makes sure the point really hits the button. If it missed, no dialog would open and the
    // checks below would mean nothing.
    ASSERT_EQ(picker.HitTest(QPoint(5, picker.ClientRect().Height() - 3)), -3);

    // Cancelled: nothing changes.
    QColor seenCustom;
    // The click blocks in the dialog's own event loop until the dialog closes. The timer is
    // therefore started first; it fires inside that loop, where the dialog is the active modal
    // widget.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seenCustom = QColorDialog::customColor(0);
        dialog->reject();
    });
    QTest::mouseClick(&picker, Qt::LeftButton, {}, moreColors);
    EXPECT_EQ(seenCustom, QColor(1, 2, 3)); // the custom colours went into the dialog
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(picker.SelColorIndex(), -1);

    // Confirmed: the colour becomes the custom colour and is selected.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Changes a custom colour while the dialog is open, to see below that it is copied back
        // into customColors after acceptance.
        QColorDialog::setCustomColor(1, QColor(9, 8, 7));
        dialog->setCurrentColor(QColor(12, 34, 56));
        dialog->accept();
    });
    QTest::mouseClick(&picker, Qt::LeftButton, {}, moreColors);
    EXPECT_EQ(picker.SelColorIndex(), -2);
    EXPECT_EQ(picker.SelectedColor(), RGB(12, 34, 56));
    // Taking over the custom colour and selecting it is reported as a single change.
    EXPECT_EQ(changes, 1);
    TColor back = 0;
    ASSERT_TRUE(customColors.ColorOf(1, back));
    EXPECT_EQ(back, RGB(9, 8, 7));
    EXPECT_TRUE(picker.findChildren<QColorDialog*>().isEmpty()); // freed
}

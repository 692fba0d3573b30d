/*
 * Checks the LED colour combo box from two sides: the list it fills on the first colour written,
 * and the pixels it paints for an entry. The names come from a table set through a static call,
 * not through a box, so each test sets it before making its own box. Painting goes straight to a
 * white image, with no window shown.
 */
#include "controls/led_color_combo_box.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {
const QStringList cNames = {"Aus", "Rot", "Grün", "Gelb", "Blau", "Magenta", "Cyan", "Weiß"};
}

TEST(LEDColorComboBox, FirstWriteFillsTheEightColoursOnce)
{
    TveskLEDColorComboBox::SetLEDColorTable(cNames);
    TveskLEDColorComboBox box;
    // Setting the table adds no entries; they come with the first colour written.
    EXPECT_EQ(box.Count(), 0);
    EXPECT_EQ(box.Style(), csOwnerDrawFixed);
    box.SetLEDColor(0);
    ASSERT_EQ(box.Count(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(box.ItemText(i), cNames[i]);
        EXPECT_EQ(box.ItemObject(i).toInt(), i);
    }
    EXPECT_EQ(box.GetLEDColor(), 0);
    box.SetLEDColor(7);
    EXPECT_EQ(box.Count(), 8);
    EXPECT_EQ(box.GetLEDColor(), 7);
    EXPECT_EQ(box.Text(), QStringLiteral("Weiß"));
}

TEST(LEDColorComboBox, ItemIsACircleInTheTableColourAndTheName)
{
    TveskLEDColorComboBox::SetLEDColorTable(cNames);
    TveskLEDColorComboBox box;
    box.SetLEDColor(1);
    const int h = 20;
    const QRect rect(10, 5, 200, h);
    QImage image(240, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        box.PaintItem(p, 1, rect, 0);
    }
    const QColor grey(128, 128, 128);
    // With left = 10, top = 5 and h = 20 the middle row is y = 15, and the outline spans x = 11 to
    // 28.
    const int cy = rect.top() + h / 2;
    // Diameter h - 2: outline from left + 1 to left + h - 2.
    EXPECT_EQ(image.pixelColor(rect.left() + 1, cy), grey);
    EXPECT_EQ(image.pixelColor(rect.left() + h - 2, cy), grey);
    EXPECT_NE(image.pixelColor(rect.left() + h - 1, cy), grey);
    EXPECT_EQ(image.pixelColor(rect.left() + 1 + (h - 2) / 2, rect.top() + 1), grey);
    EXPECT_EQ(image.pixelColor(rect.left() + h / 2, cy), QColor(255, 0, 0));

    // The name starts at left + h + 6.
    int firstInk = -1;
    // Starts at x = 30, right of the circle, so that its outline cannot count as ink of the name.
    for (int x = rect.left() + h; x < rect.right() && firstInk < 0; ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if (image.pixelColor(x, y).lightness() < 160) {
                firstInk = x;
                break;
            }
    EXPECT_GE(firstInk, rect.left() + h + 6);
    EXPECT_LE(firstInk, rect.left() + h + 8);

    // Black for "Aus" and nothing but the fill for an index outside the table.
    image.fill(Qt::white);
    {
        QPainter p(&image);
        box.PaintItem(p, 0, rect, 0);
    }
    EXPECT_EQ(image.pixelColor(rect.left() + h / 2, cy), QColor(0, 0, 0));
    image.fill(Qt::white);
    {
        QPainter p(&image);
        box.PaintItem(p, 8, rect, 0);
    }
    EXPECT_NE(image.pixelColor(rect.left() + 1, cy), grey);
}

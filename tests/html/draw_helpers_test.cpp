// Screen facts, ThtBitmap masks and masked drawing, and the themed edit.
#include "html/image/draw_helpers.h"
#include "html/image/ht_bitmap.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Checks the global screen facts, the mask switch of ThtBitmap with its masked and stretched
// drawing, the keyboard selection of the edit and the handle check. InitHtmlGlobals sets depth,
// shared palette and PaletteRelative together, and the first test ends by setting 24 bits again
// because later tests read the same globals. Drawing is judged by reading pixels back from a small
// image.
TEST(DrawHelpers, ScreenFactsAndSharedPalette)
{
    InitHtmlGlobals(32);
    EXPECT_EQ(ScreenColorDepth, 24);
    EXPECT_TRUE(SharedPalette.isEmpty());
    EXPECT_EQ(PaletteRelative, 0);
    InitHtmlGlobals(4);
    EXPECT_EQ(ScreenColorDepth, 4);
    InitHtmlGlobals(8);
    ASSERT_EQ(SharedPalette.size(), 256);
    EXPECT_EQ(SharedPalette[10], qRgb(55, 55, 55));
    EXPECT_EQ(SharedPalette[224], qRgb(235, 255, 255));
    EXPECT_EQ(SharedPalette[225], qRgb(135, 135, 135));
    EXPECT_EQ(SharedPalette[244], qRgb(245, 245, 245));
    EXPECT_EQ(SharedPalette[245], qRgb(255, 255, 254));
    EXPECT_EQ(PaletteRelative, 0x02000000);
    InitHtmlGlobals(24);
}

TEST(DrawHelpers, BitmapMaskSwitches)
{
    ThtBitmap B;
    EXPECT_EQ(B.BitmapMask(), nullptr);
    ThtBitmap M;
    M.AssignImage(QImage(2, 2, QImage::Format_Mono));
    B.SetBitmapMask(&M);
    EXPECT_EQ(B.BitmapMask(), nullptr); // not shown while the mask is off
    B.SetWithTransparentMask(true);
    ThtBitmap* First = B.BitmapMask();
    ASSERT_NE(First, nullptr);
    B.SetWithTransparentMask(true);
    // Switching on what is already on must keep the mask object, so a pointer obtained earlier
    // stays valid.
    EXPECT_EQ(B.BitmapMask(), First);
    B.SetWithTransparentMask(false);
    EXPECT_EQ(B.BitmapMask(), nullptr);
}

TEST(DrawHelpers, MaskedDrawingKeepsTheDestinationWhereTheMaskIsWhite)
{
    ThtBitmap B(true);
    QImage Src(2, 1, QImage::Format_RGB32);
    Src.setPixel(0, 0, qRgb(255, 0, 0));
    Src.setPixel(1, 0, qRgb(0, 255, 0));
    B.AssignImage(Src);
    QImage Mask(2, 1, QImage::Format_RGB32);
    Mask.setPixel(0, 0, qRgb(0, 0, 0));       // opaque
    Mask.setPixel(1, 0, qRgb(255, 255, 255)); // transparent
    ThtBitmap MB;
    MB.AssignImage(Mask);
    B.SetBitmapMask(&MB);
    // Scale 1 draws at the bitmap's own size, scale 3 stretches it to 6 by 3. The corners read
    // below lie far from the seam at x = 3: (0, 0) comes from the red pixel, while (5, 2) falls on
    // the masked green one and keeps the blue.
    for (int Scale : {1, 3}) {
        QImage Dst(2 * Scale, Scale, QImage::Format_RGB32);
        Dst.fill(qRgb(0, 0, 255));
        {
            QPainter P(&Dst);
            B.Draw(P, QRect(0, 0, 2 * Scale, Scale));
        }
        EXPECT_EQ(Dst.pixel(0, 0), qRgb(255, 0, 0)) << Scale;
        EXPECT_EQ(Dst.pixel(2 * Scale - 1, Scale - 1), qRgb(0, 0, 255)) << Scale;
    }
    // A premultiplied bitmap is drawn when stretched.
    ThtBitmap Pm;
    QImage I(1, 1, QImage::Format_ARGB32_Premultiplied);
    I.fill(qRgb(0, 255, 0));
    Pm.AssignImage(I);
    QImage Dst(4, 4, QImage::Format_RGB32);
    Dst.fill(Qt::black);
    {
        QPainter P(&Dst);
        Pm.StretchDraw(P, QRect(0, 0, 4, 4), QRect(0, 0, 1, 1));
    }
    EXPECT_EQ(Dst.pixel(3, 3), qRgb(0, 255, 0));
}

TEST(DrawHelpers, EditSelectsAllOnlyWithPlainCtrlA)
{
    ThtEdit E;
    E.setText("hello");
    E.setCursorPosition(0);
    // The refused combination goes first, since a selection made by plain Ctrl+A would still be
    // there and hide the difference.
    QTest::keyClick(&E, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(E.hasSelectedText());
    QTest::keyClick(&E, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(E.selectedText(), "hello");
}

TEST(DrawHelpers, OutOfResources)
{
    // The cast gives the null a pointer type. A valid handle is returned unchanged, so the check
    // can wrap the call that creates it.
    EXPECT_THROW(CheckGdiHandle(static_cast<void*>(nullptr)), EOutOfResources);
    int X = 1;
    EXPECT_EQ(CheckGdiHandle(&X), &X);
}

} // namespace

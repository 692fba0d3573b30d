// The simulated switch on pixels: geometry, grid, snap crosses, chequer,
// background, frames, key LEDs and the update lock.
#include "design_fixtures.h"
#include "design/switch_pictures.h"
#include <QApplication>
#include <QMouseEvent>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace
{
// Checks what the simulated switch paints by reading single pixels of its rendered bitmap and
// comparing them with expected colours. Each test gets a fresh switch, and the switch pictures are
// reset before and after, so a picture removed by one test is there again for the next. Tests
// change the switch through setters, page items or mouse events and read pixels straight
// afterwards, because a setter renders at once unless an update lock is held. Marked gathers the
// display pixels that differ from a background, so a test can also prove that nothing extra was
// drawn.
struct SwitchDrawing : ::testing::Test
{
    void SetUp() override { ResetSwitchPictures(); }
    void TearDown() override { ResetSwitchPictures(); }
    TVeskSwitch sw;
};

// Pixels of the display that differ from aBackground.
std::set<std::pair<int, int>> Marked(const TVeskSwitch& aSwitch, QRgb aBackground = 0)
{
    // A set of coordinates lets callers test membership and compare the total. The default
    // background 0 fits a switch without a background colour, which shows black; with another
    // colour set, pass that colour or nearly every pixel counts as marked.
    std::set<std::pair<int, int>> result;
    for (int y = 0; y < 184; ++y)
        for (int x = 0; x < 176; ++x)
            if (LCDPixel(aSwitch, x, y) != aBackground)
                result.insert({x, y});
    return result;
}
} // namespace

TEST_F(SwitchDrawing, Geometry)
{
    ASSERT_NE(sw.Bitmap(), nullptr);
    EXPECT_EQ(sw.Bitmap()->size(), QSize(308, 309));
    EXPECT_EQ(sw.size(), QSize(308, 309));
    EXPECT_EQ(TVeskSwitch::FullDisplayRect(), QRect(66, 63, 176, 184));
    // Client coordinates lose the display's origin (66, 63): 70 - 66 = 4 and 70 - 63 = 7.
    EXPECT_EQ(TVeskSwitch::ClientToLCD(QPoint(70, 70)), QPoint(4, 7));
    struct { TButtonPosition key; QPoint origin; QPoint led; } table[] = {
        {bpTopLeft, {1, 62}, {17, 92}}, {bpTopRight, {245, 62}, {266, 92}},
        {bpBottomLeft, {1, 156}, {17, 190}}, {bpBottomRight, {245, 156}, {266, 190}}};
    for (const auto& row : table) {
        // Key rectangle: left + 65 and top + 91, right and bottom excluded.
        EXPECT_EQ(TVeskSwitch::GetButtonRect(row.key), QRect(row.origin, QSize(65, 91)));
        EXPECT_EQ(TVeskSwitch::GetLEDPosition(row.key), row.led);
        EXPECT_EQ(TVeskSwitch::ClientToButtonPosition(row.origin), row.key);
        // The offset (64, 90) is the last pixel inside a 65 x 91 key. The next check goes one
        // column further, to offset 65, where the key must no longer be hit.
        EXPECT_EQ(TVeskSwitch::ClientToButtonPosition(row.origin + QPoint(64, 90)), row.key);
        EXPECT_NE(TVeskSwitch::ClientToButtonPosition(row.origin + QPoint(65, 0)), row.key);
    }
    EXPECT_TRUE(TVeskSwitch::GetButtonRect(bpNone).isEmpty());
    EXPECT_EQ(TVeskSwitch::ClientToButtonPosition(QPoint(150, 150)), bpNone);
    EXPECT_TRUE(TVeskSwitch::WithinLCD(QPoint(66, 63)));
    // The display starts at column 66 and is 176 wide, so column 242 is the first one to its right
    // and no longer belongs to it.
    EXPECT_FALSE(TVeskSwitch::WithinLCD(QPoint(242, 100)));
}

TEST_F(SwitchDrawing, HousingPicturesExistForEveryColourAndMounting)
{
    for (TSwitchColor c : {scWhite, scAnthracite, scBlack})
        for (TSwitchAssemblyMode m : {samFrom145cm, samUpTo145cm}) {
            const QImage* housing = GetSwitchBitmap(m, c);
            ASSERT_NE(housing, nullptr);
            EXPECT_EQ(housing->size(), QSize(308, 309));
            for (TButtonPosition k : {bpTopLeft, bpTopRight, bpBottomLeft, bpBottomRight})
                for (int led = vkcOff; led <= vkcWhite; ++led) {
                    // The LED picture depends on housing colour, key and LED colour but not on the
                    // mounting, so both mountings ask for the same pictures. The loop walks the
                    // enum as integers from vkcOff to vkcWhite; a colour placed outside that range
                    // would go unchecked.
                    const QImage* picture = GetLEDBitmap(c, k, TVeskLEDColor(led));
                    ASSERT_NE(picture, nullptr);
                    EXPECT_EQ(picture->size(), QSize(28, 28));
                }
        }
    EXPECT_NE(FindSwitchPicture(QStringLiteral("SWITCH_BACKGROUND_ANTHRACITE_180")), nullptr);
    EXPECT_NE(FindSwitchPicture(QStringLiteral("SWITCH_LED_BLACK_BR_MAGENTA")), nullptr);
    // The 180-degree housing is the other one turned.
    EXPECT_NE(*GetSwitchBitmap(samFrom145cm, scWhite), *GetSwitchBitmap(samUpTo145cm, scWhite));
}

TEST_F(SwitchDrawing, GridShows121GreyDots)
{
    sw.SetShowGrid(true);
    const auto marked = Marked(sw);
    // Columns 8 to 168 and rows 12 to 172 in steps of 16 give 11 x 11 = 121 dots. The exact total
    // together with the check of each dot below proves that no other pixel is marked.
    ASSERT_EQ(marked.size(), 121u);
    for (int y = 12; y <= 172; y += 16)
        for (int x = 8; x <= 168; x += 16) {
            EXPECT_TRUE(marked.count({x, y})) << x << "," << y;
            EXPECT_EQ(LCDPixel(sw, x, y), 0x808080u);
        }
}

TEST_F(SwitchDrawing, ExtraSnapPointRemovesNearGridPointsAndDrawsACross)
{
    // The centre is the added point plus the horizontal offset given to the point list: 40 + 4 =
    // 44 in the second case, while the row stays 44.
    struct { int hOffset; QPoint centre; } cases[] = {{0, {40, 44}}, {4, {44, 44}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hOffset);
        TSnapPoints extra(c.hOffset, 0);
        extra.Add(QPoint(40, 44));
        // Both cases use the same switch, so the second also proves that the first cross is gone
        // and that its removed grid points return. Grid point (8, 44) is exactly 32 from (40, 44)
        // and is dropped; from (44, 44) it is 36 away and comes back.
        sw.SetShowGrid(true);
        sw.SetExtraSnapPoints(extra);
        const auto marked = Marked(sw);
        const int cx = c.centre.x(), cy = c.centre.y();
        // The cross: start pixels drawn, end pixels not; the centre is inverted twice.
        for (int x = cx - 16; x < cx + 16; ++x)
            EXPECT_EQ(LCDPixel(sw, x, cy), x == cx ? 0u : 0x808080u) << x;
        for (int y = cy - 16; y < cy + 16; ++y)
            EXPECT_EQ(LCDPixel(sw, cx, y), y == cy ? 0u : 0x808080u) << y;
        EXPECT_EQ(LCDPixel(sw, cx + 16, cy), 0u);
        EXPECT_EQ(LCDPixel(sw, cx, cy + 16), 0u);
        // Grid points: exactly those farther than 32 pixels from the centre.
        int expected = 0;
        for (int y = 12; y <= 172; y += 16)
            for (int x = 8; x <= 168; x += 16) {
                // The comparison is strict, so a point at exactly 32 pixels is removed. Around
                // (40, 44) that takes out 13 grid points and leaves 108.
                const bool kept = std::hypot(x - cx, y - cy) > 32;
                expected += kept;
                EXPECT_EQ(sw.DefaultSnapPoints().Contains(QPoint(x, y)), kept) << x << "," << y;
                if (kept) {
                    EXPECT_EQ(LCDPixel(sw, x, y), 0x808080u) << x << "," << y;
                }
            }
        EXPECT_EQ(sw.DefaultSnapPoints().Count(), expected);
        // Each arm covers 32 pixels less the shared centre, which makes 31 marked pixels per arm.
        // The arms reach at most 16 pixels and kept dots lie beyond 32, so nothing is counted
        // twice: the first case gives 108 + 62 = 170.
        EXPECT_EQ(int(marked.size()), expected + 31 + 31);
    }
}

TEST_F(SwitchDrawing, ChequerShowsOnlyWhenTheUsableAreaIsSmaller)
{
    sw.SetUsableDrawArea(QRect(0, 0, 176, 184));
    EXPECT_TRUE(Marked(sw).empty());
    // One row less leaves just row 183 outside the usable area, so the chequer must appear there
    // and row 182 must stay untouched.
    sw.SetUsableDrawArea(QRect(0, 0, 176, 183));
    EXPECT_EQ(LCDPixel(sw, 0, 182), 0u);
    EXPECT_EQ(LCDPixel(sw, 0, 183), 0xC0C0C0u);
    EXPECT_EQ(LCDPixel(sw, 8, 183), 0x808080u);
    // The samples fit squares 8 pixels wide: column 167 falls in square 20, light like square 0,
    // and column 175 in square 21, dark like square 1.
    EXPECT_EQ(LCDPixel(sw, 167, 183), 0xC0C0C0u);
    EXPECT_EQ(LCDPixel(sw, 175, 183), 0x808080u);
    // Both chequer colours differ from 0, so the total is one full row of 176 pixels.
    EXPECT_EQ(Marked(sw).size(), 176u);
}

TEST_F(SwitchDrawing, BackgroundColour)
{
    // A TColor holds red in its lowest byte, while a pixel holds it in the highest of the three.
    // 0x123456 therefore has red 0x56, green 0x34 and blue 0x12 and reads back as 0x563412. clNone
    // shows as black.
    struct { TColor color; QRgb pixel; } table[] = {{clNone, 0x000000}, {0x0000FF, 0xFF0000}, {0x123456, 0x563412}};
    for (const auto& row : table) {
        sw.SetBackgroundColor(row.color);
        EXPECT_EQ(LCDPixel(sw, 0, 0), row.pixel);
        EXPECT_EQ(LCDPixel(sw, 175, 183), row.pixel);
    }
}

TEST_F(SwitchDrawing, SelectedFrameIsRedDottedWithHandles)
{
    TResourcePage page;
    page.ResourceGraphics()->AddToEnd(TTestGraphic::Make(QRect(10, 10, 20, 20), 0xFF000080));
    TSwitchPageOwner owner(&sw, &page);
    page.ResourceGraphics()->Get(0)->DoSelect(true, false);
    // The selection was changed on the page's item, not through a setter of the switch, so the
    // display is told to redraw before its pixels are read.
    sw.Changed(sufDisplay);
    // Corner handles 5 x 5 and side handles 4 wide, solid red.
    for (QPoint p : {QPoint(10, 10), QPoint(14, 14), QPoint(29, 29), QPoint(25, 10), QPoint(18, 10), QPoint(21, 14), QPoint(10, 18)})
        EXPECT_EQ(LCDPixel(sw, p.x(), p.y()), 0xFF0000u) << p.x() << "," << p.y();
    // Between the handles the outline is dotted over the item's own colour.
    EXPECT_EQ(LCDPixel(sw, 16, 10), 0xFF0000u);
    // The corner handle ends at column 14 and the top handle starts at 18, which leaves columns 15
    // to 17 for the dotted outline: 16 carries a dot and 17 shows the item's blue.
    EXPECT_EQ(LCDPixel(sw, 17, 10), 0x000080u);
    EXPECT_EQ(LCDPixel(sw, 15, 15), 0x000080u);
    EXPECT_EQ(LCDPixel(sw, 30, 30), 0u);
}

TEST_F(SwitchDrawing, HoverFrameIsSilverInvertingAndSelectionIsHiddenBehindAnExtraFocusRect)
{
    TResourcePage page;
    page.ResourceGraphics()->AddToEnd(TTestGraphic::Make(QRect(10, 10, 20, 20), 0xFF000000));
    page.ResourceGraphics()->AddToEnd(TTestGraphic::Make(QRect(100, 100, 20, 20), 0xFF000000));
    TSwitchPageOwner owner(&sw, &page);
    sw.OnSelectResource = nullptr; // hovering only
    sw.show();
    // The event carries no button, so it counts as hovering. Display point (15, 15) is shifted by
    // the display's origin (66, 63) and lies inside the first item.
    QMouseEvent move(QEvent::MouseMove, QPointF(66 + 15, 63 + 15), QPointF(66 + 15, 63 + 15), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&sw, &move);
    EXPECT_EQ(sw.HoverResource(), page.ResourceGraphics()->Get(0));
    EXPECT_EQ(LCDPixel(sw, 16, 10), 0xC0C0C0u); // black ^ silver
    EXPECT_EQ(LCDPixel(sw, 17, 10), 0u);
    // A selected item is not framed while a drop target is highlighted.
    page.ResourceGraphics()->Get(1)->DoSelect(true, false);
    sw.SetExtraFocusRect(QRect(50, 50, 10, 10));
    EXPECT_EQ(LCDPixel(sw, 100, 100), 0u);
    EXPECT_EQ(LCDPixel(sw, 50, 50), 0xFF0000u);
    EXPECT_EQ(LCDPixel(sw, 16, 10), 0xC0C0C0u); // the hovered item keeps its frame
    // An empty rectangle ends the highlight. The second item stayed selected all the time, so its
    // frame appears as soon as nothing suppresses it.
    sw.SetExtraFocusRect(QRect());
    EXPECT_EQ(LCDPixel(sw, 100, 100), 0xFF0000u);
}

TEST_F(SwitchDrawing, AGroupWithBottomAndTopChildrenIsDrawnInBothLayersAndFramedOnce)
{
    TResourcePage page;
    TResourceGraphic* root = page.ResourceGraphics();
    auto* bottom = TTestGraphic::Make(QRect(10, 10, 20, 20), 0xFF0000FF);
    auto* top = TTestGraphic::Make(QRect(20, 20, 20, 20), 0xFF00FF00, true);
    auto* cover = TTestGraphic::Make(QRect(0, 0, 15, 15), 0xFFFFFF00);
    root->AddToEnd(bottom);
    root->AddToEnd(cover);
    root->AddToEnd(top);
    bottom->DoSelect(true, false);
    top->DoSelect(true, false);
    // Grouping replaces the two selected items by one group, which leaves the group and the cover,
    // hence a count of 2. The selection is then cleared so that no red frame mixes with the hover
    // frame tested below.
    root->DoGroup(gstSelectedOnly);
    ASSERT_EQ(root->Count(), 2);
    root->SetSelectedSingleItem(nullptr);
    TSwitchPageOwner owner(&sw, &page);
    sw.OnSelectResource = nullptr;
    sw.show();
    QMouseEvent move(QEvent::MouseMove, QPointF(66 + 25, 63 + 25), QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&sw, &move);
    EXPECT_EQ(sw.HoverResource(), root->Get(0));
    EXPECT_FALSE(root->Get(0)->IsOnTop(gstAll));
    // Bottom child under the plain bottom item, top child over everything.
    EXPECT_EQ(LCDPixel(sw, 12, 12), 0xFFFF00u);
    // Each sample point isolates one layer: (35, 35) lies in the top child alone, and (16, 16) is
    // past the cover, which ends at 14, and before the top child, which starts at 20.
    EXPECT_EQ(LCDPixel(sw, 35, 35), 0x00FF00u);
    EXPECT_EQ(LCDPixel(sw, 16, 16), 0x0000FFu);
    // One inverting frame around the group's extent (10, 10)-(40, 40): a second
    // one would invert its dots back.
    EXPECT_EQ(LCDPixel(sw, 15, 39), 0xC0C0C0u);
    EXPECT_EQ(LCDPixel(sw, 16, 39), 0u);
}

TEST_F(SwitchDrawing, MissingLEDPictureShowsTheHousing)
{
    const QImage housing = *GetSwitchBitmap(samFrom145cm, scWhite);
    const QRect led(17, 92, 28, 28);
    auto sameAsHousing = [&] {
        for (int y = led.top(); y <= led.bottom(); ++y)
            for (int x = led.left(); x <= led.right(); ++x)
                if (Pixel(*sw.Bitmap(), x, y) != Pixel(housing, x, y))
                    return false;
        return true;
    };
    sw.SetLEDColor(bpTopLeft, vkcRed);
    EXPECT_FALSE(sameAsHousing());
    RemoveSwitchPicture(QStringLiteral("SWITCH_LED_WHITE_TL_RED"));
    // Removing the picture does not change the LED colour, which is still red. The key has to be
    // redrawn for the lookup to fail and the bare housing to show through.
    sw.Changed(sufTopLeftKey);
    EXPECT_TRUE(sameAsHousing());
}

TEST_F(SwitchDrawing, ExtraFocusRectAndButtonClearEachOtherWithOneRender)
{
    sw.SetExtraFocusButton(bpTopRight);
    const QRect r = TVeskSwitch::GetKeyDrawingArea(bpTopRight).adjusted(1, 1, -1, -1);
    const QImage& housing = *GetSwitchBitmap(samFrom145cm, scWhite);
    // The focused key area is inverted, so its pixel is the housing's with all colour bits
    // flipped. Inverting a second time would hide the highlight, which is why render counts and
    // pixels are both checked.
    EXPECT_EQ(Pixel(*sw.Bitmap(), r.left(), r.top()), Pixel(housing, r.left(), r.top()) ^ 0xFFFFFFu);

    int renders = sw.RenderCount();
    sw.SetExtraFocusRect(QRect(5, 5, 30, 30));
    // Setting the rectangle also clears the focus button. Both changes must share one render,
    // otherwise the count would rise by 2.
    EXPECT_EQ(sw.RenderCount(), renders + 1);
    EXPECT_EQ(sw.ExtraFocusButton(), bpNone);
    EXPECT_EQ(Pixel(*sw.Bitmap(), r.left(), r.top()), Pixel(housing, r.left(), r.top()));

    renders = sw.RenderCount();
    sw.SetExtraFocusButton(bpBottomLeft);
    EXPECT_EQ(sw.RenderCount(), renders + 1);
    EXPECT_TRUE(sw.ExtraFocusRect().isEmpty());
    // Setting an equal value renders nothing.
    renders = sw.RenderCount();
    sw.SetExtraFocusButton(bpBottomLeft);
    sw.SetShowGrid(false);
    EXPECT_EQ(sw.RenderCount(), renders);
}

TEST_F(SwitchDrawing, UpdateLockRendersOnceAtTheLastEndUpdate)
{
    const int renders = sw.RenderCount();
    sw.BeginUpdate();
    sw.BeginUpdate();
    sw.SetShowGrid(true);
    sw.SetLEDColor(bpTopLeft, vkcGreen);
    sw.SetBackgroundColor(0xFF);
    sw.EndUpdate();
    // Locks nest: the first EndUpdate merely takes back one of the two BeginUpdate calls, so the
    // three changes are still held back.
    EXPECT_EQ(sw.RenderCount(), renders);
    EXPECT_EQ(LCDPixel(sw, 0, 0), 0u); // nothing drawn yet
    sw.EndUpdate();
    EXPECT_EQ(sw.RenderCount(), renders + 1);
    EXPECT_EQ(LCDPixel(sw, 0, 0), 0xFF0000u);
    // A lock during which nothing changed must not cause a render when it ends.
    sw.BeginUpdate();
    sw.EndUpdate();
    EXPECT_EQ(sw.RenderCount(), renders + 1);
}

TEST_F(SwitchDrawing, OwnerErrorsNeverStopTheRender)
{
    sw.OnDrawBackground = [](TVeskSwitch*, QPainter&, TZLayer) { throw std::runtime_error("background"); };
    sw.OnDrawResource = [](TVeskSwitch*, QPainter&, TZLayer, int, QRect&, bool&, bool&, bool&, bool&, void*&) {
        throw std::runtime_error("item");
    };
    // The setter renders within the call, so an exception let out by the drawing code would end
    // this test here. The grid dot shows that the drawing carried on to the grid.
    sw.SetShowGrid(true);
    EXPECT_EQ(LCDPixel(sw, 8, 12), 0x808080u);
}

TEST_F(SwitchDrawing, KeyCaptionsAreDrawnOnlyWhileShown)
{
    const QRect r = TVeskSwitch::GetKeyDrawingArea(bpBottomRight);
    auto differs = [&] {
        const QImage& housing = *GetSwitchBitmap(samFrom145cm, scWhite);
        // Just the top 20 rows of the key area are searched, over its full width, and one pixel
        // that differs from the bare housing is enough.
        for (int y = r.top(); y < r.top() + 20; ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (Pixel(*sw.Bitmap(), x, y) != Pixel(housing, x, y))
                    return true;
        return false;
    };
    sw.SetKEYCaption(bpBottomRight, QStringLiteral("Licht Küche"));
    EXPECT_FALSE(differs());
    sw.SetShowKEYCaptions(true);
    EXPECT_TRUE(differs());
    // Init also turns the captions off again, so the key must match the housing once more.
    sw.Init();
    EXPECT_FALSE(differs());
}

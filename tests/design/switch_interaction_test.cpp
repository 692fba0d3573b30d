// The simulated switch under the mouse: key presses, selecting, the move
// threshold, handles, snapping, hover frames, Ctrl-drag and aborting a gesture.
#include "design_fixtures.h"
#include "platform/key_state.h"
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
// One item the owner knows, and a log of everything the switch reports.
struct TRecordingOwner
{
    // In display coordinates, covering columns and rows 10 to 29. The recorder never applies a
    // reported move or size, so the rectangle stays the same from one gesture to the next unless a
    // test sets it.
    QRect fExtent{10, 10, 20, 20};
    bool fSelected = false;
    bool fCanMove = true;
    bool fCanSize = true;
    bool fSnapToCenter = false;
    bool fSelectOnPress = true;
    // Its address alone serves as the item's identity; the value is not read.
    int fItem = 0;
    QStringList fLog;
    // Gets one point per size or move callback, so index 0 is the start, 1 the first change and
    // the last one the end of a gesture.
    QList<QPoint> fPoints;

    // The callbacks capture this, so the recorder must stay at the same address for as long as the
    // switch may call them.
    void Attach(TVeskSwitch& aSwitch)
    {
        aSwitch.OnFindResource = [this](TVeskSwitch*, const QPoint& aP, void*& aObj, QRect& aExtent, bool& aSelected, bool& aCanMove,
                                        bool& aCanSizeX, bool& aCanSizeY, bool& aSnapToCenter) {
            // A null object means that nothing was hit. The other answers are filled in either
            // way.
            aObj = fExtent.contains(aP) ? &fItem : nullptr;
            aExtent = fExtent;
            aSelected = fSelected;
            aCanMove = fCanMove;
            aCanSizeX = aCanSizeY = fCanSize;
            aSnapToCenter = fSnapToCenter;
        };
        aSwitch.OnSelectResource = [this](TVeskSwitch*, void* aObj, Qt::KeyboardModifiers) {
            fLog << (aObj ? QStringLiteral("select") : QStringLiteral("select nil"));
            // The selection follows the press, so pressing an empty spot, which arrives as a null
            // object, deselects the item.
            if (fSelectOnPress)
                fSelected = aObj != nullptr;
        };
        aSwitch.OnSizeMoveResource = [this](TVeskSwitch*, void*, const QPoint& aP, TMoveAction aAction, TSizeMoveMode aMode) {
            // The action is used as an index, so this relies on start, change and end having the
            // values 0, 1 and 2. The mode is logged as a number; a plain move appears as 1.
            static const char* const names[] = {"start", "change", "end"};
            fLog << QStringLiteral("%1 %2").arg(QLatin1String(names[aAction])).arg(int(aMode));
            fPoints << aP;
        };
    }
};

// The display point (x, y) in control coordinates.
QPoint LCD(int aX, int aY)
{
    return QPoint(66 + aX, 63 + aY);
}

// A move without buttons (hover), which QTest turns into a cursor move.
void Hover(TVeskSwitch& aSwitch, const QPoint& aPos)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(aPos), aSwitch.mapToGlobal(QPointF(aPos)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&aSwitch, &move);
}

// Gives each test a visible switch wired to the recorder. QTest sends mouse events to the switch,
// the switch asks the recorder what lies under the point and reports back through its callbacks,
// and the tests compare the log, the points and the state of the switch. Tests that need Ctrl or
// Alt install a fixed key state, which TearDown removes so that it does not reach the next test.
struct SwitchInteraction : ::testing::Test
{
    void SetUp() override
    {
        sw.show();
        owner.Attach(sw);
    }
    void TearDown() override { vesk::platform::SetKeyStateService(nullptr); }
    void HoldKeys(quint32 aKeys) { vesk::platform::SetKeyStateService(std::make_unique<vesk::platform::TFixedKeyStateService>(aKeys)); }

    TVeskSwitch sw;
    TRecordingOwner owner;
};
} // namespace

TEST_F(SwitchInteraction, KeyPressNeverSelectsAndReleasesOnce)
{
    QList<TButtonPosition> down, up;
    sw.OnButtonDown = [&](TVeskSwitch*, TButtonPosition k) { down << k; };
    sw.OnButtonUp = [&](TVeskSwitch*, TButtonPosition k) { up << k; };
    QTest::mousePress(&sw, Qt::LeftButton, Qt::NoModifier, QPoint(270, 200));
    QTest::mouseMove(&sw, LCD(15, 15));
    // The release happens over the item, yet it must be reported for the key that was pressed. The
    // second release, with the other button, must add nothing.
    QTest::mouseRelease(&sw, Qt::LeftButton, Qt::NoModifier, LCD(15, 15));
    QTest::mouseRelease(&sw, Qt::RightButton, Qt::NoModifier, LCD(15, 15));
    EXPECT_EQ(down, QList<TButtonPosition>{bpBottomRight});
    EXPECT_EQ(up, QList<TButtonPosition>{bpBottomRight});
    EXPECT_TRUE(owner.fLog.isEmpty()) << owner.fLog.join(", ").toStdString();
}

TEST_F(SwitchInteraction, MoveThresholdIsThreePixels)
{
    // Two pixels leave it at a click. With three, the gesture starts, the item is selected once
    // more, and then the change and the end follow.
    struct { int distance; QStringList log; } cases[] = {
        {2, {"select"}},
        {3, {"select", "start 1", "select", "change 1", "end 1"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        owner.fLog.clear();
        // Both cases start from an unselected item. The points need no clearing, since the first
        // case never gets as far as reporting one.
        owner.fSelected = false;
        QTest::mousePress(&sw, Qt::LeftButton, Qt::NoModifier, LCD(20, 20));
        QTest::mouseMove(&sw, LCD(20 + c.distance, 20));
        QTest::mouseRelease(&sw, Qt::LeftButton, Qt::NoModifier, LCD(20 + c.distance, 20));
        EXPECT_EQ(owner.fLog, c.log);
    }
    // The start reports the press's offset from the anchor, the change the new anchor.
    EXPECT_EQ(owner.fPoints.value(0), QPoint(10, 10));
    // The press at (20, 20) lies (10, 10) from the anchor (10, 10). Moving 3 to the right puts the
    // pointer at (23, 20), and subtracting the offset gives the anchor (13, 10).
    EXPECT_EQ(owner.fPoints.value(1), QPoint(13, 10));
    EXPECT_EQ(owner.fPoints.value(2), QPoint(0, 0));
}

TEST_F(SwitchInteraction, HandlesAndCursors)
{
    // The first press meets an item that is not yet selected and already gets the handle, because
    // the press selects it. In the last two cases the item may not be moved, and then even the
    // corner handle gives smmNone although sizing is allowed.
    struct { QPoint press; bool canMove; TSizeMoveMode mode; Qt::CursorShape cursor; } cases[] = {
        {{20, 11}, true, smmSizeTop, Qt::SizeVerCursor},
        {{29, 29}, true, smmSizeBottomRight, Qt::SizeFDiagCursor},
        {{20, 20}, true, smmMove, Qt::SizeAllCursor},
        {{27, 11}, true, smmSizeTopRight, Qt::SizeBDiagCursor},
        {{11, 20}, true, smmSizeLeft, Qt::SizeHorCursor},
        {{20, 29}, true, smmSizeBottom, Qt::SizeVerCursor},
        {{20, 20}, false, smmNone, Qt::ArrowCursor},
        {{29, 29}, false, smmNone, Qt::ArrowCursor}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.press.x() << "," << c.press.y());
        owner.fCanMove = c.canMove;
        QTest::mousePress(&sw, Qt::LeftButton, Qt::NoModifier, LCD(c.press.x(), c.press.y()));
        EXPECT_EQ(sw.SizeMoveMode(), c.mode);
        EXPECT_EQ(sw.cursor().shape(), c.cursor);
        // Cleared after the press so that just the movement is judged. Five pixels in each
        // direction are beyond the threshold of three.
        owner.fLog.clear();
        QTest::mouseMove(&sw, LCD(c.press.x() + 5, c.press.y() + 5));
        QTest::mouseRelease(&sw, Qt::LeftButton, Qt::NoModifier, LCD(c.press.x() + 5, c.press.y() + 5));
        EXPECT_EQ(owner.fLog.filter(QStringLiteral("change")).size(), c.mode == smmNone ? 0 : 1);
    }
    // The top handle is 4 wide and centred on the 20 pixel edge: 10 + (20 - 4) / 2 = 18.
    EXPECT_EQ(TVeskSwitch::GetHandleRect(QRect(10, 10, 20, 20), smmSizeTop), QRect(18, 10, 4, 5));
}

TEST_F(SwitchInteraction, SizingReportsTheDraggedEdge)
{
    // Bottom-right handle pressed at (29, 29): the offset is taken from the
    // top-left, and the extent's size is added back for the dragged corner.
    QTest::mousePress(&sw, Qt::LeftButton, Qt::NoModifier, LCD(29, 29));
    QTest::mouseMove(&sw, LCD(39, 34));
    QTest::mouseRelease(&sw, Qt::LeftButton, Qt::NoModifier, LCD(39, 34));
    ASSERT_GE(owner.fPoints.size(), 2);
    // The press offset is (29, 29) - (10, 10) = (19, 19). At (39, 34) this gives the top-left (20,
    // 15), and adding the size of 20 yields (40, 35), the corner with right and bottom excluded.
    EXPECT_EQ(owner.fPoints.at(1), QPoint(40, 35));
}

TEST_F(SwitchInteraction, AltInvertsSnapToGrid)
{
    // With the item at the origin, a press at (5, 5) and a move to (35, 35) give the unsnapped
    // anchor (30, 30). The nearest grid column is 24, 6 away against 10 for column 40, and the
    // nearest row is 28.
    owner.fExtent = QRect(0, 0, 20, 20);
    struct { bool snapToGrid; quint32 keys; QPoint expected; } cases[] = {
        {false, vesk::platform::mkAlt, {24, 28}},
        {false, 0, {30, 30}},
        {true, 0, {24, 28}},
        {true, vesk::platform::mkAlt, {30, 30}}};
    for (const auto& c : cases) {
        owner.fPoints.clear();
        sw.SetSnapToGrid(c.snapToGrid);
        HoldKeys(c.keys);
        QTest::mousePress(&sw, Qt::LeftButton, Qt::NoModifier, LCD(5, 5));
        QTest::mouseMove(&sw, LCD(35, 35));
        QTest::mouseRelease(&sw, Qt::LeftButton, Qt::NoModifier, LCD(35, 35));
        ASSERT_GE(owner.fPoints.size(), 2);
        EXPECT_EQ(owner.fPoints.at(1), c.expected) << c.snapToGrid << " " << c.keys;
    }
}

TEST_F(SwitchInteraction, SnappingAtTheUsableAreaEdges)
{
    sw.SetUsableDrawArea(QRect(20, 10, 100, 100));
    // Left of the area: its left edge; above it: its top edge; inside: the grid.
    EXPECT_EQ(sw.SnapPointToGridPoints(QPoint(3, 50)), QPoint(20, 44));
    EXPECT_EQ(sw.SnapPointToGridPoints(QPoint(50, 2)), QPoint(56, 10));
    // Right of the area the result is 20 + 100 = 120, the excluded edge, so that a right border
    // can end flush with the area.
    EXPECT_EQ(sw.SnapPointToGridPoints(QPoint(130, 50)), QPoint(120, 44));
    // A nearer extra point wins over the grid; ties go to the grid.
    TSnapPoints extra(0, 0);
    extra.Add(QPoint(52, 50));
    sw.SetExtraSnapPoints(extra);
    EXPECT_EQ(sw.SnapPointToGridPoints(QPoint(53, 50)), QPoint(52, 50));
    // The extra point must not pull in positions that are closer to the area's edge.
    EXPECT_EQ(sw.SnapPointToGridPoints(QPoint(3, 50)), QPoint(20, 44));
}

TEST_F(SwitchInteraction, HoverFrameChangesOncePerItem)
{
    int renders = sw.RenderCount();
    for (int x = 12; x < 28; x += 3)
        Hover(sw, LCD(x, 15));
    // Six moves stay within the item, at columns 12 to 27, and just the first one changes the
    // hovered item. Likewise the two moves outside cost one render together.
    EXPECT_EQ(sw.RenderCount(), renders + 1);
    EXPECT_EQ(sw.HoverResource(), &owner.fItem);
    Hover(sw, LCD(100, 100));
    Hover(sw, LCD(110, 100));
    EXPECT_EQ(sw.RenderCount(), renders + 2);
    EXPECT_EQ(sw.HoverResource(), nullptr);
    // Over a selected item the cursor shows the handle.
    owner.fSelected = true;
    Hover(sw, LCD(29, 29));
    EXPECT_EQ(sw.cursor().shape(), Qt::SizeFDiagCursor);
    // The mouse leaves: the frame goes with it, drawn once.
    renders = sw.RenderCount();
    // The count was taken anew after hovering the selected item. A second leave event finds no
    // hovered item and must not render again.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&sw, &leave);
    EXPECT_EQ(sw.HoverResource(), nullptr);
    EXPECT_EQ(sw.RenderCount(), renders + 1);
    QApplication::sendEvent(&sw, &leave);
    EXPECT_EQ(sw.RenderCount(), renders + 1);
}

TEST_F(SwitchInteraction, AbortSizeMove)
{
    QRect extent;
    QTest::mousePress(&sw, Qt::LeftButton, Qt::NoModifier, LCD(20, 20));
    // Passing true succeeds while the button is held and resets both mode and item. The release
    // that follows completes the mouse click and must not revive the gesture.
    EXPECT_TRUE(sw.AbortSizeMove(true));
    EXPECT_EQ(sw.SizeMoveMode(), smmNone);
    EXPECT_EQ(sw.SizeMoveResource(), nullptr);
    QTest::mouseRelease(&sw, Qt::LeftButton, Qt::NoModifier, LCD(20, 20));

    QTest::mousePress(&sw, Qt::LeftButton, Qt::NoModifier, LCD(20, 20));
    QTest::mouseRelease(&sw, Qt::LeftButton, Qt::NoModifier, LCD(20, 20));
    EXPECT_FALSE(sw.AbortSizeMove(true));
    // After the release, true is refused but false still succeeds and returns the extent of the
    // item last pressed. That call uses it up, so repeating it returns false.
    EXPECT_TRUE(sw.AbortSizeMove(false, &extent));
    EXPECT_EQ(extent, QRect(10, 10, 20, 20));
    EXPECT_FALSE(sw.AbortSizeMove(false, &extent));
}

TEST_F(SwitchInteraction, CtrlDragHandsOverToTheOwner)
{
    int drags = 0;
    sw.OnStartDrag = [&](TVeskSwitch* aSwitch) {
        ++drags;
        QRect extent;
        // The owner ends the switch's own gesture from inside the callback. Without that the
        // following moves could still be reported as changes.
        EXPECT_TRUE(aSwitch->AbortSizeMove(false, &extent));
    };
    QTest::mousePress(&sw, Qt::LeftButton, Qt::NoModifier, LCD(20, 20));
    // Ctrl is set after the press, so the press itself is an ordinary one. The moves carry no
    // modifiers, which means the key is read from the key state service.
    HoldKeys(vesk::platform::mkCtrl);
    QTest::mouseMove(&sw, LCD(25, 20));
    // The gesture is already aborted, so this further move must not start a second drag.
    QTest::mouseMove(&sw, LCD(30, 20));
    QTest::mouseRelease(&sw, Qt::LeftButton, Qt::NoModifier, LCD(30, 20));
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(owner.fLog.filter(QStringLiteral("change")).size(), 0);
    EXPECT_EQ(owner.fLog.filter(QStringLiteral("end")).size(), 0);
}

TEST_F(SwitchInteraction, PressOnNothingSelectsNil)
{
    int downs = 0;
    sw.OnMouseDown = [&](TVeskSwitch*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++downs; };
    QTest::mousePress(&sw, Qt::LeftButton, Qt::NoModifier, LCD(100, 100));
    QTest::mouseRelease(&sw, Qt::LeftButton, Qt::NoModifier, LCD(100, 100));
    EXPECT_EQ(owner.fLog, QStringList{"select nil"});
    EXPECT_EQ(downs, 1);
    // A sizing press hides the standard event.
    QTest::mousePress(&sw, Qt::LeftButton, Qt::NoModifier, LCD(29, 29));
    EXPECT_EQ(downs, 1);
    QTest::mouseRelease(&sw, Qt::LeftButton, Qt::NoModifier, LCD(29, 29));
}

TEST_F(SwitchInteraction, TabAndArrowsReachTheOwner)
{
    QList<int> keys;
    sw.OnKeyDown = [&](TVeskSwitch*, int aKey, Qt::KeyboardModifiers) { keys << aKey; };
    sw.setFocus();
    // Qt normally uses Tab to move the focus to another widget, so the key is recorded just if the
    // switch claims it for itself.
    QTest::keyClick(&sw, Qt::Key_Tab);
    QTest::keyClick(&sw, Qt::Key_Left);
    EXPECT_EQ(keys, (QList<int>{Qt::Key_Tab, Qt::Key_Left}));
}

TEST_F(SwitchInteraction, ItemsOfAPageAreMovedAndSizedWithTheMouse)
{
    TResourcePage page;
    auto* item = TTestGraphic::Make(QRect(10, 10, 20, 20));
    page.ResourceGraphics()->AddToEnd(item);
    // From here on the page's items, not the recorder's single item, answer the mouse.
    TSwitchPageOwner pageOwner(&sw, &page);
    QTest::mousePress(&sw, Qt::LeftButton, Qt::NoModifier, LCD(20, 20));
    EXPECT_TRUE(item->IsSelected());
    QTest::mouseMove(&sw, LCD(60, 50));
    QTest::mouseRelease(&sw, Qt::LeftButton, Qt::NoModifier, LCD(60, 50));
    // The pointer moved by (40, 30), which takes the item from (10, 10) to (50, 40).
    EXPECT_EQ(item->PosAndSize(), QRect(50, 40, 20, 20));
    // Dragging far outside keeps the item inside the display.
    QTest::mousePress(&sw, Qt::LeftButton, Qt::NoModifier, LCD(69, 59));
    QTest::mouseMove(&sw, QPoint(300, 300));
    QTest::mouseRelease(&sw, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    // The press at (69, 59) was on the item's last pixel and so on its bottom-right handle. The
    // size is cut at the display's edge: 176 - 50 = 126 and 184 - 40 = 144.
    EXPECT_EQ(item->PosAndSize(), QRect(50, 40, 126, 144));
    EXPECT_EQ(LCDPixel(sw, 175, 183), 0xFF0000u); // its bottom-right handle
}

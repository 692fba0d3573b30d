// Dragging between bound controls: cursors by drop result, the drag image,
// switch feedback, one drop under the update lock, the loop's cancel paths.
#include "model_fixtures.h"
#include "binding_fixtures.h"
#include "controls/list_box.h"
#include "design/resource_graphic.h"
#include "design/vesk_switch.h"
#include "framework/drag_object.h"
#include "framework/undo_manager.h"
#include "model/counted_objects.h"
#include "platform/vesk_error.h"
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace
{
// An item with a 30 x 20 drag picture.
class TDragRow : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    QImage* GetDragImage() const override
    {
        // Made through the counter of drawing objects, so that a test can compare ui->Bitmaps()
        // before and after and notice a picture that was not given back. The caller has to free it
        // the same way.
        QImage* picture = GetCountedObjects()->CreateBitmap(QImage::Format_ARGB32, 30, 20);
        picture->fill(Qt::red);
        return picture;
    }
};

// A destination answering a chosen result and noting its drops.
class TDropBinding : public TUIControl
{
public:
    using TUIControl::TUIControl;
    // Serves feedback and drop alike; the notes are taken only when aDrop is set, so fDrops stays
    // 0 while the mouse merely moves. Without a source the answer is 0, which stands for the
    // no-drop cursor.
    int DragOverDrop(bool aDrop, TUIControl* aSource, const QPoint& aPoint, const QPoint& aHotSpot) override
    {
        if (aDrop) {
            ++fDrops;
            fLockedAtDrop = GetUIManager()->IsLocked();
            fDropPoint = aPoint;
            fDropHotSpot = aHotSpot;
        }
        return aSource ? fResult : 0;
    }
    int fResult = 2;
    int fDrops = 0;
    // Has to be noted inside the call, because the lock is already released when DragDrop returns.
    bool fLockedAtDrop = false;
    QPoint fDropPoint, fDropHotSpot;
};

// Binds a list box holding one TDragRow as the source and an edit box as the target. Both bindings
// belong to the manager once opened: TearDown deletes them through ui while the two controls,
// being members, still exist. A test must therefore not delete drop itself.
struct DragObject : TBindingTest
{
    void SetUp() override
    {
        // Has to come first, as it creates the store and the manager used below.
        TBindingTest::SetUp();
        row = new TDragRow();
        store->Things()->AddToEnd(row);
        source.resize(100, 100);
        target.resize(100, 100);
        ui->OpenListBoxProperty(&source, nullptr, QString(), 0, store->Things());
        drop = new TDropBinding(&target, true, nullptr, QString(), 0);
        ui->Open(drop);
    }
    TListBox source;
    QLineEdit target;
    TDragRow* row = nullptr;
    TDropBinding* drop = nullptr;
};
} // namespace

TEST(DragCursors, ResultCodesChooseTheCursor)
{
    // The index is the result code: 2 and 3 both give crDrag, 1 and 4 both crMultiDrag. Code 6 and
    // the -1 below lie outside the known codes and fall back to crNoDrop.
    const TDragCursor expected[] = {crNoDrop, crMultiDrag, crDrag, crDrag, crMultiDrag, crIBeam, crNoDrop};
    for (int r = 0; r <= 6; ++r)
        EXPECT_EQ(DragCursorForResult(r), expected[r]) << r;
    EXPECT_EQ(DragCursorForResult(-1), crNoDrop);
    EXPECT_EQ(DragCursorShape(crIBeam), Qt::IBeamCursor);
    EXPECT_EQ(DragCursorShape(crNoDrop), Qt::ForbiddenCursor);
}

TEST_F(DragObject, ImageCursorAndOneDropUnderTheLock)
{
    const quint32 bitmaps = ui->Bitmaps();
    {
        TVeskDragObject drag(&source);
        // The drag object notes the dragged item on the source's binding and clears it when
        // destroyed. The inner block ends its life early enough for the last check to see that.
        EXPECT_EQ(drag.SourceUIControl()->fDragDropStartResource, row);
        EXPECT_EQ(drag.GetDragImages().size(), QSize(30, 20));
        // The middle of the picture: 30 / 2 and 20 / 2.
        EXPECT_EQ(drag.HotSpot(), QPoint(15, 10));
        EXPECT_EQ(ui->Bitmaps(), bitmaps); // the picture was freed through the counter
        // A control without a draggable binding: no drop.
        QLineEdit plain;
        EXPECT_FALSE(drag.Accept(&plain, 1, 1));
        EXPECT_EQ(drag.GetDragCursor(false, 1, 1), crNoDrop);
        EXPECT_TRUE(drag.Accept(&target, 5, 5));
        for (int result : {5, 1, 3}) {
            drop->fResult = result;
            EXPECT_EQ(drag.GetDragCursor(true, 5, 5), DragCursorForResult(result));
        }
        EXPECT_EQ(drop->fDrops, 0); // feedback changes nothing
        // Goes to the control accepted last, the target. The point is handed on as given,
        // independent of the 5, 5 used for the feedback.
        drag.DragDrop(QPoint(7, 8));
        EXPECT_EQ(drop->fDrops, 1);
        EXPECT_TRUE(drop->fLockedAtDrop);
        EXPECT_FALSE(ui->IsLocked());
        EXPECT_EQ(drop->fDropPoint, QPoint(7, 8));
        EXPECT_EQ(drop->fDropHotSpot, QPoint(15, 10));
    }
    EXPECT_EQ(ui->FindByControl(&source, false)->fDragDropStartResource, nullptr); // forgotten at the end
}

TEST_F(DragObject, TwoSelectedGraphicsGiveNoImage)
{
    auto* group = new TResourceGraphic();
    store->Others()->AddToEnd(group);
    auto* a = new TResourceGraphic();
    auto* b = new TResourceGraphic();
    group->AddToEnd(a);
    group->AddToEnd(b);
    a->DoSelect(true, false);
    b->DoSelect(true, false);
    TListBox graphics;
    ui->OpenListBoxProperty(&graphics, nullptr, QString(), 0, group);
    TVeskDragObject drag(&graphics);
    // With two items selected there is no single picture to show, so the image is null and the hot
    // spot stays at 0, 0.
    EXPECT_TRUE(drag.GetDragImages().isNull());
    EXPECT_EQ(drag.HotSpot(), QPoint());
}

TEST_F(DragObject, LeavingTheSwitchClearsItsFeedback)
{
    TVeskSwitch vs;
    ui->OpenVeskSwitch(&vs, nullptr, store->Others());
    TVeskDragObject drag(&source);
    EXPECT_TRUE(drag.Accept(&vs, 10, 10));
    // Set by hand in place of real feedback. Accepting the switch again must keep it, and
    // accepting another control must clear both the rectangle and the button.
    vs.SetExtraFocusRect(QRect(10, 10, 20, 20));
    vs.SetExtraFocusButton(bpTopLeft);
    EXPECT_TRUE(drag.Accept(&vs, 12, 12)); // still on the switch: kept
    EXPECT_EQ(vs.ExtraFocusButton(), bpTopLeft);
    EXPECT_TRUE(drag.Accept(&target, 1, 1));
    EXPECT_EQ(vs.ExtraFocusRect(), QRect(0, 0, 0, 0));
    EXPECT_EQ(vs.ExtraFocusButton(), bpNone);
}

TEST_F(DragObject, FrameNamesTheControlThatTakesTheDrop)
{
    // A frame whose label and background hand drops to its bound edit box.
    struct TPanel : QWidget, TDragDropFrame
    {
        QWidget* fTarget = nullptr;
        // Climbs from the control under the mouse through its parents. For the label that is
        // label, inner, panel, and reaching the panel yields fTarget; a control outside the panel
        // runs out of parents and yields null.
        QWidget* FindDragDropControl(QWidget* aControl) override
        {
            for (QWidget* w = aControl; w; w = w->parentWidget())
                if (w == this)
                    return fTarget;
            return nullptr;
        }
    } panel;
    panel.fTarget = &target;
    QWidget inner(&panel);
    QLineEdit label(&inner);
    TVeskDragObject drag(&source);
    EXPECT_TRUE(drag.Accept(&label, 1, 1));
    EXPECT_EQ(drag.DestinationUIControl(), drop);
    EXPECT_FALSE(drag.Accept(nullptr, 0, 0));
    // The frame's own surface counts as well.
    EXPECT_TRUE(drag.Accept(&panel, 1, 1));
    EXPECT_EQ(drag.DestinationUIControl(), drop);
}

TEST_F(DragObject, InnerPartsOfBoundListsCount)
{
    // The mouse meets a list's viewport, not the bound list itself: a press
    // there drags the list's item, a drop there goes to the list's binding.
    TListBox list;
    auto* listDrop = new TDropBinding(&list, true, nullptr, QString(), 0);
    ui->Open(listDrop);
    TVeskDragObject drag(source.viewport());
    ASSERT_NE(drag.SourceUIControl(), nullptr);
    EXPECT_EQ(drag.SourceUIControl()->fControl, &source);
    EXPECT_EQ(drag.GetDragImages().size(), QSize(30, 20));
    EXPECT_TRUE(drag.Accept(list.viewport(), 1, 1));
    EXPECT_EQ(drag.DestinationUIControl(), listDrop);
    // A plain widget inside nothing bound takes no drop.
    QWidget window;
    // Its parent chain ends at an unbound window, so the search upwards that helps a viewport
    // finds nothing here.
    QLineEdit inner(&window);
    EXPECT_FALSE(drag.Accept(&inner, 1, 1));
}

TEST_F(DragObject, NilSourceAndSourceWithoutBinding)
{
    try {
        TVeskDragObject drag(nullptr);
        FAIL();
    } catch (const EVeskError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TVeskDragObject.Create: SourceControl is invalid object type!"));
    }
    QLineEdit unbound;
    TVeskDragObject drag(&unbound);
    EXPECT_EQ(drag.SourceUIControl(), nullptr);
    EXPECT_TRUE(drag.Accept(&target, 1, 1));
    EXPECT_EQ(drag.GetDragCursor(true, 1, 1), crNoDrop); // no source binding: nothing accepted
    drag.DragDrop(QPoint(1, 1));
    // The test binding counts a drop even without a source, so 0 shows that DragDrop did not ask
    // it to drop at all.
    EXPECT_EQ(drop->fDrops, 0);
}

TEST_F(DragObject, LoopDropsOnceAndRightClickCancels)
{
    QWidget window;
    window.resize(240, 120);
    source.setParent(&window);
    target.setParent(&window);
    source.setGeometry(0, 0, 100, 100);
    target.setGeometry(120, 0, 100, 100);
    window.move(50, 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The loop works in screen coordinates and maps them back for the control: this point has to
    // arrive at the binding as 20, 20 again. The window must be exposed first, or widgetAt would
    // not find the target.
    const QPoint over = target.mapToGlobal(QPoint(20, 20));
    ASSERT_EQ(QApplication::widgetAt(over), &target);

    TDragLoop* loop = TDragLoop::Start(&source, source.mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(TDragLoop::Current(), loop);
    ASSERT_NE(loop->ImageWindow(), nullptr);
    loop->MoveTo(over);
    // The binding's default result 2 gives crDrag, shown as Qt::DragMoveCursor.
    EXPECT_EQ(loop->Cursor(), crDrag);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::DragMoveCursor);
    loop->DropAt(over);
    EXPECT_EQ(drop->fDrops, 1);
    EXPECT_EQ(drop->fDropPoint, QPoint(20, 20));
    EXPECT_EQ(TDragLoop::Current(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QApplication::processEvents(); // the loop frees itself

    loop = TDragLoop::Start(&source, source.mapToGlobal(QPoint(10, 10)));
    loop->MoveTo(over);
    // Addressed to the target, not to the loop, which must still notice it and end without a drop.
    // sendEvent delivers at once, so the result can be checked on the next line.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(over), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &right);
    EXPECT_EQ(TDragLoop::Current(), nullptr);
    EXPECT_EQ(drop->fDrops, 1);
    QApplication::processEvents();
    // The window deletes the children it still has when it goes out of scope. Source and target
    // are members of the fixture and would be destroyed twice, so they are taken out first.
    source.setParent(nullptr);
    target.setParent(nullptr);
}

#include "drag_object_test.moc"

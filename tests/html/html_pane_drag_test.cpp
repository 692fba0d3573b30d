// Drag and drop over the viewer control's page: the viewer's drag events,
// with the viewer as sender and panel coordinates.
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"
#include "html_pane_fixture.h"

#include <QDropEvent>
#include <QMimeData>

namespace {

using HtmlPaneDrag = THtmlPaneFixture;

// One recorded call of the drag-over handler. The calls are collected while the events run and
// compared afterwards, so their order and number can be checked as well as their arguments.
struct TDragCall
{
    QObject* Sender;
    TDragState State;
    QPoint At;
};

} // namespace

TEST_F(HtmlPaneDrag, DragsAndDropsReachTheViewerEvents)
{
    QWidget* Panel = Pane->PaintPanel();
    QMimeData Data;
    Data.setText(QStringLiteral("dragged"));
    auto Enter = [&](QPoint At) {
        QDragEnterEvent E(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once, without a real drag session, so the event already holds the
        // handler's verdict when the lambda returns it.
        QApplication::sendEvent(Panel, &E);
        return E.isAccepted();
    };
    auto Drop = [&](QPoint At) {
        QDropEvent E(QPointF(At), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Panel, &E);
    };

    // Without events the panel takes no drops.
    EXPECT_FALSE(Panel->acceptDrops());

    std::vector<TDragCall> Over;
    std::vector<QPoint> Dropped;
    // The handler reads this by reference, so the test can change the verdict between two drags
    // without setting a new handler.
    bool Accept = true;
    Pane->SetOnDragOver([&](QObject* Sender, QObject*, int X, int Y, TDragState State, bool& A) {
        Over.push_back({Sender, State, QPoint(X, Y)});
        A = Accept;
    });
    Pane->SetOnDragDrop([&](QObject* Sender, QObject*, int X, int Y) {
        EXPECT_EQ(Sender, Pane.get());
        Dropped.emplace_back(X, Y);
    });
    EXPECT_TRUE(Panel->acceptDrops());

    EXPECT_TRUE(Enter(QPoint(10, 20)));
    QDragLeaveEvent Leave;
    QApplication::sendEvent(Panel, &Leave);
    Accept = false;
    EXPECT_FALSE(Enter(QPoint(11, 21)));
    Accept = true;
    EXPECT_TRUE(Enter(QPoint(11, 21)));
    Drop(QPoint(12, 22));
    // The four calls are enter, leave, the refused enter and the accepted enter. The drop goes to
    // its own handler and adds nothing here.
    ASSERT_EQ(Over.size(), 4u);
    EXPECT_EQ(Over[0].Sender, Pane.get());
    EXPECT_EQ(Over[0].State, TDragState::dsDragEnter);
    EXPECT_EQ(Over[0].At, QPoint(10, 20));
    EXPECT_EQ(Over[1].State, TDragState::dsDragLeave);
    // A leave event carries no position, so the viewer reports the last one it saw, here the point
    // of the enter before it.
    EXPECT_EQ(Over[1].At, QPoint(10, 20));
    EXPECT_EQ(Over[2].State, TDragState::dsDragEnter);
    EXPECT_EQ(Dropped, std::vector<QPoint>{QPoint(12, 22)});

    // Cleared: an entering drag is refused and a drop raises nothing.
    Pane->SetOnDragOver(nullptr);
    // The drop handler is still set at this point; without a drag-over handler nobody grants the
    // drag, so it is refused.
    EXPECT_FALSE(Enter(QPoint(10, 20)));
    Pane->SetOnDragDrop(nullptr);
    EXPECT_FALSE(Panel->acceptDrops());
    Drop(QPoint(12, 22));
    EXPECT_EQ(Dropped.size(), 1u);
}

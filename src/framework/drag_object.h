#pragma once
// Dragging items between bound controls, inside the program only. The drag
// object knows the binding the drag started from and the draggable binding
// under the mouse, shows the dragged item's picture, chooses the cursor from
// what a drop would do (the destination's DragOverDrop result) and performs
// the drop under the binding manager's update lock. The drag loop drives it:
// mouse grab, the widget under the mouse, an override cursor per result, the
// drag image in a frameless window; a right click or Escape cancels.
#include <QCursor>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <memory>

class QLabel;
class QWidget;
class TUIControl;

// The cursors of the drop results.
enum TDragCursor : int { crNoDrop, crMultiDrag, crDrag, crIBeam };
// 0 no drop, 1 and 4 multi-drag, 2 and 3 drag, 5 I-beam, anything else no drop.
TDragCursor DragCursorForResult(int aResult);
Qt::CursorShape DragCursorShape(TDragCursor aCursor);

// Frames whose inner controls take drops for another control of theirs
// (node display, dataset and LED settings frames) implement this.
class TDragDropFrame
{
public:
    virtual ~TDragDropFrame();
    // The control of the frame that takes a drop made on aControl; nil for none.
    virtual QWidget* FindDragDropControl(QWidget* aControl) = 0;
};

class TVeskDragObject
{
public:
    // Raises "TVeskDragObject.Create: SourceControl is invalid object type!" for nil.
    explicit TVeskDragObject(QWidget* aSourceControl);
    ~TVeskDragObject();
    TVeskDragObject(const TVeskDragObject&) = delete;
    TVeskDragObject& operator=(const TVeskDragObject&) = delete;

    // The draggable binding of aDestinationControl (or of the control its frame
    // names) becomes the destination; True when there is one. Leaving a switch
    // removes its drop feedback; leaving any binding restores a selection it
    // changed during the drag.
    bool Accept(QWidget* aDestinationControl, int X, int Y);
    // The drop at a point of the destination control (once, under the update lock).
    void DragDrop(const QPoint& aLocalPoint);
    // The cursor for the screen point (feedback only: nothing changes).
    TDragCursor GetDragCursor(bool aAccepted, int X, int Y);

    // The drag image (null without one) and its hot spot, its centre.
    const QImage& GetDragImages() const { return fDragImage; }
    QPoint HotSpot() const { return fHotSpot; }
    bool AlwaysShowDragImages() const { return true; }
    bool RightClickCancels() const { return true; }
    TUIControl* SourceUIControl() const;
    TUIControl* DestinationUIControl() const;

private:
    TUIControl* fSourceUIControl = nullptr;
    TUIControl* fDestinationUIControl = nullptr;
    QImage fDragImage;
    QPoint fHotSpot;
};

// The in-process drag loop: starts on a control, follows the mouse until the
// left button is released (drop) or the right button or Escape cancels. It
// ends itself; nothing runs nested.
class TDragLoop : public QObject
{
    Q_OBJECT

public:
    // Starts a drag from aSourceControl at the global mouse position.
    static TDragLoop* Start(QWidget* aSourceControl, const QPoint& aGlobalPos);
    // The running drag, nil when none.
    static TDragLoop* Current();
    ~TDragLoop() override;

    // What the mouse does (called by the loop's event filter; tests call them directly).
    void MoveTo(const QPoint& aGlobalPos);
    void DropAt(const QPoint& aGlobalPos);
    void Cancel();

    TVeskDragObject* DragObject() const { return fDragObject.get(); }
    TDragCursor Cursor() const { return fCursor; }
    QWidget* ImageWindow() const;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    TDragLoop(QWidget* aSourceControl);
    void Finish();

    std::unique_ptr<TVeskDragObject> fDragObject;
    QPointer<QWidget> fGrabber;
    std::unique_ptr<QLabel> fImageWindow;
    TDragCursor fCursor = crNoDrop;
    bool fAccepted = false;
    bool fFinished = false;
};

/*
 * Runs one drag at a time from start to drop or cancel. The loop's event filter turns
 * application-wide mouse and key events into MoveTo, DropAt and Cancel; MoveTo has the drag object
 * find the destination and then choose the cursor, and DropAt lets that destination perform the
 * drop. Accept must come before GetDragCursor and DragDrop, because both work on the destination
 * it stored. Bindings are kept as plain pointers and looked up again through Alive later on.
 * Finish is the one teardown, shared by drop, cancel and destruction.
 */
#include "framework/drag_object.h"

#include "design/resource_graphic.h"
#include "design/vesk_switch.h"
#include "framework/ui_manager.h"
#include "model/counted_objects.h"
#include "model/resource_item.h"
#include "platform/vesk_error.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

namespace
{
TDragLoop* gCurrentDrag = nullptr;

// A binding that is still registered (a window may close its bindings during a drag).
TUIControl* Alive(TUIControl* aBinding)
{
    // Only the pointer value goes to the manager, and no member is touched before Contains has
    // confirmed it; without a manager the answer is nullptr.
    TUIManager* m = GetUIManager();
    return aBinding && m && m->Contains(aBinding) ? aBinding : nullptr;
}

// The binding of aControl or of the nearest widget around it in its window:
// the mouse meets a list's viewport or a combo's inner parts, not the bound
// control itself. For a destination, a drag-drop frame on the way names the
// control that takes the drop.
TUIControl* FindBindingAround(QWidget* aControl, bool aDestination)
{
    TUIManager* m = GetUIManager();
    if (!m)
        return nullptr;
    for (QWidget* w = aControl; w; w = w->parentWidget()) {
        if (TUIControl* binding = m->FindByControl(w, aDestination))
            return binding;
        // The widget's own binding, tried above, wins over what a frame names. The frame is given
        // aControl, the widget the search began with, not w, so it can tell which of its inner
        // controls was meant.
        if (aDestination)
            if (auto* frame = dynamic_cast<TDragDropFrame*>(w))
                if (TUIControl* binding = m->FindByControl(frame->FindDragDropControl(aControl), true))
                    return binding;
        // The window itself has been tested by now; going on to its parent would let a dialog find
        // a binding of the window that owns it.
        if (w->isWindow())
            break;
    }
    return nullptr;
}
} // namespace

TDragCursor DragCursorForResult(int aResult)
{
    switch (aResult) {
    case 1:
    case 4: return crMultiDrag;
    case 2:
    case 3: return crDrag;
    case 5: return crIBeam;
    default: return crNoDrop;
    }
}

Qt::CursorShape DragCursorShape(TDragCursor aCursor)
{
    switch (aCursor) {
    case crMultiDrag: return Qt::DragCopyCursor;
    case crDrag: return Qt::DragMoveCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crNoDrop:
    default: return Qt::ForbiddenCursor;
    }
}

TDragDropFrame::~TDragDropFrame() = default;

// TVeskDragObject ---------------------------------------------------------------------------

TVeskDragObject::TVeskDragObject(QWidget* aSourceControl)
{
    if (!aSourceControl)
        throw EVeskError(QStringLiteral("TVeskDragObject.Create: SourceControl is invalid object type!"));
    fSourceUIControl = FindBindingAround(aSourceControl, false);
    if (!fSourceUIControl)
        return;
    fSourceUIControl->StartDragDrop();
    TResourceItem* item = fSourceUIControl->GetValueAs<TResourceItem>();
    TResourceGraphic* graphics = fSourceUIControl->GetResourceGraphics();
    // Where the binding has graphics, exactly one must be selected; with none or three the drag
    // runs without a picture.
    if (!item || (graphics && graphics->SelectedCount() != 1))
        return;
    try {
        QImage* picture = item->GetDragImage();
        if (picture && picture->width() > 0 && picture->height() > 0) {
            // A deep copy, because the picture is handed to FreeBitmap right after. Its centre is
            // found by integer division: 33 x 20 pixels give the hot spot (16, 10).
            fDragImage = picture->copy();
            fHotSpot = QPoint(picture->width() / 2, picture->height() / 2);
        }
        GetCountedObjects()->FreeBitmap(picture);
    } catch (const std::exception& e) {
        // The drag goes on without an image.
        fDragImage = QImage();
        fHotSpot = QPoint();
        TItem::Log(QStringLiteral("TVeskDragObject.Create"), QString::fromUtf8(e.what()), QString());
    }
}

TVeskDragObject::~TVeskDragObject()
{
    // A null control has no binding, so this counts as leaving the last destination: its feedback
    // and selection are put back before the source hears that the drag has ended.
    Accept(nullptr, 0, 0);
    fDragImage = QImage();
    if (TUIControl* source = Alive(fSourceUIControl))
        source->EndDragDrop();
}

TUIControl* TVeskDragObject::SourceUIControl() const { return Alive(fSourceUIControl); }
TUIControl* TVeskDragObject::DestinationUIControl() const { return Alive(fDestinationUIControl); }

bool TVeskDragObject::Accept(QWidget* aDestinationControl, int, int)
{
    TUIControl* destination = FindBindingAround(aDestinationControl, true);
    TUIControl* previous = Alive(fDestinationUIControl);
    // Compared with the stored pointer, not with previous: when the old destination is no longer
    // registered, previous is null, yet the field must still be replaced.
    if (destination != fDestinationUIControl) {
        if (previous)
            if (auto* vs = qobject_cast<TVeskSwitch*>(previous->LiveControl())) {
                vs->BeginUpdate();
                vs->SetExtraFocusRect(QRect(0, 0, 0, 0));
                vs->SetExtraFocusButton(bpNone);
                vs->EndUpdate();
            }
        if (previous)
            previous->RestoreDragDropSelection();
        fDestinationUIControl = destination;
    }
    return destination != nullptr;
}

TDragCursor TVeskDragObject::GetDragCursor(bool aAccepted, int X, int Y)
{
    TUIControl* destination = Alive(fDestinationUIControl);
    if (!aAccepted || !destination || !destination->LiveControl())
        return crNoDrop;
    const QPoint point = destination->fControl->mapFromGlobal(QPoint(X, Y));
    return DragCursorForResult(destination->DragOverDrop(false, Alive(fSourceUIControl), point, fHotSpot));
}

void TVeskDragObject::DragDrop(const QPoint& aLocalPoint)
{
    TUIControl* source = Alive(fSourceUIControl);
    TUIControl* destination = Alive(fDestinationUIControl);
    if (!source || !destination)
        return;
    TUIManagerLockGuard lock;
    destination->DragOverDrop(true, source, aLocalPoint, fHotSpot);
}

// TDragLoop ---------------------------------------------------------------------------------------

TDragLoop* TDragLoop::Current() { return gCurrentDrag; }

TDragLoop* TDragLoop::Start(QWidget* aSourceControl, const QPoint& aGlobalPos)
{
    // Cancel tears the old drag down at once, so its mouse grab and override cursor are gone
    // before the new loop takes its own; only the deletion waits for the event loop.
    if (gCurrentDrag)
        gCurrentDrag->Cancel();
    auto* loop = new TDragLoop(aSourceControl);
    loop->MoveTo(aGlobalPos);
    return loop;
}

// A null source makes the drag object throw in the initialiser list, before gCurrentDrag, the
// cursor or the event filter have been touched.
TDragLoop::TDragLoop(QWidget* aSourceControl) : fDragObject(std::make_unique<TVeskDragObject>(aSourceControl)), fGrabber(aSourceControl)
{
    gCurrentDrag = this;
    if (!fDragObject->GetDragImages().isNull()) {
        fImageWindow = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
        fImageWindow->setAttribute(Qt::WA_TransparentForMouseEvents);
        fImageWindow->setAttribute(Qt::WA_ShowWithoutActivating);
        fImageWindow->setPixmap(QPixmap::fromImage(fDragObject->GetDragImages()));
        fImageWindow->resize(fDragObject->GetDragImages().size());
        fImageWindow->setWindowOpacity(0.7);
    }
    // Pushes the one override cursor of this drag. MoveTo replaces it with changeOverrideCursor
    // and Finish pops it, so the cursor stack stays balanced.
    QApplication::setOverrideCursor(QCursor(DragCursorShape(crNoDrop)));
    qApp->installEventFilter(this);
    if (fGrabber)
        fGrabber->grabMouse();
}

TDragLoop::~TDragLoop()
{
    Finish();
}

QWidget* TDragLoop::ImageWindow() const { return fImageWindow.get(); }

void TDragLoop::Finish()
{
    if (fFinished)
        return;
    // Set first, so that a second call, from the destructor after a drop for instance, does not
    // pop another cursor or release the mouse again.
    fFinished = true;
    qApp->removeEventFilter(this);
    if (fGrabber)
        fGrabber->releaseMouse();
    QApplication::restoreOverrideCursor();
    fImageWindow.reset();
    fDragObject.reset();
    if (gCurrentDrag == this)
        gCurrentDrag = nullptr;
}

void TDragLoop::MoveTo(const QPoint& aGlobalPos)
{
    if (fFinished)
        return;
    if (fImageWindow) {
        // Keeps the picture's centre under the mouse: at (500, 300) with hot spot (16, 10) the
        // window goes to (484, 290).
        fImageWindow->move(aGlobalPos - fDragObject->HotSpot());
        fImageWindow->show();
    }
    QWidget* target = QApplication::widgetAt(aGlobalPos);
    if (fImageWindow && (!target || target == fImageWindow.get()) && fImageWindow->geometry().contains(aGlobalPos)) {
        // A platform that does not look through the input-transparent image window.
        fImageWindow->hide();
        target = QApplication::widgetAt(aGlobalPos);
        fImageWindow->show();
    }
    const QPoint local = target ? target->mapFromGlobal(aGlobalPos) : QPoint();
    fAccepted = fDragObject->Accept(target, local.x(), local.y());
    fCursor = fDragObject->GetDragCursor(fAccepted, aGlobalPos.x(), aGlobalPos.y());
    QApplication::changeOverrideCursor(QCursor(DragCursorShape(fCursor)));
}

void TDragLoop::DropAt(const QPoint& aGlobalPos)
{
    if (fFinished)
        return;
    MoveTo(aGlobalPos);
    TUIControl* destination = fDragObject->DestinationUIControl();
    if (fAccepted && destination && destination->LiveControl())
        fDragObject->DragDrop(destination->fControl->mapFromGlobal(aGlobalPos));
    Finish();
    // The call may come from this object's own eventFilter, so deletion is left to the event loop.
    deleteLater();
}

void TDragLoop::Cancel()
{
    Finish();
    deleteLater();
}

bool TDragLoop::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (fFinished)
        return QObject::eventFilter(aWatched, aEvent);
    switch (aEvent->type()) {
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(aEvent);
        MoveTo(e->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(aEvent)->button() == Qt::RightButton) {
            Cancel();
            return true;
        }
        return true;
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(aEvent);
        // Releasing another button is swallowed too but leaves the drag running.
        if (e->button() == Qt::LeftButton)
            DropAt(e->globalPosition().toPoint());
        return true;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(aEvent)->key() == Qt::Key_Escape) {
            Cancel();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(aWatched, aEvent);
}

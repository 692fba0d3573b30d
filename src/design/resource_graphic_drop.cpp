// Drag and drop of graphics onto the simulated switch: placing a dropped item,
// a variable dropped on the display (a new text with Ctrl, or applied to the
// graphic or background slot under the cursor), and the drag image.
#include "design/resource_dataset.h"
#include "design/resource_graphic.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_page.h"
#include "design/switch_design.h"
#include "design/vesk_switch.h"
#include "live/resource_variable.h"
#include "model/binding_refresher.h"
#include "model/counted_objects.h"
#include "model/undo_recorder.h"
#include "platform/key_state.h"

#include <QGuiApplication>
#include <QListView>
#include <QPainter>
#include <memory>

namespace
{
// Asks the platform's key service first and Qt only when there is none.
bool AltHeld()
{
    if (const vesk::platform::TKeyStateService* service = vesk::platform::GetKeyStateService())
        return (service->ModifierKeys() & vesk::platform::mkAlt) != 0;
    // The cast fails for a missing application object and for a plain QCoreApplication, so the
    // keyboard is queried only when a GUI application is running.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    return false;
}

// The dataset of a background data slot on the switch layout page (made when missing).
TResourceDataset* BackgroundDataset(TResourcePage* aPage, TResourceDataAssignment aDataAssignment)
{
    // A null page or a page of another class gives null, which the callers treat as a refusal.
    auto* page = dynamic_cast<TSwitchDesignPage*>(aPage);
    return page ? page->BackgroundDatasetList()->FindByDataAssignment(aDataAssignment) : nullptr;
}

// A variable dropped without modifier: applied to the graphic under the point,
// or to the background design's data slot there. The frame goes to aFocus.
void ApplyVariableAt(TResourceGraphic* aList, bool aDrop, TResourceVariable* aVariable, void* aBinding, const QPoint& aLCDPoint,
                     int& aAccept, QRect& aFocus)
{
    TResourceGraphic* target = aList->FindByPosition(aLCDPoint);
    TBindingRefresher* refresher = GetBindingRefresher();
    // Remembers the selected graphic once for each binding, before anything is applied. It is left
    // out when it is itself the target.
    if (refresher && !refresher->DragDropOriginalRemembered(aBinding))
        if (TResourceGraphic* selected = aList->SelectedSingleItem(); selected && selected != target)
            refresher->RememberDragDropOriginal(aBinding, selected);
    if (target) {
        // aDrop is passed on as the execute flag, so hovering and dropping take the same path.
        // aAccept and aFocus stay untouched when the target refuses.
        if (target->DoApply(aDrop, aVariable, nullptr)) {
            aAccept = 3;
            aFocus = target->GetExtent(gstAll);
        }
        // A graphic under the point ends the search even when it refuses, so the background behind
        // it is never tried.
        return;
    }
    TResourcePage* page = aList->OwningPage();
    TResourcePage* design = page ? page->UsedDesignLibraryPage() : nullptr;
    if (!design)
        return;
    TResourceGraphic* hit = design->ResourceGraphics()->FindByPosition(aLCDPoint);
    if (!hit)
        return;
    auto* editable = dynamic_cast<TResourceGraphicEditable*>(hit);
    if (editable && editable->AssignmentMode() == ramDataAssignment) {
        // The design only tells which slot was hit. The variable goes into the dataset of the page
        // itself, and the design's graphic stays as it is.
        TResourceDataset* dataset = BackgroundDataset(page, editable->DynamicDataAssignment());
        if (dataset && dataset->DoApply(aDrop, aVariable, nullptr)) {
            aAccept = 3;
            aFocus = hit->GetExtent(gstAll);
        }
        return;
    }
    TResourceGraphic* grouped = nullptr;
    TResourceItemCollection* collection = nullptr;
    hit->FindByAssignmentMode(ramDataAssignment, grouped, collection);
    // FindByAssignmentMode creates the collection with new at its first match and leaves it to the
    // caller; it stays null when nothing matches.
    std::unique_ptr<TResourceItemCollection> owned(collection);
    if (!collection)
        return;
    // The first slot that accepts the variable wins. The frame then surrounds the whole group, not
    // just that slot.
    for (TResourceItem* item : collection->Items()) {
        auto* slot = dynamic_cast<TResourceGraphicEditable*>(item);
        TResourceDataset* dataset = slot ? BackgroundDataset(page, slot->DynamicDataAssignment()) : nullptr;
        if (dataset && dataset->DoApply(aDrop, aVariable, nullptr)) {
            aAccept = 3;
            aFocus = grouped ? grouped->GetExtent(gstAll) : hit->GetExtent(gstAll);
            break;
        }
    }
}
} // namespace

void TResourceGraphic::PlaceAtDropPoint(QObject* aControl, const QPoint& aHotSpot, const QPoint& aDropPoint)
{
    auto* control = qobject_cast<TVeskSwitch*>(aControl);
    const QRect fdr = TVeskSwitch::FullDisplayRect();
    const QRect ext = GetExtent(gstAll);
    QPoint p = aDropPoint;
    // Over the switch the point is relative to the control, so the position of the display within
    // it is taken off.
    if (control)
        p -= fdr.topLeft();
    else if (qobject_cast<QListView*>(aControl))
        p -= QPoint(2, 2);
    // After this p is the wanted top-left corner of the item, no longer the cursor position.
    p -= aHotSpot;
    // Alt held inverts the switch's snapping; an item stored by its centre snaps with the centre.
    if (control && control->SnapToGrid() != AltHeld()) {
        if (CenterOrigin()) {
            // Both halves round toward zero, so a width of 65 adds 32 and later takes 32 off
            // again, leaving only the effect of the snapping.
            p += QPoint(ext.width() / 2, ext.height() / 2);
            p = control->SnapPointToGridPoints(p);
            p += QPoint(-ext.width() / 2, -ext.height() / 2);
        } else {
            p = control->SnapPointToGridPoints(p);
        }
    }
    // The outer max has the last word: an item wider than the display gives a negative upper bound
    // and ends up at 0.
    p.setX(std::max(0, std::min(p.x(), fdr.width() - ext.width())));
    p.setY(std::max(0, std::min(p.y(), fdr.height() - ext.height())));
    // The delta is measured from the extent, which DoMoveRelative also starts from, and it clamps
    // again to the usable draw area.
    DoMoveRelative(p.x() - ext.left(), p.y() - ext.top(), gstAll);
}

bool TResourceGraphic::DragOverDrop(bool aDrop, TResourceItem* aDragged, void* aSourceBinding, void* aDestinationBinding,
                                    int aModifierMode, const QPoint& aPoint, const QPoint& aHotSpot, int& aAccept)
{
    // The reference behind the dragged item is tested, not the item itself. Anything but a
    // variable is left to the inherited list handling.
    auto* variable = dynamic_cast<TResourceVariable*>(aDragged ? aDragged->GetReference() : nullptr);
    if (!variable)
        return TResourceItemList::DragOverDrop(aDrop, aDragged, aSourceBinding, aDestinationBinding, aModifierMode, aPoint, aHotSpot,
                                               aAccept);
    TBindingRefresher* refresher = GetBindingRefresher();
    auto* control = qobject_cast<TVeskSwitch*>(refresher && aDestinationBinding ? refresher->GetBindingControl(aDestinationBinding) : nullptr);
    // Without a switch as destination the drag counts as handled, but aAccept is not changed.
    if (!control)
        return true;
    // Every path from here must reach EndUpdate, which is why exceptions are caught, the update is
    // ended and the exception is thrown on.
    control->BeginUpdate();
    QRect focus;
    try {
        const QPoint lcd = TVeskSwitch::ClientToLCD(aPoint);
        if (aModifierMode == 2) {
            // A new text, framed 64 x 16 on the cursor while dragging.
            focus = QRect(lcd.x() - 32, lcd.y() - 8, 64, 16);
            aAccept = 5;
            if (aDrop)
                if (TResourceGraphicText* text = TResourceGraphicText::CreateManual(variable)) {
                    // Worked out before DoSelect clears the selection, so it reflects the list as
                    // the user left it.
                    const int position = GetInsertPosition(nullptr);
                    // Covers deselecting, inserting, placing and selecting, so these share one
                    // undo section. Creating the text happened before it.
                    TUndoSectionGuard section(text, control);
                    DoSelect(false, false);
                    Insert(text, position);
                    const QRect ext = text->GetExtent(gstAll);
                    // Taking off half the size centres the text on the point: 32 and 8 for a text
                    // of 64 x 16. The point stays in control coordinates because PlaceAtDropPoint
                    // converts it.
                    text->PlaceAtDropPoint(control, aHotSpot, aPoint - QPoint(ext.width() / 2, ext.height() / 2));
                    text->DoSelect(true, false);
                }
        } else if (aModifierMode == 0) {
            ApplyVariableAt(this, aDrop, variable, aDestinationBinding, lcd, aAccept, focus);
        }
        // When nothing accepted the variable, this passes on the empty rectangle that focus
        // started with.
        control->SetExtraFocusRect(focus);
    } catch (...) {
        control->EndUpdate();
        throw;
    }
    control->EndUpdate();
    return true;
}

QImage* TResourceGraphic::GetDragImage() const
{
    TResourcePage* page = OwningPage();
    if (!page)
        return nullptr;
    const QRect ext = GetExtent(gstAll);
    QImage* image = GetCountedObjects()->CreateBitmap(QImage::Format_ARGB32_Premultiplied, ext.width(), ext.height());
    if (!image)
        return nullptr;
    image->fill(Qt::black);
    // QPainter cannot paint on a null image, so such an image is returned as it is.
    if (image->isNull())
        return image;
    QPainter canvas(image);
    // The cast is needed because this method is const and DoDraw is not.
    auto* self = const_cast<TResourceGraphic*>(this);
    // The negative offset puts the item's top-left at pixel (0, 0). The bottom layer is drawn
    // first so that the top layer covers it.
    self->DoDraw(QPoint(-ext.left(), -ext.top()), canvas, zlBottom, page, nullptr);
    self->DoDraw(QPoint(-ext.left(), -ext.top()), canvas, zlTop, page, nullptr);
    return image;
}

/*
 * Builds and registers the graphics and page lists used by the design tests, and connects a switch
 * to a page. The connection consists of callbacks set on the switch: it asks for background, items
 * and hits, and reports selections and moves, which are passed on to the page. Changes made
 * through the switch end with a display update.
 */
#include "design_fixtures.h"

#include "model/class_registry.h"

// The graphic is returned without an owner, so the caller must add it to a list or delete it.
TTestGraphic* TTestGraphic::Make(const QRect& aPosAndSize, QRgb aColor, bool aOnTop)
{
    auto* g = new TTestGraphic();
    g->SetPosAndSize(aPosAndSize);
    g->SetStayOnTop(aOnTop);
    g->fColor = aColor;
    return g;
}

namespace
{
// The comma expression runs the registration while static objects are initialised, so the classes
// are known before main starts.
const bool gRegistered = (RegisterDesignTestClasses(), true);
} // namespace

void RegisterDesignTestClasses()
{
    RegisterItemClass<TTestGraphic>();
    RegisterItemClass<TTestPageList>();
}

// The callbacks capture this, so the object must stay alive and in place for as long as the switch
// can call them.
TSwitchPageOwner::TSwitchPageOwner(TVeskSwitch* aSwitch, TResourcePage* aPage) : fSwitch(aSwitch), fPage(aPage)
{
    aSwitch->OnDrawBackground = [this](TVeskSwitch*, QPainter& aCanvas, TZLayer aLayer) {
        fPage->DoDrawBackground(QPoint(0, 0), aCanvas, aLayer, fPage, nullptr);
    };
    aSwitch->OnDrawResource = [this](TVeskSwitch*, QPainter& aCanvas, TZLayer aLayer, int aIndex, QRect& aExtent, bool& aSelected,
                                     bool& aCanMove, bool& aCanSizeX, bool& aCanSizeY, void*& aObj) {
        // aIndex counts within aLayer. The result goes to aObj before the null check, so a missing
        // item is reported as null and the other outputs stay untouched.
        TResourceGraphic* item = fPage->ResourceGraphics()->GetZItem(aIndex, aLayer);
        aObj = item;
        if (!item)
            return;
        item->DoDraw(QPoint(0, 0), aCanvas, aLayer, fPage, nullptr);
        aExtent = item->GetExtent(gstAll);
        aSelected = item->IsSelected();
        aCanMove = item->CanMoveManual(gstAll);
        // A stretched direction cannot be sized by hand, even if the item as a whole can.
        aCanSizeX = item->CanSizeManual(gstAll) && !item->IsStretchedHorizontal(gstAll);
        aCanSizeY = item->CanSizeManual(gstAll) && !item->IsStretchedVertical(gstAll);
    };
    aSwitch->OnFindResource = [this](TVeskSwitch*, const QPoint& aP, void*& aObj, QRect& aExtent, bool& aSelected, bool& aCanMove,
                                     bool& aCanSizeX, bool& aCanSizeY, bool& aSnapToCenter) {
        TResourceGraphic* item = fPage->ResourceGraphics()->FindByPosition(aP);
        aObj = item;
        if (!item)
            return;
        aExtent = item->GetExtent(gstAll);
        aSelected = item->IsSelected();
        aCanMove = item->CanMoveManual(gstAll);
        aCanSizeX = item->CanSizeManual(gstAll) && !item->IsStretchedHorizontal(gstAll);
        aCanSizeY = item->CanSizeManual(gstAll) && !item->IsStretchedVertical(gstAll);
        aSnapToCenter = item->CenterOrigin();
    };
    aSwitch->OnSelectResource = [this](TVeskSwitch*, void* aObj, Qt::KeyboardModifiers) {
        fPage->ResourceGraphics()->SetSelectedSingleItem(static_cast<TResourceGraphic*>(aObj));
        fSwitch->Changed(sufDisplay);
    };
    aSwitch->OnSizeMoveResource = [this](TVeskSwitch*, void* aObj, const QPoint& aP, TMoveAction aAction, TSizeMoveMode aMode) {
        auto* item = static_cast<TResourceGraphic*>(aObj);
        // Only maChange alters the item; other actions return without a display update.
        if (aAction != maChange)
            return;
        // aP holds a position for smmMove, but a width and height for the sizing modes.
        if (aMode == smmMove)
            item->DoSetLocation(aP.x(), aP.y(), gstAll);
        else
            item->DoSetSize(aP.x(), aP.y(), aMode, gstAll);
        fSwitch->Changed(sufDisplay);
    };
}

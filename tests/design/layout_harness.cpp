/*
 * Shows the active page of a switch layout on a simulated switch. Callbacks fetch the page anew on
 * each call, draw its background and graphics and pass key events on to it, while UpdateMDIForm
 * carries changed LEDs and display contents to the switch. A factory object registers the creator
 * through which page lists obtain such windows.
 */
#include "layout_harness.h"

#include <QPainter>

namespace
{
TLayoutHarnessFactory* gHarnessFactory = nullptr;
constexpr TButtonPosition cKeys[] = {bpTopLeft, bpTopRight, bpBottomLeft, bpBottomRight};
} // namespace

TLayoutHarness::TLayoutHarness(TSwitchDesign* aDesign) : fDesign(aDesign)
{
    fSwitch.OnDrawBackground = [this](TVeskSwitch*, QPainter& aCanvas, TZLayer aLayer) {
        if (TSwitchDesignPage* page = ActivePage())
            page->DoDrawBackground(QPoint(0, 0), aCanvas, aLayer, page, nullptr);
    };
    fSwitch.OnDrawResource = [this](TVeskSwitch*, QPainter& aCanvas, TZLayer aLayer, int aIndex, QRect& aExtent, bool& aSelected,
                                    bool& aCanMove, bool& aCanSizeX, bool& aCanSizeY, void*& aObj) {
        TSwitchDesignPage* page = ActivePage();
        // Without a page or an item at this index, aObj is set to null and the other results stay
        // as they were passed in.
        TResourceGraphic* item = page ? page->ResourceGraphics()->GetZItem(aIndex, aLayer) : nullptr;
        aObj = item;
        if (!item)
            return;
        item->DoDraw(QPoint(0, 0), aCanvas, aLayer, page, nullptr);
        aExtent = item->GetExtent(gstAll);
        aSelected = item->IsSelected();
        aCanMove = aCanSizeX = aCanSizeY = false;
    };
    fSwitch.OnButtonDown = [this](TVeskSwitch*, TButtonPosition aKey) {
        if (TSwitchDesignPage* page = ActivePage())
            page->ButtonEvent(aKey, true);
    };
    fSwitch.OnButtonUp = [this](TVeskSwitch*, TButtonPosition aKey) {
        if (TSwitchDesignPage* page = ActivePage())
            page->ButtonEvent(aKey, false);
    };
    fSwitch.resize(308, 308);
    fSwitch.Loaded();
    // The first update runs inside the constructor, so LEDs and display are up to date at once and
    // fUpdates starts at 1.
    UpdateMDIForm(mufActivePage | mufLEDColors);
}

TLayoutHarness::~TLayoutHarness()
{
    if (fDesign)
        fDesign->Notification(NotificationCode::WindowClosed, nullptr, nullptr, nullptr);
}

TSwitchDesignPage* TLayoutHarness::ActivePage() const
{
    return dynamic_cast<TSwitchDesignPage*>(fDesign->ActivePage());
}

void TLayoutHarness::UpdateMDIForm(TMDIUpdateFlags aFlags)
{
    ++fUpdates;
    fSwitch.BeginUpdate();
    // Without an active page, all four LEDs are switched off.
    if (aFlags & mufLEDColors)
        for (TButtonPosition key : cKeys)
            fSwitch.SetLEDColor(key, ActivePage() ? ActivePage()->GetResourceLED(key)->GetUsedLEDColor() : vkcOff);
    if (aFlags & mufActivePage)
        fSwitch.Changed(sufDisplay);
    fSwitch.EndUpdate();
}

TLayoutHarnessFactory::TLayoutHarnessFactory()
{
    gHarnessFactory = this;
    TResourcePageList::SetMDIFormFactory([](TResourcePageList* aList) -> TDocumentWindow* {
        auto* design = dynamic_cast<TSwitchDesign*>(aList);
        if (!design)
            return nullptr;
        // The pointer is kept for the tests only; the factory never deletes the window.
        gHarnessFactory->fLast = new TLayoutHarness(design);
        return gHarnessFactory->fLast;
    });
}

TLayoutHarnessFactory::~TLayoutHarnessFactory()
{
    // The creator is removed before the pointer is cleared, because it dereferences
    // gHarnessFactory.
    TResourcePageList::SetMDIFormFactory(nullptr);
    gHarnessFactory = nullptr;
}

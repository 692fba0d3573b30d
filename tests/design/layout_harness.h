#pragma once
// Until the switch layout window exists: a document window for a switch
// layout that shows its active page on a simulated switch, hands the
// switch's key events to the page's keys and redraws what the page update
// thread reports (display and LEDs).
#include "design/switch_design.h"
#include "design/vesk_switch.h"
#include "model/document_window.h"

class TLayoutHarness : public TDocumentWindow
{
public:
    explicit TLayoutHarness(TSwitchDesign* aDesign);
    ~TLayoutHarness() override;
    void BringToFront() override {}
    void UpdateMDIForm(TMDIUpdateFlags aFlags) override;

    TSwitchDesignPage* ActivePage() const;
    TSwitchDesign* fDesign;
    TVeskSwitch fSwitch;
    int fUpdates = 0;
};

// Makes harness windows for the page lists while it lives; the last one is kept.
struct TLayoutHarnessFactory
{
    TLayoutHarnessFactory();
    ~TLayoutHarnessFactory();
    TLayoutHarness* fLast = nullptr;
};

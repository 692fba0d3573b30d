#pragma once
// The document window that shows an item (TItem::GetMDIForm), as the model
// sees it: the windows implement it.
#include "model/vesk_types.h"

class TDocumentWindow
{
public:
    virtual ~TDocumentWindow() = default;
    // Brings the window to the front.
    virtual void BringToFront() = 0;
    // Recomputes the caption from the window's resource.
    virtual void UpdateCaption() {}
    // Redraws what the page update thread reports as changed.
    virtual void UpdateMDIForm(TMDIUpdateFlags aFlags) { (void)aFlags; }
};

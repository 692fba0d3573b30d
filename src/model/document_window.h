#pragma once
// The document window that shows an item (TItem::GetMDIForm), as the model
// sees it: the windows implement it.
class TDocumentWindow
{
public:
    virtual ~TDocumentWindow() = default;
    // Brings the window to the front.
    virtual void BringToFront() = 0;
};

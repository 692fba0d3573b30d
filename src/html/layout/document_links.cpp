/*
 * Answers the font runs' requests by passing them on to the document, its paint panel or the
 * handlers the viewer has set; where a handler or the panel is absent, the request does nothing.
 */
#include "html/layout/document_links.h"

#include "html/layout/html_document.h"

#include <QWidget>

int32_t ThtDocumentLinks::RunPixelsPerInch() const
{
    return FDocument->PixelsPerInch();
}

bool ThtDocumentLinks::StopTab() const
{
    return FDocument->StopTab;
}

std::unique_ptr<ThtLinkFocusControl> ThtDocumentLinks::CreateLinkFocusControl(TFontObj* Run)
{
    // A copy, or a document without a panel, gets no focus control, so callers must expect null.
    if (!FocusControlFactory || !FDocument->PPanel() || FDocument->IsCopy())
        return nullptr;
    return FocusControlFactory(FDocument->PPanel(), Run);
}

int ThtDocumentLinks::TabOrderCount() const
{
    return FDocument->TabOrderCount();
}

void ThtDocumentLinks::AddToTabOrder(const QString& Key, ThtLinkFocusControl* Control)
{
    // The cast finds out whether the control is also a tab order item; any other control is left
    // out of the order.
    if (auto* Item = dynamic_cast<ThtTabOrderItem*>(Control))
        FDocument->AddTabOrder(Key, Item);
}

void ThtDocumentLinks::RemoveFromTabOrder(ThtLinkFocusControl* Control)
{
    if (auto* Item = dynamic_cast<ThtTabOrderItem*>(Control))
        FDocument->RemoveTabOrder(Item);
}

void ThtDocumentLinks::ControlEnterEvent(TFontObj* Sender)
{
    if (OnControlEnter)
        OnControlEnter(Sender);
}

void ThtDocumentLinks::InvalidatePanel()
{
    if (FDocument->PPanel())
        FDocument->PPanel()->update();
}

void ThtDocumentLinks::FollowLink(const TUrlTarget& Target)
{
    if (OnFollowLink)
        OnFollowLink(Target);
}

void ThtDocumentLinks::ViewerKeyDown(int& Key, Qt::KeyboardModifiers Shift)
{
    if (OnKeyDown)
        OnKeyDown(Key, Shift);
}

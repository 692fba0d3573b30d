/*
 * Diverts a double click to DblClick() when the selected node has data, bypassing the base class's
 * handling.
 */
#include "controls/vesk_tree_view.h"

#include <QMouseEvent>

TVeskTreeView::TVeskTreeView(QWidget* aParent) : TTreeView(aParent) {}

void TVeskTreeView::mouseDoubleClickEvent(QMouseEvent* aEvent)
{
    if (const TTreeNode* node = Selected(); node && node->Data()) {
        DblClick();
        aEvent->accept();
        return;
    }
    TTreeView::mouseDoubleClickEvent(aEvent);
}

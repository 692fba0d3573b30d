/*
 * Intercepts two column-sizing actions in owner-data mode and leaves the rest to TListView.
 */
#include "controls/vesk_list_view.h"

#include <QKeyEvent>

TVeskListView::TVeskListView(QWidget* aParent) : TListView(aParent) {}

void TVeskListView::HeaderDividerDblClick(int aColumn)
{
    if (!OwnerData()) {
        TListView::HeaderDividerDblClick(aColumn);
        return;
    }
    // An index that yields no column is ignored.
    if (TListColumn* c = Columns().Items(aColumn))
        c->SetWidth(fontMetrics().horizontalAdvance(c->Caption()) + 16);
}

bool TVeskListView::ListKeyDown(QKeyEvent* aEvent)
{
    const Qt::KeyboardModifiers m = aEvent->modifiers();
    // All three conditions on the key must hold together; plus on the main keyboard still reaches
    // the base class.
    if (OwnerData() && aEvent->key() == Qt::Key_Plus && (m & Qt::KeypadModifier) && (m & Qt::ControlModifier) &&
        (m & Qt::AltModifier))
        return true;
    return TListView::ListKeyDown(aEvent);
}

#pragma once
#include "controls/tree_view.h"

// The program's tree view: a double click on a tree whose selected node
// carries data opens that node (OnDblClick) instead of expanding or
// collapsing it. The selected node decides, not the node under the mouse.
class TVeskTreeView : public TTreeView
{
    Q_OBJECT

public:
    explicit TVeskTreeView(QWidget* aParent = nullptr);

protected:
    void mouseDoubleClickEvent(QMouseEvent* aEvent) override;
};

#pragma once
#include "controls/list_view.h"

// The program's list view. In owner-data mode it never fits columns to
// their content, since that would ask OnData for every row: a header
// divider double click gives the column its caption width plus 16 pixels,
// and Ctrl + Alt + numeric-pad plus is swallowed.
class TVeskListView : public TListView
{
    Q_OBJECT

public:
    explicit TVeskListView(QWidget* aParent = nullptr);

protected:
    void HeaderDividerDblClick(int aColumn) override;
    bool ListKeyDown(QKeyEvent* aEvent) override;
};

#pragma once
// The invisible one-pixel control that lets a link take keyboard focus: it
// sits far left on the document's panel and hands focus and key events to
// the link's first run.

#include "html/layout/font_runs.h"
#include "html/layout/html_document.h"

#include <QPointer>
#include <QWidget>

class ThtTabControl : public QWidget
{
    Q_OBJECT

public:
    ThtTabControl(QWidget* APanel, TFontObj* ARun);
    ~ThtTabControl() override;

    TFontObj* Run() const { return FRun; }
    void SetRun(TFontObj* ARun) { FRun = ARun; }

protected:
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void paintEvent(QPaintEvent*) override {}

private:
    TFontObj* FRun;
};

// The run's handle on its control. The panel parents the widget and may go
// first; the handle then finds nothing left to free.
class ThtTabControlHolder : public ThtLinkFocusControl, public ThtTabOrderItem
{
public:
    explicit ThtTabControlHolder(ThtTabControl* AControl) : FControl(AControl) {}
    ~ThtTabControlHolder() override;
    void BindTo(TFontObj* Run) override;
    // The place the document gave the control among the tab stops.
    bool SetTabOrder(int Order) override;
    int TabOrder() const { return FTabOrder; }
    ThtTabControl* Control() const { return FControl.data(); }

private:
    QPointer<ThtTabControl> FControl;
    int FTabOrder = -1;
};

// A focus control on APanel bound to Run; null without a panel.
std::unique_ptr<ThtLinkFocusControl> CreateLinkTabControl(QWidget* APanel, TFontObj* Run);

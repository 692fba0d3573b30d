#include "html/viewer/link_tab_control.h"

#include <QKeyEvent>

ThtTabControl::ThtTabControl(QWidget* APanel, TFontObj* ARun) : QWidget(APanel), FRun(ARun)
{
    setFocusPolicy(Qt::TabFocus);
    setGeometry(-4000, 0, 1, 1);
    show();
}

ThtTabControl::~ThtTabControl()
{
    // The run is going away; keep focus inside the viewer instead of letting
    // it drop out of the window.
    FRun = nullptr;
    if (hasFocus() && parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
}

void ThtTabControl::focusInEvent(QFocusEvent* Event)
{
    QWidget::focusInEvent(Event);
    if (FRun)
        FRun->FocusGained();
}

void ThtTabControl::focusOutEvent(QFocusEvent* Event)
{
    QWidget::focusOutEvent(Event);
    if (FRun)
        FRun->FocusLost();
}

void ThtTabControl::keyPressEvent(QKeyEvent* Event)
{
    // Arrow keys arrive here too, so scrolling keeps working while a link has focus.
    // The run passes every key but Enter on to the viewer itself.
    if (!FRun) {
        QWidget::keyPressEvent(Event);
        return;
    }
    int Key = Event->key();
    FRun->KeyPressed(Key, Event->modifiers());
    Event->accept();
}

ThtTabControlHolder::~ThtTabControlHolder()
{
    delete FControl.data();
}

void ThtTabControlHolder::BindTo(TFontObj* Run)
{
    if (FControl)
        FControl->SetRun(Run);
}

bool ThtTabControlHolder::SetTabOrder(int Order)
{
    FTabOrder = Order;
    return FControl != nullptr;
}

std::unique_ptr<ThtLinkFocusControl> CreateLinkTabControl(QWidget* APanel, TFontObj* Run)
{
    if (!APanel)
        return nullptr;
    return std::make_unique<ThtTabControlHolder>(new ThtTabControl(APanel, Run));
}

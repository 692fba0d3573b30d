#pragma once
// A custom-drawn control that paints its whole client area itself: nothing is
// erased before painting, and resizing asks for no full redraw.
#include <QWidget>

class QPainter;

class TBaseControl : public QWidget
{
    Q_OBJECT

public:
    explicit TBaseControl(QWidget* aParent = nullptr);

protected:
    void paintEvent(QPaintEvent* aEvent) override;
    // Paints the whole client area.
    virtual void Paint(QPainter& aCanvas) = 0;
};

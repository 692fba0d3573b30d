#include "design/base_control.h"

#include <QPainter>

TBaseControl::TBaseControl(QWidget* aParent) : QWidget(aParent)
{
    // The control paints every pixel itself: no background erase before painting.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void TBaseControl::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    Paint(canvas);
}

/*
 * Reads single screen pixels as colours and holds the mouse for one widget at a time while a
 * colour is picked.
 */
#include "controls/screen_pickup.h"

#include "controls/vc_colors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace Vc
{

TColor ScreenPixelColor(const QPoint& aGlobalPosition)
{
    QScreen* screen = QGuiApplication::screenAt(aGlobalPosition);
    if (!screen)
        return clNone;
    // grabWindow counts from the screen's own corner: on a screen starting at x = 1920, global x
    // 2000 becomes 80.
    const QPoint local = aGlobalPosition - screen->geometry().topLeft();
    const QPixmap pixel = screen->grabWindow(0, local.x(), local.y(), 1, 1);
    if (pixel.isNull() || pixel.width() < 1 || pixel.height() < 1)
        return clNone;
    return QColorToColor(pixel.toImage().pixelColor(0, 0));
}

void TScreenColorPickup::Start(QWidget* aWidget)
{
    if (!aWidget || fWidget == aWidget)
        return;
    // Stop clears fWidget, so it must run before the new widget is stored.
    Stop();
    fWidget = aWidget;
    aWidget->grabMouse(Qt::CrossCursor);
}

void TScreenColorPickup::Stop()
{
    // The QPointer is null once the widget is destroyed; nothing is left to release then.
    if (fWidget)
        fWidget->releaseMouse();
    fWidget = nullptr;
}

TColor TScreenColorPickup::ColorAtCursor() const
{
    return ScreenPixelColor(QCursor::pos());
}

} // namespace Vc

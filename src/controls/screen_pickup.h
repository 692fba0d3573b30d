#pragma once
// Picking a colour off the screen: the mouse is captured with the cross
// cursor, and the pixel under it is read from the screen.
#include "controls/vc_types.h"

#include <QPoint>
#include <QPointer>

class QWidget;

namespace Vc
{

// The colour of the screen pixel at a global position; clNone where the
// platform does not hand out the screen's content (Wayland) or no screen is there.
TColor ScreenPixelColor(const QPoint& aGlobalPosition);

class TScreenColorPickup
{
public:
    ~TScreenColorPickup() { Stop(); }

    // Captures the mouse for aWidget with the cross cursor.
    void Start(QWidget* aWidget);
    // Releases the capture and the cursor; nothing when not started.
    void Stop();
    bool Active() const { return fWidget != nullptr; }
    // The colour under the mouse cursor.
    TColor ColorAtCursor() const;

private:
    QPointer<QWidget> fWidget;
};

} // namespace Vc

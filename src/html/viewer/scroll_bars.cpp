#include "html/viewer/scroll_bars.h"

#include <algorithm>

TViewerScrollBar::TViewerScrollBar(Qt::Orientation Kind, QWidget* AParent)
    : QScrollBar(Kind, AParent)
{
    setRange(0, 0);
    connect(this, &QAbstractSlider::actionTriggered, this, &TViewerScrollBar::ActionTriggered);
}

void TViewerScrollBar::SetMax(int Value)
{
    FMax = std::max(0, Value);
    UpdateRange();
}

void TViewerScrollBar::SetPageSize(int Value)
{
    FPageSize = std::max(0, Value);
    UpdateRange();
}

// Qt keeps page size and range apart, so there is no order in which the two
// must be set: the position range follows from both at once.
void TViewerScrollBar::UpdateRange()
{
    setRange(0, std::max(0, FMax - FPageSize));
}

void TViewerScrollBar::ActionTriggered(int Action)
{
    if (!OnScroll)
        return;
    TScrollCode Code = TScrollCode::scPosition;
    switch (Action) {
    case SliderSingleStepAdd:
        Code = TScrollCode::scLineDown;
        break;
    case SliderSingleStepSub:
        Code = TScrollCode::scLineUp;
        break;
    case SliderPageStepAdd:
        Code = TScrollCode::scPageDown;
        break;
    case SliderPageStepSub:
        Code = TScrollCode::scPageUp;
        break;
    case SliderToMinimum:
        Code = TScrollCode::scTop;
        break;
    case SliderToMaximum:
        Code = TScrollCode::scBottom;
        break;
    case SliderMove:
        Code = TScrollCode::scTrack;
        break;
    default:
        break;
    }
    // The slider position is the one the action asks for; the value follows it
    // once this returns.
    int Pos = sliderPosition();
    OnScroll(this, Code, Pos);
    setSliderPosition(Pos);
}

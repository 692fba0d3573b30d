#include "html/viewer/meter_panel.h"

#include <QApplication>
#include <QPalette>
#include <algorithm>
#include <limits>

namespace {

// The platform's system colour indices in the palette's terms.
QColor SystemColor(int Index)
{
    const QPalette P = QApplication::palette();
    switch (Index) {
    case 5:  // window
    case 24: // info background
        return P.color(QPalette::Base);
    case 8:  // window text
    case 23: // info text
        return P.color(QPalette::Text);
    case 13:
        return P.color(QPalette::Highlight);
    case 14:
        return P.color(QPalette::HighlightedText);
    case 15: // button face
    case 22:
        return P.color(QPalette::Button);
    case 16: // button shadow
        return P.color(QPalette::Dark);
    case 17: // grey text
        return P.color(QPalette::Disabled, QPalette::Text);
    case 18: // button text
        return P.color(QPalette::ButtonText);
    case 20: // button highlight
        return P.color(QPalette::Light);
    case 21:
        return P.color(QPalette::Shadow);
    case 7:  // menu text
    case 9:  // caption text
    case 19:
        return P.color(QPalette::WindowText);
    default:
        return P.color(QPalette::Window);
    }
}

}  // namespace

ThtColor ThtColorToRGB(ThtColor C)
{
    if ((uint32_t(C) & 0xFF000000u) == uint32_t(clSystemColor)) {
        const QColor Q = SystemColor(int(uint32_t(C) & 0xFF));
        return RGBColor(Q.red(), Q.green(), Q.blue());
    }
    return ThtColor(uint32_t(C) & 0x00FFFFFFu);
}

QColor ThtColorToQColor(ThtColor C)
{
    const ThtColor R = ThtColorToRGB(C);
    return QColor(GetRValue(R), GetGValue(R), GetBValue(R));
}

ThvMeter::ThvMeter(QWidget* AOwner)
    : QProgressBar(AOwner), FLow(std::numeric_limits<double>::min()), FHigh(std::numeric_limits<double>::max())
{
}

void ThvMeter::UpdateBarColor()
{
    const double P = value();
    ThtColor C = clBlue;
    if (FLow > P)
        C = FLowColor;
    else if (P > FHigh)
        C = FHighColor;
    FBarColor = ThtColorToRGB(C);
    ++FBarColorUpdates;
    QPalette Pal = palette();
    Pal.setColor(QPalette::Highlight, ThtColorToQColor(FBarColor));
    setPalette(Pal);
}

void ThvMeter::SetPosition(int Value)
{
    if (Value == value())
        return;
    // Setting from above skips the platform's growth animation. Out-of-range
    // values end at the limit, as the bar itself would clamp them.
    const int Target = std::clamp(Value, minimum(), std::max(minimum(), maximum()));
    if (Target < maximum()) {
        setValue(Target + 1);
        setValue(Target);
    } else if (maximum() < std::numeric_limits<int>::max()) {
        setMaximum(maximum() + 1);
        setValue(maximum());
        setValue(Target);
        setMaximum(maximum() - 1);
    } else {
        setValue(Target);
    }
    UpdateBarColor();
}

void ThvMeter::SetLow(double Value)
{
    if (Value == FLow)
        return;
    if (Value > double(minimum()) && Value < FHigh && Value < double(maximum()))
        FLow = Value;
    UpdateBarColor();
}

void ThvMeter::SetHigh(double Value)
{
    if (Value == FHigh)
        return;
    if (Value < double(maximum()) && Value > FLow && Value > double(minimum()))
        FHigh = Value;
    UpdateBarColor();
}

void ThvMeter::SetOptimum(double Value)
{
    if (Value != FOptimum)
        FOptimum = Value;
}

void ThvMeter::SetLowColor(ThtColor Value)
{
    if (Value == FLowColor)
        return;
    FLowColor = Value;
    UpdateBarColor();
}

void ThvMeter::SetHighColor(ThtColor Value)
{
    if (Value == FHighColor)
        return;
    FHighColor = Value;
    UpdateBarColor();
}

ThvPanel::ThvPanel(QWidget* AOwner) : QWidget(AOwner) {}

void ThvPanel::SetVisible(bool Value)
{
    if (Value == FVisible)
        return;
    FVisible = Value;
    if (Value)
        show();
    else
        hide();
}

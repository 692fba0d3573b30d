/*
 * Colours a progress bar by where its value lies against two limits, and keeps an object panel's
 * requested visibility. A changed position, limit or limit colour ends in UpdateBarColor, which
 * compares the value with both limits and writes the result into the palette. Positions and limits
 * are checked against the bar's current range, so the range has to be set first.
 */
#include "html/viewer/meter_panel.h"

#include <QApplication>
#include <QPalette>
#include <algorithm>
#include <limits>

ThvMeter::ThvMeter(QWidget* AOwner)
    : QProgressBar(AOwner), FLow(std::numeric_limits<double>::min()), FHigh(std::numeric_limits<double>::max())
{
}

void ThvMeter::UpdateBarColor()
{
    const double P = value();
    // Both tests are strict and the low one goes first: with limits 20 and 80, 19 takes the low
    // colour, 20 and 80 stay blue, and 81 takes the high colour.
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
        // At the top there is no room for a step down, so the range grows for a moment: with
        // maximum 100 the bar goes to 101, back to 100, and the maximum returns to 100.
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
    // Checked against the present high limit: to move limits 20 and 40 to 60 and 80, set the high
    // one first, or 60 is refused.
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

#pragma once
// Window controls the document places into the page: the bar of a meter
// element and the panel that stands for an object element.

#include "html/style/ht_globals.h"

#include <QProgressBar>
#include <QWidget>

constexpr ThtColor clRed = 0x0000FF;
constexpr ThtColor clYellow = 0x00FFFF;
constexpr ThtColor clBlue = 0xFF0000;
constexpr ThtColor clPurple = 0x800080;

// A progress bar coloured by the meter's low and high limits.
class ThvMeter : public QProgressBar
{
    Q_OBJECT

public:
    explicit ThvMeter(QWidget* AOwner = nullptr);

    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Position() const { return value(); }
    // Always reaches the value by a step downwards (no growth animation);
    // values outside Min..Max end at the nearer limit.
    void SetPosition(int Value);

    double Low() const { return FLow; }
    double High() const { return FHigh; }
    double Optimum() const { return FOptimum; }
    ThtColor LowColor() const { return FLowColor; }
    ThtColor HighColor() const { return FHighColor; }
    // Limits outside their ranges are ignored; the bar is recoloured anyway.
    virtual void SetLow(double Value);
    virtual void SetHigh(double Value);
    virtual void SetOptimum(double Value);
    virtual void SetLowColor(ThtColor Value);
    virtual void SetHighColor(ThtColor Value);

    // The colour the bar was given last (RGB); clNone before the first.
    ThtColor BarColor() const { return FBarColor; }
    // Times the bar was recoloured.
    int BarColorUpdates() const { return FBarColorUpdates; }

protected:
    void UpdateBarColor();

private:
    double FLow;
    double FHigh;
    double FOptimum = 50.0;
    ThtColor FLowColor = clRed;
    ThtColor FHighColor = clYellow;
    ThtColor FBarColor = clNone;
    int FBarColorUpdates = 0;
};

// The panel of an object element. Visible() is the visibility the host asked
// for; the panel shows on screen with its parent until it is set.
class ThvPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ThvPanel(QWidget* AOwner = nullptr);

    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);

private:
    bool FVisible = false;
};

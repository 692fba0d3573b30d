#pragma once
#include "platform/format_settings.h"

#include <QAbstractSpinBox>
#include <functional>

// The stock number box: an integer or floating-point value with an optional
// range, shown in a display format such as "0.00 Sek." (digits '0', optional
// digits '#', the first '.' as the decimal separator, ',' for thousands,
// quoted or other text as it stands; sections for positive;negative;zero).
// Typed text is read with either decimal separator.

enum TNumberBoxMode { nbmInteger, nbmFloat, nbmCurrency };

// aFormat applied to aValue with the separators of aSettings.
QString FormatFloatText(const QString& aFormat, double aValue, const vesk::platform::TFormatSettings& aSettings);

class TNumberBox : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit TNumberBox(QWidget* aParent = nullptr);

    TNumberBoxMode Mode() const { return fMode; }
    void SetMode(TNumberBoxMode aValue);
    double Value() const { return fValue; }
    void SetValue(double aValue);
    int ValueInt() const;
    void SetValueInt(int aValue) { SetValue(aValue); }
    double ValueFloat() const { return fValue; }
    void SetValueFloat(double aValue) { SetValue(aValue); }
    // The range applies while MinValue < MaxValue.
    double MinValue() const { return fMinValue; }
    void SetMinValue(double aValue);
    double MaxValue() const { return fMaxValue; }
    void SetMaxValue(double aValue);
    int Decimal() const { return fDecimal; }
    void SetDecimal(int aValue);
    QString DisplayFormat() const { return fDisplayFormat; }
    void SetDisplayFormat(const QString& aValue);
    QString TextHint() const;
    void SetTextHint(const QString& aValue);
    // The value an emptied box stands for: what its text hint and the help
    // promise ("1883" for a port). Without one an empty box is refused.
    void SetEmptyValue(double aValue);
    bool HasEmptyValue() const { return fHasEmptyValue; }
    double EmptyValue() const { return fEmptyValue; }
    double SmallStep() const { return fSmallStep; }
    void SetSmallStep(double aValue) { fSmallStep = aValue; }
    QString Text() const { return text(); }

    // The value as it is shown.
    QString ValueText(double aValue) const;
    // Reads typed text; false when it holds no number, or in an integer box
    // no whole number.
    bool ParseText(const QString& aText, double& aValue) const;
    // Why the last typed text was refused (shown as a tip under the box, with
    // a beep); the value stayed.
    QString LastRefusal() const { return fRefusal; }
    // The refused text still stands in the box (until it is corrected, or
    // Escape puts the value back).
    bool HoldsRefusedText() const;
    // Ends the edit before the window takes what the box holds: typed text
    // is taken or refused. False while the box holds refused text; it then
    // has the focus and shows why (on its tab page, brought forward). A
    // disabled or read-only box, or one hidden otherwise than on a tab page
    // left, holds nothing typed.
    bool FinishEdit();
    // The same for every number box in aWindow, up to the first that
    // refuses: a dialog's accept button stays where it is while one does.
    static bool FinishEdits(QWidget* aWindow);
    // A click on aWidget (a dialog's discard button, which takes nothing)
    // goes through while a box refuses its text. Any other click that would
    // move the focus away from such a box is held back: the box keeps the
    // focus and shows why, and nothing else of the window changes under it
    // (another key selected, a check box toggled).
    static void LetClicksPass(QWidget* aWidget);

    // The value changed, typed (once the edit is finished), stepped or set.
    std::function<void()> OnChange;

    // Separators of every number box (the program's own settings; de-DE until set).
    static void SetFormatSettings(const vesk::platform::TFormatSettings& aSettings);
    static const vesk::platform::TFormatSettings& FormatSettings();

    void stepBy(int aSteps) override;
    QValidator::State validate(QString& aInput, int& aPos) const override;

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* aEvent) override;
    void focusInEvent(QFocusEvent* aEvent) override;
    void focusOutEvent(QFocusEvent* aEvent) override;
    void changeEvent(QEvent* aEvent) override;
    void hideEvent(QHideEvent* aEvent) override;
    void showEvent(QShowEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    enum class TReading { Number, Fraction, NoNumber, Empty, Ambiguous };
    TReading ReadText(const QString& aText, double& aValue) const;
    // Digits that one thousands separator groups, and nothing after them
    // that makes a fraction: they read as a fraction too.
    bool Ambiguous(const QString& aNumber) const;
    double Clamped(double aValue) const;
    QString NormalizedNumber(const QString& aNumber) const;
    void Commit();
    void ShowRefusal();
    void TakeFocusBack();
    void EndHeldClick();
    // Makes the tab pages that hold the box current; whether it shows then.
    bool BringPageForward();
    bool OnTabPage() const;
    void ShowValue();

    TNumberBoxMode fMode = nbmInteger;
    double fValue = 0;
    double fMinValue = 0;
    double fMaxValue = 0;
    int fDecimal = 2;
    QString fDisplayFormat;
    double fSmallStep = 1;
    bool fHasEmptyValue = false;
    double fEmptyValue = 0;
    QString fRefusal;
    // The text refused (which may be empty) while fRefused.
    bool fRefused = false;
    QString fRefusedText;
    // Why the focus left, while the edit it ends is committed.
    Qt::FocusReason fFocusOutReason = Qt::OtherFocusReason;
    bool fLeaving = false;
    // Refused as a click moved on: the focus comes back at the release, and
    // the click (fClickHeld) reaches nothing.
    bool fAwaitingRelease = false;
    bool fClickHeld = false;
};

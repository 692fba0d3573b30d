#include "controls/number_box.h"
#include "controls/warning_beep.h"
#include "platform/ui_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <cmath>

using vesk::platform::TFormatSettings;

namespace {
TFormatSettings& settings()
{
    static TFormatSettings value = TFormatSettings::Create(QStringLiteral("de-DE"));
    return value;
}

bool isPlaceholder(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') || c == QLatin1Char(',');
}

// One section of a format: literal text before and after the number and
// the number's shape.
struct TFormatSection
{
    QString prefix;
    QString suffix;
    int minIntDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool thousands = false;
    bool hasNumber = false;
};

QStringList splitSections(const QString& aFormat)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : aFormat) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

TFormatSection parseSection(const QString& aSection)
{
    TFormatSection s;
    QChar quote;
    bool inNumber = false;
    bool numberDone = false;
    bool afterPoint = false;
    for (QChar c : aSection) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (s.hasNumber ? s.suffix : s.prefix) += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            if (inNumber) {
                inNumber = false;
                numberDone = true;
            }
            continue;
        }
        if (!numberDone && isPlaceholder(c) && (inNumber || c != QLatin1Char(',') )) {
            inNumber = true;
            s.hasNumber = true;
            if (c == QLatin1Char('.')) {
                afterPoint = true;
            } else if (c == QLatin1Char(',')) {
                s.thousands = true;
            } else if (afterPoint) {
                ++s.maxDecimals;
                if (c == QLatin1Char('0'))
                    s.minDecimals = s.maxDecimals;
            } else if (c == QLatin1Char('0')) {
                ++s.minIntDigits;
            }
            continue;
        }
        if (inNumber) {
            inNumber = false;
            numberDone = true;
        }
        (s.hasNumber ? s.suffix : s.prefix) += c;
    }
    return s;
}

QString groupDigits(const QString& aDigits, QChar aSeparator)
{
    QString out;
    const int n = int(aDigits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += aSeparator;
        out += aDigits[i];
    }
    return out;
}
} // namespace

QString FormatFloatText(const QString& aFormat, double aValue, const TFormatSettings& aSettings)
{
    const QStringList sections = splitSections(aFormat);
    QString sectionText = sections[0];
    bool signInFormat = false;
    if (aValue < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        sectionText = sections[1];
        signInFormat = true;
    }
    TFormatSection s = parseSection(sectionText);
    if (!s.hasNumber)
        return s.prefix + s.suffix;
    const double magnitude = std::fabs(aValue);
    QString digits = QString::number(magnitude, 'f', s.maxDecimals);
    if (sections.size() > 2 && !sections[2].isEmpty() && digits.toDouble() == 0) {
        s = parseSection(sections[2]);
        signInFormat = true;
        if (!s.hasNumber)
            return s.prefix + s.suffix;
        digits = QString::number(0.0, 'f', s.maxDecimals);
    }
    QString intPart = digits.section(QLatin1Char('.'), 0, 0);
    QString fracPart = digits.section(QLatin1Char('.'), 1);
    while (fracPart.size() > s.minDecimals && fracPart.endsWith(QLatin1Char('0')))
        fracPart.chop(1);
    if (intPart == QLatin1String("0") && s.minIntDigits == 0)
        intPart.clear();
    while (intPart.size() < s.minIntDigits)
        intPart.prepend(QLatin1Char('0'));
    if (s.thousands)
        intPart = groupDigits(intPart, aSettings.thousandSeparator);
    QString number = intPart;
    if (!fracPart.isEmpty())
        number += aSettings.decimalSeparator + fracPart;
    if (number.isEmpty())
        number = QStringLiteral("0");
    const bool negative = aValue < 0 && !signInFormat && (magnitude * std::pow(10.0, s.maxDecimals) >= 0.5);
    return (negative ? QStringLiteral("-") : QString()) + s.prefix + number + s.suffix;
}

TNumberBox::TNumberBox(QWidget* aParent) : QAbstractSpinBox(aParent)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setKeyboardTracking(false);
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { Commit(); });
    ShowValue();
}

void TNumberBox::SetFormatSettings(const TFormatSettings& aSettings)
{
    settings() = aSettings;
}

const TFormatSettings& TNumberBox::FormatSettings()
{
    return settings();
}

void TNumberBox::SetMode(TNumberBoxMode aValue)
{
    fMode = aValue;
    SetValue(fValue);
    ShowValue();
}

int TNumberBox::ValueInt() const
{
    return int(std::clamp<double>(std::round(fValue), INT_MIN, INT_MAX));
}

double TNumberBox::Clamped(double aValue) const
{
    if (std::isnan(aValue))
        aValue = 0;
    if (fMinValue < fMaxValue)
        aValue = std::clamp(aValue, fMinValue, fMaxValue);
    if (fMode == nbmInteger)
        aValue = std::round(aValue);
    return aValue;
}

void TNumberBox::SetValue(double aValue)
{
    const double value = Clamped(aValue);
    const bool changed = value != fValue;
    fValue = value;
    ShowValue();
    if (changed && OnChange)
        OnChange();
}

void TNumberBox::SetMinValue(double aValue)
{
    fMinValue = aValue;
    SetValue(fValue);
}

void TNumberBox::SetMaxValue(double aValue)
{
    fMaxValue = aValue;
    SetValue(fValue);
}

void TNumberBox::SetDecimal(int aValue)
{
    fDecimal = std::clamp(aValue, 0, 15);
    ShowValue();
}

void TNumberBox::SetDisplayFormat(const QString& aValue)
{
    fDisplayFormat = aValue;
    ShowValue();
}

QString TNumberBox::TextHint() const
{
    return lineEdit()->placeholderText();
}

void TNumberBox::SetTextHint(const QString& aValue)
{
    lineEdit()->setPlaceholderText(aValue);
}

void TNumberBox::SetEmptyValue(double aValue)
{
    fHasEmptyValue = true;
    fEmptyValue = aValue;
}

QString TNumberBox::ValueText(double aValue) const
{
    if (!fDisplayFormat.isEmpty())
        return FormatFloatText(fDisplayFormat, aValue, settings());
    if (fMode == nbmInteger)
        return QString::number(qint64(std::round(aValue)));
    const int decimals = fMode == nbmCurrency ? 2 : fDecimal;
    QString text = QString::number(aValue, 'f', decimals);
    return text.replace(QLatin1Char('.'), settings().decimalSeparator);
}

namespace {
// Whether aWhole (digits and one separator kind, no sign) groups thousands
// with aGroup: "1.883", "65.535", "1.234.567"; "2.5", "1234.5" or "0.500"
// (no number begins with a zero group) do not.
bool GroupsThousands(QStringView aWhole, QChar aGroup)
{
    if (!aWhole.contains(aGroup) || aWhole.startsWith(QLatin1Char('0')))
        return false;
    int part = 0;
    for (QStringView digits : aWhole.split(aGroup)) {
        for (QChar c : digits)
            if (!c.isDigit())
                return false;
        if (part++ == 0 ? digits.isEmpty() || digits.size() > 3 : digits.size() != 3)
            return false;
    }
    return true;
}
} // namespace

// Digits, signs and separators as the C locale reads them. Thousands are
// grouped by the locale's own separator, with its decimal separator after
// them ("1.883,5" in German, "1,883.5" in English), in an integer box too:
// there the decimal separator makes a fraction ("1.883" in English is not
// 1883). Text that groups nothing takes its last separator as the decimal
// one, so that both "2,5" and "2.5" are two and a half.
QString TNumberBox::NormalizedNumber(const QString& aNumber) const
{
    QStringView body(aNumber);
    QString sign;
    if (!body.isEmpty() && (body.front() == QLatin1Char('-') || body.front() == QLatin1Char('+'))) {
        sign = body.front();
        body = body.mid(1);
    }
    const QChar point = settings().decimalSeparator;
    const QChar group = settings().thousandSeparator;
    if (group != point) {
        const qsizetype decimal = body.lastIndexOf(point);
        const QStringView whole = decimal < 0 ? body : body.left(decimal);
        const QStringView fraction = decimal < 0 ? QStringView() : body.mid(decimal + 1);
        bool digitsOnly = true;
        for (QChar c : fraction)
            digitsOnly = digitsOnly && c.isDigit();
        if (digitsOnly && GroupsThousands(whole, group))
            return sign + whole.toString().remove(group) + (decimal < 0 ? QString() : QLatin1Char('.') + fraction.toString());
    }
    // The last separator is the decimal one; any before it group thousands.
    QString number = aNumber;
    const int last = int(std::max(number.lastIndexOf(QLatin1Char(',')), number.lastIndexOf(QLatin1Char('.'))));
    if (last >= 0) {
        QString whole = number.left(last);
        whole.remove(QLatin1Char(','));
        whole.remove(QLatin1Char('.'));
        number = whole + QLatin1Char('.') + number.mid(last + 1);
    }
    return number;
}

bool TNumberBox::Ambiguous(const QString& aNumber) const
{
    const QChar point = settings().decimalSeparator;
    const QChar group = settings().thousandSeparator;
    if (group == point || aNumber.contains(point) || aNumber.count(group) != 1)
        return false;
    QStringView body(aNumber);
    if (!body.isEmpty() && (body.front() == QLatin1Char('-') || body.front() == QLatin1Char('+')))
        body = body.mid(1);
    return GroupsThousands(body, group);
}

bool TNumberBox::ParseText(const QString& aText, double& aValue) const
{
    return ReadText(aText, aValue) == TReading::Number;
}

TNumberBox::TReading TNumberBox::ReadText(const QString& aText, double& aValue) const
{
    QString text = aText.trimmed();
    if (!fDisplayFormat.isEmpty()) {
        // The format's literal text is not part of the number.
        const TFormatSection s = parseSection(splitSections(fDisplayFormat)[0]);
        const QString suffix = s.suffix.trimmed();
        const QString prefix = s.prefix.trimmed();
        if (!suffix.isEmpty() && text.endsWith(suffix))
            text.chop(suffix.size());
        if (!prefix.isEmpty() && text.startsWith(prefix))
            text.remove(0, prefix.size());
    }
    // Anything but digits, signs, separators and blanks is no number ("1e9"
    // is refused, not read as 19).
    QString number;
    for (QChar c : text) {
        if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char(',') ||
            c == QLatin1Char('.'))
            number += c;
        else if (!c.isSpace())
            return TReading::NoNumber;
    }
    // Emptied, or only the unit left ("Sek.").
    if (number.isEmpty())
        return TReading::Empty;
    // In a decimal box one thousands separator before three digits, with no
    // decimal separator after them, reads both ways ("1.883" in German is
    // 1883 or, typed with the point, 1,883): refused rather than guessed.
    if (fMode != nbmInteger && Ambiguous(number))
        return TReading::Ambiguous;
    number = NormalizedNumber(number);
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return TReading::NoNumber;
    // A separator that groups no thousands makes a fraction, which an
    // integer box does not round: "1.8897" is a mistyped 18897, not 2.
    if (fMode == nbmInteger && number.contains(QLatin1Char('.')))
        return TReading::Fraction;
    aValue = value;
    return TReading::Number;
}

bool TNumberBox::HoldsRefusedText() const
{
    return fRefused && text() == fRefusedText;
}

bool TNumberBox::FinishEdit()
{
    if (!isEnabled() || isReadOnly())
        return true;
    if (!isVisible()) {
        // Refused on a tab page that was left: shown again, not given up.
        if (!HoldsRefusedText() || !window()->isVisible() || !BringPageForward())
            return true;
    } else if (!HoldsRefusedText()) {
        if (text() == ValueText(fValue))
            return true;
        Commit();
        if (!HoldsRefusedText())
            return true;
    }
    // Refused when the focus left (a click on the button) or just now.
    setFocus(Qt::OtherFocusReason);
    selectAll();
    ShowRefusal();
    return false;
}

bool TNumberBox::FinishEdits(QWidget* aWindow)
{
    if (!aWindow)
        return true;
    for (TNumberBox* box : aWindow->findChildren<TNumberBox*>())
        if (box->window() == aWindow && !box->FinishEdit())
            return false;
    return true;
}

namespace {
const char* const cLetsClicksPass = "numberBoxLetsClicksPass";
}

void TNumberBox::LetClicksPass(QWidget* aWidget)
{
    if (aWidget)
        aWidget->setProperty(cLetsClicksPass, true);
}

void TNumberBox::Commit()
{
    const bool leaving = fLeaving;
    fLeaving = false;
    // Tab, Shift+Tab, a click or a mnemonic moved on; not another window or
    // a popup, nor a box that took the focus back.
    const bool passedOn = leaving && (fFocusOutReason == Qt::TabFocusReason || fFocusOutReason == Qt::BacktabFocusReason ||
                                      fFocusOutReason == Qt::MouseFocusReason || fFocusOutReason == Qt::ShortcutFocusReason);
    // Left as shown (a box only passed through): nothing was typed. A shown
    // value may round outside the range ("0 Sek." for 0.05).
    if (text() == ValueText(fValue))
        return;
    // Refused text stays as it was while another window has the keyboard.
    if (leaving && !passedOn && HoldsRefusedText())
        return;
    // Nothing is taken or refused while the window goes (discarded): its
    // close button finished the edits before.
    if (!window()->isVisible())
        return;
    // Nor is it refused on the way to a button that takes nothing (a
    // dialog's discard button): what it holds goes with the dialog.
    if (passedOn)
        if (QWidget* to = QApplication::focusWidget(); to && to != this && to->property(cLetsClicksPass).toBool())
            return;
    double value = fValue;
    QString refusal;
    const auto range = [this] {
        QString text = TUiText::tr("Erlaubt sind Werte von %1 bis %2.").arg(ValueText(fMinValue), ValueText(fMaxValue));
        // A unit that ends in a full stop ends the sentence ("3600,00 Sek.").
        if (text.endsWith(QLatin1String("..")))
            text.chop(1);
        return text;
    };
    switch (ReadText(text(), value)) {
    case TReading::NoNumber: refusal = TUiText::tr("„%1“ ist keine Zahl.").arg(text().trimmed()); break;
    case TReading::Ambiguous: {
        // Both readings, each written so that it reads one way only.
        QString whole = text().trimmed();
        whole.remove(settings().thousandSeparator);
        QString fraction = text().trimmed();
        fraction.replace(settings().thousandSeparator, settings().decimalSeparator);
        refusal = TUiText::tr("„%1“ ist nicht eindeutig: geben Sie %2 oder %3 ein.").arg(text().trimmed(), whole, fraction);
        break;
    }
    case TReading::Fraction: refusal = TUiText::tr("„%1“ ist keine ganze Zahl.").arg(text().trimmed()); break;
    case TReading::Empty:
        // Empty means what the hint promises; where it promises nothing,
        // the old value would stay without a word.
        if (fHasEmptyValue)
            value = fEmptyValue;
        else if (fMinValue < fMaxValue)
            refusal = TUiText::tr("Bitte geben Sie eine Zahl ein.") + QLatin1Char(' ') + range();
        else
            refusal = TUiText::tr("Bitte geben Sie eine Zahl ein.");
        break;
    case TReading::Number: break;
    }
    // A typed value outside the range is refused as text that is no number:
    // clamped, a port of 70000 would quietly become 65535.
    if (refusal.isEmpty() && fMinValue < fMaxValue && (value < fMinValue || value > fMaxValue))
        refusal = range();
    fRefusal = refusal;
    if (refusal.isEmpty()) {
        fRefused = false;
        fRefusedText.clear();
        // Shown as the value, also where it did not change (an emptied port
        // that was 1883 reads "1883" again).
        SetValue(value);
        return;
    }
    // The typed text stays to be corrected, and the box keeps the focus:
    // moved on, the refusal went unseen, and Return closed the dialog with
    // the old value while the user thought it changed.
    fRefused = true;
    fRefusedText = text();
    WarningBeep();
    if (!passedOn && isVisible()) {
        ShowRefusal();
        return;
    }
    // Back once the focus change has ended; a click's once its button is
    // released. The click itself reaches nothing (eventFilter): taken, it
    // would change the window under the refused text (another key selected,
    // "Verbinden" switched on), and the text would be lost with it.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        if (!fAwaitingRelease) {
            fAwaitingRelease = true;
            fClickHeld = false;
            qApp->installEventFilter(this);
        }
        return;
    }
    TakeFocusBack();
}

bool TNumberBox::OnTabPage() const
{
    for (const QWidget* w = this; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<const QTabWidget*>(w))
            return true;
    return false;
}

bool TNumberBox::BringPageForward()
{
    for (QWidget* w = this; w && !w->isWindow(); w = w->parentWidget()) {
        QWidget* stack = w->parentWidget();
        auto* tabs = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr);
        const int index = tabs ? tabs->indexOf(w) : -1;
        // A page hidden or disabled by the window's own state stays so.
        if (index >= 0 && tabs->isTabVisible(index) && tabs->isTabEnabled(index))
            tabs->setCurrentIndex(index);
    }
    return isVisible();
}

void TNumberBox::TakeFocusBack()
{
    // It comes back for no reason of the user's, so a box it leaves does not
    // take it back in turn.
    QTimer::singleShot(0, this, [this] {
        if (!HoldsRefusedText() || !isEnabled() || !window()->isActiveWindow())
            return;
        // A tab page left over the refusal is shown again.
        if (!isVisible() && !BringPageForward())
            return;
        setFocus(Qt::OtherFocusReason);
        selectAll();
        ShowRefusal();
    });
}

void TNumberBox::EndHeldClick()
{
    fAwaitingRelease = false;
    fClickHeld = false;
    qApp->removeEventFilter(this);
    TakeFocusBack();
}

bool TNumberBox::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (!fAwaitingRelease)
        return QAbstractSpinBox::eventFilter(aWatched, aEvent);
    // Only what reaches widgets is held back; their window passes every
    // event on to them.
    auto* widget = qobject_cast<QWidget*>(aWatched);
    switch (aEvent->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (widget && !widget->property(cLetsClicksPass).toBool()) {
            fClickHeld = true;
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (widget && fClickHeld)
            return true;
        break;
    case QEvent::MouseButtonRelease:
        if (QGuiApplication::mouseButtons() != Qt::NoButton)
            return fClickHeld && widget;
        if (!widget) {
            // The window hands the release to a widget at once; should none
            // take it, the hold ends all the same.
            QTimer::singleShot(0, this, [this] {
                if (fAwaitingRelease)
                    EndHeldClick();
            });
            break;
        }
        {
            const bool held = fClickHeld;
            EndHeldClick();
            if (held)
                return true;
        }
        break;
    default:
        break;
    }
    return QAbstractSpinBox::eventFilter(aWatched, aEvent);
}

void TNumberBox::ShowRefusal()
{
    if (isVisible())
        QToolTip::showText(mapToGlobal(QPoint(0, height())), fRefusal, this);
}

void TNumberBox::keyPressEvent(QKeyEvent* aEvent)
{
    const int key = aEvent->key();
    if (key == Qt::Key_Escape && aEvent->modifiers() == Qt::NoModifier && text() != ValueText(fValue)) {
        // Escape takes back what was typed; a second one reaches the dialog.
        ShowValue();
        selectAll();
        QToolTip::hideText();
        aEvent->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(aEvent);
    // Return on refused text stays in the box: the dialog's default button
    // would close it with the old value.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && HoldsRefusedText())
        aEvent->accept();
}

void TNumberBox::focusInEvent(QFocusEvent* aEvent)
{
    QAbstractSpinBox::focusInEvent(aEvent);
    // Back in its window the refusal shows again: its tip went when the
    // window was left.
    if (aEvent->reason() == Qt::ActiveWindowFocusReason && HoldsRefusedText())
        ShowRefusal();
}

void TNumberBox::focusOutEvent(QFocusEvent* aEvent)
{
    fFocusOutReason = aEvent->reason();
    fLeaving = true;
    QAbstractSpinBox::focusOutEvent(aEvent);
    fLeaving = false;
}

void TNumberBox::changeEvent(QEvent* aEvent)
{
    QAbstractSpinBox::changeEvent(aEvent);
    // A box that can no longer be edited shows the value it holds, not text
    // that was refused ("70000" beside a broker connecting to 1883).
    if (aEvent->type() == QEvent::EnabledChange && !isEnabled() && fRefused)
        ShowValue();
}

void TNumberBox::hideEvent(QHideEvent* aEvent)
{
    // Hidden with its dialog (not with a minimised window), it shows its
    // value again. Hidden while its window stays (a tab page left, a panel
    // that goes with the live test or another document), it keeps the
    // refused text and comes back with it: given up, the old value stayed
    // without a word.
    if (!aEvent->spontaneous() && fRefused) {
        if (!window()->isVisible())
            ShowValue();
        else if (OnTabPage())
            TakeFocusBack();
    }
    QAbstractSpinBox::hideEvent(aEvent);
}

void TNumberBox::showEvent(QShowEvent* aEvent)
{
    QAbstractSpinBox::showEvent(aEvent);
    // Back with the refused text it kept: it asks for the correction again.
    if (!aEvent->spontaneous() && HoldsRefusedText())
        TakeFocusBack();
}

void TNumberBox::ShowValue()
{
    const QString text = ValueText(fValue);
    const bool refused = fRefused;
    fRefused = false;
    fRefusedText.clear();
    if (lineEdit()->text() == text)
        return;
    lineEdit()->setText(text);
    // The value shown replaces a refused text: its tip goes with it.
    if (refused && QToolTip::isVisible() && QToolTip::text() == fRefusal)
        QToolTip::hideText();
}

void TNumberBox::stepBy(int aSteps)
{
    double value = fValue;
    ParseText(text(), value);
    SetValue(value + aSteps * fSmallStep);
    selectAll();
}

QAbstractSpinBox::StepEnabled TNumberBox::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    if (!(fMinValue < fMaxValue))
        return StepUpEnabled | StepDownEnabled;
    StepEnabled e = StepNone;
    if (fValue < fMaxValue)
        e |= StepUpEnabled;
    if (fValue > fMinValue)
        e |= StepDownEnabled;
    return e;
}

QValidator::State TNumberBox::validate(QString& aInput, int&) const
{
    // Every typed character stays, and text that is no number is refused
    // whole when the edit ends: dropping a letter as it is typed turned
    // "1e9" into 19 in boxes without a unit.
    double value = 0;
    return ParseText(aInput, value) ? QValidator::Acceptable : QValidator::Intermediate;
}

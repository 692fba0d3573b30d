/*
 * Shows a small window with a text and a percentage bar while a long operation runs in the same
 * thread. Creating it disables the main window and destroying it enables that window again, so
 * whoever creates it must delete it when the operation ends. Between the two, progress reports
 * repaint the window and process pending events, since the operation itself does not return to the
 * event loop.
 */
#include "app/wait_form.h"

#include "framework/base_form.h"
#include "platform/ui_text.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// 52479 as the program stores colours (red in the low byte): an orange.
const QColor kBarColor(0xFF, 0xCC, 0x00);
} // namespace

TWaitWindow::TWaitWindow(QWidget* aParent)
    : QWidget(aParent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , fLabelInfo(new QLabel(this))
    , fProgressBar(new QProgressBar(this))
{
    setObjectName(QStringLiteral("WaitForm"));
    setMinimumSize(320, 120);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QFrame(this);
    content->setObjectName(QStringLiteral("PanelContent"));
    content->setFrameShape(QFrame::Panel);
    content->setFrameShadow(QFrame::Sunken);
    auto* layout = new QVBoxLayout(content);
    fLabelInfo->setObjectName(QStringLiteral("LabelInfo"));
    fLabelInfo->setWordWrap(true);
    fLabelInfo->setAlignment(Qt::AlignCenter);
    layout->addWidget(fLabelInfo, 1);
    fProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    fProgressBar->setRange(0, 100);
    fProgressBar->setValue(0);
    fProgressBar->setTextVisible(false);
    fProgressBar->setFixedHeight(17);
    QPalette palette = fProgressBar->palette();
    palette.setColor(QPalette::Highlight, kBarColor);
    fProgressBar->setPalette(palette);
    layout->addWidget(fProgressBar);
    outer->addWidget(content);
}

TWaitWindow::~TWaitWindow()
{
    hide();
    if (QWidget* main = GetApplicationMainForm())
        main->setEnabled(true);
}

int TWaitWindow::Percentage(qint64 aPosition, qint64 aTotal)
{
    // Also covers the time before any total is known and avoids a division by zero.
    if (aTotal <= 0)
        return 0;
    // position * 100 / total, to the nearest integer, halves to even.
    const qint64 numerator = aPosition * 100;
    qint64 quotient = numerator / aTotal;
    qint64 remainder = numerator % aTotal;
    // Division in C++ rounds towards zero. This changes it to rounding down with a remainder from
    // 0 to aTotal - 1, so the test below also holds for negative positions.
    if (remainder < 0) {
        remainder += aTotal;
        --quotient;
    }
    // 1 of 200 is 0.5 and stays 0, since 0 is even; 3 of 200 is 1.5 and becomes 2.
    if (2 * remainder > aTotal || (2 * remainder == aTotal && (quotient & 1)))
        ++quotient;
    return int(qBound<qint64>(qint64(INT_MIN), quotient, qint64(INT_MAX)));
}

void TWaitWindow::SetProgress(qint64 aPosition, qint64 aTotal)
{
    // A total of 0 or less keeps the earlier one: after a total of 200, position 50 with total 0
    // shows 25.
    if (aTotal > 0)
        fSize = aTotal;
    const int percent = Percentage(aPosition, fSize);
    // Frequent calls cost a repaint and event processing only when the whole percentage changes.
    if (percent == fProgressBar->value())
        return;
    fProgressBar->setValue(percent);
    repaint();
    QCoreApplication::processEvents();
}

TWaitWindow* CreateWaitWindow(const QString& aText)
{
    QWidget* main = GetApplicationMainForm();
    if (main)
        main->setEnabled(false);
    auto* form = new TWaitWindow(main);
    QString text = TUiText::tr("%s\rBitte warten Sie bis der Vorgang abgeschlossen ist...");
    text.replace(QStringLiteral("%s"), aText);
    // Converted after aText is inserted, so carriage returns inside it become line breaks as well.
    form->LabelInfo()->setText(text.replace(QLatin1Char('\r'), QLatin1Char('\n')));
    // The size must be final before the window is centred by it.
    form->adjustSize();
    // Centred on the main window (or on the screen without one).
    const QRect area = main ? main->frameGeometry()
                            : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                : QRect(0, 0, 1024, 768));
    form->move(area.center() - form->rect().center());
    form->show();
    form->repaint();
    form->Tag = 1;
    QCoreApplication::processEvents();
    return form;
}

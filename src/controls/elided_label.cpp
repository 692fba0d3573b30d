/*
 * Cuts the text to the label's current width at each paint and sets the tool tip according to
 * whether something was cut.
 */
#include "controls/elided_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

TElidedLabel::TElidedLabel(const QString& aText, QWidget* aParent) : QLabel(aText, aParent)
{
    // The label takes the room its row gives it, however long its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize TElidedLabel::minimumSizeHint() const
{
    // Zero width lets a layout shrink the label below its text.
    return QSize(0, QLabel::minimumSizeHint().height());
}

QString TElidedLabel::ShownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, qMax(0, contentsRect().width()));
}

void TElidedLabel::paintEvent(QPaintEvent*)
{
    const QString shown = ShownText();
    const QString tip = shown == text() ? QString() : text();
    // Compared first, since setToolTip sends a change event.
    if (toolTip() != tip)
        setToolTip(tip);
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

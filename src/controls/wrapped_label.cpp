/*
 * Wraps the label's text itself, so that the height reported to the layout and the lines painted
 * come from the same calculation in Lines().
 */
#include "controls/wrapped_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

TWrappedLabel::TWrappedLabel(const QString& aText, QWidget* aParent) : QLabel(aText, aParent)
{
    // The layout ignores the hinted width, so long text cannot widen the window, and asks
    // heightForWidth() for the height.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Words too long for the width are broken inside. Empty text gives no lines, though
// heightForWidth() still reserves the minimum.
QStringList TWrappedLabel::Lines(int aTextWidth) const
{
    QStringList lines;
    if (text().isEmpty())
        return lines;
    QTextLayout layout(text(), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // At least one character a line, however narrow the label.
        line.setLineWidth(qMax(1, aTextWidth));
        lines << text().mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

int TWrappedLabel::heightForWidth(int aWidth) const
{
    const QMargins m = contentsMargins();
    const int lines = qMax(fMinimumLines, int(Lines(aWidth - m.left() - m.right()).size()));
    // Three lines at a spacing of 15 with margins of 2 above and below give 3 * 15 + 2 + 2 = 49.
    return lines * fontMetrics().lineSpacing() + m.top() + m.bottom();
}

void TWrappedLabel::SetMinimumLines(int aLines)
{
    fMinimumLines = qMax(1, aLines);
    // Makes the layout ask for the size again.
    updateGeometry();
}

QSize TWrappedLabel::sizeHint() const
{
    // The width is the layout's to give; one line high until it gives one.
    return QSize(fontMetrics().horizontalAdvance(text()), heightForWidth(QWIDGETSIZE_MAX));
}

QSize TWrappedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return QSize(0, fMinimumLines * fontMetrics().lineSpacing() + m.top() + m.bottom());
}

// Uses the width inside the margins, as heightForWidth() does, so the line counts agree.
QStringList TWrappedLabel::ShownLines() const
{
    return Lines(contentsRect().width());
}

void TWrappedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect line = contentsRect();
    line.setHeight(fontMetrics().lineSpacing());
    for (const QString& text : ShownLines()) {
        style()->drawItemText(&painter, line, int(Qt::AlignLeft | Qt::AlignVCenter), palette(), isEnabled(), text,
                              foregroundRole());
        line.translate(0, line.height());
    }
}

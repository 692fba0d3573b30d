/*
 * Supplies painting and clipboard routines, and the special key, length and hint behaviour of the
 * form controls. The free functions keep no state between calls and work only on the painter,
 * images or data handed in. The memo applies its length limit from two sides, on textChanged and
 * when the limit itself is changed, and paints its hint over the editor after the normal painting
 * is done.
 */
#include "html/image/draw_helpers.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>

void RaiseOutOfResources()
{
    throw EOutOfResources(QStringLiteral("Out of system resources"));
}

void RaiseGdiError()
{
    RaiseOutOfResources();
}

void ClippedTextOut(QPainter& Canvas, const QRect& ARect, int X, int Y, const QString& Text)
{
    // The saved state brings back the caller's clip, which is narrowed below.
    Canvas.save();
    if (Canvas.layoutDirection() == Qt::RightToLeft)
        X += Canvas.fontMetrics().horizontalAdvance(Text) + 1;
    if (Canvas.brush().style() != Qt::NoBrush)
        Canvas.fillRect(ARect, Canvas.brush());
    Canvas.setClipRect(ARect, Qt::IntersectClip);
    Canvas.drawText(X, Y + Canvas.fontMetrics().ascent(), Text);
    Canvas.restore();
}

bool MaskedStretchBlt(QPainter& Dst, int DstX, int DstY, int DstW, int DstH, const QImage& Src, int SrcX, int SrcY,
                      int SrcW, int SrcH, const QImage& Mask, int MaskX, int MaskY)
{
    if (SrcW <= 0 || SrcH <= 0 || DstW == 0 || DstH == 0)
        return true;
    // Both copies are cut to the same size and start at 0, 0, so one X, Y pair finds a pixel and
    // its mask value. Masking comes first and stretching last, in drawImage.
    QImage Work = Src.copy(SrcX, SrcY, SrcW, SrcH).convertToFormat(QImage::Format_ARGB32);
    const QImage M = Mask.copy(MaskX, MaskY, SrcW, SrcH).convertToFormat(QImage::Format_RGB32);
    for (int Y = 0; Y < Work.height(); ++Y) {
        QRgb* Line = reinterpret_cast<QRgb*>(Work.scanLine(Y));
        const QRgb* MLine = reinterpret_cast<const QRgb*>(M.constScanLine(Y));
        for (int X = 0; X < Work.width(); ++X)
            if (qGray(MLine[X]) >= 128) // white: transparent
                Line[X] = 0;
    }
    Dst.drawImage(QRect(DstX, DstY, DstW, DstH), Work);
    return true;
}

void PutHtmlOnClipboard(const QByteArray& Data)
{
    // Qt's clipboard needs a GUI application; with a plain QCoreApplication the call does nothing.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    auto* M = new QMimeData;
    M->setData(QStringLiteral("text/html"), Data);
    // The clipboard takes ownership of M.
    QGuiApplication::clipboard()->setMimeData(M);
}

void PutUnicodeTextOnClipboard(const QString& S)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QGuiApplication::clipboard()->setText(S);
}

void ThtEdit::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_A && Event->modifiers() == Qt::ControlModifier) {
        selectAll();
        Event->accept();
        return;
    }
    // Ctrl+Shift+A, for example, is swallowed here and does not reach QLineEdit.
    if (Event->key() == Qt::Key_A && (Event->modifiers() & Qt::ControlModifier)) {
        // Only plain Ctrl+A selects everything.
        Event->accept();
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

ThtMemo::ThtMemo(QWidget* AOwner) : QPlainTextEdit(AOwner)
{
    connect(this, &QPlainTextEdit::textChanged, this, &ThtMemo::EnforceMaxLength);
}

void ThtMemo::SetMaxLength(int Value)
{
    if (Value == FMaxLength)
        return;
    FMaxLength = Value;
    EnforceMaxLength();
}

void ThtMemo::EnforceMaxLength()
{
    // Zero or a negative value means no limit.
    if (FMaxLength <= 0)
        return;
    const QString T = toPlainText();
    if (T.size() > FMaxLength) {
        // setPlainText would emit textChanged and enter this method again. Listeners get no signal
        // for the cut itself.
        const QSignalBlocker Block(this);
        setPlainText(T.left(FMaxLength));
        moveCursor(QTextCursor::End);
    }
}

void ThtMemo::paintEvent(QPaintEvent* Event)
{
    QPlainTextEdit::paintEvent(Event);
    if (!toPlainText().isEmpty() || hasFocus() || FTextHint.isEmpty())
        return;
    QPainter P(viewport());
    P.setFont(font());
    P.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    const int H = QFontMetrics(font()).boundingRect(QStringLiteral("MLZ")).height();
    for (int I = 0; I < FTextHint.size(); ++I)
        P.drawText(1, H * I + 1 + QFontMetrics(font()).ascent(), FTextHint[I]);
}

#pragma once
// Low-level drawing helpers and the thin form-control classes of the viewer.

#include "html/style/ht_globals.h"
#include "platform/vesk_error.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>

class QPainter;
class QImage;

class EOutOfResources : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

[[noreturn]] void RaiseOutOfResources();
[[noreturn]] void RaiseGdiError();
template <typename T>
T CheckGdiHandle(T H)
{
    if (!H)
        RaiseGdiError();
    return H;
}

// Text at X, Y clipped to ARect; the background is filled unless the
// painter's brush is empty. Right-to-left painters move X by the text width.
void ClippedTextOut(QPainter& Canvas, const QRect& ARect, int X, int Y, const QString& Text);

// Draws the source rectangle into the destination through a monochrome mask
// (black opaque, white transparent), stretched as needed. Always true.
bool MaskedStretchBlt(QPainter& Dst, int DstX, int DstY, int DstW, int DstH, const QImage& Src, int SrcX, int SrcY,
                      int SrcW, int SrcH, const QImage& Mask, int MaskX, int MaskY);

void PutHtmlOnClipboard(const QByteArray& Data);
void PutUnicodeTextOnClipboard(const QString& S);

class ThtEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};

class ThtComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};

class ThtMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ThtMemo(QWidget* AOwner = nullptr);

    QStringList& TextHint() { return FTextHint; }
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void EnforceMaxLength();
    QStringList FTextHint;
    int FMaxLength = 0;
};

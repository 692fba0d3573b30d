// Qt widgets behind the form controls.
#include "html/viewer/form_widgets.h"

#include "html/layout/text_canvas.h"
#include "html/style/ht_globals.h"
#include "html/style/html_fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// Passes focus, click and Enter of the widget on to the form control.
class TEventRelay final : public QObject
{
public:
    explicit TEventRelay(ThtFormWidget& Owner, bool SingleLine) : FOwner(Owner), FSingleLine(SingleLine) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override
    {
        switch (E->type()) {
        case QEvent::FocusIn:
            if (FOwner.OnEnter)
                FOwner.OnEnter();
            break;
        case QEvent::FocusOut:
            if (FOwner.OnExit)
                FOwner.OnExit();
            break;
        case QEvent::MouseButtonRelease:
            if (FOwner.OnClick)
                FOwner.OnClick();
            break;
        case QEvent::KeyPress: {
            const int K = static_cast<QKeyEvent*>(E)->key();
            if (FSingleLine && (K == Qt::Key_Return || K == Qt::Key_Enter) && FOwner.OnReturn && FOwner.OnReturn())
                return true;
            break;
        }
        default: break;
        }
        return QObject::eventFilter(Watched, E);
    }

private:
    ThtFormWidget& FOwner;
    bool FSingleLine;
};

template <class W>
class TQtFormWidget : public ThtFormWidget
{
public:
    explicit TQtFormWidget(QWidget* Panel) : FW(new W(Panel)), FRelay(*this, std::is_same_v<W, QLineEdit>)
    {
        FW->installEventFilter(&FRelay);
        if constexpr (std::is_same_v<W, QPlainTextEdit>)
            FW->viewport()->installEventFilter(&FRelay);
    }
    ~TQtFormWidget() override
    {
        // The panel may have gone first and taken its children with it.
        if (FW) {
            FW->removeEventFilter(&FRelay);
            FW->hide();
            FW->setParent(nullptr);
            delete FW.data();
        }
    }

    int32_t Left() const override { return FW ? FW->x() : cOffScreenLeft; }
    int32_t Top() const override { return FW ? FW->y() : 0; }
    void Move(int32_t X, int32_t Y) override
    {
        if (FW)
            FW->move(X, Y);
    }
    int32_t Width() const override { return FW ? FW->width() : 0; }
    int32_t Height() const override { return FW ? FW->height() : 0; }
    void SetWidth(int32_t Value) override
    {
        if (FW)
            FW->resize(std::max(0, Value), FW->height());
    }
    void SetHeight(int32_t Value) override
    {
        if (FW)
            FW->resize(FW->width(), std::max(0, Value));
    }
    bool Visible() const override { return FW && FW->isVisible(); }
    void SetVisible(bool Value) override
    {
        if (FW)
            FW->setVisible(Value);
    }
    void SetEnabled(bool Value) override
    {
        if (FW)
            FW->setEnabled(Value);
    }
    void SetReadOnly(bool Value) override
    {
        if (FW)
            FW->setReadOnly(Value);
    }
    void SetFont(const ThtFont& Font) override
    {
        if (FW)
            FW->setFont(MakeQFont(Font));
    }
    void SetColor(ThtColor Color) override
    {
        if (!FW)
            return;
        QPalette P = FW->palette();
        P.setColor(QPalette::Base, ThtColorToQColor(Color));
        FW->setPalette(P);
    }
    int32_t TabOrder() const override { return FTabOrder; }
    void SetTabOrder(int32_t Value) override { FTabOrder = Value; }
    bool TabStop() const override { return FW && FW->focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool Value) override
    {
        if (FW)
            FW->setFocusPolicy(Value ? Qt::StrongFocus : Qt::ClickFocus);
    }
    void SetFocus() override
    {
        if (FW)
            FW->setFocus(Qt::TabFocusReason);
    }

protected:
    QPointer<W> FW;
    TEventRelay FRelay;
    int32_t FTabOrder = 0;
};

class TQtEdit final : public TQtFormWidget<QLineEdit>
{
public:
    using TQtFormWidget::TQtFormWidget;
    QString Text() const override { return FW ? FW->text() : QString(); }
    void SetText(const QString& Value) override
    {
        if (FW)
            FW->setText(Value);
    }
    void SetPassword(bool Value) override
    {
        if (FW)
            FW->setEchoMode(Value ? QLineEdit::Password : QLineEdit::Normal);
    }
    void SetPlaceholder(const QString& Value) override
    {
        if (FW)
            FW->setPlaceholderText(Value);
    }
    void SetMaxLength(int32_t Value) override
    {
        if (FW)
            FW->setMaxLength(Value > 0 ? Value : 32767);
    }
    void SetWordWrap(bool) override {}
    void SetScrollBars(bool, bool) override {}
    void SetOwnBorder(bool Value) override
    {
        if (FW)
            FW->setFrame(Value);
    }
    void SetSelection(int32_t Start, int32_t Length) override
    {
        if (FW)
            FW->setSelection(Start, Length);
    }
    QStringList DisplayedLines() const override { return {Text()}; }
    int32_t NaturalHeight() const override { return FW ? FW->sizeHint().height() : 0; }
};

class TQtMemo final : public TQtFormWidget<QPlainTextEdit>
{
public:
    explicit TQtMemo(QWidget* Panel) : TQtFormWidget(Panel)
    {
        if (FW)
            QObject::connect(FW.data(), &QPlainTextEdit::textChanged, FW.data(), [this] { CutToMaxLength(); });
    }
    // Line ends as the form submits them.
    QString Text() const override
    {
        return FW ? FW->toPlainText().replace(u'\n', QStringLiteral("\r\n")) : QString();
    }
    void SetText(const QString& Value) override
    {
        if (FW) {
            QString T = Value;
            FW->setPlainText(T.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        }
    }
    void SetPassword(bool) override {}
    void SetPlaceholder(const QString& Value) override
    {
        if (FW)
            FW->setPlaceholderText(Value);
    }
    void SetMaxLength(int32_t Value) override { FMaxLength = std::max(0, Value); }
    void SetWordWrap(bool Value) override
    {
        if (FW)
            FW->setLineWrapMode(Value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    }
    void SetScrollBars(bool Horizontal, bool Vertical) override
    {
        if (!FW)
            return;
        FW->setHorizontalScrollBarPolicy(Horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
        FW->setVerticalScrollBarPolicy(Vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    }
    void SetOwnBorder(bool Value) override
    {
        if (FW)
            FW->setFrameShape(Value ? QFrame::StyledPanel : QFrame::NoFrame);
    }
    void SetSelection(int32_t Start, int32_t Length) override
    {
        if (!FW)
            return;
        QTextCursor C = FW->textCursor();
        C.setPosition(Start);
        C.setPosition(Start + Length, QTextCursor::KeepAnchor);
        FW->setTextCursor(C);
    }
    QStringList DisplayedLines() const override
    {
        QStringList Result;
        if (!FW)
            return Result;
        // Lines as wrapped on screen: each block's layout lines.
        for (QTextBlock B = FW->document()->begin(); B.isValid(); B = B.next()) {
            const QTextLayout* L = B.layout();
            if (!L || L->lineCount() == 0) {
                Result.append(B.text());
                continue;
            }
            for (int I = 0; I < L->lineCount(); ++I) {
                const QTextLine Ln = L->lineAt(I);
                Result.append(B.text().mid(Ln.textStart(), Ln.textLength()));
            }
        }
        return Result;
    }
    int32_t NaturalHeight() const override { return FW ? FW->sizeHint().height() : 0; }

private:
    void CutToMaxLength()
    {
        if (FMaxLength <= 0 || !FW || FW->toPlainText().size() <= FMaxLength)
            return;
        const QSignalBlocker Block(FW.data());
        FW->setPlainText(FW->toPlainText().left(FMaxLength));
        FW->moveCursor(QTextCursor::End);
    }
    int32_t FMaxLength = 0;
};

}  // namespace

std::unique_ptr<ThtFormWidget> ThtQtFormWidgetFactory::Create(ThtFormWidget::TKind Kind, QWidget* Panel)
{
    if (Kind == ThtFormWidget::TKind::fwMemo)
        return std::make_unique<TQtMemo>(Panel);
    return std::make_unique<TQtEdit>(Panel);
}

void ThtQtFormWidgetFactory::InstallDefault()
{
    static ThtQtFormWidgetFactory Factory;
    ThtFormWidgetFactory::Install(&Factory);
}

// Qt widgets behind the form controls.
#include "html/viewer/form_widgets.h"
#include "html/viewer/form_widget_qt.h"


#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// The single-line field, which the factory also uses for each kind it does not list. Settings that
// need several lines do nothing here.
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
        // Zero or less means no limit of the page's own and restores QLineEdit's default of 32767.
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
        // The widget is also the context object, so the connection ends when the widget is
        // destroyed.
        if (FW)
            QObject::connect(FW.data(), &QPlainTextEdit::textChanged, FW.data(), [this] { CutToMaxLength(); });
    }
    // Line ends as the form submits them.
    QString Text() const override
    {
        // The editor separates lines with a bare line feed, so "a", line feed, "b" is 3 characters
        // inside and 4 as returned here.
        return FW ? FW->toPlainText().replace(u'\n', QStringLiteral("\r\n")) : QString();
    }
    void SetText(const QString& Value) override
    {
        if (FW) {
            // replace() changes the string in place, hence the copy of the constant argument.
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
    // Zero or less means no limit. Text already present is not cut here, only at its next change.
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
        // textCursor() returns a copy, so nothing changes until it is set back. The first position
        // sets the anchor, the second drags the selection: start 2 and length 3 select positions 2
        // to 5, with the caret at 5.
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
            // A block that has not been laid out has no lines yet; its whole text then counts as
            // one line, so no text is lost.
            if (!L || L->lineCount() == 0) {
                Result.append(B.text());
                continue;
            }
            for (int I = 0; I < L->lineCount(); ++I) {
                const QTextLine Ln = L->lineAt(I);
                // Start and length count from the beginning of the block: "hello world" wrapped at
                // the space gives "hello " and "world".
                Result.append(B.text().mid(Ln.textStart(), Ln.textLength()));
            }
        }
        return Result;
    }
    int32_t NaturalHeight() const override { return FW ? FW->sizeHint().height() : 0; }

private:
    // Runs after each text change, so it covers typing, pasting and SetText() alike. With a limit
    // of 5, "abcdefg" becomes "abcde"; a line end counts as one character.
    void CutToMaxLength()
    {
        if (FMaxLength <= 0 || !FW || FW->toPlainText().size() <= FMaxLength)
            return;
        // setPlainText() emits textChanged, which would enter this method again from within.
        const QSignalBlocker Block(FW.data());
        FW->setPlainText(FW->toPlainText().left(FMaxLength));
        // Replacing the text puts the caret at the start, and further typing would go in front of
        // the text.
        FW->moveCursor(QTextCursor::End);
    }
    int32_t FMaxLength = 0;
};

}  // namespace

std::unique_ptr<ThtFormWidget> ThtQtFormWidgetFactory::Create(ThtFormWidget::TKind Kind, QWidget* Panel)
{
    // The caller owns the returned control, while the widget inside becomes a child of Panel;
    // either may go first, as the base class allows for both.
    switch (Kind) {
    case ThtFormWidget::TKind::fwMemo: return std::make_unique<TQtMemo>(Panel);
    // Buttons, check boxes and radio buttons:
    case ThtFormWidget::TKind::fwButton: return MakeQtButtonWidget(Kind, Panel);
    case ThtFormWidget::TKind::fwCheckBox: return MakeQtButtonWidget(Kind, Panel);
    case ThtFormWidget::TKind::fwRadioButton: return MakeQtButtonWidget(Kind, Panel);
    // Selection lists:
    case ThtFormWidget::TKind::fwListBox: return MakeQtListBox(Panel);
    case ThtFormWidget::TKind::fwComboBox: return MakeQtComboBox(Panel);
    default: return std::make_unique<TQtEdit>(Panel);
    }
}

void ThtQtFormWidgetFactory::InstallDefault()
{
    // One object lives until the program ends, so the installed pointer stays valid and repeated
    // calls install the same factory.
    static ThtQtFormWidgetFactory Factory;
    ThtFormWidgetFactory::Install(&Factory);
}

// Qt widgets behind push buttons, check boxes and radio buttons.
#include "html/viewer/form_widget_qt.h"

#include <QCheckBox>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

namespace {

// A radio button stands alone: the form keeps the groups, and clicking a
// checked one leaves it checked.
class TFormRadioButton final : public QRadioButton
{
public:
    explicit TFormRadioButton(QWidget* Parent) : QRadioButton(Parent) { setAutoExclusive(false); }

protected:
    void nextCheckState() override
    {
        if (!isChecked())
            setChecked(true);
    }
};

// Arrow keys go to the form first (radio groups); the ones it does not use
// go to the viewer instead of moving the focus.
class TArrowKeyFilter final : public QObject
{
public:
    explicit TArrowKeyFilter(ThtFormWidget& Owner) : FOwner(Owner) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override
    {
        if (E->type() != QEvent::KeyPress)
            return QObject::eventFilter(Watched, E);
        const int K = static_cast<QKeyEvent*>(E)->key();
        if (K != Qt::Key_Left && K != Qt::Key_Right && K != Qt::Key_Up && K != Qt::Key_Down)
            return QObject::eventFilter(Watched, E);
        if (FOwner.OnArrowKey && FOwner.OnArrowKey(K)) {
            E->accept();
            return true;
        }
        // Ignored: Qt hands the key on to the parents, up to the viewer.
        E->ignore();
        return true;
    }

private:
    ThtFormWidget& FOwner;
};

// The parts that do not apply to buttons.
template <class W>
class TQtButtonBase : public TQtFormWidget<W>
{
public:
    explicit TQtButtonBase(QWidget* Panel) : TQtFormWidget<W>(Panel)
    {
        // Clicks come from the button's own signals (mouse and keyboard).
        this->FRelay.SetClickOnRelease(false);
    }
    QString Text() const override
    {
        return this->FW ? this->FW->text().replace(QStringLiteral("&&"), QStringLiteral("&")) : QString();
    }
    // Shown as written: "&" marks no shortcut.
    void SetText(const QString& Value) override
    {
        if (this->FW)
            this->FW->setText(QString(Value).replace(u'&', QStringLiteral("&&")));
    }
    void SetPassword(bool) override {}
    void SetPlaceholder(const QString&) override {}
    void SetMaxLength(int32_t) override {}
    void SetWordWrap(bool) override {}
    void SetScrollBars(bool, bool) override {}
    void SetOwnBorder(bool) override {}
    void SetSelection(int32_t, int32_t) override {}
    QStringList DisplayedLines() const override { return {Text()}; }
    int32_t NaturalHeight() const override { return this->FW ? this->FW->sizeHint().height() : 0; }
    void SetColor(ThtColor Color) override
    {
        if (!this->FW || Color == clNone)
            return;
        QPalette P = this->FW->palette();
        P.setColor(QPalette::Button, ThtColorToQColor(Color));
        P.setColor(QPalette::Window, ThtColorToQColor(Color));
        this->FW->setPalette(P);
        this->FW->setAutoFillBackground(true);
    }
    QImage Picture() const override { return this->FW ? this->FW->grab().toImage() : QImage(); }
};

class TQtButton final : public TQtButtonBase<QPushButton>
{
public:
    explicit TQtButton(QWidget* Panel) : TQtButtonBase(Panel)
    {
        if (!FW)
            return;
        FW->setAutoDefault(false);
        FW->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(FW.data(), &QPushButton::clicked, FW.data(), [this] {
            if (OnClick)
                OnClick();
        });
    }
};

template <class W>
class TQtCheckWidget final : public TQtButtonBase<W>
{
public:
    explicit TQtCheckWidget(QWidget* Panel) : TQtButtonBase<W>(Panel), FArrows(*this)
    {
        if (!this->FW)
            return;
        this->FW->installEventFilter(&FArrows);
        QObject::connect(this->FW.data(), &QAbstractButton::toggled, this->FW.data(), [this](bool On) {
            // The platform's rules: a radio button is a tab stop while
            // checked and reports only becoming checked.
            if constexpr (std::is_same_v<W, TFormRadioButton>) {
                this->SetTabStop(On);
                if (!On)
                    return;
            }
            if (this->OnClick)
                this->OnClick();
        });
    }
    ~TQtCheckWidget() override
    {
        if (this->FW)
            this->FW->removeEventFilter(&FArrows);
    }
    bool Checked() const override { return this->FW && this->FW->isChecked(); }
    void SetChecked(bool Value) override
    {
        if (this->FW)
            this->FW->setChecked(Value);
    }

private:
    TArrowKeyFilter FArrows;
};

}  // namespace

std::unique_ptr<ThtFormWidget> MakeQtButtonWidget(ThtFormWidget::TKind Kind, QWidget* Panel)
{
    switch (Kind) {
    case ThtFormWidget::TKind::fwCheckBox: return std::make_unique<TQtCheckWidget<QCheckBox>>(Panel);
    case ThtFormWidget::TKind::fwRadioButton: return std::make_unique<TQtCheckWidget<TFormRadioButton>>(Panel);
    default: return std::make_unique<TQtButton>(Panel);
    }
}

#pragma once
// Shared by the viewer's form widget files: the Qt side of ThtFormWidget.
#include "html/layout/form_controls.h"
#include "html/layout/text_canvas.h"
#include "html/style/ht_globals.h"
#include "html/style/html_fonts.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QObject>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <type_traits>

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
            if (FClickOnRelease && FOwner.OnClick)
                FOwner.OnClick();
            break;
        case QEvent::MouseMove:
            RelayMouseMove(Watched, static_cast<QMouseEvent*>(E));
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

public:
    // Buttons report clicks through their own signals instead.
    void SetClickOnRelease(bool Value) { FClickOnRelease = Value; }

private:
    // In the control's own coordinates: a scroll area's viewport reports for
    // the area, the area itself stays silent so that no move counts twice.
    void RelayMouseMove(QObject* Watched, QMouseEvent* E)
    {
        auto* W = qobject_cast<QWidget*>(Watched);
        if (!FOwner.OnMouseMove || !W || qobject_cast<QAbstractScrollArea*>(W))
            return;
        QPoint P = E->position().toPoint();
        if (auto* Area = qobject_cast<QAbstractScrollArea*>(W->parentWidget()); Area && Area->viewport() == W)
            P = W->mapTo(Area, P);
        FOwner.OnMouseMove(E->modifiers(), P.x(), P.y());
    }

    ThtFormWidget& FOwner;
    bool FSingleLine;
    bool FClickOnRelease = true;
};

template <class W>
class TQtFormWidget : public ThtFormWidget
{
public:
    explicit TQtFormWidget(QWidget* Panel) : FW(new W(Panel)), FRelay(*this, std::is_same_v<W, QLineEdit>)
    {
        FW->installEventFilter(&FRelay);
        FW->setMouseTracking(true);  // moves without a button held reach the viewer too
        if constexpr (std::is_base_of_v<QAbstractScrollArea, W>) {
            FW->viewport()->installEventFilter(&FRelay);
            FW->viewport()->setMouseTracking(true);
        }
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
        // Lists and buttons have no read-only state.
        if constexpr (requires { FW->setReadOnly(Value); })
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
    // Click focus alone is no tab stop (SetTabStop(false) leaves that).
    bool TabStop() const override { return FW && (FW->focusPolicy() & Qt::TabFocus); }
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

// Buttons, check boxes and radio buttons (form_widgets_buttons.cpp).
std::unique_ptr<ThtFormWidget> MakeQtButtonWidget(ThtFormWidget::TKind Kind, QWidget* Panel);

// Selection lists (form_widgets_lists.cpp).
std::unique_ptr<ThtFormWidget> MakeQtListBox(QWidget* Panel);
std::unique_ptr<ThtFormWidget> MakeQtComboBox(QWidget* Panel);

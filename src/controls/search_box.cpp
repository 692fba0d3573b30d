#include "controls/search_box.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QStyle>

namespace
{
// The style reads every size of its icon from image files each time it is
// asked: the boxes of one style share one icon. Main thread only.
QIcon SearchIcon(QStyle* aStyle)
{
    static QPointer<QStyle> style;
    static QIcon icon;
    if (style != aStyle || icon.isNull()) {
        icon = aStyle->standardIcon(QStyle::SP_FileDialogContentsView);
        style = aStyle;
    }
    return icon;
}
} // namespace

TSearchBox::TSearchBox(QWidget* aParent) : QLineEdit(aParent)
{
    QAction* search = addAction(SearchIcon(style()), QLineEdit::TrailingPosition);
    search->setObjectName(QStringLiteral("search"));
    connect(search, &QAction::triggered, this, [this] { InvokeSearch(); });
    connect(this, &QLineEdit::returnPressed, this, [this] { InvokeSearch(); });
    connect(this, &QLineEdit::textChanged, this, [this](const QString&) {
        if (OnChange)
            OnChange();
    });
}

void TSearchBox::InvokeSearch()
{
    if (OnInvokeSearch)
        OnInvokeSearch();
}

void TSearchBox::Paste()
{
    QLineEdit::paste();
}

void TSearchBox::keyPressEvent(QKeyEvent* aEvent)
{
    if (aEvent->matches(QKeySequence::Paste) && !isReadOnly()) {
        Paste();
        aEvent->accept();
        return;
    }
    QLineEdit::keyPressEvent(aEvent);
    // Return searches (returnPressed): it is the box's, not also the default
    // button's of the dialog the box lies in, which closed it with the search.
    if ((aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter) && ReturnIsOwn())
        aEvent->accept();
}

bool TSearchBox::ReturnIsOwn() const
{
    return bool(OnInvokeSearch);
}

void TSearchBox::contextMenuEvent(QContextMenuEvent* aEvent)
{
    QMenu* menu = createStandardContextMenu();
    for (QAction* a : menu->actions()) {
        if (a->objectName() == QLatin1String("edit-paste")) {
            a->disconnect();
            connect(a, &QAction::triggered, this, [this] { Paste(); });
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(aEvent->globalPos());
}

QString TveskTopicSearchBox::WithoutWildcards(const QString& aText, bool& aRemoved)
{
    QString text = aText;
    text.remove(QLatin1Char('#'));
    text.remove(QLatin1Char('+'));
    aRemoved = text.size() != aText.size();
    return text;
}

void TveskTopicSearchBox::Paste()
{
    if (fWildcardsPossible) {
        TSearchBox::Paste();
        return;
    }
    bool removed = false;
    const QString text = WithoutWildcards(QGuiApplication::clipboard()->text(), removed);
    if (removed)
        insert(text); // one undo step, in place of the selection
    else
        TSearchBox::Paste();
}

void TveskTopicSearchBox::keyPressEvent(QKeyEvent* aEvent)
{
    if (!fWildcardsPossible && (aEvent->text() == QLatin1String("#") || aEvent->text() == QLatin1String("+"))) {
        aEvent->accept();
        return;
    }
    TSearchBox::keyPressEvent(aEvent);
}

void TveskTopicSearchBox::ShowTopic(const QString& aTopic)
{
    if (fShown && aTopic == fTopic && EditPending())
        return;
    fShown = true;
    fTopic = aTopic;
    if (text() != aTopic)
        setText(aTopic);
}

void TveskTopicSearchBox::FinishEdit()
{
    if (!EditPending())
        return;
    fTopic = text();
    if (OnEditFinished)
        OnEditFinished();
}

void TveskTopicSearchBox::InvokeSearch()
{
    // The search starts from the topic typed.
    FinishEdit();
    TSearchBox::InvokeSearch();
}

void TveskTopicSearchBox::focusOutEvent(QFocusEvent* aEvent)
{
    // A context menu of its own keeps the edit open.
    if (aEvent->reason() != Qt::PopupFocusReason)
        FinishEdit();
    TSearchBox::focusOutEvent(aEvent);
}

void TveskTopicSearchBox::hideEvent(QHideEvent* aEvent)
{
    // Its window closes, whichever way: nothing typed is lost.
    FinishEdit();
    TSearchBox::hideEvent(aEvent);
}

void TveskTopicSearchBox::mouseReleaseEvent(QMouseEvent* aEvent)
{
    // The selection clipboard pastes on a middle click.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!fWildcardsPossible && aEvent->button() == Qt::MiddleButton && clipboard->supportsSelection() &&
        !isReadOnly()) {
        bool removed = false;
        const QString text = WithoutWildcards(clipboard->text(QClipboard::Selection), removed);
        if (removed) {
            insert(text);
            aEvent->accept();
            return;
        }
    }
    TSearchBox::mouseReleaseEvent(aEvent);
}

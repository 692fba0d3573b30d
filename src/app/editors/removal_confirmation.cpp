/*
 * Asks the user whether a resource item may be deleted while other items still refer to it.
 * InstallRemovalConfirmation puts a callback into the model's services, and each call builds one
 * dialog on the stack. The constructor creates the controls, chooses the text, fills the list and
 * then sizes the window, in that order. The answer goes back as a bool that is true only for
 * QDialog::Accepted. The one piece of shared state is the runner, which can answer in place of the
 * modal loop.
 */
#include "app/editors/removal_confirmation.h"

#include "controls/list_view.h"
#include "model/model_services.h"
#include "model/repository.h"
#include "model/resource_item_collection.h"
#include "platform/ui_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Empty by default, in which case the callback uses exec(). It is read at each call, so it may be
// set before or after InstallRemovalConfirmation.
std::function<int(TRemovalConfirmationForm&)> gRunner;

// Walks up the owner chain, starting at the owner and not at the item itself, until a TRepository
// turns up. An item without an owner, or whose chain ends without a repository, gives false.
bool InsideRepository(TItem* aItem)
{
    for (TItem* o = aItem->Owner(); o; o = o->Owner())
        if (dynamic_cast<TRepository*>(o))
            return true;
    return false;
}

// Starts at the item itself and returns the first non-empty category on the way up, so an item
// without one takes that of its nearest owner that has one. Owners that are not resource items are
// passed over, and an empty string means none was found.
QString CategoryOf(TItem* aItem)
{
    for (TItem* o = aItem; o; o = o->Owner())
        if (auto* r = dynamic_cast<TResourceItem*>(o)) {
            const QString category = r->GetCategory();
            if (!category.isEmpty())
                return category;
        }
    return QString();
}

} // namespace

TRemovalConfirmationForm::TRemovalConfirmationForm(TResourceItemCollection* aCrossLinks, TResourceItem* aResourceItem,
                                                   TResourceItem* aReplacement)
    : TEditForm(aResourceItem, false, int(drtNone))
    , fCrossLinks(aCrossLinks)
    , fReplacement(aReplacement)
{
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(25, 29, 34));
    setPalette(p);
    setAutoFillBackground(true);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("PanelContent"));
    content->resize(300, 200);
    auto* layout = new QVBoxLayout(content);
    LabelInfo = new QLabel(content);
    LabelInfo->setObjectName(QStringLiteral("LabelInfo"));
    LabelInfo->setWordWrap(true);
    layout->addWidget(LabelInfo);
    ListViewCrosslinks = new TListView(content);
    ListViewCrosslinks->setObjectName(QStringLiteral("ListViewCrosslinks"));
    ListViewCrosslinks->SetViewStyle(vsReport);
    ListViewCrosslinks->SetReadOnly(true);
    ListViewCrosslinks->Columns().Add()->SetCaption(TUiText::tr("Name"));
    ListViewCrosslinks->Columns().Add()->SetCaption(TUiText::tr("Kategorie"));
    ListViewCrosslinks->Columns().Add()->SetCaption(TUiText::tr("Anzahl"));
    layout->addWidget(ListViewCrosslinks, 1);
    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->addStretch(1);
    ButtonOK = new QPushButton(TUiText::tr("Löschen"), buttons);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(TUiText::tr("Abbrechen"), buttons);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    row->addWidget(ButtonOK);
    row->addWidget(ButtonCancel);
    // accept and reject end exec() with the result code that the installed callback compares with
    // QDialog::Accepted.
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    InitEditForm(0, nullptr, nullptr, nullptr, content, buttons, false);
    resize(300, 200);

    setWindowTitle(TUiText::tr("Löschen von %1").arg(aResourceItem->GetCaption(ctCaption)));
    if (fReplacement)
        LabelInfo->setText(TUiText::tr("Dieses Element wird derzeit von anderen Elementen verwendet!\n"
                                       "Wenn Sie dieses Element löschen, dann werden die folgenden Verknüpfungen "
                                       "automatisch durch \"%1\" ersetzt!")
                               .arg(fReplacement->GetCaption(ctNameAndHintSingleLine)));
    else
        LabelInfo->setText(TUiText::tr("Dieses Element wird derzeit von anderen Elementen verwendet!\n"
                                       "Wenn Sie dieses Element löschen, dann werden die folgenden Verknüpfungen "
                                       "automatisch aufgelöst!"));
    // The rows must exist before FitToContents measures them. It also reads the title and the info
    // text, which is why both are set above.
    FillList();
    FitToContents();
    ListViewCrosslinks->setFocus();
}

int TRemovalConfirmationForm::TitleWidth() const
{
    // Title bars draw their text bold on most desktops; beside it the
    // window's icon and its close button, a title bar's height each, and as
    // much again of space.
    QFont font = this->font();
    font.setBold(true);
    const int bar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    // With a title bar 24 pixels high this adds 96: 24 for the icon, 24 for the close button and
    // 48 of space.
    return QFontMetrics(font).horizontalAdvance(windowTitle()) + 4 * bar;
}

void TRemovalConfirmationForm::FitToContents()
{
    // Every caption and every place whole: the columns grow to their texts,
    // and the dialog beyond its 300 x 200 to the columns and the title.
    ListViewCrosslinks->FitColumnsToCaptions();
    TListItems& items = ListViewCrosslinks->Items();
    for (int r = 0; r < items.Count(); ++r)
        ListViewCrosslinks->FitColumnsToItem(items.Item(r));
    int columns = 0;
    for (int c = 0; c < ListViewCrosslinks->Columns().Count(); ++c)
        columns += ListViewCrosslinks->Columns()[c]->Width();
    const QMargins margins = PanelContent()->layout()->contentsMargins();
    // The scroll bar's extent is counted whether or not one is showing, so a long list does not
    // cover part of the last column.
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, ListViewCrosslinks) +
                      style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListViewCrosslinks);
    // Example: columns of 420, a frame of 2 * 1 + 16 = 18 and margins of 9 + 9 give 456, which
    // wins over 300 and a title of 380. A screen 480 pixels wide would then cap it at 432.
    int width = std::max({ 300, columns + frame + margins.left() + margins.right(), TitleWidth() });
    if (const QScreen* screen = this->screen())
        width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    // The info text wraps at that width; the list keeps the rest of the 200.
    const int height = std::max(200, layout()->totalHeightForWidth(width));
    resize(width, height);
}

// Builds one row per place: the caption is the place, sub-item 0 the categories found there and
// sub-item 1 the number of links as text. Each referring item either raises the count of an
// existing row or adds a new one.
void TRemovalConfirmationForm::FillList()
{
    TListItems& items = ListViewCrosslinks->Items();
    items.BeginUpdate();
    TResourceItem* removed = ResourceItem();
    TListItem* focused = nullptr;
    // A null collection ends the loop at once and leaves the list empty.
    for (int i = 0; fCrossLinks && i < fCrossLinks->Count(); ++i) {
        TResourceItem* item = fCrossLinks->Get(i);
        // Items in the clipboard store or in undo records are no real users.
        if (!item || !InsideRepository(item) || !item->IsReferenceActive(removed->GetReference()))
            continue;
        const QString place = item->GetCrossLinkName();
        const QString category = CategoryOf(item);
        TListItem* row = nullptr;
        // Case is ignored, so "Seite 1" and "SEITE 1" share a row under whichever spelling came
        // first.
        for (int r = 0; r < items.Count() && !row; ++r)
            if (items.Item(r)->Caption().compare(place, Qt::CaseInsensitive) == 0)
                row = items.Item(r);
        if (row) {
            // The count lives only in the row's text. Three items at one place take it from "1" to
            // "2" to "3"; text that is not a number counts as 0 and so becomes "1".
            bool ok = false;
            int count = row->SubItems().value(1).toInt(&ok);
            if (!ok)
                count = 0;
            row->SetSubItem(1, QString::number(count + 1));
            const QString categories = row->SubItems().value(0);
            // A first category fills the empty text without a leading comma; after that "A" and
            // "B" become "A, B". The category is skipped when the text already contains it, in
            // either case.
            if (!category.isEmpty() && !categories.contains(category, Qt::CaseInsensitive))
                row->SetSubItem(0, categories.isEmpty() ? category : categories + QStringLiteral(", ") + category);
            continue;
        }
        row = items.Add();
        row->SetCaption(place);
        row->AddSubItem(category);
        row->AddSubItem(QStringLiteral("1"));
        // The first row created gets focus and selection, so the list has a current row when the
        // constructor gives it the keyboard focus.
        if (!focused) {
            focused = row;
            row->SetFocused(true);
            row->SetSelected(true);
        }
    }
    items.EndUpdate();
    // Sorting can wait until all rows are in, because the search above goes by caption and does
    // not depend on order.
    ListViewCrosslinks->AlphaSort();
}

void InstallRemovalConfirmation()
{
    // The form lives only for this call, so a runner must not keep the reference. A result other
    // than Accepted counts as a refusal.
    ModelServices().ConfirmRemoval = [](TResourceItemCollection* aReferring, TResourceItem* aItem,
                                        TResourceItem* aReplacement) {
        TRemovalConfirmationForm form(aReferring, aItem, aReplacement);
        const int result = gRunner ? gRunner(form) : form.exec();
        return result == QDialog::Accepted;
    };
}

void SetRemovalDialogRunner(std::function<int(TRemovalConfirmationForm&)> aRunner)
{
    // Passing an empty function brings back the modal exec().
    gRunner = std::move(aRunner);
}

// Qt widgets behind the selection lists: a list box and a drop-down list.
#include "html/image/draw_helpers.h"
#include "html/viewer/form_widget_qt.h"

#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <functional>

namespace {

// A list with one or several choices. With single selection the current row is the choice; with
// multiple selection the current row and the selected rows are separate, and the index and
// selection methods below branch on that. The text-field settings do nothing.
class TQtListBox final : public TQtFormWidget<QListWidget>
{
public:
    explicit TQtListBox(QWidget* Panel) : TQtFormWidget(Panel)
    {
        if (!FW)
            return;
        // Clicks land on the viewport.
        FW->viewport()->installEventFilter(&FRelay);
        // Makes the scroll bar count rows instead of pixels; TopIndex() and SetTopIndex() depend
        // on it.
        FW->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        FW->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    QString Text() const override
    {
        // Empty when no row is current.
        return FW && FW->currentItem() ? FW->currentItem()->text() : QString();
    }
    void SetText(const QString&) override {}
    void SetPassword(bool) override {}
    void SetPlaceholder(const QString&) override {}
    void SetMaxLength(int32_t) override {}
    void SetWordWrap(bool) override {}
    void SetScrollBars(bool, bool) override {}
    void SetOwnBorder(bool Value) override
    {
        if (FW)
            FW->setFrameShape(Value ? QFrame::StyledPanel : QFrame::NoFrame);
    }
    void SetFont(const ThtFont& Font) override
    {
        TQtFormWidget::SetFont(Font);
        // AddItem() stores this height in each row it adds, so the font must be set before the
        // rows are filled in; rows added earlier keep their old height. The minimum of 1 keeps a
        // row from vanishing.
        FRowHeight = std::max(1, GetTextSize(nullptr, Font, u"A", 1).height());
    }
    void SetSelection(int32_t, int32_t) override {}
    QStringList DisplayedLines() const override { return {}; }
    int32_t NaturalHeight() const override { return FW ? FW->sizeHint().height() : 0; }

    void ClearItems() override
    {
        if (FW)
            FW->clear();
    }
    // An item built with the list as its parent appends itself and belongs to the list, so nothing
    // frees it here. The hint is four pixels wider than the caption.
    void AddItem(const QString& Caption) override
    {
        if (!FW)
            return;
        // Rows as high as layout counts them, so that the rows asked for
        // fill the height.
        auto* Item = new QListWidgetItem(Caption, FW.data());
        Item->setSizeHint(QSize(FW->fontMetrics().horizontalAdvance(Caption) + 4, FRowHeight));
    }
    int32_t ItemCount() const override { return FW ? FW->count() : 0; }
    QString ItemText(int32_t Index) const override
    {
        // item() returns null for an index outside the list, which gives an empty text.
        const QListWidgetItem* Item = FW ? FW->item(Index) : nullptr;
        return Item ? Item->text() : QString();
    }
    int32_t ItemIndex() const override { return FW ? FW->currentRow() : -1; }
    void SetItemIndex(int32_t Value) override
    {
        if (!FW)
            return;
        // An index outside the list means no current row, so with 3 rows both 3 and -5 become -1.
        if (Value < 0 || Value >= FW->count())
            Value = -1;
        // With multiple selection only the current row moves and the selected rows stay as they
        // are; otherwise the new row replaces the old choice.
        FW->setCurrentRow(Value, Multi() ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
    }
    bool ItemSelected(int32_t Index) const override
    {
        if (!FW || Index < 0 || Index >= FW->count())
            return false;
        return Multi() ? FW->item(Index)->isSelected() : Index == FW->currentRow();
    }
    // With single selection, selecting a row drops the former choice, and deselecting matters only
    // for the current row: with row 2 chosen, deselecting row 0 changes nothing.
    void SetItemSelected(int32_t Index, bool Value) override
    {
        if (!FW || Index < 0 || Index >= FW->count())
            return;
        if (Multi())
            FW->item(Index)->setSelected(Value);
        else if (Value)
            SetItemIndex(Index);
        else if (Index == FW->currentRow())
            SetItemIndex(-1);
    }
    void SetMultiSelect(bool Value) override
    {
        if (FW)
            FW->setSelectionMode(Value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    }
    int32_t TopIndex() const override { return FW ? FW->verticalScrollBar()->value() : 0; }
    // The scroll bar limits the value to its range, so a row near the end may not reach the top.
    void SetTopIndex(int32_t Value) override
    {
        if (FW)
            FW->verticalScrollBar()->setValue(Value);
    }
    // The list's outer size is the client size plus the frame on both sides: a frame 1 pixel wide
    // turns 100 into 102. A scroll bar is not added here.
    void SetClientWidth(int32_t Value) override { SetWidth(Value + Frame()); }
    void SetClientHeight(int32_t Value) override { SetHeight(Value + Frame()); }
    int32_t VScrollBarWidth() const override
    {
        // 17 stands in once the widget is gone and its style can no longer be asked.
        return FW ? FW->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FW.data()) : 17;
    }

private:
    // Any mode but single selection counts as multiple; SetMultiSelect() switches between the two
    // used here.
    bool Multi() const { return FW && FW->selectionMode() != QAbstractItemView::SingleSelection; }
    int32_t Frame() const { return FW ? 2 * FW->frameWidth() : 0; }
    // Used for rows added before SetFont() has measured the real height.
    int32_t FRowHeight = 16;
};

// Opening the list counts as a click on the control.
class TDropDownBox final : public ThtComboBox
{
public:
    using ThtComboBox::ThtComboBox;
    std::function<void()> OnDropDown;

protected:
    void showPopup() override
    {
        // Runs before the list opens, so the form's click handler has finished by the time the
        // entries show.
        if (OnDropDown)
            OnDropDown();
        ThtComboBox::showPopup();
    }
};

// The drop-down list holds at most one choice, so the current index alone tells what is selected
// and no selection mode is needed.
class TQtComboBox final : public TQtFormWidget<TDropDownBox>
{
public:
    explicit TQtComboBox(QWidget* Panel) : TQtFormWidget(Panel)
    {
        if (!FW)
            return;
        // Pick only: the user cannot type an entry.
        FW->setEditable(false);
        // OnClick is looked up at each opening, so the form may set or change its handler after
        // the control is built.
        FW->OnDropDown = [this] {
            if (OnClick)
                OnClick();
        };
    }

    QString Text() const override { return FW ? FW->currentText() : QString(); }
    void SetText(const QString&) override {}
    void SetPassword(bool) override {}
    void SetPlaceholder(const QString& Value) override
    {
        if (FW)
            FW->setPlaceholderText(Value);
    }
    void SetMaxLength(int32_t) override {}
    void SetWordWrap(bool) override {}
    void SetScrollBars(bool, bool) override {}
    void SetOwnBorder(bool Value) override
    {
        if (FW)
            FW->setFrame(Value);
    }
    void SetSelection(int32_t, int32_t) override {}
    QStringList DisplayedLines() const override { return {Text()}; }
    int32_t NaturalHeight() const override { return FW ? FW->sizeHint().height() : 0; }

    void ClearItems() override
    {
        if (FW)
            FW->clear();
    }
    void AddItem(const QString& Caption) override
    {
        if (FW)
            FW->addItem(Caption);
    }
    int32_t ItemCount() const override { return FW ? FW->count() : 0; }
    QString ItemText(int32_t Index) const override { return FW ? FW->itemText(Index) : QString(); }
    int32_t ItemIndex() const override { return FW ? FW->currentIndex() : -1; }
    void SetItemIndex(int32_t Value) override
    {
        // An index outside the entries clears the choice instead of being passed on.
        if (FW)
            FW->setCurrentIndex(Value >= 0 && Value < FW->count() ? Value : -1);
    }
    // With nothing chosen the current index is -1, so without the test for a negative Index, -1
    // would count as selected.
    bool ItemSelected(int32_t Index) const override { return FW && Index >= 0 && Index == FW->currentIndex(); }
    // Selecting replaces the former choice, and an Index outside the entries clears it through
    // SetItemIndex(). Deselecting affects only the entry now chosen.
    void SetItemSelected(int32_t Index, bool Value) override
    {
        if (Value)
            SetItemIndex(Index);
        else if (FW && Index == FW->currentIndex())
            SetItemIndex(-1);
    }
    int32_t VScrollBarWidth() const override
    {
        return FW ? FW->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FW.data()) : 17;
    }
};

}  // namespace

// The list becomes a child of Panel, and the returned control deletes it unless Panel has done so
// first.
std::unique_ptr<ThtFormWidget> MakeQtListBox(QWidget* Panel) { return std::make_unique<TQtListBox>(Panel); }

std::unique_ptr<ThtFormWidget> MakeQtComboBox(QWidget* Panel) { return std::make_unique<TQtComboBox>(Panel); }

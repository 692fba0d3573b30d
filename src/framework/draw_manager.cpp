/*
 * Shares sizing, locking and list-writing routines that hold no state of their own. What must
 * outlast a call sits on the widgets: the number of open draw locks in a dynamic property, the
 * height for a collapsed panel in the frame's tag. Texts, data and image indexes of list items are
 * compared before they are written, and paired controls are placed while their parent's layout is
 * switched off. Each DirectLock needs its DirectUnLock, or the control stops repainting.
 */
#include "framework/draw_manager.h"

#include "controls/category_panel.h"
#include "controls/control_props.h"
#include "controls/list_view.h"
#include "platform/log_file.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

namespace {
const char* const cDrawLock = "veskDrawLock";

template<class T> T* findUp(QWidget* aWidget)
{
    for (QWidget* w = aWidget; w; w = w->parentWidget())
        if (auto* found = qobject_cast<T*>(w))
            return found;
    return nullptr;
}

int explicitHeight(const QWidget* aControl)
{
    if (!aControl)
        return 0;
    int h = aControl->height();
    // Margins count only for a control aligned with them: 21 pixels high with 3 above and 3 below
    // gives 27. A missing control counts 0, which lets GetUsedHeight take a null label.
    if (ControlAlignWithMargins(aControl)) {
        const QMargins m = ControlMargins(aControl);
        h += m.top() + m.bottom();
    }
    return h;
}

// Controls whose inner widgets are their own business, not child controls.
bool isComposite(const QWidget* aWidget)
{
    return qobject_cast<const TListView*>(aWidget) || qobject_cast<const QAbstractItemView*>(aWidget) ||
           qobject_cast<const QComboBox*>(aWidget) || qobject_cast<const QAbstractSpinBox*>(aWidget) ||
           qobject_cast<const QLineEdit*>(aWidget) || qobject_cast<const QTextEdit*>(aWidget) ||
           qobject_cast<const QPlainTextEdit*>(aWidget) || qobject_cast<const QAbstractButton*>(aWidget) ||
           qobject_cast<const QAbstractSlider*>(aWidget);
}

// Keeps a layout from moving the controls while they are being placed.
class TAlignLock
{
public:
    explicit TAlignLock(QWidget* aParent) : fLayout(aParent ? aParent->layout() : nullptr)
    {
        if (fLayout) {
            fWasEnabled = fLayout->isEnabled();
            fLayout->setEnabled(false);
        }
    }
    ~TAlignLock()
    {
        if (fLayout) {
            fLayout->setEnabled(fWasEnabled);
            // A layout that was already off stays off and is not activated, so locks on one parent
            // can nest.
            if (fWasEnabled)
                fLayout->activate();
        }
    }
    TAlignLock(const TAlignLock&) = delete;
    TAlignLock& operator=(const TAlignLock&) = delete;

private:
    QLayout* fLayout;
    bool fWasEnabled = false;
};
} // namespace

void TDrawManager::SetListViewColumn(TListView* aListView, int& aIndex, const QString& aTitle, qint64 aTag,
                                     int aWidth)
{
    aListView->Columns().Set(aIndex, aTitle, aTag, aWidth);
}

void TDrawManager::SetListViewColumnCount(TListView* aListView, int aCount)
{
    aListView->Columns().SetCount(aCount);
}

QString TDrawManager::GetListItemEntry(const TListItem* aListItem, int aIndex)
{
    if (!aListItem)
        return {};
    if (aIndex < 0)
        return aListItem->Caption();
    return aIndex < aListItem->SubItemCount() ? aListItem->SubItems()[aIndex] : QString();
}

void TDrawManager::SetListItemEntry(TListItem* aListItem, int aIndex, const QString& aText)
{
    // Fills gaps with empty sub-items: with one present and aIndex 3, three are added. A negative
    // index never enters the loop and writes the caption.
    while (aListItem->SubItemCount() <= aIndex)
        aListItem->AddSubItem(QString());
    if (aIndex < 0) {
        if (aListItem->Caption() != aText)
            aListItem->SetCaption(aText);
    } else if (aListItem->SubItems()[aIndex] != aText) {
        aListItem->SetSubItem(aIndex, aText);
    }
}

void TDrawManager::SetListItemData(TListItem* aListItem, void* aData)
{
    if (aListItem->Data() != aData)
        aListItem->SetData(aData);
}

void TDrawManager::SetListItemImageIndex(TListItem* aListItem, int aImageIndex)
{
    if (aListItem->ImageIndex() != aImageIndex)
        aListItem->SetImageIndex(aImageIndex);
}

void TDrawManager::SetListItemSubItemCount(TListItem* aListItem, int aCount)
{
    // Only shortens, from the end: five sub-items and aCount 2 delete indexes 4, 3 and 2. A
    // negative aCount removes them all.
    while (aListItem->SubItemCount() > std::max(0, aCount))
        aListItem->DeleteSubItem(aListItem->SubItemCount() - 1);
}

void TDrawManager::DefaultFrameResize(QWidget* aFrame)
{
    if (aFrame && aFrame->isVisible())
        aFrame->update();
}

int TDrawManager::GetUsedHeight(const QWidget* aControl, const QWidget* aLabel)
{
    return explicitHeight(aControl) + explicitHeight(aLabel);
}

void TDrawManager::AdjustFrameHeight(QWidget* aFrame, quint16 aExtraSize, TCategoryPanelGroup* aGroup,
                                     TCategoryPanel* aPanel)
{
    if (!aFrame)
        return;
    if (!aGroup)
        aGroup = findUp<TCategoryPanelGroup>(aFrame);
    if (!aPanel)
        aPanel = findUp<TCategoryPanel>(aFrame);
    if (!aGroup || !aPanel)
        return;
    // With a header of 30, an extra size of 10 and a minimum height of 200, the panel becomes 246
    // high.
    const int height = aGroup->HeaderHeight() + aExtraSize + aFrame->minimumHeight() + 6;
    if (aPanel->Collapsed()) {
        // Kept for when the panel opens.
        SetComponentTag(aFrame, height);
        return;
    }
    DirectLock(aFrame);
    aPanel->SetPanelHeight(height);
    const TAlign align = ControlAlign(aFrame);
    // Frames aligned in other ways, such as the alClient ones from CreateCategoryPanel, are not
    // resized here; for them only the panel's height is set.
    if (align == alNone || align == alTop || align == alBottom || align == alCustom)
        aFrame->resize(aFrame->width(), height);
    DirectUnLock(aFrame);
}

void TDrawManager::AdjustControlResize(QWidget* aParent, QWidget* aLeftControl, QWidget* aLeftLabel,
                                       QWidget* aRightControl, QWidget* aRightLabel, quint16 aAdditionalControlCount)
{
    const TAlignLock lock(aParent);
    const int n = aAdditionalControlCount;
    const bool noLeftMargin = aLeftControl->x() == 0 && (!aLeftLabel || aLeftLabel->x() == 0);
    // Each column leaves 24 pixels per additional control to its right, hence 48 * n. The 24
    // covers 8 pixels at the left, in the middle and at the right. For a parent of 400, n = 1 and
    // a left control at x 8, the width is 164 and the right control runs from 204 to 368. Without
    // a left margin and with n = 0 it is 196, and the right control ends at the edge, 400.
    const int width = (aParent->width() - 48 * n - (noLeftMargin ? 8 : 24)) / 2;
    aLeftControl->resize(width, aLeftControl->height());
    aRightControl->resize(width, aRightControl->height());
    aRightControl->move(aLeftControl->x() + width + 24 * n + 8, aRightControl->y());
    if (aRightLabel)
        aRightLabel->move(aRightControl->x(), aRightLabel->y());
}

void TDrawManager::AdjustControlResize(QWidget* aParent, QWidget* aLeftControl, QWidget* aRightControl,
                                       quint16 aAdditionalControlCount)
{
    const TAlignLock lock(aParent);
    const int n = aAdditionalControlCount;
    // Reserves the margins in every case, also for a left control at x 0: 400 pixels and n = 0
    // give two columns of 188.
    const int width = (aParent->width() - 48 * n - 24) / 2;
    aLeftControl->resize(width, aLeftControl->height());
    aRightControl->resize(width, aRightControl->height());
    aRightControl->move(aLeftControl->x() + width + 24 * n + 8, aRightControl->y());
}

void TDrawManager::DirectLock(QWidget* aControl)
{
    if (!aControl)
        return;
    const int count = aControl->property(cDrawLock).toInt();
    if (count == 0)
        aControl->setUpdatesEnabled(false);
    aControl->setProperty(cDrawLock, count + 1);
}

void TDrawManager::DirectUnLock(QWidget* aControl)
{
    if (!aControl)
        return;
    const int count = aControl->property(cDrawLock).toInt();
    if (count <= 0)
        return;
    aControl->setProperty(cDrawLock, count - 1);
    // count is the value before this unlock, so 1 means the last lock goes and drawing resumes.
    if (count == 1)
        aControl->setUpdatesEnabled(true);
}

void TDrawManager::EnableAll(QWidget* aControl, bool aEnable)
{
    if (!aControl)
        return;
    for (QObject* child : aControl->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow())
            continue;
        w->setEnabled(aEnable);
        // Qt keeps an explicitly disabled child disabled when its parent is enabled again, so
        // plain containers are entered and their children set one by one. Composite controls are
        // switched as a whole.
        if (!isComposite(w) && !w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
            EnableAll(w, aEnable);
    }
}

void TDrawManager::LogCategoryPanelFailure(const char* aMessage)
{
    WriteLog(QStringLiteral("CreateCategoryPanel: %1").arg(QString::fromUtf8(aMessage)));
}

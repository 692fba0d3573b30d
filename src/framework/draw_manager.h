#pragma once
// Layout and list-view routines that windows, property panels and list
// bindings share, so that every panel sizes itself and fills its list views
// the same way. Class routines only; main thread only. Text is measured with
// MeasureTextExtent (general helpers).
#include "controls/category_panel.h"
#include "controls/control_props.h"
#include <QString>
#include <QVBoxLayout>
#include <QtGlobal>
#include <functional>
#include <memory>

class QWidget;
class TCategoryPanel;
class TCategoryPanelGroup;
class TListItem;
class TListView;

class TDrawManager
{
public:
    TDrawManager() = delete;

    // List views and items: each writes only a value that differs, so that
    // unchanged items are not repainted.
    // Adds columns until aIndex exists; title and width together when either
    // differs; the tag always; then aIndex + 1.
    static void SetListViewColumn(TListView* aListView, int& aIndex, const QString& aTitle, qint64 aTag, int aWidth);
    static void SetListViewColumnCount(TListView* aListView, int aCount);
    // The caption for an index below 0, else the sub-item; empty when missing.
    static QString GetListItemEntry(const TListItem* aListItem, int aIndex);
    static void SetListItemEntry(TListItem* aListItem, int aIndex, const QString& aText);
    static void SetListItemData(TListItem* aListItem, void* aData);
    static void SetListItemImageIndex(TListItem* aListItem, int aImageIndex);
    static void SetListItemSubItemCount(TListItem* aListItem, int aCount);

    // Frames and panels.
    static void DefaultFrameResize(QWidget* aFrame);
    static int GetUsedHeight(const QWidget* aControl, const QWidget* aLabel);
    // Sizes the category panel around a frame (and the frame with it); for a
    // collapsed panel only keeps the height in the frame's Tag.
    static void AdjustFrameHeight(QWidget* aFrame, quint16 aExtraSize, TCategoryPanelGroup* aGroup = nullptr,
                                  TCategoryPanel* aPanel = nullptr);
    // Two columns with labels above them and room for aAdditionalControlCount
    // small controls (48 pixels each) between them.
    static void AdjustControlResize(QWidget* aParent, QWidget* aLeftControl, QWidget* aLeftLabel,
                                    QWidget* aRightControl, QWidget* aRightLabel, quint16 aAdditionalControlCount);
    static void AdjustControlResize(QWidget* aParent, QWidget* aLeftControl, QWidget* aRightControl,
                                    quint16 aAdditionalControlCount);
    // Suspends and resumes a control's drawing; the suspensions nest.
    static void DirectLock(QWidget* aControl);
    static void DirectUnLock(QWidget* aControl);
    // Enables or disables every child control, recursively; the control itself keeps its state.
    static void EnableAll(QWidget* aControl, bool aEnable);

    // A category panel holding a new frame of class T (owned by aOwner).
    // aState: 0 hidden and collapsed, 1 shown and collapsed, 2 hidden and
    // expanded, 3 shown and expanded. An empty caption takes the frame's
    // hint. Nil when the frame or the panel could not be made (a frame whose
    // constructor throws, for example): the caller works without the panel.
    template<class T>
    static TCategoryPanel* CreateCategoryPanel(QWidget* aOwner, TCategoryPanelGroup* aGroup,
                                               std::function<void()> aOnCollapse, std::function<void()> aOnExpand,
                                               int aState, const QString& aCaption = {}, const QString& aNameSuffix = {})
    {
        if (!aGroup)
            return nullptr;
        std::unique_ptr<T> frame;
        try {
            frame = std::make_unique<T>(aOwner);
        } catch (const std::exception& e) {
            LogCategoryPanelFailure(e.what());
            return nullptr;
        }
        if (!aNameSuffix.isEmpty())
            frame->setObjectName(frame->objectName() + QLatin1Char('_') + aNameSuffix);
        auto* panel = new TCategoryPanel(aGroup);
        try {
            panel->setVisible(aState == 1 || aState == 3);
            panel->SetCaption(aCaption.isEmpty() ? frame->Hint() : aCaption);
            frame->resize(frame->minimumWidth(), frame->height());
            SetControlAlign(frame.get(), alClient);
            auto* layout = new QVBoxLayout(panel->Surface());
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            T* raw = frame.release();
            layout->addWidget(raw);
            AdjustFrameHeight(raw, 0, aGroup, panel);
            panel->SetCollapsed(!(aState == 2 || aState == 3));
            panel->OnCollapse = std::move(aOnCollapse);
            panel->OnExpand = std::move(aOnExpand);
        } catch (const std::exception& e) {
            LogCategoryPanelFailure(e.what());
            delete panel;
            return nullptr;
        }
        return panel;
    }

private:
    static void LogCategoryPanelFailure(const char* aMessage);
};

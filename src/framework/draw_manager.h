#pragma once
// Layout and list-view routines that windows, property panels and list
// bindings share, so that every panel sizes itself and fills its list views
// the same way. Class routines only; main thread only. Text is measured with
// MeasureTextExtent (general helpers).
#include <QString>
#include <QtGlobal>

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
};

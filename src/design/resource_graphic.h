#pragma once
// The tree of graphic items a page shows: lists and groups are graphics with
// children, the positioned leaves have none. Drawing layers and order, hit
// tests, selection, grouping, the layout family on the selection, moving,
// sizing and the order of the children.
#include "design/design_types.h"
#include "model/resource_item_collection.h"
#include <QPoint>
#include <QRect>
#include <QSize>

class QColor;

class QPainter;
class TResourceColor;
class TResourceDataset;
class TResourceDatasetList;
class TResourceFont;
class TResourceGraphic;
class TResourcePage;
class TDesignLibrary;
class TSymbolLibrary;

// Draw parameters a page passes down to its graphics; references it does not own.
struct TDrawParamData
{
    TResourceColor* fDrawColor = nullptr;
    TResourceColor* fDisabledDrawColor = nullptr;
    TResourceColor* fDrawBackgroundColor = nullptr;
    TResourceFont* fDrawFont = nullptr;
    TResourceDatasetList* fDatasetList = nullptr;
    // Set while the canvas holds nothing but this colour under a fresh painter;
    // the page's background drawing takes it (and clears it) first.
    const QColor* fCanvasFill = nullptr;

    static TDrawParamData CreateDataset(TResourceDatasetList* aDatasetList)
    {
        TDrawParamData d;
        d.fDatasetList = aDatasetList;
        return d;
    }
    // The dataset list with the title colours the icon library sets for the
    // design library (nil colours when it sets none).
    static TDrawParamData CreateText(TSymbolLibrary* aSymbolLibrary, TDesignLibrary* aDesignLibrary, TResourceDatasetList* aDatasetList);
};

enum TFocusedResourceType : quint8 { frtNone, frtResourceGraphic, frtButtonPostion };
struct TFocusedResource
{
    TFocusedResourceType Type = frtNone;
    TResourceGraphic* ResourceGraphic = nullptr;
};

class TResourceGraphic : public TResourceItemList
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TResourceGraphic(TItem* aOwner = nullptr);

    TResourceGraphic* Get(int aIndex) const { return static_cast<TResourceGraphic*>(TResourceItemList::Get(aIndex)); }
    void Put(int aIndex, TResourceGraphic* aItem) { TResourceItemList::Put(aIndex, aItem); }

    // Virtual operations ---------------------------------------------------------
    virtual QPoint GetContentOrigin(const QPoint& aOffset, const QSize& aSize) const;
    virtual void AddValidResourceModes(TResourceDataset* aDataset, TResourceModes& aModes);
    // Advances animations; the earliest due tick of the children, 0 when none.
    virtual quint32 UpdateAnimation(quint32 aTick, TResourceDatasetList* aDatasetList, TResourcePage* aPage,
                                    TGraphicUpdateFlags& aUpdateFlags);
    // True when the stored position is the centre rather than the top-left corner.
    virtual bool CenterOrigin() const;
    virtual QRect GetExtent(TGraphicSelectType aSelectedType) const;
    virtual void DoDraw(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage* aDrawingPage,
                        TDrawParamData* aDrawParamData);
    virtual bool IsSelected() const;
    virtual void DoSelect(bool aSelect, bool aLockButtonUpdate);
    virtual bool IsOnTop(TGraphicSelectType aSelectedType) const;
    virtual void DoStayOnTop(bool aValue, TGraphicSelectType aSelectedType);
    virtual bool CanStayOnTop(TGraphicSelectType aSelectedType) const;
    virtual bool IsStretchedHorizontal(TGraphicSelectType aSelectedType) const;
    virtual void DoStretchHorizontal(bool aValue, TGraphicSelectType aSelectedType);
    virtual bool CanStretchHorizontal(TGraphicSelectType aSelectedType) const;
    virtual bool IsStretchedVertical(TGraphicSelectType aSelectedType) const;
    virtual void DoStretchVertical(bool aValue, TGraphicSelectType aSelectedType);
    virtual bool CanStretchVertical(TGraphicSelectType aSelectedType) const;
    // THorizontalAlign, or cNoCommonAlignment.
    virtual int IsAlignedHorizontal(TGraphicSelectType aSelectedType) const;
    virtual void DoAlignHorizontal(THorizontalAlign aValue, TGraphicSelectType aSelectedType);
    virtual bool CanAlignHorizontal(TGraphicSelectType aSelectedType) const;
    // TVerticalAlign, or cNoCommonAlignment.
    virtual int IsAlignedVertical(TGraphicSelectType aSelectedType) const;
    virtual void DoAlignVertical(TVerticalAlign aValue, TGraphicSelectType aSelectedType);
    virtual bool CanAlignVertical(TGraphicSelectType aSelectedType) const;
    virtual bool CanGroup(TGraphicSelectType aSelectedType) const;
    virtual bool CanUngroup(TGraphicSelectType aSelectedType) const;
    virtual bool CanMoveManual(TGraphicSelectType aSelectedType) const;
    virtual void DoMoveRelative(int aDeltaX, int aDeltaY, TGraphicSelectType aSelectedType);
    virtual bool CanSizeManual(TGraphicSelectType aSelectedType) const;
    virtual void DoSizeRelative(int aDeltaX, int aDeltaY, TGraphicSelectType aSelectedType);
    virtual void DoSetSize(int aXPosition, int aYPosition, TSizeMoveMode aSizeMoveMode, TGraphicSelectType aSelectedType);
    virtual TResourceGraphic* FindByDynamicDataAssignment(TResourceDataAssignment aDynamicDataAssignment,
                                                          const QMetaObject* aResourceGraphicClass);
    virtual void FindByAssignmentMode(TResourceAssignmentMode aAssignmentMode, TResourceGraphic*& aGroupedResource,
                                      TResourceItemCollection*& aEditableGraphicCollection);
    virtual TResourceDataAssignments GetValidDataAssignments() const;
    // The library page an icon link shows; nil for every other graphic.
    virtual TResourcePage* ShownLibraryPage() const;

    // Drag and drop onto the switch (resource_graphic_drop.cpp) -------------------
    using TResourceItem::PlaceAtDropPoint;
    // Moves the item to where it was dropped: aDropPoint in aControl's client
    // coordinates, aHotSpot where the item was grabbed.
    virtual void PlaceAtDropPoint(QObject* aControl, const QPoint& aHotSpot, const QPoint& aDropPoint);
    bool DragOverDrop(bool aDrop, TResourceItem* aDragged, void* aSourceBinding, void* aDestinationBinding, int aModifierMode,
                      const QPoint& aPoint, const QPoint& aHotSpot, int& aAccept) override;
    QImage* GetDragImage() const override;

    // Overrides ------------------------------------------------------------------
    void ModifiedEx(TGraphicUpdateFlags aFlags, bool aModified) override;
    const QMetaObject* GetChildItemClass() const override;
    int Insert(TResourceItem* aItem, int aPosition) override;
    void Remove(TResourceItem* aItem) override;
    bool UserAddItemAllowed(TResourceItem* aItem) const override;

    // Layers and drawing order ---------------------------------------------------
    TResourceModes ValidResourceModes(TResourceDataset* aDataset);
    bool IsZLayer(TZLayer aZLayer) const;
    int ZItemCount(TZLayer aZLayer) const;
    TResourceGraphic* GetZItem(int aZIndex, TZLayer aZLayer) const;

    // Selection ------------------------------------------------------------------
    bool AllSelected() const;
    bool AnySelected() const;
    int SelectedCount() const;
    TResourceGraphic* SelectedTopItem() const;
    TResourceGraphic* SelectedSingleItem() const;
    void SetSelectedSingleItem(TResourceGraphic* aItem);
    TResourceGraphic* NextResource(TResourceGraphic* aItem) const;
    TResourceGraphic* PrevResource(TResourceGraphic* aItem) const;

    // Hit tests (display coordinates) --------------------------------------------
    TResourceGraphic* FindByPosition(const QPoint& aPoint) const;
    TFocusedResource FindByPositionEx(const QPoint& aPoint) const;
    // The first other child of class T whose extent has the same centre.
    template<class T> T* FindAtSameCenter(TResourceGraphic* aGraphic) const
    {
        if (!aGraphic)
            return nullptr;
        const QPoint centre = ExtentCentre(aGraphic->GetExtent(gstAll));
        for (int i = ZItemCount(zlIgnore) - 1; i >= 0; --i) {
            TResourceGraphic* child = GetZItem(i, zlIgnore);
            if (child != aGraphic)
                if (T* t = dynamic_cast<T*>(child); t && ExtentCentre(child->GetExtent(gstAll)) == centre)
                    return t;
        }
        return nullptr;
    }

    // Grouping -------------------------------------------------------------------
    void DoGroup(TGraphicSelectType aSelectedType);
    void DoUngroup(TGraphicSelectType aSelectedType);

    // Moving and sizing ----------------------------------------------------------
    bool CanMoveRelative(int aDeltaX, int aDeltaY, TGraphicSelectType aSelectedType) const;
    bool CanSizeRelative(int aDeltaX, int aDeltaY, TGraphicSelectType aSelectedType) const;
    void DoSetLocation(int aXPosition, int aYPosition, TGraphicSelectType aSelectedType);

    // Z order --------------------------------------------------------------------
    bool CanBringToBack(TGraphicSelectType aSelectedType) const;
    bool CanBringToFront(TGraphicSelectType aSelectedType) const;
    void BringToBack(bool aFullBack, TGraphicSelectType aSelectedType);
    void BringToFront(bool aFullFront, TGraphicSelectType aSelectedType);

    // The owning page ------------------------------------------------------------
    void PageUpdateLock();
    void PageUpdateUnLock();
    QRect GetUsableDrawArea() const;
    TResourcePage* OwningPage() const;

    static QPoint ExtentCentre(const QRect& aExtent)
    {
        return QPoint((aExtent.x() + aExtent.x() + aExtent.width()) / 2, (aExtent.y() + aExtent.y() + aExtent.height()) / 2);
    }

protected:
    bool AcceptsLoadedChild(const TResourceItem* aItem) const override;
    // The children an operation with this select type works on.
    bool IsAffected(const TResourceGraphic* aChild, TGraphicSelectType aSelectedType) const
    {
        return aSelectedType == gstAll || aChild->IsSelected();
    }
    // Whether the item has something to draw in the layer: a leaf in its own
    // layer, a group in every layer one of its children is in, an empty group
    // in the bottom layer.
    bool HasLayer(TZLayer aZLayer) const;
};

// Holds the owning page's thread lock for a scope.
class TPageUpdateLockGuard
{
public:
    explicit TPageUpdateLockGuard(TResourceGraphic* aGraphic);
    ~TPageUpdateLockGuard();
    TPageUpdateLockGuard(const TPageUpdateLockGuard&) = delete;
    TPageUpdateLockGuard& operator=(const TPageUpdateLockGuard&) = delete;

private:
    TResourcePage* fPage; // the page found at the start is the one unlocked
};

/*
 * Declares an item whose state sits in a few private fields, with plain getters, setters that
 * report changes, and overrides that connect both to the inherited interface. The query overrides
 * answer straight from the fields and ignore the selection type, while the Do... overrides end in
 * the setters. PosAndSize is what is stored and saved; GetExtent is what the item occupies after
 * stretching and clamping, so code that draws or hit-tests needs the latter.
 */
#pragma once
// The positioned leaf of the graphic item tree: its own rectangle on the
// display, selection, stay-on-top, stretch and alignment. Icon links, texts
// and animations derive from it.
#include "design/resource_graphic.h"

class TResourceGraphicBase : public TResourceGraphic
{
    // Q_GADGET gives the class a static meta-object and readable properties without making it a
    // QObject.
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(QRect __PosAndSize READ PosAndSize WRITE SetPosAndSize)
    Q_PROPERTY(bool __Selected READ Selected WRITE SetSelected)
    Q_PROPERTY(bool __StayOnTop READ StayOnTop WRITE SetStayOnTop)
    Q_PROPERTY(bool __StretchHorizontal READ StretchHorizontal WRITE SetStretchHorizontal)
    Q_PROPERTY(bool __StretchVertical READ StretchVertical WRITE SetStretchVertical)
    Q_PROPERTY(THorizontalAlign __AlignHorizontal READ AlignHorizontal WRITE SetAlignHorizontal)
    Q_PROPERTY(TVerticalAlign __AlignVertical READ AlignVertical WRITE SetAlignVertical)

public:
    // Stored positions and sizes read from a file are kept within this range,
    // so that extent arithmetic never overflows.
    static constexpr int cMaxCoordinate = 1 << 20;

    // A new item: top-left (12, 14), 64 x 64, centred content.
    explicit TResourceGraphicBase(TItem* aOwner = nullptr);
    // One table for the class, used for setting, loading, saving and assigning the fields.
    static const TPropertyTable<TResourceGraphicBase>& Properties();

    // Left and top are the stored position (the centre with CenterOrigin).
    const QRect& PosAndSize() const { return fPosAndSize; }
    // Does not apply cMaxCoordinate; that limit is enforced in LoadFromJSON.
    void SetPosAndSize(const QRect& aValue);
    bool Selected() const { return fSelected; }
    // Changes the flag and reports it, nothing more. DoSelect adds the locks, the undo section and
    // the inherited handling.
    void SetSelected(bool aValue);
    bool StayOnTop() const { return fStayOnTop; }
    void SetStayOnTop(bool aValue);
    bool StretchHorizontal() const { return fStretchHorizontal; }
    void SetStretchHorizontal(bool aValue);
    bool StretchVertical() const { return fStretchVertical; }
    void SetStretchVertical(bool aValue);
    THorizontalAlign AlignHorizontal() const { return fAlignHorizontal; }
    void SetAlignHorizontal(THorizontalAlign aValue);
    TVerticalAlign AlignVertical() const { return fAlignVertical; }
    void SetAlignVertical(TVerticalAlign aValue);

    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    // aSize is the size of the content, and aOffset must already include the position of the
    // extent.
    QPoint GetContentOrigin(const QPoint& aOffset, const QSize& aSize) const override;
    QRect GetExtent(TGraphicSelectType aSelectedType) const override;
    bool IsSelected() const override { return fSelected; }
    void DoSelect(bool aSelect, bool aLockButtonUpdate) override;
    bool IsOnTop(TGraphicSelectType) const override { return fStayOnTop; }
    void DoStayOnTop(bool aValue, TGraphicSelectType aSelectedType) override;
    bool IsStretchedHorizontal(TGraphicSelectType) const override { return fStretchHorizontal; }
    void DoStretchHorizontal(bool aValue, TGraphicSelectType aSelectedType) override;
    bool IsStretchedVertical(TGraphicSelectType) const override { return fStretchVertical; }
    void DoStretchVertical(bool aValue, TGraphicSelectType aSelectedType) override;
    // Gives the enum value as an int, so callers compare it with the THorizontalAlign constants.
    int IsAlignedHorizontal(TGraphicSelectType) const override { return fAlignHorizontal; }
    void DoAlignHorizontal(THorizontalAlign aValue, TGraphicSelectType aSelectedType) override;
    int IsAlignedVertical(TGraphicSelectType) const override { return fAlignVertical; }
    void DoAlignVertical(TVerticalAlign aValue, TGraphicSelectType aSelectedType) override;
    void DoMoveRelative(int aDeltaX, int aDeltaY, TGraphicSelectType aSelectedType) override;
    void DoSizeRelative(int aDeltaX, int aDeltaY, TGraphicSelectType aSelectedType) override;
    // Takes a position for the dragged edge, where DoSizeRelative takes a change in size.
    void DoSetSize(int aXPosition, int aYPosition, TSizeMoveMode aSizeMoveMode, TGraphicSelectType aSelectedType) override;

protected:
    // A leaf never has children, not even from a file.
    bool AcceptsLoadedChild(const TResourceItem*) const override { return false; }

private:
    // May lie partly or wholly outside the draw area; only GetExtent brings it inside.
    QRect fPosAndSize;
    // Reset to false by LoadFromJSON, whatever the file holds.
    bool fSelected = false;
    bool fStayOnTop = false;
    bool fStretchHorizontal = false;
    bool fStretchVertical = false;
    // Together with the vertical default this splits the free space evenly around the content.
    THorizontalAlign fAlignHorizontal = haXCenter;
    TVerticalAlign fAlignVertical = vaYCenter;
};

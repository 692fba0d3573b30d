/*
 * Stores one rectangle per item and derives what is seen from it: GetExtent turns position, size
 * and stretch flags into a rectangle inside the usable draw area, and GetContentOrigin places
 * content inside that by alignment. The setters write through the property table and report a
 * modification only when the table's Set returns true. The selection and layout operations run the
 * inherited version and then their setter, both inside one page lock and one undo section. Moving
 * and sizing measure against the same draw area, so they read the extent as well as the stored
 * rectangle.
 */
#include "design/resource_graphic_base.h"

#include "design/resource_page.h"
#include "model/binding_refresher.h"
#include "model/property_table.h"
#include "model/undo_recorder.h"

#include <algorithm>

namespace
{
// Identities of the layout operations (one undo step each).
const char cStayOnTopId = 0;
// Only the addresses of these constants are used, as in &cSelectId; the value they share carries
// no meaning. They must stay separate objects so that two operations never present the same
// identity.
const char cStretchHorizontalId = 0;
const char cStretchVerticalId = 0;
const char cAlignHorizontalId = 0;
const char cAlignVerticalId = 0;
const char cSelectId = 0;

// The edge is exclusive, one more than QRect::right(): x 12 with width 64 gives 76, where
// QRect::right() gives 75. The clamping code relies on this, since start plus length has to equal
// the end.
int Right(const QRect& aRect) { return aRect.x() + aRect.width(); }
int Bottom(const QRect& aRect) { return aRect.y() + aRect.height(); }

// A corner handle answers true for one horizontal and one vertical test, so DoSetSize can treat
// the two axes independently. The top and bottom handles are neither left nor right and leave the
// width alone.
bool IsLeftHandle(TSizeMoveMode aMode)
{
    return aMode == smmSizeTopLeft || aMode == smmSizeBottomLeft || aMode == smmSizeLeft;
}
bool IsRightHandle(TSizeMoveMode aMode)
{
    return aMode == smmSizeTopRight || aMode == smmSizeRight || aMode == smmSizeBottomRight;
}
bool IsTopHandle(TSizeMoveMode aMode)
{
    return aMode == smmSizeTopLeft || aMode == smmSizeTop || aMode == smmSizeTopRight;
}
bool IsBottomHandle(TSizeMoveMode aMode)
{
    return aMode == smmSizeBottomRight || aMode == smmSizeBottom || aMode == smmSizeBottomLeft;
}

// One axis of the extent: start and length inside the area's [aAreaStart, aAreaStart + aAreaLength).
void ClampAxis(bool aStretched, int aStart, int aLength, int aAreaStart, int aAreaLength, int& aOutStart, int& aOutLength)
{
    // A stretched axis takes the whole area and ignores the item's own start and length.
    if (aStretched) {
        aOutStart = aAreaStart;
        aOutLength = aAreaLength;
        return;
    }
    // An item longer than the area is cut to it before any shifting. Without this step, length 100
    // in an area from 0 to 64 would be pushed to start at -36.
    if (aAreaLength < aLength) {
        aOutStart = aAreaStart;
        aOutLength = aAreaLength;
        return;
    }
    // The length fits from here on, so shifting the start is enough. With an area from 0 to 128,
    // start 100 and length 64 would end at 164, so the start becomes 64.
    aOutLength = aLength;
    aOutStart = aStart;
    if (aOutStart < aAreaStart)
        aOutStart = aAreaStart;
    else if (aOutStart + aOutLength > aAreaStart + aAreaLength)
        aOutStart = aAreaStart + aAreaLength - aOutLength;
}

// A move along one axis, kept inside the area.
int ClampDelta(int aDelta, int aStart, int aEnd, int aAreaStart, int aAreaEnd)
{
    // Returns the part of the delta that still fits. An extent from 12 to 76 in an area from 0 to
    // 128 moves by 52 when asked for 100, and by -12 when asked for -20.
    if (aEnd + aDelta > aAreaEnd)
        return aAreaEnd - aEnd;
    if (aStart + aDelta < aAreaStart)
        return aAreaStart - aStart;
    return aDelta;
}
} // namespace

TResourceGraphicBase::TResourceGraphicBase(TItem* aOwner) : TResourceGraphic(aOwner), fPosAndSize(12, 14, 64, 64) {}

// Properties -----------------------------------------------------------------------

const TPropertyTable<TResourceGraphicBase>& TResourceGraphicBase::Properties()
{
    using C = TResourceGraphicBase;
    using P = TPropertyTable<C>;
    // Built on the first call and shared by all instances. Each entry ties a key to a member
    // pointer, and the setters pass the same pointer to Set to find their entry. The names with
    // leading underscores match the Q_PROPERTY names in the header.
    static const P table{
        // The rectangle is written as four computed keys, see SaveToJSON.
        P::Transient("__PosAndSize", &C::fPosAndSize),
        P::Transient("__Selected", &C::fSelected).Flags(spfRefreshByResource | spfNoModified),
        P::Boolean("StayOnTop", &C::fStayOnTop).Property("__StayOnTop"),
        P::Boolean("StretchHorizontal", &C::fStretchHorizontal).Property("__StretchHorizontal"),
        P::Boolean("StretchVertical", &C::fStretchVertical).Property("__StretchVertical"),
        P::Enum("AlignHorizontal", &C::fAlignHorizontal).Property("__AlignHorizontal"),
        P::Enum("AlignVertical", &C::fAlignVertical).Property("__AlignVertical"),
    };
    return table;
}

// The rectangle is stored as given, even when it lies outside the draw area; GetExtent does the
// fitting each time it is asked.
void TResourceGraphicBase::SetPosAndSize(const QRect& aValue)
{
    if (Properties().Set(*this, &TResourceGraphicBase::fPosAndSize, aValue))
        ModifiedEx(gufContentChange, false);
}

void TResourceGraphicBase::SetSelected(bool aValue)
{
    // Selection reports gufSelectionChange, while the other setters here report gufContentChange.
    if (Properties().Set(*this, &TResourceGraphicBase::fSelected, aValue))
        ModifiedEx(gufSelectionChange, false);
}

void TResourceGraphicBase::SetStayOnTop(bool aValue)
{
    if (Properties().Set(*this, &TResourceGraphicBase::fStayOnTop, aValue))
        ModifiedEx(gufContentChange, false);
}

void TResourceGraphicBase::SetStretchHorizontal(bool aValue)
{
    if (Properties().Set(*this, &TResourceGraphicBase::fStretchHorizontal, aValue))
        ModifiedEx(gufContentChange, false);
}

void TResourceGraphicBase::SetStretchVertical(bool aValue)
{
    if (Properties().Set(*this, &TResourceGraphicBase::fStretchVertical, aValue))
        ModifiedEx(gufContentChange, false);
}

void TResourceGraphicBase::SetAlignHorizontal(THorizontalAlign aValue)
{
    if (Properties().Set(*this, &TResourceGraphicBase::fAlignHorizontal, aValue))
        ModifiedEx(gufContentChange, false);
}

void TResourceGraphicBase::SetAlignVertical(TVerticalAlign aValue)
{
    if (Properties().Set(*this, &TResourceGraphicBase::fAlignVertical, aValue))
        ModifiedEx(gufContentChange, false);
}

void TResourceGraphicBase::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceGraphic::LoadFromJSON(aJSON, aLoader);
    // Computed keys: the rectangle, kept within the coordinate range.
    qint32 x = 0, y = 0, width = 0, height = 0;
    ReadIntegerFromJSON(aJSON, "XPosition", x);
    ReadIntegerFromJSON(aJSON, "YPosition", y);
    ReadIntegerFromJSON(aJSON, "Width", width);
    ReadIntegerFromJSON(aJSON, "Height", height);
    // Positions may be negative but lengths may not: an XPosition of -2000000 becomes -1048576,
    // and a Width of -5 becomes 0.
    auto coordinate = [](qint32 aValue) { return std::clamp(aValue, -cMaxCoordinate, cMaxCoordinate); };
    auto length = [](qint32 aValue) { return std::clamp(aValue, 0, cMaxCoordinate); };
    // Written straight to the field, so this step makes no ModifiedEx call as SetPosAndSize would.
    fPosAndSize = QRect(coordinate(x), coordinate(y), length(width), length(height));
    Properties().Load(*this, aJSON, aLoader);
    fSelected = false; // a loaded item is not selected
}

void TResourceGraphicBase::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceGraphic::SaveToJSON(aJSON, aParams);
    // The stored rectangle is written, not the extent, so a stretched or clamped item keeps its
    // own position and size in the file.
    WriteIntegerToJSON(aJSON, "XPosition", fPosAndSize.x());
    WriteIntegerToJSON(aJSON, "YPosition", fPosAndSize.y());
    WriteIntegerToJSON(aJSON, "Width", fPosAndSize.width());
    WriteIntegerToJSON(aJSON, "Height", fPosAndSize.height());
    Properties().Save(*this, aJSON, aParams);
}

void TResourceGraphicBase::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // A null source or one of another class skips the table copy, but the inherited Assign still
    // runs.
    if (auto* source = dynamic_cast<TResourceGraphicBase*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceGraphic::Assign(aSource, aFlags, aCloneList);
}

// Geometry ---------------------------------------------------------------------------

QRect TResourceGraphicBase::GetExtent(TGraphicSelectType) const
{
    // The selection type makes no difference here. The result lies inside the usable area on both
    // axes, whatever the stored rectangle holds.
    const QRect area = GetUsableDrawArea();
    const int w = std::max(fPosAndSize.width(), 0), h = std::max(fPosAndSize.height(), 0);
    // With CenterOrigin the stored point is the middle, so half the size is taken off: centre 40
    // and width 64 give a left edge of 8. DoMoveRelative adds the same rounded half back, so odd
    // sizes do not drift.
    const int left = CenterOrigin() ? fPosAndSize.x() - w / 2 : fPosAndSize.x();
    const int top = CenterOrigin() ? fPosAndSize.y() - h / 2 : fPosAndSize.y();
    int x = 0, y = 0, width = 0, height = 0;
    ClampAxis(fStretchHorizontal, left, w, area.x(), area.width(), x, width);
    ClampAxis(fStretchVertical, top, h, area.y(), area.height(), y, height);
    return QRect(x, y, width, height);
}

QPoint TResourceGraphicBase::GetContentOrigin(const QPoint& aOffset, const QSize& aSize) const
{
    const QRect ext = GetExtent(gstAll);
    // The free space on each axis, shared out by the alignment. An extent 64 wide with content 40
    // wide leaves 24, which gives offsets of 0, 6, 12, 18 or 24. Content wider than the extent
    // makes this negative, so centred content overhangs on both sides.
    const int dw = ext.width() - aSize.width(), dh = ext.height() - aSize.height();
    int x = 0, y = 0;
    switch (fAlignHorizontal) {
    case haMiddleLeft: x = dw / 4; break;
    case haXCenter: x = dw / 2; break;
    case haMiddleRight: x = (dw * 3) / 4; break;
    case haRight: x = dw; break;
    case haLeft:
    default: x = 0; break;
    }
    switch (fAlignVertical) {
    case vaMiddleTop: y = dh / 4; break;
    case vaYCenter: y = dh / 2; break;
    case vaMiddleBottom: y = (dh * 3) / 4; break;
    case vaBottom: y = dh; break;
    case vaTop:
    default: y = 0; break;
    }
    // The extent's own position is not added, so aOffset has to contain it already, as it does
    // when the text drawing code passes its rectangle's top-left.
    return QPoint(x, y) + aOffset;
}

// Selection and the layout family ----------------------------------------------------------

void TResourceGraphicBase::DoSelect(bool aSelect, bool aLockButtonUpdate)
{
    // When the state is unchanged the inherited call still runs, but without the locks and without
    // an undo section.
    if (aSelect == IsSelected()) {
        TResourceGraphic::DoSelect(aSelect, aLockButtonUpdate);
        return;
    }
    // The guards are released in reverse order: the undo section closes first, then the page lock,
    // then the manager lock.
    TUIManagerLockGuard lock;
    TPageUpdateLockGuard pageLock(this);
    TUndoSectionGuard section(this, nullptr, usfSkipStepOnUndoRedo, &cSelectId);
    // During the inherited call IsSelected still gives the old state; the flag changes only
    // afterwards.
    TResourceGraphic::DoSelect(aSelect, aLockButtonUpdate);
    SetSelected(aSelect);
}

void TResourceGraphicBase::DoStayOnTop(bool aValue, TGraphicSelectType aSelectedType)
{
    TPageUpdateLockGuard pageLock(this);
    // Opened before the inherited call so that changes made there and by the setter fall into the
    // same section. The other layout operations follow this pattern, each with its own identity.
    TUndoSectionGuard section(this, nullptr, 0, &cStayOnTopId);
    TResourceGraphic::DoStayOnTop(aValue, aSelectedType);
    SetStayOnTop(aValue);
}

// This changes the flag but not the stored rectangle, so clearing the flag lets GetExtent use the
// item's own start and width again.
void TResourceGraphicBase::DoStretchHorizontal(bool aValue, TGraphicSelectType aSelectedType)
{
    TPageUpdateLockGuard pageLock(this);
    TUndoSectionGuard section(this, nullptr, 0, &cStretchHorizontalId);
    TResourceGraphic::DoStretchHorizontal(aValue, aSelectedType);
    SetStretchHorizontal(aValue);
}

void TResourceGraphicBase::DoStretchVertical(bool aValue, TGraphicSelectType aSelectedType)
{
    TPageUpdateLockGuard pageLock(this);
    TUndoSectionGuard section(this, nullptr, 0, &cStretchVerticalId);
    TResourceGraphic::DoStretchVertical(aValue, aSelectedType);
    SetStretchVertical(aValue);
}

// Alignment moves the content inside the extent through GetContentOrigin; the extent itself stays
// the same.
void TResourceGraphicBase::DoAlignHorizontal(THorizontalAlign aValue, TGraphicSelectType aSelectedType)
{
    TPageUpdateLockGuard pageLock(this);
    TUndoSectionGuard section(this, nullptr, 0, &cAlignHorizontalId);
    TResourceGraphic::DoAlignHorizontal(aValue, aSelectedType);
    SetAlignHorizontal(aValue);
}

void TResourceGraphicBase::DoAlignVertical(TVerticalAlign aValue, TGraphicSelectType aSelectedType)
{
    TPageUpdateLockGuard pageLock(this);
    TUndoSectionGuard section(this, nullptr, 0, &cAlignVerticalId);
    TResourceGraphic::DoAlignVertical(aValue, aSelectedType);
    SetAlignVertical(aValue);
}

// Moving and sizing ------------------------------------------------------------------

void TResourceGraphicBase::DoMoveRelative(int aDeltaX, int aDeltaY, TGraphicSelectType aSelectedType)
{
    TResourceGraphic::DoMoveRelative(aDeltaX, aDeltaY, aSelectedType);
    const QRect area = GetUsableDrawArea();
    const QRect ext = GetExtent(aSelectedType);
    const QRect r = fPosAndSize;
    // A stretched axis gets a delta of 0, since it already fills the area. Otherwise the requested
    // delta is cut down to what the extent can still travel.
    const int dx = fStretchHorizontal ? 0 : ClampDelta(aDeltaX, ext.x(), Right(ext), area.x(), Right(area));
    const int dy = fStretchVertical ? 0 : ClampDelta(aDeltaY, ext.y(), Bottom(ext), area.y(), Bottom(area));
    const QRect moved = ext.translated(dx, dy);
    // Turns the moved extent back into the stored form, the middle with CenterOrigin and the
    // top-left without.
    const QPoint position = CenterOrigin() ? QPoint(moved.x() + moved.width() / 2, moved.y() + moved.height() / 2) : moved.topLeft();
    // The comparison is with the stored position, not with the delta. An item stored outside the
    // area therefore gets its clamped position written even when it is moved by 0.
    if (position == r.topLeft())
        return;
    TPageUpdateLockGuard pageLock(this);
    SetPosAndSize(QRect(position, r.size()));
}

void TResourceGraphicBase::DoSizeRelative(int aDeltaX, int aDeltaY, TGraphicSelectType aSelectedType)
{
    TResourceGraphic::DoSizeRelative(aDeltaX, aDeltaY, aSelectedType);
    const QRect ext = GetExtent(aSelectedType);
    const QRect area = GetUsableDrawArea();
    const QRect r = fPosAndSize;
    int w = r.width(), h = r.height();
    // Shrinking stops at the minimum width. For an item stored by its corner from 12 to 76 in an
    // area ending at 128, growing by 60 would reach 136, so the width becomes 128 - 12 = 116.
    if (aDeltaX != 0 && !fStretchHorizontal) {
        if (aDeltaX < 0)
            w = std::max(cMinItemWidth, w + aDeltaX);
        else
            w = Right(ext) + aDeltaX < Right(area) ? w + aDeltaX : Right(area) - ext.x();
    }
    if (aDeltaY != 0 && !fStretchVertical) {
        if (aDeltaY < 0)
            h = std::max(cMinItemHeight, h + aDeltaY);
        else
            h = Bottom(ext) + aDeltaY < Bottom(area) ? h + aDeltaY : Bottom(area) - ext.y();
    }
    if (w == r.width() && h == r.height())
        return;
    TPageUpdateLockGuard pageLock(this);
    // Only the size changes; the stored position is passed on as it is.
    SetPosAndSize(QRect(r.topLeft(), QSize(w, h)));
}

// The given position is where the dragged edge should go, and the opposite edge stays in place.
// The axes are worked out separately, so a corner handle changes both.
void TResourceGraphicBase::DoSetSize(int aXPosition, int aYPosition, TSizeMoveMode aSizeMoveMode, TGraphicSelectType aSelectedType)
{
    TResourceGraphic::DoSetSize(aXPosition, aYPosition, aSizeMoveMode, aSelectedType);
    const QRect ext = GetExtent(aSelectedType);
    const QRect area = GetUsableDrawArea();
    const QRect r = fPosAndSize;
    QPoint p = ext.topLeft();
    int w = ext.width(), h = ext.height();
    if (fStretchHorizontal) {
        // A stretched axis keeps its stored values; taking them from the extent would overwrite
        // the item's own size with that of the area.
        p.setX(r.x());
        w = r.width();
    } else if (IsLeftHandle(aSizeMoveMode)) {
        // The left edge must be fixed before the width is derived from it. For an extent from 12
        // to 76, dragging to 20 gives x 20 and width 56. The edge stops at the area's left side
        // and at the minimum width before the right edge.
        p.setX(aXPosition <= area.x() ? area.x() : std::min(aXPosition, Right(ext) - cMinItemWidth));
        w = Right(ext) - p.x();
    } else if (IsRightHandle(aSizeMoveMode)) {
        // The left edge stays, so with x 12 a drag to 100 gives width 88. At or past the area's
        // right side the item ends exactly there.
        w = aXPosition < Right(area) ? std::max(cMinItemWidth, aXPosition - p.x()) : Right(area) - p.x();
    }
    if (fStretchVertical) {
        p.setY(r.y());
        h = r.height();
    } else if (IsTopHandle(aSizeMoveMode)) {
        p.setY(aYPosition <= area.y() ? area.y() : std::min(aYPosition, Bottom(ext) - cMinItemHeight));
        h = Bottom(ext) - p.y();
    } else if (IsBottomHandle(aSizeMoveMode)) {
        h = aYPosition < Bottom(area) ? std::max(cMinItemHeight, aYPosition - p.y()) : Bottom(area) - p.y();
    }
    // A drag that changes nothing ends here, without a page lock or a modification.
    if (p == r.topLeft() && w == r.width() && h == r.height())
        return;
    TPageUpdateLockGuard pageLock(this);
    SetPosAndSize(QRect(p, QSize(w, h)));
}

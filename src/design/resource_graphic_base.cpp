#include "design/resource_graphic_base.h"

#include "design/json_keys.h"
#include "design/resource_page.h"
#include "model/binding_refresher.h"
#include "model/undo_recorder.h"

#include <algorithm>

namespace
{
// Identities of the layout operations (one undo step each).
const char cStayOnTopId = 0;
const char cStretchHorizontalId = 0;
const char cStretchVerticalId = 0;
const char cAlignHorizontalId = 0;
const char cAlignVerticalId = 0;
const char cSelectId = 0;

int Right(const QRect& aRect) { return aRect.x() + aRect.width(); }
int Bottom(const QRect& aRect) { return aRect.y() + aRect.height(); }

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
    if (aStretched) {
        aOutStart = aAreaStart;
        aOutLength = aAreaLength;
        return;
    }
    if (aAreaLength < aLength) {
        aOutStart = aAreaStart;
        aOutLength = aAreaLength;
        return;
    }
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
    if (aEnd + aDelta > aAreaEnd)
        return aAreaEnd - aEnd;
    if (aStart + aDelta < aAreaStart)
        return aAreaStart - aStart;
    return aDelta;
}
} // namespace

TResourceGraphicBase::TResourceGraphicBase(TItem* aOwner) : TResourceGraphic(aOwner), fPosAndSize(12, 14, 64, 64) {}

// Setters ----------------------------------------------------------------------------

void TResourceGraphicBase::SetPosAndSize(const QRect& aValue)
{
    if (SetPropertyValue("__PosAndSize", fPosAndSize, aValue))
        ModifiedEx(gufContentChange, false);
}

void TResourceGraphicBase::SetSelected(bool aValue)
{
    if (SetPropertyValue("__Selected", fSelected, aValue, spfRefreshByResource | spfNoModified))
        ModifiedEx(gufSelectionChange, false);
}

void TResourceGraphicBase::SetStayOnTop(bool aValue)
{
    if (SetPropertyValue("__StayOnTop", fStayOnTop, aValue))
        ModifiedEx(gufContentChange, false);
}

void TResourceGraphicBase::SetStretchHorizontal(bool aValue)
{
    if (SetPropertyValue("__StretchHorizontal", fStretchHorizontal, aValue))
        ModifiedEx(gufContentChange, false);
}

void TResourceGraphicBase::SetStretchVertical(bool aValue)
{
    if (SetPropertyValue("__StretchVertical", fStretchVertical, aValue))
        ModifiedEx(gufContentChange, false);
}

void TResourceGraphicBase::SetAlignHorizontal(THorizontalAlign aValue)
{
    if (SetPropertyValue("__AlignHorizontal", fAlignHorizontal, aValue))
        ModifiedEx(gufContentChange, false);
}

void TResourceGraphicBase::SetAlignVertical(TVerticalAlign aValue)
{
    if (SetPropertyValue("__AlignVertical", fAlignVertical, aValue))
        ModifiedEx(gufContentChange, false);
}

// Persistence ------------------------------------------------------------------------

template<class TIO, class TSelf> void TResourceGraphicBase::PersistentKeys(TIO& aIO, TSelf& aSelf)
{
    qint32 x = aSelf.fPosAndSize.x(), y = aSelf.fPosAndSize.y();
    qint32 width = aSelf.fPosAndSize.width(), height = aSelf.fPosAndSize.height();
    aIO.Integer("XPosition", x, 0);
    aIO.Integer("YPosition", y, 0);
    aIO.Integer("Width", width, 0);
    aIO.Integer("Height", height, 0);
    aIO.Boolean("StayOnTop", aSelf.fStayOnTop, false);
    aIO.Boolean("StretchHorizontal", aSelf.fStretchHorizontal, false);
    aIO.Boolean("StretchVertical", aSelf.fStretchVertical, false);
    aIO.Enum("AlignHorizontal", aSelf.fAlignHorizontal, haLeft);
    aIO.Enum("AlignVertical", aSelf.fAlignVertical, vaTop);
    if constexpr (TIO::cLoading) {
        auto coordinate = [](qint32 aValue) { return std::clamp(aValue, -cMaxCoordinate, cMaxCoordinate); };
        auto length = [](qint32 aValue) { return std::clamp(aValue, 0, cMaxCoordinate); };
        aSelf.fPosAndSize = QRect(coordinate(x), coordinate(y), length(width), length(height));
    }
}

void TResourceGraphicBase::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceGraphic::LoadFromJSON(aJSON, aLoader);
    TJSONKeyReader reader(aJSON);
    PersistentKeys(reader, *this);
    fSelected = false; // a loaded item is not selected
}

void TResourceGraphicBase::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceGraphic::SaveToJSON(aJSON, aParams);
    TJSONKeyWriter writer(aJSON);
    PersistentKeys(writer, *this);
}

void TResourceGraphicBase::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceGraphicBase*>(aSource)) {
        SetPosAndSize(source->fPosAndSize);
        SetSelected(source->fSelected);
        SetStayOnTop(source->fStayOnTop);
        SetAlignHorizontal(source->fAlignHorizontal);
        SetAlignVertical(source->fAlignVertical);
        SetStretchHorizontal(source->fStretchHorizontal);
        SetStretchVertical(source->fStretchVertical);
    }
    TResourceGraphic::Assign(aSource, aFlags, aCloneList);
}

// Geometry ---------------------------------------------------------------------------

QRect TResourceGraphicBase::GetExtent(TGraphicSelectType) const
{
    const QRect area = GetUsableDrawArea();
    const int w = std::max(fPosAndSize.width(), 0), h = std::max(fPosAndSize.height(), 0);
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
    return QPoint(x, y) + aOffset;
}

// Selection and the layout family ----------------------------------------------------------

void TResourceGraphicBase::DoSelect(bool aSelect, bool aLockButtonUpdate)
{
    if (aSelect == IsSelected()) {
        TResourceGraphic::DoSelect(aSelect, aLockButtonUpdate);
        return;
    }
    TUIManagerLockGuard lock;
    TPageUpdateLockGuard pageLock(this);
    TUndoSectionGuard section(this, nullptr, usfSkipStepOnUndoRedo, &cSelectId);
    TResourceGraphic::DoSelect(aSelect, aLockButtonUpdate);
    SetSelected(aSelect);
}

void TResourceGraphicBase::DoStayOnTop(bool aValue, TGraphicSelectType aSelectedType)
{
    TPageUpdateLockGuard pageLock(this);
    TUndoSectionGuard section(this, nullptr, 0, &cStayOnTopId);
    TResourceGraphic::DoStayOnTop(aValue, aSelectedType);
    SetStayOnTop(aValue);
}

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
    const int dx = fStretchHorizontal ? 0 : ClampDelta(aDeltaX, ext.x(), Right(ext), area.x(), Right(area));
    const int dy = fStretchVertical ? 0 : ClampDelta(aDeltaY, ext.y(), Bottom(ext), area.y(), Bottom(area));
    const QRect moved = ext.translated(dx, dy);
    const QPoint position = CenterOrigin() ? QPoint(moved.x() + moved.width() / 2, moved.y() + moved.height() / 2) : moved.topLeft();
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
    SetPosAndSize(QRect(r.topLeft(), QSize(w, h)));
}

void TResourceGraphicBase::DoSetSize(int aXPosition, int aYPosition, TSizeMoveMode aSizeMoveMode, TGraphicSelectType aSelectedType)
{
    TResourceGraphic::DoSetSize(aXPosition, aYPosition, aSizeMoveMode, aSelectedType);
    const QRect ext = GetExtent(aSelectedType);
    const QRect area = GetUsableDrawArea();
    const QRect r = fPosAndSize;
    QPoint p = ext.topLeft();
    int w = ext.width(), h = ext.height();
    if (fStretchHorizontal) {
        p.setX(r.x());
        w = r.width();
    } else if (IsLeftHandle(aSizeMoveMode)) {
        p.setX(aXPosition <= area.x() ? area.x() : std::min(aXPosition, Right(ext) - cMinItemWidth));
        w = Right(ext) - p.x();
    } else if (IsRightHandle(aSizeMoveMode)) {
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
    if (p == r.topLeft() && w == r.width() && h == r.height())
        return;
    TPageUpdateLockGuard pageLock(this);
    SetPosAndSize(QRect(p, QSize(w, h)));
}

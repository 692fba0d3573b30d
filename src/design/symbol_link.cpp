/*
 * Shows a page of a symbol library, and optionally a title above or below it, as one graphic on a
 * layout page. The link stores the library, the type and subtype pair and the title placement, and
 * looks the pages up again on each use. Measuring, drawing, animation and searches go through
 * those lookups, so they follow a change of library or pair without further work. The link's own
 * dataset list supplies the values, which lets several links share one library page. The design
 * library page behind the layout supplies automatic title placement and snap offsets.
 */
#include "design/symbol_link.h"
#include "platform/ui_text.h"
#include "design/design_library.h"
#include "design/library_kinds.h"
#include "design/library_services.h"
#include "design/resource_dataset.h"
#include "design/symbol_library.h"
#include "model/property_table.h"
#include "model/undo_recorder.h"
#include "platform/vesk_error.h"

#include <QCoreApplication>

namespace
{
// A missing recorder counts as not locked, so SetSymbolType still corrects the subtype when there
// is no recorder.
bool UndoLocked()
{
    TUndoRecorder* m = GetUndoRecorder();
    return m && m->IsLocked();
}

// Identities of the undo steps of the two setters.
const char cSetSymbolTypeIdentity = 0;
// The guards receive addresses: two separate objects give two different identities although both
// hold 0.
const char cSetSymbolSubTypeIdentity = 0;
} // namespace

TResourceGraphicSymbolLink::TResourceGraphicSymbolLink(TItem* aOwner)
    : TResourceGraphicBase(aOwner), fSymbolDatasetList(new TResourceDatasetList(this))
{
    // The result is dropped; the call is made only for its effect on the new list.
    fSymbolDatasetList->FindByDataAssignment(rdaTitle);
}

TResourceGraphicSymbolLink::~TResourceGraphicSymbolLink()
{
    // The list is owned, so it is detached and deleted here. The symbol library is only
    // referenced, so its reference is cleared and the library itself lives on.
    fSymbolDatasetList->SetOwner(nullptr);
    delete fSymbolDatasetList;
    fSymbolDatasetList = nullptr;
    ClearReference(fSymbolLibrary);
}

const TPropertyTable<TResourceGraphicSymbolLink>& TResourceGraphicSymbolLink::Properties()
{
    using C = TResourceGraphicSymbolLink;
    using P = TPropertyTable<C>;
    // Loading, saving, assigning and the setters all work from this table, so a new stored field
    // has to be added here. Only SymbolLibrary carries its update flags in the table; the setters
    // of the enum fields call ModifiedEx themselves.
    static const P table{
        P::Reference("SymbolLibrary", &C::fSymbolLibrary).Update(gufContentChange | gufCalculateNextAccess | gufRestartAnimation),
        P::Enum("SymbolType", &C::fSymbolType),
        P::Enum("SymbolSubType", &C::fSymbolSubType),
        P::Enum("SymbolInfo", &C::fSymbolInfo),
        P::Child("SymbolDatasetList", &C::fSymbolDatasetList),
    };
    return table;
}

TResourceGraphicSymbolLink* TResourceGraphicSymbolLink::CreateManual(TSymbolLibraryPage* aSymbolLibraryPage)
{
    TUndoLockGuard lock;
    // The unique_ptr owns the link until release(), so the exception below does not leak it.
    std::unique_ptr<TResourceGraphicSymbolLink> link(TItem::CreateManual<TResourceGraphicSymbolLink>(nullptr));
    link->SetSymbolInfo(siNone);
    // UpdateSymbol fails for a null page and for a page that belongs to no library.
    if (!link->UpdateSymbol(aSymbolLibraryPage))
        throw EVeskError(QStringLiteral("%1.CreateManual: Invalid Parameter").arg(link->ClassName()));
    if (link->fSymbolType == stSymbol) {
        // Animated symbols show their last image, the "on" image, until a value drives them.
        TGraphicUpdateFlags flags = gufRestartAnimation;
        // Runs before the loop, so the loop sees the datasets as this pass leaves them. The flags
        // need a variable because the parameter is a non-const reference.
        link->UpdateAnimation(0, link->fSymbolDatasetList, nullptr, flags);
        for (int i = 0; i < link->fSymbolDatasetList->Count(); ++i) {
            TResourceDataset* dataset = link->fSymbolDatasetList->Get(i);
            const TResourceMode mode = dataset->GetResourceMode();
            // Only datasets driven by a variable are switched to a static image; those in other
            // modes keep their mode.
            if (mode == rmVariableValue || mode == rmVariableDescription) {
                dataset->SetResourceMode(rmStaticImageType);
                dataset->SetStaticImageType(aitAnimationLastAndOn);
            }
        }
    }
    return link.release();
}

void TResourceGraphicSymbolLink::SetSymbolLibrary(TSymbolLibrary* aValue)
{
    Properties().Set(*this, &TResourceGraphicSymbolLink::fSymbolLibrary, aValue);
}

// Changes the type and, where needed, the subtype with it, both inside the section opened here. An
// unchanged type returns early without a notification.
void TResourceGraphicSymbolLink::SetSymbolType(TSymbolType aValue)
{
    TUndoSectionGuard section(this, nullptr, 0, &cSetSymbolTypeIdentity);
    if (!Properties().Set(*this, &TResourceGraphicSymbolLink::fSymbolType, aValue))
        return;
    // The old subtype stays if the new type also allows it; otherwise the first valid one in value
    // order replaces it. While the recorder is locked the subtype is left alone, so code working
    // under a lock, such as CreateManual, must set a fitting one itself.
    if (fSymbolLibrary && !UndoLocked()) {
        const TSymbolSubTypes valid = TSymbolLibrary::GetValidSymbolSubTypes(aValue);
        if (!valid.test(size_t(fSymbolSubType)))
            SetSymbolSubType(TSymbolLibrary::GetDefaultSymbolSubType(valid));
    }
    ModifiedEx(gufContentChange, false);
}

// Stores the value without checking it against the type, so the caller has to pass a subtype that
// fits.
void TResourceGraphicSymbolLink::SetSymbolSubType(TSymbolSubType aValue)
{
    TUndoSectionGuard section(this, nullptr, 0, &cSetSymbolSubTypeIdentity);
    if (Properties().Set(*this, &TResourceGraphicSymbolLink::fSymbolSubType, aValue))
        ModifiedEx(gufContentChange, false);
}

void TResourceGraphicSymbolLink::SetSymbolInfo(TSymbolInfo aValue)
{
    if (Properties().Set(*this, &TResourceGraphicSymbolLink::fSymbolInfo, aValue))
        ModifiedEx(gufContentChange, false);
}

// Both tests come before the guards and setters, so a failed call leaves the link unchanged.
bool TResourceGraphicSymbolLink::UpdateSymbol(TSymbolLibraryPage* aSymbolLibraryPage)
{
    if (!aSymbolLibraryPage)
        return false;
    TSymbolLibrary* library = aSymbolLibraryPage->GetSymbolLibrary();
    if (!library)
        return false;
    TPageUpdateLockGuard pageLock(this);
    TUndoSectionGuard section(this);
    // The library comes first because SetSymbolType checks the subtype only when one is set. The
    // subtype comes last, so the page's own value wins over any default that SetSymbolType has put
    // in.
    SetSymbolLibrary(library);
    SetSymbolType(aSymbolLibraryPage->SymbolType());
    SetSymbolSubType(aSymbolLibraryPage->SymbolSubType());
    return true;
}

// Null without a library or when FindPage finds no match. The callers here test for it.
TSymbolLibraryPage* TResourceGraphicSymbolLink::GetSymbolLibraryPage() const
{
    return fSymbolLibrary ? fSymbolLibrary->FindPage(fSymbolType, fSymbolSubType) : nullptr;
}

TSymbolLibraryPage* TResourceGraphicSymbolLink::GetTitleLibraryPage() const
{
    if (!fSymbolLibrary)
        return nullptr;
    // Goes by the resolved placement, so siAuto has already become a concrete choice. Values other
    // than top and bottom mean that no title is shown.
    switch (GetUsedSymbolInfo()) {
    case siTop: return fSymbolLibrary->FindPage(stTitle, sstTitleTop);
    case siBottom: return fSymbolLibrary->FindPage(stTitle, sstTitleBottom);
    default: return nullptr;
    }
}

// An explicit setting wins. For siAuto the design page decides by whether the link lies above, on
// or below the centre line; without a design page the title goes to the bottom.
TSymbolInfo TResourceGraphicSymbolLink::GetUsedSymbolInfo() const
{
    if (fSymbolInfo != siAuto)
        return fSymbolInfo;
    const TDesignLibraryPage* design = GetDesignLibraryPage();
    if (!design)
        return siBottom;
    const int y = PosAndSize().top();
    if (y < TSnapPoints::cCenterY)
        return design->TopAutoSymbolInfo();
    if (y == TSnapPoints::cCenterY)
        return design->CenterAutoSymbolInfo();
    return design->BottomAutoSymbolInfo();
}

// Null when the link is on no page, or when the page in use as background is not a design library
// page.
TDesignLibraryPage* TResourceGraphicSymbolLink::GetDesignLibraryPage() const
{
    TResourcePage* page = OwningPage();
    return page ? dynamic_cast<TDesignLibraryPage*>(page->UsedDesignLibraryPage()) : nullptr;
}

TDesignLibrary* TResourceGraphicSymbolLink::GetDesignLibrary() const
{
    // The layout page's background is a page of its design library.
    TDesignLibraryPage* design = GetDesignLibraryPage();
    return design ? design->GetDesignLibrary() : nullptr;
}

// Tells whether the link sits on a snap point and how far it must be moved for drawing. The offset
// is zeroed first, so it is defined even when the result is false.
bool TResourceGraphicSymbolLink::IsOnSnapPoint(QPoint& aOffset) const
{
    aOffset = QPoint(0, 0);
    const TDesignLibraryPage* design = GetDesignLibraryPage();
    if (!design)
        return false;
    const TSnapPoints snaps = design->GetSnapPoints();
    const QPoint position = PosAndSize().topLeft();
    if (!snaps.Contains(position))
        return false;
    aOffset = snaps.CalcOffset(position);
    // Positive design offsets push the symbol away from the centre. With a snap offset of (0, 0)
    // and a top offset of 3, a link above the centre gets y = -3; one exactly on the centre line
    // gets no extra shift on that axis.
    if (position.y() < TSnapPoints::cCenterY)
        aOffset.ry() -= design->TopSymbolVerticalOffset();
    else if (position.y() > TSnapPoints::cCenterY)
        aOffset.ry() += design->BottomSymbolVerticalOffset();
    if (position.x() < TSnapPoints::cCenterX)
        aOffset.rx() -= design->LeftSymbolHorizontalOffset();
    else if (position.x() > TSnapPoints::cCenterX)
        aOffset.rx() += design->RightSymbolHorizontalOffset();
    return true;
}

// Without a page the icon counts as 16 x 16, so the link still has an extent. The snap offset is
// not included; DoDraw adds it.
QRect TResourceGraphicSymbolLink::GetExtent(TGraphicSelectType) const
{
    int w = 16, h = 16;
    if (TSymbolLibraryPage* page = GetSymbolLibraryPage()) {
        const QRect area = page->GetUsableDrawArea();
        w = area.width();
        h = area.height();
    }
    if (fSymbolLibrary) {
        const TSymbolInfo used = GetUsedSymbolInfo();
        if (used == siTop || used == siBottom)
            h += fSymbolLibrary->TextHeight();
    }
    // The top left of the stored rectangle is the centre of the symbol. For an area of 84 x 76
    // with a title of 12 centred on (100, 100), the extent starts at (58, 56) and measures 84 x
    // 88.
    const QPoint centre = PosAndSize().topLeft();
    return QRect(centre.x() - w / 2, centre.y() - h / 2, w, h);
}

void TResourceGraphicSymbolLink::DoDraw(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage* aDrawingPage,
                                        TDrawParamData* aDrawParamData)
{
    TResourceGraphicBase::DoDraw(aOffset, aCanvas, aZLayer, aDrawingPage, aDrawParamData);
    QRect ext = GetExtent(gstAll);
    if (QPoint snapOffset; IsOnSnapPoint(snapOffset))
        ext.translate(snapOffset);
    TSymbolLibraryPage* page = GetSymbolLibraryPage();
    if (!page)
        return;
    const QRect area = page->GetUsableDrawArea();
    // Aligns the left edge of the usable area with the extent: with ext.left() 58, area.left() 6
    // and no offset, x is 52. The area's top is left out because icon and title have different
    // tops, each subtracted in its own call below.
    const QPoint p(ext.left() + aOffset.x() - area.left(), ext.top() + aOffset.y());
    TDrawParamData dsParam = TDrawParamData::CreateDataset(fSymbolDatasetList);
    TSymbolLibraryPage* title = GetTitleLibraryPage();
    if (!title) {
        page->DoDraw(QPoint(p.x(), p.y() - area.top()), aCanvas, zlIgnore, aDrawingPage, &dsParam);
        return;
    }
    const QRect titleArea = title->GetUsableDrawArea();
    TDrawParamData txParam = TDrawParamData::CreateText(fSymbolLibrary, GetDesignLibrary(), fSymbolDatasetList);
    if (title->SymbolSubType() == sstTitleTop) {
        // The title takes the top of the extent and the icon moves down by the title's height:
        // with a top of 56 and a title of 12, the icon area starts at 68.
        page->DoDraw(QPoint(p.x(), p.y() - area.top() + titleArea.height()), aCanvas, zlIgnore, aDrawingPage, &dsParam);
        title->DoDraw(QPoint(p.x(), p.y() - titleArea.top()), aCanvas, zlIgnore, aDrawingPage, &txParam);
    } else {
        page->DoDraw(QPoint(p.x(), p.y() - area.top()), aCanvas, zlIgnore, aDrawingPage, &dsParam);
        // The title starts where the icon area ends: with a top of 56 and an icon height of 76,
        // that is 132.
        title->DoDraw(QPoint(p.x(), p.y() - titleArea.top() + area.height()), aCanvas, zlIgnore, aDrawingPage, &txParam);
    }
}

// Each case leaves the switch by break rather than return, because the dataset list at the end has
// to receive every code as well.
void TResourceGraphicSymbolLink::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceGraphicBase::Notification(aCode, aSender, aItem, aCollection);
    switch (aCode) {
    case NotificationCode::CollectReferences:
        CollectReference(aSender, aCollection, fSymbolLibrary);
        break;
    case NotificationCode::CollectAffectedPages:
        // Without this test a null sender would equal a missing library or page and the layout
        // page would be reported as affected.
        if (aSender) {
            TDesignLibrary* design = GetDesignLibrary();
            // A settings entry counts only if it is for the design library in use behind this
            // link; title colours for other backgrounds do not change what is drawn here.
            auto* settings = dynamic_cast<TSymbolLibraryDesignSettings*>(aSender);
            if ((design && aSender == design) || (aSender == GetDesignLibraryPage() && aSender) || aSender == fSymbolLibrary ||
                aSender == GetSymbolLibraryPage() || (settings && design && settings->DesignLibrary() == design))
                AddAffectedPage(aCollection);
        }
        break;
    case NotificationCode::CollectAnalytics:
        if (fSymbolLibrary)
            if (const auto& collect = LibraryServices().CollectAnalyticsProperty)
                collect(VeskLibrary::aptSymbolLibrary, fSymbolLibrary->EditName(), 1);
        break;
    case NotificationCode::ReferenceRemoved:
        // aItem is the replacement. If it is null or not a symbol library, the cast gives null and
        // the link ends up without a library.
        if (aSender && aSender == fSymbolLibrary)
            SetSymbolLibrary(dynamic_cast<TSymbolLibrary*>(aItem));
        break;
    default:
        break;
    }
    fSymbolDatasetList->Notification(aCode, aSender, aItem, aCollection);
}

void TResourceGraphicSymbolLink::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceGraphicBase::LoadFromJSON(aJSON, aLoader);
    LibraryKinds::ReadRequiredEnum<TSymbolType>(this, aJSON, "SymbolType");
    LibraryKinds::ReadRequiredEnum<TSymbolSubType>(this, aJSON, "SymbolSubType");
    // The table works on the fields through member pointers, so the subtype correction in
    // SetSymbolType does not run and the pair stays as it was read.
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceGraphicSymbolLink::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceGraphicBase::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TResourceGraphicSymbolLink::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // A source of another class skips the table, but the base class still gets its chance to copy
    // what it can.
    if (auto* source = dynamic_cast<TResourceGraphicSymbolLink*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceGraphicBase::Assign(aSource, aFlags, aCloneList);
}

QString TResourceGraphicSymbolLink::GetCategory() const
{
    return TUiText::tr("Symbol");
}

// With aExecute false this only answers whether the source could be applied. A matching class is
// enough for a yes, while setting the library needs an actual library object. The base class and
// the dataset list are always asked too, since one source may suit more than one of them.
bool TResourceGraphicSymbolLink::DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass)
{
    TPageUpdateLockGuard pageLock(this);
    TUndoSectionGuard section(this);
    bool result = TResourceGraphicBase::DoApply(aExecute, aSource, aSourceClass);
    auto* library = dynamic_cast<TSymbolLibrary*>(aSource);
    if (library || (aSourceClass && aSourceClass->inherits(&TSymbolLibrary::staticMetaObject))) {
        result = true;
        if (aExecute && library)
            SetSymbolLibrary(library);
    }
    if (fSymbolDatasetList->DoApply(aExecute, aSource, aSourceClass))
        result = true;
    return result;
}

// The modes depend on the graphics of the icon page. The title page adds its own only for the
// title dataset, and a null dataset never reaches it.
void TResourceGraphicSymbolLink::AddValidResourceModes(TResourceDataset* aDataset, TResourceModes& aModes)
{
    if (TSymbolLibraryPage* page = GetSymbolLibraryPage())
        page->ResourceGraphics()->AddValidResourceModes(aDataset, aModes);
    if (aDataset && aDataset->DataAssignment() == rdaTitle)
        if (TSymbolLibraryPage* title = GetTitleLibraryPage())
            title->ResourceGraphics()->AddValidResourceModes(aDataset, aModes);
}

// The list argument is ignored in favour of the link's own. Only the icon page is animated; title
// pages accept no animation.
quint32 TResourceGraphicSymbolLink::UpdateAnimation(quint32 aTick, TResourceDatasetList*, TResourcePage* aPage,
                                                    TGraphicUpdateFlags& aUpdateFlags)
{
    TSymbolLibraryPage* page = GetSymbolLibraryPage();
    if (!page)
        return 0;
    // The link's own datasets drive the shared page.
    return page->ResourceGraphics()->UpdateAnimation(aTick, fSymbolDatasetList, aPage, aUpdateFlags);
}

// Searches the link itself, then the icon page, then the title page, and returns the first match.
// The result may belong to a shared library page, so changing it would affect other links that
// show that page.
TResourceGraphic* TResourceGraphicSymbolLink::FindByDynamicDataAssignment(TResourceDataAssignment aDynamicDataAssignment,
                                                                          const QMetaObject* aResourceGraphicClass)
{
    if (TResourceGraphic* found = TResourceGraphicBase::FindByDynamicDataAssignment(aDynamicDataAssignment, aResourceGraphicClass))
        return found;
    if (TSymbolLibraryPage* page = GetSymbolLibraryPage())
        if (TResourceGraphic* found = page->ResourceGraphics()->FindByDynamicDataAssignment(aDynamicDataAssignment, aResourceGraphicClass))
            return found;
    if (TSymbolLibraryPage* title = GetTitleLibraryPage())
        return title->ResourceGraphics()->FindByDynamicDataAssignment(aDynamicDataAssignment, aResourceGraphicClass);
    return nullptr;
}

// Reports the icon page only, never the title page, and null when there is none.
TResourcePage* TResourceGraphicSymbolLink::ShownLibraryPage() const
{
    return GetSymbolLibraryPage();
}

/*
 * Implements the background design library, which holds a page for each valid pair of tile type
 * and tile info. GetValidTileInfos decides which pairs exist, and CreateMissingPages fills the
 * gaps both in a new library and after a load. The property tables carry setting, loading, saving
 * and copying of the plain fields, while a page's two kinds are handled by hand. A changed page
 * reports itself as modified; a change to the library's offsets or colour updates the pages it
 * affects.
 */
#include "design/design_library.h"
#include "platform/ui_text.h"
#include "design/library_kinds.h"
#include "design/library_services.h"
#include "model/colors.h"
#include "model/library_search.h"
#include "model/property_table.h"
#include "model/repository.h"
#include "model/undo_recorder.h"
#include "platform/vesk_error.h"

#include <QCoreApplication>
#include <QPainter>

namespace
{

// Tells the shared LibraryKinds templates how to read the two kinds of a page, so that searching,
// creating and sorting pages need no code of their own here.
const LibraryKinds::TKindPair<TDesignLibraryPage, TTileType, TTileInfo> cKinds{&TDesignLibraryPage::TileType,
                                                                                 &TDesignLibraryPage::TileInfo};

// The values an automatic symbol info may resolve to; SetAutoSymbolInfo drops all others.
bool IsFixedSymbolInfo(TSymbolInfo aValue)
{
    return aValue == siNone || aValue == siTop || aValue == siBottom;
}
} // namespace

// Title of a data slot for which no other was given. Only the title slot differs between icon and
// background libraries.
QString DefaultDataTitleOf(TResourceDataAssignment aSlot, bool aIconLibrary)
{
    switch (aSlot) {
    case rdaTitle:
        return aIconLibrary ? TUiText::tr("Icontitel")
                            : TUiText::tr("Zusatzinfo");
    case rdaValue0:
        return TUiText::tr("Iconzustand");
    default:
        // The number is the distance from rdaValue0, so the slot three after it reads "Wert #3".
        // This needs the value slots to be consecutive in the enum.
        if (int(aSlot) >= rdaValue1 && int(aSlot) <= rdaValue9)
            return TUiText::tr("Wert #%1").arg(int(aSlot) - rdaValue0);
        return TResourceLibrary::UnknownDataTitle();
    }
}

// TDesignLibraryPage -----------------------------------------------------------------

TDesignLibraryPage::TDesignLibraryPage(TItem* aOwner) : TResourceLibraryPage(aOwner) {}

// The table is built once, at first use. A field listed here takes part in Set, Load, Save and
// Assign alike, and the quoted names appear in saved files, so changing one loses the value in
// files already written.
const TPropertyTable<TDesignLibraryPage>& TDesignLibraryPage::Properties()
{
    using C = TDesignLibraryPage;
    using P = TPropertyTable<C>;
    // "TileType" and "TileInfo" come first and are read by hand (a missing one fails the load).
    static const P table{
        P::Integer("TopSymbolVerticalOffset", &C::fTopSymbolVerticalOffset),
        P::Integer("BottomSymbolVerticalOffset", &C::fBottomSymbolVerticalOffset),
        P::Integer("LeftSymbolHorizontalOffset", &C::fLeftSymbolHorizontalOffset),
        P::Integer("RightSymbolHorizontalOffset", &C::fRightSymbolHorizontalOffset),
        P::Enum("TopAutoSymbolInfo", &C::fTopAutoSymbolInfo),
        P::Enum("CenterAutoSymbolInfo", &C::fCenterAutoSymbolInfo),
        P::Enum("BottomAutoSymbolInfo", &C::fBottomAutoSymbolInfo),
    };
    return table;
}

// Makes a page of the given kinds. The fields are written directly, without setters, so nothing is
// reported as modified, and the guard keeps the undo lock until the return.
TDesignLibraryPage* TDesignLibraryPage::CreateManual(TTileType aTileType, TTileInfo aTileInfo)
{
    TUndoLockGuard lock;
    auto* page = TItem::CreateManual<TDesignLibraryPage>(nullptr);
    page->fTileType = aTileType;
    page->fTileInfo = aTileInfo;
    page->fTopAutoSymbolInfo = siTop;
    page->fCenterAutoSymbolInfo = siBottom;
    page->fBottomAutoSymbolInfo = siBottom;
    return page;
}

// Shared by the four offset setters. Set returns whether the value changed, so assigning the same
// offset again triggers no redraw.
void TDesignLibraryPage::SetOffset(qint32 TDesignLibraryPage::*aField, qint32 aValue)
{
    if (Properties().Set(*this, aField, aValue))
        ModifiedEx(gufContentChange, false);
}

void TDesignLibraryPage::SetTopSymbolVerticalOffset(qint32 aValue) { SetOffset(&TDesignLibraryPage::fTopSymbolVerticalOffset, aValue); }
void TDesignLibraryPage::SetBottomSymbolVerticalOffset(qint32 aValue) { SetOffset(&TDesignLibraryPage::fBottomSymbolVerticalOffset, aValue); }
void TDesignLibraryPage::SetLeftSymbolHorizontalOffset(qint32 aValue) { SetOffset(&TDesignLibraryPage::fLeftSymbolHorizontalOffset, aValue); }
void TDesignLibraryPage::SetRightSymbolHorizontalOffset(qint32 aValue) { SetOffset(&TDesignLibraryPage::fRightSymbolHorizontalOffset, aValue); }

// Shared by the three setters below. A value that is not fixed is ignored without a message and
// the old one stays.
void TDesignLibraryPage::SetAutoSymbolInfo(TSymbolInfo TDesignLibraryPage::*aField, TSymbolInfo aValue)
{
    if (!IsFixedSymbolInfo(aValue))
        return; // a background decides for its icons; "automatic" would refer to itself
    if (Properties().Set(*this, aField, aValue))
        ModifiedEx(gufContentChange, false);
}

void TDesignLibraryPage::SetTopAutoSymbolInfo(TSymbolInfo aValue) { SetAutoSymbolInfo(&TDesignLibraryPage::fTopAutoSymbolInfo, aValue); }
void TDesignLibraryPage::SetCenterAutoSymbolInfo(TSymbolInfo aValue) { SetAutoSymbolInfo(&TDesignLibraryPage::fCenterAutoSymbolInfo, aValue); }
void TDesignLibraryPage::SetBottomAutoSymbolInfo(TSymbolInfo aValue) { SetAutoSymbolInfo(&TDesignLibraryPage::fBottomAutoSymbolInfo, aValue); }

// The range tests here and below depend on the order of the enumerators in TTileType; a tile type
// inserted or moved there changes the answers.
bool TDesignLibraryPage::HasTopSymbol() const { return fTileType >= ttOneTileLeftTwoTilesRight && fTileType <= ttFourTiles; }
bool TDesignLibraryPage::HasBottomSymbol() const { return HasTopSymbol(); }
bool TDesignLibraryPage::HasCenterSymbol() const { return fTileType <= ttTwoTilesLeftOneTileRight; }
// The two excluded layouts have all their tiles centred across the width, at x = 2 in
// GetSnapPoints, so neither has a left or a right tile.
bool TDesignLibraryPage::HasLeftSymbol() const
{
    return fTileType <= ttFourTiles && fTileType != ttOneBigTile && fTileType != ttOneTileTopOneTileBottom;
}
bool TDesignLibraryPage::HasRightSymbol() const { return HasLeftSymbol(); }

// Returns the tile centres of the layout, given in quarters of the usable area. In an area of 400
// by 200, cell {1, 2} becomes (100, 100) and {3, 1} becomes (300, 50).
TSnapPoints TDesignLibraryPage::GetSnapPoints() const
{
    const TDesignLibrary* library = GetDesignLibrary();
    // A page outside a design library works with offsets of 0.
    TSnapPoints points = library ? TSnapPoints(library->HorizontalOffset(), library->VerticalOffset()) : TSnapPoints(0, 0);
    const QRect area = GetUsableDrawArea();
    const int w = area.width(), h = area.height();
    auto add = [&](std::initializer_list<QPoint> aCells) {
        // Multiplied before dividing, as c.x() / 4 alone would be 0 in integers.
        for (const QPoint& c : aCells)
            points.Add(QPoint(w * c.x() / 4, h * c.y() / 4));
    };
    switch (fTileType) {
    case ttOneBigTile: add({{2, 2}}); break;
    case ttOneTileLeftOneTileRight: add({{1, 2}, {3, 2}}); break;
    case ttOneTileLeftTwoTilesRight: add({{1, 2}, {3, 1}, {3, 3}}); break;
    case ttTwoTilesLeftOneTileRight: add({{1, 1}, {1, 3}, {3, 2}}); break;
    case ttOneTileTopOneTileBottom: add({{2, 1}, {2, 3}}); break;
    case ttOneTileTopTwoTilesBottom: add({{2, 1}, {1, 3}, {3, 3}}); break;
    case ttTwoTilesTopOneTileBottom: add({{1, 1}, {3, 1}, {2, 3}}); break;
    case ttFourTiles: add({{1, 1}, {3, 1}, {1, 3}, {3, 3}}); break;
    default: break;
    }
    // Tile types without a case, such as ttScreensaver, return the offsets but no points.
    return points;
}

// Null when the page has no owner or one of another class, so callers test the result.
TDesignLibrary* TDesignLibraryPage::GetDesignLibrary() const
{
    return dynamic_cast<TDesignLibrary*>(Owner());
}

// The kinds are read apart from the table because they decide which page this is; the library
// looks its pages up by them.
void TDesignLibraryPage::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceLibraryPage::LoadFromJSON(aJSON, aLoader);
    LibraryKinds::LoadKinds(this, aJSON, "TileType", fTileType, "TileInfo", fTileInfo);
    Properties().Load(*this, aJSON, aLoader);
}

void TDesignLibraryPage::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceLibraryPage::SaveToJSON(aJSON, aParams);
    LibraryKinds::SaveKinds(aJSON, "TileType", fTileType, "TileInfo", fTileInfo);
    Properties().Save(*this, aJSON, aParams);
}

// The kinds are not in the property table and have to be copied here. A source of another class
// still goes to the base class, which copies what it can.
void TDesignLibraryPage::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TDesignLibraryPage*>(aSource)) {
        fTileType = source->fTileType;
        fTileInfo = source->fTileInfo;
        Properties().Assign(*this, *source, aFlags, aCloneList);
    }
    TResourceLibraryPage::Assign(aSource, aFlags, aCloneList);
}

void TDesignLibraryPage::GetNameAndHint(QString& aName, QString& aHint) const
{
    aName = TileTypeName(fTileType);
    aHint = TileInfoName(fTileInfo);
}

bool TDesignLibraryPage::MatchesFilter(const QStringList& aWords) const
{
    // Name, category, display names, then the keywords of layout and content.
    return LibraryPageMatches(this, aWords, TileTypeSearchText(fTileType), TileInfoSearchText(fTileInfo));
}

// Without a library the null colour turns into black.
TColor TDesignLibraryPage::GetBackgroundColor() const
{
    TDesignLibrary* library = GetDesignLibrary();
    return LibraryKinds::ColorOrBlack(library ? library->GetBackgroundColor() : nullptr);
}

// The graphics of the requested layer are drawn over the base class's background in list order, so
// a later one covers an earlier one. Those of other layers wait for the call with their own layer.
void TDesignLibraryPage::DoDrawBackground(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage* aDrawingPage,
                                          TDrawParamData* aDrawParamData)
{
    TResourceLibraryPage::DoDrawBackground(aOffset, aCanvas, aZLayer, aDrawingPage, aDrawParamData);
    TResourceGraphic* graphics = ResourceGraphics();
    for (int i = 0; graphics && i < graphics->Count(); ++i) {
        TResourceGraphic* item = graphics->Get(i);
        if (item->IsZLayer(aZLayer))
            item->DoDraw(aOffset, aCanvas, aZLayer, aDrawingPage, aDrawParamData);
    }
}

// TDesignLibrary ---------------------------------------------------------------------

TDesignLibrary::TDesignLibrary(TItem* aOwner) : TResourceLibrary(aOwner) {}

// Gives up the reference to the colour while the library's own fields still exist.
TDesignLibrary::~TDesignLibrary()
{
    ClearReference(fBackgroundColor);
}

const TPropertyTable<TDesignLibrary>& TDesignLibrary::Properties()
{
    using C = TDesignLibrary;
    using P = TPropertyTable<C>;
    // The colour is a reference to another item and carries its own update flags, which also
    // include the children, since the pages take their background from it.
    static const P table{
        P::Integer("HorizontalOffset", &C::fHorizontalOffset),
        P::Integer("VerticalOffset", &C::fVerticalOffset),
        P::Reference("BackgroundColor", &C::fBackgroundColor).Update(gufContentChange | gufChildren),
    };
    return table;
}

// A library made in code starts with all its pages, so the editor finds one for each valid pair.
TDesignLibrary* TDesignLibrary::CreateManual()
{
    TUndoLockGuard lock;
    auto* library = TItem::CreateManual<TDesignLibrary>(nullptr);
    library->CreateMissingPages();
    return library;
}

// The offsets have no effect on the library itself but go into the snap points of its pages, so
// the affected pages are updated instead of the library alone.
void TDesignLibrary::SetHorizontalOffset(qint32 aValue)
{
    if (Properties().Set(*this, &TDesignLibrary::fHorizontalOffset, aValue))
        UpdateAffectedPages(this, this, gufContentChange);
}

void TDesignLibrary::SetVerticalOffset(qint32 aValue)
{
    if (Properties().Set(*this, &TDesignLibrary::fVerticalOffset, aValue))
        UpdateAffectedPages(this, this, gufContentChange);
}

// Not const, because a library without a colour gets its default one here and keeps it in
// fBackgroundColor.
TResourceColor* TDesignLibrary::GetBackgroundColor()
{
    return LibraryKinds::DefaultColor(this, fBackgroundColor, 0);
}

void TDesignLibrary::SetBackgroundColor(TResourceColor* aValue)
{
    if (Properties().Set(*this, &TDesignLibrary::fBackgroundColor, aValue))
        UpdateAffectedPages(this, this, gufContentChange);
}

// The tile infos allowed for a tile type, as a bit set. Together they make 23 pairs: 2 types with
// 3, 5 with 2, four tiles with 3 and the screensaver with 4. Allowing a new pair here makes
// CreateMissingPages add its page to libraries loaded later.
TTileInfos TDesignLibrary::GetValidTileInfos(TTileType aTileType)
{
    switch (aTileType) {
    case ttOneBigTile:
    case ttOneTileLeftOneTileRight:
        return TileInfoBit(tiNone) | TileInfoBit(tiTop) | TileInfoBit(tiBottom);
    case ttOneTileLeftTwoTilesRight:
    case ttTwoTilesLeftOneTileRight:
    case ttOneTileTopOneTileBottom:
    case ttOneTileTopTwoTilesBottom:
    case ttTwoTilesTopOneTileBottom:
        return TileInfoBit(tiNone) | TileInfoBit(tiCenter);
    case ttFourTiles:
        return TileInfoBit(tiNone) | TileInfoBit(tiCenter) | TileInfoBit(tiCenterSmall);
    case ttScreensaver:
        return TileInfoBit(tiSimple) | TileInfoBit(tiWeather) | TileInfoBit(tiDateTime) | TileInfoBit(tiUser);
    }
    // A value outside the enum allows nothing, for which GetDefaultTileInfo returns tiNone.
    return 0;
}

// Picks the member with the lowest ordinal. The screensaver's set lacks tiNone, so its default is
// whichever of its four infos comes first in the enum.
TTileInfo TDesignLibrary::GetDefaultTileInfo(TTileInfos aTileInfos)
{
    for (int i = 0; i < cTileInfoCount; ++i)
        if (aTileInfos & TileInfoBit(TTileInfo(i)))
            return TTileInfo(i);
    return tiNone;
}

TDesignLibraryPage* TDesignLibrary::FindPage(TTileType aTileType, TTileInfo aTileInfo) const
{
    return LibraryKinds::FindPage(*this, cKinds, aTileType, aTileInfo);
}

// Goes through the combinations of both kinds and leaves out those GetValidTileInfos does not
// allow.
void TDesignLibrary::CreateMissingPages()
{
    LibraryKinds::CreateMissingPages(*this, cKinds, cTileTypeCount, cTileInfoCount, [](TTileType aType, TTileInfo aInfo) {
        return (GetValidTileInfos(aType) & TileInfoBit(aInfo)) != 0;
    });
}

// An equivalent page or library found by its kinds comes first; the general search runs only when
// there is none.
TItem* TDesignLibrary::FindByParams(const TFindParams& aParams)
{
    if (TItem* same = LibraryKinds::FindEquivalent(this, aParams))
        return same;
    return TResourceLibrary::FindByParams(aParams);
}

// After the base class, answers the analytics request and then lets LibraryKinds follow what
// happens to the referenced colour.
void TDesignLibrary::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceLibrary::Notification(aCode, aSender, aItem, aCollection);
    // The collector is optional. A library reports its name twice, as a screensaver and as a
    // background design, since its pages serve both.
    if (aCode == NotificationCode::CollectAnalytics) {
        if (const auto& collect = LibraryServices().CollectAnalyticsProperty) {
            collect(VeskLibrary::aptScreenSaver, EditName(), 0);
            collect(VeskLibrary::aptDesignLibrary, EditName(), 0);
        }
    }
    // The setter is passed as a function so that a colour replaced by a notification takes the
    // same path as one set in code, including the update of the pages.
    LibraryKinds::NotifyColor(
        this, fBackgroundColor, [this](TResourceColor* aColor) { SetBackgroundColor(aColor); }, aCode, aSender, aItem,
        aCollection);
}

void TDesignLibrary::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceLibrary::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
    // Must follow the load of the children, so that only pairs absent from the file get a new
    // page.
    CreateMissingPages();
}

void TDesignLibrary::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceLibrary::SaveToJSON(aJSON, aParams);
    // Written through the getter: a library without a colour saves the transparent one.
    const_cast<TDesignLibrary*>(this)->GetBackgroundColor();
    // Runs after the getter call, which may just have filled fBackgroundColor.
    Properties().Save(*this, aJSON, aParams);
}

void TDesignLibrary::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TDesignLibrary*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceLibrary::Assign(aSource, aFlags, aCloneList);
}

// The window layer supplies the menu; without that service the result is null.
QObject* TDesignLibrary::GetLibraryMenuParent() const
{
    const auto& menu = LibraryServices().DesignLibraryMenu;
    return menu ? menu() : nullptr;
}

QString TDesignLibrary::GetCategory() const
{
    return TUiText::tr("Hintergrunddesign");
}
QString TDesignLibrary::GetDefaultName() const { return TUiText::tr("Neues Hintergrunddesign"); }

int TDesignLibrary::Compare(TResourceItem* aItem1, TResourceItem* aItem2) const
{
    return LibraryKinds::ComparePages(cKinds, aItem1, aItem2);
}

// Has to name the class that AcceptsLoadedChild demands, or pages made here would be refused when
// loaded again.
const QMetaObject* TDesignLibrary::GetChildItemClass() const { return &TDesignLibraryPage::staticMetaObject; }

QString TDesignLibrary::DefaultDataTitle(TResourceDataAssignment aSlot) const
{
    // False selects the background wording, so the title slot reads "Zusatzinfo" rather than
    // "Icontitel".
    return DefaultDataTitleOf(aSlot, false);
}

bool TDesignLibrary::AcceptsLoadedChild(const TResourceItem* aItem) const
{
    // Typed access relies on it.
    return aItem->InheritsClass(&TDesignLibraryPage::staticMetaObject);
}

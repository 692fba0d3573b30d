/*
 * Keeps a library of icons: one page per valid pair of symbol type and subtype, and beside the
 * pages a list of settings with the text colours to use for each design library. Creating or
 * loading a library ends with CreateMissingPages, so later code can count on the full set of
 * kinds. A page asks its owning library for background colour and drawing area;
 * TDrawParamData::CreateText reads the colours from the settings list. Removed colours and design
 * libraries arrive as notifications, which the library passes on to the list by hand because the
 * list is not one of its pages.
 */
#include "design/symbol_library.h"
#include "platform/ui_text.h"
#include "design/library_kinds.h"
#include "design/library_services.h"
#include "model/document_reader.h"
#include "model/library_search.h"
#include "model/property_table.h"
#include "model/repository.h"
#include "model/undo_recorder.h"
#include "platform/vesk_error.h"

#include <QCoreApplication>

namespace
{

// The two getters by which the shared library code reads a page's kind. Finding, completing and
// sorting pages all use this pair, so they agree on what makes two pages the same kind.
const LibraryKinds::TKindPair<TSymbolLibraryPage, TSymbolType, TSymbolSubType> cKinds{&TSymbolLibraryPage::SymbolType,
                                                                                        &TSymbolLibraryPage::SymbolSubType};

// The display is 176 x 184; the icon or text area is centred in it.
constexpr int cDisplayWidth = 176;
constexpr int cDisplayHeight = 184;
} // namespace

// Looks the settings up without creating an entry, so drawing does not change the document.
// Without a symbol library or a matching entry the colours stay as TDrawParamData presets them;
// the dataset list is set in either case.
TDrawParamData TDrawParamData::CreateText(TSymbolLibrary* aSymbolLibrary, TDesignLibrary* aDesignLibrary, TResourceDatasetList* aDatasetList)
{
    TDrawParamData d;
    d.fDatasetList = aDatasetList;
    if (aSymbolLibrary && aSymbolLibrary->SettingsList())
        if (TSymbolLibraryDesignSettings* settings = aSymbolLibrary->SettingsList()->FindByDesignLibrary(aDesignLibrary, false)) {
            d.fDrawColor = settings->TextInfoColor();
            d.fDisabledDrawColor = settings->TextDisabledColor();
            d.fDrawBackgroundColor = settings->TextInfoBackgroundColor();
        }
    return d;
}

// TSymbolLibraryPage -----------------------------------------------------------------

TSymbolLibraryPage::TSymbolLibraryPage(TItem* aOwner) : TResourceLibraryPage(aOwner) {}

// The page is returned without an owner, so the caller has to add it to a library or free it. The
// kind is written straight to the fields, under the undo lock, as part of making the page.
TSymbolLibraryPage* TSymbolLibraryPage::CreateManual(TSymbolType aSymbolType, TSymbolSubType aSymbolSubType)
{
    TUndoLockGuard lock;
    auto* page = TItem::CreateManual<TSymbolLibraryPage>(nullptr);
    page->fSymbolType = aSymbolType;
    page->fSymbolSubType = aSymbolSubType;
    return page;
}

// Looks at the direct owner only. The result is null for a page that stands alone or belongs to
// something else, and callers have to check for that.
TSymbolLibrary* TSymbolLibraryPage::GetSymbolLibrary() const
{
    // The meta-objects' class chain answers as a dynamic_cast would, without
    // its type-name comparisons: thumbnails ask several times each.
    TItem* owner = Owner();
    return owner && owner->InheritsClass(&TSymbolLibrary::staticMetaObject) ? static_cast<TSymbolLibrary*>(owner) : nullptr;
}

// Title pages do not match by their type's keywords; MatchSubTypeKeywords makes no such exception.
bool TSymbolLibraryPage::MatchSymbolTypeKeywords(const QStringList& aSearchWords) const
{
    return fSymbolType != stTitle && AnyKeywordContainsWord(SymbolTypeKeywords(fSymbolType), UpperCaseWords(aSearchWords));
}

bool TSymbolLibraryPage::MatchSubTypeKeywords(const QStringList& aSearchWords) const
{
    return AnyKeywordContainsWord(SymbolSubTypeKeywords(fSymbolSubType), UpperCaseWords(aSearchWords));
}

void TSymbolLibraryPage::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceLibraryPage::LoadFromJSON(aJSON, aLoader);
    // SaveToJSON writes the kind under these two names; change them in both places together or
    // saved kinds are no longer read back.
    LibraryKinds::LoadKinds(this, aJSON, "SymbolType", fSymbolType, "SymbolSubType", fSymbolSubType);
}

void TSymbolLibraryPage::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceLibraryPage::SaveToJSON(aJSON, aParams);
    LibraryKinds::SaveKinds(aJSON, "SymbolType", fSymbolType, "SymbolSubType", fSymbolSubType);
}

void TSymbolLibraryPage::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // A source of another class skips the kind and hands over only what the base class can copy.
    // The kind is set first, so the base class's part already runs with the new one.
    if (auto* source = dynamic_cast<TSymbolLibraryPage*>(aSource)) {
        fSymbolType = source->fSymbolType;
        fSymbolSubType = source->fSymbolSubType;
    }
    TResourceLibraryPage::Assign(aSource, aFlags, aCloneList);
}

void TSymbolLibraryPage::GetNameAndHint(QString& aName, QString& aHint) const
{
    aName = SymbolTypeName(fSymbolType);
    aHint = SymbolSubTypeName(fSymbolSubType);
}

bool TSymbolLibraryPage::MatchesFilter(const QStringList& aWords) const
{
    // Name, category, display names, then the category's and the kind's
    // keywords, over texts upper-cased once per program run.
    return LibraryPageMatches(this, aWords, SymbolTypeSearchText(fSymbolType), SymbolSubTypeSearchText(fSymbolSubType));
}

// Pages of one library share its preview colour; a page outside a symbol library passes null on to
// ColorOrBlack.
TColor TSymbolLibraryPage::GetBackgroundColor() const
{
    TSymbolLibrary* library = GetSymbolLibrary();
    return LibraryKinds::ColorOrBlack(library ? library->GetPreviewBackgroundColor() : nullptr);
}

// A title page takes a text only while it has no graphics: a count of 0 allows it, a count of 1
// does not. Pages of other types have no such limit.
bool TSymbolLibraryPage::CanAddText() const
{
    return !(fSymbolType == stTitle && ResourceGraphics() && ResourceGraphics()->Count() > 0);
}

// Title pages use the library's text size, others its icon size. An area of 100 x 80 starts at
// (38, 52), from (176 - 100) / 2 and (184 - 80) / 2. An odd width of 101 would leave 37 pixels on
// the left and 38 on the right, which is why SetSize stores even numbers.
QRect TSymbolLibraryPage::GetUsableDrawArea() const
{
    TSymbolLibrary* library = GetSymbolLibrary();
    if (!library)
        return TResourceLibraryPage::GetUsableDrawArea();
    const int width = fSymbolType == stTitle ? library->TextWidth() : library->SymbolWidth();
    const int height = fSymbolType == stTitle ? library->TextHeight() : library->SymbolHeight();
    return QRect((cDisplayWidth - width) / 2, (cDisplayHeight - height) / 2, width, height);
}

// TSymbolLibraryDesignSettings -------------------------------------------------------

TSymbolLibraryDesignSettings::TSymbolLibraryDesignSettings(TItem* aOwner) : TResourceItem(aOwner) {}

// Gives up each reference the entry holds. A new reference field needs its line here as well as in
// Properties, HasReferences and both branches of Notification.
TSymbolLibraryDesignSettings::~TSymbolLibraryDesignSettings()
{
    ClearReference(fDesignLibrary);
    ClearReference(fTextInfoColor);
    ClearReference(fTextDisabledColor);
    ClearReference(fTextInfoBackgroundColor);
}

// Setters, loading, saving and Assign all work from this one table, built on first use, so a field
// listed here takes part in all of them.
const TPropertyTable<TSymbolLibraryDesignSettings>& TSymbolLibraryDesignSettings::Properties()
{
    using C = TSymbolLibraryDesignSettings;
    using P = TPropertyTable<C>;
    static const P table{
        P::Reference("DesignLibrary", &C::fDesignLibrary).Update(gufContentChange),
        P::Reference("TextInfoColor", &C::fTextInfoColor).Update(gufContentChange),
        P::Reference("TextDisabledColor", &C::fTextDisabledColor).Update(gufContentChange),
        P::Reference("TextInfoBackgroundColor", &C::fTextInfoBackgroundColor).Update(gufContentChange),
    };
    return table;
}

// Returned without an owner; FindByDesignLibrary puts it into the list. A null design library is
// accepted and gives an entry that HasReferences reports as unused until a colour is set.
TSymbolLibraryDesignSettings* TSymbolLibraryDesignSettings::CreateManual(TDesignLibrary* aDesignLibrary)
{
    TUndoLockGuard lock;
    auto* settings = TItem::CreateManual<TSymbolLibraryDesignSettings>(nullptr);
    settings->SetReference(settings->fDesignLibrary, aDesignLibrary, 0, false);
    return settings;
}

void TSymbolLibraryDesignSettings::SetDesignLibrary(TDesignLibrary* aValue)
{
    Properties().Set(*this, &TSymbolLibraryDesignSettings::fDesignLibrary, aValue);
}

// Tells the pages of the owning library to redraw. With aAlways false an entry without a design
// library stays quiet: its info text colour updates the pages, its disabled and background colours
// do not. The colour setters call this only when the table reports a change, and an entry outside
// a library updates nothing.
void TSymbolLibraryDesignSettings::ColorChanged(bool aAlways)
{
    if (!aAlways && !fDesignLibrary)
        return;
    if (TSymbolLibrary* library = GetSymbolLibrary())
        UpdateAffectedPages(library, this, gufContentChange);
}

void TSymbolLibraryDesignSettings::SetTextInfoColor(TResourceColor* aValue)
{
    if (Properties().Set(*this, &TSymbolLibraryDesignSettings::fTextInfoColor, aValue))
        ColorChanged(true);
}

void TSymbolLibraryDesignSettings::SetTextDisabledColor(TResourceColor* aValue)
{
    if (Properties().Set(*this, &TSymbolLibraryDesignSettings::fTextDisabledColor, aValue))
        ColorChanged(false);
}

void TSymbolLibraryDesignSettings::SetTextInfoBackgroundColor(TResourceColor* aValue)
{
    if (Properties().Set(*this, &TSymbolLibraryDesignSettings::fTextInfoBackgroundColor, aValue))
        ColorChanged(false);
}

// Decides whether RemoveUnusedSettings keeps an entry. A design library without any colour is
// enough to keep it.
bool TSymbolLibraryDesignSettings::HasReferences() const
{
    return fDesignLibrary || fTextInfoColor || fTextDisabledColor || fTextInfoBackgroundColor;
}

// The direct owner of an entry is the settings list, so the search has to go further up than
// TSymbolLibraryPage::GetSymbolLibrary does.
TSymbolLibrary* TSymbolLibraryDesignSettings::GetSymbolLibrary() const
{
    return FindOwnerOfClass<TSymbolLibrary>();
}

void TSymbolLibraryDesignSettings::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceItem::Notification(aCode, aSender, aItem, aCollection);
    if (aCode == NotificationCode::CollectReferences) {
        CollectReference(aSender, aCollection, fDesignLibrary);
        CollectReference(aSender, aCollection, fTextInfoColor);
        CollectReference(aSender, aCollection, fTextDisabledColor);
        CollectReference(aSender, aCollection, fTextInfoBackgroundColor);
    } else if (aCode == NotificationCode::ReferenceRemoved && aSender) {
        // These are separate tests, not an else chain, because one colour can serve several
        // fields: if info and disabled text share it, both get the replacement. A replacement that
        // is null or of the wrong class becomes null through dynamic_cast and empties the field.
        // The check of aSender above keeps a null sender from matching empty fields.
        if (aSender == fDesignLibrary)
            SetDesignLibrary(dynamic_cast<TDesignLibrary*>(aItem));
        if (aSender == fTextInfoColor)
            SetTextInfoColor(dynamic_cast<TResourceColor*>(aItem));
        if (aSender == fTextDisabledColor)
            SetTextDisabledColor(dynamic_cast<TResourceColor*>(aItem));
        if (aSender == fTextInfoBackgroundColor)
            SetTextInfoBackgroundColor(dynamic_cast<TResourceColor*>(aItem));
    }
}

void TSymbolLibraryDesignSettings::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TSymbolLibraryDesignSettings::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TSymbolLibraryDesignSettings::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TSymbolLibraryDesignSettings*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}

// TSymbolLibraryDesignSettingsList ---------------------------------------------------

TSymbolLibraryDesignSettingsList::TSymbolLibraryDesignSettingsList(TItem* aOwner) : TResourceItemList(aOwner) {}

// Returns the first match. Null is a valid key and finds the entry that has no design library.
// When asked to create, the new entry joins the end of the list under the undo lock, so the lookup
// leaves no undo step of its own.
TSymbolLibraryDesignSettings* TSymbolLibraryDesignSettingsList::FindByDesignLibrary(TDesignLibrary* aDesignLibrary, bool aCreateIfNotFound)
{
    for (int i = 0; i < Count(); ++i)
        if (Get(i)->DesignLibrary() == aDesignLibrary)
            return Get(i);
    if (!aCreateIfNotFound)
        return nullptr;
    TUndoLockGuard lock;
    TSymbolLibraryDesignSettings* settings = TSymbolLibraryDesignSettings::CreateManual(aDesignLibrary);
    AddToEnd(settings);
    return settings;
}

// Runs backwards so that a removal does not shift entries still to be visited: when entry 2 of 0
// to 3 goes, the old entry 3 moves to place 2 and has already been checked. Remove only takes the
// entry out of the list; freeing it is a second step.
void TSymbolLibraryDesignSettingsList::RemoveUnusedSettings()
{
    TUndoLockGuard lock;
    for (int i = Count() - 1; i >= 0; --i) {
        TSymbolLibraryDesignSettings* settings = Get(i);
        if (!settings->HasReferences()) {
            Remove(settings);
            TItem::Free(settings);
        }
    }
}

const QMetaObject* TSymbolLibraryDesignSettingsList::GetChildItemClass() const
{
    return &TSymbolLibraryDesignSettings::staticMetaObject;
}

void TSymbolLibraryDesignSettingsList::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceItemList::Notification(aCode, aSender, aItem, aCollection);
    // The clean-up has to follow the base class call: before it, an entry still pointing at the
    // removed design library would count as used. An entry that loses its last colour does not
    // trigger this and stays until RemoveUnusedSettings next runs, for example on saving.
    if (aCode == NotificationCode::ReferenceRemoved && dynamic_cast<TDesignLibrary*>(aSender))
        RemoveUnusedSettings();
}

// Saving can shorten the list although the method is const. An entry just made for a null design
// library and not yet given a colour is freed here, so do not keep a pointer to such an entry
// across a save.
void TSymbolLibraryDesignSettingsList::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    // Entries that reference nothing are not worth keeping.
    const_cast<TSymbolLibraryDesignSettingsList*>(this)->RemoveUnusedSettings();
    TResourceItemList::SaveToJSON(aJSON, aParams);
}

// Entries are used as TSymbolLibraryDesignSettings without a further check, so a child of another
// class must not get in from a file.
bool TSymbolLibraryDesignSettingsList::AcceptsLoadedChild(const TResourceItem* aItem) const
{
    return aItem->InheritsClass(&TSymbolLibraryDesignSettings::staticMetaObject);
}

// TSymbolLibrary ---------------------------------------------------------------------

TSymbolLibrary::TSymbolLibrary(TItem* aOwner) : TResourceLibrary(aOwner), fSettingsList(new TSymbolLibraryDesignSettingsList(this)) {}

// Releases both references, then deletes the settings list, which the library owns. The list loses
// its owner first, so that while it is torn down it has no library to turn to that is itself being
// destroyed.
TSymbolLibrary::~TSymbolLibrary()
{
    ClearReference(fPreviewBackgroundColor);
    ClearReference(fSettingsDesignLibrary);
    fSettingsList->SetOwner(nullptr);
    delete fSettingsList;
    fSettingsList = nullptr;
}

// Loading reads through this table while SaveToJSON writes by hand, so the names must be the same
// in both. fSettingsDesignLibrary is missing on purpose, as it is not saved.
const TPropertyTable<TSymbolLibrary>& TSymbolLibrary::Properties()
{
    using C = TSymbolLibrary;
    using P = TPropertyTable<C>;
    // Saved by hand, through the getters (the transparent colour, clamped sizes).
    static const P table{
        P::Reference("PreviewBackgroundColor", &C::fPreviewBackgroundColor).Update(gufContentChange | gufChildren),
        P::Word("SymbolWidth", &C::fSymbolWidth),
        P::Word("SymbolHeight", &C::fSymbolHeight),
        P::Word("TextWidth", &C::fTextWidth),
        P::Word("TextHeight", &C::fTextHeight),
        P::Child("SettingsList", &C::fSettingsList),
    };
    return table;
}

// Starts with the largest icons and the lowest text line, and the text as wide as the icons. The
// text width is taken from the field after SetSymbolWidth has made it even. The pages come last,
// and the library is returned without an owner.
TSymbolLibrary* TSymbolLibrary::CreateManual()
{
    TUndoLockGuard lock;
    auto* library = TItem::CreateManual<TSymbolLibrary>(nullptr);
    library->SetSymbolWidth(quint16(MaxSymbolWidth()));
    library->SetSymbolHeight(quint16(MaxSymbolHeight()));
    library->SetTextWidth(library->fSymbolWidth);
    library->SetTextHeight(quint16(MinTextHeight()));
    library->CreateMissingPages();
    return library;
}

// Goes through DefaultColor instead of returning the field. Code that must tell a colour kept from
// the file apart, as SaveToJSON and Assign do, therefore has to ask HoldsKeptReference before
// calling this.
TResourceColor* TSymbolLibrary::GetPreviewBackgroundColor()
{
    return LibraryKinds::DefaultColor(this, fPreviewBackgroundColor, gufContentChange);
}

void TSymbolLibrary::SetPreviewBackgroundColor(TResourceColor* aValue)
{
    Properties().Set(*this, &TSymbolLibrary::fPreviewBackgroundColor, aValue);
}

void TSymbolLibrary::SetSettingsDesignLibrary(TDesignLibrary* aValue)
{
    // Not saved: a plain reference change, refreshed for the settings panel.
    ChangeReference("SettingsDesignLibrary", fSettingsDesignLibrary, aValue, gufContentChange | gufChildren, true);
}

int TSymbolLibrary::MinSymbolWidth() { return cMinItemWidth; }
int TSymbolLibrary::MinSymbolHeight() { return cMinItemHeight; }
// A text line may be lower than an icon: the limit is 12, or cMinItemHeight where that is smaller.
int TSymbolLibrary::MinTextHeight() { return std::min(cMinItemHeight, 12); }

// The limits apply on reading, here and in the next three getters, because the field can hold any
// value from a file or a setter. Code that needs a usable size must call the getter and not read
// the field. The minimum is applied first, so the maximum has the last word.
quint16 TSymbolLibrary::SymbolWidth() const
{
    return quint16(std::min(std::max(int(fSymbolWidth), MinSymbolWidth()), MaxSymbolWidth()));
}

quint16 TSymbolLibrary::SymbolHeight() const
{
    return quint16(std::min(std::max(int(fSymbolHeight), MinSymbolHeight()), MaxSymbolHeight()));
}

quint16 TSymbolLibrary::TextWidth() const
{
    return quint16(std::min(std::max(int(fTextWidth), MinTextWidth()), MaxTextWidth()));
}

quint16 TSymbolLibrary::TextHeight() const
{
    return quint16(std::min(std::max(int(fTextHeight), MinTextHeight()), MaxTextHeight()));
}

// Common part of the four size setters; aField says which size is meant. Clearing the lowest bit
// rounds down to an even number, 101 to 100 and 1 to 0. The range is not checked here: a stored 0
// is raised to the minimum by the getter. The library and its pages are refreshed only when the
// table reports a change.
void TSymbolLibrary::SetSize(quint16 TSymbolLibrary::*aField, quint16 aValue)
{
    if (Properties().Set(*this, aField, quint16(aValue & ~1u)))
        ModifiedEx(gufContentChange | gufChildren, false);
}

void TSymbolLibrary::SetSymbolWidth(quint16 aValue) { SetSize(&TSymbolLibrary::fSymbolWidth, aValue); }
void TSymbolLibrary::SetSymbolHeight(quint16 aValue) { SetSize(&TSymbolLibrary::fSymbolHeight, aValue); }
void TSymbolLibrary::SetTextWidth(quint16 aValue) { SetSize(&TSymbolLibrary::fTextWidth, aValue); }
void TSymbolLibrary::SetTextHeight(quint16 aValue) { SetSize(&TSymbolLibrary::fTextHeight, aValue); }

// Each type owns one unbroken run of subtypes, named by its first and last value. A new subtype
// therefore has to be placed inside the run of its type in the enum; added after the last value,
// it would be left out.
TSymbolSubTypes TSymbolLibrary::GetValidSymbolSubTypes(TSymbolType aSymbolType)
{
    // With last below first the loop does not run, so a type without a case gets an empty set.
    int first = 0, last = -1;
    switch (aSymbolType) {
    case stLight: first = sstLightDefault; last = sstLightTable; break;
    case stShading: first = sstShadingBlind; last = sstShadingSmartGlass; break;
    case stClimate: first = sstClimateHeatingModern; last = sstClimateChimney; break;
    case stDoorAndWindow: first = sstDoorAndWindowWindow; last = sstDoorAndWindowWindowSensor; break;
    case stMultimedia: first = sstMultimediaAudio; last = sstMultimediaMute; break;
    case stScene: first = sstSceneSpa; last = sstSceneHomePresenceAbsence; break;
    case stEnergy: first = sstEnergyHeatPump; last = sstEnergySmartMeter; break;
    case stWeather: first = sstWeatherState; last = sstWeatherStation; break;
    case stSymbol: first = sstSymbolArrowClassicBigLeft; last = sstSymbolInformation; break;
    case stOther: first = sstOtherBarometerHorizontal; last = sstOtherTimer; break;
    case stTitle: first = sstTitleTop; last = sstTitleBottom; break;
    }
    TSymbolSubTypes set;
    for (int i = first; i <= last; ++i)
        set.set(size_t(i));
    return set;
}

// Takes the lowest subtype in the set, so the set of stShading gives sstShadingBlind. An empty set
// still gives sstLightDefault, which is then not a member of it.
TSymbolSubType TSymbolLibrary::GetDefaultSymbolSubType(const TSymbolSubTypes& aSymbolSubTypes)
{
    for (int i = 0; i < cSymbolSubTypeCount; ++i)
        if (aSymbolSubTypes.test(size_t(i)))
            return TSymbolSubType(i);
    return sstLightDefault;
}

TSymbolLibraryPage* TSymbolLibrary::FindPage(TSymbolType aSymbolType, TSymbolSubType aSymbolSubType) const
{
    return LibraryKinds::FindPage(*this, cKinds, aSymbolType, aSymbolSubType);
}

// The condition limits the pairs to those that belong together, so that stLight, for one, gets no
// page with a shading subtype.
void TSymbolLibrary::CreateMissingPages()
{
    LibraryKinds::CreateMissingPages(*this, cKinds, cSymbolTypeCount, cSymbolSubTypeCount,
                                     [](TSymbolType aType, TSymbolSubType aSubType) {
                                         return GetValidSymbolSubTypes(aType).test(size_t(aSubType));
                                     });
}

// The first hit wins: an equivalent of this library, then what the base class finds, then an entry
// of the settings list, which the base class search does not replace.
TItem* TSymbolLibrary::FindByParams(const TFindParams& aParams)
{
    if (TItem* same = LibraryKinds::FindEquivalent(this, aParams))
        return same;
    if (TItem* found = TResourceLibrary::FindByParams(aParams))
        return found;
    return fSettingsList->FindByParams(aParams);
}

void TSymbolLibrary::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceLibrary::Notification(aCode, aSender, aItem, aCollection);
    if (aCode == NotificationCode::CollectAnalytics) {
        // The analytics service is optional; without one installed the request is passed over.
        if (const auto& collect = LibraryServices().CollectAnalyticsProperty)
            collect(VeskLibrary::aptSymbolLibrary, EditName(), 0);
    }
    // The setter goes in as a function, so a change of the colour takes the same way as one made
    // by the user.
    LibraryKinds::NotifyColor(
        this, fPreviewBackgroundColor, [this](TResourceColor* aColor) { SetPreviewBackgroundColor(aColor); }, aCode,
        aSender, aItem, aCollection);
    // The design library chosen for the settings panel is dropped even if a replacement comes with
    // the notification, whereas the entries in the settings list take the replacement over.
    if (aCode == NotificationCode::ReferenceRemoved && aSender && aSender == fSettingsDesignLibrary)
        SetSettingsDesignLibrary(nullptr);
    // The list is a member and not a page, so it has to be told here; otherwise its entries would
    // keep references to removed items.
    fSettingsList->Notification(aCode, aSender, aItem, aCollection);
}

void TSymbolLibrary::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceLibrary::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
    // Comes after the pages of the file are in place, so that only kinds the file does not contain
    // are added.
    CreateMissingPages();
}

void TSymbolLibrary::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceLibrary::SaveToJSON(aJSON, aParams);
    auto* self = const_cast<TSymbolLibrary*>(this);
    // A colour kept as the file wrote it is written so again.
    StoreReference(this, aJSON, "PreviewBackgroundColor",
                   HoldsKeptReference(&fPreviewBackgroundColor) ? nullptr : self->GetPreviewBackgroundColor());
    // The sizes go through the getters, so a stored value beyond the limits is written as the
    // limit it was used with.
    WriteWordToJSON(aJSON, "SymbolWidth", SymbolWidth());
    WriteWordToJSON(aJSON, "SymbolHeight", SymbolHeight());
    WriteWordToJSON(aJSON, "TextWidth", TextWidth());
    WriteWordToJSON(aJSON, "TextHeight", TextHeight());
    WriteObjectToJSON(aJSON, "SettingsList", fSettingsList, aParams);
}

void TSymbolLibrary::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TSymbolLibrary*>(aSource)) {
        // A colour kept as the file wrote it goes along as such.
        const bool kept = source->HoldsKeptReference(&source->fPreviewBackgroundColor);
        SetPreviewBackgroundColor(kept ? nullptr : source->GetPreviewBackgroundColor());
        AssignKeptReference(*source, "PreviewBackgroundColor", source->fPreviewBackgroundColor, fPreviewBackgroundColor);
        // The design library chosen for the settings panel is not part of the saved content, so
        // the copy starts without one.
        SetSettingsDesignLibrary(nullptr);
        fSettingsList->Assign(source->fSettingsList, aFlags, aCloneList);
        SetSymbolWidth(source->SymbolWidth());
        SetSymbolHeight(source->SymbolHeight());
        SetTextWidth(source->TextWidth());
        SetTextHeight(source->TextHeight());
    }
    TResourceLibrary::Assign(aSource, aFlags, aCloneList);
}

// Null when no menu service is installed; callers have to expect that.
QObject* TSymbolLibrary::GetLibraryMenuParent() const
{
    const auto& menu = LibraryServices().SymbolLibraryMenu;
    return menu ? menu() : nullptr;
}

QString TSymbolLibrary::GetCategory() const
{
    return TUiText::tr("Iconbibliothek");
}

QString TSymbolLibrary::GetDefaultName() const { return TUiText::tr("Neues Iconbibliothek"); }

int TSymbolLibrary::Compare(TResourceItem* aItem1, TResourceItem* aItem2) const
{
    return LibraryKinds::ComparePages(cKinds, aItem1, aItem2);
}

const QMetaObject* TSymbolLibrary::GetChildItemClass() const { return &TSymbolLibraryPage::staticMetaObject; }

// Takes the higher of the two sizes, since title pages draw with the text height and others with
// the icon height, plus 2 pixels: 100 and 12 give 102.
int TSymbolLibrary::GetDrawHeight() const
{
    return std::max(SymbolHeight(), TextHeight()) + 2;
}

QString TSymbolLibrary::DefaultDataTitle(TResourceDataAssignment aSlot) const
{
    return DefaultDataTitleOf(aSlot, true);
}

// Pages are read through the getters in cKinds, which exist only on TSymbolLibraryPage, so a
// loaded child has to be of that class or derived from it.
bool TSymbolLibrary::AcceptsLoadedChild(const TResourceItem* aItem) const
{
    return aItem->InheritsClass(&TSymbolLibraryPage::staticMetaObject);
}

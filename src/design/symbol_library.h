/*
 * Models a library of icon pages together with the sizes and title colours used when an icon is
 * shown. A page is identified by its type and subtype, and the library finds it by that pair, so a
 * user of the library can keep the pair instead of a page pointer. Title colours are kept apart
 * from the pages, in a list of settings entries that each refer to a design library. The size
 * limits depend on each other: the icon size is worked out first and the limits of the text size
 * follow from it.
 */
#pragma once
// Icon libraries: one drawn icon per icon kind (132 pages in eleven
// categories), a shared icon size and title text size, a preview background
// colour and per background design library the colours of title texts.
#include "design/design_library.h"
#include "design/resource_library.h"
#include "model/colors.h"

class TSymbolLibrary;

// A page whose identity is its type and subtype pair. The pair has no setters, and title pages
// (stTitle) use the same class as icon pages, so code that walks a library has to tell them apart
// by type.
class TSymbolLibraryPage : public TResourceLibraryPage
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(VeskLibrary::TSymbolType SymbolType READ SymbolType)
    Q_PROPERTY(VeskLibrary::TSymbolSubType SymbolSubType READ SymbolSubType)

public:
    explicit TSymbolLibraryPage(TItem* aOwner = nullptr);
    static TSymbolLibraryPage* CreateManual(TSymbolType aSymbolType, TSymbolSubType aSymbolSubType);

    TSymbolType SymbolType() const { return fSymbolType; }
    TSymbolSubType SymbolSubType() const { return fSymbolSubType; }
    // Can be null: TResourceGraphicSymbolLink::UpdateSymbol tests the result and refuses such a
    // page.
    TSymbolLibrary* GetSymbolLibrary() const;

    // The built-in keywords of the page's category and kind; False for title pages.
    bool MatchSymbolTypeKeywords(const QStringList& aSearchWords) const;
    bool MatchSubTypeKeywords(const QStringList& aSearchWords) const;

    // Overrides ------------------------------------------------------------------
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    // False for title pages, as is CanAddAnimation, so what holds for icon pages must not be
    // assumed for title pages.
    bool IsLibraryItem() const override { return fSymbolType != stTitle; }
    bool CanExport() const override { return false; }
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    void GetNameAndHint(QString& aName, QString& aHint) const override;
    bool MatchesFilter(const QStringList& aWords) const override;
    // Refuses whatever operation and item it is asked about; neither argument is looked at.
    bool UserOperationAllowed(TUserOperation, TResourceItem*) const override { return false; }
    TColor GetBackgroundColor() const override;
    bool CanAddText() const override;
    bool CanAddAnimation() const override { return fSymbolType != stTitle; }
    // The part of the page that a symbol link measures and places. Its left and top need not be 0,
    // so the link subtracts them when it turns the area into a drawing position.
    QRect GetUsableDrawArea() const override;

private:
    TSymbolType fSymbolType = stLight;
    TSymbolSubType fSymbolSubType = sstLightDefault;
};

// The title text colours of one icon library on one background design library.
class TSymbolLibraryDesignSettings : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(TDesignLibrary* DesignLibrary READ DesignLibrary WRITE SetDesignLibrary)
    Q_PROPERTY(TResourceColor* TextInfoColor READ TextInfoColor WRITE SetTextInfoColor)
    Q_PROPERTY(TResourceColor* TextDisabledColor READ TextDisabledColor WRITE SetTextDisabledColor)
    Q_PROPERTY(TResourceColor* TextInfoBackgroundColor READ TextInfoBackgroundColor WRITE SetTextInfoBackgroundColor)

public:
    explicit TSymbolLibraryDesignSettings(TItem* aOwner = nullptr);
    ~TSymbolLibraryDesignSettings() override;
    static const TPropertyTable<TSymbolLibraryDesignSettings>& Properties();
    static TSymbolLibraryDesignSettings* CreateManual(TDesignLibrary* aDesignLibrary);

    TDesignLibrary* DesignLibrary() const { return fDesignLibrary; }
    TResourceColor* TextInfoColor() const { return fTextInfoColor; }
    TResourceColor* TextDisabledColor() const { return fTextDisabledColor; }
    TResourceColor* TextInfoBackgroundColor() const { return fTextInfoBackgroundColor; }
    void SetDesignLibrary(TDesignLibrary* aValue);
    void SetTextInfoColor(TResourceColor* aValue);
    void SetTextDisabledColor(TResourceColor* aValue);
    void SetTextInfoBackgroundColor(TResourceColor* aValue);
    bool HasReferences() const;
    // The icon library the entry belongs to (through its list); nil when loose.
    TSymbolLibrary* GetSymbolLibrary() const;

    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

private:
    void ColorChanged(bool aAlways);

    // All four pointers start as null and can stay so, which means readers of an entry must cope
    // with a missing design library or colour.
    TDesignLibrary* fDesignLibrary = nullptr;           // Referenced.
    TResourceColor* fTextInfoColor = nullptr;           // Referenced.
    TResourceColor* fTextDisabledColor = nullptr;       // Referenced.
    TResourceColor* fTextInfoBackgroundColor = nullptr; // Referenced.
};

class TSymbolLibraryDesignSettingsList : public TResourceItemList
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TSymbolLibraryDesignSettingsList(TItem* aOwner = nullptr);

    // The cast is unchecked, so the list must hold nothing but TSymbolLibraryDesignSettings items.
    // Put keeps to this by its parameter type.
    TSymbolLibraryDesignSettings* Get(int aIndex) const
    {
        return static_cast<TSymbolLibraryDesignSettings*>(TResourceItemList::Get(aIndex));
    }
    void Put(int aIndex, TSymbolLibraryDesignSettings* aItem) { TResourceItemList::Put(aIndex, aItem); }

    // The entry of the design library (nil finds the entry without one); made
    // and appended when missing and aCreateIfNotFound.
    TSymbolLibraryDesignSettings* FindByDesignLibrary(TDesignLibrary* aDesignLibrary, bool aCreateIfNotFound);
    // Drops every entry that references nothing.
    void RemoveUnusedSettings();

    const QMetaObject* GetChildItemClass() const override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;

protected:
    bool AcceptsLoadedChild(const TResourceItem* aItem) const override;
};

// Sizes are stored as given apart from rounding and are limited when read. A stored size may
// therefore lie outside the current limits and can take effect again once the icon size changes.
class TSymbolLibrary : public TResourceLibrary
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(TSymbolLibraryDesignSettingsList* SettingsList READ SettingsList)
    Q_PROPERTY(TResourceColor* PreviewBackgroundColor READ GetPreviewBackgroundColor WRITE SetPreviewBackgroundColor)
    Q_PROPERTY(TDesignLibrary* SettingsDesignLibrary READ SettingsDesignLibrary WRITE SetSettingsDesignLibrary)
    Q_PROPERTY(quint16 SymbolHeight READ SymbolHeight WRITE SetSymbolHeight)
    Q_PROPERTY(quint16 SymbolWidth READ SymbolWidth WRITE SetSymbolWidth)
    Q_PROPERTY(quint16 TextHeight READ TextHeight WRITE SetTextHeight)
    Q_PROPERTY(quint16 TextWidth READ TextWidth WRITE SetTextWidth)

public:
    explicit TSymbolLibrary(TItem* aOwner = nullptr);
    ~TSymbolLibrary() override;
    static const TPropertyTable<TSymbolLibrary>& Properties();
    // A new library: icons 84 x 76, texts 84 x 12, all 132 pages.
    static TSymbolLibrary* CreateManual();

    // The cast is unchecked and relies on the library holding only TSymbolLibraryPage items.
    TSymbolLibraryPage* Get(int aIndex) const { return static_cast<TSymbolLibraryPage*>(TResourceLibrary::Get(aIndex)); }
    void Put(int aIndex, TSymbolLibraryPage* aPage) { TResourceLibrary::Put(aIndex, aPage); }

    TSymbolLibraryDesignSettingsList* SettingsList() const { return fSettingsList; }
    // The colour; without one, the store's transparent colour becomes it without an undo record.
    TResourceColor* GetPreviewBackgroundColor();
    // Returns the pointer as it stands, null included. Use it where reading must not alter the
    // library, since GetPreviewBackgroundColor, which is also the property's reader, may fill the
    // field.
    TResourceColor* StoredPreviewBackgroundColor() const { return fPreviewBackgroundColor; }
    void SetPreviewBackgroundColor(TResourceColor* aValue);
    TDesignLibrary* SettingsDesignLibrary() const { return fSettingsDesignLibrary; }
    void SetSettingsDesignLibrary(TDesignLibrary* aValue);

    // Effective sizes: the stored value raised to the minimum, then lowered to the maximum.
    quint16 SymbolWidth() const;
    quint16 SymbolHeight() const;
    // With an icon width of 84, a stored text width of 60 is raised to 84, because the title is
    // never narrower than the icon.
    quint16 TextWidth() const;
    // With an icon height of 76, a stored text height of 20 is lowered to 88 - 76 = 12.
    quint16 TextHeight() const;
    // Store the largest even number not above the value.
    void SetSymbolWidth(quint16 aValue);
    // A value of 77 is stored as 76, and 76 stays 76.
    void SetSymbolHeight(quint16 aValue);
    void SetTextWidth(quint16 aValue);
    void SetTextHeight(quint16 aValue);
    quint16 StoredSymbolWidth() const { return fSymbolWidth; }
    quint16 StoredSymbolHeight() const { return fSymbolHeight; }
    quint16 StoredTextWidth() const { return fTextWidth; }
    quint16 StoredTextHeight() const { return fTextHeight; }

    static int MinSymbolWidth();
    static int MaxSymbolWidth() { return 84; }
    static int MinSymbolHeight();
    // Uses the smallest text height, not the current one, so that room for a title remains.
    // Calling TextHeight() here would recurse without end, since its upper limit depends on
    // SymbolHeight().
    static int MaxSymbolHeight() { return 88 - MinTextHeight(); }
    // Follows the effective icon width. At an icon width of 84 the minimum equals the maximum and
    // the text width has no freedom left.
    int MinTextWidth() const { return SymbolWidth(); }
    static int MaxTextWidth() { return 84; }
    static int MinTextHeight();
    // Keeps icon and title together within 88: an icon height of 60 allows a title of up to 28.
    int MaxTextHeight() const { return 88 - SymbolHeight(); }

    // The set is indexed by the numeric subtype value; the link's SetSymbolType tests membership
    // that way.
    static TSymbolSubTypes GetValidSymbolSubTypes(TSymbolType aSymbolType);
    // The first member in value order; sstLightDefault for an empty set.
    static TSymbolSubType GetDefaultSymbolSubType(const TSymbolSubTypes& aSymbolSubTypes);
    // The symbol link looks its page up here by the stored pair on each use and takes null as
    // having no page to show.
    TSymbolLibraryPage* FindPage(TSymbolType aSymbolType, TSymbolSubType aSymbolSubType) const;
    void CreateMissingPages();

    // Overrides ------------------------------------------------------------------
    TItem* FindByParams(const TFindParams& aParams) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    QObject* GetLibraryMenuParent() const override;
    int GetImageIndex() const override { return 102; }
    QString GetCategory() const override;
    QString GetDefaultName() const override;
    bool IsSorted() const override { return true; }
    int Compare(TResourceItem* aItem1, TResourceItem* aItem2) const override;
    const QMetaObject* GetChildItemClass() const override;
    bool UserAddItemAllowed(TResourceItem*) const override { return false; }
    int GetDrawHeight() const override;
    QString DefaultDataTitle(TResourceDataAssignment aSlot) const override;

protected:
    bool AcceptsLoadedChild(const TResourceItem* aItem) const override;

private:
    // Takes the target as a pointer to member, so one routine can store into any of the four size
    // fields.
    void SetSize(quint16 TSymbolLibrary::*aField, quint16 aValue);

    // Has no default initialiser, unlike the fields below, so the constructor must set it.
    TSymbolLibraryDesignSettingsList* fSettingsList; // Owned.
    TResourceColor* fPreviewBackgroundColor = nullptr; // Referenced.
    TDesignLibrary* fSettingsDesignLibrary = nullptr;  // Referenced; not saved.
    // The sizes start at 0, and the effective getters raise such a value to the minimum.
    quint16 fSymbolHeight = 0;
    quint16 fSymbolWidth = 0;
    quint16 fTextHeight = 0;
    quint16 fTextWidth = 0;
};

#pragma once
// Design libraries: switch backgrounds, one page per allowed pair of tile
// layout and tile content, with snap points at the tile centres, icon offsets
// and automatic title placements per side, a background colour and a snap
// offset.
#include "design/resource_library.h"
#include "design/snap_points.h"
#include "model/colors.h"

class TDesignLibraryPage : public TResourceLibraryPage
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(VeskLibrary::TTileType TileType READ TileType)
    Q_PROPERTY(VeskLibrary::TTileInfo TileInfo READ TileInfo)
    Q_PROPERTY(qint32 TopSymbolVerticalOffset READ TopSymbolVerticalOffset WRITE SetTopSymbolVerticalOffset)
    Q_PROPERTY(qint32 BottomSymbolVerticalOffset READ BottomSymbolVerticalOffset WRITE SetBottomSymbolVerticalOffset)
    Q_PROPERTY(qint32 LeftSymbolHorizontalOffset READ LeftSymbolHorizontalOffset WRITE SetLeftSymbolHorizontalOffset)
    Q_PROPERTY(qint32 RightSymbolHorizontalOffset READ RightSymbolHorizontalOffset WRITE SetRightSymbolHorizontalOffset)
    Q_PROPERTY(VeskLibrary::TSymbolInfo TopAutoSymbolInfo READ TopAutoSymbolInfo WRITE SetTopAutoSymbolInfo)
    Q_PROPERTY(VeskLibrary::TSymbolInfo CenterAutoSymbolInfo READ CenterAutoSymbolInfo WRITE SetCenterAutoSymbolInfo)
    Q_PROPERTY(VeskLibrary::TSymbolInfo BottomAutoSymbolInfo READ BottomAutoSymbolInfo WRITE SetBottomAutoSymbolInfo)

public:
    explicit TDesignLibraryPage(TItem* aOwner = nullptr);
    static const TPropertyTable<TDesignLibraryPage>& Properties();
    // A new page of that pair: offsets 0, titles on top, centre and bottom at top, bottom, bottom.
    static TDesignLibraryPage* CreateManual(TTileType aTileType, TTileInfo aTileInfo);

    TTileType TileType() const { return fTileType; }
    TTileInfo TileInfo() const { return fTileInfo; }
    qint32 TopSymbolVerticalOffset() const { return fTopSymbolVerticalOffset; }
    qint32 BottomSymbolVerticalOffset() const { return fBottomSymbolVerticalOffset; }
    qint32 LeftSymbolHorizontalOffset() const { return fLeftSymbolHorizontalOffset; }
    qint32 RightSymbolHorizontalOffset() const { return fRightSymbolHorizontalOffset; }
    TSymbolInfo TopAutoSymbolInfo() const { return fTopAutoSymbolInfo; }
    TSymbolInfo CenterAutoSymbolInfo() const { return fCenterAutoSymbolInfo; }
    TSymbolInfo BottomAutoSymbolInfo() const { return fBottomAutoSymbolInfo; }
    void SetTopSymbolVerticalOffset(qint32 aValue);
    void SetBottomSymbolVerticalOffset(qint32 aValue);
    void SetLeftSymbolHorizontalOffset(qint32 aValue);
    void SetRightSymbolHorizontalOffset(qint32 aValue);
    // siAuto (or any other value than siNone, siTop, siBottom) is ignored.
    void SetTopAutoSymbolInfo(TSymbolInfo aValue);
    void SetCenterAutoSymbolInfo(TSymbolInfo aValue);
    void SetBottomAutoSymbolInfo(TSymbolInfo aValue);

    bool HasTopSymbol() const;
    bool HasCenterSymbol() const;
    bool HasBottomSymbol() const;
    bool HasLeftSymbol() const;
    bool HasRightSymbol() const;
    // The tile centres, stored without the library's offsets.
    TSnapPoints GetSnapPoints() const;
    class TDesignLibrary* GetDesignLibrary() const;

    // Overrides ------------------------------------------------------------------
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    bool IsLibraryItem() const override { return true; }
    bool CanExport() const override { return false; }
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    void GetNameAndHint(QString& aName, QString& aHint) const override;
    bool MatchesFilter(const QStringList& aWords) const override;
    bool UserOperationAllowed(TUserOperation, TResourceItem*) const override { return false; }
    TColor GetBackgroundColor() const override;
    void DoDrawBackground(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage* aDrawingPage,
                          TDrawParamData* aDrawParamData) override;

private:
    void SetAutoSymbolInfo(TSymbolInfo TDesignLibraryPage::*aField, TSymbolInfo aValue);
    void SetOffset(qint32 TDesignLibraryPage::*aField, qint32 aValue);

    TTileType fTileType = ttOneBigTile;
    TTileInfo fTileInfo = tiNone;
    qint32 fTopSymbolVerticalOffset = 0;
    qint32 fBottomSymbolVerticalOffset = 0;
    qint32 fLeftSymbolHorizontalOffset = 0;
    qint32 fRightSymbolHorizontalOffset = 0;
    TSymbolInfo fTopAutoSymbolInfo = siNone;
    TSymbolInfo fCenterAutoSymbolInfo = siNone;
    TSymbolInfo fBottomAutoSymbolInfo = siNone;
};

class TDesignLibrary : public TResourceLibrary
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(qint32 HorizontalOffset READ HorizontalOffset WRITE SetHorizontalOffset)
    Q_PROPERTY(qint32 VerticalOffset READ VerticalOffset WRITE SetVerticalOffset)
    Q_PROPERTY(TResourceColor* BackgroundColor READ GetBackgroundColor WRITE SetBackgroundColor)

public:
    explicit TDesignLibrary(TItem* aOwner = nullptr);
    ~TDesignLibrary() override;
    static const TPropertyTable<TDesignLibrary>& Properties();
    // A new library with all 23 pages.
    static TDesignLibrary* CreateManual();

    TDesignLibraryPage* Get(int aIndex) const { return static_cast<TDesignLibraryPage*>(TResourceLibrary::Get(aIndex)); }
    void Put(int aIndex, TDesignLibraryPage* aPage) { TResourceLibrary::Put(aIndex, aPage); }

    qint32 HorizontalOffset() const { return fHorizontalOffset; }
    qint32 VerticalOffset() const { return fVerticalOffset; }
    void SetHorizontalOffset(qint32 aValue);
    void SetVerticalOffset(qint32 aValue);
    // The colour; without one, the store's transparent colour becomes it
    // (created there when missing) without an undo record.
    TResourceColor* GetBackgroundColor();
    TResourceColor* StoredBackgroundColor() const { return fBackgroundColor; }
    void SetBackgroundColor(TResourceColor* aValue);

    static TTileInfos GetValidTileInfos(TTileType aTileType);
    // The first member in value order; tiNone for an empty set.
    static TTileInfo GetDefaultTileInfo(TTileInfos aTileInfos);
    TDesignLibraryPage* FindPage(TTileType aTileType, TTileInfo aTileInfo) const;
    // Appends a page for every allowed pair that has none; keeps the others.
    void CreateMissingPages();

    // Overrides ------------------------------------------------------------------
    TItem* FindByParams(const TFindParams& aParams) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    QObject* GetLibraryMenuParent() const override;
    int GetImageIndex() const override { return 101; }
    QString GetCategory() const override;
    QString GetDefaultName() const override;
    bool IsSorted() const override { return true; }
    int Compare(TResourceItem* aItem1, TResourceItem* aItem2) const override;
    const QMetaObject* GetChildItemClass() const override;
    bool UserAddItemAllowed(TResourceItem*) const override { return false; }
    QString DefaultDataTitle(TResourceDataAssignment aSlot) const override;

protected:
    bool AcceptsLoadedChild(const TResourceItem* aItem) const override;

private:
    qint32 fHorizontalOffset = 0;
    qint32 fVerticalOffset = 0;
    TResourceColor* fBackgroundColor = nullptr; // Referenced.
};

// "Zusatzinfo" for the title, "Iconzustand" for the first value, "Wert #n" for the others.
QString DefaultDataTitleOf(TResourceDataAssignment aSlot, bool aIconLibrary);

#pragma once
// A switch layout: the pages one physical switch shows, with the device
// settings of that switch. A switch layout page adds to a page a background
// tile from a design library with the datasets that feed it, and per key a
// list of key functions and an LED setting.
#include "design/design_library.h"
#include "design/key_types.h"
#include "design/library_types.h"
#include "design/resource_button.h"
#include "design/resource_dataset.h"
#include "design/resource_led.h"
#include "design/resource_page_list.h"
#include <array>

class TSymbolLibraryPage;

class TSwitchDesignPage : public TResourcePage
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(TResourceDatasetList* BackgroundDatasetList READ BackgroundDatasetList)
    Q_PROPERTY(TDesignLibrary* DesignLibrary READ DesignLibrary WRITE SetDesignLibrary)
    Q_PROPERTY(VeskLibrary::TTileType TileType READ TileType WRITE SetTileType)
    Q_PROPERTY(VeskLibrary::TTileInfo TileInfo READ TileInfo WRITE SetTileInfo)
    Q_PROPERTY(VeskTypes::TButtonPosition SelectedButton READ SelectedButton WRITE SetSelectedButton)

public:
    explicit TSwitchDesignPage(TItem* aOwner = nullptr);
    ~TSwitchDesignPage() override;
    static const TPropertyTable<TSwitchDesignPage>& Properties();

    TResourceDatasetList* BackgroundDatasetList() const { return fBackgroundDatasetList; }
    TDesignLibrary* DesignLibrary() const { return fDesignLibrary; }
    TTileType TileType() const { return fTileType; }
    TTileInfo TileInfo() const { return fTileInfo; }
    TButtonPosition SelectedButton() const { return fSelectedButton; }
    void SetDesignLibrary(TDesignLibrary* aValue);
    // A user's change to a layout that does not allow the current tile
    // content also sets the layout's default content.
    void SetTileType(TTileType aValue);
    void SetTileInfo(TTileInfo aValue);
    // Selecting a key deselects the graphics.
    void SetSelectedButton(TButtonPosition aValue);

    // Made on first request; a position outside the four keys raises.
    TResourceButtonList* GetResourceButton(TButtonPosition aButtonPosition) const;
    TResourceLED* GetResourceLED(TButtonPosition aButtonPosition) const;
    // The key whose function list or LED setting aItem is; bpNone for none.
    TButtonPosition ButtonPositionOf(const TItem* aItem) const;
    // A press or release of a key in live test; bpNone is ignored.
    void ButtonEvent(TButtonPosition aButtonPosition, bool aDown);

    // Overrides ------------------------------------------------------------------
    TResourcePage* UsedDesignLibraryPage() const override;
    void DeselectButton() override;
    bool UsesLEDVariable(TResourceItem* aVariable) const override;
    quint32 UpdateAnimations(quint32 aTickCount, TResourceDatasetList* aDatasetList, TGraphicUpdateFlags& aUpdateFlags) override;
    void DoDrawBackground(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage* aDrawingPage,
                          TDrawParamData* aDrawParamData) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    bool DragOverDrop(bool aDrop, TResourceItem* aDragged, void* aSourceBinding, void* aDestinationBinding, int aModifierMode,
                      const QPoint& aPoint, const QPoint& aHotSpot, int& aAccept) override;
    bool UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const override;
    bool DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass) override;

private:
    static int KeyIndex(TButtonPosition aButtonPosition) { return int(aButtonPosition) - int(bpTopLeft); }
    static bool IsKey(TButtonPosition aButtonPosition) { return aButtonPosition >= bpTopLeft && aButtonPosition <= bpBottomRight; }
    // The design library and tile of a design library page.
    bool TakeDesignLibraryPage(TDesignLibraryPage* aDesignPage);
    // An icon library page dropped on the switch: a new icon link there.
    void DropSymbolPage(TSymbolLibraryPage* aPage, QObject* aSwitch, const QPoint& aPoint, const QPoint& aHotSpot);
    // A variable or key-function source dropped on a key of the switch.
    bool DragOntoKey(bool aDrop, TResourceItem* aDragged, void* aSourceBinding, void* aDestinationBinding, int aModifierMode,
                     const QPoint& aPoint, const QPoint& aHotSpot, int& aAccept, QObject* aSwitch);

    TResourceDatasetList* fBackgroundDatasetList;  // Owned.
    TDesignLibrary* fDesignLibrary = nullptr;      // Referenced.
    TTileType fTileType = ttOneBigTile;
    TTileInfo fTileInfo = tiNone;
    TButtonPosition fSelectedButton = bpNone;
    mutable std::array<TResourceButtonList*, 4> fResourceButtons{}; // Owned; made on first request.
    mutable std::array<TResourceLED*, 4> fResourceLED{};             // Owned; made on first request.
};

class TSwitchDesign : public TResourcePageList
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(VeskDesign::TSwitchColor SwitchColor READ SwitchColor WRITE SetSwitchColor)
    Q_PROPERTY(VeskDesign::TSwitchAssemblyMode AssemblyMode READ AssemblyMode WRITE SetAssemblyMode)
    Q_PROPERTY(quint8 ProximitySensorSensibility READ ProximitySensorSensibility WRITE SetProximitySensorSensibility)
    Q_PROPERTY(quint8 OperatingBrightness READ OperatingBrightness WRITE SetOperatingBrightness)
    Q_PROPERTY(quint8 StandbyBrightness READ StandbyBrightness WRITE SetStandbyBrightness)
    Q_PROPERTY(quint16 StandbyTime READ StandbyTime WRITE SetStandbyTime)

public:
    static constexpr int cMaxPages = 32;

    explicit TSwitchDesign(TItem* aOwner = nullptr);
    static const TPropertyTable<TSwitchDesign>& Properties();
    // A new layout with one page, its active page (undo locked).
    static TSwitchDesign* CreateManual();

    TSwitchDesignPage* Get(int aIndex) const { return static_cast<TSwitchDesignPage*>(TResourcePageList::Get(aIndex)); }
    void Put(int aIndex, TSwitchDesignPage* aItem) { TResourcePageList::Put(aIndex, aItem); }

    TSwitchColor SwitchColor() const { return fSwitchColor; }
    TSwitchAssemblyMode AssemblyMode() const { return fAssemblyMode; }
    quint8 ProximitySensorSensibility() const { return fProximitySensorSensibility; }
    quint8 OperatingBrightness() const { return fOperatingBrightness; }
    quint8 StandbyBrightness() const { return fStandbyBrightness; }
    quint16 StandbyTime() const { return fStandbyTime; }
    void SetSwitchColor(TSwitchColor aValue);
    void SetAssemblyMode(TSwitchAssemblyMode aValue);
    void SetProximitySensorSensibility(quint8 aValue);
    void SetOperatingBrightness(quint8 aValue);
    void SetStandbyBrightness(quint8 aValue);
    void SetStandbyTime(quint16 aValue);

    // Overrides ------------------------------------------------------------------
    const QMetaObject* GetChildItemClass() const override;
    int MinCount() const override { return 0; }
    int MaxCount() const override { return cMaxPages; }
    int GetImageIndex() const override { return 106; }
    QString GetCategory() const override;
    QString GetDefaultName() const override;
    bool AnimateAllPages() const override { return true; }
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    bool DragOverDrop(bool aDrop, TResourceItem* aDragged, void* aSourceBinding, void* aDestinationBinding, int aModifierMode,
                      const QPoint& aPoint, const QPoint& aHotSpot, int& aAccept) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

protected:
    // Typed access relies on it.
    bool AcceptsLoadedChild(const TResourceItem* aItem) const override;

private:
    TSwitchColor fSwitchColor = scWhite;
    TSwitchAssemblyMode fAssemblyMode = samFrom145cm;
    quint8 fProximitySensorSensibility = 0;
    quint8 fOperatingBrightness = 0;
    quint8 fStandbyBrightness = 0;
    quint16 fStandbyTime = 0;
};

void RegisterSwitchDesignClasses();

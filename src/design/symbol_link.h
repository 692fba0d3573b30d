#pragma once
// The icon on a switch layout page: shows one page of an icon library, chosen
// by library, category and kind, optionally with a title page above or below
// it, fed by the link's own datasets. Placed by its centre; on a snap point
// of the background design it is drawn shifted by that point's offset.
#include "design/library_types.h"
#include "design/resource_dataset.h"
#include "design/resource_graphic_base.h"
#include "design/symbol_library.h"

class TDesignLibrary;
class TDesignLibraryPage;
class TSymbolLibrary;
class TSymbolLibraryPage;

class TResourceGraphicSymbolLink : public TResourceGraphicBase
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(TSymbolLibrary* SymbolLibrary READ SymbolLibrary WRITE SetSymbolLibrary)
    Q_PROPERTY(VeskLibrary::TSymbolType SymbolType READ SymbolType WRITE SetSymbolType)
    Q_PROPERTY(VeskLibrary::TSymbolSubType SymbolSubType READ SymbolSubType WRITE SetSymbolSubType)
    Q_PROPERTY(VeskLibrary::TSymbolInfo SymbolInfo READ SymbolInfo WRITE SetSymbolInfo)
    Q_PROPERTY(TResourceDatasetList* SymbolDatasetList READ SymbolDatasetList)

public:
    // With a dataset list holding the title's dataset.
    explicit TResourceGraphicSymbolLink(TItem* aOwner = nullptr);
    ~TResourceGraphicSymbolLink() override;
    static const TPropertyTable<TResourceGraphicSymbolLink>& Properties();
    // A link showing that icon page; raises "%s.CreateManual: Invalid Parameter"
    // for nil or a page outside an icon library.
    static TResourceGraphicSymbolLink* CreateManual(TSymbolLibraryPage* aSymbolLibraryPage);

    TSymbolLibrary* SymbolLibrary() const { return fSymbolLibrary; }
    TSymbolType SymbolType() const { return fSymbolType; }
    TSymbolSubType SymbolSubType() const { return fSymbolSubType; }
    TSymbolInfo SymbolInfo() const { return fSymbolInfo; }
    TResourceDatasetList* SymbolDatasetList() const { return fSymbolDatasetList; }
    void SetSymbolLibrary(TSymbolLibrary* aValue);
    // A user change to a category without the current kind also takes the
    // library's default kind, in the same undo step (not while loading).
    void SetSymbolType(TSymbolType aValue);
    void SetSymbolSubType(TSymbolSubType aValue);
    void SetSymbolInfo(TSymbolInfo aValue);
    // Points the link at the page's library, category and kind; False for nil
    // or a page outside an icon library.
    bool UpdateSymbol(TSymbolLibraryPage* aSymbolLibraryPage);
    // True when the centre lies on a snap point of the background design;
    // aOffset is then the shift to draw with, else (0, 0).
    bool IsOnSnapPoint(QPoint& aOffset) const;

    TSymbolLibraryPage* GetSymbolLibraryPage() const;
    TSymbolLibraryPage* GetTitleLibraryPage() const;
    TSymbolInfo GetUsedSymbolInfo() const;
    TDesignLibrary* GetDesignLibrary() const;
    TDesignLibraryPage* GetDesignLibraryPage() const;

    // Overrides ------------------------------------------------------------------
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    QString GetCategory() const override;
    QString GetHint() const override { return QString(); }
    bool DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass) override;
    void AddValidResourceModes(TResourceDataset* aDataset, TResourceModes& aModes) override;
    quint32 UpdateAnimation(quint32 aTick, TResourceDatasetList* aDatasetList, TResourcePage* aPage,
                            TGraphicUpdateFlags& aUpdateFlags) override;
    bool CenterOrigin() const override { return true; }
    QRect GetExtent(TGraphicSelectType aSelectedType) const override;
    void DoDraw(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage* aDrawingPage,
                TDrawParamData* aDrawParamData) override;
    bool CanStretchHorizontal(TGraphicSelectType) const override { return false; }
    bool CanStretchVertical(TGraphicSelectType) const override { return false; }
    bool CanAlignHorizontal(TGraphicSelectType) const override { return false; }
    bool CanAlignVertical(TGraphicSelectType) const override { return false; }
    bool CanGroup(TGraphicSelectType) const override { return true; }
    bool CanUngroup(TGraphicSelectType) const override { return true; }
    bool CanMoveManual(TGraphicSelectType) const override { return true; }
    bool CanSizeManual(TGraphicSelectType) const override { return false; }
    TResourceGraphic* FindByDynamicDataAssignment(TResourceDataAssignment aDynamicDataAssignment,
                                                  const QMetaObject* aResourceGraphicClass) override;
    TResourcePage* ShownLibraryPage() const override;

private:
    TSymbolLibrary* fSymbolLibrary = nullptr; // Referenced.
    TSymbolType fSymbolType = stLight;
    TSymbolSubType fSymbolSubType = sstLightDefault;
    TSymbolInfo fSymbolInfo = siNone;
    TResourceDatasetList* fSymbolDatasetList; // Owned.
};

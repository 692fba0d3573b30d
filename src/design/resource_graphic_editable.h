#pragma once
// Graphics that show data: from their own dataset (usually bound to a
// variable) or, on a library page, from one data slot filled only where the
// page is used; with a background colour. The text graphic draws the text of
// its data with a switch font.
#include "design/resource_dataset.h"
#include "design/resource_graphic_base.h"
#include "model/switch_font.h"
#include <atomic>

class TResourceGraphicEditable : public TResourceGraphicBase
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(TResourceDataset* LocalDataset READ LocalDataset)
    Q_PROPERTY(TResourceColor* BackgroundColor READ BackgroundColor WRITE SetBackgroundColor)
    Q_PROPERTY(VeskDataset::TResourceDataAssignment DynamicDataAssignment READ DynamicDataAssignment WRITE SetDynamicDataAssignment)
    Q_PROPERTY(quint8 ValidAssignmentModes READ ValidAssignmentModes)
    Q_PROPERTY(VeskDesign::TResourceAssignmentMode AssignmentMode READ AssignmentMode WRITE SetAssignmentMode)

public:
    ~TResourceGraphicEditable() override;
    static const TPropertyTable<TResourceGraphicEditable>& Properties();

    TResourceDataset* LocalDataset() const { return fLocalDataset; }
    // The colour read first fills a missing one with the store's transparent colour.
    TResourceColor* BackgroundColor() const;
    void SetBackgroundColor(TResourceColor* aValue);
    // A stored slot outside GetValidDataAssignments reads as the first valid one.
    TResourceDataAssignment DynamicDataAssignment() const;
    void SetDynamicDataAssignment(TResourceDataAssignment aValue);
    // Both modes on a library page, else the local dataset only.
    TResourceAssignmentModes ValidAssignmentModes() const;
    // Inside a store, a mode not valid here reads as ramLocalDataset.
    TResourceAssignmentMode AssignmentMode() const;
    void SetAssignmentMode(TResourceAssignmentMode aValue);

    // The slot a dataset owned by the graphic starts on.
    virtual TResourceDataAssignment GetDefaultDataAssignment() const = 0;

    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    bool DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass) override;
    TResourceGraphic* FindByDynamicDataAssignment(TResourceDataAssignment aDynamicDataAssignment,
                                                  const QMetaObject* aResourceGraphicClass) override;
    void FindByAssignmentMode(TResourceAssignmentMode aAssignmentMode, TResourceGraphic*& aGroupedResource,
                              TResourceItemCollection*& aEditableGraphicCollection) override;

protected:
    // aDefaultDataAssignment: the local dataset's slot (the final class's default).
    TResourceGraphicEditable(TItem* aOwner, TResourceDataAssignment aDefaultDataAssignment);
    // The store's colour and font lists (nil outside a store or without one).
    TResourceColorList* StoreColorList() const;
    TResourceFontList* StoreFontList() const;
    // True when the graphic lies on a library page.
    bool LiesOnLibraryPage() const;

private:
    TResourceDataset* fLocalDataset;                   // Owned.
    // Atomic: the correcting getters may store while the update thread reads.
    mutable std::atomic<TResourceAssignmentMode> fAssignmentMode{ramLocalDataset};
    mutable TResourceColor* fBackgroundColor = nullptr; // Referenced.
    mutable std::atomic<TResourceDataAssignment> fDynamicDataAssignment{rdaTitle};
};

class TResourceGraphicText : public TResourceGraphicEditable
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(TResourceColor* Color READ Color WRITE SetColor)
    Q_PROPERTY(TResourceFont* Font READ Font WRITE SetFont)

public:
    explicit TResourceGraphicText(TItem* aOwner = nullptr);
    ~TResourceGraphicText() override;
    static const TPropertyTable<TResourceGraphicText>& Properties();
    // A text made for a dropped variable: 64 x 16 at the default position, bound to it.
    static TResourceGraphicText* CreateManual(TResourceVariable* aResourceVariable);

    // Read first, a missing colour or font becomes the store's fallback.
    TResourceColor* Color() const;
    void SetColor(TResourceColor* aValue);
    TResourceFont* Font() const;
    void SetFont(TResourceFont* aValue);

    TResourceDataAssignment GetDefaultDataAssignment() const override { return rdaTitle; }
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    // A new text takes the store's default text colour, background colour and font.
    void InitDefaults(TBaseRepository* aRepository) override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    QString GetCategory() const override;
    QString GetHint() const override { return QString(); }
    void AddValidResourceModes(TResourceDataset* aDataset, TResourceModes& aModes) override;
    quint32 UpdateAnimation(quint32 aTick, TResourceDatasetList* aDatasetList, TResourcePage* aPage,
                            TGraphicUpdateFlags& aUpdateFlags) override;
    void DoDraw(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage* aDrawingPage,
                TDrawParamData* aDrawParamData) override;
    TResourceDataAssignments GetValidDataAssignments() const override;

private:
    mutable TResourceColor* fColor = nullptr; // Referenced.
    mutable TResourceFont* fFont = nullptr;   // Referenced.
};

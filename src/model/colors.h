#pragma once
// Colour resources of a store and their sorted list; one value means transparent.
#include "model/resource_item_collection.h"
#include <QColor>

class TResourceColor : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(quint32 Color READ Color WRITE SetColor)
    Q_PROPERTY(bool Transparent READ Transparent)

public:
    explicit TResourceColor(TItem* aOwner = nullptr);
    static const TPropertyTable<TResourceColor>& Properties();
    // A new colour made with undo recording locked.
    static TResourceColor* CreateManual(TColor aColor);

    TColor Color() const { return fColor; }
    void SetColor(TColor aValue);
    bool Transparent() const { return fColor == clNone; }
    // "#RRGGBB" in upper-case hexadecimal.
    QString GetHexText() const;
    // The standard colour name without "cl" ("Red"), empty when the value has none.
    QString GetColorName() const;

    bool IsSelectable(TUIControlFlags aFlags) const override;
    TItem* FindByParams(const TFindParams& aParams) override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    bool NeedsReplacement() const override { return true; }
    QString GetHint() const override;
    const QMetaObject* GetEditFormClass() const override;
    bool UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const override;
    bool CanExport() const override;

    // The colour editor dialog's class, installed by the window layer.
    static void SetEditFormClass(const QMetaObject* aClass);

private:
    TColor fColor = clWhite;
};

class TResourceColorList : public TResourceItemList
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TResourceColorList(TItem* aOwner = nullptr);
    // A new list for aOwner holding the six standard colours.
    static TResourceColorList* CreateManualEx(TItem* aOwner);

    TResourceColor* Get(int aIndex) const { return static_cast<TResourceColor*>(TResourceItemList::Get(aIndex)); }
    void Put(int aIndex, TResourceColor* aItem) { TResourceItemList::Put(aIndex, aItem); }

    bool IsSorted() const override { return true; }
    int Compare(TResourceItem* aItem1, TResourceItem* aItem2) const override;
    int MinCount() const override { return 2; }
    const QMetaObject* GetChildItemClass() const override;
    void DrawComboItem(QPainter* aPainter, const QString& aEntryText, TResourceItem* aItem, const QRect& aRect,
                       TUIControlFlags aFlags) override;

    TResourceColor* FindByColor(TColor aColor) const;
    // The first colour that is neither transparent nor black; white is added when none.
    TResourceColor* GetFallbackTextColor();
    // The transparent colour; inserted at the front when missing.
    TResourceColor* GetTransparentColor();
};

void RegisterColorClasses();

// The colour as Qt takes it (red in the low byte of a TColor); the high byte is ignored.
QColor ColorToQColor(TColor aColor);

#pragma once
// The store of resources of a project or of the shared library: the root of
// the project tree, the colours, the switch fonts and the five defaults that
// new items take.
#include "model/clipboard_repository.h"
#include "model/colors.h"
#include "model/switch_font.h"

class QAbstractButton;
class TBaseNode;

class TRepository : public TBaseRepository
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(bool Editable READ GetEditable)
    Q_PROPERTY(TResourceItem* DefaultBroker READ DefaultBroker WRITE SetDefaultBroker)
    Q_PROPERTY(TResourceColor* DefaultTextColor READ DefaultTextColor WRITE SetDefaultTextColor)
    Q_PROPERTY(TResourceColor* DefaultTextBackgroundColor READ DefaultTextBackgroundColor WRITE SetDefaultTextBackgroundColor)
    Q_PROPERTY(TResourceFont* DefaultTextFont READ DefaultTextFont WRITE SetDefaultTextFont)
    Q_PROPERTY(TResourceColor* DefaultGraphicBackgroundColor READ DefaultGraphicBackgroundColor WRITE SetDefaultGraphicBackgroundColor)

public:
    // Default colours, default font and an empty root node.
    explicit TRepository(TItem* aOwner = nullptr);
    static const TPropertyTable<TRepository>& Properties();
    ~TRepository() override;

    TBaseNode* Nodes() const { return fNodes; }
    TResourceColorList* ResourceColors() const { return fResourceColors; }
    TResourceFontList* ResourceFonts() const { return fResourceFonts; }

    // The default broker is a TResourceMQTTBroker of the variables layer.
    TResourceItem* DefaultBroker() const { return fDefaultBroker; }
    TResourceColor* DefaultTextColor() const { return fDefaultTextColor; }
    TResourceColor* DefaultTextBackgroundColor() const { return fDefaultTextBackgroundColor; }
    TResourceFont* DefaultTextFont() const { return fDefaultTextFont; }
    TResourceColor* DefaultGraphicBackgroundColor() const { return fDefaultGraphicBackgroundColor; }
    void SetDefaultBroker(TResourceItem* aValue);
    void SetDefaultTextColor(TResourceColor* aValue);
    void SetDefaultTextBackgroundColor(TResourceColor* aValue);
    void SetDefaultTextFont(TResourceFont* aValue);
    void SetDefaultGraphicBackgroundColor(TResourceColor* aValue);

    // The default of a type; nil for drtNone.
    TResourceItem* GetDefaultResource(TDefaultResourceType aType) const;
    // Makes aItem (or nil) the default of a type; an item of another class
    // raises "Invalid class typecast"; drtNone does nothing.
    void SetDefaultResource(TDefaultResourceType aType, TResourceItem* aItem);
    // The caption of the use-as-default check box; drtNone gives an empty text.
    static QString DefaultResourceLabel(TDefaultResourceType aType);
    static void UpdateDefaultResourceLabel(QAbstractButton* aCheckBox, TDefaultResourceType aType);

    // The first node after aStart (the root when nil) whose text contains aText.
    TBaseNode* FindNextByText(const QString& aText, TBaseNode* aStart) const;

    bool GetEditable() const override;
    TResourceItemList* GetListForClass(const QMetaObject* aClass) override;
    bool ImportIntoReferencesFolder(TResourceItem* aNode) override;
    TItem* FindByParams(const TFindParams& aParams) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void CollectLibraryItems(const QStringList& aWords, TResourceItemCollection* aCollection, int& aCounter) override;
    TBaseRepository* GetRepository() const override { return const_cast<TRepository*>(this); }

private:
    template<class T> void ReplaceOwned(T*& aField, T* aValue);

    TBaseNode* fNodes = nullptr;                  // Owned.
    TResourceColorList* fResourceColors = nullptr; // Owned.
    TResourceFontList* fResourceFonts = nullptr;   // Owned.
    TResourceItem* fDefaultBroker = nullptr;       // Not owned (cross-linked), as the four below.
    TResourceColor* fDefaultTextColor = nullptr;
    TResourceColor* fDefaultTextBackgroundColor = nullptr;
    TResourceFont* fDefaultTextFont = nullptr;
    TResourceColor* fDefaultGraphicBackgroundColor = nullptr;
};

void RegisterRepositoryClasses();

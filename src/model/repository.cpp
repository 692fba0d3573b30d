/*
 * Keeps the resources of one store: it owns a node tree, a colour list and a font list, and points
 * to five default resources that it does not own. Edits reach the defaults through setters that
 * check the type, while loading registers them with the reference loader, which fills them in once
 * the document is built. When a referenced item goes away, the notification is passed to the three
 * owned parts first and then swaps or clears the matching default. The owned parts must exist from
 * construction on, since lookups, notifications and saving use them without a null check.
 */
#include "model/repository.h"
#include "platform/ui_text.h"
#include "model/binding_refresher.h"
#include "model/class_registry.h"
#include "model/document_reader.h"
#include "model/project_nodes.h"
#include "model/property_table.h"
#include "model/undo_recorder.h"
#include "platform/vesk_error.h"
#include <QAbstractButton>
#include <QCoreApplication>

namespace
{

const char* const cBrokerClass = "TResourceMQTTBroker";
// Serves as both caption and search key: ImportIntoReferencesFolder finds the folder by this exact
// text, so changing it makes projects that already have the folder get a second one.
const char* const cReferencesFolder = "Importierte Referenzen";

[[noreturn]] void InvalidCast() { throw EVeskError(QStringLiteral("Invalid class typecast")); }

// Null passes through, so a default can be cleared; an item of the wrong type throws instead of
// silently becoming null.
template<class T> T* CastDefault(TResourceItem* aItem)
{
    if (!aItem)
        return nullptr;
    T* typed = dynamic_cast<T*>(aItem);
    if (!typed)
        InvalidCast();
    return typed;
}
} // namespace

// Deletes the object in the field and takes ownership of the new one; null just empties the field.
// The template body is in this source file, so its callers have to be here too.
template<class T> void TRepository::ReplaceOwned(T*& aField, T* aValue)
{
    // Without this test, assigning the same object again would delete it and then store the
    // dangling pointer.
    if (aField == aValue)
        return;
    if (T* old = aField) {
        // The field is emptied before the delete, so code that reaches this store while the old
        // object is being destroyed finds null and not a half-destroyed object.
        aField = nullptr;
        old->SetOwner(nullptr);
        delete old;
    }
    aField = aValue;
    if (aField)
        aField->SetOwner(this);
}

TRepository::TRepository(TItem* aOwner) : TBaseRepository(aOwner)
{
    fResourceColors = TResourceColorList::CreateManualEx(this);
    fResourceFonts = TResourceFontList::CreateManualEx(this);
    fNodes = new TBaseNode(this);
}

TRepository::~TRepository()
{
    // The defaults may point into the colour and font lists deleted below, so they are released
    // while their targets still exist.
    ClearReference(fDefaultBroker);
    ClearReference(fDefaultTextColor);
    ClearReference(fDefaultTextBackgroundColor);
    ClearReference(fDefaultTextFont);
    ClearReference(fDefaultGraphicBackgroundColor);
    // Both guards live until the end of the destructor body and so cover the three deletions.
    TUndoLockGuard undoLock;
    TUIManagerLockGuard uiLock;
    // The cast is needed because the template cannot deduce its type from a bare nullptr.
    ReplaceOwned(fResourceColors, static_cast<TResourceColorList*>(nullptr));
    ReplaceOwned(fResourceFonts, static_cast<TResourceFontList*>(nullptr));
    ReplaceOwned(fNodes, static_cast<TBaseNode*>(nullptr));
}

// Defaults ------------------------------------------------------------------------------

const TPropertyTable<TRepository>& TRepository::Properties()
{
    using C = TRepository;
    using P = TPropertyTable<C>;
    // The lists and "DefaultBroker" (a class of the variables layer, checked
    // by name) come first and are read and written by hand.
    static const P table{
        P::Reference("DefaultTextColor", &C::fDefaultTextColor),
        P::Reference("DefaultTextBackgroundColor", &C::fDefaultTextBackgroundColor),
        P::Reference("DefaultTextFont", &C::fDefaultTextFont),
        P::Reference("DefaultGraphicBackgroundColor", &C::fDefaultGraphicBackgroundColor),
    };
    return table;
}

void TRepository::SetDefaultBroker(TResourceItem* aValue)
{
    // The class is compared by name, as the broker's type is not known here; null skips the test
    // and clears the default.
    if (aValue && !aValue->InheritsClassName(cBrokerClass))
        InvalidCast();
    ChangeReference("DefaultBroker", fDefaultBroker, aValue, 0, true);
}

void TRepository::SetDefaultTextColor(TResourceColor* aValue) { Properties().Set(*this, &TRepository::fDefaultTextColor, aValue); }

void TRepository::SetDefaultTextBackgroundColor(TResourceColor* aValue)
{
    Properties().Set(*this, &TRepository::fDefaultTextBackgroundColor, aValue);
}

void TRepository::SetDefaultTextFont(TResourceFont* aValue) { Properties().Set(*this, &TRepository::fDefaultTextFont, aValue); }

void TRepository::SetDefaultGraphicBackgroundColor(TResourceColor* aValue)
{
    Properties().Set(*this, &TRepository::fDefaultGraphicBackgroundColor, aValue);
}

TResourceItem* TRepository::GetDefaultResource(TDefaultResourceType aType) const
{
    switch (aType) {
    case drtMQTTBroker: return fDefaultBroker;
    case drtTextColor: return fDefaultTextColor;
    case drtTextBackgroundColor: return fDefaultTextBackgroundColor;
    case drtTextFont: return fDefaultTextFont;
    case drtGraphicBackgroundColor: return fDefaultGraphicBackgroundColor;
    // Unlike SetDefaultResource, an unknown type gives null here and does not throw.
    default: return nullptr;
    }
}

void TRepository::SetDefaultResource(TDefaultResourceType aType, TResourceItem* aItem)
{
    switch (aType) {
    case drtNone: return;
    // No cast here: SetDefaultBroker does its own check and throws the same error.
    case drtMQTTBroker: SetDefaultBroker(aItem); return;
    case drtTextColor: SetDefaultTextColor(CastDefault<TResourceColor>(aItem)); return;
    case drtTextBackgroundColor: SetDefaultTextBackgroundColor(CastDefault<TResourceColor>(aItem)); return;
    case drtTextFont: SetDefaultTextFont(CastDefault<TResourceFont>(aItem)); return;
    case drtGraphicBackgroundColor: SetDefaultGraphicBackgroundColor(CastDefault<TResourceColor>(aItem)); return;
    }
    throw EVeskError(QStringLiteral("TRepository.SetDefaultResource: Unknown DefaultResourceType!"));
}

QString TRepository::DefaultResourceLabel(TDefaultResourceType aType)
{
    switch (aType) {
    case drtNone: return QString();
    case drtMQTTBroker: return TUiText::tr("Diesen MQTT Broker als Standard verwenden");
    case drtTextColor: return TUiText::tr("Diese Farbe als Standard Textfarbe verwenden");
    case drtTextBackgroundColor: return TUiText::tr("Diese Farbe als Standard Texthintergrundfarbe verwenden");
    case drtTextFont: return TUiText::tr("Diese Schriftart als Standardschriftart für Texte verwenden");
    case drtGraphicBackgroundColor: return TUiText::tr("Diese Farbe als Standard Grafikhintergrundfarbe verwenden");
    }
    throw EVeskError(QStringLiteral("TRepository.GetDefaultResource: Unknown DefaultResourceType!"));
}

void TRepository::UpdateDefaultResourceLabel(QAbstractButton* aCheckBox, TDefaultResourceType aType)
{
    // The label is fetched before the null test, so an unknown type throws even without a check
    // box. For drtNone the check box keeps its caption.
    const QString text = DefaultResourceLabel(aType);
    if (aCheckBox && aType != drtNone)
        aCheckBox->setText(text);
}

// Store -----------------------------------------------------------------------------------

bool TRepository::GetEditable() const { return true; }

// Compares the exact class, so a class derived from TResourceColor gets null. The three node
// classes share the list directly below the root.
TResourceItemList* TRepository::GetListForClass(const QMetaObject* aClass)
{
    if (aClass == &TResourceColor::staticMetaObject)
        return fResourceColors;
    if (aClass == &TResourceFont::staticMetaObject)
        return fResourceFonts;
    if (aClass == &TBaseNode::staticMetaObject || aClass == &TFolderNode::staticMetaObject || aClass == &TReferenceNode::staticMetaObject)
        return fNodes->SubNodes();
    return nullptr;
}

// Moves the node out of its present list to the end of the references folder, creating the folder
// on first use. A node already in that folder just moves to its end.
bool TRepository::ImportIntoReferencesFolder(TResourceItem* aNode)
{
    auto* list = aNode ? dynamic_cast<TResourceItemList*>(aNode->Owner()) : nullptr;
    // Refused before the folder is looked up or created, so a failed import leaves no empty folder
    // behind.
    if (!list)
        return false;
    const QString name = QString::fromUtf8(cReferencesFolder);
    TFolderNode* folder = nullptr;
    // Only the root's direct children are searched; a folder of the same name deeper in the tree
    // is not used.
    for (TResourceItem* item : fNodes->SubNodes()->Items())
        if (auto* f = dynamic_cast<TFolderNode*>(item); f && f->GetText() == name) {
            folder = f;
            break;
        }
    if (!folder) {
        folder = TFolderNode::CreateManual(name);
        fNodes->SubNodes()->AddToEnd(folder);
    }
    list->Remove(aNode);
    folder->SubNodes()->AddToEnd(aNode);
    return true;
}

TBaseNode* TRepository::FindNextByText(const QString& aText, TBaseNode* aStart) const
{
    // Tells the search whether the start has already been passed: true at once without a start
    // node, otherwise matches count only after aStart.
    bool found = aStart == nullptr;
    return fNodes->FindNextByText(aText, aStart, found);
}

TItem* TRepository::FindByParams(const TFindParams& aParams)
{
    if (TItem* found = TBaseRepository::FindByParams(aParams))
        return found;
    if (TItem* found = fNodes->FindByParams(aParams))
        return found;
    if (TItem* found = fResourceColors->FindByParams(aParams))
        return found;
    return fResourceFonts->FindByParams(aParams);
}

void TRepository::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TBaseRepository::Notification(aCode, aSender, aItem, aCollection);
    fResourceColors->Notification(aCode, aSender, aItem, aCollection);
    fResourceFonts->Notification(aCode, aSender, aItem, aCollection);
    fNodes->Notification(aCode, aSender, aItem, aCollection);
    // An unset default is null too, so a null sender would otherwise match it.
    if (aCode != NotificationCode::ReferenceRemoved || !aSender)
        return;
    // A replacement of an unsuitable class becomes null, which clears the default instead of
    // throwing.
    auto* replacement = dynamic_cast<TResourceItem*>(aItem);
    if (aSender == fDefaultBroker)
        SetDefaultBroker(replacement && replacement->InheritsClassName(cBrokerClass) ? replacement : nullptr);
    else if (aSender == fDefaultTextColor)
        SetDefaultTextColor(dynamic_cast<TResourceColor*>(aItem));
    else if (aSender == fDefaultTextBackgroundColor)
        SetDefaultTextBackgroundColor(dynamic_cast<TResourceColor*>(aItem));
    else if (aSender == fDefaultTextFont)
        SetDefaultTextFont(dynamic_cast<TResourceFont*>(aItem));
    else if (aSender == fDefaultGraphicBackgroundColor)
        SetDefaultGraphicBackgroundColor(dynamic_cast<TResourceColor*>(aItem));
}

void TRepository::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TBaseRepository::LoadFromJSON(aJSON, aLoader);
    TItem* child = nullptr;
    // Without a loaded "Nodes" object, the empty root from the constructor stays.
    if (LoadClass(this, aJSON, aLoader, "Nodes", child, &TBaseNode::staticMetaObject))
        ReplaceOwned(fNodes, static_cast<TBaseNode*>(child));
    // Missing lists: a project's store has none, the shared library keeps its defaults.
    const bool project = GetMetaObject() == &TRepository::staticMetaObject;
    // The flag above is true only for TRepository itself, not for a derived store. A project saved
    // without colours therefore gets an empty list here, not the constructor's default colours.
    if (LoadClass(this, aJSON, aLoader, "ResourceColors", child, &TResourceColorList::staticMetaObject))
        ReplaceOwned(fResourceColors, static_cast<TResourceColorList*>(child));
    else if (project)
        ReplaceOwned(fResourceColors, new TResourceColorList());
    if (LoadClass(this, aJSON, aLoader, "ResourceFonts", child, &TResourceFontList::staticMetaObject))
        ReplaceOwned(fResourceFonts, static_cast<TResourceFontList*>(child));
    else if (project)
        ReplaceOwned(fResourceFonts, new TResourceFontList());
    // The lambda runs when the loader resolves its references, so this store must still exist
    // then. A target that is not a broker is stored as null and answered with false.
    LoadReferenceEx(this, aJSON, aLoader, "DefaultBroker", &fDefaultBroker, [this](TResourceItem* aTarget) {
        SetReference(fDefaultBroker, aTarget && aTarget->InheritsClassName(cBrokerClass) ? aTarget : nullptr, 0, false);
        return fDefaultBroker != nullptr;
    });
    Properties().Load(*this, aJSON, aLoader);
}

void TRepository::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TBaseRepository::SaveToJSON(aJSON, aParams);
    // Empty parts are not written; for the colours and fonts of a project, LoadFromJSON turns the
    // missing key back into an empty list.
    if (fNodes->SubNodes()->Count() > 0)
        WriteObjectToJSON(aJSON, "Nodes", fNodes, aParams);
    if (fResourceColors->Count() > 0)
        WriteObjectToJSON(aJSON, "ResourceColors", fResourceColors, aParams);
    if (fResourceFonts->Count() > 0)
        WriteObjectToJSON(aJSON, "ResourceFonts", fResourceFonts, aParams);
    // Called for a null broker as well, since a reference kept unresolved from loading is written
    // back here.
    StoreReference(this, aJSON, "DefaultBroker", fDefaultBroker);
    Properties().Save(*this, aJSON, aParams);
}

void TRepository::CollectLibraryItems(const QStringList& aWords, TResourceItemCollection* aCollection, int& aCounter)
{
    TBaseRepository::CollectLibraryItems(aWords, aCollection, aCounter);
    // Only the node tree is added to the base class's result, with the same counter carried on;
    // colours and fonts are not collected here.
    fNodes->CollectLibraryItems(aWords, aCollection, aCounter);
}

void RegisterRepositoryClasses()
{
    RegisterItemClass<TRepository>();
}

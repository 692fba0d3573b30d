/*
 * Decides what one data slot of a graphic shows: a resource mode picks a variable's value or
 * description, the page name, a fixed text or a fixed image, and GetText and GetAnimationImage
 * turn that mode into something to draw. The mode and the static image type are corrected when
 * they are read, so a read can change the stored value. Changes go through the property table, and
 * ModifiedEx passes them on to the page above. Several threads may work with a dataset, so the
 * structure lock covers the variable, the creation of the processor list and the search that
 * appends missing datasets.
 */
#include "design/resource_dataset.h"
#include "platform/ui_text.h"

#include "design/graphics_processor.h"
#include "design/resource_graphic_base.h"
#include "design/resource_graphic_animation.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_page.h"
#include "model/property_table.h"
#include "model/undo_recorder.h"

#include <QCoreApplication>
#include <QThread>

namespace
{

// The search begins at the direct owner, so the item's own class does not count.
bool HasOwnerOfClassName(const TItem* aItem, const char* aClassName)
{
    for (const TItem* o = aItem->Owner(); o; o = o->Owner())
        if (o->InheritsClassName(aClassName))
            return true;
    return false;
}

// The first owner whose class name matches ends the search. If that owner is not a T, the cast
// gives null and owners further up are not tried.
template<class T> T* NearestOwnerOfClassName(const TItem* aItem, const char* aClassName)
{
    for (TItem* o = aItem->Owner(); o; o = o->Owner())
        if (o->InheritsClassName(aClassName))
            return dynamic_cast<T*>(o);
    return nullptr;
}
} // namespace

// TResourceDataset ---------------------------------------------------------------------

TResourceDataset::TResourceDataset(TItem* aOwner) : TResourceItem(aOwner)
{
    // With no owner, or one of another kind, the slot keeps its member default, rdaTitle.
    if (auto* editable = dynamic_cast<TResourceGraphicEditable*>(aOwner))
        fDataAssignment = editable->GetDefaultDataAssignment();
}

TResourceDataset::TResourceDataset(TItem* aOwner, TResourceDataAssignment aDataAssignment)
    : TResourceItem(aOwner), fDataAssignment(aDataAssignment)
{
}

TResourceDataset::~TResourceDataset()
{
    // The exchange empties the field before the list is destroyed, so Notification or another
    // reader of the field finds null instead of a list that is being deleted.
    if (TGraphicsProcessorList* list = fGraphicsProcessorList.exchange(nullptr)) {
        list->SetOwner(nullptr);
        delete list;
    }
    ClearReference(fVariable);
}

// The new dataset has no owner yet. The caller must put it into a list, as FindByDataAssignment
// does with AddToEnd.
TResourceDataset* TResourceDataset::CreateManual(TResourceDataAssignment aDataAssignment)
{
    return TItem::CreateManual<TResourceDataset>(nullptr, aDataAssignment);
}

const TPropertyTable<TResourceDataset>& TResourceDataset::Properties()
{
    using C = TResourceDataset;
    using P = TPropertyTable<C>;
    // Built once, on the first call; C++ makes that initialisation thread-safe. Only the Variable
    // entry carries update flags, which is why SetVariable does not call ModifiedEx while the
    // other setters do.
    static const P table{
        P::Enum("DataAssignment", &C::fDataAssignment).Default(rdaTitle),
        P::String("StaticText", &C::fStaticText),
        P::Enum("StaticImageType", &C::fStaticImageType).Default(aitStaticImage),
        P::Word("StaticImageIndex", &C::fStaticImageIndex),
        P::Reference("Variable", &C::fVariable).Update(gufContentChange | gufCalculateNextAccess | gufRestartAnimation),
        P::Enum("ResourceMode", &C::fResourceMode).Default(rmVariableValue),
    };
    return table;
}

void TResourceDataset::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    ClearReference(fVariable); // a missing key leaves none
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceDataset::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    // Written as the getters correct them.
    GetStaticImageType();
    GetResourceMode();
    // The two getters above run for their side effect: they write the corrected value back into
    // the mutable fields that the table reads here. A stored aitStaticImage, for example, reaches
    // Save as aitAnimationFirstAndOff.
    Properties().Save(*this, aJSON, aParams);
}

// The result is a set of mode bits. The nearest owning graphic decides; only a dataset without one
// asks the graphics of its page's design library page. An empty set means that nothing is known,
// and GetResourceMode then accepts any stored mode.
TResourceModes TResourceDataset::ValidResourceModes() const
{
    auto* self = const_cast<TResourceDataset*>(this);
    // The meta-objects' class chain answers as a dynamic_cast would, without
    // its type-name comparisons: every drawn text asks.
    for (TItem* o = Owner(); o; o = o->Owner())
        if (o->InheritsClass(&TResourceGraphicBase::staticMetaObject))
            return static_cast<TResourceGraphicBase*>(o)->ValidResourceModes(self);
    if (auto* page = FindOwnerOfClass<TResourcePage>())
        if (TResourcePage* design = page->UsedDesignLibraryPage())
            return design->ResourceGraphics()->ValidResourceModes(self);
    return 0;
}

TResourceMode TResourceDataset::GetResourceMode() const
{
    const TResourceModes valid = ValidResourceModes();
    const TResourceMode stored = fResourceMode.load();
    // The empty set must be caught here, because the loop below needs at least one set bit to end.
    if (valid == 0 || (valid & ResourceModeBit(stored)))
        return stored;
    TResourceMode lowest = rmVariableValue;
    // Counts up from rmVariableValue to the first allowed mode. If rmStaticText is stored but only
    // rmVariableValue and rmVariableDescription are allowed, the first test already succeeds and
    // rmVariableValue is the result.
    while (!(valid & ResourceModeBit(lowest)))
        lowest = TResourceMode(lowest + 1);
    // The old mode is overwritten, so it does not come back if the owner later allows it again.
    fResourceMode.store(lowest);
    return lowest;
}

TAnimationImageType TResourceDataset::GetStaticImageType() const
{
    // aitStaticImage is the member default, so the first read of a new dataset already stores and
    // returns aitAnimationFirstAndOff.
    if (fStaticImageType == aitStaticImage)
        fStaticImageType = aitAnimationFirstAndOff;
    return fStaticImageType;
}

void TResourceDataset::SetResourceMode(TResourceMode aValue)
{
    // Held across the correction and the write, so the two belong to one locked step.
    TStructureLockGuard structure(this);
    // The comparison and the undo record see the corrected value.
    GetResourceMode();
    if (Properties().Set(*this, &TResourceDataset::fResourceMode, aValue))
        ModifiedEx(gufContentChange, false);
}

// aitStaticImage can be passed in, but it reads back as aitAnimationFirstAndOff because the getter
// replaces it.
void TResourceDataset::SetStaticImageType(TAnimationImageType aValue)
{
    if (Properties().Set(*this, &TResourceDataset::fStaticImageType, aValue))
        ModifiedEx(gufContentChange, false);
}

void TResourceDataset::SetStaticText(const QString& aValue)
{
    if (Properties().Set(*this, &TResourceDataset::fStaticText, aValue))
        ModifiedEx(gufContentChange, false);
}

void TResourceDataset::SetStaticImageIndex(quint16 aValue)
{
    if (Properties().Set(*this, &TResourceDataset::fStaticImageIndex, aValue))
        ModifiedEx(gufContentChange, false);
}

void TResourceDataset::SetVariable(TResourceVariable* aValue)
{
    // The update thread reads the variable while it steps: it never sees one that goes.
    TStructureLockGuard structure(this);
    Properties().Set(*this, &TResourceDataset::fVariable, aValue);
}

// Only the direct owner is tested for an editable graphic, and there just two slots have a
// caption. Failures come back as caption text, not as an empty string, so a caller cannot detect
// them by testing for empty.
QString TResourceDataset::GetDataCaption() const
{
    if (dynamic_cast<TResourceGraphicEditable*>(Owner())) {
        if (fDataAssignment == rdaTitle || fDataAssignment == rdaValue0)
            return TUiText::tr("Modus");
        return QStringLiteral("Invalid DataAssignment!");
    }
    if (TResourcePage* page = UsedLibraryPage())
        return page->UsedDataTitle(fDataAssignment);
    return QStringLiteral("Invalid Library Page!");
}

// Three sources are tried in order: the innermost enclosing graphic that shows a library page,
// then the design library page of the owning switch page, and last the library page the dataset
// itself lies in. A graphic that shows none does not end the search; the next outer one is asked.
TResourcePage* TResourceDataset::UsedLibraryPage() const
{
    for (TItem* o = Owner(); o; o = o->Owner()) {
        if (auto* graphic = dynamic_cast<TResourceGraphic*>(o))
            if (TResourcePage* shown = graphic->ShownLibraryPage())
                return shown;
    }
    if (auto* page = NearestOwnerOfClassName<TResourcePage>(this, "TSwitchDesignPage"))
        if (TResourcePage* design = page->UsedDesignLibraryPage())
            return design;
    return NearestOwnerOfClassName<TResourcePage>(this, "TResourceLibraryPage");
}

TGraphicsProcessor* TResourceDataset::GetGraphicsProcessor(TResourceGraphic* aGraphic)
{
    // The first load takes no lock, so once the list exists this check costs only an atomic read.
    TGraphicsProcessorList* list = fGraphicsProcessorList.load();
    if (!list) {
        TStructureLockGuard structure(this);
        // Looked up again under the lock, since another thread may have made the list between the
        // first load and the lock. Without this, two lists could be made and one would be lost.
        list = fGraphicsProcessorList.load();
        if (!list) {
            list = new TGraphicsProcessorList(this);
            fGraphicsProcessorList.store(list);
        }
    }
    return list->FindByResourceGraphic(aGraphic);
}

bool TResourceDataset::IsLibraryPreviewDataset() const
{
    return Owner() && !Owner()->Owner();
}

QString TResourceDataset::GetText(TResourcePage* aDrawingPage, TResourcePage* aGraphicPage, TResourceColor*& aTextColor,
                                  TResourceColor*& aBackgroundColor, quint8& aState) const
{
    // The outputs are reset before any return, so colours stay null and the state 0 unless a
    // branch below sets them.
    aTextColor = nullptr;
    aBackgroundColor = nullptr;
    aState = 0;
    // Read once, so the switch and the later test for rmVariableValue see the same mode even if
    // another thread stores a different one meanwhile.
    const TResourceMode mode = GetResourceMode();
    switch (mode) {
    case rmVariableValue:
    case rmVariableDescription: {
        // Without a variable a placeholder is returned: the title of the data slot on a library
        // page, a fixed text elsewhere. Both come with state 1.
        if (!fVariable) {
            aState = 1;
            if (aGraphicPage && aGraphicPage->InheritsClassName("TResourceLibraryPage"))
                return aGraphicPage->UsedDataTitle(fDataAssignment);
            return TUiText::tr("Var ???");
        }
        if (fVariable->Value().State == vvsInvisible) {
            aState = 2;
            return QString();
        }
        fVariable->GetTextColors(aTextColor, aBackgroundColor);
        if (mode == rmVariableValue)
            return fVariable->Value().StrValue;
        // An empty description falls back to the variable's name.
        if (!fVariable->Description().isEmpty())
            return fVariable->Description();
        return fVariable->GetCaption(ctNameOnly);
    }
    case rmStaticPagename:
        if (aDrawingPage && aDrawingPage->InheritsClassName("TSwitchDesignPage"))
            return aDrawingPage->EditName().isEmpty() ? aDrawingPage->GetHint() : aDrawingPage->EditName();
        if (aDrawingPage && aDrawingPage->InheritsClassName("TResourceLibraryPage"))
            return aDrawingPage->GetCaption(ctCaption);
        return QStringLiteral("Invalid SourcePage!");
    case rmStaticText:
        // An empty static text shows the name of the mode in its place.
        return fStaticText.isEmpty() ? ResourceModeName(rmStaticText) : fStaticText;
    // The image modes rmStaticImageIndex and rmStaticImageType end here, as they have no text.
    default:
        return QStringLiteral("Invalid ResourceMode");
    }
}

TResourceAnimationImage* TResourceDataset::GetAnimationImage(TResourceGraphicAnimation* aAnimation, quint8& aState)
{
    aState = 0;
    if (!aAnimation)
        return nullptr;
    TResourceAnimationImageList* images = aAnimation->Images();
    // A lambda, so the processor is looked up, and made if need be, only in the branches that show
    // its current image.
    const auto processorImage = [&] { return images->Get(GetGraphicsProcessor(aAnimation)->AnimatingImageIndex()); };
    // The animation's style comes before the dataset's mode: a static or simple animation ignores
    // both mode and variable and leaves the state at 0.
    switch (aAnimation->AnimationStyle()) {
    case rasStaticImage:
        return images->Get(aAnimation->GetAnimationImageIndex(aitStaticImage));
    case rasSimpleAnimation:
        return processorImage();
    default:
        break;
    }
    // Applies only when the animation owns this dataset directly. The mode is skipped here too, so
    // a missing variable does not set state 1.
    if (aAnimation->AssignmentMode() == ramDataAssignment && Owner() == aAnimation)
        return processorImage();
    switch (GetResourceMode()) {
    case rmVariableValue:
        if (fVariable && fVariable->Value().State == vvsInvisible) {
            aState = 2;
            return nullptr;
        }
        // A missing variable only marks the state; the processor's image is still returned. A
        // hidden variable, by contrast, returns no image.
        if (!fVariable)
            aState = 1;
        return processorImage();
    case rmStaticImageIndex:
        return images->Get(fStaticImageIndex);
    case rmStaticImageType:
        return images->Get(aAnimation->GetAnimationImageIndex(GetStaticImageType()));
    default:
        return nullptr;
    }
}

// Overrides ------------------------------------------------------------------------------

void TResourceDataset::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceItem::Notification(aCode, aSender, aItem, aCollection);
    switch (aCode) {
    case NotificationCode::CollectReferences:
        CollectReference(aSender, aCollection, fVariable);
        break;
    case NotificationCode::ReferenceRemoved:
        // aItem is the replacement: null or an item of another class clears the variable. The test
        // of aSender keeps a null sender from matching a variable that is not set.
        if (aSender && aSender == fVariable)
            SetVariable(dynamic_cast<TResourceVariable*>(aItem));
        break;
    case NotificationCode::CollectAffectedPages:
        // Only the modes that show the variable are redrawn by its value.
        if (aSender && aSender == fVariable && ShowsVariable(GetResourceMode()))
            AddAffectedPage(aCollection);
        break;
    default:
        break;
    }
    // Every code is passed on, but only to a list that already exists; a notification does not
    // create one.
    if (TGraphicsProcessorList* list = fGraphicsProcessorList.load())
        list->Notification(aCode, aSender, aItem, aCollection);
}

bool TResourceDataset::IsReferenceActive(TResourceItem* aResource) const
{
    if (aResource && aResource == fVariable) {
        // The page-name mode counts although its text does not use the variable.
        const TResourceMode mode = GetResourceMode();
        return mode == rmVariableValue || mode == rmVariableDescription || mode == rmStaticPagename;
    }
    return TResourceItem::IsReferenceActive(aResource);
}

void TResourceDataset::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // The read-only slot is copied, the rest goes through the setters (the
    // image type and the mode as the source's getters correct them).
    if (auto* source = dynamic_cast<TResourceDataset*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    // Runs for any source, so an item of another class still goes through the base's Assign.
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}

void TResourceDataset::ModifiedEx(TGraphicUpdateFlags aFlags, bool aModified)
{
    TResourceItem::ModifiedEx(aFlags, aModified);
    if (TResourcePage* page = FindOwnerOfClass<TResourcePage>())
        page->ModifiedEx(aFlags, aModified);
}

// With aExecute false this only answers whether the source could be applied. A null source with
// the variable class counts as a variable: the query says yes, and executing it clears the current
// variable.
bool TResourceDataset::DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass)
{
    TUndoSectionGuard section(this);
    const bool result = TResourceItem::DoApply(aExecute, aSource, aSourceClass);
    auto* variable = dynamic_cast<TResourceVariable*>(aSource);
    if (!variable && aSourceClass != &TResourceVariable::staticMetaObject)
        return result;
    if (!aExecute)
        return true;
    SetVariable(variable);
    // A mode that already shows the variable is kept, so rmVariableDescription survives a change
    // of variable. From rmStaticText, say, it switches to the mode the new variable proposes for
    // this slot.
    if (fVariable && !ShowsVariable(GetResourceMode()))
        SetResourceMode(fVariable->DefaultResourceMode(fDataAssignment));
    return true;
}

// TResourceDatasetList -----------------------------------------------------------------

TResourceDatasetList::TResourceDatasetList(TItem* aOwner) : TResourceItemList(aOwner) {}

const QMetaObject* TResourceDatasetList::GetChildItemClass() const
{
    return &TResourceDataset::staticMetaObject;
}

bool TResourceDatasetList::AcceptsLoadedChild(const TResourceItem* aItem) const
{
    // Typed access relies on it.
    return aItem->InheritsClass(&TResourceDataset::staticMetaObject);
}

TResourceDataset* TResourceDatasetList::FindByDataAssignment(TResourceDataAssignment aDataAssignment)
{
    // Held over both search and append. Otherwise two threads could miss the same slot and each
    // add a dataset for it.
    TStructureLockGuard structure(this);
    for (int i = 0; i < Count(); ++i)
        if (Get(i)->DataAssignment() == aDataAssignment)
            return Get(i);
    // Without an application object the code takes the main-thread path below.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread()) {
        auto* dataset = new TResourceDataset(nullptr, aDataAssignment);
        fList.append(dataset);
        dataset->SetOwner(this);
        return dataset;
    }
    // Locks undo for the creation and for the append, so filling in a missing slot leaves no undo
    // step.
    TUndoLockGuard undoLock;
    TResourceDataset* dataset = TResourceDataset::CreateManual(aDataAssignment);
    AddToEnd(dataset);
    return dataset;
}

// Asking can add a dataset, since FindByDataAssignment makes a missing one. The text test comes
// first, so a list under both a text and an animation yields the title.
TResourceDataset* TResourceDatasetList::PrimaryDataset()
{
    if (!HasOwnerOfClassName(this, "TSwitchDesign"))
        return nullptr;
    if (HasOwnerOfClassName(this, "TResourceGraphicText"))
        return FindByDataAssignment(rdaTitle);
    if (HasOwnerOfClassName(this, "TResourceGraphicAnimation"))
        return FindByDataAssignment(rdaValue0);
    return nullptr;
}

#pragma once
// A dataset binds one data slot of a graphic or of a switch page to what the
// slot shows: a variable's value or description, the page name, a fixed text
// or a fixed image of an animation. A dataset list holds the datasets of one
// owner, at most one per slot, and makes missing ones on demand.
#include "design/design_types.h"
#include "live/resource_variable.h"
#include "model/colors.h"
#include "model/resource_item_collection.h"
#include <atomic>

class TGraphicsProcessor;
class TGraphicsProcessorList;
class TResourceAnimationImage;
class TResourceGraphicAnimation;
class TResourceGraphic;
class TResourcePage;

class TResourceDataset : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(VeskDataset::TResourceDataAssignment DataAssignment READ DataAssignment)
    Q_PROPERTY(TResourceVariable* Variable READ Variable WRITE SetVariable)
    Q_PROPERTY(VeskDataset::TResourceMode ResourceMode READ GetResourceMode WRITE SetResourceMode)
    Q_PROPERTY(QString StaticText READ StaticText WRITE SetStaticText)
    Q_PROPERTY(VeskDataset::TAnimationImageType StaticImageType READ GetStaticImageType WRITE SetStaticImageType)
    Q_PROPERTY(quint16 StaticImageIndex READ StaticImageIndex WRITE SetStaticImageIndex)

public:
    // Under an editable graphic the slot is the graphic's default slot.
    explicit TResourceDataset(TItem* aOwner = nullptr);
    TResourceDataset(TItem* aOwner, TResourceDataAssignment aDataAssignment);
    ~TResourceDataset() override;
    static const TPropertyTable<TResourceDataset>& Properties();
    // A new dataset of that slot, made with undo recording locked.
    static TResourceDataset* CreateManual(TResourceDataAssignment aDataAssignment);

    TResourceDataAssignment DataAssignment() const { return fDataAssignment; }
    TResourceVariable* Variable() const { return fVariable; }
    const QString& StaticText() const { return fStaticText; }
    quint16 StaticImageIndex() const { return fStaticImageIndex; }

    // Correcting getters: a stored value the owner does not allow is replaced
    // (without undo record or modified state) and the replacement returned.
    TResourceMode GetResourceMode() const;
    TAnimationImageType GetStaticImageType() const;

    void SetResourceMode(TResourceMode aValue);
    void SetStaticImageType(TAnimationImageType aValue);
    void SetStaticText(const QString& aValue);
    void SetStaticImageIndex(quint16 aValue);
    void SetVariable(TResourceVariable* aValue);

    // The caption of the data slot ("Modus", a library's data title ...).
    QString GetDataCaption() const;
    // The library page whose data titles apply to this dataset; nil when none.
    TResourcePage* UsedLibraryPage() const;
    // The processor of this dataset for that graphic (made on first use).
    TGraphicsProcessor* GetGraphicsProcessor(TResourceGraphic* aGraphic);
    TGraphicsProcessorList* GraphicsProcessorList() const { return fGraphicsProcessorList.load(); }
    // True when the owner exists and has no owner itself (a library page's preview datasets).
    bool IsLibraryPreviewDataset() const;
    // The text to draw; aState 0 normal, 1 a variable is wanted but none is
    // set (draw in the disabled colour), 2 the variable is hidden (draw nothing).
    QString GetText(TResourcePage* aDrawingPage, TResourcePage* aGraphicPage, TResourceColor*& aTextColor,
                    TResourceColor*& aBackgroundColor, quint8& aState) const;
    // The image of the animation to draw; aState as for GetText. Nil when
    // there is none (an index outside the list, a missing state image).
    TResourceAnimationImage* GetAnimationImage(TResourceGraphicAnimation* aAnimation, quint8& aState);

    // Overrides ------------------------------------------------------------------
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    bool IsReferenceActive(TResourceItem* aResource) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    void ModifiedEx(TGraphicUpdateFlags aFlags, bool aModified) override;
    bool DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass) override;

private:
    // The modes the graphics bound to this dataset can show; empty when none is known.
    TResourceModes ValidResourceModes() const;
    static bool ShowsVariable(TResourceMode aMode) { return aMode == rmVariableValue || aMode == rmVariableDescription; }

    // Owned; made on first use, possibly by the page update thread.
    std::atomic<TGraphicsProcessorList*> fGraphicsProcessorList{nullptr};
    TResourceDataAssignment fDataAssignment = rdaTitle;
    TResourceVariable* fVariable = nullptr;
    // Atomic: the correcting getter may store while another thread reads.
    mutable std::atomic<TResourceMode> fResourceMode{rmVariableValue};
    QString fStaticText;
    mutable TAnimationImageType fStaticImageType = aitStaticImage;
    quint16 fStaticImageIndex = 0;
};

class TResourceDatasetList : public TResourceItemList
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TResourceDatasetList(TItem* aOwner = nullptr);

    TResourceDataset* Get(int aIndex) const { return static_cast<TResourceDataset*>(TResourceItemList::Get(aIndex)); }
    // The first dataset of that slot; a missing one is made and appended
    // without undo record. Never nil. On a worker thread (the page update
    // thread) the new dataset is appended under the structure lock only:
    // undo, modified state and bindings belong to the main thread.
    TResourceDataset* FindByDataAssignment(TResourceDataAssignment aDataAssignment);
    // The dataset a switch layout shows first: the title of a text, the first
    // value of an animation; nil elsewhere.
    TResourceDataset* PrimaryDataset();

    const QMetaObject* GetChildItemClass() const override;

protected:
    bool AcceptsLoadedChild(const TResourceItem* aItem) const override;
};

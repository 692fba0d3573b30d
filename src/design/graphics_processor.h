#pragma once
// The running state of one animated graphic for one dataset: which image of
// the graphic's list shows now and when the next step is due. Each dataset
// keeps one processor per graphic in its processor list.
#include "design/design_types.h"
#include "live/variable_types.h"
#include "model/item_collection.h"
#include <atomic>

class TResourceDataset;
class TResourceGraphic;
class TResourceGraphicEditable;
class TResourcePage;

// What a processor reads of an animated graphic; the animations implement it.
class TAnimationAccess
{
public:
    virtual ~TAnimationAccess() = default;
    // The graphic itself: its local dataset and its assignment mode.
    virtual TResourceGraphicEditable* AnimationGraphic() = 0;
    virtual TResourceAnimationStyle AnimationStyle() const = 0;
    virtual TSimpleAnimationMode SimpleAnimationMode() const = 0;
    // The times in seconds, as their getters report them.
    virtual double SimpleAnimationTime() const = 0;
    virtual double SimpleAnimationExtraBreakMinTime() const = 0;
    virtual double SimpleAnimationExtraBreakMaxTime() const = 0;
    virtual double SpinningMinInterval() const = 0;
    virtual double SpinningMaxInterval() const = 0;
    virtual TAnimationSpinningTestMode SpinningTestMode() const = 0;
    virtual int ImageCount() const = 0;
    // The image at that index has its extra break set (False outside the list).
    virtual bool ImageExtraBreak(int aIndex) const = 0;
    // The special image of that type is set.
    virtual bool HasAnimationImage(TAnimationImageType aType) const = 0;
    virtual int GetAnimationImageIndex(TAnimationImageType aType) const = 0;
    virtual int GetStateImageIndex(TVariableValueState aState) const = 0;
    virtual bool IsReverseOrder() const = 0;
    virtual bool IsSpinningTestModeAvailable() const = 0;
};

class TGraphicsProcessor : public TItem
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    enum TAnimationFlag : quint8 { afDirectionUp = 0x01, afRunning = 0x02 };
    using TAnimationFlags = quint8;

    explicit TGraphicsProcessor(TItem* aOwner = nullptr);
    static TGraphicsProcessor* CreateManual(TResourceGraphic* aResourceGraphic);

    TResourceGraphic* ResourceGraphic() const { return fResourceGraphic; }
    // The image shown; -1 when the special image of a variable state is missing.
    int AnimatingImageIndex() const { return fAnimatingImageIndex.load(std::memory_order_relaxed); }
    quint32 NextAccess() const { return fNextAccess.load(std::memory_order_relaxed); }
    TAnimationFlags AnimationFlags() const { return fAnimationFlags; }

    // One step at aTickCount; adds gufContentChange to aFlags when the image
    // changed (gufRecalcRequired for spinning). The next due tick, 0 for none.
    quint32 StepAnimation(quint32 aTickCount, TResourceDataset* aDataset, TAnimationAccess* aAnimation, TResourcePage* aPage,
                          TGraphicUpdateFlags& aFlags);
    // Plans the next step; times in seconds, never closer than 50 ms.
    void SetNextAccess(quint32 aTickCount, double aMinTime, double aMaxTime);

    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;

private:
    int StepSimple(quint32 aTickCount, int aCurrent, TResourceDataset* aDataset, TAnimationAccess* aAnimation,
                   TResourcePage* aPage, TGraphicUpdateFlags aFlags);
    int StepRegular(quint32 aTickCount, int aCurrent, TResourceDataset* aDataset, TAnimationAccess* aAnimation,
                    TResourcePage* aPage, TGraphicUpdateFlags& aFlags);
    void Stop(quint32 aTickCount) { SetNextAccess(aTickCount, 0, 0); }
    void TimeImage(quint32 aTickCount, int aIndex, TAnimationAccess* aAnimation);

    TResourceGraphic* fResourceGraphic = nullptr; // Not owned.
    TAnimationFlags fAnimationFlags = 0;
    // Written by the stepping thread, read by the drawing.
    std::atomic<int> fAnimatingImageIndex{0};
    std::atomic<quint32> fNextAccess{0};
};

class TGraphicsProcessorList : public TItemList
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TGraphicsProcessorList(TItem* aOwner = nullptr);

    TGraphicsProcessor* Get(int aIndex) const { return static_cast<TGraphicsProcessor*>(TItemList::Get(aIndex)); }
    // The first processor of that graphic; a missing one is made and appended. Never nil.
    TGraphicsProcessor* FindByResourceGraphic(TResourceGraphic* aResourceGraphic);

    // A removed or replaced graphic takes its processors with it.
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
};

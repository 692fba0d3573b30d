/*
 * Works out which image of an animated graphic to show and when the next change is due.
 * TGraphicsProcessorList finds the processor of a graphic or creates it; StepAnimation then takes
 * the current tick, chooses simple or regular stepping by the animation style and returns the tick
 * of the next step, 0 meaning none. The image index and fNextAccess carry the state between calls,
 * and fAnimationFlags adds direction and running state for simple animations.
 */
#include "design/graphics_processor.h"

#include "design/resource_dataset.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_page.h"
#include "platform/tick_count.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
// Round to the nearest whole number, halves to even, kept in a range that
// converts safely (times come from files and are clamped by their getters).
qint64 RoundMs(double aValue)
{
    // The negated comparison also catches NaN, which fails every ordered comparison and has no
    // defined conversion to an integer.
    if (!(aValue > -4e9))
        return -4000000000LL;
    if (aValue > 4e9)
        return 4000000000LL;
    return qint64(std::nearbyint(aValue));
}

// Random number from 0 to aRange - 1. aRange must be at least 1, since 0 - 1 wraps to the largest
// quint32; SetNextAccess checks this first.
quint32 ExtraBreak(quint32 aRange)
{
    // One generator per stepping thread.
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<quint32>(0, aRange - 1)(generator);
}

bool LiesUnderSwitchDesignPage(const TItem* aItem)
{
    for (const TItem* o = aItem->Owner(); o; o = o->Owner())
        if (o->InheritsClassName("TSwitchDesignPage"))
            return true;
    return false;
}

// One step from aCurrent towards aEnd, starting over at aStart after it.
int StepTowards(int aCurrent, int aStart, int aEnd)
{
    // From 2 to 5 this gives 2, 3, 4, 5, 2, and from 5 to 2 it gives 5, 4, 3, 2, 5. An index
    // beyond aEnd also goes back to aStart.
    if (aStart < aEnd)
        return aCurrent < aEnd ? aCurrent + 1 : aStart;
    return aCurrent > aEnd ? aCurrent - 1 : aStart;
}

// One step up as the repeating upward mode makes it (reverse order included).
int StepUp(int aCurrent, int aFirst, int aLast, bool aReverse)
{
    if (aReverse)
        return aCurrent > aLast ? aCurrent - 1 : aFirst;
    return aCurrent < aLast ? aCurrent + 1 : aFirst;
}

// Mirror of StepUp, starting over at aLast. With first 0 and last 3 it gives 3, 2, 1, 0, 3; in
// reverse order, with first 3 and last 0, it gives 0, 1, 2, 3, 0.
int StepDown(int aCurrent, int aFirst, int aLast, bool aReverse)
{
    if (aReverse)
        return aCurrent < aFirst ? aCurrent + 1 : aLast;
    return aCurrent > aFirst ? aCurrent - 1 : aLast;
}
} // namespace

// TGraphicsProcessor ----------------------------------------------------------------------

TGraphicsProcessor::TGraphicsProcessor(TItem* aOwner) : TItem(aOwner) {}

TGraphicsProcessor* TGraphicsProcessor::CreateManual(TResourceGraphic* aResourceGraphic)
{
    auto* processor = new TGraphicsProcessor();
    processor->fResourceGraphic = aResourceGraphic;
    return processor;
}

void TGraphicsProcessor::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TItem::LoadFromJSON(aJSON, aLoader);
    qint32 index = 0;
    // A failed read falls back to 0. The range is settled later: StepAnimation lowers an index
    // that is too high, and StepSimple starts over on a negative one.
    if (!ReadIntegerFromJSON(aJSON, "AnimatingImageIndex", index))
        index = 0;
    fAnimatingImageIndex = index;
}

void TGraphicsProcessor::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TItem::SaveToJSON(aJSON, aParams);
    WriteIntegerToJSON(aJSON, "AnimatingImageIndex", fAnimatingImageIndex.load());
}

// Plans the next step aMinTime seconds ahead, plus a random extra when aMaxTime is larger. With
// 1.0 and 3.4 the spread of 2.4 s becomes 2 s, so the delay lies between 1000 and 2999 ms. A
// minimum that is zero, negative or NaN plans nothing.
void TGraphicsProcessor::SetNextAccess(quint32 aTickCount, double aMinTime, double aMaxTime)
{
    if (!(aMinTime > 0)) {
        fNextAccess = 0;
        return;
    }
    qint64 delay = RoundMs(aMinTime * 1000);
    if (!(aMaxTime <= 0 || std::fabs(aMaxTime) <= 1e-12 || aMinTime >= aMaxTime)) {
        // The spread is rounded to whole seconds first: up to half a second gives none.
        const qint64 range = RoundMs(aMaxTime - aMinTime) * 1000;
        if (range > 0)
            delay += ExtraBreak(quint32(std::min<qint64>(range, 0xFFFFFFFF)));
    }
    // The lower limit allows at most 20 steps per second, the upper one stays just under half the
    // 32-bit tick range. The sum may wrap: tick 0xFFFFFFF0 plus 50 gives 34.
    quint32 next = aTickCount + quint32(std::clamp<qint64>(delay, 50, 0x7FFFFFFF));
    // A step that falls on tick 0 would read as "none planned": one tick later.
    if (next == 0)
        next = 1;
    fNextAccess = next;
}

// Images marked for an extra break stay for a random time between the two break limits, the others
// for the fixed time, where the maximum of 0 switches the random part off.
void TGraphicsProcessor::TimeImage(quint32 aTickCount, int aIndex, TAnimationAccess* aAnimation)
{
    if (aIndex < 0 || aIndex >= aAnimation->ImageCount())
        Stop(aTickCount);
    else if (aAnimation->ImageExtraBreak(aIndex))
        SetNextAccess(aTickCount, aAnimation->SimpleAnimationExtraBreakMinTime(), aAnimation->SimpleAnimationExtraBreakMaxTime());
    else
        SetNextAccess(aTickCount, aAnimation->SimpleAnimationTime(), 0);
}

quint32 TGraphicsProcessor::StepAnimation(quint32 aTickCount, TResourceDataset* aDataset, TAnimationAccess* aAnimation,
                                          TResourcePage* aPage, TGraphicUpdateFlags& aFlags)
{
    if (!aPage || !aAnimation) {
        Stop(aTickCount);
        return 0;
    }
    const int count = aAnimation->ImageCount();
    // If the graphic has fewer images than before, the index drops to the last one; with none it
    // becomes -1, which the next branch turns into 0.
    int current = std::min(fAnimatingImageIndex.load(), count - 1);
    if (count <= 1) {
        current = 0;
        Stop(aTickCount);
    } else {
        switch (aAnimation->AnimationStyle()) {
        case rasSimpleAnimation:
            current = StepSimple(aTickCount, current, aDataset, aAnimation, aPage, aFlags);
            break;
        case rasStaticImage:
            Stop(aTickCount);
            break;
        default:
            current = StepRegular(aTickCount, current, aDataset, aAnimation, aPage, aFlags);
            break;
        }
    }
    // Compared with the stored index, not the limited one, so an index cut down above is reported
    // as a content change too.
    if (current != fAnimatingImageIndex.load()) {
        fAnimatingImageIndex = current;
        aFlags |= gufContentChange;
    }
    return fNextAccess;
}

int TGraphicsProcessor::StepSimple(quint32 aTickCount, int aCurrent, TResourceDataset* aDataset, TAnimationAccess* aAnimation,
                                   TResourcePage* aPage, TGraphicUpdateFlags aFlags)
{
    const bool restart = aFlags & gufRestartAnimation;
    const bool simpleWanted = aFlags & gufCalculateSimpleAnimations;
    TResourceGraphicEditable* graphic = aAnimation->AnimationGraphic();
    const bool local = aDataset && aDataset->Owner() == graphic;
    const bool preview = aDataset && aDataset->IsLibraryPreviewDataset();
    const int first = aAnimation->GetAnimationImageIndex(aitAnimationFirstAndOff);
    const int last = aAnimation->GetAnimationImageIndex(aitAnimationLastAndOn);
    const int halt = aAnimation->GetAnimationImageIndex(aitAnimationHalt);
    const TSimpleAnimationMode mode = aAnimation->SimpleAnimationMode();
    int current = aCurrent;

    if (restart || current < 0) {
        // The halt image replaces the start in two cases: when simple animations are not
        // requested, for the graphic's own dataset or one under a switch design page; and in a
        // library preview of a static assignment while the page is not hot.
        const bool halts =
            aAnimation->HasAnimationImage(aitAnimationHalt) &&
            ((!simpleWanted && (local || (aDataset && LiesUnderSwitchDesignPage(aDataset)))) ||
             (preview && graphic && graphic->AssignmentMode() == ramLocalDataset && !aPage->GetIsHot()));
        if (halts) {
            Stop(aTickCount);
            return halt;
        }
        const bool up = mode == samRepeatUp || mode == samUpDown || mode == samOnceUpWithoutStop || mode == samOnceUpWithStop;
        current = up ? first : last;
        fAnimationFlags |= afDirectionUp;
        // Only a real restart sets afRunning. After a start caused by a negative index, the next
        // due step moves a repeating mode once and a once mode not at all, and then Stop is
        // called.
        if (restart)
            fAnimationFlags |= afRunning;
        else
            fAnimationFlags &= ~afRunning;
        TimeImage(aTickCount, current, aAnimation);
        return current;
    }
    if (!IsTickDue(aTickCount, fNextAccess))
        return current;
    if (!preview && !simpleWanted) {
        Stop(aTickCount);
        return current;
    }
    const bool reverse = aAnimation->IsReverseOrder();
    const bool directionUp = fAnimationFlags & afDirectionUp;
    switch (mode) {
    case samRepeatUp:
    case samRepeatDown:
    case samUpDown:
        if (mode == samRepeatUp || (mode == samUpDown && directionUp))
            current = StepUp(current, first, last, reverse);
        else
            current = StepDown(current, first, last, reverse);
        // Only samUpDown reads the direction. It turns on reaching an end, so end images are not
        // shown twice in a row: 0, 1, 2, 3, 2, 1, 0, 1 for first 0 and last 3.
        if (directionUp && current == last)
            fAnimationFlags &= ~afDirectionUp;
        else if (!directionUp && current == first)
            fAnimationFlags |= afDirectionUp;
        break;
    case samOnceUpWithoutStop:
    case samOnceUpWithStop:
        if (fAnimationFlags & afRunning) {
            if (reverse && current > last)
                --current;
            else if (!reverse && current < last)
                ++current;
            else {
                // Reached one step after the last image, so that image keeps its full time. With
                // first 0 and last 3 the run is 0, 1, 2, 3 and then the halt image for
                // samOnceUpWithStop, while samOnceUpWithoutStop stays on 3.
                fAnimationFlags &= ~afRunning;
                if (mode == samOnceUpWithStop && halt >= 0)
                    current = halt;
            }
        }
        break;
    case samOnceDownWithoutStop:
    case samOnceDownWithStop:
        if (fAnimationFlags & afRunning) {
            if (reverse && current < first)
                ++current;
            else if (!reverse && current > first)
                --current;
            else {
                fAnimationFlags &= ~afRunning;
                if (mode == samOnceDownWithStop && halt >= 0)
                    current = halt;
            }
        }
        break;
    }
    if (fAnimationFlags & afRunning)
        TimeImage(aTickCount, current, aAnimation);
    else
        Stop(aTickCount);
    return current;
}

// The order of the cases matters: library preview, spinning test, the graphic's own dataset under
// dynamic assignment, and only then the variable's value. The first three return without looking
// at the value.
int TGraphicsProcessor::StepRegular(quint32 aTickCount, int aCurrent, TResourceDataset* aDataset, TAnimationAccess* aAnimation,
                                    TResourcePage* aPage, TGraphicUpdateFlags& aFlags)
{
    const bool restart = aFlags & gufRestartAnimation;
    TResourceGraphicEditable* graphic = aAnimation->AnimationGraphic();
    const bool local = aDataset && aDataset->Owner() == graphic;
    const TResourceAnimationStyle style = aAnimation->AnimationStyle();
    const int first = aAnimation->GetAnimationImageIndex(aitAnimationFirstAndOff);
    const int last = aAnimation->GetAnimationImageIndex(aitAnimationLastAndOn);
    const int halt = aAnimation->GetAnimationImageIndex(aitAnimationHalt);
    const bool hasHalt = aAnimation->HasAnimationImage(aitAnimationHalt);
    const TResourceAssignmentMode assignment = graphic ? graphic->AssignmentMode() : ramLocalDataset;
    const bool due = IsTickDue(aTickCount, fNextAccess);
    int current = aCurrent;

    if (aDataset && aDataset->IsLibraryPreviewDataset()) {
        if (!aPage->GetIsHot()) {
            Stop(aTickCount);
            return assignment == ramLocalDataset && hasHalt ? halt : last;
        }
        if (!restart && !due)
            return current;
        current = restart ? first : StepUp(current, first, last, aAnimation->IsReverseOrder());
        // The preview spins at the shorter interval, whichever of the two properties holds it; the
        // other styles step every half second.
        if (style == rasRegularSpinning)
            SetNextAccess(aTickCount, std::min(aAnimation->SpinningMinInterval(), aAnimation->SpinningMaxInterval()), 0);
        else
            SetNextAccess(aTickCount, 0.5, 0);
        return current;
    }
    if (local && aAnimation->IsSpinningTestModeAvailable()) {
        const TAnimationSpinningTestMode test = aAnimation->SpinningTestMode();
        if (test == astmNone) {
            Stop(aTickCount);
            return halt;
        }
        // With fNextAccess 0 no step is planned yet, so the test moves at once instead of waiting
        // for a tick.
        if (!restart && fNextAccess != 0 && !due)
            return current;
        current = restart ? first : StepTowards(current, first, last);
        SetNextAccess(aTickCount, test == astmSlow ? aAnimation->SpinningMinInterval() : aAnimation->SpinningMaxInterval(), 0);
        return current;
    }
    if (local && assignment == ramDataAssignment) {
        Stop(aTickCount);
        return last;
    }
    if (!aDataset || aDataset->GetResourceMode() != rmVariableValue)
        return current; // the timing stays as it is
    TResourceVariable* variable = aDataset->Variable();
    if (!variable) {
        // Without a variable the disabled image is shown; a negative index is passed over in
        // favour of first, then last.
        current = aAnimation->GetAnimationImageIndex(aitDisabled);
        if (current < 0)
            current = first;
        if (current < 0)
            current = last;
        Stop(aTickCount);
        return current;
    }
    const TVariableValueState state = variable->SharedValueState();
    if (state != vvsValid) {
        Stop(aTickCount);
        return aAnimation->GetStateImageIndex(state);
    }
    const double v = variable->SharedScaleValue();
    const double magnitude = std::fabs(v);
    const int s = first, e = last;
    switch (style) {
    case rasRegularSpinning: {
        // Without a halt image a zero counts as positive and turns at the minimum interval.
        if (v == 0 && hasHalt) {
            Stop(aTickCount);
            return halt;
        }
        // Set before the early return, so the caller gets it even when no step is due.
        aFlags |= gufRecalcRequired;
        if (!restart && fNextAccess != 0 && !due)
            return current;
        const int from = v >= 0 ? first : last;
        const int to = v >= 0 ? last : first;
        if (!restart)
            current = StepTowards(current, from, to);
        // A restart keeps a time still pending. The interval runs linearly from the minimum at 0
        // to the maximum at magnitude 1 and stays there beyond. With 1.0 s and 0.2 s, a value of
        // 0.5 gives 1.0 - 0.8 * 0.5 = 0.6 s.
        if (fNextAccess == 0 || due) {
            const double minInterval = aAnimation->SpinningMinInterval(), maxInterval = aAnimation->SpinningMaxInterval();
            SetNextAccess(aTickCount, magnitude >= 1 ? maxInterval : minInterval + (maxInterval - minInterval) * magnitude, 0);
        }
        return current;
    }
    case rasRegularSymetric:
        // The sign is ignored: with first 0 and last 10, both 0.3 and -0.3 give image 3.
        current = s + int(RoundMs((e - s) * magnitude));
        break;
    case rasRegularAsymetric:
        // Two neighbouring images act as off and on, where rounding would keep the first up to
        // 0.5. With first 0 and last 10, a value of 0.02 rounds to 0 and is then moved to 1.
        if (magnitude <= 1e-12 || s == e)
            current = s;
        else if (std::abs(s - e) == 1)
            current = e;
        else {
            current = s + int(RoundMs((e - s) * magnitude));
            if (current == s)
                current += e > s ? 1 : -1; // the first image shows only an exact zero
        }
        break;
    case rasRegularCircle: {
        const int n = std::abs(e - s) + 1;
        if (n <= 1)
            current = s;
        else {
            // A value of 1.0 is a full turn, and the added half image centres each image on its
            // value. With 8 images from index 0, 0.25 gives x 0.3125 and image 2, while 0.95 gives
            // 1.0125, whose fraction leads back to image 0. Counting starts at the smaller index,
            // even in reverse order.
            const double x = magnitude + 0.5 / n;
            const int k = int(std::trunc(n * (x - std::trunc(x))));
            current = (s < e ? s : e) + k;
        }
        break;
    }
    default:
        break;
    }
    Stop(aTickCount);
    return current;
}

// TGraphicsProcessorList ------------------------------------------------------------------

TGraphicsProcessorList::TGraphicsProcessorList(TItem* aOwner) : TItemList(aOwner) {}

// Creates the processor when the graphic has none, so the result is never null. Search and append
// share one lock; otherwise both threads could miss the graphic and each add a processor for it.
TGraphicsProcessor* TGraphicsProcessorList::FindByResourceGraphic(TResourceGraphic* aResourceGraphic)
{
    // The drawing (main thread) and the stepping (update thread) both search and append.
    TStructureLockGuard structure(this);
    for (int i = 0; i < Count(); ++i)
        if (Get(i)->ResourceGraphic() == aResourceGraphic)
            return Get(i);
    TGraphicsProcessor* processor = TGraphicsProcessor::CreateManual(aResourceGraphic);
    AddToEnd(processor);
    return processor;
}

// Deletes the processors of a graphic whose reference is removed, so that none keeps a pointer to
// it.
void TGraphicsProcessorList::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TItemList::Notification(aCode, aSender, aItem, aCollection);
    if (aCode != NotificationCode::ReferenceRemoved || !dynamic_cast<TResourceGraphic*>(aSender))
        return;
    // Runs backwards because a removal shifts the later entries down, and goes on after a match so
    // that duplicates are removed too.
    for (int i = Count() - 1; i >= 0; --i)
        if (TGraphicsProcessor* processor = Get(i); processor->ResourceGraphic() == aSender) {
            Remove(processor);
            delete processor;
        }
}

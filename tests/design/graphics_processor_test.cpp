#include "design/graphics_processor.h"
#include "design/resource_graphic_editable.h"
#include "design_fixtures.h"
#include "live_fixtures.h"

#include <gtest/gtest.h>
#include <set>

namespace
{
// Stands in for an animation: the accessors the processor reads, set by hand.
class TStandInAnimation : public TResourceGraphicEditable, public TAnimationAccess
{
public:
    TStandInAnimation() : TResourceGraphicEditable(nullptr, rdaValue0) {}
    TResourceDataAssignment GetDefaultDataAssignment() const override { return rdaValue0; }
    void AddValidResourceModes(TResourceDataset*, TResourceModes& aModes) override { aModes |= ResourceModeBit(rmVariableValue); }

    TResourceGraphicEditable* AnimationGraphic() override { return this; }
    TResourceAnimationStyle AnimationStyle() const override { return fStyle; }
    TSimpleAnimationMode SimpleAnimationMode() const override { return fMode; }
    double SimpleAnimationTime() const override { return 0.1; }
    double SimpleAnimationExtraBreakMinTime() const override { return 5; }
    double SimpleAnimationExtraBreakMaxTime() const override { return 10; }
    double SpinningMinInterval() const override { return fSpinMin; }
    double SpinningMaxInterval() const override { return fSpinMax; }
    TAnimationSpinningTestMode SpinningTestMode() const override { return astmNone; }
    int ImageCount() const override { return fCount; }
    bool ImageExtraBreak(int) const override { return false; }
    bool HasAnimationImage(TAnimationImageType aType) const override
    {
        // True only for an index set by hand. The fallbacks of GetAnimationImageIndex do not count
        // as having an image.
        return (aType == aitAnimationHalt && fHalt >= 0) || (aType == aitAnimationFirstAndOff && fFirst >= 0) ||
               (aType == aitAnimationLastAndOn && fLast >= 0);
    }
    // An unset index falls back to a default: with five images and nothing set, first is 0, last
    // is 4 and halt is 0. An unset halt follows a set first image, so fFirst = 4 gives halt 4.
    // Without images the result is -1.
    int GetAnimationImageIndex(TAnimationImageType aType) const override
    {
        if (fCount == 0)
            return -1;
        switch (aType) {
        case aitAnimationFirstAndOff: return fFirst >= 0 ? fFirst : 0;
        case aitAnimationLastAndOn: return fLast >= 0 ? fLast : fCount - 1;
        case aitAnimationHalt: return fHalt >= 0 ? fHalt : (fFirst >= 0 ? fFirst : 0);
        default: return -1;
        }
    }
    int GetStateImageIndex(TVariableValueState) const override { return -1; }
    // Needs both ends set by hand: first 4 and last 0 is reversed, while a last image of 0 with no
    // first image is not.
    bool IsReverseOrder() const override { return fFirst >= 0 && fLast >= 0 && fLast < fFirst; }
    bool IsSpinningTestModeAvailable() const override { return false; }

    TResourceAnimationStyle fStyle = rasSimpleAnimation;
    TSimpleAnimationMode fMode = samRepeatUp;
    // -1 marks an index as not set; 0 is a real image.
    int fCount = 5, fFirst = -1, fLast = -1, fHalt = -1;
    // Seconds between two spinning steps. The minimum is the larger number here; a value of 50
    // lands midway, at 0.3 s.
    double fSpinMin = 0.5, fSpinMax = 0.1;
};

struct ProcessorFixture : ::testing::Test
{
    TResourcePage fPage;
    // On a page: a dataset of a graphic outside any page would count as a library preview.
    TStandInAnimation& fAnimation = *new TStandInAnimation();
    TTestVariable fVariable;
    TGraphicsProcessor fProcessor;
    quint32 fTick = 1000;

    // Restarts, then steps at every due tick; the shown images in order.
    std::vector<int> Run(int aSteps, TGraphicUpdateFlags aFlags = gufCalculateSimpleAnimations)
    {
        std::vector<int> shown;
        TGraphicUpdateFlags flags = TGraphicUpdateFlags(aFlags | gufRestartAnimation);
        fProcessor.StepAnimation(fTick, fAnimation.LocalDataset(), &fAnimation, &fPage, flags);
        shown.push_back(fProcessor.AnimatingImageIndex());
        // A next access of 0 means that no step is planned, so the result can be shorter than
        // aSteps.
        for (int i = 1; i < aSteps && fProcessor.NextAccess() != 0; ++i) {
            fTick = fProcessor.NextAccess();
            // StepAnimation also reports through its flags argument, so the input flags are set
            // afresh before each call.
            flags = aFlags;
            fProcessor.StepAnimation(fTick, fAnimation.LocalDataset(), &fAnimation, &fPage, flags);
            shown.push_back(fProcessor.AnimatingImageIndex());
        }
        return shown;
    }
    // Makes one step for the given style, image count and value, without a restart. The processor
    // therefore keeps its state from the call before.
    int Regular(TResourceAnimationStyle aStyle, int aCount, const char* aValue)
    {
        fAnimation.fStyle = aStyle;
        fAnimation.fCount = aCount;
        fVariable.DoValueChange(QString::fromLatin1(aValue), false);
        fAnimation.LocalDataset()->SetVariable(&fVariable);
        TGraphicUpdateFlags flags = gufCalculateNextAccess;
        fProcessor.StepAnimation(fTick, fAnimation.LocalDataset(), &fAnimation, &fPage, flags);
        return fProcessor.AnimatingImageIndex();
    }
    ProcessorFixture() { fPage.ResourceGraphics()->AddToEnd(&fAnimation); }
    // Members are destroyed in reverse order, so fVariable goes before fPage. Unlinking it here
    // keeps the dataset from pointing at a destroyed variable.
    ~ProcessorFixture() override { fAnimation.LocalDataset()->SetVariable(nullptr); }
};
} // namespace

TEST(GraphicsProcessor, SetNextAccess)
{
    TGraphicsProcessor p;
    struct Case { quint32 tick; double min, max; quint32 expected; };
    // Ticks are milliseconds and the intervals are seconds: 1000 with 0.5 gives 1500. A maximum
    // below the minimum adds no spread. In the wrapping case 0xFFFFFFF0 is 16 ticks before the
    // wrap, so 500 ticks later is 484, or 0x1E4. In the last case the sum is exactly 0 and moves
    // on to 1.
    const Case cases[] = {
        {1000, 0.01, 0, 1050},             // never closer than 50 ms
        {1000, 0.5, 0, 1500},
        {1000, 1.0, 1.4, 2000},            // the spread rounds to 0 whole seconds
        {1000, 0.0025, 0, 1050},
        {1000, 0, 5, 0},                   // no minimum: no step
        {1000, std::nan(""), 1, 0},
        {0xFFFFFFF0u, 0.5, 0, 0x1E4u},     // wraps
        {0xFFFFFFCEu, 0.05, 0, 1},         // a step on tick 0 would read as none
    };
    for (const Case& c : cases) {
        p.SetNextAccess(c.tick, c.min, c.max);
        EXPECT_EQ(p.NextAccess(), c.expected) << c.min << " " << c.max;
    }
    std::set<quint32> seen;
    for (int i = 0; i < 400; ++i) {
        // The spread of 1.6 s rounds to 2 whole seconds, so results run from 2000 to 3999. Divided
        // by 500 they fall into four groups, 4 to 7, of which at least three must turn up.
        p.SetNextAccess(1000, 1.0, 2.6);
        ASSERT_GE(p.NextAccess(), 2000u);
        ASSERT_LE(p.NextAccess(), 3999u);
        seen.insert(p.NextAccess() / 500);
    }
    EXPECT_GE(seen.size(), 3u); // spread over the two seconds
}

TEST_F(ProcessorFixture, SimpleAnimationSequences)
{
    EXPECT_EQ(Run(8), (std::vector<int>{0, 1, 2, 3, 4, 0, 1, 2}));
    fAnimation.fMode = samUpDown;
    // The end images are not repeated at the turn: 4 is followed by 3, and 0 by 1.
    EXPECT_EQ(Run(10), (std::vector<int>{0, 1, 2, 3, 4, 3, 2, 1, 0, 1}));
    fAnimation.fMode = samOnceUpWithStop;
    fAnimation.fHalt = 2;
    // Ten steps are asked for but six images come back: after the last image the halt image 2 is
    // shown and the animation plans no more steps.
    EXPECT_EQ(Run(10), (std::vector<int>{0, 1, 2, 3, 4, 2}));
    EXPECT_EQ(fProcessor.NextAccess(), 0u);
    fAnimation.fHalt = -1;
    fAnimation.fMode = samRepeatUp;
    fAnimation.fFirst = 4;
    fAnimation.fLast = 0; // reverse order
    EXPECT_EQ(Run(7), (std::vector<int>{4, 3, 2, 1, 0, 4, 3}));
}

TEST_F(ProcessorFixture, HaltWithoutSimpleAnimationsAndStepsAcrossTheWrap)
{
    fAnimation.fHalt = 3;
    // Without gufCalculateSimpleAnimations the halt image is shown and no step is planned, so Run
    // ends after one image.
    EXPECT_EQ(Run(3, 0), (std::vector<int>{3}));
    EXPECT_EQ(fProcessor.NextAccess(), 0u);
    // A running animation keeps stepping when the tick count wraps.
    fAnimation.fHalt = -1;
    // This is 256 ticks before the wrap. At 100 ticks a step, the third step falls on tick 44 and
    // the sixth on 344.
    fTick = 0xFFFFFF00u;
    const std::vector<int> shown = Run(7);
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 0, 1}));
    EXPECT_LT(fTick, 0x1000u); // the later steps lie after the wrap
    // Not due yet: nothing changes.
    TGraphicUpdateFlags flags = gufCalculateSimpleAnimations;
    const int before = fProcessor.AnimatingImageIndex();
    fProcessor.StepAnimation(fProcessor.NextAccess() - 1, fAnimation.LocalDataset(), &fAnimation, &fPage, flags);
    EXPECT_EQ(fProcessor.AnimatingImageIndex(), before);
    EXPECT_FALSE(flags & gufContentChange);
}

TEST_F(ProcessorFixture, RegularStylesFollowTheScaleValue)
{
    // The sign is ignored: 50 percent of the ten steps between 11 images is 5, and -100 gives the
    // last image, 10.
    EXPECT_EQ(Regular(rasRegularSymetric, 11, "50"), 5);
    EXPECT_EQ(Regular(rasRegularSymetric, 11, "-100"), 10);
    // Image 0 is kept for the value 0. A share of 0.01 is only a tenth of a step, yet it already
    // shows image 1.
    EXPECT_EQ(Regular(rasRegularAsymetric, 11, "0"), 0);
    EXPECT_EQ(Regular(rasRegularAsymetric, 11, "1"), 1); // 0.01
    // A circle divides by the image count, not by the count less one: 12.5 percent of 8 is 1, and
    // 100 percent is a full turn back to image 0.
    EXPECT_EQ(Regular(rasRegularCircle, 8, "0"), 0);
    EXPECT_EQ(Regular(rasRegularCircle, 8, "100"), 0);
    EXPECT_EQ(Regular(rasRegularCircle, 8, "12.5"), 1);
    EXPECT_EQ(Regular(rasRegularSymetric, 11, "!err"), -1); // no error image: nothing drawn
    EXPECT_EQ(fProcessor.NextAccess(), 0u);
    EXPECT_EQ(Regular(rasRegularSymetric, 1, "50"), 0); // one image: always 0, no step
    EXPECT_EQ(fProcessor.NextAccess(), 0u);
}

TEST_F(ProcessorFixture, SpinningStepsBySpeedAndDirection)
{
    EXPECT_EQ(Regular(rasRegularSpinning, 5, "50"), 1);
    EXPECT_EQ(fProcessor.NextAccess(), fTick + 300);
    // Spinning goes on without any input flags once a step is planned.
    TGraphicUpdateFlags flags = 0;
    fTick += 300;
    fProcessor.StepAnimation(fTick, fAnimation.LocalDataset(), &fAnimation, &fPage, flags);
    EXPECT_EQ(fProcessor.AnimatingImageIndex(), 2);
    EXPECT_TRUE(flags & gufRecalcRequired);
    EXPECT_EQ(fProcessor.NextAccess(), fTick + 300);
    // Backwards at the same speed.
    fVariable.DoValueChange(QStringLiteral("-50"), false);
    fTick += 300;
    flags = 0;
    fProcessor.StepAnimation(fTick, fAnimation.LocalDataset(), &fAnimation, &fPage, flags);
    EXPECT_EQ(fProcessor.AnimatingImageIndex(), 1);
    EXPECT_EQ(fProcessor.NextAccess(), fTick + 300);
}

TEST(GraphicsProcessorList, FindByGraphicAndRemovalOfTheGraphic)
{
    TResourceDataset dataset(nullptr, rdaValue0);
    TStandInAnimation a, b;
    TGraphicsProcessor* pa = dataset.GetGraphicsProcessor(&a);
    // The first request creates the processor and later ones find it again by its graphic.
    EXPECT_EQ(dataset.GetGraphicsProcessor(&a), pa);
    TGraphicsProcessor* pb = dataset.GetGraphicsProcessor(&b);
    EXPECT_NE(pa, pb);
    EXPECT_EQ(dataset.GraphicsProcessorList()->Count(), 2);
    // The notification drops the processor of a alone; the one of b must stay the same object, as
    // its address was handed out before.
    dataset.Notification(NotificationCode::ReferenceRemoved, &a, nullptr, nullptr);
    EXPECT_EQ(dataset.GraphicsProcessorList()->Count(), 1);
    EXPECT_EQ(dataset.GraphicsProcessorList()->Get(0), pb);
}

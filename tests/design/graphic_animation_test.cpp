/*
 * Checks how an animation picks the image it shows, keeps its settings through saving and copying,
 * reacts to a dropped variable and draws itself. A fixture places one animation on a page inside a
 * test store, so that tests can set images and style, then ask for the chosen index, the chosen
 * image or the drawn pixels. Time is simulated: a tick is passed in with each update and the
 * processor reports when it wants the next one, so nothing waits. Some tests replace process-wide
 * state such as the log handler or the shared library and have to put it back before they end.
 */
#include "design/graphics_processor.h"
#include "design/resource_graphic_animation.h"
#include "design/resource_page_list.h"
#include "design_fixtures.h"
#include "live_fixtures.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "platform/command_line.h"
#include "platform/prompt_service.h"
#include "platform/vesk_error.h"
#include "scripted_prompts.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace vesk::platform;

namespace
{
// The test data directory is a string macro, joined to the literal at compile time, so it must be
// a quoted path without a trailing slash.
QString Fixture(const char* aName)
{
    return QStringLiteral(VESK_TEST_DATA_DIR "/design/images/") + QLatin1String(aName);
}

// Saved with flags 0, which writes no space after the colon. The tests rely on that when they
// search for text such as "ExtraBreak":false.
QString Saved(const TItem& aItem)
{
    QString text;
    TDocumentWriter::SaveToJSONString(aItem, text, 0);
    return text;
}

// An animation of aCount images without data (enough for indexes and stepping).
void AddBlankImages(TResourceGraphicAnimation& aAnimation, int aCount)
{
    for (int i = 0; i < aCount; ++i)
        aAnimation.Images()->AddToEnd(new TResourceAnimationImage());
}

// The page, variable, animation and colour are created with new and handed to the store's lists or
// the page. The fixture itself deletes none of them, and the tests go on using the plain pointers.
struct AnimationFixture : ::testing::Test
{
    TTestDesignStore fStore;
    TResourcePage* fPage = new TResourcePage();
    TTestVariable* fVariable = new TTestVariable();
    TResourceGraphicAnimation* fAnimation = new TResourceGraphicAnimation();
    TResourceColor* fGreen = TResourceColor::CreateManual(0x00FF00);
    AnimationFixture()
    {
        fStore.fPages->AddToEnd(fPage);
        fStore.fVariables->AddToEnd(fVariable);
        fStore.fColors->AddToEnd(fGreen);
        fPage->ResourceGraphics()->AddToEnd(fAnimation);
        // Covers x 10 to 49 and y 10 to 29. The drawing tests depend on these edges: pixel (9, 10)
        // is the first one outside on the left.
        fAnimation->SetPosAndSize(QRect(10, 10, 40, 20));
    }
    void AddImage(const char* aFile, int aFrame = 0)
    {
        fAnimation->Images()->AddToEnd(TResourceAnimationImage::CreateManual(Fixture(aFile), aFrame));
    }
    // The page drawn on black.
    QImage Render()
    {
        // As large as the page's drawing area. The black fill is needed because a new QImage has
        // undefined pixels, and it lets a transparent spot be recognised as 0x000000.
        QImage image(176, 184, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter canvas(&image);
        fPage->DoDraw(QPoint(0, 0), canvas, zlBottom, fPage, nullptr);
        return image;
    }
    // Steps the local dataset's processor from a restart; the images shown.
    std::vector<int> Run(int aSteps, quint32 aTick = 1000)
    {
        // Returns at most aSteps indexes. It stops sooner when the processor asks for no further
        // update, so a sequence that ends by itself gives a shorter vector than requested.
        std::vector<int> shown;
        TGraphicUpdateFlags flags = gufCalculateSimpleAnimations | gufRestartAnimation;
        TGraphicsProcessor* processor = fAnimation->LocalDataset()->GetGraphicsProcessor(fAnimation);
        // The restart flag goes into this first update alone. If it were kept for later steps, the
        // sequence would begin again instead of moving on.
        fAnimation->UpdateAnimation(aTick, nullptr, fPage, flags);
        shown.push_back(processor->AnimatingImageIndex());
        // A next access of 0 means that nothing more is scheduled. The first image is already
        // stored, hence the start at 1.
        for (int i = 1; i < aSteps && processor->NextAccess() != 0; ++i) {
            flags = gufCalculateSimpleAnimations;
            // The time the processor asked for is used as the new tick, so the clock jumps
            // straight to the moment the next image is due.
            fAnimation->UpdateAnimation(processor->NextAccess(), nullptr, fPage, flags);
            shown.push_back(processor->AnimatingImageIndex());
        }
        return shown;
    }
};

} // namespace

TEST(GraphicAnimation, SpecialImageIndexesAndOrder)
{
    TResourceGraphicAnimation animation;
    EXPECT_EQ(animation.GetAnimationImageIndex(aitStaticImage), -1); // no images
    // Five images give the indexes 0 to 4, and no special image is set yet, so the table below
    // shows the fallbacks.
    AddBlankImages(animation, 5);
    struct Case { TAnimationImageType type; int index; };
    // Static, first-and-off and halt fall back to the first image, last-and-on to the last.
    // Disabled, error and invalid have no fallback and give -1, so a missing error image is not
    // replaced by an ordinary one.
    for (const Case& c : {Case{aitStaticImage, 0}, Case{aitAnimationFirstAndOff, 0}, Case{aitAnimationLastAndOn, 4},
                          Case{aitAnimationHalt, 0}, Case{aitDisabled, -1}, Case{aitError, -1}, Case{aitInvalid, -1}})
        EXPECT_EQ(animation.GetAnimationImageIndex(c.type), c.index) << int(c.type);
    animation.SetAnimationFirstAndOffImage(animation.Images()->Get(3));
    // Halt has no image of its own here, so it follows first-and-off, from 0 to 3.
    EXPECT_EQ(animation.GetAnimationImageIndex(aitAnimationHalt), 3);
    EXPECT_FALSE(animation.IsReverseOrder());
    animation.SetAnimationLastAndOnImage(animation.Images()->Get(1));
    // The order counts as reversed because first-and-off (3) now lies behind last-and-on (1). With
    // last-and-on still at its fallback 4, the check above was false.
    EXPECT_TRUE(animation.IsReverseOrder());
    animation.SetAnimationErrorImage(animation.Images()->Get(2));
    // A state gives an index only if it has a special image. Error was set to 2, disabled was not
    // set, and the valid state has none to offer.
    EXPECT_EQ(animation.GetStateImageIndex(vvsError), 2);
    EXPECT_EQ(animation.GetStateImageIndex(vvsDisabled), -1);
    EXPECT_EQ(animation.GetStateImageIndex(vvsValid), -1);

    // An extra break outside first-and-off (3) to last-and-on (1) reads and saves False.
    animation.Images()->Get(4)->SetExtraBreak(true);
    // Index 2 lies between 1 and 3, so the flag holds although the range runs backwards. Index 4
    // lies outside, and its flag reads false although it was set to true.
    animation.Images()->Get(2)->SetExtraBreak(true);
    EXPECT_FALSE(animation.Images()->Get(4)->ExtraBreak());
    EXPECT_TRUE(Saved(*animation.Images()->Get(4)).contains(QStringLiteral("\"ExtraBreak\":false")));
    EXPECT_TRUE(animation.Images()->Get(2)->ExtraBreak());
    // The animation, asked by index, must agree with the image asked directly.
    EXPECT_TRUE(animation.ImageExtraBreak(2));
    TResourceAnimationImage alone;
    alone.SetExtraBreak(true);
    EXPECT_FALSE(alone.ExtraBreak()); // no animation: no extra break
}

TEST(GraphicAnimation, TimesAreClampedAndOlderKeysLoad)
{
    TResourceGraphicAnimation animation;
    AddBlankImages(animation, 3);
    // Both values lie outside their limits: 0 is raised to 0.05, and 5000 is lowered to 3600. The
    // setters clamp at once, so the saved text holds the clamped numbers too.
    animation.SetSimpleAnimationTime(0);
    animation.SetSpinningMaxInterval(5000);
    EXPECT_EQ(animation.SimpleAnimationTime(), 0.05);
    EXPECT_EQ(animation.SpinningMaxInterval(), 3600.0);
    // Static and halt get different images, neither of them the first. A mix-up of the two, or a
    // fallback to index 0, would therefore fail the checks after loading.
    animation.SetAnimationStaticImage(animation.Images()->Get(1));
    animation.SetAnimationHaltImage(animation.Images()->Get(2));
    QString saved = Saved(animation);
    EXPECT_TRUE(saved.contains(QStringLiteral("\"SimpleAnimationTime\":0.05"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("\"SpinningMaxInterval\":3600")));

    TResourceGraphicAnimation back;
    TDocumentReader().LoadFromJSONString(back, saved);
    // Stops the test if images are missing, because the following lines compare with entries 1 and
    // 2 of this list.
    ASSERT_EQ(back.Images()->Count(), 3) << saved.toStdString();
    // The comparison is by pointer with the loaded animation's own list, so the reference has to
    // be resolved to the new image object and not merely to an equal one.
    EXPECT_EQ(back.AnimationStaticImage(), back.Images()->Get(1));
    EXPECT_EQ(back.AnimationHaltImage(), back.Images()->Get(2));
    EXPECT_EQ(back.SimpleAnimationTime(), 0.05);

    // Older files: "StaticImage" and "AnimationImages(<type>)".
    saved.replace(QStringLiteral("\"AnimationStaticImage\""), QStringLiteral("\"StaticImage\""));
    // The older form is made by renaming keys in the text just saved, so the values stay the same
    // and only the key names are tested.
    saved.replace(QStringLiteral("\"AnimationHaltImage\""), QStringLiteral("\"AnimationImages(aitAnimationHalt)\""));
    TResourceGraphicAnimation older;
    TDocumentReader().LoadFromJSONString(older, saved);
    EXPECT_EQ(older.AnimationStaticImage(), older.Images()->Get(1));
    EXPECT_EQ(older.AnimationHaltImage(), older.Images()->Get(2));
    // An old key is read but not written again. The opening quote in the search text matters:
    // without it, "AnimationStaticImage" would match as well.
    EXPECT_FALSE(Saved(older).contains(QStringLiteral("\"StaticImage\"")));

    // Assign maps the special images onto the copy's own images.
    TResourceGraphicAnimation copy;
    copy.Assign(&older, 0, nullptr);
    ASSERT_EQ(copy.Images()->Count(), 3);
    // A copied pointer would still lead into the source's list and fail here. The copy has to
    // refer to the image at the same index among its own.
    EXPECT_EQ(copy.AnimationStaticImage(), copy.Images()->Get(1));
    EXPECT_EQ(copy.SpinningMaxInterval(), 3600.0);
}

TEST_F(AnimationFixture, DroppingAVariableMakesAStaticAnimationRegular)
{
    TRecordingUndo undo;
    AddBlankImages(*fAnimation, 3);
    // With false as first argument DoApply only answers whether the item fits. The style checked
    // next is still static.
    EXPECT_TRUE(fAnimation->DoApply(false, fVariable, nullptr));
    EXPECT_EQ(fAnimation->AnimationStyle(), rasStaticImage);
    // Forgets what the setup recorded, so that the count below belongs to the real drop.
    undo.fSteps = 0;
    EXPECT_TRUE(fAnimation->DoApply(true, fVariable, nullptr));
    EXPECT_EQ(fAnimation->AnimationStyle(), rasRegularSymetric);
    EXPECT_EQ(fAnimation->LocalDataset()->Variable(), fVariable);
    EXPECT_EQ(fAnimation->LocalDataset()->GetResourceMode(), rmVariableValue);
    // The drop changes the style, the dataset's variable and its resource mode, yet it must be
    // undone in one step.
    EXPECT_EQ(undo.fSteps, 1);
    // A colour is refused, so the answer depends on the kind of item and is not simply true for a
    // trial.
    EXPECT_FALSE(fAnimation->DoApply(false, fGreen, nullptr));
}

TEST_F(AnimationFixture, CreateManualStartsAsASimpleAnimation)
{
    TVeskIoTProject* project = TVeskIoTProject::New();
    {
        // The inner block ends this set of scripted answers before the next one is installed.
        // Cancelling the image prompt ends the creation with EAbort instead of returning an
        // animation without images.
        TScriptedPrompts prompts({QStringLiteral("Cancel")});
        EXPECT_THROW(TResourceGraphicAnimation::CreateManual(), EAbort);
    }
    // The answer starts with "file:" followed by the path, which takes the place of a choice made
    // by the user.
    TScriptedPrompts prompts({QStringLiteral("file:") + Fixture("alpha40x20.png")});
    std::unique_ptr<TResourceGraphicAnimation> made(TResourceGraphicAnimation::CreateManual());
    EXPECT_EQ(made->Images()->Count(), 1);
    EXPECT_EQ(made->AnimationStyle(), rasSimpleAnimation);
    EXPECT_EQ(made->SimpleAnimationMode(), samRepeatUp);
    EXPECT_EQ(made->SimpleAnimationTime(), 1.0);
    EXPECT_EQ(made->SimpleAnimationExtraBreakMinTime(), 5.0);
    EXPECT_EQ(made->SimpleAnimationExtraBreakMaxTime(), 10.0);
    EXPECT_EQ(made->SpinningMinInterval(), 0.5);
    EXPECT_EQ(made->SpinningMaxInterval(), 0.1);
    EXPECT_EQ(made->SpinningTestMode(), astmFast);
    delete project;
}

TEST_F(AnimationFixture, WarningsOnlyWhileTheSharedLibraryIsEditable)
{
    QStringList log;
    // The handler holds a reference to the local list, so it must be removed before this test
    // returns. The three parts are joined with a bar to compare one string per entry.
    TItem::SetLogHandler([&](const QString& aFunction, const QString& aEvent, const QString& aState) {
        log << aFunction + QLatin1Char('|') + aEvent + QLatin1Char('|') + aState;
    });
    fStore.fPages->SetEditName(QStringLiteral("Seiten"));
    fPage->SetEditName(QStringLiteral("Start"));
    fAnimation->Notification(NotificationCode::AttachUserInterface, nullptr, nullptr, nullptr);
    EXPECT_TRUE(log.isEmpty()); // no shared library

    // The first notification was silent without a shared library. From here on one is installed
    // and editable, so the same notification on the same empty animation gives a warning.
    SetCommandLineArguments({QStringLiteral("-GlobalRepositoryEditable")});
    TGlobalRepository* library = TGlobalRepository::CreateManual();
    SetGlobalRepository(library);
    fAnimation->Notification(NotificationCode::AttachUserInterface, nullptr, nullptr, nullptr);
    // One image removes the reason for the first warning. The simple animation style now causes
    // the second, since a single image cannot be animated.
    AddBlankImages(*fAnimation, 1);
    fAnimation->SetAnimationStyle(rasSimpleAnimation);
    fAnimation->Notification(NotificationCode::AttachUserInterface, nullptr, nullptr, nullptr);
    // The library, the arguments and the handler are reset before the first ASSERT. A failed
    // ASSERT leaves the function at once and would otherwise carry this state into later tests.
    SetGlobalRepository(nullptr);
    delete library;
    SetCommandLineArguments({});
    TItem::SetLogHandler(nullptr);
    ASSERT_EQ(log.size(), 2);
    // The expected origin is built from the captions of the page list and the page, in the order
    // in which the handler receives them.
    const QString where = fStore.fPages->GetCaption(ctNameAndHintSingleLine) + QLatin1Char('|') +
                          fPage->GetCaption(ctNameAndHintSingleLine) + QLatin1Char('|');
    EXPECT_TRUE(where.startsWith(QStringLiteral("Seiten"))) << where.toStdString();
    EXPECT_EQ(log[0], where + QStringLiteral("Warnung: Die Animation enthält keine Bilder!"));
    EXPECT_EQ(log[1], where + QStringLiteral("Warning: Der Animationsstil sollte von Einfache Animation auf Fixes Bild "
                                             "geändert werden!"));
}

TEST_F(AnimationFixture, ProcessorSequencesOnARealAnimation)
{
    AddBlankImages(*fAnimation, 5);
    fAnimation->SetAnimationStyle(rasSimpleAnimation);
    fAnimation->SetSimpleAnimationTime(0.1);
    // Seven steps over five images show the wrap: after index 4 the sequence goes on with 0 and 1.
    EXPECT_EQ(Run(7), (std::vector<int>{0, 1, 2, 3, 4, 0, 1}));
    fAnimation->SetSimpleAnimationMode(samOnceUpWithStop);
    fAnimation->SetAnimationHaltImage(fAnimation->Images()->Get(2));
    // Ten steps are requested but six come back: one pass from 0 to 4, then the halt image 2,
    // after which the processor schedules nothing more.
    EXPECT_EQ(Run(10), (std::vector<int>{0, 1, 2, 3, 4, 2}));
    fAnimation->SetAnimationHaltImage(nullptr);
    fAnimation->SetSimpleAnimationMode(samRepeatUp);
    // First-and-off at 4 and last-and-on at 0 reverse the direction, so the repeat now goes from 0
    // back to 4.
    fAnimation->SetAnimationFirstAndOffImage(fAnimation->Images()->Get(4));
    fAnimation->SetAnimationLastAndOnImage(fAnimation->Images()->Get(0));
    EXPECT_EQ(Run(6), (std::vector<int>{4, 3, 2, 1, 0, 4}));

    // Regular: the variable's scale value picks the image; an error shows the error image.
    fAnimation->SetAnimationFirstAndOffImage(nullptr);
    fAnimation->SetAnimationLastAndOnImage(nullptr);
    fAnimation->DoApply(true, fVariable, nullptr);
    // The value 50 selects index 2, the middle one of five images.
    fVariable->DoValueChange(QStringLiteral("50"), false);
    EXPECT_EQ(Run(1), (std::vector<int>{2}));
    // Starts with a value that none of the checks expect, so that a 0 afterwards proves that the
    // call wrote it.
    quint8 state = 9;
    EXPECT_EQ(fAnimation->LocalDataset()->GetAnimationImage(fAnimation, state), fAnimation->Images()->Get(2));
    EXPECT_EQ(state, 0);
    fVariable->DoValueChange(QStringLiteral("!err"), false);
    // An error value without an error image shows nothing: the index is -1 and the dataset returns
    // null. As soon as image 3 is set for errors, the same value gives 3.
    EXPECT_EQ(Run(1), (std::vector<int>{-1}));
    EXPECT_EQ(fAnimation->LocalDataset()->GetAnimationImage(fAnimation, state), nullptr);
    fAnimation->SetAnimationErrorImage(fAnimation->Images()->Get(3));
    EXPECT_EQ(Run(1), (std::vector<int>{3}));
    fVariable->DoValueChange(QStringLiteral("!hide"), false);
    // A hidden value also gives a null image. The state 2 lets the caller tell it from the state 0
    // of an image found normally.
    EXPECT_EQ(fAnimation->LocalDataset()->GetAnimationImage(fAnimation, state), nullptr);
    EXPECT_EQ(state, 2);
}

TEST_F(AnimationFixture, DatasetImagesByMode)
{
    AddBlankImages(*fAnimation, 3);
    fAnimation->SetAnimationStyle(rasRegularSymetric);
    fAnimation->SetAssignmentMode(ramDataAssignment);
    TResourceDataset dataset(nullptr, rdaValue0);
    quint8 state = 9;
    dataset.SetResourceMode(rmStaticImageIndex);
    // The highest valid index, since three images have the indexes 0 to 2.
    dataset.SetStaticImageIndex(2);
    EXPECT_EQ(dataset.GetAnimationImage(fAnimation, state), fAnimation->Images()->Get(2));
    dataset.SetStaticImageIndex(3); // equal to the count: none
    EXPECT_EQ(dataset.GetAnimationImage(fAnimation, state), nullptr);
    dataset.SetResourceMode(rmStaticImageType);
    // The animation has no last-and-on image of its own, so the type leads to its last image,
    // index 2.
    dataset.SetStaticImageType(aitAnimationLastAndOn);
    EXPECT_EQ(dataset.GetAnimationImage(fAnimation, state), fAnimation->Images()->Get(2));
    dataset.SetStaticImageType(aitError); // the animation has no error image
    EXPECT_EQ(dataset.GetAnimationImage(fAnimation, state), nullptr);
    dataset.SetResourceMode(rmVariableValue);
    // In variable mode without a variable the first image is still returned, and the state 1
    // reports the missing variable.
    EXPECT_EQ(dataset.GetAnimationImage(fAnimation, state), fAnimation->Images()->Get(0));
    EXPECT_EQ(state, 1); // no variable
    // The dataset stays in variable mode, but the static style takes precedence. The animation's
    // static image is returned, and the state goes back to 0.
    fAnimation->SetAnimationStyle(rasStaticImage);
    fAnimation->SetAnimationStaticImage(fAnimation->Images()->Get(1));
    EXPECT_EQ(dataset.GetAnimationImage(fAnimation, state), fAnimation->Images()->Get(1));
    EXPECT_EQ(state, 0);
}

TEST_F(AnimationFixture, UpdateThreadMakesAMissingDatasetWithoutUndoOrModified)
{
    TRecordingUndo undo;
    AddBlankImages(*fAnimation, 3);
    fAnimation->SetAnimationStyle(rasRegularSymetric);
    // Begins empty, so the update has to create the dataset it needs for this animation.
    auto* datasets = new TResourceDatasetList();
    fPage->ResourceGraphics()->AddToEnd(new TTestGraphic()); // unrelated sibling
    datasets->SetOwner(fPage);                               // reached through the page's structure lock
    const int modified = fStore.fModifiedCount;
    // The setup above may have recorded changes. Clearing the records and noting the modified
    // count first ties the later checks to the worker's update.
    undo.fRecords.clear();
    std::thread worker([&] {
        // The structure lock is taken by the caller, before the update adds to the list. The main
        // thread must not hold it here, or the join below would wait forever.
        std::lock_guard<std::recursive_mutex> structure(*fStore.fPages->GetStructureLock());
        TGraphicUpdateFlags flags = gufRestartAnimation;
        fAnimation->UpdateAnimation(1000, datasets, fPage, flags);
    });
    // The list is read only after the join, so the checks need no lock of their own.
    worker.join();
    ASSERT_EQ(datasets->Count(), 1);
    EXPECT_EQ(datasets->Get(0)->DataAssignment(), rdaValue0);
    EXPECT_EQ(datasets->Get(0)->Owner(), datasets);
    EXPECT_TRUE(undo.fRecords.isEmpty());
    EXPECT_EQ(fStore.fModifiedCount, modified);
    // The drawing finds the same dataset.
    TDrawParamData params = TDrawParamData::CreateDataset(datasets);
    // Left without a fill because no pixel is read; only the number of datasets after drawing
    // counts.
    QImage image(60, 40, QImage::Format_ARGB32);
    QPainter canvas(&image);
    fAnimation->DoDraw(QPoint(0, 0), canvas, zlBottom, fPage, &params);
    EXPECT_EQ(datasets->Count(), 1);
    // The list is detached from the page before it is deleted, because the page outlives it.
    datasets->SetOwner(nullptr);
    delete datasets;
}

TEST_F(AnimationFixture, DrawingWithAlphaColourKeyAndBackground)
{
    // PNG with alpha on a transparent background: blended over the page.
    AddImage("alpha40x20.png");
    QImage page = Render();
    EXPECT_EQ(Pixel(page, 10, 10), 0xFF0000u);   // red corner
    EXPECT_EQ(Pixel(page, 11, 10), 0x000000u);   // fully transparent pixel: black shows
    // Page point (30, 15) is picture point (20, 5). A mid grey of about 128 at half alpha over
    // black gives about 64, and the tolerance of 2 allows for rounding.
    EXPECT_NEAR(qRed(page.pixel(30, 15)), 64, 2); // grey at half alpha over black
    EXPECT_EQ(Pixel(page, 9, 10), 0x000000u);    // outside the extent
    // An opaque background colour fills the extent first.
    fAnimation->SetBackgroundColor(fGreen);
    page = Render();
    EXPECT_EQ(Pixel(page, 11, 10), 0x00FF00u);
    EXPECT_EQ(Pixel(page, 10, 10), 0xFF0000u);

    // A GIF frame: its transparent (background) colour is keyed out.
    fAnimation->SetBackgroundColor(fStore.fColors->GetTransparentColor());
    // The old image is removed first, so that the new one takes index 0 and is the one drawn.
    fAnimation->Images()->Discard(fAnimation->Images()->Get(0));
    AddImage("frames3.gif", 1);
    fAnimation->SetPosAndSize(QRect(10, 10, 4, 2));
    page = Render();
    EXPECT_EQ(Pixel(page, 10, 10), 0x000000u); // white in the frame = the key colour
    EXPECT_EQ(Pixel(page, 11, 10), 0x00FF00u);

    // Larger than the extent: cut at the extent, centred.
    fAnimation->Images()->Discard(fAnimation->Images()->Get(0));
    AddImage("corners40x20.bmp");
    // The picture is 40x20 and the extent 20x10, so it starts at (20 - 40) / 2 = -10 and (10 - 20)
    // / 2 = -5. Page point (10, 10) therefore shows picture point (10, 5).
    fAnimation->SetPosAndSize(QRect(10, 10, 20, 10));
    page = Render();
    EXPECT_EQ(Pixel(page, 10, 10), 0x808080u); // the middle of the picture
    EXPECT_EQ(Pixel(page, 9, 10), 0x000000u);
    EXPECT_EQ(Pixel(page, 30, 10), 0x000000u);

    // No image: nothing but the (transparent) background, keyed with $010101.
    fAnimation->Images()->Discard(fAnimation->Images()->Get(0));
    // The extent is still 20x10 at (10, 10), so the point tested lies inside it. The key colour
    // must not be left behind there.
    page = Render();
    EXPECT_EQ(Pixel(page, 15, 15), 0x000000u);
}

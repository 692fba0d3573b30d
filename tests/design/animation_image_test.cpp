/*
 * Checks how picture files are decoded and how animation images and their lists build on that,
 * using small fixture files with known pixels. Fixture bytes go through TPicture or
 * ReadGIFHeaderInfo first, then through TResourceAnimationImage, whose bitmap depends on the
 * frame, rotation and mirrors, and last through the image list of an animation. The list tests run
 * user operations against a queue of prepared answers and compare the prompts that were recorded.
 * Many expected values, such as sizes and the German message texts, are exact, so changing a
 * fixture or a wording means changing them here too.
 */
#include "design/resource_animation_image.h"
#include "design/resource_graphic_animation.h"
#include "live_fixtures.h"
#include "model/counted_objects.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/picture.h"
#include "model/project.h"
#include "platform/prompt_service.h"
#include "scripted_prompts.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace vesk::platform;

namespace
{
QString Fixture(const char* aName)
{
    // VESK_TEST_DATA_DIR has to expand to a string literal, because it is joined to the rest of
    // the path at compile time.
    return QStringLiteral(VESK_TEST_DATA_DIR "/design/images/") + QLatin1String(aName);
}

QByteArray FixtureBytes(const char* aName)
{
    QFile f(Fixture(aName));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// An image made from a fixture file (frame 0).
std::unique_ptr<TResourceAnimationImage> ImageOf(const char* aName, int aFrame = 0)
{
    return std::unique_ptr<TResourceAnimationImage>(TResourceAnimationImage::CreateManual(Fixture(aName), aFrame));
}

QRgb At(TResourceAnimationImage& aImage, int aX, int aY)
{
    // Coordinates count in the bitmap as currently rotated and mirrored. The 40 x 20 source can be
    // read up to x = 39 upright, but only up to x = 19 once turned.
    return aImage.GetImageBitmap()->pixel(aX, aY);
}

// Full alpha is part of each value, so comparing a pixel with one of these also demands that it is
// opaque.
constexpr QRgb cRed = 0xFFFF0000, cGreen = 0xFF00FF00, cBlue = 0xFF0000FF, cWhite = 0xFFFFFFFF;
} // namespace

// Pictures ----------------------------------------------------------------------------------

TEST(Picture, DecodesTheFourFormatsAndRefusesWhatIsNoPicture)
{
    // For a refused file the fields after ok hold what a picture without data reports: pfNone,
    // zeros and false.
    struct Case
    {
        const char* file;
        bool ok;
        TPictureFormat format;
        int width, height, frames;
        bool transparent, partial;
    };
    const Case cases[] = {
        {"frames3.gif", true, TPictureFormat::pfGIF, 4, 2, 3, true, false},
        {"single.gif", true, TPictureFormat::pfGIF, 4, 2, 1, false, false},
        {"alpha40x20.png", true, TPictureFormat::pfPNG, 40, 20, 1, true, true},
        {"corners40x20.bmp", true, TPictureFormat::pfBMP, 40, 20, 1, false, false},
        {"blocks16x8.jpg", true, TPictureFormat::pfJPEG, 16, 8, 1, false, false},
        // Claims 65535 x 65535 pixels: refused before anything that size is allocated.
        {"huge.gif", false, TPictureFormat::pfNone, 0, 0, 0, false, false},
        {"huge.png", false, TPictureFormat::pfNone, 0, 0, 0, false, false},
        {"truncated.png", false, TPictureFormat::pfNone, 0, 0, 0, false, false},
        {"make_images.py", false, TPictureFormat::pfNone, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        TPicture picture;
        EXPECT_EQ(picture.LoadFromFile(Fixture(c.file)), c.ok) << c.file;
        EXPECT_EQ(picture.Format(), c.format) << c.file;
        EXPECT_EQ(picture.Width(), c.width) << c.file;
        EXPECT_EQ(picture.Height(), c.height) << c.file;
        EXPECT_EQ(picture.FrameCount(), c.frames) << c.file;
        EXPECT_EQ(picture.Transparent(), c.transparent) << c.file;
        EXPECT_EQ(picture.SupportsPartialTransparency(), c.partial) << c.file;
        if (c.ok) {
            EXPECT_EQ(picture.SaveToData(), FixtureBytes(c.file)) << c.file; // the file's own bytes
        }
    }
}

TEST(Picture, GIFHeaderGivesBackgroundTransparencyAndFrames)
{
    TGIFHeaderInfo info;
    ASSERT_TRUE(ReadGIFHeaderInfo(FixtureBytes("frames3.gif"), info));
    // The colour carries no alpha bits: white is 0xFFFFFF here, but 0xFFFFFFFF in cWhite.
    EXPECT_EQ(info.BackgroundColor, 0xFFFFFFu); // palette entry 3
    EXPECT_TRUE(info.Transparent);
    EXPECT_EQ(info.FrameCount, 3);
    // info still holds the values of frames3.gif, so this read must overwrite them: Transparent
    // from true to false, FrameCount from 3 to 1.
    ASSERT_TRUE(ReadGIFHeaderInfo(FixtureBytes("single.gif"), info));
    EXPECT_FALSE(info.Transparent);
    EXPECT_EQ(info.FrameCount, 1);
    // Cut inside the second frame: the first frame stays readable.
    const QByteArray gif = FixtureBytes("frames3.gif");
    ASSERT_TRUE(ReadGIFHeaderInfo(gif.left(gif.size() - 30), info));
    // The frame in which the data ends is counted as well, so the count does not promise that each
    // frame can be decoded.
    EXPECT_GE(info.FrameCount, 2);
    // A GIF starts with a 6-byte signature and a 7-byte screen descriptor. 12 bytes stop one short
    // of that and must be refused, as must the bare signature below.
    EXPECT_FALSE(ReadGIFHeaderInfo(gif.left(12), info));
    EXPECT_FALSE(ReadGIFHeaderInfo(QByteArray("GIF89a"), info));
}

TEST(Picture, EveryCutOfTheFixturesIsRefusedOrDecoded)
{
    for (const char* file : {"frames3.gif", "single.gif", "alpha40x20.png", "corners40x20.bmp", "blocks16x8.jpg"}) {
        const QByteArray bytes = FixtureBytes(file);
        // Both ends are included, so the empty array and the whole file are tried too. Refusal is
        // accepted at any length; what fails is a crash or an accepted picture without width.
        for (qsizetype n = 0; n <= bytes.size(); ++n) {
            TPicture picture;
            if (!picture.LoadFromData(bytes.left(n)))
                continue;
            EXPECT_GT(picture.Width(), 0) << file << " " << n;
            for (int i = 0; i < picture.FrameCount(); ++i)
                picture.Frame(i); // may be null for a cut frame, never a crash
        }
    }
}

// Animation images -----------------------------------------------------------------------------

TEST(AnimationImage, InfoTransparencyAndBrokenData)
{
    struct Case
    {
        const char* file;
        QString info;
        TResourceAnimationImage::TTransparencyMode mode;
    };
    // The word after the size must agree with the mode. huge.png cannot be decoded, yet
    // CreateManual still has to return an object, one that reports the error text and tmUnknown.
    const Case cases[] = {
        {"alpha40x20.png", QStringLiteral("40*20px, Alphablending"), TResourceAnimationImage::tmAlphablending},
        {"corners40x20.bmp", QStringLiteral("40*20px, Intransparent"), TResourceAnimationImage::tmNotTransparent},
        {"blocks16x8.jpg", QStringLiteral("16*8px, Intransparent"), TResourceAnimationImage::tmNotTransparent},
        {"frames3.gif", QStringLiteral("4*2px, Transparent"), TResourceAnimationImage::tmTransparent},
        {"huge.png", QStringLiteral("Bild nicht gefunden!"), TResourceAnimationImage::tmUnknown},
    };
    for (const Case& c : cases) {
        auto image = ImageOf(c.file);
        EXPECT_EQ(image->GetImageInfo(), c.info) << c.file;
        EXPECT_EQ(image->TransparencyMode(), c.mode) << c.file;
    }
    // Bytes that are no picture give a 0 x 0 bitmap, never a crash.
    TResourceAnimationImage broken;
    // The explicit length is needed because the data contains zero bytes: 6 for the signature, 7
    // up to the text and 7 for the text make 20. Without it the array would end at the first zero,
    // after 7 bytes.
    broken.SetFileData(QByteArray("GIF89a\x10\x00\x10\x00\xF7\x00\x00garbage", 20));
    EXPECT_EQ(broken.GetWidth(), 0);
    EXPECT_EQ(broken.GetImageInfo(), QStringLiteral("Bild nicht gefunden!"));
}

TEST(AnimationImage, PixelsOfTheFormats)
{
    auto png = ImageOf("alpha40x20.png");
    EXPECT_TRUE(png->ImageBitmapAlpha());
    EXPECT_EQ(At(*png, 0, 0), cRed);
    EXPECT_EQ(qAlpha(At(*png, 1, 0)), 0);
    EXPECT_EQ(qAlpha(At(*png, 20, 5)), 128);
    auto jpeg = ImageOf("blocks16x8.jpg");
    EXPECT_FALSE(jpeg->ImageBitmapAlpha());
    // JPEG is lossy, so colours are checked against bounds. x = 3 and x = 11 lie well inside the
    // left and right 8-pixel blocks, away from the edge where the colours could bleed.
    EXPECT_GT(qRed(At(*jpeg, 3, 3)), 240);
    EXPECT_LT(qBlue(At(*jpeg, 3, 3)), 16);
    EXPECT_GT(qBlue(At(*jpeg, 11, 3)), 240);
    EXPECT_EQ(qAlpha(At(*jpeg, 11, 3)), 255);
    // GIF frames on their own, over the background colour (white, the colour key).
    auto first = ImageOf("frames3.gif", 0);
    auto second = ImageOf("frames3.gif", 1);
    auto third = ImageOf("frames3.gif", 2);
    EXPECT_TRUE(second->ImageBitmapTransparent());
    EXPECT_EQ(second->ImageBitmapTransparentColor(), 0xFFFFFFu);
    EXPECT_EQ(At(*first, 0, 0), cRed);
    // With frame 0 kept underneath, this pixel would be red. It reads as opaque white because GIF
    // transparency is expressed by the colour key and not by alpha.
    EXPECT_EQ(At(*second, 0, 0), cWhite); // transparent in frame 1: the background
    EXPECT_EQ(At(*second, 1, 0), cGreen);
    EXPECT_EQ(At(*third, 3, 1), cBlue);
}

TEST(AnimationImage, RotationAndMirrorsMovePixels)
{
    // Corners of the 40 x 20 source: red top-left, green top-right, blue bottom-left, white bottom-right.
    struct Case
    {
        bool rotated, horizontal, vertical;
        int width, height;
        // The four corner colours differ, so three corners settle the orientation and the fourth
        // follows.
        QRgb topLeft, topRight, bottomLeft;
    };
    // Mirrors apply after the turn. Turning gives blue, red, white for the three corners; swapping
    // rows then gives white, green, blue. Mirroring first and turning afterwards would give red,
    // blue, green, which is the result expected for the other mirror.
    const Case cases[] = {
        {false, false, false, 40, 20, cRed, cGreen, cBlue},
        {false, true, false, 40, 20, cBlue, cWhite, cRed},    // rows swapped
        {false, false, true, 40, 20, cGreen, cRed, cWhite},   // columns swapped
        {true, false, false, 20, 40, cBlue, cRed, cWhite},    // turned clockwise
        {true, true, false, 20, 40, cWhite, cGreen, cBlue},
        {true, false, true, 20, 40, cRed, cBlue, cGreen},
    };
    // One image serves all cases, so each change of a flag must show in the next bitmap; a bitmap
    // kept from the case before would fail.
    auto image = ImageOf("corners40x20.bmp");
    for (const Case& c : cases) {
        image->SetRotated(c.rotated);
        image->SetHorizontalMirrored(c.horizontal);
        image->SetVerticalMirrored(c.vertical);
        const QString name = QStringLiteral("%1%2%3").arg(c.rotated).arg(c.horizontal).arg(c.vertical);
        // A wrong width ends the test here, because the corner reads below take their x from
        // c.width - 1.
        ASSERT_EQ(image->GetWidth(), c.width) << name.toStdString();
        EXPECT_EQ(image->GetHeight(), c.height) << name.toStdString();
        EXPECT_EQ(At(*image, 0, 0), c.topLeft) << name.toStdString();
        EXPECT_EQ(At(*image, c.width - 1, 0), c.topRight) << name.toStdString();
        EXPECT_EQ(At(*image, 0, c.height - 1), c.bottomLeft) << name.toStdString();
    }
}

TEST(AnimationImage, SavedAndReloadedBytesDecodeToTheSamePixels)
{
    for (const char* file : {"alpha40x20.png", "frames3.gif", "corners40x20.bmp", "blocks16x8.jpg"}) {
        // Frame 1 makes the frame index matter for the GIF: if it were lost in saving, the
        // reloaded image would show frame 0 and the pixels would differ.
        auto image = ImageOf(file, 1);
        image->SetRotated(true);
        QString text;
        TDocumentWriter::SaveToJSONString(*image, text, 0);
        TResourceAnimationImage back;
        TDocumentReader().LoadFromJSONString(back, text);
        EXPECT_EQ(back.FileData(), FixtureBytes(file)) << file;
        // Dereferenced to compare the pixels and not the two pointers; this also covers the
        // rotation set before saving.
        EXPECT_EQ(*back.GetImageBitmap(), *image->GetImageBitmap()) << file;
        EXPECT_EQ(back.Rotated(), true);
    }
}

TEST(AnimationImage, BitmapsAndPicturesAreCounted)
{
    TCountedObjects counter;
    // The counter stays registered until the image is destroyed in the inner block, so that its
    // release is counted too.
    SetCountedObjects(&counter);
    {
        auto image = ImageOf("corners40x20.bmp");
        image->GetImageBitmap();
        EXPECT_EQ(counter.Bitmaps(), 1u);
        EXPECT_EQ(counter.Pictures(), 0u); // freed after each decode
        // The peak shows that a picture was counted at all; the zero above would also hold if none
        // had been.
        EXPECT_GE(counter.MaxPictures(), 1u);
    }
    EXPECT_EQ(counter.Bitmaps(), 0u);
    // Unregistered before counter goes out of scope, or the global pointer would dangle.
    SetCountedObjects(nullptr);
}

// Image lists ---------------------------------------------------------------------------------

struct ImageListFixture : ::testing::Test
{
    TVeskIoTProject* fProject = TVeskIoTProject::New();
    TResourceGraphicAnimation fAnimation;
    // Borrowed from fAnimation, which must therefore be declared first.
    TResourceAnimationImageList* fList = fAnimation.Images();
    ~ImageListFixture() override { delete fProject; }
};

TEST_F(ImageListFixture, AMultiFrameGIFIsSplitOnYes)
{
    {
        // Answers are used in order, first for the file dialog and then for the question. Each
        // script has its own block, so it is gone before the next one is created.
        TScriptedPrompts prompts({QStringLiteral("file:") + Fixture("frames3.gif"), QStringLiteral("Yes")});
        ASSERT_TRUE(fList->DoUserAdd(nullptr, 0));
        ASSERT_EQ(fList->Count(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(fList->Get(i)->GIFImageIndex(), i);
            EXPECT_EQ(fList->Get(i)->GIFImageCount(), 3);
            // The index counts from 0 but the caption from 1: index 0 shows as 1/3.
            EXPECT_EQ(fList->Get(i)->GetCaption(ctHintOnly), QStringLiteral("%1/3").arg(i + 1));
            EXPECT_EQ(fList->Get(i)->GetCaption(ctNameOnly), QStringLiteral("frames3.gif"));
        }
        EXPECT_EQ(prompts.TypedTexts().size(), 2);
        EXPECT_EQ(prompts.TypedTexts().at(1), QStringLiteral("message Die Datei frames3.gif enthält ein animiertes GIF mit mehreren "
                                                         "Bildern. Wollen Sie alle einzelnen Bilder importieren?"));
    }
    {
        // One dialog answer can name several files, separated by a bar; the number after # comes
        // back below as the filter index stored in the project.
        TScriptedPrompts prompts({QStringLiteral("files:") + Fixture("frames3.gif") + QLatin1Char('|') + Fixture("alpha40x20.png") +
                                      QStringLiteral("#5"),
                                  QStringLiteral("No")});
        ASSERT_TRUE(fList->DoUserAdd(nullptr, 0));
        // The 3 images from before plus 1 GIF frame plus 1 PNG make 5, so the new ones sit at
        // positions 3 and 4.
        ASSERT_EQ(fList->Count(), 5); // one frame of the GIF, the PNG without a question
        EXPECT_EQ(fList->Get(3)->GIFImageIndex(), 0);
        EXPECT_TRUE(fList->Get(4)->GetCaption(ctHintOnly).isEmpty());
        EXPECT_EQ(prompts.TypedTexts().size(), 2);
        EXPECT_EQ(fProject->fAnimationFilterIndex, 5);
    }
    TScriptedPrompts cancelled({QStringLiteral("Cancel")});
    EXPECT_FALSE(fList->DoUserAdd(nullptr, 0));
    EXPECT_EQ(fList->Count(), 5);
}

TEST_F(ImageListFixture, ReloadReportsFailuresAndTheLastImageStays)
{
    QTemporaryDir dir;
    for (int i = 0; i < 5; ++i) {
        const QString path = dir.filePath(QStringLiteral("%1.bmp").arg(i));
        // Works on copies, since the test deletes the files to make reloading fail.
        QFile::copy(Fixture("corners40x20.bmp"), path);
        int frame = 0;
        fList->AddToEnd(TResourceAnimationImage::CreateManual(path, frame));
    }
    QFile::remove(dir.filePath(QStringLiteral("1.bmp")));
    QFile::remove(dir.filePath(QStringLiteral("3.bmp")));
    {
        TScriptedPrompts prompts({QStringLiteral("OK")});
        // Reloading counts as done although 2 of 5 files are missing, because the user accepted
        // the message with OK.
        EXPECT_TRUE(fList->DoUserReload(nullptr));
        ASSERT_EQ(prompts.TypedTexts().size(), 1);
        EXPECT_EQ(prompts.TypedTexts().at(0),
                  QStringLiteral("message Von den insgesamt 5 Bildern konnten 2 Bilder NICHT aktualisiert werden!"));
        // 0.0 marks the image whose file could not be read.
        EXPECT_EQ(fList->Get(1)->LastUpdateStateAndDateTime(), 0.0);
        EXPECT_EQ(fList->Get(1)->GetWidth(), 40); // the old bytes stay
    }
    {
        // Retry reloads again; then OK accepts.
        TScriptedPrompts prompts({QStringLiteral("Retry"), QStringLiteral("OK")});
        for (int i = 0; i < 5; ++i)
            QFile::remove(dir.filePath(QStringLiteral("%1.bmp").arg(i)));
        EXPECT_TRUE(fList->DoUserReload(nullptr));
        EXPECT_EQ(prompts.TypedTexts(), QStringList({QStringLiteral("message Es konnte kein einziges Bild aktualisiert werden!"),
                                                QStringLiteral("message Es konnte kein einziges Bild aktualisiert werden!")}));
    }
    // Discard removes images directly down to the last one; the rule that one image must stay is
    // tested on the user operation below.
    while (fList->Count() > 1)
        fList->Discard(fList->Get(0));
    EXPECT_FALSE(fList->Get(0)->UserOperationAllowed(uoRemove, nullptr));
    // A Yes is ready in case a confirmation is asked, so the refusal cannot come from a missing
    // answer.
    TScriptedPrompts prompts({QStringLiteral("Yes")});
    EXPECT_FALSE(fList->Get(0)->DoUserRemove(nullptr));
    EXPECT_EQ(fList->Count(), 1);
}

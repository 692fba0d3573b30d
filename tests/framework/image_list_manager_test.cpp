// Preview image lists: slots shared by the three sizes, reuse, scaling, errors.
#include "framework/image_list_manager.h"
#include "framework/program_bitmaps.h"
#include "controls/image_list.h"
#include "model/counted_objects.h"
#include "model/item.h"
#include "platform/vesk_error.h"
#include <QImage>
#include <gtest/gtest.h>

namespace
{
struct ImageListManager : ::testing::Test
{
    TImageListManager manager;
    // Any distinct addresses serve as items: the manager never looks into them.
    TItem* Item(int aIndex) { return reinterpret_cast<TItem*>(&items[aIndex]); }
    char items[8] = {};

    static QImage Solid(int aWidth, int aHeight, QColor aColor)
    {
        QImage i(aWidth, aHeight, QImage::Format_ARGB32);
        i.fill(aColor);
        return i;
    }
    QImage Image(int aIndex, TImageSize aSize)
    {
        QImage out;
        manager.CopyImageToBitmap(aIndex, aSize, &out);
        return out;
    }
};
} // namespace

TEST_F(ImageListManager, SoundPicturesComeFirstAndSlotsAreSharedAndReused)
{
    EXPECT_EQ(GetImageListManager(), &manager);
    EXPECT_EQ(GetPreviewImages(), &manager);
    for (TImageSize s : {isSmall, isMedium, isLarge})
        EXPECT_EQ(manager.GetImageList(s)->Count(), TImageListManager::SoundImageCount);
    EXPECT_EQ(manager.GetImageList(isSmall)->Width(), 22);
    EXPECT_EQ(manager.GetImageList(isMedium)->Height(), 46);
    EXPECT_EQ(manager.GetImageList(isLarge)->Width(), 88);

    const QImage preview = Solid(10, 10, Qt::red);
    EXPECT_EQ(manager.RegisterReference(Item(0), nullptr, clWhite), -1); // nil bitmap: no slot
    EXPECT_EQ(manager.Count(), 0);
    EXPECT_EQ(manager.RegisterReference(Item(0), &preview, clWhite), 5);
    EXPECT_EQ(manager.RegisterReference(Item(1), &preview, clWhite), 6);
    // Registered again: the same index, nothing redrawn (the old picture stays).
    const QImage other = Solid(10, 10, Qt::blue);
    EXPECT_EQ(manager.RegisterReference(Item(0), &other, clWhite), 5);
    EXPECT_EQ(Image(5, isLarge).pixelColor(44, 46), QColor(Qt::red));
    for (TImageSize s : {isSmall, isMedium, isLarge})
        EXPECT_EQ(manager.GetImageList(s)->Count(), 7);

    // A freed slot keeps its index and is the next page's.
    TImageListObject* freed = manager.UnregisterReference(Item(0));
    ASSERT_NE(freed, nullptr);
    EXPECT_EQ(freed->fItem, nullptr);
    EXPECT_EQ(manager.UnregisterReference(Item(0)), nullptr);
    EXPECT_EQ(manager.RegisterReference(Item(2), &other, clWhite), 5);
    EXPECT_EQ(Image(5, isLarge).pixelColor(44, 46), QColor(Qt::blue));
    EXPECT_EQ(manager.Count(), 2);
}

TEST_F(ImageListManager, PreviewsAreCentredStretchedOrScaledByTheLargerRatio)
{
    const QColor bg(0x10, 0x20, 0x30);
    const TColor bgColor = 0x302010; // red in the low byte
    // Smaller than every image: centred without scaling, background around it.
    const QImage small = Solid(10, 11, Qt::red);
    const int i = manager.RegisterReference(Item(0), &small, bgColor);
    QImage large = Image(i, isLarge);
    EXPECT_EQ(large.size(), QSize(88, 92));
    EXPECT_EQ(large.pixelColor(39, 40), QColor(Qt::red));  // (88-10)/2 = 39, (92-11)/2 = 40
    EXPECT_EQ(large.pixelColor(38, 40), bg);
    EXPECT_EQ(large.pixelColor(48, 50), QColor(Qt::red));
    EXPECT_EQ(large.pixelColor(49, 51), bg);

    // 44x46 in the small list: both ratios 2.0, stretched over the whole image.
    const QImage medium = Solid(44, 46, Qt::green);
    manager.UpdateReference(Item(0), &medium, bgColor);
    const QImage s = Image(i, isSmall);
    EXPECT_EQ(s.size(), QSize(22, 23));
    for (QPoint p : {QPoint(0, 0), QPoint(21, 0), QPoint(0, 22), QPoint(21, 22)})
        EXPECT_EQ(s.pixelColor(p), QColor(Qt::green)) << p.x() << "," << p.y();

    // 120x60 in the large list: ratios 1.36 and 0.65, scaled to 88x44 at (0, 24).
    const QImage wide = Solid(120, 60, Qt::blue);
    manager.UpdateReference(Item(0), &wide, bgColor);
    large = Image(i, isLarge);
    EXPECT_EQ(large.pixelColor(0, 23), bg);
    EXPECT_EQ(large.pixelColor(0, 24), QColor(Qt::blue));
    EXPECT_EQ(large.pixelColor(87, 67), QColor(Qt::blue));
    EXPECT_EQ(large.pixelColor(87, 68), bg);
}

TEST_F(ImageListManager, CopyImageToBitmapSizesLikeTheListAndToleratesNil)
{
    manager.CopyImageToBitmap(0, isSmall, nullptr);
    QImage out;
    manager.CopyImageToBitmap(-1, isMedium, &out);
    EXPECT_EQ(out.size(), QSize(44, 46));
    EXPECT_EQ(out.pixelColor(20, 20).alpha(), 0);
    // The sound pictures are drawn: some pixel of the alarm picture is opaque.
    manager.CopyImageToBitmap(0, isLarge, &out);
    bool opaque = false;
    for (int y = 0; y < out.height() && !opaque; ++y)
        for (int x = 0; x < out.width() && !opaque; ++x)
            opaque = out.pixelColor(x, y).alpha() == 255;
    EXPECT_TRUE(opaque);
}

TEST_F(ImageListManager, MissingListsAndBitmapsGiveTheirErrors)
{
    const quint32 before = GetCountedObjects()->Bitmaps();
    const QImage preview = Solid(5, 5, Qt::red);
    manager.ReleaseImageList(isMedium);
    try {
        manager.RegisterReference(Item(0), &preview, clWhite);
        FAIL();
    } catch (const EVeskError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TImageListManager.RegisterReference: ImageList[1] is nil!"));
    }
    manager.ReleaseImageList(isSmall);
    try {
        manager.UpdateReference(Item(0), &preview, clWhite);
        FAIL();
    } catch (const EVeskError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TImageListManager.UpdateReference: ImageList[0] is nil!"));
    }
    EXPECT_EQ(GetCountedObjects()->Bitmaps(), before); // temporary bitmaps freed on every path
}

TEST(ProgramBitmaps, NamesCompareWithoutCaseAndUnknownNamesRaise)
{
    EXPECT_EQ(LoadProgramBitmap(QStringLiteral("SMALL_SOUND_ALARM")).size(), QSize(22, 23));
    EXPECT_EQ(LoadProgramBitmap(QStringLiteral("Large_Sound_Custom")).size(), QSize(88, 92));
    EXPECT_THROW(LoadProgramBitmap(QStringLiteral("Huge_Sound_Alarm")), EVeskError);
}

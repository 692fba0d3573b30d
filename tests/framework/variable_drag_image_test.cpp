// A variable dragged from the project tree shows a blank picture of the large preview size.
#include "framework/image_list_manager.h"
#include "live/mqtt_variable.h"
#include "model/counted_objects.h"
#include <QImage>
#include <gtest/gtest.h>
#include <memory>

TEST(VariableDragImage, BlankCountedAndOfTheLargePreviewSize)
{
    std::unique_ptr<TResourceMQTTVariable> variable(TResourceMQTTVariable::CreateManual(nullptr, nullptr));
    // No manager exists yet, so there is no image list and the variable answers null instead of a
    // picture.
    ASSERT_EQ(GetPreviewImages(), nullptr);
    EXPECT_EQ(variable->GetDragImage(), nullptr);

    TImageListManager manager;
    // The baseline is taken after the manager is built, so bitmaps the manager may create itself
    // stay out of the difference.
    const quint32 bitmaps = GetCountedObjects()->Bitmaps();
    QImage* image = variable->GetDragImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(GetCountedObjects()->Bitmaps(), bitmaps + 1);
    EXPECT_EQ(image->size(), QSize(88, 92));
    bool blank = true;
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x)
            blank = blank && qAlpha(image->pixel(x, y)) == 0;
    EXPECT_TRUE(blank);
    // The picture is the caller's to give back, and FreeBitmap brings the count down to the
    // baseline again.
    GetCountedObjects()->FreeBitmap(image);
    EXPECT_EQ(GetCountedObjects()->Bitmaps(), bitmaps);
}

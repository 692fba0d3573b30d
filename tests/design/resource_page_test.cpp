// Pages: preview rendering, the hint, update flags with the thread lock,
// counted bitmaps, assignment.
#include "design_fixtures.h"
#include "model/bitmap_pool.h"
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <vector>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{
// Installs a counter of its own for the test.
struct CountedScope
{
    TCountedObjects counter;
    CountedScope() { SetCountedObjects(&counter); }
    // The destructor body runs before the member counter is destroyed, so the installed pointer is
    // cleared while its object still exists. It resets to nullptr, not to an earlier counter, so
    // scopes must not be nested: the inner one would leave the outer one uninstalled.
    ~CountedScope() { SetCountedObjects(nullptr); }
};
} // namespace

TEST(ResourcePage, NewPageRendersBlack)
{
    TResourcePage page;
    EXPECT_FALSE(page.HasPreviewBitmap());
    const QImage* preview = page.GetPreviewBitmap();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->size(), QSize(176, 184));
    // The first and last pixel and the middle one; in a 176 x 184 image the coordinates end at 175
    // and 183.
    for (QPoint p : {QPoint(0, 0), QPoint(175, 183), QPoint(88, 92)})
        EXPECT_EQ(preview->pixel(p), 0xFF000000u);
    EXPECT_EQ(page.GetUsableDrawArea(), QRect(0, 0, 176, 184));
    EXPECT_TRUE(page.CanAddText());
    EXPECT_TRUE(page.CanAddAnimation());
    // The top layer has no background on a plain page.
    QImage canvas(10, 10, QImage::Format_ARGB32_Premultiplied);
    // White differs from the black of a rendered page, so a background painted by mistake would
    // show.
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    page.DoDrawBackground(QPoint(0, 0), painter, zlTop, &page, nullptr);
    painter.end();
    EXPECT_EQ(canvas.pixel(5, 5), 0xFFFFFFFFu);
}

namespace
{
// A page whose backgrounds report themselves.
class TRecordingPage : public TResourcePage
{
public:
    // The page and its graphics write into this one list, which makes the order between
    // backgrounds and graphics visible.
    QStringList fLog;
    void DoDrawBackground(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage* aPage, TDrawParamData* aData) override
    {
        fLog << QStringLiteral("background %1").arg(int(aZLayer));
        TResourcePage::DoDrawBackground(aOffset, aCanvas, aZLayer, aPage, aData);
    }
};
} // namespace

TEST(ResourcePage, PreviewDrawOrder)
{
    TRecordingPage page;
    for (const char* name : {"top", "bottom"}) {
        // The graphic for the top layer is added first, so the list order is the reverse of the
        // expected drawing order: the layer decides, not the position. The name is wrapped in
        // QByteArray because == on two char pointers would compare addresses.
        auto* g = TTestGraphic::Make(QRect(0, 0, 20, 20), 0xFFFFFFFF, QByteArray(name) == "top");
        g->SetEditName(QString::fromLatin1(name));
        g->fLog = &page.fLog;
        page.ResourceGraphics()->AddToEnd(g);
    }
    page.RenderPreviewBitmap();
    // Rendering makes one pass per layer, and in each pass the background comes before the
    // graphics: layer 0 completely, then layer 1.
    EXPECT_EQ(page.fLog, (QStringList{"background 0", "bottom 0", "background 1", "top 1"}));
}

TEST(ResourcePage, HintNamesThePosition)
{
    TTestPageList list;
    for (int i = 0; i < 3; ++i)
        list.AddToEnd(new TResourcePage());
    // The hint counts from 1 while Get counts from 0, so index 0 is page 1 and index 2 is page 3.
    EXPECT_EQ(list.Get(0)->GetHint(), QStringLiteral("1. Seite"));
    EXPECT_EQ(list.Get(2)->GetHint(), QStringLiteral("3. Seite"));
    // Only the list is told which page is active; the page finds out by asking its list.
    list.fActive = static_cast<TResourcePage*>(list.Get(1));
    EXPECT_TRUE(static_cast<TResourcePage*>(list.Get(1))->IsActivePage());
    EXPECT_FALSE(static_cast<TResourcePage*>(list.Get(0))->IsActivePage());
}

TEST(ResourcePage, UpdateFlagsWakeTheListOncePerLock)
{
    TTestPageList list;
    auto* page = new TResourcePage();
    list.AddToEnd(page);
    page->ModifiedEx(gufContentChange | gufSelectionChange, false);
    EXPECT_EQ(page->PageUpdateFlags.load(), gufContentChange | gufSelectionChange);
    EXPECT_EQ(list.fWakeUps, 1);
    // Exactly the pending flags: nothing, no wake-up.
    page->ModifiedEx(gufContentChange | gufSelectionChange, false);
    EXPECT_EQ(list.fWakeUps, 1);
    // A proper subset adds nothing but still goes through the lock.
    page->ModifiedEx(gufContentChange, false);
    EXPECT_EQ(list.fWakeUps, 2);
    EXPECT_EQ(page->PageUpdateFlags.load(), gufContentChange | gufSelectionChange);
    // A burst of changes of the graphics inside one lock wakes once.
    page->PageUpdateFlags = 0;
    // Flags and counter are cleared together, because flags left pending could make the next
    // change an exact match that wakes nobody.
    list.fWakeUps = 0;
    TResourceGraphic* root = page->ResourceGraphics();
    for (int i = 0; i < 3; ++i)
        root->AddToEnd(TTestGraphic::Make(QRect(0, 0, 20, 20)));
    EXPECT_EQ(page->PageUpdateFlags.load(), gufContentChange | gufRestartAnimation);
    root->Get(0)->DoSelect(true, false);
    root->Get(1)->DoSelect(true, false);
    // Selecting the two graphics may have left flags and wake-ups behind; clearing them leaves
    // just the effect of DoGroup to be counted.
    page->PageUpdateFlags = 0;
    list.fWakeUps = 0;
    root->DoGroup(gstSelectedOnly);
    EXPECT_EQ(list.fWakeUps, 1);
    EXPECT_EQ(page->ThreadLockCounter(), 0);
    EXPECT_TRUE(page->PageUpdateFlags.load() & gufContentChange);
    // The update thread takes flags out with a mask.
    page->PageUpdateFlags.fetch_and(TGraphicUpdateFlags(~gufContentChange));
    // fetch_and clears the one bit atomically, so a flag that another thread sets at the same
    // moment is not lost, as it could be with a separate load and store.
    EXPECT_FALSE(page->PageUpdateFlags.load() & gufContentChange);
}

TEST(ResourcePage, PreviewAndDragBitmapsAreCounted)
{
    // Declared outside the inner block so that the page is destroyed while the counter is still
    // installed; only then can the count be seen to return to 0.
    CountedScope scope;
    {
        TResourcePage page;
        page.ResourceGraphics()->AddToEnd(TTestGraphic::Make(QRect(0, 0, 20, 20), 0xFF00FF00));
        ASSERT_NE(page.GetPreviewBitmap(), nullptr);
        EXPECT_EQ(scope.counter.Bitmaps(), 1u);
        // The drag image is a separate bitmap that the caller has to free through the counter,
        // while the preview stays with the page.
        QImage* drag = page.GetDragImage();
        ASSERT_NE(drag, nullptr);
        EXPECT_EQ(scope.counter.Bitmaps(), 2u);
        EXPECT_EQ(drag->size(), QSize(176, 184));
        // The graphic covers 20 x 20 pixels from the origin, so (5, 5) is its green and (50, 50)
        // the black of the page.
        EXPECT_EQ(drag->pixel(5, 5), 0xFF00FF00u);
        EXPECT_EQ(drag->pixel(50, 50), 0xFF000000u);
        scope.counter.FreeBitmap(drag);
        EXPECT_EQ(drag, nullptr);
        EXPECT_EQ(scope.counter.Bitmaps(), 1u);
        // Rendering again reuses the preview.
        page.RenderPreviewBitmap();
        EXPECT_EQ(scope.counter.Bitmaps(), 1u);
    }
    EXPECT_EQ(scope.counter.Bitmaps(), 0u);
    // The peak is the preview plus the drag image; rendering a second time did not raise it.
    EXPECT_EQ(scope.counter.MaxBitmaps(), 2u);
}

TEST(ResourcePage, AssignCopiesThePreviewOnlyIntoAnExistingOne)
{
    CountedScope scope;
    TResourcePage source;
    source.ResourceGraphics()->AddToEnd(TTestGraphic::Make(QRect(0, 0, 20, 20), 0xFF0000FF));
    // Called for its effect: the source needs a rendered preview before there is one to copy.
    source.GetPreviewBitmap();
    TResourcePage plain;
    plain.Assign(&source, 0, nullptr);
    EXPECT_FALSE(plain.HasPreviewBitmap());
    EXPECT_EQ(plain.ResourceGraphics()->Count(), 1);

    TResourcePage rendered;
    rendered.GetPreviewBitmap();
    EXPECT_EQ(rendered.GetPreviewBitmap()->pixel(5, 5), 0xFF000000u);
    rendered.Assign(&source, 0, nullptr);
    EXPECT_EQ(rendered.GetPreviewBitmap()->pixel(5, 5), 0xFF0000FFu);
    // One bitmap belongs to source and one to rendered. plain received the graphic but no bitmap,
    // so it adds nothing.
    EXPECT_EQ(scope.counter.Bitmaps(), 2u);
}

TEST(CountedObjects, CountsAndMaxima)
{
    TCountedObjects counter;
    QImage* a = counter.CreateBitmap(QImage::Format_ARGB32, 10, 10);
    QImage* b = counter.CreateBitmap(QImage::Format_Grayscale8, 8, 8);
    TPicture* p = counter.CreatePicture();
    int ticks = 0;
    QTimer* t = counter.CreateTimer([&] { ++ticks; });
    counter.IncThreads();
    EXPECT_EQ(b->format(), QImage::Format_Grayscale8);
    EXPECT_EQ(counter.Bitmaps(), 2u);
    EXPECT_EQ(counter.Pictures(), 1u);
    EXPECT_EQ(counter.Timers(), 1u);
    EXPECT_EQ(counter.Threads(), 1u);
    // A new timer is stopped; whoever creates it has to start it. Here it never runs, so the
    // callback holding a reference to ticks is not called.
    EXPECT_FALSE(t->isActive());
    counter.FreeBitmap(a);
    // The first call set a to null through the reference, so this one finds nothing to free and
    // the count stays at 1 instead of dropping to 0.
    counter.FreeBitmap(a); // nil does nothing
    counter.FreePicture(p);
    counter.FreeTimer(t);
    counter.DecThreads();
    counter.DecThreads(); // never below zero
    EXPECT_EQ(counter.Bitmaps(), 1u);
    // Maxima keep the highest number that existed at one time and do not fall when objects are
    // freed: two bitmaps then, one now.
    EXPECT_EQ(counter.MaxBitmaps(), 2u);
    EXPECT_EQ(counter.Pictures(), 0u);
    EXPECT_EQ(counter.MaxPictures(), 1u);
    EXPECT_EQ(counter.Timers(), 0u);
    EXPECT_EQ(counter.Threads(), 0u);
    EXPECT_EQ(counter.MaxThreads(), 1u);
    counter.FreeBitmap(b);
    // A bitmap that cannot be made is nil and not counted.
    EXPECT_EQ(counter.CreateBitmap(QImage::Format_ARGB32, 1 << 30, 4), nullptr);
    // A width of 1 << 30 at 4 bytes a pixel would need 4294967296 bytes a line, more than QImage
    // can describe, so the count stays at the 0 left by freeing b.
    EXPECT_EQ(counter.Bitmaps(), 0u);
    counter.SetProgressInfo(QStringLiteral("Laden ..."));
    EXPECT_EQ(counter.ProgressInfo(), QStringLiteral("Laden ..."));
}

TEST(BitmapPool, PooledImagesBehaveAsPlainOnesAndReuseFreedBlocks)
{
    QImage a = CreatePooledImage(84, 76, QImage::Format_ARGB32_Premultiplied);
    const QImage plain(84, 76, QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.size(), plain.size());
    EXPECT_EQ(a.format(), plain.format());
    EXPECT_EQ(a.bytesPerLine(), plain.bytesPerLine());
    a.fill(Qt::black);
    {
        // The painter must be gone before the image is copied below: QImage makes a deep copy
        // while a painter is active, and the copy would then not share the block.
        QPainter p(&a);
        p.fillRect(QRect(10, 10, 5, 5), Qt::red);
    }
    EXPECT_EQ(a.pixel(12, 12), 0xFFFF0000u);
    EXPECT_EQ(a.pixel(0, 0), 0xFF000000u);

    // A copy keeps the block: a new image gets another one until the copy goes.
    const uchar* block = a.constBits();
    // QImage shares its pixels between copies, so clearing a on the next line leaves the block in
    // use through copy.
    QImage copy = a;
    a = QImage();
    QImage other = CreatePooledImage(84, 76, QImage::Format_ARGB32_Premultiplied);
    EXPECT_NE(other.constBits(), block);
    EXPECT_EQ(copy.pixel(12, 12), 0xFFFF0000u);
    // This drops the last reference, which gives the block back; the next request of the same size
    // and format gets the same address.
    copy = QImage();
    const QImage reused = CreatePooledImage(84, 76, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(reused.constBits(), block);

    // Sizes the pool does not serve still give the image asked for.
    for (const QSize size : { QSize(2000, 1500), QSize(0, 5), QSize(7, 3) }) {
        // One size too large for the pool, one that is empty and gives a null image, and one whose
        // 7 byte lines QImage pads to 8.
        const QImage image = CreatePooledImage(size.width(), size.height(), QImage::Format_Grayscale8);
        const QImage expected(size, QImage::Format_Grayscale8);
        EXPECT_EQ(image.size(), expected.size());
        EXPECT_EQ(image.isNull(), expected.isNull());
        EXPECT_EQ(image.bytesPerLine(), expected.bytesPerLine());
    }
}

// The copy into fresh memory writes exactly the bytes asked for, whatever the
// alignment of either side and the length: nothing before or after changes.
TEST(BitmapPool, CopyToFreshMemoryWritesExactlyTheBytesGiven)
{
    std::vector<uchar> source(1024 + 64);
    // The factor 131 is odd, so the values repeat only after 256 bytes (7, 138, 13, ...) and a
    // copy shifted by a few bytes is noticed.
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = uchar(i * 131 + 7);
    // With the array aligned to 64, TargetOffset alone sets the alignment of the target. The
    // longest case ends at 1024, which leaves 192 bytes behind it to show an overrun.
    alignas(64) uchar target[1024 + 192];
    struct TCase
    {
        std::size_t TargetOffset, SourceOffset, Bytes;
    };
    const TCase cases[] = {{0, 0, 1024}, {0, 3, 1000}, {16, 0, 64}, {64, 1, 63}, {5, 0, 200},
                           {32, 17, 129}, {0, 0, 0}, {48, 8, 1}};
    for (const TCase& c : cases) {
        std::memset(target, 0xAB, sizeof target);
        CopyToFreshMemory(target + c.TargetOffset, source.data() + c.SourceOffset, c.Bytes);
        for (std::size_t i = 0; i < sizeof target; ++i) {
            // For {5, 0, 200} the indices 5 to 204 are inside, while 4 and 205 must still hold
            // 0xAB. With 0 bytes nothing is inside and the whole array must be unchanged.
            const bool inside = i >= c.TargetOffset && i < c.TargetOffset + c.Bytes;
            ASSERT_EQ(target[i], inside ? source[c.SourceOffset + i - c.TargetOffset] : uchar(0xAB))
                << "target +" << c.TargetOffset << " source +" << c.SourceOffset << " " << c.Bytes << " bytes, at " << i;
        }
    }
}

// Room reserved for many thumbnails is one piece: the images made next lie
// one after the other in it, and each keeps what was drawn into it.
TEST(BitmapPool, ReservedMemoryHoldsTheNextImagesInOnePiece)
{
    // A size of its own: no freed block of it waits in the pool.
    const int count = 3000;
    const std::size_t each = PooledImageBytes(86, 74, QImage::Format_ARGB32_Premultiplied);
    EXPECT_GE(each, 86u * 74u * 4u);
    // A result of 0 means that the pool does not serve this size.
    EXPECT_EQ(PooledImageBytes(2000, 1500, QImage::Format_ARGB32_Premultiplied), 0u);
    ReservePooledImageMemory(each * count);
    // A smaller reservation within the room left adds nothing.
    ReservePooledImageMemory(each);
    // The unsigned product wraps at 32 bits and its upper 24 bits become the colour: index 0 gives
    // 0xFF000000, index 1 gives 0xFF9E3779. Neighbouring images therefore differ clearly.
    const auto colour = [](int aIndex) { return 0xFF000000u | quint32(aIndex * 2654435761u >> 8); };
    // Keeping all images alive stops a block from going back to the pool and being handed out
    // again, which would break the row of addresses.
    std::vector<QImage> images;
    for (int i = 0; i < count; ++i) {
        images.push_back(CreatePooledImage(86, 74, QImage::Format_ARGB32_Premultiplied));
        ASSERT_FALSE(images.back().isNull());
        images.back().fill(QColor::fromRgb(colour(i)));
    }
    // Checked in a second pass, after all images are filled, so that a later image writing into an
    // earlier one is found.
    for (int i = 0; i < count; ++i) {
        const QImage& image = images[size_t(i)];
        if (i > 0) {
            ASSERT_EQ(image.constBits() - images[size_t(i - 1)].constBits(), std::ptrdiff_t(each)) << i;
        }
        for (int y = 0; y < image.height(); ++y) {
            // constScanLine does not detach, so the reserved memory itself is read. The colours
            // are opaque, so their premultiplied form equals the plain value compared here.
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            ASSERT_TRUE(std::all_of(line, line + image.width(), [&](QRgb p) { return p == colour(i); })) << i << " " << y;
        }
    }
}

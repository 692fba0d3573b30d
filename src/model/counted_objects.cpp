/*
 * Each create method makes its object first and counts it only on success; the matching free
 * method lowers the count, deletes the object and clears the caller's pointer. Both then call
 * StatisticsChanged, which a derived counter overrides to show the numbers. Callers reach the
 * counter through GetCountedObjects, which falls back to a default one.
 */
#include "model/counted_objects.h"
#include "model/bitmap_pool.h"
#include "model/picture.h"

#include <QTimer>
#include <algorithm>
#include <new>

namespace
{
// Not owned: whoever installs a counter keeps it alive, and its destructor clears this pointer.
TCountedObjects* gInstalled = nullptr;

TCountedObjects& DefaultCounter()
{
    static TCountedObjects counter;
    return counter;
}
} // namespace

TCountedObjects* GetCountedObjects()
{
    return gInstalled ? gInstalled : &DefaultCounter();
}

void SetCountedObjects(TCountedObjects* aCounter)
{
    gInstalled = aCounter;
}

bool CountedObjectsInstalled()
{
    return gInstalled != nullptr;
}

TCountedObjects::~TCountedObjects()
{
    // Only the installed counter resets the pointer; destroying another one leaves the
    // installation alone.
    if (gInstalled == this)
        gInstalled = nullptr;
}

void TCountedObjects::Up(quint32& aCount, quint32& aMax)
{
    // The maximum follows the count upwards and is not lowered by Down: three made, two freed and
    // one made leave 2 in use and a maximum of 3.
    ++aCount;
    if (aCount > aMax)
        aMax = aCount;
}

void TCountedObjects::Down(quint32& aCount)
{
    // An object made before this counter was installed must not wrap the count.
    if (aCount > 0)
        --aCount;
}

QImage* TCountedObjects::CreateBitmap(QImage::Format aPixelFormat, int aWidth, int aHeight, bool aPooled)
{
    QImage* bitmap = nullptr;
    try {
        bitmap = aPooled ? new QImage(CreatePooledImage(aWidth, aHeight, aPixelFormat))
                         : new QImage(std::max(aWidth, 0), std::max(aHeight, 0), aPixelFormat);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Qt answers a failed allocation with a null image instead of raising.
    if (bitmap->isNull() && aWidth > 0 && aHeight > 0) {
        // Only a null image of positive width and height is a failure. A size of 0 also gives a
        // null image, but that one is returned and counted, and must be freed like the others.
        delete bitmap;
        return nullptr;
    }
    Up(fBitmaps, fMaxBitmaps);
    StatisticsChanged();
    return bitmap;
}

void TCountedObjects::FreeBitmap(QImage*& aBitmap)
{
    if (!aBitmap)
        return;
    Down(fBitmaps);
    delete aBitmap;
    aBitmap = nullptr;
    StatisticsChanged();
}

TPicture* TCountedObjects::CreatePicture()
{
    TPicture* picture = nullptr;
    try {
        picture = new TPicture();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    Up(fPictures, fMaxPictures);
    StatisticsChanged();
    return picture;
}

void TCountedObjects::FreePicture(TPicture*& aPicture)
{
    if (!aPicture)
        return;
    Down(fPictures);
    delete aPicture;
    aPicture = nullptr;
    StatisticsChanged();
}

QTimer* TCountedObjects::CreateTimer(std::function<void()> aOnTimer)
{
    QTimer* timer = nullptr;
    try {
        timer = new QTimer();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (aOnTimer)
        QObject::connect(timer, &QTimer::timeout, timer, std::move(aOnTimer));
    Up(fTimers, fMaxTimers);
    StatisticsChanged();
    return timer;
}

void TCountedObjects::FreeTimer(QTimer*& aTimer)
{
    if (!aTimer)
        return;
    Down(fTimers);
    delete aTimer;
    aTimer = nullptr;
    StatisticsChanged();
}

void TCountedObjects::IncThreads()
{
    // Unlike the other counts, threads change without a call to StatisticsChanged.
    Up(fThreads, fMaxThreads);
}

void TCountedObjects::DecThreads()
{
    Down(fThreads);
}

void TCountedObjects::SetProgressInfo(const QString& aValue)
{
    // An unchanged text returns early, so repeated progress reports cause no refresh.
    if (aValue == fProgressInfo)
        return;
    fProgressInfo = aValue;
    StatisticsChanged();
}

void TCountedObjects::StatisticsChanged() {}

#pragma once
// Pictures, bitmaps, timers and worker threads are made and freed through one
// counter, so that the status bar's resource statistics (now in use and the
// most ever in use at once) stay right. The binding manager installs itself as
// the counter; without one a program-wide default counts.
#include <QImage>
#include <QString>
#include <functional>

class QTimer;
class TPicture;

class TCountedObjects
{
public:
    TCountedObjects() = default;
    virtual ~TCountedObjects();
    TCountedObjects(const TCountedObjects&) = delete;
    TCountedObjects& operator=(const TCountedObjects&) = delete;

    // A new bitmap of that pixel format and size (negative sizes count as 0);
    // nil when it cannot be made, and then nothing is counted.
    // aPooled: small and kept long (previews): its pixels come from the
    // bitmap pool (model/bitmap_pool.h).
    QImage* CreateBitmap(QImage::Format aPixelFormat, int aWidth, int aHeight, bool aPooled = false);
    // Frees a bitmap made by CreateBitmap and clears the variable; nil does nothing.
    void FreeBitmap(QImage*& aBitmap);
    // A new empty picture (detects its format when loaded, model/picture.h).
    TPicture* CreatePicture();
    void FreePicture(TPicture*& aPicture);
    // A new owner-less, stopped timer calling aOnTimer; the caller sets interval and start.
    QTimer* CreateTimer(std::function<void()> aOnTimer);
    void FreeTimer(QTimer*& aTimer);
    void IncThreads();
    void DecThreads();

    // A non-empty text replaces the statistics in the status bar.
    const QString& ProgressInfo() const { return fProgressInfo; }
    void SetProgressInfo(const QString& aValue);

    quint32 Pictures() const { return fPictures; }
    quint32 MaxPictures() const { return fMaxPictures; }
    quint32 Bitmaps() const { return fBitmaps; }
    quint32 MaxBitmaps() const { return fMaxBitmaps; }
    quint32 Timers() const { return fTimers; }
    quint32 MaxTimers() const { return fMaxTimers; }
    quint32 Threads() const { return fThreads; }
    quint32 MaxThreads() const { return fMaxThreads; }

protected:
    // The statistics or the progress text changed (the status text is refreshed).
    virtual void StatisticsChanged();

private:
    static void Up(quint32& aCount, quint32& aMax);
    static void Down(quint32& aCount);

    quint32 fPictures = 0, fMaxPictures = 0;
    quint32 fBitmaps = 0, fMaxBitmaps = 0;
    quint32 fTimers = 0, fMaxTimers = 0;
    quint32 fThreads = 0, fMaxThreads = 0;
    QString fProgressInfo;
};

// The counter in use: the installed one, else the program-wide default. Never nil.
TCountedObjects* GetCountedObjects();
// Installs a counter (nil goes back to the default). Objects keep the counter
// that made them unknown: free them through the one in use.
void SetCountedObjects(TCountedObjects* aCounter);
// True while a counter other than the default is installed.
bool CountedObjectsInstalled();

#pragma once
// What the document's image supply shares with the viewer: the request
// callbacks, the answers that say "later" or "not from me", and the list of
// pictures the document still waits for.
#include "html/style/ht_globals.h"

#include <QString>
#include <functional>
#include <vector>

class QIODevice;
class QImage;
class QObject;
class QRect;
class TImageObj;

// The same shapes as the viewer's bitmap and image request events, so the
// viewer hands its handlers on unchanged. A bitmap handler leaves Bitmap null
// for "none"; an image handler keeps owning the stream it hands out.
using ThtGetBitmapEvent = std::function<void(QObject* Sender, const QString& SRC, QImage& Bitmap, ThtColor& Color)>;
using ThtGetImageEvent = std::function<void(QObject* Sender, const QString& SRC, QIODevice*& Stream)>;
// A link area drawn on a printed page.
using ThtLinkDrawnEvent = std::function<void(QObject* Sender, int32_t Page, const QString& Url,
                                             const QString& Target, const QRect& R)>;

// Answers a request handler gives instead of a picture. The bitmap answers
// are told apart by identity (assign them, do not copy their pixels).
const QImage& DeferredImageBitmap();  // the picture comes later (InsertImage)
const QImage& NoImageBitmap();        // no bitmap from this source; try the next
QIODevice* DeferredImageStream();
QIODevice* NoImageStream();
bool IsDeferredImageBitmap(const QImage& Bitmap);
bool IsNoImageBitmap(const QImage& Bitmap);

// A picture the document waits for, and who waits: an image object, or the
// document itself (Image null) for its background.
struct ThtMissingImage
{
    QString Name;
    TImageObj* Image = nullptr;
};
using ThtMissingImageList = std::vector<ThtMissingImage>;

// Index of the first entry named Name (letter case ignored) from From on, -1 when none.
int IndexOfMissingImage(const ThtMissingImageList& List, const QString& Name, int From = 0);

// The document's image supply: cache, "data:image/" URLs, the application's
// request handlers, files and program resources; pictures delivered later;
// the background picture; the animation tick.
#include "html/layout/document_images.h"
#include "html/foundation/html_log.h"

#include "html/foundation/url_connection.h"
#include "html/foundation/url_routines.h"
#include "html/image/gif_image.h"
#include "html/image/ht_bitmap.h"
#include "html/image/ht_image.h"
#include "html/image/image_cache.h"
#include "html/image/image_loader.h"
#include "html/layout/html_document.h"
#include "html/layout/image_objects.h"
#include "html/style/ht_globals.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace {

// Distinct one-pixel pictures: a handler's copy shares the pixels, so the
// cache key tells the answer apart from any real bitmap.
QImage MakeSentinelImage(QRgb Pixel)
{
    QImage I(1, 1, QImage::Format_ARGB32);
    I.fill(Pixel);
    return I;
}

// An empty, open buffer that is recognised by its address alone, so its content plays no part.
QBuffer* MakeSentinelStream()
{
    auto* B = new QBuffer();
    B->open(QIODevice::ReadOnly);
    return B;
}

bool IsAnimatedGif(ThtImage* Img)
{
    // dynamic_cast gives null for a null Img as well as for other picture types, so both count as
    // not animated.
    auto* G = dynamic_cast<ThtGifImage*>(Img);
    return G && G->Gif()->IsAnimated();
}

}  // namespace

const QImage& DeferredImageBitmap()
{
    // Made once and kept: a picture made anew on each call would get a new cache key, and
    // IsDeferredImageBitmap could not match it.
    static const QImage I = MakeSentinelImage(qRgba(1, 2, 3, 4));
    return I;
}

const QImage& NoImageBitmap()
{
    static const QImage I = MakeSentinelImage(qRgba(4, 3, 2, 1));
    return I;
}

QIODevice* DeferredImageStream()
{
    static QBuffer* const S = MakeSentinelStream();
    return S;
}

QIODevice* NoImageStream()
{
    static QBuffer* const S = MakeSentinelStream();
    return S;
}

bool IsDeferredImageBitmap(const QImage& Bitmap)
{
    // A copied QImage keeps the cache key until it is modified, so a handler must pass the picture
    // on unchanged. The pixel value itself is not compared.
    return !Bitmap.isNull() && Bitmap.cacheKey() == DeferredImageBitmap().cacheKey();
}

bool IsNoImageBitmap(const QImage& Bitmap)
{
    return !Bitmap.isNull() && Bitmap.cacheKey() == NoImageBitmap().cacheKey();
}

int IndexOfMissingImage(const ThtMissingImageList& List, const QString& Name, int From)
{
    // A negative From counts as 0. To find further entries of the same name, pass the last index
    // found plus one.
    for (int I = std::max(0, From); I < int(List.size()); ++I)
        if (List[size_t(I)].Name.compare(Name, Qt::CaseInsensitive) == 0)
            return I;
    return -1;
}

// ThtDocument: the image supply -------------------------------------------------

namespace {

// Bytes of a "data:image/...;base64," URL; empty when it is none.
QByteArray DecodeDataUrl(QString Key)
{
    const qsizetype P = Key.indexOf(QLatin1String(";base64,"));
    // True when the marker is absent (P is -1) and when it starts within the first ten characters.
    if (P + 1 <= 10)
        return {};
    // The decoder skips characters outside the base64 alphabet, such as a newline. Left as "%0A",
    // only the percent sign would be skipped, and "0A" would be decoded as data.
    Key.replace(QLatin1String("%0A"), QLatin1String("\n"));
    // Searched again because the replacement may have shortened the text before the marker, which
    // is 8 characters long. In "data:image/png;base64,AAAA" it is found at 14 and the data start
    // at 22.
    const qsizetype Start = Key.indexOf(QLatin1String(";base64,")) + 8;
    return QByteArray::fromBase64(Key.mid(Start).toLatin1());
}

// An absent resource, a path that is no regular file and a file that cannot be opened all give
// null rather than an exception.
std::unique_ptr<ThtImage> LoadFromFileOrResource(const QString& Name, ThtImageTransparency Transparent)
{
    QString Scheme, Rest;
    SplitUrlScheme(Name, Scheme, Rest);
    if (Scheme == QLatin1String("res")) {
        QString Ext;
        const QString Res = SplitResourceUrl(Name, Ext);
        // A name the program has no resource for gives no picture.
        std::unique_ptr<QIODevice> S = ThtResourceConnection::CreateResourceStream(
            ProgramResourceModule(), Ext.isEmpty() ? Res : Res + u'.' + Ext, ThtDocType::ImgType);
        return S ? LoadHtImage(S.get(), Transparent) : nullptr;
    }
    QString Path = Name;
    if (Scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        Path = QUrl(Name).toLocalFile();
    Path = LocalFileOfReference(Path);
    if (Path.isEmpty() || !QFileInfo(Path).isFile())
        return nullptr;
    QFile F(Path);
    if (!F.open(QIODevice::ReadOnly))
        return nullptr;
    return LoadHtImage(&F, Transparent);
}

}  // namespace

// Asks the sources in turn: the cache, then either the data URL or GetBitmap, GetImage and finally
// file or resource. The result is held by ImageCache, so the caller must not delete it. Null with
// Delay set means the picture will come later through InsertImage; the caller has to note the name
// in MissingImages, as GetBackgroundImage does.
ThtImage* ThtDocument::GetTheImage(const QString& BMName, ThtImageTransparency& Transparent, bool& FromCache,
                                   bool& Delay)
{
    Delay = false;
    FromCache = false;
    if (BMName.isEmpty())
        return nullptr;
    const QString Key = BMName.trimmed();
    if (ImageCache) {
        const int I = ImageCache->IndexOf(Key);
        if (I >= 0) {
            FromCache = true;
            return ImageCache->GetImage(I);
        }
    }

    std::unique_ptr<ThtImage> Img;
    // A data URL that gives no picture ends the search here; it is not offered to the handlers or
    // looked up as a file.
    if (Key.left(11) == QLatin1String("data:image/")) {
        const QByteArray Bytes = DecodeDataUrl(Key);
        if (!Bytes.isEmpty())
            Img = SharedImageLoader()->LoadImageFromBytes(Bytes, Transparent);
    } else {
        QObject* Sender = OwnerObject();
        if (GetBitmap) {
            QImage Bitmap;
            ThtColor Color = -1;
            GetBitmap(Sender, BMName, Bitmap, Color);
            // Delay shuts out the later sources, so a picture the handler has promised is not
            // replaced by a file of that name.
            if (IsDeferredImageBitmap(Bitmap))
                Delay = true;
            else if (!Bitmap.isNull() && !IsNoImageBitmap(Bitmap)) {
                // -1 means the handler named no transparent colour. Another value changes the mode
                // in the caller's variable too, as Transparent is a reference.
                if (Color != -1)
                    Transparent = ThtImageTransparency::itrIntrinsic;
                // The handler keeps its QImage; the picture holds its own shared copy.
                auto Bmp = std::make_unique<ThtBitmap>();
                Bmp->AssignImage(Bitmap);
                try {
                    // Bmp lets go only after the constructor has returned; until then a throw
                    // leaves the bitmap to Bmp.
                    Img = std::make_unique<ThtBitmapImage>(Bmp.get(), Transparent, Color, true);
                    Bmp.release();
                } catch (const std::exception& E) {
                    LogHtmlSkipped("ThtDocument.GetTheImage", QStringLiteral("picture '%1'").arg(BMName), E);
                    Img.reset();
                }
                if (GottenBitmap)
                    GottenBitmap(Sender, BMName, Bitmap, Color);
            }
        }
        // Also reached when GetBitmap gave a null or the no-image bitmap, since neither sets Img
        // or Delay.
        if (!Img && !Delay && GetImage) {
            QIODevice* Stream = nullptr;
            GetImage(Sender, BMName, Stream);
            if (Stream == DeferredImageStream())
                Delay = true;
            else if (Stream && Stream != NoImageStream()) {
                Img = LoadHtImage(Stream, Transparent);
                // Called once the stream has been read, whether or not a picture came of it.
                if (GottenImage)
                    GottenImage(Sender, BMName, Stream);
            }
        }
        if (!Img && !Delay)
            Img = LoadFromFileOrResource(ExpandFilename(BMName), Transparent);
    }
    if (!Img)
        return nullptr;
    if (!ImageCache)
        return nullptr;  // no viewer lent a cache: nothing could own the picture
    ThtImage* Result = Img.release();
    ImageCache->AddObject(Key, Result);
    return Result;
}

// Accepts a picture for a name that is waiting in MissingImages. When nobody waits for it, M is -1
// and the stream is not read; even if the cache has the name, DeliverMissingImage then returns at
// once.
void ThtDocument::InsertImage(const QString& Src, QIODevice* Stream, bool& Reformat)
{
    Reformat = false;
    const QString Key = Src.trimmed();
    const int C = ImageCache ? ImageCache->IndexOf(Key) : -1;
    const int M = IndexOfMissingImage(MissingImages, Key);
    bool Made = false, Error = false;
    if (C < 0 && M >= 0) {
        // Counts as failed until the picture is in the cache, so a null or unreadable Stream is
        // reported to the waiting objects as an error.
        Error = true;
        const TImageObj* Waiting = MissingImages[size_t(M)].Image;
        // An entry for the page background has no image object to take the transparency from.
        const ThtImageTransparency Tr = Waiting ? Waiting->Transparent : ThtImageTransparency::itrNone;
        std::unique_ptr<ThtImage> Img = Stream ? LoadHtImage(Stream, Tr) : nullptr;
        if (Img && ImageCache) {
            ImageCache->AddObject(Key, Img.release());
            ImageCache->DecUsage(Key);  // nobody holds it yet
            Made = true;
            Error = false;
        }
    }
    if (C >= 0 || Made || Error)
        DeliverMissingImage(Key, M, Error, Reformat);
}

// With OwnsBitmap set the method takes the bitmap over: it goes into the cached picture or is
// deleted below, so the caller must not free it.
void ThtDocument::InsertImage(const QString& Src, ThtBitmap* Bitmap, ThtColor Color,
                              ThtImageTransparency Transparent, bool OwnsBitmap, bool& Reformat)
{
    Reformat = false;
    const QString Key = Src.trimmed().toUpper();
    const int C = ImageCache ? ImageCache->IndexOf(Key) : -1;
    const int M = IndexOfMissingImage(MissingImages, Key);
    bool Made = false, Error = false;
    if (C < 0 && M >= 0) {
        Error = true;
        if (Bitmap && ImageCache) {
            // A given colour overrides the Transparent argument, as it does for a handler's bitmap
            // in GetTheImage.
            const ThtImageTransparency Tr = Color == -1 ? Transparent : ThtImageTransparency::itrIntrinsic;
            try {
                ImageCache->AddObject(Key, new ThtBitmapImage(Bitmap, Tr, Color, OwnsBitmap));
                Bitmap = nullptr;  // the picture has it now
                ImageCache->DecUsage(Key);
                Made = true;
                Error = false;
            } catch (const std::exception& E) {
                LogHtmlSkipped("ThtDocument.InsertImage", QStringLiteral("picture '%1'").arg(Key), E);
            }
        }
    }
    // A bitmap handed over but not used must not be lost.
    if (Bitmap && OwnsBitmap)
        delete Bitmap;
    if (C >= 0 || Made || Error)
        DeliverMissingImage(Key, M, Error, Reformat);
}

// Index must be the first match, from IndexOfMissingImage, as equal names before it would stay in
// the list. Reformat comes back true when at least one image object asks for it; the background
// does not set it.
void ThtDocument::DeliverMissingImage(const QString& Name, int Index, bool Error, bool& Reformat)
{
    Reformat = false;
    if (Index < 0)
        return;
    // Take every waiting entry out first: serving the background may ask for
    // the same name again, and that new request must wait for a new delivery.
    std::vector<TImageObj*> Waiting;
    bool Background = false;
    std::vector<ThtMissingImage> Rest;
    for (int I = 0; I < int(MissingImages.size()); ++I) {
        ThtMissingImage& E = MissingImages[size_t(I)];
        if (I >= Index && E.Name.compare(Name, Qt::CaseInsensitive) == 0) {
            // The entry without an image object is the one GetBackgroundImage adds.
            if (E.Image)
                Waiting.push_back(E.Image);
            else
                Background = true;
        } else
            Rest.push_back(std::move(E));
    }
    MissingImages.swap(Rest);
    for (TImageObj* Obj : Waiting) {
        bool R = false;
        Obj->InsertImage(Name, Error, R);
        Reformat = Reformat || R;
    }
    // After a failed delivery the background stays as it is, and its entry has already left the
    // list.
    if (Background && !IsCopy() && !Error) {
        // With the flag still set, GetBackgroundImage would only look in the cache. Cleared, it
        // goes through GetTheImage again, which may defer the name once more.
        BackgroundImageLoaded = false;
        GetBackgroundImage();
    }
}

// Asks the handlers or the file system once, until BackgroundImageLoaded is cleared. Later calls
// without a picture only look in the cache, so a background that cannot be loaded is not requested
// again on each call.
ThtImage* ThtDocument::GetBackgroundImage()
{
    if (!ShowImages || BackgroundImageName.trimmed().isEmpty() || BackgroundImage)
        return BackgroundImage;
    if (BackgroundImageLoaded) {
        const int I = ImageCache ? ImageCache->IndexOf(BackgroundImageName.trimmed()) : -1;
        if (I >= 0)
            BackgroundImage = ImageCache->GetImage(I);
    } else {
        // With a request handler set, the name is left as written unless OnExpandName changes it:
        // the application may use names that are not paths.
        if (!GetBitmap && !GetImage)
            BackgroundImageName = ExpandFilename(BackgroundImageName);
        else if (OnExpandName) {
            QString Expanded;
            OnExpandName(OwnerObject(), BackgroundImageName, Expanded);
            BackgroundImageName = Expanded;
        }
        ThtImageTransparency Tr = ThtImageTransparency::itrNone;
        bool FromCache = false, Delay = false;
        BackgroundImage = GetTheImage(BackgroundImageName, Tr, FromCache, Delay);
        if (Delay)
            MissingImages.push_back({BackgroundImageName.trimmed(), nullptr});
        BackgroundImageLoaded = true;
    }
    if (BackgroundImage && IsAnimatedGif(BackgroundImage) && !IsCopy()) {
        // A second entry would make CheckGIFList tick the same picture twice in one round.
        if (std::find(AniList.begin(), AniList.end(), BackgroundImage) == AniList.end())
            AniList.push_back(BackgroundImage);
        BackgroundImage->SetAnimate(true);
    }
    return BackgroundImage;
}

void ThtDocument::CheckGIFList()
{
    if (IsCopy())
        return;
    TGIFImage* BgGif = nullptr;
    if (auto* G = dynamic_cast<ThtGifImage*>(BackgroundImage); G && G->Gif()->Animate())
        BgGif = G->Gif();
    // Read before the ticks, because the background GIF may be in the list itself; comparing the
    // frame afterwards shows whether it has moved on and the panel needs repainting.
    const int BgFrame = BgGif ? BgGif->CurrentFrame() : 0;
    // A copy of the list: a tick must not trip over a list that changes under it.
    const ThtImageList Animated = AniList;
    for (ThtImage* I : Animated)
        if (auto* G = dynamic_cast<ThtGifImage*>(I); G && G->Gif()->ShowIt)
            G->Gif()->CheckTime(PPanel());
    if (BgGif && BgGif->CurrentFrame() != BgFrame)
        InvalidatePaintPanel();
    // In milliseconds: about 25 ticks a second.
    if (Timer())
        Timer()->setInterval(40);
}

void ThtDocument::GetAltFrameColors(QPainter* Canvas, ThtColor& Light, ThtColor& Dark) const
{
    const QPaintDevice* Dev = Canvas ? Canvas->device() : nullptr;
    // A one-bit device has no greys, so both lines become black. A null Canvas has no device to
    // test and takes the normal colours.
    if (Printing && PrintMonoBlack && Dev && Dev->depth() == 1) {
        Light = Dark = 0;
        return;
    }
    Dark = ThtColorToRGB(ThemedColor(clBtnShadow, ThtStyleElement::htseBorder));
    const bool WhiteBackground = ThtColorToRGB(ThemedColor(BackGround, ThtStyleElement::htseClient))
                                 == RGBColor(255, 255, 255);
    // A highlight close to white would hardly show on white, so silver is used for print and white
    // pages.
    if (Printing || WhiteBackground)
        Light = RGBColor(192, 192, 192);
    else
        Light = ThtColorToRGB(ThemedColor(clBtnHighlight, ThtStyleElement::htseBorder));
}

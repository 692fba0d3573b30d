/*
 * Turns the encoded bytes of a picture file into the bitmap an animation shows, and lets the user
 * add, replace, move and reload such pictures. ReloadImage reads the file and stores its bytes;
 * UpdateImageBitmap decodes those bytes through LoadPicture, picks the GIF frame, applies
 * mirroring and turning and replaces the cached bitmap. Decoding also sets the frame count and the
 * transparency mode, so these are current only after a decode. Changes travel through ModifiedEx
 * to the page that contains the image.
 */
#include "design/resource_animation_image.h"
#include "platform/ui_text.h"

#include "design/resource_graphic_animation.h"
#include "design/resource_page.h"
#include "model/binding_refresher.h"
#include "model/counted_objects.h"
#include "model/picture.h"
#include "model/project.h"
#include "model/property_table.h"
#include "model/undo_recorder.h"
#include "platform/prompt_service.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <cstring>

using namespace vesk::platform;

namespace
{

QString PictureFilter()
{
    return FilterFromPairs(TUiText::tr("Alle Grafikdateien (*.gif;*.jpg;*.jpeg;*.png;*.bmp)|*.gif;*.jpg;*.jpeg;*.png;*.bmp|"
                              "Graphics Interchange Format (*.gif)|*.gif|JPEG-Grafikdatei (*.jpg)|*.jpg|"
                              "JPEG-Grafikdatei (*.jpeg)|*.jpeg|Portable Network Graphics (*.png)|*.png|Bitmaps (*.bmp)|*.bmp"));
}

// The picture dialog with the project's last animation folder and filter.
bool SelectPictures(bool aMultiSelect, const QString& aProposed, QStringList& aFiles)
{
    TFilePromptRequest request;
    request.filter = PictureFilter();
    request.multiSelect = aMultiSelect;
    request.fileName = aProposed;
    TVeskIoTProject* project = GetProject();
    if (project) {
        request.filterIndex = project->fAnimationFilterIndex;
        request.folder = project->fAnimationInitialDir;
    }
    // Starts with the project's filter and receives the one chosen in the dialog.
    int filterIndex = request.filterIndex;
    if (!GetPromptService().SelectFiles(request, aFiles, filterIndex) || aFiles.isEmpty())
        return false;
    // Reached only with at least one chosen file, so a cancelled dialog leaves the project's
    // folder and filter as they were.
    if (project) {
        project->fAnimationFilterIndex = filterIndex;
        project->fAnimationInitialDir = QFileInfo(aFiles.first()).absolutePath();
    }
    return true;
}

// TColor keeps red in its lowest byte, while QRgb has it above green and blue. 0xFF8000 therefore
// becomes red 0, green 128, blue 255; qRgb sets the alpha to 255.
QRgb OpaqueRGB(TColor aColor)
{
    return qRgb(int(aColor & 0xFF), int((aColor >> 8) & 0xFF), int((aColor >> 16) & 0xFF));
}
} // namespace

// TResourceAnimationImage ------------------------------------------------------------

TResourceAnimationImage::TResourceAnimationImage(TItem* aOwner) : TResourceFileItem(aOwner) {}

TResourceAnimationImage::~TResourceAnimationImage()
{
    // The bitmap came from the counter, so it goes back there instead of being deleted directly.
    GetCountedObjects()->FreeBitmap(fImageBitmap);
}

const TPropertyTable<TResourceAnimationImage>& TResourceAnimationImage::Properties()
{
    using C = TResourceAnimationImage;
    using P = TPropertyTable<C>;
    // Built once on the first call and shared by all images; setters, loading, saving and
    // assigning all go through it.
    static const P table{
        P::Integer("GIFImageIndex", &C::fGIFImageIndex),
        P::Integer("GIFImageCount", &C::fGIFImageCount),
        P::Enum("TransparencyMode", &C::fTransparencyMode),
        // Outside the range of the sequence no extra pause is possible.
        P::Boolean("ExtraBreak", &C::fExtraBreak).SavedFrom(&C::ExtraBreak).Flags(spfRefreshByResource),
        P::Boolean("HorizontalMirrored", &C::fHorizontalMirrored).Flags(spfRefreshByResource),
        P::Boolean("VerticalMirrored", &C::fVerticalMirrored).Flags(spfRefreshByResource),
        P::Boolean("Rotated", &C::fRotated).Flags(spfRefreshByResource),
    };
    return table;
}

TResourceAnimationImage* TResourceAnimationImage::CreateManual(const QString& aLocalFilename, int& aGIFImageIndex)
{
    TUndoLockGuard undoLock;
    auto* image = TItem::CreateManual<TResourceAnimationImage>();
    image->ReloadImage(aLocalFilename, aGIFImageIndex);
    // The count is known here because ReloadImage has decoded the picture. A GIF with 3 frames
    // leads from 0 to 1, from 1 to 2 and from 2 to -1. A still picture has a count of 1 and gives
    // -1 at once, which ends the loop in DoUserAdd.
    aGIFImageIndex = aGIFImageIndex + 1 < image->GIFImageCount() ? aGIFImageIndex + 1 : -1;
    return image;
}

QString TResourceAnimationImage::TransparencyModeName(TTransparencyMode aMode)
{
    switch (aMode) {
    case tmUnknown: return TUiText::tr("Unbekannt");
    case tmNotTransparent: return TUiText::tr("Intransparent");
    case tmTransparent: return TUiText::tr("Transparent");
    case tmAlphablending: return TUiText::tr("Alphablending");
    }
    return QString();
}

void TResourceAnimationImage::SetGIFImageIndex(qint32 aValue)
{
    Properties().Set(*this, &TResourceAnimationImage::fGIFImageIndex, aValue);
}

void TResourceAnimationImage::SetGIFImageCount(qint32 aValue)
{
    Properties().Set(*this, &TResourceAnimationImage::fGIFImageCount, aValue);
}

void TResourceAnimationImage::SetTransparencyMode(TTransparencyMode aValue)
{
    Properties().Set(*this, &TResourceAnimationImage::fTransparencyMode, aValue);
}

bool TResourceAnimationImage::ExtraBreak() const
{
    // The stored flag survives while the image lies outside the range, so it takes effect again
    // once the image is moved back.
    return ExtraBreakPossible() && fExtraBreak;
}

void TResourceAnimationImage::SetExtraBreak(bool aValue)
{
    // An extra pause alters the timing of the sequence but not the pixels: the animation restarts
    // and the bitmap is kept.
    if (Properties().Set(*this, &TResourceAnimationImage::fExtraBreak, aValue))
        ModifiedEx(gufContentChange | gufRestartAnimation, false);
}

void TResourceAnimationImage::SetFlag(bool TResourceAnimationImage::*aField, bool aValue)
{
    TUIManagerLockGuard lock;
    if (Properties().Set(*this, aField, aValue)) {
        // Mirroring and turning are part of the cached pixels, so the bitmap is rebuilt before the
        // change is announced; otherwise a repaint could still use the old one.
        UpdateImageBitmap();
        ModifiedEx(gufContentChange, false);
    }
}

void TResourceAnimationImage::SetHorizontalMirrored(bool aValue)
{
    SetFlag(&TResourceAnimationImage::fHorizontalMirrored, aValue);
}

void TResourceAnimationImage::SetVerticalMirrored(bool aValue)
{
    SetFlag(&TResourceAnimationImage::fVerticalMirrored, aValue);
}

void TResourceAnimationImage::SetRotated(bool aValue)
{
    SetFlag(&TResourceAnimationImage::fRotated, aValue);
}

TResourceGraphicAnimation* TResourceAnimationImage::OwningAnimation() const
{
    // The direct owner is the image list and the animation owns that list. The result is null
    // without a list, or when the list belongs to something else.
    TItem* list = Owner();
    return list ? dynamic_cast<TResourceGraphicAnimation*>(list->Owner()) : nullptr;
}

bool TResourceAnimationImage::ExtraBreakPossible() const
{
    TResourceGraphicAnimation* animation = OwningAnimation();
    if (!animation)
        return false;
    const int index = GetIndex();
    const int first = animation->GetAnimationImageIndex(aitAnimationFirstAndOff);
    const int last = animation->GetAnimationImageIndex(aitAnimationLastAndOn);
    // The sequence may run backwards: with first = 6 and last = 2, the images 2 to 6 qualify.
    return index >= std::min(first, last) && index <= std::max(first, last);
}

QImage* TResourceAnimationImage::GetImageBitmap()
{
    // Only a missing bitmap is built here. Code that changes what the bitmap depends on has to
    // call UpdateImageBitmap itself.
    if (!fImageBitmap)
        UpdateImageBitmap();
    return fImageBitmap;
}

quint16 TResourceAnimationImage::GetWidth()
{
    // This is the size as displayed: a picture of 40 x 20 pixels with Rotated set has a width of
    // 20 and a height of 40.
    QImage* bitmap = GetImageBitmap();
    return bitmap ? quint16(bitmap->width()) : 0;
}

quint16 TResourceAnimationImage::GetHeight()
{
    QImage* bitmap = GetImageBitmap();
    return bitmap ? quint16(bitmap->height()) : 0;
}

QString TResourceAnimationImage::GetImageInfo()
{
    // The size is read before the transparency mode, because the first access may decode the
    // picture and set that mode.
    const quint16 width = GetWidth();
    const quint16 height = GetHeight();
    if (width == 0 || height == 0)
        return TUiText::tr("Bild nicht gefunden!");
    return QStringLiteral("%1*%2px, %3").arg(width).arg(height).arg(TransparencyModeName(fTransparencyMode));
}

TPicture* TResourceAnimationImage::LoadPicture()
{
    TPicture* picture = GetCountedObjects()->CreatePicture();
    if (!picture)
        return nullptr;
    // On a failed decode the picture is given back and the mode becomes unknown, while
    // GIFImageCount keeps its previous value.
    if (!picture->LoadFromData(fFileData)) {
        GetCountedObjects()->FreePicture(picture);
        SetTransparencyMode(tmUnknown);
        return nullptr;
    }
    SetGIFImageCount(picture->Format() == TPictureFormat::pfGIF ? picture->FrameCount() : 1);
    // The picture's own transparency decides first: a PNG without any counts as not transparent,
    // although its format could blend. Only a transparent picture is then split into blending and
    // a single transparent colour.
    if (!picture->Transparent())
        SetTransparencyMode(tmNotTransparent);
    else
        SetTransparencyMode(picture->SupportsPartialTransparency() ? tmAlphablending : tmTransparent);
    return picture;
}

void TResourceAnimationImage::UpdateImageBitmap()
{
    // The setters called while decoding could lead back here. A nested call reports the error and
    // leaves the work to the outer one, which still holds its picture and has not yet replaced the
    // bitmap.
    if (fUpdateImageBitmapLock != 0) {
        Ask(TPromptKind::pkError, TPromptButtons::pbOK,
            QStringLiteral("%1.UpdateImageBitmap: fUpdateImageBitmapLock=%2").arg(ClassName()).arg(fUpdateImageBitmapLock));
        return;
    }
    // A guard object, so the counter drops again on every way out, exceptions included.
    struct TLock
    {
        qint32& fLock;
        explicit TLock(qint32& aLock) : fLock(aLock) { ++fLock; }
        ~TLock() { --fLock; }
    } lock(fUpdateImageBitmapLock);
    TCountedObjects* counter = GetCountedObjects();
    QImage* bitmap = nullptr;
    bool alpha = false;
    bool transparent = false;
    TColor transparentColor = 0;
    TPicture* picture = LoadPicture();
    // Every failure from here on leaves bitmap null and ends in the empty bitmap below.
    if (picture && picture->HasGraphic()) {
        const int w = picture->Width();
        const int h = picture->Height();
        QImage work;
        switch (picture->Format()) {
        case TPictureFormat::pfPNG:
            // Drawn over a fully transparent work bitmap: the PNG's own pixels.
            alpha = true;
            transparent = picture->Transparent();
            transparentColor = picture->TransparentColor();
            work = picture->Frame(0);
            break;
        case TPictureFormat::pfGIF: {
            transparent = picture->Transparent();
            transparentColor = picture->TransparentColor();
            work = QImage(w, h, QImage::Format_ARGB32);
            if (work.isNull())
                break;
            // A new QImage has undefined pixels. Filled with the transparent colour, the canvas
            // keeps that colour wherever the frame is see-through, and drawing can then treat it
            // as the colour key.
            work.fill(OpaqueRGB(transparentColor));
            // An index outside the file falls back to the first frame: index 5 in a GIF of 3
            // frames shows frame 0, and so does a negative one.
            const bool frameShown = fGIFImageIndex < picture->FrameCount() && fGIFImageCount > 0;
            const QImage frame = picture->Frame(frameShown ? std::max(fGIFImageIndex, 0) : 0);
            QPainter painter(&work);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.drawImage(0, 0, frame);
            break;
        }
        default:
            // Other formats leave alpha and transparent false, so they are drawn opaque.
            work = picture->Frame(0);
            break;
        }
        // The copy below addresses raw scan lines by the source's size, so a frame of any other
        // size than the picture's is not used.
        if (!work.isNull() && work.size() == QSize(w, h)) {
            // A quarter turn swaps the sides: 40 x 20 becomes 20 x 40.
            bitmap = counter->CreateBitmap(QImage::Format_ARGB32, fRotated ? h : w, fRotated ? w : h);
            if (bitmap)
                CopyPixelsTransformed(work.convertToFormat(QImage::Format_ARGB32), *bitmap);
        }
    }
    if (!bitmap) {
        // An empty bitmap instead of null: GetWidth and GetHeight then return 0, which
        // GetImageInfo and ReloadImage take as failure, and GetImageBitmap does not decode again
        // on every call.
        bitmap = counter->CreateBitmap(QImage::Format_ARGB32, 0, 0);
        alpha = transparent = false;
        transparentColor = 0;
    }
    counter->FreePicture(picture);
    // The old bitmap is released only when its successor is complete. Pointers obtained from
    // GetImageBitmap before a rebuild must not be used after it.
    counter->FreeBitmap(fImageBitmap);
    fImageBitmap = bitmap;
    fBitmapAlpha = alpha;
    fBitmapTransparent = transparent;
    fBitmapTransparentColor = transparentColor;
}

void TResourceAnimationImage::CopyPixelsTransformed(const QImage& aSource, QImage& aTarget) const
{
    const int w = aSource.width();
    const int h = aSource.height();
    constexpr int cBytes = 4;
    // Without mirroring or turning, both images have the same layout and whole rows can be copied.
    if (!fRotated && !fHorizontalMirrored && !fVerticalMirrored) {
        for (int y = 0; y < h; ++y)
            std::memcpy(aTarget.scanLine(y), aSource.constScanLine(y), size_t(w) * cBytes);
        return;
    }
    for (int y = 0; y < h; ++y) {
        const auto* source = reinterpret_cast<const quint32*>(aSource.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            int column = 0;
            int row = 0;
            if (!fRotated) {
                // Vertical mirroring swaps left and right, horizontal mirroring swaps top and
                // bottom. In a row of 4 pixels, x = 0 goes to column 3.
                column = fVerticalMirrored ? w - 1 - x : x;
                row = fHorizontalMirrored ? h - 1 - y : y;
            } else {
                // Turned clockwise: (x, y) goes to (h - 1 - y, x), then mirrored.
                column = fVerticalMirrored ? y : h - 1 - y;
                // With a source of 3 x 2 pixels, (0, 0) goes to column 1 of row 0, the top right
                // corner, and (2, 1) to column 0 of row 2. The target must already have its sides
                // swapped, since rows run up to w - 1 here.
                row = fHorizontalMirrored ? w - 1 - x : x;
            }
            reinterpret_cast<quint32*>(aTarget.scanLine(row))[column] = source[x];
        }
    }
}

bool TResourceAnimationImage::ReloadImage(const QString& aLocalFilename, int aGIFImageIndex)
{
    TUndoSectionGuard section(this);
    // An empty name keeps the current file and a negative index the current frame, which is how
    // ReloadImages calls this.
    if (!aLocalFilename.isEmpty() && aLocalFilename != fFilename)
        SetFilename(aLocalFilename);
    // Set before the new bytes, so the bitmap made from them shows the requested frame.
    if (aGIFImageIndex >= 0)
        SetGIFImageIndex(aGIFImageIndex);
    const QString name = ExistingUniversalFileName();
    if (name.isEmpty()) {
        // A time of 0 marks the failed update; the embedded bytes stay, so the image can still be
        // shown without its file.
        SetLastUpdateStateAndDateTime(0);
        return false;
    }
    TCountedObjects* counter = GetCountedObjects();
    TPicture* picture = counter->CreatePicture();
    if (!picture || !picture->LoadFromFile(name)) {
        // An unreadable or undecodable file keeps the bytes of the last good read.
        counter->FreePicture(picture);
        SetLastUpdateStateAndDateTime(0);
        return false;
    }
    SetFileData(picture->SaveToData());
    SetLastUpdateStateAndDateTime(Now());
    // Measured on the display bitmap, so success means that the stored bytes could be decoded, not
    // just that the file was readable.
    const bool result = GetWidth() != 0 && GetHeight() != 0;
    counter->FreePicture(picture);
    ModifiedEx(gufContentChange | gufRestartAnimation, true);
    return result;
}

void TResourceAnimationImage::FileDataChanged()
{
    TUIManagerLockGuard lock;
    // GetImageBitmap would go on returning the cached bitmap of the old bytes, so it is replaced
    // right away.
    UpdateImageBitmap();
    ModifiedEx(gufContentChange, false);
}

void TResourceAnimationImage::ModifiedEx(TGraphicUpdateFlags aFlags, bool aNotify)
{
    TResourceFileItem::ModifiedEx(aFlags, aNotify);
    // An image that is not on a page, such as one CreateManual has just made, has nobody further
    // to tell.
    if (TResourcePage* page = FindOwnerOfClass<TResourcePage>())
        page->ModifiedEx(aFlags, aNotify);
}

void TResourceAnimationImage::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceFileItem::Notification(aCode, aSender, aItem, aCollection);
    if (aCode == NotificationCode::CollectAnimationImages && aCollection)
        aCollection->AddToEnd(this);
}

void TResourceAnimationImage::GetNameAndHint(QString& aName, QString& aHint) const
{
    aName = QFileInfo(fFilename).fileName();
    // The index counts from 0 but is shown from 1: index 0 of 12 frames reads "1/12". Single
    // pictures get no hint.
    aHint = fGIFImageCount >= 2 ? QStringLiteral("%1/%2").arg(fGIFImageIndex + 1).arg(fGIFImageCount) : QString();
}

bool TResourceAnimationImage::DoUserEdit(QObject* aControl, bool)
{
    if (!dynamic_cast<TResourceItemList*>(Owner()))
        return false;
    QStringList files;
    // Asked before the undo section opens, so cancelling the dialog does not touch the undo
    // recorder.
    if (!SelectPictures(false, fFilename, files))
        return false;
    TUndoSectionGuard section(this, aControl);
    // The frame index is kept; if the new file has fewer frames, the bitmap falls back to the
    // first one.
    ReloadImage(files.first(), -1);
    if (TBindingRefresher* m = GetBindingRefresher())
        m->UpdateControl(aControl, vcufSelection | vcufData);
    return true;
}

bool TResourceAnimationImage::DoUserRemove(QObject* aControl)
{
    TUndoSectionGuard section(this, aControl);
    // Announced before the removal, while the page can still be found through the owners.
    ModifiedEx(gufContentChange | gufRestartAnimation, true);
    return TResourceFileItem::DoUserRemove(aControl);
}

void TResourceAnimationImage::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceFileItem::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceAnimationImage::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceFileItem::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TResourceAnimationImage::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // The frame index and the mirror and rotation flags are in place before the base class copies
    // its part, so a bitmap rebuilt during that copy already uses them. From a source of another
    // class only the base part is taken.
    if (auto* source = dynamic_cast<TResourceAnimationImage*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceFileItem::Assign(aSource, aFlags, aCloneList);
}

// TResourceAnimationImageList --------------------------------------------------------

TResourceAnimationImageList::TResourceAnimationImageList(TItem* aOwner) : TResourceItemList(aOwner) {}

const QMetaObject* TResourceAnimationImageList::GetChildItemClass() const
{
    return &TResourceAnimationImage::staticMetaObject;
}

bool TResourceAnimationImageList::AcceptsLoadedChild(const TResourceItem* aItem) const
{
    // Typed access relies on it.
    return aItem->InheritsClass(&TResourceAnimationImage::staticMetaObject);
}

void TResourceAnimationImageList::MoveEx(TResourceItem* aItem, int aPosition)
{
    // The order of the images is the order of the animation, so it restarts after the move, when
    // the new order is in place.
    TResourceItemList::MoveEx(aItem, aPosition);
    if (auto* animation = dynamic_cast<TResourceGraphicAnimation*>(Owner()))
        animation->ModifiedEx(gufContentChange | gufRestartAnimation, false);
}

int TResourceAnimationImageList::ReloadImages()
{
    TUndoSectionGuard section(this);
    int done = 0;
    for (int i = 0; i < Count(); ++i)
        if (Get(i)->ReloadImage(QString(), -1))
            ++done;
    return done;
}

bool TResourceAnimationImageList::DoUserReload(QObject* aControl)
{
    TUndoSectionGuard section(this, aControl);
    bool ok = false;
    do {
        const int count = Count();
        const int done = ReloadImages();
        // An empty list counts as complete, since 0 of 0 images succeeded, and raises no question.
        ok = done == count;
        if (!ok) {
            const QString text = done == 0
                ? TUiText::tr("Es konnte kein einziges Bild aktualisiert werden!")
                : TUiText::tr("Von den insgesamt %1 Bildern konnten %2 Bilder NICHT aktualisiert werden!").arg(count).arg(count - done);
            // OK accepts the failures and ends the loop. Retry reloads the whole list, including
            // the images that succeeded before.
            ok = Ask(TPromptKind::pkWarning, TPromptButtons::pbOKRetry, text) == TPromptResult::prOK;
        }
        if (TBindingRefresher* m = GetBindingRefresher())
            m->UpdateControl(aControl, vcufSelection | vcufData);
    } while (!ok);
    return ok;
}

bool TResourceAnimationImageList::DoUserAdd(QObject* aControl, TUserOptions)
{
    QStringList files;
    if (!SelectPictures(true, QString(), files))
        return false;
    TUndoSectionGuard section(this, aControl);
    TResourceAnimationImage* last = nullptr;
    for (const QString& file : files) {
        int frame = 0;
        // For a GIF with 3 frames the first round adds frame 0 and sets frame to 1. Confirming the
        // question adds frames 1 and 2, after which CreateManual returns -1; declining keeps only
        // the first frame.
        do {
            TResourceAnimationImage* image = TResourceAnimationImage::CreateManual(file, frame);
            AddToEnd(image);
            last = image;
            // The next frame is 1 only after the first image, so the question comes once per file,
            // and never for a still picture.
            if (frame == 1 &&
                Ask(TPromptKind::pkConfirmation, TPromptButtons::pbYesNo,
                    TUiText::tr("Die Datei %1 enthält ein animiertes GIF mit mehreren Bildern. Wollen Sie alle einzelnen Bilder importieren?")
                        .arg(QFileInfo(file).fileName())) != TPromptResult::prYes)
                frame = -1;
        } while (frame >= 0);
    }
    // The last image added becomes the selected one; it exists because at least one file was
    // chosen.
    if (TBindingRefresher* m = GetBindingRefresher())
        m->SetControlValue(aControl, QVariant::fromValue(static_cast<TResourceItem*>(last)), vcufSelection | vcufData);
    return true;
}

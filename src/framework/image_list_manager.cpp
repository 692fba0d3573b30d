/*
 * Keeps a picture of each registered library page in three lists of different sizes, under one
 * index for all sizes. The sound pictures are loaded first and take the lowest indexes; pages
 * follow through RegisterReference, which finds or makes a slot and has UpdateReference draw the
 * page's bitmap into the lists. A slot outlives its page: UnregisterReference only clears the
 * item, and the next new page takes over the slot with its index. The constructor announces the
 * manager globally and to the model as its last steps, and the destructor withdraws it.
 */
#include "framework/image_list_manager.h"

#include "controls/image_list.h"
#include "framework/program_bitmaps.h"
#include "model/colors.h"
#include "model/counted_objects.h"
#include "platform/vesk_error.h"

#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace
{
TImageListManager* gImageListManager = nullptr;

// The values also index cPrefixes and fImageLists, so the order small, medium, large must agree in
// all three.
constexpr TImageSize cSizes[] = {isSmall, isMedium, isLarge};
constexpr const char* cPrefixes[] = {"Small", "Medium", "Large"};
constexpr const char* cSoundNames[] = {"Sound_Alarm", "Sound_Doorbell", "Sound_Keyclick", "Sound_Notification", "Sound_Custom"};

// An empty image of the list's size (the mask colour makes it all transparent).
QPixmap EmptyImage(const TImageList* aList)
{
    QPixmap p(aList->Width(), aList->Height());
    p.fill(Qt::transparent);
    return p;
}

// Appends empty images until aIndex exists, so that Replace has an image to replace. With 5 images
// and aIndex 6 it adds two.
void FillUpTo(TImageList* aList, int aIndex)
{
    while (aList->Count() <= aIndex)
        aList->Add(EmptyImage(aList));
}

// A counted bitmap, freed on every path.
class TTempBitmap
{
public:
    TTempBitmap(int aWidth, int aHeight) : fBitmap(GetCountedObjects()->CreateBitmap(QImage::Format_ARGB32, aWidth, aHeight)) {}
    ~TTempBitmap() { GetCountedObjects()->FreeBitmap(fBitmap); }
    TTempBitmap(const TTempBitmap&) = delete;
    TTempBitmap& operator=(const TTempBitmap&) = delete;
    QImage* fBitmap;
};

// Where the preview goes in an image of aWidth x aHeight: unscaled and
// centred when it fits; stretched over all when the two ratios differ by at
// most 0.2; else scaled by the larger ratio and centred.
QRect PreviewRect(int aPreviewWidth, int aPreviewHeight, int aWidth, int aHeight)
{
    // A 20x20 preview in 88x92 lands at (34, 36).
    if (aPreviewWidth <= aWidth && aPreviewHeight <= aHeight)
        return QRect((aWidth - aPreviewWidth) / 2, (aHeight - aPreviewHeight) / 2, aPreviewWidth, aPreviewHeight);
    // 100x100 in 88x92 gives about 1.14 and 1.09; they differ by 0.05, so the preview is stretched
    // over the whole image.
    const double wr = double(aPreviewWidth) / aWidth;
    const double hr = double(aPreviewHeight) / aHeight;
    if (std::abs(wr - hr) <= 0.2)
        return QRect(0, 0, aWidth, aHeight);
    // Divided in integers: the exact quotient, truncated (88x44 for 120x60 in 88x92).
    int w, h;
    // Fitting the side with the larger ratio makes the other side fit too. The products are taken
    // in qint64 because two large sizes could overflow an int.
    if (wr > hr) {
        w = int(qint64(aPreviewWidth) * aWidth / aPreviewWidth);
        h = int(qint64(aPreviewHeight) * aWidth / aPreviewWidth);
    } else {
        w = int(qint64(aPreviewWidth) * aHeight / aPreviewHeight);
        h = int(qint64(aPreviewHeight) * aHeight / aPreviewHeight);
    }
    return QRect((aWidth - w) / 2, (aHeight - h) / 2, w, h);
}
} // namespace

TImageListManager* GetImageListManager() { return gImageListManager; }

TImageListManager::TImageListManager()
{
    fImageLists[isSmall] = std::make_unique<TImageList>(22, 23);
    fImageLists[isMedium] = std::make_unique<TImageList>(44, 46);
    fImageLists[isLarge] = std::make_unique<TImageList>(88, 92);
    // Must come before the manager is announced: images 0 to 4 have to be taken before a page can
    // register.
    LoadSoundPictures();
    gImageListManager = this;
    SetPreviewImages(this);
}

TImageListManager::~TImageListManager()
{
    for (TImageListObject* slot : std::as_const(fSlots))
        delete slot;
    fSlots.clear();
    for (auto& list : fImageLists)
        list.reset();
    // Cleared only while it still points here, so that another manager announced since then stays
    // in place.
    if (gImageListManager == this)
        gImageListManager = nullptr;
    if (GetPreviewImages() == this)
        SetPreviewImages(nullptr);
}

void TImageListManager::LoadSoundPictures()
{
    for (int i = 0; i < SoundImageCount; ++i)
        for (TImageSize size : cSizes) {
            TImageList* list = fImageLists[size].get();
            TTempBitmap bitmap(list->Width(), list->Height());
            // The numbering survives a skipped picture: FillUpTo puts an empty image in its place
            // when the next one is stored.
            if (!bitmap.fBitmap)
                continue;
            *bitmap.fBitmap = LoadProgramBitmap(QStringLiteral("%1_%2").arg(QLatin1String(cPrefixes[size]), QLatin1String(cSoundNames[i])));
            FillUpTo(list, i);
            list->Replace(i, QPixmap::fromImage(*bitmap.fBitmap));
        }
}

TImageList* TImageListManager::GetImageList(TImageSize aImageSize) const
{
    return aImageSize >= isSmall && aImageSize <= isLarge ? fImageLists[aImageSize].get() : nullptr;
}

void TImageListManager::ReleaseImageList(TImageSize aImageSize)
{
    if (aImageSize >= isSmall && aImageSize <= isLarge)
        fImageLists[aImageSize].reset();
}

// With nullptr it finds the first slot whose item has gone; RegisterReference uses this to hand
// out old indexes again.
TImageListObject* TImageListManager::FindSlot(const TItem* aItem) const
{
    for (TImageListObject* slot : fSlots)
        if (slot->fItem == aItem)
            return slot;
    return nullptr;
}

int TImageListManager::RegisterReference(TItem* aItem, const QImage* aBitmap, TColor aBackgroundColor)
{
    if (!aBitmap)
        return -1;
    // A registered item gets its index back without any drawing; a changed bitmap needs
    // UpdateReference.
    if (TImageListObject* slot = FindSlot(aItem))
        return slot->fImageIndex;
    TImageListObject* slot = FindSlot(nullptr);
    if (slot)
        slot->fItem = aItem;
    else {
        slot = new TImageListObject(aItem);
        fSlots.append(slot);
    }
    for (TImageSize size : cSizes) {
        TImageList* list = fImageLists[size].get();
        if (!list)
            throw EVeskError(QStringLiteral("TImageListManager.RegisterReference: ImageList[%1] is nil!").arg(int(size)));
        // A new slot takes the highest count of the lists, once, before the first list grows. With
        // 5 images in each list the index is 5, and FillUpTo then appends that image to all three.
        // A reused slot keeps its index.
        if (slot->fImageIndex < 0)
            for (const auto& l : fImageLists)
                if (l)
                    slot->fImageIndex = std::max(slot->fImageIndex, l->Count());
        FillUpTo(list, slot->fImageIndex);
    }
    UpdateReference(aItem, aBitmap, aBackgroundColor);
    return slot->fImageIndex;
}

void TImageListManager::UpdateReference(TItem* aItem, const QImage* aBitmap, TColor aBackgroundColor)
{
    TImageListObject* slot = FindSlot(aItem);
    // The check of aItem matters: FindSlot(nullptr) may well return a free slot, and that one must
    // not be painted.
    if (!slot || !aItem)
        return;
    for (TImageSize size : cSizes) {
        TImageList* list = fImageLists[size].get();
        if (!list)
            throw EVeskError(QStringLiteral("TImageListManager.UpdateReference: ImageList[%1] is nil!").arg(int(size)));
        TTempBitmap temp(list->Width(), list->Height());
        if (!temp.fBitmap)
            throw EVeskError(QStringLiteral("TImageListManager.UpdateReference: Could not create TempBitmap!"));
        if (aBitmap && !aBitmap->isNull()) {
            temp.fBitmap->fill(ColorToQColor(aBackgroundColor));
            QPainter p(temp.fBitmap);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(PreviewRect(aBitmap->width(), aBitmap->height(), list->Width(), list->Height()), *aBitmap);
        } else
            temp.fBitmap->fill(Qt::transparent); // never show uninitialised pixels
        FillUpTo(list, slot->fImageIndex);
        list->Replace(slot->fImageIndex, QPixmap::fromImage(*temp.fBitmap));
    }
}

// The slot and its images stay, since removing them would shift the indexes of other items. The
// returned slot still belongs to the manager.
TImageListObject* TImageListManager::UnregisterReference(TItem* aItem)
{
    if (!aItem)
        return nullptr;
    TImageListObject* slot = FindSlot(aItem);
    if (slot)
        slot->fItem = nullptr;
    return slot;
}

void TImageListManager::CopyImageToBitmap(int aIndex, TImageSize aImageSize, QImage* aBitmap)
{
    // Without a target or a list the bitmap is left as it was; an index without an image gives a
    // transparent bitmap of the list's size.
    if (!aBitmap)
        return;
    const TImageList* list = GetImageList(aImageSize);
    if (!list)
        return;
    *aBitmap = QImage(list->Width(), list->Height(), QImage::Format_ARGB32);
    aBitmap->fill(Qt::transparent);
    const QPixmap image = list->Image(aIndex);
    if (image.isNull())
        return;
    QPainter p(aBitmap);
    p.drawPixmap(0, 0, image);
}

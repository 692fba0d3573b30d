#pragma once
// The preview image lists (small 22x23, medium 44x46, large 88x92) in which
// the library list and the selectors show library pages and sounds, as the
// items see them. The editing framework's image list manager implements it
// and installs itself; without one there are no slots (index -1).
#include "model/vesk_types.h"

class QImage;
class TItem;

enum TImageSize : int { isSmall, isMedium, isLarge };

// One slot: the same image index in all three lists; a free slot (item nil)
// keeps its index and its images until it is reused.
class TImageListObject
{
public:
    explicit TImageListObject(TItem* aItem) : fItem(aItem) {}
    TItem* fItem;
    int fImageIndex = -1;
};

class TPreviewImages
{
public:
    virtual ~TPreviewImages();

    // The image index of the item's slot (made and drawn on first use); -1
    // for a nil bitmap. A second call returns the index and draws nothing.
    virtual int RegisterReference(TItem* aItem, const QImage* aBitmap, TColor aBackgroundColor) = 0;
    // Redraws the item's slot in all three lists; nothing without a slot.
    virtual void UpdateReference(TItem* aItem, const QImage* aBitmap, TColor aBackgroundColor) = 0;
    // Frees the item's slot for reuse; the slot, or nil when it had none.
    virtual TImageListObject* UnregisterReference(TItem* aItem) = 0;
    // Sizes the bitmap like the list of that size and draws image aIndex into
    // it at (0, 0); nothing for a nil bitmap, nothing drawn for an index outside.
    virtual void CopyImageToBitmap(int aIndex, TImageSize aImageSize, QImage* aBitmap) = 0;
};

// The preview images in use; nil when none are installed.
TPreviewImages* GetPreviewImages();
void SetPreviewImages(TPreviewImages* aPreviewImages);

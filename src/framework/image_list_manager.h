#pragma once
// The preview image lists of the library list and the selectors: small
// (22x23), medium (44x46) and large (88x92). Images 0 to 4 are the pictures
// of the five sound types; every library page shown gets one index, the same
// in all three lists; indexes of pages that go away are reused.
#include "model/preview_images.h"
#include <QList>
#include <array>
#include <memory>

class TImageList;

class TImageListManager : public TPreviewImages
{
public:
    // The sound pictures in the order of the sound types: alarm, doorbell,
    // key click, notification, custom.
    static constexpr int SoundImageCount = 5;

    TImageListManager();
    ~TImageListManager() override;
    TImageListManager(const TImageListManager&) = delete;
    TImageListManager& operator=(const TImageListManager&) = delete;

    TImageList* GetImageList(TImageSize aImageSize) const;

    int RegisterReference(TItem* aItem, const QImage* aBitmap, TColor aBackgroundColor) override;
    void UpdateReference(TItem* aItem, const QImage* aBitmap, TColor aBackgroundColor) override;
    TImageListObject* UnregisterReference(TItem* aItem) override;
    void CopyImageToBitmap(int aIndex, TImageSize aImageSize, QImage* aBitmap) override;

    // The slots, in the order they were made (inspection).
    int Count() const { return int(fSlots.size()); }
    TImageListObject* Get(int aIndex) const { return fSlots.at(aIndex); }

    // Drops a list (tests of the failure paths); the manager goes on without it.
    void ReleaseImageList(TImageSize aImageSize);

private:
    TImageListObject* FindSlot(const TItem* aItem) const;
    void LoadSoundPictures();

    QList<TImageListObject*> fSlots; // Owned.
    std::array<std::unique_ptr<TImageList>, 3> fImageLists;
};

// The preview image list manager; nil before creation and after release.
TImageListManager* GetImageListManager();

/*
 * Hands out the meta-objects of three library classes and reserves memory for and renders library
 * page previews, so that callers need none of the design headers.
 */
#include "app/library_classes.h"

#include "design/design_library.h"
#include "design/resource_library.h"
#include "design/resource_sound.h"
#include "design/symbol_library.h"
#include "model/bitmap_pool.h"
#include "model/resource_item_collection.h"

const QMetaObject* DesignLibraryClass()
{
    return &TDesignLibrary::staticMetaObject;
}

const QMetaObject* SymbolLibraryClass()
{
    return &TSymbolLibrary::staticMetaObject;
}

const QMetaObject* SoundLibraryClass()
{
    return &TResourceSound::staticMetaObject;
}

void ReserveLibraryPreviews(TResourceItemCollection* aCollection)
{
    std::size_t bytes = 0;
    // Entries that are no library page add nothing to the sum, which may stay 0.
    for (int i = 0; i < aCollection->Count(); ++i)
        if (auto* page = dynamic_cast<TResourceLibraryPage*>(aCollection->Get(i)))
            bytes += page->NewImageListBitmapBytes();
    ReservePooledImageMemory(bytes);
}

void RenderLibraryEntryPreview(TResourceItem* aItem)
{
    // The class check comes first, so the static cast holds; null is skipped.
    if (aItem && aItem->InheritsClass(&TResourceLibraryPage::staticMetaObject))
        static_cast<TResourceLibraryPage*>(aItem)->UpdateImageListBitmap();
}

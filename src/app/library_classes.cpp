#include "app/library_classes.h"

#include "design/design_library.h"
#include "design/resource_library.h"
#include "design/resource_sound.h"
#include "design/symbol_library.h"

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

void RenderLibraryEntryPreview(TResourceItem* aItem)
{
    if (auto* page = dynamic_cast<TResourceLibraryPage*>(aItem))
        page->UpdateImageListBitmap();
}

#pragma once
// The library classes the main window's menus and preview rendering name,
// kept apart from the binding headers.
class QMetaObject;
class TResourceItem;
class TResourceItemCollection;

const QMetaObject* DesignLibraryClass();
const QMetaObject* SymbolLibraryClass();
const QMetaObject* SoundLibraryClass();
// A library page renders its preview into the preview image lists; other entries do nothing.
void RenderLibraryEntryPreview(TResourceItem* aItem);
// Before the previews of these entries are rendered one after the other:
// the memory of their new thumbnails is taken in one piece.
void ReserveLibraryPreviews(TResourceItemCollection* aCollection);

#pragma once
// The library classes the main window's menus and preview rendering name,
// kept apart from the binding headers.
class QMetaObject;
class TResourceItem;

const QMetaObject* DesignLibraryClass();
const QMetaObject* SymbolLibraryClass();
const QMetaObject* SoundLibraryClass();
// A library page renders its preview into the preview image lists; other entries do nothing.
void RenderLibraryEntryPreview(TResourceItem* aItem);

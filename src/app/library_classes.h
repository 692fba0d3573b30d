#pragma once
// The library classes the main window's menus and preview rendering name,
// kept apart from the binding headers.
class QMetaObject;
class QObject;
class TResourceItem;

const QMetaObject* DesignLibraryClass();
const QMetaObject* SymbolLibraryClass();
const QMetaObject* SoundLibraryClass();
// The library view's double click: a library page of an editable library
// opens its editor; True when it did.
bool EditLibraryEntry(TResourceItem* aItem, QObject* aControl);
// A library page renders its preview into the preview image lists; other entries do nothing.
void RenderLibraryEntryPreview(TResourceItem* aItem);

#pragma once
// What the document targets share: the application, every item class
// registered and an undo manager locked for good, so loading records nothing.
#include "framework/item_classes.h"
#include "framework/undo_manager.h"
#include "fuzz_app.h"

inline void FuzzDocumentSetup(const char* aName)
{
    FuzzApplication(aName);
    static TUndoManager* undo = [] {
        RegisterAllItemClasses();
        auto* u = new TUndoManager();
        u->Lock();
        return u;
    }();
    (void)undo;
}

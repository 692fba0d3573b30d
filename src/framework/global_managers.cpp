/*
 * Creates the managers that do not exist yet, so a repeated call makes no second one, and frees
 * them in reverse order after the shared library; deleting a missing one does nothing.
 */
#include "framework/global_managers.h"

#include "framework/base_form.h"
#include "framework/global_repository_loader.h"

void CreateGlobalManagers()
{
    // Each object registers itself as its singleton and is freed through it.
    if (!GetNetworkAdapterList())
        new TNetworkAdapterList();
    if (!GetUndoManager())
        new TUndoManager();
    if (!GetUIManager())
        new TUIManager();
    if (!GetImageListManager())
        new TImageListManager();
    InstallFormValueServices();
}

void FreeGlobalManagers()
{
    FreeGlobalRepository();
    delete GetImageListManager();
    delete GetUIManager();
    delete GetUndoManager();
    delete GetNetworkAdapterList();
}

#pragma once
// The program-wide singletons: the project, the shared library, the binding
// manager, the undo manager, the network adapter list and the preview image
// lists. Each accessor returns nil before its object exists and after it was
// freed; every caller accepts nil.
#include "framework/image_list_manager.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "platform/network_adapters.h"

using vesk::platform::GetNetworkAdapterList;
using vesk::platform::TNetworkAdapterList;

// Start-up stage 1 (main thread): creates what is missing, in this order: the
// network adapter list (which enumerates at once), the undo manager, the
// binding manager (which starts its sound thread), the preview image lists.
void CreateGlobalManagers();
// Program end (main thread), after the main window freed the project: frees
// what exists, in this order: the shared library, the preview image lists,
// the binding manager (which stops its sound thread), the undo manager, the
// network adapter list.
void FreeGlobalManagers();

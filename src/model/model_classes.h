#pragma once
// The persistent classes of the item model, registered by name (the base
// classes are always known to the registry).
void RegisterModelClasses();

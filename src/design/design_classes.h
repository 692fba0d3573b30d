#pragma once
// The persistent classes of pages and graphics, registered by name.
void RegisterDesignClasses();

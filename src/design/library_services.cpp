/*
 * Hands out the one set of window callbacks, created on first use.
 */
#include "design/library_services.h"

TLibraryServices& LibraryServices()
{
    static TLibraryServices services;
    return services;
}

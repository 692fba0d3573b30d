#include "html/foundation/document_caches.h"

#include <vector>

namespace {

std::vector<TDocumentCaches::TClear>& Clears()
{
    static std::vector<TDocumentCaches::TClear> List;
    return List;
}

thread_local int tOpen = 0;

} // namespace

bool TDocumentCaches::Register(TClear Clear)
{
    Clears().push_back(Clear);
    return true;
}

void TDocumentCaches::Opened()
{
    ++tOpen;
}

void TDocumentCaches::Closed()
{
    if (--tOpen > 0)
        return;
    tOpen = 0;
    for (TClear Clear : Clears())
        Clear();
}

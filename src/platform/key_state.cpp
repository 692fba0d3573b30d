/*
 * Keeps the one installed key service behind a mutex, which guards only the pointer: a fetched
 * service must not be replaced while in use.
 */
#include "platform/key_state.h"

#include <QMutex>

namespace vesk::platform {

namespace {
QMutex gKeyMutex;
std::unique_ptr<TKeyStateService> gKeyService;
} // namespace

TKeyStateService* GetKeyStateService()
{
    QMutexLocker lock(&gKeyMutex);
    return gKeyService.get();
}

void SetKeyStateService(std::unique_ptr<TKeyStateService> aService)
{
    QMutexLocker lock(&gKeyMutex);
    gKeyService = std::move(aService);
}

} // namespace vesk::platform

#include "app/image_plugins.h"

#include <QImageReader>

#include <system_error>
#include <thread>

namespace
{
std::thread gImagePluginLoad;
} // namespace

void StartImagePluginLoad()
{
    if (gImagePluginLoad.joinable())
        return;
    try {
        // Asking what can be read makes the loader open every plugin; Qt's
        // loader serialises this with the main thread's own readers and hands
        // the plugins to the main thread.
        gImagePluginLoad = std::thread([] { QImageReader::supportedImageFormats(); });
    } catch (const std::system_error&) {
        // No thread: the first picture loads the plugins as always.
    }
}

void FinishImagePluginLoad()
{
    if (gImagePluginLoad.joinable())
        gImagePluginLoad.join();
}

#include "app/image_plugins.h"

#include "app/startup_task.h"

#include <QImageReader>

namespace
{
TStartupTask gImagePluginLoad;
} // namespace

void StartImagePluginLoad()
{
    // Asking what can be read makes the loader open every plugin; Qt's
    // loader serialises this with the main thread's own readers and hands
    // the plugins to the main thread.
    gImagePluginLoad.Start([] { QImageReader::supportedImageFormats(); });
}

void FinishImagePluginLoad()
{
    gImagePluginLoad.Finish();
}

#pragma once
// The image format plugins are loaded on a thread of their own while the
// start-up goes on: the splash's animation and the first icons would
// otherwise load them on the main thread, each probe opening every plugin
// (and the libraries behind them) until one knows the picture.

// Starts the loading; main thread only, once the application object exists.
void StartImagePluginLoad();
// Waits until it is done (nothing when it was not started or is waited for);
// before the application object goes.
void FinishImagePluginLoad();

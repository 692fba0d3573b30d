#pragma once
// Fills the services the model asks of the windows (splash flag, wait
// window, editor dialogs, removal question, warnings, the controls' tables)
// for this program's windows; the main window adds its own (status bar,
// project tree, save-as, event log) while it exists. ProgramSeams() lists
// every one of them.
void InstallAppServices();
void RemoveAppServices();

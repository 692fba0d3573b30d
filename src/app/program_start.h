#pragma once
#include <functional>
#include <memory>

class QApplication;
class QWidget;

// The program's entry after the application object exists: module start,
// application settings, start-up, message loop, module end. aStartUp runs
// the start-up and returns the main window, which lives until the loop ends.
int RunProgram(QApplication& aApplication, const std::function<std::unique_ptr<QWidget>()>& aStartUp);

// The program's own start-up: the splash and its stages; returns the main
// window (nullptr when the start-up ended without one).
std::unique_ptr<QWidget> StartProgram();

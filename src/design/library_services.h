#pragma once
// What libraries and their pages ask of the windows above them: waking the
// library viewer's page update thread, the library menus of the main window
// and the usage statistics. The window layer installs them; tests script
// them; without one nothing happens and the menus are nil.
#include <QString>
#include <functional>

class QObject;

namespace VeskLibrary
{
// The counted project properties of the usage statistics.
enum TAnalyticPropertyType : quint8 { aptDesignLibrary, aptScreenSaver, aptSymbolLibrary, aptSwitchDesign };
} // namespace VeskLibrary

struct TLibraryServices
{
    // Sets the trigger of the library viewer's page update thread when it runs.
    std::function<void()> TriggerLibraryUpdateThread;
    // The main window's design library and icon library menus; nil without a main window.
    std::function<QObject*()> DesignLibraryMenu;
    std::function<QObject*()> SymbolLibraryMenu;
    // The usage statistics (TAnalyticsThread.CollectProperties); disabled while not installed.
    std::function<void(VeskLibrary::TAnalyticPropertyType aType, const QString& aName, int aCount)> CollectAnalyticsProperty;
};

TLibraryServices& LibraryServices();

#pragma once
// The application object of a fuzz target, made on the first call. It is
// never freed, so nothing freed at exit outlives it.
#include <QCoreApplication>

#include <string>

template <class TApp = QCoreApplication>
TApp* FuzzApplication(const char* aName)
{
    static int argc = 1;
    static std::string name = aName;
    static char* argv[] = {name.data(), nullptr};
    static TApp* app = new TApp(argc, argv);
    return app;
}

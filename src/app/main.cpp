#include "app/program_start.h"
#include "net/ssl_root_store.h"
#include "platform/heap_growth.h"

#include <QApplication>
#include <QWidget>

#include <memory>

int main(int argc, char** argv)
{
    // Before the first thread beside this one: each heap made during the
    // start grows in one wide step.
    BeginStartHeapGrowth();
    QApplication app(argc, argv);
    // TLS is prepared once before the program runs; it never stops the start.
    // The trusted roots are read by the first TLS context that asks for them.
    SslModuleStartup(false);
    const int result = RunProgram(app, [] {
        std::unique_ptr<QWidget> mainWindow = StartProgram();
        EndStartHeapGrowth();
        return mainWindow;
    });
    // A start that ended before its main window.
    EndStartHeapGrowth();
    SslModuleShutdown();
    return result;
}

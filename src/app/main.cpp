#include "app/program_start.h"
#include "net/ssl_root_store.h"

#include <QApplication>
#include <QWidget>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // TLS is prepared once before the program runs; it never stops the start.
    // The trusted roots are read by the first TLS context that asks for them.
    SslModuleStartup(false);
    const int result = RunProgram(app, [] {
        std::unique_ptr<QWidget> mainWindow = StartProgram();
        return mainWindow;
    });
    SslModuleShutdown();
    return result;
}

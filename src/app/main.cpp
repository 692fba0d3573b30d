#include "app/program_start.h"
#include "net/ssl_root_store.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // TLS is prepared once before the program runs; it never stops the start.
    SslModuleStartup();
    const int result = RunProgram(app, StartProgram);
    SslModuleShutdown();
    return result;
}

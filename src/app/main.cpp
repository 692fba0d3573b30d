#include "app/program_start.h"
#include "net/ssl_root_store.h"

#include <QApplication>
#include <QWidget>

#include <thread>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // TLS is prepared once before the program runs; it never stops the start.
    // Reading the system's trusted roots is the longest step before the main
    // window, so they are read beside the start-up; whoever needs them first
    // waits for them through the store's lock.
    SslModuleStartup(false);
    std::thread roots([] {
        if (TSslRootCAStore* store = SslRootCAStore())
            store->Initialise();
    });
    const int result = RunProgram(app, StartProgram);
    roots.join();
    SslModuleShutdown();
    return result;
}

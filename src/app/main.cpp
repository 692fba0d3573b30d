#include "app/font_setup.h"
#include "app/image_plugins.h"
#include "app/program_start.h"
#include "app/splash.h"
#include "net/ssl_root_store.h"

#include <QApplication>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include <memory>
#include <thread>

int main(int argc, char** argv)
{
    // Qt takes the first thread that meets one of its objects for the main
    // thread: this one, before the read-ahead's threads start.
    QThread::currentThread();
    {
        // The files the start-up loads first are read beside everything
        // else, from the first moment: the command line as the application
        // object will give it (a guess that misses only costs the read).
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        ReadStartupDocumentsAhead(arguments);
    }
    StartFontSetup();
    QApplication app(argc, argv);
    StartImagePluginLoad();
    PrepareSplashImage();
    // TLS is prepared once before the program runs; it never stops the start.
    // The start-up itself needs no trusted roots: they are read beside the
    // program once its main window shows, and whoever needs them first waits
    // for them through the store's lock (or reads them itself).
    SslModuleStartup(false);
    std::thread roots;
    const int result = RunProgram(app, [&roots] {
        std::unique_ptr<QWidget> mainWindow = StartProgram();
        roots = std::thread([] {
            if (TSslRootCAStore* store = SslRootCAStore())
                store->Initialise();
        });
        return mainWindow;
    });
    if (roots.joinable())
        roots.join();
    // A start that ended before its splash never waited for the fonts.
    FinishFontSetup();
    // A start that ended before its splash never took them.
    DiscardStartupDocumentsReadAhead();
    DiscardPreparedSplashImage();
    FinishImagePluginLoad();
    SslModuleShutdown();
    return result;
}

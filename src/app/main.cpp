#include "app/program_start.h"
#include "net/ssl_root_store.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // TLS is prepared once before the program runs; it never stops the start.
    SslModuleStartup();
    const int result = RunProgram(app, [] {
        // Stands in for the staged start-up until the main window exists.
        auto window = std::make_unique<QMainWindow>();
        window->setWindowTitle(QStringLiteral("Vesk Tessaro"));
        window->resize(1024, 768);
        window->show();
        return std::unique_ptr<QWidget>(std::move(window));
    });
    SslModuleShutdown();
    return result;
}

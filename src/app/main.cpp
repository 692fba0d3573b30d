#include "app/program_start.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return RunProgram(app, [] {
        // Stands in for the staged start-up until the main window exists.
        auto window = std::make_unique<QMainWindow>();
        window->setWindowTitle(QStringLiteral("Vesk Tessaro"));
        window->resize(1024, 768);
        window->show();
        return std::unique_ptr<QWidget>(std::move(window));
    });
}

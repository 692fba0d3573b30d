#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vesk Tessaro");
    QMainWindow window;
    window.setWindowTitle("Vesk Tessaro");
    window.resize(1024, 768);
    window.show();
    return app.exec();
}

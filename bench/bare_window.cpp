// links: Qt6::Core Qt6::Gui Qt6::Widgets
// The bare Qt Widgets program that bench_program_start measures the program's
// start against, started alternately with it: an application object, a main
// window of the program's size, shown; it prints "main window shown" on the
// window's first expose, as the program does with VESK_EXIT_WHEN_SHOWN, and
// ends. Not a benchmark of its own.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace
{
// Prints the line once the window is exposed, then ends the program.
class TFirstExpose : public QObject
{
public:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override
    {
        auto* window = qobject_cast<QWindow*>(aWatched);
        if (aEvent->type() == QEvent::Expose && window && window->isExposed() && !fSeen) {
            fSeen = true;
            std::fputs("main window shown\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    bool fSeen = false;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1310, 914);
    window.winId();
    TFirstExpose expose;
    window.windowHandle()->installEventFilter(&expose);
    window.show();
    return app.exec();
}

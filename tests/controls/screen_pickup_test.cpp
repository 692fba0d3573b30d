#include "controls/screen_pickup.h"
#include "controls/vc_colors.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Vc;

namespace {

const char* const cChild = "VESK_SCREEN_PICKUP_CHILD";
constexpr TColor cWindowColor = RGB(200, 40, 10);

// Polls aRead until it gives aWant or a generous time has passed (a loaded
// machine may take long to map and paint the window).
TColor WaitForColor(const std::function<TColor()>& aRead, TColor aWant)
{
    QElapsedTimer timer;
    timer.start();
    TColor seen = aRead();
    while (seen != aWant && timer.elapsed() < 30000) {
        QTest::qWait(50);
        seen = aRead();
    }
    return seen;
}

} // namespace

// Reading screen pixels needs a real screen: this test runs the next one in a
// child process on a private X server.
TEST(ScreenPickup, ReadsTheScreenOnAnXServer)
{
    if (qEnvironmentVariableIsSet(cChild))
        GTEST_SKIP() << "inside the X server run";
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(cChild), QStringLiteral("1"));
    QProcess child;
    QString output;
    // Two runs may pick the same free display at once: a server that did not
    // start (the tests never ran) is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 640x480x24"),
                              QCoreApplication::applicationFilePath(),
                              QStringLiteral("--gtest_filter=ScreenPickupOnX.*")});
        ASSERT_TRUE(child.waitForStarted(30000));
        const bool finished = child.waitForFinished(240000);
        output = QString::fromLocal8Bit(child.readAll());
        if (!finished) {
            child.kill();
            child.waitForFinished(10000);
        }
        ASSERT_TRUE(finished) << output.toStdString();
        if (output.contains(QStringLiteral("[ RUN      ]")))
            break;
    }
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST(ScreenPickupOnX, WindowOfKnownColour)
{
    if (!qEnvironmentVariableIsSet(cChild))
        GTEST_SKIP() << "runs on the X server started by ScreenPickup.ReadsTheScreenOnAnXServer";
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, ToQColor(cWindowColor));
    window.setPalette(pal);
    window.setGeometry(100, 80, 120, 90);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    const QPoint centre = window.mapToGlobal(QPoint(60, 45));
    EXPECT_EQ(WaitForColor([&] { return ScreenPixelColor(centre); }, cWindowColor), cWindowColor);
    EXPECT_EQ(ScreenPixelColor(QPoint(-50, -50)), clNone);   // no screen there

    // The pickup captures the mouse and reads under the cursor.
    TScreenColorPickup pickup;
    pickup.Start(&window);
    EXPECT_TRUE(pickup.Active());
    EXPECT_EQ(QWidget::mouseGrabber(), &window);
    QCursor::setPos(centre);
    EXPECT_EQ(WaitForColor([&] { return pickup.ColorAtCursor(); }, cWindowColor), cWindowColor);
    pickup.Stop();
    EXPECT_FALSE(pickup.Active());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

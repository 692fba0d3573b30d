// Shared entry of every test executable: widgets run offscreen, the
// program's folders and registry move to a private test directory, and the
// item classes of the tested library are registered.
#ifdef VESK_TEST_REGISTER_HEADER
#include VESK_TEST_REGISTER_HEADER
#endif
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    if (!std::getenv("VESK_HOME") && home.isValid())
        setenv("VESK_HOME", home.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
#ifdef VESK_TEST_REGISTER
    // The item classes of this executable's library, as the program registers them at start-up.
    VESK_TEST_REGISTER();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

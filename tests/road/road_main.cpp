// Entry of the road tests: each test process gets an X server of its own
// (Xvfb), so that parallel tests never share the pointer or the focus, and
// the program runs on the xcb platform as on a person's desktop.
// VESK_ROAD_DISPLAY=:N runs on an existing display instead (to watch a road).
#include <QApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t gServer = 0;

// Starts Xvfb on a free display number; returns ":N" or "" on failure.
std::string StartXServer()
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    gServer = pid;
    std::string number;
    char c;
    // Xvfb writes the number once it accepts connections.
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

void StopXServer()
{
    if (gServer > 0) {
        kill(gServer, SIGTERM);
        waitpid(gServer, nullptr, 0);
        gServer = 0;
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    if (listing) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (const char* display = std::getenv("VESK_ROAD_DISPLAY"); display && *display) {
            setenv("DISPLAY", display, 1);
        } else {
            const std::string own = StartXServer();
            if (own.empty()) {
                std::fprintf(stderr, "road: Xvfb did not start\n");
                return 1;
            }
            setenv("DISPLAY", own.c_str(), 1);
        }
        // The desktop of the machine running the tests must not choose other
        // dialogs than a person's plain desktop shows.
        unsetenv("QT_QPA_PLATFORMTHEME");
        unsetenv("XDG_CURRENT_DESKTOP");
        unsetenv("DESKTOP_SESSION");
        unsetenv("WAYLAND_DISPLAY");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    StopXServer();
    return result;
}

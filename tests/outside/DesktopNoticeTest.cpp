// The notification and the taskbar's progress as a desktop gets them: a private session bus
// (dbus-daemon on a socket of its own), a real notification daemon (dunst, on a private X server)
// whose history is read back with dunstctl, and a listener of the taskbar signal (dbus-monitor).

#include "app/DesktopNotice.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/RunCommand.h"
#include "tests/support/XvfbServer.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// What fd has to read within timeout, appended to text.
void ReadFor(int fd, std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        text.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

TEST(DesktopNotice, DunstShowsTheNoticeAndTheTaskbarHearsTheProgress) {
    if (RunCommand("/bin/sh", {"-c", "command -v dunst && command -v dbus-daemon"}).status != 0)
        GTEST_SKIP() << "dunst or dbus-daemon is not installed (install-deps test)";
    // The bus first: this process connects to it on its first use of the session bus.
    TChildProcess bus("dbus-daemon", {"--session", "--nofork", "--print-address=1"}, {},
                      TChildPipes{false, true, -1});
    ASSERT_TRUE(bus.Started());
    std::string address;
    for (int i = 0; i < 100 && address.find('\n') == std::string::npos; ++i)
        ReadFor(bus.Output(), address, 50ms);
    ASSERT_NE(address.find("unix:"), std::string::npos) << address << bus.Errors();
    address = address.substr(0, address.find('\n'));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

    TXvfbServer x;
    ASSERT_FALSE(x.Display().empty()) << x.Problem();
    TChildProcess dunst("dunst", {}, {{"DISPLAY", x.Display()}});
    ASSERT_TRUE(dunst.Started());
    bool serving = false;
    for (int i = 0; i < 100 && !serving; ++i) {
        serving = RunCommand("/usr/bin/dunstctl", {"is-paused"}).status == 0;
        if (!serving)
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(serving) << dunst.Errors();
    TChildProcess monitor(
        "dbus-monitor",
        {"--session", "type='signal',interface='com.canonical.Unity.LauncherEntry'"}, {},
        TChildPipes{false, true, -1});
    std::string heard;
    ReadFor(monitor.Output(), heard, 500ms);

    TDesktopNotice notice;
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    notice.Progress(0.25);
    notice.Progress(0.255); // less than a hundredth on: not sent
    notice.Progress(0.5);
    notice.Hide();
    EXPECT_GT(notice.Notify("Интро готово", "Band - Album.mp3", "/tmp"), 0u);

    // Shown notifications go to the history when they are closed.
    std::string history;
    for (int i = 0; i < 100 && history.find("Band - Album.mp3") == std::string::npos; ++i) {
        std::this_thread::sleep_for(50ms);
        RunCommand("/usr/bin/dunstctl", {"close-all"});
        history = RunCommand("/usr/bin/dunstctl", {"history"}).out;
    }
    EXPECT_NE(history.find("Интро готово"), std::string::npos) << history;
    EXPECT_NE(history.find("Band - Album.mp3"), std::string::npos) << history;
    EXPECT_NE(history.find("vozodaz"), std::string::npos) << history;

    ReadFor(monitor.Output(), heard, 1000ms);
    EXPECT_NE(heard.find("application://org.example.vozodaz.desktop"), std::string::npos) << heard;
    EXPECT_NE(heard.find("double 0.25"), std::string::npos) << heard;
    EXPECT_NE(heard.find("double 0.5"), std::string::npos) << heard;
    EXPECT_EQ(heard.find("double 0.255"), std::string::npos) << heard;
    EXPECT_NE(heard.find("boolean false"), std::string::npos) << "hidden at the end: " << heard;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

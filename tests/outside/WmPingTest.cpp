// The ping meter on a window that stalls on purpose (vozodaz-stalling-window) on a private X
// server: it must see the whole stall, and nothing but the ping's own way once the window idles.

#include "tests/support/ChildProcess.h"
#include "tests/support/WmPing.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

TEST(WmPingMeter, SeesTheStallOfTheGuiThreadAndTheIdleWindowAfterIt) {
    TXvfbServer x;
    ASSERT_FALSE(x.Display().empty()) << x.Problem();
    TEnvironmentChanges environment = x.ClientEnvironment();
    // Qt's libraries keep some memory to the end; the window's leaks are not this test's subject.
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0");
    TChildPipes pipes;
    pipes.input = true;
    TChildProcess window(VOZODAZ_STALLING_WINDOW, {}, environment, pipes);
    ASSERT_TRUE(window.Started());

    TWmPingMeter meter(x.Display());
    ASSERT_TRUE(meter.Connected());
    ASSERT_TRUE(meter.FindWindow(window.Pid())) << window.Errors();

    meter.Start();
    const std::string stall = "stall 1000\n";
    ASSERT_EQ(::write(window.Input(), stall.data(), stall.size()),
              static_cast<ssize_t>(stall.size()));
    std::this_thread::sleep_for(1500ms);
    meter.Stop();
    const int64_t stalled = meter.Longest();
    EXPECT_GE(stalled, 900);
    EXPECT_EQ(meter.Unanswered(), 0) << "the window answers again after its stall";

    meter.Start();
    std::this_thread::sleep_for(1000ms);
    meter.Stop();
    const int64_t idle = meter.Longest();
    EXPECT_LT(idle, 100);
    EXPECT_GE(meter.Sent(), 15);
    EXPECT_EQ(meter.Unanswered(), 0);
    std::cout << "ping figures: stall of 1000 ms seen as " << stalled << " ms, idle window " << idle
              << " ms (" << meter.Sent() << " pings)\n";

    window.CloseInput();
    EXPECT_EQ(window.Wait(10s), 0) << window.Errors();
}

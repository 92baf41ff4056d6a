#pragma once
// How long a window keeps its user waiting, measured from outside as a window manager does it: a
// _NET_WM_PING every 50 ms to the window's top-level window, answered by the program's GUI thread
// (Qt's xcb platform answers pings where it handles the window's other events). A window that
// stalls answers late, or not at all; the meter records the longest wait of a measured stretch.
//
// Use with TXvfbServer (no window manager runs there): the meter has its own X connection and
// thread; answers come as client messages to the root window, which it watches without taking
// the window manager's place (it never selects SubstructureRedirect).
//
//     TXvfbServer x;
//     TChildProcess window(program, args, x.ClientEnvironment());
//     TWmPingMeter meter(x.Display());
//     ASSERT_TRUE(meter.FindWindow(window.Pid()));
//     meter.Start();
//     ... the action measured ...
//     meter.Stop();
//     EXPECT_LT(meter.Longest(), 100);

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <sys/types.h>
#include <string>
#include <thread>

struct xcb_connection_t;

class TWmPingMeter {
  public:
    // Connects to the X server on display (":N"); Connected() tells whether it could.
    explicit TWmPingMeter(const std::string& display);
    ~TWmPingMeter();
    TWmPingMeter(const TWmPingMeter&) = delete;
    TWmPingMeter& operator=(const TWmPingMeter&) = delete;

    bool Connected() const { return connection_ != nullptr; }

    // Waits up to timeout for the window to measure: the mapped top-level window whose
    // _NET_WM_PID is pid, or with pid 0 the first mapped top-level window that takes
    // _NET_WM_PING (in its WM_PROTOCOLS). False when none appeared.
    bool FindWindow(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    uint32_t Window() const { return window_; }

    // Starts a measured stretch: clears the figures and pings every 50 ms on the meter's thread.
    void Start();
    // Ends the stretch: no more pings; waits up to 100 ms for the answers in flight.
    void Stop();

    // The figures of the last stretch, once Stop() has returned.
    // The longest time in ms any ping waited for its answer; a ping left unanswered counts as
    // waiting from its sending until the end of Stop().
    int64_t Longest() const { return longest_; }
    int Sent() const { return sent_; }
    int Unanswered() const { return static_cast<int>(waiting_.size()); }

  private:
    void Run();
    void Ping(uint32_t counter);
    void ReadAnswers();

    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    uint32_t window_ = 0;
    uint32_t protocolsAtom_ = 0;
    uint32_t pingAtom_ = 0;
    uint32_t pidAtom_ = 0;

    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::map<uint32_t, std::chrono::steady_clock::time_point> waiting_; // counter -> sent at
    int64_t longest_ = 0;
    int sent_ = 0;
};

#pragma once
// A private PulseAudio server for a test: its socket, state and cookie in a temporary folder of
// its own (removed at the end); one null sink "out", the default output, run without rewinds so
// that its monitor "out.monitor" gets what was played exactly once (see PulseRecorder.h); no
// other modules, no D-Bus, no real sound card. It stops with the object. It runs as a normal
// user and as root (CI runs the tests as root: pulseaudio then warns that it is not meant to run
// as root outside system mode, and works).
//
// A client reaches it through ClientEnvironment(): in a child's environment, or in this process
// through UseInThisProcess() before Qt Multimedia is first used. Qt Multimedia (6.4) talks to
// PulseAudio itself (libpulse, whatever media backend it loads) and connects once per process, at
// the first use of QMediaDevices or an audio sink: one server per process, alive until its end.

#include "tests/support/ChildProcess.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class TPulseServer {
  public:
    // Whether the pulseaudio program is installed (in PATH).
    static bool Installed();

    // Starts the server and waits (up to 10 s) until `pactl info` reaches it. Running() tells
    // whether it did; Problem() says why not.
    TPulseServer();
    ~TPulseServer();
    TPulseServer(const TPulseServer&) = delete;
    TPulseServer& operator=(const TPulseServer&) = delete;

    bool Running() const { return running_; }
    const std::string& Problem() const { return problem_; }

    // The sink every client plays to by default, and the source that records what it plays.
    static std::string Sink() { return "out"; }
    static std::string Monitor() { return "out.monitor"; }

    // The variables a client needs: XDG_RUNTIME_DIR, PULSE_RUNTIME_PATH, PULSE_SERVER (the unix
    // socket), PULSE_COOKIE and PULSE_CLIENTCONFIG (a client configuration that never starts a
    // server of its own), all inside the server's folder.
    TEnvironmentChanges ClientEnvironment() const;
    // Sets ClientEnvironment() in this process (the variables stay after the server ends).
    void UseInThisProcess() const;

    // Runs pactl against this server; its exit status (-1 when it did not end within 5 s).
    int Pactl(const std::vector<std::string>& args) const;

  private:
    // /tmp/vozodaz-pulse-XXXXXX: short, for the socket's path must fit in 108 bytes.
    std::filesystem::path folder_;
    std::unique_ptr<TChildProcess> server_;
    bool running_ = false;
    std::string problem_;
};

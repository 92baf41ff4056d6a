#pragma once
// A private X server for a test: Xvfb on a display of its own (the first free one, as Xvfb finds it
// with -displayfd), listening on no TCP port, with no window manager; it stops with the object.
// The window under test runs in a child with DISPLAY=Display() and QT_QPA_PLATFORM=xcb in its
// environment.

#include "tests/support/ChildProcess.h"

#include <memory>
#include <string>

class TXvfbServer {
  public:
    // Starts Xvfb with one screen of the given size and depth and waits (up to 10 s) until it
    // accepts connections. Display() is empty when it could not start; Problem() says why.
    explicit TXvfbServer(const std::string& screen = "1280x1024x24");
    ~TXvfbServer();
    TXvfbServer(const TXvfbServer&) = delete;
    TXvfbServer& operator=(const TXvfbServer&) = delete;

    const std::string& Display() const { return display_; } // ":<number>"
    const std::string& Problem() const { return problem_; }
    // DISPLAY and QT_QPA_PLATFORM for a Qt program shown on this server.
    TEnvironmentChanges ClientEnvironment() const;

  private:
    std::unique_ptr<TChildProcess> server_;
    std::string display_;
    std::string problem_;
};

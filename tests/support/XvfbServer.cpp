#include "tests/support/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

TXvfbServer::TXvfbServer(const std::string& screen) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        problem_ = "no pipe for -displayfd";
        return;
    }
    TChildPipes pipes;
    pipes.passFd = ready[1];
    server_ = std::make_unique<TChildProcess>(
        "Xvfb",
        std::vector<std::string>{"-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen},
        TEnvironmentChanges{}, pipes);
    ::close(ready[1]);
    // Xvfb writes the display number and a newline to -displayfd once it accepts connections.
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    while (server_->Started() && ::poll(&wait, 1, 10000) > 0) {
        char c = 0;
        if (::read(ready[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(ready[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        problem_ = server_->Started() ? "Xvfb did not start: " + server_->Errors()
                                      : "Xvfb is not installed";
        server_.reset();
        return;
    }
    display_ = ":" + number;
}

TXvfbServer::~TXvfbServer() = default;

TEnvironmentChanges TXvfbServer::ClientEnvironment() const {
    return {{"DISPLAY", display_}, {"QT_QPA_PLATFORM", "xcb"}};
}

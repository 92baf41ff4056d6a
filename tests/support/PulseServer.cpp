#include "tests/support/PulseServer.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

bool TPulseServer::Installed() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && ::access((fs::path(folder) / "pulseaudio").c_str(), X_OK) == 0)
            return true;
    return false;
}

TPulseServer::TPulseServer() {
    char name[] = "/tmp/vozodaz-pulse-XXXXXX";
    if (::mkdtemp(name) == nullptr) {
        problem_ = "no temporary folder";
        return;
    }
    folder_ = name;
    for (const char* sub : {"home", "config", "state", "pulse"})
        fs::create_directory(folder_ / sub);
    std::ofstream(folder_ / "client.conf") << "autospawn = no\n";
    if (!Installed()) {
        problem_ = "pulseaudio is not installed";
        return;
    }
    // The server's home, configuration and state stay in the folder, and it looks for no D-Bus:
    // no X display to start a session bus from, and a bus address that leads nowhere.
    const TEnvironmentChanges environment{
        {"HOME", (folder_ / "home").string()},
        {"XDG_CONFIG_HOME", (folder_ / "config").string()},
        {"XDG_RUNTIME_DIR", folder_.string()},
        {"PULSE_RUNTIME_PATH", (folder_ / "pulse").string()},
        {"PULSE_STATE_PATH", (folder_ / "state").string()},
        {"PULSE_CLIENTCONFIG", (folder_ / "client.conf").string()},
        {"DISPLAY", std::nullopt},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder_ / "no-bus").string()},
    };
    server_ = std::make_unique<TChildProcess>(
        "pulseaudio",
        std::vector<std::string>{"-n", "--daemonize=no", "--exit-idle-time=-1",
                                 "--high-priority=no", "--realtime=no", "--log-target=stderr", "-L",
                                 "module-null-sink norewinds=1 sink_name=" + Sink(), "-L",
                                 "module-native-protocol-unix"},
        environment);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server_->Started() && !server_->Wait(std::chrono::milliseconds(0))) {
        if (Pactl({"info"}) == 0) {
            running_ = true;
            return;
        }
        if (std::chrono::steady_clock::now() > end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    problem_ = "pulseaudio did not start: " + server_->Errors();
}

TPulseServer::~TPulseServer() {
    server_.reset();
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

TEnvironmentChanges TPulseServer::ClientEnvironment() const {
    return {
        {"XDG_RUNTIME_DIR", folder_.string()},
        {"PULSE_RUNTIME_PATH", (folder_ / "pulse").string()},
        {"PULSE_SERVER", "unix:" + (folder_ / "pulse" / "native").string()},
        {"PULSE_COOKIE", (folder_ / "cookie").string()},
        {"PULSE_CLIENTCONFIG", (folder_ / "client.conf").string()},
    };
}

void TPulseServer::UseInThisProcess() const {
    for (const auto& [name, value] : ClientEnvironment())
        ::setenv(name.c_str(), value->c_str(), 1);
}

int TPulseServer::Pactl(const std::vector<std::string>& args) const {
    TChildProcess pactl("pactl", args, ClientEnvironment());
    return pactl.Wait(std::chrono::seconds(5)).value_or(-1);
}

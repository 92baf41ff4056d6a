#include "platform/ProgramRun.h"

#include "platform/SysUtils.h"
#include "platform/Translate.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// Reads what is there on fd into to; closes fd (and sets it to -1) at its end.
void Drain(int& fd, std::string& to) {
    if (fd < 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            to.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        ::close(fd);
        fd = -1;
        return;
    }
}

int StatusOf(int raw) {
    return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
}

} // namespace

TProgramRun::TProgramRun(const std::string& program, const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw Exception(FormatText(Translate("ProgramRun", "Не удалось запустить %1: %2"),
                                   {program, SysErrorMessage(errno)}));
    if (::pipe2(err, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(out[0]);
        ::close(out[1]);
        throw Exception(FormatText(Translate("ProgramRun", "Не удалось запустить %1: %2"),
                                   {program, SysErrorMessage(error)}));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int spawned =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
    ::fcntl(outFd_, F_SETFL, O_NONBLOCK);
    ::fcntl(errFd_, F_SETFL, O_NONBLOCK);
    if (spawned != 0) {
        pid_ = -1;
        ::close(outFd_);
        ::close(errFd_);
        outFd_ = errFd_ = -1;
        throw Exception(FormatText(Translate("ProgramRun", "Не удалось запустить %1: %2"),
                                   {program, SysErrorMessage(spawned)}));
    }
}

TProgramRun::~TProgramRun() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGTERM);
        int raw = 0;
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(pid_, &raw, WNOHANG) == pid_)
                break;
            if (i == 499) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &raw, 0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (outFd_ >= 0)
        ::close(outFd_);
    if (errFd_ >= 0)
        ::close(errFd_);
}

void TProgramRun::Read() {
    Drain(outFd_, out_);
    Drain(errFd_, err_);
}

std::optional<int> TProgramRun::Ended() {
    Read();
    if (!status_ && pid_ > 0) {
        int raw = 0;
        const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
        if (done == pid_)
            status_ = StatusOf(raw);
    }
    // Its output is whole once the pipes are closed at their end.
    if (status_ && outFd_ < 0 && errFd_ < 0)
        return status_;
    return std::nullopt;
}

void TProgramRun::Stop() {
    if (pid_ > 0 && !status_)
        ::kill(pid_, SIGTERM);
}

void TProgramRun::WaitAny(const std::vector<TProgramRun*>& runs, int timeoutMs) {
    std::vector<pollfd> fds;
    for (const TProgramRun* run : runs)
        for (const int fd : {run->outFd_, run->errFd_})
            if (fd >= 0)
                fds.push_back({fd, POLLIN, 0});
    // A program that has closed its pipes but not yet ended is looked at again soon.
    ::poll(fds.data(), fds.size(), fds.empty() ? std::min(timeoutMs, 20) : timeoutMs);
}

#include "tests/support/RunCommand.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Starts program with its output going to outFd and errFd and no input; 0 when it could not start.
pid_t Start(const std::string& program, char* const* argv, int outFd, int errFd,
            std::optional<uint64_t> fileSizeLimit) {
    if (fileSizeLimit) {
        // A limit needs a step of its own between fork and exec.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(outFd, STDOUT_FILENO);
            ::dup2(errFd, STDERR_FILENO);
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, STDIN_FILENO);
            ::signal(SIGXFSZ, SIG_DFL);
            const struct rlimit size { *fileSizeLimit, *fileSizeLimit };
            ::setrlimit(RLIMIT_FSIZE, &size);
            ::execv(program.c_str(), argv);
            ::_exit(127);
        }
        return pid > 0 ? pid : 0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", 0, 0);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

TCommandResult RunCommand(const std::string& program, const std::vector<std::string>& args,
                          std::optional<uint64_t> fileSizeLimit) {
    TCommandResult result;
    char outName[] = "/tmp/vozodaz-out-XXXXXX";
    char errName[] = "/tmp/vozodaz-err-XXXXXX";
    const int outFd = ::mkstemp(outName);
    const int errFd = ::mkstemp(errName);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (const pid_t pid = Start(program, argv.data(), outFd, errFd, fileSizeLimit)) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::close(outFd);
    ::close(errFd);
    result.out = Slurp(outName);
    result.err = Slurp(errName);
    ::unlink(outName);
    ::unlink(errName);
    return result;
}

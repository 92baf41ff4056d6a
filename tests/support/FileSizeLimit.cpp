#include "tests/support/FileSizeLimit.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        int code = 125;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunWithFileSizeLimit(uint64_t limit, const std::function<int()>& body) {
    return RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit size { limit, limit };
        ::setrlimit(RLIMIT_FSIZE, &size);
        return body();
    });
}

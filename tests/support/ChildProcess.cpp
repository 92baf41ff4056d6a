/*
 * Runs a child program with posix_spawnp and keeps its descriptors and exit status. The
 * constructor wires standard input to a pipe or /dev/null, standard output to a pipe or the errors
 * file, standard error to that file, and passFd to descriptor 3; any failure leaves pid_ at -1, so
 * Started() is false. Wait polls waitpid and caches the status in status_, which Stop and the
 * destructor rely on; the destructor also closes the pipe ends and unlinks the errors file.
 */
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

// Names come out sorted, because they pass through a std::map. An environ entry without '=' is
// dropped, and a later entry with the same name overwrites an earlier one. Changes are applied in
// order, so the last change for a name wins.
std::vector<std::string> ChangedEnvironment(const TEnvironmentChanges& changes) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value)
            variables[name] = *value;
        else
            variables.erase(name);
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : variables)
        result.push_back(name + "=" + value);
    return result;
}

TChildProcess::TChildProcess(const std::string& program, const std::vector<std::string>& args,
                             const TEnvironmentChanges& changes, TChildPipes pipes) {
    // O_CLOEXEC keeps this descriptor out of other children, while the dup2 actions below give the
    // spawned child its own copies on 1 and 2. If the file cannot be made, construction stops with
    // pid_ at -1.
    char errorsName[] = "/tmp/vozodaz-child-XXXXXX";
    const int errorsFd = ::mkostemp(errorsName, O_CLOEXEC);
    if (errorsFd < 0)
        return;
    errorsFile_ = errorsName;

    int inputPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    // A failed pipe2 leaves its ends at -1, so the child falls back to /dev/null or the errors
    // file, and Input() or Output() is -1.
    if (pipes.input && ::pipe2(inputPipe, O_CLOEXEC) != 0)
        inputPipe[0] = inputPipe[1] = -1;
    if (pipes.output && ::pipe2(outputPipe, O_CLOEXEC) != 0)
        outputPipe[0] = outputPipe[1] = -1;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputPipe[0] >= 0)
        posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1] >= 0 ? outputPipe[1] : errorsFd,
                                     STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorsFd, STDERR_FILENO);
    if (pipes.passFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, pipes.passFd, 3);

    // argv and envp point into all and environment, so both vectors must live until posix_spawnp
    // returns.
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = ChangedEnvironment(changes);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
        pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);

    ::close(errorsFd);
    for (const int end : {inputPipe[0], outputPipe[1]})
        if (end >= 0)
            ::close(end);
    input_ = inputPipe[1];
    output_ = outputPipe[0];
    // After a failed spawn, this side's pipe ends are closed too, so Input() and Output() are -1.
    if (!Started()) {
        CloseInput();
        if (output_ >= 0)
            ::close(output_);
        output_ = -1;
    }
}

TChildProcess::~TChildProcess() {
    if (Started())
        Stop();
    CloseInput();
    if (output_ >= 0)
        ::close(output_);
    if (!errorsFile_.empty())
        ::unlink(errorsFile_.c_str());
}

void TChildProcess::CloseInput() {
    if (input_ >= 0)
        ::close(input_);
    input_ = -1;
}

// A status that is already known is returned without polling. Otherwise the loop polls with
// WNOHANG every 2 ms until the deadline. A waitpid error other than EINTR also ends the loop;
// status then stays 0 and reads as exit 0.
std::optional<int> TChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (!Started() || status_)
        return status_;
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || (done < 0 && errno != EINTR)) {
            // For example, a child ended by SIGTERM (15) gives 143.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// This can take up to 10 s: 5 s after SIGTERM, then 5 s after SIGKILL. It returns -1 when the
// child never started or still has no status.
int TChildProcess::Stop() {
    if (!Started())
        return -1;
    if (!status_) {
        ::kill(pid_, SIGTERM);
        if (!Wait(std::chrono::seconds(5))) {
            ::kill(pid_, SIGKILL);
            Wait(std::chrono::seconds(5));
        }
    }
    return status_.value_or(-1);
}

// The whole file is read again on each call; a missing file gives an empty string.
std::string TChildProcess::Errors() const {
    std::ifstream in(errorsFile_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

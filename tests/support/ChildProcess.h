#pragma once
// A program running beside a test, for as long as the test needs it: a server, a recorder, the
// window under test. It starts with changes to this process's environment, its standard input and
// output on pipes when asked (otherwise /dev/null and a file), its standard error collected in a
// file, and it is ended with the object (SIGTERM, SIGKILL 5 s later) if it still runs.

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// Variables to set in a child's environment; a value of nullopt removes the variable.
using TEnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct TChildPipes {
    bool input = false;  // the child's standard input is a pipe this side writes (Input())
    bool output = false; // the child's standard output is a pipe this side reads (Output())
    int passFd = -1;     // a descriptor of this process that the child gets as descriptor 3
};

class TChildProcess {
  public:
    // program is looked up in PATH unless it holds a slash. Started() tells whether it started.
    TChildProcess(const std::string& program, const std::vector<std::string>& args,
                  const TEnvironmentChanges& changes = {}, TChildPipes pipes = {});
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    int Input() const { return input_; }   // -1 without an input pipe or after CloseInput()
    int Output() const { return output_; } // -1 without an output pipe
    void CloseInput();

    // The exit status (128 + signal number when a signal ended it) once the child has ended
    // within timeout, nullopt while it still runs.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // Ends the child (SIGTERM, SIGKILL after 5 s) and gives its exit status.
    int Stop();
    // What the child wrote to its standard error so far (and to its output without a pipe).
    std::string Errors() const;

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    int input_ = -1;
    int output_ = -1;
    std::string errorsFile_;
};

// This process's environment with changes applied, as NAME=value strings.
std::vector<std::string> ChangedEnvironment(const TEnvironmentChanges& changes);

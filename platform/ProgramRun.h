#pragma once
// Another program run by this one, its standard output and error read through pipes as they come:
// how a batch runs one job per disc, each a process of its own. The program gets this process's
// environment and standard input is /dev/null; nothing of it outlives the object (a program still
// running then is ended: SIGTERM, then SIGKILL after 5 s).

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class TProgramRun {
  public:
    // Starts program (a path) with args. Throws Exception saying why when it cannot be started.
    TProgramRun(const std::string& program, const std::vector<std::string>& args);
    ~TProgramRun();
    TProgramRun(const TProgramRun&) = delete;
    TProgramRun& operator=(const TProgramRun&) = delete;

    // Reads what the program wrote since the last call, without waiting.
    void Read();
    // Its exit status once it has ended (128 + the signal when a signal ended it) and its output is
    // read to the end; nullopt while it runs. Does not wait.
    std::optional<int> Ended();
    // Asks it to end (SIGTERM), as a Ctrl-C of the user's would.
    void Stop();
    const std::string& Output() const { return out_; }
    const std::string& Errors() const { return err_; }

    // Waits up to timeoutMs for any of runs to write or end.
    static void WaitAny(const std::vector<TProgramRun*>& runs, int timeoutMs);

  private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::optional<int> status_;
    std::string out_;
    std::string err_;
};

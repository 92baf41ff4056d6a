#pragma once
// Runs a program of the build with arguments (no shell) and collects its output and exit status.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TCommandResult {
    int status = -1; // exit status, or 128 + signal number
    std::string out; // standard output
    std::string err; // standard error
};

// With fileSizeLimit, the program runs under RLIMIT_FSIZE = limit, as `ulimit -f` leaves a shell's
// commands: SIGXFSZ at its default action, so a program that does not take the signal itself dies
// of it (status 128 + SIGXFSZ). Its output goes to files the limit reaches too, so keep it short.
TCommandResult RunCommand(const std::string& program, const std::vector<std::string>& args,
                          std::optional<uint64_t> fileSizeLimit = std::nullopt);

#pragma once
// Runs a program of the build with arguments (no shell) and collects its output and exit status.

#include <string>
#include <vector>

struct TCommandResult {
    int status = -1; // exit status, or 128 + signal number
    std::string out; // standard output
    std::string err; // standard error
};

TCommandResult RunCommand(const std::string& program, const std::vector<std::string>& args);

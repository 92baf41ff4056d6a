#pragma once
// Runs a piece of a test, or a program, in a child process whose files cannot grow past a size
// limit: a file that takes the first bytes and then no more stands in for a full disk (a device
// such as /dev/full cannot, for writers that replace their file).

#include "tests/support/RunCommand.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Runs body in a forked child with RLIMIT_FSIZE = limit (SIGXFSZ ignored, so writes past it fail
// with EFBIG) and returns body's result as the child's exit status; -1 when the child did not
// exit normally. Any exception escaping body gives 125.
int RunWithFileSizeLimit(uint64_t limit, const std::function<int()>& body);

// Runs program with args (no shell) under RLIMIT_FSIZE = limit, as `ulimit -f` leaves a shell's
// commands: SIGXFSZ at its default action, so a program that does not take the signal itself dies
// of it (status 128 + SIGXFSZ). Its output goes to files outside the limit's reach only as far as
// the limit allows, so keep it short.
TCommandResult RunCommandWithFileSizeLimit(uint64_t limit, const std::string& program,
                                           const std::vector<std::string>& args);

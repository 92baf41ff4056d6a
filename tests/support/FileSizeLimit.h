#pragma once
// Runs a piece of a test in a child process whose files cannot grow past a size limit: a file
// that takes the first bytes and then no more stands in for a full disk (a device such as
// /dev/full cannot, for writers that replace their file). A program runs under such a limit
// through RunCommand (tests/support/RunCommand.h).

#include <cstdint>
#include <functional>

// Runs body in a forked child and returns its result as the child's exit status; -1 when the child
// did not exit normally, 125 when an exception escapes body. The step every child of the test
// helpers shares.
int RunInChild(const std::function<int()>& body);

// Runs body in a forked child with RLIMIT_FSIZE = limit (SIGXFSZ ignored, so writes past it fail
// with EFBIG) and returns body's result as the child's exit status; -1 when the child did not
// exit normally. Any exception escaping body gives 125.
int RunWithFileSizeLimit(uint64_t limit, const std::function<int()>& body);

#pragma once
// libcdio's own messages. Its default handler prints to stdout and ends the process on an error
// (a malformed image is enough); ours keeps the last error for the layer to look at and lets the
// caller go on, so a bad disc or image is a failed call and never a crash or console noise.
//
// libcdio's global state is set up here once, before any drive's thread starts: its table of
// drivers (which cdio_open would otherwise fill on first use, from whichever thread comes first)
// and the handler. Each thread keeps its own last message, so a drive's thread never changes what
// the caller's thread sees.

#include <string>

class CdioLog {
  public:
    // Puts our handler in place and initialises libcdio's drivers (once, whoever calls first).
    static void Install();
    // The last error or warning libcdio reported on this thread since Clear, empty when none.
    static const std::string& LastError();
    static void Clear();
};

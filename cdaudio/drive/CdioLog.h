#pragma once
// libcdio's own messages. Its default handler prints to stdout and ends the process on an error
// (a malformed image is enough); ours keeps the last error for the layer to look at and lets the
// caller go on, so a bad disc or image is a failed call and never a crash or console noise.

#include <string>

class CdioLog {
  public:
    // Puts our handler in place (idempotent).
    static void Install();
    // The last error or warning libcdio reported since Clear, empty when none.
    static const std::string& LastError();
    static void Clear();
};

// The command-line parser on any argument list: the input is the arguments, each ended by a NUL.
// A track plan it accepts must be one the job can take.
#include "cli/CliOptions.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string arg;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    if (!arg.empty()) {
        args.push_back(arg);
    }
    try {
        const TCliOptions options = ParseCliOptions(args);
        // A plan the parser gives names real track numbers, starts in no track before its first
        // frame, and takes something from every track it gives a length.
        if (options.trackPlan)
            for (const TTrackPlan& e : *options.trackPlan)
                if (e.first < 1 || e.first > 99 || (e.last != 0 && e.last < e.first) ||
                    e.last > 99 || (e.startFrame && *e.startFrame < 0) ||
                    (e.frames && *e.frames <= 0))
                    __builtin_trap();
    } catch (const ECliUsage&) {
    }
    return 0;
}

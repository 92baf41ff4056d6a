// The command-line parser on any argument list: the input is the arguments, each ended by a NUL.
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
        ParseCliOptions(args);
    } catch (const ECliUsage&) {
    }
    return 0;
}

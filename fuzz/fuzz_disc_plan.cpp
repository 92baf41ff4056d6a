// The track plan file reader on any bytes: the input is the file, read against the TOC line it
// names itself (so the fuzzer gets past the disc check) and against a fixed disc. Whatever it
// takes must be exactly the text the writer makes of the plan it read.
#include "job/DiscPlan.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The second line, after "toc ", and the tracks it lists.
    std::string toc = "1 0a 1000a 5000d 9000";
    size_t tracks = 3;
    const size_t first = text.find('\n');
    if (first != std::string_view::npos) {
        const size_t second = text.find('\n', first + 1);
        const std::string_view line = text.substr(first + 1, second - first - 1);
        if (line.substr(0, 4) == "toc ") {
            toc = std::string(line.substr(4));
            tracks = 0;
            for (const char c : toc)
                tracks += c == ' ' ? 1 : 0;
            tracks = tracks > 0 ? tracks - 1 : 0;
        }
    }
    for (const auto& [line, count] : {std::pair{toc, tracks}, {std::string("1 0a 150a 900"), 2}}) {
        const auto plan = ParseDiscPlan(text, line, count);
        if (!plan)
            continue;
        if (plan->size() != count || FormatDiscPlan(*plan, line) != text)
            __builtin_trap();
    }
    return 0;
}

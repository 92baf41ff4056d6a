// Our cdrdao TOC reader on any text; what it accepts is checked as a disc the layer can read.
#include "fuzz/SheetFuzzCheck.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string reason;
    const std::optional<DiscSheet> sheet = ReadTocSheet(text, reason);
    if (!sheet) {
        // A refusal always says why.
        if (reason.empty())
            __builtin_trap();
        return 0;
    }
    CheckAcceptedSheet(*sheet);
    return 0;
}

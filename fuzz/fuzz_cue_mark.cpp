// The check that tells the program's own cue sheets from any other file of that name, on any
// bytes: it never reads past the text, and a text with the mark line put in front of it is always
// the program's.
#include "tags/IntroCueSheet.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    IsIntroCueSheet(text);
    if (!IsIntroCueSheet(std::string(IntroCueSheetMark) + "\n" + text) ||
        !IsIntroCueSheet(text + "\n" + IntroCueSheetMark)) {
        __builtin_trap();
    }
    return 0;
}

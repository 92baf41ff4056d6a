// The record a batch keeps of each intro it made (in the work folder, where anyone may edit it),
// on any text: read whole or refused.
#include "cli/Batch.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<TBatchRecord> record = ReadBatchRecord(text);
    // What it takes has every field and a file.
    if (record && record->files.empty())
        __builtin_trap();
    return 0;
}

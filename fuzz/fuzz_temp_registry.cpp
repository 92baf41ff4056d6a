// The registry of temporary files (in the user's cache folder, where any program may have written
// anything) on any bytes: what is read is only whole entries, and writing them back gives lines
// that read back as the very same entries.
#include "platform/TempFiles.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<TTempRecord> records = ParseTempRecords(text);
    std::string lines;
    for (const TTempRecord& record : records) {
        const std::string line = TempRecordLine(record);
        if (line.empty() || record.pid <= 0 || record.path.empty() || record.path[0] != '/')
            __builtin_trap();
        lines += line;
    }
    if (ParseTempRecords(lines) != records)
        __builtin_trap();
    return 0;
}

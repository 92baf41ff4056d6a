// The emulated CD drive's parsers (tests/emulated-drive) on any text: the drive list of
// VOZODAZ_EMULATED_DRIVES, the control file's commands and a cue sheet, split at the first two
// NUL bytes; the first byte sizes the cue sheet's data file.
#include "tests/emulated-drive/EmulatedDriveConfig.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto first = input.find('\0');
    const auto second = first == std::string::npos ? first : input.find('\0', first + 1);
    const std::string drives = input.substr(0, first);
    const std::string control =
        first == std::string::npos ? "" : input.substr(first + 1, second - first - 1);
    const std::string cue = second == std::string::npos ? "" : input.substr(second + 1);

    std::string why;
    for (const auto& d : ParseEmulatedDrives(drives, why)) {
        if (d.device.empty() || d.device[0] != '/' || d.speed <= 0) {
            __builtin_trap();
        }
        for (const auto& s : d.scratches) {
            if (s.first > s.last) {
                __builtin_trap();
            }
        }
    }
    for (const auto& c : ParseControlLines(control)) {
        if (c.verb.empty()) {
            __builtin_trap();
        }
    }
    std::string binName;
    auto disc = ParseCueSheet(cue, binName, why);
    if (!disc) {
        return 0;
    }
    const int64_t binSectors = size > 0 ? int64_t{data[0]} * 300 : 0;
    if (!FinishDisc(*disc, binSectors, why)) {
        return 0;
    }
    // The tracks follow each other up to the lead-out; the CD-TEXT is whole packs.
    int32_t next = disc->tracks.front().start;
    for (const auto& t : disc->tracks) {
        if (t.start != next || t.sectors <= 0 || disc->TrackAt(t.start) != &t ||
            !disc->TrackStarts(t.start)) {
            __builtin_trap();
        }
        next = t.start + t.sectors;
    }
    if (next != disc->leadOut || disc->cdText.size() % 18 != 0) {
        __builtin_trap();
    }
    return 0;
}

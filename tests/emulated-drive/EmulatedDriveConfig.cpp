/*
 * Turns test settings and cue sheets into in-memory descriptions of emulated optical drives and
 * discs. ParseEmulatedDrives reads a semicolon-separated list of drives with comma-separated
 * options, and ParseControlLines splits command text into device, verb and argument. LoadCueSheet
 * reads a cue sheet, resolves and opens its single bin file, then FinishDisc sizes the tracks from
 * the file length and builds the CD-TEXT packs. EmulatedDisc::Read then serves raw 2352-byte
 * sectors from the shared file descriptor. Every parser appends a reason to the caller's why
 * string instead of throwing.
 */
#include "tests/emulated-drive/EmulatedDriveConfig.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Returns an empty string when s holds only spaces, tabs and line ends, so callers can test for
// blank items with empty().
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    const auto last = s.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// Built on getline, so "a;;b" gives "a", "", "b", while an empty string or a trailing delimiter
// adds no final empty part.
std::vector<std::string> Split(const std::string& s, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, by)) {
        parts.push_back(part);
    }
    return parts;
}

// A whole non-negative number (at most 9 digits), or -1.
long Number(const std::string& s) {
    // The nine-digit limit keeps the value within a 32-bit long before stol, and a sign, space or
    // empty string gives -1, which callers treat as invalid.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::stol(s);
}

// "mm:ss:ff" in sectors, or -1.
long Msf(const std::string& s) {
    // Fields are checked against 99 minutes, 59 seconds and 74 frames at 75 frames per second, so
    // "01:02:03" gives (1*60+2)*75+3 = 4653.
    const auto parts = Split(s, ':');
    if (parts.size() != 3) {
        return -1;
    }
    const long m = Number(parts[0]), sec = Number(parts[1]), f = Number(parts[2]);
    if (m < 0 || m > 99 || sec < 0 || sec > 59 || f < 0 || f > 74) {
        return -1;
    }
    return (m * 60 + sec) * 75 + f;
}

// The rest of a cue sheet line after its keyword: a quoted string or a word.
std::string Quoted(const std::string& rest) {
    // A quoted value runs to the next quote, or to the end if it is never closed; an unquoted
    // value stops at the first space or tab.
    const std::string r = Trim(rest);
    if (!r.empty() && r[0] == '"') {
        const auto end = r.find('"', 1);
        return r.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return r.substr(0, r.find_first_of(" \t"));
}

int RawOpen(const char* path) {
    // The file is opened read-only with close-on-exec, and -1 is returned on failure like open.
    return int(::syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC, 0));
}

// Appends to text rather than replacing it, and returns false on an open failure or if the last
// read fails, since only a clean end of file leaves got at 0.
bool ReadAll(const std::string& path, std::string& text) {
    const int fd = RawOpen(path.c_str());
    if (fd < 0) {
        return false;
    }
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, size_t(got));
    }
    RawClose(fd);
    return got == 0;
}

// A bitwise CRC-16 with polynomial 0x1021, starting from zero and inverted at the end; BuildCdText
// stores it high byte first in each pack.
uint16_t Crc(const uint8_t* data, size_t bytes) {
    uint16_t crc = 0;
    for (size_t i = 0; i < bytes; ++i) {
        crc ^= uint16_t(data[i] << 8);
        for (int b = 0; b < 8; ++b) {
            crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return uint16_t(~crc);
}

} // namespace

void RawClose(int fd) {
    ::syscall(SYS_close, fd);
}

// Takes entries such as "/dev/x=disc.cue, speed=4, scratch=100-200x3; /dev/y". The part before the
// first comma is the device path, optionally followed by "=image". A drive with any bad option is
// dropped whole, and later drives are still parsed.
std::vector<EmulatedDriveConfig> ParseEmulatedDrives(const std::string& text, std::string& why) {
    std::vector<EmulatedDriveConfig> drives;
    for (const std::string& item : Split(text, ';')) {
        if (Trim(item).empty()) {
            continue;
        }
        const auto fields = Split(item, ',');
        const std::string head = Trim(fields[0]);
        const auto equals = head.find('=');
        EmulatedDriveConfig d;
        d.device = Trim(head.substr(0, equals));
        if (equals != std::string::npos) {
            d.image = Trim(head.substr(equals + 1));
        }
        // The device must be an absolute path. Once ok is false, the option loop below does not
        // run and the drive is skipped.
        bool ok = !d.device.empty() && d.device[0] == '/';
        if (!ok) {
            why += "no device path in \"" + item + "\"; ";
        }
        for (size_t i = 1; ok && i < fields.size(); ++i) {
            const std::string field = Trim(fields[i]);
            const auto eq = field.find('=');
            const std::string key = field.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : field.substr(eq + 1);
            // Number gives -1 for anything but plain digits, so every numeric check below also
            // rejects text, signs and empty values.
            const long n = Number(value);
            if (key == "speed" && n > 0 && n <= 100000) {
                d.speed = double(n);
            } else if (key == "spinup" && n >= 0) {
                d.spinupMs = int(n);
            } else if (key == "seek" && n >= 0) {
                d.seekMs = int(n);
            } else if (key == "idle" && n >= 0) {
                d.idleMs = int(n);
            } else if (key == "jitter" && n >= 0 && n <= 1000) {
                d.jitter = int(n);
            } else if (key == "hang" && n >= 0) {
                d.hangMs = int(n);
            } else if (key == "access" && value == "denied") {
                d.accessDenied = true;
            } else if (key == "kind" && value == "notcd") {
                d.notCd = true;
            } else if (key == "changes" && value == "unflagged") {
                d.noMediaChanged = true;
            } else if (key == "vendor" || key == "model" || key == "revision") {
                (key == "vendor" ? d.vendor : key == "model" ? d.model : d.revision) = value;
            } else if (key == "scratch") {
                // FIRST-LAST[xK]
                EmulatedScratch s;
                // "100-200x3" gives times 3 with sectors 100 to 200, and "50" alone gives first
                // and last both 50. Without an x, times keeps its default.
                std::string range = value;
                const auto x = range.find('x');
                if (x != std::string::npos) {
                    s.times = int(Number(range.substr(x + 1)));
                    range = range.substr(0, x);
                }
                const auto dash = range.find('-');
                const long first = Number(range.substr(0, dash));
                const long last =
                    dash == std::string::npos ? first : Number(range.substr(dash + 1));
                // Rejects a missing or bad start, a range running backwards, and an x not followed
                // by digits.
                if (first < 0 || last < first || (x != std::string::npos && s.times < 0)) {
                    ok = false;
                } else {
                    s.first = int32_t(first);
                    s.last = int32_t(last);
                    d.scratches.push_back(s);
                }
            } else {
                // Unknown keys, and known keys with out-of-range values, fall through to here.
                ok = false;
            }
            if (!ok) {
                why += "bad option \"" + field + "\" of " + d.device + "; ";
            }
        }
        if (ok) {
            drives.push_back(d);
        }
    }
    return drives;
}

// Each non-blank line becomes one command: an optional device word starting with '/', then a verb,
// then the rest of the line trimmed as the argument.
std::vector<EmulatedControlCommand> ParseControlLines(const std::string& text) {
    std::vector<EmulatedControlCommand> commands;
    for (const std::string& raw : Split(text, '\n')) {
        std::istringstream line(raw);
        EmulatedControlCommand c;
        std::string word;
        if (!(line >> word)) {
            continue;
        }
        if (word[0] == '/') {
            c.device = word;
            // A line holding only a device path has no verb and is skipped.
            if (!(line >> word)) {
                continue;
            }
        }
        c.verb = word;
        std::getline(line, c.argument);
        c.argument = Trim(c.argument);
        commands.push_back(c);
    }
    return commands;
}

// Each track covers the half-open range [start, start + sectors), and a sector outside every
// track, such as the lead-out, gives nullptr.
const EmulatedTrack* EmulatedDisc::TrackAt(int32_t sector) const {
    for (const auto& t : tracks) {
        if (sector >= t.start && sector < t.start + t.sectors) {
            return &t;
        }
    }
    return nullptr;
}

bool EmulatedDisc::TrackStarts(int32_t sector) const {
    for (const auto& t : tracks) {
        if (sector == t.start) {
            return true;
        }
    }
    return false;
}

// Bytes that fall before offset 0, past the lead-out, or past the file end stay zero. For example,
// offset -100 with 200 bytes leaves out[0..99] zero and puts file bytes 0..99 at out+100.
void EmulatedDisc::Read(int64_t offset, size_t bytes, uint8_t* out) const {
    std::memset(out, 0, bytes);
    int64_t from = std::max<int64_t>(offset, 0);
    const int64_t end = std::min<int64_t>(offset + int64_t(bytes), int64_t(leadOut) * 2352);
    // pread may return fewer bytes than asked, so it loops. A read error or end of file stops it
    // and leaves the rest zeroed.
    while (file && from < end) {
        const ssize_t got = ::pread(*file, out + (from - offset), size_t(end - from), from);
        if (got <= 0) {
            break;
        }
        from += got;
    }
}

// binName must be empty on entry, because a second FILE line is detected by finding it already
// set.
std::optional<EmulatedDisc> ParseCueSheet(const std::string& text, std::string& binName,
                                          std::string& why) {
    EmulatedDisc disc;
    EmulatedTrack* track = nullptr;
    for (const std::string& raw : Split(text, '\n')) {
        std::istringstream line(raw);
        std::string keyword;
        line >> keyword;
        std::string rest;
        std::getline(line, rest);
        if (keyword == "FILE") {
            if (!binName.empty()) {
                why += "more than one FILE; ";
                return std::nullopt;
            }
            binName = Quoted(rest);
        } else if (keyword == "TRACK") {
            std::istringstream words(rest);
            std::string number, mode;
            words >> number >> mode;
            const long n = Number(number);
            // Tracks must be numbered consecutively from whatever the first one is, with at most
            // 99 tracks numbered 1 to 99.
            if (n < 1 || n > 99 || disc.tracks.size() >= 99 ||
                (!disc.tracks.empty() && n != disc.tracks.back().number + 1)) {
                why += "bad TRACK " + number + "; ";
                return std::nullopt;
            }
            disc.tracks.push_back({});
            // The pointer is taken again after each push_back, because a vector reallocation would
            // leave the previous one dangling.
            track = &disc.tracks.back();
            track->number = int(n);
            // Start stays -1 until an INDEX 01 line appears, and FinishDisc rejects any track
            // still at -1.
            track->start = -1;
            track->data = mode != "AUDIO";
        } else if (keyword == "INDEX" && track != nullptr) {
            std::istringstream words(rest);
            std::string index, time;
            words >> index >> time;
            // Every INDEX time is checked, but only index 1 sets the track start. INDEX lines
            // before the first TRACK are ignored.
            const long at = Msf(time);
            if (at < 0) {
                why += "bad INDEX time " + time + "; ";
                return std::nullopt;
            }
            if (Number(index) == 1) {
                track->start = int32_t(at);
            }
        } else if (keyword == "TITLE") {
            (track ? track->title : disc.title) = Quoted(rest);
        } else if (keyword == "PERFORMER") {
            (track ? track->performer : disc.performer) = Quoted(rest);
        }
    }
    if (disc.tracks.empty() || binName.empty()) {
        why += "no FILE or no TRACK; ";
        return std::nullopt;
    }
    return disc;
}

// Each track ends where the next one starts, and the last ends at the end of the bin. Starts 0 and
// 1000 in a 5000-sector file give 1000 and 4000 sectors, and starts that do not increase fail.
bool FinishDisc(EmulatedDisc& disc, int64_t binSectors, std::string& why) {
    for (size_t i = 0; i < disc.tracks.size(); ++i) {
        const int64_t start = disc.tracks[i].start;
        const int64_t end = i + 1 < disc.tracks.size() ? disc.tracks[i + 1].start : binSectors;
        if (start < 0 || end <= start || end > binSectors) {
            why += "track " + std::to_string(disc.tracks[i].number) + " does not fit; ";
            return false;
        }
        disc.tracks[i].sectors = int32_t(end - start);
    }
    disc.leadOut = int32_t(binSectors);
    disc.cdText = BuildCdText(disc);
    return true;
}

std::optional<EmulatedDisc> LoadCueSheet(const std::string& path, std::string& why) {
    std::string text;
    if (!ReadAll(path, text)) {
        why += "cannot read " + path + "; ";
        return std::nullopt;
    }
    std::string binName;
    auto disc = ParseCueSheet(text, binName, why);
    if (!disc) {
        return std::nullopt;
    }
    // A relative bin name is looked up next to the cue sheet, so "dir/a.cue" naming "a.bin" opens
    // "dir/a.bin".
    const auto slash = path.rfind('/');
    const std::string bin = binName[0] == '/' || slash == std::string::npos
                                ? binName
                                : path.substr(0, slash + 1) + binName;
    const int fd = RawOpen(bin.c_str());
    struct stat info {};
    if (fd < 0 || ::syscall(SYS_fstat, fd, &info) != 0) {
        why += "cannot open " + bin + "; ";
        if (fd >= 0) {
            RawClose(fd);
        }
        return std::nullopt;
    }
    // The descriptor is closed when the last copy of the disc releases it, including when
    // FinishDisc fails below and disc is destroyed.
    disc->file = std::shared_ptr<int>(new int(fd), [](int* f) {
        RawClose(*f);
        delete f;
    });
    // Integer division drops any partial trailing sector from the bin size.
    if (!FinishDisc(*disc, info.st_size / 2352, why)) {
        return std::nullopt;
    }
    return disc;
}

// Builds title packs (0x80) and performer packs (0x81), each 18 bytes: type, track, sequence
// number, position, 12 text bytes and the CRC. A type whose strings are all empty is skipped.
std::vector<uint8_t> BuildCdText(const EmulatedDisc& disc) {
    std::vector<uint8_t> packs;
    int sequence = 0;
    int counts[16] = {};
    auto pack = [&](uint8_t type, uint8_t track, uint8_t position, const uint8_t* text12) {
        uint8_t p[18] = {type, track, uint8_t(sequence++), position};
        std::memcpy(p + 4, text12, 12);
        const uint16_t crc = Crc(p, 16);
        p[16] = uint8_t(crc >> 8);
        p[17] = uint8_t(crc & 0xFF);
        packs.insert(packs.end(), p, p + 18);
        // Packs are counted by the low four bits of their type, and the size block below reports
        // these counts.
        ++counts[type & 0x0F];
    };
    for (uint8_t type : {uint8_t(0x80), uint8_t(0x81)}) {
        auto field = [&](const EmulatedTrack* t) -> const std::string& {
            if (t == nullptr) {
                return type == 0x80 ? disc.title : disc.performer;
            }
            return type == 0x80 ? t->title : t->performer;
        };
        bool any = !field(nullptr).empty();
        for (const auto& t : disc.tracks) {
            any = any || !field(&t).empty();
        }
        if (!any) {
            continue;
        }
        std::string stream;
        std::vector<uint8_t> trackOf, positionOf;
        // Joins the disc string and then each track's string, each ending in a NUL. Disc "Ab" and
        // track 1 "Song" give "Ab\0Song\0", which is one pack with track 0 and position 0.
        for (size_t i = 0; i <= disc.tracks.size(); ++i) {
            const EmulatedTrack* t = i == 0 ? nullptr : &disc.tracks[i - 1];
            const std::string& s = field(t);
            for (size_t c = 0; c <= s.size(); ++c) {
                stream += c < s.size() ? s[c] : '\0';
                trackOf.push_back(uint8_t(t ? t->number : 0));
                // Each pack is labelled with the track and position of its first character, and
                // the position is capped at 15.
                positionOf.push_back(uint8_t(std::min<size_t>(c, 15)));
            }
        }
        // Sequence numbers stop before 250, so long text is cut off there.
        for (size_t at = 0; at < stream.size() && sequence < 250; at += 12) {
            uint8_t text[12] = {};
            std::memcpy(text, stream.data() + at, std::min<size_t>(12, stream.size() - at));
            pack(type, trackOf[at], positionOf[at], text);
        }
    }
    if (packs.empty()) {
        return packs;
    }
    // The size information: character code, tracks, packs per type, last sequence number,
    // language of the block (English).
    counts[15] = 3;
    uint8_t size[36] = {};
    size[0] = 0x00; // ISO 8859-1
    size[1] = uint8_t(disc.tracks.front().number);
    size[2] = uint8_t(disc.tracks.back().number);
    for (int i = 0; i < 16; ++i) {
        size[4 + i] = uint8_t(counts[i]);
    }
    // The three size packs take sequence numbers sequence to sequence+2, so the last of them is
    // sequence+2.
    size[20] = uint8_t(sequence + 2);
    size[28] = 0x09;
    // The 36-byte size block is split across three packs, with the track byte holding 0, 1 and 2.
    for (uint8_t i = 0; i < 3; ++i) {
        pack(0x8F, i, 0, size + 12 * i);
    }
    return packs;
}

#pragma once
// The configuration of the emulated CD drive (tests/emulated-drive): the drives and their options
// from VOZODAZ_EMULATED_DRIVES, the commands of the control file, and the disc a CUE/BIN image
// holds. Plain parsing without the C library's file calls that the emulator stands in for, so
// that it can run inside them; fuzzed by fuzz/fuzz_emulated_drive.cpp.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Sectors that fail with a medium error: always (times < 0) or the first `times` reads.
struct EmulatedScratch {
    int32_t first = 0;
    int32_t last = 0;
    int times = -1;
};

struct EmulatedDriveConfig {
    std::string device; // /dev/sr0
    std::string image;  // the CUE sheet of the disc in the drive; empty: no disc
    double speed = 8;   // read speed, × 176 400 bytes a second
    int spinupMs = 2000;
    int seekMs = 150;   // a full-stroke seek; shorter ones in proportion
    int idleMs = 30000; // the disc stops after this long without a read
    std::vector<EmulatedScratch> scratches;
    int jitter = 0; // reads come back shifted by up to this many samples
    int hangMs = 0; // the first request takes this long
    bool accessDenied = false;
    bool notCd = false; // the device answers no CD request (ENOTTY)
    // The drive keeps no media-changed flag (CDROM_MEDIA_CHANGED fails with ENOSYS).
    bool noMediaChanged = false;
    std::string vendor = "VOZODAZ";
    std::string model = "EMULATED CD-ROM";
    std::string revision = "1.0";
};

// "DEVICE=IMAGE.cue[,option=value...];..." Drives with an error are left out and the error is
// added to why.
std::vector<EmulatedDriveConfig> ParseEmulatedDrives(const std::string& text, std::string& why);

// One line of the control file: "[DEVICE] tray open|tray close|unplug|plug|disc IMAGE.cue|hang MS".
struct EmulatedControlCommand {
    std::string device; // empty: the first drive
    std::string verb;
    std::string argument;
};
std::vector<EmulatedControlCommand> ParseControlLines(const std::string& text);

struct EmulatedTrack {
    int number = 1;
    int32_t start = 0;   // LBA of index 1
    int32_t sectors = 0; // up to the next track's index 1 (or the lead-out)
    bool data = false;
    std::string title;
    std::string performer;
};

// The disc of a one-file CUE/BIN image.
struct EmulatedDisc {
    std::vector<EmulatedTrack> tracks;
    int32_t leadOut = 0;
    std::string title;
    std::string performer;
    std::vector<uint8_t> cdText; // READ TOC format 5 packs; empty without CD-TEXT
    std::shared_ptr<int> file;   // the BIN's descriptor

    const EmulatedTrack* TrackAt(int32_t sector) const;
    bool TrackStarts(int32_t sector) const;
    // bytes of the image from offset (which may lie outside it: zeros there).
    void Read(int64_t offset, size_t bytes, uint8_t* out) const;
};

// The tracks of a cue sheet's text (their starts) and the name of its data file; nothing when
// the sheet holds no track.
std::optional<EmulatedDisc> ParseCueSheet(const std::string& text, std::string& binName,
                                          std::string& why);
// Sets the tracks' lengths, the lead-out and the CD-TEXT for a data file of binSectors sectors;
// false when the tracks do not fit in it.
bool FinishDisc(EmulatedDisc& disc, int64_t binSectors, std::string& why);
// Reads the cue sheet and opens its BIN.
std::optional<EmulatedDisc> LoadCueSheet(const std::string& path, std::string& why);
// The CD-TEXT packs (READ TOC format 5 payload) of a disc's titles and performers.
std::vector<uint8_t> BuildCdText(const EmulatedDisc& disc);

// close(2) without the emulator's own close.
void RawClose(int fd);

#pragma once
// The command line of vozodaz-cli, parsed into what the intro job needs.

#include "job/IntroJob.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The job's extras come from --normalize, --loudness-target, --fade-in, --fade-out, --start,
// --no-tags, --cue, --name-from-disc, --lookup, --cover and --no-cover (--lookup brings the
// release's cover unless a cover file or none is asked for), --crossfade, --total, --format,
// --video, --previews and --page.
struct TCliOptions : TIntroExtras {
    bool help = false;
    bool version = false;
    bool listDrives = false;
    bool quiet = false;
    bool paranoia = false; // read disc images through paranoia, as a drive is read
    bool eject = false;    // open the drive's tray after a finished job
    // --batch: a list file or a folder of disc images, an intro of each made by jobs processes at
    // a time (0: as many as the machine has cores). --disc-name: print the name a batch gives
    // the disc and exit.
    std::string batch;
    int32_t jobs = 0;
    bool discName = false;
    // --skip-made (with one --image): a disc this command made before, every file as it left
    // them, is not made again; what it makes is recorded for the next run.
    bool skipMade = false;
    // --each-disc: one intro per disc put into the drive, each ejected, until Ctrl-C.
    bool eachDisc = false;
    int32_t drive = 0;
    bool driveGiven = false;
    std::vector<std::string> images; // --image, listed after the other drives
    std::string folder = ".";
    std::string name;   // DefaultWorkName unless given
    int32_t offset = 0; // seconds, MinSeconds-MaxSeconds
    int32_t length = 0;
    TCompression compression; // bitrate one of Bitrates; VBR quality 0-MaxVbrQuality
    // From --tracks and --at: the tracks taken and their own starts and lengths (none: every
    // track as the common options say).
    std::optional<std::vector<TTrackPlan>> trackPlan;
    TCliOptions();
};

// A command line that cannot be used; the message says why.
class ECliUsage : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses argv[1..]; throws ECliUsage.
TCliOptions ParseCliOptions(const std::vector<std::string>& args);
std::string CliUsage();

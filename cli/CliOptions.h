#pragma once
// The command line of vozodaz-cli, parsed into what the intro job needs.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct TCliOptions {
    bool help = false;
    bool version = false;
    bool listDrives = false;
    bool quiet = false;
    int32_t drive = 0;
    bool driveGiven = false;
    std::vector<std::string> images; // --image, listed after the other drives
    std::string folder = ".";
    std::string name = "cd-intro";
    int32_t offset = 0;
    int32_t length = 20;
    bool useVBR = false;
    int32_t bitrate = 128;  // kbit/s, one of CliBitrates
    int32_t vbrQuality = 0; // 0 best ... 9 smallest
};

// A command line that cannot be used; the message says why.
class ECliUsage : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The constant bitrates offered, in the order of the window's quality list.
extern const std::vector<int32_t> CliBitrates;

// Parses argv[1..]; throws ECliUsage.
TCliOptions ParseCliOptions(const std::vector<std::string>& args);
std::string CliUsage();

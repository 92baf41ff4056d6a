// make-test-disc: writes an audio CD image for tests and the demo: a CUE sheet with its BIN, and
// on request a cdrdao TOC with its raw data file. Every audio track carries the tone of
// TestDiscSignal.h, so the audio read back can be checked byte for byte or by frequency.

#include "tools/TestDiscSignal.h"
#include "tools/TestSong.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Builds a test audio CD image from command-line options. ParseArguments checks every option and
// fills Options. Layout turns those options into a list of Track records with absolute sector
// positions, levels and, with --song, a synthetic song for each audio track. main then writes the
// data with WriteData and describes that same track list with CueSheet, with TocSheet for the
// big-endian .cdr, and with AppendNrgChunks for the .nrg. Layout must run before any writer.
// AppendNrgChunks must follow WriteData on the same path, because its chain offset is the end of
// the track data.
constexpr int SectorsPerSecond = 75;

// Printed as is by --help. The limits named here (track counts, dB ranges, song syntax) are the
// ones the parsers below enforce, so a change to one should be matched in the other.
const char* const Usage = R"(Usage: make-test-disc [options] OUTPUT.cue

Writes an audio CD image: OUTPUT.cue and its BIN (16-bit little-endian stereo PCM, 2352 bytes a
sector). Audio track number k carries a sine of 200 + 100*k Hz at half full scale (or the level
--levels gives it) on both channels; pregaps are silence.

Options:
  --tracks N           number of audio tracks (default 3)
  --length LEN         length of every audio track (default 150 sectors = 2 s)
  --lengths LEN,LEN..  length of each audio track, in order (sets the number of tracks)
                       LEN is whole sectors (2352 bytes, 1/75 s), or seconds with an 's'
                       suffix (30s = 2250 sectors)
  --levels DB,DB..     peak level of each audio track's sine in dBFS, in order, from -90 to 0
                       (tracks past the list: half full scale, about -6.02)
  --song FORM@BPM[,BPM..][/BARS]
                       every audio track carries a synthetic song of that form (sections A
                       verse, B chorus, C bridge, D outro, each BARS bars of 4/4, default 8),
                       e.g. ABABCB@120; track k's repetitions vary with k (TestSong.h). With
                       a list of tempos, the tracks take them in order (tracks past the list:
                       the last). The song sets the track's length (rounded up to a sector;
                       --length, --lengths, --levels and --hiss are not used). Prints, per
                       track, where its B sections start, then its tempo and first downbeat,
                       in seconds
  --song-extras [K:]LIST
                       extras of the songs of every audio track, or of the K-th audio track
                       alone (counted from 1); may be given more than once. LIST is a
                       comma-separated list of:
                         intro=S            a free intro of S seconds before the first bar
                         pickup=N           its last N beats (1-3) an upbeat
                         fills              a snare fill in the bar before every chorus
                         break=I            the last two bars of section I (from 0): bass only
                         silence=AT+LEN     digital silence from AT for LEN seconds
                         fade=S             the last S seconds of the music fade to silence
                         applause-before=S  S seconds of applause before the music
                         applause-after=S   S seconds of applause after it
                         length=S           the track cut to S seconds
                         drone              a held chord without a beat instead of the song
                                            (60 s unless length= says)
                       e.g. --song-extras 2:intro=2.5,pickup=2,fills,fade=8
  --hiss DB            add white noise with peaks DB below each audio track's sine, from 1 to
                       90 (default none), as real recordings have a noise floor
  --first-track K      number of the first track on the disc (default 1)
  --pregap LEN         pregap (INDEX 00, silence) of that length before every track but the
                       first (default none)
  --data-track LEN     add a trailing data track (MODE1/2352) of that length
  --bin NAME           file name of the BIN, in the CUE's folder (default: OUTPUT's base name
                       with .bin)
  --title TEXT         CD-TEXT: the disc's title (CUE TITLE, TOC CD_TEXT block)
  --performer TEXT     CD-TEXT: the disc's performer
  --track-title TEXT   CD-TEXT: title of the next audio track; give it once per track, in
                       order (an empty TEXT leaves a track without one)
  --track-performer TEXT
                       CD-TEXT: performer of the next audio track, like --track-title
                       (texts are UTF-8 and may not hold a double quote)
  --toc                also write OUTPUT's base name with .toc, a cdrdao TOC, and its data file
                       with .cdr (audio big-endian as cdrdao defines it; the first track is
                       numbered 1 there, cdrdao has no other)
  --nrg                also write OUTPUT's base name with .nrg, a Nero image (version 2
                       footer, DAO track list; audio little-endian)
  --help               show this text

Prints one line per file written (after the lines of --song).
)";

// Filled by ParseArguments and read by Layout, CueSheet and TocSheet. After parsing, lengths has
// one entry per audio track, and levels, trackTitles and trackPerformers are never longer than it.
struct Options {
    std::string cuePath;
    // Sectors of each audio track from INDEX 01 on. For a song track, Layout replaces this with
    // the song's own length.
    std::vector<uint32_t> lengths;
    std::vector<double> levels; // dBFS
    // ParseDecibels accepts only 1 to 90 here, so 0 can only mean the option was not given.
    double hiss = 0;            // dB below the sine, 0 for none
    // Disc number of the first track. The other tracks follow it in order, so first + count - 1
    // must stay at or below 99.
    int firstTrack = 1;
    // Sectors of silence put before every track except the first.
    uint32_t pregap = 0;
    // Sectors of the trailing data track. 0 means no data track; any other value must be at least
    // 4.
    uint32_t dataTrack = 0;
    // Empty means main derives the name from the CUE's base name with .bin.
    std::string binName;
    bool toc = false;
    // CD-TEXT; empty texts are not written.
    std::string title;
    std::string performer;
    std::vector<std::string> trackTitles;
    std::vector<std::string> trackPerformers;
    bool nrg = false;
    std::string songForm;        // empty: the tone of TestDiscSignal.h
    std::vector<double> songBpm; // of each track in order, the last for the rest
    // Bars per section; --song's /BARS limits it to 1 to 64.
    int songBars = 8;
    // --song-extras: the audio track they are for (0: every one) and their list.
    std::vector<std::pair<int, std::string>> songExtras;
};

// Accepts only decimal digits, six at most, with an optional trailing 's' that multiplies by 75.
// For example, "30s" gives 30 * 75 = 2250 sectors and "150" gives 150. The six-digit cap keeps the
// largest value, 999999 * 75 = 74999925, inside uint32_t. Signs, spaces, fractions, a bare "s" and
// an empty text all throw.
uint32_t ParseLength(const std::string& text) {
    std::string digits = text;
    uint32_t factor = 1;
    if (!digits.empty() && digits.back() == 's') {
        digits.pop_back();
        factor = SectorsPerSecond;
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
        digits.size() > 6) {
        throw std::runtime_error("not a length: '" + text + "'");
    }
    // stoul cannot throw here: the text is nonempty, digits only and at most six long.
    return static_cast<uint32_t>(std::stoul(digits)) * factor;
}

// stod must consume the whole text, so "-6dB" and "" are both refused. The range test is written
// negated so that a NaN also fails it. The bounds in the message are cut to whole numbers.
double ParseDecibels(const std::string& text, double low, double high) {
    size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || !(value >= low && value <= high)) {
        throw std::runtime_error("not a number of decibels from " + std::to_string(int(low)) +
                                 " to " + std::to_string(int(high)) + ": '" + text + "'");
    }
    return value;
}

// Only unsigned digits, at most four, so stoi can neither overflow nor see a sign. The range is
// checked afterwards, and what names the option in both error messages.
int ParseCount(const std::string& text, int low, int high, const char* what) {
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        throw std::runtime_error(std::string("not a number for ") + what + ": '" + text + "'");
    }
    const int value = std::stoi(text);
    if (value < low || value > high) {
        throw std::runtime_error(std::string(what) + " must lie between " + std::to_string(low) +
                                 " and " + std::to_string(high));
    }
    return value;
}

// Sets the extras of a --song-extras list on recipe (drone: the track is a drone instead).
void ApplySongExtras(const std::string& list, TestSong::TSongRecipe& recipe, bool& drone) {
    // Splits on commas. An empty item between two commas becomes the empty key and is refused as
    // an unknown extra.
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        // Without '=', the key is the whole item and text stays empty.
        const auto equals = item.find('=');
        const std::string key = item.substr(0, equals);
        const std::string text = equals == std::string::npos ? "" : item.substr(equals + 1);
        // Seconds from 0 to 3600, written as one whole number. An empty text, as in "intro" with
        // no '=', makes stod throw, used stays 0, and this reports the full item.
        auto number = [&](const std::string& digits) {
            size_t used = 0;
            double value = -1;
            try {
                value = std::stod(digits, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != digits.size() || !(value >= 0 && value <= 3600))
                throw std::runtime_error("--song-extras: not a number of seconds in '" + item +
                                         "'");
            return value;
        };
        // fills and drone are flags only. "fills=1" does not match here and falls through to the
        // unknown-extra error.
        if (key == "fills" && equals == std::string::npos) {
            recipe.fills = true;
        } else if (key == "drone" && equals == std::string::npos) {
            drone = true;
        } else if (key == "intro") {
            recipe.intro = number(text);
        } else if (key == "pickup") {
            recipe.pickup = ParseCount(text, 1, 3, "--song-extras pickup");
        } else if (key == "break") {
            recipe.breakAt = ParseCount(text, 0, 99, "--song-extras break");
        } else if (key == "silence" && text.find('+') != std::string::npos) {
            const auto plus = text.find('+');
            recipe.silence.start = number(text.substr(0, plus));
            recipe.silence.end = recipe.silence.start + number(text.substr(plus + 1));
        } else if (key == "fade") {
            recipe.fadeOut = number(text);
        } else if (key == "applause-before") {
            recipe.applauseBefore = number(text);
        } else if (key == "applause-after") {
            recipe.applauseAfter = number(text);
        } else if (key == "length") {
            recipe.length = number(text);
        } else {
            throw std::runtime_error("--song-extras: unknown extra '" + item + "'");
        }
    }
}

// When an option is repeated, its last value wins, except for --track-title, --track-performer and
// --song-extras, which accumulate. --tracks and --length apply only when --lengths is absent. All
// cross-option checks run after the loop, so the order of options does not matter to them.
Options ParseArguments(int argc, char** argv) {
    Options options;
    int tracks = 3;
    uint32_t length = 150;
    bool explicitLengths = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument by advancing i, so a value that starts with '-' is never read as
        // an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::runtime_error(arg + " needs a value");
            }
            return argv[++i];
        };
        // Exits at once, so later bad arguments are never checked.
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            std::exit(0);
        } else if (arg == "--tracks") {
            tracks = ParseCount(value(), 1, 99, "--tracks");
        } else if (arg == "--length") {
            length = ParseLength(value());
        } else if (arg == "--lengths") {
            // Replaces any earlier list and decides the track count. An empty value leaves no
            // lengths, which later fails as "no tracks".
            std::stringstream list(value());
            std::string item;
            options.lengths.clear();
            while (std::getline(list, item, ',')) {
                options.lengths.push_back(ParseLength(item));
            }
            explicitLengths = true;
        } else if (arg == "--levels") {
            std::stringstream list(value());
            std::string item;
            options.levels.clear();
            while (std::getline(list, item, ',')) {
                options.levels.push_back(ParseDecibels(item, -90, 0));
            }
        } else if (arg == "--song") {
            const std::string text = value();
            const auto at = text.find('@');
            const auto slash = text.find('/');
            // invalid_argument and out_of_range, from stod, from MakeSong or from the throws here,
            // are logic_errors and all become the usage message below. ParseCount's runtime_error
            // for the bars is not caught and keeps its own text.
            try {
                if (at == std::string::npos || at == 0)
                    throw std::invalid_argument("");
                options.songForm = text.substr(0, at);
                // The tempo list is the text between '@' and '/', or up to the end when there is
                // no '/'. For example, "ABAB@120,90/4" gives form ABAB, tempos 120 and 90, and 4
                // bars.
                std::stringstream list(text.substr(
                    at + 1, slash == std::string::npos ? std::string::npos : slash - at - 1));
                std::string bpm;
                options.songBpm.clear();
                while (std::getline(list, bpm, ',')) {
                    size_t used = 0;
                    options.songBpm.push_back(std::stod(bpm, &used));
                    if (used != bpm.size())
                        throw std::invalid_argument("");
                    // Builds and discards a song for each tempo, so a form or tempo that MakeSong
                    // refuses with a logic_error is reported here, before any file is written.
                    TestSong::MakeSong(options.songForm, options.songBpm.back(), 1, 1);
                }
                if (options.songBpm.empty())
                    throw std::invalid_argument("");
                if (slash != std::string::npos)
                    options.songBars = ParseCount(text.substr(slash + 1), 1, 64, "--song bars");
            } catch (const std::logic_error&) {
                throw std::runtime_error("--song takes FORM@BPM[,BPM..][/BARS] (form of A-D, "
                                         "40-240 bpm), not '" +
                                         text + "'");
            }
        } else if (arg == "--song-extras") {
            const std::string text = value();
            const auto colon = text.find(':');
            int track = 0;
            if (colon != std::string::npos)
                track = ParseCount(text.substr(0, colon), 1, 99, "--song-extras track");
            const std::string list = colon == std::string::npos ? text : text.substr(colon + 1);
            // Checked here for its words; whether it fits the song, when the song is made.
            TestSong::TSongRecipe recipe;
            bool drone = false;
            ApplySongExtras(list, recipe, drone);
            // Kept as text together with its track, 0 for all. Layout applies these lists again
            // for each track, in the order given.
            options.songExtras.emplace_back(track, list);
        } else if (arg == "--hiss") {
            options.hiss = ParseDecibels(value(), 1, 90);
        } else if (arg == "--first-track") {
            options.firstTrack = ParseCount(value(), 1, 99, "--first-track");
        } else if (arg == "--pregap") {
            options.pregap = ParseLength(value());
        } else if (arg == "--data-track") {
            options.dataTrack = ParseLength(value());
        } else if (arg == "--bin") {
            options.binName = value();
        } else if (arg == "--title") {
            options.title = value();
        } else if (arg == "--performer") {
            options.performer = value();
        } else if (arg == "--track-title") {
            options.trackTitles.push_back(value());
        } else if (arg == "--track-performer") {
            options.trackPerformers.push_back(value());
        } else if (arg == "--toc") {
            options.toc = true;
        } else if (arg == "--nrg") {
            options.nrg = true;
        } else if (!arg.empty() && arg[0] == '-') {
            throw std::runtime_error("unknown option " + arg);
        } else if (options.cuePath.empty()) {
            options.cuePath = arg;
        } else {
            throw std::runtime_error("more than one output named");
        }
    }
    if (options.cuePath.empty()) {
        throw std::runtime_error("no output named");
    }
    // Checked after the loop, so --song may come after --song-extras.
    if (!options.songExtras.empty() && options.songForm.empty()) {
        throw std::runtime_error("--song-extras needs --song");
    }
    if (!explicitLengths) {
        // With no options this gives 3 tracks of 150 sectors.
        options.lengths.assign(static_cast<size_t>(tracks), length);
    }
    if (options.lengths.empty()) {
        throw std::runtime_error("no tracks");
    }
    // Applies to the parsed lengths even when --song later replaces them in Layout.
    for (uint32_t sectors : options.lengths) {
        if (sectors < 4) {
            throw std::runtime_error("a track must be at least 4 sectors long");
        }
    }
    // Counts the data track too. For example, --first-track 98 with two audio tracks ends at 99
    // and passes; adding --data-track would reach 100 and fail.
    const int count = static_cast<int>(options.lengths.size()) + (options.dataTrack > 0 ? 1 : 0);
    if (options.firstTrack + count - 1 > 99) {
        throw std::runtime_error("track numbers would pass 99");
    }
    // Fewer levels than tracks is allowed: the remaining tracks keep the default level.
    if (options.levels.size() > options.lengths.size()) {
        throw std::runtime_error("more levels than audio tracks");
    }
    if (options.trackTitles.size() > options.lengths.size() ||
        options.trackPerformers.size() > options.lengths.size()) {
        throw std::runtime_error("more track titles or performers than audio tracks");
    }
    // Both sheets write each text between double quotes on one line, so a quote or line break
    // inside it would break the line.
    std::vector<std::string> texts = {options.title, options.performer};
    texts.insert(texts.end(), options.trackTitles.begin(), options.trackTitles.end());
    texts.insert(texts.end(), options.trackPerformers.begin(), options.trackPerformers.end());
    for (const std::string& text : texts) {
        if (text.find_first_of("\"\n\r") != std::string::npos) {
            throw std::runtime_error("a CD-TEXT text may not hold a double quote or a line break");
        }
    }
    if (options.dataTrack > 0 && options.dataTrack < 4) {
        throw std::runtime_error("a track must be at least 4 sectors long");
    }
    return options;
}

// Minutes, seconds and frames at 75 frames a second. For example, 4500 sectors gives "01:00:00"
// and 160 gives "00:02:10".
std::string Msf(uint64_t sectors) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u",
                  static_cast<unsigned>(sectors / (60 * SectorsPerSecond)),
                  static_cast<unsigned>(sectors / SectorsPerSecond % 60),
                  static_cast<unsigned>(sectors % SectorsPerSecond));
    return text;
}

// Strips the extension only when the last dot comes after the last '/'. "out/disc.cue" gives
// "out/disc", while "v1.2/disc" stays whole. Only '/' counts as a separator.
std::string BaseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    return (dot != std::string::npos && (slash == std::string::npos || dot > slash))
               ? path.substr(0, dot)
               : path;
}

// Keeps the trailing '/', and is empty for a bare name, so FolderOf(p) + name always forms a path.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One track of the image as laid out in the data files.
struct Track {
    // firstTrack plus the track's index. Only the last track can be a data track.
    int number;
    bool data;
    std::string title;     // CD-TEXT, empty for none
    std::string performer; // CD-TEXT, empty for none
    uint64_t pregapStart;  // first sector of INDEX 00 (== start without pregap)
    uint64_t start;        // first sector of INDEX 01
    uint32_t sectors;      // sectors from INDEX 01 on
    // Layout sets amplitude only for tracks with a --levels entry; the others keep TLevel's
    // default.
    TestDiscSignal::TLevel level;
    std::shared_ptr<const TestSong::TSong> song; // its audio instead of the tone, when set
    double bpm = 0;                              // the song's tempo, 0 for a drone
};

// Gives tracks consecutive absolute sectors in one address space shared by every output file. For
// example, with lengths 150,150 and pregap 75, track 1 spans 0 to 150, and track 2 has pregapStart
// 150, start 225 and ends at 375.
std::vector<Track> Layout(const Options& options) {
    std::vector<Track> tracks;
    uint64_t sector = 0;
    const size_t count = options.lengths.size() + (options.dataTrack > 0 ? 1 : 0);
    for (size_t i = 0; i < count; ++i) {
        Track track;
        track.number = options.firstTrack + static_cast<int>(i);
        track.data = i >= options.lengths.size();
        track.pregapStart = sector;
        if (i > 0) {
            // No pregap before the first track, so its pregapStart equals its start.
            sector += options.pregap;
        }
        track.start = sector;
        track.sectors = track.data ? options.dataTrack : options.lengths[i];
        if (i < options.levels.size()) {
            // dBFS to peak: 32768 * 10^(dB/20). So -20 gives about 3277, -6.02 about 16384 and 0
            // gives 32768.
            track.level.amplitude = 32768 * std::pow(10.0, options.levels[i] / 20);
        }
        if (options.hiss > 0) {
            // Relative to this track's amplitude, whether that was set above or is the default.
            // For example, an amplitude of 16384 with --hiss 40 gives 163.84.
            track.level.hiss = track.level.amplitude * std::pow(10.0, -options.hiss / 20);
        }
        if (i < options.trackTitles.size()) {
            track.title = options.trackTitles[i];
        }
        if (i < options.trackPerformers.size()) {
            track.performer = options.trackPerformers[i];
        }
        if (!track.data && !options.songForm.empty()) {
            TestSong::TSongRecipe recipe;
            recipe.form = options.songForm;
            // Tempos go by track index; tracks beyond the list take the last one.
            recipe.bpm = options.songBpm[std::min(i, options.songBpm.size() - 1)];
            // Seeded by the disc number, so a different --first-track changes every song.
            recipe.seed = static_cast<uint64_t>(track.number);
            recipe.bars = options.songBars;
            bool drone = false;
            // Lists for all tracks and lists for this track (k counts audio tracks from 1) are
            // applied in their command-line order.
            for (const auto& [k, list] : options.songExtras) {
                if (k == 0 || k == static_cast<int>(i) + 1)
                    ApplySongExtras(list, recipe, drone);
            }
            // MakeSong's and MakeDrone's invalid_argument, for extras that do not fit the song, is
            // reported with the track's number.
            try {
                track.song = std::make_shared<const TestSong::TSong>(
                    drone ? TestSong::MakeDrone(recipe.length > 0 ? recipe.length : 60, recipe.seed)
                          : TestSong::MakeSong(recipe));
            } catch (const std::invalid_argument& e) {
                throw std::runtime_error("track " + std::to_string(track.number) + ": " + e.what());
            }
            track.bpm = drone ? 0 : recipe.bpm;
            // The song sets the length: its samples at 2 bytes each, rounded up to whole sectors.
            // For example, 1000 samples is 2000 bytes and gives 1 sector, whose tail WriteData
            // fills with zeros. This length bypasses the 4-sector check.
            track.sectors = static_cast<uint32_t>(
                (track.song->pcm.size() * 2 + TestDiscSignal::BytesPerSector - 1) /
                TestDiscSignal::BytesPerSector);
        }
        // The next track's pregap begins right after this track.
        sector += track.sectors;
        tracks.push_back(track);
    }
    return tracks;
}

// A data sector of mode 1: sync, header with its address, then zeros (no EDC/ECC: nothing here
// reads the data).
void DataSector(uint64_t sector, uint8_t* out) {
    std::memset(out, 0, TestDiscSignal::BytesPerSector);
    // Bytes 1 to 10 are 0xFF and bytes 0 and 11 stay zero: the 12-byte sync pattern.
    std::memset(out + 1, 0xFF, 10);
    // The header address counts the 150 sectors of the 2-second lead-in, so sector 0 is stamped
    // 00:02:00.
    const uint64_t address = sector + 150;
    // Packs two decimal digits into one byte; for example, 42 becomes 0x42.
    auto bcd = [](unsigned v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
    out[12] = bcd(static_cast<unsigned>(address / (60 * SectorsPerSecond)));
    out[13] = bcd(static_cast<unsigned>(address / SectorsPerSecond % 60));
    out[14] = bcd(static_cast<unsigned>(address % SectorsPerSecond));
    out[15] = 1;
}

// Writes the sectors of every track; audio samples little-endian, or big-endian when asked.
void WriteData(const std::string& path, const std::vector<Track>& tracks, bool bigEndian) {
    // Truncates any earlier file. The sectors are written in the order of tracks, so each file
    // offset divided by 2352 is that sector's position in Layout.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    }
    std::vector<uint8_t> buffer;
    // Each buffer holds at most 1000 sectors, about 2.35 MB, however long a track is.
    const size_t chunkSectors = 1000;
    for (const Track& track : tracks) {
        const uint64_t pregapBytes =
            (track.start - track.pregapStart) * TestDiscSignal::BytesPerSector;
        // The whole pregap is written as silence in one piece.
        buffer.assign(pregapBytes, 0);
        out.write(reinterpret_cast<const char*>(buffer.data()),
                  static_cast<std::streamsize>(buffer.size()));
        for (uint64_t done = 0; done < track.sectors; done += chunkSectors) {
            const uint64_t sectors = std::min<uint64_t>(chunkSectors, track.sectors - done);
            buffer.resize(sectors * TestDiscSignal::BytesPerSector);
            if (track.data) {
                for (uint64_t s = 0; s < sectors; ++s) {
                    DataSector(track.start + done + s,
                               buffer.data() + s * TestDiscSignal::BytesPerSector);
                }
            } else if (track.song) {
                // The song's samples, little-endian, then silence to the sector's end.
                const std::vector<int16_t>& pcm = track.song->pcm;
                // 2352 bytes per sector is 1176 samples, so the second chunk starts at sample
                // 1176000.
                const size_t first = done * TestDiscSignal::BytesPerSector / 2;
                for (size_t b = 0; b < buffer.size() / 2; ++b) {
                    // Samples past the song's end become silence, filling out its last sector.
                    const auto v =
                        static_cast<uint16_t>(first + b < pcm.size() ? pcm[first + b] : int16_t{0});
                    buffer[2 * b] = static_cast<uint8_t>(v & 0xFF);
                    buffer[2 * b + 1] = static_cast<uint8_t>(v >> 8);
                }
                if (bigEndian) {
                    for (size_t b = 0; b + 1 < buffer.size(); b += 2) {
                        std::swap(buffer[b], buffer[b + 1]);
                    }
                }
            } else {
                // Passes the chunk's byte offset from the track's INDEX 01 together with the track
                // number and level.
                TestDiscSignal::Fill(track.number, done * TestDiscSignal::BytesPerSector,
                                     buffer.data(), buffer.size(), track.level);
                if (bigEndian) {
                    for (size_t b = 0; b + 1 < buffer.size(); b += 2) {
                        std::swap(buffer[b], buffer[b + 1]);
                    }
                }
            }
            out.write(reinterpret_cast<const char*>(buffer.data()),
                      static_cast<std::streamsize>(buffer.size()));
        }
    }
    // Closing flushes first, so a failed final flush or any earlier failed write is caught by the
    // check below.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    std::cout << path << "\n";
}

void WriteText(const std::string& path, const std::string& text) {
    // Opened in text mode without a prior check. A failed open or write shows only after close,
    // when the stream is checked.
    std::ofstream out(path, std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    std::cout << path << "\n";
}

// A cue sheet's TITLE and PERFORMER lines for the texts that are set.
void CueText(std::ostringstream& cue, const char* indent, const std::string& title,
             const std::string& performer) {
    if (!title.empty()) {
        cue << indent << "TITLE \"" << title << "\"\n";
    }
    if (!performer.empty()) {
        cue << indent << "PERFORMER \"" << performer << "\"\n";
    }
}

// A cdrdao CD_TEXT block in language 0 for the texts that are set. The disc's block, written
// whenever any text is, also maps language 0 to English; a track's only when it has a text.
void TocText(std::ostringstream& toc, bool disc, const std::string& title,
             const std::string& performer) {
    // A track with no text gets no block. The disc block is written whenever TocSheet asks for it,
    // even with an empty title and performer.
    if (!disc && title.empty() && performer.empty()) {
        return;
    }
    toc << "CD_TEXT {\n";
    if (disc) {
        // On one line: libcdio's TOC reader passes over the rest of a LANGUAGE_MAP line only.
        toc << "  LANGUAGE_MAP { 0 : EN }\n";
    }
    toc << "  LANGUAGE 0 {\n";
    if (!title.empty()) {
        toc << "    TITLE \"" << title << "\"\n";
    }
    if (!performer.empty()) {
        toc << "    PERFORMER \"" << performer << "\"\n";
    }
    toc << "  }\n}\n";
}

std::string CueSheet(const Options& options, const std::vector<Track>& tracks,
                     const std::string& binName) {
    // One FILE line covers all tracks, so each INDEX is the track's absolute position in the BIN.
    // In the Layout example, track 2 gets INDEX 00 00:02:00 and INDEX 01 00:03:00.
    std::ostringstream cue;
    CueText(cue, "", options.title, options.performer);
    cue << "FILE \"" << binName << "\" BINARY\n";
    for (const Track& track : tracks) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d", track.number);
        // Track numbers are two digits wide, as in "TRACK 03 AUDIO".
        cue << "  TRACK " << number << (track.data ? " MODE1/2352\n" : " AUDIO\n");
        CueText(cue, "    ", track.title, track.performer);
        if (track.pregapStart != track.start) {
            cue << "    INDEX 00 " << Msf(track.pregapStart) << "\n";
        }
        cue << "    INDEX 01 " << Msf(track.start) << "\n";
    }
    return cue.str();
}

std::string TocSheet(const Options& options, const std::vector<Track>& tracks,
                     const std::string& dataName) {
    std::ostringstream toc;
    // Only the last track can be a data track, so testing it covers the whole disc.
    const bool anyData = tracks.back().data;
    toc << (anyData ? "CD_ROM\n" : "CD_DA\n");
    // The disc block also goes out when only track texts are set; it then carries just the
    // language map.
    const bool anyText = !options.title.empty() || !options.performer.empty() ||
                         !options.trackTitles.empty() || !options.trackPerformers.empty();
    if (anyText) {
        TocText(toc, true, options.title, options.performer);
    }
    for (const Track& track : tracks) {
        const uint64_t pregap = track.start - track.pregapStart;
        const uint64_t sectors = pregap + track.sectors;
        toc << "\n";
        // Every track names its stretch of the one data file by start and length, the data
        // track too (as a raw track), so each file offset is also the sector's disc address.
        toc << (track.data ? "TRACK MODE1_RAW\n" : "TRACK AUDIO\n");
        TocText(toc, false, track.title, track.performer);
        // The stretch starts at the pregap and covers pregap plus track, and START marks INDEX 01
        // inside it. In the Layout example, track 2 gets FILE 00:02:00 00:03:00, then START
        // 00:01:00.
        toc << "FILE \"" << dataName << "\" " << Msf(track.pregapStart) << " " << Msf(sectors)
            << "\n";
        if (pregap > 0) {
            toc << "START " << Msf(pregap) << "\n";
        }
    }
    return toc.str();
}

// Writes the low bytes of value, most significant first. For example, 2352 in 2 bytes is 0x09
// 0x30.
void PutBe(std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

// Writes id as given, then the body's size as 4 big-endian bytes, then the body itself.
void PutChunk(std::string& out, const char* id, const std::string& body) {
    out += id;
    PutBe(out, body.size(), 4);
    out += body;
}

// Appends a Nero image's chunk chain and footer to the image data at path: a cue sheet (CUEX),
// the DAO track list (DAOX), one session (SINF), the media type (MTYP), END! and the version 2
// footer.
void AppendNrgChunks(const std::string& path, const std::vector<Track>& tracks) {
    constexpr uint64_t Sector = TestDiscSignal::BytesPerSector;
    // Where the track data ends: the size of the file WriteData wrote, and so the offset at which
    // this chain is appended.
    const uint64_t chainStart = (tracks.back().start + tracks.back().sectors) * Sector;
    auto bcd = [](unsigned v) { return static_cast<char>((v / 10) << 4 | (v % 10)); };
    std::string cues;
    // Each entry is 8 bytes: control, BCD track (0xAA passes through unchanged), BCD index, a zero
    // byte, and the LBA as 4 big-endian bytes in two's complement.
    auto cue = [&](char control, unsigned track, unsigned index, int64_t lba) {
        cues += control;
        cues += track == 0xAA ? static_cast<char>(0xAA) : bcd(track);
        cues += bcd(index);
        cues += '\0';
        PutBe(cues, static_cast<uint32_t>(static_cast<int32_t>(lba)), 4);
    };
    // The first entry is at LBA -150, two seconds before sector 0.
    cue(0x01, 0, 0, -150);
    for (const Track& track : tracks) {
        const char control = track.data ? 0x41 : 0x01;
        cue(control, static_cast<unsigned>(track.number), 0,
            static_cast<int64_t>(track.pregapStart) - (track.pregapStart == track.start ? 150 : 0));
        cue(control, static_cast<unsigned>(track.number), 1, static_cast<int64_t>(track.start));
    }
    // The lead-out entry is at the first sector after the last track.
    cue(0x01, 0xAA, 1, static_cast<int64_t>(chainStart / Sector));

    std::string dao;
    PutBe(dao, 0, 4); // the chunk's size, little-endian in Nero's own files; not read
    // Zero bytes, then the first and last track numbers.
    dao += std::string(13 + 3, '\0');
    dao += static_cast<char>(tracks.front().number);
    dao += static_cast<char>(tracks.back().number);
    // Each entry is 42 bytes: 12 zero bytes, the sector size, a byte of 0x01 for data or 0x07 for
    // audio, 3 zero bytes, then the byte offsets of the pregap, of INDEX 01 and of the track's
    // end.
    for (const Track& track : tracks) {
        dao += std::string(12, '\0');
        PutBe(dao, Sector, 2);
        dao += track.data ? '\x01' : '\x07';
        dao += std::string(3, '\0');
        PutBe(dao, track.pregapStart * Sector, 8);
        PutBe(dao, track.start * Sector, 8);
        PutBe(dao, (track.start + track.sectors) * Sector, 8);
    }
    std::string chain;
    PutChunk(chain, "CUEX", cues);
    PutChunk(chain, "DAOX", dao);
    std::string value;
    // The session's track count, data track included.
    PutBe(value, tracks.size(), 4);
    PutChunk(chain, "SINF", value);
    value.clear();
    PutBe(value, 1, 4);
    PutChunk(chain, "MTYP", value);
    PutChunk(chain, "END!", "");
    // The footer records where the chain begins, so it can be found from the file's end.
    chain += "NER5";
    PutBe(chain, chainStart, 8);
    // Appends, so the track data that WriteData wrote stays in front of the chain.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << chain;
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Options options = ParseArguments(argc, argv);
        // Layout may fail on a song's extras, so every check is done before any file is created.
        const std::vector<Track> tracks = Layout(options);
        // These song lines are printed before the lines naming the written files.
        for (const Track& track : tracks) {
            if (track.song) {
                std::cout << "track " << track.number << ": B at";
                for (double start : track.song->chorusStarts) {
                    char text[32];
                    std::snprintf(text, sizeof text, " %.3f", start);
                    std::cout << text;
                }
                std::cout << " s\n";
                char text[96];
                // A drone has bpm 0, and a song without downbeats also prints "no beat".
                if (track.bpm > 0 && !track.song->downbeats.empty())
                    std::snprintf(text, sizeof text, "track %d: %g bpm, first downbeat at %.3f s\n",
                                  track.number, track.bpm, track.song->downbeats.front());
                else
                    std::snprintf(text, sizeof text, "track %d: no beat\n", track.number);
                std::cout << text;
            }
        }
        const std::string base = BaseOf(options.cuePath);
        const std::string binName =
            options.binName.empty() ? NameOf(base) + ".bin" : options.binName;
        // The BIN goes into the CUE's folder, but the CUE names it without a folder, so the two
        // must stay side by side.
        WriteData(FolderOf(options.cuePath) + binName, tracks, false);
        WriteText(options.cuePath, CueSheet(options, tracks, binName));
        if (options.toc) {
            const std::string dataName = NameOf(base) + ".cdr";
            // The .cdr holds the same sectors with each 16-bit sample byte-swapped, so the TOC's
            // MSF ranges match the BIN's layout.
            WriteData(FolderOf(options.cuePath) + dataName, tracks, true);
            WriteText(base + ".toc", TocSheet(options, tracks, dataName));
        }
        if (options.nrg) {
            // Written little-endian, like the BIN; the chunks must be appended only after it.
            WriteData(base + ".nrg", tracks, false);
            AppendNrgChunks(base + ".nrg", tracks);
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "make-test-disc: " << e.what() << "\n(try --help)\n";
        // Every parse, layout or write error ends here with exit status 2.
        return 2;
    }
}

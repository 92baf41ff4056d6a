#include "cli/CliOptions.h"

#include "job/IntroChoices.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

TCliOptions::TCliOptions() : name(DefaultWorkName), offset(DefaultSecBegin), length(DefaultSecLen) {
    compression.bitrate = DefaultBitrate;
}

namespace {

// "64 80 96 ... 320"
std::string BitrateList() {
    std::string list;
    for (uint32_t k : Bitrates) {
        if (!list.empty())
            list += ' ';
        list += std::to_string(k);
    }
    return list;
}

int32_t WholeNumber(const std::string& option, const std::string& text, int32_t low, int32_t high) {
    int32_t value = 0;
    bool digitsOnly = !text.empty() && std::all_of(text.begin(), text.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
    if (!digitsOnly || !TryStrToInt(text, value) || value < low || value > high)
        throw ECliUsage(option + " takes a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high) + ", not '" + text + "'");
    return value;
}

// A decimal number such as -23 or -23.5, within [low, high].
double Decimal(const std::string& option, const std::string& text, double low, double high) {
    const bool plain =
        !text.empty() && text.find_first_not_of("+-.0123456789") == std::string::npos;
    char* end = nullptr;
    const double value = plain ? std::strtod(text.c_str(), &end) : 0;
    if (!plain || end != text.c_str() + text.size() || !(value >= low && value <= high)) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", low, high);
        throw ECliUsage(option + " takes a number from " + range + ", not '" + text + "'");
    }
    return value;
}

} // namespace

TCliOptions ParseCliOptions(const std::vector<std::string>& args) {
    TCliOptions o;
    bool bitrateGiven = false;
    bool vbrGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool hasValue = false;
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasValue = true;
            }
        }
        auto next = [&]() -> std::string {
            if (hasValue)
                return value;
            if (i + 1 >= args.size())
                throw ECliUsage(arg + " needs a value");
            return args[++i];
        };
        if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--list-drives") {
            o.listDrives = true;
        } else if (arg == "-q" || arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--paranoia") {
            o.paranoia = true;
        } else if (arg == "--eject") {
            o.eject = true;
        } else if (arg == "--no-tags") {
            o.tags = false;
        } else if (arg == "--cue") {
            o.cueSheet = true;
        } else if (arg == "--name-from-disc") {
            o.nameFromDisc = true;
        } else if (arg == "--lookup") {
            o.lookUpTitles = true;
        } else if (arg == "--drive") {
            o.drive = WholeNumber(arg, next(), 0, 1000);
            o.driveGiven = true;
        } else if (arg == "--image") {
            const std::string path = next();
            if (path.empty())
                throw ECliUsage("--image needs a file name");
            o.images.push_back(path);
        } else if (arg == "--folder") {
            o.folder = next();
            if (o.folder.empty())
                throw ECliUsage("--folder needs a folder name");
        } else if (arg == "--name") {
            o.name = next();
            if (o.name.empty())
                throw ECliUsage("--name is empty: it takes a file name");
            if (o.name.find(PathDelim) != std::string::npos)
                throw ECliUsage("--name takes a file name without folders");
        } else if (arg == "--offset") {
            o.offset = WholeNumber(arg, next(), MinSeconds, MaxSeconds);
        } else if (arg == "--length") {
            o.length = WholeNumber(arg, next(), MinSeconds, MaxSeconds);
        } else if (arg == "--bitrate") {
            const std::string text = next();
            int32_t k = 0;
            if (!TryStrToInt(text, k) || std::find(Bitrates.begin(), Bitrates.end(),
                                                   static_cast<uint32_t>(k)) == Bitrates.end())
                throw ECliUsage("--bitrate takes one of " + BitrateList() + ", not '" + text + "'");
            o.compression.bitrate = static_cast<uint32_t>(k);
            bitrateGiven = true;
        } else if (arg == "--vbr") {
            o.compression.vbrQuality = WholeNumber(arg, next(), 0, MaxVbrQuality);
            o.compression.vbr = true;
            vbrGiven = true;
        } else if (arg == "--normalize") {
            o.effects.normalize = true;
        } else if (arg == "--loudness-target") {
            o.effects.loudnessTarget =
                Decimal(arg, next(), audio::MinLoudnessTarget, audio::MaxLoudnessTarget);
            o.effects.normalize = true;
        } else if (arg == "--fade-in") {
            o.effects.fadeInMs = WholeNumber(arg, next(), 0, audio::MaxFadeMs);
        } else if (arg == "--fade-out") {
            o.effects.fadeOutMs = WholeNumber(arg, next(), 0, audio::MaxFadeMs);
        } else if (arg == "--start") {
            const std::string text = next();
            const auto mode = audio::ParseStartMode(text);
            if (!mode)
                throw ECliUsage("--start takes offset, sound or auto, not '" + text + "'");
            o.startMode = *mode;
        } else {
            throw ECliUsage("unknown argument '" + args[i] + "'");
        }
    }
    if (bitrateGiven && vbrGiven)
        throw ECliUsage("--bitrate and --vbr exclude each other");
    return o;
}

std::string CliUsage() {
    auto Num = [](double v) { return std::to_string(static_cast<int>(v)); };
    const std::string bitrates = BitrateList();
    // The list breaks before its last entry, which goes on the next line with the default.
    const size_t lastBreak = bitrates.rfind(' ');
    return std::string("Usage: vozodaz-cli [options]\n"
                       "Makes an intro of an audio CD: a segment of every track, joined in track "
                       "order\nand compressed to one MP3 file.\n"
                       "\n"
                       "  --list-drives     list the drives and exit: number, description, and "
                       "state with\n"
                       "                    the reason a drive has no disc to read, separated by "
                       "tabs\n"
                       "  --drive N         drive number from --list-drives (default 0)\n"
                       "  --image FILE      add a disc image (.cue, .toc, .nrg) as a drive and use "
                       "it\n"
                       "  --paranoia        read disc images through paranoia, as a drive is read\n"
                       "                    (for testing); drives are always read that way\n"
                       "  --folder DIR      folder of the result, created when missing (default: "
                       ".)\n") +
           "  --name NAME       base name of the result (default: " + DefaultWorkName + ")\n" +
           "  --offset S        seconds skipped at the start of every track, " +
           std::to_string(MinSeconds) + "-" + std::to_string(MaxSeconds) + " (default " +
           std::to_string(DefaultSecBegin) + ")\n" +
           "  --length S        seconds taken from every track, " + std::to_string(MinSeconds) +
           "-" + std::to_string(MaxSeconds) + " (default " + std::to_string(DefaultSecLen) + ")\n" +
           "  --bitrate K       constant bitrate in kbit/s: " + bitrates.substr(0, lastBreak) +
           "\n" + "                    " + bitrates.substr(lastBreak + 1) + " (default " +
           std::to_string(DefaultBitrate) + ")\n" +
           "  --vbr Q           variable bitrate quality, 0 (best) to " +
           std::to_string(MaxVbrQuality) + " (smallest)\n" +
           "  --start MODE      where every segment starts: offset (at --offset, the "
           "default),\n"
           "                    sound (where the track becomes audible, at or after --offset)\n"
           "                    or auto (the part that stands for the track best; reads whole\n"
           "                    tracks, which on a drive takes the time of the whole disc)\n"
           "  --normalize       bring every segment to one loudness, peaks at most -1 dBTP\n"
           "  --loudness-target LUFS\n"
           "                    LUFS of --normalize (implies it), " +
           Num(audio::MinLoudnessTarget) + " to " + Num(audio::MaxLoudnessTarget) + " (default " +
           Num(audio::DefaultLoudnessTarget) + ")\n" +
           "  --fade-in MS      fade every segment in over MS milliseconds (default 0: none)\n"
           "  --fade-out MS     fade every segment out over MS milliseconds (default 0: none)\n"
           "  --eject           open the drive's tray when the intro is done (not after a\n"
           "                    failure or a cancel)\n" +
           "  --name-from-disc  name the result \"<performer> - <album> (intro)\" after the\n"
           "                    disc's CD-TEXT, or the titles of --lookup, when they give a\n"
           "                    title (else --name)\n"
           "  --lookup          take the titles the CD-TEXT lacks from MusicBrainz, for the\n"
           "                    tag, the cue sheet and --name-from-disc (sends the service\n"
           "                    the disc ID while the tracks are read)\n"
           "  --cue             also write a cue sheet beside the MP3, a track per segment\n"
           "  --no-tags         no ID3v2 tag, chapters or Info frame: the bare MP3 stream\n"
           "  -q, --quiet       print nothing but errors\n"
           "  -h, --help        show this help\n"
           "      --version     show the version\n"
           "\n"
           "Progress goes to stderr; on success the last line on stdout is the MP3 file.\n"
           "Ctrl-C (or SIGTERM, SIGHUP) cancels: nothing is written, and an earlier MP3 of\n"
           "the same name stays as it was. Warnings (tracks skipped or cut) go to stderr.\n"
           "Exit status: 0 done, 1 failed, 2 usage error, 128 + the signal when cancelled\n"
           "(130 for Ctrl-C).\n"
           "Disc images can also be listed through VOZODAZ_DISC_IMAGES (paths separated by "
           "':').\n"
           "--lookup asks VOZODAZ_MUSICBRAINZ_URL (default https://musicbrainz.org) and\n"
           "keeps its answers in $XDG_CACHE_HOME/vozodaz.\n";
}

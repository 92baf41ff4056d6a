#include "cli/CliOptions.h"

#include "job/IntroChoices.h"
#include "job/IntroTotal.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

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

// "mp3, opus, aac, flac or vorbis"
std::string FormatList() {
    std::string list;
    for (size_t i = 0; i < IntroFormats.size(); ++i)
        list += std::string(i == 0                         ? ""
                            : i + 1 == IntroFormats.size() ? " or "
                                                           : ", ") +
                IntroFormatName(IntroFormats[i]);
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

// The most processes a batch runs at once.
constexpr int32_t MaxBatchJobs = 64;

// The highest track number a disc can have.
constexpr int MaxTrack = 99;

// Digits only, as a number up to max; nullopt otherwise.
std::optional<int64_t> Digits(const std::string& text, int64_t max) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int64_t value = std::stoll(text);
    return value <= max ? std::optional<int64_t>(value) : std::nullopt;
}

// "S", "S.fff", "M:SS" or "M:SS.fff" (1-3 decimals) as milliseconds; nullopt if malformed.
std::optional<int64_t> Milliseconds(const std::string& text, bool minutesAllowed) {
    std::string whole = text;
    int64_t millis = 0;
    if (const size_t dot = text.find('.'); dot != std::string::npos) {
        const std::string fraction = text.substr(dot + 1);
        const auto f = Digits(fraction, 999);
        if (!f || fraction.size() > 3)
            return std::nullopt;
        millis = *f;
        for (size_t k = fraction.size(); k < 3; ++k)
            millis *= 10;
        whole = text.substr(0, dot);
    }
    int64_t minutes = 0;
    const size_t colon = minutesAllowed ? whole.find(':') : std::string::npos;
    if (colon != std::string::npos) {
        const auto m = Digits(whole.substr(0, colon), 999);
        whole = whole.substr(colon + 1);
        if (!m || whole.size() != 2)
            return std::nullopt;
        minutes = *m;
    }
    const auto seconds = Digits(whole, colon != std::string::npos ? 59 : 99999);
    if (!seconds)
        return std::nullopt;
    return (minutes * 60 + *seconds) * 1000 + millis;
}

// Milliseconds as whole sample frames (of 44100 a second), rounded down.
int64_t FramesOf(int64_t milliseconds) {
    return milliseconds * 441 / 10;
}

// "1-3,5,8-": ranges of track numbers from 1, the last one possibly open to the disc's end.
std::vector<TTrackPlan> TrackList(const std::string& text) {
    auto bad = [&] {
        return ECliUsage("--tracks takes track numbers and ranges such as 1-3,5,8-, not '" + text +
                         "'");
    };
    std::vector<TTrackPlan> plan;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        const std::string item =
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const size_t dash = item.find('-');
        const auto first = Digits(item.substr(0, dash), MaxTrack);
        if (!first || *first < 1)
            throw bad();
        TTrackPlan entry;
        entry.first = static_cast<int>(*first);
        entry.last = entry.first;
        if (dash != std::string::npos) {
            const std::string end = item.substr(dash + 1);
            const auto last = end.empty() ? std::optional<int64_t>(0) : Digits(end, MaxTrack);
            if (!last || (*last != 0 && *last < *first) || (!end.empty() && *last == 0))
                throw bad();
            entry.last = static_cast<int>(*last);
        }
        plan.push_back(entry);
        if (comma == std::string::npos)
            return plan;
        from = comma + 1;
    }
}

// "N=START[+LENGTH]": track N's own start and, optionally, its own length in seconds.
TTrackPlan TrackStart(const std::string& text) {
    auto bad = [&] {
        return ECliUsage("--at takes TRACK=START[+SECONDS], START as ss, mm:ss or mm:ss.fff, "
                         "SECONDS from 0.001 to " +
                         std::to_string(MaxSeconds) + ", not '" + text + "'");
    };
    const size_t eq = text.find('=');
    if (eq == std::string::npos)
        throw bad();
    const auto track = Digits(text.substr(0, eq), MaxTrack);
    if (!track || *track < 1)
        throw bad();
    const std::string rest = text.substr(eq + 1);
    const size_t plus = rest.find('+');
    const auto start = Milliseconds(rest.substr(0, plus), true);
    if (!start)
        throw bad();
    TTrackPlan entry;
    entry.first = entry.last = static_cast<int>(*track);
    entry.startFrame = FramesOf(*start);
    if (plus != std::string::npos) {
        const auto length = Milliseconds(rest.substr(plus + 1), false);
        if (!length || *length == 0 || *length > int64_t{MaxSeconds} * 1000)
            throw bad();
        entry.frames = FramesOf(*length);
    }
    return entry;
}

// The plan of --tracks (every track when not given) and --at, whose tracks must be taken.
std::optional<std::vector<TTrackPlan>>
TrackPlanOf(const std::optional<std::vector<TTrackPlan>>& tracks,
            const std::vector<TTrackPlan>& starts) {
    if (!tracks && starts.empty())
        return std::nullopt;
    std::vector<TTrackPlan> plan = tracks.value_or(std::vector<TTrackPlan>{TTrackPlan{}});
    for (size_t i = 0; i < starts.size(); ++i) {
        const int n = starts[i].first;
        for (size_t j = 0; j < i; ++j)
            if (starts[j].first == n)
                throw ECliUsage("--at gives track " + std::to_string(n) + " twice");
        const bool taken = std::any_of(plan.begin(), plan.end(), [n](const TTrackPlan& e) {
            return e.first <= n && (e.last == 0 || n <= e.last);
        });
        if (!taken)
            throw ECliUsage("--at names track " + std::to_string(n) +
                            ", which --tracks leaves out");
    }
    plan.insert(plan.end(), starts.begin(), starts.end());
    return plan;
}

} // namespace

TCliOptions ParseCliOptions(const std::vector<std::string>& args) {
    TCliOptions o;
    bool bitrateGiven = false;
    bool vbrGiven = false;
    bool noCover = false;
    bool nameGiven = false;
    bool lengthGiven = false;
    bool totalGiven = false;
    std::optional<std::vector<TTrackPlan>> tracks;
    std::vector<TTrackPlan> starts;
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
        } else if (arg == "--cover") {
            o.coverFile = next();
            if (o.coverFile.empty())
                throw ECliUsage("--cover needs a file name");
            o.cover = TCoverSource::File;
        } else if (arg == "--no-cover") {
            noCover = true;
        } else if (arg == "--format") {
            const std::string text = next();
            const auto format = ParseIntroFormat(text);
            if (!format)
                throw ECliUsage("--format takes " + FormatList() + ", not '" + text + "'");
            o.format = *format;
        } else if (arg == "--video") {
            const std::string text = next();
            const auto shape = ParseVideoShape(text);
            if (!shape || *shape == TVideoShape::None)
                throw ECliUsage("--video takes wide, square or vertical, not '" + text + "'");
            o.video = *shape;
        } else if (arg == "--batch") {
            o.batch = next();
            if (o.batch.empty())
                throw ECliUsage("--batch needs a list file or a folder of disc images");
        } else if (arg == "--jobs") {
            o.jobs = WholeNumber(arg, next(), 1, MaxBatchJobs);
        } else if (arg == "--disc-name") {
            o.discName = true;
        } else if (arg == "--skip-made") {
            o.skipMade = true;
        } else if (arg == "--each-disc") {
            o.eachDisc = true;
        } else if (arg == "--previews") {
            o.previews = true;
        } else if (arg == "--page") {
            o.page = true;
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
            nameGiven = true;
            if (o.name.empty())
                throw ECliUsage("--name is empty: it takes a file name");
            if (o.name.find(PathDelim) != std::string::npos)
                throw ECliUsage("--name takes a file name without folders");
        } else if (arg == "--offset") {
            o.offset = WholeNumber(arg, next(), MinSeconds, MaxSeconds);
        } else if (arg == "--length") {
            o.length = WholeNumber(arg, next(), MinSeconds, MaxSeconds);
            lengthGiven = true;
        } else if (arg == "--total") {
            o.totalSeconds = WholeNumber(arg, next(), 0, IntroLimits::MaxTotalSeconds);
            totalGiven = true;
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
            const std::string text = next();
            const auto preset =
                std::find_if(LoudnessPresets.begin(), LoudnessPresets.end(),
                             [&](const TLoudnessPreset& p) { return text == p.word; });
            o.effects.loudnessTarget = preset != LoudnessPresets.end()
                                           ? preset->lufs
                                           : Decimal(arg, text, IntroLimits::MinLoudnessTarget,
                                                     IntroLimits::MaxLoudnessTarget);
            o.effects.normalize = true;
        } else if (arg == "--fade-in") {
            o.effects.fadeInMs = WholeNumber(arg, next(), 0, IntroLimits::MaxFadeMs);
        } else if (arg == "--fade-out") {
            o.effects.fadeOutMs = WholeNumber(arg, next(), 0, IntroLimits::MaxFadeMs);
        } else if (arg == "--crossfade") {
            o.crossfadeMs = WholeNumber(arg, next(), 0, IntroLimits::MaxCrossfadeMs);
        } else if (arg == "--start") {
            const std::string text = next();
            const auto mode = audio::ParseStartMode(text);
            if (!mode)
                throw ECliUsage("--start takes offset, sound, auto or chorus, not '" + text + "'");
            o.startMode = *mode;
        } else if (arg == "--tracks") {
            tracks = TrackList(next());
        } else if (arg == "--at") {
            starts.push_back(TrackStart(next()));
        } else {
            throw ECliUsage("unknown argument '" + args[i] + "'");
        }
    }
    if (bitrateGiven && vbrGiven)
        throw ECliUsage("--bitrate and --vbr exclude each other");
    if (lengthGiven && totalGiven)
        throw ECliUsage("--length and --total exclude each other");
    if (!o.batch.empty()) {
        // Each disc of a batch is its own image, named after itself.
        for (const auto& [given, option] :
             {std::pair{!o.images.empty(), "--image"}, std::pair{o.driveGiven, "--drive"},
              std::pair{nameGiven, "--name"}, std::pair{o.nameFromDisc, "--name-from-disc"},
              std::pair{o.listDrives, "--list-drives"}, std::pair{o.eject, "--eject"},
              std::pair{o.discName, "--disc-name"}, std::pair{o.skipMade, "--skip-made"},
              std::pair{o.eachDisc, "--each-disc"}})
            if (given)
                throw ECliUsage(std::string("--batch and ") + option + " exclude each other");
    } else if (o.jobs != 0) {
        throw ECliUsage("--jobs needs --batch");
    }
    if (o.eachDisc)
        for (const auto& [given, option] :
             {std::pair{nameGiven, "--name"}, std::pair{o.nameFromDisc, "--name-from-disc"},
              std::pair{o.eject, "--eject"}, std::pair{o.skipMade, "--skip-made"},
              std::pair{o.discName, "--disc-name"}, std::pair{o.listDrives, "--list-drives"}})
            if (given)
                throw ECliUsage(std::string("--each-disc and ") + option + " exclude each other");
    if (o.skipMade && o.images.size() != 1)
        throw ECliUsage("--skip-made needs one --image (a --batch skips by itself)");
    if (noCover && o.cover == TCoverSource::File)
        throw ECliUsage("--cover and --no-cover exclude each other");
    if (o.lookUpTitles && !noCover && o.cover == TCoverSource::None)
        o.cover = TCoverSource::Internet;
    o.trackPlan = TrackPlanOf(tracks, starts);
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
                       "tabs;\n"
                       "                    a drive that has not answered within a second is "
                       "listed as\n"
                       "                    not ready\n"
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
           "  --total S         the intro's whole length in seconds, 0-" +
           std::to_string(IntroLimits::MaxTotalSeconds) + " (default 0: none;\n" +
           "                    excludes --length): the tracks share it evenly, to the sample,\n"
           "                    the overlaps of --crossfade counted; a track too short for its\n"
           "                    share gives what it has and the others take up the rest, and\n"
           "                    a track with its own length (--at) keeps it. A total that gives\n"
           "                    a segment under " +
           std::to_string(MinTotalShareSeconds) + " s is refused\n" +
           "  --bitrate K       constant bitrate in kbit/s: " + bitrates.substr(0, lastBreak) +
           "\n" + "                    " + bitrates.substr(lastBreak + 1) + " (default " +
           std::to_string(DefaultBitrate) + ")\n" +
           "  --vbr Q           variable bitrate quality, 0 (best) to " +
           std::to_string(MaxVbrQuality) + " (smallest)\n" +
           "  --format F        the file's format: mp3 (the default), opus (Ogg Opus, .opus),\n"
           "                    aac (.m4a), flac (lossless, .flac) or vorbis (Ogg Vorbis, .ogg);\n"
           "                    the bitrate or VBR step maps to each codec's setting (flac\n"
           "                    is lossless and ignores it)\n"
           "  --start MODE      where every segment starts: offset (at --offset, the "
           "default),\n"
           "                    sound (where the track becomes audible, at or after --offset)\n"
           "                    auto (the part that stands for the track best) or chorus (the\n"
           "                    start of the track's most repeated section; a track with no\n"
           "                    clear repetition takes auto's part); auto and chorus read\n"
           "                    whole tracks, which on a drive takes the whole disc's time,\n"
           "                    and cut on the bar (a downbeat to a bar's end, clear of\n"
           "                    applause, fades and silences; with --crossfade, joins on the\n"
           "                    beat)\n"
           "  --tracks LIST     the tracks to take, numbered from 1: 1-3,5,8- (8- runs to the\n"
           "                    last track; default: every track)\n"
           "  --at N=START[+S]  track N starts at START (ss, mm:ss or mm:ss.fff) rather than\n"
           "                    where --offset and --start say, and with +S takes S seconds\n"
           "                    (decimals allowed, at most " +
           std::to_string(MaxSeconds) + ") rather than --length; repeatable\n" +
           "  --normalize       bring every segment to one loudness, peaks at most -1 dBTP\n"
           "  --loudness-target LUFS\n"
           "                    LUFS of --normalize (implies it), " +
           Num(IntroLimits::MinLoudnessTarget) + " to " + Num(IntroLimits::MaxLoudnessTarget) +
           " (default " + Num(IntroLimits::DefaultLoudnessTarget) + "),\n" +
           "                    or where the intro goes: streaming (-14), podcast (-16) or\n"
           "                    broadcast (-23, EBU R128)\n" +
           "  --fade-in MS      fade every segment in over MS milliseconds (default 0: none)\n"
           "  --fade-out MS     fade every segment out over MS milliseconds (default 0: none)\n"
           "  --crossfade MS    overlap every join by MS milliseconds, 0-" +
           std::to_string(IntroLimits::MaxCrossfadeMs) + " (default 0:\n" +
           "                    none): a segment fades out as the next fades in, at equal\n"
           "                    power, and the intro gets MS shorter per join (an overlap is\n"
           "                    at most half of either segment). With an overlap, the fades\n"
           "                    of --fade-in and --fade-out shape only the intro's first\n"
           "                    start and last end; the overlaps go through the limiter\n"
           "                    (to -1 dBTP in the file with --normalize)\n"
           "  --batch LIST|DIR  make an intro of every disc image in a list file (one path a\n"
           "                    line, relative to the list's folder; '#' starts a comment) or\n"
           "                    in a folder (every .cue, .toc and .nrg, in name order), every\n"
           "                    other option applying to each; each intro is named after its\n"
           "                    disc (\"<performer> - <album>\" from CD-TEXT, else the image's\n"
           "                    name; a second of a name gets \" (2)\"). A disc that fails fails\n"
           "                    alone; a summary goes to stderr and to the folder's\n"
           "                    batch-summary.csv. A disc whose intro an earlier batch made\n"
           "                    with the same options, and is as it left it, is skipped\n"
           "                    (the records are in the folder's .vozodaz-batch). Exit\n"
           "                    status 0 when every disc was made or skipped, 1 when any\n"
           "                    failed\n"
           "  --jobs N          with --batch: discs made at once, each by a process of its\n"
           "                    own, 1-" +
           std::to_string(MaxBatchJobs) +
           " (default: the number of cores)\n"
           "  --disc-name       print the name --batch gives the disc (empty without an\n"
           "                    album title in its CD-TEXT) and exit\n"
           "  --each-disc       a stack of discs through the drive: wait for a disc, make\n"
           "                    its intro named after it (as --batch names them), eject it,\n"
           "                    wait for the next, until Ctrl-C; a disc that fails is\n"
           "                    ejected and said, and the series goes on\n"
           "  --skip-made       with one --image: when this command made the disc's intro\n"
           "                    before and every file it made is as it left it, print them\n"
           "                    and make nothing (as --batch skips, from the same records);\n"
           "                    else make the intro and record it\n"
           "  --eject           open the drive's tray when the intro is done (not after a\n"
           "                    failure or a cancel)\n" +
           "  --name-from-disc  name the result \"<performer> - <album> (intro)\" after the\n"
           "                    disc's CD-TEXT, or the titles of --lookup, when they give a\n"
           "                    title (else --name)\n"
           "  --lookup          take the titles the CD-TEXT lacks from MusicBrainz, for the\n"
           "                    tag, the cue sheet and --name-from-disc (sends the service\n"
           "                    the disc ID while the tracks are read), and the release's\n"
           "                    front cover from the Cover Art Archive\n"
           "  --cover FILE      the front cover in the tag: a JPEG or PNG file of at most\n" +
           "                    " + std::to_string(IntroLimits::MaxCoverBytes) +
           " bytes (what a FLAC picture block holds)\n" +
           "  --no-cover        no cover from --lookup\n"
           "  --cue             also write a cue sheet beside the MP3, a track per segment\n"
           "  --video SHAPE     also make <name>.mp4 to share: wide (1920x1080), square\n"
           "                    (1080x1080) or vertical (1080x1920), 30 frames a second,\n"
           "                    H.264 and AAC: the cover, a waveform and each track's\n"
           "                    number, title and artist, a chapter per track\n"
           "  --previews        also write one file per track, <name>-NN.<ext> (NN the\n"
           "                    track's number), in the intro's format: its segment with\n"
           "                    short fades and a tag of its own\n"
           "  --page            also write <name>.html, a page that plays the intro and lists\n"
           "                    the tracks (and the previews and video when made), with the\n"
           "                    cover beside it; nothing on it comes from elsewhere\n"
           "  --no-tags         no tag, chapters, ReplayGain or (MP3) Info frame: the bare\n"
           "                    stream\n"
           "  -q, --quiet       print nothing but errors\n"
           "  -h, --help        show this help\n"
           "      --version     show the version\n"
           "\n"
           "Progress goes to stderr; on success the last line on stdout is the MP3 file.\n"
           "Ctrl-C (or SIGTERM, SIGHUP) cancels at once, whatever the program waits for:\n"
           "nothing is written, and an earlier MP3 of the same name stays as it was. Once the\n"
           "MP3 is made, a cancel leaves it (still printed on stdout) and the tray of --eject\n"
           "closed. Warnings (tracks skipped or cut, a video, preview or page that could\n"
           "not be made) go to stderr; the files of --video, --previews and --page come on\n"
           "stdout, a line each, before the intro's line.\n"
           "Exit status: 0 done, 1 failed, 2 usage error, 128 + the signal when cancelled\n"
           "(130 for Ctrl-C).\n"
           "Disc images can also be listed through VOZODAZ_DISC_IMAGES (paths separated by "
           "':').\n"
           "--lookup asks VOZODAZ_MUSICBRAINZ_URL (default https://musicbrainz.org) and\n"
           "keeps its answers in $XDG_CACHE_HOME/vozodaz; covers come from\n"
           "VOZODAZ_COVERART_URL (default https://coverartarchive.org).\n";
}

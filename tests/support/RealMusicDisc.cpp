#include "tests/support/RealMusicDisc.h"

#include "tests/support/RunCommand.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* MusicFolder = "/usr/share/games/singularity/music";
constexpr const char* Ffmpeg = "/usr/bin/ffmpeg";
constexpr size_t SectorBytes = 2352;

std::string TwoDigits(size_t n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string Msf(size_t sector) {
    return TwoDigits(sector / (75 * 60)) + ":" + TwoDigits(sector / 75 % 60) + ":" +
           TwoDigits(sector % 75);
}

} // namespace

std::vector<fs::path> RealRecordings() {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(MusicFolder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == ".ogg") {
            found.push_back(it->path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<fs::path> RealMusicDisc(int tracks, int seconds, std::string& why, int skipSeconds) {
    const std::vector<fs::path> recordings = RealRecordings();
    if (recordings.empty()) {
        why = std::string("no recordings in ") + MusicFolder +
              " (scripts/install-deps test installs singularity-music)";
        return std::nullopt;
    }
    if (!fs::exists(Ffmpeg)) {
        why = "ffmpeg is not installed (scripts/install-deps test)";
        return std::nullopt;
    }
    if (tracks < 1 || tracks > int(recordings.size()) || seconds < 1) {
        why = "a real-music disc has 1 to " + std::to_string(recordings.size()) +
              " tracks of at least a second";
        return std::nullopt;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("vozodaz-real-music-" + std::to_string(tracks) + "x" +
                                     std::to_string(seconds) + "s+" + std::to_string(skipSeconds));
    const fs::path cue = folder / "music.cue";
    if (fs::exists(cue)) {
        return cue;
    }
    // Made in a folder of this process's and renamed into place, so that tests running side by
    // side never see half a disc.
    const fs::path work = folder.string() + ".tmp-" + std::to_string(::getpid());
    std::error_code error;
    fs::remove_all(work, error);
    fs::create_directories(work);
    std::ofstream bin(work / "music.bin", std::ios::binary);
    std::string sheet = "FILE \"music.bin\" BINARY\n";
    size_t sectors = 0;
    for (int t = 0; t < tracks; ++t) {
        const fs::path raw = work / "track.raw";
        const TCommandResult r = RunCommand(
            Ffmpeg, {"-nostdin", "-v", "error", "-ss", std::to_string(skipSeconds), "-t",
                     std::to_string(seconds), "-i", recordings[size_t(t)].string(), "-f", "s16le",
                     "-acodec", "pcm_s16le", "-ar", "44100", "-ac", "2", "-y", raw.string()});
        std::ifstream in(raw, std::ios::binary);
        std::string pcm{std::istreambuf_iterator<char>(in), {}};
        if (r.status != 0 || pcm.size() < SectorBytes) {
            why = "ffmpeg could not decode " + recordings[size_t(t)].string() + ": " + r.err;
            fs::remove_all(work, error);
            return std::nullopt;
        }
        pcm.resize((pcm.size() + SectorBytes - 1) / SectorBytes * SectorBytes, '\0');
        sheet +=
            "  TRACK " + TwoDigits(size_t(t) + 1) + " AUDIO\n    INDEX 01 " + Msf(sectors) + "\n";
        bin.write(pcm.data(), std::streamsize(pcm.size()));
        sectors += pcm.size() / SectorBytes;
    }
    bin.close();
    fs::remove(work / "track.raw", error);
    std::ofstream(work / "music.cue") << sheet;
    fs::rename(work, folder, error);
    if (error) {
        // Another process made it first.
        fs::remove_all(work, error);
    }
    if (!fs::exists(cue)) {
        why = "the disc could not be written in " + folder.string();
        return std::nullopt;
    }
    return cue;
}

// Benchmark driver for the intro's video: TIntroVideo::Make on one WAV, as the job calls it.
//   video-bench <wide|square|vertical> <in.wav> <cover.png|jpg|-> <out.mp4> [segments]
// The WAV's length is divided into `segments` equal segments (default 12) with made-up titles,
// a few long ones and a few in Cyrillic, the way a disc's titles come.

#include "publish/IntroVideo.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const char* const Titles[] = {
    "Morning Over the Harbour",
    "Lighthouse Keeper",
    "Северный ветер",
    "The Long Road Home (Extended Version Recorded Live at the Old Grain Exchange)",
    "Paper Boats",
    "Когда зажигаются фонари над рекой",
    "Salt and Pepper",
    "Tidewater",
    "Ночная дорога",
    "Fog Signal",
    "Driftwood",
    "Last Ferry",
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: video-bench wide|square|vertical IN.wav COVER|- OUT.mp4 [segments]\n");
        return 2;
    }
    const auto shape = ParseVideoShape(argv[1]);
    if (!shape || *shape == TVideoShape::None) {
        std::fprintf(stderr, "video-bench: unknown shape %s\n", argv[1]);
        return 2;
    }
    const int segments = argc > 5 ? std::max(1, std::stoi(argv[5])) : 12;
    try {
        TVideoContent content;
        content.info.album = "Harbour Songs";
        content.info.performer = "The Quiet Harbour";
        const uint64_t frames = (std::filesystem::file_size(argv[2]) - 44) / 4;
        const uint64_t each = frames / static_cast<uint64_t>(segments);
        for (int i = 0; i < segments; ++i) {
            const uint64_t length =
                i + 1 == segments ? frames - each * static_cast<uint64_t>(i) : each;
            content.info.AddSegment(i + 1, length, Titles[i % std::size(Titles)],
                                    i % 4 == 1 ? "Marina Vale" : "");
        }
        if (std::string(argv[3]) != "-")
            content.cover = LoadCoverFile(argv[3]);
        TIntroVideo video;
        if (!video.Make(argv[2], argv[4], *shape, content))
            return 1;
    } catch (const Exception& e) {
        std::fprintf(stderr, "video-bench: %s\n", e.Message().c_str());
        return 1;
    }
    return 0;
}

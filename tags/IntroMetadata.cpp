/*
 * Turns a TIntroInfo into ordered key and value pairs for the non-MP3 tags, and writes no file
 * itself. Every style starts with title, album, artist and comment. The album and artist pairs are
 * left out when empty. The MP4 style stops there. The Vorbis-comment styles add a time and a name
 * pair for each segment, then one form of loudness chosen by style.
 */
#include "tags/IntroMetadata.h"

#include <cstdio>

namespace {

// "00:01:05.250": a place in the intro as a Vorbis-comment chapter gives it.
std::string ChapterTime(uint64_t frame) {
    // Hours are not capped: 3725250 ms gives "01:02:05.250".
    const uint64_t ms = TIntroInfo::Milliseconds(frame);
    char text[48];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%03llu",
                  static_cast<unsigned long long>(ms / 3600000),
                  static_cast<unsigned long long>(ms / 60000 % 60),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

} // namespace

std::vector<std::pair<std::string, std::string>> IntroFields(const TIntroInfo& info,
                                                             TIntroTagStyle style) {
    std::vector<std::pair<std::string, std::string>> fields;
    const bool mp4 = style == TIntroTagStyle::Mp4;
    fields.emplace_back(mp4 ? "title" : "TITLE", info.Title());
    if (!info.album.empty())
        fields.emplace_back(mp4 ? "album" : "ALBUM", info.album);
    if (!info.performer.empty())
        fields.emplace_back(mp4 ? "artist" : "ARTIST", info.performer);
    fields.emplace_back(mp4 ? "comment" : "COMMENT", info.Comment());
    if (mp4)
        return fields;
    const auto& segments = info.Segments();
    for (size_t i = 0; i < segments.size(); ++i) {
        char key[32];
        // Keys are numbered by position from 001 with three digits. Each NAME pair comes right
        // after its time pair.
        std::snprintf(key, sizeof key, "CHAPTER%03zu", i + 1);
        fields.emplace_back(key, ChapterTime(segments[i].startFrame));
        fields.emplace_back(std::string(key) + "NAME", TIntroInfo::SegmentName(segments[i]));
    }
    // Without a measured loudness no gain field is written. Opus gets only R128_TRACK_GAIN and no
    // peak.
    if (info.loudness) {
        if (style == TIntroTagStyle::Opus) {
            fields.emplace_back("R128_TRACK_GAIN", std::to_string(info.loudness->R128TrackGain()));
        } else {
            fields.emplace_back("REPLAYGAIN_TRACK_GAIN", info.loudness->ReplayGainTrackGain());
            fields.emplace_back("REPLAYGAIN_TRACK_PEAK", info.loudness->ReplayGainTrackPeak());
        }
    }
    return fields;
}

/*
 * Collects an intro's segments in the order the tracks are added, and formats them for tags. Each
 * new segment starts where the previous one ends, so AddSegment must be called in track order.
 * Title, Comment and the loudness texts then render what was gathered. Every place is a sample
 * frame at IntroFramesPerSecond, and Milliseconds turns it into milliseconds.
 */
#include "tags/IntroInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Minutes are not capped: 65250 ms prints as "1:05.250".
std::string Clock(uint64_t frame) {
    const uint64_t ms = TIntroInfo::Milliseconds(frame);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%03llu",
                  static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

} // namespace

void TIntroInfo::AddSegment(int trackNumber, uint64_t frames, const std::string& title,
                            const std::string& trackPerformer, uint64_t overlapFrames) {
    if (frames == 0)
        return;
    TIntroSegment segment;
    segment.trackNumber = trackNumber;
    segment.title = title.empty() ? "Track " + std::to_string(trackNumber) : title;
    segment.performer = trackPerformer == performer ? std::string() : trackPerformer;
    // The first segment starts at frame 0. Each later one starts at the end of the last, so the
    // places leave no gap.
    segment.startFrame = segments_.empty() ? 0 : segments_.back().EndFrame();
    segment.frames = frames;
    if (!segments_.empty() && overlapFrames > 0) {
        // The overlap [end - overlap, end) of the previous place is shared at its middle.
        TIntroSegment& previous = segments_.back();
        // The overlap is clamped to both lengths, so neither segment's frames can go below zero.
        // Example: overlap 1001, previous 5000, new 3000. Then before is 501, the previous segment
        // shrinks to 4499, the new start moves back 501 to meet it, and the new segment becomes
        // 2500. Together they lose exactly the 1001 shared frames.
        const uint64_t overlap = std::min({overlapFrames, previous.frames, frames});
        const uint64_t before = overlap - overlap / 2;
        previous.frames -= before;
        segment.startFrame -= before;
        segment.frames -= overlap / 2;
    }
    segments_.push_back(std::move(segment));
}

std::string TIntroInfo::Title() const {
    return album.empty() ? std::string("Intro") : album + " (intro)";
}

std::string TIntroInfo::SegmentName(const TIntroSegment& segment) {
    return segment.performer.empty() ? segment.title : segment.title + " / " + segment.performer;
}

uint32_t TIntroInfo::Milliseconds(uint64_t frame) {
    // Rounds half up: frame 22 gives 0 ms and frame 23 gives (23000 + 22050) / 44100 = 1 ms.
    return static_cast<uint32_t>((frame * 1000 + IntroFramesPerSecond / 2) / IntroFramesPerSecond);
}

std::string TIntroInfo::Comment() const {
    std::string comment;
    for (const TIntroSegment& segment : segments_) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d. ", segment.trackNumber);
        if (!comment.empty())
            comment += '\n';
        comment += number + SegmentName(segment) + " (" + Clock(segment.startFrame) + "-" +
                   Clock(segment.EndFrame()) + ")";
    }
    return comment;
}

std::string TIntroLoudness::ReplayGainTrackGain() const {
    char text[32];
    // An integrated loudness of -14.79 LUFS gives -18 + 14.79, printed as "-3.21 dB".
    std::snprintf(text, sizeof text, "%.2f dB", -18.0 - integrated);
    return text;
}

std::string TIntroLoudness::ReplayGainTrackPeak() const {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", peak);
    return text;
}

int TIntroLoudness::R128TrackGain() const {
    // Example: -20 LUFS gives (-23 + 20) * 256 = -768. The result is clamped to the range of a
    // signed 16-bit field.
    return static_cast<int>(std::clamp(std::lround((-23.0 - integrated) * 256), -32768L, 32767L));
}

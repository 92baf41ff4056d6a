#pragma once
// TIntroVideo: the intro as a video for places that carry video, not audio files: H.264 (libx264)
// and AAC in an MP4 file with a chapter per segment, made through FFmpeg's libraries (libavfilter
// draws the picture, libavcodec encodes, libavformat writes) on the calling thread. The picture:
// the cover (or, without one, a plain background with the album's title in its place), a waveform
// that moves with the sound, and a caption per segment (its track's number, title and artist)
// that changes at the chapter marks, large and inside the safe area of the shape. The sound is
// the intro's WAV as it is; the video lasts as long as it, to a frame. Fonts come from the system
// through fontconfig. Same rules as the other encoders: a progress event per chunk, Cancel stops
// after the chunk it is on, a failure raises EVideoError with every FFmpeg object freed, and the
// caller owns the output file (a temporary one) and removes it after a cancel or a failure.

#include "platform/SysUtils.h"
#include "publish/VideoError.h"
#include "tags/CoverImage.h"
#include "tags/IntroInfo.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

enum class TVideoShape : uint8_t { None, Wide, Square, Vertical };

// The shapes in the order of the window's list and of --video's help, "none" first.
inline constexpr std::array<TVideoShape, 4> VideoShapes = {
    TVideoShape::None, TVideoShape::Wide, TVideoShape::Square, TVideoShape::Vertical};

// "none", "wide", "square", "vertical": the command line's and the settings file's word.
const char* VideoShapeName(TVideoShape shape);
// The word back; nullopt for any other text (case matters).
std::optional<TVideoShape> ParseVideoShape(const std::string& name);

struct TVideoSize {
    int width = 0;
    int height = 0;
};
// 1920x1080, 1080x1080, 1080x1920; 0x0 for None.
TVideoSize VideoSizeOf(TVideoShape shape);
inline constexpr int VideoFramesPerSecond = 30;

// What the picture shows: the album and its performer, a caption per segment at its place in the
// intro (info's segments, in sample frames at 44.1 kHz), and the cover when there is one.
struct TVideoContent {
    TIntroInfo info;
    std::optional<TCoverImage> cover;
};

class TIntroVideo {
  public:
    using TProgressEvent = std::function<void(TIntroVideo& sender, uint16_t percentComplete)>;

    void SetOnProgress(TProgressEvent value) { onProgress_ = std::move(value); }
    // Makes outputPath (created or truncated) from the intro's WAV at wavPath (16-bit stereo PCM,
    // 44.1 kHz). Returns false when a Cancel stopped it (the output is then incomplete), true
    // when the file is complete.
    bool Make(const std::string& wavPath, const std::string& outputPath, TVideoShape shape,
              const TVideoContent& content);
    // Asks a running Make to stop after the chunk it is on.
    void Cancel() { stop_ = true; }

  private:
    TProgressEvent onProgress_;
    bool stop_ = false;
};

#pragma once
// TAvCoder: encodes the intro's WAV file (16-bit stereo PCM) into one of the formats other than
// MP3 through FFmpeg's libraries (libavcodec, libavformat, libswresample), on the calling thread,
// with the same rules as the MP3 encoder component: a progress event per chunk, Cancel stops after
// the chunk it is on, and a failure raises EAvError with every FFmpeg object freed. The caller
// owns the output file (a temporary one) and removes it after a cancel or a failure.
//
// Exact length: the stream holds exactly the WAV's samples (resampled to the codec's rate, that
// many times rate/44100 rounded to the nearest): the encoder's delay is in the container (Opus
// pre-skip and the last page's granule position, the MP4 edit list at the sample rate's time
// scale, FLAC's and Vorbis' sample counts).

#include "formats/IntroFormat.h"
#include "platform/SysUtils.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A failure of the encoding: the step and FFmpeg's own reason, or the file that cannot be read or
// written.
class EAvError : public Exception {
  public:
    using Exception::Exception;
};

// A chapter of the output, in sample frames of the input (44.1 kHz).
struct TAvChapter {
    int64_t startFrame = 0;
    int64_t endFrame = 0;
    std::string title;
};

// What goes into the file besides the audio. metadata: the container's fields in order (Vorbis
// comments as given; MP4 through FFmpeg's names title, album, artist, comment). chapters: the
// container's own chapters (MP4); Ogg and FLAC carry theirs as comments in metadata.
struct TAvTags {
    std::vector<std::pair<std::string, std::string>> metadata;
    std::vector<TAvChapter> chapters;
};

class TAvCoder {
  public:
    using TProgressEvent = std::function<void(TAvCoder& sender, uint16_t percentComplete)>;

    void SetOnProgress(TProgressEvent value) { onProgress_ = std::move(value); }
    // Encodes wavPath into outputPath (created or truncated). Returns false when a Cancel stopped
    // it (the output is then incomplete), true when the file is complete.
    bool Encode(const std::string& wavPath, const std::string& outputPath,
                const TAvCodecSettings& settings, const TAvTags& tags);
    // Asks a running Encode to stop after the chunk it is on.
    void Cancel() { stop_ = true; }

  private:
    TProgressEvent onProgress_;
    bool stop_ = false;
};

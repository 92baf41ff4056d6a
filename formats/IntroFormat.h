#pragma once
// The formats an intro can be made in, and how the window's compression choice maps onto each
// codec. MP3 goes through the LAME encoder component (encoder/); the others through TAvCoder
// (formats/AvCoder.h) over FFmpeg's libraries.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

enum class TIntroFormat : uint8_t { Mp3, Opus, Aac, Flac, Vorbis };

// In the order of the window's list and of --format's help.
inline constexpr std::array<TIntroFormat, 5> IntroFormats = {TIntroFormat::Mp3, TIntroFormat::Opus,
                                                             TIntroFormat::Aac, TIntroFormat::Flac,
                                                             TIntroFormat::Vorbis};

// "mp3", "opus", "aac", "flac", "vorbis": the command line's and the settings file's word.
const char* IntroFormatName(TIntroFormat format);
// The word back; nullopt for any other text (case matters).
std::optional<TIntroFormat> ParseIntroFormat(const std::string& name);
// ".mp3", ".opus", ".m4a", ".flac", ".ogg".
const char* IntroFormatExtension(TIntroFormat format);

// What FFmpeg is asked for to make one of the formats other than MP3.
struct TAvCodecSettings {
    const char* encoder = "";      // libavcodec encoder name
    const char* muxer = "";        // libavformat output format name
    const char* title = "";        // the format as the user knows it, for messages
    int sampleRate = 44100;        // of the stream; the intro's 44.1 kHz is resampled to it
    int64_t bitRate = 0;           // bit/s; 0: the codec's own (FLAC) or a quality setting
    std::optional<double> quality; // the codec's VBR quality scale (Vorbis)
    const char* opusVbr = nullptr; // libopus "vbr": "on" or "constrained"
};

// The one table from the window's compression (a constant bitrate in kbit/s, or a VBR step
// 0 best .. 9 smallest) to the codec's setting:
//
//   format   constant bitrate K         VBR step Q (0 ... 9)
//   Opus     K kbit/s, constrained VBR  VBR around 192 160 128 112 96 80 64 56 48 40 kbit/s
//   AAC      K kbit/s (FFmpeg's aac)    K = 256 224 192 176 160 128 112 96 80 64 kbit/s
//   Vorbis   K kbit/s average           quality 8 7 6 5 4 3.5 3 2 1 0
//   FLAC     lossless, the choice is ignored
//
// The VBR columns follow the average bitrate of LAME's steps V0-V9 (Opus at about two thirds
// of it, for the same listening quality). FFmpeg's AAC encoder has no dependable VBR mode, so a
// step becomes its average bitrate. Throws std::invalid_argument for TIntroFormat::Mp3, which
// FFmpeg does not make here.
TAvCodecSettings AvCodecSettingsFor(TIntroFormat format, bool vbr, uint32_t bitrateKbps,
                                    int32_t vbrQuality);

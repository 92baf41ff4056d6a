/*
 * Maps each intro format to its command-line word and file extension, and maps the window's
 * compression choice to the settings FFmpeg is given for each format other than MP3. One table
 * holds the names and extensions and is searched by format or by word. Three step tables turn a
 * VBR step into a bitrate or a Vorbis quality.
 */
#include "formats/IntroFormat.h"

#include <algorithm>
#include <stdexcept>

namespace {

struct TFormatNames {
    TIntroFormat format;
    const char* name;
    const char* extension;
};

constexpr std::array<TFormatNames, 5> Names = {{
    {TIntroFormat::Mp3, "mp3", ".mp3"},
    {TIntroFormat::Opus, "opus", ".opus"},
    {TIntroFormat::Aac, "aac", ".m4a"},
    {TIntroFormat::Flac, "flac", ".flac"},
    {TIntroFormat::Vorbis, "vorbis", ".ogg"},
}};

const TFormatNames& NamesOf(TIntroFormat format) {
    for (const TFormatNames& n : Names)
        if (n.format == format)
            return n;
    // Reached only for a value that is not in Names; it falls back to the MP3 entry.
    return Names[0];
}

// By VBR step 0 (best) ... 9 (smallest).
constexpr std::array<int64_t, 10> OpusVbrKbps = {192, 160, 128, 112, 96, 80, 64, 56, 48, 40};
constexpr std::array<int64_t, 10> AacVbrKbps = {256, 224, 192, 176, 160, 128, 112, 96, 80, 64};
constexpr std::array<double, 10> VorbisVbrQuality = {8, 7, 6, 5, 4, 3.5, 3, 2, 1, 0};

} // namespace

const char* IntroFormatName(TIntroFormat format) {
    return NamesOf(format).name;
}

std::optional<TIntroFormat> ParseIntroFormat(const std::string& name) {
    for (const TFormatNames& n : Names)
        if (name == n.name)
            return n.format;
    return std::nullopt;
}

const char* IntroFormatExtension(TIntroFormat format) {
    return NamesOf(format).extension;
}

TAvCodecSettings AvCodecSettingsFor(TIntroFormat format, bool vbr, uint32_t bitrateKbps,
                                    int32_t vbrQuality) {
    // Out-of-range steps are pinned to the ends: −3 becomes 0, and 12 becomes 9.
    const auto step = static_cast<size_t>(std::clamp(vbrQuality, 0, 9));
    // Worked in 64 bits, so a large kbit/s value cannot overflow. For example, 128 becomes 128000
    // bit/s.
    const int64_t constant = int64_t{bitrateKbps} * 1000;
    TAvCodecSettings s;
    switch (format) {
    // Opus VBR step 2 gives 128000 bit/s with vbr "on". A constant bitrate uses "constrained" VBR
    // at K.
    case TIntroFormat::Opus:
        s = {"libopus",
             "ogg",
             "Opus",
             48000,
             vbr ? OpusVbrKbps[step] * 1000 : constant,
             std::nullopt,
             vbr ? "on" : "constrained"};
        break;
    case TIntroFormat::Aac:
        s = {"aac",        "ipod", "AAC", 44100, vbr ? AacVbrKbps[step] * 1000 : constant,
             std::nullopt, nullptr};
        break;
    // VBR leaves the bitrate at 0 and sets a quality instead, so step 5 gives 3.5.
    case TIntroFormat::Vorbis:
        s = {"libvorbis",
             "ogg",
             "Vorbis",
             44100,
             vbr ? 0 : constant,
             vbr ? std::optional<double>(VorbisVbrQuality[step]) : std::nullopt,
             nullptr};
        break;
    case TIntroFormat::Flac:
        // Lossless, so the bitrate and the step are both ignored.
        s = {"flac", "flac", "FLAC", 44100, 0, std::nullopt, nullptr};
        break;
    case TIntroFormat::Mp3:
        throw std::invalid_argument("AvCodecSettingsFor: MP3 goes through the LAME encoder");
    }
    return s;
}

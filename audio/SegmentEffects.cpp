#include "audio/SegmentEffects.h"

#include "audio/Fades.h"

namespace audio {

std::string StartModeName(TStartMode mode) {
    switch (mode) {
    case TStartMode::Sound:
        return "sound";
    case TStartMode::Auto:
        return "auto";
    case TStartMode::Chorus:
        return "chorus";
    case TStartMode::Offset:
        break;
    }
    return "offset";
}

std::optional<TStartMode> ParseStartMode(const std::string& name) {
    for (const auto mode :
         {TStartMode::Offset, TStartMode::Sound, TStartMode::Auto, TStartMode::Chorus})
        if (name == StartModeName(mode))
            return mode;
    return std::nullopt;
}

std::optional<TLevelResult> ApplySegmentEffects(std::span<int16_t> interleaved,
                                                const TSegmentEffects& effects) {
    std::optional<TLevelResult> level;
    if (effects.normalize)
        level = NormalizeLoudness(interleaved, effects.loudnessTarget);
    ApplyFades(interleaved, effects.fadeInMs, effects.fadeOutMs);
    return level;
}

} // namespace audio

#include "audio/SegmentEffects.h"

#include "audio/Fades.h"
#include "audio/Leveller.h"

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

void ApplySegmentEffects(std::span<int16_t> interleaved, const TSegmentEffects& effects) {
    if (effects.normalize)
        NormalizeLoudness(interleaved, effects.loudnessTarget);
    ApplyFades(interleaved, effects.fadeInMs, effects.fadeOutMs);
}

} // namespace audio

#include "app/Extras.h"

#include "job/IntroChoices.h"
#include "platform/IniFiles.h"

#include <algorithm>
#include <cmath>

namespace {
// How the cover's source is written in the settings file.
const char* const CoverSourceNames[] = {"none", "internet", "file"};
} // namespace

void TExtras::Load(const TIniFile& ini) {
    const TExtras defaults;
    effects.normalize = ini.ReadBool(ExtrasSection, "Normalize", defaults.effects.normalize);
    const int32_t target = ini.ReadInteger(ExtrasSection, "LoudnessTarget",
                                           static_cast<int32_t>(defaults.effects.loudnessTarget));
    effects.loudnessTarget =
        std::clamp<double>(target, IntroLimits::MinLoudnessTarget, IntroLimits::MaxLoudnessTarget);
    effects.fadeInMs =
        std::clamp(ini.ReadInteger(ExtrasSection, "FadeIn", 0), 0, IntroLimits::MaxFadeMs);
    effects.fadeOutMs =
        std::clamp(ini.ReadInteger(ExtrasSection, "FadeOut", 0), 0, IntroLimits::MaxFadeMs);
    crossfadeMs =
        std::clamp(ini.ReadInteger(ExtrasSection, "Crossfade", 0), 0, IntroLimits::MaxCrossfadeMs);
    totalSeconds =
        std::clamp(ini.ReadInteger(ExtrasSection, "Total", 0), 0, IntroLimits::MaxTotalSeconds);
    startMode = audio::ParseStartMode(ini.ReadString(ExtrasSection, "StartMode", ""))
                    .value_or(defaults.startMode);
    tags = ini.ReadBool(ExtrasSection, "Tags", defaults.tags);
    cueSheet = ini.ReadBool(ExtrasSection, "CueSheet", defaults.cueSheet);
    nameFromDisc = ini.ReadBool(ExtrasSection, "NameFromDisc", defaults.nameFromDisc);
    lookUpTitles = ini.ReadBool(ExtrasSection, "LookUpTitles", defaults.lookUpTitles);
    const std::string source = ini.ReadString(ExtrasSection, "Cover", "");
    cover = defaults.cover;
    for (size_t i = 0; i < std::size(CoverSourceNames); ++i)
        if (source == CoverSourceNames[i])
            cover = static_cast<TCoverSource>(i);
    coverFile = ini.ReadString(ExtrasSection, "CoverFile", "");
    format =
        ParseIntroFormat(ini.ReadString(ExtrasSection, "Format", "")).value_or(defaults.format);
    video = ParseVideoShape(ini.ReadString(ExtrasSection, "Video", "")).value_or(defaults.video);
    previews = ini.ReadBool(ExtrasSection, "Previews", defaults.previews);
    page = ini.ReadBool(ExtrasSection, "Page", defaults.page);
    series = ini.ReadBool(ExtrasSection, "Series", defaults.series);
}

void TExtras::Save(TIniFile& ini) const {
    ini.WriteBool(ExtrasSection, "Normalize", effects.normalize);
    ini.WriteInteger(ExtrasSection, "LoudnessTarget",
                     static_cast<int32_t>(std::lround(effects.loudnessTarget)));
    ini.WriteInteger(ExtrasSection, "FadeIn", effects.fadeInMs);
    ini.WriteInteger(ExtrasSection, "FadeOut", effects.fadeOutMs);
    ini.WriteInteger(ExtrasSection, "Crossfade", crossfadeMs);
    ini.WriteInteger(ExtrasSection, "Total", totalSeconds);
    ini.WriteString(ExtrasSection, "StartMode", audio::StartModeName(startMode));
    ini.WriteBool(ExtrasSection, "Tags", tags);
    ini.WriteBool(ExtrasSection, "CueSheet", cueSheet);
    ini.WriteBool(ExtrasSection, "NameFromDisc", nameFromDisc);
    ini.WriteBool(ExtrasSection, "LookUpTitles", lookUpTitles);
    ini.WriteString(ExtrasSection, "Cover", CoverSourceNames[static_cast<size_t>(cover)]);
    ini.WriteString(ExtrasSection, "CoverFile", coverFile);
    ini.WriteString(ExtrasSection, "Format", IntroFormatName(format));
    ini.WriteString(ExtrasSection, "Video", VideoShapeName(video));
    ini.WriteBool(ExtrasSection, "Previews", previews);
    ini.WriteBool(ExtrasSection, "Page", page);
    ini.WriteBool(ExtrasSection, "Series", series);
}

/*
 * Turns the window's offset, length and quality selections into typed request values, and a disc's
 * stored plan into one track-plan entry for each track it includes.
 */
#include "job/IntroChoices.h"

#include "cdaudio/BASSCD.h"
#include "platform/SysUtils.h"

int64_t SecondsFromText(const std::string& text, int32_t defaultSeconds) {
    return StrToIntDef(text, defaultSeconds);
}

TCompression CompressionFromQualityList(bool useVBR, int32_t index, const std::string& text) {
    TCompression compression;
    compression.vbr = useVBR;
    if (useVBR)
        compression.vbrQuality = MaxVbrQuality - index;
    else
        compression.bitrate = static_cast<uint32_t>(StrToIntDef(text, DefaultBitrate));
    return compression;
}

std::optional<std::vector<TTrackPlan>> TrackPlanOf(const std::optional<TDiscPlan>& plan) {
    if (!plan || PlanChangesNothing(*plan))
        return std::nullopt;
    std::vector<TTrackPlan> entries;
    for (size_t i = 0; i < plan->size(); ++i) {
        const TTrackChoice& choice = (*plan)[i];
        if (!choice.included)
            continue;
        TTrackPlan entry;
        // Each entry covers exactly one track, numbered from 1: plan index 0 becomes track 1.
        entry.first = entry.last = static_cast<int>(i) + 1;
        entry.startFrame = choice.startFrame;
        entry.frames = choice.frames;
        entries.push_back(entry);
    }
    return entries;
}

std::optional<TDiscPlan> StoredDiscPlan(DWORD drive) {
    CdDiscLayout layout;
    if (!BASS_CD_IsReady(drive) || !BASS_CD_GetDiscLayout(drive, &layout))
        return std::nullopt;
    // Not-ready drives and discs without a layout stop here, before any plan is looked up.
    return LoadDiscPlan(DiscPlanFolder(), layout);
}

#include "job/IntroChoices.h"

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

#include "app/TimeUtils.h"

namespace {
// Bytes of CD audio (44100 Hz, 16 bit, stereo) per second of playing time.
constexpr uint32_t CdBytesPerSecond = 176400;

std::string TwoDigits(int32_t value) {
    std::string text = std::to_string(value);
    while (text.size() < 2)
        text.insert(text.begin(), '0');
    return text;
}
} // namespace

std::string SecondsToTimeStr(int32_t Seconds) {
    const int32_t hours = Seconds / 3600;
    const int32_t minutes = Seconds % 3600 / 60;
    const int32_t seconds = Seconds % 60;
    std::string result;
    if (hours != 0)
        result = TwoDigits(hours) + ":";
    return result + TwoDigits(minutes) + ":" + TwoDigits(seconds);
}

std::string BytesToTimeStr(uint32_t Bytes) {
    return SecondsToTimeStr(static_cast<int32_t>(Bytes / CdBytesPerSecond));
}

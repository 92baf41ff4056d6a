#include "audio/SoundStart.h"

#include <cmath>
#include <algorithm>

namespace audio {

namespace {
const double Threshold = std::pow(10.0, SoundThresholdDbfs / 10) * 32768.0 * 32768.0;
}

void TSoundStart::Add(std::span<const int16_t> interleaved) {
    for (size_t i = 0; i + 1 < interleaved.size() && !start_; i += Channels) {
        const double l = interleaved[i];
        const double r = interleaved[i + 1];
        sum_ += l * l + r * r;
        if (++filled_ == BlockFrames) {
            blocks_.push_back(sum_ / (BlockFrames * Channels));
            sum_ = 0;
            filled_ = 0;
            Judge(false);
        }
    }
}

void TSoundStart::Finish() {
    if (filled_ > 0)
        blocks_.push_back(sum_ / static_cast<double>(filled_ * Channels));
    filled_ = 0;
    sum_ = 0;
    Judge(true);
}

void TSoundStart::Judge(bool final) {
    while (!start_ && !blocks_.empty() && (final || blocks_.size() >= SpanBlocks)) {
        const size_t n = std::min(blocks_.size(), SpanBlocks);
        const auto audible = std::count_if(blocks_.begin(), blocks_.begin() + static_cast<long>(n),
                                           [](double ms) { return ms > Threshold; });
        if (blocks_.front() > Threshold && static_cast<size_t>(audible) * 2 >= n) {
            start_ = firstBlock_ * BlockFrames;
            break;
        }
        blocks_.pop_front();
        ++firstBlock_;
    }
}

} // namespace audio

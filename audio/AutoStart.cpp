#include "audio/AutoStart.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace audio {

namespace {

constexpr double Tolerance = 1.0;  // LU below the track a segment may be
constexpr double EdgeDepth = 10.0; // LU below the track the edges may reach
constexpr int64_t EdgeBlocks = 5;  // 2 s at each end
constexpr double ShapeGate = 20.0; // LU below the track a block leaves the mean shape
constexpr double LikeTie = 0.02;   // likeness per block below the best that still ties

double Energy(double lufs) {
    return std::isfinite(lufs) ? std::pow(10.0, lufs / 10) : 0.0;
}
double Lufs(double energy) {
    return energy > 0 ? 10 * std::log10(energy) : -std::numeric_limits<double>::infinity();
}

} // namespace

TAutoStart::TAutoStart(int64_t segmentFrames) : segmentFrames_(segmentFrames) {
    mono_.reserve(static_cast<size_t>(BlockFrames / Decimation) + 1);
}

void TAutoStart::Add(std::span<const int16_t> interleaved) {
    size_t pos = 0;
    while (pos + 1 < interleaved.size()) {
        const auto n = std::min<size_t>((interleaved.size() - pos) / Channels,
                                        static_cast<size_t>(BlockFrames - inBlock_));
        const auto piece = interleaved.subspan(pos, n * Channels);
        meter_.Add(piece);
        for (size_t i = 0; i < piece.size(); i += Channels) {
            decimSum_ += static_cast<float>(piece[i] + piece[i + 1]);
            if (++decimCount_ == Decimation) {
                mono_.push_back(decimSum_ / (2.0f * Decimation * 32768.0f));
                decimSum_ = 0;
                decimCount_ = 0;
            }
        }
        pos += piece.size();
        frames_ += static_cast<int64_t>(n);
        inBlock_ += static_cast<int64_t>(n);
        if (inBlock_ == BlockFrames)
            EndBlock();
    }
}

void TAutoStart::EndBlock() {
    blockLufs_.push_back(static_cast<float>(meter_.Momentary()));
    shapes_.push_back(spectrum_.Shape(mono_));
    mono_.clear();
    inBlock_ = 0;
}

void TAutoStart::SetBlocks(std::vector<float> lufs, std::vector<TSpectrum::TShape> shapes,
                           int64_t frames, double trackLufs) {
    shapes.resize(lufs.size(), shapes.empty() ? TSpectrum::TShape{} : shapes.back());
    blockLufs_ = std::move(lufs);
    shapes_ = std::move(shapes);
    frames_ = frames;
    trackLufs_ = trackLufs;
}

int64_t TAutoStart::Finish() {
    return Finish({});
}

int64_t TAutoStart::Finish(std::span<const int64_t> starts) {
    if (frames_ <= segmentFrames_)
        return 0;
    const double track = trackLufs_.value_or(meter_.Integrated());
    const auto blocks = static_cast<int64_t>(blockLufs_.size());
    const int64_t w = std::max<int64_t>(1, segmentFrames_ / BlockFrames);
    const int64_t lastStart = std::min(blocks - w, (frames_ - segmentFrames_) / BlockFrames);
    if (!std::isfinite(track) || lastStart <= 0)
        return 0;
    // The candidates: (block, frame), every block boundary, or the given starts that leave room
    // for the segment, each at its nearest block.
    std::vector<std::pair<int64_t, int64_t>> candidates;
    for (const int64_t f : starts)
        if (f >= 0 && f + segmentFrames_ <= frames_)
            candidates.emplace_back(std::min((f + BlockFrames / 2) / BlockFrames, lastStart), f);
    if (candidates.empty())
        for (int64_t s = 0; s <= lastStart; ++s)
            candidates.emplace_back(s, s * BlockFrames);

    // The mean shape of the blocks that carry the music.
    TSpectrum::TShape mean{};
    int counted = 0;
    for (int64_t b = 0; b < blocks; ++b)
        if (blockLufs_[b] >= track - ShapeGate) {
            for (int i = 0; i < TSpectrum::Bands; ++i)
                mean[i] += shapes_[b][i];
            ++counted;
        }
    double meanNorm = 0;
    for (auto& v : mean) {
        v /= static_cast<float>(std::max(counted, 1));
        meanNorm += static_cast<double>(v) * v;
    }
    meanNorm = std::sqrt(meanNorm);

    // Running sums of energy and likeness make every candidate's figures O(1).
    std::vector<double> energySum(static_cast<size_t>(blocks) + 1, 0.0);
    std::vector<double> likeSum(static_cast<size_t>(blocks) + 1, 0.0);
    for (int64_t b = 0; b < blocks; ++b) {
        double like = -1;
        if (blockLufs_[b] >= track - ShapeGate) {
            double dot = 0, norm = 0;
            for (int i = 0; i < TSpectrum::Bands; ++i) {
                dot += static_cast<double>(shapes_[b][i]) * mean[i];
                norm += static_cast<double>(shapes_[b][i]) * shapes_[b][i];
            }
            like = norm > 0 && meanNorm > 0 ? dot / (std::sqrt(norm) * meanNorm) : 0;
        }
        energySum[b + 1] = energySum[b] + Energy(blockLufs_[b]);
        likeSum[b + 1] = likeSum[b] + like;
    }
    auto loudness = [&](int64_t s) { return Lufs((energySum[s + w] - energySum[s]) / double(w)); };
    auto edgesHold = [&](int64_t s) {
        const int64_t e = std::min(EdgeBlocks, w);
        for (int64_t i = 0; i < e; ++i)
            if (blockLufs_[s + i] < track - EdgeDepth ||
                blockLufs_[s + w - 1 - i] < track - EdgeDepth)
                return false;
        return true;
    };

    for (const bool edges : {true, false}) {
        auto passes = [&](int64_t s) {
            return loudness(s) >= track - Tolerance && (!edges || edgesHold(s));
        };
        double bestLike = -std::numeric_limits<double>::infinity();
        for (const auto& [s, f] : candidates)
            if (passes(s))
                bestLike = std::max(bestLike, likeSum[s + w] - likeSum[s]);
        for (const auto& [s, f] : candidates)
            if (passes(s) && likeSum[s + w] - likeSum[s] >= bestLike - LikeTie * double(w))
                return f;
    }
    auto loudest = candidates.front();
    for (const auto& c : candidates)
        if (loudness(c.first) > loudness(loudest.first))
            loudest = c;
    return loudest.second;
}

} // namespace audio

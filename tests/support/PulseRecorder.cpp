#include "tests/support/PulseRecorder.h"

#include "tests/support/PulseServer.h"

#include <algorithm>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

TPulseRecorder::TPulseRecorder(const TPulseServer& server) {
    TChildPipes pipes;
    pipes.output = true;
    parecord_ = std::make_unique<TChildProcess>(
        "parecord",
        std::vector<std::string>{"--raw", "--device=" + TPulseServer::Monitor(), "--format=s16le",
                                 "--rate=" + std::to_string(Rate), "--channels=2",
                                 "--latency-msec=10", "--client-name=vozodaz-test-recorder"},
        server.ClientEnvironment(), pipes);
    if (!parecord_->Started())
        return;
    reader_ = std::thread([this] { Read(); });
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!blocks_.empty()) {
                recording_ = true;
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TPulseRecorder::~TPulseRecorder() {
    parecord_->Stop(); // the pipe then reaches its end and the reader returns
    if (reader_.joinable())
        reader_.join();
}

std::string TPulseRecorder::Problem() const {
    if (recording_)
        return {};
    return parecord_->Started() ? "parecord recorded nothing: " + parecord_->Errors()
                                : "parecord is not installed";
}

void TPulseRecorder::Read() {
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(parecord_->Output(), buffer, sizeof buffer);
        if (got <= 0)
            return;
        const auto arrived = Clock::now();
        std::lock_guard<std::mutex> hold(lock_);
        partial_.append(buffer, static_cast<size_t>(got));
        const size_t whole = partial_.size() / 4 * 4;
        for (size_t i = 0; i < whole; i += 2)
            samples_.push_back(static_cast<int16_t>(
                static_cast<uint16_t>(static_cast<unsigned char>(partial_[i])) |
                static_cast<uint16_t>(static_cast<unsigned char>(partial_[i + 1]) << 8)));
        partial_.erase(0, whole);
        if (whole > 0)
            blocks_.push_back({samples_.size() / 2, arrived});
    }
}

std::vector<int16_t> TPulseRecorder::Samples() const {
    std::lock_guard<std::mutex> hold(lock_);
    return samples_;
}

TPulseRecorder::Clock::time_point TPulseRecorder::PlayedAt(size_t frame, size_t block) const {
    const auto frameTime = [](size_t frames) {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(frames) / Rate));
    };
    auto best = blocks_[block].arrived - frameTime(blocks_[block].endFrame - frame);
    for (size_t later = block + 1;
         later < blocks_.size() &&
         blocks_[later].arrived - blocks_[block].arrived < std::chrono::seconds(1);
         ++later)
        best = std::min(best, blocks_[later].arrived - frameTime(blocks_[later].endFrame - frame));
    return best;
}

std::optional<TPulseRecorder::TOnset> TPulseRecorder::FirstAbove(int threshold,
                                                                 Clock::time_point since) const {
    std::lock_guard<std::mutex> hold(lock_);
    size_t frame = 0;
    for (size_t block = 0; block < blocks_.size(); ++block) {
        if (PlayedAt(blocks_[block].endFrame - 1, block) < since)
            frame = blocks_[block].endFrame; // all of the block played before since
        for (; frame < blocks_[block].endFrame; ++frame) {
            if (std::abs(samples_[2 * frame]) < threshold &&
                std::abs(samples_[2 * frame + 1]) < threshold)
                continue;
            const auto at = PlayedAt(frame, block);
            if (at >= since)
                return TOnset{frame, at, blocks_[block].arrived};
        }
    }
    return std::nullopt;
}

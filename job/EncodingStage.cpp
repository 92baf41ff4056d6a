#include "job/EncodingStage.h"

#include "encoder/LameCoder.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <chrono>

namespace {

// At most this much waits for the encoder: about 6 s of audio, ten of the capture's reads, so
// that a drive never waits for an encoder that keeps up on average, and a disc image (read far
// faster than it is encoded) costs the job no more memory than that.
constexpr int64_t MostQueued = 1 << 20;
// A block of the queue: a gathered segment (up to 17.6 MB) goes in as several.
constexpr int64_t BlockBytes = 256 << 10;
// How long a waiting capture leaves the window's messages waiting.
constexpr auto PumpInterval = std::chrono::milliseconds(40);

} // namespace

TEncodingStage::TEncodingStage(TLameCoder& lame, const std::string& wavPath,
                               const std::string& outputPath, int64_t expectedBytes)
    : lame_(lame), outputPath_(outputPath), expected_(std::max<int64_t>(expectedBytes, 1)) {
    if (lame_.OnBeginProcess())
        lame_.OnBeginProcess()(&lame_);
    if (lame_.OnBeginFile())
        lame_.OnBeginFile()(&lame_, 0, wavPath);
    // 16-bit stereo: four bytes a sample frame, the intro's WAV's block alignment.
    lame_.BeginStream(outputPath, 4);
    thread_ = std::thread([this] { Run(); });
}

TEncodingStage::~TEncodingStage() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    lame_.AbandonStream();
}

void TEncodingStage::Run() {
    std::unique_lock lock(lock_);
    try {
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || closing_ || !queue_.empty(); });
            if (stopping_)
                break;
            if (queue_.empty()) { // closing, with everything encoded
                lock.unlock();
                lame_.FinishStream();
                lock.lock();
                break;
            }
            std::vector<uint8_t> block = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            lame_.EncodeData(block.data(), block.size());
            lock.lock();
            queued_ -= static_cast<int64_t>(block.size());
            encoded_ += static_cast<int64_t>(block.size());
            changed_.notify_all();
        }
    } catch (...) {
        if (!lock.owns_lock())
            lock.lock();
        failure_ = std::current_exception();
    }
    done_ = true;
    changed_.notify_all();
}

void TEncodingStage::ShowProgress(TProgressView& view, std::unique_lock<std::mutex>& lock) {
    // Short of 100 % until the MP3 is finished: the capture may give more than expected.
    const int percent = static_cast<int>(std::min<int64_t>(encoded_ * 100 / expected_, 99));
    if (percent == shownPercent_)
        return;
    shownPercent_ = percent;
    lock.unlock();
    view.SetLamePosition(percent);
    view.SetLameText(IntToStr(percent) + "%");
    lock.lock();
}

bool TEncodingStage::WaitAMoment(TProgressView& view, std::unique_lock<std::mutex>& lock) {
    changed_.wait_for(lock, PumpInterval);
    ShowProgress(view, lock);
    lock.unlock();
    view.ProcessMessages();
    const bool cancelled = view.CancelRequested();
    lock.lock();
    return !cancelled;
}

bool TEncodingStage::Add(const uint8_t* data, int64_t bytes, TProgressView& view) {
    std::unique_lock lock(lock_);
    while (bytes > 0) {
        if (failure_)
            std::rethrow_exception(failure_);
        if (queued_ >= MostQueued) {
            if (!WaitAMoment(view, lock))
                return false;
            continue;
        }
        const int64_t take = std::min(bytes, BlockBytes);
        queue_.emplace_back(data, data + take);
        queued_ += take;
        data += take;
        bytes -= take;
        changed_.notify_all();
    }
    if (failure_)
        std::rethrow_exception(failure_);
    ShowProgress(view, lock);
    return true;
}

bool TEncodingStage::Finish(TProgressView& view) {
    std::unique_lock lock(lock_);
    closing_ = true;
    changed_.notify_all();
    while (!done_)
        if (!WaitAMoment(view, lock))
            return false;
    if (failure_)
        std::rethrow_exception(failure_);
    lock.unlock();
    view.SetLamePosition(100);
    view.SetLameText("100%");
    if (lame_.OnEndFile())
        lame_.OnEndFile()(&lame_, 0, outputPath_);
    if (lame_.OnEndProcess())
        lame_.OnEndProcess()(&lame_);
    return true;
}

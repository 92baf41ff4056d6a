#pragma once
// The MP3 encoder as a stage of its own: the capture hands it the intro's samples as it writes
// them to the WAV, and a thread of the stage encodes them while the drive reads on, so that the
// MP3 is all but made when the last track has been read. What waits between the two is bounded:
// a fast capture (a disc image) waits for the encoder, and memory stays flat however long the
// intro is. The MP3 is the same, byte for byte, as the WAV encoded afterwards would be.

#include "job/ProgressView.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TLameCoder;

class TEncodingStage {
  public:
    // Starts the stream into outputPath with the coder's settings as they are (16-bit stereo
    // samples) and the thread that encodes it; the coder is the stage's until Finish returns or
    // the stage is gone. The coder's process and file events come as EncodeFiles raises them
    // for wavPath, the WAV the samples are written to, on the thread that makes the stage and
    // finishes it, and never its progress event. expectedBytes, what the capture is expected to
    // give, paces the compression bar while the capture runs.
    TEncodingStage(TLameCoder& lame, const std::string& wavPath, const std::string& outputPath,
                   int64_t expectedBytes);
    // A stage not finished stops its thread and closes the stream: a job that failed or was
    // cancelled leaves an unfinished MP3 to its temporary file.
    ~TEncodingStage();
    TEncodingStage(const TEncodingStage&) = delete;
    TEncodingStage& operator=(const TEncodingStage&) = delete;

    // Queues a copy of the samples. While the queue holds its most, waits for the encoder,
    // letting the view's messages through; false when the user cancelled meanwhile (nothing is
    // queued then). Raises the encoder's failure once it has failed.
    bool Add(const uint8_t* data, int64_t bytes, TProgressView& view);
    // Waits, letting the view's messages through, until every queued sample is encoded, then
    // finishes the MP3 (the rest flushed, the tag frame in place, the file closed). False when the
    // user cancelled meanwhile. Raises the encoder's failure.
    bool Finish(TProgressView& view);

  private:
    void Run();
    // The compression bar at what the encoder has done of what is expected. Holds lock_.
    void ShowProgress(TProgressView& view, std::unique_lock<std::mutex>& lock);
    // Waits a moment for the encoder, lets the view's messages through; false after a cancel.
    bool WaitAMoment(TProgressView& view, std::unique_lock<std::mutex>& lock);

    TLameCoder& lame_;
    const std::string outputPath_;
    const int64_t expected_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::vector<uint8_t>> queue_;
    int64_t queued_ = 0;    // bytes in the queue
    int64_t encoded_ = 0;   // bytes the encoder took
    bool closing_ = false;  // no more samples: finish the stream
    bool stopping_ = false; // give up the stream
    bool done_ = false;     // the thread ended (finished, failed or stopped)
    std::exception_ptr failure_;
    int shownPercent_ = 0; // the bar starts at 0 with the job
    std::thread thread_;
};

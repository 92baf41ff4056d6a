#pragma once
// Records what a TPulseServer's sink plays, from its monitor, with the moment each piece arrived:
// parecord writes raw 16-bit little-endian stereo at 44100 Hz to a pipe that a thread of this
// object reads. The constructor returns once the first samples have arrived (the idle null sink
// plays silence), so whatever a test does afterwards is recorded.
//
// How exact the moments are: parecord asks for 10 ms of latency on the monitor, so the null sink
// renders in 10 ms blocks and each read of the pipe brings about one block. A frame's moment is
// the arrival of its block less the playing time of the frames after it; the earliest such bound
// over the blocks of the following second is kept, which removes the delays of the server's,
// parecord's and the reader's scheduling (the sink renders at exactly 44100 frames a second by
// the system clock). What is left is within about one block (10 ms) either way: the null sink
// renders up to one block ahead of its clock (early), and every block takes a little time through
// the server and parecord to this process (late). TOnset's arrived, when the frame's block
// reached this process, is what the recorder saw without that correction. The server runs its
// sink without rewinds, so the recorder gets what was played, once. A real sound card would add
// its own output buffer, which the null sink does not have.

#include "tests/support/ChildProcess.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class TPulseServer;

class TPulseRecorder {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int Rate = 44100;

    // Starts recording the server's monitor; waits up to 5 s for the first samples.
    explicit TPulseRecorder(const TPulseServer& server);
    ~TPulseRecorder();
    TPulseRecorder(const TPulseRecorder&) = delete;
    TPulseRecorder& operator=(const TPulseRecorder&) = delete;

    // Whether samples arrive; Problem() says why not.
    bool Recording() const { return recording_; }
    std::string Problem() const;

    // The samples so far, left and right interleaved.
    std::vector<int16_t> Samples() const;

    struct TOnset {
        size_t frame;         // index of the frame (a left and right sample pair) in Samples()/2
        Clock::time_point at; // when it played (see above how exact)
        Clock::time_point arrived; // when the block holding it arrived here
    };
    // The first frame that played at or after since with a sample of magnitude threshold or more;
    // nullopt when none has arrived yet.
    std::optional<TOnset> FirstAbove(int threshold, Clock::time_point since) const;

  private:
    struct TBlock {
        size_t endFrame; // frames recorded once the block had arrived
        Clock::time_point arrived;
    };
    void Read();
    Clock::time_point PlayedAt(size_t frame, size_t block) const;

    std::unique_ptr<TChildProcess> parecord_;
    std::thread reader_;
    bool recording_ = false;
    mutable std::mutex lock_;
    std::vector<int16_t> samples_;
    std::vector<TBlock> blocks_;
    std::string partial_; // an odd piece of a frame carried to the next read
};

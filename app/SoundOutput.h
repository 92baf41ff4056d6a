#pragma once
// Where the track dialog's ▶ sends a segment: the system's sound output through Qt Multimedia,
// behind a small interface so that tests and benchmarks use an output that plays nothing, and a
// machine without sound says so instead of failing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// PCM of the whole program: 44100 Hz, 16-bit, stereo, little-endian.
class TSoundOutput {
  public:
    virtual ~TSoundOutput() = default;
    // Opens the output; false, with one sentence for the user in problem, when there is none.
    virtual bool Open(std::string& problem) = 0;
    // Bytes the output takes now without waiting (a multiple of 4).
    virtual int64_t Free() = 0;
    // Hands PCM to the output, at most Free() bytes.
    virtual void Write(const uint8_t* data, int64_t bytes) = 0;
    // True once everything written has been played.
    virtual bool Drained() = 0;
    // Stops at once; what was not played yet is dropped.
    virtual void Close() = 0;
};

using TSoundOutputFactory = std::function<std::unique_ptr<TSoundOutput>()>;
// The output every later ▶ opens (an empty factory: the system's). Returns the previous one.
TSoundOutputFactory SetSoundOutputFactory(TSoundOutputFactory factory);
std::unique_ptr<TSoundOutput> MakeSoundOutput();

// An output that plays nothing and keeps count: it takes freeBytes at every ask and has played all
// of it at once.
class TNullSoundOutput : public TSoundOutput {
  public:
    struct TRecord {
        int opens = 0;
        int closes = 0;
        int64_t bytes = 0;      // PCM handed over since the last Open
        std::string firstBytes; // the first up to 16 bytes of it
        bool open = false;
        std::chrono::steady_clock::time_point firstWrite; // when the first PCM came
    };
    explicit TNullSoundOutput(std::shared_ptr<TRecord> record, int64_t freeBytes = 17640)
        : record_(std::move(record)), free_(freeBytes) {}
    bool Open(std::string&) override;
    int64_t Free() override { return free_; }
    void Write(const uint8_t* data, int64_t bytes) override;
    bool Drained() override { return true; }
    void Close() override;

  private:
    std::shared_ptr<TRecord> record_;
    int64_t free_;
};

#pragma once
// PCM WAVE files written in one pass: a fixed 44-byte header whose two size fields are patched
// when the writer is destroyed.

#include "wave/RiffObject.h"

#include <cstdint>
#include <memory>
#include <string>

// The body of the "fmt " chunk for PCM, exactly as it lies in the file (little-endian host).
#pragma pack(push, 1)
struct TPCMWaveFormat {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
};
#pragma pack(pop)
static_assert(sizeof(TPCMWaveFormat) == 16);

// Fills a PCM format record; false (record untouched) unless bits per sample is 8 or 16.
bool FillPCMFormat(TPCMWaveFormat& format, bool stereo, uint32_t sampleRate,
                   uint16_t bitsPerSample);

class TWaveFileWriter {
  public:
    // Replaces the file and writes a complete 44-byte header with both sizes 0. A width other
    // than 8 or 16 bits is written with an all-zero format record.
    TWaveFileWriter(const std::string& fileName, bool stereo, uint32_t sampleRate,
                    uint16_t bitsPerSample);
    // Patches the RIFF size and the data size, then closes the file.
    virtual ~TWaveFileWriter();
    TWaveFileWriter(const TWaveFileWriter&) = delete;
    TWaveFileWriter& operator=(const TWaveFileWriter&) = delete;

    // Appends count bytes of sample data; a null buffer or a count of 0 or less appends nothing.
    // Throws EWriteError when not every byte reaches the file; the data size then counts only
    // the bytes that did, so the header stays true.
    void WriteData(const void* buffer, int32_t count);

    uint32_t DataSize() const { return dataSize_; }

  private:
    std::unique_ptr<TRiffFileWriter> writer_;
    uint32_t dataChunkPosition_ = 0;
    uint32_t dataSize_ = 0;
    TPCMWaveFormat format_;
};

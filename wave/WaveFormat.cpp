#include "wave/WaveFormat.h"

#include <cerrno>

bool FillPCMFormat(TPCMWaveFormat& format, bool stereo, uint32_t sampleRate,
                   uint16_t bitsPerSample) {
    if (bitsPerSample != 16 && bitsPerSample != 8)
        return false;
    format.wFormatTag = 1;
    format.nChannels = stereo ? 2 : 1;
    format.nSamplesPerSec = sampleRate;
    format.nBlockAlign = static_cast<uint16_t>((bitsPerSample / 8) * format.nChannels);
    format.nAvgBytesPerSec = sampleRate * format.nBlockAlign;
    format.wBitsPerSample = bitsPerSample;
    return true;
}

TWaveFileWriter::TWaveFileWriter(const std::string& fileName, bool stereo, uint32_t sampleRate,
                                 uint16_t bitsPerSample)
    : writer_(std::make_unique<TRiffFileWriter>(fileName)) {
    writer_->WriteRiffHeader("WAVE", 0);
    FillPCMFormat(format_, stereo, sampleRate, bitsPerSample);
    writer_->WriteChunkHeader("fmt ", sizeof format_);
    writer_->Stream().WriteBuffer(&format_, sizeof format_);
    dataChunkPosition_ = writer_->WriteChunkHeader("data", 0);
    dataSize_ = 0;
}

TWaveFileWriter::~TWaveFileWriter() {
    // A destructor must not throw: a failed patch leaves the header as it was (sizes 0).
    try {
        const auto fileSize = static_cast<uint32_t>(writer_->Stream().Size());
        writer_->WriteRiffHeader("WAVE", fileSize - 8);
        writer_->Stream().SetPosition(dataChunkPosition_);
        writer_->WriteChunkHeader("data", dataSize_);
    } catch (const Exception&) {
    }
}

void TWaveFileWriter::WriteData(const void* buffer, int32_t count) {
    if (buffer == nullptr || count <= 0)
        return;
    const int32_t written = writer_->Stream().Write(buffer, count);
    dataSize_ += static_cast<uint32_t>(written);
    if (written != count)
        throw EWriteError(writer_->Stream().FileName(), errno);
}

#include "wave/RiffObject.h"

#include <cstring>

namespace {
void PutFourCC(uint8_t* out, const char* id) {
    // The first four characters; a shorter id is padded with blanks.
    size_t i = 0;
    for (; i < 4 && id[i] != '\0'; ++i)
        out[i] = static_cast<uint8_t>(id[i]);
    for (; i < 4; ++i)
        out[i] = ' ';
}

void PutLE32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

TRiffFileWriter::TRiffFileWriter(const std::string& fileName) {
    DeleteFile(fileName);
    stream_ = std::make_unique<TFileStream>(fileName, fmCreate);
    const uint8_t placeholder[12] = {};
    stream_->WriteBuffer(placeholder, sizeof placeholder);
}

TRiffFileWriter::~TRiffFileWriter() = default;

uint32_t TRiffFileWriter::WriteChunkHeader(const char* id, uint32_t size) {
    const auto position = static_cast<uint32_t>(stream_->Position());
    uint8_t header[8];
    PutFourCC(header, id);
    PutLE32(header + 4, size);
    stream_->WriteBuffer(header, sizeof header);
    return position;
}

void TRiffFileWriter::WriteRiffHeader(const char* formType, uint32_t size) {
    stream_->SetPosition(0);
    uint8_t header[12];
    std::memcpy(header, "RIFF", 4);
    PutLE32(header + 4, size);
    PutFourCC(header + 8, formType);
    stream_->WriteBuffer(header, sizeof header);
}

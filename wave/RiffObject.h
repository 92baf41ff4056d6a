#pragma once
// Owns a RIFF file being written and writes its chunk headers.

#include "platform/Classes.h"

#include <cstdint>
#include <memory>
#include <string>

class TRiffFileWriter {
  public:
    // Replaces any file of that name with a new one and reserves 12 bytes for the RIFF header;
    // the stream then stands at 12. Throws EFCreateError when the file cannot be created.
    explicit TRiffFileWriter(const std::string& fileName);
    virtual ~TRiffFileWriter();
    TRiffFileWriter(const TRiffFileWriter&) = delete;
    TRiffFileWriter& operator=(const TRiffFileWriter&) = delete;

    // Writes an 8-byte chunk header (four characters of id, then size) at the current position
    // and returns that position. Throws EWriteError unless every byte is written.
    uint32_t WriteChunkHeader(const char* id, uint32_t size);
    // Writes "RIFF", size and the form type at the start of the file; the stream is left at 12.
    void WriteRiffHeader(const char* formType, uint32_t size);

    TFileStream& Stream() { return *stream_; }

  private:
    std::unique_ptr<TFileStream> stream_;
};

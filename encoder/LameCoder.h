#pragma once
// TLameCoder: encodes a list of WAVE (or raw 16-bit PCM) files into MP3 files through the encoder
// stream interface, one file after the other on the calling thread, with per-file and progress
// events and cancelling; or one stream fed with its samples as they come. TLameVersion holds the
// encoder's version numbers; ELameError is what the run raises when it fails.

#include "encoder/Lame_dll.h"
#include "platform/Classes.h"
#include "platform/SysUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TLameCoder;

// A failure of the encoding run ("Read Error", "beEncodeChunk failed 5", "Cannot write
// <file>: No space left on device", ...).
class ELameError : public Exception {
  public:
    using Exception::Exception;
};

// Channel mode of the MP3 stream; stored as the encoder's mode number 0-3.
enum class TLameMode : uint8_t { STEREO, JSTEREO, DUALCHANNEL, MONO };

using TNotifyEvent = std::function<void(TLameCoder* Sender)>;
using TProgressEvent = std::function<void(TLameCoder* Sender, uint16_t PercentComplete)>;
using TProcessFileEvent =
    std::function<void(TLameCoder* Sender, uint16_t Num, std::string FileName)>;

// Version numbers of the encoder layer and engine, read once when the object is made.
class TLameVersion {
  public:
    TLameVersion();

    uint8_t DLLMajorVersion() const { return version_.byDLLMajorVersion; }
    void SetDLLMajorVersion(uint8_t value) { version_.byDLLMajorVersion = value; }
    uint8_t DLLMinorVersion() const { return version_.byDLLMinorVersion; }
    void SetDLLMinorVersion(uint8_t value) { version_.byDLLMinorVersion = value; }
    uint8_t MajorVersion() const { return version_.byMajorVersion; }
    void SetMajorVersion(uint8_t value) { version_.byMajorVersion = value; }
    uint8_t MinorVersion() const { return version_.byMinorVersion; }
    void SetMinorVersion(uint8_t value) { version_.byMinorVersion = value; }

    // Copies the four version numbers (only those).
    void Assign(const TLameVersion& Source);

    const BE_VERSION& Record() const { return version_; }

  private:
    BE_VERSION version_{};
};

class TLameCoder {
  public:
    TLameCoder();
    ~TLameCoder();
    TLameCoder(const TLameCoder&) = delete;
    TLameCoder& operator=(const TLameCoder&) = delete;

    // Copies the encoder settings (SampleRate, Mode, Bitrate, MaxBitrate, Quality, Private, CRC,
    // Copyright, Original, WriteVBRHeader, EnableVBR, VBRQuality) as stored, without the setters'
    // side effects. Lists, DefaultExt, Mp3FileName, handlers and version stay as they are.
    void Assign(const TLameCoder& Source);

    // --- settings (defaults: 44100, 128, 320, NORMAL_QUALITY, CRC on, STEREO, VBR quality 4) ---
    uint32_t SampleRate() const { return sampleRate_; }
    void SetSampleRate(uint32_t value) { sampleRate_ = value; }
    uint32_t Bitrate() const { return bitrate_; }
    void SetBitrate(uint32_t value) { bitrate_ = value; }
    uint32_t MaxBitrate() const { return maxBitrate_; }
    void SetMaxBitrate(uint32_t value) { maxBitrate_ = value; }
    MPEG_QUALITY Quality() const { return quality_; }
    void SetQuality(MPEG_QUALITY value) { quality_ = value; }
    bool Private() const { return private_ != 0; }
    void SetPrivate(bool value) { private_ = value ? -1 : 0; }
    bool CRC() const { return crc_ != 0; }
    void SetCRC(bool value) { crc_ = value ? -1 : 0; }
    TLameMode Mode() const;
    void SetMode(TLameMode value);
    bool Copyright() const { return copyright_ != 0; }
    void SetCopyright(bool value) { copyright_ = value ? -1 : 0; }
    bool Original() const { return original_ != 0; }
    void SetOriginal(bool value) { original_ = value ? -1 : 0; }
    bool WriteVBRHeader() const { return writeVBRHeader_ != 0; }
    void SetWriteVBRHeader(bool value) { writeVBRHeader_ = value ? -1 : 0; }
    bool EnableVBR() const { return enableVBR_ != 0; }
    // Also sets WriteVBRHeader to the same value.
    void SetEnableVBR(bool value);
    int32_t VBRQuality() const { return vbrQuality_; }
    void SetVBRQuality(int32_t value) { vbrQuality_ = value; }

    // --- files: entry i of InputFiles is encoded into entry i of OutputFiles ---
    TStringList& InputFiles() { return inputFiles_; }
    const TStringList& InputFiles() const { return inputFiles_; }
    // Copies the list, then rebuilds OutputFiles: each input name with its extension changed to
    // DefaultExt (appended when it has none).
    void SetInputFiles(const TStringList& value);
    TStringList& OutputFiles() { return outputFiles_; }
    const TStringList& OutputFiles() const { return outputFiles_; }
    void SetOutputFiles(const TStringList& value) { outputFiles_.Assign(value); }

    const TLameVersion& LameVersion() const { return *lameVersion_; }
    const std::string& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const std::string& value) { defaultExt_ = value; }
    const std::string& Mp3FileName() const { return mp3FileName_; }
    void SetMp3FileName(const std::string& value) { mp3FileName_ = value; }

    // --- events, raised only when set, with this component as Sender ---
    const TNotifyEvent& OnBeginProcess() const { return onBeginProcess_; }
    void SetOnBeginProcess(TNotifyEvent value) { onBeginProcess_ = std::move(value); }
    const TProcessFileEvent& OnBeginFile() const { return onBeginFile_; }
    void SetOnBeginFile(TProcessFileEvent value) { onBeginFile_ = std::move(value); }
    const TProcessFileEvent& OnEndFile() const { return onEndFile_; }
    void SetOnEndFile(TProcessFileEvent value) { onEndFile_ = std::move(value); }
    const TNotifyEvent& OnEndProcess() const { return onEndProcess_; }
    void SetOnEndProcess(TNotifyEvent value) { onEndProcess_ = std::move(value); }
    const TProgressEvent& OnProgress() const { return onProgress_; }
    void SetOnProgress(TProgressEvent value) { onProgress_ = std::move(value); }

    // Encodes every InputFiles entry into the OutputFiles entry of the same index. Returns after
    // the last file or after a Cancel; raises ELameError when a read, an encode or a write fails,
    // and lets file and list errors through, in every case with no file or stream left open.
    void EncodeFiles();
    // Asks a running EncodeFiles to stop after the chunk it is on; the MP3 so far stays on disk.
    void Cancel() { stop_ = true; }

    // --- one stream fed with its samples as they come, rather than read from a file ---
    // Opens a stream and creates outputName for 16-bit PCM at the coder's settings, blockAlign
    // bytes a sample frame. EncodeData hands the encoder its samples in the chunks EncodeFiles
    // reads from a WAVE file of the same samples and block alignment, so that the MP3 is the
    // same byte for byte; FinishStream encodes the rest, flushes the stream, puts the tag frame
    // in place and closes everything. No event is raised and no message is let through: the
    // stream may be fed from a thread of its own. Failures raise ELameError as EncodeFiles does,
    // with nothing left open; AbandonStream closes a stream that will not be finished, the MP3
    // so far staying on disk.
    void BeginStream(const std::string& outputName, uint16_t blockAlign);
    void EncodeData(const uint8_t* data, size_t bytes);
    void FinishStream();
    void AbandonStream() { ReleaseFile(); }

    // --- the stream steps EncodeFiles takes for every file ---
    // Builds the configuration record from the settings and opens a stream; on success allocates
    // the output buffer of the size the stream asked for. Returns the stream's result code.
    BE_ERR InitStream();
    // Flushes the stream's last bytes into Output; Count receives how many.
    BE_ERR DeinitStream(uint8_t* Output, uint32_t& Count);
    // Frees the output buffer and closes the stream.
    BE_ERR CloseStream();

    // The configuration record as InitStream last built it (all zero before).
    const BE_CONFIG& Config() const { return config_; }
    // Values the open stream reported; the buffer is null while no stream is open.
    uint16_t SamplesPerChunk() const { return samplesPerChunk_; }
    uint32_t OutputBufferSize() const { return outputBufferSize_; }
    const uint8_t* OutputBuffer() const { return outputBuffer_.get(); }

  private:
    // Where the samples of the open input are and how much of them to take per chunk.
    struct TInputLayout {
        uint16_t chunkSize = 0;
        uint32_t total = 0;
    };

    // The steps of one file in EncodeFiles. The output is created only once the input is known
    // to be encodable, so a refused input leaves no MP3 behind.
    void OpenInput(const std::string& inputName);
    TInputLayout ReadInputLayout(const std::string& inputName);
    void CreateOutput(const std::string& outputName);
    // False when a Cancel stopped the file.
    bool EncodeChunks(const TInputLayout& layout);
    // Encodes the first bytes of the input buffer (an odd last byte is not encoded) and writes
    // what the encoder gives.
    void EncodeChunk(uint32_t bytes);
    void FinishFile();
    void ReleaseFile();
    void WriteTagFrame();

    // settings
    uint32_t sampleRate_ = 44100;
    uint32_t bitrate_ = 128;
    uint32_t maxBitrate_ = 320;
    MPEG_QUALITY quality_ = NORMAL_QUALITY;
    int32_t private_ = 0;
    int32_t crc_ = -1;
    int32_t mode_ = BE_MP3_MODE_STEREO;
    int32_t copyright_ = 0;
    int32_t original_ = 0;
    int32_t writeVBRHeader_ = 0;
    int32_t enableVBR_ = 0;
    int32_t vbrQuality_ = 4;
    TStringList inputFiles_;
    TStringList outputFiles_;
    std::unique_ptr<TLameVersion> lameVersion_;
    std::string defaultExt_ = ".mp3";
    std::string mp3FileName_;

    TNotifyEvent onBeginProcess_;
    TProcessFileEvent onBeginFile_;
    TProcessFileEvent onEndFile_;
    TNotifyEvent onEndProcess_;
    TProgressEvent onProgress_;

    // the stream and the file being encoded
    BE_CONFIG config_{};
    HBE_STREAM stream_ = 0; // 0: no stream open
    uint16_t samplesPerChunk_ = 0;
    uint32_t outputBufferSize_ = 0;
    std::unique_ptr<int16_t[]> inputBuffer_;
    std::unique_ptr<uint8_t[]> outputBuffer_;
    std::unique_ptr<TFileStream> outputStream_;
    std::unique_ptr<TFileStream> inputStream_;
    bool stop_ = false;
    uint8_t header_[44]{};
    // A fed stream: bytes of a chunk and how many of them the input buffer holds.
    uint32_t streamChunk_ = 0;
    uint32_t streamPending_ = 0;
};

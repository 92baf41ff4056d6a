#include "encoder/LameCoder.h"

#include "encoder/WaveLayout.h"
#include "platform/Messages.h"
#include "platform/Translate.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t HeaderSize = 44;

std::string CodeText(BE_ERR code) {
    return std::to_string(code);
}

// A write to the MP3 that did not reach the file, naming the file and the system's reason, as
// every other write error does.
ELameError WriteFailure(const TFileStream& output, int code) {
    return ELameError(FormatText(
        Translate("LameCoder", "Не удалось записать %1: %2"),
        {output.FileName(),
         code != 0 ? SysErrorMessage(code) : Translate("LameCoder", "Ошибка записи в поток")}));
}

} // namespace

TLameVersion::TLameVersion() {
    beVersion(&version_);
}

void TLameVersion::Assign(const TLameVersion& Source) {
    version_.byDLLMajorVersion = Source.version_.byDLLMajorVersion;
    version_.byDLLMinorVersion = Source.version_.byDLLMinorVersion;
    version_.byMajorVersion = Source.version_.byMajorVersion;
    version_.byMinorVersion = Source.version_.byMinorVersion;
}

TLameCoder::TLameCoder() : lameVersion_(std::make_unique<TLameVersion>()) {}

// EncodeFiles leaves no stream or file open; this only matters for a caller that drove the
// stream steps itself.
TLameCoder::~TLameCoder() {
    ReleaseFile();
}

void TLameCoder::Assign(const TLameCoder& Source) {
    sampleRate_ = Source.sampleRate_;
    mode_ = Source.mode_;
    bitrate_ = Source.bitrate_;
    maxBitrate_ = Source.maxBitrate_;
    quality_ = Source.quality_;
    private_ = Source.private_;
    crc_ = Source.crc_;
    copyright_ = Source.copyright_;
    original_ = Source.original_;
    writeVBRHeader_ = Source.writeVBRHeader_;
    enableVBR_ = Source.enableVBR_;
    vbrQuality_ = Source.vbrQuality_;
}

TLameMode TLameCoder::Mode() const {
    switch (mode_) {
    case BE_MP3_MODE_JSTEREO:
        return TLameMode::JSTEREO;
    case BE_MP3_MODE_DUALCHANNEL:
        return TLameMode::DUALCHANNEL;
    case BE_MP3_MODE_MONO:
        return TLameMode::MONO;
    default:
        return TLameMode::STEREO;
    }
}

void TLameCoder::SetMode(TLameMode value) {
    switch (value) {
    case TLameMode::STEREO:
        mode_ = BE_MP3_MODE_STEREO;
        break;
    case TLameMode::JSTEREO:
        mode_ = BE_MP3_MODE_JSTEREO;
        break;
    case TLameMode::DUALCHANNEL:
        mode_ = BE_MP3_MODE_DUALCHANNEL;
        break;
    case TLameMode::MONO:
        mode_ = BE_MP3_MODE_MONO;
        break;
    }
}

void TLameCoder::SetEnableVBR(bool value) {
    enableVBR_ = value ? -1 : 0;
    writeVBRHeader_ = enableVBR_;
}

void TLameCoder::SetInputFiles(const TStringList& value) {
    inputFiles_.Assign(value);
    outputFiles_.Clear();
    for (const std::string& name : inputFiles_.Items())
        outputFiles_.Add(ChangeFileExt(name, defaultExt_));
}

BE_ERR TLameCoder::InitStream() {
    config_.dwConfig = BE_CONFIG_LAME;
    config_.dwStructVersion = CURRENT_STRUCT_VERSION;
    config_.dwStructSize = CURRENT_STRUCT_SIZE;
    config_.dwSampleRate = sampleRate_;
    config_.dwReSampleRate = 0;
    config_.nMode = mode_;
    config_.dwBitrate = bitrate_;
    config_.dwMaxBitrate = maxBitrate_;
    config_.nPreset = quality_;
    config_.dwMpegVersion = MPEG1;
    config_.dwPsyModel = 0;
    config_.dwEmphasis = 0;
    config_.bPrivate = private_;
    config_.bCRC = crc_;
    config_.bCopyright = copyright_;
    config_.bOriginal = original_;
    config_.bWriteVBRHeader = writeVBRHeader_;
    config_.bEnableVBR = enableVBR_;
    config_.nVBRQuality = vbrQuality_;

    uint32_t samples = 0;
    uint32_t bufferSize = 0;
    HBE_STREAM handle = 0;
    const BE_ERR result = beInitStream(&config_, &samples, &bufferSize, &handle);
    if (result == BE_ERR_SUCCESSFUL) {
        stream_ = handle;
        samplesPerChunk_ = static_cast<uint16_t>(samples);
        outputBufferSize_ = bufferSize;
        outputBuffer_ = std::make_unique_for_overwrite<uint8_t[]>(bufferSize);
    }
    return result;
}

BE_ERR TLameCoder::DeinitStream(uint8_t* Output, uint32_t& Count) {
    return beDeinitStream(stream_, Output, &Count);
}

BE_ERR TLameCoder::CloseStream() {
    outputBuffer_.reset();
    const BE_ERR result = beCloseStream(stream_);
    stream_ = 0;
    return result;
}

// Frees what the current file holds, in this order: input buffer, input file, output file
// (closed with whatever it has), encoder stream with its output buffer.
void TLameCoder::ReleaseFile() {
    inputBuffer_.reset();
    inputStream_.reset();
    outputStream_.reset();
    if (stream_ != 0)
        CloseStream();
}

// The stream began with a placeholder frame for the VBR/Info tag; now that the stream is flushed
// the real tag goes over it, so players see the true length and decoders can trim the encoder's
// delay and padding.
void TLameCoder::WriteTagFrame() {
    uint32_t size = 0;
    beGetLameTagFrame(stream_, nullptr, &size);
    if (size == 0)
        return;
    std::vector<uint8_t> frame(size);
    if (beGetLameTagFrame(stream_, frame.data(), &size) != BE_ERR_SUCCESSFUL || size == 0)
        return;
    outputStream_->SetPosition(0);
    const int32_t count = static_cast<int32_t>(size);
    errno = 0;
    if (outputStream_->Write(frame.data(), count) < count)
        throw WriteFailure(*outputStream_, errno);
}

void TLameCoder::OpenInput(const std::string& inputName) {
    inputStream_ = std::make_unique<TFileStream>(inputName, fmOpenRead);
}

// Creates the output, replacing a file of that name.
void TLameCoder::CreateOutput(const std::string& outputName) {
    outputStream_ = std::make_unique<TFileStream>(outputName, fmCreate);
}

// A WAVE file (by its form type) gives its samples through its chunk list and must hold what the
// stream takes; anything else is raw 16-bit PCM from byte 0. Leaves the input at the first sample.
TLameCoder::TInputLayout TLameCoder::ReadInputLayout(const std::string& inputName) {
    // A short file fills only part of the header; the rest stays clear so that it counts as raw
    // PCM.
    std::memset(header_, 0, sizeof header_);
    inputStream_->Read(header_, HeaderSize);

    // Sizes are taken modulo 2^32.
    const int64_t fileSize = inputStream_->Size();
    TInputLayout layout;
    if (std::memcmp(header_ + 8, "WAVE", 4) == 0) {
        TFileStream& input = *inputStream_;
        const TWaveLayout wave = ReadWaveLayout(
            inputName, static_cast<uint64_t>(fileSize),
            [&input](uint64_t offset, uint8_t* buffer, int32_t count) {
                input.SetPosition(static_cast<int64_t>(offset));
                return input.Read(buffer, count);
            },
            sampleRate_, mode_ == BE_MP3_MODE_MONO ? 1 : 2);
        layout.chunkSize = static_cast<uint16_t>(samplesPerChunk_ * wave.blockAlign);
        layout.total = wave.dataSize;
        inputStream_->SetPosition(static_cast<int64_t>(wave.dataOffset));
    } else {
        layout.chunkSize = mode_ == BE_MP3_MODE_MONO ? samplesPerChunk_
                                                     : static_cast<uint16_t>(2 * samplesPerChunk_);
        layout.total = static_cast<uint32_t>(fileSize);
        inputStream_->SetPosition(0);
    }
    if (layout.chunkSize == 0 && layout.total != 0)
        throw ELameError(
            FormatText(Translate("LameCoder",
                                 "Нельзя сжать \"%1\": по выравниванию его блока порция — 0 байт"),
                       {inputName}));
    return layout;
}

// Encodes the input chunk by chunk, reporting progress and letting pending messages through after
// every chunk.
bool TLameCoder::EncodeChunks(const TInputLayout& layout) {
    const uint16_t chunkSize = layout.chunkSize;
    const uint32_t total = layout.total;
    // One chunk of 16-bit samples; an odd last byte is read but not encoded.
    inputBuffer_ = std::make_unique_for_overwrite<int16_t[]>((chunkSize + 1u) / 2);
    auto* input = reinterpret_cast<uint8_t*>(inputBuffer_.get());

    uint32_t done = 0;
    while (done != total) {
        const uint32_t toRead = uint64_t{done} + chunkSize < total ? chunkSize : total - done;
        const int32_t got = inputStream_->Read(input, static_cast<int32_t>(toRead));
        if (static_cast<uint32_t>(got) < toRead)
            throw ELameError(Translate("LameCoder", "Ошибка чтения"));

        EncodeChunk(toRead);

        done += toRead;
        const auto percent = static_cast<uint16_t>(static_cast<long double>(done) /
                                                   static_cast<long double>(total) * 100);
        if (onProgress_)
            onProgress_(this, percent);
        ProcessMessages();
        if (stop_)
            return false;
    }
    return true;
}

void TLameCoder::EncodeChunk(uint32_t bytes) {
    uint32_t produced = 0;
    const BE_ERR result =
        beEncodeChunk(stream_, bytes / 2, inputBuffer_.get(), outputBuffer_.get(), &produced);
    if (result != BE_ERR_SUCCESSFUL)
        throw ELameError(
            FormatText(Translate("LameCoder", "Сбой beEncodeChunk: %1"), {CodeText(result)}));

    errno = 0;
    const int32_t written =
        outputStream_->Write(outputBuffer_.get(), static_cast<int32_t>(produced));
    if (static_cast<uint32_t>(written) < produced)
        throw WriteFailure(*outputStream_, errno);
}

// Flushes the stream into the output and puts the finished tag frame in place.
void TLameCoder::FinishFile() {
    uint32_t flushed = 0;
    if (const BE_ERR result = DeinitStream(outputBuffer_.get(), flushed);
        result != BE_ERR_SUCCESSFUL)
        throw ELameError(
            FormatText(Translate("LameCoder", "Сбой beDeinitStream: %1"), {CodeText(result)}));
    errno = 0;
    const int32_t written =
        outputStream_->Write(outputBuffer_.get(), static_cast<int32_t>(flushed));
    if (static_cast<uint32_t>(written) < flushed)
        throw WriteFailure(*outputStream_, errno);
    if (config_.bWriteVBRHeader)
        WriteTagFrame();
}

void TLameCoder::EncodeFiles() {
    stop_ = false;
    if (onBeginProcess_)
        onBeginProcess_(this);

    const int count = inputFiles_.Count();
    for (int i = 0; i < count; ++i) {
        const auto num = static_cast<uint16_t>(i);

        if (const BE_ERR result = InitStream(); result != BE_ERR_SUCCESSFUL)
            throw ELameError(
                FormatText(Translate("LameCoder", "Сбой beInitStream: %1"), {CodeText(result)}));

        try {
            if (onBeginFile_)
                onBeginFile_(this, num, inputFiles_[i]);
            const std::string inputName = inputFiles_[i];
            const std::string outputName = outputFiles_[i];
            OpenInput(inputName);
            const TInputLayout layout = ReadInputLayout(inputName);
            CreateOutput(outputName);
            if (!EncodeChunks(layout)) {
                ReleaseFile();
                return;
            }
            FinishFile();
        } catch (...) {
            ReleaseFile();
            throw;
        }
        ReleaseFile();

        if (onEndFile_)
            onEndFile_(this, num, outputFiles_[i]);
    }

    if (onEndProcess_)
        onEndProcess_(this);
}

void TLameCoder::BeginStream(const std::string& outputName, uint16_t blockAlign) {
    ReleaseFile();
    if (const BE_ERR result = InitStream(); result != BE_ERR_SUCCESSFUL)
        throw ELameError(
            FormatText(Translate("LameCoder", "Сбой beInitStream: %1"), {CodeText(result)}));
    try {
        // The chunk ReadInputLayout takes from a WAVE file of this alignment.
        streamChunk_ = static_cast<uint16_t>(samplesPerChunk_ * blockAlign);
        if (streamChunk_ == 0)
            throw ELameError(FormatText(
                Translate("LameCoder",
                          "Нельзя сжать \"%1\": по выравниванию его блока порция — 0 байт"),
                {outputName}));
        streamPending_ = 0;
        inputBuffer_ = std::make_unique_for_overwrite<int16_t[]>((streamChunk_ + 1u) / 2);
        CreateOutput(outputName);
    } catch (...) {
        ReleaseFile();
        throw;
    }
}

void TLameCoder::EncodeData(const uint8_t* data, size_t bytes) {
    auto* input = reinterpret_cast<uint8_t*>(inputBuffer_.get());
    try {
        while (bytes > 0) {
            const auto take =
                static_cast<uint32_t>(std::min<size_t>(bytes, streamChunk_ - streamPending_));
            std::memcpy(input + streamPending_, data, take);
            streamPending_ += take;
            data += take;
            bytes -= take;
            if (streamPending_ == streamChunk_) {
                EncodeChunk(streamChunk_);
                streamPending_ = 0;
            }
        }
    } catch (...) {
        ReleaseFile();
        throw;
    }
}

void TLameCoder::FinishStream() {
    try {
        if (streamPending_ > 0)
            EncodeChunk(streamPending_);
        streamPending_ = 0;
        FinishFile();
    } catch (...) {
        ReleaseFile();
        throw;
    }
    ReleaseFile();
}

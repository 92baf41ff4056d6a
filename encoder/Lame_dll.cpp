#include "encoder/Lame_dll.h"

#include <lame/lame.h>

#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct LameCloser {
    void operator()(lame_global_flags* gfp) const { lame_close(gfp); }
};
using LamePtr = std::unique_ptr<lame_global_flags, LameCloser>;

// One open stream: the engine and the output-buffer size its caller was told to provide.
struct Stream {
    LamePtr gfp;
    int channels = 2;
    uint32_t bufferSize = 0;
};

// Open streams by handle. Handles count up from 1 and skip any still in use, so a closed
// handle is not handed out again until the counter wraps.
class StreamTable {
  public:
    BE_ERR Add(std::unique_ptr<Stream> stream, HBE_STREAM* handle) {
        const std::lock_guard lock(mutex_);
        for (uint64_t tries = 0; tries < 0x100000000ULL; ++tries) {
            const HBE_STREAM candidate = next_++;
            if (candidate == 0 || streams_.contains(candidate))
                continue;
            streams_.emplace(candidate, std::move(stream));
            *handle = candidate;
            return BE_ERR_SUCCESSFUL;
        }
        return BE_ERR_NO_MORE_HANDLES;
    }

    Stream* Find(HBE_STREAM handle) {
        const std::lock_guard lock(mutex_);
        const auto it = streams_.find(handle);
        return it == streams_.end() ? nullptr : it->second.get();
    }

    std::unique_ptr<Stream> Remove(HBE_STREAM handle) {
        const std::lock_guard lock(mutex_);
        const auto it = streams_.find(handle);
        if (it == streams_.end())
            return nullptr;
        std::unique_ptr<Stream> stream = std::move(it->second);
        streams_.erase(it);
        return stream;
    }

  private:
    std::mutex mutex_;
    std::map<HBE_STREAM, std::unique_ptr<Stream>> streams_;
    HBE_STREAM next_ = 1;
};

StreamTable& Streams() {
    static StreamTable table;
    return table;
}

// The engine's own messages have nowhere to go in this program.
void Quiet(const char*, va_list) {}

// A negative engine result: -1 means the output buffer was too small.
BE_ERR EngineError(int result) {
    return result == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT_PARAMETERS;
}

BE_ERR Configure(lame_global_flags* gfp, const BE_CONFIG& config) {
    lame_set_errorf(gfp, Quiet);
    lame_set_debugf(gfp, Quiet);
    lame_set_msgf(gfp, Quiet);

    lame_set_in_samplerate(gfp, static_cast<int>(config.dwSampleRate));
    lame_set_num_channels(gfp, config.nMode == BE_MP3_MODE_MONO ? 1 : 2);

    switch (config.nMode) {
    case BE_MP3_MODE_STEREO:
        lame_set_mode(gfp, STEREO);
        break;
    case BE_MP3_MODE_JSTEREO:
        lame_set_mode(gfp, JOINT_STEREO);
        break;
    case BE_MP3_MODE_DUALCHANNEL:
        lame_set_mode(gfp, DUAL_CHANNEL);
        break;
    case BE_MP3_MODE_MONO:
        lame_set_mode(gfp, MONO);
        break;
    default:
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }

    if (config.bEnableVBR) {
        lame_set_VBR(gfp, vbr_default);
        lame_set_VBR_q(gfp, config.nVBRQuality); // the engine clamps it to 0..9
    } else {
        lame_set_VBR(gfp, vbr_off);
    }
    lame_set_brate(gfp, static_cast<int>(config.dwBitrate));

    if (config.dwReSampleRate > 0)
        lame_set_out_samplerate(gfp, static_cast<int>(config.dwReSampleRate));

    switch (config.nPreset) {
    case LOW_QUALITY:
        lame_set_quality(gfp, 9);
        break;
    case HIGH_QUALITY:
        lame_set_quality(gfp, 2);
        break;
    case VOICE_QUALITY:
        lame_set_mode(gfp, MONO);
        lame_set_preset(gfp, 56);
        break;
    default: // NORMAL_QUALITY and anything unknown: the engine's default quality
        break;
    }

    if (config.dwBitrate > 0)
        lame_set_VBR_min_bitrate_kbps(gfp, static_cast<int>(config.dwBitrate));
    if (config.dwMaxBitrate > 0)
        lame_set_VBR_max_bitrate_kbps(gfp, static_cast<int>(config.dwMaxBitrate));

    lame_set_strict_ISO(gfp, 0);
    lame_set_emphasis(gfp, static_cast<int>(config.dwEmphasis));
    lame_set_copyright(gfp, config.bCopyright ? 1 : 0);
    lame_set_original(gfp, config.bOriginal ? 1 : 0);
    lame_set_error_protection(gfp, config.bCRC ? 1 : 0);
    lame_set_extension(gfp, config.bPrivate ? 1 : 0);
    lame_set_bWriteVbrTag(gfp, config.bWriteVBRHeader ? 1 : 0);

    if (lame_init_params(gfp) < 0)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    return BE_ERR_SUCCESSFUL;
}

} // namespace

void beVersion(BE_VERSION* pbeVersion) {
    std::memset(pbeVersion, 0, sizeof(BE_VERSION));
    lame_version_t engine{};
    get_lame_version_numerical(&engine);
    pbeVersion->byDLLMajorVersion = BE_DLL_MAJOR_VERSION;
    pbeVersion->byDLLMinorVersion = BE_DLL_MINOR_VERSION;
    pbeVersion->byMajorVersion = static_cast<uint8_t>(engine.major);
    pbeVersion->byMinorVersion = static_cast<uint8_t>(engine.minor);
    pbeVersion->byAlphaLevel = static_cast<uint8_t>(engine.alpha);
    pbeVersion->byBetaLevel = static_cast<uint8_t>(engine.beta);
    // The engine publishes no release date: day, month and year stay 0.
    if (const char* url = get_lame_url())
        std::strncpy(pbeVersion->zHomepage, url, BE_MAX_HOMEPAGE);
}

BE_ERR beInitStream(const BE_CONFIG* pbeConfig, uint32_t* dwSamples, uint32_t* dwBufferSize,
                    HBE_STREAM* phbeStream) {
    if (!pbeConfig || !dwSamples || !dwBufferSize || !phbeStream)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    BE_CONFIG config;
    std::memcpy(&config, pbeConfig, sizeof config);
    if (config.dwConfig != BE_CONFIG_LAME)
        return BE_ERR_INVALID_FORMAT;

    auto stream = std::make_unique<Stream>();
    stream->gfp.reset(lame_init());
    if (!stream->gfp)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    if (const BE_ERR err = Configure(stream->gfp.get(), config); err != BE_ERR_SUCCESSFUL)
        return err; // the engine is closed with the stream

    stream->channels = lame_get_num_channels(stream->gfp.get());
    const auto frameSize = static_cast<uint32_t>(lame_get_framesize(stream->gfp.get()));
    const uint32_t samples = frameSize * static_cast<uint32_t>(stream->channels);
    // Worst case of one chunk for the engine is 1.25 x frames + 7200 bytes; callers may pass up
    // to twice the samples per chunk at once (16-bit stereo WAVE data in chunks of samples x
    // block align bytes), so the size covers that.
    stream->bufferSize = 2 * frameSize * 5 / 4 + 7200;

    HBE_STREAM handle = 0;
    const uint32_t bufferSize = stream->bufferSize;
    if (const BE_ERR err = Streams().Add(std::move(stream), &handle); err != BE_ERR_SUCCESSFUL)
        return err;
    *dwSamples = samples;
    *dwBufferSize = bufferSize;
    *phbeStream = handle;
    return BE_ERR_SUCCESSFUL;
}

BE_ERR beEncodeChunk(HBE_STREAM hbeStream, uint32_t nSamples, const int16_t* pSamples,
                     uint8_t* pOutput, uint32_t* pdwOutput) {
    Stream* stream = Streams().Find(hbeStream);
    if (!stream)
        return BE_ERR_INVALID_HANDLE;
    // The engine takes the input as non-const but only reads it.
    auto* pcm = const_cast<short*>(reinterpret_cast<const short*>(pSamples));
    const int size = static_cast<int>(stream->bufferSize);
    int result;
    if (stream->channels == 1)
        result = lame_encode_buffer(stream->gfp.get(), pcm, pcm, static_cast<int>(nSamples),
                                    pOutput, size);
    else
        result = lame_encode_buffer_interleaved(stream->gfp.get(), pcm,
                                                static_cast<int>(nSamples / 2), pOutput, size);
    if (result < 0) {
        *pdwOutput = 0;
        return EngineError(result);
    }
    *pdwOutput = static_cast<uint32_t>(result);
    return BE_ERR_SUCCESSFUL;
}

BE_ERR beDeinitStream(HBE_STREAM hbeStream, uint8_t* pOutput, uint32_t* pdwOutput) {
    Stream* stream = Streams().Find(hbeStream);
    if (!stream)
        return BE_ERR_INVALID_HANDLE;
    const int result =
        lame_encode_flush(stream->gfp.get(), pOutput, static_cast<int>(stream->bufferSize));
    if (result < 0) {
        *pdwOutput = 0;
        return EngineError(result);
    }
    *pdwOutput = static_cast<uint32_t>(result);
    return BE_ERR_SUCCESSFUL;
}

BE_ERR beCloseStream(HBE_STREAM hbeStream) {
    return Streams().Remove(hbeStream) ? BE_ERR_SUCCESSFUL : BE_ERR_INVALID_HANDLE;
}

BE_ERR beGetLameTagFrame(HBE_STREAM hbeStream, uint8_t* pBuffer, uint32_t* pdwSize) {
    Stream* stream = Streams().Find(hbeStream);
    if (!stream)
        return BE_ERR_INVALID_HANDLE;
    const size_t capacity = pBuffer ? *pdwSize : 0;
    const size_t size = lame_get_lametag_frame(stream->gfp.get(), pBuffer, capacity);
    *pdwSize = static_cast<uint32_t>(size);
    return size > capacity ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_SUCCESSFUL;
}

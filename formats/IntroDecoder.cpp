/*
 * Decodes one intro file through FFmpeg and hands its sound on as interleaved stereo floats at
 * 44.1 kHz. DecodeIntroFile opens the file, picks its best audio stream, opens its decoder and
 * sets up a resampler from the decoder's layout, format and rate to that output. Then it reads
 * packets, feeds those of the chosen stream to the decoder, and passes each frame through the
 * resampler to the sink. At the end of the input it flushes the decoder and then the resampler, so
 * no samples are left behind. TDecodeObjects holds every FFmpeg object of the reading, so they are
 * freed when it returns and when it throws.
 */
#include "formats/IntroDecoder.h"

#include "formats/AvCoder.h"
#include "formats/AvLibrary.h"
#include "platform/Translate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <vector>

namespace {

constexpr int OutputRate = 44100;
constexpr int OutputChannels = 2;

// The FFmpeg objects of one reading, freed however it ends.
struct TDecodeObjects {
    AVFormatContext* input = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    TDecodeObjects() = default;
    TDecodeObjects(const TDecodeObjects&) = delete;
    TDecodeObjects& operator=(const TDecodeObjects&) = delete;
    // Runs on return and on every throw. Objects that were never made are still null.
    ~TDecodeObjects() {
        Av().av_frame_free(&frame);
        Av().av_packet_free(&packet);
        Av().swr_free(&resampler);
        Av().avcodec_free_context(&codec);
        Av().avformat_close_input(&input);
    }
};

} // namespace

void DecodeIntroFile(const std::string& path,
                     const std::function<void(std::span<const float> interleaved)>& sink) {
    // FFmpeg prints nothing itself. A failure reaches the user only through the EAvError that
    // check throws.
    Av().av_log_set_level(AV_LOG_QUIET);
    // Passes a non-negative result through unchanged, which lets a call be wrapped where its value
    // is needed, such as the stream index. A negative result throws with the path, the failing
    // step and FFmpeg's text.
    auto check = [&](int result, const char* step) {
        if (result < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            Av().av_strerror(result, text, sizeof text);
            throw EAvError(FormatText(Translate("AvCoder", "Не удалось прочитать %1 (%2): %3"),
                                      {path, step, text}));
        }
        return result;
    };
    TDecodeObjects av;
    // "file:" so that no part of the path is taken for another protocol.
    check(Av().avformat_open_input(&av.input, ("file:" + path).c_str(), nullptr, nullptr),
          "avformat_open_input");
    check(Av().avformat_find_stream_info(av.input, nullptr), "avformat_find_stream_info");
    const AVCodec* decoder = nullptr;
    // A file with no audio stream, or no decoder for it, gives a negative result here and throws.
    const int stream =
        check(Av().av_find_best_stream(av.input, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0),
              "av_find_best_stream");
    av.codec = Av().avcodec_alloc_context3(decoder);
    if (av.codec == nullptr)
        check(AVERROR(ENOMEM), "avcodec_alloc_context3");
    check(Av().avcodec_parameters_to_context(av.codec, av.input->streams[stream]->codecpar),
          "avcodec_parameters_to_context");
    check(Av().avcodec_open2(av.codec, decoder, nullptr), "avcodec_open2");
    // AV_SAMPLE_FMT_FLT is packed, so the output is one interleaved buffer. The input side takes
    // whatever layout, format and rate the decoder reports.
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    check(Av().swr_alloc_set_opts2(&av.resampler, &stereo, AV_SAMPLE_FMT_FLT, OutputRate,
                                   &av.codec->ch_layout, av.codec->sample_fmt,
                                   av.codec->sample_rate, 0, nullptr),
          "swr_alloc_set_opts2");
    check(Av().swr_init(av.resampler), "swr_init");
    av.packet = Av().av_packet_alloc();
    av.frame = Av().av_frame_alloc();
    if (av.packet == nullptr || av.frame == nullptr)
        check(AVERROR(ENOMEM), "av_frame_alloc");

    std::vector<float> out;
    // Converts what the decoder gave (nothing: the resampler's rest) and hands it on.
    auto convert = [&](const AVFrame* frame) {
        const int in = frame != nullptr ? frame->nb_samples : 0;
        // An upper bound on the output for in new samples plus what the resampler still holds. A
        // 960-sample frame at 48 kHz gives about 960 × 44100 / 48000 = 882.
        const int room = Av().swr_get_out_samples(av.resampler, in);
        if (room <= 0)
            return;
        out.resize(static_cast<size_t>(room) * OutputChannels);
        uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
        const int made = check(
            Av().swr_convert(
                av.resampler, planes, room,
                frame != nullptr ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, in),
            "swr_convert");
        // The resampler may hold samples back, so made can be below room or zero. Only the samples
        // it made are sent.
        if (made > 0)
            sink(std::span<const float>(out.data(), static_cast<size_t>(made) * OutputChannels));
    };
    auto drain = [&] {
        for (;;) {
            const int result = Av().avcodec_receive_frame(av.codec, av.frame);
            // EAGAIN means the decoder wants another packet. EOF comes only after the flush sent
            // below.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return;
            check(result, "avcodec_receive_frame");
            convert(av.frame);
            Av().av_frame_unref(av.frame);
        }
    };
    for (;;) {
        const int result = Av().av_read_frame(av.input, av.packet);
        if (result == AVERROR_EOF)
            break;
        check(result, "av_read_frame");
        if (av.packet->stream_index == stream) {
            const int sent = Av().avcodec_send_packet(av.codec, av.packet);
            // The packet is emptied before the next av_read_frame reuses it, even when the send
            // failed.
            Av().av_packet_unref(av.packet);
            check(sent, "avcodec_send_packet");
            drain();
        } else {
            Av().av_packet_unref(av.packet);
        }
    }
    // A null packet puts the decoder into draining, and the drain after it returns the frames it
    // still holds until AVERROR_EOF.
    check(Av().avcodec_send_packet(av.codec, nullptr), "avcodec_send_packet");
    drain();
    // Flushes the samples the resampler held back, after the decoder's last frame.
    convert(nullptr);
}

#include "formats/AvCoder.h"

#include "encoder/WaveLayout.h"
#include "formats/AvLibrary.h"
#include "formats/AvText.h"
#include "formats/IntroWave.h"
#include "platform/ReadAtFile.h"
#include "platform/Translate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The intro's PCM: 44.1 kHz, 16 bit, stereo.
constexpr int InputRate = IntroWaveRate;
constexpr int InputChannels = IntroWaveChannels;
constexpr int BytesPerInputFrame = 4;
// Input frames read and converted per step (about 93 ms), and between progress events.
constexpr int ChunkFrames = 4096;
// The frame size given to encoders that take any (none of ours needs it, but FLAC could).
constexpr int VariableFrameSize = 4096;

// The FFmpeg objects of one encoding, freed in the right order however it ends.
struct TAvObjects {
    AVFormatContext* output = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* converted = nullptr;
    AVPacket* packet = nullptr;
    AVDictionary* codecOptions = nullptr;
    AVDictionary* muxerOptions = nullptr;

    TAvObjects() = default;
    TAvObjects(const TAvObjects&) = delete;
    TAvObjects& operator=(const TAvObjects&) = delete;
    ~TAvObjects() {
        Av().av_dict_free(&muxerOptions);
        Av().av_dict_free(&codecOptions);
        Av().av_packet_free(&packet);
        Av().av_frame_free(&converted);
        if (fifo != nullptr)
            Av().av_audio_fifo_free(fifo);
        Av().swr_free(&resampler);
        Av().avcodec_free_context(&codec);
        if (output != nullptr) {
            if (output->pb != nullptr)
                Av().avio_closep(&output->pb);
            Av().avformat_free_context(output);
        }
    }
};

// One encoding run: the settings, the objects and where the samples are.
class TRun {
  public:
    TRun(const TAvCodecSettings& settings, const std::string& outputPath)
        : settings_(settings), outputPath_(outputPath) {}

    // Throws EAvError naming the step and FFmpeg's reason when result is an error.
    int Check(int result, const char* step) const {
        if (result < 0)
            Fail(step, result);
        return result;
    }
    [[noreturn]] void Fail(const char* step, int error) const {
        // A write that failed names the file and the system's reason.
        if (error == AVERROR(ENOSPC) || error == AVERROR(EFBIG) || error == AVERROR(EIO) ||
            error == AVERROR(EDQUOT))
            throw EAvError(FormatText(Translate("AvCoder", "Не удалось записать %1: %2"),
                                      {outputPath_, AvErrorText(error)}));
        throw EAvError(FormatText(Translate("AvCoder", "Сжатие в %1 не удалось (%2): %3"),
                                  {settings_.title, step, AvErrorText(error)}));
    }
    template <class T> T* Made(T* object, const char* step) const {
        if (object == nullptr)
            Fail(step, AVERROR(ENOMEM));
        return object;
    }

    void Open(const TAvTags& tags);
    // Converts frames input frames and queues them, up to the stream's total.
    void Queue(const uint8_t* input, int frames);
    // The rest of the resampler, then silence up to the stream's exact total.
    void FinishQueue();
    // Sends whole frames (all that is queued when last).
    void Send(bool last);
    void Finish();

    int64_t streamTotal = 0; // sample frames the stream must hold

  private:
    void Append(int frames);
    void Drain();

    const TAvCodecSettings& settings_;
    const std::string& outputPath_;
    TAvObjects av_;
    AVStream* stream_ = nullptr;
    int frameSize_ = 0;
    int capacity_ = 0;   // frames of converted_
    int64_t queued_ = 0; // frames put in the FIFO
    int64_t sent_ = 0;   // frames sent to the encoder
};

void TRun::Open(const TAvTags& tags) {
    const AVCodec* codec = Av().avcodec_find_encoder_by_name(settings_.encoder);
    if (codec == nullptr)
        Fail("avcodec_find_encoder", AVERROR_ENCODER_NOT_FOUND);
    Check(Av().avformat_alloc_output_context2(&av_.output, nullptr, settings_.muxer, nullptr),
          "avformat_alloc_output_context2");
    // No library versions in the file: the same intro makes the same bytes.
    av_.output->flags |= AVFMT_FLAG_BITEXACT;
    stream_ = Made(Av().avformat_new_stream(av_.output, nullptr), "avformat_new_stream");
    AVCodecContext* c = av_.codec =
        Made(Av().avcodec_alloc_context3(codec), "avcodec_alloc_context3");
    c->sample_rate = settings_.sampleRate;
    c->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->time_base = AVRational{1, settings_.sampleRate};
    Av().av_channel_layout_default(&c->ch_layout, InputChannels);
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (settings_.bitRate > 0)
        c->bit_rate = settings_.bitRate;
    if (settings_.quality) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = static_cast<int>(std::lround(*settings_.quality * FF_QP2LAMBDA));
    }
    if (av_.output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (settings_.opusVbr != nullptr)
        Check(Av().av_dict_set(&av_.codecOptions, "vbr", settings_.opusVbr, 0), "av_dict_set");
    Check(Av().avcodec_open2(c, codec, &av_.codecOptions), "avcodec_open2");
    Check(Av().avcodec_parameters_from_context(stream_->codecpar, c),
          "avcodec_parameters_from_context");
    stream_->time_base = c->time_base;
    frameSize_ = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || c->frame_size <= 0
                     ? VariableFrameSize
                     : c->frame_size;

    // Ogg keeps its comments with the stream, the others with the file.
    const bool ogg = std::strcmp(settings_.muxer, "ogg") == 0;
    AVDictionary** metadata = ogg ? &stream_->metadata : &av_.output->metadata;
    for (const auto& [key, value] : tags.metadata)
        Check(Av().av_dict_set(metadata, key.c_str(), value.c_str(), 0), "av_dict_set");
    if (!tags.chapters.empty()) {
        av_.output->chapters = static_cast<AVChapter**>(
            Made(Av().av_calloc(tags.chapters.size(), sizeof(AVChapter*)), "av_calloc"));
        for (const TAvChapter& chapter : tags.chapters) {
            auto* made =
                static_cast<AVChapter*>(Made(Av().av_mallocz(sizeof(AVChapter)), "av_mallocz"));
            av_.output->chapters[av_.output->nb_chapters++] = made;
            made->id = av_.output->nb_chapters;
            made->time_base = AVRational{1, InputRate};
            made->start = chapter.startFrame;
            made->end = chapter.endFrame;
            Check(Av().av_dict_set(&made->metadata, "title", chapter.title.c_str(), 0),
                  "av_dict_set");
        }
    }

    // The resampler: 16-bit interleaved stereo at 44.1 kHz to what the encoder takes.
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    Check(Av().swr_alloc_set_opts2(&av_.resampler, &c->ch_layout, c->sample_fmt, c->sample_rate,
                                   &stereo, AV_SAMPLE_FMT_S16, InputRate, 0, nullptr),
          "swr_alloc_set_opts2");
    Check(Av().swr_init(av_.resampler), "swr_init");
    av_.fifo =
        Made(Av().av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, frameSize_ * 2),
             "av_audio_fifo_alloc");
    capacity_ =
        static_cast<int>(Av().av_rescale_rnd(ChunkFrames, c->sample_rate, InputRate, AV_ROUND_UP)) +
        256;
    av_.converted = Made(Av().av_frame_alloc(), "av_frame_alloc");
    av_.converted->format = c->sample_fmt;
    av_.converted->sample_rate = c->sample_rate;
    av_.converted->nb_samples = capacity_;
    Check(Av().av_channel_layout_copy(&av_.converted->ch_layout, &c->ch_layout),
          "av_channel_layout_copy");
    Check(Av().av_frame_get_buffer(av_.converted, 0), "av_frame_get_buffer");
    av_.packet = Made(Av().av_packet_alloc(), "av_packet_alloc");

    // "file:" so that no part of the path is taken for another protocol.
    Check(Av().avio_open(&av_.output->pb, ("file:" + outputPath_).c_str(), AVIO_FLAG_WRITE),
          "avio_open");
    // MP4: the edit list in samples, so that it cuts the encoder's padding to the exact sample.
    if (std::strcmp(settings_.muxer, "ipod") == 0)
        Check(Av().av_dict_set(&av_.muxerOptions, "movie_timescale",
                               std::to_string(c->sample_rate).c_str(), 0),
              "av_dict_set");
    Check(Av().avformat_write_header(av_.output, &av_.muxerOptions), "avformat_write_header");
}

void TRun::Append(int frames) {
    const int64_t room = streamTotal - queued_;
    const int take = static_cast<int>(std::min<int64_t>(frames, room));
    if (take <= 0)
        return;
    if (Av().av_audio_fifo_write(av_.fifo, reinterpret_cast<void**>(av_.converted->extended_data),
                                 take) < take)
        Fail("av_audio_fifo_write", AVERROR(ENOMEM));
    queued_ += take;
}

void TRun::Queue(const uint8_t* input, int frames) {
    if (Av().swr_get_out_samples(av_.resampler, frames) > capacity_)
        Fail("swr_get_out_samples", AVERROR(EINVAL));
    const uint8_t* planes[1] = {input};
    const int made = Check(
        Av().swr_convert(av_.resampler, av_.converted->extended_data, capacity_, planes, frames),
        "swr_convert");
    Append(made);
}

void TRun::FinishQueue() {
    for (;;) {
        const int made = Check(
            Av().swr_convert(av_.resampler, av_.converted->extended_data, capacity_, nullptr, 0),
            "swr_convert");
        if (made <= 0)
            break;
        Append(made);
    }
    // A resampler may give a few frames less than the rate's exact share: silence makes it up.
    while (queued_ < streamTotal) {
        const int frames = static_cast<int>(std::min<int64_t>(capacity_, streamTotal - queued_));
        Check(Av().av_samples_set_silence(av_.converted->extended_data, 0, frames,
                                          av_.codec->ch_layout.nb_channels, av_.codec->sample_fmt),
              "av_samples_set_silence");
        Append(frames);
    }
}

void TRun::Drain() {
    for (;;) {
        const int result = Av().avcodec_receive_packet(av_.codec, av_.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        Check(result, "avcodec_receive_packet");
        Av().av_packet_rescale_ts(av_.packet, av_.codec->time_base, stream_->time_base);
        av_.packet->stream_index = stream_->index;
        // Takes the packet's data whether it succeeds or not.
        Check(Av().av_interleaved_write_frame(av_.output, av_.packet),
              "av_interleaved_write_frame");
    }
}

void TRun::Send(bool last) {
    while (Av().av_audio_fifo_size(av_.fifo) >= frameSize_ ||
           (last && Av().av_audio_fifo_size(av_.fifo) > 0)) {
        const int frames = std::min(frameSize_, Av().av_audio_fifo_size(av_.fifo));
        std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(
            Made(Av().av_frame_alloc(), "av_frame_alloc"),
            [](AVFrame* f) { Av().av_frame_free(&f); });
        frame->nb_samples = frames;
        frame->format = av_.codec->sample_fmt;
        frame->sample_rate = av_.codec->sample_rate;
        Check(Av().av_channel_layout_copy(&frame->ch_layout, &av_.codec->ch_layout),
              "av_channel_layout_copy");
        Check(Av().av_frame_get_buffer(frame.get(), 0), "av_frame_get_buffer");
        if (Av().av_audio_fifo_read(av_.fifo, reinterpret_cast<void**>(frame->extended_data),
                                    frames) < frames)
            Fail("av_audio_fifo_read", AVERROR(EIO));
        frame->pts = sent_;
        sent_ += frames;
        Check(Av().avcodec_send_frame(av_.codec, frame.get()), "avcodec_send_frame");
        Drain();
    }
}

void TRun::Finish() {
    Check(Av().avcodec_send_frame(av_.codec, nullptr), "avcodec_send_frame");
    Drain();
    Check(Av().av_write_trailer(av_.output), "av_write_trailer");
    Av().avio_flush(av_.output->pb);
    Check(av_.output->pb->error, "avio_flush");
    Check(Av().avio_closep(&av_.output->pb), "avio_close");
}

} // namespace

bool TAvCoder::Encode(const std::string& wavPath, const std::string& outputPath,
                      const TAvCodecSettings& settings, const TAvTags& tags) {
    stop_ = false;
    // FFmpeg's own messages would reach the user's terminal; what fails is reported by EAvError.
    Av().av_log_set_level(AV_LOG_QUIET);
    const TReadAtFile<EAvError> input(wavPath);
    const TWaveLayout layout = IntroWaveLayout(wavPath, input);
    const int64_t inputFrames = layout.dataSize / BytesPerInputFrame;

    TRun run(settings, outputPath);
    run.streamTotal =
        settings.sampleRate == InputRate
            ? inputFrames
            : Av().av_rescale_rnd(inputFrames, settings.sampleRate, InputRate, AV_ROUND_NEAR_INF);
    run.Open(tags);
    std::vector<uint8_t> buffer(static_cast<size_t>(ChunkFrames) * BytesPerInputFrame);
    for (int64_t done = 0; done < inputFrames;) {
        const int frames = static_cast<int>(std::min<int64_t>(ChunkFrames, inputFrames - done));
        const int32_t bytes = frames * BytesPerInputFrame;
        if (input.ReadAt(layout.dataOffset + static_cast<uint64_t>(done) * BytesPerInputFrame,
                         buffer.data(), bytes) != bytes)
            throw input.ReadError(EIO);
        run.Queue(buffer.data(), frames);
        run.Send(false);
        done += frames;
        if (onProgress_)
            onProgress_(*this, static_cast<uint16_t>(done * 100 / inputFrames));
        if (stop_)
            return false;
    }
    run.FinishQueue();
    run.Send(true);
    run.Finish();
    return true;
}

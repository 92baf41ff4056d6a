/*
 * Turns the intro's wave file into an MP4 with H.264 pictures, AAC sound, tags and one chapter per
 * segment. Make reads the sound in chunks of half a second and hands it and one background still
 * per video frame to a TRun, whose filter graph lays a waveform of the sound over each still, then
 * drains and encodes what comes out after each chunk and reports progress. TStills supplies the
 * stills and composes a new one only when the segment changes. TRun must be called in the order
 * Open, BuildGraph, pushes and drains, then Finish, and every FFmpeg failure is turned into an
 * EVideoError.
 */
#include "publish/IntroVideo.h"

#include "encoder/WaveLayout.h"
#include "formats/AvLibrary.h"
#include "formats/AvText.h"
#include "formats/IntroWave.h"
#include "platform/ReadAtFile.h"
#include "platform/Translate.h"
#include "publish/VideoLibrary.h"
#include "publish/VideoPicture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

// Gives the lowercase name that ParseVideoShape matches against. None, and any value outside the
// switch, yields "none".
const char* VideoShapeName(TVideoShape shape) {
    switch (shape) {
    case TVideoShape::Wide:
        return "wide";
    case TVideoShape::Square:
        return "square";
    case TVideoShape::Vertical:
        return "vertical";
    case TVideoShape::None:
        break;
    }
    return "none";
}

// Compares name with the name of each shape in VideoShapes and returns the first that matches; an
// unknown name gives nullopt.
std::optional<TVideoShape> ParseVideoShape(const std::string& name) {
    for (const TVideoShape shape : VideoShapes)
        if (name == VideoShapeName(shape))
            return shape;
    return std::nullopt;
}

// Gives the frame size in pixels for each shape. None gets a default-constructed size.
TVideoSize VideoSizeOf(TVideoShape shape) {
    switch (shape) {
    case TVideoShape::Wide:
        return {1920, 1080};
    case TVideoShape::Square:
        return {1080, 1080};
    case TVideoShape::Vertical:
        return {1080, 1920};
    case TVideoShape::None:
        break;
    }
    return {};
}

namespace {

constexpr int InputRate = IntroWaveRate;
constexpr int InputChannels = IntroWaveChannels;
// Each input sample frame is two 16-bit samples, matching the "s16" stereo abuffer that BuildGraph
// sets up.
constexpr int BytesPerInputFrame = 4;
// Sample frames of sound per video frame: 44100 / 30.
constexpr int SamplesPerVideoFrame = InputRate / VideoFramesPerSecond;
// Video frames made between progress events (half a second).
constexpr int ChunkVideoFrames = 15;
// A keyframe at least every two seconds, so that players seek quickly.
constexpr int KeyframeInterval = 2 * VideoFramesPerSecond;

// Where the cover, the caption and the waveform go in each shape: 5 % margins at least all
// round, and on the vertical shape nothing but the waveform below 80 % or above 12 % of the
// height, where phone apps put their buttons. A waveform's width divides a video frame's samples,
// so that it makes exactly one picture per video frame.
TPictureLayout LayoutOf(TVideoShape shape) {
    // For example, on the vertical shape the cover starts at y 250, below 12 % of 1920 (230), and
    // the caption ends at 990 + 380 = 1370, above 80 % (1536). Wide's wave is 1470 wide, one
    // picture per 1470-sample video frame; square and vertical use 735, half of it.
    TPictureLayout l;
    const TVideoSize size = VideoSizeOf(shape);
    l.width = size.width;
    l.height = size.height;
    switch (shape) {
    case TVideoShape::Wide:
        l.cover = {120, 80, 720, 720};
        l.caption = {900, 80, 900, 720};
        l.wave = {225, 840, 1470, 180};
        break;
    case TVideoShape::Square:
        l.cover = {300, 60, 480, 480};
        l.caption = {60, 570, 960, 290};
        l.wave = {172, 880, 735, 140};
        break;
    case TVideoShape::Vertical:
        l.cover = {190, 250, 700, 700};
        l.caption = {60, 990, 960, 380};
        l.wave = {172, 1390, 735, 140};
        break;
    case TVideoShape::None:
        break;
    }
    return l;
}

// Text blocks stacked in a box and centred in it, shrunk together until they fit its height.
std::vector<TTextBlock> StackBlocks(TCaptionFont& font, const TBox& box,
                                    const std::vector<std::pair<std::string, int>>& texts,
                                    const std::vector<int>& maxLines) {
    std::vector<TTextBlock> blocks;
    // Tries every text at its full size, then 90 %, 80 % and so on down to 30 %, which is eight
    // attempts. The 30 % attempt is kept even when it still overflows.
    for (int percent = 100; percent >= 30; percent -= 10) {
        blocks.clear();
        int height = 0;
        for (size_t i = 0; i < texts.size(); ++i) {
            // A text of size 80 at 70 % may go up to 56 and down to 33 (56 * 3 / 5). Neither bound
            // falls below 8.
            const int largest = std::max(8, texts[i].second * percent / 100);
            TTextBlock block;
            block.text = FitText(font, texts[i].first, box.width, maxLines[i], largest,
                                 std::max(8, largest * 3 / 5));
            // A text that yields no lines, such as an empty performer, takes no room and adds no
            // gap.
            if (block.text.lines.empty())
                continue;
            // Lines sit 1.2 times the font size apart, and a gap of half the size separates each
            // block from the one above it.
            block.lineHeight = block.text.size * 6 / 5;
            if (!blocks.empty())
                height += block.text.size / 2;
            block.top = height;
            height += block.Height();
            blocks.push_back(std::move(block));
        }
        if (height <= box.height || percent == 30) {
            // Centres the stack vertically. When it overflows, the top is clamped to the box's top
            // so the overflow runs off the bottom.
            const int top = box.y + std::max(0, (box.height - height) / 2);
            for (TTextBlock& block : blocks) {
                block.top += top;
                block.centreX = box.x + box.width / 2;
            }
            break;
        }
    }
    return blocks;
}

std::string TwoDigits(int n) {
    // Pads to two digits, so 7 gives "07" and 12 gives "12".
    return (n < 10 ? "0" : "") + std::to_string(n);
}

struct TCodecFree {
    void operator()(AVCodecContext* c) const { Av().avcodec_free_context(&c); }
};
struct TGraphFree {
    void operator()(AVFilterGraph* g) const { AvFilter().avfilter_graph_free(&g); }
};
struct TPacketFree {
    void operator()(AVPacket* p) const { Av().av_packet_free(&p); }
};
struct TOutputFree {
    // Closes the output's file, if it was opened, before freeing the context, so a run that ends
    // early still releases the file.
    void operator()(AVFormatContext* f) const {
        if (f->pb != nullptr)
            Av().avio_closep(&f->pb);
        Av().avformat_free_context(f);
    }
};
struct TDictFree {
    void operator()(AVDictionary* d) const { Av().av_dict_free(&d); }
};

// One video: its FFmpeg objects, freed in order however it ends, and the steps that use them.
class TRun {
  public:
    // Keeps only a reference to the path, so the caller's string must outlive the run.
    explicit TRun(const std::string& outputPath) : outputPath_(outputPath) {}

    int Check(int result, const char* step) const {
        if (result < 0)
            Fail(step, result);
        return result;
    }
    [[noreturn]] void Fail(const char* step, int error) const {
        // Errors from the file system give a message that names the output path. Every other error
        // gives a message that names the failing step.
        if (error == AVERROR(ENOSPC) || error == AVERROR(EFBIG) || error == AVERROR(EIO) ||
            error == AVERROR(EDQUOT) || error == AVERROR(EACCES) || error == AVERROR(ENOENT) ||
            error == AVERROR(EROFS) || error == AVERROR(EISDIR) || error == AVERROR(EPERM))
            throw EVideoError(FormatText(Translate("IntroVideo", "Не удалось записать %1: %2"),
                                         {outputPath_, AvErrorText(error)}));
        throw EVideoError(FormatText(Translate("IntroVideo", "Видео не получилось (%1): %2"),
                                     {step, AvErrorText(error)}));
    }
    // An allocation that returns null is reported as running out of memory.
    template <class T> T* Made(T* object, const char* step) const {
        if (object == nullptr)
            Fail(step, AVERROR(ENOMEM));
        return object;
    }

    void Open(const TPictureLayout& layout, const TIntroInfo& info);
    void BuildGraph(const TPictureLayout& layout);
    // Hands the graph a video frame's background and sound up to it, and encodes what comes out.
    void PushAudio(const uint8_t* samples, int frames);
    void PushBackground(const AVFrame* still, int64_t videoFrame);
    void Drain();
    void Finish();

  private:
    AVFilterContext* Filter(const char* name,
                            const std::vector<std::pair<const char*, std::string>>& options);
    void Link(AVFilterContext* from, unsigned fromPad, AVFilterContext* to, unsigned toPad) {
        Check(AvFilter().avfilter_link(from, fromPad, to, toPad), "avfilter_link");
    }
    void Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame);
    // Hands every frame sink has ready to codec, written to stream.
    void DrainSink(AVFilterContext* sink, AVCodecContext* codec, AVStream* stream);

    const std::string& outputPath_;
    std::unique_ptr<AVFormatContext, TOutputFree> output_;
    std::unique_ptr<AVCodecContext, TCodecFree> video_;
    std::unique_ptr<AVCodecContext, TCodecFree> audio_;
    std::unique_ptr<AVFilterGraph, TGraphFree> graph_;
    std::unique_ptr<AVPacket, TPacketFree> packet_{Av().av_packet_alloc()};
    TAvFramePtr frame_{Av().av_frame_alloc()};
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVFilterContext* backgroundIn_ = nullptr;
    AVFilterContext* audioIn_ = nullptr;
    AVFilterContext* videoOut_ = nullptr;
    AVFilterContext* audioOut_ = nullptr;
    int64_t audioPts_ = 0;
    int filters_ = 0;
};

// The steps follow the library's order. The encoders must be opened before their parameters are
// copied to the streams, and the streams, tags and chapters must be set before the header is
// written.
void TRun::Open(const TPictureLayout& layout, const TIntroInfo& info) {
    Made(packet_.get(), "av_packet_alloc");
    Made(frame_.get(), "av_frame_alloc");
    AVFormatContext* output = nullptr;
    Check(Av().avformat_alloc_output_context2(&output, nullptr, "mp4", nullptr),
          "avformat_alloc_output_context2");
    output_.reset(output);
    // When the container wants global headers, each encoder must be told before it is opened, so
    // that it puts its setup data in the stream parameters and not in each packet.
    const bool globalHeader = (output->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    const AVCodec* h264 = Av().avcodec_find_encoder_by_name("libx264");
    if (h264 == nullptr)
        Fail("libx264", AVERROR_ENCODER_NOT_FOUND);
    video_.reset(Made(Av().avcodec_alloc_context3(h264), "avcodec_alloc_context3"));
    AVCodecContext* v = video_.get();
    v->width = layout.width;
    v->height = layout.height;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->time_base = AVRational{1, VideoFramesPerSecond};
    v->framerate = AVRational{VideoFramesPerSecond, 1};
    v->sample_aspect_ratio = AVRational{1, 1};
    v->gop_size = KeyframeInterval;
    // As many encoding threads as the machine has cores (libavcodec's default is one).
    v->thread_count = 0;
    if (globalHeader)
        v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    {
        AVDictionary* d = nullptr;
        Av().av_dict_set(&d, "preset", "superfast", 0);
        Av().av_dict_set(&d, "crf", "23", 0);
        // The dictionary is freed before the result is checked, so it is released on both paths.
        const int opened = Av().avcodec_open2(v, h264, &d);
        // What the encoder leaves in the dictionary it did not take.
        const int left = Av().av_dict_count(d);
        Av().av_dict_free(&d);
        Check(opened, "avcodec_open2 libx264");
        // An entry left over means libx264 did not recognise preset or crf. The run fails rather
        // than encoding with other settings.
        if (left > 0)
            Fail("libx264 preset/crf", AVERROR_OPTION_NOT_FOUND);
    }

    const AVCodec* aac = Av().avcodec_find_encoder_by_name("aac");
    if (aac == nullptr)
        Fail("aac", AVERROR_ENCODER_NOT_FOUND);
    audio_.reset(Made(Av().avcodec_alloc_context3(aac), "avcodec_alloc_context3"));
    AVCodecContext* a = audio_.get();
    a->sample_rate = InputRate;
    // The AAC encoder takes planar float. The graph's last aformat converts the s16 input to this
    // layout.
    a->sample_fmt = AV_SAMPLE_FMT_FLTP;
    a->bit_rate = 192000;
    a->time_base = AVRational{1, InputRate};
    Av().av_channel_layout_default(&a->ch_layout, InputChannels);
    if (globalHeader)
        a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(Av().avcodec_open2(a, aac, nullptr), "avcodec_open2 aac");

    videoStream_ = Made(Av().avformat_new_stream(output, nullptr), "avformat_new_stream");
    // Copies the parameters of the opened encoder, including any global header it made.
    Check(Av().avcodec_parameters_from_context(videoStream_->codecpar, v),
          "avcodec_parameters_from_context");
    videoStream_->time_base = v->time_base;
    videoStream_->avg_frame_rate = v->framerate;
    videoStream_->r_frame_rate = v->framerate;
    audioStream_ = Made(Av().avformat_new_stream(output, nullptr), "avformat_new_stream");
    Check(Av().avcodec_parameters_from_context(audioStream_->codecpar, a),
          "avcodec_parameters_from_context");
    audioStream_->time_base = a->time_base;

    Check(Av().av_dict_set(&output->metadata, "title", info.Title().c_str(), 0), "av_dict_set");
    if (!info.performer.empty())
        Check(Av().av_dict_set(&output->metadata, "artist", info.performer.c_str(), 0),
              "av_dict_set");
    if (!info.album.empty())
        Check(Av().av_dict_set(&output->metadata, "album", info.album.c_str(), 0), "av_dict_set");
    const auto& segments = info.Segments();
    if (!segments.empty()) {
        // The array holds one slot per segment. nb_chapters grows as each chapter is stored, so
        // only chapters actually made are counted if a later allocation fails.
        output->chapters = static_cast<AVChapter**>(
            Made(Av().av_calloc(segments.size(), sizeof(AVChapter*)), "av_calloc"));
        for (const TIntroSegment& segment : segments) {
            auto* chapter =
                static_cast<AVChapter*>(Made(Av().av_mallocz(sizeof(AVChapter)), "av_mallocz"));
            output->chapters[output->nb_chapters++] = chapter;
            // Chapter ids start at 1 because the count is raised before it is read.
            chapter->id = output->nb_chapters;
            // The time base is one sample, so a segment's start and end sample frames can be used
            // unchanged.
            chapter->time_base = AVRational{1, InputRate};
            chapter->start = static_cast<int64_t>(segment.startFrame);
            chapter->end = static_cast<int64_t>(segment.EndFrame());
            const std::string title =
                TwoDigits(segment.trackNumber) + ". " + TIntroInfo::SegmentName(segment);
            Check(Av().av_dict_set(&chapter->metadata, "title", title.c_str(), 0), "av_dict_set");
        }
    }

    // "file:" so that no part of the path is taken for another protocol. The muxer opens the url
    // again to move the index to the front.
    const std::string url = "file:" + outputPath_;
    // Replaces the url that was allocated with the context, so the muxer reopens the same file it
    // writes.
    Av().av_free(output->url);
    output->url = Made(Av().av_strdup(url.c_str()), "av_strdup");
    AVIOContext* pb = nullptr;
    Check(Av().avio_open(&pb, url.c_str(), AVIO_FLAG_WRITE), "avio_open");
    output->pb = pb;
    // The index first, so that a player starts before the whole file has come.
    AVDictionary* muxerOptions = nullptr;
    Av().av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    std::unique_ptr<AVDictionary, TDictFree> muxerHolder;
    // The muxer removes the options it uses from the dictionary. The holder takes the leftovers
    // before the result is checked, so they are freed even on failure.
    const int header = Av().avformat_write_header(output, &muxerOptions);
    muxerHolder.reset(muxerOptions);
    Check(header, "avformat_write_header");
}

AVFilterContext* TRun::Filter(const char* name,
                              const std::vector<std::pair<const char*, std::string>>& options) {
    // An unknown filter name fails with a message naming that filter.
    const AVFilter* type = AvFilter().avfilter_get_by_name(name);
    if (type == nullptr)
        Fail(name, AVERROR_FILTER_NOT_FOUND);
    // Instances are named f0, f1, … from the counter, so names never repeat within the graph.
    AVFilterContext* ctx = Made(AvFilter().avfilter_graph_alloc_filter(
                                    graph_.get(), type, ("f" + std::to_string(filters_++)).c_str()),
                                name);
    for (const auto& [key, value] : options)
        Check(Av().av_opt_set(ctx, key, value.c_str(), AV_OPT_SEARCH_CHILDREN), name);
    // Initialised after all options are set; with no option string, only those set above apply.
    Check(AvFilter().avfilter_init_str(ctx, nullptr), name);
    return ctx;
}

// The moving part: the still of the moment (one per video frame, the same buffer again and
// again) with the waveform of that frame's sound laid over it; and the sound itself, split off
// to the AAC encoder in its frame size.
void TRun::BuildGraph(const TPictureLayout& layout) {
    graph_.reset(Made(AvFilter().avfilter_graph_alloc(), "avfilter_graph_alloc"));
    // Shortens number-to-text conversion for the option strings.
    const auto n = [](int v) { return std::to_string(v); };
    backgroundIn_ = Filter("buffer", {{"video_size", n(layout.width) + "x" + n(layout.height)},
                                      {"pix_fmt", "yuv420p"},
                                      {"time_base", "1/" + n(VideoFramesPerSecond)},
                                      {"frame_rate", n(VideoFramesPerSecond) + "/1"},
                                      {"pixel_aspect", "1/1"}});
    audioIn_ = Filter("abuffer", {{"sample_rate", n(InputRate)},
                                  {"sample_fmt", "s16"},
                                  {"channel_layout", "stereo"},
                                  {"time_base", "1/" + n(InputRate)}});
    // One branch of the sound becomes mono for showwaves. The other goes, unchanged in content, to
    // the encoder.
    AVFilterContext* split = Filter("asplit", {{"outputs", "2"}});
    AVFilterContext* mono = Filter("aformat", {{"channel_layouts", "mono"}});
    AVFilterContext* waves =
        Filter("showwaves", {{"size", n(layout.wave.width) + "x" + n(layout.wave.height)},
                             {"mode", "cline"},
                             {"rate", n(VideoFramesPerSecond)},
                             {"colors", "0x9ad8ff"},
                             {"draw", "full"}});
    AVFilterContext* overlay = Filter("overlay", {{"x", n(layout.wave.x)},
                                                  {"y", n(layout.wave.y)},
                                                  {"format", "yuv420"},
                                                  {"eof_action", "repeat"}});
    AVFilterContext* format = Filter("format", {{"pix_fmts", "yuv420p"}});
    videoOut_ = Filter("buffersink", {});
    AVFilterContext* sound = Filter(
        "aformat",
        {{"sample_fmts", "fltp"}, {"sample_rates", n(InputRate)}, {"channel_layouts", "stereo"}});
    audioOut_ = Filter("abuffersink", {});
    Link(audioIn_, 0, split, 0);
    Link(split, 0, mono, 0);
    Link(mono, 0, waves, 0);
    Link(backgroundIn_, 0, overlay, 0);
    Link(waves, 0, overlay, 1);
    Link(overlay, 0, format, 0);
    Link(format, 0, videoOut_, 0);
    Link(split, 1, sound, 0);
    Link(sound, 0, audioOut_, 0);
    // Checks the links and negotiates formats. Filters left unlinked or mismatched fail here.
    Check(AvFilter().avfilter_graph_config(graph_.get(), nullptr), "avfilter_graph_config");
    // Makes the audio sink hand out frames of exactly the encoder's frame size, which the AAC
    // encoder needs. This is why BuildGraph must follow Open.
    AvFilter().av_buffersink_set_frame_size(audioOut_, static_cast<unsigned>(audio_->frame_size));
}

void TRun::PushAudio(const uint8_t* samples, int frames) {
    // Takes frames sample frames of interleaved s16 stereo and copies them into the frame's single
    // plane.
    TAvFramePtr frame(Made(Av().av_frame_alloc(), "av_frame_alloc"));
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = InputRate;
    frame->nb_samples = frames;
    Av().av_channel_layout_default(&frame->ch_layout, InputChannels);
    Check(Av().av_frame_get_buffer(frame.get(), 0), "av_frame_get_buffer");
    std::copy_n(samples, static_cast<size_t>(frames) * BytesPerInputFrame, frame->data[0]);
    // Timestamps count samples, so consecutive pushes continue each other without gaps.
    frame->pts = audioPts_;
    audioPts_ += frames;
    Check(AvFilter().av_buffersrc_add_frame(audioIn_, frame.get()), "av_buffersrc_add_frame");
}

void TRun::PushBackground(const AVFrame* still, int64_t videoFrame) {
    TAvFramePtr frame(Made(Av().av_frame_alloc(), "av_frame_alloc"));
    // Takes a new reference to the still's buffers rather than copying the pixels, so the graph
    // can hold many frames of one still cheaply.
    Check(Av().av_frame_ref(frame.get(), still), "av_frame_ref");
    // The timestamp is the video frame's index, in the 1/30 time base given to the buffer source.
    frame->pts = videoFrame;
    Check(AvFilter().av_buffersrc_add_frame(backgroundIn_, frame.get()), "av_buffersrc_add_frame");
}

void TRun::Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
    // A null frame sends end of stream, after which receive_packet gives the remaining packets and
    // then EOF.
    Check(Av().avcodec_send_frame(codec, frame), "avcodec_send_frame");
    for (;;) {
        const int result = Av().avcodec_receive_packet(codec, packet_.get());
        // EAGAIN means the encoder needs more input before it can give another packet.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        Check(result, "avcodec_receive_packet");
        // The muxer may set another time base on the stream when writing the header, so timestamps
        // are converted to it.
        Av().av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        Check(Av().av_interleaved_write_frame(output_.get(), packet_.get()),
              "av_interleaved_write_frame");
    }
}

// Video is drained first, then sound. The interleaving writer puts their packets in order by time.
void TRun::Drain() {
    DrainSink(videoOut_, video_.get(), videoStream_);
    DrainSink(audioOut_, audio_.get(), audioStream_);
}

void TRun::DrainSink(AVFilterContext* sink, AVCodecContext* codec, AVStream* stream) {
    // The sink's time base can differ from the encoder's; each frame's timestamp is converted
    // before encoding.
    const AVRational base = AvFilter().av_buffersink_get_time_base(sink);
    for (;;) {
        const int result = AvFilter().av_buffersink_get_frame(sink, frame_.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            break;
        Check(result, "av_buffersink_get_frame");
        frame_->pts = Av().av_rescale_q(frame_->pts, base, codec->time_base);
        // The encoder picks the kind of each picture (a sound frame has none).
        frame_->pict_type = AV_PICTURE_TYPE_NONE;
        Encode(codec, stream, frame_.get());
        // Releases the frame's buffers so that frame_ can be filled again by the next get_frame.
        Av().av_frame_unref(frame_.get());
    }
}

// The graph must be flushed before the encoders. The graph's last frames still have to be encoded,
// and only then can each encoder receive its end-of-stream frame.
void TRun::Finish() {
    Check(AvFilter().av_buffersrc_add_frame(audioIn_, nullptr), "av_buffersrc_add_frame");
    Check(AvFilter().av_buffersrc_add_frame(backgroundIn_, nullptr), "av_buffersrc_add_frame");
    Drain();
    Encode(video_.get(), videoStream_, nullptr);
    Encode(audio_.get(), audioStream_, nullptr);
    // With faststart, writing the trailer is also when the index is moved to the front of the
    // file.
    Check(Av().av_write_trailer(output_.get()), "av_write_trailer");
    Av().avio_flush(output_->pb);
    // Write errors during the flush are only kept in the context, so they are checked here before
    // closing.
    Check(output_->pb->error, "avio_flush");
    Check(Av().avio_closep(&output_->pb), "avio_close");
}

// The still of each segment (or one of the album when there are none), composed when its
// segment begins: only one is kept at a time (a long disc would otherwise hold 99 full pictures),
// besides the frames of it still queued in the graph.
class TStills {
  public:
    // The cover is decoded at the size of its box. If there is none, or it cannot be decoded, it
    // is left null and text takes its place.
    TStills(const TPictureLayout& layout, const TVideoContent& content, TCaptionFont& font)
        : layout_(layout), info_(content.info), font_(font) {
        if (content.cover)
            cover_ = DecodeCover(content.cover->bytes, layout.cover.width, layout.cover.height);
        if (!cover_) {
            // Without a (readable) cover its place shows the album's title.
            const std::string album =
                info_.album.empty() ? Translate("IntroVideo", "Интро") : info_.album;
            // The title is inset by a tenth of the cover's width on each side. On the wide shape
            // that is 72 pixels, leaving a 576 by 576 box with text up to 102 (720 / 7) and at
            // most four lines.
            const int inner = layout.cover.width / 10;
            const TBox box{layout.cover.x + inner, layout.cover.y + inner,
                           layout.cover.width - 2 * inner, layout.cover.height - 2 * inner};
            standIn_ = StackBlocks(font, box, {{album, layout.cover.width / 7}}, {4});
        }
    }

    // The picture of a video frame: that of the segment its middle is in.
    const AVFrame* Of(int64_t videoFrame) {
        const auto& segments = info_.Segments();
        // Frame 10, for example, has its middle at sample 10 * 1470 + 735 = 15435.
        const uint64_t middle =
            static_cast<uint64_t>(videoFrame) * SamplesPerVideoFrame + SamplesPerVideoFrame / 2;
        size_t index = 0;
        // Picks the last segment that starts at or before the middle. Frames before the second
        // segment's start use the first segment, even if the first segment starts later.
        while (index + 1 < segments.size() && segments[index + 1].startFrame <= middle)
            ++index;
        // A still is composed only on the first call and when the segment changes. Replacing it
        // drops this object's reference, while frames still queued in the graph keep their own.
        if (!still_ || index != index_) {
            still_ = Compose(segments.empty() ? nullptr : &segments[index]);
            index_ = index;
        }
        return still_.get();
    }

  private:
    TAvFramePtr Compose(const TIntroSegment* segment) {
        // Landscape gets a title of 80 and square or vertical 72, with the performer at two
        // thirds: 53 or 48.
        const int titleSize = layout_.width > layout_.height ? 80 : 72;
        const int performerSize = titleSize * 2 / 3;
        std::vector<std::pair<std::string, int>> texts;
        if (segment != nullptr)
            texts = {
                {TwoDigits(segment->trackNumber) + ". " + segment->title, titleSize},
                {segment->performer.empty() ? info_.performer : segment->performer, performerSize}};
        else
            texts = {{info_.Title(), titleSize}, {info_.performer, performerSize}};
        std::vector<TTextBlock> blocks = StackBlocks(font_, layout_.caption, texts, {3, 2});
        blocks.insert(blocks.end(), standIn_.begin(), standIn_.end());
        try {
            return ComposeStill(layout_, cover_.get(), blocks, font_.Path());
        } catch (const std::runtime_error& e) {
            throw EVideoError(FormatText(Translate("IntroVideo", "Видео не получилось (%1): %2"),
                                         {"ComposeStill", e.what()}));
        }
    }

    const TPictureLayout& layout_;
    const TIntroInfo& info_;
    TCaptionFont& font_;
    TAvFramePtr cover_;
    std::vector<TTextBlock> standIn_;
    TAvFramePtr still_;
    size_t index_ = 0;
};

} // namespace

bool TIntroVideo::Make(const std::string& wavPath, const std::string& outputPath, TVideoShape shape,
                       const TVideoContent& content) {
    // Clears any stop request from a previous run.
    stop_ = false;
    // The libraries first: without one of them there is no video, and the failure names it.
    Av().av_log_set_level(AV_LOG_QUIET);
    AvFilter();
    Fonts();
    if (shape == TVideoShape::None)
        throw EVideoError(FormatText(Translate("IntroVideo", "Видео не получилось (%1): %2"),
                                     {"shape", AvErrorText(AVERROR(EINVAL))}));
    const TReadAtFile<EVideoError> input(wavPath);
    const TWaveLayout wave = IntroWaveLayout(wavPath, input);
    const int64_t inputFrames = wave.dataSize / BytesPerInputFrame;
    // Rounds up so the last, partial video frame is kept: 44101 sample frames give 31 video
    // frames.
    const int64_t videoFrames = (inputFrames + SamplesPerVideoFrame - 1) / SamplesPerVideoFrame;

    const std::string fontFile = CaptionFontFile();
    std::unique_ptr<TCaptionFont> font;
    // A font that is missing or fails to load both end in the same error naming the font.
    try {
        if (!fontFile.empty())
            font = std::make_unique<TCaptionFont>(fontFile);
    } catch (const std::runtime_error&) {
    }
    if (!font)
        throw EVideoError(FormatText(
            Translate("IntroVideo", "Не найден шрифт для подписей видео (%1)"), {"DejaVu Sans"}));

    const TPictureLayout layout = LayoutOf(shape);
    // The font is owned here and outlives both stills and run.
    TStills stills(layout, content, *font);

    // Declared after stills and font, so its FFmpeg objects are freed before them.
    TRun run(outputPath);
    run.Open(layout, content.info);
    run.BuildGraph(layout);
    std::vector<uint8_t> buffer(static_cast<size_t>(ChunkVideoFrames) * SamplesPerVideoFrame *
                                BytesPerInputFrame);
    for (int64_t frame = 0; frame < videoFrames;) {
        const int64_t chunk = std::min<int64_t>(ChunkVideoFrames, videoFrames - frame);
        const int64_t first = frame * SamplesPerVideoFrame;
        const int samples =
            static_cast<int>(std::min<int64_t>(chunk * SamplesPerVideoFrame, inputFrames - first));
        const int32_t bytes = samples * BytesPerInputFrame;
        // A short read is treated as an I/O error.
        if (input.ReadAt(wave.dataOffset + static_cast<uint64_t>(first) * BytesPerInputFrame,
                         buffer.data(), bytes) != bytes)
            throw input.ReadError(EIO);
        // The chunk's sound goes in before its backgrounds, so waveform pictures can be ready to
        // pair with them.
        run.PushAudio(buffer.data(), samples);
        for (int64_t i = 0; i < chunk; ++i)
            run.PushBackground(stills.Of(frame + i), frame + i);
        // Draining after every chunk keeps only about one chunk of frames queued in the graph and
        // encoders.
        run.Drain();
        frame += chunk;
        if (onProgress_)
            onProgress_(*this, static_cast<uint16_t>(frame * 100 / videoFrames));
        if (stop_)
            return false;
    }
    run.Finish();
    return true;
}

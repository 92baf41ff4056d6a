/*
 * Builds the still parts of each video picture. DecodeCover turns cover bytes into even-sized
 * yuv420p. TCaptionFont and FitText measure captions with FreeType and break them at a size that
 * fits. ComposeStill draws the background, the cover or a filled box, and the text lines through a
 * single-use libavfilter graph and returns one frame. FitText's breaks only match what drawtext
 * draws when TCaptionFont and ComposeStill use the same font file, such as CaptionFontFile's. Each
 * FFmpeg object sits in a unique_ptr with a deleter, so an early return or a throw frees it.
 */
#include "publish/VideoPicture.h"

#include "formats/AvLibrary.h"
#include "publish/VideoLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>

// av_frame_free takes the pointer's address and nulls the local copy; unique_ptr calls this only
// for a non-null frame.
void TAvFrameFree::operator()(AVFrame* frame) const {
    Av().av_frame_free(&frame);
}

namespace {

// Deleters for unique_ptr, so each object is freed on every return and throw. The free functions
// that take a pointer's address are given the parameter's.
struct TCodecFree {
    void operator()(AVCodecContext* c) const { Av().avcodec_free_context(&c); }
};
struct TPacketFree {
    void operator()(AVPacket* p) const { Av().av_packet_free(&p); }
};
struct TSwsFree {
    void operator()(SwsContext* s) const { AvFilter().sws_freeContext(s); }
};
struct TGraphFree {
    void operator()(AVFilterGraph* g) const { AvFilter().avfilter_graph_free(&g); }
};

// The buffer starts zeroed, so the returned text is terminated even if av_strerror writes nothing.
std::string AvReason(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Av().av_strerror(error, text, sizeof text);
    return text;
}

// The leading bytes choose the MJPEG or PNG decoder; any other start returns null without opening
// a decoder. The size limit keeps the byte count plus the packet padding within the int that
// av_new_packet takes.
TAvFramePtr DecodePicture(std::string_view bytes) {
    AVCodecID id = AV_CODEC_ID_NONE;
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xFF\xD8\xFF", 3) == 0)
        id = AV_CODEC_ID_MJPEG;
    else if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1A\n", 8) == 0)
        id = AV_CODEC_ID_PNG;
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : Av().avcodec_find_decoder(id);
    if (codec == nullptr || bytes.size() > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        return nullptr;
    std::unique_ptr<AVCodecContext, TCodecFree> c(Av().avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, TPacketFree> packet(Av().av_packet_alloc());
    TAvFramePtr frame(Av().av_frame_alloc());
    if (!c || !packet || !frame)
        return nullptr;
    c->thread_count = 1;
    // max_pixels makes the decoder refuse pictures above MaxCoverPixels (67108864). A header
    // claiming 10000x10000 (100000000 pixels) is refused before its picture buffer is allocated.
    c->max_pixels = MaxCoverPixels;
    if (Av().avcodec_open2(c.get(), codec, nullptr) < 0 ||
        Av().av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0)
        return nullptr;
    // av_new_packet zeroes the padding after the data, which decoders may read past the end.
    std::memcpy(packet->data, bytes.data(), bytes.size());
    if (Av().avcodec_send_packet(c.get(), packet.get()) < 0)
        return nullptr;
    // A decoder may hold the picture until told the input has ended. On EAGAIN a null packet is
    // sent to drain it and the frame is asked for again. The send's result is not checked because
    // the second receive reports any failure.
    int result = Av().avcodec_receive_frame(c.get(), frame.get());
    if (result == AVERROR(EAGAIN)) {
        Av().avcodec_send_packet(c.get(), nullptr);
        result = Av().avcodec_receive_frame(c.get(), frame.get());
    }
    // A frame without a positive size or a known pixel format cannot be scaled, so it counts as
    // undecoded.
    if (result < 0 || frame->width <= 0 || frame->height <= 0 || frame->format < 0)
        return nullptr;
    return frame;
}

} // namespace

// Below 2, no even size fits inside the box, so nothing is decoded.
TAvFramePtr DecodeCover(std::string_view bytes, int maxWidth, int maxHeight) {
    if (maxWidth < 2 || maxHeight < 2)
        return nullptr;
    const TAvFramePtr picture = DecodePicture(bytes);
    if (!picture)
        return nullptr;
    // The smaller ratio makes both sides fit. A 3000x2000 picture in a 1000x1000 box gives scale
    // 1/3 and 1000x667. The "& ~1" makes that 1000x666, because yuv420p's chroma planes are half
    // size. The clamp keeps each side between 2 and the even part of the box.
    const double scale = std::min(static_cast<double>(maxWidth) / picture->width,
                                  static_cast<double>(maxHeight) / picture->height);
    const int width =
        std::clamp(static_cast<int>(std::lround(picture->width * scale)) & ~1, 2, maxWidth & ~1);
    const int height =
        std::clamp(static_cast<int>(std::lround(picture->height * scale)) & ~1, 2, maxHeight & ~1);
    // Converts from the decoded format to yuv420p while scaling; null when swscale cannot handle
    // the pair of formats.
    std::unique_ptr<SwsContext, TSwsFree> sws(AvFilter().sws_getContext(
        picture->width, picture->height, static_cast<AVPixelFormat>(picture->format), width, height,
        AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    TAvFramePtr scaled(Av().av_frame_alloc());
    if (!sws || !scaled)
        return nullptr;
    scaled->format = AV_PIX_FMT_YUV420P;
    scaled->width = width;
    scaled->height = height;
    // Allocates the planes for the format and size set just above; alignment 0 lets FFmpeg choose.
    if (Av().av_frame_get_buffer(scaled.get(), 0) < 0)
        return nullptr;
    // sws_scale returns the number of output rows it wrote; anything but the full height counts as
    // failure.
    if (AvFilter().sws_scale(sws.get(), picture->data, picture->linesize, 0, picture->height,
                             scaled->data, scaled->linesize) != height)
        return nullptr;
    return scaled;
}

// ---------------------------------------------------------------------------------------------

struct TCaptionFont::TFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The pixel size last set on the face, so Width calls FT_Set_Pixel_Sizes only when the size
    // changes; 0 means none set yet.
    int size = 0;
    // Lives as long as the font and grows with each new pair of size and character measured. The
    // size is part of the key because advances scale with it.
    std::map<std::pair<int, char32_t>, std::pair<FT_UInt, int>>
        glyphs; // (size, code) -> index, advance
    // The face is released before the library that made it.
    ~TFace() {
        if (face != nullptr)
            Fonts().FT_Done_Face(face);
        if (library != nullptr)
            Fonts().FT_Done_FreeType(library);
    }
};

// Each font has its own FreeType instance, so its face and glyph cache belong to this object
// alone. face_ is built before the body runs, so a throw here still frees whatever was opened.
TCaptionFont::TCaptionFont(const std::string& path)
    : path_(path), face_(std::make_unique<TFace>()) {
    if (Fonts().FT_Init_FreeType(&face_->library) != 0 ||
        Fonts().FT_New_Face(face_->library, path.c_str(), 0, &face_->face) != 0)
        throw std::runtime_error("FreeType: " + path);
}

TCaptionFont::~TCaptionFont() = default;

int TCaptionFont::Width(const std::u32string& text, int size) {
    FT_Face face = face_->face;
    if (face_->size != size) {
        Fonts().FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
        face_->size = size;
    }
    int width = 0;
    FT_UInt previous = 0;
    for (const char32_t code : text) {
        auto [it, added] = face_->glyphs.try_emplace({size, code});
        // A glyph is loaded only the first time its pair is seen. One that fails to load is cached
        // with advance 0, so it is not tried again.
        if (added) {
            const FT_UInt index = Fonts().FT_Get_Char_Index(face, code);
            int advance = 0;
            if (Fonts().FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0)
                advance = static_cast<int>(face->glyph->advance.x >> 6);
            it->second = {index, advance};
        }
        const auto [index, advance] = it->second;
        // Index 0 is FreeType's missing glyph, so no kerning is added before the first character
        // or after a character the font lacks.
        if (previous != 0 && FT_HAS_KERNING(face)) {
            FT_Vector delta{};
            if (Fonts().FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta) == 0)
                width += static_cast<int>(delta.x >> 6);
        }
        width += advance;
        previous = index;
    }
    return width;
}

// The pattern gets the configuration's and the default substitutions before FcFontMatch, as
// fontconfig expects. Every pattern made is destroyed. The result is empty when fontconfig cannot
// start, cannot parse the name, or gives no file.
std::string CaptionFontFile() {
    if (Fonts().FcInit() == FcFalse)
        return {};
    std::string file;
    FcPattern* pattern = Fonts().FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:bold"));
    if (pattern == nullptr)
        return {};
    Fonts().FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    Fonts().FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = Fonts().FcFontMatch(nullptr, pattern, &result);
    if (match != nullptr) {
        FcChar8* path = nullptr;
        if (Fonts().FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
            path != nullptr)
            file = reinterpret_cast<const char*>(path);
        Fonts().FcPatternDestroy(match);
    }
    Fonts().FcPatternDestroy(pattern);
    return file;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Decodes UTF-8 one sequence at a time. The lead byte sets how many continuation bytes follow:
// C2–DF one, E0–EF two, F0–F4 three. Any other byte from 80 up is invalid. If the continuation
// bytes are missing or malformed, only the lead byte is used up and becomes U+FFFD. If they are
// well formed but the value is overlong (below least[more]), above 10FFFF or a surrogate, the
// whole sequence becomes one U+FFFD. For example, E0 80 80 decodes to 0, below 0x800.
std::u32string Decode(const std::string& text) {
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        char32_t code = *p;
        int more = 0;
        if (code >= 0xF0 && code <= 0xF4)
            code &= 0x07, more = 3;
        else if (code >= 0xE0 && code <= 0xEF)
            code &= 0x0F, more = 2;
        else if (code >= 0xC2 && code <= 0xDF)
            code &= 0x1F, more = 1;
        else if (code >= 0x80)
            more = -1;
        ++p;
        bool good = more >= 0 && end - p >= more;
        for (int i = 0; good && i < more; ++i)
            good = (p[i] & 0xC0) == 0x80;
        if (good) {
            for (int i = 0; i < more; ++i)
                code = (code << 6) | (p[i] & 0x3F);
            p += more;
            const char32_t least[] = {0, 0x80, 0x800, 0x10000};
            good = code >= least[more] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        }
        if (!good)
            code = 0xFFFD;
        // Control characters (a line break drawtext would follow among them) are spaces.
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0) || code == 0x2028 ||
            code == 0x2029)
            code = U' ';
        out += code;
    }
    return out;
}

// Encodes what Decode produced, plus the added "…". It has no checks of its own because Decode
// never yields surrogates or values above 10FFFF.
std::string Encode(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Splits at spaces only, since control characters are already spaces, and drops empty words. "  a
// b " gives {a, b}.
std::vector<std::u32string> Words(const std::u32string& text) {
    std::vector<std::u32string> words;
    std::u32string word;
    for (const char32_t c : text) {
        if (c == U' ') {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// Greedy breaking at words at one size; a word wider than the line is broken between characters.
std::vector<std::u32string> Wrap(TCaptionFont& font, const std::vector<std::u32string>& words,
                                 int maxWidth, int size) {
    std::vector<std::u32string> lines;
    std::u32string line;
    for (const std::u32string& word : words) {
        std::u32string candidate = line.empty() ? word : line + U' ' + word;
        // Each word is tried on the current line after one space. The whole candidate is measured,
        // so kerning across the join counts.
        if (font.Width(candidate, size) <= maxWidth) {
            line = std::move(candidate);
            continue;
        }
        // The word does not fit, so the open line is closed and the word is laid out character by
        // character. A line always takes at least one character, even one too wide alone, so the
        // loop always advances. The word's last piece stays open for the next word to join.
        if (!line.empty())
            lines.push_back(std::move(line));
        line.clear();
        for (const char32_t c : word) {
            std::u32string longer = line + c;
            if (!line.empty() && font.Width(longer, size) > maxWidth) {
                lines.push_back(std::move(line));
                longer = std::u32string(1, c);
            }
            line = std::move(longer);
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

} // namespace

// Shrinks the size by a sixteenth per try, rounded down, until the lines fit maxLines or smallest
// is reached. From 64 that gives 60, 56, 52, 48…; every step is smaller, so the loop ends.
TFittedText FitText(TCaptionFont& font, const std::string& text, int maxWidth, int maxLines,
                    int largest, int smallest) {
    TFittedText fitted;
    const std::vector<std::u32string> words = Words(Decode(text));
    if (words.empty() || maxLines < 1)
        return fitted;
    // smallest becomes at least 1 and not above largest when largest is positive, so the loop
    // reaches it and stops.
    smallest = std::max(1, std::min(smallest, largest));
    std::vector<std::u32string> lines;
    int size = largest;
    for (;;) {
        lines = Wrap(font, words, maxWidth, size);
        if (static_cast<int>(lines.size()) <= maxLines || size == smallest)
            break;
        size = std::max(smallest, size * 15 / 16);
    }
    // Still too many lines at the final size. The extra lines are dropped, and the last kept line
    // loses characters from its end until it plus "…" fits. Trailing spaces are trimmed and "…" is
    // added. If nothing fits, the line is "…" alone.
    if (static_cast<int>(lines.size()) > maxLines) {
        lines.resize(static_cast<size_t>(maxLines));
        std::u32string& last = lines.back();
        while (!last.empty() && font.Width(last + U'…', size) > maxWidth)
            last.pop_back();
        while (!last.empty() && last.back() == U' ')
            last.pop_back();
        last += U'…';
    }
    // Widths are measured at the final size, after any "…" was added.
    for (const std::u32string& line : lines) {
        fitted.lines.push_back(Encode(line));
        fitted.widths.push_back(font.Width(line, size));
    }
    fitted.size = size;
    return fitted;
}

// Each line after the first adds a full lineHeight, and the last adds only its font size. Three
// lines at size 40 with lineHeight 50 give 2×50+40 = 140.
int TTextBlock::Height() const {
    if (text.lines.empty())
        return 0;
    return static_cast<int>(text.lines.size() - 1) * lineHeight + text.size;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The graph of one still; every filter made with its options set one by one.
class TStillGraph {
  public:
    // One thread for the graph's filters, so filtering stays on the calling thread.
    TStillGraph() : graph_(AvFilter().avfilter_graph_alloc()) {
        if (!graph_)
            throw std::runtime_error("avfilter_graph_alloc: " + AvReason(AVERROR(ENOMEM)));
        graph_->nb_threads = 1;
    }

    // Gives the filter a name unique within the graph (f0, f1, …) and sets each option as a
    // string, so caption texts are values and never pass through a graph-description parser. It
    // then initializes the filter with no further arguments. Any failure throws with the filter's
    // name.
    AVFilterContext* Add(const char* filter,
                         const std::vector<std::pair<const char*, std::string>>& options) {
        const AVFilter* type = AvFilter().avfilter_get_by_name(filter);
        if (type == nullptr)
            throw std::runtime_error(std::string(filter) + ": " +
                                     AvReason(AVERROR_FILTER_NOT_FOUND));
        AVFilterContext* ctx = AvFilter().avfilter_graph_alloc_filter(
            graph_.get(), type, ("f" + std::to_string(count_++)).c_str());
        if (ctx == nullptr)
            throw std::runtime_error(std::string(filter) + ": " + AvReason(AVERROR(ENOMEM)));
        for (const auto& [key, value] : options)
            Check(Av().av_opt_set(ctx, key, value.c_str(), AV_OPT_SEARCH_CHILDREN), filter);
        Check(AvFilter().avfilter_init_str(ctx, nullptr), filter);
        return ctx;
    }
    // Links output pad 0 of from to the chosen input pad of to.
    void Link(AVFilterContext* from, AVFilterContext* to, unsigned pad = 0) {
        Check(AvFilter().avfilter_link(from, 0, to, pad), "avfilter_link");
    }
    AVFilterGraph* Get() { return graph_.get(); }
    static void Check(int result, const char* step) {
        if (result < 0)
            throw std::runtime_error(std::string(step) + ": " + AvReason(result));
    }

  private:
    std::unique_ptr<AVFilterGraph, TGraphFree> graph_;
    int count_ = 0;
};

} // namespace

// Builds a chain: a colour source of the layout's size, then the cover overlaid or a filled box,
// then one drawtext per caption line, a conversion to yuv420p and a sink. After configuration the
// cover is fed as the only frame, followed by end of stream, and the sink's first frame is the
// still.
TAvFramePtr ComposeStill(const TPictureLayout& layout, const AVFrame* cover,
                         const std::vector<TTextBlock>& blocks, const std::string& fontFile) {
    TStillGraph g;
    const std::string size = std::to_string(layout.width) + "x" + std::to_string(layout.height);
    AVFilterContext* last =
        g.Add("color", {{"color", "0x14171c"}, {"size", size}, {"rate", "1"}, {"duration", "1"}});
    AVFilterContext* coverSource = nullptr;
    if (cover != nullptr) {
        coverSource = g.Add(
            "buffer",
            {{"video_size", std::to_string(cover->width) + "x" + std::to_string(cover->height)},
             {"pix_fmt", Av().av_get_pix_fmt_name(static_cast<AVPixelFormat>(cover->format))},
             {"time_base", "1/1"},
             {"pixel_aspect", "1/1"}});
        // Centres the cover in its box: a box at x 100 of width 800 with a 600-wide cover gives x
        // = 100 + 100 = 200. With eof_action "repeat", the cover's one frame stays in use after
        // its stream ends.
        AVFilterContext* overlay = g.Add(
            "overlay",
            {{"x", std::to_string(layout.cover.x + (layout.cover.width - cover->width) / 2)},
             {"y", std::to_string(layout.cover.y + (layout.cover.height - cover->height) / 2)},
             {"eof_action", "repeat"}});
        // The background is the overlay's main input (pad 0) and the cover its second (pad 1).
        g.Link(last, overlay, 0);
        g.Link(coverSource, overlay, 1);
        last = overlay;
    } else {
        AVFilterContext* box = g.Add("drawbox", {{"x", std::to_string(layout.cover.x)},
                                                 {"y", std::to_string(layout.cover.y)},
                                                 {"w", std::to_string(layout.cover.width)},
                                                 {"h", std::to_string(layout.cover.height)},
                                                 {"color", "0x2b3242"},
                                                 {"thickness", "fill"}});
        g.Link(last, box);
        last = box;
    }
    for (const TTextBlock& block : blocks) {
        // The outline is a fourteenth of the font size, at least 2 pixels: size 70 gives 5.
        const int border = std::max(2, block.text.size / 14);
        for (size_t i = 0; i < block.text.lines.size(); ++i) {
            // The baseline of each line; drawtext's y is the top of the line's tallest glyph.
            const int baseline =
                block.top + block.text.size * 4 / 5 + static_cast<int>(i) * block.lineHeight;
            // With expansion "none" the text is drawn literally, with no %-sequences expanded. x
            // minus half of text_w centres each line on centreX.
            AVFilterContext* text =
                g.Add("drawtext", {{"fontfile", fontFile},
                                   {"expansion", "none"},
                                   {"text", block.text.lines[i]},
                                   {"fontsize", std::to_string(block.text.size)},
                                   {"fontcolor", "0xF4F4F4"},
                                   {"borderw", std::to_string(border)},
                                   {"bordercolor", "0x000000"},
                                   {"x", std::to_string(block.centreX) + "-text_w/2"},
                                   {"y", std::to_string(baseline) + "-ascent"}});
            g.Link(last, text);
            last = text;
        }
    }
    AVFilterContext* format = g.Add("format", {{"pix_fmts", "yuv420p"}});
    g.Link(last, format);
    AVFilterContext* sink = g.Add("buffersink", {});
    g.Link(format, sink);
    // Configuring checks the links and agrees on formats between filters; frames can be fed only
    // after it succeeds.
    TStillGraph::Check(AvFilter().avfilter_graph_config(g.Get(), nullptr), "avfilter_graph_config");
    if (coverSource != nullptr) {
        // A new reference to the cover is given to the source, so the caller's frame is left as it
        // is. pts 0 matches the background's only frame.
        TAvFramePtr copy(Av().av_frame_clone(cover));
        if (!copy)
            throw std::runtime_error("av_frame_clone: " + AvReason(AVERROR(ENOMEM)));
        copy->pts = 0;
        TStillGraph::Check(AvFilter().av_buffersrc_add_frame(coverSource, copy.get()),
                           "av_buffersrc_add_frame");
        // A null frame ends the cover's stream, so the overlay does not wait for more cover
        // frames.
        TStillGraph::Check(AvFilter().av_buffersrc_add_frame(coverSource, nullptr),
                           "av_buffersrc_add_frame");
    }
    TAvFramePtr still(Av().av_frame_alloc());
    if (!still)
        throw std::runtime_error("av_frame_alloc: " + AvReason(AVERROR(ENOMEM)));
    // The colour source ends after its single frame, so the sink's first frame is the finished
    // still.
    TStillGraph::Check(AvFilter().av_buffersink_get_frame(sink, still.get()),
                       "av_buffersink_get_frame");
    return still;
}

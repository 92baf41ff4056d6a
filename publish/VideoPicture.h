#pragma once
// The still parts of the intro's video: the cover decoded and scaled to its place, the caption
// texts fitted to their boxes, and the background of each segment composed once through a
// libavfilter graph (cover or its stand-in, the segment's caption). Only the waveform moves; the
// video overlays it on these pictures frame by frame.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct AVFrame;

struct TAvFrameFree {
    void operator()(AVFrame* frame) const;
};
using TAvFramePtr = std::unique_ptr<AVFrame, TAvFrameFree>;

// The cover's bytes (JPEG or PNG: outside input) decoded by FFmpeg's image decoders and scaled,
// keeping its aspect, to fit inside maxWidth x maxHeight (never larger than the box; a smaller
// picture is enlarged), as even-sized yuv420p. Null when the bytes do not decode into a picture
// of at most MaxCoverPixels; any bytes are safe.
inline constexpr int64_t MaxCoverPixels = 64LL * 1024 * 1024;
TAvFramePtr DecodeCover(std::string_view bytes, int maxWidth, int maxHeight);

// A font file and the widths of texts in it, as FreeType lays them out (advances and kerning, the
// way FFmpeg's drawtext places glyphs).
class TCaptionFont {
  public:
    // Opens the file; throws std::runtime_error when FreeType cannot.
    explicit TCaptionFont(const std::string& path);
    ~TCaptionFont();
    TCaptionFont(const TCaptionFont&) = delete;
    TCaptionFont& operator=(const TCaptionFont&) = delete;

    const std::string& Path() const { return path_; }
    // The width in pixels of a text of code points at a pixel size.
    int Width(const std::u32string& text, int size);

  private:
    struct TFace;
    std::string path_;
    std::unique_ptr<TFace> face_;
};

// The file of the system's bold sans-serif font (fontconfig's best match for "DejaVu Sans:bold");
// empty when there is none.
std::string CaptionFontFile();

// A text broken into lines that fit a width, at the size they fit at.
struct TFittedText {
    std::vector<std::string> lines; // UTF-8, no control characters
    std::vector<int> widths;        // of each line, in pixels
    int size = 0;                   // pixel size of the font
};

// Breaks text (UTF-8, outside input; control characters count as spaces, invalid bytes as U+FFFD)
// into at most maxLines lines no wider than maxWidth: at words, and inside a word only when the
// word alone is too wide. Tries sizes from largest down to smallest; at the smallest, what does
// not fit ends in "…". An empty text gives no lines.
TFittedText FitText(TCaptionFont& font, const std::string& text, int maxWidth, int maxLines,
                    int largest, int smallest);

// A rectangle of the picture.
struct TBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where things go in a picture of one shape.
struct TPictureLayout {
    int width = 0;
    int height = 0;
    TBox cover;   // the cover (centred in it) or its stand-in
    TBox caption; // the segment's caption, centred in it
    TBox wave;    // the waveform; its width times its samples per column is a video frame's
};

// A block of text lines to draw, each centred on the block's centre line.
struct TTextBlock {
    TFittedText text;
    int centreX = 0;
    int top = 0;        // of the first line's tallest glyph
    int lineHeight = 0; // baseline to baseline
    // Height of the block from the first line's top to the last line's bottom.
    int Height() const;
};

// The still picture of one segment (or the whole intro): a dark background, the cover in its box
// (or, when cover is null, a plain box with standIn drawn in it), and the caption blocks; drawn
// by a libavfilter graph whose every text is set through the filters' options, never parsed.
// Returns yuv420p at the layout's size. Throws std::runtime_error with the step and FFmpeg's
// reason when the graph fails.
TAvFramePtr ComposeStill(const TPictureLayout& layout, const AVFrame* cover,
                         const std::vector<TTextBlock>& blocks, const std::string& fontFile);

#pragma once
// A cover picture for the intro's tags: a JPEG or PNG file known by its header alone. The image is
// never decoded; its bytes go into the tag as they are, with the type and size the header gives.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The largest cover taken, in bytes: what the smallest room among the intro's formats holds, a
// FLAC file's picture block, whose length is a 24-bit field for the picture with its MIME type
// ("image/jpeg" at most) and the 32 bytes of the fields around it. 16 MiB less 43 bytes.
inline constexpr uint64_t MaxCoverBytes = (uint64_t{1} << 24) - 1 - 32 - 10;

enum class TImageKind { Jpeg, Png };

// What the header of a picture says: its kind, its size in pixels and its bits per pixel.
struct TImageHeader {
    TImageKind kind = TImageKind::Jpeg;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
};

// The header of a JPEG (start of image, then the segments up to the first start of frame) or a
// PNG (signature and IHDR chunk) at the start of bytes. Nullopt for anything else, a header cut
// short, or a size of 0 pixels; any input is safe.
std::optional<TImageHeader> ReadImageHeader(std::string_view bytes);

// "image/jpeg" or "image/png".
const char* ImageMimeType(TImageKind kind);

// A picture ready for the tags: its bytes as the file had them and what its header says.
struct TCoverImage {
    std::string bytes;
    TImageHeader header;
};

// Reads a cover picture from a file. Throws Exception, naming the file, when it cannot be read,
// is larger than MaxCoverBytes, or is neither a JPEG nor a PNG.
TCoverImage LoadCoverFile(const std::string& path);

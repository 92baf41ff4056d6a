#include "tags/CoverImage.h"

#include "platform/SysUtils.h"
#include "platform/Translate.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {

uint32_t BigEndian(std::string_view bytes, size_t at, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

std::optional<TImageHeader> PngHeader(std::string_view bytes) {
    // Signature, then the IHDR chunk: length 13, type, width, height, bit depth, colour type.
    constexpr std::string_view Signature("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    if (bytes.size() < 26 || bytes.substr(0, Signature.size()) != Signature)
        return std::nullopt;
    TImageHeader header;
    header.kind = TImageKind::Png;
    header.width = BigEndian(bytes, 16, 4);
    header.height = BigEndian(bytes, 20, 4);
    const uint32_t bits = static_cast<uint8_t>(bytes[24]);
    uint32_t channels = 0;
    switch (static_cast<uint8_t>(bytes[25])) {
    case 0: // grey
    case 3: // palette
        channels = 1;
        break;
    case 2: // RGB
        channels = 3;
        break;
    case 4: // grey and alpha
        channels = 2;
        break;
    case 6: // RGBA
        channels = 4;
        break;
    default:
        return std::nullopt;
    }
    // The format allows no size of 0 and none past 2^31 - 1.
    if (header.width == 0 || header.height == 0 || header.width > 0x7FFFFFFF ||
        header.height > 0x7FFFFFFF || bits == 0 || bits > 16)
        return std::nullopt;
    header.depth = bits * channels;
    return header;
}

// A start-of-frame marker: it carries the picture's size.
bool StartOfFrame(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<TImageHeader> JpegHeader(std::string_view bytes) {
    if (bytes.size() < 4 || static_cast<uint8_t>(bytes[0]) != 0xFF ||
        static_cast<uint8_t>(bytes[1]) != 0xD8)
        return std::nullopt;
    size_t at = 2;
    for (;;) {
        // A marker: 0xFF (any number of them as fill), then its code.
        if (at >= bytes.size() || static_cast<uint8_t>(bytes[at]) != 0xFF)
            return std::nullopt;
        while (at < bytes.size() && static_cast<uint8_t>(bytes[at]) == 0xFF)
            ++at;
        if (at >= bytes.size())
            return std::nullopt;
        const auto marker = static_cast<uint8_t>(bytes[at++]);
        // Markers without a segment.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        // A second start of image, the end of the image or the scan before any frame: not a
        // picture we can name a size for.
        if (marker == 0x00 || marker == 0xD8 || marker == 0xD9 || marker == 0xDA)
            return std::nullopt;
        if (at + 2 > bytes.size())
            return std::nullopt;
        const uint32_t length = BigEndian(bytes, at, 2);
        if (length < 2 || at + length > bytes.size())
            return std::nullopt;
        if (StartOfFrame(marker)) {
            // Length, precision, height, width, components.
            if (length < 8)
                return std::nullopt;
            TImageHeader header;
            header.kind = TImageKind::Jpeg;
            header.height = BigEndian(bytes, at + 3, 2);
            header.width = BigEndian(bytes, at + 5, 2);
            const uint32_t precision = static_cast<uint8_t>(bytes[at + 2]);
            const uint32_t components = static_cast<uint8_t>(bytes[at + 7]);
            if (header.width == 0 || header.height == 0 || precision == 0 || components == 0)
                return std::nullopt;
            header.depth = precision * components;
            return header;
        }
        at += length;
    }
}

} // namespace

std::optional<TImageHeader> ReadImageHeader(std::string_view bytes) {
    if (auto png = PngHeader(bytes))
        return png;
    return JpegHeader(bytes);
}

const char* ImageMimeType(TImageKind kind) {
    return kind == TImageKind::Png ? "image/png" : "image/jpeg";
}

TCoverImage LoadCoverFile(const std::string& path) {
    auto refused = [&](const std::string& why) {
        return Exception(FormatText(Translate("Cover", "Обложка %1 не годится: %2"), {path, why}));
    };
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        throw refused(SysErrorMessage(errno));
    if (!S_ISREG(status.st_mode))
        throw refused(Translate("Cover", "это не файл"));
    if (static_cast<uint64_t>(status.st_size) > MaxCoverBytes)
        throw refused(
            FormatText(Translate("Cover", "файл больше %1 байт"), {std::to_string(MaxCoverBytes)}));
    TCoverImage cover;
    cover.bytes.reserve(static_cast<size_t>(status.st_size) + 1);
    {
        std::ifstream file(path, std::ios::binary);
        if (!file)
            throw refused(SysErrorMessage(errno));
        // Read to its end, up to one byte past the limit: the file may have grown since.
        char chunk[65536];
        while (cover.bytes.size() <= MaxCoverBytes && file.read(chunk, sizeof chunk).gcount() > 0)
            cover.bytes.append(chunk, static_cast<size_t>(file.gcount()));
        if (file.bad())
            throw refused(SysErrorMessage(errno));
    }
    if (cover.bytes.size() > MaxCoverBytes)
        throw refused(
            FormatText(Translate("Cover", "файл больше %1 байт"), {std::to_string(MaxCoverBytes)}));
    const std::optional<TImageHeader> header = ReadImageHeader(cover.bytes);
    if (!header)
        throw refused(Translate("Cover", "это не JPEG и не PNG"));
    cover.header = *header;
    return cover;
}

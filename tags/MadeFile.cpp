/*
 * Marks files as made by the program and recognizes them later. Audio files get one ENCODEDBY
 * property through TagLib. Cover pictures get the mark text as a JPEG COM segment or a PNG tEXt
 * chunk near their start. IsMadeFile reads the first MarkWindow bytes and looks for the picture
 * mark or PageGeneratorMark. Only then does it fall back to reading the tags with TagLib.
 */
#include "tags/MadeFile.h"

#include "platform/SysUtils.h"
#include "platform/TempFiles.h"
#include "platform/Translate.h"
#include "tags/CheckedFile.h"

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <array>
#include <fstream>

namespace {

// What the mark says.
constexpr const char* Maker = "vozodaz";
// How far into a page its mark is looked for, and into a picture (whose mark follows its header).
constexpr size_t MarkWindow = 4096;
// MarkedPicture puts the text at byte 6 of a JPEG (2 for the start marker, 4 for the segment's
// header) and at byte 41 of a PNG (33 + 8). Both are well within this window.
constexpr size_t PictureMarkWindow = 64;

// The CRC of a PNG chunk (ISO 3309, as zlib's crc32).
uint32_t PngCrc(std::string_view bytes) {
    // The table is built once, on the first call. Each entry is a byte's remainder after eight
    // shifts of the reflected polynomial.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFU;
    for (const char b : bytes)
        crc = table[(crc ^ static_cast<uint8_t>(b)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFU;
}

// Writes the low bytes of value, most significant byte first.
void PutBigEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The text of a picture's mark.
std::string PictureMarkText() {
    // A tEXt keyword, the NUL separator, then the text, as PNG lays it out. The same bytes serve
    // as the JPEG comment.
    return std::string("Software") + '\0' + Maker;
}

} // namespace

void MarkMadeFile(const std::string& path) {
    TCheckedFile stream(path);
    const TagLib::FileRef ref(&stream, false);
    TagLib::File* file = ref.file();
    if (file == nullptr || !file->isValid())
        throw Exception(FormatText(
            Translate("MadeFile", "Не удалось пометить файл %1 как сделанный программой"), {path}));
    TagLib::PropertyMap properties = file->properties();
    // replace keeps the other properties and leaves exactly one ENCODEDBY value, which is what
    // IsMadeFile requires.
    properties.replace("ENCODEDBY", TagLib::StringList(TagLib::String(Maker)));
    file->setProperties(properties);
    const bool saved = file->save();
    stream.Finish();
    if (!saved)
        throw Exception(FormatText(
            Translate("MadeFile", "Не удалось пометить файл %1 как сделанный программой"), {path}));
}

std::string MarkedPicture(const TCoverImage& cover) {
    const std::string& bytes = cover.bytes;
    const std::string text = PictureMarkText();
    if (cover.header.kind == TImageKind::Jpeg && bytes.size() >= 2) {
        // A COM segment right after the start of image.
        std::string mark("\xFF\xFE", 2);
        // A JPEG segment's length counts its own two bytes and the text, but not the FF FE marker.
        PutBigEndian(mark, static_cast<uint32_t>(text.size() + 2), 2);
        return bytes.substr(0, 2) + mark + text + bytes.substr(2);
    }
    // A PNG: signature (8) and IHDR (4 + 4 + 13 + 4), then a tEXt chunk.
    constexpr size_t afterHeader = 33;
    // Data too short to hold a PNG's signature and IHDR is returned unmarked.
    if (bytes.size() < afterHeader)
        return bytes;
    std::string chunk;
    PutBigEndian(chunk, static_cast<uint32_t>(text.size()), 4);
    const std::string typed = "tEXt" + text;
    chunk += typed;
    // The CRC covers the chunk's type and data but not its length, as PNG requires.
    PutBigEndian(chunk, PngCrc(typed), 4);
    return bytes.substr(0, afterHeader) + chunk + bytes.substr(afterHeader);
}

bool IsMadeFile(const std::string& path) {
    if (!IsPlainFile(path))
        return false;
    std::string head(MarkWindow, '\0');
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        // gcount trims head to the bytes actually read, so a short file is searched only over its
        // real content.
        head.resize(static_cast<size_t>(in.gcount()));
    }
    const bool jpeg = head.starts_with("\xFF\xD8");
    const bool png = head.starts_with("\x89PNG");
    if (jpeg || png)
        return head.find(PictureMarkText()) < PictureMarkWindow;
    // A file whose first MarkWindow bytes contain PageGeneratorMark counts as made, and TagLib is
    // not asked.
    if (head.find(PageGeneratorMark) != std::string::npos)
        return true;
    try {
        const TagLib::FileRef ref(path.c_str(), false);
        if (ref.isNull() || ref.file() == nullptr || !ref.file()->isValid())
            return false;
        const TagLib::StringList maker = ref.file()->properties()["ENCODEDBY"];
        // Only a single ENCODEDBY value equal to Maker counts. Any TagLib exception or unreadable
        // file gives false.
        return maker.size() == 1 && maker.front() == Maker;
    } catch (...) {
        return false;
    }
}

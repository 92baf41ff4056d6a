/*
 * Checks that a written audio file is whole by walking its structure from the first byte. For MP3
 * it walks MPEG frames after any ID3v2 tag; for FLAC, metadata blocks and then a last frame whose
 * checksums hold; for Ogg, pages whose CRCs hold up to an end-of-stream page; for MP4, top-level
 * boxes that fill the file and include moov and mdat. FileKindOf tells the kind from the first
 * bytes. CheckFinishedFile picks the checker and turns the first fault, a text, into an
 * EInOutError naming the file. All reading goes through TReader, which keeps one window of the
 * file in memory and hands out views into it.
 */
#include "tags/FinishedFile.h"

#include "platform/SysUtils.h"
#include "platform/Translate.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A file read in windows, at any offset.
class TReader {
  public:
    // When open or fstat fails, error_ keeps errno and size_ stays 0, so every At asking for bytes
    // returns an empty view.
    explicit TReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat status {};
        if (fd_ >= 0 && ::fstat(fd_, &status) == 0)
            size_ = status.st_size;
        else
            error_ = errno;
    }
    ~TReader() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    int Error() const { return error_; }
    int64_t Size() const { return size_; }
    // count bytes at offset, or an empty view when the file has fewer there.
    std::string_view At(int64_t offset, size_t count) {
        // Bounds are the size seen at open; a request running past it is empty without reading.
        if (offset < 0 || offset + static_cast<int64_t>(count) > size_)
            return {};
        // A miss reloads the window to start at offset and span at least 64 KiB, so small reads
        // moving forward mostly hit memory. A view returned earlier is valid only until a call
        // that reloads.
        if (offset < start_ ||
            offset + static_cast<int64_t>(count) > start_ + static_cast<int64_t>(window_.size())) {
            window_.resize(std::max<size_t>(count, Window));
            size_t got = 0;
            while (got < window_.size()) {
                const ssize_t n = ::pread(fd_, window_.data() + got, window_.size() - got,
                                          static_cast<off_t>(offset + static_cast<int64_t>(got)));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            // The window shrinks to what pread gave, so a file cut short since open yields an
            // empty view below.
            window_.resize(got);
            start_ = offset;
            if (got < count)
                return {};
        }
        return {window_.data() + (offset - start_), count};
    }

  private:
    static constexpr size_t Window = 1 << 16;
    int fd_;
    int error_ = 0;
    int64_t size_ = 0;
    std::vector<char> window_;
    int64_t start_ = 0;
};

// No bounds check: callers index only within views whose size they checked.
uint32_t Byte(std::string_view bytes, size_t at) {
    return static_cast<uint8_t>(bytes[at]);
}

uint64_t BigEndian(std::string_view bytes, size_t at, size_t count) {
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = value << 8 | Byte(bytes, at + i);
    return value;
}

// Reads from the last byte down: bytes 01 02 03 04 give 0x04030201.
uint32_t LittleEndian(std::string_view bytes, size_t at, size_t count) {
    uint32_t value = 0;
    for (size_t i = count; i-- > 0;)
        value = value << 8 | Byte(bytes, at + i);
    return value;
}

// Why the file is not whole, or empty when it is.
using TFault = std::string;

TFault Cut() {
    return Translate("TagFile", "файл обрывается");
}

// The length of the MPEG audio frame whose header is at the start of bytes, 0 when it is none
// (Layer III, the only layer the intro has, and Layers I and II, which cost nothing more).
int64_t MpegFrameLength(std::string_view header) {
    // The 11-bit frame sync: 0xFF, then the top three bits of the next byte.
    if (header.size() < 4 || Byte(header, 0) != 0xFF || (Byte(header, 1) & 0xE0) != 0xE0)
        return 0;
    const uint32_t version = (Byte(header, 1) >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const uint32_t layer = (Byte(header, 1) >> 1) & 3;   // 1: III, 2: II, 3: I
    const uint32_t bitrateIndex = Byte(header, 2) >> 4;
    const uint32_t rateIndex = (Byte(header, 2) >> 2) & 3;
    const uint32_t padding = (Byte(header, 2) >> 1) & 1;
    // Rejects version value 1, layer value 0, bitrate indices 0 (free format, whose length this
    // cannot compute) and 15, and rate index 3.
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    static constexpr int Bitrates[2][3][15] = {
        // MPEG 1: layers III, II, I (by the header's layer bits 1, 2, 3)
        {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}},
        // MPEG 2 and 2.5
        {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256}}};
    // Layer I counts in slots of 4 bytes; Layer III of MPEG 2 and 2.5 has half the samples.
    static constexpr int Rates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    // MPEG 2 halves the rate and MPEG 2.5 quarters it: index 0 gives 44100, 22050 or 11025.
    const int rate = Rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    // The layer bits 1, 2, 3 select rows 0, 1, 2, that is III, II, I.
    const int64_t bitrate = int64_t{Bitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex]} * 1000;
    if (layer == 3)
        return (12 * bitrate / rate + padding) * 4;
    const int64_t perSample = layer == 1 && !mpeg1 ? 72 : 144;
    // Layer III example: MPEG 1 at 128 kbps and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes,
    // 418 with padding.
    return perSample * bitrate / rate + padding;
}

TFault CheckMpeg(TReader& file) {
    int64_t at = 0;
    // The tag size is synchsafe, seven bits per byte: 00 00 02 01 gives 2 << 7 | 1 = 257, so
    // frames start at 267.
    if (const std::string_view tag = file.At(0, 10); !tag.empty() && tag.substr(0, 3) == "ID3") {
        at = 10 + (int64_t{Byte(tag, 6) & 0x7F} << 21 | int64_t{Byte(tag, 7) & 0x7F} << 14 |
                   int64_t{Byte(tag, 8) & 0x7F} << 7 | int64_t{Byte(tag, 9) & 0x7F});
        // Flag bit 0x10 announces a 10-byte footer after the tag.
        if (Byte(tag, 5) & 0x10)
            at += 10; // a footer
        if (at > file.Size())
            return Cut();
    }
    // A file that is only a tag has nothing to play.
    if (at == file.Size())
        return Translate("TagFile", "в файле нет кадров MP3");
    while (at < file.Size()) {
        const std::string_view header = file.At(at, 4);
        // An ID3v1 tag may close the file.
        if (file.Size() - at == 128 && file.At(at, 3) == "TAG")
            return {};
        const int64_t length = MpegFrameLength(header);
        if (length == 0)
            return header.empty() ? Cut()
                                  : FormatText(Translate("TagFile", "на байте %1 нет кадра MP3"),
                                               {IntToStr(at)});
        at += length;
    }
    // Past the size means the last frame's header promised more bytes than the file has.
    return at == file.Size() ? TFault{} : Cut();
}

// CRC-8 (polynomial 0x07) of a FLAC frame header and CRC-16 (0x8005) of a whole frame, from 0,
// not reflected.
uint32_t FlacCrc(std::string_view bytes, int bits, uint32_t polynomial) {
    // top is the bit shifted out next, and mask keeps the register at bits wide.
    const uint32_t top = 1u << (bits - 1);
    const uint32_t mask = (1u << bits) - 1;
    uint32_t crc = 0;
    for (const char c : bytes) {
        // Each byte enters at the register's top eight bits, MSB first.
        crc ^= static_cast<uint32_t>(static_cast<uint8_t>(c)) << (bits - 8);
        for (int k = 0; k < 8; ++k)
            crc = (crc & top) ? ((crc << 1) ^ polynomial) & mask : (crc << 1) & mask;
    }
    return crc;
}

// Whether bytes is one whole FLAC frame: a header whose CRC-8 holds, and a CRC-16 over all but
// its last two bytes that they give.
bool FlacFrameEndsAt(std::string_view bytes) {
    // Frame sync: 0xFF then 0xF8 or 0xF9.
    if (bytes.size() < 8 || Byte(bytes, 0) != 0xFF || (Byte(bytes, 1) & 0xFE) != 0xF8)
        return false;
    const uint32_t blockCode = Byte(bytes, 2) >> 4;
    const uint32_t rateCode = Byte(bytes, 2) & 0x0F;
    // Block size code 0 and sample rate code 15 are not valid in a frame header.
    if (blockCode == 0 || rateCode == 15)
        return false;
    // The frame or sample number, UTF-8 coded in 1 to 7 bytes.
    size_t at = 4;
    // The lead byte's high bits give the count of continuation bytes, as in UTF-8: 0xC3 has one,
    // 0xFE has six. A lone continuation byte fails.
    const uint32_t lead = Byte(bytes, at);
    size_t more = 0;
    if (lead >= 0xFE)
        more = 6;
    else if (lead >= 0xFC)
        more = 5;
    else if (lead >= 0xF8)
        more = 4;
    else if (lead >= 0xF0)
        more = 3;
    else if (lead >= 0xE0)
        more = 2;
    else if (lead >= 0xC0)
        more = 1;
    else if (lead >= 0x80)
        return false;
    at += 1 + more;
    // Block size codes 6 and 7, and rate codes 12 to 14, append one or two bytes to the header.
    at += blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0;
    at += rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0;
    // at is now the header's length and the CRC-8 byte's place; at least the CRC-8 byte and the
    // two CRC-16 bytes must follow.
    if (at + 1 + 2 > bytes.size() || FlacCrc(bytes.substr(0, at), 8, 0x07) != Byte(bytes, at))
        return false;
    const size_t body = bytes.size() - 2;
    return FlacCrc(bytes.substr(0, body), 16, 0x8005) == BigEndian(bytes, body, 2);
}

TFault CheckFlac(TReader& file) {
    // Skips the fLaC magic FileKindOf matched.
    int64_t at = 4;
    for (bool last = false; !last;) {
        const std::string_view header = file.At(at, 4);
        if (header.empty())
            return Cut();
        last = (Byte(header, 0) & 0x80) != 0;
        const uint32_t type = Byte(header, 0) & 0x7F;
        const int64_t length = static_cast<int64_t>(BigEndian(header, 1, 3));
        // STREAMINFO, type 0 with 34 bytes, must be the first block and only the first; type 127
        // is invalid.
        if ((at == 4) != (type == 0) || (type == 0 && length != 34) || type == 127)
            return FormatText(Translate("TagFile", "блок метаданных FLAC на байте %1 испорчен"),
                              {IntToStr(at)});
        // The 4-byte block header plus its 24-bit length, up to 16 MiB.
        at += 4 + length;
        if (at > file.Size())
            return Cut();
    }
    const std::string_view sync = file.At(at, 2);
    if (sync.empty())
        return Cut();
    if (Byte(sync, 0) != 0xFF || (Byte(sync, 1) & 0xFE) != 0xF8)
        return FormatText(Translate("TagFile", "на байте %1 нет кадра FLAC"), {IntToStr(at)});
    // The last frame ends the file: among the last bytes, as many as the largest frame has, one
    // frame header whose checksum holds starts a frame whose checksum holds up to the end (the
    // largest frame's length is STREAMINFO's third field, after the block sizes and the smallest).
    const std::string_view info = file.At(8, 34);
    // STREAMINFO's body starts at byte 8; after two 2-byte block sizes and the 3-byte smallest
    // frame size comes the largest, at offset 7.
    const auto largest = static_cast<int64_t>(BigEndian(info, 7, 3));
    if (largest == 0)
        return {}; // the encoder did not say: no cheap way to find the last frame
    // Only the last largest bytes can hold the last frame's start, but never before the first
    // frame.
    const int64_t from = std::max(at, file.Size() - largest);
    const std::string_view tail = file.At(from, static_cast<size_t>(file.Size() - from));
    if (tail.empty())
        return Cut();
    // Tries each start, the frame then running to the end; the first one whose header and frame
    // CRCs both hold proves it whole.
    for (size_t start = 0; start + 2 < tail.size(); ++start)
        if (FlacFrameEndsAt(tail.substr(start)))
            return {};
    return Translate("TagFile", "последний кадр FLAC не полон");
}

// The CRC of an Ogg page: polynomial 0x04C11DB7, from 0, not reflected.
uint32_t OggCrc(uint32_t crc, std::string_view bytes) {
    // The table is built once, on the first call.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    for (const char c : bytes)
        crc = (crc << 8) ^ table[((crc >> 24) ^ static_cast<uint8_t>(c)) & 0xFF];
    return crc;
}

TFault CheckOgg(TReader& file) {
    int64_t at = 0;
    bool ended = false;
    while (at < file.Size()) {
        const std::string_view head = file.At(at, 27);
        if (head.empty())
            return Cut();
        const auto broken = [&] {
            return FormatText(Translate("TagFile", "страница Ogg на байте %1 испорчена"),
                              {IntToStr(at)});
        };
        // Each page must start with OggS and version 0; any page after one flagged end-of-stream
        // counts as broken.
        if (head.substr(0, 4) != "OggS" || Byte(head, 4) != 0 || ended)
            return broken();
        // Header flag 0x04 marks the end-of-stream page.
        ended = (Byte(head, 5) & 0x04) != 0;
        // The page's CRC, little-endian at bytes 22..25.
        const uint32_t stored = LittleEndian(head, 22, 4);
        const size_t segments = Byte(head, 26);
        const std::string_view lacing = file.At(at + 27, segments);
        if (lacing.empty() && segments > 0)
            return Cut();
        size_t body = 0;
        // The body's length is the sum of the lacing values: 255, 255, 10 gives 520.
        for (const char c : lacing)
            body += static_cast<uint8_t>(c);
        const size_t headerBytes = 27 + segments;
        const std::string_view page = file.At(at, headerBytes + body);
        if (page.empty())
            return Cut();
        // The CRC is computed with its own field zeroed.
        std::string zeroed(page.substr(0, headerBytes));
        zeroed.replace(22, 4, 4, '\0');
        // Chained over header then body, equal to one pass over the whole page.
        const uint32_t crc = OggCrc(OggCrc(0, zeroed), page.substr(headerBytes));
        if (crc != stored)
            return broken();
        at += static_cast<int64_t>(headerBytes + body);
    }
    // A walk that stops at the file's end without an end-of-stream page means the stream was cut.
    if (!ended)
        return Cut();
    return {};
}

// Boxes from at to end fill it exactly; names of the boxes found go to seen.
TFault CheckBoxes(TReader& file, int64_t at, int64_t end, std::vector<std::string>* seen) {
    while (at < end) {
        const std::string_view header = file.At(at, 8);
        if (header.empty() || end - at < 8)
            return Cut();
        // Size 1 means a 64-bit size follows the name; size 0 means the box runs to end.
        int64_t size = static_cast<int64_t>(BigEndian(header, 0, 4));
        if (size == 1) {
            const std::string_view large = file.At(at + 8, 8);
            if (large.empty())
                return Cut();
            size = static_cast<int64_t>(BigEndian(large, 0, 8));
        } else if (size == 0) {
            size = end - at;
        }
        // Under 8 the box cannot hold its own header, and the walk could not move forward.
        if (size < 8)
            return FormatText(Translate("TagFile", "блок MP4 на байте %1 испорчен"),
                              {IntToStr(at)});
        // A box reaching past end, the file's end at top level, is a cut file.
        if (size > end - at)
            return Cut();
        // The 4-character name after the size.
        if (seen != nullptr)
            seen->emplace_back(header.substr(4, 4));
        at += size;
    }
    return {};
}

TFault CheckMp4(TReader& file) {
    // Only top-level boxes are walked; their contents are not checked.
    std::vector<std::string> boxes;
    if (TFault fault = CheckBoxes(file, 0, file.Size(), &boxes); !fault.empty())
        return fault;
    // Without moov or mdat the file cannot be played, even when its boxes fill it exactly.
    for (const char* needed : {"moov", "mdat"})
        if (std::find(boxes.begin(), boxes.end(), needed) == boxes.end())
            return FormatText(Translate("TagFile", "в файле MP4 нет блока %1"), {needed});
    return {};
}

} // namespace

TFileKind FileKindOf(const std::string& path) {
    TReader file(path);
    // Up to 64 bytes; an unreadable or empty file gives an empty view and so Unknown.
    const std::string_view bytes =
        file.At(0, static_cast<size_t>(std::min<int64_t>(file.Size(), 64)));
    auto at = [&](size_t offset, std::string_view magic) {
        return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
    };
    // An MP3 starts with an ID3v2 tag or right away with a frame sync.
    if (at(0, "ID3") ||
        (bytes.size() >= 2 && Byte(bytes, 0) == 0xFF && (Byte(bytes, 1) & 0xE0) == 0xE0))
        return TFileKind::Mpeg;
    if (at(0, "fLaC"))
        return TFileKind::Flac;
    // MP4 files start with a box whose 4-byte size precedes ftyp.
    if (at(4, "ftyp"))
        return TFileKind::Mp4;
    if (at(0, "OggS") && bytes.size() > 26) {
        // The first packet follows the page header and its segment table.
        const size_t packet = 27 + Byte(bytes, 26);
        if (at(packet, "OpusHead"))
            return TFileKind::OggOpus;
        if (at(packet, "\x01vorbis"))
            return TFileKind::OggVorbis;
        // Split literal: "\x7fFLAC" would read \x7fF as one hex escape.
        if (at(packet, "\x7f"
                       "FLAC"))
            return TFileKind::OggFlac;
    }
    return TFileKind::Unknown;
}

// The reader here checks that the file opens; FileKindOf opens it again for its own bytes.
void CheckFinishedFile(const std::string& path) {
    TReader file(path);
    TFault fault;
    if (file.Error() != 0) {
        fault = SysErrorMessage(file.Error());
    } else {
        switch (FileKindOf(path)) {
        case TFileKind::Mpeg:
            fault = CheckMpeg(file);
            break;
        case TFileKind::Flac:
            fault = CheckFlac(file);
            break;
        case TFileKind::OggVorbis:
        case TFileKind::OggOpus:
        case TFileKind::OggFlac:
            fault = CheckOgg(file);
            break;
        case TFileKind::Mp4:
            fault = CheckMp4(file);
            break;
        case TFileKind::Unknown:
            fault = Translate("TagFile", "это не MP3, Ogg, FLAC или MP4");
            break;
        }
    }
    // An empty fault means the checker found the file whole.
    if (!fault.empty())
        throw EInOutError(
            FormatText(Translate("TagFile", "Файл %1 записан не целиком: %2"), {path, fault}));
}

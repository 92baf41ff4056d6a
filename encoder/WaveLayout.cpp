#include "encoder/WaveLayout.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t FormatPcm = 1;
constexpr uint16_t FormatFloat = 3;
constexpr uint16_t FormatExtensible = 0xFFFE;
// The tail of the sub-format GUID that every WAVE_FORMAT_* sub-format of an extensible format
// shares; its first two bytes are the format tag.
constexpr uint8_t GuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint32_t Le(const uint8_t* bytes, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

std::string FormatName(uint16_t tag) {
    switch (tag) {
    case FormatFloat:
        return "IEEE float";
    case 2:
        return "ADPCM";
    case 6:
        return "A-law";
    case 7:
        return "mu-law";
    default:
        return "format " + std::to_string(tag);
    }
}

} // namespace

TWaveLayout ReadWaveLayout(const std::string& name, uint64_t fileSize, const TWaveReadAt& read,
                           uint32_t sampleRate, uint16_t channels) {
    const std::string prefix = "Cannot encode \"" + name + "\": ";
    auto refuse = [&prefix](const std::string& why) { throw ELameError(prefix + why); };
    uint8_t header[12];
    if (fileSize < 12 || read(0, header, 12) != 12) {
        refuse("the file is too short for a WAVE header");
    }
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
        refuse("not a RIFF WAVE file");
    }
    bool haveFormat = false;
    uint16_t tag = 0;
    uint16_t fileChannels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
    uint64_t at = 12;
    for (;;) {
        uint8_t chunk[8];
        if (fileSize - at < 8 || read(at, chunk, 8) != 8) {
            refuse("the file has no data chunk");
        }
        const uint32_t size = Le(chunk + 4, 4);
        const uint64_t body = at + 8;
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                refuse("the data chunk comes before the format chunk");
            }
            TWaveLayout layout;
            layout.dataOffset = body;
            layout.dataSize = static_cast<uint32_t>(std::min<uint64_t>(size, fileSize - body));
            layout.channels = fileChannels;
            layout.blockAlign = blockAlign;
            return layout;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t format[40] = {};
            if (haveFormat) {
                refuse("the file has two format chunks");
            }
            if (size < 16 || fileSize - body < 16) {
                refuse("its format chunk is too short");
            }
            const auto want = static_cast<int32_t>(std::min<uint64_t>({size, 40, fileSize - body}));
            if (read(body, format, want) != want) {
                refuse("its format chunk cannot be read");
            }
            haveFormat = true;
            tag = static_cast<uint16_t>(Le(format, 2));
            fileChannels = static_cast<uint16_t>(Le(format + 2, 2));
            rate = Le(format + 4, 4);
            blockAlign = static_cast<uint16_t>(Le(format + 12, 2));
            bits = static_cast<uint16_t>(Le(format + 14, 2));
            if (tag == FormatExtensible) {
                if (size < 40 || want < 40) {
                    refuse("its extensible format chunk is too short");
                }
                if (std::memcmp(format + 26, GuidTail, sizeof GuidTail) != 0) {
                    refuse("its extensible format names an unknown sub-format");
                }
                tag = static_cast<uint16_t>(Le(format + 24, 2));
                const auto validBits = static_cast<uint16_t>(Le(format + 18, 2));
                if (validBits != 0 && validBits != bits) {
                    refuse(std::to_string(validBits) + "-bit samples in " + std::to_string(bits) +
                           "-bit containers; only 16-bit PCM can be encoded");
                }
            }
            if (tag != FormatPcm) {
                refuse(FormatName(tag) + " samples; only 16-bit PCM can be encoded");
            }
            if (bits != 16) {
                refuse(std::to_string(bits) + "-bit samples; only 16-bit PCM can be encoded");
            }
            if (rate != sampleRate) {
                refuse(std::to_string(rate) + " Hz; the encoder is set for " +
                       std::to_string(sampleRate) + " Hz");
            }
            if (fileChannels != channels) {
                refuse(std::to_string(fileChannels) + " channel(s); the encoder is set for " +
                       std::to_string(channels));
            }
            if (blockAlign != 2 * channels) {
                refuse("its block align " + std::to_string(blockAlign) + " does not fit " +
                       std::to_string(channels) + " channel(s) of 16 bits");
            }
        }
        // Chunks are padded to an even length.
        const uint64_t next = body + size + (size & 1u);
        if (next > fileSize) {
            refuse("the file has no data chunk");
        }
        at = next;
    }
}

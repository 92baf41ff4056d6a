#include "encoder/WaveLayout.h"

#include "platform/Translate.h"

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
        return FormatText(Translate("WaveLayout", "формат %1"), {std::to_string(tag)});
    }
}

} // namespace

TWaveLayout ReadWaveLayout(const std::string& name, uint64_t fileSize, const TWaveReadAt& read,
                           uint32_t sampleRate, uint16_t channels) {
    auto refuse = [&name](const std::string& why) {
        throw ELameError(
            FormatText(Translate("WaveLayout", "Нельзя сжать \"%1\": %2"), {name, why}));
    };
    auto tr = [](const char* text) { return Translate("WaveLayout", text); };
    uint8_t header[12];
    if (fileSize < 12 || read(0, header, 12) != 12) {
        refuse(tr("файл короче заголовка WAVE"));
    }
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
        refuse(tr("это не файл RIFF WAVE"));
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
            refuse(tr("в файле нет блока данных"));
        }
        const uint32_t size = Le(chunk + 4, 4);
        const uint64_t body = at + 8;
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                refuse(tr("блок данных идёт раньше блока формата"));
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
                refuse(tr("в файле два блока формата"));
            }
            if (size < 16 || fileSize - body < 16) {
                refuse(tr("его блок формата слишком короткий"));
            }
            const auto want = static_cast<int32_t>(std::min<uint64_t>({size, 40, fileSize - body}));
            if (read(body, format, want) != want) {
                refuse(tr("его блок формата не читается"));
            }
            haveFormat = true;
            tag = static_cast<uint16_t>(Le(format, 2));
            fileChannels = static_cast<uint16_t>(Le(format + 2, 2));
            rate = Le(format + 4, 4);
            blockAlign = static_cast<uint16_t>(Le(format + 12, 2));
            bits = static_cast<uint16_t>(Le(format + 14, 2));
            if (tag == FormatExtensible) {
                if (size < 40 || want < 40) {
                    refuse(tr("его расширенный блок формата слишком короткий"));
                }
                if (std::memcmp(format + 26, GuidTail, sizeof GuidTail) != 0) {
                    refuse(tr("его расширенный формат называет неизвестный подформат"));
                }
                tag = static_cast<uint16_t>(Le(format + 24, 2));
                const auto validBits = static_cast<uint16_t>(Le(format + 18, 2));
                if (validBits != 0 && validBits != bits) {
                    refuse(FormatText(tr("%1-битные отсчёты в %2-битных ячейках; сжать можно "
                                         "только 16-битный PCM"),
                                      {std::to_string(validBits), std::to_string(bits)}));
                }
            }
            if (tag != FormatPcm) {
                refuse(FormatText(tr("отсчёты %1; сжать можно только 16-битный PCM"),
                                  {FormatName(tag)}));
            }
            if (bits != 16) {
                refuse(FormatText(tr("%1-битные отсчёты; сжать можно только 16-битный PCM"),
                                  {std::to_string(bits)}));
            }
            if (rate != sampleRate) {
                refuse(FormatText(tr("%1 Гц; кодер настроен на %2 Гц"),
                                  {std::to_string(rate), std::to_string(sampleRate)}));
            }
            if (fileChannels != channels) {
                refuse(FormatText(tr("каналов: %1; кодер настроен на %2"),
                                  {std::to_string(fileChannels), std::to_string(channels)}));
            }
            if (blockAlign != 2 * channels) {
                refuse(FormatText(tr("его выравнивание блока %1 не подходит к 16-битным "
                                     "каналам числом %2"),
                                  {std::to_string(blockAlign), std::to_string(channels)}));
            }
        }
        // Chunks are padded to an even length.
        const uint64_t next = body + size + (size & 1u);
        if (next > fileSize) {
            refuse(tr("в файле нет блока данных"));
        }
        at = next;
    }
}

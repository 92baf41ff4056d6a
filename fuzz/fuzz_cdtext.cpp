// The CD-TEXT block reader on any bytes (the block a drive or an image hands on, with its two
// closing zero bytes added), and the repair of texts libcdio read as Latin-1.
#include "cdaudio/drive/CdText.h"
#include "cdaudio/drive/CdioText.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string block(reinterpret_cast<const char*>(data), size);
    block.append(2, '\0');
    const CdDiscText text = DecodeCdTextBlock(block.c_str());
    // What was read writes back into a block that reads the same again.
    const std::string written = EncodeCdTextBlock(text);
    if (EncodeCdTextBlock(DecodeCdTextBlock(written.empty() ? nullptr : written.c_str())) !=
        written) {
        __builtin_trap();
    }
    if (text.tracks.size() > 99) {
        __builtin_trap();
    }

    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string repaired = UndoLatin1Reading(raw);
    // Either the text as it was, or its bytes before a Latin-1 reading doubled some of them.
    if (repaired != raw && repaired.size() >= raw.size()) {
        __builtin_trap();
    }
    return 0;
}

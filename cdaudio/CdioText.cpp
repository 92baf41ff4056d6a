#include "cdaudio/CdioText.h"

#include <cdio/cdtext.h>

#include <cstdint>

namespace {

std::string Field(const cdtext_t* cdtext, cdtext_field_t field, track_t track, bool fromSheet) {
    const char* value = cdtext_get_const(cdtext, field, track);
    const std::string text = value ? std::string(value) : std::string();
    return fromSheet ? UndoLatin1Reading(text) : text;
}

// Length of the UTF-8 sequence at text[i] (1 for ASCII), 0 when it is not valid UTF-8.
size_t Utf8Length(const std::string& text, size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    uint32_t value = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (next & 0x3F);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return overlong || surrogate || value > 0x10FFFF ? 0 : length;
}

} // namespace

std::string UndoLatin1Reading(const std::string& text) {
    // Back to the bytes libcdio read: every character must be one of Latin-1.
    std::string bytes;
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8Length(text, i);
        if (length == 0 || length > 2)
            return text;
        const auto lead = static_cast<unsigned char>(text[i]);
        bytes += length == 1 ? text[i]
                             : static_cast<char>((lead & 0x1F) << 6 |
                                                 (static_cast<unsigned char>(text[i + 1]) & 0x3F));
        i += length;
    }
    bool beyondAscii = false;
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = Utf8Length(bytes, i);
        if (length == 0)
            return text;
        beyondAscii = beyondAscii || length > 1;
        i += length;
    }
    return beyondAscii ? bytes : text;
}

CdDiscText ReadCdioText(CdIo_t* cdio, bool fromSheet) {
    CdDiscText text;
    const cdtext_t* cdtext = cdio_get_cdtext(cdio);
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    if (cdtext == nullptr || first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK ||
        first == 0 || first + count - 1 > 99)
        return text;
    text.disc.title = Field(cdtext, CDTEXT_FIELD_TITLE, 0, fromSheet);
    text.disc.performer = Field(cdtext, CDTEXT_FIELD_PERFORMER, 0, fromSheet);
    for (track_t i = 0; i < count; ++i) {
        const auto number = static_cast<track_t>(first + i);
        text.tracks.push_back({Field(cdtext, CDTEXT_FIELD_TITLE, number, fromSheet),
                               Field(cdtext, CDTEXT_FIELD_PERFORMER, number, fromSheet)});
    }
    if (text.Empty())
        text = {};
    return text;
}

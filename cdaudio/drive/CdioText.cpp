/*
 * Reads libcdio's CD-TEXT into a CdDiscText with one entry per track index. It can also undo
 * libcdio's Latin-1 reading of sheet texts when their bytes were really UTF-8. A result with no
 * field set is reset to an empty record, so the caller gets no track list at all.
 */
#include "cdaudio/drive/CdioText.h"

#include "platform/Utf8.h"

#include <cdio/cdtext.h>

namespace {

std::string Field(const cdtext_t* cdtext, cdtext_field_t field, track_t track, bool fromSheet) {
    const char* value = cdtext_get_const(cdtext, field, track);
    const std::string text = value ? std::string(value) : std::string();
    // A null answer from libcdio becomes an empty string.
    return fromSheet ? UndoLatin1Reading(text) : text;
}

} // namespace

std::string UndoLatin1Reading(const std::string& text) {
    // Back to the bytes libcdio read: every character must be one of Latin-1.
    std::string bytes;
    // First pass: any character above U+00FF, or malformed UTF-8, means the text cannot be a
    // Latin-1 reading, so it is returned as it is.
    for (size_t i = 0; i < text.size();) {
        const TUtf8Char c = DecodeUtf8(text, i);
        if (c.length == 0 || c.code > 0xFF)
            return text;
        bytes += static_cast<char>(c.code);
        i += c.length;
    }
    bool beyondAscii = false;
    // Second pass: the recovered bytes must themselves be UTF-8. For example, "Ã©" gives the bytes
    // C3 A9, which are UTF-8 for "é", so "é" is returned. Pure ASCII is returned unchanged.
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = DecodeUtf8(bytes, i).length;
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
    // Uses the same track-number limits as CdToc::Read; outside them no text is read.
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

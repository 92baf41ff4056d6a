/*
 * Converts a CdDiscText record to and from the zero-separated "KEY<n>=value" block. Encoding
 * writes the disc's fields as number 0 and track i as i + 1, skipping empty values. Decoding walks
 * the strings up to the empty one and files each TITLE or PERFORMER under the disc or a track,
 * growing the track list as the numbers require.
 */
#include "cdaudio/drive/CdText.h"

#include <cstring>

namespace {

// Track entries past index 98 are not written, so an encoded block never carries a number above
// 99.
constexpr size_t MaxTrackNumber = 99;

// Appends one "KEY<n>=value" string with its ending zero byte. An empty value writes nothing, and
// decoding gives it back as an empty field.
void Put(std::string& block, const char* key, size_t number, const std::string& value) {
    if (value.empty())
        return;
    block += key + std::to_string(number) + "=" + value;
    block += '\0';
}

} // namespace

bool CdDiscText::Empty() const {
    if (!disc.title.empty() || !disc.performer.empty())
        return false;
    for (const CdTextEntry& track : tracks)
        if (!track.title.empty() || !track.performer.empty())
            return false;
    return true;
}

CdTextEntry CdDiscText::Track(size_t track) const {
    return track < tracks.size() ? tracks[track] : CdTextEntry{};
}

std::string EncodeCdTextBlock(const CdDiscText& text) {
    std::string block;
    if (text.Empty())
        return block;
    Put(block, "TITLE", 0, text.disc.title);
    Put(block, "PERFORMER", 0, text.disc.performer);
    for (size_t i = 0; i < text.tracks.size() && i < MaxTrackNumber; ++i) {
        Put(block, "TITLE", i + 1, text.tracks[i].title);
        Put(block, "PERFORMER", i + 1, text.tracks[i].performer);
    }
    // The extra zero closes the block, because the decoder stops at the first empty string. An
    // empty record returned above gets no bytes at all, not even this one.
    block += '\0';
    return block;
}

CdDiscText DecodeCdTextBlock(const char* block) {
    CdDiscText text;
    if (block == nullptr)
        return text;
    // Steps over each string together with its zero byte. A zero right after it is an empty string
    // and ends the block.
    for (const char* item = block; *item != '\0'; item += std::strlen(item) + 1) {
        const std::string entry = item;
        const auto equals = entry.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = entry.substr(0, equals);
        const auto digits = key.find_first_of("0123456789");
        // Keeps only keys that are a non-empty name followed by one or two digits and nothing
        // else. "TITLE07" passes; "TITLE", "7", "TITLE123" and "TITLE1a" are passed over.
        if (digits == std::string::npos || digits == 0 || key.size() - digits > 2 ||
            key.find_first_not_of("0123456789", digits) != std::string::npos)
            continue;
        const std::string name = key.substr(0, digits);
        if (name != "TITLE" && name != "PERFORMER")
            continue;
        const size_t number = std::stoul(key.substr(digits));
        CdTextEntry* target = &text.disc;
        // A number n above 0 is track n - 1. For example, PERFORMER3 grows tracks to 3 and fills
        // tracks[2], leaving the earlier entries empty. A repeated key overwrites the earlier
        // value.
        if (number > 0) {
            if (text.tracks.size() < number)
                text.tracks.resize(number);
            target = &text.tracks[number - 1];
        }
        (name == "TITLE" ? target->title : target->performer) = entry.substr(equals + 1);
    }
    return text;
}

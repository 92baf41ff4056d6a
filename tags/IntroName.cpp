/*
 * Builds a file name from the disc's performer and album. It replaces characters a name cannot
 * hold, cuts the name to MaxBaseBytes without splitting a UTF-8 character, and drops leading
 * blanks and dots. IntroNameFromDisc then adds " (intro)".
 */
#include "tags/IntroName.h"

#include <cstring>

namespace {

constexpr size_t MaxBaseBytes = 200;

} // namespace

std::string DiscBaseName(const std::string& performer, const std::string& album) {
    std::string base = (performer.empty() ? std::string() : performer + " - ") + album;
    for (char& c : base) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr)
            c = '_';
    }
    if (base.size() > MaxBaseBytes) {
        size_t cut = MaxBaseBytes;
        // Steps back while the first dropped byte is a continuation byte (10xxxxxx). The cut then
        // falls before the lead byte of that character, so no character is split.
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 sequence
        base.resize(cut);
    }
    const auto first = base.find_first_not_of(" .");
    // An empty album gives an empty name even with a performer. So does a name made only of blanks
    // and dots.
    if (album.empty() || first == std::string::npos)
        return {};
    return base.substr(first);
}

std::string IntroNameFromDisc(const std::string& performer, const std::string& album) {
    const std::string base = DiscBaseName(performer, album);
    return base.empty() ? base : base + " (intro)";
}

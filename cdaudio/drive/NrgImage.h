#pragma once
// Our own reader of a Nero image's (.nrg) layout. The image is the tracks' sectors followed by a
// chain of chunks (CUES/CUEX, DAOI/DAOX, ETNF/ETN2, SINF, MTYP, CDTX, END!) and a footer, "NERO"
// with a 32-bit or "NER5" with a 64-bit big-endian offset of the chain. Every offset and length
// is checked against the file; anything odd refuses the image with the reason. The audio is
// read from the file straight from the offsets found here, little-endian as Nero stores it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct NrgTrack {
    // Byte offset in the file of the track's first sector (its index 1) and its length: up to
    // where the next track starts, the next one's pregap included, as on a disc.
    uint64_t offset = 0;
    uint32_t sectors = 0;
    bool audio = false;
};

struct NrgLayout {
    // The disc's number of its first track (1 unless a DAO track list says otherwise).
    unsigned firstTrack = 1;
    std::vector<NrgTrack> tracks;
};

// The most bytes at the end of an image the reader needs: the chunk chain and the footer.
inline constexpr uint64_t NrgTailLimit = 1024 * 1024;

// Reads the layout of an image of fileSize bytes from its last bytes (tail: the file's final
// min(fileSize, NrgTailLimit) bytes). On a refusal, returns null and sets the reason.
std::optional<NrgLayout> ReadNrgLayout(uint64_t fileSize, std::span<const uint8_t> tail,
                                       std::string& reason);

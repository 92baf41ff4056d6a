#pragma once
// The CD-TEXT of a disc as the CD layer hands it on: the album's title and performer and each
// track's. Texts are UTF-8; a field the disc does not carry is empty. The block that
// BASS_CD_GetID(drive, BASS_CDID_TEXT) answers is this record written as "KEY<n>=value" strings,
// each ended by a zero byte, the block ended by one more: n is 0 for the disc and track + 1 for a
// track (tracks count from 0, as in every other call), keys are TITLE and PERFORMER, and only
// fields with a value are written.

#include <string>
#include <vector>

struct CdTextEntry {
    std::string title;
    std::string performer;

    bool operator==(const CdTextEntry&) const = default;
};

struct CdDiscText {
    CdTextEntry disc;
    // By track, counted from 0; may be shorter than the disc's track list.
    std::vector<CdTextEntry> tracks;

    // True when not a single field has a value: the disc carries no CD-TEXT.
    bool Empty() const;
    // The track's entry, or an empty one past the end of the list.
    CdTextEntry Track(size_t track) const;

    bool operator==(const CdDiscText&) const = default;
};

// Writes the record as the BASS_CDID_TEXT block (with its final zero byte); empty when the
// record is.
std::string EncodeCdTextBlock(const CdDiscText& text);
// Reads a BASS_CDID_TEXT block; null gives an empty record. Unknown keys, strings without '=' and
// numbers that are not 0-99 are passed over.
CdDiscText DecodeCdTextBlock(const char* block);

#pragma once
// The web service's answer to a disc ID lookup, read into the titles of one release.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TTrackTitle {
    std::string title;
    std::string artist; // the track's artist credit, else the release's
};

// Titles of the release that holds a disc, cleaned (CleanTitle); empty strings where the answer
// had none. Tracks in the medium's order, one per audio track of the disc.
struct TDiscTitles {
    std::string album;
    std::string artist;
    std::vector<TTrackTitle> tracks;
    std::string releaseId;
};

struct TDiscAnswer {
    std::optional<TDiscTitles> titles;
    // Why there are no titles, when there are none.
    std::string problem;
    // Releases with a medium holding the disc; titles come from the first of them.
    int matchingReleases = 0;
};

// Longest answer read; a release of 99 tracks with long titles stays far below it.
inline constexpr size_t MaxAnswerBytes = 1 << 20;

// Reads the JSON answer of GET /ws/2/discid/<discId>?inc=recordings+artist-credits. Any input is
// safe: not JSON, too big, too deeply nested, values of the wrong type, control characters; the
// worst it gives is no titles and a problem. An answer that names neither the album, its artist,
// nor any track or its artist gives no titles.
TDiscAnswer ReadDiscAnswer(std::string_view json, std::string_view discId);

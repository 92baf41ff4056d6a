#pragma once
// The intro's page: one self-contained HTML file to put beside the intro and link to. It plays the
// intro from a relative link, lists the tracks with links that jump to each one's chapter, plays
// each track's preview when they were made, shows the cover, and carries the Open Graph and
// Twitter card tags that make a link to it preview well. Nothing comes from elsewhere: no
// network, no script or font of another site; every text of the disc is escaped.

#include "tags/IntroInfo.h"

#include <string>
#include <vector>

// The files of the intro as the page links to them: names relative to the page's folder (the
// page sits beside them), as they are on the disk.
struct TPageFiles {
    std::string intro;     // "<name>.mp3", or the extension of the intro's format
    std::string introMime; // "audio/mpeg", "audio/ogg", "audio/mp4", "audio/flac"
    std::string cover;     // "<name>.jpg" or ".png"; empty: none
    std::string video;     // "<name>.mp4"; empty: none
    // One per segment of info, in the same order; empty: no previews.
    std::vector<std::string> previews;
};

// The page's whole text (UTF-8). info gives the titles and each chapter's place.
std::string IntroPageHtml(const TIntroInfo& info, const TPageFiles& files);

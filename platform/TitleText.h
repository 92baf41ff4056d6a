#pragma once
// Titles that came from outside (a web service, a disc's CD-TEXT) made fit for tags, sheets and
// names: one cleaning for every source, so that no source can slip past what another is held to.

#include <string>
#include <string_view>

// Longest title kept, in characters; a longer one is cut at a character boundary.
inline constexpr size_t MaxTitleChars = 200;

// The title as UTF-8 with no control or direction-override characters (tabs and line breaks
// become spaces), runs of white space as one space, no white space at either end, at most
// MaxTitleChars characters. Invalid UTF-8 becomes U+FFFD.
std::string CleanTitle(std::string_view utf8);

#pragma once
// A file name for an intro taken from the disc's CD-TEXT.

#include <string>

// "<performer> - <album> (intro)", or "<album> (intro)" without a performer; empty without an
// album title. Characters that cannot stand in a file name here or on common removable-media
// file systems (/ \ : * ? " < > | and control characters) become '_', blanks and dots at the
// start are dropped (no hidden files), and the part before " (intro)" is cut to 200 bytes on a
// character boundary.
std::string IntroNameFromDisc(const std::string& performer, const std::string& album);
// The same name without " (intro)": "<performer> - <album>", as a batch of discs names them.
std::string DiscBaseName(const std::string& performer, const std::string& album);

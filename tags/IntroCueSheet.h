#pragma once
// The cue sheet that goes beside an intro: the line that marks it as this program's
// (IntroCueSheetMark), the disc's TITLE and PERFORMER, FILE "<name>" MP3 (WAVE for the other
// formats: .opus, .m4a, .flac, .ogg),
// and one TRACK per segment, numbered from 01, with its title (and performer when it has its
// own) and INDEX 01 at the segment's start in minutes, seconds and 1/75 s. A double quote in a
// text becomes a single one and line breaks become blanks, since cue sheets cannot escape them.

#include "tags/IntroInfo.h"

#include <string>

// The first line of every sheet the program writes. A sheet without it is not the program's, and
// the program never writes over it.
inline constexpr const char* IntroCueSheetMark = "REM COMMENT \"vozodaz intro\"";

// mp3FileName: the intro's file name without a folder, as the sheet names it.
std::string IntroCueSheet(const std::string& mp3FileName, const TIntroInfo& info);

// Whether text (a file's contents) is a sheet the program wrote: one of its lines is the mark
// (a line break of CR LF counts too).
bool IsIntroCueSheet(const std::string& text);

// The file a sheet's first FILE line names (FILE "<name>" ...), as written; empty when it has none.
std::string IntroCueSheetFile(const std::string& text);

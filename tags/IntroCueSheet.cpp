/*
 * Builds the text of an intro's cue sheet from a TIntroInfo, and reads two things back from a
 * sheet's raw text: whether one of its lines is the program's mark, and the name on the first FILE
 * line. Quoted and Index format single values for the writer. The two readers scan line by line
 * and never parse the whole sheet, so any text can be passed to them.
 */
#include "tags/IntroCueSheet.h"

#include <cstdio>
#include <string_view>

namespace {

// Characters are replaced, not escaped, so the text keeps its length: Say "Hi" followed by a line
// break becomes Say 'Hi' with a trailing blank.
std::string Quoted(std::string text) {
    for (char& c : text) {
        if (c == '"')
            c = '\'';
        else if (c == '\n' || c == '\r')
            c = ' ';
    }
    return "\"" + text + "\"";
}

std::string Index(uint64_t frame) {
    // Rounds to the nearest CD frame before splitting it up: frame 44394 gives (44394 + 294) / 588
    // = 76 CD frames, which prints as "00:01:01". Minutes are not capped at 99.
    const uint64_t cdFrames =
        (frame + IntroFramesPerCdFrame / 2) / IntroFramesPerCdFrame; // to the nearest 1/75 s
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu",
                  static_cast<unsigned long long>(cdFrames / (75 * 60)),
                  static_cast<unsigned long long>(cdFrames / 75 % 60),
                  static_cast<unsigned long long>(cdFrames % 75));
    return text;
}

} // namespace

std::string IntroCueSheet(const std::string& mp3FileName, const TIntroInfo& info) {
    std::string sheet = std::string(IntroCueSheetMark) + "\n";
    if (!info.performer.empty())
        sheet += "PERFORMER " + Quoted(info.performer) + "\n";
    sheet += "TITLE " + Quoted(info.Title()) + "\n";
    // A cue sheet knows MP3 by name; any other compressed file is given as WAVE, as players expect.
    const bool mp3 =
        mp3FileName.size() >= 4 && mp3FileName.compare(mp3FileName.size() - 4, 4, ".mp3") == 0;
    sheet += "FILE " + Quoted(mp3FileName) + (mp3 ? " MP3\n" : " WAVE\n");
    // Tracks are numbered by their order in the sheet, from 01, and not by the segment's
    // trackNumber on the disc.
    int number = 0;
    for (const TIntroSegment& segment : info.Segments()) {
        char track[32];
        std::snprintf(track, sizeof track, "  TRACK %02d AUDIO\n", ++number);
        sheet += track;
        sheet += "    TITLE " + Quoted(segment.title) + "\n";
        if (!segment.performer.empty())
            sheet += "    PERFORMER " + Quoted(segment.performer) + "\n";
        sheet += "    INDEX 01 " + Index(segment.startFrame) + "\n";
    }
    return sheet;
}

bool IsIntroCueSheet(const std::string& text) {
    const std::string mark = IntroCueSheetMark;
    // Each hit must fill a whole line. A mark that sits inside a longer line is passed over, and
    // the search goes on one byte later.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        const size_t end = at + mark.size();
        const bool lineStarts = at == 0 || text[at - 1] == '\n';
        const bool lineEnds =
            end == text.size() || text[end] == '\n' ||
            (text[end] == '\r' && (end + 1 == text.size() || text[end + 1] == '\n'));
        if (lineStarts && lineEnds)
            return true;
    }
    return false;
}

std::string IntroCueSheetFile(const std::string& text) {
    for (size_t line = 0; line < text.size();) {
        size_t end = text.find('\n', line);
        if (end == std::string::npos)
            end = text.size();
        size_t at = text.find_first_not_of(" \t", line);
        constexpr std::string_view Keyword = "FILE \"";
        // On a line of blanks only, find_first_not_of may run past this line's end, and the check
        // at < end rejects that. A first FILE line with no closing quote gives an empty name, and
        // later lines are not searched.
        if (at < end && text.compare(at, Keyword.size(), Keyword) == 0) {
            at += Keyword.size();
            const size_t close = text.find('"', at);
            return close < end ? text.substr(at, close - at) : std::string();
        }
        line = end + 1;
    }
    return {};
}

#pragma once
// Files the program makes beside the intro to share it (previews, the video, the page, the cover
// picture) carry a mark, so that a later job replaces them and never a file of the user's that
// happens to have the same name: audio and video files name the program as their encoder in their
// tag (ENCODEDBY: ID3v2 TENC, a Vorbis comment, the MP4 ©too item), the page says so in its
// generator meta element, and the cover picture carries a comment (a JPEG COM segment, a PNG tEXt
// chunk) right after its header.

#include "tags/CoverImage.h"

#include <string>

// The page's mark, which it carries in its head.
inline constexpr const char* PageGeneratorMark = R"(<meta name="generator" content="vozodaz">)";

// Marks a finished audio or video file (told by its content) as the program's. Throws Exception
// when its kind takes no tag; an EInOutError naming the file when a write fails (every write is
// checked).
void MarkMadeFile(const std::string& path);
// The cover's bytes with the program's mark inserted after the header; the picture is unchanged.
std::string MarkedPicture(const TCoverImage& cover);
// True when the file at path is one the program made and marked (any of the kinds above), so that
// a job may replace it. False for anything else, a file that cannot be read included; any content
// is safe.
bool IsMadeFile(const std::string& path);

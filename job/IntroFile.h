#pragma once
// What makes the intro a complete file beyond its MP3 frames: the disc's CD-TEXT, read once at the
// job's start; a name from it on request; the segments' titles and exact places, for the ID3v2
// tag with chapters (written on the finished MP3 before it gets its final name) and for the cue
// sheet beside it.

#include "cdaudio/Bass.h"
#include "cdaudio/drive/CdText.h"
#include "job/IntroJob.h"
#include "tags/IntroInfo.h"

#include <cstdint>
#include <string>
#include <vector>

// The CD-TEXT of the disc in the drive, every field cleaned as a looked-up title is (CleanTitle:
// no control or direction characters, so none reaches the file name, the tag or the cue sheet);
// empty when the disc has none, or nothing but such characters.
CdDiscText IntroDiscText(DWORD drive);

// "<performer> - <album> (intro).mp3" from the disc's text when fromDisc and the disc has a
// title, else the given name.
std::string IntroNameOf(const CdDiscText& text, const std::string& given, bool fromDisc);

// The intro's parts: the captured segments in order, with titles and performers from the text; a
// track that gave nothing has no segment.
TIntroInfo IntroInfoOf(const CdDiscText& text, const std::vector<TCapturedSegment>& segments);

// Writes the cue sheet that names mp3FileName into path (the job's temporary file, renamed over
// <name>.cue once complete). A stream error naming path and the system's reason when it cannot be
// written.
void WriteIntroCueSheet(const std::string& path, const std::string& mp3FileName,
                        const TIntroInfo& info);

// Refuses, with an Exception that says why, an intro's path that can never make a file: a name
// that leaves only the extension (".", ".intro" give ".mp3") or one longer than the folder's file
// system takes. given is the name as the user gave it, for the message.
void CheckIntroName(const std::string& mp3Path, const std::string& given);

// Refuses, with an Exception naming the file, a target the job must never write over: a file the
// drive's disc is read from (a disc image, by device and inode), or an existing cue sheet that is
// not one this program wrote (cuePath empty: no cue sheet is made).
void CheckIntroTargets(const std::string& mp3Path, const std::string& cuePath, DWORD drive);

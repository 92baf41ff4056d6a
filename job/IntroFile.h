#pragma once
// What makes the intro a complete file beyond its MP3 frames: the disc's CD-TEXT, read once at the
// job's start; a name from it on request; the segments' titles and exact places, for the ID3v2
// tag with chapters (written on the finished MP3 before it gets its final name) and for the cue
// sheet beside it.

#include "cdaudio/Bass.h"
#include "cdaudio/drive/CdText.h"
#include "job/IntroJob.h"
#include "platform/TempFiles.h"
#include "tags/IntroInfo.h"

#include <cstdint>
#include <functional>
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

// Refuses, with an Exception naming the file, a target the job must never write over or cannot: a
// file the drive's disc is read from (a disc image, by device and inode), a folder of the intro's
// name; with a cue sheet (cuePath not empty), an intro's name the sheet cannot name (one with a
// double quote or a line break), an existing sheet that is not one this program wrote, or one it
// wrote for another intro of that name that is still there (x.cue of x.mp3 when x.opus is made).
void CheckIntroTargets(const std::string& mp3Path, const std::string& cuePath, DWORD drive);

// Puts the finished intro (and its cue sheet, when sheet is not null) in place under their names,
// in the folder the temporary files are in (tempTag: theirs). The earlier sheet of that name is
// taken away before the intro is replaced: a job killed at any point leaves the earlier intro with
// or without its sheet, or the new one with or without its own, never an intro beside the sheet
// of another. EInOutError naming the file when a step fails; a failure before the intro is
// replaced leaves the earlier files as they were.
void CommitIntroFiles(TTempFile& intro, const std::string& introPath, TTempFile* sheet,
                      const std::string& sheetPath, const std::string& folder,
                      const std::string& tempTag);

// For tests: called with the number of each step of CommitIntroFiles (0 to 4) before it is taken,
// so that a test can end the process there as a kill would. Empty: none.
void SetIntroCommitHook(std::function<void(int step)> hook);

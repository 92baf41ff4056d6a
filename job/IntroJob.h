#pragma once
// The intro job: from every track of the disc in a drive, the segment between two offsets is read
// into one WAV file, which is then compressed to an MP3 file beside it and deleted. The window
// program and the command line run this same code with their own progress views.

#include "cdaudio/Bass.h"
#include "job/ProgressView.h"

#include <cstdint>
#include <string>

class TLameCoder;

// Audio of the whole program: 44100 Hz, 16 bit, stereo.
inline constexpr int64_t BytesPerSecond = 176400;
// Size of one read from a track stream.
inline constexpr uint32_t IntroReadSize = 100000;

// What the user chose, as the main window's controls hold it.
struct TIntroRequest {
    DWORD drive = 0;                   // the CD layer's drive number (0xFFFFFFFF: none selected)
    std::string secBegin = "0";        // offset into every track, whole seconds as text
    std::string secLen = "20";         // length of every segment, whole seconds as text
    std::string workFolder;            // folder of the WAV and MP3 files
    std::string workName = "cd-intro"; // base name; its extension is replaced
    bool useVBR = false;               // variable bitrate (quality step) or constant bitrate
    int32_t qualityIndex = -1;         // selected index of the quality list, -1 when none
    std::string qualityText;           // text of the selected entry ("" when none)
};

// Where the job put its files.
struct TIntroFiles {
    std::string wavPath;
    std::string mp3Path;
};

// Composes the WAV path: the folder with a trailing delimiter, then the name with ".wav" as its
// extension. The MP3 path is the same with ".mp3".
TIntroFiles IntroFileNames(const std::string& workFolder, const std::string& workName);

// Runs the capture stage, then the encode stage. A cancel ends the capture early; the encode stage
// still runs (and stops after its first chunk while the cancel stands). Errors (the WAV cannot be
// created or written, the drive reports a negative track count, the encoder fails) are thrown and
// leave the files as far as they were written.
TIntroFiles RunIntroJobCore(const TIntroRequest& request, TProgressView& view, TLameCoder& lame);

// The encoder's progress handler: shows the percentage, pumps messages, passes a cancel on.
void IntroLameProgress(TLameCoder& lame, TProgressView& view, uint16_t percentComplete);

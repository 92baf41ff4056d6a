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

// How the intro is compressed: a constant bitrate, or a variable-bitrate quality step.
struct TCompression {
    bool vbr = false;
    uint32_t bitrate = 128; // kbit/s, for a constant bitrate
    int32_t vbrQuality = 0; // 0 best ... 9 smallest, for a variable bitrate
};

// What the user chose, typed. The front ends convert their controls or arguments into this at
// their edge (job/IntroChoices.h); options of the job are added here.
struct TIntroRequest {
    DWORD drive = 0;                   // the CD layer's drive number (0xFFFFFFFF: none selected)
    int64_t offsetSeconds = 0;         // where every segment starts in its track
    int64_t lengthSeconds = 20;        // length of every segment
    std::string workFolder;            // folder of the WAV and MP3 files
    std::string workName = "cd-intro"; // base name; its extension is replaced
    TCompression compression;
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

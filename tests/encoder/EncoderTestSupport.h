#pragma once
// Test files for the encoder: a private folder, WAVE and raw PCM inputs with a known tone, and an
// independent look at the MP3 output through libmpg123 and a plain frame-header walk.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // Full path of a name inside the folder.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// dataBytes of interleaved 16-bit stereo tone (440 Hz left, 660 Hz right), as the bytes of a file.
std::vector<uint8_t> ToneBytes(uint32_t dataBytes, uint32_t startFrame = 0);
// A canonical 44-byte WAVE header (44100 Hz, 16 bit, stereo unless told) before the data.
std::vector<uint8_t> WaveHeader(uint32_t dataBytes, uint16_t blockAlign = 4, uint16_t channels = 2);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// WAVE file with dataBytes of tone.
void WriteWave(const std::string& path, uint32_t dataBytes, uint16_t blockAlign = 4);
std::vector<uint8_t> ReadBytes(const std::string& path);
// Number of open file descriptors of this process.
int OpenFileCount();

// What an independent decoder and a frame-header walk find in an MP3 file.
struct Mp3Facts {
    bool decoded = false; // the decoder got through the file without an error
    uint64_t samples = 0; // samples per channel after the decoder's gapless trim
    int channels = 0;
    long rate = 0;
    std::vector<int> bitrates; // kbit/s of every audio frame the decoder reported
    int headerFrames = 0;      // MPEG frames found by walking the headers (tag frame included)
    std::string tag;           // "Xing", "Info" or "" for the first frame
    uint32_t tagFrames = 0;    // frame count stored in the tag (0 when none)
};
Mp3Facts InspectMp3(const std::string& path);

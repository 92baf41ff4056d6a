#pragma once
// Disc images for the CD layer's tests: make-test-disc run into a temporary folder that goes
// away with the object, and the bytes each track is expected to deliver.

#include "tools/TestDiscSignal.h"

#include <cstdint>
#include <string>
#include <vector>

class TestDiscFolder {
  public:
    TestDiscFolder();
    ~TestDiscFolder();
    TestDiscFolder(const TestDiscFolder&) = delete;
    TestDiscFolder& operator=(const TestDiscFolder&) = delete;

    const std::string& Path() const { return path_; }
    // Runs make-test-disc with the arguments and the output <folder>/<name>; returns the full
    // path of the output (the .cue). Fails the current test when the tool fails.
    std::string Make(const std::string& name, const std::vector<std::string>& arguments);
    // Writes a text file into the folder; returns its full path.
    std::string Write(const std::string& name, const std::string& text);

  private:
    std::string path_;
};

// The PCM a track of a make-test-disc image delivers: its tone over its own sectors, then the
// silence of the next track's pregap (a track runs up to where the next one starts).
std::vector<uint8_t> ExpectedTrackPcm(int trackNumber, uint32_t sectors, uint32_t silentSectors);

// Sets or clears VOZODAZ_DISC_IMAGES.
void SetDiscImages(const std::string& list);
void ClearDiscImages();

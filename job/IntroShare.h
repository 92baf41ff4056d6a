#pragma once
// What the job makes beside a finished intro to share it: a preview per track, the video, the
// cover picture and the page (publish/). Each is made into a temporary file of the work folder
// and put in place under its name only after the intro itself; one that fails, or whose name
// is taken by a file the program did not make, is left out with a warning and never costs the
// intro. A cancel while they are made cancels the job.

#include "job/IntroJob.h"
#include "platform/TempFiles.h"
#include "tags/CoverImage.h"
#include "tags/IntroInfo.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Short fades of a preview's own, in milliseconds.
inline constexpr int PreviewFadeInMs = 200;
inline constexpr int PreviewFadeOutMs = 1000;

// "<folder>/<name>-07.mp3": the preview of a track beside the intro at introPath.
std::string PreviewPathOf(const std::string& introPath, int trackNumber);

// Encodes a WAV file into a temporary file in the intro's format, keeping the intro's promises
// about the decoded sound, and says what it measured of it: nullopt after a cancel.
struct TEncodedLevels {
    std::optional<TIntroLoudness> loudness;
};
using TEncodeFile =
    std::function<std::optional<TEncodedLevels>(const TTempFile& wav, const std::string& wavShown,
                                                const TTempFile& out, const std::string& outShown)>;

// What the job has for the shared files once the intro is encoded.
struct TShareSources {
    std::string introPath; // where the intro will be: <folder>/<name>.<ext>
    std::string wavPath;   // the intro's WAV, as it sounds in the file
    // The segments as captured, levelled and unfaded, one after another, each as many frames as
    // its captured segment has.
    std::string previewWav;
    const std::vector<TCapturedSegment>* captured = nullptr;
    const TIntroInfo* info = nullptr; // titles and chapters; its segments skip empty ones
    std::optional<TCoverImage> cover;
};

// The shared files made and waiting for the intro to be in place.
class TSharedFiles {
  public:
    bool cancelled = false;
    // Puts every file in place under its name, in the order made; one that cannot be is a
    // warning. Returns the paths put in place.
    std::vector<std::string> Commit(TProgressView& view);

    struct TMade {
        std::unique_ptr<TTempFile> file;
        std::string path;
    };
    std::vector<TMade> made;
};

// Makes what request asks for beside the intro (previews, video, page with its cover).
TSharedFiles MakeSharedFiles(const TIntroRequest& request, TProgressView& view,
                             const TShareSources& sources, const TEncodeFile& encode);

#pragma once
// Titles from the MusicBrainz web service for what the disc's CD-TEXT lacks. The job asks before
// its capture, so the answer comes while the tracks are read, and collects it after: the album,
// its artist and each track's title and artist fill the empty fields of the disc's text, which
// then names the file and gives the tag, chapters and cue sheet their titles. Asked to, it brings
// the front cover of the release the titles come from too. Whatever goes wrong is a warning, and
// the intro is made as without the lookup.

#include "cdaudio/Bass.h"
#include "cdaudio/drive/CdDrive.h"
#include "cdaudio/drive/CdText.h"
#include "job/ProgressView.h"
#include "lookup/TitleLookup.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

// Longest wait for the titles once the capture is over.
inline constexpr std::chrono::seconds TitlesWait{5};

// A lookup under way for the disc in a drive.
class TPendingTitles {
  public:
    // Starts the lookup of the disc in the drive when its text lacks a title or an artist, or a
    // cover is wanted: the disc ID from the drive's layout, the services and the cache from the
    // environment. A drive without a layout or a disc without an ID is a warning, and nothing is
    // asked.
    TPendingTitles(DWORD drive, const CdDiscText& text, TProgressView& view,
                   bool wantCover = false);
    ~TPendingTitles();
    TPendingTitles(const TPendingTitles&) = delete;
    TPendingTitles& operator=(const TPendingTitles&) = delete;

    // Waits for the answer, at most TitlesWait more, pumping the view's messages, and fills what
    // text lacks; every problem becomes a warning. False when the user cancelled meanwhile: the
    // lookup is cancelled too and the text stays as it is.
    // The cover comes within the same wait, after the titles.
    bool Collect(TProgressView& view, CdDiscText& text);
    // The release's front cover, once collected; none when it did not come.
    const std::optional<TCoverImage>& Cover() const { return cover_; }

  private:
    std::unique_ptr<TTitleLookup> lookup_;
    bool titlesWanted_ = false;
    bool coverWanted_ = false;
    std::optional<TCoverImage> cover_;
    CdDiscLayout layout_;
    std::chrono::steady_clock::time_point started_;
};

// The disc's MusicBrainz disc ID from its layout; "" when the layout gives none.
std::string MusicBrainzDiscIdOf(const CdDiscLayout& layout);

// True when the text leaves something for a lookup to fill: the album's title or artist, or the
// title of an audio track of the layout.
bool TitlesMissing(const CdDiscText& text, const CdDiscLayout& layout);

// The text with its empty fields filled from the service's titles. The service lists the audio
// tracks of the disc in order; a track's artist fills an empty performer only where it differs
// from the release's artist (a track of the album's own artist has no performer of its own).
CdDiscText WithLookedUpTitles(const CdDiscText& text, const TDiscTitles& titles,
                              const CdDiscLayout& layout);

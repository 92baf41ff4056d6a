/*
 * Starts a MusicBrainz title lookup (with a Cover Art Archive cover if asked) and later collects
 * its answer into the disc's CD-TEXT, turning every problem into a warning. The TPendingTitles
 * constructor reads the drive's layout and starts a TTitleLookup only when titles are missing or a
 * cover is wanted. Collect then polls for the titles and afterwards for the cover against one
 * shared deadline, merging titles with WithLookedUpTitles. LookupWarning and CoverWarning map each
 * outcome to a translated message, empty where nothing is worth saying.
 */
#include "job/IntroTitles.h"

#include "cdaudio/BASSCD.h"
#include "lookup/DiscId.h"
#include "platform/Translate.h"

#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The warning for a lookup that gave no titles, or that chose one of several releases.
std::string LookupWarning(const TLookupResult& result) {
    // None goes on to the several-releases check below. Cancelled gives no warning, since the user
    // asked for it.
    switch (result.problem) {
    case TLookupProblem::None:
        break;
    case TLookupProblem::NoDiscId:
        return Translate("IntroJob",
                         "Названия не искались: у диска нет идентификатора MusicBrainz");
    case TLookupProblem::NoAnswer:
        return FormatText(
            Translate("IntroJob", "Нет ответа от MusicBrainz (%1): названия не получены"),
            {result.detail});
    case TLookupProblem::Timeout:
        return FormatText(
            Translate("IntroJob", "MusicBrainz не ответил за %1 с: названия не получены"),
            {result.detail});
    case TLookupProblem::NotKnown:
        return Translate("IntroJob", "Диска нет в MusicBrainz: названия не получены");
    case TLookupProblem::HttpError:
        return FormatText(
            Translate("IntroJob", "MusicBrainz ответил ошибкой HTTP %1: названия не получены"),
            {result.detail});
    case TLookupProblem::BadAnswer:
        return FormatText(
            Translate("IntroJob", "Ответ MusicBrainz не годится (%1): названия не получены"),
            {result.detail});
    case TLookupProblem::Cancelled:
        return {};
    }
    // Only a lookup that gave titles from more than one release is reported; the first release's
    // album and ID are named, and the artist only when known.
    if (result.titles && result.releases > 1) {
        const TDiscTitles& titles = *result.titles;
        if (titles.artist.empty())
            return FormatText(Translate("IntroJob", "Диск есть в %1 релизах MusicBrainz; названия "
                                                    "взяты из первого: «%2» (релиз %3)"),
                              {std::to_string(result.releases), titles.album, titles.releaseId});
        return FormatText(
            Translate("IntroJob", "Диск есть в %1 релизах MusicBrainz; названия взяты "
                                  "из первого: «%2» (%3, релиз %4)"),
            {std::to_string(result.releases), titles.album, titles.artist, titles.releaseId});
    }
    return {};
}

// The warning for a cover that did not come. Without a release, the titles' warning says why.
std::string CoverWarning(const TCoverResult& result, bool titlesCame) {
    // NoRelease is said only when titles came; without them the titles' own warning already
    // explains why.
    switch (result.problem) {
    case TCoverProblem::None:
    case TCoverProblem::Cancelled:
        return {};
    case TCoverProblem::NoRelease:
        return titlesCame
                   ? Translate("IntroJob", "Обложка не получена: MusicBrainz не назвал релиз диска")
                   : std::string();
    case TCoverProblem::NoAnswer:
        return FormatText(
            Translate("IntroJob", "Нет ответа от Cover Art Archive (%1): обложка не получена"),
            {result.detail});
    case TCoverProblem::Timeout:
        return FormatText(
            Translate("IntroJob", "Cover Art Archive не ответил за %1 с: обложка не получена"),
            {result.detail});
    case TCoverProblem::NotKnown:
        return Translate("IntroJob", "У релиза нет обложки в Cover Art Archive");
    case TCoverProblem::HttpError:
        return FormatText(
            Translate("IntroJob", "Cover Art Archive ответил ошибкой HTTP %1: обложка не получена"),
            {result.detail});
    case TCoverProblem::NotAnImage:
        return Translate("IntroJob",
                         "Cover Art Archive прислал не JPEG и не PNG: обложка не получена");
    }
    return {};
}

} // namespace

// An empty album title or performer answers at once. Otherwise each audio track of the layout is
// checked by index, and data tracks never count.
bool TitlesMissing(const CdDiscText& text, const CdDiscLayout& layout) {
    if (text.disc.title.empty() || text.disc.performer.empty())
        return true;
    for (size_t track = 0; track < layout.tracks.size(); ++track)
        if (layout.tracks[track].audio && text.Track(track).title.empty())
            return true;
    return false;
}

CdDiscText WithLookedUpTitles(const CdDiscText& text, const TDiscTitles& titles,
                              const CdDiscLayout& layout) {
    // Only empty fields are filled, so whatever the disc's CD-TEXT gives always wins over the
    // lookup.
    CdDiscText filled = text;
    if (filled.disc.title.empty())
        filled.disc.title = titles.album;
    if (filled.disc.performer.empty())
        filled.disc.performer = titles.artist;
    // Grows the track list to the layout's size so every layout index can be used; it is never
    // shrunk.
    if (filled.tracks.size() < layout.tracks.size())
        filled.tracks.resize(layout.tracks.size());
    // listed advances on audio tracks only, since the service lists only those. With layout audio,
    // data, audio and service titles A, B: track 0 gets A and track 2 gets B. The loop stops when
    // either list runs out.
    size_t listed = 0; // the service's track of the next audio track
    for (size_t track = 0; track < layout.tracks.size() && listed < titles.tracks.size(); ++track) {
        if (!layout.tracks[track].audio)
            continue;
        const TTrackTitle& found = titles.tracks[listed++];
        CdTextEntry& entry = filled.tracks[track];
        if (entry.title.empty())
            entry.title = found.title;
        if (entry.performer.empty() && found.artist != titles.artist)
            entry.performer = found.artist;
    }
    return filled;
}

// The TOC takes the first track number, each track's first sector and audio flag, and the
// lead-out, straight from the layout.
std::string MusicBrainzDiscIdOf(const CdDiscLayout& layout) {
    TDiscToc toc;
    toc.firstTrack = static_cast<int>(layout.firstTrack);
    for (const CdLayoutTrack& track : layout.tracks)
        toc.tracks.push_back({track.firstSector, track.audio});
    toc.leadOut = layout.leadOut;
    return MusicBrainzDiscId(toc);
}

// started_ is set here, before the capture, so a timeout warning counts seconds from the lookup's
// start.
TPendingTitles::TPendingTitles(DWORD drive, const CdDiscText& text, TProgressView& view,
                               bool wantCover)
    : coverWanted_(wantCover), started_(Clock::now()) {
    // Without a layout lookup_ stays null, and Collect returns true at once.
    if (!BASS_CD_GetDiscLayout(drive, &layout_)) {
        view.Warning(
            Translate("IntroJob", "Названия не искались: привод не сообщает раскладку диска"));
        return;
    }
    titlesWanted_ = TitlesMissing(text, layout_);
    // Nothing is wanted: no lookup and no warning.
    if (!titlesWanted_ && !wantCover)
        return;
    const std::string discId = MusicBrainzDiscIdOf(layout_);
    // Builds a result by hand so the wording comes from LookupWarning alone.
    if (discId.empty()) {
        TLookupResult none;
        none.problem = TLookupProblem::NoDiscId;
        view.Warning(LookupWarning(none));
        return;
    }
    // Cover settings are passed only when a cover is wanted.
    lookup_ = std::make_unique<TTitleLookup>(
        discId, LookupSettingsFromEnvironment(),
        wantCover ? std::optional<TCoverSettings>(CoverSettingsFromEnvironment()) : std::nullopt);
}

TPendingTitles::~TPendingTitles() = default;

bool TPendingTitles::Collect(TProgressView& view, CdDiscText& text) {
    // No lookup was started: nothing to wait for, and it is not a cancel.
    if (!lookup_)
        return true;
    // One deadline serves both waits, so the cover gets only what the titles left: if the titles
    // take 4 of the 5 seconds, the cover has 1.
    const Clock::time_point until = Clock::now() + TitlesWait;
    // Waits while ready() says no; false when the user cancelled or the time is up (a warning).
    auto wait = [&](auto ready, const char* label, auto late) {
        if (!ready())
            view.SetGrabText(Translate("IntroJob", label));
        while (!ready()) {
            view.ProcessMessages();
            if (view.CancelRequested()) {
                lookup_->Cancel();
                return false;
            }
            if (Clock::now() >= until) {
                lookup_->Cancel();
                view.Warning(late(std::to_string(
                    std::chrono::round<std::chrono::seconds>(Clock::now() - started_).count())));
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    // After a failed wait the result is true on a timeout (the intro goes on without titles) and
    // false on a cancel.
    if (!wait([&] { return lookup_->Finished(); }, TR_NOOP("IntroJob", "Поиск названий"),
              [](const std::string& seconds) {
                  TLookupResult late;
                  late.problem = TLookupProblem::Timeout;
                  late.detail = seconds;
                  return LookupWarning(late);
              }))
        return !view.CancelRequested();
    const TLookupResult result = lookup_->Result();
    // A lookup made only for the cover leaves the titles alone, and a choice among releases is
    // not worth a word; why no release came still is.
    if (titlesWanted_ || !result.titles)
        if (const std::string warning = LookupWarning(result); !warning.empty())
            view.Warning(warning);
    // Titles are merged only when they were wanted; a cover-only lookup leaves the text alone even
    // if titles came.
    if (result.titles && titlesWanted_)
        text = WithLookedUpTitles(text, *result.titles, layout_);
    if (!coverWanted_)
        return true;
    if (!wait([&] { return lookup_->CoverFinished(); }, TR_NOOP("IntroJob", "Поиск обложки"),
              [](const std::string& seconds) {
                  TCoverResult late;
                  late.problem = TCoverProblem::Timeout;
                  late.detail = seconds;
                  return CoverWarning(late, true);
              }))
        return !view.CancelRequested();
    TCoverResult cover = lookup_->CoverResult();
    // titlesCame comes from whether titles arrived, so NoRelease is reported only alongside
    // titles.
    if (const std::string warning = CoverWarning(cover, result.titles.has_value());
        !warning.empty())
        view.Warning(warning);
    // Stays none when no cover came; a cover problem still returns true.
    cover_ = std::move(cover.cover);
    return true;
}

#include "job/IntroTitles.h"

#include "cdaudio/BASSCD.h"
#include "lookup/DiscId.h"
#include "platform/Translate.h"

#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The warning for a lookup that gave no titles, or that chose one of several releases.
std::string LookupWarning(const TLookupResult& result) {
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

} // namespace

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
    CdDiscText filled = text;
    if (filled.disc.title.empty())
        filled.disc.title = titles.album;
    if (filled.disc.performer.empty())
        filled.disc.performer = titles.artist;
    if (filled.tracks.size() < layout.tracks.size())
        filled.tracks.resize(layout.tracks.size());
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

std::string MusicBrainzDiscIdOf(const CdDiscLayout& layout) {
    TDiscToc toc;
    toc.firstTrack = static_cast<int>(layout.firstTrack);
    for (const CdLayoutTrack& track : layout.tracks)
        toc.tracks.push_back({track.firstSector, track.audio});
    toc.leadOut = layout.leadOut;
    return MusicBrainzDiscId(toc);
}

TPendingTitles::TPendingTitles(DWORD drive, const CdDiscText& text, TProgressView& view)
    : started_(Clock::now()) {
    if (!BASS_CD_GetDiscLayout(drive, &layout_)) {
        view.Warning(
            Translate("IntroJob", "Названия не искались: привод не сообщает раскладку диска"));
        return;
    }
    if (!TitlesMissing(text, layout_))
        return;
    const std::string discId = MusicBrainzDiscIdOf(layout_);
    if (discId.empty()) {
        TLookupResult none;
        none.problem = TLookupProblem::NoDiscId;
        view.Warning(LookupWarning(none));
        return;
    }
    lookup_ = std::make_unique<TTitleLookup>(discId, LookupSettingsFromEnvironment());
}

TPendingTitles::~TPendingTitles() = default;

bool TPendingTitles::Collect(TProgressView& view, CdDiscText& text) {
    if (!lookup_)
        return true;
    const Clock::time_point until = Clock::now() + TitlesWait;
    if (!lookup_->Finished())
        view.SetGrabText(Translate("IntroJob", "Поиск названий"));
    while (!lookup_->Finished()) {
        view.ProcessMessages();
        if (view.CancelRequested()) {
            lookup_->Cancel();
            return false;
        }
        if (Clock::now() >= until) {
            lookup_->Cancel();
            TLookupResult late;
            late.problem = TLookupProblem::Timeout;
            late.detail = std::to_string(
                std::chrono::round<std::chrono::seconds>(Clock::now() - started_).count());
            view.Warning(LookupWarning(late));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const TLookupResult result = lookup_->Result();
    if (const std::string warning = LookupWarning(result); !warning.empty())
        view.Warning(warning);
    if (result.titles)
        text = WithLookedUpTitles(text, *result.titles, layout_);
    return true;
}

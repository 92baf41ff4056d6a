/*
 * Builds the CD layer's table of contents either from libcdio (Read) or from tracks already laid
 * out (FromTracks). It then answers per-track byte lengths, the audio lookup, a ready drive state
 * and the disc layout from the stored track list. Track indexes count from 0, firstTrack_ keeps
 * the disc's number for index 0, and leadOut_ keeps the lead-out sector. Length and State go
 * through Audio, so a data track or an index past the end reports CdFailure.
 */
#include "cdaudio/drive/CdToc.h"

#include "cdaudio/drive/SectorTrackStream.h"

#include <algorithm>

namespace {

// Between the audio session and the data session of a CD-Extra disc: the first session's
// lead-out (6750 sectors), the second's lead-in (4500) and the data track's pregap (150).
constexpr int64_t SessionGap = 11400;

} // namespace

std::optional<CdToc> CdToc::Read(CdIo_t* cdio, std::optional<int64_t> sectorLimit) {
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    // Refuses a disc that libcdio cannot count, whose numbering starts at 0, or whose last track
    // number would pass 99.
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || first == 0 ||
        first + count - 1 > 99) {
        return std::nullopt;
    }
    lsn_t lastSession = CDIO_INVALID_LSN;
    // A failed session query leaves lastSession invalid, which only turns off the CD-Extra gap
    // trimming below.
    if (cdio_get_last_session(cdio, &lastSession) != DRIVER_OP_SUCCESS) {
        lastSession = CDIO_INVALID_LSN;
    }
    CdToc toc;
    toc.firstTrack_ = first;
    const lsn_t leadOut = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
    toc.leadOut_ = leadOut == CDIO_INVALID_LSN ? 0 : leadOut;
    // libcdio's TOC driver counts a pregap twice into its lead-out; an image ends with its data.
    if (sectorLimit && *sectorLimit < toc.leadOut_) {
        toc.leadOut_ = static_cast<int32_t>(*sectorLimit);
    }
    for (track_t i = 0; i < count; ++i) {
        const auto number = static_cast<track_t>(first + i);
        const lsn_t start = cdio_get_track_lsn(cdio, number);
        lsn_t last = cdio_get_track_last_lsn(cdio, number);
        const track_format_t format = cdio_get_track_format(cdio, number);
        if (start == CDIO_INVALID_LSN || start < 0) {
            return std::nullopt;
        }
        CdTocTrack track;
        track.firstSector = start;
        track.audio = format == TRACK_FORMAT_AUDIO;
        const bool lastTrack = i + 1 == count;
        // Only an audio track directly followed by a data track is trimmed. Its end is pulled back
        // before the data track's pregap and, when the data track opens the last session, before
        // the session gap as well.
        if (!lastTrack && track.audio &&
            cdio_get_track_format(cdio, static_cast<track_t>(number + 1)) != TRACK_FORMAT_AUDIO) {
            const lsn_t next = cdio_get_track_lsn(cdio, static_cast<track_t>(number + 1));
            const lsn_t pregap = cdio_get_track_pregap_lsn(cdio, static_cast<track_t>(number + 1));
            if (pregap != CDIO_INVALID_LSN && pregap > start) {
                last = std::min(last, pregap - 1);
            }
            // Example: a data track starting at sector 200000 in the last session caps this audio
            // track's last sector at 200000 - 11400 - 1 = 188599. This applies only when that
            // point lies after the track's start.
            if (lastSession != CDIO_INVALID_LSN && lastSession == next &&
                next - SessionGap > start) {
                last = std::min<lsn_t>(last, static_cast<lsn_t>(next - SessionGap - 1));
            }
        }
        // With no last sector known, end equals start and the track gets 0 sectors.
        if (last == CDIO_INVALID_LSN) {
            last = start - 1;
        }
        // Computed in 64 bits so that last + 1 and the comparison with sectorLimit cannot
        // overflow. A negative span is clamped to 0 sectors below.
        int64_t end = int64_t{last} + 1;
        if (sectorLimit) {
            end = std::min(end, *sectorLimit);
        }
        // Also keeps the byte length below the failure answer 0xFFFFFFFF.
        track.sectors =
            static_cast<uint32_t>(std::clamp<int64_t>(end - start, 0, CdFailure / CdSectorBytes));
        toc.tracks_.push_back(track);
    }
    return toc;
}

// Takes the tracks as given, with no checks or clamping. LayDiscSheet does the laying out and
// clamping before calling this.
CdToc CdToc::FromTracks(std::vector<CdTocTrack> tracks, DWORD firstTrack, int32_t leadOut) {
    CdToc toc;
    toc.tracks_ = std::move(tracks);
    toc.firstTrack_ = firstTrack;
    toc.leadOut_ = leadOut;
    return toc;
}

// Byte length is sectors × CdSectorBytes. For example, an audio track of 10 sectors gives 10 ×
// CdSectorBytes.
DWORD CdToc::Length(DWORD track) const {
    const CdTocTrack* audio = Audio(track);
    return audio ? audio->sectors * CdSectorBytes : CdFailure;
}

const CdTocTrack* CdToc::Audio(DWORD track) const {
    return track < tracks_.size() && tracks_[track].audio ? &tracks_[track] : nullptr;
}

// Copies each track's first sector and audio flag in order. Sector counts are not part of the
// layout, only the starts and the lead-out.
CdDiscLayout CdToc::Layout() const {
    CdDiscLayout layout;
    layout.firstTrack = firstTrack_;
    for (const CdTocTrack& track : tracks_) {
        layout.tracks.push_back({track.firstSector, track.audio});
    }
    layout.leadOut = leadOut_;
    return layout;
}

// Describes a ready drive with the tray closed and one length per track, each taken from Length,
// so a data track's entry is CdFailure.
CdDriveState CdToc::State() const {
    CdDriveState state;
    state.ready = true;
    state.doorOpen = false;
    state.trackCount = Count();
    for (DWORD track = 0; track < Count(); ++track) {
        state.lengths.push_back(Length(track));
    }
    return state;
}

#include "cdaudio/drive/ParanoiaTrackStream.h"

#include "cdaudio/drive/CdTestDrives.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace {

// Paranoia's positions count 16-bit words: 1176 to a sector.
constexpr long WordsPerSector = CdSectorBytes / 2;
// Retries of a sector before paranoia skips it (its own default).
constexpr int MaxRetries = 20;
// Sectors paranoia reads at a time (its drive-cache model): 2 s, six of the drive's reads of 25.
constexpr int ReadAheadSectors = 150;
// Reads of the medium that fail in a row before the source counts as dead. Paranoia reads 6 of
// them for one block, so a scratch shorter than a block (a few failed reads between good ones)
// never gets there; a drive that stops answering, or a stretch unreadable for longer than a
// block, does within about ten tries of a block.
constexpr int DeadAfterFailures = 64;

// The stream whose paranoia read is running. Paranoia's callback and its source read carry no
// pointer of ours, and all CD reads happen on one thread.
thread_local ParanoiaTrackStream* current = nullptr;

CdSourceFilter& SourceFilter() {
    static CdSourceFilter filter;
    return filter;
}

} // namespace

void CdSetSourceFilter(CdSourceFilter filter) {
    SourceFilter() = std::move(filter);
}

std::unique_ptr<ParanoiaTrackStream>
ParanoiaTrackStream::Open(OwnedCdio cdio, const CdTocTrack& track, bool bigEndian) {
    if (!cdio) {
        return nullptr;
    }
    CdIo_t* source = cdio.get();
    std::unique_ptr<ParanoiaTrackStream> stream(new ParanoiaTrackStream(track, std::move(cdio)));
    return stream->Start(source, bigEndian) ? std::move(stream) : nullptr;
}

std::unique_ptr<ParanoiaTrackStream>
ParanoiaTrackStream::Open(CdIo_t* cdio, const CdTocTrack& track, bool bigEndian) {
    if (cdio == nullptr) {
        return nullptr;
    }
    std::unique_ptr<ParanoiaTrackStream> stream(new ParanoiaTrackStream(track, nullptr));
    return stream->Start(cdio, bigEndian) ? std::move(stream) : nullptr;
}

ParanoiaTrackStream::ParanoiaTrackStream(const CdTocTrack& track, OwnedCdio owned)
    : SectorTrackStream(track.firstSector, track.sectors), owned_(std::move(owned)),
      firstSector_(track.firstSector),
      lastSector_(static_cast<int32_t>(int64_t{track.firstSector} + track.sectors - 1)),
      nextSector_(track.firstSector), readOnce_(track.sectors, false) {}

ParanoiaTrackStream::~ParanoiaTrackStream() {
    // Paranoia before the drive before libcdio's handle.
    paranoia_.reset();
    drive_.reset();
    owned_.reset();
}

bool ParanoiaTrackStream::Start(CdIo_t* cdio, bool bigEndian) {
    drive_.reset(cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr));
    if (!drive_) {
        return false;
    }
    cdio_cddap_verbose_set(drive_.get(), CDDA_MESSAGE_FORGETIT, CDDA_MESSAGE_FORGETIT);
    // Audio comes off a disc little-endian, out of a cdrdao image big-endian; paranoia turns it
    // into the machine's order. Left unknown, paranoia would guess the order from the samples,
    // swapping noise-like audio into garbage; set before the drive is opened, it also spares the
    // reads of every track's first sectors that the guess takes.
    drive_->bigendianp = bigEndian ? 1 : 0;
    if (cdio_cddap_open(drive_.get()) != 0) {
        return false;
    }
    sourceRead_ = drive_->read_audio;
    drive_->read_audio = &ParanoiaTrackStream::ReadFromSource;
    paranoia_.reset(cdio_paranoia_init(drive_.get()));
    if (!paranoia_) {
        return false;
    }
    // Full checking: every sector verified against a second read, reads overlapped to set
    // jitter right. Reading only its overlap (no second read) costs half the reads but takes the
    // silence of a failed read for audio, so a scratch would go into the intro unannounced.
    cdio_paranoia_modeset(paranoia_.get(), PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    // Paranoia reads in blocks of its drive-cache model (1200 sectors, 16 s, by default) and reads
    // every block twice to verify it: for a segment of a few seconds it read a quarter of a
    // minute of the track twice. Smaller blocks keep what it reads past the job's last sector to
    // one block, with the same checking.
    cdio_paranoia_cachemodel_size(paranoia_.get(), ReadAheadSectors);
    Seek(firstSector_);
    return true;
}

// Paranoia reads around the sector asked for; its range keeps those reads inside the track, so
// they never reach into a data track, its pregap or past the end of an image's data.
void ParanoiaTrackStream::Seek(int32_t sector) {
    cdio_paranoia_seek(paranoia_.get(), sector, SEEK_SET);
    cdio_paranoia_set_range(paranoia_.get(), sector, lastSector_);
    nextSector_ = sector;
}

bool ParanoiaTrackStream::ReadSectors(int32_t sector, uint32_t count, uint8_t* buffer) {
    if (dead_) {
        return false;
    }
    if (sector != nextSector_) {
        Seek(sector);
    }
    for (uint32_t i = 0; i < count; ++i) {
        current = this;
        const int16_t* samples =
            cdio_paranoia_read_limited(paranoia_.get(), &ParanoiaTrackStream::Callback, MaxRetries);
        current = nullptr;
        if (samples == nullptr || dead_) {
            dead_ = true;
            nextSector_ = -1;
            return false;
        }
        // Paranoia can give a sector that no read of the source returned (the silence it put in
        // place of failed reads, matched against itself): that sector was skipped all the same.
        const int64_t index = nextSector_ - firstSector_;
        if (index >= 0 && index < static_cast<int64_t>(readOnce_.size()) &&
            !readOnce_[static_cast<size_t>(index)]) {
            NoteSkip(static_cast<long>(nextSector_ * WordsPerSector));
        }
        uint8_t* out = buffer + size_t{i} * CdSectorBytes;
        std::memcpy(out, samples, CdSectorBytes);
        if constexpr (std::endian::native == std::endian::big) {
            for (size_t b = 0; b + 1 < CdSectorBytes; b += 2) {
                std::swap(out[b], out[b + 1]);
            }
        }
        ++nextSector_;
    }
    return true;
}

long ParanoiaTrackStream::ReadFromSource(cdrom_drive_t* drive, void* buffer, lsn_t sector,
                                         long count) {
    ParanoiaTrackStream* stream = current;
    if (stream == nullptr || stream->drive_.get() != drive) {
        return -1;
    }
    if (stream->dead_) {
        // Paranoia gives up on the read at once when the medium is gone.
        errno = ENOMEDIUM;
        return -1;
    }
    const auto read = [stream, drive](int32_t at, long sectors, uint8_t* into) {
        return stream->sourceRead_(drive, into, at, sectors);
    };
    const CdSourceFilter& filter = SourceFilter();
    const long got = filter ? filter(sector, count, static_cast<uint8_t*>(buffer), read)
                            : read(sector, count, static_cast<uint8_t*>(buffer));
    // A drive fails a whole command at a medium error: only what came back was read.
    for (long s = std::max<long>(sector, stream->firstSector_);
         s < std::min<long>(sector + got, stream->lastSector_ + 1L); ++s) {
        stream->readOnce_[static_cast<size_t>(s - stream->firstSector_)] = true;
    }
    if (got > 0) {
        stream->failedInARow_ = 0;
    } else if (++stream->failedInARow_ >= DeadAfterFailures) {
        stream->dead_ = true;
        errno = ENOMEDIUM;
    }
    return got;
}

void ParanoiaTrackStream::Callback(long position, paranoia_cb_mode_t mode) {
    ParanoiaTrackStream* stream = current;
    if (stream == nullptr) {
        return;
    }
    switch (mode) {
    case PARANOIA_CB_READERR:
        ++stream->report_.readErrors;
        break;
    case PARANOIA_CB_FIXUP_EDGE:
    case PARANOIA_CB_FIXUP_ATOM:
    case PARANOIA_CB_FIXUP_DROPPED:
    case PARANOIA_CB_FIXUP_DUPED:
    case PARANOIA_CB_DRIFT:
        ++stream->report_.corrections;
        break;
    case PARANOIA_CB_SKIP:
        stream->NoteSkip(position);
        break;
    default:
        break;
    }
}

// Paranoia names where its verified audio ends when it gives up; the sector from there on is
// filled with what it has, unverified.
void ParanoiaTrackStream::NoteSkip(long position) {
    const int64_t sector =
        std::clamp<int64_t>(position / WordsPerSector, firstSector_, lastSector_);
    const QWORD at = QWORD(sector - firstSector_) * CdSectorBytes;
    auto& skips = report_.skips;
    if (!skips.empty() && at >= skips.back().position &&
        at <= skips.back().position + skips.back().bytes) {
        skips.back().bytes =
            std::max(skips.back().bytes, at + CdSectorBytes - skips.back().position);
        return;
    }
    skips.push_back({at, CdSectorBytes});
}

#include "cdaudio/drive/ParanoiaTrackStream.h"

#include "cdaudio/drive/CdTestDrives.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Paranoia's positions count 16-bit words: 1176 to a sector.
constexpr long WordsPerSector = CdSectorBytes / 2;
// A sector's stereo frames of 4 bytes.
constexpr int FramesPerSector = CdSectorBytes / 4;
// Retries of a sector before paranoia skips it (its own default).
constexpr int MaxRetries = 20;
// Sectors paranoia reads at a time while it verifies (its drive-cache model): 2 s, six of the
// drive's reads of 25.
constexpr int ReadAheadSectors = 150;
// Sectors paranoia asks for at a time while reads are overlapped (2 s): one block, read in
// commands that overlap by a sector. Paranoia goes back over the end of what it has (its search
// for a block's place, one sector, and up to 14 more to vary where its reads start) to match
// each block on it; those sectors come from what was put in place, not from the drive.
constexpr int OverlappedBlockSectors = 150;
// Sectors kept of what was put in place: more than paranoia goes back.
constexpr int64_t KeptSectors = 32;
// How far either way paranoia looks for the place of a read while it verifies, in sectors:
// 2352 frames, far beyond a drive's jitter. Paranoia starts out at 32 and narrows it to what it
// sees, but once set by the reader it stays; as wide as 32 it would also give up on a scratch
// after 5 tries instead of 20.
constexpr long VerifiedSearchSectors = 4;
// How far a read may land off where it was asked (in frames, either way) and still be put in
// place by its overlap: half a sector, so at least half of it is compared.
constexpr int MatchWindow = FramesPerSector / 2;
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

uint32_t Frame(const uint8_t* sector, int frame) {
    uint32_t value;
    std::memcpy(&value, sector + size_t(frame) * 4, 4);
    return value;
}

// Where a read that was asked to start at the sector placed holds lands against it: the shift d
// (in frames) for which the read's frame i is frame i + d of placed. None when no shift within
// the window fits, or when more than one does (a pure tone), but for silence: there every shift
// fits and the nearest to none is as good as any.
std::optional<int> MatchOn(const uint8_t* placed, const uint8_t* read) {
    std::optional<int> found;
    int fits = 0;
    for (int d = -MatchWindow; d <= MatchWindow; ++d) {
        const int from = std::max(0, -d);
        const int to = std::min(FramesPerSector, FramesPerSector - d);
        bool same = true;
        for (int i = from; i < to && same; ++i) {
            same = Frame(read, i) == Frame(placed, i + d);
        }
        if (same) {
            ++fits;
            if (!found || std::abs(d) < std::abs(*found)) {
                found = d;
            }
        }
    }
    if (fits <= 1) {
        return found;
    }
    for (int i = 1; i < FramesPerSector; ++i) {
        if (Frame(placed, i) != Frame(placed, 0)) {
            return std::nullopt;
        }
    }
    return found;
}

} // namespace

void CdSetSourceFilter(CdSourceFilter filter) {
    SourceFilter() = std::move(filter);
}

std::shared_ptr<ParanoiaTrackStream::Source> ParanoiaTrackStream::Source::Open(OwnedCdio cdio,
                                                                               bool bigEndian) {
    if (!cdio) {
        return nullptr;
    }
    CdIo_t* raw = cdio.get();
    return Start(std::move(cdio), raw, bigEndian);
}

std::shared_ptr<ParanoiaTrackStream::Source>
ParanoiaTrackStream::Source::Start(OwnedCdio owned, CdIo_t* cdio, bool bigEndian) {
    std::shared_ptr<Source> source(new Source());
    source->owned_ = std::move(owned);
    source->drive_.reset(cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr));
    if (!source->drive_) {
        return nullptr;
    }
    cdrom_drive_t* drive = source->drive_.get();
    cdio_cddap_verbose_set(drive, CDDA_MESSAGE_FORGETIT, CDDA_MESSAGE_FORGETIT);
    // Audio comes off a disc little-endian, out of a cdrdao image big-endian; paranoia turns it
    // into the machine's order. Left unknown, paranoia would guess the order from the samples,
    // swapping noise-like audio into garbage; set before the drive is opened, it also spares the
    // reads of every track's first sectors that the guess takes.
    drive->bigendianp = bigEndian ? 1 : 0;
    if (cdio_cddap_open(drive) != 0) {
        return nullptr;
    }
    source->read_ = drive->read_audio;
    drive->read_audio = &ParanoiaTrackStream::ReadFromSource;
    source->commandSectors_ = drive->nsectors > 1 ? drive->nsectors : 8;
    return source;
}

ParanoiaTrackStream::Source::~Source() {
    // The drive before libcdio's handle.
    drive_.reset();
    owned_.reset();
}

std::unique_ptr<ParanoiaTrackStream> ParanoiaTrackStream::Open(std::shared_ptr<Source> source,
                                                               const CdTocTrack& track) {
    if (!source) {
        return nullptr;
    }
    std::unique_ptr<ParanoiaTrackStream> stream(new ParanoiaTrackStream(track, std::move(source)));
    return stream->Start() ? std::move(stream) : nullptr;
}

std::unique_ptr<ParanoiaTrackStream>
ParanoiaTrackStream::Open(CdIo_t* cdio, const CdTocTrack& track, bool bigEndian) {
    if (cdio == nullptr) {
        return nullptr;
    }
    return Open(Source::Start(nullptr, cdio, bigEndian), track);
}

ParanoiaTrackStream::ParanoiaTrackStream(const CdTocTrack& track, std::shared_ptr<Source> source)
    : SectorTrackStream(track.firstSector, track.sectors), source_(std::move(source)),
      firstSector_(track.firstSector),
      lastSector_(static_cast<int32_t>(int64_t{track.firstSector} + track.sectors - 1)),
      nextSector_(track.firstSector), readOnce_(track.sectors, false) {}

ParanoiaTrackStream::~ParanoiaTrackStream() {
    // Paranoia before the source it reads.
    paranoia_.reset();
    source_->lastUsed_ = std::chrono::steady_clock::now();
}

bool ParanoiaTrackStream::Start() {
    paranoia_.reset(cdio_paranoia_init(source_->drive_.get()));
    if (!paranoia_) {
        return false;
    }
    // Overlap checking alone: each block paranoia is given is matched on the audio before it by
    // their overlap, which sets jitter right; a block is one read of paranoia's, so that it has no
    // edges inside to match again. Its search for a block's place is one sector either way: the
    // reads inside a block are already put in place by their own overlaps. Verifying every sector
    // against a second read doubles the reads of a clean disc; it comes with the first trouble
    // (VerifyFromHere).
    cdio_paranoia_modeset(paranoia_.get(), PARANOIA_MODE_OVERLAP);
    cdio_paranoia_overlapset(paranoia_.get(), 1);
    cdio_paranoia_cachemodel_size(paranoia_.get(), OverlappedBlockSectors);
    Seek(firstSector_);
    return true;
}

void ParanoiaTrackStream::VerifyFromHere() {
    verifying_ = true;
    placed_.clear();
    placedEnd_ = -1;
    source_->drive_->nsectors = static_cast<int>(source_->commandSectors_);
    const bool started = placedSinceSeek_;
    // Full checking: every sector verified against a second read, reads overlapped to set
    // jitter right. Paranoia reads in blocks of its drive-cache model (1200 sectors, 16 s, by
    // default) and reads every block twice to verify it: for a segment of a few seconds it read a
    // quarter of a minute of the track twice. Smaller blocks keep what it reads past the job's
    // last sector to one block, with the same checking.
    cdio_paranoia_modeset(paranoia_.get(), PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    if (started) {
        cdio_paranoia_overlapset(paranoia_.get(), VerifiedSearchSectors);
    }
    cdio_paranoia_cachemodel_size(paranoia_.get(), ReadAheadSectors);
}

// Paranoia reads around the sector asked for; its range keeps those reads inside the track, so
// they never reach into a data track, its pregap or past the end of an image's data.
void ParanoiaTrackStream::Seek(int32_t sector) {
    placedSinceSeek_ = false;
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
    // The source may be shared with another stream of the disc: the size of paranoia's reads is
    // this stream's.
    source_->drive_->nsectors =
        verifying_ ? static_cast<int>(source_->commandSectors_) : OverlappedBlockSectors;
    for (uint32_t i = 0; i < count; ++i) {
        current = this;
        const int16_t* samples =
            cdio_paranoia_read_limited(paranoia_.get(), &ParanoiaTrackStream::Callback, MaxRetries);
        if (samples == nullptr && restart_ && !dead_) {
            restart_ = false;
            if (!placedSinceSeek_) {
                // Paranoia has nothing yet to go on: it starts over, as it starts out verifying.
                paranoia_.reset(cdio_paranoia_init(source_->drive_.get()));
                if (!paranoia_) {
                    current = nullptr;
                    dead_ = true;
                    return false;
                }
                Seek(static_cast<int32_t>(nextSector_));
            }
            VerifyFromHere();
            errno = 0;
            samples = cdio_paranoia_read_limited(paranoia_.get(), &ParanoiaTrackStream::Callback,
                                                 MaxRetries);
        }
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
    if (stream == nullptr || stream->source_->drive_.get() != drive) {
        return -1;
    }
    if (stream->dead_) {
        // Paranoia gives up on the read at once when the medium is gone.
        errno = ENOMEDIUM;
        return -1;
    }
    long got = 0;
    if (stream->verifying_) {
        got = stream->ReadCounted(sector, count, static_cast<uint8_t*>(buffer));
    } else if (buffer == nullptr) {
        // A read only to empty the drive's cache before paranoia reads again what it read: nothing
        // is read twice to be verified, so the drive need not move.
        return count;
    } else {
        got = stream->ReadOverlapped(sector, count, static_cast<uint8_t*>(buffer));
    }
    // A drive fails a whole command at a medium error: only what came back was read.
    for (long s = std::max<long>(sector, stream->firstSector_);
         s < std::min<long>(sector + got, stream->lastSector_ + 1L); ++s) {
        stream->readOnce_[static_cast<size_t>(s - stream->firstSector_)] = true;
    }
    if (stream->dead_) {
        errno = ENOMEDIUM;
    }
    return got;
}

long ParanoiaTrackStream::ReadCounted(int32_t sector, long count, uint8_t* buffer) {
    cdrom_drive_t* drive = source_->drive_.get();
    const auto read = [this, drive](int32_t at, long sectors, uint8_t* into) {
        return source_->read_(drive, into, at, sectors);
    };
    const CdSourceFilter& filter = SourceFilter();
    const long got = filter ? filter(sector, count, buffer, read) : read(sector, count, buffer);
    if (got > 0) {
        failedInARow_ = 0;
    } else if (++failedInARow_ >= DeadAfterFailures) {
        dead_ = true;
    }
    return got;
}

long ParanoiaTrackStream::ReadOverlapped(int32_t sector, long count, uint8_t* buffer) {
    const int64_t end = int64_t{sector} + count;
    // Paranoia's overlap checking alone gets the last sectors of a track wrong: the block that
    // reaches the track's end is read verifying.
    if (end > lastSector_) {
        restart_ = true;
        errno = ENOMEDIUM;
        return -1;
    }
    const auto placedSectors = [this] {
        return static_cast<int64_t>(placed_.size() / CdSectorBytes);
    };
    // A read that does not start within what is kept, or at its end, starts afresh.
    if (placedEnd_ < 0 || sector > placedEnd_ || sector < placedEnd_ - placedSectors()) {
        placed_.clear();
        placedEnd_ = sector;
    }
    bool mismatch = false;
    std::vector<uint8_t> read;
    while (placedEnd_ < end) {
        if (placed_.empty()) {
            // Nothing to match on: this read's place is where it lands.
            const long n =
                static_cast<long>(std::min<int64_t>(source_->commandSectors_, end - placedEnd_));
            read.resize(size_t(n) * CdSectorBytes);
            const long got = ReadCounted(static_cast<int32_t>(placedEnd_), n, read.data());
            if (got <= 0) {
                break;
            }
            placed_.insert(placed_.end(), read.begin(), read.begin() + got * CdSectorBytes);
            placedEnd_ += got;
            if (got < n) {
                break;
            }
            continue;
        }
        // From the last sector in place on, one sector past what is asked where the track goes
        // on: a read that lands early still covers the last sector asked.
        const int64_t from = placedEnd_ - 1;
        const long n = static_cast<long>(std::min<int64_t>(
            {source_->commandSectors_, end + 1 - from, int64_t{lastSector_} + 1 - from}));
        if (n < 2) {
            mismatch = true;
            break;
        }
        read.resize(size_t(n) * CdSectorBytes);
        const long got = ReadCounted(static_cast<int32_t>(from), n, read.data());
        if (got < 2) {
            break;
        }
        const std::optional<int> shift =
            MatchOn(&placed_[placed_.size() - CdSectorBytes], read.data());
        if (!shift) {
            mismatch = true;
            break;
        }
        // The read's frame i is frame i + shift of the last sector in place: a read that landed
        // off is set right.
        if (*shift != 0) {
            ++report_.corrections;
        }
        const int skip = FramesPerSector - *shift;
        const int64_t sectors = (int64_t{got} * FramesPerSector - skip) / FramesPerSector;
        if (sectors <= 0) {
            mismatch = true;
            break;
        }
        const auto first = read.begin() + int64_t{skip} * 4;
        placed_.insert(placed_.end(), first, first + sectors * CdSectorBytes);
        placedEnd_ += sectors;
        if (got < n) {
            break;
        }
    }
    const int64_t placedBegin = placedEnd_ - placedSectors();
    const long had =
        static_cast<long>(std::clamp<int64_t>(std::min(placedEnd_, end) - sector, 0, count));
    if (had > 0) {
        std::memcpy(buffer, &placed_[size_t(sector - placedBegin) * CdSectorBytes],
                    size_t(had) * CdSectorBytes);
    }
    if (placedSectors() > KeptSectors) {
        placed_.erase(placed_.begin(), placed_.end() - KeptSectors * CdSectorBytes);
    }
    if (had == count) {
        placedSinceSeek_ = true;
        return had;
    }
    if (mismatch) {
        // A read that its overlap does not place is no failed read: paranoia is made to give up
        // this block (as it does when the medium is gone), and reads it again verifying.
        restart_ = true;
        errno = ENOMEDIUM;
        return -1;
    }
    // After a failed read paranoia gets what came before it, takes the rest for unread and
    // verifies from here on.
    VerifyFromHere();
    return had > 0 ? had : -1;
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

#include "cdaudio/drive/ParanoiaTrackStream.h"

#include "cdaudio/drive/CdTestDrives.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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
// for a block's place, one sector, and up to 14 more to vary where its reads start) and reads up
// to 32 sectors past what it delivers; those sectors come from what was put in place, not from the
// drive.
constexpr int OverlappedBlockSectors = 150;
// Sectors kept of what was put in place: what paranoia goes back over and what it has not yet
// delivered of its blocks, with room to spare.
constexpr int64_t KeptSectors = 400;
// A stretch put in place for sure is kept every second of the track, of this many sectors.
constexpr int64_t AnchorEvery = 75;
constexpr int64_t AnchorSectors = 4;
// Reads of a track's last sectors that land early (and so miss its last samples, where no sector
// past the track can be read) tried before the end is taken as it came.
constexpr int EndTries = 16;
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

// The shifts d (in frames, within the window) for which frame i of the read is frame i + d of
// placed, over the given sectors: where a read that was asked to start at placed's first sector
// lands. The true shift is always among them; only a single one tells it.
std::vector<int> Fits(const uint8_t* placed, const uint8_t* read, int64_t sectors) {
    const int64_t frames = sectors * FramesPerSector;
    std::vector<int> fits;
    for (int d = -MatchWindow; d <= MatchWindow; ++d) {
        const int64_t from = std::max<int64_t>(0, -d);
        const int64_t to = std::min<int64_t>(frames, frames - d);
        if (std::memcmp(read + from * 4, placed + (from + d) * 4, size_t(to - from) * 4) == 0) {
            fits.push_back(d);
        }
    }
    return fits;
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
    source->bigEndian_ = bigEndian;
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
      nextSector_(track.firstSector), readOnce_(track.sectors, false), readEnd_(lastSector_) {
    // The sector after the track can be read where an audio track follows it (not the lead-out,
    // not a data track).
    CdIo_t* cdio = source_->drive_->p_cdio;
    const track_t next = cdio_get_track(cdio, lastSector_ + 1);
    audioAfter_ = next != CDIO_INVALID_TRACK && next != CDIO_CDROM_LEADOUT_TRACK &&
                  cdio_get_track_format(cdio, next) == TRACK_FORMAT_AUDIO &&
                  cdio_get_track_lsn(cdio, next) <= lastSector_ + 1;
}

ParanoiaTrackStream::~ParanoiaTrackStream() {
    // Paranoia before the source it reads.
    paranoia_.reset();
    source_->lastUsed_ = std::chrono::steady_clock::now();
}

bool ParanoiaTrackStream::Start() {
    return Restart(firstSector_);
}

bool ParanoiaTrackStream::Restart(int32_t sector) {
    paranoia_.reset(cdio_paranoia_init(source_->drive_.get()));
    if (!paranoia_) {
        dead_ = true;
        return false;
    }
    verifying_ = false;
    restart_ = false;
    // Overlap checking alone: each block paranoia is given is matched on the audio before it by
    // their overlap; a block is one read of paranoia's, so that it has no edges inside to match
    // again. Its search for a block's place is one sector either way: the reads inside a block are
    // already put in place by their own overlaps. Verifying every sector against a second read
    // doubles the reads of a clean disc; it comes with the first trouble (VerifyFromHere).
    cdio_paranoia_modeset(paranoia_.get(), PARANOIA_MODE_OVERLAP);
    cdio_paranoia_overlapset(paranoia_.get(), 1);
    cdio_paranoia_cachemodel_size(paranoia_.get(), OverlappedBlockSectors);
    Seek(sector);
    return true;
}

void ParanoiaTrackStream::VerifyFromHere() {
    verifying_ = true;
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
    troubled_ = false;
    inScratch_ = false;
    unsureAfterSkip_ = false;
    cdio_paranoia_seek(paranoia_.get(), sector, SEEK_SET);
    cdio_paranoia_set_range(paranoia_.get(), sector, std::max(sector, readEnd_));
    nextSector_ = sector;
    readSinceSeek_ = false;
}

void ParanoiaTrackStream::LimitReads(QWORD end) {
    const int64_t sectors = static_cast<int64_t>((end + CdSectorBytes - 1) / CdSectorBytes);
    readEnd_ = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{firstSector_} + sectors - 1, firstSector_, lastSector_));
    // Where nothing was read since the seek, the range is set as the seek set it; otherwise it
    // comes with the next seek (paranoia's range also bounds what it may read before its place).
    if (paranoia_ && !readSinceSeek_ && nextSector_ >= firstSector_)
        cdio_paranoia_set_range(paranoia_.get(), static_cast<long>(nextSector_),
                                std::max<long>(static_cast<long>(nextSector_), readEnd_));
}

CdReadReport ParanoiaTrackStream::ReadReport() const {
    CdReadReport report = report_;
    // Where audio fits more than one place, a drive that lands its reads where they are asked gave
    // the nearest, which is the place.
    if (!source_->jitters_) {
        report.unsure.clear();
    }
    return report;
}

bool ParanoiaTrackStream::ReadSectors(int32_t sector, uint32_t count, uint8_t* buffer) {
    if (dead_) {
        return false;
    }
    // Reads past the limit: the whole track may be read again, from a seek to the sector.
    const bool pastLimit = int64_t{sector} + count - 1 > readEnd_;
    if (pastLimit) {
        readEnd_ = lastSector_;
    }
    if (sector != nextSector_ || pastLimit) {
        // Somewhere else in the track: overlapped reads again, chained from what is in place.
        if (verifying_ || restart_) {
            if (!Restart(sector)) {
                return false;
            }
        } else {
            Seek(sector);
        }
    }
    // The source may be shared with another stream of the disc: the size of paranoia's reads is
    // this stream's.
    source_->drive_->nsectors =
        verifying_ ? static_cast<int>(source_->commandSectors_) : OverlappedBlockSectors;
    for (uint32_t i = 0; i < count; ++i) {
        current = this;
        const int16_t* samples =
            cdio_paranoia_read_limited(paranoia_.get(), &ParanoiaTrackStream::Callback, MaxRetries);
        if (samples == nullptr && restart_ && !dead_ && placedSinceSeek_) {
            // Paranoia gave up the block to read it again verifying.
            restart_ = false;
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
        // What was put in place is delivered as it was placed; paranoia's own view of it matters
        // for what it verifies later.
        const int64_t placedBegin = placedEnd_ - PlacedSectors();
        if (placedEnd_ >= 0 && nextSector_ >= placedBegin && nextSector_ < placedEnd_) {
            std::memcpy(out, &placed_[size_t(nextSector_ - placedBegin) * CdSectorBytes],
                        CdSectorBytes);
            if (source_->bigEndian_) {
                for (size_t b = 0; b + 1 < CdSectorBytes; b += 2) {
                    std::swap(out[b], out[b + 1]);
                }
            }
        } else {
            std::memcpy(out, samples, CdSectorBytes);
            // Past a skipped stretch paranoia places its reads where they land.
            if (unsureAfterSkip_) {
                NoteUnsure(nextSector_, 1);
            }
            if constexpr (std::endian::native == std::endian::big) {
                for (size_t b = 0; b + 1 < CdSectorBytes; b += 2) {
                    std::swap(out[b], out[b + 1]);
                }
            }
        }
        ++nextSector_;
        readSinceSeek_ = true;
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
        report_.gaveUpAfterFailures = static_cast<uint32_t>(failedInARow_);
    }
    return got;
}

void ParanoiaTrackStream::StartChain(int64_t sector) {
    placed_.clear();
    matchable_ = 0;
    unsureFrom_ = -1;
    placedEnd_ = firstSector_;
    // A read from the track's first sector lands exactly; a kept stretch is as good and nearer.
    auto anchor = anchors_.upper_bound(sector);
    if (anchor != anchors_.begin()) {
        --anchor;
        placed_ = anchor->second;
        placedEnd_ = anchor->first;
        matchable_ = AnchorSectors;
    }
}

void ParanoiaTrackStream::Place(const uint8_t* data, int64_t sectors, bool matchable) {
    const int64_t before = placedEnd_;
    placed_.insert(placed_.end(), data, data + sectors * CdSectorBytes);
    placedEnd_ += sectors;
    matchable_ = matchable ? matchable_ + sectors : 0;
    if (unsureFrom_ >= 0) {
        NoteUnsure(before, sectors);
    } else {
        // Every second of the track, the sectors before it are kept to chain from later.
        for (int64_t at = before + 1; at <= placedEnd_; ++at) {
            if ((at - firstSector_) % AnchorEvery == 0 && at - firstSector_ >= AnchorSectors &&
                placedEnd_ - at + AnchorSectors <= matchable_) {
                const auto first =
                    placed_.end() - (placedEnd_ - at + AnchorSectors) * int64_t{CdSectorBytes};
                anchors_[at].assign(first, first + AnchorSectors * CdSectorBytes);
            }
        }
    }
    if (PlacedSectors() > 2 * KeptSectors) {
        placed_.erase(placed_.begin(), placed_.end() - KeptSectors * CdSectorBytes);
    }
}

ParanoiaTrackStream::Step ParanoiaTrackStream::Extend(int64_t end, long most, bool twice) {
    most = std::min(most, source_->commandSectors_);
    // A wider overlap, where one sector does not tell: half a command, the rest new.
    const int64_t widest = std::min<int64_t>({matchable_, PlacedSectors(), std::max(1L, most / 2)});
    std::vector<uint8_t> read;
    std::vector<uint8_t> again;
    for (int tries = 0;; ++tries) {
        int64_t overlap = std::min<int64_t>(widest, 1);
        int64_t from = 0;
        long got = 0;
        bool cut = false;
        bool sure = true;
        int shift = 0;
        std::vector<int> fits;
        // The read's frames from the sector at placedEnd_ on, for a shift d, and how many.
        const auto frames = [&](int d) {
            return got * FramesPerSector - (overlap * FramesPerSector - d);
        };
        const auto news = [&](const std::vector<uint8_t>& data, int d) {
            return data.data() + (overlap * FramesPerSector - d) * 4;
        };
        for (;;) {
            from = placedEnd_ - overlap;
            // Up to the end asked for, one sector past it where the track goes on (a read that
            // lands early still covers the last sector asked), and one past the track's end where
            // an audio track follows.
            const long n = static_cast<long>(
                std::min<int64_t>({most, std::max(end, placedEnd_ + 1) + 1 - from,
                                   int64_t{lastSector_} + (audioAfter_ ? 2 : 1) - from}));
            read.resize(size_t(n) * CdSectorBytes);
            got = ReadCounted(static_cast<int32_t>(from), n, read.data());
            if (got <= overlap) {
                return Step::Failed;
            }
            // A read that stopped short at a sector it could not read failed there, after what
            // it gave.
            cut = got < n;
            if (from == firstSector_ || overlap == 0) {
                // A read from the track's first sector lands exactly; one with nothing in place to
                // match on (after a skipped sector) is taken where it lands.
                fits = {0};
                sure = from == firstSector_;
            } else {
                fits = Fits(&placed_[size_t(PlacedSectors() - overlap) * CdSectorBytes],
                            read.data(), overlap);
            }
            if (fits.empty()) {
                return Step::Mismatch;
            }
            // The nearest of the places that fit.
            shift = fits.front();
            for (int d : fits) {
                if (std::abs(d) < std::abs(shift)) {
                    shift = d;
                }
            }
            // Places that give the same audio are one place (silence on, a steady tone).
            sure = sure && std::all_of(fits.begin(), fits.end(), [&](int d) {
                       const int64_t common = std::min(frames(d), frames(shift));
                       return common > 0 && std::memcmp(news(read, shift), news(read, d),
                                                        size_t(common) * 4) == 0;
                   });
            if (!sure && overlap > 0 && overlap < widest) {
                // The audio in place fits places that differ: matched on more of it.
                overlap = widest;
                sure = true;
                continue;
            }
            break;
        }
        if (std::find(fits.begin(), fits.end(), 0) == fits.end()) {
            source_->jitters_ = true;
        }
        // The read's frame i is frame i + shift of the first sector it overlaps: a read that
        // landed off is set right.
        const int64_t whole = std::min<int64_t>(frames(shift) / FramesPerSector,
                                                int64_t{lastSector_} + 1 - placedEnd_);
        const uint8_t* first = news(read, shift);
        if (whole <= 0) {
            // Landed so early that no new sector came whole: at the track's end, where no sector
            // past it can be read.
            if (tries + 1 < EndTries && !dead_) {
                continue;
            }
            if (placedEnd_ != lastSector_) {
                return Step::Failed;
            }
            // The track's last sector as it came, not sure.
            std::vector<uint8_t> last(CdSectorBytes, 0);
            const int64_t part = std::max<int64_t>(0, frames(shift));
            std::memcpy(last.data(), first, size_t(std::min<int64_t>(part, FramesPerSector)) * 4);
            if (unsureFrom_ < 0) {
                unsureFrom_ = placedEnd_;
            }
            Place(last.data(), 1, true);
            return Step::Placed;
        }
        if (twice && overlap > 0) {
            // Verified: a second read of the same sectors must put the same audio in place (a
            // read with nothing to match on is placed where it lands, and so is each re-read).
            again.resize(read.size());
            const long got2 =
                ReadCounted(static_cast<int32_t>(from), static_cast<long>(got), again.data());
            if (got2 < got) {
                return Step::Failed;
            }
            const std::vector<int> fits2 =
                from == firstSector_
                    ? std::vector<int>{0}
                    : Fits(&placed_[size_t(PlacedSectors() - overlap) * CdSectorBytes],
                           again.data(), overlap);
            const bool same = std::any_of(fits2.begin(), fits2.end(), [&](int d) {
                return frames(d) >= whole * FramesPerSector &&
                       std::memcmp(first, news(again, d), size_t(whole) * CdSectorBytes) == 0;
            });
            if (!same) {
                // The re-read disagreed: neither is taken.
                ++report_.corrections;
                return Step::Mismatch;
            }
        }
        if (shift != 0 && fits.size() == 1) {
            ++report_.corrections;
        }
        if (!sure && unsureFrom_ < 0) {
            unsureFrom_ = placedEnd_;
        }
        Place(first, whole, true);
        return cut ? Step::Failed : Step::Placed;
    }
}

ParanoiaTrackStream::Step ParanoiaTrackStream::ExtendAlone(int64_t end) {
    // After trouble every read is verified by a second one, as paranoia would.
    Step step = Step::Failed;
    if (!inScratch_) {
        step = Extend(end, source_->commandSectors_, troubled_);
        if (step == Step::Placed || dead_) {
            return step;
        }
    }
    troubled_ = true;
    // A sector at a time (with one to match on, and one more for a read that lands early); the
    // retries of a sector after one that was skipped are few, as a scratch goes on.
    const int tries = inScratch_ ? 1 : MaxRetries;
    for (int t = 0; t < tries && !dead_; ++t) {
        ++report_.readErrors;
        step = Extend(end, std::min<int64_t>(matchable_, 1) + 2, true);
        if (step == Step::Placed) {
            inScratch_ = false;
            return step;
        }
    }
    if (dead_) {
        return Step::Failed;
    }
    // It never read (or never the same way twice): skipped, silent; the next read has nothing
    // to match on.
    inScratch_ = true;
    NoteSkip(static_cast<long>(placedEnd_ * WordsPerSector));
    const std::vector<uint8_t> silence(CdSectorBytes, 0);
    Place(silence.data(), 1, false);
    return Step::Placed;
}

long ParanoiaTrackStream::ReadOverlapped(int32_t sector, long count, uint8_t* buffer) {
    const int64_t end = int64_t{sector} + count;
    // A read that does not start within what is kept, or at its end, is chained anew.
    if (placedEnd_ < 0 || sector > placedEnd_ || sector < placedEnd_ - PlacedSectors()) {
        StartChain(sector);
    }
    Step step = Step::Placed;
    while (placedEnd_ < end && step == Step::Placed && !dead_) {
        // Until paranoia has its first block, it has nothing to verify against: trouble is dealt
        // with here (also on the way to a place mid-track), and so is all that comes after it,
        // every read verified by a second one: paranoia's own checking would start again at the
        // first sector it was asked for, which may be one that never reads.
        step = placedSinceSeek_ && !troubled_ ? Extend(end, source_->commandSectors_, false)
                                              : ExtendAlone(end);
    }
    const int64_t placedBegin = placedEnd_ - PlacedSectors();
    const long had =
        static_cast<long>(std::clamp<int64_t>(std::min(placedEnd_, end) - sector, 0, count));
    if (had > 0) {
        std::memcpy(buffer, &placed_[size_t(sector - placedBegin) * CdSectorBytes],
                    size_t(had) * CdSectorBytes);
    }
    if (had == count) {
        placedSinceSeek_ = true;
        return had;
    }
    if (dead_) {
        return had > 0 ? had : -1;
    }
    if (step == Step::Mismatch) {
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
    unsureAfterSkip_ = unsureAfterSkip_ || verifying_;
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

void ParanoiaTrackStream::NoteUnsure(int64_t sector, int64_t sectors) {
    const QWORD at = QWORD(sector - firstSector_) * CdSectorBytes;
    const QWORD bytes = QWORD(sectors) * CdSectorBytes;
    auto& unsure = report_.unsure;
    if (!unsure.empty() && at >= unsure.back().position &&
        at <= unsure.back().position + unsure.back().bytes) {
        unsure.back().bytes = std::max(unsure.back().bytes, at + bytes - unsure.back().position);
        return;
    }
    unsure.push_back({at, bytes});
}

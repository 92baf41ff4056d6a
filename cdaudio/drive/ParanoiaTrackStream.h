#pragma once
// Reads a track through libcdio-paranoia from any libcdio source: a drive, or a disc image opened
// by libcdio's cue driver on a cue sheet the layer wrote.
//
// A clean disc is read once: the drive's reads (of at most a command's worth of sectors) overlap
// their neighbours by a sector and are put in place by matching the samples of that sector, so a
// read that lands a few samples off (jitter) is set right. Places are chained from where a drive
// lands exactly, the first sector of the track: a stream that starts mid-track is first chained
// there from the track's start, or from the nearest stretch of the track already put in place
// (one is kept every second). A place is taken when it is the only one within half a sector
// either way that fits, or when every place that fits gives the same audio (silence, a steady
// tone); else the overlap is widened to half a command, and if the places still differ in what
// they give, the nearest is taken and the stretch from there on is reported as not made sure. The
// track's end is read like the rest, a sector past it where an audio track follows, else again
// until a read does not land early.
// Paranoia is given what is put in place (its overlap checking keeps its own view of the track),
// and the stream delivers the placed audio. At a read that fails, or one whose overlap fits
// nowhere (it came back different), the stream hands the rest of the track to paranoia's full
// checking, every sector verified against a second read, as a damaged disc needs. Before
// paranoia has its first block (its checking would start on the first sector asked, which may
// never read), the stream deals with trouble itself for the rest of the track: a failed read is
// tried again a sector at a time, every read is verified by a second one, and a sector that never
// reads is skipped. A sector that stays unreadable after the retries is skipped (an intro is a
// preview and should not fail for one scratch) but counted in the read report, wherever it lies;
// a source where every read fails ends the stream with an error rather than a track of silence.

#include "cdaudio/drive/CdToc.h"
#include "cdaudio/drive/SectorTrackStream.h"

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

class ParanoiaTrackStream : public SectorTrackStream {
  public:
    struct CdioCloser {
        void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
    };
    using OwnedCdio = std::unique_ptr<CdIo_t, CdioCloser>;

    // Paranoia's view of a libcdio source, opened once (which reads the table of contents and a
    // sector of the first audio track) and shared by the streams of one disc, one reading at a
    // time.
    class Source {
      public:
        // On a source it owns (a drive's handle); null when paranoia cannot read it.
        static std::shared_ptr<Source> Open(OwnedCdio cdio, bool bigEndian);
        ~Source();
        Source(const Source&) = delete;
        Source& operator=(const Source&) = delete;

        // When the last stream on the source let go of it (its creation until then).
        std::chrono::steady_clock::time_point LastUsed() const { return lastUsed_; }
        // Some read of the source was seen to land off where it was asked (the drive jitters).
        bool Jitters() const { return jitters_; }

      private:
        friend class ParanoiaTrackStream;
        struct DriveCloser {
            void operator()(cdrom_drive_t* drive) const { cdio_cddap_close_no_free_cdio(drive); }
        };
        Source() = default;
        static std::shared_ptr<Source> Start(OwnedCdio owned, CdIo_t* cdio, bool bigEndian);

        // Declared first, so it goes last.
        OwnedCdio owned_;
        std::unique_ptr<cdrom_drive_t, DriveCloser> drive_;
        long (*read_)(cdrom_drive_t*, void*, lsn_t, long) = nullptr;
        // The most sectors one read command of the source may ask for.
        long commandSectors_ = 0;
        // Samples come off the source big-endian (a cdrdao image).
        bool bigEndian_ = false;
        bool jitters_ = false;
        std::chrono::steady_clock::time_point lastUsed_ = std::chrono::steady_clock::now();
    };

    // Opens the track on a shared source (a drive's, opened once per disc).
    static std::unique_ptr<ParanoiaTrackStream> Open(std::shared_ptr<Source> source,
                                                     const CdTocTrack& track);
    // Opens the track on a source owned by the caller (a disc image), which outlives the stream.
    static std::unique_ptr<ParanoiaTrackStream> Open(CdIo_t* cdio, const CdTocTrack& track,
                                                     bool bigEndian);
    ~ParanoiaTrackStream() override;

    CdReadReport ReadReport() const override;
    void LimitReads(QWORD end) override;
    // Keeps what owns the source alive as long as the stream (a disc image the drive has since
    // let go of).
    void KeepAlive(std::shared_ptr<const void> owner) { keepAlive_ = std::move(owner); }

  protected:
    bool ReadSectors(int32_t sector, uint32_t count, uint8_t* buffer) override;

  private:
    struct ParanoiaCloser {
        void operator()(cdrom_paranoia_t* paranoia) const { cdio_paranoia_free(paranoia); }
    };

    ParanoiaTrackStream(const CdTocTrack& track, std::shared_ptr<Source> source);
    bool Start();
    // Paranoia afresh at the sector, overlap checking alone; false when it cannot start.
    bool Restart(int32_t sector);
    void Seek(int32_t sector);
    // From the first sign of trouble on: paranoia's full checking, reads as the source gives them.
    void VerifyFromHere();

    // Between paranoia and its source: counts what fails and gives up on a dead source.
    static long ReadFromSource(cdrom_drive_t* drive, void* buffer, lsn_t sector, long count);
    // One read of the source, counted; what it returned.
    long ReadCounted(int32_t sector, long count, uint8_t* buffer);
    // A clean read of count sectors from sector: from the sectors already put in place and reads
    // of the source that overlap them. Returns the sectors read, those before a failed read.
    long ReadOverlapped(int32_t sector, long count, uint8_t* buffer);
    enum class Step { Placed, Failed, Mismatch };
    // Puts at least one more sector in place by one read that overlaps those in place (wider
    // where one sector does not tell); reads up to end (one past it where the track goes on).
    // twice: a second read of the same sectors must agree.
    Step Extend(int64_t end, long most, bool twice);
    // The same, when paranoia has nothing yet to go on: a read that fails or does not fit is tried
    // again a sector at a time, and a sector that never reads is skipped here.
    Step ExtendAlone(int64_t end);
    // Starts the places anew to reach the sector: from the nearest stretch kept at or before it,
    // else from the track's first sector.
    void StartChain(int64_t sector);
    // Appends sectors of the source's audio, the first of them at placedEnd_.
    void Place(const uint8_t* data, int64_t sectors, bool matchable);
    void NoteUnsure(int64_t sector, int64_t sectors);
    int64_t PlacedSectors() const { return static_cast<int64_t>(placed_.size() / CdSectorBytes); }
    static void Callback(long position, paranoia_cb_mode_t mode);
    void NoteSkip(long position);

    // Declared first, so it goes last.
    std::shared_ptr<const void> keepAlive_;
    std::shared_ptr<Source> source_;
    std::unique_ptr<cdrom_paranoia_t, ParanoiaCloser> paranoia_;
    int32_t firstSector_;
    int32_t lastSector_;
    int64_t nextSector_;
    int failedInARow_ = 0;
    // An audio track follows this one directly: a read may go a sector past the track's end.
    bool audioAfter_ = false;
    // Per sector of the track: some read of the source returned it.
    std::vector<bool> readOnce_;
    bool dead_ = false;
    // Paranoia verifies every sector (after trouble); until then reads are overlapped.
    bool verifying_ = false;
    // An overlapped read did not fit: paranoia gave up its block, to read it again verifying.
    bool restart_ = false;
    // A read failed before paranoia had its first block: the rest of the track is read here (not
    // by paranoia's checking), every read verified by a second one.
    bool troubled_ = false;
    // The last sector put in place was skipped: the next one is tried less.
    bool inScratch_ = false;
    // Paranoia skipped a stretch while verifying: what it gives after it is not sure of its place.
    bool unsureAfterSkip_ = false;
    // Paranoia was given overlapped reads since the stream last moved.
    bool placedSinceSeek_ = false;
    // The last sector the reads asked for may need (LimitReads): paranoia reads ahead no further.
    int32_t readEnd_;
    // Whether a sector was delivered since the last seek.
    bool readSinceSeek_ = false;
    // The last sectors put in place by overlapped reads (as the source gives them), the last of
    // them ending before placedEnd_: what the next read is matched against, what paranoia reads
    // again of them, and what the stream delivers.
    std::vector<uint8_t> placed_;
    int64_t placedEnd_ = -1;
    // How many of the last sectors in place came from the source (none after a skipped one).
    int64_t matchable_ = 0;
    // The places are not sure from this sector on (-1: they are).
    int64_t unsureFrom_ = -1;
    // Stretches put in place for sure, every second of the track: where a read that starts
    // mid-track is chained from. By the sector after them.
    std::map<int64_t, std::vector<uint8_t>> anchors_;
    CdReadReport report_;
};

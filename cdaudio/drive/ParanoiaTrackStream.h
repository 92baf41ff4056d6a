#pragma once
// Reads a track through libcdio-paranoia from any libcdio source: a drive, or a disc image opened
// by libcdio's cue driver on a cue sheet the layer wrote.
//
// A clean disc is read once: the drive's reads (of at most a command's worth of sectors) overlap
// their neighbours by a sector and are put in place by matching the samples of that sector, so a
// read that lands a few samples off (jitter) is set right; paranoia checks each block it is given
// against the audio before it by its overlap. At the first sign of trouble (a read that fails, or
// an overlap that does not match in exactly one place: a pure tone), and for the block that ends
// the track, the stream hands the rest of the track to paranoia's full checking, every sector
// verified against a second read, as a damaged disc needs. A sector that stays unreadable after
// the retries is skipped (an intro is a preview and should not fail for one scratch) but counted
// in the read report; a source where every read fails ends the stream with an error rather than a
// track of silence.

#include "cdaudio/drive/CdToc.h"
#include "cdaudio/drive/SectorTrackStream.h"

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <chrono>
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
        std::chrono::steady_clock::time_point lastUsed_ = std::chrono::steady_clock::now();
    };

    // Opens the track on a shared source (a drive's, opened once per disc).
    static std::unique_ptr<ParanoiaTrackStream> Open(std::shared_ptr<Source> source,
                                                     const CdTocTrack& track);
    // Opens the track on a source owned by the caller (a disc image), which outlives the stream.
    static std::unique_ptr<ParanoiaTrackStream> Open(CdIo_t* cdio, const CdTocTrack& track,
                                                     bool bigEndian);
    ~ParanoiaTrackStream() override;

    CdReadReport ReadReport() const override { return report_; }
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
    // Per sector of the track: some read of the source returned it.
    std::vector<bool> readOnce_;
    bool dead_ = false;
    // Paranoia verifies every sector (after trouble); until then reads are overlapped.
    bool verifying_ = false;
    // An overlapped read did not fit: paranoia gave up its block, to read it again verifying.
    bool restart_ = false;
    // Paranoia was given overlapped reads since the stream last moved.
    bool placedSinceSeek_ = false;
    // The last sectors put in place by overlapped reads, the last of them ending before
    // placedEnd_: what the next read is matched against, and what paranoia reads again of them.
    std::vector<uint8_t> placed_;
    int64_t placedEnd_ = -1;
    CdReadReport report_;
};

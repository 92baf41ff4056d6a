#pragma once
// Reads a track through libcdio-paranoia from any libcdio source: a drive, or a disc image opened
// by libcdio's cue driver on a cue sheet the layer wrote. Paranoia checks every sector against
// overlapping re-reads and sets right what differs. A sector that stays unreadable after the
// retries is skipped (an intro is a preview and should not fail for one scratch) but counted in the
// read report; a source where every read fails ends the stream with an error rather than a track of
// silence.

#include "cdaudio/drive/CdToc.h"
#include "cdaudio/drive/SectorTrackStream.h"

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <memory>
#include <vector>

class ParanoiaTrackStream : public SectorTrackStream {
  public:
    struct CdioCloser {
        void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
    };
    using OwnedCdio = std::unique_ptr<CdIo_t, CdioCloser>;

    // Opens the track on a source the stream owns (a drive's handle opened for this stream).
    static std::unique_ptr<ParanoiaTrackStream> Open(OwnedCdio cdio, const CdTocTrack& track,
                                                     bool bigEndian);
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
    struct DriveCloser {
        void operator()(cdrom_drive_t* drive) const { cdio_cddap_close_no_free_cdio(drive); }
    };
    struct ParanoiaCloser {
        void operator()(cdrom_paranoia_t* paranoia) const { cdio_paranoia_free(paranoia); }
    };

    ParanoiaTrackStream(const CdTocTrack& track, OwnedCdio owned);
    bool Start(CdIo_t* cdio, bool bigEndian);
    void Seek(int32_t sector);

    // Between paranoia and its source: counts what fails and gives up on a dead source.
    static long ReadFromSource(cdrom_drive_t* drive, void* buffer, lsn_t sector, long count);
    static void Callback(long position, paranoia_cb_mode_t mode);
    void NoteSkip(long position);

    // Declared first, so it goes last.
    std::shared_ptr<const void> keepAlive_;
    OwnedCdio owned_;
    std::unique_ptr<cdrom_drive_t, DriveCloser> drive_;
    std::unique_ptr<cdrom_paranoia_t, ParanoiaCloser> paranoia_;
    long (*sourceRead_)(cdrom_drive_t*, void*, lsn_t, long) = nullptr;
    int32_t firstSector_;
    int32_t lastSector_;
    int64_t nextSector_;
    int failedInARow_ = 0;
    // Per sector of the track: some read of the source returned it.
    std::vector<bool> readOnce_;
    bool dead_ = false;
    CdReadReport report_;
};

#pragma once
// A disc image listed as a drive: a .cue sheet with one BIN, a cdrdao .toc, or a Nero .nrg,
// opened through libcdio's own image drivers. The drive is ready once its image opens (it is
// tried again at every question until then), its tray is never open, and its description names
// the image file. Around libcdio's image drivers it mends what they get wrong: the BIN a cue sheet
// names, TOC file names relative to the TOC's folder, big-endian audio in TOC images (and
// MOTOROLA BINs), and reads past the end of the image data.

#include "cdaudio/CdDrive.h"
#include "cdaudio/CdToc.h"

#include <cdio/cdio.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ImageCdDrive : public CdDrive {
  public:
    // paranoia: read tracks through libcdio-paranoia, as a drive is read, instead of directly.
    explicit ImageCdDrive(std::string path, bool paranoia = false);
    ~ImageCdDrive() override;

    std::string Description() const override;
    bool IsReady() override;
    bool DoorIsOpen() override { return false; }
    DWORD TrackCount() override;
    DWORD TrackLength(DWORD track) override;
    std::unique_ptr<CdTrackStream> OpenTrack(DWORD track) override;
    CdDriveState StateAtOpen() override;
    CdDiscText DiscText() override;
    CdDriveStatus Status() override {
        return Open() ? CdDriveStatus{CdState::Ready, ""}
                      : CdDriveStatus{CdState::Unusable, "the image cannot be used: " + error_};
    }
    std::optional<CdDiscLayout> Layout() override;

    // Why the image did not open, empty while it is open.
    const std::string& Error() const { return error_; }

  private:
    struct CdioCloser {
        void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
    };
    // Folder of stand-in files (a cue sheet beside the BIN it names, a TOC with full paths),
    // needed only while libcdio opens the image.
    struct TempFolder {
        std::string path;
        std::vector<std::string> files;
        ~TempFolder();
    };

    bool Open();
    bool OpenCue();
    bool OpenToc();
    bool OpenNrg();
    // True when libcdio already failed on these very files: it is not asked again (each failed
    // attempt leaks a little inside libcdio, and the files have not changed) until they change.
    bool FailedBefore(const std::string& fingerprint) const;
    // Creates the stand-in folder; false (with the error set) when it cannot.
    bool MakeTempFolder();

    std::string path_;
    bool paranoia_;
    std::string error_;
    // Size, time and inode of the files libcdio last failed to open, and the error it gave.
    std::string failedFingerprint_;
    std::string failedError_;
    std::string fingerprint_;
    std::unique_ptr<TempFolder> temp_;
    std::unique_ptr<CdIo_t, CdioCloser> cdio_;
    // Sectors of image data the reads address (data file size / 2352), when known.
    std::optional<int64_t> sectorLimit_;
    bool bigEndian_ = false;
    std::optional<CdToc> toc_;
    CdDiscText text_;
};

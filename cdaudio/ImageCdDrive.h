#pragma once
// A disc image listed as a drive: .cue with one BIN, cdrdao .toc, or .nrg, opened through
// libcdio's image drivers. Ready when the image opens; its tray is never open.

#include "cdaudio/CdDrive.h"

#include <string>

class ImageCdDrive : public CdDrive {
  public:
    explicit ImageCdDrive(std::string path);
    ~ImageCdDrive() override;

    std::string Description() const override;
    bool IsReady() override;
    bool DoorIsOpen() override { return false; }
    DWORD TrackCount() override;
    DWORD TrackLength(DWORD track) override;
    std::unique_ptr<CdTrackStream> OpenTrack(DWORD track) override;
    CdDriveState StateAtOpen() override;

  private:
    std::string path_;
};

#pragma once
// A CD drive of this machine, through libcdio (status, TOC) and libcdio-paranoia (audio).

#include "cdaudio/CdDrive.h"

#include <memory>
#include <string>
#include <vector>

class RealCdDrive : public CdDrive {
  public:
    // The machine's CD drives, each once, ordered by device node.
    static std::vector<std::unique_ptr<RealCdDrive>> Enumerate();

    explicit RealCdDrive(std::string device);
    ~RealCdDrive() override;

    std::string Description() const override;
    bool IsReady() override;
    bool DoorIsOpen() override;
    DWORD TrackCount() override;
    DWORD TrackLength(DWORD track) override;
    std::unique_ptr<CdTrackStream> OpenTrack(DWORD track) override;
    CdDriveState StateAtOpen() override;

  private:
    std::string device_;
};

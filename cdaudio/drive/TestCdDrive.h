/*
 * Declares a CdDrive whose every answer comes from a shared CdTestDrive record, so a test can
 * change the drive while the code under test holds it.
 */
#pragma once
// A drive that answers from a CdTestDrive record a test holds and changes between calls.

#include "cdaudio/drive/CdDrive.h"
#include "cdaudio/drive/CdTestDrives.h"

#include <memory>

class TestCdDrive : public CdDrive {
  public:
    explicit TestCdDrive(std::shared_ptr<CdTestDrive> drive) : drive_(std::move(drive)) {}

    std::string Description() const override { return drive_->description; }
    bool IsReady() override;
    bool DoorIsOpen() override { return drive_->doorOpen; }
    DWORD TrackCount() override;
    DWORD TrackLength(DWORD track) override;
    std::unique_ptr<CdTrackStream> OpenTrack(DWORD track) override;
    CdDriveState StateAtOpen() override;
    std::string OpenFailure() override {
        return drive_->openFailure ? *drive_->openFailure : std::string();
    }
    CdDiscText DiscText() override;
    // A status set in the record wins; without one the base CdDrive answer is used.
    CdDriveStatus Status() override { return drive_->status ? *drive_->status : CdDrive::Status(); }
    std::optional<CdDiscLayout> Layout() override;
    // Ejecting always succeeds, counts itself and leaves the record as an open tray without a
    // disc, so IsReady then answers false and OpenTrack returns null.
    bool Eject() override {
        ++drive_->ejects;
        drive_->doorOpen = true;
        drive_->ready = false;
        return true;
    }

  private:
    DWORD CountAnswer() const;
    DWORD LengthAnswer(DWORD track) const;

    std::shared_ptr<CdTestDrive> drive_;
};

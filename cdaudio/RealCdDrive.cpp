#include "cdaudio/RealCdDrive.h"

std::vector<std::unique_ptr<RealCdDrive>> RealCdDrive::Enumerate() {
    return {};
}

RealCdDrive::RealCdDrive(std::string device) : device_(std::move(device)) {}

RealCdDrive::~RealCdDrive() = default;

std::string RealCdDrive::Description() const {
    return device_;
}

bool RealCdDrive::IsReady() {
    return false;
}

bool RealCdDrive::DoorIsOpen() {
    return false;
}

DWORD RealCdDrive::TrackCount() {
    return CdFailure;
}

DWORD RealCdDrive::TrackLength(DWORD) {
    return CdFailure;
}

std::unique_ptr<CdTrackStream> RealCdDrive::OpenTrack(DWORD) {
    return nullptr;
}

CdDriveState RealCdDrive::StateAtOpen() {
    return {};
}

#include "cdaudio/ImageCdDrive.h"

ImageCdDrive::ImageCdDrive(std::string path) : path_(std::move(path)) {}

ImageCdDrive::~ImageCdDrive() = default;

std::string ImageCdDrive::Description() const {
    return "Disc image " + path_;
}

bool ImageCdDrive::IsReady() {
    return false;
}

DWORD ImageCdDrive::TrackCount() {
    return CdFailure;
}

DWORD ImageCdDrive::TrackLength(DWORD) {
    return CdFailure;
}

std::unique_ptr<CdTrackStream> ImageCdDrive::OpenTrack(DWORD) {
    return nullptr;
}

CdDriveState ImageCdDrive::StateAtOpen() {
    return {};
}

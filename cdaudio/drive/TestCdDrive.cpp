/*
 * Implements the test drive by reading each answer from the shared CdTestDrive record at the
 * moment of the call, so a test can change readiness, tracks or failures between calls, and
 * streams already open see it. Counters in the record (calls, streams created and open, ejects)
 * let a test check how the drive was used.
 */
#include "cdaudio/drive/TestCdDrive.h"
#include "cdaudio/drive/SectorTrackStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Reads the live PCM of the drive's track, so a test that takes the disc out (ready = false) or
// drops the track while a stream is open sees the reads fail as they would on a drive.
class TestTrackStream : public CdTrackStream {
  public:
    // Counts the stream as created and as open; the destructor lowers only the open count, so a
    // test sees how many streams are still alive. OpenTrack checks the track index before
    // constructing one.
    TestTrackStream(std::shared_ptr<CdTestDrive> drive, DWORD track)
        : CdTrackStream(drive->tracks[track].pcm.size()), drive_(std::move(drive)), track_(track) {
        ++drive_->streamsCreated;
        ++drive_->streamsOpen;
    }
    ~TestTrackStream() override { --drive_->streamsOpen; }

  protected:
    bool ReadAt(QWORD position, uint8_t* buffer, DWORD count) override {
        if (!drive_->ready || track_ >= drive_->tracks.size()) {
            return false;
        }
        if (drive_->readDelayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(drive_->readDelayMs));
        }
        const auto& pcm = drive_->tracks[track_].pcm;
        // A read past the end of the PCM fails as a whole instead of returning the bytes that are
        // left.
        if (position + count > pcm.size()) {
            return false;
        }
        std::memcpy(buffer, pcm.data() + position, count);
        return true;
    }

  private:
    std::shared_ptr<CdTestDrive> drive_;
    DWORD track_;
};

} // namespace

bool TestCdDrive::IsReady() {
    ++drive_->isReadyCalls;
    return drive_->ready;
}

DWORD TestCdDrive::TrackCount() {
    ++drive_->getTracksCalls;
    return CountAnswer();
}

DWORD TestCdDrive::TrackLength(DWORD track) {
    return LengthAnswer(track);
}

DWORD TestCdDrive::CountAnswer() const {
    // With overrideTrackCount the count is trackCount, whatever the readiness or the tracks.
    if (drive_->overrideTrackCount) {
        return drive_->trackCount;
    }
    return drive_->ready ? static_cast<DWORD>(drive_->tracks.size()) : CdFailure;
}

DWORD TestCdDrive::LengthAnswer(DWORD track) const {
    // A non-empty reportedLengths replaces the real answers entirely, ignoring readiness and data
    // tracks; an index past its end gives CdFailure.
    if (!drive_->reportedLengths.empty()) {
        return track < drive_->reportedLengths.size() ? drive_->reportedLengths[track] : CdFailure;
    }
    if (!drive_->ready || track >= drive_->tracks.size() || drive_->tracks[track].data) {
        return CdFailure;
    }
    return static_cast<DWORD>(drive_->tracks[track].pcm.size());
}

std::unique_ptr<CdTrackStream> TestCdDrive::OpenTrack(DWORD track) {
    if (!drive_->ready || track >= drive_->tracks.size() || drive_->tracks[track].data ||
        drive_->openFailure) {
        return nullptr;
    }
    return std::make_unique<TestTrackStream>(drive_, track);
}

CdDiscText TestCdDrive::DiscText() {
    CdDiscText text;
    if (!drive_->ready) {
        return text;
    }
    text.disc = {drive_->title, drive_->performer};
    for (const CdTestTrack& track : drive_->tracks) {
        text.tracks.push_back({track.title, track.performer});
    }
    // All titles and performers empty give a default CdDiscText instead of one with a blank entry
    // per track.
    return text.Empty() ? CdDiscText{} : text;
}

CdDriveState TestCdDrive::StateAtOpen() {
    CdDriveState state;
    state.ready = drive_->ready;
    state.doorOpen = drive_->doorOpen;
    state.trackCount = CountAnswer();
    // Lengths run up to the longer of tracks and reportedLengths, so overridden lengths beyond the
    // real tracks still show.
    const size_t known = std::max(drive_->tracks.size(), drive_->reportedLengths.size());
    for (size_t track = 0; track < known; ++track) {
        state.lengths.push_back(LengthAnswer(static_cast<DWORD>(track)));
    }
    return state;
}

std::optional<CdDiscLayout> TestCdDrive::Layout() {
    if (!drive_->layout || !drive_->ready || drive_->tracks.empty()) {
        return std::nullopt;
    }
    CdDiscLayout layout;
    int32_t sector = 0;
    for (const CdTestTrack& track : drive_->tracks) {
        // Tracks are laid end to end from sector 0, each rounded up to whole sectors and at least
        // one: 0 bytes takes 1 sector, 2353 bytes takes 2.
        layout.tracks.push_back({sector, !track.data});
        const auto sectors =
            static_cast<int32_t>((track.pcm.size() + CdSectorBytes - 1) / CdSectorBytes);
        sector += std::max<int32_t>(sectors, 1);
    }
    layout.leadOut = sector;
    return layout;
}

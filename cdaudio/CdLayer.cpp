#include "cdaudio/CdLayer.h"

#include "cdaudio/drive/CdioLog.h"
#include "cdaudio/drive/ImageCdDrive.h"
#include "cdaudio/drive/RealCdDrive.h"
#include "cdaudio/drive/TestCdDrive.h"
#include "platform/Translate.h"

#include <algorithm>
#include <cstdlib>

CdLayer& CdLayer::Instance() {
    static CdLayer layer;
    return layer;
}

bool CdLayer::Init() {
    Free();
    if (initFailure_) {
        return false;
    }
    CdioLog::Install();
    std::vector<std::unique_ptr<CdDrive>> drives;
    if (!testDrives_.empty()) {
        for (const auto& testDrive : testDrives_) {
            drives.push_back(std::make_unique<TestCdDrive>(testDrive));
        }
    } else if (!devicePaths_.empty()) {
        for (const auto& device : devicePaths_) {
            drives.push_back(std::make_unique<WatchedCdDrive>(std::make_unique<RealCdDrive>(device),
                                                              pollInterval_));
        }
    } else if (useRealDrives_) {
        for (auto& drive : RealCdDrive::Enumerate()) {
            drives.push_back(std::make_unique<WatchedCdDrive>(std::move(drive), pollInterval_));
        }
    }
    if (const char* images = std::getenv("VOZODAZ_DISC_IMAGES")) {
        const std::string list = images;
        std::string::size_type start = 0;
        while (start <= list.size()) {
            const auto end = std::min(list.find(':', start), list.size());
            const std::string path = list.substr(start, end - start);
            if (!path.empty()) {
                drives.push_back(std::make_unique<ImageCdDrive>(path, imagesThroughParanoia_));
            }
            start = end + 1;
        }
    }
    std::lock_guard lock(mutex_);
    for (auto& drive : drives) {
        ListedDrive listed;
        listed.description = drive->Description();
        listed.drive = std::move(drive);
        drives_.push_back(std::move(listed));
    }
    started_ = true;
    return true;
}

void CdLayer::Free() {
    std::map<HSTREAM, OpenStream> streams;
    std::vector<ListedDrive> drives;
    {
        std::lock_guard lock(mutex_);
        streams = std::move(streams_);
        drives = std::move(drives_);
        streams_.clear();
        drives_.clear();
        started_ = false;
    }
    // Let go of outside the lock: a watched drive's end may wait a moment for its thread.
    streams.clear();
    drives.clear();
}

CdLayer::ListedDrive* CdLayer::Find(DWORD drive) {
    return drive < drives_.size() ? &drives_[drive] : nullptr;
}

const CdLayer::ListedDrive* CdLayer::Find(DWORD drive) const {
    return drive < drives_.size() ? &drives_[drive] : nullptr;
}

CdTrackStream* CdLayer::FindStream(HSTREAM handle) {
    std::lock_guard lock(mutex_);
    const auto it = streams_.find(handle);
    return it != streams_.end() ? it->second.stream.get() : nullptr;
}

const char* CdLayer::Description(DWORD drive) const {
    // Set at Init and never changed until Free.
    std::lock_guard lock(mutex_);
    const ListedDrive* listed = Find(drive);
    return listed ? listed->description.c_str() : nullptr;
}

bool CdLayer::IsReady(DWORD drive) {
    std::lock_guard lock(mutex_);
    ListedDrive* listed = Find(drive);
    if (!listed) {
        return false;
    }
    return listed->openStreams > 0 ? listed->stateAtOpen.ready : listed->drive->IsReady();
}

bool CdLayer::DoorIsOpen(DWORD drive) {
    std::lock_guard lock(mutex_);
    ListedDrive* listed = Find(drive);
    if (!listed) {
        return false;
    }
    return listed->openStreams > 0 ? listed->stateAtOpen.doorOpen : listed->drive->DoorIsOpen();
}

DWORD CdLayer::TrackCount(DWORD drive) {
    std::lock_guard lock(mutex_);
    ListedDrive* listed = Find(drive);
    if (!listed) {
        return CdFailure;
    }
    return listed->openStreams > 0 ? listed->stateAtOpen.trackCount : listed->drive->TrackCount();
}

DWORD CdLayer::TrackLength(DWORD drive, DWORD track) {
    std::lock_guard lock(mutex_);
    ListedDrive* listed = Find(drive);
    if (!listed) {
        return CdFailure;
    }
    if (listed->openStreams > 0) {
        const auto& lengths = listed->stateAtOpen.lengths;
        return track < lengths.size() ? lengths[track] : CdFailure;
    }
    return listed->drive->TrackLength(track);
}

const char* CdLayer::TextBlock(DWORD drive) {
    std::lock_guard lock(mutex_);
    ListedDrive* listed = Find(drive);
    if (!listed) {
        return nullptr;
    }
    listed->textBlock = EncodeCdTextBlock(listed->drive->DiscText());
    return listed->textBlock.empty() ? nullptr : listed->textBlock.c_str();
}

CdDriveStatus CdLayer::Status(DWORD drive) {
    std::lock_guard lock(mutex_);
    ListedDrive* listed = Find(drive);
    if (!listed) {
        return {CdState::NoDevice, Translate("CdLayer", "такого привода нет")};
    }
    if (listed->openStreams > 0) {
        // The drive is being read: its state is the one seen when the reading began.
        return listed->stateAtOpen.ready
                   ? CdDriveStatus{CdState::Ready, ""}
                   : CdDriveStatus{CdState::NoDisc, Translate("CdLayer", "в приводе нет диска")};
    }
    return listed->drive->Status();
}

bool CdLayer::Eject(DWORD drive) {
    std::unique_lock lock(mutex_);
    ListedDrive* listed = Find(drive);
    if (!listed || listed->openStreams != 0) {
        return false;
    }
    CdDrive& device = *listed->drive;
    if (device.AnswersAnyThread()) {
        lock.unlock();
    }
    return device.Eject();
}

std::optional<CdDiscLayout> CdLayer::Layout(DWORD drive) {
    std::lock_guard lock(mutex_);
    ListedDrive* listed = Find(drive);
    return listed ? listed->drive->Layout() : std::nullopt;
}

std::vector<std::string> CdLayer::Files(DWORD drive) {
    std::lock_guard lock(mutex_);
    ListedDrive* listed = Find(drive);
    return listed ? listed->drive->Files() : std::vector<std::string>{};
}

bool CdLayer::Settle(DWORD drive) {
    std::unique_lock lock(mutex_);
    ListedDrive* listed = Find(drive);
    if (!listed) {
        return true;
    }
    CdDrive& device = *listed->drive;
    if (device.AnswersAnyThread()) {
        lock.unlock();
    }
    return device.Settle();
}

uint64_t CdLayer::Polls(DWORD drive) const {
    std::lock_guard lock(mutex_);
    const ListedDrive* listed = Find(drive);
    const auto* watched =
        listed ? dynamic_cast<const WatchedCdDrive*>(listed->drive.get()) : nullptr;
    return watched ? watched->Polls() : 0;
}

HSTREAM CdLayer::CreateStream(DWORD drive, DWORD track) {
    std::unique_lock lock(mutex_);
    ListedDrive* listed = Find(drive);
    if (!listed) {
        return 0;
    }
    // A watched drive is opened without the lock: the opening waits for its thread. The drives
    // stay where they are until Free.
    CdDrive& device = *listed->drive;
    std::unique_ptr<CdTrackStream> stream;
    std::string failure;
    CdDriveState state;
    if (device.AnswersAnyThread()) {
        lock.unlock();
    }
    stream = device.OpenTrack(track);
    if (stream) {
        state = device.StateAtOpen();
    } else {
        failure = device.OpenFailure();
    }
    if (!lock.owns_lock()) {
        lock.lock();
    }
    listed->openFailure = failure;
    if (!stream) {
        return 0;
    }
    if (listed->openStreams == 0) {
        listed->stateAtOpen = state;
    }
    // Handles are never 0 and never reused while the layer runs.
    do {
        ++lastHandle_;
    } while (lastHandle_ == 0 || lastHandle_ == CdFailure || streams_.count(lastHandle_) != 0);
    streams_.emplace(lastHandle_, OpenStream{std::move(stream), drive});
    ++listed->openStreams;
    return lastHandle_;
}

std::string CdLayer::OpenFailure(DWORD drive) const {
    std::lock_guard lock(mutex_);
    const ListedDrive* listed = Find(drive);
    return listed ? listed->openFailure : std::string();
}

// A stream is read without the lock: a read may wait for its drive's thread. Only the thread
// that uses the stream frees it.
bool CdLayer::SetPosition(HSTREAM handle, QWORD position) {
    CdTrackStream* stream = FindStream(handle);
    return stream != nullptr && stream->SetPosition(position);
}

DWORD CdLayer::Read(HSTREAM handle, void* buffer, DWORD length) {
    CdTrackStream* stream = FindStream(handle);
    return stream != nullptr ? stream->Read(buffer, length) : CdFailure;
}

bool CdLayer::LimitReads(HSTREAM handle, QWORD end) {
    CdTrackStream* stream = FindStream(handle);
    if (stream == nullptr) {
        return false;
    }
    stream->LimitReads(end);
    return true;
}

bool CdLayer::FreeStream(HSTREAM handle) {
    std::unique_ptr<CdTrackStream> stream;
    {
        std::lock_guard lock(mutex_);
        const auto it = streams_.find(handle);
        if (it == streams_.end()) {
            return false;
        }
        if (ListedDrive* listed = Find(it->second.drive)) {
            --listed->openStreams;
        }
        stream = std::move(it->second.stream);
        streams_.erase(it);
    }
    return true;
}

bool CdLayer::ReadReport(HSTREAM handle, CdReadReport& report) const {
    std::lock_guard lock(mutex_);
    const auto it = streams_.find(handle);
    if (it == streams_.end()) {
        return false;
    }
    report = it->second.stream->ReadReport();
    return true;
}

void CdLayer::InstallTestDrives(std::vector<std::shared_ptr<CdTestDrive>> drives) {
    testDrives_ = std::move(drives);
}

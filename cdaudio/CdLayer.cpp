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
    streams_.clear();
    drives_.clear();
    started_ = false;
}

CdLayer::ListedDrive* CdLayer::Find(DWORD drive) {
    return drive < drives_.size() ? &drives_[drive] : nullptr;
}

const CdLayer::ListedDrive* CdLayer::Find(DWORD drive) const {
    return drive < drives_.size() ? &drives_[drive] : nullptr;
}

const char* CdLayer::Description(DWORD drive) const {
    const ListedDrive* listed = Find(drive);
    return listed ? listed->description.c_str() : nullptr;
}

bool CdLayer::IsReady(DWORD drive) {
    ListedDrive* listed = Find(drive);
    if (!listed) {
        return false;
    }
    return listed->openStreams > 0 ? listed->stateAtOpen.ready : listed->drive->IsReady();
}

bool CdLayer::DoorIsOpen(DWORD drive) {
    ListedDrive* listed = Find(drive);
    if (!listed) {
        return false;
    }
    return listed->openStreams > 0 ? listed->stateAtOpen.doorOpen : listed->drive->DoorIsOpen();
}

DWORD CdLayer::TrackCount(DWORD drive) {
    ListedDrive* listed = Find(drive);
    if (!listed) {
        return CdFailure;
    }
    return listed->openStreams > 0 ? listed->stateAtOpen.trackCount : listed->drive->TrackCount();
}

DWORD CdLayer::TrackLength(DWORD drive, DWORD track) {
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
    ListedDrive* listed = Find(drive);
    if (!listed) {
        return nullptr;
    }
    listed->textBlock = EncodeCdTextBlock(listed->drive->DiscText());
    return listed->textBlock.empty() ? nullptr : listed->textBlock.c_str();
}

CdDriveStatus CdLayer::Status(DWORD drive) {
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
    ListedDrive* listed = Find(drive);
    return listed && listed->openStreams == 0 && listed->drive->Eject();
}

std::optional<CdDiscLayout> CdLayer::Layout(DWORD drive) {
    ListedDrive* listed = Find(drive);
    return listed ? listed->drive->Layout() : std::nullopt;
}

std::vector<std::string> CdLayer::Files(DWORD drive) {
    ListedDrive* listed = Find(drive);
    return listed ? listed->drive->Files() : std::vector<std::string>{};
}

bool CdLayer::Settle(DWORD drive) {
    ListedDrive* listed = Find(drive);
    return !listed || listed->drive->Settle();
}

uint64_t CdLayer::Polls(DWORD drive) const {
    const ListedDrive* listed = Find(drive);
    const auto* watched =
        listed ? dynamic_cast<const WatchedCdDrive*>(listed->drive.get()) : nullptr;
    return watched ? watched->Polls() : 0;
}

HSTREAM CdLayer::CreateStream(DWORD drive, DWORD track) {
    ListedDrive* listed = Find(drive);
    if (!listed) {
        return 0;
    }
    std::unique_ptr<CdTrackStream> stream = listed->drive->OpenTrack(track);
    listed->openFailure = stream ? std::string() : listed->drive->OpenFailure();
    if (!stream) {
        return 0;
    }
    if (listed->openStreams == 0) {
        listed->stateAtOpen = listed->drive->StateAtOpen();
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
    const ListedDrive* listed = Find(drive);
    return listed ? listed->openFailure : std::string();
}

bool CdLayer::SetPosition(HSTREAM handle, QWORD position) {
    const auto it = streams_.find(handle);
    return it != streams_.end() && it->second.stream->SetPosition(position);
}

DWORD CdLayer::Read(HSTREAM handle, void* buffer, DWORD length) {
    const auto it = streams_.find(handle);
    return it != streams_.end() ? it->second.stream->Read(buffer, length) : CdFailure;
}

bool CdLayer::FreeStream(HSTREAM handle) {
    const auto it = streams_.find(handle);
    if (it == streams_.end()) {
        return false;
    }
    if (ListedDrive* listed = Find(it->second.drive)) {
        --listed->openStreams;
    }
    streams_.erase(it);
    return true;
}

bool CdLayer::ReadReport(HSTREAM handle, CdReadReport& report) const {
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

/*
 * Finds the machine's CD drives from sysfs and the kernel's CD-ROM info file, and answers for each
 * one through short non-blocking opens of its device node. Query is the gate the public calls go
 * through: through discSeen_ and quickQueries_ a disc already seen costs one ioctl, and on any
 * change it calls ForgetDisc, which drops the cached TOC, CD-TEXT and paranoia source. LoadToc and
 * LoadText fill those caches through libcdio only when they are empty. OpenTrack shares one
 * source_ among the streams of a disc until that source is idle, the disc is ejected or it
 * changes.
 */
#include "cdaudio/drive/RealCdDrive.h"

#include "cdaudio/drive/CdioText.h"
#include "cdaudio/drive/ParanoiaTrackStream.h"
#include "platform/Translate.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <linux/cdrom.h>
#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using OwnedCdio = ParanoiaTrackStream::OwnedCdio;

// Returns the file's first line with leading spaces and tabs and trailing spaces, tabs, CR and
// newline cut off; a missing or unreadable file gives an empty string, as does a line of blanks
// only.
std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    const auto first = line.find_first_not_of(" \t");
    const auto last = line.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

// Orders /dev/sr2 before /dev/sr10.
bool DeviceLess(const std::string& a, const std::string& b) {
    // Index where the run of trailing digits begins; it equals size() when the name ends in no
    // digit.
    const auto digitsAt = [](const std::string& s) {
        auto i = s.size();
        while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') {
            --i;
        }
        return i;
    };
    const auto da = digitsAt(a);
    const auto db = digitsAt(b);
    // Names that differ before their numbers, or where either has no number, fall back to plain
    // string order; otherwise the numbers are compared as values: /dev/sr2 against /dev/sr10
    // compares 2 < 10, where string order would put sr10 first.
    if (a.compare(0, da, b, 0, db) != 0 || da == a.size() || db == b.size()) {
        return a < b;
    }
    return std::stoul(a.substr(da)) < std::stoul(b.substr(db));
}

} // namespace

std::vector<std::unique_ptr<RealCdDrive>> RealCdDrive::Enumerate() {
    std::vector<std::string> devices;
    for (const auto& device :
         KernelCdNodes("/sys/class/block", "/proc/sys/dev/cdrom/info", "/dev")) {
        // realpath reads links and asks nothing of the device.
        char resolved[PATH_MAX];
        devices.push_back(::realpath(device.c_str(), resolved) ? resolved : device);
    }
    // Sorting after resolving lets std::unique, which drops only adjacent equal entries, remove
    // two nodes that are links to the same device.
    std::sort(devices.begin(), devices.end(), DeviceLess);
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    std::vector<std::unique_ptr<RealCdDrive>> drives;
    for (const auto& device : devices) {
        drives.push_back(std::make_unique<RealCdDrive>(device));
    }
    return drives;
}

std::vector<std::string> RealCdDrive::KernelCdNodes(const std::string& sysBlock,
                                                    const std::string& cdromInfo,
                                                    const std::string& devFolder) {
    std::vector<std::string> names;
    if (DIR* folder = ::opendir(sysBlock.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            // Keeps only "sr" followed by at least one digit and nothing else: sr0 and sr12 pass,
            // "sr" alone and "sr0p1" do not.
            if (name.size() > 2 && name.compare(0, 2, "sr") == 0 &&
                name.find_first_not_of("0123456789", 2) == std::string::npos) {
                names.push_back(name);
            }
        }
        ::closedir(folder);
    }
    // "drive name:" and the drives' names, separated by tabs.
    std::ifstream info(cdromInfo);
    // Every line starting with the label is read, so names from more than one such line are all
    // kept.
    for (std::string line; std::getline(info, line);) {
        const std::string label = "drive name:";
        if (line.compare(0, label.size(), label) != 0) {
            continue;
        }
        std::istringstream words(line.substr(label.size()));
        for (std::string name; words >> name;) {
            // Names with a slash, "." or ".." are skipped, so devFolder + "/" + name stays a
            // single entry of devFolder.
            if (name.find('/') == std::string::npos && name != "." && name != "..") {
                names.push_back(name);
            }
        }
    }
    std::vector<std::string> nodes;
    for (const std::string& name : names) {
        struct stat node {};
        // Only names whose node exists in devFolder are kept; a drive named in both sources gives
        // the same path twice, which unique removes after the sort.
        if (::stat((devFolder + "/" + name).c_str(), &node) == 0) {
            nodes.push_back(devFolder + "/" + name);
        }
    }
    std::sort(nodes.begin(), nodes.end(), DeviceLess);
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    return nodes;
}

// The last path component is taken as the sysfs block name: /dev/sr0 gives
// /sys/class/block/sr0/device/. A device string without a slash is used whole, since npos + 1
// wraps to 0.
RealCdDrive::RealCdDrive(std::string device) : device_(std::move(device)) {
    const auto slash = device_.rfind('/');
    const std::string sysfs = "/sys/class/block/" + device_.substr(slash + 1) + "/device/";
    std::string identity;
    // Missing or blank fields are left out, so a drive with vendor and model but no revision reads
    // "vendor model" with no stray space.
    for (const char* field : {"vendor", "model", "rev"}) {
        const std::string value = ReadLine(sysfs + field);
        if (!value.empty()) {
            identity += (identity.empty() ? "" : " ") + value;
        }
    }
    description_ = identity.empty() ? device_ : identity + " (" + device_ + ")";
}

RealCdDrive::~RealCdDrive() = default;

std::string RealCdDrive::Description() const {
    return description_;
}

void RealCdDrive::ForgetDisc() {
    toc_.reset();
    text_.reset();
    source_.reset();
}

CdDriveStatus RealCdDrive::Query() {
    // A source no track has read for this long is let go of; a job reads its tracks one after the
    // other.
    constexpr auto SourceIdle = std::chrono::seconds(2);
    // use_count() == 1 means no open stream shares the source, only this member; a source an open
    // stream still holds is kept however long it has been idle.
    if (source_ && source_.use_count() == 1 &&
        std::chrono::steady_clock::now() - source_->LastUsed() > SourceIdle) {
        source_.reset();
    }
    // O_NONBLOCK lets the open succeed with no disc or an open tray; the descriptor is closed
    // before every return below.
    const int fd = ::open(device_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // Any failed open also forgets the disc, so the next successful open starts from a full
        // status request.
        discSeen_ = false;
        ForgetDisc();
        switch (error) {
        case EACCES:
        case EPERM:
            return {
                CdState::NoPermission,
                FormatText(
                    Translate(
                        "RealCdDrive",
                        "нет доступа к %1: добавьте себя в группу cdrom (sudo adduser $USER cdrom) "
                        "и войдите в систему заново"),
                    {device_})};
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return {CdState::NoDevice,
                    FormatText(Translate("RealCdDrive", "устройства %1 больше нет"), {device_})};
        default:
            return {CdState::Unusable, FormatText(Translate("RealCdDrive", "%1 не открывается: %2"),
                                                  {device_, std::strerror(error)})};
        }
    }
    // A disc seen ready stays ready until the kernel says the medium changed (which a tray
    // opening, a disc taken out or put in all set): one request then, without asking the status.
    // The kernel keeps one such flag for every program that asks it, so another one (a second
    // window on the drive) may take a change first: every few queries ask the status instead,
    // which shows a tray left open or an empty drive whoever took the flag.
    if (discSeen_) {
        constexpr unsigned StatusEvery = 4;
        // The counter grows at each quick query: the 4th, 8th, 12th... ask CDROM_DRIVE_STATUS,
        // which must answer CDS_DISC_OK; the others ask CDROM_MEDIA_CHANGED, which must answer 0
        // (unchanged). Any other answer, an error included, falls through to the full check below.
        const bool askStatus = ++quickQueries_ % StatusEvery == 0;
        const int answer =
            ::ioctl(fd, askStatus ? CDROM_DRIVE_STATUS : CDROM_MEDIA_CHANGED, CDSL_CURRENT);
        if (answer == (askStatus ? CDS_DISC_OK : 0)) {
            ::close(fd);
            return {CdState::Ready, ""};
        }
        discSeen_ = false;
        ForgetDisc();
    }
    const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    // errno is kept now, before the next ioctl and close can overwrite it; it matters only when
    // status is negative.
    const int error = errno;
    // The flag is cleared as the disc is first seen, so that a later change shows in it.
    const int changed = status == CDS_DISC_OK ? ::ioctl(fd, CDROM_MEDIA_CHANGED, CDSL_CURRENT) : 0;
    ::close(fd);
    // A positive changed means the disc was swapped since the caches were filled, even though the
    // drive is ready now, so the caches go.
    if (status != CDS_DISC_OK || changed > 0) {
        ForgetDisc();
    }
    // Without the media-changed flag (changed < 0) the status is asked at every query.
    discSeen_ = status == CDS_DISC_OK && changed >= 0;
    switch (status) {
    case CDS_DISC_OK:
        return {CdState::Ready, ""};
    case CDS_TRAY_OPEN:
        return {CdState::TrayOpen, Translate("RealCdDrive", "лоток открыт")};
    case CDS_NO_DISC:
        return {CdState::NoDisc, Translate("RealCdDrive", "в приводе нет диска")};
    case CDS_DRIVE_NOT_READY:
        return {CdState::NotReady, Translate("RealCdDrive", "привод не готов (диск вставляется)")};
    default:
        // ENOTTY or EINVAL mean the node takes no CD-ROM ioctls; another negative status is an
        // error from a drive; any non-negative value not handled above means the drive cannot
        // tell.
        if (status < 0 && (error == ENOTTY || error == EINVAL)) {
            return {CdState::Unusable,
                    FormatText(Translate("RealCdDrive", "%1 — не привод CD"), {device_})};
        }
        if (status < 0) {
            return {CdState::Unusable,
                    FormatText(Translate("RealCdDrive", "привод не отвечает: %1"),
                               {std::strerror(error)})};
        }
        return {CdState::NotReady,
                Translate("RealCdDrive", "привод не может сказать, есть ли в нём диск")};
    }
}

// Query runs first, so a cached toc_ is returned only while the disc is ready, and a change
// forgets it before LoadToc reads again.
const CdToc* RealCdDrive::Toc() {
    return Query().state == CdState::Ready ? LoadToc() : nullptr;
}

const CdToc* RealCdDrive::LoadToc() {
    if (!toc_) {
        // A libcdio handle opened for this read alone; if the open or the read fails, toc_ stays
        // empty and the next call tries again.
        OwnedCdio cdio(cdio_open(device_.c_str(), DRIVER_LINUX));
        if (cdio) {
            toc_ = CdToc::Read(cdio.get(), std::nullopt);
        }
    }
    return toc_ ? &*toc_ : nullptr;
}

bool RealCdDrive::IsReady() {
    return Query().state == CdState::Ready;
}

bool RealCdDrive::DoorIsOpen() {
    return Query().state == CdState::TrayOpen;
}

CdDriveStatus RealCdDrive::Status() {
    CdDriveStatus status = Query();
    // Only a ready drive goes on to ReadyStatus, which may read the TOC; every other state is
    // returned as Query gave it.
    return status.state == CdState::Ready ? ReadyStatus() : status;
}

CdDriveStatus RealCdDrive::ReadyStatus() {
    const CdDriveStatus status{CdState::Ready, ""};
    const CdToc* toc = LoadToc();
    if (toc == nullptr) {
        return {CdState::NotAudio, Translate("RealCdDrive", "у диска нет читаемого оглавления")};
    }
    // One track with an audio entry is enough; a TOC of data tracks only, or of zero tracks, gives
    // NotAudio.
    for (DWORD track = 0; track < toc->Count(); ++track) {
        if (toc->Audio(track) != nullptr) {
            return status;
        }
    }
    return {CdState::NotAudio, Translate("RealCdDrive", "на диске нет звуковых дорожек")};
}

bool RealCdDrive::Eject() {
    // The kernel ejects only a drive no one else holds open.
    if (source_ && source_.use_count() == 1) {
        source_.reset();
    }
    const int fd = ::open(device_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ejected = ::ioctl(fd, CDROMEJECT, 0) == 0;
    ::close(fd);
    // Whether or not the tray opened, the disc is forgotten, so the next Query asks the full
    // status.
    discSeen_ = false;
    ForgetDisc();
    return ejected;
}

DWORD RealCdDrive::TrackCount() {
    const CdToc* toc = Toc();
    // CdFailure when Toc() is null: no ready disc, or no readable TOC.
    return toc ? toc->Count() : CdFailure;
}

DWORD RealCdDrive::TrackLength(DWORD track) {
    const CdToc* toc = Toc();
    return toc ? toc->Length(track) : CdFailure;
}

std::unique_ptr<CdTrackStream> RealCdDrive::OpenTrack(DWORD track) {
    // Cleared first so that OpenFailure() tells only of this call; it stays empty when Toc()
    // fails, the drive's status telling why.
    openFailure_.clear();
    const CdToc* toc = Toc();
    if (!toc) {
        // The drive's state says why (no disc, an open tray...).
        return nullptr;
    }
    const CdTocTrack* audio = toc->Audio(track);
    if (!audio) {
        // A null Audio() for an index below Count() is a data track; at or above Count() the track
        // does not exist.
        openFailure_ = track < toc->Count()
                           ? Translate("RealCdDrive", "это дорожка данных")
                           : Translate("RealCdDrive", "такой дорожки на диске нет");
        return nullptr;
    }
    // One source for all the tracks: opening it reads the TOC and a sector of the first track.
    if (!source_) {
        OwnedCdio cdio(cdio_open(device_.c_str(), DRIVER_LINUX));
        if (!cdio) {
            openFailure_ =
                FormatText(Translate("RealCdDrive", "libcdio не открывает %1"), {device_});
            return nullptr;
        }
        source_ = ParanoiaTrackStream::Source::Open(std::move(cdio), false);
        if (!source_) {
            openFailure_ = FormatText(
                Translate("RealCdDrive", "libcdio-paranoia не открывает %1 для чтения звука"),
                {device_});
            return nullptr;
        }
    }
    // Each stream shares source_, so later tracks of the disc reuse it until Query finds it idle,
    // or Eject or ForgetDisc lets it go.
    std::unique_ptr<CdTrackStream> stream = ParanoiaTrackStream::Open(source_, *audio);
    if (!stream) {
        openFailure_ = Translate("RealCdDrive", "libcdio-paranoia не начинает чтение дорожки");
    }
    return stream;
}

CdDiscText RealCdDrive::DiscText() {
    // Toc() runs Query first, so cached text is never returned for a disc that has gone or
    // changed.
    return Toc() == nullptr ? CdDiscText{} : LoadText();
}

CdDiscText RealCdDrive::LoadText() {
    if (!text_) {
        OwnedCdio cdio(cdio_open(device_.c_str(), DRIVER_LINUX));
        if (!cdio) {
            return {};
        }
        // A failed libcdio open caches nothing and returns empty text, so it is tried again on the
        // next call; otherwise whatever ReadCdioText gives, empty or not, is kept for the disc.
        text_ = ReadCdioText(cdio.get(), false);
    }
    return *text_;
}

CdDriveSurvey RealCdDrive::Survey() {
    CdDriveSurvey survey;
    survey.status = Query();
    // doorOpen is set from the query before the early return, so a survey of an open tray reports
    // it without touching the disc.
    survey.state.doorOpen = survey.status.state == CdState::TrayOpen;
    if (survey.status.state != CdState::Ready) {
        return survey;
    }
    // ReadyStatus loads the TOC when it is not known, which is why toc_ is tested only afterwards;
    // it stays empty only for a disc without a readable TOC, which is reported ready and nothing
    // more.
    survey.status = ReadyStatus();
    if (toc_) {
        survey.state = toc_->State();
        survey.layout = toc_->Layout();
        survey.text = LoadText();
    } else {
        survey.state.ready = true;
    }
    return survey;
}

CdDriveState RealCdDrive::StateAtOpen() {
    // Uses the cached TOC alone and asks the drive nothing; an unread or forgotten disc gives a
    // default state.
    return toc_ ? toc_->State() : CdDriveState{};
}

std::optional<CdDiscLayout> RealCdDrive::Layout() {
    const CdToc* toc = Toc();
    if (!toc) {
        return std::nullopt;
    }
    return toc->Layout();
}

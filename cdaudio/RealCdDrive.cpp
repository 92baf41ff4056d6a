#include "cdaudio/RealCdDrive.h"

#include "cdaudio/SectorTrackStream.h"

#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

struct CdioCloser {
    void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};
struct DriveCloser {
    void operator()(cdrom_drive_t* drive) const { cdio_cddap_close_no_free_cdio(drive); }
};
struct ParanoiaCloser {
    void operator()(cdrom_paranoia_t* paranoia) const { cdio_paranoia_free(paranoia); }
};

// Reads a track through paranoia: full checking, but a sector that cannot be read after the
// retries is skipped rather than retried forever.
class ParanoiaTrackStream : public SectorTrackStream {
  public:
    static std::unique_ptr<ParanoiaTrackStream> Open(const std::string& device,
                                                     const CdTocTrack& track) {
        std::unique_ptr<CdIo_t, CdioCloser> cdio(cdio_open(device.c_str(), DRIVER_LINUX));
        if (!cdio) {
            return nullptr;
        }
        std::unique_ptr<cdrom_drive_t, DriveCloser> drive(
            cdio_cddap_identify_cdio(cdio.get(), CDDA_MESSAGE_FORGETIT, nullptr));
        if (!drive) {
            return nullptr;
        }
        cdio_cddap_verbose_set(drive.get(), CDDA_MESSAGE_FORGETIT, CDDA_MESSAGE_FORGETIT);
        if (cdio_cddap_open(drive.get()) != 0) {
            return nullptr;
        }
        // Audio comes off the disc little-endian. Left unknown, paranoia guesses the order from
        // the samples and swaps noise-like audio into garbage.
        drive->bigendianp = 0;
        std::unique_ptr<cdrom_paranoia_t, ParanoiaCloser> paranoia(cdio_paranoia_init(drive.get()));
        if (!paranoia) {
            return nullptr;
        }
        cdio_paranoia_modeset(paranoia.get(), PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
        return std::make_unique<ParanoiaTrackStream>(track, std::move(cdio), std::move(drive),
                                                     std::move(paranoia));
    }

    ParanoiaTrackStream(const CdTocTrack& track, std::unique_ptr<CdIo_t, CdioCloser> cdio,
                        std::unique_ptr<cdrom_drive_t, DriveCloser> drive,
                        std::unique_ptr<cdrom_paranoia_t, ParanoiaCloser> paranoia)
        : SectorTrackStream(track.firstSector, track.sectors), cdio_(std::move(cdio)),
          drive_(std::move(drive)), paranoia_(std::move(paranoia)), nextSector_(track.firstSector) {
        cdio_paranoia_seek(paranoia_.get(), track.firstSector, SEEK_SET);
    }

    ~ParanoiaTrackStream() override {
        // Paranoia before the drive before libcdio's handle.
        paranoia_.reset();
        drive_.reset();
        cdio_.reset();
    }

  protected:
    bool ReadSectors(int32_t sector, uint32_t count, uint8_t* buffer) override {
        if (sector != nextSector_) {
            cdio_paranoia_seek(paranoia_.get(), sector, SEEK_SET);
            nextSector_ = sector;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const int16_t* samples = cdio_paranoia_read(paranoia_.get(), nullptr);
            if (samples == nullptr) {
                nextSector_ = -1;
                return false;
            }
            uint8_t* out = buffer + size_t{i} * CdSectorBytes;
            std::memcpy(out, samples, CdSectorBytes);
            if constexpr (std::endian::native == std::endian::big) {
                for (size_t b = 0; b + 1 < CdSectorBytes; b += 2) {
                    std::swap(out[b], out[b + 1]);
                }
            }
            ++nextSector_;
        }
        return true;
    }

  private:
    std::unique_ptr<CdIo_t, CdioCloser> cdio_;
    std::unique_ptr<cdrom_drive_t, DriveCloser> drive_;
    std::unique_ptr<cdrom_paranoia_t, ParanoiaCloser> paranoia_;
    int64_t nextSector_;
};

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
    const auto digitsAt = [](const std::string& s) {
        auto i = s.size();
        while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') {
            --i;
        }
        return i;
    };
    const auto da = digitsAt(a);
    const auto db = digitsAt(b);
    if (a.compare(0, da, b, 0, db) != 0 || da == a.size() || db == b.size()) {
        return a < b;
    }
    return std::stoul(a.substr(da)) < std::stoul(b.substr(db));
}

} // namespace

std::vector<std::unique_ptr<RealCdDrive>> RealCdDrive::Enumerate() {
    std::vector<std::string> devices;
    if (char** list = cdio_get_devices(DRIVER_LINUX)) {
        for (char** device = list; *device != nullptr; ++device) {
            char resolved[PATH_MAX];
            devices.push_back(::realpath(*device, resolved) ? resolved : *device);
        }
        cdio_free_device_list(list);
    }
    std::sort(devices.begin(), devices.end(), DeviceLess);
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    std::vector<std::unique_ptr<RealCdDrive>> drives;
    for (const auto& device : devices) {
        drives.push_back(std::make_unique<RealCdDrive>(device));
    }
    return drives;
}

RealCdDrive::RealCdDrive(std::string device) : device_(std::move(device)) {
    const auto slash = device_.rfind('/');
    const std::string sysfs = "/sys/class/block/" + device_.substr(slash + 1) + "/device/";
    std::string identity;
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

RealCdDrive::Status RealCdDrive::Query() {
    const int fd = ::open(device_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        toc_.reset();
        return Status::Unknown;
    }
    const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    const bool changed = ::ioctl(fd, CDROM_MEDIA_CHANGED, CDSL_CURRENT) > 0;
    ::close(fd);
    if (status != CDS_DISC_OK || changed) {
        toc_.reset();
    }
    switch (status) {
    case CDS_DISC_OK:
        return Status::Ready;
    case CDS_TRAY_OPEN:
        return Status::TrayOpen;
    case CDS_NO_DISC:
    case CDS_DRIVE_NOT_READY:
        return Status::NoDisc;
    default:
        return Status::Unknown;
    }
}

const CdToc* RealCdDrive::Toc() {
    if (Query() != Status::Ready) {
        return nullptr;
    }
    if (!toc_) {
        std::unique_ptr<CdIo_t, CdioCloser> cdio(cdio_open(device_.c_str(), DRIVER_LINUX));
        if (cdio) {
            toc_ = CdToc::Read(cdio.get(), std::nullopt);
        }
    }
    return toc_ ? &*toc_ : nullptr;
}

bool RealCdDrive::IsReady() {
    return Query() == Status::Ready;
}

bool RealCdDrive::DoorIsOpen() {
    return Query() == Status::TrayOpen;
}

DWORD RealCdDrive::TrackCount() {
    const CdToc* toc = Toc();
    return toc ? toc->Count() : CdFailure;
}

DWORD RealCdDrive::TrackLength(DWORD track) {
    const CdToc* toc = Toc();
    return toc ? toc->Length(track) : CdFailure;
}

std::unique_ptr<CdTrackStream> RealCdDrive::OpenTrack(DWORD track) {
    const CdToc* toc = Toc();
    const CdTocTrack* audio = toc ? toc->Audio(track) : nullptr;
    if (!audio) {
        return nullptr;
    }
    return ParanoiaTrackStream::Open(device_, *audio);
}

CdDriveState RealCdDrive::StateAtOpen() {
    return toc_ ? toc_->State() : CdDriveState{};
}

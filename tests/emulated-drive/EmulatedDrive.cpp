// An emulated CD drive for the tests, preloaded into a program (LD_PRELOAD). It makes device
// nodes exist that answer the system calls a program makes on a CD drive (open, the stat family,
// access, ioctl with the kernel's CD-ROM and SCSI pass-through requests) from a CUE/BIN image,
// so that libcdio's Linux driver, libcdio-paranoia and the program's own device code run
// unmodified. It adds the drive to where the program looks for drives (the device node itself,
// /sys/class/block and the drive's vendor/model/revision there) and models the timing (spin-up,
// seek, read speed) and the faults of a real drive. See the README's test section for the
// configuration (VOZODAZ_EMULATED_DRIVES, VOZODAZ_EMULATED_DRIVE_CONTROL,
// VOZODAZ_EMULATED_DRIVE_LOG, VOZODAZ_EMULATED_DRIVE_STATS).
//
// Only a test tool: never installed, never linked into the programs.

#include "tests/emulated-drive/EmulatedDriveConfig.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <iterator>
#include <linux/cdrom.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The C library's functions that this library stands in for. dlsym takes the loader's lock, and
// a thread that loads a library holds that lock while the library's constructors run; those may
// open files, and so wait for the emulator's lock. A dlsym made under the emulator's lock (the
// first log line, the first read of the control file) then waits for ever. So every function is
// looked up once when this library is loaded, before the program starts its threads; only a call
// made before that (another library's constructor) looks its function up itself.
constexpr const char* RealNames[] = {
    "access",  "close",     "closedir", "fopen",   "fopen64", "fstat",  "fstat64",
    "fstatat", "fstatat64", "ioctl",    "lstat",   "lstat64", "open",   "open64",
    "openat",  "openat64",  "opendir",  "readdir", "stat",    "stat64", "statx"};
void* RealFunctions[std::size(RealNames)] = {};

__attribute__((constructor)) void FindRealFunctions() {
    for (size_t i = 0; i < std::size(RealNames); ++i)
        RealFunctions[i] = ::dlsym(RTLD_NEXT, RealNames[i]);
}

template <typename F> F Next(const char* name) {
    for (size_t i = 0; i < std::size(RealNames); ++i)
        if (RealFunctions[i] != nullptr && std::strcmp(name, RealNames[i]) == 0)
            return reinterpret_cast<F>(RealFunctions[i]);
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
#define REAL(name) static const auto real_##name = Next<decltype(&::name)>(#name)

constexpr uint32_t SectorBytes = 2352;
constexpr uint8_t NotReady = 0x02, MediumError = 0x03, IllegalRequest = 0x05, UnitAttention = 0x06;

struct Sense {
    uint8_t key = 0, asc = 0, ascq = 0;
    bool infoValid = false;
    uint32_t info = 0;
};

// The outcome of one command: 0, or the errno the kernel gives and the sense the drive gave.
struct Outcome {
    int error = 0;
    Sense sense;
};

Outcome Fail(int error, uint8_t key, uint8_t asc, uint8_t ascq) {
    return {error, {key, asc, ascq, false, 0}};
}

struct Drive {
    EmulatedDriveConfig config;
    EmulatedDisc disc;    // the disc in the drive (or out of it on the open tray)
    bool hasDisc = false; // a disc is in the tray
    bool trayOpen = false;
    bool plugged = true;
    bool locked = false;
    bool mediaChanged = false;      // since the last CDROM_MEDIA_CHANGED
    int64_t lastChangeMs = 0;       // of the last media change, for the timed request
    Clock::time_point readyAt{};    // a disc going in is spinning up until then
    Clock::time_point lastAccess{}; // of the medium; the disc stops after idle
    bool spinning = false;
    int32_t head = 0;      // where the last read ended
    double speed = 0;      // current read speed, × (1× = 75 sectors a second)
    int pendingHangMs = 0; // the next ioctl takes this long
    int openCount = 0;
    std::map<size_t, int> scratchReads; // reads that failed, per scratch range
    std::mt19937 random{12345};
    Sense lastSense;
};

struct Emulator {
    std::mutex mutex;
    std::vector<std::unique_ptr<Drive>> drives;
    std::map<int, Drive*> handles;                          // open descriptors of emulated devices
    std::map<DIR*, std::vector<std::string>> blockListings; // /sys/class/block readers
    std::string controlPath;
    off_t controlRead = 0;
    std::string logPath;
    // How many times each request reached each drive ("/dev/sr0 CDROM_DRIVE_STATUS" → n), and
    // the file rewritten with them after every request.
    std::map<std::string, uint64_t> counts;
    std::string statsPath;
    int statsFd = -1;
};

Emulator& E();

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Log(const std::string& line) {
    Emulator& e = E();
    if (e.logPath.empty()) {
        return;
    }
    REAL(open);
    const int fd = real_open(e.logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const std::string text = line + "\n";
        [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
        RawClose(fd);
    }
}

// The name of a request as the kernel's headers spell it; unknown ones by number.
std::string RequestName(unsigned long request) {
    switch (request) {
#define NAME(request)                                                                              \
    case request:                                                                                  \
        return #request
        NAME(CDROM_GET_CAPABILITY);
        NAME(CDROM_DRIVE_STATUS);
        NAME(CDROM_DISC_STATUS);
        NAME(CDROM_MEDIA_CHANGED);
        NAME(CDROM_TIMED_MEDIA_CHANGE);
        NAME(CDROMREADTOCHDR);
        NAME(CDROMREADTOCENTRY);
        NAME(CDROMMULTISESSION);
        NAME(CDROMREADAUDIO);
        NAME(CDROMEJECT);
        NAME(CDROMCLOSETRAY);
        NAME(CDROM_LOCKDOOR);
        NAME(CDROM_SELECT_SPEED);
        NAME(CDROM_GET_MCN);
        NAME(CDROM_SEND_PACKET);
        NAME(SG_IO);
        NAME(SCSI_IOCTL_GET_IDLUN);
        NAME(SCSI_IOCTL_GET_BUS_NUMBER);
        NAME(SG_GET_VERSION_NUM);
#undef NAME
    default:
        return "ioctl " + std::to_string(request);
    }
}

// Counts one request to a drive ("open", an ioctl's name, "command N" for a SCSI command by
// operation code) and rewrites the statistics file: a line "DEVICE REQUEST COUNT" per request
// seen. Called with the lock held. The file's descriptor stays open while the program runs.
void Count(const Drive& d, const std::string& request) {
    Emulator& e = E();
    ++e.counts[d.config.device + " " + request];
    if (e.statsPath.empty()) {
        return;
    }
    std::string text;
    for (const auto& [what, count] : e.counts) {
        text += what + " " + std::to_string(count) + "\n";
    }
    // Opened once and written over in place: the text only grows, as the counts do.
    if (e.statsFd < 0) {
        REAL(open);
        e.statsFd = real_open(e.statsPath.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0644);
    }
    if (e.statsFd >= 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(e.statsFd, text.data(), text.size(), 0);
    }
}

void Sleep(int64_t ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void ChangeMedium(Drive& d) {
    d.mediaChanged = true;
    d.lastChangeMs = NowMs();
    d.spinning = false;
}

// A disc that goes in is not ready while it spins up.
void DiscGoesIn(Drive& d) {
    ChangeMedium(d);
    d.readyAt = Clock::now() + std::chrono::milliseconds(d.config.spinupMs);
    d.spinning = true;
    d.lastAccess = d.readyAt;
}

Drive* Find(const std::string& path) {
    for (auto& d : E().drives) {
        if (d->config.device == path) {
            return d.get();
        }
    }
    return nullptr;
}

// Runs the commands appended to the control file since the last call. Called with the lock held.
void ReadControl() {
    Emulator& e = E();
    if (e.controlPath.empty()) {
        return;
    }
    REAL(open);
    const int fd = real_open(e.controlPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::pread(fd, buffer, sizeof buffer, e.controlRead + off_t(text.size()))) > 0) {
        text.append(buffer, size_t(got));
    }
    RawClose(fd);
    const auto end = text.rfind('\n');
    if (end == std::string::npos) {
        return;
    }
    e.controlRead += off_t(end + 1);
    for (const auto& command : ParseControlLines(text.substr(0, end + 1))) {
        Drive* d = command.device.empty() ? (e.drives.empty() ? nullptr : e.drives[0].get())
                                          : Find(command.device);
        if (d == nullptr) {
            continue;
        }
        Log(d->config.device + " control " + command.verb + " " + command.argument);
        if (command.verb == "tray" && command.argument == "open") {
            if (!d->trayOpen) {
                d->trayOpen = true;
                ChangeMedium(*d);
            }
        } else if (command.verb == "tray" && command.argument == "close") {
            if (d->trayOpen) {
                d->trayOpen = false;
                if (d->hasDisc) {
                    DiscGoesIn(*d);
                }
            }
        } else if (command.verb == "unplug") {
            d->plugged = false;
        } else if (command.verb == "plug") {
            d->plugged = true;
        } else if (command.verb == "disc") {
            std::string why;
            if (command.argument.empty()) {
                d->hasDisc = false;
                ChangeMedium(*d);
            } else if (auto disc = LoadCueSheet(command.argument, why)) {
                d->disc = std::move(*disc);
                d->hasDisc = true;
                d->trayOpen = false;
                DiscGoesIn(*d);
            } else {
                Log(d->config.device + " control error: " + why);
            }
        } else if (command.verb == "hang") {
            d->pendingHangMs = std::atoi(command.argument.c_str());
        }
    }
}

Emulator& E() {
    static Emulator* emulator = [] {
        auto* e = new Emulator;
        if (const char* log = std::getenv("VOZODAZ_EMULATED_DRIVE_LOG")) {
            e->logPath = log;
        }
        if (const char* control = std::getenv("VOZODAZ_EMULATED_DRIVE_CONTROL")) {
            e->controlPath = control;
        }
        if (const char* stats = std::getenv("VOZODAZ_EMULATED_DRIVE_STATS")) {
            e->statsPath = stats;
        }
        const char* list = std::getenv("VOZODAZ_EMULATED_DRIVES");
        std::string why;
        for (auto& config : ParseEmulatedDrives(list ? list : "", why)) {
            auto d = std::make_unique<Drive>();
            d->config = config;
            d->speed = config.speed;
            d->pendingHangMs = config.hangMs;
            if (!config.image.empty()) {
                std::string discWhy;
                if (auto disc = LoadCueSheet(config.image, discWhy)) {
                    d->disc = std::move(*disc);
                    d->hasDisc = true;
                } else {
                    why += discWhy + "; ";
                }
            }
            e->drives.push_back(std::move(d));
        }
        if (!why.empty()) {
            std::fprintf(stderr, "emulated drive: %s\n", why.c_str());
        }
        return e;
    }();
    return *emulator;
}

bool MediumReady(const Drive& d) {
    return d.hasDisc && !d.trayOpen && Clock::now() >= d.readyAt;
}

// Why the medium cannot be read, or nothing.
std::optional<Outcome> NotReadyOutcome(const Drive& d) {
    if (d.trayOpen) {
        return Fail(ENOMEDIUM, NotReady, 0x3A, 0x02); // medium not present, tray open
    }
    if (!d.hasDisc) {
        return Fail(ENOMEDIUM, NotReady, 0x3A, 0x01); // medium not present, tray closed
    }
    if (Clock::now() < d.readyAt) {
        return Fail(EBUSY, NotReady, 0x04, 0x01); // becoming ready
    }
    return std::nullopt;
}

// The time the drive takes to bring the head to sector and read count sectors there; sleeps it
// without the lock.
void TakeTime(Drive& d, std::unique_lock<std::mutex>& lock, int32_t sector, uint32_t count) {
    const auto now = Clock::now();
    double ms = 0;
    if (!d.spinning || now - d.lastAccess > std::chrono::milliseconds(d.config.idleMs)) {
        ms += d.config.spinupMs;
        d.spinning = true;
    }
    const double total = std::max<double>(1, d.disc.leadOut);
    ms += d.config.seekMs * std::min(1.0, std::abs(double(sector) - d.head) / total);
    ms += 1000.0 * count / (75.0 * std::max(0.01, d.speed));
    d.head = sector + int32_t(count);
    d.lastAccess = now + std::chrono::microseconds(int64_t(ms * 1000));
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::microseconds(int64_t(ms * 1000)));
    lock.lock();
}

// Reads count sectors from sector on: audio only when audioOnly. Shifted by the jitter, failing
// where scratched.
Outcome ReadSectors(Drive& d, std::unique_lock<std::mutex>& lock, int32_t sector, uint32_t count,
                    bool audioOnly, uint8_t* out) {
    if (auto bad = NotReadyOutcome(d)) {
        return *bad;
    }
    if (sector < 0 || count > 1000 || int64_t(sector) + count > d.disc.leadOut) {
        return Fail(EIO, IllegalRequest, 0x21, 0x00); // logical block address out of range
    }
    for (uint32_t i = 0; i < count; ++i) {
        const EmulatedTrack* track = d.disc.TrackAt(sector + int32_t(i));
        if (audioOnly && (track == nullptr || track->data)) {
            return Fail(EIO, IllegalRequest, 0x64, 0x00); // illegal mode for this track
        }
    }
    Log(d.config.device + " read " + std::to_string(sector) + " " + std::to_string(count));
    TakeTime(d, lock, sector, count);
    // The state may have changed while the drive was busy.
    if (!d.plugged) {
        return {ENODEV, {}};
    }
    if (auto bad = NotReadyOutcome(d)) {
        return *bad;
    }
    for (size_t r = 0; r < d.config.scratches.size(); ++r) {
        const auto& s = d.config.scratches[r];
        const int32_t first = std::max(sector, s.first);
        const int32_t last = std::min(int32_t(sector + int32_t(count) - 1), s.last);
        if (first <= last && (s.times < 0 || d.scratchReads[r] < s.times)) {
            ++d.scratchReads[r];
            Outcome o = Fail(EIO, MediumError, 0x11, 0x00); // unrecovered read error
            o.sense.infoValid = true;
            o.sense.info = uint32_t(first);
            return o;
        }
    }
    int64_t shift = 0;
    // A drive finds the start of a track exactly (by its sub-channel index); anywhere else it
    // lands up to jitter samples off. Paranoia aligns each read on the verified audio before it,
    // so the reads after the first of a track may be off.
    if (d.config.jitter > 0 && !d.disc.TrackStarts(sector)) {
        shift = std::uniform_int_distribution<int>(-d.config.jitter, d.config.jitter)(d.random);
    }
    d.disc.Read(int64_t(sector) * SectorBytes + shift * 4, size_t(count) * SectorBytes, out);
    return {};
}

void PutBe(uint8_t* at, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        at[i] = uint8_t(value & 0xFF);
        value >>= 8;
    }
}

uint32_t GetBe(const uint8_t* at, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = value << 8 | at[i];
    }
    return value;
}

void PutAddress(uint8_t* at, int32_t lba, bool msf) {
    if (msf) {
        const int32_t f = lba + 150;
        at[0] = 0;
        at[1] = uint8_t(f / (75 * 60));
        at[2] = uint8_t(f / 75 % 60);
        at[3] = uint8_t(f % 75);
    } else {
        PutBe(at, uint32_t(lba), 4);
    }
}

// The answer to READ TOC/PMA/ATIP.
Outcome ReadToc(Drive& d, const uint8_t* cdb, std::vector<uint8_t>& reply) {
    if (auto bad = NotReadyOutcome(d)) {
        return *bad;
    }
    const bool msf = cdb[1] & 0x02;
    int format = cdb[2] & 0x0F;
    if (format == 0 && (cdb[9] >> 6) != 0) {
        format = cdb[9] >> 6;
    }
    const EmulatedDisc& disc = d.disc;
    const int first = disc.tracks.front().number;
    const int last = disc.tracks.back().number;
    reply.assign(4, 0);
    auto entry = [&](int number, uint8_t control, int32_t lba) {
        const size_t at = reply.size();
        reply.resize(at + 8);
        reply[at + 1] = uint8_t(0x10 | control);
        reply[at + 2] = uint8_t(number);
        PutAddress(&reply[at + 4], lba, msf);
    };
    switch (format) {
    case 0: { // the TOC
        const int from = cdb[6];
        for (const auto& t : disc.tracks) {
            if (t.number >= from) {
                entry(t.number, t.data ? 4 : 0, t.start);
            }
        }
        entry(0xAA, disc.tracks.back().data ? 4 : 0, disc.leadOut);
        reply[2] = uint8_t(first);
        reply[3] = uint8_t(last);
        break;
    }
    case 1: // session information: one session
        entry(first, disc.tracks.front().data ? 4 : 0, disc.tracks.front().start);
        reply[2] = reply[3] = 1;
        break;
    case 2: { // the full TOC, raw
        auto raw = [&](uint8_t point, uint8_t control, int32_t lba, uint8_t pmin) {
            const size_t at = reply.size();
            reply.resize(at + 11);
            reply[at] = 1;
            reply[at + 1] = uint8_t(0x10 | control);
            reply[at + 3] = point;
            if (pmin != 0xFF) {
                reply[at + 8] = pmin;
            } else {
                uint8_t a[4];
                PutAddress(a, lba, true);
                std::memcpy(&reply[at + 8], a + 1, 3);
            }
        };
        const uint8_t control = disc.tracks.front().data ? 4 : 0;
        raw(0xA0, control, 0, uint8_t(first));
        raw(0xA1, control, 0, uint8_t(last));
        raw(0xA2, control, disc.leadOut, 0xFF);
        for (const auto& t : disc.tracks) {
            raw(uint8_t(t.number), t.data ? 4 : 0, t.start, 0xFF);
        }
        reply[2] = reply[3] = 1;
        break;
    }
    case 5: // CD-TEXT
        reply.insert(reply.end(), disc.cdText.begin(), disc.cdText.end());
        break;
    default:
        return Fail(EIO, IllegalRequest, 0x24, 0x00); // invalid field in CDB
    }
    PutBe(&reply[0], reply.size() - 2, 2);
    return {};
}

// Runs one MMC command: a data-in command fills reply.
Outcome RunCommand(Drive& d, std::unique_lock<std::mutex>& lock, const uint8_t* cdb,
                   const uint8_t* dataOut, size_t dataOutBytes, std::vector<uint8_t>& reply) {
    reply.clear();
    const EmulatedDriveConfig& c = d.config;
    switch (cdb[0]) {
    case 0x00: // TEST UNIT READY
        if (auto bad = NotReadyOutcome(d)) {
            return *bad;
        }
        return {};
    case 0x03: { // REQUEST SENSE
        reply.assign(18, 0);
        reply[0] = 0x70;
        reply[2] = d.lastSense.key;
        reply[7] = 10;
        reply[12] = d.lastSense.asc;
        reply[13] = d.lastSense.ascq;
        return {};
    }
    case 0x12: { // INQUIRY
        reply.assign(36, ' ');
        reply[0] = 0x05; // CD/DVD device
        reply[1] = 0x80; // removable
        reply[2] = 0x05;
        reply[3] = 0x32;
        reply[4] = 31;
        reply[5] = reply[6] = reply[7] = 0;
        std::memcpy(&reply[8], c.vendor.data(), std::min<size_t>(8, c.vendor.size()));
        std::memcpy(&reply[16], c.model.data(), std::min<size_t>(16, c.model.size()));
        std::memcpy(&reply[32], c.revision.data(), std::min<size_t>(4, c.revision.size()));
        return {};
    }
    case 0x1B: // START STOP UNIT
        if (cdb[4] & 0x02) {
            const bool load = cdb[4] & 0x01;
            Log(c.device + (load ? " close" : " eject"));
            if (!load && d.locked) {
                return Fail(EIO, IllegalRequest, 0x53, 0x02); // medium removal prevented
            }
            if (load != !d.trayOpen) {
                d.trayOpen = !load;
                if (load && d.hasDisc) {
                    DiscGoesIn(d);
                } else {
                    ChangeMedium(d);
                }
            }
        }
        return {};
    case 0x1E: // PREVENT ALLOW MEDIUM REMOVAL
        d.locked = cdb[4] & 0x01;
        Log(c.device + (d.locked ? " lock" : " unlock"));
        return {};
    case 0x25: { // READ CAPACITY
        if (auto bad = NotReadyOutcome(d)) {
            return *bad;
        }
        reply.assign(8, 0);
        PutBe(&reply[0], uint32_t(d.disc.leadOut - 1), 4);
        PutBe(&reply[4], 2048, 4);
        return {};
    }
    case 0x43: // READ TOC/PMA/ATIP
        if (auto bad = NotReadyOutcome(d)) {
            return *bad;
        }
        TakeTime(d, lock, d.head, 0); // a stopped disc spins up first
        return ReadToc(d, cdb, reply);
    case 0x42: // READ SUB-CHANNEL: no MCN, no ISRC
        reply.assign(24, 0);
        reply[3] = 20;
        reply[4] = cdb[3];
        return {};
    case 0x46: // GET CONFIGURATION: a CD-ROM drive, a CD in it or not
        reply.assign(8, 0);
        PutBe(&reply[0], 4, 4);
        PutBe(&reply[6], MediumReady(d) ? 0x0008 : 0, 2);
        return {};
    case 0x4A: { // GET EVENT STATUS NOTIFICATION: media class
        reply.assign(8, 0);
        PutBe(&reply[0], 6, 2);
        reply[2] = 0x04;
        reply[3] = 0x10;
        reply[5] = uint8_t((d.trayOpen ? 0x01 : 0) | (d.hasDisc ? 0x02 : 0));
        return {};
    }
    case 0x51: { // READ DISC INFORMATION
        if (auto bad = NotReadyOutcome(d)) {
            return *bad;
        }
        reply.assign(34, 0);
        PutBe(&reply[0], 32, 2);
        reply[2] = 0x0E; // complete disc, complete last session
        reply[3] = uint8_t(d.disc.tracks.front().number);
        reply[4] = reply[9] = 1;
        reply[5] = reply[10] = uint8_t(d.disc.tracks.back().number);
        return {};
    }
    case 0x15: // MODE SELECT (6)
    case 0x55: // MODE SELECT (10)
        return {};
    case 0x1A:   // MODE SENSE (6)
    case 0x5A: { // MODE SENSE (10)
        const int page = cdb[2] & 0x3F;
        if (page != 0x2A && page != 0x3F) {
            return Fail(EIO, IllegalRequest, 0x24, 0x00);
        }
        const bool six = cdb[0] == 0x1A;
        const size_t header = six ? 4 : 8;
        reply.assign(header + 28, 0);
        uint8_t* p = &reply[header];
        p[0] = 0x2A;
        p[1] = 26;
        p[2] = 0x03; // reads CD-R, CD-RW
        p[4] = 0x01; // plays audio
        p[5] = 0x03; // CD-DA commands, accurate stream
        p[6] = 0x29; // lock, tray eject, tray loading mechanism
        PutBe(&p[8], uint32_t(c.speed * 176.4), 2);
        PutBe(&p[14], uint32_t(d.speed * 176.4), 2);
        if (six) {
            reply[0] = uint8_t(reply.size() - 1);
        } else {
            PutBe(&reply[0], reply.size() - 2, 2);
        }
        return {};
    }
    case 0xBB: { // SET CD SPEED
        const uint32_t kbs = GetBe(&cdb[2], 2);
        d.speed = kbs == 0xFFFF ? c.speed : std::clamp(kbs / 176.4, 1.0, c.speed);
        Log(c.device + " speed " + std::to_string(int(d.speed)));
        return {};
    }
    case 0xBE:   // READ CD
    case 0x28: { // READ (10)
        const int32_t sector = int32_t(GetBe(&cdb[2], 4));
        const bool readCd = cdb[0] == 0xBE;
        const uint32_t count = readCd ? GetBe(&cdb[6], 3) : GetBe(&cdb[7], 2);
        const int type = (cdb[1] >> 2) & 0x07;
        // An audio sector is its 2352 bytes whatever headers are asked for; sub-channel data
        // is not offered.
        if (readCd && cdb[10] != 0) {
            return Fail(EIO, IllegalRequest, 0x24, 0x00); // invalid field in CDB
        }
        std::vector<uint8_t> raw(size_t(count) * SectorBytes);
        Outcome o = ReadSectors(d, lock, sector, count, readCd && type == 1, raw.data());
        if (o.error != 0) {
            return o;
        }
        if (!readCd) { // user data of mode 1 sectors
            reply.resize(size_t(count) * 2048);
            for (uint32_t i = 0; i < count; ++i) {
                std::memcpy(&reply[size_t(i) * 2048], &raw[size_t(i) * SectorBytes + 16], 2048);
            }
        } else {
            reply = std::move(raw);
        }
        return {};
    }
    default:
        Log(c.device + " unknown command " + std::to_string(cdb[0]));
        (void)dataOut;
        (void)dataOutBytes;
        return Fail(EIO, IllegalRequest, 0x20, 0x00); // invalid command operation code
    }
}

void PutSense(const Sense& s, uint8_t* out, size_t room) {
    uint8_t sense[18] = {};
    sense[0] = uint8_t(0x70 | (s.infoValid ? 0x80 : 0));
    sense[2] = s.key;
    PutBe(&sense[3], s.info, 4);
    sense[7] = 10;
    sense[12] = s.asc;
    sense[13] = s.ascq;
    std::memcpy(out, sense, std::min(room, sizeof sense));
}

// An MMC command through CDROM_SEND_PACKET or SG_IO: the data in goes to buffer (at most room
// bytes); returns the outcome, with the sense kept for REQUEST SENSE.
Outcome Packet(Drive& d, std::unique_lock<std::mutex>& lock, const uint8_t* cdb, uint8_t* buffer,
               size_t room, bool dataIn, size_t& transferred) {
    Count(d, "command " + std::to_string(cdb[0]));
    std::vector<uint8_t> reply;
    Outcome o = RunCommand(d, lock, cdb, dataIn ? nullptr : buffer, dataIn ? 0 : room, reply);
    transferred = 0;
    if (o.error == 0 && dataIn && buffer != nullptr) {
        transferred = std::min(room, reply.size());
        std::memcpy(buffer, reply.data(), transferred);
    }
    d.lastSense = o.sense;
    if (o.error != 0 && o.sense.key != 0) {
        Log(d.config.device + " command " + std::to_string(cdb[0]) + " sense " +
            std::to_string(o.sense.key) + "/" + std::to_string(o.sense.asc) + "/" +
            std::to_string(o.sense.ascq));
    }
    return o;
}

int Errno(int error) {
    errno = error;
    return -1;
}

// The kernel's CD-ROM requests on an emulated drive.
// The drive's place among the drives: the minor number of its device node (sr0, sr1...) and the
// number of its SCSI host.
int DriveIndex(const Drive& d) {
    const auto& drives = E().drives;
    for (size_t i = 0; i < drives.size(); ++i) {
        if (drives[i].get() == &d) {
            return int(i);
        }
    }
    return 0;
}

int Ioctl(Drive& d, std::unique_lock<std::mutex>& lock, unsigned long request, void* arg) {
    if (d.pendingHangMs > 0) {
        const int ms = d.pendingHangMs;
        d.pendingHangMs = 0;
        Log(d.config.device + " hang " + std::to_string(ms));
        lock.unlock();
        Sleep(ms);
        lock.lock();
        ReadControl();
    }
    if (!d.plugged) {
        return Errno(ENODEV);
    }
    if (d.config.notCd) {
        return Errno(ENOTTY);
    }
    const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
    switch (request) {
    case CDROM_GET_CAPABILITY:
        return CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_SELECT_SPEED | CDC_MULTI_SESSION |
               CDC_MCN | (d.config.noMediaChanged ? 0 : CDC_MEDIA_CHANGED) | CDC_PLAY_AUDIO |
               CDC_RESET | CDC_DRIVE_STATUS | CDC_GENERIC_PACKET | CDC_CD_R | CDC_CD_RW;
    case CDROM_DRIVE_STATUS:
        if (d.trayOpen) {
            return CDS_TRAY_OPEN;
        }
        if (!d.hasDisc) {
            return CDS_NO_DISC;
        }
        return MediumReady(d) ? CDS_DISC_OK : CDS_DRIVE_NOT_READY;
    case CDROM_DISC_STATUS: {
        if (d.trayOpen) {
            return CDS_TRAY_OPEN;
        }
        if (!MediumReady(d)) {
            return d.hasDisc ? CDS_DRIVE_NOT_READY : CDS_NO_DISC;
        }
        bool audio = false, data = false;
        for (const auto& t : d.disc.tracks) {
            (t.data ? data : audio) = true;
        }
        return audio && data ? CDS_MIXED : data ? CDS_DATA_1 : CDS_AUDIO;
    }
    case CDROM_MEDIA_CHANGED: {
        if (d.config.noMediaChanged) {
            return Errno(ENOSYS);
        }
        const bool changed = d.mediaChanged;
        d.mediaChanged = false;
        return changed ? 1 : 0;
    }
    case CDROM_TIMED_MEDIA_CHANGE: {
        auto* info = static_cast<cdrom_timed_media_change_info*>(arg);
        info->media_flags = d.lastChangeMs > info->last_media_change ? MEDIA_CHANGED_FLAG : 0;
        info->last_media_change = d.lastChangeMs;
        return 0;
    }
    case CDROMREADTOCHDR:
    case CDROMREADTOCENTRY:
    case CDROMMULTISESSION: {
        if (auto bad = NotReadyOutcome(d)) {
            return Errno(bad->error);
        }
        TakeTime(d, lock, d.head, 0); // a stopped disc spins up first
        const auto& tracks = d.disc.tracks;
        if (request == CDROMREADTOCHDR) {
            auto* header = static_cast<cdrom_tochdr*>(arg);
            header->cdth_trk0 = uint8_t(tracks.front().number);
            header->cdth_trk1 = uint8_t(tracks.back().number);
            return 0;
        }
        auto put = [](cdrom_addr& addr, uint8_t format, int32_t lba) {
            if (format == CDROM_MSF) {
                addr.msf.minute = uint8_t((lba + 150) / (75 * 60));
                addr.msf.second = uint8_t((lba + 150) / 75 % 60);
                addr.msf.frame = uint8_t((lba + 150) % 75);
            } else {
                addr.lba = lba;
            }
        };
        if (request == CDROMMULTISESSION) {
            auto* ms = static_cast<cdrom_multisession*>(arg);
            put(ms->addr, ms->addr_format, 0);
            ms->xa_flag = 0;
            return 0;
        }
        auto* entry = static_cast<cdrom_tocentry*>(arg);
        if (entry->cdte_format != CDROM_MSF && entry->cdte_format != CDROM_LBA) {
            return Errno(EINVAL);
        }
        if (entry->cdte_track == CDROM_LEADOUT) {
            entry->cdte_adr = 1;
            entry->cdte_ctrl = tracks.back().data ? CDROM_DATA_TRACK : 0;
            entry->cdte_datamode = 0;
            put(entry->cdte_addr, entry->cdte_format, d.disc.leadOut);
            return 0;
        }
        for (const auto& t : tracks) {
            if (t.number == entry->cdte_track) {
                entry->cdte_adr = 1;
                entry->cdte_ctrl = t.data ? CDROM_DATA_TRACK : 0;
                entry->cdte_datamode = t.data ? 1 : 0;
                put(entry->cdte_addr, entry->cdte_format, t.start);
                return 0;
            }
        }
        return Errno(EINVAL);
    }
    case CDROMREADAUDIO: {
        auto* ra = static_cast<cdrom_read_audio*>(arg);
        int32_t sector = ra->addr.lba;
        if (ra->addr_format == CDROM_MSF) {
            sector =
                (ra->addr.msf.minute * 60 + ra->addr.msf.second) * 75 + ra->addr.msf.frame - 150;
        } else if (ra->addr_format != CDROM_LBA) {
            return Errno(EINVAL);
        }
        if (ra->nframes <= 0 || ra->nframes > 75) {
            return Errno(EINVAL);
        }
        Outcome o = ReadSectors(d, lock, sector, uint32_t(ra->nframes), true, ra->buf);
        d.lastSense = o.sense;
        return o.error == 0 ? 0 : Errno(o.error);
    }
    case CDROMEJECT:
        Log(d.config.device + " eject");
        if (d.locked || d.openCount > 1) {
            return Errno(EBUSY);
        }
        if (!d.trayOpen) {
            d.trayOpen = true;
            ChangeMedium(d);
        }
        return 0;
    case CDROMCLOSETRAY:
        Log(d.config.device + " close");
        if (d.trayOpen) {
            d.trayOpen = false;
            if (d.hasDisc) {
                DiscGoesIn(d);
            }
        }
        return 0;
    case CDROM_LOCKDOOR:
        d.locked = value != 0;
        Log(d.config.device + (d.locked ? " lock" : " unlock"));
        return 0;
    case CDROM_SELECT_SPEED:
        d.speed = value == 0 ? d.config.speed : std::clamp(double(value), 1.0, d.config.speed);
        Log(d.config.device + " speed " + std::to_string(int(d.speed)));
        return 0;
    case CDROM_GET_MCN:
        std::memset(arg, 0, sizeof(cdrom_mcn));
        return 0;
    case CDROM_SEND_PACKET: {
        auto* cgc = static_cast<cdrom_generic_command*>(arg);
        size_t got = 0;
        Outcome o = Packet(d, lock, cgc->cmd, cgc->buffer, cgc->buflen,
                           cgc->data_direction == CGC_DATA_READ, got);
        cgc->stat = o.error == 0 ? 0 : 2;
        if (o.error != 0 && cgc->sense != nullptr) {
            PutSense(o.sense, reinterpret_cast<uint8_t*>(cgc->sense), 18);
        }
        return o.error == 0 ? 0 : Errno(o.error);
    }
    case SG_IO: {
        auto* io = static_cast<sg_io_hdr_t*>(arg);
        if (io->interface_id != 'S' || io->cmdp == nullptr || io->iovec_count != 0) {
            return Errno(EINVAL);
        }
        size_t got = 0;
        Outcome o = Packet(d, lock, io->cmdp, static_cast<uint8_t*>(io->dxferp), io->dxfer_len,
                           io->dxfer_direction == SG_DXFER_FROM_DEV, got);
        if (o.error == ENODEV) {
            return Errno(ENODEV);
        }
        io->resid = int(io->dxfer_len - (io->dxfer_direction == SG_DXFER_FROM_DEV ? got : 0));
        io->duration = 0;
        io->host_status = 0;
        if (o.error == 0) {
            io->status = io->masked_status = 0;
            io->driver_status = 0;
            io->sb_len_wr = 0;
            io->info = 0;
        } else {
            io->status = 0x02; // CHECK CONDITION
            io->masked_status = 0x01;
            io->driver_status = 0x08; // DRIVER_SENSE
            io->info = SG_INFO_CHECK;
            io->sb_len_wr = uint8_t(std::min<size_t>(io->mx_sb_len, 18));
            if (io->sbp != nullptr) {
                PutSense(o.sense, io->sbp, io->sb_len_wr);
            }
        }
        return 0;
    }
    // As the kernel answers for a drive alone on its SCSI host (as each SATA port is): the host's
    // number is the bus number and the top byte of the id (target, LUN and channel 0 below it),
    // and the host's unique id follows.
    case SCSI_IOCTL_GET_IDLUN: {
        auto* idlun = static_cast<int*>(arg);
        idlun[0] = (DriveIndex(d) & 0xff) << 24;
        idlun[1] = DriveIndex(d) + 1;
        return 0;
    }
    case SCSI_IOCTL_GET_BUS_NUMBER:
        *static_cast<int*>(arg) = DriveIndex(d);
        return 0;
    case SG_GET_VERSION_NUM:
        *static_cast<int*>(arg) = 30527;
        return 0;
    default:
        Log(d.config.device + " unknown ioctl " + std::to_string(request));
        return Errno(ENOTTY);
    }
}

// Whether path names an emulated device; with the lock held, the control file read first.
Drive* Device(const char* path) {
    if (path == nullptr || E().drives.empty()) {
        return nullptr;
    }
    ReadControl();
    return Find(path);
}

// The sysfs files that name an emulated drive (/sys/class/block/srN/device/vendor, ...): the
// text, or nothing.
std::optional<std::string> SysfsText(const char* path) {
    if (path == nullptr) {
        return std::nullopt;
    }
    const std::string p = path;
    const std::string prefix = "/sys/class/block/";
    if (p.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    for (auto& d : E().drives) {
        const auto slash = d->config.device.rfind('/');
        const std::string base = prefix + d->config.device.substr(slash + 1) + "/device/";
        if (!d->plugged) {
            continue;
        }
        if (p == base + "vendor") {
            return d->config.vendor + "\n";
        }
        if (p == base + "model") {
            return d->config.model + "\n";
        }
        if (p == base + "rev") {
            return d->config.revision + "\n";
        }
    }
    return std::nullopt;
}

int TextDescriptor(const std::string& text) {
    const int fd = ::memfd_create("emulated-drive-sysfs", MFD_CLOEXEC);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
        ::lseek(fd, 0, SEEK_SET);
    }
    return fd;
}

void FillStat(const Drive& d, struct stat* st) {
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFBLK | 0660;
    // The kernel's SCSI CD devices: major 11, minor the drive's number.
    st->st_rdev = makedev(11, unsigned(DriveIndex(d)));
    st->st_dev = makedev(0, 5);
    st->st_nlink = 1;
    st->st_gid = 24; // cdrom
    st->st_blksize = 2048;
}

// open of a path: -2 when it is not ours, else the result.
int OpenDevice(const char* path, int flags) {
    std::unique_lock lock(E().mutex);
    if (auto text = SysfsText(path)) {
        return TextDescriptor(*text);
    }
    Drive* d = Device(path);
    if (d == nullptr) {
        return -2;
    }
    if (!d->plugged) {
        return Errno(ENOENT);
    }
    if (d->config.accessDenied) {
        return Errno(EACCES);
    }
    if (!d->config.notCd && !(flags & O_NONBLOCK) && !MediumReady(*d)) {
        return Errno(ENOMEDIUM);
    }
    REAL(open);
    const int fd = real_open("/dev/null", O_RDONLY | (flags & O_CLOEXEC));
    if (fd >= 0) {
        E().handles[fd] = d;
        ++d->openCount;
        Count(*d, "open");
    }
    return fd;
}

// stat of a path: -2 when it is not ours.
int StatDevice(const char* path, struct stat* st) {
    std::unique_lock lock(E().mutex);
    Drive* d = Device(path);
    if (d == nullptr) {
        return -2;
    }
    if (!d->plugged) {
        return Errno(ENOENT);
    }
    FillStat(*d, st);
    return 0;
}

Drive* Handle(int fd) {
    auto& handles = E().handles;
    const auto it = handles.find(fd);
    return it == handles.end() ? nullptr : it->second;
}

int ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = ModeOf(flags, args);
    va_end(args);
    const int ours = OpenDevice(path, flags);
    if (ours != -2) {
        return ours;
    }
    REAL(open);
    return real_open(path, flags, mode);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = ModeOf(flags, args);
    va_end(args);
    const int ours = OpenDevice(path, flags);
    if (ours != -2) {
        return ours;
    }
    REAL(open64);
    return real_open64(path, flags, mode);
}

__attribute__((visibility("default"))) int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = ModeOf(flags, args);
    va_end(args);
    if (path != nullptr && path[0] == '/') {
        const int ours = OpenDevice(path, flags);
        if (ours != -2) {
            return ours;
        }
    }
    REAL(openat);
    return real_openat(dir, path, flags, mode);
}

__attribute__((visibility("default"))) int openat64(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = ModeOf(flags, args);
    va_end(args);
    if (path != nullptr && path[0] == '/') {
        const int ours = OpenDevice(path, flags);
        if (ours != -2) {
            return ours;
        }
    }
    REAL(openat64);
    return real_openat64(dir, path, flags, mode);
}

__attribute__((visibility("default"))) FILE* fopen(const char* path, const char* mode) {
    {
        std::unique_lock lock(E().mutex);
        if (auto text = SysfsText(path)) {
            const int fd = TextDescriptor(*text);
            return fd < 0 ? nullptr : ::fdopen(fd, "r");
        }
    }
    REAL(fopen);
    return real_fopen(path, mode);
}

__attribute__((visibility("default"))) FILE* fopen64(const char* path, const char* mode) {
    {
        std::unique_lock lock(E().mutex);
        if (auto text = SysfsText(path)) {
            const int fd = TextDescriptor(*text);
            return fd < 0 ? nullptr : ::fdopen(fd, "r");
        }
    }
    REAL(fopen64);
    return real_fopen64(path, mode);
}

__attribute__((visibility("default"))) int close(int fd) {
    {
        std::unique_lock lock(E().mutex);
        if (Drive* d = Handle(fd)) {
            --d->openCount;
            E().handles.erase(fd);
        }
        if (fd == E().statsFd) {
            E().statsFd = -1; // the program closed it: opened again at the next count
        }
    }
    REAL(close);
    return real_close(fd);
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    {
        std::unique_lock lock(E().mutex);
        if (Drive* d = Handle(fd)) {
            ReadControl();
            Count(*d, RequestName(request));
            return Ioctl(*d, lock, request, arg);
        }
    }
    REAL(ioctl);
    return real_ioctl(fd, request, arg);
}

__attribute__((visibility("default"))) int access(const char* path, int how) {
    {
        std::unique_lock lock(E().mutex);
        if (Drive* d = Device(path)) {
            if (!d->plugged) {
                return Errno(ENOENT);
            }
            if (d->config.accessDenied && how != F_OK) {
                return Errno(EACCES);
            }
            return 0;
        }
    }
    REAL(access);
    return real_access(path, how);
}

__attribute__((visibility("default"))) int stat(const char* path, struct stat* st) {
    const int ours = StatDevice(path, st);
    if (ours != -2) {
        return ours;
    }
    REAL(stat);
    return real_stat(path, st);
}

__attribute__((visibility("default"))) int lstat(const char* path, struct stat* st) {
    const int ours = StatDevice(path, st);
    if (ours != -2) {
        return ours;
    }
    REAL(lstat);
    return real_lstat(path, st);
}

__attribute__((visibility("default"))) int stat64(const char* path, struct stat64* st) {
    const int ours = StatDevice(path, reinterpret_cast<struct stat*>(st));
    if (ours != -2) {
        return ours;
    }
    REAL(stat64);
    return real_stat64(path, st);
}

__attribute__((visibility("default"))) int lstat64(const char* path, struct stat64* st) {
    const int ours = StatDevice(path, reinterpret_cast<struct stat*>(st));
    if (ours != -2) {
        return ours;
    }
    REAL(lstat64);
    return real_lstat64(path, st);
}

__attribute__((visibility("default"))) int fstatat(int dir, const char* path, struct stat* st,
                                                   int flags) {
    if (path != nullptr && path[0] == '/') {
        const int ours = StatDevice(path, st);
        if (ours != -2) {
            return ours;
        }
    }
    REAL(fstatat);
    return real_fstatat(dir, path, st, flags);
}

__attribute__((visibility("default"))) int fstatat64(int dir, const char* path, struct stat64* st,
                                                     int flags) {
    if (path != nullptr && path[0] == '/') {
        const int ours = StatDevice(path, reinterpret_cast<struct stat*>(st));
        if (ours != -2) {
            return ours;
        }
    }
    REAL(fstatat64);
    return real_fstatat64(dir, path, st, flags);
}

__attribute__((visibility("default"))) int fstat(int fd, struct stat* st) {
    {
        std::unique_lock lock(E().mutex);
        if (Drive* d = Handle(fd)) {
            FillStat(*d, st);
            return 0;
        }
    }
    REAL(fstat);
    return real_fstat(fd, st);
}

__attribute__((visibility("default"))) int fstat64(int fd, struct stat64* st) {
    {
        std::unique_lock lock(E().mutex);
        if (Drive* d = Handle(fd)) {
            FillStat(*d, reinterpret_cast<struct stat*>(st));
            return 0;
        }
    }
    REAL(fstat64);
    return real_fstat64(fd, st);
}

// The stat calls of programs built against a C library before 2.33.
int __xstat(int version, const char* path, struct stat* st);
int __lxstat(int version, const char* path, struct stat* st);
int __fxstat(int version, int fd, struct stat* st);

__attribute__((visibility("default"))) int __xstat(int version, const char* path, struct stat* st) {
    const int ours = StatDevice(path, st);
    if (ours != -2) {
        return ours;
    }
    static const auto real = Next<int (*)(int, const char*, struct stat*)>("__xstat");
    return real(version, path, st);
}

__attribute__((visibility("default"))) int __lxstat(int version, const char* path,
                                                    struct stat* st) {
    const int ours = StatDevice(path, st);
    if (ours != -2) {
        return ours;
    }
    static const auto real = Next<int (*)(int, const char*, struct stat*)>("__lxstat");
    return real(version, path, st);
}

__attribute__((visibility("default"))) int __fxstat(int version, int fd, struct stat* st) {
    {
        std::unique_lock lock(E().mutex);
        if (Drive* d = Handle(fd)) {
            FillStat(*d, st);
            return 0;
        }
    }
    static const auto real = Next<int (*)(int, int, struct stat*)>("__fxstat");
    return real(version, fd, st);
}

__attribute__((visibility("default"))) int statx(int dir, const char* path, int flags,
                                                 unsigned int mask, struct statx* out) {
    if (path != nullptr && path[0] == '/') {
        struct stat st {};
        const int ours = StatDevice(path, &st);
        if (ours == -1) {
            return ours;
        }
        if (ours == 0) {
            std::memset(out, 0, sizeof *out);
            out->stx_mask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_GID;
            out->stx_mode = uint16_t(st.st_mode);
            out->stx_nlink = 1;
            out->stx_gid = st.st_gid;
            out->stx_blksize = 2048;
            out->stx_rdev_major = major(st.st_rdev);
            out->stx_rdev_minor = minor(st.st_rdev);
            return 0;
        }
    }
    REAL(statx);
    return real_statx(dir, path, flags, mask, out);
}

// /sys/class/block lists the emulated drives named like the kernel's (srN) after its own
// entries.
__attribute__((visibility("default"))) DIR* opendir(const char* path) {
    REAL(opendir);
    DIR* dir = real_opendir(path);
    if (dir != nullptr && path != nullptr &&
        (std::strcmp(path, "/sys/class/block") == 0 ||
         std::strcmp(path, "/sys/class/block/") == 0)) {
        std::unique_lock lock(E().mutex);
        ReadControl();
        std::vector<std::string> names;
        for (auto& d : E().drives) {
            if (d->plugged) {
                names.push_back(d->config.device.substr(d->config.device.rfind('/') + 1));
            }
        }
        if (!names.empty()) {
            E().blockListings[dir] = names;
        }
    }
    return dir;
}

__attribute__((visibility("default"))) struct dirent* readdir(DIR* dir) {
    REAL(readdir);
    const int saved = errno;
    struct dirent* entry = real_readdir(dir);
    if (entry != nullptr) {
        return entry;
    }
    std::unique_lock lock(E().mutex);
    auto it = E().blockListings.find(dir);
    if (it == E().blockListings.end() || it->second.empty()) {
        return nullptr;
    }
    thread_local struct dirent made;
    std::memset(&made, 0, sizeof made);
    std::snprintf(made.d_name, sizeof made.d_name, "%s", it->second.front().c_str());
    made.d_type = DT_LNK;
    made.d_reclen = sizeof made;
    it->second.erase(it->second.begin());
    errno = saved;
    return &made;
}

__attribute__((visibility("default"))) struct dirent64* readdir64(DIR* dir) {
    static_assert(sizeof(struct dirent) == sizeof(struct dirent64));
    return reinterpret_cast<struct dirent64*>(readdir(dir));
}

__attribute__((visibility("default"))) int closedir(DIR* dir) {
    {
        std::unique_lock lock(E().mutex);
        E().blockListings.erase(dir);
    }
    REAL(closedir);
    return real_closedir(dir);
}

} // extern "C"

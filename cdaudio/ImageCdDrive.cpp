#include "cdaudio/ImageCdDrive.h"

#include "cdaudio/CdioLog.h"
#include "cdaudio/CdioText.h"
#include "cdaudio/ParanoiaTrackStream.h"
#include "cdaudio/SectorTrackStream.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the image's sectors through libcdio, turning big-endian audio little-endian.
class ImageTrackStream : public SectorTrackStream {
  public:
    ImageTrackStream(CdIo_t* cdio, const CdTocTrack& track, bool bigEndian)
        : SectorTrackStream(track.firstSector, track.sectors), cdio_(cdio), bigEndian_(bigEndian) {}

  protected:
    bool ReadSectors(int32_t sector, uint32_t count, uint8_t* buffer) override {
        if (cdio_read_audio_sectors(cdio_, buffer, sector, count) != DRIVER_OP_SUCCESS) {
            return false;
        }
        if (bigEndian_) {
            const size_t bytes = size_t{count} * CdSectorBytes;
            for (size_t i = 0; i + 1 < bytes; i += 2) {
                std::swap(buffer[i], buffer[i + 1]);
            }
        }
        return true;
    }

  private:
    CdIo_t* cdio_;
    bool bigEndian_;
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Extension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    return Lower(path.substr(dot));
}

bool ReadText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return !in.bad();
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

// Size of a regular file, or -1.
int64_t RegularFileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return info.st_size;
}

// What identifies a file's present contents: size, modification time and inode.
std::string Fingerprint(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return path + ":none;";
    }
    return path + ":" + std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) +
           "." + std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ino) + ";";
}

// The folder of a file, as a full path with a trailing '/'.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved) != nullptr) {
        folder = resolved;
    }
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string Resolve(const std::string& folder, const std::string& name) {
    return !name.empty() && name[0] == '/' ? name : folder + name;
}

// The words of a cue sheet line: a double-quoted word may hold blanks.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        if (line[i] == '"') {
            const auto close = line.find('"', i + 1);
            const auto end = close == std::string::npos ? line.size() : close;
            words.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            const auto start = i;
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
                ++i;
            }
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

} // namespace

ImageCdDrive::TempFolder::~TempFolder() {
    for (const auto& file : files) {
        ::unlink(file.c_str());
    }
    ::rmdir(path.c_str());
}

ImageCdDrive::ImageCdDrive(std::string path, bool paranoia)
    : path_(std::move(path)), paranoia_(paranoia) {}

ImageCdDrive::~ImageCdDrive() = default;

std::string ImageCdDrive::Description() const {
    return "Disc image " + path_;
}

bool ImageCdDrive::IsReady() {
    return Open();
}

DWORD ImageCdDrive::TrackCount() {
    return Open() ? toc_->Count() : CdFailure;
}

DWORD ImageCdDrive::TrackLength(DWORD track) {
    return Open() ? toc_->Length(track) : CdFailure;
}

std::unique_ptr<CdTrackStream> ImageCdDrive::OpenTrack(DWORD track) {
    if (!Open()) {
        return nullptr;
    }
    const CdTocTrack* audio = toc_->Audio(track);
    if (!audio) {
        return nullptr;
    }
    if (paranoia_) {
        return ParanoiaTrackStream::Open(cdio_.get(), *audio, bigEndian_);
    }
    return std::make_unique<ImageTrackStream>(cdio_.get(), *audio, bigEndian_);
}

CdDriveState ImageCdDrive::StateAtOpen() {
    return toc_ ? toc_->State() : CdDriveState{};
}

CdDiscText ImageCdDrive::DiscText() {
    return Open() ? text_ : CdDiscText{};
}

std::optional<CdDiscLayout> ImageCdDrive::Layout() {
    if (!Open()) {
        return std::nullopt;
    }
    return toc_->Layout();
}

bool ImageCdDrive::Open() {
    if (toc_) {
        return true;
    }
    cdio_.reset();
    temp_.reset();
    sectorLimit_.reset();
    bigEndian_ = false;
    error_.clear();
    CdioLog::Clear();
    const std::string extension = Extension(path_);
    fingerprint_ = Fingerprint(path_);
    bool opened = false;
    if (RegularFileSize(path_) < 0) {
        error_ = "no such image file";
    } else if (extension == ".cue") {
        opened = OpenCue();
    } else if (extension == ".toc") {
        opened = OpenToc();
    } else if (extension == ".nrg") {
        opened = OpenNrg();
    } else {
        error_ = "not a disc image (.cue, .toc or .nrg)";
    }
    // libcdio has read the sheet and opened the data file while opening the image: the
    // stand-ins can go now, so a process that ends without closing the layer leaves nothing.
    temp_.reset();
    if (opened && !cdio_) {
        if (FailedBefore(fingerprint_)) {
            error_ = failedError_;
        } else {
            error_ = "libcdio cannot open the image";
            if (!CdioLog::LastError().empty()) {
                error_ += ": " + CdioLog::LastError();
            }
            failedFingerprint_ = fingerprint_;
            failedError_ = error_;
        }
        opened = false;
    }
    if (opened) {
        toc_ = CdToc::Read(cdio_.get(), sectorLimit_);
        if (!toc_) {
            error_ = "the image has no readable table of contents";
            opened = false;
        } else {
            text_ = ReadCdioText(cdio_.get(), true);
        }
    }
    if (!opened) {
        cdio_.reset();
        return false;
    }
    return true;
}

bool ImageCdDrive::FailedBefore(const std::string& fingerprint) const {
    return !failedFingerprint_.empty() && fingerprint == failedFingerprint_;
}

bool ImageCdDrive::MakeTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vozodaz-image-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot create a temporary folder";
        return false;
    }
    temp_ = std::make_unique<TempFolder>();
    temp_->path = pattern + "/";
    return true;
}

// libcdio reads "<cue sheet's base name>.bin" whatever the sheet's FILE line says. The sheet is
// therefore opened as image.cue in a folder of its own beside image.bin, both links to the real
// files, the BIN being the one the FILE line names (relative to the sheet's folder).
bool ImageCdDrive::OpenCue() {
    std::string text;
    if (!ReadText(path_, text)) {
        error_ = "cannot read the cue sheet";
        return false;
    }
    std::string binName;
    std::string binType;
    int files = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto words = Words(line);
        if (!words.empty() && Lower(words[0]) == "file") {
            ++files;
            binName = words.size() > 1 ? words[1] : std::string();
            binType = words.size() > 2 ? Lower(words[2]) : std::string();
        }
    }
    if (files != 1 || binName.empty()) {
        error_ = "a cue sheet must name exactly one BIN file";
        return false;
    }
    if (binType != "binary" && binType != "motorola") {
        error_ = "the cue sheet's file is not raw CD audio (BINARY or MOTOROLA)";
        return false;
    }
    bigEndian_ = binType == "motorola";
    const std::string bin = Resolve(FolderOf(path_), binName);
    const int64_t size = RegularFileSize(bin);
    if (size < 0) {
        error_ = "the BIN file " + bin + " is missing";
        return false;
    }
    sectorLimit_ = size / CdSectorBytes;
    fingerprint_ += Fingerprint(bin);
    if (FailedBefore(fingerprint_)) {
        return true;
    }
    if (!MakeTempFolder()) {
        return false;
    }
    const std::string cue = temp_->path + "image.cue";
    const std::string binLink = temp_->path + "image.bin";
    char realCue[PATH_MAX];
    if (::realpath(path_.c_str(), realCue) == nullptr || ::symlink(realCue, cue.c_str()) != 0) {
        error_ = "cannot link the cue sheet";
        return false;
    }
    temp_->files.push_back(cue);
    if (::symlink(bin.c_str(), binLink.c_str()) != 0) {
        error_ = "cannot link the BIN file";
        return false;
    }
    temp_->files.push_back(binLink);
    cdio_.reset(cdio_open_cue(cue.c_str()));
    return true;
}

// libcdio opens a TOC's files relative to the working directory, not to the TOC, and reads all
// audio from the first file at the sector's own address: the TOC is handed over with full paths,
// and a TOC spread over several files (or WAVE files with a header) is refused.
bool ImageCdDrive::OpenToc() {
    std::string text;
    if (!ReadText(path_, text)) {
        error_ = "cannot read the TOC file";
        return false;
    }
    const std::string folder = FolderOf(path_);
    std::string rewritten;
    std::string dataFile;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto words = Words(line);
        const std::string keyword = words.empty() ? std::string() : words[0];
        const auto open = line.find('"');
        const auto close = open == std::string::npos ? open : line.find('"', open + 1);
        if ((keyword == "FILE" || keyword == "AUDIOFILE" || keyword == "DATAFILE") &&
            close != std::string::npos) {
            const std::string file = Resolve(folder, line.substr(open + 1, close - open - 1));
            if (dataFile.empty()) {
                dataFile = file;
            } else if (file != dataFile) {
                error_ = "TOC images with more than one data file are not supported";
                return false;
            }
            line = line.substr(0, open + 1) + file + line.substr(close);
        }
        rewritten += line + "\n";
    }
    if (dataFile.empty()) {
        error_ = "the TOC names no data file";
        return false;
    }
    if (Extension(dataFile) == ".wav") {
        error_ = "TOC images over WAVE files are not supported";
        return false;
    }
    const int64_t size = RegularFileSize(dataFile);
    if (size < 0) {
        error_ = "the data file " + dataFile + " is missing";
        return false;
    }
    sectorLimit_ = size / CdSectorBytes;
    // Audio in a TOC image's data file is big-endian, as cdrdao defines it.
    bigEndian_ = true;
    fingerprint_ += Fingerprint(dataFile);
    if (FailedBefore(fingerprint_)) {
        return true;
    }
    if (!MakeTempFolder()) {
        return false;
    }
    const std::string toc = temp_->path + "image.toc";
    if (!WriteText(toc, rewritten)) {
        error_ = "cannot write the TOC with full paths";
        return false;
    }
    temp_->files.push_back(toc);
    cdio_.reset(cdio_open_cdrdao(toc.c_str()));
    return true;
}

bool ImageCdDrive::OpenNrg() {
    if (FailedBefore(fingerprint_)) {
        return true;
    }
    cdio_.reset(cdio_open_nrg(path_.c_str()));
    return true;
}

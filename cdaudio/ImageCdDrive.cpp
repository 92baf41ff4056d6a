#include "cdaudio/ImageCdDrive.h"

#include "cdaudio/CdToc.h"
#include "cdaudio/CdioLog.h"
#include "cdaudio/CdioText.h"
#include "cdaudio/NrgImage.h"
#include "cdaudio/ParanoiaTrackStream.h"
#include "cdaudio/SectorTrackStream.h"

#include <cdio/cdio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CdioCloser {
    void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};

// Folder of stand-in files (a cue sheet beside the BIN it names, a TOC with full paths), needed
// only while libcdio opens the image.
struct TempFolder {
    std::string path;
    std::vector<std::string> files;
    TempFolder() = default;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        for (const auto& file : files) {
            ::unlink(file.c_str());
        }
        if (!path.empty()) {
            ::rmdir(path.c_str());
        }
    }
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
// The track modes of cdrdao's TOC format.
bool TocTrackMode(const std::string& word) {
    static const char* const Modes[] = {"AUDIO",       "MODE0",          "MODE1",
                                        "MODE1_RAW",   "MODE2",          "MODE2_FORM1",
                                        "MODE2_FORM2", "MODE2_FORM_MIX", "MODE2_RAW"};
    for (const char* mode : Modes)
        if (word == mode)
            return true;
    return false;
}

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

// What identifies a file's present contents: size, modification time and inode.
std::string Fingerprint(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return path + ":none;";
    }
    return path + ":" + std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) +
           "." + std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ino) + ";";
}

} // namespace

// An open image: what its streams read from, and its table of contents.
struct ImageCdDrive::Image {
    std::unique_ptr<CdIo_t, CdioCloser> cdio;
    // A Nero image is read from the file directly, each track from its offset.
    int fd = -1;
    std::vector<uint64_t> offsets;
    bool bigEndian = false;
    // Sectors of image data the reads address (data file size / 2352), when known.
    std::optional<int64_t> sectorLimit;
    std::optional<CdToc> toc;
    CdDiscText text;
    std::unique_ptr<TempFolder> temp;

    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

namespace {

// Reads the image's sectors through libcdio, turning big-endian audio little-endian. Holds the
// image, so it reads on when the drive has moved on to a changed image.
class CdioTrackStream : public SectorTrackStream {
  public:
    CdioTrackStream(std::shared_ptr<const void> keep, CdIo_t* cdio, const CdTocTrack& track,
                    bool bigEndian)
        : SectorTrackStream(track.firstSector, track.sectors), keep_(std::move(keep)), cdio_(cdio),
          bigEndian_(bigEndian) {}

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
    std::shared_ptr<const void> keep_;
    CdIo_t* cdio_;
    bool bigEndian_;
};

// Reads a Nero image's track straight from the file.
class FileTrackStream : public SectorTrackStream {
  public:
    FileTrackStream(std::shared_ptr<const void> keep, int fd, uint64_t offset, uint32_t sectors)
        : SectorTrackStream(0, sectors), keep_(std::move(keep)), fd_(fd), offset_(offset) {}

  protected:
    bool ReadSectors(int32_t sector, uint32_t count, uint8_t* buffer) override {
        size_t left = size_t{count} * CdSectorBytes;
        auto at = static_cast<off_t>(offset_ + uint64_t(sector) * CdSectorBytes);
        while (left > 0) {
            const ssize_t got = ::pread(fd_, buffer, left, at);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            buffer += got;
            at += got;
            left -= static_cast<size_t>(got);
        }
        return true;
    }

  private:
    std::shared_ptr<const void> keep_;
    int fd_;
    uint64_t offset_;
};

// Creates the stand-in folder; null (with the error set) when it cannot.
std::unique_ptr<TempFolder> MakeTempFolder(std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vozodaz-image-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "cannot create a temporary folder";
        return nullptr;
    }
    auto folder = std::make_unique<TempFolder>();
    folder->path = pattern + "/";
    return folder;
}

} // namespace

ImageCdDrive::ImageCdDrive(std::string path, bool paranoia)
    : path_(std::move(path)), paranoia_(paranoia) {}

ImageCdDrive::~ImageCdDrive() = default;

std::string ImageCdDrive::Description() const {
    return "Disc image " + path_;
}

bool ImageCdDrive::IsReady() {
    return Check();
}

CdDriveStatus ImageCdDrive::Status() {
    // Just changed: the new image is opened at the next readiness question.
    if (checked_ && files_.empty()) {
        return {CdState::NotReady, error_};
    }
    if (Check()) {
        return {CdState::Ready, ""};
    }
    if (files_.empty()) {
        return {CdState::NotReady, error_};
    }
    return {CdState::Unusable, "the image cannot be used: " + error_};
}

std::optional<CdDiscLayout> ImageCdDrive::Layout() {
    if (!Check()) {
        return std::nullopt;
    }
    return image_->toc->Layout();
}

CdDiscText ImageCdDrive::DiscText() {
    return Check() ? image_->text : CdDiscText{};
}

DWORD ImageCdDrive::TrackCount() {
    return Check() ? image_->toc->Count() : CdFailure;
}

DWORD ImageCdDrive::TrackLength(DWORD track) {
    return Check() ? image_->toc->Length(track) : CdFailure;
}

std::unique_ptr<CdTrackStream> ImageCdDrive::OpenTrack(DWORD track) {
    if (!Check()) {
        return nullptr;
    }
    const CdTocTrack* audio = image_->toc->Audio(track);
    if (!audio) {
        return nullptr;
    }
    if (image_->fd >= 0) {
        return std::make_unique<FileTrackStream>(image_, image_->fd, image_->offsets[track],
                                                 audio->sectors);
    }
    if (paranoia_) {
        auto stream = ParanoiaTrackStream::Open(image_->cdio.get(), *audio, image_->bigEndian);
        if (stream) {
            stream->KeepAlive(image_);
        }
        return stream;
    }
    return std::make_unique<CdioTrackStream>(image_, image_->cdio.get(), *audio, image_->bigEndian);
}

CdDriveState ImageCdDrive::StateAtOpen() {
    return image_ ? image_->toc->State() : CdDriveState{};
}

bool ImageCdDrive::Check() {
    if (!checked_) {
        checked_ = true;
        Open();
        return image_ != nullptr;
    }
    std::string now;
    for (const auto& file : files_) {
        now += Fingerprint(file);
    }
    if (now == fingerprint_) {
        return image_ != nullptr;
    }
    if (image_) {
        // The image changed under an open disc: a disc change, seen as one answer "not ready".
        // The image is opened again at the next question.
        image_.reset();
        files_.clear();
        fingerprint_ = "changed";
        error_ = "the image file changed";
        return false;
    }
    Open();
    return image_ != nullptr;
}

std::vector<std::string> ImageCdDrive::Files() const {
    // The image file itself even before it was opened, and the files it names once it was.
    if (files_.empty())
        return {path_};
    return files_;
}

void ImageCdDrive::Watch(const std::string& file) {
    files_.push_back(file);
    fingerprint_ += Fingerprint(file);
}

void ImageCdDrive::Open() {
    image_.reset();
    files_.clear();
    fingerprint_.clear();
    error_.clear();
    CdioLog::Clear();
    Watch(path_);
    auto image = std::make_shared<Image>();
    const std::string extension = Extension(path_);
    if (RegularFileSize(path_) < 0) {
        error_ = "no such image file";
    } else if (extension == ".cue") {
        OpenCue(*image);
    } else if (extension == ".toc") {
        OpenToc(*image);
    } else if (extension == ".nrg") {
        OpenNrg(*image);
    } else {
        error_ = "not a disc image (.cue, .toc or .nrg)";
    }
    // libcdio has read the sheet and opened the data file while opening the image: the
    // stand-ins can go now, so a process that ends without closing the layer leaves nothing.
    const std::string standIn = image->temp ? image->temp->path + "image" + extension : "";
    image->temp.reset();
    if (!error_.empty()) {
        return;
    }
    if (image->cdio) {
        image->toc = CdToc::Read(image->cdio.get(), image->sectorLimit);
        if (!image->toc) {
            error_ = "the image has no readable table of contents";
            return;
        }
        image->text = ReadCdioText(image->cdio.get(), true);
    }
    if (!image->toc) {
        error_ = "libcdio cannot open the image";
        if (!CdioLog::LastError().empty()) {
            // libcdio names the stand-in it was given; the user knows the image by its own name.
            std::string message = CdioLog::LastError();
            for (auto at = standIn.empty() ? std::string::npos : message.find(standIn);
                 at != std::string::npos; at = message.find(standIn, at + path_.size())) {
                message.replace(at, standIn.size(), path_);
            }
            error_ += ": " + message;
        }
        return;
    }
    image_ = std::move(image);
}

// libcdio reads "<cue sheet's base name>.bin" whatever the sheet's FILE line says. The sheet is
// therefore opened as image.cue in a folder of its own beside image.bin, both links to the real
// files, the BIN being the one the FILE line names (relative to the sheet's folder).
void ImageCdDrive::OpenCue(Image& image) {
    std::string text;
    if (!ReadText(path_, text)) {
        error_ = "cannot read the cue sheet";
        return;
    }
    if (text.find('\0') != std::string::npos) {
        error_ = "the cue sheet is not text: it holds a zero byte";
        return;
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
        return;
    }
    if (binType != "binary" && binType != "motorola") {
        error_ = "the cue sheet's file is not raw CD audio (BINARY or MOTOROLA)";
        return;
    }
    image.bigEndian = binType == "motorola";
    const std::string bin = Resolve(FolderOf(path_), binName);
    // Watched from here on: a BIN that turns up later is a disc arriving.
    Watch(bin);
    const int64_t size = RegularFileSize(bin);
    if (size < 0) {
        error_ = "the BIN file " + bin + " is missing";
        return;
    }
    image.sectorLimit = size / CdSectorBytes;
    image.temp = MakeTempFolder(error_);
    if (!image.temp) {
        return;
    }
    const std::string cue = image.temp->path + "image.cue";
    const std::string binLink = image.temp->path + "image.bin";
    char realCue[PATH_MAX];
    if (::realpath(path_.c_str(), realCue) == nullptr || ::symlink(realCue, cue.c_str()) != 0) {
        error_ = "cannot link the cue sheet";
        return;
    }
    image.temp->files.push_back(cue);
    if (::symlink(bin.c_str(), binLink.c_str()) != 0) {
        error_ = "cannot link the BIN file";
        return;
    }
    image.temp->files.push_back(binLink);
    image.cdio.reset(cdio_open_cue(cue.c_str()));
}

// libcdio opens a TOC's files relative to the working directory, not to the TOC, and reads all
// audio from the first file at the sector's own address: the TOC is handed over with full paths,
// and a TOC spread over several files (or WAVE files with a header) is refused.
void ImageCdDrive::OpenToc(Image& image) {
    std::string text;
    if (!ReadText(path_, text)) {
        error_ = "cannot read the TOC file";
        return;
    }
    // libcdio reads lines as C strings, and divides by a sector size it never set for a TRACK
    // line without a mode: both are refused before it sees them.
    if (text.find('\0') != std::string::npos) {
        error_ = "the TOC file is not text: it holds a zero byte";
        return;
    }
    const std::string folder = FolderOf(path_);
    std::string rewritten;
    std::string dataFile;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto words = Words(line);
        const std::string keyword = words.empty() ? std::string() : words[0];
        if (keyword == "TRACK" && (words.size() < 2 || !TocTrackMode(words[1]))) {
            error_ = "a TRACK line of the TOC names no track mode it knows (AUDIO, MODE1...)";
            return;
        }
        const auto open = line.find('"');
        const auto close = open == std::string::npos ? open : line.find('"', open + 1);
        if ((keyword == "FILE" || keyword == "AUDIOFILE" || keyword == "DATAFILE") &&
            close != std::string::npos) {
            const std::string file = Resolve(folder, line.substr(open + 1, close - open - 1));
            if (dataFile.empty()) {
                dataFile = file;
            } else if (file != dataFile) {
                error_ = "TOC images with more than one data file are not supported";
                return;
            }
            line = line.substr(0, open + 1) + file + line.substr(close);
        }
        rewritten += line + "\n";
    }
    if (dataFile.empty()) {
        error_ = "the TOC names no data file";
        return;
    }
    if (Extension(dataFile) == ".wav") {
        error_ = "TOC images over WAVE files are not supported";
        return;
    }
    Watch(dataFile);
    const int64_t size = RegularFileSize(dataFile);
    if (size < 0) {
        error_ = "the data file " + dataFile + " is missing";
        return;
    }
    image.sectorLimit = size / CdSectorBytes;
    // Audio in a TOC image's data file is big-endian, as cdrdao defines it.
    image.bigEndian = true;
    image.temp = MakeTempFolder(error_);
    if (!image.temp) {
        return;
    }
    const std::string toc = image.temp->path + "image.toc";
    if (!WriteText(toc, rewritten)) {
        error_ = "cannot write the TOC with full paths";
        return;
    }
    image.temp->files.push_back(toc);
    image.cdio.reset(cdio_open_cdrdao(toc.c_str()));
}

// A Nero image is read by our own reader: libcdio never sees it.
void ImageCdDrive::OpenNrg(Image& image) {
    image.fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (image.fd < 0 || ::fstat(image.fd, &info) != 0) {
        error_ = std::string("cannot read the image: ") + std::strerror(errno);
        return;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    std::vector<uint8_t> tail(static_cast<size_t>(std::min(size, NrgTailLimit)));
    if (::pread(image.fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) !=
        static_cast<ssize_t>(tail.size())) {
        error_ = "cannot read the image's end";
        return;
    }
    const std::optional<NrgLayout> layout = ReadNrgLayout(size, tail, error_);
    if (!layout) {
        return;
    }
    // The image's data starts at the disc's first sector, so a track's offset gives its address.
    std::vector<CdTocTrack> tracks;
    int32_t leadOut = 0;
    for (const NrgTrack& track : layout->tracks) {
        const auto first = static_cast<int32_t>(track.offset / CdSectorBytes);
        tracks.push_back(CdTocTrack{first, track.sectors, track.audio});
        image.offsets.push_back(track.offset);
        leadOut = static_cast<int32_t>(first + int64_t{track.sectors});
    }
    image.toc = CdToc::FromTracks(std::move(tracks), layout->firstTrack, leadOut);
}

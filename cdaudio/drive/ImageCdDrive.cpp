#include "cdaudio/drive/ImageCdDrive.h"

#include "platform/SysUtils.h"
#include "cdaudio/drive/CdToc.h"
#include "cdaudio/drive/CdioLog.h"
#include "cdaudio/drive/DiscSheet.h"
#include "cdaudio/drive/NrgImage.h"
#include "cdaudio/drive/ParanoiaTrackStream.h"
#include "cdaudio/drive/SectorTrackStream.h"
#include "platform/Translate.h"

#include <cdio/cdio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CdioCloser {
    void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};

// Folder of stand-in files (a cue sheet we wrote beside a link to the data file), needed only
// while libcdio opens the image.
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

std::string Extension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    return LowerCase(path.substr(dot));
}

// Why a file named in an image (what: "the BIN file /x/disc.bin", already translated) cannot be
// read as one, or "" when it is a regular file. Asks only for the file's type: a pipe or a
// device is never opened (a read could wait for ever).
std::string NotAFile(const std::string& path, const std::string& what) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return FormatText(Translate("ImageCdDrive", "%1 отсутствует"), {what});
        }
        if (error == ELOOP) {
            return FormatText(
                Translate("ImageCdDrive", "%1 — петля символических ссылок, а не файл"), {what});
        }
        return FormatText(Translate("ImageCdDrive", "%1 недоступен: %2"),
                          {what, std::strerror(error)});
    }
    if (S_ISREG(info.st_mode)) {
        return {};
    }
    if (S_ISDIR(info.st_mode)) {
        return FormatText(Translate("ImageCdDrive", "%1 — папка, а не файл"), {what});
    }
    if (S_ISFIFO(info.st_mode)) {
        return FormatText(Translate("ImageCdDrive", "%1 — канал (FIFO), а не файл"), {what});
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return FormatText(Translate("ImageCdDrive", "%1 — устройство, а не файл"), {what});
    }
    return FormatText(Translate("ImageCdDrive", "%1 — не обычный файл"), {what});
}

// Opens a regular file for reading, never blocking on whatever took its place since it was
// looked at; -1 with the reason set when it cannot.
int OpenFile(const std::string& path, const std::string& what, std::string& reason) {
    if (reason = NotAFile(path, what); !reason.empty()) {
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        reason = FormatText(Translate("ImageCdDrive", "%1 не открывается: %2"),
                            {what, std::strerror(errno)});
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        reason = NotAFile(path, what);
        if (reason.empty()) {
            reason = FormatText(Translate("ImageCdDrive", "%1 — не обычный файл"), {what});
        }
        return -1;
    }
    return fd;
}

// Reads a sheet whole, at most SheetSizeLimit bytes of it; false with the reason when it cannot.
bool ReadSheet(const std::string& path, const std::string& what, std::string& text,
               std::string& reason) {
    const int fd = OpenFile(path, what, reason);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    ::fstat(fd, &info);
    const auto tooLong = [&] {
        reason = FormatText(
            Translate("ImageCdDrive", "%1 длиннее 1 МиБ (%2 байт): это не лист образа диска"),
            {what, std::to_string(info.st_size)});
        ::close(fd);
        return false;
    };
    if (static_cast<uint64_t>(info.st_size) > SheetSizeLimit) {
        return tooLong();
    }
    text.assign(static_cast<size_t>(info.st_size) + 1, '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            reason = FormatText(Translate("ImageCdDrive", "%1 не читается: %2"),
                                {what, std::strerror(errno)});
            ::close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
        if (got > SheetSizeLimit) {
            info.st_size = static_cast<off_t>(got);
            return tooLong();
        }
        if (got == text.size()) {
            text.resize(text.size() * 2);
        }
    }
    ::close(fd);
    text.resize(got);
    return true;
}

// The folder of a file, with a trailing '/'.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string Resolve(const std::string& folder, const std::string& name) {
    return !name.empty() && name[0] == '/' ? name : folder + name;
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
    // The data file, read directly: each track from its offset.
    int fd = -1;
    std::vector<uint64_t> offsets;
    bool bigEndian = false;
    // Reads through paranoia go through libcdio, opened on a cue sheet we wrote.
    std::unique_ptr<CdIo_t, CdioCloser> cdio;
    std::optional<CdToc> toc;
    CdDiscText text;

    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() {
        cdio.reset();
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

namespace {

// Reads a track straight from the image's data file, turning big-endian audio little-endian.
// Holds the image, so it reads on when the drive has moved on to a changed image.
class FileTrackStream : public SectorTrackStream {
  public:
    FileTrackStream(std::shared_ptr<const void> keep, int fd, uint64_t offset, uint32_t sectors,
                    bool bigEndian)
        : SectorTrackStream(0, sectors), keep_(std::move(keep)), fd_(fd), offset_(offset),
          bigEndian_(bigEndian) {}

  protected:
    bool ReadSectors(int32_t sector, uint32_t count, uint8_t* buffer) override {
        const size_t bytes = size_t{count} * CdSectorBytes;
        uint8_t* out = buffer;
        size_t left = bytes;
        auto at = static_cast<off_t>(offset_ + uint64_t(sector) * CdSectorBytes);
        while (left > 0) {
            const ssize_t got = ::pread(fd_, out, left, at);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            out += got;
            at += got;
            left -= static_cast<size_t>(got);
        }
        if (bigEndian_) {
            for (size_t i = 0; i + 1 < bytes; i += 2) {
                std::swap(buffer[i], buffer[i + 1]);
            }
        }
        return true;
    }

  private:
    std::shared_ptr<const void> keep_;
    int fd_;
    uint64_t offset_;
    bool bigEndian_;
};

// Creates the stand-in folder in TMPDIR, or in /tmp when that cannot hold it; null (with the
// reason set) when neither can.
std::unique_ptr<TempFolder> MakeTempFolder(std::string& reason) {
    const char* tmp = std::getenv("TMPDIR");
    std::vector<std::string> places;
    if (tmp && *tmp) {
        places.emplace_back(tmp);
    }
    places.emplace_back("/tmp");
    int error = 0;
    for (const std::string& place : places) {
        std::string pattern = place + "/vozodaz-image-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            auto folder = std::make_unique<TempFolder>();
            folder->path = pattern + "/";
            return folder;
        }
        error = errno;
    }
    reason = FormatText(Translate("ImageCdDrive", "не удаётся создать временную папку в /tmp: %1"),
                        {std::strerror(error)});
    return nullptr;
}

} // namespace

ImageCdDrive::ImageCdDrive(std::string path, bool paranoia)
    : path_(std::move(path)), paranoia_(paranoia) {}

ImageCdDrive::~ImageCdDrive() = default;

std::string ImageCdDrive::Description() const {
    return FormatText(Translate("ImageCdDrive", "Образ диска %1"), {path_});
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
    return {CdState::Unusable,
            FormatText(Translate("ImageCdDrive", "образ нельзя использовать: %1"), {error_})};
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
    if (image_->cdio) {
        auto stream = ParanoiaTrackStream::Open(image_->cdio.get(), *audio, image_->bigEndian);
        if (stream) {
            stream->KeepAlive(image_);
        }
        return stream;
    }
    return std::make_unique<FileTrackStream>(image_, image_->fd, image_->offsets[track],
                                             audio->sectors, image_->bigEndian);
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
        error_ = Translate("ImageCdDrive", "файл образа изменился");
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
    Watch(path_);
    auto image = std::make_shared<Image>();
    const std::string extension = Extension(path_);
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        error_ = Translate("ImageCdDrive", "нет такого файла образа");
    } else if (extension == ".cue" || extension == ".toc") {
        OpenSheet(*image, extension == ".toc");
    } else if (extension == ".nrg") {
        OpenNrg(*image);
    } else {
        error_ = Translate("ImageCdDrive", "не образ диска (.cue, .toc или .nrg)");
    }
    if (!error_.empty()) {
        return;
    }
    image_ = std::move(image);
}

// A cue sheet or TOC is read by our own reader; its data file is then read directly, or through
// paranoia over libcdio opened on a cue sheet we write from what our reader accepted. libcdio's
// own sheet parsers never see a sheet of the user's.
void ImageCdDrive::OpenSheet(Image& image, bool toc) {
    std::string text;
    const std::string sheetName =
        toc ? FormatText(Translate("ImageCdDrive", "лист TOC %1"), {path_})
            : FormatText(Translate("ImageCdDrive", "лист CUE %1"), {path_});
    if (!ReadSheet(path_, sheetName, text, error_)) {
        return;
    }
    const std::optional<DiscSheet> sheet =
        toc ? ReadTocSheet(text, error_) : ReadCueSheet(text, error_);
    if (!sheet) {
        return;
    }
    if (toc && Extension(sheet->dataFile) == ".wav") {
        error_ = Translate("ImageCdDrive", "образы TOC над файлами WAVE не поддерживаются");
        return;
    }
    const std::string data = Resolve(FolderOf(path_), sheet->dataFile);
    // Watched from here on: a data file that turns up later is a disc arriving.
    Watch(data);
    const std::string dataName =
        toc ? FormatText(Translate("ImageCdDrive", "файл данных %1"), {data})
            : FormatText(Translate("ImageCdDrive", "файл BIN %1"), {data});
    image.fd = OpenFile(data, dataName, error_);
    if (image.fd < 0) {
        return;
    }
    struct stat info {};
    ::fstat(image.fd, &info);
    image.toc = LayDiscSheet(*sheet, static_cast<uint64_t>(info.st_size), error_);
    if (!image.toc) {
        return;
    }
    image.bigEndian = sheet->bigEndian;
    // Sector N of the disc is sector N of the data file.
    for (const SheetTrack& track : sheet->tracks) {
        image.offsets.push_back(uint64_t(track.start) * CdSectorBytes);
    }
    image.text = sheet->text.Empty() ? CdDiscText{} : sheet->text;
    if (paranoia_) {
        OpenThroughLibcdio(image, *sheet, data);
    }
}

// Paranoia reads from a libcdio source: libcdio is handed a cue sheet we wrote from the layout
// our reader accepted, beside a link to the data file, in a folder of its own that goes as soon
// as libcdio has opened the image.
void ImageCdDrive::OpenThroughLibcdio(Image& image, const DiscSheet& sheet,
                                      const std::string& data) {
    const std::unique_ptr<TempFolder> temp = MakeTempFolder(error_);
    if (!temp) {
        return;
    }
    const std::string cue = temp->path + "image.cue";
    const std::string bin = temp->path + "image.bin";
    char realData[PATH_MAX];
    if (::realpath(data.c_str(), realData) == nullptr || ::symlink(realData, bin.c_str()) != 0) {
        error_ = FormatText(Translate("ImageCdDrive", "не удаётся сослаться на файл данных: %1"),
                            {std::strerror(errno)});
        return;
    }
    temp->files.push_back(bin);
    {
        const std::string text = CanonicalCueSheet(sheet, "image.bin");
        std::ofstream out(cue, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            error_ = Translate("ImageCdDrive", "не удаётся записать лист CUE для libcdio");
            return;
        }
    }
    temp->files.push_back(cue);
    CdioLog::Clear();
    image.cdio.reset(cdio_open_cue(cue.c_str()));
    if (!image.cdio) {
        error_ = Translate("ImageCdDrive", "libcdio не открывает образ");
        if (!CdioLog::LastError().empty()) {
            error_ += ": " + CdioLog::LastError();
        }
    }
}

// A Nero image is read by our own reader: libcdio never sees it.
void ImageCdDrive::OpenNrg(Image& image) {
    image.fd =
        OpenFile(path_, FormatText(Translate("ImageCdDrive", "образ Nero %1"), {path_}), error_);
    if (image.fd < 0) {
        return;
    }
    struct stat info {};
    ::fstat(image.fd, &info);
    const auto size = static_cast<uint64_t>(info.st_size);
    std::vector<uint8_t> tail(static_cast<size_t>(std::min(size, NrgTailLimit)));
    if (::pread(image.fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) !=
        static_cast<ssize_t>(tail.size())) {
        error_ = FormatText(Translate("ImageCdDrive", "конец образа не читается: %1"),
                            {std::strerror(errno)});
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

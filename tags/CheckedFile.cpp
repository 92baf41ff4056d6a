/*
 * Serves TagLib as an IOStream over a POSIX descriptor, reading and writing with pread and pwrite
 * at a position the object keeps itself, not the descriptor's offset. Successful writes and
 * truncations keep length_ at the length the file should now have. The first errno from a write,
 * read or truncation is kept in error_, and from then on writes, moves and truncations do nothing.
 * insert and removeBlock are built on Move, which shifts the file's tail in pieces of at most
 * MoveChunk bytes. Finish is meant for after TagLib's save: it reports the kept error, then holds
 * the real size to length_.
 */
#include "tags/CheckedFile.h"

#include "platform/SysUtils.h"
#include "platform/Translate.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The piece of the file a move carries at a time.
constexpr int64_t MoveChunk = 1 << 20;

// Every failure in this file is raised as this exception, with the path and the reason filled into
// one translated message.
EInOutError WriteError(const std::string& path, const std::string& why) {
    return EInOutError(FormatText(Translate("TagFile", "Не удалось записать %1: %2"), {path, why}));
}

} // namespace

// A failed open leaves fd_ at -1 and skips fstat, so errno is open's own; otherwise length_ starts
// from the size on disk.
TCheckedFile::TCheckedFile(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0)
        throw WriteError(path, SysErrorMessage(errno));
    length_ = status.st_size;
}

TCheckedFile::~TCheckedFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The kept error comes first, since after a failure length_ no longer follows the file. Example:
// fstat says 4000 bytes while writes reached 5000, so it throws with both numbers.
uint64_t TCheckedFile::Finish() {
    if (error_ != 0)
        throw WriteError(path_, SysErrorMessage(error_));
    struct stat status {};
    if (::fstat(fd_, &status) != 0)
        throw WriteError(path_, SysErrorMessage(errno));
    if (status.st_size != length_)
        throw WriteError(
            path_, FormatText(Translate("TagFile", "в файле %1 байт, а записано %2"),
                              {IntToStr(static_cast<int64_t>(status.st_size)), IntToStr(length_)}));
    return static_cast<uint64_t>(length_);
}

// The pointer is into path_ and lives as long as this object.
TagLib::FileName TCheckedFile::name() const {
    return path_.c_str();
}

// Loops because pwrite may take only part of a buffer. length_ grows only when all count bytes
// went, and only to the furthest byte, so overwriting inside the file leaves it unchanged.
bool TCheckedFile::WriteAt(int64_t offset, const char* data, size_t count) {
    if (error_ != 0)
        return false;
    for (size_t done = 0; done < count;) {
        const ssize_t written = ::pwrite(fd_, data + done, count - done,
                                         static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that takes nothing and says nothing is a full disk.
            error_ = written < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    length_ = std::max(length_, offset + static_cast<int64_t>(count));
    return true;
}

// A short count with error_ untouched means pread returned 0 at the file's end. A failing pread
// stores its errno only if nothing failed before, so the first cause survives.
size_t TCheckedFile::ReadAt(int64_t offset, char* data, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_, data + done, count - done,
                                    static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && error_ == 0)
            error_ = errno;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

// Reads no further than length_, not the size on disk. With length_ 100, position_ 90 and a
// request of 50, want is 10; a position past the end gives an empty vector.
TagLib::ByteVector TCheckedFile::readBlock(unsigned long length) {
    const int64_t available = std::max<int64_t>(length_ - position_, 0);
    const auto want =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), available));
    TagLib::ByteVector data(static_cast<unsigned int>(want), '\0');
    const size_t got = want > 0 ? ReadAt(position_, data.data(), want) : 0;
    data.resize(static_cast<unsigned int>(got));
    position_ += static_cast<int64_t>(got);
    return data;
}

// On failure the position stays where it was; the failure itself surfaces in Finish.
void TCheckedFile::writeBlock(const TagLib::ByteVector& data) {
    if (WriteAt(position_, data.data(), data.size()))
        position_ += data.size();
}

void TCheckedFile::Move(int64_t from, int64_t to) {
    if (from == to || error_ != 0)
        return;
    const int64_t end = length_;
    std::vector<char> buffer(
        static_cast<size_t>(std::min<int64_t>(MoveChunk, std::max<int64_t>(end - from, 1))));
    if (to > from) {
        // Growing: from the end backwards, so that nothing is written over before it is read.
        for (int64_t piece = end; piece > from && error_ == 0;) {
            const int64_t count =
                std::min<int64_t>(static_cast<int64_t>(buffer.size()), piece - from);
            piece -= count;
            // A short read with no errno stored becomes EIO, which also ends the loop.
            const size_t got = ReadAt(piece, buffer.data(), static_cast<size_t>(count));
            if (static_cast<int64_t>(got) != count && error_ == 0)
                error_ = EIO;
            // The first piece written is the tail's last, so length_ reaches end + (to - from) at
            // once.
            WriteAt(piece + (to - from), buffer.data(), static_cast<size_t>(count));
        }
        return;
    }
    // Shrinking: from the front, then the end cut off.
    for (int64_t piece = from; piece < end && error_ == 0;) {
        const int64_t count = std::min<int64_t>(static_cast<int64_t>(buffer.size()), end - piece);
        const size_t got = ReadAt(piece, buffer.data(), static_cast<size_t>(count));
        if (static_cast<int64_t>(got) != count && error_ == 0)
            error_ = EIO;
        // For end 1000, from 300, to 100, bytes 300..999 land at 100..899.
        WriteAt(piece - (from - to), buffer.data(), static_cast<size_t>(count));
        piece += count;
    }
    // length_ did not shrink during the copy; this cuts the stale last from - to bytes, to 900 in
    // the example. After a failure truncate returns at once.
    truncate(static_cast<long>(end - (from - to)));
}

void TCheckedFile::insert(const TagLib::ByteVector& data, unsigned long start,
                          unsigned long replace) {
    // Example: length 100, start 10, replace 4, six new bytes: Move(14, 16) pushes 14..99 to
    // 16..101, then the write fills 10..15. When the replaced range reaches the end, only a file
    // longer than the new data's end is cut there.
    const auto at = static_cast<int64_t>(start);
    const auto size = static_cast<int64_t>(data.size());
    // The bytes after the replaced ones move to just after the new ones.
    if (at + static_cast<int64_t>(replace) < length_)
        Move(at + static_cast<int64_t>(replace), at + size);
    else if (at + size < length_)
        truncate(static_cast<long>(at + size));
    position_ = at;
    writeBlock(data);
}

void TCheckedFile::removeBlock(unsigned long start, unsigned long length) {
    const auto at = static_cast<int64_t>(start);
    // Clamps the removal to the file: start 90, length 50 on 100 bytes removes 90..99. A start at
    // or past the end, or length 0, changes nothing.
    const int64_t end = std::min<int64_t>(at + static_cast<int64_t>(length), length_);
    if (at >= length_ || end <= at)
        return;
    Move(end, at);
}

void TCheckedFile::seek(long offset, Position p) {
    // The end counts from length_; only negative results are clamped, to 0, so a position past the
    // end is allowed.
    const int64_t base = p == Beginning ? 0 : p == Current ? position_ : length_;
    position_ = std::max<int64_t>(base + offset, 0);
}

void TCheckedFile::truncate(long length) {
    // length_ changes only when ftruncate succeeds.
    if (error_ != 0)
        return;
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
        error_ = errno;
        return;
    }
    length_ = length;
}

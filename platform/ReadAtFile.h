#pragma once
// A file read by offset (pread), open for as long as the object lives: how the encoders read the
// intro's WAV, which may be a file without a name (/proc/self/fd/N). TError is the exception of
// the caller's layer; its texts name the file and the system's reason.

#include "platform/SysUtils.h"
#include "platform/Translate.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

template <class TError> class TReadAtFile {
  public:
    explicit TReadAtFile(const std::string& path)
        : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0)
            throw TError(FormatText(Translate("ReadAtFile", "Не удалось открыть %1: %2"),
                                    {path, SysErrorMessage(errno)}));
    }
    ~TReadAtFile() { ::close(fd_); }
    TReadAtFile(const TReadAtFile&) = delete;
    TReadAtFile& operator=(const TReadAtFile&) = delete;

    uint64_t Size() const {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            throw ReadError(errno);
        return static_cast<uint64_t>(st.st_size);
    }
    // Up to count bytes from offset, fewer only at the file's end; how many came.
    int32_t ReadAt(uint64_t offset, uint8_t* buffer, int32_t count) const {
        int32_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd_, buffer + done, static_cast<size_t>(count - done),
                                      static_cast<off_t>(offset) + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw ReadError(errno);
            if (n == 0)
                break;
            done += static_cast<int32_t>(n);
        }
        return done;
    }
    // "Ошибка чтения <file>: <the system's reason>".
    TError ReadError(int error) const {
        return TError(FormatText(Translate("ReadAtFile", "Ошибка чтения %1: %2"),
                                 {path_, SysErrorMessage(error)}));
    }

  private:
    std::string path_;
    int fd_;
};
